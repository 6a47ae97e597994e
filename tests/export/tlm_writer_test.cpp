/*
 * Checks the fixed-width text report of one frame's channels and the .tlm file it is written to.
 * PadRight is tested on its own. TlmReportText is then fed channel texts built from the catalogue,
 * and its output is split back into CR LF lines so each column's width can be counted.
 */
#include "export/tlm_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "telemetry/channel_catalogue.h"
#include "temp_folder.h"
#include "tests/support/test_names.h"

namespace tavin1 {
namespace {

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct PadCase {
  std::string_view text;
  int width;
  std::string_view padded;
};

constexpr PadCase kPadCases[] = {
    {"abc", 5, "abc  "},
    {"abcdef", 5, "abcdef"},  // longer: whole, not cut
    {"abcde", 5, "abcde"},
    {"", 8, "        "},
    {"abc", 0, "abc"},
    {"abc", -3, "abc"},
    {"\xC2\xB0" "C", 4, "\xC2\xB0" "C  "},  // counted in characters, not bytes
};

class PadRightTest : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadRightTest, PadsWithBlanksNeverCuts) {
  EXPECT_EQ(PadRight(GetParam().text, GetParam().width), GetParam().padded);
}

INSTANTIATE_TEST_SUITE_P(Cases, PadRightTest, ::testing::ValuesIn(kPadCases), [](const auto& info) {
  return test_support::CaseName(info.index, std::string(info.param.text) + "_width_" + std::to_string(info.param.width));
});

// The channel texts as the window shows them for a typical frame.
TlmChannelTexts ShownTexts() {
  TlmChannelTexts texts;
  const auto& catalogue = ChannelCatalogue();
  for (int i = 0; i < kChannelCount; ++i) {
    texts[i].caption = std::string(catalogue[i].caption);
    texts[i].unit = std::string(catalogue[i].unit);
    // Each shown value is the channel's index, so a line reveals which channels it holds.
    texts[i].shown = std::to_string(i);
  }
  return texts;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  // Fails if the text does not end exactly on a CR LF.
  EXPECT_EQ(at, text.size()) << "text after the last CR LF";
  return lines;
}

TEST(TlmReportTest, ThirtySevenLinesOfFixedWidth) {
  const std::vector<std::string> lines = Lines(TlmReportText(ShownTexts()));
  // A title, a rule and a blank line come first, then 34 rows, each holding two of the 68
  // channels.
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines[0], "Tavin-1 Telemetry Decoder  report of the shown frame");
  EXPECT_EQ(lines[0].size(), 52u);
  EXPECT_EQ(lines[1], std::string(52, '='));
  EXPECT_EQ(lines[2], "");
  // The left column is caption 32 + value 10 + unit 10 = 52. The separator adds 4, and the right
  // column is 32 + 10 + 8 = 50, giving 106 in all.
  for (std::size_t i = 3; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 106u) << "line " << i + 1;
  EXPECT_EQ(lines[3], "Load Average" + Blanks(20) + "0" + Blanks(9) + "%" + Blanks(9) + " |  " + "Filesystem Usage" +
                          Blanks(16) + "1" + Blanks(9) + "%" + Blanks(7));
  // Row 33, the last one, holds channels 66 and 67, which shows that row r holds channels 2r and
  // 2r + 1.
  EXPECT_EQ(lines[36], "ST200 Power" + Blanks(21) + "66" + Blanks(8) + "mW" + Blanks(8) + " |  " + "ST200 Volt" +
                           Blanks(22) + "67" + Blanks(8) + "mV" + Blanks(6));
}

TEST(TlmReportTest, LongTextsPushTheLineAndEmptyUnitsPad) {
  TlmChannelTexts texts = ShownTexts();
  // A value that fills its field exactly is followed straight away by the unit.
  texts[0].shown = "1234567,89";           // exactly 10: the unit follows at once
  texts[4].shown = "OBC2";
  texts[5].shown = "&H1F";                 // channel 5 has no unit: 8 blanks end the line
  texts[50].shown = "05.03.2018 15:10:56";  // the date is wider than its field
  texts[51].shown = "123";
  const std::vector<std::string> lines = Lines(TlmReportText(texts));
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines[3], "Load Average" + Blanks(20) + "1234567,89" + "%" + Blanks(9) + " |  " + "Filesystem Usage" +
                          Blanks(16) + "1" + Blanks(9) + "%" + Blanks(7));
  EXPECT_EQ(lines[5], "selected OBC" + Blanks(20) + "OBC2" + Blanks(6) + Blanks(10) + " |  " + "Heartbeat" +
                          Blanks(23) + "&H1F" + Blanks(6) + Blanks(8));
  // The 19-character date overruns its 10-character field by 9, so this line is 106 + 9 = 115
  // long.
  EXPECT_EQ(lines[28], "Time" + Blanks(28) + "05.03.2018 15:10:56" + Blanks(10) + " |  " + "Milliseconds" +
                           Blanks(20) + "123" + Blanks(7) + "ms" + Blanks(6));
  EXPECT_EQ(lines[28].size(), 115u);
}

TEST(TlmReportTest, BlankBoxesStillGiveAllLines) {
  TlmChannelTexts texts;  // nothing at all
  const std::vector<std::string> lines = Lines(TlmReportText(texts));
  ASSERT_EQ(lines.size(), 37u);
  // With every text empty, each row is still all blanks at full width.
  EXPECT_EQ(lines[20], Blanks(52) + " |  " + Blanks(50));
}

TEST(TlmFileTest, WritesBesideTheLog) {
  testing::TempFolder folder;
  // An empty log path is refused, and the folder stays empty.
  EXPECT_EQ(WriteTlmFile("", ShownTexts()).statusText, "no input file");
  EXPECT_TRUE(folder.Names().empty());

  const ExportResult result = WriteTlmFile(folder.Path("pass.2018-03-01.kss"), ShownTexts());
  const std::string path = folder.Path("pass.2018-03-01.tlm");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.statusText, path + " has been written");
  EXPECT_EQ(testing::ReadFileBytes(path), TlmReportText(ShownTexts()));
}

}  // namespace
}  // namespace tavin1
