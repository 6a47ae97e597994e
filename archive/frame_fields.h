#pragma once

// The channel values of a frame as the archive keeps them: each channel's
// field (the integer its field reader gives, before scaling) in 1, 2 or 4
// little-endian bytes, channel 0 first. 123 bytes a frame instead of 68
// doubles; reading a channel back applies the decoder's own scaling, so the
// number is bit for bit the decoder's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ingest/frame_buffer.h"
#include "telemetry/channel_value.h"
#include "telemetry/record_store.h"

namespace tavin1 {

struct FieldSlot {
  std::uint8_t offset;
  std::uint8_t width;
  bool isSigned;
};

struct FrameFieldLayout {
  std::array<FieldSlot, kChannelCount> slots;
  std::size_t size;
};

const FrameFieldLayout& ArchiveFieldLayout();

// The fields of the telemetry frame in `frame` (positions 1 to 149).
void PackFrameFields(const FrameBuffer& frame, std::span<std::uint8_t> out);

// Channel `channel` of packed fields; empty when the blob is too short (a
// damaged row).
ChannelValue ChannelOfFields(std::span<const std::uint8_t> fields, int channel);

}  // namespace tavin1
