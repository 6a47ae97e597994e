#include "telemetry/telemetry_session.h"

#include "telemetry/frame_decoder.h"

namespace tavin1 {

TelemetrySession::TelemetrySession(const DateTimeFormatter& dateFormatter) : dateFormatter_(dateFormatter) {
  uploadList_.reserve(RecordStore::kCapacity);
}

void TelemetrySession::ResetRecords() {
  store_.Reset();
  uploadCount_ = 0;
}

void TelemetrySession::OnTelemetryFrame(const KissLogReader& reader) {
  // The call signs are shown for every frame decoded, stored or not.
  if (observer_ != nullptr) observer_->OnCallSigns(CallSignText(reader.Frame()));
  TelemetryRecord* record = store_.BeginRecord();
  if (record == nullptr) return;
  DecodeTelemetryFrame(reader.Frame(), reader.CurrentReceiveTime(), dateFormatter_, *record);
  if (uploadCount_ == uploadList_.size()) uploadList_.emplace_back();
  uploadList_[uploadCount_++] = reader.FrameHexText();
}

LoadReport TelemetrySession::Finish(std::string path, const LogFileResult& result, std::uint64_t storedBefore,
                                    std::uint64_t notStoredBefore) {
  LoadReport report;
  report.path = std::move(path);
  report.readable = result.readable;
  report.error = result.error;
  report.bytesRead = result.bytesRead;
  report.counts = result.counts;
  report.stored = static_cast<std::uint64_t>(store_.RecordCount()) - storedBefore;
  report.notStored = store_.NotStored() - notStoredBefore;
  if (observer_ != nullptr) observer_->OnLogFinished();
  return report;
}

void TelemetrySession::BeginLiveLog() {
  ResetRecords();
  reader_.BeginLog();
}

std::uint64_t TelemetrySession::FeedLiveBytes(std::span<const std::uint8_t> bytes) {
  const std::uint64_t before = reader_.Counts().telemetryFrames;
  reader_.Feed(bytes, *this);
  return reader_.Counts().telemetryFrames - before;
}

LoadReport TelemetrySession::LoadKissLog(const std::string& path) {
  const auto storedBefore = static_cast<std::uint64_t>(store_.RecordCount());
  const std::uint64_t notStoredBefore = store_.NotStored();
  const LogFileResult result = ReadKissLogFile(path, reader_, *this);
  return Finish(path, result, storedBefore, notStoredBefore);
}

LoadReport TelemetrySession::LoadKissBytes(std::span<const std::uint8_t> bytes, std::string name) {
  const auto storedBefore = static_cast<std::uint64_t>(store_.RecordCount());
  const std::uint64_t notStoredBefore = store_.NotStored();
  const LogFileResult result = ReadKissLogBytes(bytes, reader_, *this);
  return Finish(std::move(name), result, storedBefore, notStoredBefore);
}

}  // namespace tavin1
