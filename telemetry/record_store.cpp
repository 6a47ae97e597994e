#include "telemetry/record_store.h"

namespace tavin1 {

RecordStore::RecordStore() : slots_(std::make_unique<std::array<TelemetryRecord, kCapacity + 1>>()) {}

TelemetryRecord* RecordStore::BeginRecord() {
  if (recordCount_ >= kCapacity) {
    if (!keepNewest_) {
      ++notStored_;
      return nullptr;
    }
    // A ring: the oldest frame's place takes the new one, and the next
    // oldest becomes slot 1. Nothing is moved, however long the pass.
    TelemetryRecord* record = &(*slots_)[static_cast<std::size_t>(oldest_ + 1)];
    oldest_ = (oldest_ + 1) % kCapacity;
    ++droppedOldest_;
    return record;
  }
  ++recordCount_;
  return &(*slots_)[static_cast<std::size_t>(recordCount_)];
}

const TelemetryRecord* RecordStore::Slot(int index) const {
  if (index < 0 || index > kCapacity) return nullptr;
  if (index == 0) return &(*slots_)[0];
  return &(*slots_)[static_cast<std::size_t>((oldest_ + index - 1) % kCapacity + 1)];
}

}  // namespace tavin1
