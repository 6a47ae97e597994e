/*
 * Checks the CSV export: the header and record-line builders byte for byte, and how WriteCsvFile
 * handles files. The layout tests build text with AppendCsvHeader and AppendCsvRecordLine. The
 * file tests fill a RecordStore through BeginRecord, pass a log path to WriteCsvFile, and compare
 * the written bytes with text built by the same two append functions. The CSV path is the log path
 * with its extension swapped for .csv. After each write the temporary folder's listing shows that
 * refused or replacing writes leave no extra files.
 */
#include "export/csv_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "temp_folder.h"

namespace tavin1 {
namespace {

using namespace std::string_literals;

// Builds the run of empty fields expected after the last filled channel.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TelemetryRecord SampleRecord() {
  TelemetryRecord record;
  record.receiveTime = "2018-03-05 \xB0\x00\xFF:10:56"s;  // 8-bit bytes pass through
  record.channels[0] = ChannelValue::Double(3.25);
  record.channels[1] = ChannelValue::Double(-1.5);
  // Every value is written with two decimals, so 3.125 becomes 3,13 or 3.13.
  record.channels[2] = ChannelValue::Double(3.125);  // an exact tie, away from zero
  record.channels[3] = ChannelValue::Int16(-1);
  record.channels[4] = ChannelValue::UnsignedByte(255);
  record.channels[5] = ChannelValue::Int32(4294967295);
  // Rounds to zero and is written without a minus sign.
  record.channels[6] = ChannelValue::Double(-0.004);  // no "-0.00"
  record.channels[7] = ChannelValue::Double(-276.19);
  // 8 to 67 hold no value: empty fields.
  return record;
}

TEST(CsvLayoutTest, HeaderHoldsTimeAndTheCaptionsEachFollowedBySemicolon) {
  std::string header;
  AppendCsvHeader(header, CatalogueCaptions());
  EXPECT_TRUE(header.starts_with("time;Load Average;Filesystem Usage;RAM Usage;OBC Temp;selected OBC;Heartbeat;"));
  EXPECT_NE(header.find(";Panel +Y Cur;Panel -Y Curr;Panel -X Volt;nc;Panel -X Curr;"), std::string::npos);
  EXPECT_TRUE(header.ends_with(";ST200 Curr;ST200 Power;ST200 Volt;\r\n"));
  // One semicolon after "time" plus one after each of the 68 captions gives 69.
  EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 69);
  // The only newline is the one that ends the header.
  EXPECT_EQ(header.find('\n'), header.size() - 1);
}

TEST(CsvLayoutTest, RecordLineWithDecimalComma) {
  std::string line;
  AppendCsvRecordLine(line, SampleRecord(), ',');
  // Channels 0 to 7 give eight filled fields, and 68 minus 8 leaves 60 empty ones, each still
  // closed by a semicolon.
  EXPECT_EQ(line, "2018-03-05 \xB0\x00\xFF:10:56;3,25;-1,50;3,13;-1,00;255,00;4294967295,00;0,00;-276,19;"s +
                      Repeat(";", 60) + "\r\n");
}

TEST(CsvLayoutTest, RecordLineWithDecimalPointAppends) {
  // The prefix must survive, which shows that the function appends rather than replaces.
  std::string out = "before|";
  AppendCsvRecordLine(out, SampleRecord(), '.');
  EXPECT_EQ(out, "before|2018-03-05 \xB0\x00\xFF:10:56;3.25;-1.50;3.13;-1.00;255.00;4294967295.00;0.00;-276.19;"s +
                     Repeat(";", 60) + "\r\n");
}

class CsvFileTest : public ::testing::Test {
 protected:
  // Each record gets the same value in every channel, firstValue + i, and a receive time ending in
  // i. A record from Store(3, 1) therefore holds 1, 2 or 3.
  void Store(int count, double firstValue) {
    for (int i = 0; i < count; ++i) {
      TelemetryRecord* record = store_.BeginRecord();
      ASSERT_NE(record, nullptr);
      *record = TelemetryRecord{};
      record->receiveTime = "2018-03-05 15:10:5" + std::to_string(i);
      for (auto& value : record->channels) value = ChannelValue::Double(firstValue + i);
    }
  }

  std::string ExpectedFile(char separator) const {
    std::string out;
    AppendCsvHeader(out, CatalogueCaptions());
    // Slots are numbered from 1, so records 1 to RecordCount are appended in order after the
    // header.
    for (int r = 1; r <= store_.RecordCount(); ++r) AppendCsvRecordLine(out, *store_.Slot(r), separator);
    return out;
  }

  testing::TempFolder folder_;
  RecordStore store_;
};

TEST_F(CsvFileTest, NoInputFileWritesNothing) {
  Store(2, 1);
  // An empty log path is refused before any file is made.
  const ExportResult result = WriteCsvFile("", store_, CatalogueCaptions(), '.');
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.statusText, "no input file");
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(CsvFileTest, NoRecordsGivesTheHeaderOnly) {
  // The log itself need not exist, because only its name is used to derive the CSV path.
  const std::string log = folder_.Path("pass.2018-03-01.kss");
  const ExportResult result = WriteCsvFile(log, store_, CatalogueCaptions(), '.');
  const std::string path = folder_.Path("pass.2018-03-01.csv");
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.path, path);
  EXPECT_EQ(result.statusText, path + " has been written");
  std::string header;
  AppendCsvHeader(header, CatalogueCaptions());
  EXPECT_EQ(testing::ReadFileBytes(path), header);
}

// Five records of 100 to 104, a reset, then three of 1 to 3. Four newlines means the header plus
// three lines, and the absence of "100,00" shows that stale slots 4 and 5 are skipped.
TEST_F(CsvFileTest, WritesRecordsOneToRecordCountOnly) {
  Store(5, 100);
  store_.Reset();  // a new load: the old slots 4 and 5 keep their content
  Store(3, 1);
  const ExportResult result = WriteCsvFile(folder_.Path("pass.kss"), store_, CatalogueCaptions(), ',');
  ASSERT_TRUE(result.ok) << result.statusText;
  const std::string written = testing::ReadFileBytes(folder_.Path("pass.csv"));
  EXPECT_EQ(written, ExpectedFile(','));
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4);
  EXPECT_NE(written.find(";3,00;\r\n"), std::string::npos);
  EXPECT_EQ(written.find("100,00"), std::string::npos);
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"pass.csv"}));
}

TEST_F(CsvFileTest, ReplacesAnEarlierFile) {
  // The new file must equal the expected text exactly, so no trailing x bytes may remain from the
  // longer earlier file.
  testing::WriteFileBytes(folder_.Path("pass.csv"), std::string(100000, 'x'));
  Store(1, 7);
  ASSERT_TRUE(WriteCsvFile(folder_.Path("pass.kss"), store_, CatalogueCaptions(), '.').ok);
  EXPECT_EQ(testing::ReadFileBytes(folder_.Path("pass.csv")), ExpectedFile('.'));
}

TEST_F(CsvFileTest, NeverWritesOverTheLoadedLog) {
  // A log named *.csv would be its own CSV file.
  const std::string log = folder_.Path("pass.csv");
  testing::WriteFileBytes(log, "\xC0 the log \xC0");
  Store(1, 7);
  // The derived CSV path equals the log path, so the write is refused and the log's bytes stay as
  // they were.
  const ExportResult result = WriteCsvFile(log, store_, CatalogueCaptions(), '.');
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.statusText, log + " has not been written: it would replace the loaded log");
  EXPECT_EQ(testing::ReadFileBytes(log), "\xC0 the log \xC0");
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"pass.csv"}));
}

}  // namespace
}  // namespace tavin1
