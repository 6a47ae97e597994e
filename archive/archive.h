#pragma once

// The station archive: every telemetry frame received or imported, kept once
// in one SQLite file. Plain C++ over SQLite's C API; the callers resolve the
// default file's folder and show the messages.
//
// One Archive is one connection, for one thread. Several connections, in one
// process or in several, may use the same file at once: writes are short
// transactions in WAL mode and a connection waits for another's lock.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/sqlite_db.h"

namespace tavin1 {

// "TvA1": PRAGMA application_id of our files.
inline constexpr std::int32_t kArchiveApplicationId = 0x54764131;
// PRAGMA user_version: the schema this program writes.
inline constexpr int kArchiveSchemaVersion = 3;

inline constexpr std::size_t kArchiveFrameLength = 149;
using ArchiveFrameBytes = std::array<std::uint8_t, kArchiveFrameLength>;

enum class SourceKind : std::uint8_t { Log = 0, Live = 1, Satnogs = 2 };
std::string_view SourceKindName(SourceKind kind);  // "log", "live", "SatNOGS"

// Where frames came from: a log (its absolute path), the live reception
// (the log recorded then, or empty) or an imported download (its path);
// the station's call sign where known.
struct SourceRef {
  SourceKind kind = SourceKind::Log;
  std::string name;
  std::string station;
};

struct IncomingFrame {
  ArchiveFrameBytes bytes{};   // KISS command byte first
  std::string receiveText;     // as the source holds it; may be empty
  std::optional<std::int64_t> received;  // UTC seconds, when the text is a time
  std::uint64_t position = 0;  // its number among the telemetry frames of its source, from 1
};

struct AddCounts {
  std::uint64_t added = 0;      // frames new to the archive
  std::uint64_t newSource = 0;  // known frames now also credited to this source
  std::uint64_t known = 0;      // frames this source had given before: nothing changed
  std::uint64_t earlier = 0;    // known frames whose receive time became earlier
  AddCounts& operator+=(const AddCounts& other);
};

struct SourceStats {
  SourceRef source;
  std::uint64_t frames = 0;
};

struct ArchiveStats {
  std::uint64_t frames = 0;
  std::uint64_t untimedFrames = 0;  // no receive time known: outside the history
  std::uint64_t passes = 0;
  std::optional<std::int64_t> first;  // earliest and latest receive time
  std::optional<std::int64_t> last;
  std::vector<SourceStats> sources;
};

struct CheckReport {
  bool ok = false;
  std::vector<std::string> problems;  // SQLite's integrity-check lines
};

// Two frames more than this apart belong to different passes: a pass lasts
// about a quarter of an hour and the next comes an orbit (about 95 minutes)
// later, so a 20-minute silence ends a pass and a fade inside one does not.
inline constexpr std::int64_t kPassGapSeconds = 20 * 60;

struct Pass {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::uint64_t frames = 0;
};

// Takes CSV text in blocks; false ends the export.
using CsvSink = std::function<bool(std::string_view)>;

class Archive {
 public:
  enum class Access { ReadWrite, ReadOnly };

  struct Opened {
    std::unique_ptr<Archive> archive;
    std::string error;  // the whole message for the user, path included
  };

  // Opens or creates the archive at `path` (its folder must exist). A file
  // that is not an archive of this program, an archive of a newer schema, or
  // a damaged one is refused and left exactly as it was. An older schema is
  // upgraded in one transaction. ReadOnly never creates and never upgrades.
  static Opened Open(const std::string& path, Access access = Access::ReadWrite);

  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Adds frames of one source in one transaction: all or, on failure (a full
  // disk, a kill), none. A frame already archived is not stored again: it is
  // credited to this source once, and takes this receive time when that is
  // earlier. Adding the same frames of the same source again changes nothing.
  bool Add(const SourceRef& source, std::span<const IncomingFrame> frames, AddCounts* counts = nullptr);

  std::optional<ArchiveStats> Stats();
  // Passes among the frames received in [from, to).
  std::optional<std::vector<Pass>> Passes(std::int64_t from, std::int64_t to);
  std::optional<Pass> LastPass();

  // SQLite's integrity check; nullopt when it could not run at all.
  std::optional<CheckReport> Check();

  // The CSV of tavin1-csv for the archived frames, in receive-time order
  // (frames received at the same second in the order they were archived).
  // Without a range, frames of no known receive time come first, in the order
  // archived; with a range, only frames received in [from, to).
  bool ExportCsv(std::optional<std::int64_t> from, std::optional<std::int64_t> to, char decimalSeparator,
                 const CsvSink& sink, std::uint64_t* frames = nullptr);

  const std::string& Path() const { return path_; }
  // Why the last call failed, as a whole sentence for the user.
  const std::string& Error() const { return error_; }

  // For the history queries, on the same thread.
  Connection& Db() { return db_; }
  // Another connection to this archive, for reading on another thread.
  Connection OpenReader() const;
  // Counts this connection's own commits; with PRAGMA data_version (the
  // commits of others) it tells a reader when cached figures are stale.
  std::uint64_t LocalCommits() const { return localCommits_; }
  // Turns an exception from a query into Error(); false.
  bool Fail(const std::exception& error);

 private:
  Archive(std::string path);
  std::int64_t SourceId(const SourceRef& source);

  std::string path_;
  std::string error_;
  Connection db_;
  std::uint64_t localCommits_ = 0;
  // The prepared statements and the frame index of a connection that writes.
  struct Writer;
  std::unique_ptr<Writer> writer_;
};

// The hash of a frame's bytes, by which the archive finds it again; a second
// frame of the same hash takes the next one (ProbeFrameHash).
std::int64_t FrameHash(std::span<const std::uint8_t, kArchiveFrameLength> bytes);

// True when `target` names the archive `archive` or a file SQLite keeps
// beside it (-wal, -shm, -journal), whether that file exists now or not: a
// file written there would be taken by SQLite for its own. Links and other
// spellings are seen through; a name that cannot be looked at counts as the
// archive, so nothing is written on a guess.
bool NamesArchiveFile(const std::string& target, const std::string& archive);
std::int64_t ProbeFrameHash(std::int64_t hash);

}  // namespace tavin1
