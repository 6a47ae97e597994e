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

  void Reset() {
    recordCount_ = 0;
    notStored_ = 0;
  }

  // The next slot, with RecordCount advanced; nullptr when all 1000 are taken
  // (the frame is then counted as not stored and RecordCount stays at 1000).
  TelemetryRecord* BeginRecord();

  // Slots 0 to 1000; any other index is nullptr.
  const TelemetryRecord* Slot(int index) const;

 private:
  std::unique_ptr<std::array<TelemetryRecord, kCapacity + 1>> slots_;
  int recordCount_ = 0;
  std::uint64_t notStored_ = 0;
};

}  // namespace tavin1
