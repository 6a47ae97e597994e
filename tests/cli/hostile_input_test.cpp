// tavin1-csv over files that are not good logs: it decodes what is there,
// names what it could not read, and never crashes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "run_tool.h"
#include "tests/support/hostile_logs.h"
#include "tools/log_generator.h"

namespace tavin1 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kTool = TAVIN1_CSV_TOOL;

// Runs once for each entry of HostileLogs(), writing that entry's content under its own file name.
class CsvToolHostileInput : public ::testing::TestWithParam<test_support::HostileLog> {};

TEST_P(CsvToolHostileInput, DecodesWhatIsThere) {
  const test_support::HostileLog& c = GetParam();
  // The process id keeps runs of the suite in separate folders.
  const fs::path dir = fs::temp_directory_path() / ("tavin1-cli-hostile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path log = dir / c.fileName;
  std::ofstream(log, std::ios::binary)
      .write(reinterpret_cast<const char*>(c.content.data()), static_cast<std::streamsize>(c.content.size()));

  // The tool runs twice, once to standard output and once with -o, so both output paths see the
  // same file.
  const testing::ToolRun run = testing::RunTool(kTool, {log.string()});
  const testing::ToolRun toFile = testing::RunTool(kTool, {"-o", (dir / "out.csv").string(), log.string()});
  std::set<std::string> names;
  // The folder's names are collected before remove_all, which deletes it on the next line.
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  fs::remove_all(dir);

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Every decoded telemetry frame gives one line, plus one for the header.
  EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')), c.telemetryFrames + 1);
  EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
  // The output and the log, nothing half-written beside them; and no shell
  // ever saw the name.
  EXPECT_EQ(names, (std::set<std::string>{"out.csv", c.fileName}));
}

// Each case is named after its entry's name field.
INSTANTIATE_TEST_SUITE_P(Files, CsvToolHostileInput, ::testing::ValuesIn(test_support::HostileLogs()),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory and a missing path are each reported on standard error in the order given, the run
// exits with 1, and the CSV header is still written.
TEST(CsvToolHostileInput, NamesLogsItCannotRead) {
  const fs::path dir = fs::temp_directory_path() / ("tavin1-cli-unreadable-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const testing::ToolRun run = testing::RunTool(kTool, {dir.string(), (dir / "missing.kss").string()});
  fs::remove_all(dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tavin1-csv: " + dir.string() + ": Is a directory\n" + "tavin1-csv: " + (dir / "missing.kss").string() +
                         ": No such file or directory\n");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);  // the header
}

}  // namespace
}  // namespace tavin1
