#include "export/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "export/csv_writer.h"
#include "temp_folder.h"

namespace tavin1 {
namespace {

// Files may grow to `bytes` only: a write beyond fails with EFBIG, as a full
// disk fails with ENOSPC. Works for root too, unlike a read-only folder.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(AtomicFileTest, ReplacesTheTargetAndLeavesNothingElse) {
  testing::TempFolder folder;
  const std::string path = folder.Path("out.csv");
  EXPECT_EQ(WriteFileAtomically(path, "first"), "");
  EXPECT_EQ(WriteFileAtomically(path, "second, longer", true), "");
  EXPECT_EQ(testing::ReadFileBytes(path), "second, longer");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"out.csv"}));
}

TEST(AtomicFileTest, WritesInBlocksAndShowsNothingBeforeCommit) {
  testing::TempFolder folder;
  const std::string path = folder.Path("out.csv");
  testing::WriteFileBytes(path, "old");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("new "));
    ASSERT_TRUE(file.Write("content"));
    EXPECT_EQ(testing::ReadFileBytes(path), "old");
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"out.csv"}));  // the new file has no name yet
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(testing::ReadFileBytes(path), "new content");
  {
    AtomicFile abandoned;  // destroyed without a commit
    ASSERT_TRUE(abandoned.Open(path));
    ASSERT_TRUE(abandoned.Write("half"));
  }
  EXPECT_EQ(testing::ReadFileBytes(path), "new content");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"out.csv"}));
}

TEST(AtomicFileTest, FailuresGiveTheReason) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder.Path("folder.csv"));
  EXPECT_EQ(WriteFileAtomically(folder.Path("missing/out.csv"), "x"), "No such file or directory");
  EXPECT_EQ(WriteFileAtomically(folder.Path("folder.csv"), "x"), "Is a directory");
  EXPECT_EQ(WriteFileAtomically("/dev/full", "x"), "No space left on device");
  // A device is written in place, never replaced by a renamed file.
  struct stat info {};
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(WriteFileAtomically("/dev/null", "x"), "");
}

TEST(AtomicFileTest, FailedExportLeavesTheEarlierFileIntact) {
  testing::TempFolder folder;
  const std::string csv = folder.Path("pass.csv");
  testing::WriteFileBytes(csv, "the earlier export");
  RecordStore store;
  for (int i = 0; i < 100; ++i) {
    TelemetryRecord* record = store.BeginRecord();
    for (auto& value : record->channels) value = ChannelValue::Double(i);
  }

  ExportResult result;
  {
    FileSizeLimit limit(4096);
    result = WriteCsvFile(folder.Path("pass.kss"), store, CatalogueCaptions(), '.');
  }
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.statusText, csv + " has not been written: File too large");
  EXPECT_EQ(testing::ReadFileBytes(csv), "the earlier export");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"pass.csv"}));
}

TEST(AtomicFileTest, ReadOnlyFolder) {
  testing::TempFolder folder;
  const std::string csv = folder.Path("pass.csv");
  testing::WriteFileBytes(csv, "the earlier export");
  std::filesystem::permissions(folder.Path("."), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::access(folder.Path(".").c_str(), W_OK) == 0) GTEST_SKIP() << "this user writes into read-only folders";

  RecordStore store;
  const ExportResult result = WriteCsvFile(folder.Path("pass.kss"), store, CatalogueCaptions(), '.');
  EXPECT_EQ(result.statusText, csv + " has not been written: Permission denied");
  EXPECT_EQ(testing::ReadFileBytes(csv), "the earlier export");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"pass.csv"}));
}

}  // namespace
}  // namespace tavin1
