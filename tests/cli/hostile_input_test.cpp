// tavin1-csv over files that are not good logs: it decodes what is there,
// names what it could not read, and never crashes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "run_tool.h"
#include "tools/log_generator.h"

namespace tavin1 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kTool = TAVIN1_CSV_TOOL;

Bytes Framed(std::initializer_list<Bytes> frames) {
  Bytes out{kKissFend};
  for (const Bytes& frame : frames) AppendKissFrame(out, frame);
  return out;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out(a.size() + b.size());
  std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), out.begin()));
  return out;
}

struct HostileCase {
  const char* name;
  std::string fileName;
  Bytes content;
  std::size_t frames;
};

std::vector<HostileCase> Cases() {
  const TelemetryFrameBuilder nominal = NominalTelemetryFrame();
  const Bytes good(nominal.Array().begin(), nominal.Array().end());
  return {
      {"Empty", "empty.kss", {}, 0},
      {"OneByte", "one.kss", {0x42}, 0},
      {"OnlyFend", "fend.kss", {0xC0}, 0},
      {"NoFendIn10MB", "nofend.kss", Bytes(10u << 20, 0x55), 0},
      {"TenMBOfFesc", "fesc.kss", Concat(Bytes(10u << 20, 0xDB), Framed({good})), 1},
      {"Frame40000Bytes", "big.kss", Framed({Bytes(40000, 0x01), good}), 1},
      {"TimestampOf1Byte", "ts1.kss", Framed({Bytes{9}, good}), 1},
      {"TimestampOf600Bytes", "ts600.kss", Framed({Bytes(600, 9), good}), 1},
      {"AllFF", "ff.kss", Framed({Bytes(149, 0xFF)}), 1},
      {"AllZero", "zero.kss", Framed({Bytes(149, 0x00)}), 1},
      {"ShellCharactersInName", "pass 1 'a' \"b\" $(touch x) ä.kss", Framed({good, good}), 2},
  };
}

class CsvToolHostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(CsvToolHostileInput, DecodesWhatIsThere) {
  const HostileCase& c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("tavin1-cli-hostile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path log = dir / c.fileName;
  std::ofstream(log, std::ios::binary)
      .write(reinterpret_cast<const char*>(c.content.data()), static_cast<std::streamsize>(c.content.size()));

  const testing::ToolRun run = testing::RunTool(kTool, {log.string()});
  const testing::ToolRun toFile = testing::RunTool(kTool, {"-o", (dir / "out.csv").string(), log.string()});
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  fs::remove_all(dir);

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')), c.frames + 1);
  EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
  // The output and the log, nothing half-written beside them; and no shell
  // ever saw the name.
  EXPECT_EQ(names, (std::set<std::string>{"out.csv", c.fileName}));
}

INSTANTIATE_TEST_SUITE_P(Files, CsvToolHostileInput, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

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
