/*
 * Checks that exports reach their target all at once or not at all. WriteFileAtomically and
 * AtomicFile build the bytes out of sight and make them visible under the target's name only at
 * Commit, so a failed or abandoned write leaves the earlier file and no stray names. The target
 * cases show links followed to the file they name, and modes and owners kept, while read-only
 * targets and links planted by another user are refused. FIFOs and /proc fd links are written in
 * place. A forked child shows that the cleanup installed for signals removes registered temporary
 * files only.
 */
#include "export/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "export/csv_writer.h"
#include "process/temp_file_cleanup.h"
#include "temp_folder.h"

namespace tavin1 {
namespace {

// Files may grow to `bytes` only: a write beyond fails with EFBIG, as a full
// disk fails with ENOSPC. Works for root too, unlike a read-only folder.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit is lowered, so no write can raise SIGXFSZ while the
  // handler is still the default one.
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

// After two writes the folder must hold only out.csv, with no temporary name left from either
// write.
TEST(AtomicFileTest, ReplacesTheTargetAndLeavesNothingElse) {
  testing::TempFolder folder;
  const std::string path = folder.Path("out.csv");
  EXPECT_EQ(WriteFileAtomically(path, "first"), "");
  EXPECT_EQ(WriteFileAtomically(path, "second, longer", true), "");
  EXPECT_EQ(testing::ReadFileBytes(path), "second, longer");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"out.csv"}));
}

// Several Write calls add up to one content, and nothing under the target's name changes until
// Commit.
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
  // Destroying the file without a commit keeps the committed content and adds no name.
  EXPECT_EQ(testing::ReadFileBytes(path), "new content");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"out.csv"}));
}

// A failure returns the strerror text and success returns "": a missing folder gives ENOENT, and a
// directory target gives EISDIR.
TEST(AtomicFileTest, FailuresGiveTheReason) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder.Path("folder.csv"));
  EXPECT_EQ(WriteFileAtomically(folder.Path("missing/out.csv"), "x"), "No such file or directory");
  EXPECT_EQ(WriteFileAtomically(folder.Path("folder.csv"), "x"), "Is a directory");
  EXPECT_EQ(WriteFileAtomically("/dev/full", "x"), "No space left on device");
  // A device is written in place, never replaced by a renamed file.
  struct stat info {};
  // /dev/full is a character device, so the write goes into it and gets ENOSPC; /dev/null takes
  // the bytes and the call succeeds.
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(WriteFileAtomically("/dev/null", "x"), "");
}

// The export is given pass.kss and writes pass.csv beside it, as the status text shows. 100
// records with every channel set make more than the 4096 bytes allowed, so the write fails
// part-way.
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
    // The limit is scoped so that only the export runs under it.
    FileSizeLimit limit(4096);
    result = WriteCsvFile(folder.Path("pass.kss"), store, CatalogueCaptions(), '.');
  }
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.statusText, csv + " has not been written: File too large");
  EXPECT_EQ(testing::ReadFileBytes(csv), "the earlier export");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"pass.csv"}));
}

// The folder gets only read and execute permission for its owner, so no new file can be created in
// it.
TEST(AtomicFileTest, ReadOnlyFolder) {
  testing::TempFolder folder;
  const std::string csv = folder.Path("pass.csv");
  testing::WriteFileBytes(csv, "the earlier export");
  std::filesystem::permissions(folder.Path("."), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // A user who can still write into the folder, such as root, cannot show this refusal.
  if (::access(folder.Path(".").c_str(), W_OK) == 0) GTEST_SKIP() << "this user writes into read-only folders";

  RecordStore store;
  const ExportResult result = WriteCsvFile(folder.Path("pass.kss"), store, CatalogueCaptions(), '.');
  EXPECT_EQ(result.statusText, csv + " has not been written: Permission denied");
  EXPECT_EQ(testing::ReadFileBytes(csv), "the earlier export");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"pass.csv"}));
}

}  // namespace
}  // namespace tavin1

namespace tavin1 {
namespace {

// The owner and group given away in the root-only cases, so that a file belongs to someone other
// than the writer.
constexpr uid_t kNobody = 65534;

// A target as the user left it; the writer is handed `given`.
struct TargetCase {
  const char* name;
  // Sets up the folder; returns the path handed to the writer.
  std::string (*make)(const testing::TempFolder& folder);
  const char* replaced;  // the file that must hold the new bytes, or the one left alone on refusal
  const char* error;     // "" when written
  bool rootOnly;         // needs to give files away
};

// chmod runs after the write so that the mode is exactly the one given, whatever the umask is.
std::string Old(const testing::TempFolder& folder, const char* name, mode_t mode) {
  const std::string path = folder.Path(name);
  testing::WriteFileBytes(path, "old");
  ::chmod(path.c_str(), mode);
  return path;
}

// A relative target resolves from the link's own folder, so Link(f, "out.csv", "real.csv") points
// at the file beside it.
std::string Link(const testing::TempFolder& folder, const char* name, const char* to) {
  const std::string path = folder.Path(name);
  ::symlink(to, path.c_str());
  return path;
}

// The chain resolves out.csv to sub/middle, from the temp folder, and then to an absolute
// real.csv. A link to a missing file creates new.csv as a regular file and leaves the link. A
// nobody-owned link in the sticky 01777 folder must be refused, with real.csv still holding "old".
const TargetCase kTargetCases[] = {
    {"new file", [](const testing::TempFolder& f) { return f.Path("out.csv"); }, "out.csv", "", false},
    {"private file keeps its mode", [](const testing::TempFolder& f) { return Old(f, "out.csv", 0600); }, "out.csv",
     "", false},
    {"shared file keeps its mode", [](const testing::TempFolder& f) { return Old(f, "out.csv", 0664); }, "out.csv", "",
     false},
    {"file of another user keeps its owner",
     [](const testing::TempFolder& f) {
       const std::string path = Old(f, "out.csv", 0640);
       ::chown(path.c_str(), kNobody, kNobody);
       return path;
     },
     "out.csv", "", true},
    {"link to a file is written through",
     [](const testing::TempFolder& f) {
       Old(f, "real.csv", 0644);
       return Link(f, "out.csv", "real.csv");
     },
     "real.csv", "", false},
    {"chain of links, one absolute",
     [](const testing::TempFolder& f) {
       Old(f, "real.csv", 0600);
       ::mkdir(f.Path("sub").c_str(), 0755);
       Link(f, "sub/middle", f.Path("real.csv").c_str());
       return Link(f, "out.csv", "sub/middle");
     },
     "real.csv", "", false},
    {"link to a missing file creates it", [](const testing::TempFolder& f) { return Link(f, "out.csv", "new.csv"); },
     "new.csv", "", false},
    {"read-only file is refused", [](const testing::TempFolder& f) { return Old(f, "out.csv", 0444); }, "out.csv",
     "Permission denied", false},
    {"read-only file behind a link is refused",
     [](const testing::TempFolder& f) {
       Old(f, "real.csv", 0400);
       return Link(f, "out.csv", "real.csv");
     },
     "real.csv", "Permission denied", false},
    {"link planted in a shared folder by someone else",
     [](const testing::TempFolder& f) {
       Old(f, "real.csv", 0644);
       ::mkdir(f.Path("shared").c_str(), 0777);
       ::chmod(f.Path("shared").c_str(), 01777);
       const std::string path = Link(f, "shared/out.csv", f.Path("real.csv").c_str());
       ::lchown(path.c_str(), kNobody, kNobody);
       return path;
     },
     "real.csv", "Permission denied", true},
};

class AtomicTargetTest : public ::testing::TestWithParam<TargetCase> {};

// With the umask at 022, a newly created file must come out as 0644; the old mask is restored
// right after the call.
TEST_P(AtomicTargetTest, WritesWhereTheUserMeant) {
  const TargetCase& c = GetParam();
  if (c.rootOnly && ::geteuid() != 0) GTEST_SKIP() << "only root may give files away";
  testing::TempFolder folder;
  const mode_t oldMask = ::umask(022);
  const std::string given = c.make(folder);
  const std::string replaced = folder.Path(c.replaced);
  struct stat before {};
  // Existing targets must keep mode, owner and group across the replacement; new ones are checked
  // for 0644 instead.
  const bool existed = ::stat(replaced.c_str(), &before) == 0;
  const std::set<std::string> namesBefore = folder.Names();

  EXPECT_EQ(WriteFileAtomically(given, "new bytes", true), c.error);
  ::umask(oldMask);

  struct stat after {};
  ASSERT_EQ(::stat(replaced.c_str(), &after), 0);
  // The new bytes are expected only when no error is expected; on refusal the target must still
  // read "old".
  EXPECT_EQ(testing::ReadFileBytes(replaced), c.error[0] == '\0' ? "new bytes" : "old");
  if (existed) {
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  } else {
    EXPECT_EQ(after.st_mode & 07777, 0644u);
  }
  // A link stays a link, and nothing is left beside the files.
  struct stat givenAfter {};
  // When the given path is a link, it must still be a link after the write and not a regular file
  // renamed over it.
  if (given != replaced) {
    ASSERT_EQ(::lstat(given.c_str(), &givenAfter), 0);
    EXPECT_TRUE(S_ISLNK(givenAfter.st_mode));
  }
  std::set<std::string> expected = namesBefore;
  // For targets that existed this insert changes nothing; for "link to a missing file" it adds
  // new.csv.
  expected.insert(std::filesystem::path(c.replaced).begin()->string());
  EXPECT_EQ(folder.Names(), expected);
}

// Test parameter names may hold only letters, digits and underscores, so spaces and hyphens in the
// case names become '_'.
INSTANTIATE_TEST_SUITE_P(Targets, AtomicTargetTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tavin1

namespace tavin1 {
namespace {

// What a reader at the other end of a pipe or FIFO receives, read on a thread
// of its own so the writer does not block.
class PipeReader {
 public:
  // Opening a FIFO for reading blocks until a writer opens it, so the open runs on the reader's
  // thread as well.
  explicit PipeReader(std::string fifo) : thread_([this, fifo] {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    Drain(fd);
  }) {}
  explicit PipeReader(int fd) : thread_([this, fd] { Drain(fd); }) {}
  // The join waits until Drain reaches end of data, which comes only after every write end is
  // closed.
  std::string Received() {
    thread_.join();
    return received_;
  }

 private:
  void Drain(int fd) {
    char buffer[4096];
    // Stops at end of data or at an error, keeping what arrived before.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) received_.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  }
  std::string received_;
  // thread_ is declared last, so received_ already exists when the thread starts appending to it.
  std::thread thread_;
};

enum class InPlaceTarget { Fifo, PipeThroughProc, FileThroughProc };

struct InPlaceCase {
  const char* name;
  InPlaceTarget target;
};

class InPlaceTest : public ::testing::TestWithParam<InPlaceCase> {};

// Such targets cannot be replaced: they are opened and written as they are.
// A link like /dev/stdout, which ends under /proc, names an open file: the
// bytes go there, and the link is left alone.
TEST_P(InPlaceTest, WrittenAsTheyAre) {
  testing::TempFolder folder;
  const std::string given = folder.Path("out.csv");
  std::unique_ptr<PipeReader> reader;
  int keptOpen = -1;
  const std::string file = folder.Path("stdout.csv");
  switch (GetParam().target) {
    case InPlaceTarget::Fifo:
      ASSERT_EQ(::mkfifo(given.c_str(), 0600), 0);
      reader = std::make_unique<PipeReader>(given);
      break;
    case InPlaceTarget::PipeThroughProc: {
      int fds[2];
      // The write end stays open in this process so that /proc/self/fd can name it.
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      reader = std::make_unique<PipeReader>(fds[0]);
      keptOpen = fds[1];
      ::symlink(("/proc/self/fd/" + std::to_string(keptOpen)).c_str(), given.c_str());
      break;
    }
    case InPlaceTarget::FileThroughProc:
      keptOpen = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(keptOpen, 0);
      ::symlink(("/proc/self/fd/" + std::to_string(keptOpen)).c_str(), given.c_str());
      break;
  }
  struct stat before {};
  // The stat file exists only in the FileThroughProc case.
  ASSERT_EQ(::stat(file.c_str(), &before) == 0, GetParam().target == InPlaceTarget::FileThroughProc);
  const std::set<std::string> names = folder.Names();

  EXPECT_EQ(WriteFileAtomically(given, "new bytes", true), "");
  // Closing the write end held here lets the reader see end of data, so this must happen before
  // Received joins.
  if (keptOpen >= 0) ::close(keptOpen);

  if (reader) {
    EXPECT_EQ(reader->Received(), "new bytes");
  } else {
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // the open file itself, not a new one
    EXPECT_EQ(testing::ReadFileBytes(file), "new bytes");
  }
  struct stat info {};
  ASSERT_EQ(::lstat(given.c_str(), &info), 0);
  // The FIFO stays a FIFO and the /proc links stay links, and no new names appear beside them.
  EXPECT_EQ(S_ISFIFO(info.st_mode), GetParam().target == InPlaceTarget::Fifo);
  EXPECT_EQ(S_ISLNK(info.st_mode), GetParam().target != InPlaceTarget::Fifo);
  EXPECT_EQ(folder.Names(), names);
}

INSTANTIATE_TEST_SUITE_P(Targets, InPlaceTest,
                         ::testing::Values(InPlaceCase{"Fifo", InPlaceTarget::Fifo},
                                           InPlaceCase{"PipeThroughProc", InPlaceTarget::PipeThroughProc},
                                           InPlaceCase{"FileThroughProc", InPlaceTarget::FileThroughProc}),
                         [](const auto& info) { return std::string(info.param.name); });

// ignoredAtStart sets SIG_IGN before the cleanup is installed, as if the program had been started
// that way.
struct CleanupCase {
  const char* name;
  int signal;
  bool ignoredAtStart;  // the program was started with the signal ignored
};

class TempFileCleanupTest : public ::testing::TestWithParam<CleanupCase> {};

// Where unnamed files cannot be made, a hidden named file stands in while an
// export is written: a signal that ends the program (the window's too) must
// take it away, released files must stay, and a signal the program was
// started to ignore must still be ignored.
TEST_P(TempFileCleanupTest, SignalRemovesListedFilesOnly) {
  const CleanupCase& c = GetParam();
  testing::TempFolder folder;
  const std::string listed = folder.Path(".out.csv.1-0.tmp");
  const std::string released = folder.Path("out.csv");
  testing::WriteFileBytes(listed, "half");
  testing::WriteFileBytes(released, "whole");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Must come before InstallTempFileCleanup, so that the install finds the signal already
    // ignored.
    if (c.ignoredAtStart) std::signal(c.signal, SIG_IGN);
    InstallTempFileCleanup();
    // temp stays alive until the raise, so listed is still registered when the signal arrives.
    TempFileRegistration temp;
    temp.Register(listed);
    {
      // done goes out of scope before the raise, so released is no longer listed and must survive.
      TempFileRegistration done;
      done.Register(released);
    }
    ::raise(c.signal);
    ::_exit(0);  // only when the signal was ignored
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // When ignored, the raise does nothing, the child exits with 0, and both files remain.
  if (c.ignoredAtStart) {
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(folder.Names(), (std::set<std::string>{".out.csv.1-0.tmp", "out.csv"}));
    return;
  }
  // The child must end by the very signal raised, with only the registered file removed.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), c.signal);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"out.csv"}));
}

// SIGPIPE is included because it ends a process by default, just as the other three do.
INSTANTIATE_TEST_SUITE_P(Signals, TempFileCleanupTest,
                         ::testing::Values(CleanupCase{"Term", SIGTERM, false}, CleanupCase{"Hup", SIGHUP, false},
                                           CleanupCase{"Int", SIGINT, false}, CleanupCase{"Pipe", SIGPIPE, false},
                                           CleanupCase{"HupIgnored", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavin1
