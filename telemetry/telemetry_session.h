#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/kiss_log_file.h"
#include "ingest/kiss_log_reader.h"
#include "telemetry/record_store.h"
#include "telemetry/time_conversions.h"

namespace tavin1 {

// What the window does for the session: show the call signs of the frame
// decoded last, and after each log select channel 32 and refresh the view.
class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  virtual void OnCallSigns(std::string_view text) = 0;
  virtual void OnLogFinished() = 0;
};

struct LoadReport {
  std::string path;
  bool readable = true;
  std::string error;  // why the log could not be read
  std::uint64_t bytesRead = 0;
  KissCounts counts;
  std::uint64_t stored = 0;     // telemetry frames put into the store
  std::uint64_t notStored = 0;  // telemetry frames beyond the 1000th slot
};

// The decoder state of one program run: the reader (frame buffer, receive
// time), the record store and the upload list, owned by the caller.
class TelemetrySession final : private KissFrameHandler {
 public:
  explicit TelemetrySession(const DateTimeFormatter& dateFormatter);

  void SetObserver(SessionObserver* observer) { observer_ = observer; }

  // Starts a load: RecordCount 0, upload list empty. Slots are kept.
  void ResetRecords();

  // Decodes one log into the store behind the records already there, then
  // tells the observer the log is done (also when it could not be read).
  LoadReport LoadKissLog(const std::string& path);
  // The same for a log already in memory.
  LoadReport LoadKissBytes(std::span<const std::uint8_t> bytes, std::string name = {});

  // A log being received: emptied like a load, then fed piece by piece as
  // its bytes are recorded. The store takes the telemetry frames as a load
  // would; nothing is reported as finished.
  void BeginLiveLog();
  // Returns the telemetry frames the bytes held.
  std::uint64_t FeedLiveBytes(std::span<const std::uint8_t> bytes);

  const RecordStore& Store() const { return store_; }
  RecordStore& Store() { return store_; }
  // The hex text of every telemetry frame stored by the current load, in
  // store order: the lines of the HEX upload file.
  std::span<const std::string> UploadList() const { return {uploadList_.data(), uploadCount_}; }
  const KissLogReader& Reader() const { return reader_; }
  const DateTimeFormatter& DateFormatter() const { return dateFormatter_; }

 private:
  void OnTelemetryFrame(const KissLogReader& reader) override;
  LoadReport Finish(std::string path, const LogFileResult& result, std::uint64_t storedBefore,
                    std::uint64_t notStoredBefore);

  const DateTimeFormatter& dateFormatter_;
  SessionObserver* observer_ = nullptr;
  KissLogReader reader_;
  RecordStore store_;
  // Lines beyond uploadCount_ are kept from earlier loads so that their
  // memory is reused instead of allocated per frame.
  std::vector<std::string> uploadList_;
  std::size_t uploadCount_ = 0;
};

}  // namespace tavin1
