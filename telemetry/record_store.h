#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "telemetry/channel_value.h"

namespace tavin1 {

inline constexpr int kChannelCount = 68;

struct TelemetryRecord {
  std::array<ChannelValue, kChannelCount> channels{};
  std::string receiveTime;  // 8-bit characters as received, may hold any byte
  std::string obcTime;
  std::string uptime;
};

// Slots 1 to 1000, allocated once; slot 0 exists and is never used. A reset
// only sets RecordCount to 0: slots keep what an earlier load put there.
class RecordStore {
 public:
  static constexpr int kCapacity = 1000;

  RecordStore();

  int RecordCount() const { return recordCount_; }
  // Telemetry frames refused since the last reset because the store was full.
  std::uint64_t NotStored() const { return notStored_; }

  // Frames given up for newer ones since the last reset (KeepNewest).
  std::uint64_t DroppedOldest() const { return droppedOldest_; }
  // Every frame stored since the last reset, the dropped ones included.
  std::uint64_t Appended() const { return static_cast<std::uint64_t>(recordCount_) + droppedOldest_; }

  void Reset() {
    recordCount_ = 0;
    notStored_ = 0;
    droppedOldest_ = 0;
    oldest_ = 0;
  }

  // While set, a full store gives up its oldest frame for the next one
  // instead of refusing it (a live pass shows its newest frames).
  void KeepNewest(bool keep) { keepNewest_ = keep; }

  // The next slot, with RecordCount advanced; nullptr when all 1000 are taken
  // (the frame is then counted as not stored and RecordCount stays at 1000),
  // unless the store keeps the newest: then the oldest frame's slot, which
  // becomes slot 1000.
  TelemetryRecord* BeginRecord();

  // Slots 0 to 1000, slot 1 the oldest frame kept; any other index is nullptr.
  const TelemetryRecord* Slot(int index) const;

 private:
  std::unique_ptr<std::array<TelemetryRecord, kCapacity + 1>> slots_;
  int recordCount_ = 0;
  std::uint64_t notStored_ = 0;
  std::uint64_t droppedOldest_ = 0;
  int oldest_ = 0;  // where slot 1 lies among the 1000, once frames were given up
  bool keepNewest_ = false;
};

}  // namespace tavin1
