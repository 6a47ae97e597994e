#include "archive/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "archive/archive_messages.h"
#include "archive/frame_fields.h"
#include "export/csv_writer.h"
#include "ingest/field_readers.h"
#include "telemetry/frame_decoder.h"

namespace tavin1 {

std::string_view SourceKindName(SourceKind kind) {
  switch (kind) {
    case SourceKind::Log:
      return "log";
    case SourceKind::Live:
      return "live";
    case SourceKind::Satnogs:
      return "SatNOGS";
  }
  return "log";
}

AddCounts& AddCounts::operator+=(const AddCounts& other) {
  added += other.added;
  newSource += other.newSource;
  known += other.known;
  earlier += other.earlier;
  return *this;
}

std::int64_t FrameHash(std::span<const std::uint8_t, kArchiveFrameLength> bytes) {
  // Eight bytes at a time through a multiply-xorshift; not a defence against
  // chosen collisions, which ProbeFrameHash handles anyway.
  std::uint64_t h = 0x9E3779B97F4A7C15u ^ kArchiveFrameLength;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9u;
    h ^= h >> 31;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
  h = (h ^ tail) * 0x94D049BB133111EBu;
  h ^= h >> 29;
  return static_cast<std::int64_t>(h);
}

std::int64_t ProbeFrameHash(std::int64_t hash) {
  auto h = static_cast<std::uint64_t>(hash) + 0x9E3779B97F4A7C15u;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9u;
  return static_cast<std::int64_t>(h ^ (h >> 31));
}

namespace {

constexpr std::int64_t kNoLowerBound = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNoUpperBound = std::numeric_limits<std::int64_t>::max();

// Schema steps: step i takes an archive of version i to version i + 1. A new
// file runs them all; an older file the ones it lacks, in one transaction.
constexpr const char* kCreateVersion1 = R"sql(
CREATE TABLE sources(
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  name BLOB NOT NULL,
  station TEXT NOT NULL,
  UNIQUE(kind, name, station));
CREATE TABLE frames(
  id INTEGER PRIMARY KEY,
  hash INTEGER NOT NULL UNIQUE,
  bytes BLOB NOT NULL,
  received INTEGER,
  received_text BLOB NOT NULL,
  obc_time INTEGER NOT NULL,
  uptime INTEGER NOT NULL,
  source INTEGER NOT NULL,
  position INTEGER NOT NULL);
CREATE INDEX frames_untimed ON frames(id) WHERE received IS NULL;
CREATE TABLE other_sources(
  frame INTEGER NOT NULL,
  source INTEGER NOT NULL,
  PRIMARY KEY(frame, source)) WITHOUT ROWID;
)sql";

// Version 2: the channel fields of every timed frame, clustered by receive
// time, so a history query reads one narrow range of rows.
constexpr const char* kCreateVersion2 = R"sql(
CREATE TABLE history(
  received INTEGER NOT NULL,
  frame INTEGER NOT NULL,
  fields BLOB NOT NULL,
  PRIMARY KEY(received, frame)) WITHOUT ROWID;
)sql";

FrameBuffer BufferOf(std::span<const std::uint8_t> bytes) {
  FrameBuffer frame{};
  std::memcpy(frame.bytes.data() + 1, bytes.data(), std::min<std::size_t>(bytes.size(), FrameBuffer::kSize));
  return frame;
}

std::vector<std::uint8_t> FieldsOf(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> fields(ArchiveFieldLayout().size);
  PackFrameFields(BufferOf(bytes), fields);
  return fields;
}

void FillHistory(Connection& db) {
  Statement select(db.Handle(), "SELECT id, bytes, received FROM frames WHERE received IS NOT NULL");
  Statement insert(db.Handle(), "INSERT OR IGNORE INTO history(received, frame, fields) VALUES(?1, ?2, ?3)");
  while (select.Step()) {
    insert.Bind(1, select.Int(2)).Bind(2, select.Int(0)).BindBlob(3, FieldsOf(select.Blob(1))).Run();
  }
}

std::int64_t PragmaInt(Connection& db, const char* pragma) {
  Statement statement(db.Handle(), pragma);
  return statement.Step() ? statement.Int(0) : 0;
}

void SetReadPragmas(Connection& db) {
  // Another process's import holds the write lock for one batch at most.
  sqlite3_busy_timeout(db.Handle(), 10000);
  db.Execute("PRAGMA cache_size = -65536");
  // Pages are read straight from the mapped file instead of copied in.
  db.Execute("PRAGMA mmap_size = 1073741824");
}

enum class FileState { Missing, Empty, Sqlite, Foreign, NotAFile, Unreadable };

FileState Inspect(const std::string& path, std::string& reason) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return FileState::Missing;
    reason = std::strerror(errno);
    return FileState::Unreadable;
  }
  if (!S_ISREG(info.st_mode)) return FileState::NotAFile;
  if (info.st_size == 0) return FileState::Empty;
  std::ifstream in(path, std::ios::binary);
  char header[16] = {};
  if (!in.read(header, sizeof header)) {
    if (!in.is_open()) {
      reason = std::strerror(errno);
      return FileState::Unreadable;
    }
    return FileState::Foreign;
  }
  return std::memcmp(header, "SQLite format 3\0", 16) == 0 ? FileState::Sqlite : FileState::Foreign;
}

}  // namespace

struct Archive::Statements {
  explicit Statements(sqlite3* db)
      : insertSource(db, "INSERT OR IGNORE INTO sources(kind, name, station) VALUES(?1, ?2, ?3)"),
        selectSource(db, "SELECT id FROM sources WHERE kind = ?1 AND name = ?2 AND station = ?3"),
        insertFrame(db,
                    "INSERT INTO frames(hash, bytes, received, received_text, obc_time, uptime, source, position) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(hash) DO NOTHING"),
        selectFrame(db, "SELECT bytes, received, id, source FROM frames WHERE hash = ?1"),
        insertOther(db, "INSERT OR IGNORE INTO other_sources(frame, source) VALUES(?1, ?2)"),
        deleteOther(db, "DELETE FROM other_sources WHERE frame = ?1 AND source = ?2"),
        insertHistory(db, "INSERT INTO history(received, frame, fields) VALUES(?1, ?2, ?3)"),
        deleteHistory(db, "DELETE FROM history WHERE received = ?1 AND frame = ?2"),
        updateTime(db,
                   "UPDATE frames SET received = ?2, received_text = ?3, source = ?4, position = ?5 WHERE id = ?1") {}

  Statement insertSource;
  Statement selectSource;
  Statement insertFrame;
  Statement selectFrame;
  Statement insertOther;
  Statement deleteOther;
  Statement insertHistory;
  Statement deleteHistory;
  Statement updateTime;
};

Archive::Archive(std::string path) : path_(std::move(path)) {}
Archive::~Archive() {
  statements_.reset();
  db_.Close();
}

Archive::Opened Archive::Open(const std::string& path, Access access) {
  Opened result;
  std::string reason;
  const FileState state = Inspect(path, reason);
  switch (state) {
    case FileState::Missing:
      if (access == Access::ReadOnly) {
        result.error = NoArchiveMessage(path);
        return result;
      }
      break;
    case FileState::Empty:
      if (access == Access::ReadOnly) {
        result.error = NoArchiveMessage(path);
        return result;
      }
      break;
    case FileState::Sqlite:
      break;
    case FileState::Foreign:
    case FileState::NotAFile:
      result.error = ForeignFileMessage(path);
      return result;
    case FileState::Unreadable:
      result.error = CannotOpenMessage(path, reason);
      return result;
  }

  std::unique_ptr<Archive> archive(new Archive(path));
  Connection& db = archive->db_;
  try {
    // Read-only use opens read-write all the same, never creating and never
    // writing: a read-only connection can fail with an I/O error while
    // another process writes the WAL.
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READWRITE
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    db.Open(path, flags);
    sqlite3_busy_timeout(db.Handle(), 10000);  // before the first read
    // The last connection to close checkpoints a WAL into the main file: not
    // into a file that is not known to be ours.
    sqlite3_db_config(db.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // Nothing is written before the file is known to be ours or new.
    if (state == FileState::Sqlite) {
      const std::int64_t applicationId = PragmaInt(db, "PRAGMA application_id");
      if (applicationId != kArchiveApplicationId) {
        result.error = ForeignFileMessage(path);
        return result;
      }
      const std::int64_t version = PragmaInt(db, "PRAGMA user_version");
      if (version > kArchiveSchemaVersion) {
        result.error = NewerArchiveMessage(path, version);
        return result;
      }
      // Reads the schema, so a damaged first page shows here.
      PragmaInt(db, "SELECT count(*) FROM sqlite_schema");
    }

    sqlite3_db_config(db.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    SetReadPragmas(db);
    if (access == Access::ReadWrite) {
      db.Execute("PRAGMA journal_mode = WAL");
      // In WAL mode a commit survives a killed process; NORMAL only risks the
      // last commits on a power cut, never the file's consistency.
      db.Execute("PRAGMA synchronous = NORMAL");
      // Fewer, larger checkpoints: an import touches the same pages of the
      // hash index again and again within a few batches.
      db.Execute("PRAGMA wal_autocheckpoint = 8192");
      Transaction transaction(db);
      // Read again under the lock: another process may have just created or
      // upgraded the file.
      const std::int64_t version = PragmaInt(db, "PRAGMA user_version");
      if (version > kArchiveSchemaVersion) {
        result.error = NewerArchiveMessage(path, version);
        return result;
      }
      if (version < 1) {
        db.Execute(("PRAGMA application_id = " + std::to_string(kArchiveApplicationId)).c_str());
        db.Execute(kCreateVersion1);
      }
      if (version < 2) {
        db.Execute(kCreateVersion2);
        FillHistory(db);
      }
      if (version < kArchiveSchemaVersion) {
        db.Execute(("PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion)).c_str());
      }
      transaction.Commit();
      archive->Prepare();
    }
  } catch (const ArchiveError& error) {
    if (error.IsDamage()) {
      result.error = DamagedMessage(path, {error.what()});
    } else {
      result.error = CannotOpenMessage(path, error.what());
    }
    return result;
  }
  result.archive = std::move(archive);
  return result;
}

Connection Archive::OpenReader() const {
  Connection reader;
  reader.Open(path_, SQLITE_OPEN_READWRITE);
  SetReadPragmas(reader);
  return reader;
}

void Archive::Prepare() { statements_ = std::make_unique<Statements>(db_.Handle()); }

bool Archive::Fail(const std::exception& error) {
  const auto* archiveError = dynamic_cast<const ArchiveError*>(&error);
  if (archiveError != nullptr && archiveError->IsDamage()) {
    std::vector<std::string> problems;
    try {
      Statement check(db_.Handle(), "PRAGMA quick_check(5)");
      while (check.Step()) problems.push_back(check.Bytes(0));
    } catch (const ArchiveError&) {
    }
    if (problems.empty() || (problems.size() == 1 && problems[0] == "ok")) problems = {error.what()};
    error_ = DamagedMessage(path_, problems);
  } else {
    error_ = ArchiveFailedMessage(path_, error.what());
  }
  return false;
}

std::int64_t Archive::SourceId(const SourceRef& source) {
  Statements& s = *statements_;
  s.insertSource.Bind(1, static_cast<int>(source.kind)).BindBlob(2, source.name).BindText(3, source.station).Run();
  s.selectSource.Bind(1, static_cast<int>(source.kind)).BindBlob(2, source.name).BindText(3, source.station);
  if (!s.selectSource.Step()) throw ArchiveError(SQLITE_INTERNAL, "the source was not stored");
  const std::int64_t id = s.selectSource.Int(0);
  s.selectSource.Reset();
  return id;
}

bool Archive::Add(const SourceRef& source, std::span<const IncomingFrame> frames, AddCounts* counts) {
  if (!statements_) {
    error_ = ArchiveFailedMessage(path_, "the archive is open for reading only");
    return false;
  }
  AddCounts batch;
  try {
    Transaction transaction(db_);
    const std::int64_t sourceId = SourceId(source);
    for (const IncomingFrame& frame : frames) AddOne(sourceId, frame, batch);
    transaction.Commit();
  } catch (const std::exception& error) {
    return Fail(error);
  }
  ++localCommits_;
  if (counts != nullptr) *counts += batch;
  return true;
}

void Archive::AddOne(std::int64_t sourceId, const IncomingFrame& frame, AddCounts& counts) {
  Statements& s = *statements_;
  sqlite3* db = db_.Handle();
  const FrameBuffer buffer = BufferOf(frame.bytes);
  std::array<std::uint8_t, 256> fields{};
  const std::span<std::uint8_t> packed(fields.data(), ArchiveFieldLayout().size);

  // Frames are rows in the order they arrive (appending is cheap, and the
  // export keeps that order within a second); a unique index on the hash of
  // the bytes finds one again. Another frame of the same hash takes the
  // next probe, so the bytes always decide.
  std::int64_t hash = FrameHash(frame.bytes);
  for (;;) {
    s.insertFrame.Bind(1, hash).BindBlob(2, frame.bytes);
    if (frame.received) {
      s.insertFrame.Bind(3, *frame.received);
    } else {
      s.insertFrame.BindNull(3);
    }
    s.insertFrame.BindBlob(4, frame.receiveText)
        .Bind(5, ReadUInt32LE(buffer, 18))
        .Bind(6, ReadUInt32LE(buffer, 22))
        .Bind(7, sourceId)
        .Bind(8, static_cast<std::int64_t>(frame.position))
        .Run();
    if (sqlite3_changes(db) == 1) {
      if (frame.received) {
        PackFrameFields(buffer, packed);
        s.insertHistory.Bind(1, *frame.received).Bind(2, sqlite3_last_insert_rowid(db)).BindBlob(3, packed).Run();
      }
      ++counts.added;
      return;
    }
    s.selectFrame.Bind(1, hash);
    if (!s.selectFrame.Step()) throw ArchiveError(SQLITE_INTERNAL, "a frame vanished while it was added");
    const std::span<const std::uint8_t> stored = s.selectFrame.Blob(0);
    if (stored.size() == frame.bytes.size() && std::equal(stored.begin(), stored.end(), frame.bytes.begin())) break;
    s.selectFrame.Reset();
    hash = ProbeFrameHash(hash);
  }

  const std::optional<std::int64_t> received =
      s.selectFrame.IsNull(1) ? std::nullopt : std::optional(s.selectFrame.Int(1));
  const std::int64_t id = s.selectFrame.Int(2);
  const std::int64_t firstSource = s.selectFrame.Int(3);
  s.selectFrame.Reset();

  // The source of the earliest receive time is kept in the frame's row, the
  // others beside it.
  bool newSource = false;
  if (firstSource != sourceId) {
    s.insertOther.Bind(1, id).Bind(2, sourceId).Run();
    newSource = sqlite3_changes(db) == 1;
  }
  const bool earlier = frame.received && (!received || *frame.received < *received);
  if (earlier) {
    if (firstSource != sourceId) {
      s.deleteOther.Bind(1, id).Bind(2, sourceId).Run();
      s.insertOther.Bind(1, id).Bind(2, firstSource).Run();
    }
    s.updateTime.Bind(1, id)
        .Bind(2, *frame.received)
        .BindBlob(3, frame.receiveText)
        .Bind(4, sourceId)
        .Bind(5, static_cast<std::int64_t>(frame.position))
        .Run();
    if (received) s.deleteHistory.Bind(1, *received).Bind(2, id).Run();
    PackFrameFields(buffer, packed);
    s.insertHistory.Bind(1, *frame.received).Bind(2, id).BindBlob(3, packed).Run();
    ++counts.earlier;
  }
  if (newSource) {
    ++counts.newSource;
  } else if (!earlier) {
    ++counts.known;
  }
}

std::optional<std::vector<Pass>> Archive::Passes(std::int64_t from, std::int64_t to) {
  try {
    Statement select(db_.Handle(),
                     "SELECT received FROM history WHERE received >= ?1 AND received < ?2 ORDER BY received");
    select.Bind(1, from).Bind(2, to);
    std::vector<Pass> passes;
    while (select.Step()) {
      const std::int64_t received = select.Int(0);
      if (passes.empty() || received - passes.back().last > kPassGapSeconds) passes.push_back({received, received, 0});
      passes.back().last = received;
      ++passes.back().frames;
    }
    return passes;
  } catch (const std::exception& error) {
    Fail(error);
    return std::nullopt;
  }
}

std::optional<Pass> Archive::LastPass() {
  try {
    Statement select(db_.Handle(), "SELECT received FROM history ORDER BY received DESC");
    std::optional<Pass> pass;
    while (select.Step()) {
      const std::int64_t received = select.Int(0);
      if (!pass) {
        pass = Pass{received, received, 0};
      } else if (pass->first - received > kPassGapSeconds) {
        break;
      }
      pass->first = received;
      ++pass->frames;
    }
    if (!pass) error_.clear();
    return pass;
  } catch (const std::exception& error) {
    Fail(error);
    return std::nullopt;
  }
}

std::optional<ArchiveStats> Archive::Stats() {
  try {
    ArchiveStats stats;
    stats.frames = static_cast<std::uint64_t>(PragmaInt(db_, "SELECT count(*) FROM frames"));
    stats.untimedFrames =
        static_cast<std::uint64_t>(PragmaInt(db_, "SELECT count(*) FROM frames WHERE received IS NULL"));
    {
      Statement range(db_.Handle(), "SELECT min(received), max(received) FROM history");
      if (range.Step() && !range.IsNull(0)) {
        stats.first = range.Int(0);
        stats.last = range.Int(1);
      }
    }
    const std::optional<std::vector<Pass>> passes = Passes(kNoLowerBound, kNoUpperBound);
    if (!passes) return std::nullopt;
    stats.passes = passes->size();
    std::map<std::int64_t, std::uint64_t> framesOf;
    for (const char* sql : {"SELECT source, count(*) FROM frames GROUP BY source",
                            "SELECT source, count(*) FROM other_sources GROUP BY source"}) {
      Statement counts(db_.Handle(), sql);
      while (counts.Step()) framesOf[counts.Int(0)] += static_cast<std::uint64_t>(counts.Int(1));
    }
    Statement sources(db_.Handle(), "SELECT id, kind, name, station FROM sources ORDER BY id");
    while (sources.Step()) {
      SourceStats source;
      source.source.kind = static_cast<SourceKind>(sources.Int(1));
      source.source.name = sources.Bytes(2);
      source.source.station = sources.Bytes(3);
      source.frames = framesOf[sources.Int(0)];
      stats.sources.push_back(std::move(source));
    }
    return stats;
  } catch (const std::exception& error) {
    Fail(error);
    return std::nullopt;
  }
}

std::optional<CheckReport> Archive::Check() {
  try {
    CheckReport report;
    Statement check(db_.Handle(), "PRAGMA integrity_check");
    while (check.Step()) report.problems.push_back(check.Bytes(0));
    report.ok = report.problems.size() == 1 && report.problems[0] == "ok";
    if (report.ok) report.problems.clear();
    return report;
  } catch (const ArchiveError& error) {
    // A file too damaged for the check itself: that is the finding.
    if (error.IsDamage()) return CheckReport{false, {error.what()}};
    Fail(error);
    return std::nullopt;
  }
}

bool Archive::ExportCsv(std::optional<std::int64_t> from, std::optional<std::int64_t> to, char decimalSeparator,
                        const CsvSink& sink, std::uint64_t* frames) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::uint64_t written = 0;
  std::string block;
  block.reserve(kBlock + 4096);
  AppendCsvHeader(block, CatalogueCaptions());
  TelemetryRecord record;
  FrameBuffer buffer{};
  bool sinkFailed = false;
  auto writeRows = [&](Statement& rows) {
    while (!sinkFailed && rows.Step()) {
      const std::span<const std::uint8_t> bytes = rows.Blob(1);
      std::memcpy(buffer.bytes.data() + 1, bytes.data(), std::min(bytes.size(), kArchiveFrameLength));
      const std::span<const std::uint8_t> text = rows.Blob(0);
      DecodeTelemetryChannels(buffer, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                              record);
      AppendCsvRecordLine(block, record, decimalSeparator);
      ++written;
      if (block.size() >= kBlock) {
        sinkFailed = !sink(block);
        block.clear();
      }
    }
  };
  try {
    // One read transaction, so the export is one consistent picture even
    // while another process imports.
    db_.Execute("BEGIN");
    if (!from && !to) {
      Statement untimed(db_.Handle(), "SELECT received_text, bytes FROM frames WHERE received IS NULL ORDER BY id");
      writeRows(untimed);
    }
    Statement timed(db_.Handle(),
                    "SELECT f.received_text, f.bytes FROM history h JOIN frames f ON f.id = h.frame "
                    "WHERE h.received >= ?1 AND h.received < ?2 ORDER BY h.received, h.frame");
    timed.Bind(1, from.value_or(kNoLowerBound)).Bind(2, to.value_or(kNoUpperBound));
    writeRows(timed);
    db_.Execute("COMMIT");
  } catch (const std::exception& error) {
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    return Fail(error);
  }
  if (!sinkFailed && !block.empty()) sinkFailed = !sink(block);
  if (frames != nullptr) *frames = written;
  if (sinkFailed) {
    error_.clear();
    return false;
  }
  return true;
}

bool NamesArchiveFile(const std::string& target, const std::string& archive) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path written = fs::weakly_canonical(fs::absolute(target, error), error);
  if (error) return true;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const fs::path kept = fs::weakly_canonical(fs::absolute(archive + suffix, error), error);
    if (error || written == kept) return true;
    // A hard link to the archive has a name of its own.
    if (fs::equivalent(written, kept, error) && !error) return true;
    error.clear();
  }
  return false;
}

}  // namespace tavin1
