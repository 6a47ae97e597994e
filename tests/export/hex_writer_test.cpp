/*
 * Checks the hex export: HexFileText ends every line with CR LF, and WriteHexFile writes those
 * lines into a .hex file beside the log. The last test loads two generated KISS logs into one
 * TelemetrySession. It shows that the written file holds only the upload list of the most recent
 * load.
 */
#include "export/hex_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "telemetry/telemetry_session.h"
#include "tests/support/temp_folder.h"
#include "tools/log_generator.h"

namespace tavin1 {
namespace {

// Bytes 2 to 149 as two upper-case digits and a blank each.
std::string HexOf(const TelemetryFrameBuilder::Bytes& frame) {
  // Starts at index 1, so the first byte of the frame is left out.
  std::string text;
  for (std::size_t i = 1; i < frame.size(); ++i) {
    char digits[4];
    // Three characters plus the terminating NUL fit in digits[4].
    std::snprintf(digits, sizeof digits, "%02X ", frame[i]);
    text += digits;
  }
  return text;
}

TEST(HexFileTest, EachLineEndsInCrLf) {
  const std::vector<std::string> lines{"01 0A ", "", "C0 "};
  // Even an empty line gets its CR LF, while an empty list yields no text at all.
  EXPECT_EQ(HexFileText(lines), "01 0A \r\n\r\nC0 \r\n");
  EXPECT_EQ(HexFileText({}), "");
}

TEST(HexFileTest, NoInputFile) {
  testing::TempFolder folder;
  const std::vector<std::string> lines{"01 "};
  EXPECT_EQ(WriteHexFile("", lines).statusText, "no input file");
  EXPECT_TRUE(folder.Names().empty());
}

TEST(HexFileTest, EmptyListGivesAnEmptyFile) {
  testing::TempFolder folder;
  const ExportResult result = WriteHexFile(folder.Path("pass12.kss"), {});
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.statusText, folder.Path("pass12.hex") + " has been written");
  EXPECT_EQ(testing::ReadFileBytes(folder.Path("pass12.hex")), "");
}

TEST(HexFileTest, HoldsTheTelemetryFramesOfTheCurrentLoad) {
  LogGeneratorOptions options;
  options.telemetryFrames = 4;
  std::vector<GeneratedTelemetryFrame> frames;
  // The first log has four telemetry frames, and the second, with another seed, has two.
  const std::vector<std::uint8_t> first = GenerateKissLog(options, &frames);
  options.telemetryFrames = 2;
  options.seed = 2;
  std::vector<GeneratedTelemetryFrame> laterFrames;
  const std::vector<std::uint8_t> later = GenerateKissLog(options, &laterFrames);

  PatternDateTimeFormatter formatter("yyyy-MM-dd HH:mm:ss");
  TelemetrySession session(formatter);
  session.ResetRecords();
  session.LoadKissBytes(first, "first.kss");
  // Before the reset the list holds one line per telemetry frame of the first log.
  ASSERT_EQ(session.UploadList().size(), 4u);

  // A new load starts a new list; beacons and wrong-length frames never enter it.
  session.ResetRecords();
  session.LoadKissBytes(later, "later.kss");
  testing::TempFolder folder;
  const std::string log = folder.Path("pass.2018.kss");
  testing::WriteFileBytes(log, "log");
  const ExportResult result = WriteHexFile(log, session.UploadList());
  ASSERT_TRUE(result.ok) << result.statusText;
  EXPECT_EQ(result.path, folder.Path("pass.2018.hex"));
  // Only the second load's two frames appear, each as its hex text followed by CR LF.
  EXPECT_EQ(testing::ReadFileBytes(result.path), HexOf(laterFrames[0].bytes) + "\r\n" + HexOf(laterFrames[1].bytes) + "\r\n");
  // Writing the .hex file leaves the log file untouched.
  EXPECT_EQ(testing::ReadFileBytes(log), "log");
}

}  // namespace
}  // namespace tavin1
