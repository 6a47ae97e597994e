#include "archive/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "archive/archive_messages.h"
#include "archive/frame_blocks.h"
#include "export/csv_writer.h"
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

// The sources, as every version has kept them.
constexpr const char* kCreateSources = R"sql(
CREATE TABLE sources(
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  name BLOB NOT NULL,
  station TEXT NOT NULL,
  UNIQUE(kind, name, station));
)sql";

// Version 3: frames in blocks (see frame_blocks.h); a block of untimed
// frames has no time range. The source of a frame's earliest receive time is
// kept in its block, the others in frame_sources by the frame's key.
constexpr const char* kCreateVersion3 = R"sql(
CREATE TABLE blocks(
  id INTEGER PRIMARY KEY,
  first INTEGER,
  last INTEGER,
  count INTEGER NOT NULL,
  top INTEGER NOT NULL,
  times BLOB NOT NULL,
  frames BLOB NOT NULL,
  keys BLOB NOT NULL,
  origins BLOB NOT NULL,
  texts BLOB NOT NULL);
CREATE INDEX blocks_first ON blocks(first, last);
CREATE INDEX blocks_last ON blocks(last, first);
CREATE TABLE frame_sources(
  frame INTEGER NOT NULL,
  source INTEGER NOT NULL,
  PRIMARY KEY(frame, source)) WITHOUT ROWID;
)sql";

// Versions 1 and 2 kept a row per frame in `frames` (with `hash`, the
// frame's key, and `id`, its order of arrival), the other sources in
// `other_sources` by frame id, and version 2 a `history` table beside. The
// frames move into blocks in receive-time order, untimed ones by arrival.
void UpgradeRowsToBlocks(Connection& db, std::int64_t version) {
  db.Execute(kCreateVersion3);
  Statement insert(db.Handle(), std::string("INSERT INTO blocks(") + kBlockColumns +
                                    ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  std::vector<StoredFrame> block;
  auto flush = [&] {
    if (block.empty()) return;
    const EncodedBlock encoded = EncodeBlock(block);
    BindBlock(insert, encoded).Run();
    block.clear();
  };
  for (const char* sql : {"SELECT id, hash, bytes, received, received_text, source, position FROM frames "
                          "WHERE received IS NULL ORDER BY id",
                          "SELECT id, hash, bytes, received, received_text, source, position FROM frames "
                          "WHERE received IS NOT NULL ORDER BY received, id"}) {
    Statement rows(db.Handle(), sql);
    while (rows.Step()) {
      StoredFrame& frame = block.emplace_back();
      frame.seq = rows.Int(0);
      frame.key = rows.Int(1);
      const std::span<const std::uint8_t> bytes = rows.Blob(2);
      std::memcpy(frame.bytes.data(), bytes.data(), std::min(bytes.size(), kArchiveFrameLength));
      if (!rows.IsNull(3)) frame.received = rows.Int(3);
      frame.receiveText = rows.Bytes(4);
      frame.source = rows.Int(5);
      frame.position = static_cast<std::uint64_t>(rows.Int(6));
      if (block.size() == kBlockFrames) flush();
    }
    flush();
  }
  db.Execute(
      "INSERT INTO frame_sources(frame, source) "
      "SELECT f.hash, o.source FROM other_sources o JOIN frames f ON f.id = o.frame");
  if (version >= 2) db.Execute("DROP TABLE history");
  db.Execute("DROP TABLE other_sources; DROP TABLE frames;");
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

struct Archive::Writer {
  explicit Writer(sqlite3* handle)
      : db(handle),
        insertSource(db, "INSERT OR IGNORE INTO sources(kind, name, station) VALUES(?1, ?2, ?3)"),
        selectSource(db, "SELECT id FROM sources WHERE kind = ?1 AND name = ?2 AND station = ?3"),
        insertOther(db, "INSERT OR IGNORE INTO frame_sources(frame, source) VALUES(?1, ?2)"),
        deleteOther(db, "DELETE FROM frame_sources WHERE frame = ?1 AND source = ?2"),
        insertBlock(db, std::string("INSERT INTO blocks(") + kBlockColumns +
                            ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
        updateBlock(db, std::string("UPDATE blocks SET (") + kBlockColumns +
                            ") = (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) WHERE id = ?10"),
        deleteBlock(db, "DELETE FROM blocks WHERE id = ?1"),
        selectBlock(db, "SELECT first IS NOT NULL, count, times, keys, frames, origins, texts FROM blocks WHERE id = ?1"),
        tailBlock(db, "SELECT id, last, count FROM blocks WHERE last IS NOT NULL ORDER BY last DESC LIMIT 1"),
        dataVersion(db, "PRAGMA data_version") {}

  // Adds one transaction's frames; the caller commits.
  void Add(std::int64_t sourceId, std::span<const IncomingFrame> frames, AddCounts& counts);
  // After a failed transaction the index may name blocks that were rolled back.
  void Forget() {
    indexHeld = false;
    index.Clear();
    pending.clear();
    touched.clear();
  }

  sqlite3* db;
  Statement insertSource;
  Statement selectSource;
  Statement insertOther;
  Statement deleteOther;
  Statement insertBlock;
  Statement updateBlock;
  Statement deleteBlock;
  Statement selectBlock;
  Statement tailBlock;
  Statement dataVersion;

 private:
  // A stored block read during this transaction, and the frames that leave it.
  struct Touched {
    std::vector<StoredFrame> frames;
    std::vector<bool> removed;
    bool changed = false;
  };

  void HoldIndex();
  StoredFrame& FrameAt(FrameIndex::Place place);
  void AddOne(std::int64_t sourceId, const IncomingFrame& frame, std::int64_t hash, AddCounts& counts);
  void WriteChanges();
  void PutFrames(std::vector<StoredFrame>& frames);
  std::vector<StoredFrame> ReadBlock(std::uint32_t id);

  FrameIndex index;
  bool indexHeld = false;
  std::int64_t indexVersion = 0;  // PRAGMA data_version when it was read
  std::int64_t nextSeq = 1;
  std::vector<StoredFrame> pending;  // new frames, and frames that move to an earlier time
  std::unordered_map<std::uint32_t, Touched> touched;
};

namespace {

std::uint32_t BlockId(std::int64_t id) {
  if (id <= 0 || id >= FrameIndex::kPending) throw ArchiveError(SQLITE_FULL, "the archive holds too many blocks");
  return static_cast<std::uint32_t>(id);
}

}  // namespace

// Every frame's place, read once per connection and kept up to date by its
// own writes; another connection's commit (PRAGMA data_version) means reading
// it again. The write lock is held here, so nobody changes it meanwhile.
void Archive::Writer::HoldIndex() {
  dataVersion.Step();
  const std::int64_t version = dataVersion.Int(0);
  dataVersion.Reset();
  if (indexHeld && version == indexVersion) return;
  index.Clear();
  {
    Statement totals(db, "SELECT coalesce(sum(count), 0), coalesce(max(top), 0) FROM blocks");
    totals.Step();
    index.Reserve(static_cast<std::size_t>(totals.Int(0)));
    nextSeq = totals.Int(1) + 1;
  }
  Statement rows(db, "SELECT id, count, keys FROM blocks");
  while (rows.Step()) {
    const std::uint32_t id = BlockId(rows.Int(0));
    const std::int64_t count = rows.Int(1);
    const std::span<const std::uint8_t> keys = rows.Blob(2);
    if (count < 0 || keys.size() != 8 * static_cast<std::size_t>(count)) {
      throw ArchiveError(SQLITE_CORRUPT, "a block of frames is damaged");
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
      index.Put(KeyAt(keys, i), {id, static_cast<std::uint32_t>(i)});
    }
  }
  indexHeld = true;
  indexVersion = version;
}

std::vector<StoredFrame> Archive::Writer::ReadBlock(std::uint32_t id) {
  selectBlock.Bind(1, id);
  if (!selectBlock.Step()) {
    selectBlock.Reset();
    throw ArchiveError(SQLITE_CORRUPT, "a block of frames vanished");
  }
  std::vector<StoredFrame> frames;
  try {
    frames = DecodeBlock(selectBlock, 1, selectBlock.Int(0) != 0);
  } catch (...) {
    selectBlock.Reset();
    throw;
  }
  selectBlock.Reset();
  return frames;
}

StoredFrame& Archive::Writer::FrameAt(FrameIndex::Place place) {
  if (place.block == FrameIndex::kPending) return pending.at(place.index);
  auto [at, made] = touched.try_emplace(place.block);
  if (made) {
    at->second.frames = ReadBlock(place.block);
    at->second.removed.assign(at->second.frames.size(), false);
  }
  return at->second.frames.at(place.index);
}

void Archive::Writer::Add(std::int64_t sourceId, std::span<const IncomingFrame> frames, AddCounts& counts) {
  HoldIndex();
  pending.clear();
  pending.reserve(frames.size());
  touched.clear();
  index.Reserve(index.Size() + frames.size());
  // The index is far larger than the caches: its slots are fetched a few
  // frames ahead.
  constexpr std::size_t kAhead = 8;
  std::vector<std::int64_t> keys(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) keys[i] = FrameHash(frames[i].bytes);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i + kAhead < frames.size()) index.Prefetch(keys[i + kAhead]);
    AddOne(sourceId, frames[i], keys[i], counts);
  }
  WriteChanges();
}

void Archive::Writer::AddOne(std::int64_t sourceId, const IncomingFrame& frame, std::int64_t hash, AddCounts& counts) {
  // The key is the hash of the bytes; another frame of the same hash takes
  // the next probe, so the bytes always decide.
  std::int64_t key = hash;
  FrameIndex::Place place;
  for (;;) {
    const FrameIndex::Place* found = index.Find(key);
    if (found == nullptr) {
      StoredFrame& stored = pending.emplace_back();
      stored.bytes = frame.bytes;
      stored.key = key;
      stored.seq = nextSeq++;
      stored.received = frame.received;
      stored.source = sourceId;
      stored.position = frame.position;
      stored.receiveText = frame.receiveText;
      index.Put(key, {FrameIndex::kPending, static_cast<std::uint32_t>(pending.size() - 1)});
      ++counts.added;
      return;
    }
    place = *found;
    if (FrameAt(place).bytes == frame.bytes) break;
    key = ProbeFrameHash(key);
  }

  const StoredFrame& stored = FrameAt(place);
  const std::optional<std::int64_t> received = stored.received;
  const std::int64_t firstSource = stored.source;
  // The source of the earliest receive time is kept with the frame, the
  // others beside it.
  bool newSource = false;
  if (firstSource != sourceId) {
    insertOther.Bind(1, key).Bind(2, sourceId).Run();
    newSource = sqlite3_changes(db) == 1;
  }
  const bool earlier = frame.received && (!received || *frame.received < *received);
  if (earlier) {
    if (firstSource != sourceId) {
      deleteOther.Bind(1, key).Bind(2, sourceId).Run();
      insertOther.Bind(1, key).Bind(2, firstSource).Run();
    }
    StoredFrame moved = stored;
    moved.received = frame.received;
    moved.receiveText = frame.receiveText;
    moved.source = sourceId;
    moved.position = frame.position;
    if (place.block == FrameIndex::kPending) {
      pending[place.index] = std::move(moved);
    } else {
      // It leaves its block for one of its new time.
      Touched& block = touched.at(place.block);
      block.removed[place.index] = true;
      block.changed = true;
      pending.push_back(std::move(moved));
      index.Put(key, {FrameIndex::kPending, static_cast<std::uint32_t>(pending.size() - 1)});
    }
    ++counts.earlier;
  }
  if (newSource) {
    ++counts.newSource;
  } else if (!earlier) {
    ++counts.known;
  }
}

void Archive::Writer::WriteChanges() {
  for (auto& [id, block] : touched) {
    if (!block.changed) continue;
    std::vector<StoredFrame> kept;
    for (std::size_t i = 0; i < block.frames.size(); ++i) {
      if (!block.removed[i]) kept.push_back(std::move(block.frames[i]));
    }
    if (kept.empty()) {
      deleteBlock.Bind(1, id).Run();
      continue;
    }
    const EncodedBlock encoded = EncodeBlock(kept);
    BindBlock(updateBlock, encoded).Bind(10, id).Run();
    for (std::size_t i = 0; i < kept.size(); ++i) index.Put(kept[i].key, {id, static_cast<std::uint32_t>(i)});
  }
  touched.clear();

  std::vector<StoredFrame> timed;
  std::vector<StoredFrame> untimed;
  if (std::all_of(pending.begin(), pending.end(), [](const StoredFrame& frame) { return frame.received.has_value(); })) {
    timed.swap(pending);
  } else {
    for (StoredFrame& frame : pending) (frame.received ? timed : untimed).push_back(std::move(frame));
  }
  pending.clear();
  const auto byTime = [](const StoredFrame& a, const StoredFrame& b) {
    return std::tie(*a.received, a.seq) < std::tie(*b.received, b.seq);
  };
  // A log is mostly in order already.
  const auto sortByTime = [&] {
    if (!std::is_sorted(timed.begin(), timed.end(), byTime)) std::stable_sort(timed.begin(), timed.end(), byTime);
  };
  if (!timed.empty()) {
    sortByTime();
    // The newest block takes on frames that come after it, so frames that
    // arrive a few at a time (live) still fill whole blocks.
    if (tailBlock.Step()) {
      const std::int64_t id = tailBlock.Int(0);
      const std::int64_t last = tailBlock.Int(1);
      const std::int64_t count = tailBlock.Int(2);
      tailBlock.Reset();
      if (count < static_cast<std::int64_t>(kBlockFrames) && *timed.front().received >= last) {
        std::vector<StoredFrame> tail = ReadBlock(BlockId(id));
        deleteBlock.Bind(1, id).Run();
        timed.insert(timed.begin(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
        sortByTime();
      }
    }
    PutFrames(timed);
  }
  if (!untimed.empty()) {
    std::sort(untimed.begin(), untimed.end(), [](const StoredFrame& a, const StoredFrame& b) { return a.seq < b.seq; });
    PutFrames(untimed);
  }
}

void Archive::Writer::PutFrames(std::vector<StoredFrame>& frames) {
  for (std::size_t at = 0; at < frames.size(); at += kBlockFrames) {
    const std::span<const StoredFrame> chunk(frames.data() + at, std::min(kBlockFrames, frames.size() - at));
    const EncodedBlock encoded = EncodeBlock(chunk);
    BindBlock(insertBlock, encoded).Run();
    const std::uint32_t id = BlockId(sqlite3_last_insert_rowid(db));
    for (std::size_t i = 0; i < chunk.size(); ++i) index.Put(chunk[i].key, {id, static_cast<std::uint32_t>(i)});
  }
}

Archive::Archive(std::string path) : path_(std::move(path)) {}
Archive::~Archive() {
  writer_.reset();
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
      // A block of 300 frames is a row of about 63 KB: in pages of 64 KB it
      // is one page instead of a chain of sixteen. Only a new file takes it.
      if (state != FileState::Sqlite) db.Execute("PRAGMA page_size = 65536");
      db.Execute("PRAGMA journal_mode = WAL");
      // In WAL mode a commit survives a killed process; NORMAL only risks the
      // last commits on a power cut, never the file's consistency.
      db.Execute("PRAGMA synchronous = NORMAL");
      // Fewer, larger checkpoints while an import writes.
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
        db.Execute(kCreateSources);
        db.Execute(kCreateVersion3);
      } else if (version < 3) {
        UpgradeRowsToBlocks(db, version);
      }
      if (version < kArchiveSchemaVersion) {
        db.Execute(("PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion)).c_str());
      }
      transaction.Commit();
      archive->writer_ = std::make_unique<Writer>(db.Handle());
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
  Writer& s = *writer_;
  s.insertSource.Bind(1, static_cast<int>(source.kind)).BindBlob(2, source.name).BindText(3, source.station).Run();
  s.selectSource.Bind(1, static_cast<int>(source.kind)).BindBlob(2, source.name).BindText(3, source.station);
  if (!s.selectSource.Step()) throw ArchiveError(SQLITE_INTERNAL, "the source was not stored");
  const std::int64_t id = s.selectSource.Int(0);
  s.selectSource.Reset();
  return id;
}

bool Archive::Add(const SourceRef& source, std::span<const IncomingFrame> frames, AddCounts* counts) {
  if (!writer_) {
    error_ = ArchiveFailedMessage(path_, "the archive is open for reading only");
    return false;
  }
  AddCounts batch;
  try {
    Transaction transaction(db_);
    writer_->Add(SourceId(source), frames, batch);
    transaction.Commit();
  } catch (const std::exception& error) {
    writer_->Forget();
    return Fail(error);
  }
  ++localCommits_;
  if (counts != nullptr) *counts += batch;
  return true;
}

namespace {

// The receive times in [from, to), in order.
std::vector<std::int64_t> TimesIn(Connection& db, std::int64_t from, std::int64_t to) {
  Statement blocks(db.Handle(), "SELECT count, times FROM blocks WHERE last >= ?1 AND first < ?2");
  blocks.Bind(1, from).Bind(2, to);
  std::vector<std::int64_t> times;
  while (blocks.Step()) {
    std::int64_t count = 0;
    const std::span<const std::uint8_t> blockTimes = BlockTimes(blocks, 0, count);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
      const std::int64_t time = TimeAt(blockTimes, i);
      if (time >= from && time < to) times.push_back(time);
    }
  }
  if (!std::is_sorted(times.begin(), times.end())) std::sort(times.begin(), times.end());
  return times;
}

std::vector<Pass> PassesOf(const std::vector<std::int64_t>& times) {
  std::vector<Pass> passes;
  for (const std::int64_t received : times) {
    if (passes.empty() || received - passes.back().last > kPassGapSeconds) passes.push_back({received, received, 0});
    passes.back().last = received;
    ++passes.back().frames;
  }
  return passes;
}

}  // namespace

std::optional<std::vector<Pass>> Archive::Passes(std::int64_t from, std::int64_t to) {
  try {
    return PassesOf(TimesIn(db_, from, to));
  } catch (const std::exception& error) {
    Fail(error);
    return std::nullopt;
  }
}

std::optional<Pass> Archive::LastPass() {
  try {
    Statement range(db_.Handle(), "SELECT min(first), max(last) FROM blocks");
    if (!range.Step() || range.IsNull(0)) {
      error_.clear();
      return std::nullopt;
    }
    const std::int64_t first = range.Int(0);
    const std::int64_t last = range.Int(1);
    // The last day, then twice as far back, until the window holds the
    // whole of its last pass.
    for (std::int64_t window = 86400;; window *= 2) {
      const std::int64_t from = last - window;
      const std::vector<Pass> passes = PassesOf(TimesIn(db_, from, last + 1));
      if (passes.size() >= 2 || passes.front().first - from > kPassGapSeconds || from <= first) return passes.back();
    }
  } catch (const std::exception& error) {
    Fail(error);
    return std::nullopt;
  }
}

std::optional<ArchiveStats> Archive::Stats() {
  try {
    ArchiveStats stats;
    std::map<std::int64_t, std::uint64_t> framesOf;
    // One read transaction: the figures agree with each other.
    db_.Execute("BEGIN");
    try {
      {
        Statement totals(db_.Handle(),
                         "SELECT coalesce(sum(count), 0), coalesce(sum(count) FILTER (WHERE first IS NULL), 0), "
                         "min(first), max(last) FROM blocks");
        totals.Step();
        stats.frames = static_cast<std::uint64_t>(totals.Int(0));
        stats.untimedFrames = static_cast<std::uint64_t>(totals.Int(1));
        if (!totals.IsNull(2)) {
          stats.first = totals.Int(2);
          stats.last = totals.Int(3);
        }
      }
      stats.passes = PassesOf(TimesIn(db_, kNoLowerBound, kNoUpperBound)).size();
      Statement blocks(db_.Handle(), "SELECT count, origins FROM blocks");
      while (blocks.Step()) {
        const auto count = static_cast<std::size_t>(blocks.Int(0));
        const std::span<const std::uint8_t> origins = blocks.Blob(1);
        for (std::size_t i = 0; i < count; ++i) ++framesOf[SourceAt(origins, count, i)];
      }
      Statement others(db_.Handle(), "SELECT source, count(*) FROM frame_sources GROUP BY source");
      while (others.Step()) framesOf[others.Int(0)] += static_cast<std::uint64_t>(others.Int(1));
      Statement sources(db_.Handle(), "SELECT id, kind, name, station FROM sources ORDER BY id");
      while (sources.Step()) {
        SourceStats source;
        source.source.kind = static_cast<SourceKind>(sources.Int(1));
        source.source.name = sources.Bytes(2);
        source.source.station = sources.Bytes(3);
        source.frames = framesOf[sources.Int(0)];
        stats.sources.push_back(std::move(source));
      }
    } catch (...) {
      sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    db_.Execute("COMMIT");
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
  auto writeFrames = [&](const std::vector<StoredFrame>& stored) {
    for (const StoredFrame& frame : stored) {
      if (sinkFailed) return;
      std::memcpy(buffer.bytes.data() + 1, frame.bytes.data(), kArchiveFrameLength);
      DecodeTelemetryChannels(buffer, frame.receiveText, record);
      AppendCsvRecordLine(block, record, decimalSeparator);
      ++written;
      if (block.size() >= kBlock) {
        sinkFailed = !sink(block);
        block.clear();
      }
    }
  };
  const std::int64_t low = from.value_or(kNoLowerBound);
  const std::int64_t high = to.value_or(kNoUpperBound);
  try {
    // One read transaction, so the export is one consistent picture even
    // while another process imports.
    db_.Execute("BEGIN");
    if (!from && !to) {
      Statement untimed(db_.Handle(),
                        "SELECT count, times, keys, frames, origins, texts FROM blocks WHERE first IS NULL");
      std::vector<StoredFrame> all;
      while (untimed.Step()) {
        std::vector<StoredFrame> some = DecodeBlock(untimed, 0, false);
        all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
      }
      std::sort(all.begin(), all.end(), [](const StoredFrame& a, const StoredFrame& b) { return a.seq < b.seq; });
      writeFrames(all);
    }
    // Blocks by their first time; blocks whose ranges overlap are merged in
    // memory, which for a station's passes is seldom more than two.
    Statement timed(db_.Handle(),
                    "SELECT last, count, times, keys, frames, origins, texts FROM blocks "
                    "WHERE last >= ?1 AND first < ?2 ORDER BY first");
    timed.Bind(1, low).Bind(2, high);
    std::vector<StoredFrame> group;
    std::int64_t groupLast = kNoLowerBound;
    auto writeGroup = [&] {
      std::sort(group.begin(), group.end(), [](const StoredFrame& a, const StoredFrame& b) {
        return std::tie(*a.received, a.seq) < std::tie(*b.received, b.seq);
      });
      writeFrames(group);
      group.clear();
    };
    while (!sinkFailed && timed.Step()) {
      std::vector<StoredFrame> some = DecodeBlock(timed, 1, true);
      if (!some.empty() && *some.front().received > groupLast) writeGroup();
      groupLast = std::max(groupLast, timed.Int(0));
      for (StoredFrame& frame : some) {
        if (*frame.received >= low && *frame.received < high) group.push_back(std::move(frame));
      }
    }
    writeGroup();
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
