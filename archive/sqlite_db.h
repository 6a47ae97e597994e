#pragma once

// A thin layer over SQLite's C API: an owned connection and prepared
// statements that throw ArchiveError, so the archive's code reads as a
// sequence of steps and every failure leaves through one place.

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavin1 {

class ArchiveError : public std::runtime_error {
 public:
  ArchiveError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int Code() const { return code_; }
  // SQLite found pages or records it cannot make sense of.
  bool IsDamage() const { return (code_ & 0xFF) == SQLITE_CORRUPT || (code_ & 0xFF) == SQLITE_NOTADB; }

 private:
  int code_;
};

[[noreturn]] void ThrowSqlite(sqlite3* db, int code);

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;

  // `flags`: SQLITE_OPEN_READONLY or SQLITE_OPEN_READWRITE, maybe | CREATE.
  void Open(const std::string& path, int flags);
  void Close();
  void Execute(const char* sql);
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;

  // Blobs and texts are not copied: keep them alive until the statement
  // has been stepped.
  Statement& Bind(int index, std::int64_t value);
  Statement& BindNull(int index);
  Statement& BindBlob(int index, std::span<const std::uint8_t> bytes);
  Statement& BindBlob(int index, std::string_view bytes);
  Statement& BindText(int index, std::string_view text);

  // True for a row, false when done.
  bool Step();
  // Steps to the end and resets, for statements that return no rows.
  void Run();
  void Reset();

  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::span<const std::uint8_t> Blob(int column) const;
  std::string Bytes(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Parts of one column's blobs, row by row, without reading them whole.
class BlobReader {
 public:
  BlobReader(sqlite3* db, const char* table, const char* column) : db_(db), table_(table), column_(column) {}
  ~BlobReader();
  BlobReader(const BlobReader&) = delete;

  // Moves to row `rowid`; the size of its blob.
  std::size_t Open(std::int64_t rowid);
  void Read(std::size_t offset, std::span<std::uint8_t> out);

 private:
  sqlite3* db_;
  const char* table_;
  const char* column_;
  sqlite3_blob* blob_ = nullptr;
};

// One transaction: committed by Commit, rolled back when left otherwise.
class Transaction {
 public:
  // Immediate: the write lock is taken now, so two writers wait for each
  // other (busy timeout) instead of one failing at its first write.
  explicit Transaction(Connection& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  void Commit();

 private:
  Connection& db_;
  bool open_ = true;
};

}  // namespace tavin1
