#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/atomic_file.h"
#include "ingest/kiss_log_reader.h"

namespace tavin1 {

// Takes the CSV in large blocks; returns false when a block could not be
// written, which ends the run.
class CsvBlockWriter {
 public:
  virtual ~CsvBlockWriter() = default;
  virtual bool WriteBlock(std::string_view block) = 0;
};

struct CsvBatchLogReport {
  std::string path;
  bool readable = true;
  std::string error;  // why the log could not be read
  std::uint64_t bytesRead = 0;
  KissCounts counts;
};

// Hands the blocks to a file being written atomically.
class AtomicFileBlockWriter final : public CsvBlockWriter {
 public:
  explicit AtomicFileBlockWriter(AtomicFile& file) : file_(file) {}
  bool WriteBlock(std::string_view block) override { return file_.Write(block); }

 private:
  AtomicFile& file_;
};

class CsvBatchObserver {
 public:
  virtual ~CsvBatchObserver() = default;
  // After each chunk read from `path`; `frames` counts all logs so far.
  virtual void OnProgress(const std::string& path, std::uint64_t bytesRead, std::uint64_t frames) = 0;
  virtual void OnLogFinished(const CsvBatchLogReport& report) = 0;
};

// The log named "-" is standard input.
inline constexpr std::string_view kStandardInputLog = "-";

struct CsvBatchOptions {
  char decimalSeparator = '.';
  std::size_t blockSize = std::size_t{1} << 20;
  // Hand on each line as soon as its frame is complete (a live stream on
  // standard input) instead of in large blocks.
  bool flushEachLine = false;
};

struct CsvBatchResult {
  std::vector<CsvBatchLogReport> logs;  // the logs read, in order
  std::uint64_t frames = 0;             // CSV lines written after the header
  bool writeFailed = false;             // the writer refused a block; later logs were not read

  bool AllReadable() const;
};

// The CSV of every telemetry frame of `logs`, read in the order given with
// one reader, so the receive time carries from one log to the next as in the
// window. No store and no 1000-frame limit: each frame is decoded into one
// scratch record and its line appended to a buffer handed on in blocks, so
// memory stays flat however large the logs. For up to 1000 frames the bytes
// are those of the window's CSV export after opening the same logs.
CsvBatchResult WriteLogsAsCsv(std::span<const std::string> logs, const CsvBatchOptions& options,
                              CsvBlockWriter& out, CsvBatchObserver* observer = nullptr);

}  // namespace tavin1
