/*
 * Packs a frame's channel fields into a compact byte record and reads single channels back.
 * ArchiveFieldLayout is computed once, on first use, by laying the channels end to end in channel
 * order with the widths from ChannelFieldShapeOf. PackFrameFields writes each raw field
 * little-endian into its slot. ChannelOfFields reverses one slot and passes the integer to
 * ChannelValueOfField for scaling.
 */
#include "archive/frame_fields.h"

#include "telemetry/frame_decoder.h"

namespace tavin1 {

const FrameFieldLayout& ArchiveFieldLayout() {
  static const FrameFieldLayout layout = [] {
    FrameFieldLayout result{};
    std::size_t offset = 0;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const ChannelFieldShape shape = ChannelFieldShapeOf(channel);
      result.slots[static_cast<std::size_t>(channel)] = {static_cast<std::uint8_t>(offset),
                                                         static_cast<std::uint8_t>(shape.width), shape.isSigned};
      offset += static_cast<std::size_t>(shape.width);
    }
    result.size = offset;
    return result;
  }();
  return layout;
}

void PackFrameFields(const FrameBuffer& frame, std::span<std::uint8_t> out) {
  const FrameFieldLayout& layout = ArchiveFieldLayout();
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const FieldSlot slot = layout.slots[static_cast<std::size_t>(channel)];
    // Only the low `width` bytes of the field are kept. A negative field keeps its
    // two's-complement low bytes, so -2 at width 2 is stored as FE FF.
    auto field = static_cast<std::uint64_t>(ReadChannelField(frame, channel));
    for (std::size_t i = 0; i < slot.width; ++i) {
      out[slot.offset + i] = static_cast<std::uint8_t>(field);
      field >>= 8;
    }
  }
}

ChannelValue ChannelOfFields(std::span<const std::uint8_t> fields, int channel) {
  const FieldSlot slot = ArchiveFieldLayout().slots.at(static_cast<std::size_t>(channel));
  if (fields.size() < static_cast<std::size_t>(slot.offset) + slot.width) return {};
  std::uint64_t field = 0;
  // Assembled from the highest byte down, so byte 0 ends up least significant.
  for (std::size_t i = slot.width; i-- > 0;) field = (field << 8) | fields[slot.offset + i];
  auto value = static_cast<std::int64_t>(field);
  // Sign extension: at width 2, bytes FE FF give 0xFFFE with the top bit set, and 65534 - 65536 =
  // -2.
  if (slot.isSigned && (field >> (8 * slot.width - 1)) != 0) value -= std::int64_t{1} << (8 * slot.width);
  return ChannelValueOfField(channel, value);
}

}  // namespace tavin1
