#include "telemetry/record_store.h"

namespace tavin1 {

RecordStore::RecordStore() : slots_(std::make_unique<std::array<TelemetryRecord, kCapacity + 1>>()) {}

TelemetryRecord* RecordStore::BeginRecord() {
  if (recordCount_ >= kCapacity) {
    ++notStored_;
    return nullptr;
  }
  ++recordCount_;
  return &(*slots_)[static_cast<std::size_t>(recordCount_)];
}

const TelemetryRecord* RecordStore::Slot(int index) const {
  if (index < 0 || index > kCapacity) return nullptr;
  return &(*slots_)[static_cast<std::size_t>(index)];
}

}  // namespace tavin1
