#include "export/write_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "export/atomic_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_names.h"

namespace tavin1 {
namespace {

constexpr std::string_view kKept = "it would replace the loaded log";

// The folder every case starts from: the log pass.kss and the names that
// may or may not reach it.
struct Folder {
  testing::TempFolder folder;
  std::string log = folder.Path("pass.kss");
  Folder() {
    testing::WriteFileBytes(log, "log");
    testing::WriteFileBytes(folder.Path("other.csv"), "other");
    ::symlink(log.c_str(), folder.Path("link.csv").c_str());
    ::symlink(folder.Path("missing.kss").c_str(), folder.Path("dangling.csv").c_str());
    ::link(log.c_str(), folder.Path("hard.csv").c_str());
    ::mkdir(folder.Path("sub").c_str(), 0700);
  }
};

enum class Kept { Log, LogOnStandardInput, PipeOnStandardInput, LongName, Gone };
enum class Answer { Writes, Refuses, CannotCheck };

struct GuardCase {
  std::string_view name;
  Kept kept;
  std::string_view target;  // in the folder; "FD" stands for /proc/self/fd/<kept descriptor>
  Answer answer;
};

constexpr GuardCase kGuardCases[] = {
    {"the log by its own name", Kept::Log, "pass.kss", Answer::Refuses},
    {"a symbolic link to the log", Kept::Log, "link.csv", Answer::Refuses},
    {"a hard link to the log", Kept::Log, "hard.csv", Answer::Refuses},
    {"the log spelled through ..", Kept::Log, "sub/../pass.kss", Answer::Refuses},
    {"another file", Kept::Log, "other.csv", Answer::Writes},
    {"a new file", Kept::Log, "new.csv", Answer::Writes},
    {"a link to a missing file", Kept::Log, "dangling.csv", Answer::Writes},
    {"the file standard input reads", Kept::LogOnStandardInput, "pass.kss", Answer::Refuses},
    {"standard input's file through /proc", Kept::LogOnStandardInput, "FD", Answer::Refuses},
    {"standard input a pipe", Kept::PipeOnStandardInput, "other.csv", Answer::Writes},
    {"a kept log that is gone", Kept::Gone, "other.csv", Answer::Writes},
    // The old check made the names absolute and took an error for "not the
    // same"; an open question is a refusal.
    {"a kept log whose name is too long to look at", Kept::LongName, "other.csv", Answer::CannotCheck},
};

class WriteGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(WriteGuardTest, KeepsTheLogsAndRefusesWhenItCannotTell) {
  const GuardCase& c = GetParam();
  Folder folder;
  int fd = -1;
  int pipeFds[2] = {-1, -1};
  WriteGuard guard;
  switch (c.kept) {
    case Kept::Log:
      guard.Keep(folder.log, kKept);
      break;
    case Kept::LogOnStandardInput:
      fd = ::open(folder.log.c_str(), O_RDONLY | O_CLOEXEC);
      guard.KeepOpenFile(fd, "-", kKept);
      break;
    case Kept::PipeOnStandardInput:
      ASSERT_EQ(::pipe(pipeFds), 0);
      fd = pipeFds[0];
      guard.KeepOpenFile(fd, "-", kKept);
      break;
    case Kept::LongName:
      guard.Keep(folder.folder.Path(std::string(5000, 'x') + ".kss"), kKept);
      break;
    case Kept::Gone:
      guard.Keep(folder.folder.Path("gone.kss"), kKept);
      break;
  }
  const std::string target =
      c.target == "FD" ? "/proc/self/fd/" + std::to_string(fd) : folder.folder.Path(std::string(c.target));

  const std::optional<WriteGuard::Refusal> refusal = guard.Check(target);
  // The writers ask the same guard: nothing is made when it refuses.
  AtomicFile file;
  const bool opened = file.Open(target, &guard);
  file.Discard();
  switch (c.answer) {
    case Answer::Writes:
      EXPECT_FALSE(refusal.has_value());
      EXPECT_TRUE(opened) << file.Error();
      break;
    case Answer::Refuses:
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(refusal->Text(), kKept);
      EXPECT_FALSE(opened);
      EXPECT_EQ(file.Error(), kKept);
      break;
    case Answer::CannotCheck:
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(refusal->Text(), "it cannot be checked against " + refusal->kept + ": File name too long");
      EXPECT_FALSE(opened);
      break;
  }
  EXPECT_EQ(testing::ReadFileBytes(folder.log), "log");
  if (fd >= 0) ::close(fd);
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteGuardTest, ::testing::ValuesIn(kGuardCases),
                         [](const auto& info) { return test_support::CaseName(info.index, info.param.name); });

// The window's guard: the log loaded last first, then the selection, each
// with its own words.
TEST(SelectionGuardTest, NamesWhichLogWouldBeReplaced) {
  testing::TempFolder folder;
  const std::string last = folder.Path("b.kss");
  const std::string other = folder.Path("a.csv");
  testing::WriteFileBytes(last, "b");
  testing::WriteFileBytes(other, "a");
  const std::string selection[] = {other, last};
  const WriteGuard guard = SelectionGuard(last, selection);
  EXPECT_EQ(guard.Check(last)->Text(), "it would replace the loaded log");
  EXPECT_EQ(guard.Check(other)->Text(), "it would replace a log of the selection");
  EXPECT_FALSE(guard.Check(folder.Path("b.csv")).has_value());
  // Opening a FIFO for writing waits for a reader: the window takes none.
  const std::string fifo = folder.Path("b.hex");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {fifo, std::string("/dev/null")}) {
    ASSERT_TRUE(guard.Check(target).has_value()) << target;
    EXPECT_EQ(guard.Check(target)->Text(), "it is not a regular file");
  }
  // The batch tool's guard lets a pipe through.
  EXPECT_FALSE(WriteGuard().Check(fifo).has_value());
}

}  // namespace
}  // namespace tavin1
