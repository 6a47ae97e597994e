/*
 * Builds a table of malformed KISS logs, each paired with a file name and the counts of telemetry
 * frames and timestamp records a reader should report for it. FramedLog and Joined assemble the
 * byte contents from the generator's KISS framing, and HostileLogs builds the whole table afresh
 * on each call, so parameterised tests can take it by value.
 */
#pragma once

// Files that are not good logs, shared by the reader's and the batch tool's
// tests: each must be read without a crash, with the frames that are in it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/log_generator.h"

namespace tavin1::test_support {

using Bytes = std::vector<std::uint8_t>;

// name labels the test case; the two counts are what a load of content must report.
struct HostileLog {
  const char* name;
  std::string fileName;
  Bytes content;
  std::uint64_t telemetryFrames;
  std::uint64_t timestampRecords;
};

inline Bytes FramedLog(std::initializer_list<Bytes> frames) {
  Bytes out{kKissFend};
  // Opens with one FEND, then AppendKissFrame escapes and closes each frame, so an empty list
  // gives just the single opening byte.
  for (const Bytes& frame : frames) AppendKissFrame(out, frame);
  return out;
}

inline Bytes Joined(const Bytes& a, const Bytes& b) {
  Bytes out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

inline std::vector<HostileLog> HostileLogs() {
  const TelemetryFrameBuilder nominal = NominalTelemetryFrame();
  const Bytes good(nominal.Array().begin(), nominal.Array().end());
  Bytes timestamp600(600, 'T');
  // A first byte of 9, as TimestampRecord writes, makes the reader count this 600-byte record as
  // one timestamp record.
  timestamp600[0] = 9;
  return {
      {"Empty", "empty.kss", {}, 0, 0},
      {"OneByte", "one.kss", {0x42}, 0, 0},
      {"OnlyFend", "fend.kss", {0xC0}, 0, 0},
      {"NoFendIn10MB", "nofend.kss", Bytes(10u << 20, 0x55), 0, 0},
      {"TenMBOfFesc", "fesc.kss", Joined(Bytes(10u << 20, 0xDB), FramedLog({good})), 1, 0},
      {"Frame40000Bytes", "big.kss", FramedLog({Bytes(40000, 0x01), good}), 1, 0},
      {"TimestampOf1Byte", "ts1.kss", FramedLog({Bytes{9}, good}), 1, 1},
      {"TimestampOf600Bytes", "ts600.kss", FramedLog({timestamp600, good}), 1, 1},
      {"AllFF", "ff.kss", FramedLog({Bytes(149, 0xFF)}), 1, 0},
      {"AllZero", "zero.kss", FramedLog({Bytes(149, 0x00)}), 1, 0},
      {"ShellCharactersInName", "pass 1 'a' \"b\" $(touch x) \xC3\xA4.kss", FramedLog({good, good}), 2, 0},
      {"ControlCharactersInName", "pass\x1B[2J \x9B" "1m \xC2\x85 \xC3\x9C.kss", FramedLog({good}), 1, 0},
  };
}

}  // namespace tavin1::test_support
