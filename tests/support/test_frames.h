#pragma once

// Small builders for hand-made frames and logs in the core tests.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/kiss_log_reader.h"
#include "tools/log_generator.h"

namespace tavin1::testing {

using Bytes = std::vector<std::uint8_t>;

// A 149-byte telemetry frame, all zero, command byte 0; positions 1-based.
// The generator's builder, so the tests and the sample log share one.
using TelemetryFrame = TelemetryFrameBuilder;

inline Bytes BytesOf(const TelemetryFrameBuilder& frame) { return Bytes(frame.Array().begin(), frame.Array().end()); }

inline Bytes TimestampRecord(std::string_view text) {
  Bytes out(text.size() + 1, 9);
  std::copy(text.begin(), text.end(), out.begin() + 1);
  return out;
}

// KISS framing as a writer does it: C0, then each frame escaped and closed by C0.
inline Bytes KissLog(std::initializer_list<Bytes> frames) {
  Bytes out{kKissFend};
  for (const Bytes& frame : frames) AppendKissFrame(out, frame);
  return out;
}

// Collects what the reader hands on.
struct CollectingHandler : KissFrameHandler {
  std::vector<Bytes> frames;
  std::vector<std::string> receiveTimes;
  std::vector<std::string> hexTexts;
  void OnTelemetryFrame(const KissLogReader& reader) override {
    frames.emplace_back(reader.Frame().bytes.begin() + 1, reader.Frame().bytes.begin() + 150);
    receiveTimes.push_back(reader.CurrentReceiveTime());
    hexTexts.push_back(reader.FrameHexText());
  }
};

}  // namespace tavin1::testing
