#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/atomic_file.h"
#include "export/export_result.h"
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

// Hands the blocks to a file being written atomically, and has the disk
// take them up while later blocks are made, so the sync before the rename is
// short instead of writing the whole CSV then.
class AtomicFileBlockWriter final : public CsvBlockWriter {
 public:
  explicit AtomicFileBlockWriter(AtomicFile& file) : file_(file) {}
  bool WriteBlock(std::string_view block) override {
    if (!file_.Write(block)) return false;
    sinceWriteback_ += block.size();
    if (sinceWriteback_ >= kWritebackEvery) {
      file_.StartWriteback();
      sinceWriteback_ = 0;
    }
    return true;
  }

 private:
  static constexpr std::size_t kWritebackEvery = std::size_t{8} << 20;
  AtomicFile& file_;
  std::size_t sinceWriteback_ = 0;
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
  // The most CSV bytes one block holds: as many frames go into a block as
  // fit at the longest line. Only a value too large for the short two-decimal
  // form (none the decoder makes) could push a block past it, by a line.
  std::size_t blockSize = std::size_t{1} << 20;
  // Threads formatting blocks; 0 gives one per core, up to kMaxCsvWorkers.
  unsigned workers = 0;
  // The reader's state before the first log: a fresh reader, or the window's
  // session as it stood when it began to load the same logs.
  KissReaderCarry carryIn;
  // Hand on each line as soon as its frame is complete (a live stream on
  // standard input) instead of in large blocks.
  bool flushEachLine = false;
  // A TNC sends no timestamp records: frames read from standard input before
  // any timestamp record of it get the UTC time they arrived instead of none
  // (or the time carried from the log before).
  bool stampStandardInput = false;
};

inline constexpr unsigned kMaxCsvWorkers = 8;

struct CsvBatchResult {
  std::vector<CsvBatchLogReport> logs;  // the logs read, in order
  std::uint64_t frames = 0;             // CSV lines handed to the writer after the header
  bool writeFailed = false;             // the writer refused a block; later logs were not read

  bool AllReadable() const;
};

// The CSV of every telemetry frame of `logs`, read in the order given with
// one reader, so the receive time carries from one log to the next as in the
// window. No store and no 1000-frame limit; the bytes are those of reading
// the logs one frame after the other and writing each frame's line.
//
// The calling thread reads and unescapes the logs and copies each telemetry
// frame (positions 1 to 149, all the decoder looks at) with its receive time
// into a block; the reader alone keeps the stale frame-buffer bytes and the
// receive time, so a block needs no state of its own. Worker threads decode
// and format whole blocks side by side, one more thread writes them in order,
// so reading, formatting and writing overlap and use every core. Each log's
// lines are all written before the next log is opened.
//
// Memory is bounded whatever the size of the logs: 2 x workers + 2 blocks,
// each at most blockSize CSV bytes plus its frames (blockSize / 1178 frames
// of 169 bytes), and the 1 MiB read chunk. With the default 1 MiB blocks on
// 2 cores that is under 8 MiB; about 0.4 MiB of each block is used at the
// usual line length.
CsvBatchResult WriteLogsAsCsv(std::span<const std::string> logs, const CsvBatchOptions& options,
                              CsvBlockWriter& out, CsvBatchObserver* observer = nullptr);

// The window's "Write CSV File": the CSV of `logs` into `target`, replaced in
// one step and synced before it shows, never over one of the logs. A log that
// cannot be read now fails the export, as it fails the batch tool.
ExportResult WriteLogsToCsvFile(const std::string& target, std::span<const std::string> logs,
                                const CsvBatchOptions& options);

}  // namespace tavin1
