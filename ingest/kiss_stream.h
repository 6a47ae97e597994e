#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tavin1 {

struct KissStreamCounts {
  std::uint64_t frames = 0;          // complete frames handed on
  std::uint64_t oversizeFrames = 0;  // dropped: longer than the limit
  std::uint64_t skippedBytes = 0;    // before the first 0xC0 after a (re)start
};

// Cuts the byte stream of a KISS TNC into frames and undoes the standard
// escapes (DB DC -> C0, DB DD -> DB). Reads may split frames anywhere or
// carry several; a connection can start in the middle of a frame, so bytes
// before the first 0xC0 are skipped. Empty frames (C0 C0) carry nothing and
// are dropped, as is a frame that grows past the limit: a TNC never sends
// one, and garbage without 0xC0 must not grow memory.
//
// An escape the standard does not know (DB before another byte) is kept as
// the two bytes it was, so nothing a TNC sends is lost.
class KissStreamSplitter {
 public:
  // Far above any AX.25 frame a TNC delivers (Dire Wolf stops near 2 KiB).
  static constexpr std::size_t kDefaultMaxFrame = 8192;

  using FrameHandler = std::function<void(std::span<const std::uint8_t> frame)>;

  explicit KissStreamSplitter(std::size_t maxFrame = kDefaultMaxFrame) : maxFrame_(maxFrame) {}

  // A new connection: the frame in progress is dropped unseen and the
  // stream is taken up again at the next 0xC0.
  void Restart();
  void Feed(std::span<const std::uint8_t> bytes, const FrameHandler& onFrame);

  const KissStreamCounts& Counts() const { return counts_; }

 private:
  void Put(std::uint8_t byte);

  std::size_t maxFrame_;
  std::vector<std::uint8_t> frame_;
  bool synchronised_ = false;
  bool escaped_ = false;
  bool oversize_ = false;
  KissStreamCounts counts_;
};

}  // namespace tavin1
