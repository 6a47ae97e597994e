#pragma once

#include <array>
#include <string_view>

#include "telemetry/channel_value.h"
#include "telemetry/record_store.h"

namespace tavin1 {

enum class DisplayFormat { Plain, TwoDecimals, Hexadecimal, ObcSelector, Date };
enum class ChannelGroup { Obc, EpsUhf, Adcs, None };

struct ChannelInfo {
  std::string_view caption;  // not unique: "Heartbeat" stands three times
  std::string_view unit;     // empty: the unit label is never written
  ChannelKind kind;          // what the decoder stores
  DisplayFormat format;
  ChannelGroup group;        // None: channels 38 and 42, outside the visible area
};

// Indexed by channel 0 to 67.
const std::array<ChannelInfo, kChannelCount>& ChannelCatalogue();

std::string_view GroupCaption(ChannelGroup group);  // "OBC", "EPS / UHF", "ADCS", ""

// The window's channel controls, as the catalogue writes them.
class ChannelControls {
 public:
  virtual ~ChannelControls() = default;
  virtual void SetChannelCaption(int channel, std::string_view caption) = 0;
  virtual void SetChannelUnit(int channel, std::string_view unit) = 0;
};

// Resets RecordCount, then writes the 68 captions and the units (channels
// without a unit are left alone) into `controls` when given.
void InitChannelCatalogue(RecordStore& store, ChannelControls* controls);

}  // namespace tavin1
