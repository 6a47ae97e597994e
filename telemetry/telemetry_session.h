#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/frame_buffer.h"
#include "ingest/kiss_log_file.h"
#include "ingest/kiss_log_reader.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/record_store.h"
#include "telemetry/time_conversions.h"

namespace tavin1 {

// What one telemetry frame did to the session.
struct FrameAppend {
  bool stored = false;     // false: all 1000 slots were taken, the frame was only counted
  int recordCount = 0;     // frames in the store now
  CallSigns callSigns;     // of this frame, stored or not ("SOURCE -> DEST  ")
};

// How one log went: the reader's report and what the store made of it. The
// session never calls anyone back: whoever started the load reads this and
// updates what it shows.
struct LoadReport : LogFileResult {
  std::uint64_t stored = 0;     // telemetry frames put into the store
  std::uint64_t notStored = 0;  // telemetry frames beyond the 1000th slot
  // The call signs of the last telemetry frame the log held; empty when it
  // held none.
  std::optional<std::string> lastCallSigns;
};

// The decoder state of one program run: the one reader whose state (the
// frame buffer with its stale bytes, the receive time) carries from log to
// log, the record store and the upload list, owned by the caller.
//
// Every feeder hands the session bytes as they are in a log, and the reader
// here alone splits them: a log file (LoadKissLog), a log in memory
// (LoadKissBytes), a log being recorded as it arrives (BeginFeed, Feed,
// EndFeed). So the receive time of a live pass carries into the log opened
// next, as one file's carries into the next file.
class TelemetrySession final : private KissFrameHandler {
 public:
  explicit TelemetrySession(const DateTimeFormatter& dateFormatter);

  // Starts a load: RecordCount 0, upload list empty. Slots are kept.
  void ResetRecords();

  // Decodes one 149-byte telemetry frame (positions 1 to 149 of `frame`,
  // position 1 the KISS command byte) received at `receiveTime` into the
  // next slot, and adds its hex text to the upload list. Past the 1000th
  // slot the frame is counted as not stored and nothing else changes.
  FrameAppend AppendFrame(const FrameBuffer& frame, std::string_view receiveTime);

  // Appends every telemetry frame of one log, read in blocks (memory stays
  // flat however large the log), behind the records already there. Only a
  // regular file is read: a FIFO, a device or a directory is refused
  // unopened, with the reason in the report, as is a log that ran out of
  // memory. `keepReading` (may be empty) is asked after each block; false
  // ends the log there and the report says `stopped`.
  LoadReport LoadKissLog(const std::string& path, const std::function<bool()>& keepReading = {});
  // The same for a log already in memory.
  LoadReport LoadKissBytes(std::span<const std::uint8_t> bytes, std::string name = {});

  // A log that arrives piece by piece (a live pass as it is recorded): its
  // pieces in order between BeginFeed and EndFeed, behind the records
  // already there. Feed gives what the last telemetry frame of `bytes` did,
  // nothing when `bytes` completed none. Meanwhile the store keeps the
  // newest 1000 frames.
  void BeginFeed();
  std::optional<FrameAppend> Feed(std::span<const std::uint8_t> bytes);
  void EndFeed();

  const RecordStore& Store() const { return store_; }
  RecordStore& Store() { return store_; }
  // The hex text of every telemetry frame stored by the current load, in
  // store order: the lines of the HEX upload file.
  std::span<const std::string> UploadList() const { return {uploadList_.data(), uploadCount_}; }
  const KissLogReader& Reader() const { return reader_; }
  const DateTimeFormatter& DateFormatter() const { return dateFormatter_; }

 private:
  void OnTelemetryFrame(const KissLogReader& reader) override;
  LoadReport BeginReport(std::string path) const;
  void FinishReport(LoadReport& report, const LogFileResult& result);

  const DateTimeFormatter& dateFormatter_;
  // Hex text is built here for stored frames only, not by the reader for
  // every piece of a log.
  KissLogReader reader_{false};
  RecordStore store_;
  // Lines beyond uploadCount_ are kept from earlier loads so that their
  // memory is reused instead of allocated per frame.
  std::vector<std::string> uploadList_;
  std::size_t uploadCount_ = 0;
  std::optional<FrameAppend> lastAppend_;  // of the telemetry frame read last
};

}  // namespace tavin1
