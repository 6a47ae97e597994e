// Runs the built tavin1-csv as a user would.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <set>

#include "export/csv_writer.h"
#include "ingest/kiss_log_file.h"
#include "run_tool.h"
#include "telemetry/telemetry_session.h"
#include "tools/log_generator.h"

namespace tavin1 {
namespace {

// Both paths come from compile-time definitions, so the tests run the tool and read the sample
// that the build names.
const std::string kTool = TAVIN1_CSV_TOOL;
const std::string kSample = TAVIN1_SAMPLE_LOG;
// Made once from the sample log with
//   LC_ALL=C tavin1-csv samples/pass-sample.kss > tests/data/pass-sample.expected.csv
// and checked against the window's export of the same log (SameBytesAsTheWindowsExport).
const std::string kExpectedCsv = TAVIN1_EXPECTED_CSV;

using testing::ReadFileBytes;
using testing::RunTool;

// Each test gets its own folder from mkdtemp under the system's temporary directory; the
// destructor removes it with everything in it.
class CsvToolTest : public ::testing::Test {
 protected:
  CsvToolTest() {
    // mkdtemp replaces the trailing XXXXXX in place, so it is handed the string's own writable
    // buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavin1-cli-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  ~CsvToolTest() override {
    // The error_code overload keeps the destructor from throwing when the folder is already gone
    // or cannot be removed.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // Path("") yields the folder with a trailing slash, which the placeholder filling in
  // InputLogTest strips again.
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // Only the folder's direct entries are listed, so tests can assert that no temporary or extra
  // file was left beside the output.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }

  // The generated log's bytes are written unchanged in binary mode, and the returned path is then
  // used as a tool argument.
  std::string GeneratedLog(const std::string& name, const LogGeneratorOptions& options) const {
    const std::string path = Path(name);
    const std::vector<std::uint8_t> bytes = GenerateKissLog(options);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // What the window's "Write CSV File" writes after opening `logs` in this
  // order; named as if the last log lay in the test's folder, so nothing is
  // written beside the sample.
  std::string WindowCsv(const std::vector<std::string>& logs, char decimalSeparator) const {
    PatternDateTimeFormatter formatter("dd.MM.yyyy HH:mm:ss");
    TelemetrySession session(formatter);
    session.ResetRecords();
    // The session is reset once and then loads every log in turn, so records from later logs
    // follow those of earlier ones in one store.
    for (const std::string& log : logs) session.LoadKissLog(log);
    const std::string currentInputFile = Path(std::filesystem::path(logs.back()).filename().string());
    const ExportResult result = WriteCsvFile(currentInputFile, session.Store(), CatalogueCaptions(), decimalSeparator);
    EXPECT_TRUE(result.ok) << result.statusText;
    // The export is read and then deleted so that Names() afterwards still sees only what the tool
    // itself wrote.
    std::string csv = ReadFileBytes(result.path);
    std::filesystem::remove(result.path);
    return csv;
  }

  std::filesystem::path folder_;
};

// Counts newline bytes, so a final line without a newline would not be counted.
std::size_t LineCount(const std::string& csv) { return static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')); }

struct UsageCase {
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;
};

// Every case runs under LC_ALL=C, which is RunTool's default, and SCOPED_TRACE prints the
// arguments of any case that fails.
TEST(CsvToolUsageTest, ExitCodesAndTexts) {
  const std::string hint = "; try 'tavin1-csv --help'\n";
  const UsageCase cases[] = {
      {{"--version"}, 0, "tavin1-csv 0.1\n", ""},
      {{}, 2, "", "tavin1-csv: no log given" + hint},
      {{"--summary"}, 2, "", "tavin1-csv: no log given" + hint},
      {{"--frobnicate", "pass.kss"}, 2, "", "tavin1-csv: unknown option '--frobnicate'" + hint},
      {{"pass.kss", "-o"}, 2, "", "tavin1-csv: option '-o' needs a file name" + hint},
      {{"-o", "a.csv", "--output=b.csv", "pass.kss"}, 2, "", "tavin1-csv: only one output file can be given" + hint},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const testing::ToolRun run = RunTool(kTool, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  const testing::ToolRun help = RunTool(kTool, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // Only the first line of the help text is pinned down, so the rest of the text can change
  // without breaking this test.
  EXPECT_TRUE(help.out.starts_with("Usage: tavin1-csv [OPTION]... LOG...\n"));
  EXPECT_EQ(help.err, "");
}

TEST_F(CsvToolTest, SampleLogGivesTheExpectedCsv) {
  const testing::ToolRun run = RunTool(kTool, {kSample});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");  // no progress line when standard error is no terminal
  EXPECT_EQ(run.out, ReadFileBytes(kExpectedCsv));
  // 301 newlines for the sample; the generated-log tests add one line per telemetry frame on top
  // of this.
  EXPECT_EQ(LineCount(run.out), 301u);
}

// "-" names standard output after -o as it names standard input among the
// logs; a file called "-" is ./- .
TEST_F(CsvToolTest, DashAsOutputIsStandardOutput) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "-", kSample}, std::vector<std::string>{"--output=-", kSample}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const testing::ToolRun run = RunTool(kTool, args);
    // The check looks in the test process's working directory, and the file is removed before the
    // expectations run so that a failure does not leave it behind for the next spelling.
    const bool dashFile = std::filesystem::exists("-");
    std::filesystem::remove("-");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, ReadFileBytes(kExpectedCsv));
    EXPECT_FALSE(dashFile);
  }
}

TEST_F(CsvToolTest, SameBytesAsTheWindowsExport) {
  // The second log has no timestamp record: its frames keep the receive time
  // the first log ended with.
  LogGeneratorOptions options;
  options.telemetryFrames = 40;
  options.seed = 7;
  options.timestampEvery = 0;
  const std::string second = GeneratedLog("second.kss", options);

  // The sample's 301 lines plus the second log's 40 frames give 341 lines.
  const testing::ToolRun run = RunTool(kTool, {kSample, second});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(LineCount(run.out), 341u);
  EXPECT_EQ(run.out, WindowCsv({kSample, second}, '.'));
  // This also checks that the stored expected file still matches a fresh window export of the
  // sample alone.
  EXPECT_EQ(ReadFileBytes(kExpectedCsv), WindowCsv({kSample}, '.'));
}

// 1500 frames give 1500 rows plus one more line, 1501, while the window's capped export of 1000
// frames gives 1001, which must be an exact prefix of the tool's output.
TEST_F(CsvToolTest, NoLimitOfAThousandFrames) {
  LogGeneratorOptions options;
  options.telemetryFrames = 1500;
  const std::string log = GeneratedLog("long.kss", options);
  const testing::ToolRun run = RunTool(kTool, {log});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(LineCount(run.out), 1501u);
  // The window keeps the first 1000; up to there the bytes agree.
  const std::string window = WindowCsv({log}, '.');
  EXPECT_EQ(LineCount(window), 1001u);
  EXPECT_TRUE(run.out.starts_with(window));
}

TEST_F(CsvToolTest, OutputFileHoldsWhatStandardOutputWould) {
  const std::string out = Path("pass.csv");
  // The old content is over 200000 bytes, far longer than the CSV, so equal bytes afterwards prove
  // that the file was truncated and not merely overwritten at its start.
  std::ofstream(out) << "an earlier, longer file that is replaced" << std::string(200000, 'x');
  const testing::ToolRun run = RunTool(kTool, {"-o", out, kSample});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(kExpectedCsv));
  // Only pass.csv may remain, so any helper file the tool used while writing must be gone.
  EXPECT_EQ(Names(), (std::set<std::string>{"pass.csv"}));
}

TEST_F(CsvToolTest, MissingLogIsNamedAndTheOthersAreStillDecoded) {
  LogGeneratorOptions options;
  options.telemetryFrames = 5;
  const std::string second = GeneratedLog("second.kss", options);
  const std::string missing = Path("missing.kss");

  // A missing log makes the exit code 1, yet the output must equal a run without it: 301 + 5
  // frames = 306 lines.
  const testing::ToolRun run = RunTool(kTool, {kSample, missing, second});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tavin1-csv: " + missing + ": No such file or directory\n");
  EXPECT_EQ(run.out, RunTool(kTool, {kSample, second}).out);
  EXPECT_EQ(LineCount(run.out), 306u);

}

TEST_F(CsvToolTest, SummaryPerLog) {
  LogGeneratorOptions options;
  options.telemetryFrames = 12;
  const std::string second = GeneratedLog("second.kss", options);
  const std::string missing = Path("missing.kss");
  const testing::ToolRun run = RunTool(kTool, {"--summary", kSample, missing, second});
  EXPECT_EQ(run.exitCode, 1);

  // The expected summary line is built from the library's own counts for the same file, with a
  // handler that discards every decoded frame.
  auto summary = [](const std::string& log) {
    KissLogReader reader;
    struct : KissFrameHandler {
      void OnTelemetryFrame(const KissLogReader&) override {}
    } ignore;
    const KissCounts counts = StreamKissLogFile(log, reader, ignore).counts;
    return log + ": " + std::to_string(counts.telemetryFrames) + " telemetry frames decoded, " +
           std::to_string(counts.timestampRecords) + " timestamp records, " + std::to_string(counts.ignoredPieces) +
           " pieces ignored\n";
  };
  // The missing log still gets its own line of zero counts, placed after its error message and in
  // argument order.
  EXPECT_EQ(run.err, summary(kSample) + "tavin1-csv: " + missing + ": No such file or directory\n" +
                         missing + ": 0 telemetry frames decoded, 0 timestamp records, 0 pieces ignored\n" +
                         summary(second));
  // Guards the helper itself, so that a summary that is wrong in the same way on both sides cannot
  // pass unseen.
  EXPECT_TRUE(summary(second).starts_with(second + ": 12 telemetry frames decoded, "));
}

struct LocaleCase {
  std::map<std::string, std::string> environment;
  bool decimalComma;
};

// LC_ALL overrides LANG, LC_NUMERIC overrides LANG, and the empty map starts the tool with no
// locale variables at all, because RunTool drops the test's own.
TEST_F(CsvToolTest, DecimalSeparatorFollowsTheLocale) {
  // Qt reads the locale's name from the environment; the C library's locale
  // files for de_DE need not be installed.
  const LocaleCase cases[] = {
      {{{"LC_ALL", "C"}}, false},
      {{{"LC_ALL", "en_US.UTF-8"}}, false},
      {{{"LC_ALL", "de_DE.UTF-8"}}, true},
      {{{"LANG", "de_DE.UTF-8"}}, true},
      {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, true},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}}, false},
      {{}, false},
  };
  std::string withPoint = ReadFileBytes(kExpectedCsv);
  std::string withComma = withPoint;
  // Neither the captions nor the receive times of the sample hold a ".".
  std::replace(withComma.begin(), withComma.end(), '.', ',');
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.environment));
    const testing::ToolRun run = RunTool(kTool, {kSample}, c.environment);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out == (c.decimalComma ? withComma : withPoint));
  }
}

TEST_F(CsvToolTest, WriteFailuresAreReported) {
  // Writes to /dev/full fail with ENOSPC, which the tool must report with exit code 1 rather than
  // succeeding silently.
  const testing::ToolRun toFile = RunTool(kTool, {"-o", "/dev/full", kSample});
  EXPECT_EQ(toFile.exitCode, 1);
  EXPECT_EQ(toFile.err, "tavin1-csv: cannot write /dev/full: No space left on device\n");

  // Here /dev/full becomes the tool's standard output itself, so run.out stays empty and only the
  // error text is checked.
  const testing::ToolRun toStdout = RunTool(kTool, {kSample}, {{"LC_ALL", "C"}}, "/dev/full");
  EXPECT_EQ(toStdout.exitCode, 1);
  EXPECT_EQ(toStdout.err, "tavin1-csv: cannot write the standard output: No space left on device\n");

  // Two missing folder levels make opening the output fail with ENOENT, and the message shows the
  // path as given.
  const std::string noFolder = Path("no/such/folder.csv");
  const testing::ToolRun missingFolder = RunTool(kTool, {"-o", noFolder, kSample});
  EXPECT_EQ(missingFolder.exitCode, 1);
  EXPECT_EQ(missingFolder.err, "tavin1-csv: cannot write " + noFolder + ": No such file or directory\n");
}

TEST_F(CsvToolTest, FailedWriteLeavesTheEarlierFile) {
  const std::string out = Path("pass.csv");
  std::ofstream(out) << "earlier";
  testing::ToolRun run;
  {
    // The tool inherits the limit: past 64 KiB its writes fail as on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // Only the soft limit is lowered, so the old limits can be restored right after the run and
    // later tests are not affected.
    limit.rlim_cur = 65536;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    run = RunTool(kTool, {"-o", out, kSample});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tavin1-csv: cannot write " + out + ": File too large\n");
  // The earlier content survives the failed write, and Names() shows that no partial output file
  // is left behind.
  EXPECT_EQ(ReadFileBytes(out), "earlier");
  EXPECT_EQ(Names(), (std::set<std::string>{"pass.csv"}));
}

// A folder whose path is longer than the system takes in one name (4096
// bytes): made and removed step by step from open folders.
class DeepFolder {
 public:
  // 25 levels of 200-byte names make over 5000 bytes of path; each level is created and opened
  // relative to the previous descriptor, so no full path is ever passed to the system.
  explicit DeepFolder(const std::string& base) {
    folders_.push_back(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string step(200, 'd');
    for (int depth = 0; depth < 25; ++depth) {
      ::mkdirat(folders_.back(), step.c_str(), 0700);
      folders_.push_back(::openat(folders_.back(), step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }
  // The two files are unlinked from the innermost folder, then each level is closed and removed
  // through its parent's descriptor, innermost first; the base folder at index 0 is closed but not
  // removed.
  ~DeepFolder() {
    const std::string step(200, 'd');
    for (const char* name : {"log.kss", "link-to-log.csv"}) ::unlinkat(Fd(), name, 0);
    for (std::size_t i = folders_.size() - 1; i > 0; --i) {
      ::close(folders_[i]);
      ::unlinkat(folders_[i - 1], step.c_str(), AT_REMOVEDIR);
    }
    ::close(folders_.front());
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  // The innermost folder, where the log and the link are placed.
  int Fd() const { return folders_.back(); }
  void Write(const char* name, const std::string& bytes) const {
    const int fd = ::openat(Fd(), name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  std::string Read(const char* name) const {
    const int fd = ::openat(Fd(), name, O_RDONLY | O_CLOEXEC);
    // A single read of at most 65536 bytes; a failed read gives an empty string.
    std::string bytes(1 << 16, '\0');
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  std::vector<int> folders_;
};

enum class InputWay { Named, StandardInput, DeepFolder };

struct InputLogCase {
  const char* name;
  InputWay way;
  // Placeholders are replaced by InputLogTest's filling lambda before the tool is run.
  std::vector<std::string> args;  // "{log}" stands for the log's path, "{folder}" for the test folder
  const char* err;                // likewise
};

// The output is compared with what is read, by device and inode: another
// spelling, a link, standard input's own file, and a folder too deep for
// the old check's absolute paths.
const InputLogCase kInputLogCases[] = {
    {"another spelling of the log", InputWay::Named, {"{log}", "-o", "{folder}/./pass.kss"},
     "tavin1-csv: -o {folder}/./pass.kss is the input log {log}; choose another output file\n"},
    {"a link to the log", InputWay::Named, {"-o", "{folder}/link-to-log.csv", "{log}"},
     "tavin1-csv: -o {folder}/link-to-log.csv is the input log {log}; choose another output file\n"},
    {"the file on standard input", InputWay::StandardInput, {"-o", "{log}", "-"},
     "tavin1-csv: -o {log} is the input log -; choose another output file\n"},
    {"/dev/stdin", InputWay::StandardInput, {"-o", "/dev/stdin", "-"},
     "tavin1-csv: -o /dev/stdin is the input log -; choose another output file\n"},
    {"a link in a folder over 4096 bytes deep", InputWay::DeepFolder, {"-o", "link-to-log.csv", "log.kss"},
     "tavin1-csv: -o link-to-log.csv is the input log log.kss; choose another output file\n"},
};

// Combines the per-test folder fixture with one InputLogCase per instance.
class InputLogTest : public CsvToolTest, public ::testing::WithParamInterface<InputLogCase> {};

TEST_P(InputLogTest, NeverWritesOverIt) {
  const InputLogCase& c = GetParam();
  LogGeneratorOptions options;
  options.telemetryFrames = 3;
  // The log is named pass.kss, so "{folder}/./pass.kss" and the relative symlink both reach it.
  const std::string log = GeneratedLog("pass.kss", options);
  const std::string before = ReadFileBytes(log);
  ASSERT_EQ(::symlink("pass.kss", Path("link-to-log.csv").c_str()), 0);
  const auto filled = [&](std::string text) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{log}", log}, {"{folder}", Path("")}}) {
      // For example, Path("") as "/tmp/tavin1-cli-abc123/" is shown as "/tmp/tavin1-cli-abc123",
      // so "{folder}/x" does not become a path with a double slash.
      const std::string shown = key == "{folder}" ? value.substr(0, value.size() - 1) : value;
      // Every occurrence of the key is replaced, not only the first.
      for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), shown);
    }
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(filled(arg));

  testing::ToolRun run;
  if (c.way == InputWay::DeepFolder) {
    // The deep folder lives inside the test folder, and its destructor removes it at the end of
    // this block, after the log's bytes there are compared.
    const DeepFolder deep(Path(""));
    deep.Write("log.kss", before);
    ASSERT_EQ(::symlinkat("log.kss", deep.Fd(), "link-to-log.csv"), 0);
    run = RunTool(kTool, args, {{"LC_ALL", "C"}}, {}, {}, "/dev/null", deep.Fd());
    EXPECT_EQ(deep.Read("log.kss"), before);
  } else {
    // In the standard-input cases the log file itself becomes the tool's standard input, and "-"
    // names it among the logs.
    run = RunTool(kTool, args, {{"LC_ALL", "C"}}, {}, {}, c.way == InputWay::StandardInput ? log : "/dev/null");
  }
  // Exit code 2 is the usage-error code from the first test, and the log's bytes must be unchanged
  // in every way it is reached.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, filled(c.err));
  EXPECT_EQ(ReadFileBytes(log), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, InputLogTest, ::testing::ValuesIn(kInputLogCases), [](const auto& info) {
  std::string name = info.param.name;
  // Test names may hold only letters, digits and underscores, so for example "/dev/stdin" becomes
  // "_dev_stdin".
  for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

}  // namespace
}  // namespace tavin1
