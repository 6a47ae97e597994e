/*
 * Brings KISS logs and SatNOGS downloads into the archive, each file under a source named by
 * SourceName. ImportLogs streams each log through KissLogReader into LogBatcher, calling Begin
 * before each log and Finish after it. LogBatcher fills one batch while the previous one is added
 * on a thread of its own. ImportSatnogsFile reads a download whole and parses it as JSON or as
 * "timestamp|hex" lines. ParseEntry judges each entry and Count files it as a frame, a wrong
 * length or a bad entry. Its frames are then added synchronously in batches, one source per
 * station. Both imports stop at the first batch the archive refuses.
 */
#include "archive/archive_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <thread>
#include <nlohmann/json.hpp>

#include "archive/utc_time.h"
#include "ingest/kiss_log_file.h"

namespace tavin1 {

std::string SourceName(const std::string& path) {
  // Links resolved, so one log reached by two names is one source.
  std::error_code error;
  // If resolving fails, the lexically normalised absolute path is used instead.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
  if (error) return std::filesystem::absolute(path, error).lexically_normal().string();
  return resolved.string();
}

namespace {

// Collects the telemetry frames of a log into batches for the archive. A
// batch is added on a thread of its own while the next is read, so reading
// the log and writing the archive take two cores as tavin1-csv does; the
// archive's connection is used by that thread alone meanwhile.
class LogBatcher final : public KissFrameHandler {
 public:
  // Two buffers of the same size take turns: one fills while the other is being added. A batch
  // size of 0 is raised to 1.
  LogBatcher(Archive& archive, std::size_t batchFrames)
      : archive_(archive), batch_(std::max<std::size_t>(1, batchFrames)), adding_(batch_.size()) {}
  // Joining here keeps the adder thread from outliving the buffers it reads.
  ~LogBatcher() { Wait(); }

  // Call only after Finish of the previous log, since the adder thread writes counts_. The
  // parsed-time cache is kept across logs because it is keyed by the text itself.
  void Begin(SourceRef source) {
    source_ = std::move(source);
    position_ = 0;
    used_ = 0;
    counts_ = {};
  }

  void OnTelemetryFrame(const KissLogReader& reader) override {
    // Once the archive has refused a batch, later frames are dropped.
    if (failed_) return;
    IncomingFrame& frame = batch_[used_++];
    // The reader's frame byte 0 is skipped, so the archive keeps kArchiveFrameLength bytes.
    std::memcpy(frame.bytes.data(), reader.Frame().bytes.data() + 1, kArchiveFrameLength);
    const std::string& time = reader.CurrentReceiveTime();
    // Many frames share one receive-time text, so it is parsed only when the text changes.
    if (!parsedOnce_ || time != lastText_) {
      lastText_ = time;
      lastReceived_ = ParseReceiveTime(time);
      parsedOnce_ = true;
    }
    frame.receiveText = lastText_;  // into the slot's own room, kept from batch to batch
    frame.received = lastReceived_;
    frame.position = ++position_;
    // Flush first waits for the batch in flight, so at most one add runs and adding_ is never
    // swapped while it is being read.
    if (used_ == batch_.size()) Flush();
  }

  // Hands the frames read to the archive; false when it refused a batch.
  bool Flush() {
    Wait();
    // With nothing to add this returns true, unless an earlier batch failed.
    if (failed_ || used_ == 0) return !failed_;
    batch_.swap(adding_);
    // The thread reads only the first count slots of adding_, because used_ is reset for the next
    // batch.
    const std::size_t count = used_;
    used_ = 0;
    adder_ = std::thread([this, count] {
      addFailed_ = !archive_.Add(source_, std::span(adding_.data(), count), &counts_);
    });
    return true;
  }

  // Waits for the batch being added; false when the archive refused one.
  bool Finish() {
    // Flush's result is not needed here: Wait folds any refusal into failed_.
    Flush();
    Wait();
    return !failed_;
  }

  bool Failed() const { return failed_; }
  const AddCounts& Counts() const { return counts_; }

 private:
  void Wait() {
    if (!adder_.joinable()) return;
    adder_.join();
    // addFailed_ is read only after the join, so the thread's write is visible here.
    failed_ = failed_ || addFailed_;
  }

  Archive& archive_;
  std::vector<IncomingFrame> batch_;
  std::vector<IncomingFrame> adding_;
  std::thread adder_;
  bool addFailed_ = false;
  std::size_t used_ = 0;
  SourceRef source_;
  std::uint64_t position_ = 0;
  AddCounts counts_;
  bool failed_ = false;
  bool parsedOnce_ = false;
  std::string lastText_;
  std::optional<std::int64_t> lastReceived_;
};

}  // namespace

LogImportResult ImportLogs(Archive& archive, std::span<const std::string> logs, const std::string& station,
                           std::size_t batchFrames) {
  LogImportResult result;
  // No hex texts: the archive keeps the bytes.
  KissLogReader reader(false);
  LogBatcher batcher(archive, batchFrames);
  for (const std::string& path : logs) {
    batcher.Begin({SourceKind::Log, SourceName(path), station});
    const LogFileResult read = ReadKissLogFileInBlocks(
        path, reader, batcher, [&](std::uint64_t) { return !batcher.Failed(); }, LogFileKinds::RegularOnly);
    batcher.Finish();
    LogImportReport report;
    report.path = path;
    report.readable = read.readable;
    report.error = read.error;
    report.counts = read.counts;
    report.added = batcher.Counts();
    result.logs.push_back(std::move(report));
    // The report of the log whose batch was refused is still kept, and no further logs are read.
    if (batcher.Failed()) {
      result.archiveFailed = true;
      break;
    }
  }
  return result;
}

namespace {

// SatNOGS frames lack the leading KISS byte that archive frames carry.
constexpr std::size_t kSatnogsFrameLength = kArchiveFrameLength - 1;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class EntryVerdict { Good, WrongLength, Bad };

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Hex of any length is counted by its length: a frame of the wrong size is
// skipped as such even when it is well-formed.
EntryVerdict ParseEntry(std::string_view timestamp, std::string_view hex, IncomingFrame& frame) {
  hex = Trimmed(hex);
  const std::optional<std::int64_t> received = ParseIsoUtc(Trimmed(timestamp));
  // The checks run in a fixed order: timestamp, even length, hex digits, then size. Only
  // well-formed hex of the wrong size counts as WrongLength.
  if (!received || hex.size() % 2 != 0) return EntryVerdict::Bad;
  for (char c : hex) {
    if (HexDigit(c) < 0) return EntryVerdict::Bad;
  }
  if (hex.size() / 2 != kSatnogsFrameLength) return EntryVerdict::WrongLength;
  frame.bytes[0] = 0;  // KISS data frame, port 0
  for (std::size_t i = 0; i < kSatnogsFrameLength; ++i) {
    frame.bytes[i + 1] = static_cast<std::uint8_t>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
  }
  frame.received = received;
  // The receive text is rebuilt from the parsed time, not kept as written.
  frame.receiveText = FormatUtc(*received);
  return EntryVerdict::Good;
}

void Count(SatnogsParse& parse, EntryVerdict verdict, SatnogsFrame&& frame) {
  switch (verdict) {
    case EntryVerdict::Good:
      // Positions are 1-based among good entries in file order across all stations. Wrong-length
      // and bad entries take no position.
      frame.frame.position = parse.frames.size() + 1;
      parse.frames.push_back(std::move(frame));
      break;
    case EntryVerdict::WrongLength:
      ++parse.wrongLength;
      break;
    case EntryVerdict::Bad:
      ++parse.badEntries;
      break;
  }
}

void ParseJson(std::string_view content, SatnogsParse& parse) {
  // Parsing without exceptions: invalid JSON comes back as a discarded value.
  const nlohmann::json document = nlohmann::json::parse(content.begin(), content.end(), nullptr, false);
  if (document.is_discarded()) {
    parse.ok = false;
    parse.error = "not valid JSON";
    return;
  }
  const nlohmann::json* list = &document;
  // Both a bare array and an object with a "results" array are accepted.
  if (document.is_object() && document.contains("results")) list = &document["results"];
  if (!list->is_array()) {
    parse.ok = false;
    parse.error = "the JSON holds no list of frames";
    return;
  }
  for (const nlohmann::json& entry : *list) {
    SatnogsFrame frame;
    EntryVerdict verdict = EntryVerdict::Bad;
    if (entry.is_object()) {
      const auto hex = entry.find("frame");
      const auto timestamp = entry.find("timestamp");
      if (hex != entry.end() && hex->is_string() && timestamp != entry.end() && timestamp->is_string()) {
        verdict = ParseEntry(timestamp->get_ref<const std::string&>(), hex->get_ref<const std::string&>(), frame.frame);
      }
      // "observer" is tried before "station", and the first non-empty string is used. An entry
      // with neither has an empty station.
      for (const char* key : {"observer", "station"}) {
        const auto station = entry.find(key);
        if (station != entry.end() && station->is_string() && !station->get_ref<const std::string&>().empty()) {
          frame.station = station->get<std::string>();
          break;
        }
      }
    }
    // Entries that are not objects, or that lack string frame and timestamp fields, count as bad.
    Count(parse, verdict, std::move(frame));
  }
}

void ParseText(std::string_view content, SatnogsParse& parse) {
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    // The last line needs no newline. A trailing carriage return is removed by Trimmed in
    // ParseEntry.
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (Trimmed(line).empty()) continue;
    const std::size_t bar = line.find('|');
    SatnogsFrame frame;
    // A non-blank line without a '|' is a bad entry. Only the first '|' splits timestamp from hex.
    const EntryVerdict verdict = bar == std::string_view::npos
                                     ? EntryVerdict::Bad
                                     : ParseEntry(line.substr(0, bar), line.substr(bar + 1), frame.frame);
    Count(parse, verdict, std::move(frame));
  }
}

}  // namespace

SatnogsParse ParseSatnogsDownload(std::string_view content) {
  SatnogsParse parse;
  const std::string_view start = Trimmed(content);
  // The first non-space character chooses the format: '[' or '{' means JSON, anything else means
  // text lines.
  if (!start.empty() && (start.front() == '[' || start.front() == '{')) {
    ParseJson(content, parse);
  } else {
    ParseText(content, parse);
  }
  return parse;
}

// A download is read whole: it is parsed as one JSON document.
static bool ReadDownload(const std::string& path, std::string& content, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    // The file is read in 64 KiB chunks until end of file, and reads interrupted by a signal are
    // retried.
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

SatnogsImportResult ImportSatnogsFile(Archive& archive, const std::string& path, std::size_t batchFrames) {
  SatnogsImportResult result;
  std::string content;
  if (!ReadDownload(path, content, result.error)) {
    result.readable = false;
    return result;
  }
  result.parse = ParseSatnogsDownload(content);
  // A file that reads but does not parse is also reported unreadable, with the parser's error.
  if (!result.parse.ok) {
    result.readable = false;
    result.error = result.parse.error;
    return result;
  }
  // One source per station of the download, each in batches.
  const std::string name = SourceName(path);
  std::vector<std::string> stations;
  for (const SatnogsFrame& frame : result.parse.frames) {
    // Stations are kept in order of first appearance. Entries without a station share the
    // empty-named one.
    if (std::find(stations.begin(), stations.end(), frame.station) == stations.end()) stations.push_back(frame.station);
  }
  batchFrames = std::max<std::size_t>(1, batchFrames);
  for (const std::string& station : stations) {
    std::vector<IncomingFrame> batch;
    const SourceRef source{SourceKind::Satnogs, name, station};
    for (const SatnogsFrame& frame : result.parse.frames) {
      if (frame.station != station) continue;
      batch.push_back(frame.frame);
      if (batch.size() == batchFrames) {
        // Adds here run on this thread. result.added accumulates over every batch and station, and
        // the first refusal ends the import.
        if (!archive.Add(source, batch, &result.added)) {
          result.archiveFailed = true;
          return result;
        }
        batch.clear();
      }
    }
    if (!batch.empty() && !archive.Add(source, batch, &result.added)) {
      result.archiveFailed = true;
      return result;
    }
  }
  return result;
}

}  // namespace tavin1
