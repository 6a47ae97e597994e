#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/support/temp_folder.h"
#include "tools/log_generator.h"

namespace tavin1::testing {

using Bytes = std::vector<std::uint8_t>;

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A log of timestamp records and telemetry frames, in the order given.
struct LogEntry {
  std::string receiveTime;  // empty: no timestamp record before the frame
  TelemetryFrameBuilder frame;
};

inline Bytes LogOf(const std::vector<LogEntry>& entries) {
  Bytes out{kKissFend};
  for (const LogEntry& entry : entries) {
    if (!entry.receiveTime.empty()) AppendTimestampRecord(out, entry.receiveTime);
    AppendKissFrame(out, entry.frame.Span());
  }
  return out;
}

// Frames told apart by their uptime.
inline TelemetryFrameBuilder FrameNumber(std::uint32_t n) {
  TelemetryFrameBuilder frame = NominalTelemetryFrame();
  frame.SetUptime(1000 + n);
  return frame;
}

// Raw SQL on a file, as another program (or an older one) would write it.
inline void ExecuteSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(code, SQLITE_OK) << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

inline std::int64_t QueryInt(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

}  // namespace tavin1::testing
