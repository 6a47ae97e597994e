/*
 * Reads the stream one byte at a time: until the first 0xC0 bytes are only counted, then each byte
 * is unescaped into frame_ through Put, which drops the frame once it reaches maxFrame_, and each
 * 0xC0 hands frame_ on or counts it. escaped_ and oversize_ carry over between Feed calls, so a
 * split read gives what one read would.
 */
#include "ingest/kiss_stream.h"

#include "ingest/kiss_bytes.h"

namespace tavin1 {

using namespace kiss;

void KissStreamSplitter::Restart() {
  frame_.clear();
  synchronised_ = false;
  escaped_ = false;
  oversize_ = false;
}

void KissStreamSplitter::Put(std::uint8_t byte) {
  if (oversize_) return;
  if (frame_.size() >= maxFrame_) {
    oversize_ = true;
    frame_.clear();
    return;
  }
  frame_.push_back(byte);
}

void KissStreamSplitter::Feed(std::span<const std::uint8_t> bytes, const FrameHandler& onFrame) {
  for (const std::uint8_t byte : bytes) {
    if (!synchronised_) {
      if (byte == kFend) {
        synchronised_ = true;
      } else {
        ++counts_.skippedBytes;
      }
      continue;
    }
    if (byte == kFend) {
      // A DB just before the 0xC0 is kept as a DB.
      if (escaped_) Put(kFesc);
      escaped_ = false;
      if (oversize_) {
        ++counts_.oversizeFrames;
      } else if (!frame_.empty()) {
        ++counts_.frames;
        onFrame(frame_);
      }
      frame_.clear();
      oversize_ = false;
      continue;
    }
    if (escaped_) {
      escaped_ = false;
      if (byte == kTfend) {
        Put(kFend);
      } else if (byte == kTfesc) {
        Put(kFesc);
      } else {
        Put(kFesc);
        Put(byte);
      }
    } else if (byte == kFesc) {
      escaped_ = true;
    } else {
      Put(byte);
    }
  }
}

}  // namespace tavin1
