#include "export/export_names.h"
#include "export/export_result.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

#include "temp_folder.h"
#include "tests/support/test_names.h"

namespace tavin1 {
namespace {

struct NameCase {
  std::string_view log;
  std::string_view csv;
  std::string_view tlm;
  std::string_view hex;
};

// Only the file-name part of the log decides; a folder's dots and ".kss" never count.
constexpr NameCase kNameCases[] = {
    {"/home/op/logs/pass12.kss", "/home/op/logs/pass12.csv", "/home/op/logs/pass12.tlm", "/home/op/logs/pass12.hex"},
    {"logs/pass.2018-03-01.kss", "logs/pass.2018-03-01.csv", "logs/pass.2018-03-01.tlm", "logs/pass.2018-03-01.hex"},
    // Two passes named by date export to two files, not to one "tavin1-2018.csv".
    {"tavin1-2018.03.05.kss", "tavin1-2018.03.05.csv", "tavin1-2018.03.05.tlm", "tavin1-2018.03.05.hex"},
    {"tavin1-2018.03.06.kss", "tavin1-2018.03.06.csv", "tavin1-2018.03.06.tlm", "tavin1-2018.03.06.hex"},
    {".hidden.kss", ".hidden.csv", ".hidden.tlm", ".hidden.hex"},
    {"my.logs/pass.kss", "my.logs/pass.csv", "my.logs/pass.tlm", "my.logs/pass.hex"},
    {"my.logs/pass", "my.logs/pass.csv", "my.logs/pass.tlm", "my.logs/pass.hex"},
    {"pass", "pass.csv", "pass.tlm", "pass.hex"},
    {"pass.kss", "pass.csv", "pass.tlm", "pass.hex"},
    {"/data.kss/pass.kss", "/data.kss/pass.csv", "/data.kss/pass.tlm", "/data.kss/pass.hex"},
    {"/data.kss/pass", "/data.kss/pass.csv", "/data.kss/pass.tlm", "/data.kss/pass.hex"},
    {"a.kss.kss", "a.kss.csv", "a.kss.tlm", "a.hex.hex"},
    {"logs/pass.KSS", "logs/pass.csv", "logs/pass.tlm", "logs/pass.KSS.hex"},
    {"logs/pass.txt", "logs/pass.csv", "logs/pass.tlm", "logs/pass.txt.hex"},
    {"logs/pass.hex", "logs/pass.csv", "logs/pass.tlm", "logs/pass.hex.hex"},
    {"./pass.kss", "./pass.csv", "./pass.tlm", "./pass.hex"},
    {"logs/pass.", "logs/pass.csv", "logs/pass.tlm", "logs/pass..hex"},
    {"C:\\logs\\pass12.kss", "C:\\logs\\pass12.csv", "C:\\logs\\pass12.tlm", "C:\\logs\\pass12.hex"},
};

class ExportNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportNamesTest, DerivesFromTheFileNameOnly) {
  const NameCase& c = GetParam();
  EXPECT_EQ(CsvPathFor(c.log), c.csv);
  EXPECT_EQ(TlmPathFor(c.log), c.tlm);
  EXPECT_EQ(HexPathFor(c.log), c.hex);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportNamesTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return test_support::CaseName(info.index, info.param.log); });

TEST(NamesSameFileTest, ByTextAndByFile) {
  testing::TempFolder folder;
  const std::string log = folder.Path("pass.kss");
  testing::WriteFileBytes(log, "log");
  ASSERT_EQ(::symlink(log.c_str(), folder.Path("pass.csv").c_str()), 0);
  ASSERT_EQ(::link(log.c_str(), folder.Path("hard.csv").c_str()), 0);
  testing::WriteFileBytes(folder.Path("other.csv"), "log");

  EXPECT_TRUE(NamesSameFile(log, log));
  EXPECT_TRUE(NamesSameFile("logs/./x/../pass.csv", "logs/pass.csv"));  // neither exists
  EXPECT_TRUE(NamesSameFile(folder.Path("pass.csv"), log));
  EXPECT_TRUE(NamesSameFile(folder.Path("hard.csv"), log));
  EXPECT_FALSE(NamesSameFile(folder.Path("other.csv"), log));
  EXPECT_FALSE(NamesSameFile(folder.Path("missing.csv"), log));
}

struct PrintableCase {
  std::string_view name;
  std::string_view shown;
};

// Control characters are written out so a name can neither start a line of
// its own in a message nor send codes to a terminal; the rest stays as it is.
constexpr PrintableCase kPrintableCases[] = {
    {"logs/pass 12.kss", "logs/pass 12.kss"},
    {"pass\n: 0 telemetry frames decoded.kss", "pass\\n: 0 telemetry frames decoded.kss"},
    {"a\rb\tc", "a\\rb\\tc"},
    {"\x1b[2Jx\x7f", "\\x1B[2Jx\\x7F"},
    {std::string_view("nul\0.kss", 8), "nul\\x00.kss"},
    {"Überflug \\ pass.kss", "Überflug \\ pass.kss"},
    // C1 controls, as a lone byte and in UTF-8; UTF-8 letters whose second
    // byte lies in 0x80..0x9F ("Ü" is C3 9C) are no controls.
    {"\x9B" "2Jx\x85y.kss", "\\x9B2Jx\\x85y.kss"},
    {"\xC2\x9B" "2J\xC2\x85.kss", "\\xC2\\x9B2J\\xC2\\x85.kss"},
    {"\xC2\xA0\xC3\x9C\xE2\x80\x94.kss", "\xC2\xA0\xC3\x9C\xE2\x80\x94.kss"},
    // Latin-1 "é" then a lone C1 byte; a UTF-8 lead byte cut off at the end.
    {"caf\xE9\x9Cx\xC2", "caf\xE9\\x9Cx\xC2"},
};

TEST(PrintableNameTest, ControlCharactersWrittenOut) {
  for (const PrintableCase& c : kPrintableCases) {
    EXPECT_EQ(PrintableName(c.name), c.shown);
  }
  EXPECT_EQ(FailedResult("a\nb.csv", "No space left on device").statusText,
            "a\\nb.csv has not been written: No space left on device");
  EXPECT_EQ(WrittenResult("a\nb.csv").path, "a\nb.csv");
}

}  // namespace
}  // namespace tavin1
