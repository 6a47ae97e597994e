// Where `tavin1-csv -o` writes, what it keeps of the file it replaces, and
// what it leaves behind when it fails or is killed.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_tool.h"
#include "tests/support/test_names.h"
#include "tools/log_generator.h"

namespace tavin1 {
namespace {

const std::string kTool = TAVIN1_CSV_TOOL;
const std::string kSample = TAVIN1_SAMPLE_LOG;
const std::string kExpectedCsv = TAVIN1_EXPECTED_CSV;
const std::string kStrace = "/usr/bin/strace";
constexpr uid_t kNobody = 65534;

using testing::ReadFileBytes;
using testing::RunTool;

class OutputFolder {
 public:
  OutputFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavin1-out-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~OutputFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Folder() const { return path_; }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.insert(entry.path().filename().string());
    return names;
  }

  std::string Earlier(const std::string& name, mode_t mode) const {
    const std::string path = Path(name);
    std::ofstream(path) << "earlier";
    ::chmod(path.c_str(), mode);
    return path;
  }

  std::string GeneratedLog(const std::string& name, std::uint64_t frames) const {
    LogGeneratorOptions options;
    options.telemetryFrames = frames;
    const std::vector<std::uint8_t> bytes = GenerateKissLog(options);
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  std::filesystem::path path_;
};

// Takes what arrives at a FIFO, on a thread of its own.
class FifoReader {
 public:
  explicit FifoReader(const std::string& fifo)
      : thread_([this, fifo] {
          const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
          char buffer[65536];
          for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            received_.append(buffer, static_cast<std::size_t>(n));
          }
          ::close(fd);
        }) {}
  std::string Received() {
    thread_.join();
    return received_;
  }

 private:
  std::string received_;
  std::thread thread_;
};

enum class Setup {
  Earlier,              // out.csv from an earlier run
  Nothing,              // no out.csv
  LinkToFile,           // out.csv -> real.csv (0600)
  LinkToMissingFile,    // out.csv -> real.csv, which does not exist
  OtherUsersFile,       // out.csv 0640, owned by nobody
  ReadOnly,             // out.csv 0444
  Fifo,                 // out.csv a FIFO with a reader
  StdoutToFile,         // -o /dev/stdout, standard output real.csv
  StdoutToPipe,         // -o /dev/stdout, standard output a FIFO with a reader
};

struct OutputCase {
  const char* name;
  Setup setup;
  bool missingLog;       // a second log that cannot be read
  int exitCode;
  const char* err;       // "{out}" and "{missing}" stand for the paths
  const char* csvIn;     // the file that must hold the CSV, or "" when it stays "earlier" / is not made
  std::set<std::string> names;  // the folder afterwards
};

const OutputCase kOutputCases[] = {
    {"failed run keeps the earlier file", Setup::Earlier, true, 1,
     "tavin1-csv: {missing}: No such file or directory\n"
     "tavin1-csv: {out} has not been written, as a log could not be read; an earlier file is left as it was\n",
     "", {"out.csv"}},
    {"failed run makes no file", Setup::Nothing, true, 1,
     "tavin1-csv: {missing}: No such file or directory\n"
     "tavin1-csv: {out} has not been written, as a log could not be read; an earlier file is left as it was\n",
     "", {}},
    {"link is written through to its file", Setup::LinkToFile, false, 0, "", "real.csv", {"out.csv", "real.csv"}},
    {"link to a missing file creates it", Setup::LinkToMissingFile, false, 0, "", "real.csv", {"out.csv", "real.csv"}},
    {"other user's file keeps owner and mode", Setup::OtherUsersFile, false, 0, "", "out.csv", {"out.csv"}},
    {"read-only file is refused", Setup::ReadOnly, false, 1, "tavin1-csv: cannot write {out}: Permission denied\n", "",
     {"out.csv"}},
    {"FIFO is written in place", Setup::Fifo, false, 0, "", "", {"out.csv"}},
    {"/dev/stdout to a file", Setup::StdoutToFile, false, 0, "", "real.csv", {"real.csv"}},
    {"/dev/stdout to a pipe", Setup::StdoutToPipe, false, 0, "", "", {"stdout"}},
};

std::string Filled(std::string text, const std::string& out, const std::string& missing) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{out}", out}, {"{missing}", missing}}) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  }
  return text;
}

class OutputFileTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputFileTest, WritesWhereMeantAndKeepsWhatTheUserSet) {
  const OutputCase& c = GetParam();
  if (c.setup == Setup::OtherUsersFile && ::geteuid() != 0) GTEST_SKIP() << "only root may give files away";
  OutputFolder folder;
  std::string out = folder.Path("out.csv");
  std::string stdoutPath;
  std::unique_ptr<FifoReader> reader;
  mode_t mode = 0644;
  uid_t owner = ::geteuid();
  switch (c.setup) {
    case Setup::Earlier:
      folder.Earlier("out.csv", 0644);
      break;
    case Setup::Nothing:
      break;
    case Setup::LinkToFile:
      mode = 0600;
      folder.Earlier("real.csv", mode);
      ASSERT_EQ(::symlink("real.csv", out.c_str()), 0);
      break;
    case Setup::LinkToMissingFile:
      ASSERT_EQ(::symlink("real.csv", out.c_str()), 0);
      break;
    case Setup::OtherUsersFile:
      mode = 0640;
      owner = kNobody;
      folder.Earlier("out.csv", mode);
      ASSERT_EQ(::chown(out.c_str(), kNobody, kNobody), 0);
      break;
    case Setup::ReadOnly:
      mode = 0444;
      folder.Earlier("out.csv", mode);
      break;
    case Setup::Fifo:
      ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
      reader = std::make_unique<FifoReader>(out);
      break;
    case Setup::StdoutToFile:
      out = "/dev/stdout";
      stdoutPath = folder.Path("real.csv");
      break;
    case Setup::StdoutToPipe:
      out = "/dev/stdout";
      stdoutPath = folder.Path("stdout");
      ASSERT_EQ(::mkfifo(stdoutPath.c_str(), 0600), 0);
      reader = std::make_unique<FifoReader>(stdoutPath);
      break;
  }
  std::vector<std::string> args{"-o", out, kSample};
  const std::string missing = folder.Path("missing.kss");
  if (c.missingLog) args.push_back(missing);

  const testing::ToolRun run = RunTool(kTool, args, {{"LC_ALL", "C"}}, stdoutPath);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.err, Filled(c.err, out, missing));
  EXPECT_EQ(run.out, "");

  const std::string expected = ReadFileBytes(kExpectedCsv);
  if (reader) {
    EXPECT_TRUE(reader->Received() == expected);
  }
  if (c.csvIn[0] != '\0') {
    const std::string csv = folder.Path(c.csvIn);
    EXPECT_TRUE(ReadFileBytes(csv) == expected);
    struct stat info {};
    ASSERT_EQ(::stat(csv.c_str(), &info), 0);
    if (c.setup != Setup::StdoutToFile) {
      EXPECT_EQ(info.st_mode & 07777, mode);
      EXPECT_EQ(info.st_uid, owner);
    }
  } else if (c.setup == Setup::Earlier || c.setup == Setup::ReadOnly) {
    EXPECT_EQ(ReadFileBytes(out), "earlier");
  }
  struct stat info {};
  if (c.setup == Setup::LinkToFile || c.setup == Setup::LinkToMissingFile) {
    ASSERT_EQ(::lstat(out.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }
  ASSERT_EQ(::lstat("/dev/stdout", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(folder.Names(), c.names);  // nothing half-written, no temporary file
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputFileTest, ::testing::ValuesIn(kOutputCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// Killed while the CSV is being written: the earlier file stays, and no
// temporary file is left, whatever the signal. The run is held at a known
// point: after a first log large enough to have sent whole blocks to the new
// file, the tool waits for the second log, a FIFO that the test opens only to
// learn that the tool got there.
class KilledRunTest : public ::testing::TestWithParam<int> {};

// The size of the file the tool is writing under no name, or -1.
long long UnnamedFileSize(pid_t pid, const std::filesystem::path& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (ec || !target.starts_with(folder.string() + "/") || !target.ends_with(" (deleted)")) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_size;
  }
  return -1;
}

TEST_P(KilledRunTest, LeavesNothingBehind) {
  const int signal = GetParam();
  OutputFolder folder;
  const std::string big = folder.GeneratedLog("big.kss", 6000);  // well over one 1 MiB block of CSV
  const std::string fifo = folder.Path("slow.kss");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = folder.Earlier("out.csv", 0644);

  // No core file from the signals that would leave one.
  rlimit oldCore{};
  ::getrlimit(RLIMIT_CORE, &oldCore);
  rlimit noCore = oldCore;
  noCore.rlim_cur = 0;
  ::setrlimit(RLIMIT_CORE, &noCore);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{kTool, "-o", out, big, fifo};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::setrlimit(RLIMIT_CORE, &oldCore);
  ASSERT_EQ(spawned, 0);

  // Returns once the tool has opened the FIFO, that is has read the first log.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_GE(UnnamedFileSize(pid, folder.Folder()), 1 << 20);
  ::kill(pid, signal);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(writer);

  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), signal);
  }
  EXPECT_EQ(ReadFileBytes(out), "earlier");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"big.kss", "out.csv", "slow.kss"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledRunTest,
                         ::testing::Values(SIGKILL, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

struct StderrCase {
  const char* name;
  bool summary;
  int exitCode;
};

// The summary is output asked for: when it cannot be written, the run failed.
// Without it nothing goes to standard error, and the run is fine.
TEST(SummaryTest, UnwritableStandardError) {
  const StderrCase cases[] = {{"summary", true, 1}, {"no summary", false, 0}};
  OutputFolder folder;
  for (const StderrCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{kSample};
    if (c.summary) args.insert(args.begin(), "--summary");
    const std::string csv = folder.Path("out.csv");
    const testing::ToolRun run = RunTool(kTool, args, {{"LC_ALL", "C"}}, csv, "/dev/full");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(ReadFileBytes(csv) == ReadFileBytes(kExpectedCsv));
  }
}

// The system calls tavin1-csv made on the output, as strace logs them.
std::vector<std::string> TracedCalls(const std::vector<std::string>& args, const std::string& traceFile) {
  std::vector<std::string> straceArgs{"-f", "-e", "trace=openat,fsync,rename,linkat", "-o", traceFile, kTool};
  straceArgs.insert(straceArgs.end(), args.begin(), args.end());
  const testing::ToolRun run = RunTool(kStrace, straceArgs);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> calls;
  std::istringstream trace(ReadFileBytes(traceFile));
  for (std::string line; std::getline(trace, line);) calls.push_back(line);
  return calls;
}

// A synced CSV is in its place after a power cut only when the folder that
// names it is synced too, after the link or rename that put it there.
TEST(SyncedCommitTest, SyncsTheFolderAfterTheFileIsInPlace) {
  if (::access(kStrace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
    OutputFolder folder;
    const std::string out = folder.Path("out.csv");
    if (replacing) folder.Earlier("out.csv", 0644);
    const std::vector<std::string> calls = TracedCalls({"-o", out, kSample}, folder.Path("trace"));
    // The last call that names out.csv puts it in place; then the folder is
    // opened and synced.
    std::size_t placed = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if ((calls[i].find("rename(") != std::string::npos || calls[i].find("linkat(") != std::string::npos) &&
          calls[i].find("/out.csv\"") != std::string::npos) {
        placed = i;
      }
    }
    ASSERT_LT(placed, calls.size());
    std::string folderFd;
    bool synced = false;
    for (std::size_t i = placed + 1; i < calls.size(); ++i) {
      const std::string& call = calls[i];
      if (call.find("openat(") != std::string::npos && call.find("\"" + folder.Folder().string() + "/\"") != std::string::npos &&
          call.find("O_DIRECTORY") != std::string::npos) {
        folderFd = call.substr(call.rfind("= ") + 2);
      }
      if (!folderFd.empty() && call.find("fsync(" + folderFd + ")") != std::string::npos &&
          call.ends_with("= 0")) {
        synced = true;
      }
    }
    EXPECT_TRUE(synced) << "no fsync of the folder after the rename";
    EXPECT_TRUE(ReadFileBytes(out) == ReadFileBytes(kExpectedCsv));
  }
}

struct ClosedDescriptorCase {
  const char* name;
  int closed;                     // 0, 1 or 2
  std::vector<std::string> args;  // "{out}" stands for out.csv
  int exitCode;
  const char* err;                // "" when standard error is the one closed
  bool csvWritten;                // out.csv holds the expected CSV, else it is not made
};

// Started with a standard descriptor closed, the tool's first file must not
// take its number: the summary would land in the CSV. What was to be read or
// written on the closed one still fails, as it would have.
const ClosedDescriptorCase kClosedDescriptorCases[] = {
    {"summary with standard error closed", 2, {"--summary", "-o", "{out}", kSample}, 1, "", true},
    {"standard error closed", 2, {"-o", "{out}", kSample}, 0, "", true},
    {"standard output closed", 1, {"-o", "{out}", kSample}, 0, "", true},
    {"CSV to a closed standard output", 1, {kSample}, 1,
     "tavin1-csv: cannot write the standard output: Bad file descriptor\n", false},
    {"standard input closed", 0, {"-o", "{out}", kSample}, 0, "", true},
    {"log from a closed standard input", 0, {"-o", "{out}", kSample, "-"}, 1,
     "tavin1-csv: -: Bad file descriptor\n"
     "tavin1-csv: {out} has not been written, as a log could not be read; an earlier file is left as it was\n",
     false},
};

class ClosedDescriptorTest : public ::testing::TestWithParam<ClosedDescriptorCase> {};

TEST_P(ClosedDescriptorTest, FilesNeverTakeTheirPlace) {
  const ClosedDescriptorCase& c = GetParam();
  OutputFolder folder;
  const std::string out = folder.Path("out.csv");
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == "{out}") arg = out;
  }
  const std::string stdoutPath = c.closed == 1 ? testing::kClosedDescriptor : folder.Path("stdout");
  const std::string stderrPath = c.closed == 2 ? testing::kClosedDescriptor : std::string();
  const std::string stdinPath = c.closed == 0 ? testing::kClosedDescriptor : "/dev/null";
  const testing::ToolRun run = RunTool(kTool, args, {{"LC_ALL", "C"}}, stdoutPath, stderrPath, stdinPath);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.err, Filled(c.err, out, ""));
  if (c.csvWritten) {
    EXPECT_TRUE(ReadFileBytes(out) == ReadFileBytes(kExpectedCsv));
    std::set<std::string> names{"out.csv", "stdout"};
    if (c.closed == 1) names.erase("stdout");
    EXPECT_EQ(folder.Names(), names);  // no temporary file left
  } else {
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptorTest, ::testing::ValuesIn(kClosedDescriptorCases),
                         [](const auto& info) { return test_support::CaseName(info.index, info.param.name); });

struct MessageNameCase {
  const char* name;
  std::string file;   // a name in the test's folder
  std::string shown;  // as messages show it
};

// A name can neither fake lines of the summary nor send codes to the
// terminal, with C0 or C1 controls (as lone bytes or in UTF-8).
const MessageNameCase kMessageNameCases[] = {
    {"C0 controls", "x\npass.kss: 300 telemetry frames decoded\x1b[2K.kss",
     "x\\npass.kss: 300 telemetry frames decoded\\x1B[2K.kss"},
    {"C1 controls", "x\x9b" "2K\xc2\x85pass.kss: 300 telemetry frames decoded\xc2\x9b" "2K.kss",
     "x\\x9B2K\\xC2\\x85pass.kss: 300 telemetry frames decoded\\xC2\\x9B2K.kss"},
};

class MessageNamesTest : public ::testing::TestWithParam<MessageNameCase> {};

TEST_P(MessageNamesTest, ControlCharactersWrittenOut) {
  const MessageNameCase& c = GetParam();
  OutputFolder folder;
  const std::string odd = folder.Path(c.file);
  const std::string shown = folder.Path(c.shown);
  const testing::ToolRun run = RunTool(kTool, {"--summary", odd});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tavin1-csv: " + shown + ": No such file or directory\n" + shown +
                         ": 0 telemetry frames decoded, 0 timestamp records, 0 pieces ignored\n");
}

INSTANTIATE_TEST_SUITE_P(Names, MessageNamesTest, ::testing::ValuesIn(kMessageNameCases),
                         [](const auto& info) { return test_support::CaseName(info.index, info.param.name); });

}  // namespace
}  // namespace tavin1
