/*
 * Holds the general byte-run assembler that the inline field readers are held to, and the thrower
 * their bounds check calls.
 */
#include "ingest/field_readers.h"

#include <cstddef>
#include <limits>
#include <string>

namespace tavin1 {

double AssembleInteger(std::span<const std::uint8_t> bytes, int firstIndex, std::int32_t start, std::int32_t& end,
                       bool isUnsigned, UserMessageSink* messages) {
  // Computed in 64 bits so that firstIndex plus the size cannot overflow; an empty span gives
  // firstIndex - 1.
  const std::int64_t lastIndex = static_cast<std::int64_t>(firstIndex) + static_cast<std::int64_t>(bytes.size()) - 1;
  if (end <= 0) {
    if (lastIndex > std::numeric_limits<std::int32_t>::max() || lastIndex < std::numeric_limits<std::int32_t>::min()) {
      return 0;
    }
    // Written back to the caller: firstIndex 1 with four bytes sets end to 4.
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
  // Each byte weighs 256 times the one before: signed bytes 0x34 0xFF from start 1 to end 2 give
  // 52 + (255 - 256) * 256 = -204.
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

void ThrowFieldOutsideFrame(int position, int width) {
  // For example "field of 4 bytes at position 510 lies outside the frame buffer".
  throw FieldReadError("field of " + std::to_string(width) + " bytes at position " + std::to_string(position) +
                       " lies outside the frame buffer");
}

}  // namespace tavin1
