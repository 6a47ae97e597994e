// Files that are not good logs: each is read without a crash, the frames that
// are in it are decoded, and what could not be read is said.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "telemetry/telemetry_session.h"
#include "tests/support/test_frames.h"
#include "tests/support/hostile_logs.h"

namespace tavin1 {
namespace {

using testing::Bytes;
using testing::KissLog;
using testing::BytesOf;
using testing::TelemetryFrame;

namespace fs = std::filesystem;

// Runs once per entry of HostileLogs, writing its bytes to a file under its given name and loading
// that file.
class HostileInput : public ::testing::TestWithParam<test_support::HostileLog> {};

TEST_P(HostileInput, ReadsWhatIsThere) {
  const test_support::HostileLog& c = GetParam();
  // The process id in the folder name keeps parallel test processes from sharing it.
  const fs::path dir = fs::temp_directory_path() / ("tavin1-hostile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / c.fileName;
  {
    // The inner scope closes the stream so every byte is on disk before the load.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(c.content.data()), static_cast<std::streamsize>(c.content.size()));
  }
  const PatternDateTimeFormatter formatter("yyyy-MM-dd HH:mm:ss");
  TelemetrySession session(formatter);
  const LoadReport report = session.LoadKissLog(path.string());
  // Removed before the expectations run, so a failing one still leaves no file behind.
  fs::remove_all(dir);

  EXPECT_TRUE(report.readable) << report.error;
  // bytesRead must equal the file's size even when nothing in it is a frame, so the reader has
  // gone through the whole file.
  EXPECT_EQ(report.bytesRead, c.content.size());
  EXPECT_EQ(report.counts.telemetryFrames, c.telemetryFrames);
  EXPECT_EQ(report.counts.timestampRecords, c.timestampRecords);
  // Each counted telemetry frame in these files also lands in the store.
  EXPECT_EQ(static_cast<std::uint64_t>(session.Store().RecordCount()), c.telemetryFrames);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(test_support::HostileLogs()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileInput, DecodesTheExtremeFramesCompletely) {
  const PatternDateTimeFormatter formatter("yyyy-MM-dd HH:mm:ss");
  TelemetrySession session(formatter);
  // An all-0xFF and an all-zero 149-byte frame, stored in slots 1 and 2.
  session.LoadKissBytes(KissLog({Bytes(149, 0xFF), Bytes(149, 0x00)}));
  ASSERT_EQ(session.Store().RecordCount(), 2);
  const TelemetryRecord& ones = *session.Store().Slot(1);
  // All-ones time bytes give 4294967295 seconds, the largest unsigned 32-bit time.
  EXPECT_EQ(ones.obcTime, "2106-02-07 06:28:15");
  EXPECT_EQ(ones.channels[50], ChannelValue::Int32(4294967295));
  EXPECT_EQ(ones.channels[67], ChannelValue::Int16(-1));
  EXPECT_EQ(session.Store().Slot(2)->obcTime, "1970-01-01 00:00:00");
}

TEST(HostileInput, UnreadableLogsSayWhy) {
  const PatternDateTimeFormatter formatter("yyyy-MM-dd HH:mm:ss");
  TelemetrySession session(formatter);
  const fs::path dir = fs::temp_directory_path() / ("tavin1-unreadable-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  EXPECT_EQ(session.LoadKissLog(dir.string()).error, "Is a directory");
  EXPECT_EQ(session.LoadKissLog((dir / "missing.kss").string()).error, "No such file or directory");

  const fs::path locked = dir / "locked.kss";
  std::ofstream(locked) << "\xC0";
  ::chmod(locked.c_str(), 0);
  const LoadReport report = session.LoadKissLog(locked.string());
  fs::remove_all(dir);
  // The skip comes after the cleanup, so the folder is removed either way.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which reads any file";
  EXPECT_FALSE(report.readable);
  EXPECT_EQ(report.error, "Permission denied");
}

// Paths that are no regular file are refused before they are opened, with
// the reason: a FIFO nobody writes to would block the reader for good, and
// /dev/zero never ends.
struct RefusedCase {
  const char* name;
  // Creates the path to load inside the test's folder and returns it.
  std::function<fs::path(const fs::path& dir)> make;
  // The exact error text the load must report.
  std::string reason;
};

class RefusedFiles : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFiles, AreNamedWithAReason) {
  const RefusedCase& c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("tavin1-refused-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path path = c.make(dir);
  const PatternDateTimeFormatter formatter("yyyy-MM-dd HH:mm:ss");
  TelemetrySession session(formatter);
  // One record is loaded first so the test can show that a refused path leaves it in place.
  session.LoadKissBytes(KissLog({BytesOf(TelemetryFrame())}));

  const LoadReport report = session.LoadKissLog(path.string());
  fs::remove_all(dir);
  EXPECT_FALSE(report.readable);
  EXPECT_EQ(report.error, c.reason);
  EXPECT_EQ(report.bytesRead, 0u);
  EXPECT_EQ(report.stored, 0u);
  EXPECT_EQ(session.Store().RecordCount(), 1);  // what was there stays
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedFiles,
    ::testing::Values(
        RefusedCase{"Fifo",
                    [](const fs::path& dir) {
                      const fs::path fifo = dir / "pipe.kss";
                      ::mkfifo(fifo.c_str(), 0600);
                      return fifo;
                    },
                    "Is a named pipe, not a log file"},
        RefusedCase{"DevZero", [](const fs::path&) { return fs::path("/dev/zero"); },
                    "Is a character device, not a log file"},
        RefusedCase{"Directory", [](const fs::path& dir) { return dir; }, "Is a directory"},
        RefusedCase{"LinkToFifo",
                    [](const fs::path& dir) {
                      const fs::path fifo = dir / "pipe";
                      ::mkfifo(fifo.c_str(), 0600);
                      // The link itself ends in .kss but points at a FIFO, and the expected reason
                      // is the FIFO's, so the check looks through the link.
                      fs::create_symlink(fifo, dir / "link.kss");
                      return dir / "link.kss";
                    },
                    "Is a named pipe, not a log file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavin1
