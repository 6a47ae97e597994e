#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "ingest/frame_buffer.h"

namespace tavin1 {

class KissLogReader;

// What the reader hands on: every telemetry frame (exactly 149 bytes after
// unescaping, command byte not 9), with the reader's state as it stands then.
class KissFrameHandler {
 public:
  virtual ~KissFrameHandler() = default;
  virtual void OnTelemetryFrame(const KissLogReader& reader) = 0;
};

// What a read carries from one log into the next: the frame buffer with its
// stale bytes and the latest receive time. A reader given the carry of
// another reads on exactly as that one would.
struct KissReaderCarry {
  FrameBuffer frame;
  std::string receiveTime;  // empty before the first timestamp record
};

struct KissCounts {
  std::uint64_t telemetryFrames = 0;   // handed to the handler
  std::uint64_t timestampRecords = 0;  // command byte 9, any length
  std::uint64_t ignoredPieces = 0;     // empty pieces and frames of another length
};

// Splits a KISS log at 0xC0 and unescapes each piece. Fed in chunks of any
// size, it gives the same result as the whole file in one go, so the window
// (one read of the file) and the batch tool (constant memory) share it.
//
// Tolerances, all deliberate:
// - The bytes after the last 0xC0 are never looked at: a log cut short loses
//   only its unterminated last frame, and that frame leaves no bytes behind.
// - Unescaping is two passes, in this order: DB DD -> DB, then DB DC -> C0.
//   Some writers escape in that order, so DB DD DC stands for C0. A DB before
//   any other byte, or at the end, stays as it is.
// - FrameBuffer is never cleared: a timestamp record shorter than 20 bytes
//   takes its missing characters from older frames (0 if never written).
// - Only the first 512 bytes of a longer frame reach FrameBuffer; its length
//   is counted in full, however long, so it can never pass for telemetry.
class KissLogReader {
 public:
  static constexpr std::size_t kTelemetryFrameLength = 149;
  static constexpr std::uint8_t kTimestampCommand = 9;
  static constexpr std::size_t kReceiveTimeLength = 19;

  explicit KissLogReader(bool buildHexText = true);

  // Starts a log: forgets an unterminated piece and zeroes the counts. The
  // frame buffer and the receive time carry over from earlier logs.
  void BeginLog();
  void Feed(std::span<const std::uint8_t> bytes, KissFrameHandler& handler);
  // Ends a log; the unterminated last piece is dropped unvisited.
  void EndLog();

  const KissCounts& Counts() const { return counts_; }

  KissReaderCarry Carry() const { return {frame_, currentReceiveTime_}; }
  // Between logs only: the piece being assembled is not part of the carry.
  void SetCarry(const KissReaderCarry& carry);

  const FrameBuffer& Frame() const { return frame_; }
  std::size_t FrameLength() const { return frameLength_; }
  // Bytes 2 to last of the frame, each as two upper-case hex digits and a
  // blank; empty when hex texts are off.
  const std::string& FrameHexText() const { return frameHexText_; }
  // The 19 characters of the latest timestamp record, empty before the first.
  const std::string& CurrentReceiveTime() const { return currentReceiveTime_; }

 private:
  void Put(std::uint8_t byte);
  void PutUnescaped(std::uint8_t byte);
  void PutRun(const std::uint8_t* data, std::size_t size);
  void CompletePiece(KissFrameHandler& handler);
  void ClearPiece();

  bool buildHexText_;
  FrameBuffer frame_;
  std::size_t frameLength_ = 0;
  std::string frameHexText_;
  std::string currentReceiveTime_;
  KissCounts counts_;

  // The piece being assembled, not yet terminated by 0xC0.
  std::array<std::uint8_t, FrameBuffer::kSize> pending_{};
  std::size_t pendingLength_ = 0;
  std::string pendingOverflowHex_;  // hex of bytes beyond position 512
  bool pass1HeldDB_ = false;        // pass 1 saw DB and waits for the next byte
  bool pass2HeldDB_ = false;        // pass 2 likewise
};

}  // namespace tavin1
