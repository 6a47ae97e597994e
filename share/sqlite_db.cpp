/*
 * Thin RAII wrappers over the SQLite C API. Database owns a connection, Statement owns one
 * prepared statement made from it, and Transaction keeps a write transaction open for its
 * lifetime. Failures come back as codes or false, and their text is read through Database::Error.
 */
#include "share/sqlite_db.h"

#include <utility>

namespace tavin1::share_sql {

Statement::Statement(sqlite3* db, std::string_view sql) {
  // On failure the statement is left null, so Valid() is false and Step returns SQLITE_MISUSE
  // instead of running anything.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end before Step runs.
  sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob must stay a blob, not become NULL.
  static constexpr std::uint8_t kEmpty = 0;
  sqlite3_bind_blob64(statement_, index, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

int Statement::Step() { return statement_ == nullptr ? SQLITE_MISUSE : sqlite3_step(statement_); }

void Statement::Reset() {
  sqlite3_reset(statement_);
  // Clearing the bindings means a reused statement starts with every parameter NULL instead of the
  // values from its last use.
  sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::Text(int column) const {
  // The blob accessor is used for text too, and the size is read after it as SQLite requires, so
  // the bytes come back as stored, embedded NULs included.
  const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

Database::~Database() { sqlite3_close_v2(db_); }

bool Database::Open(const std::string& path) {
  // sqlite3_open_v2 sets a handle even when opening fails, so Error can report why and the
  // destructor closes the handle.
  return sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                         nullptr) == SQLITE_OK;
}

bool Database::Exec(std::string_view sql) {
  const std::string text(sql);
  return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Database::Error() const { return db_ == nullptr ? "out of memory" : sqlite3_errmsg(db_); }

}  // namespace tavin1::share_sql
