#pragma once

// What goes into the archive from files: KISS logs, read as tavin1-csv reads
// them, and SatNOGS DB frame downloads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "ingest/kiss_log_reader.h"

namespace tavin1 {

// Frames per transaction: a kill loses at most the batch under way, and a
// second writer waits at most one batch.
inline constexpr std::size_t kImportBatchFrames = 20000;

struct LogImportReport {
  std::string path;
  bool readable = true;
  std::string error;  // why the log could not be read
  KissCounts counts;
  AddCounts added;
};

struct LogImportResult {
  std::vector<LogImportReport> logs;
  bool archiveFailed = false;  // Archive::Error() says why; later logs were not read
};

// The logs in the order given through one reader, so the receive time carries
// from one log to the next as in tavin1-csv; each log is a source of its own
// (its absolute path), with `station` when known.
LogImportResult ImportLogs(Archive& archive, std::span<const std::string> logs, const std::string& station = {},
                           std::size_t batchFrames = kImportBatchFrames);

// One SatNOGS DB frame as read from a download.
struct SatnogsFrame {
  IncomingFrame frame;
  std::string station;
};

struct SatnogsParse {
  bool ok = true;        // false: the file is not a download of either form
  std::string error;
  std::vector<SatnogsFrame> frames;
  std::uint64_t wrongLength = 0;   // frames that are not 148 bytes
  std::uint64_t badEntries = 0;    // no frame, no time, bad hex or a bad line
};

// The JSON of the telemetry API (a list of objects with "frame" as hex and
// "timestamp" in ISO 8601; an object holding such a list under "results"
// too) or the text download, "timestamp|hexframe" a line. The station is the
// entry's "observer" (else "station") in JSON; the text form has none. Each
// frame is the 148 bytes after the KISS command byte, which becomes 0.
SatnogsParse ParseSatnogsDownload(std::string_view content);

struct SatnogsImportResult {
  bool readable = true;
  std::string error;  // why the file could not be read or parsed
  SatnogsParse parse;
  AddCounts added;
  bool archiveFailed = false;
};

SatnogsImportResult ImportSatnogsFile(Archive& archive, const std::string& path,
                                      std::size_t batchFrames = kImportBatchFrames);

// The absolute form of a path with its links resolved, as sources are named.
std::string SourceName(const std::string& path);

}  // namespace tavin1
