#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ingest/frame_buffer.h"
#include "telemetry/record_store.h"
#include "telemetry/time_conversions.h"

namespace tavin1 {

// "SOURCE -> DEST  ": source call sign (positions 9-14), " -> ", destination
// (2-7); each character is the byte / 2, halves to the even neighbour, so
// always 16 bytes. Codes above 127 are kept as bytes.
struct CallSigns {
  std::array<char, 16> chars{};
  std::string_view Text() const { return {chars.data(), chars.size()}; }
};
CallSigns CallSignsOf(const FrameBuffer& frame);
std::string CallSignText(const FrameBuffer& frame);

// The receive time and the 68 channels alone: all the CSV holds. The batch
// tool decodes millions of frames and has no use for the two time texts.
void DecodeTelemetryChannels(const FrameBuffer& frame, std::string_view receiveTime, TelemetryRecord& record);

// One channel read apart, for stores that keep the fields and scale them on
// reading: ChannelValueOfField(c, ReadChannelField(frame, c)) is exactly the
// value DecodeTelemetryChannels stores for channel c.
struct ChannelFieldShape {
  int width;       // bytes: 1, 2 or 4
  bool isSigned;   // the 8- and 16-bit signed fields
  int position;    // frame position of its first byte (1 is the KISS command byte)
};
ChannelFieldShape ChannelFieldShapeOf(int channel);
std::int64_t ReadChannelField(const FrameBuffer& frame, int channel);
ChannelValue ChannelValueOfField(int channel, std::int64_t field);

// Fills `record` from the 149-byte telemetry frame in `frame`: receive time,
// OBC time, uptime, then channels 0 to 67 in order. Every field is written.
void DecodeTelemetryFrame(const FrameBuffer& frame, std::string_view receiveTime,
                          const DateTimeFormatter& dateFormatter, TelemetryRecord& record);

}  // namespace tavin1
