#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "ingest/frame_buffer.h"

namespace tavin1 {

// Receives the messages the core has for the user; the window shows them in a
// message box, the batch tool prints them.
class UserMessageSink {
 public:
  virtual ~UserMessageSink() = default;
  virtual void ShowMessage(std::string_view text) = 0;
};

inline constexpr std::string_view kBadBoundsMessage =
    "Start record can not be greater then End record...!";

// A field whose bytes lie outside FrameBuffer positions 1 to 512.
class FieldReadError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// Builds a whole number from a run of bytes, least significant first.
// `bytes` holds the array elements firstIndex, firstIndex + 1, ...; `start`
// and `end` are indexes in that range. An `end` of 0 or less means the upper
// end of the range and is written back. Bad bounds (start > end, start < 0)
// report kBadBoundsMessage through `messages` and give -1; an index outside
// the array gives 0 without a message. Only the byte at `end` carries the
// sign, and only when the run is longer than one byte and !isUnsigned.
double AssembleInteger(std::span<const std::uint8_t> bytes, int firstIndex, std::int32_t start,
                       std::int32_t& end, bool isUnsigned, UserMessageSink* messages = nullptr);

[[noreturn]] void ThrowFieldOutsideFrame(int position, int width);

// The one bounds check every field read goes through; inline, since the
// decoder reads some sixty fields a frame.
inline void CheckField(int position, int width) {
  if (!FrameBuffer::Holds(position) || !FrameBuffer::Holds(position + width - 1)) [[unlikely]] {
    ThrowFieldOutsideFrame(position, width);
  }
}

// Field readers at 1-based FrameBuffer positions; big-endian means position p
// holds the most significant byte. They throw FieldReadError when the field
// does not lie inside positions 1 to 512. They give exactly what
// AssembleInteger gives for their byte runs (a test holds them to that).
inline std::int32_t ReadUInt16BE(const FrameBuffer& frame, int position) {
  CheckField(position, 2);
  return (frame[position] << 8) | frame[position + 1];
}

inline std::int16_t ReadInt16BE(const FrameBuffer& frame, int position) {
  CheckField(position, 2);
  const int value = (frame[position] << 8) | frame[position + 1];
  return static_cast<std::int16_t>(value > 32767 ? value - 65536 : value);
}

// The 32-bit fields keep their full unsigned range: a value of 2^31 or more is
// a valid reading (a date after 2038, a register with its top bit set), not a
// reason to drop the rest of the frame.
inline std::uint32_t ReadUInt32BE(const FrameBuffer& frame, int position) {
  CheckField(position, 4);
  return (std::uint32_t{frame[position]} << 24) | (std::uint32_t{frame[position + 1]} << 16) |
         (std::uint32_t{frame[position + 2]} << 8) | std::uint32_t{frame[position + 3]};
}

inline std::uint32_t ReadUInt32LE(const FrameBuffer& frame, int position) {
  CheckField(position, 4);
  return std::uint32_t{frame[position]} | (std::uint32_t{frame[position + 1]} << 8) |
         (std::uint32_t{frame[position + 2]} << 16) | (std::uint32_t{frame[position + 3]} << 24);
}

inline std::int16_t ReadInt8(const FrameBuffer& frame, int position) {
  CheckField(position, 1);
  const int byte = frame[position];
  return static_cast<std::int16_t>(byte > 127 ? byte - 256 : byte);
}

}  // namespace tavin1
