/*
 * Connects the KISS reader to the record store: every feeder passes bytes to the one reader, which
 * calls OnTelemetryFrame for each telemetry frame, and AppendFrame decodes it into the next slot
 * and adds its hex line. A load snapshots the store's counters in BeginReport and turns them into
 * this log's share in FinishReport; between BeginFeed and EndFeed the store keeps its newest
 * frames.
 */
#include "telemetry/telemetry_session.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "ingest/hex_text.h"

namespace tavin1 {

TelemetrySession::TelemetrySession(const DateTimeFormatter& dateFormatter) : dateFormatter_(dateFormatter) {
  uploadList_.reserve(RecordStore::kCapacity);
}

void TelemetrySession::ResetRecords() {
  store_.Reset();
  uploadCount_ = 0;
}

FrameAppend TelemetrySession::AppendFrame(const FrameBuffer& frame, std::string_view receiveTime) {
  FrameAppend change;
  // Taken before the store is asked, so a refused frame still reports its call signs.
  change.callSigns = CallSignsOf(frame);
  TelemetryRecord* record = store_.BeginRecord();
  change.recordCount = store_.RecordCount();
  if (record == nullptr) return change;
  DecodeTelemetryFrame(frame, receiveTime, dateFormatter_, *record);
  // A new string is added only when every kept one is in use; otherwise an old line is cleared and
  // refilled.
  if (uploadCount_ == uploadList_.size()) uploadList_.emplace_back();
  std::string& hex = uploadList_[uploadCount_++];
  hex.clear();
  // Bytes 2 to 149: the frame without its command byte.
  AppendHexText(hex, std::span(frame.bytes.data() + 2, KissLogReader::kTelemetryFrameLength - 1));
  change.stored = true;
  return change;
}

void TelemetrySession::OnTelemetryFrame(const KissLogReader& reader) {
  lastAppend_ = AppendFrame(reader.Frame(), reader.CurrentReceiveTime());
}

LoadReport TelemetrySession::BeginReport(std::string path) const {
  LoadReport report;
  report.path = std::move(path);
  report.stored = static_cast<std::uint64_t>(store_.RecordCount());
  report.notStored = store_.NotStored();
  return report;
}

void TelemetrySession::FinishReport(LoadReport& report, const LogFileResult& result) {
  const std::string path = std::move(report.path);
  // Assigning the base part overwrites path too, so the caller's path is saved first and put back.
  static_cast<LogFileResult&>(report) = result;
  report.path = path;
  // Counters become this log's share: 200 records before and 450 after gives stored 250.
  report.stored = static_cast<std::uint64_t>(store_.RecordCount()) - report.stored;
  report.notStored = store_.NotStored() - report.notStored;
  if (lastAppend_) report.lastCallSigns = std::string(lastAppend_->callSigns.Text());
  // Cleared so the next load does not report this log's call signs.
  lastAppend_.reset();
}

LoadReport TelemetrySession::LoadKissLog(const std::string& path, const std::function<bool()>& keepReading) {
  LoadReport report = BeginReport(path);
  LogFileResult result;
  try {
    // An empty keepReading means read to the end.
    result = ReadKissLogFileInBlocks(
        path, reader_, *this, [&keepReading](std::uint64_t) { return !keepReading || keepReading(); },
        LogFileKinds::RegularOnly);
  } catch (const std::bad_alloc&) {
    // What was stored before stays; this log is reported as not read.
    reader_.EndLog();
    result.readable = false;
    result.error = std::strerror(ENOMEM);
    result.counts = reader_.Counts();
  }
  FinishReport(report, result);
  return report;
}

LoadReport TelemetrySession::LoadKissBytes(std::span<const std::uint8_t> bytes, std::string name) {
  LoadReport report = BeginReport(std::move(name));
  FinishReport(report, ReadKissLogBytes(bytes, reader_, *this));
  return report;
}

void TelemetrySession::BeginFeed() {
  reader_.BeginLog();
  // Until EndFeed, a full store gives up its oldest frame instead of refusing the new one.
  store_.KeepNewest(true);
  lastAppend_.reset();
}

std::optional<FrameAppend> TelemetrySession::Feed(std::span<const std::uint8_t> bytes) {
  lastAppend_.reset();
  reader_.Feed(bytes, *this);
  // exchange hands back the result and leaves lastAppend_ empty, so a later report cannot pick up
  // a frame of this piece.
  return std::exchange(lastAppend_, std::nullopt);
}

void TelemetrySession::EndFeed() {
  reader_.EndLog();
  store_.KeepNewest(false);
}

}  // namespace tavin1
