#include "ingest/field_readers.h"

#include <cstddef>
#include <limits>
#include <string>

namespace tavin1 {

double AssembleInteger(std::span<const std::uint8_t> bytes, int firstIndex, std::int32_t start, std::int32_t& end,
                       bool isUnsigned, UserMessageSink* messages) {
  const std::int64_t lastIndex = static_cast<std::int64_t>(firstIndex) + static_cast<std::int64_t>(bytes.size()) - 1;
  if (end <= 0) {
    if (lastIndex > std::numeric_limits<std::int32_t>::max() || lastIndex < std::numeric_limits<std::int32_t>::min()) {
      return 0;
    }
    end = static_cast<std::int32_t>(lastIndex);
  }
  if (start > end || start < 0) {
    if (messages != nullptr) messages->ShowMessage(kBadBoundsMessage);
    return -1;
  }
  // Any index outside the array is a failed read: 0, and no message.
  if (start < firstIndex || end > lastIndex) return 0;
  // The loop index is a 16-bit integer; a run that needs a larger one fails.
  if (end > std::numeric_limits<std::int16_t>::max()) return 0;

  auto at = [&](std::int32_t index) { return bytes[static_cast<std::size_t>(index - firstIndex)]; };
  double result = at(start);
  double weight = 1;
  for (std::int32_t i = start + 1; i <= end; ++i) {
    weight *= 256;
    const int byte = at(i);
    if (i < end || byte <= 127 || isUnsigned) {
      result += byte * weight;
    } else {
      result += (byte - 256) * weight;
    }
  }
  return result;
}

namespace {

// The one bounds check every field read goes through.
void CheckField(int position, int width) {
  if (!FrameBuffer::Holds(position) || !FrameBuffer::Holds(position + width - 1)) {
    throw FieldReadError("field of " + std::to_string(width) + " bytes at position " + std::to_string(position) +
                         " lies outside the frame buffer");
  }
}

}  // namespace

// The readers give exactly what AssembleInteger gives for their byte runs
// (a test holds them to that); plain integer arithmetic keeps decoding fast.
std::int32_t ReadUInt16BE(const FrameBuffer& frame, int position) {
  CheckField(position, 2);
  return (frame[position] << 8) | frame[position + 1];
}

std::int16_t ReadInt16BE(const FrameBuffer& frame, int position) {
  CheckField(position, 2);
  const int value = (frame[position] << 8) | frame[position + 1];
  return static_cast<std::int16_t>(value > 32767 ? value - 65536 : value);
}

std::uint32_t ReadUInt32BE(const FrameBuffer& frame, int position) {
  CheckField(position, 4);
  return (std::uint32_t{frame[position]} << 24) | (std::uint32_t{frame[position + 1]} << 16) |
         (std::uint32_t{frame[position + 2]} << 8) | std::uint32_t{frame[position + 3]};
}

std::uint32_t ReadUInt32LE(const FrameBuffer& frame, int position) {
  CheckField(position, 4);
  return std::uint32_t{frame[position]} | (std::uint32_t{frame[position + 1]} << 8) |
         (std::uint32_t{frame[position + 2]} << 16) | (std::uint32_t{frame[position + 3]} << 24);
}

std::int16_t ReadInt8(const FrameBuffer& frame, int position) {
  CheckField(position, 1);
  const int byte = frame[position];
  return static_cast<std::int16_t>(byte > 127 ? byte - 256 : byte);
}

}  // namespace tavin1
