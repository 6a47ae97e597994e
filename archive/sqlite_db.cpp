/*
 * Wraps SQLite handles so that every failing call throws ArchiveError carrying SQLite's extended
 * code and message. Connection owns the database handle, and Statement owns a prepared statement
 * while borrowing that handle for error text. BlobReader keeps one incremental blob handle,
 * reopened from row to row. Transaction takes the write lock when constructed and rolls back in
 * its destructor unless Commit ran first. Blobs and texts are bound as SQLITE_STATIC, so the
 * caller's buffers must outlive the step.
 */
#include "archive/sqlite_db.h"

namespace tavin1 {

void ThrowSqlite(sqlite3* db, int code) {
  // Without a handle, only the generic text for the code is available.
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw ArchiveError(code, text);
}

Connection::~Connection() { Close(); }

void Connection::Open(const std::string& path, int flags) {
  Close();
  // SQLITE_OPEN_NOMUTEX drops the per-connection mutex, so one connection must not be used from
  // two threads at once.
  const int code = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails. The message is taken from that
    // handle before Close releases it.
    const std::string text = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    Close();
    throw ArchiveError(code, text);
  }
  // Extended codes carry the detail of each error; IsDamage masks them with 0xFF to get the
  // primary code back.
  sqlite3_extended_result_codes(db_, 1);
}

void Connection::Close() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Connection::Execute(const char* sql) {
  char* message = nullptr;
  // sqlite3_exec runs every statement in `sql`. The message it allocates is freed with
  // sqlite3_free before the throw.
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    const std::string text = message != nullptr ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw ArchiveError(sqlite3_extended_errcode(db_), text);
  }
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused.
  const int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt_, nullptr);
  if (code != SQLITE_OK) ThrowSqlite(db, code);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held now is finalized before the other's is taken over; finalizing a null
    // statement does nothing.
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

namespace {
void Check(sqlite3* db, int code) {
  if (code != SQLITE_OK) ThrowSqlite(db, code);
}
}  // namespace

Statement& Statement::Bind(int index, std::int64_t value) {
  Check(db_, sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::BindNull(int index) {
  Check(db_, sqlite3_bind_null(stmt_, index));
  return *this;
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob, not NULL, when the span is empty. Not copied: every
  // caller keeps the bytes until the statement has run.
  Check(db_, sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                                 bytes.size(), SQLITE_STATIC));
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  return BindBlob(index, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Statement& Statement::BindText(int index, std::string_view text) {
  // Text is bound without a copy as well.
  Check(db_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
  return *this;
}

bool Statement::Step() {
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // The code and message are read before the reset, and the reset readies the statement for
  // another use after the throw.
  const int extended = sqlite3_extended_errcode(db_);
  const std::string text = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw ArchiveError(extended, text);
}

// Bindings survive the reset, as Reset does not clear them.
void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

// Bindings stay: each use binds every parameter again.
void Statement::Reset() { sqlite3_reset(stmt_); }

std::span<const std::uint8_t> Statement::Blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  // A NULL column and a zero-length blob both give an empty span. Any other span points into
  // SQLite's memory and is valid only until the next step or reset.
  if (data == nullptr) return {};
  return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
}

// Copies the bytes, so the result outlives the next step.
std::string Statement::Bytes(int column) const {
  const std::span<const std::uint8_t> blob = Blob(column);
  return std::string(reinterpret_cast<const char*>(blob.data()), blob.size());
}

BlobReader::~BlobReader() {
  if (blob_ != nullptr) sqlite3_blob_close(blob_);
}

std::size_t BlobReader::Open(std::int64_t rowid) {
  // The first call opens a read-only handle (flags 0). Later calls move that handle to a new row,
  // which costs less than a fresh open.
  const int code = blob_ == nullptr ? sqlite3_blob_open(db_, "main", table_, column_, rowid, 0, &blob_)
                                    : sqlite3_blob_reopen(blob_, rowid);
  if (code != SQLITE_OK) {
    // A failed reopen leaves the handle unusable: it is opened afresh next time.
    const std::string text = sqlite3_errmsg(db_);
    if (blob_ != nullptr) sqlite3_blob_close(blob_);
    blob_ = nullptr;
    throw ArchiveError(code, text);
  }
  return static_cast<std::size_t>(sqlite3_blob_bytes(blob_));
}

void BlobReader::Read(std::size_t offset, std::span<std::uint8_t> out) {
  // SQLite reports a read past the blob's end as an error, which is thrown here.
  const int code = sqlite3_blob_read(blob_, out.data(), static_cast<int>(out.size()), static_cast<int>(offset));
  if (code != SQLITE_OK) ThrowSqlite(db_, code);
}

// BEGIN IMMEDIATE throws when the lock cannot be taken, so a constructed Transaction always holds
// it.
Transaction::Transaction(Connection& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  // A destructor must not throw, so the result of the rollback is ignored.
  if (open_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  // If COMMIT throws, open_ stays true and the destructor rolls back.
  db_.Execute("COMMIT");
  open_ = false;
}

}  // namespace tavin1
