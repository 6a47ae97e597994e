#include "export/csv_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "export/csv_writer.h"
#include "ingest/kiss_log_file.h"
#include "telemetry/frame_decoder.h"
#include "tools/log_generator.h"

namespace tavin1 {
namespace {

class RecordingWriter final : public CsvBlockWriter {
 public:
  explicit RecordingWriter(std::size_t acceptBlocks = SIZE_MAX) : acceptBlocks_(acceptBlocks) {}
  bool WriteBlock(std::string_view block) override {
    if (blocks_ == acceptBlocks_) return false;
    ++blocks_;
    largest_ = std::max(largest_, block.size());
    text_ += block;
    return true;
  }
  std::size_t blocks_ = 0;
  std::size_t largest_ = 0;
  std::string text_;

 private:
  std::size_t acceptBlocks_;
};

class CsvBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogGeneratorOptions options;
    options.telemetryFrames = 2000;
    const std::vector<std::uint8_t> bytes = GenerateKissLog(options);
    log_ = (std::filesystem::temp_directory_path() / ("tavin1-batch-" + std::to_string(::getpid()) + ".kss")).string();
    std::ofstream(log_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override { std::filesystem::remove(log_); }

  std::string log_;
};

TEST_F(CsvBatchTest, HandsOnBlocksOfBoundedSize) {
  CsvBatchOptions options;
  options.blockSize = 64 * 1024;
  RecordingWriter writer;
  const std::vector<std::string> logs{log_, log_};
  const CsvBatchResult result = WriteLogsAsCsv(logs, options, writer);
  EXPECT_EQ(result.frames, 4000u);
  EXPECT_FALSE(result.writeFailed);
  EXPECT_TRUE(result.AllReadable());
  ASSERT_EQ(result.logs.size(), 2u);
  EXPECT_EQ(result.logs[1].counts.telemetryFrames, 2000u);
  // However long the logs, no block outgrows the block size by more than a line.
  EXPECT_GT(writer.blocks_, 10u);
  EXPECT_LT(writer.largest_, options.blockSize + 1024);
  EXPECT_EQ(std::count(writer.text_.begin(), writer.text_.end(), '\n'), 4001);
}

TEST_F(CsvBatchTest, StopsAtTheFirstRefusedBlock) {
  CsvBatchOptions options;
  options.blockSize = 64 * 1024;
  RecordingWriter writer(2);
  const std::vector<std::string> logs{log_, log_, log_};
  const CsvBatchResult result = WriteLogsAsCsv(logs, options, writer);
  EXPECT_TRUE(result.writeFailed);
  EXPECT_EQ(result.logs.size(), 1u);  // the later logs are not read
  EXPECT_EQ(writer.blocks_, 2u);
}

using Bytes = std::vector<std::uint8_t>;

// Bytes that KISS escaping and the two-pass unescape care about, often.
std::uint8_t TrickyByte(std::mt19937& random) {
  static constexpr std::uint8_t kSpecial[] = {kKissFend, kKissFesc, kKissTfend, kKissTfesc, kKissTimestampCommand};
  const std::uint32_t pick = random() % 16;
  return pick < std::size(kSpecial) ? kSpecial[pick] : static_cast<std::uint8_t>(random());
}

// A log where the state a frame is read with depends on much that came
// before: telemetry frames full of escaped bytes, timestamp records of every
// length up to 24 (the short ones take stale buffer bytes), longer frames
// that leave stale bytes up to position 512, raw DB sequences left open at
// the end of a piece (DB DD DC is one C0), and empty pieces.
Bytes TrickyLog(std::uint32_t seed, int pieces) {
  std::mt19937 random(seed);
  // It opens with what only the carry decides: a frame before any timestamp
  // record, and a record too short to set the whole receive time.
  Bytes log{kKissFend};
  const TelemetryFrameBuilder nominal = NominalTelemetryFrame();
  AppendKissFrame(log, nominal.Span());
  AppendKissFrame(log, Bytes{kKissTimestampCommand, '2', '0', '2', '1'});
  AppendKissFrame(log, nominal.Span());
  for (int i = 0; i < pieces; ++i) {
    Bytes piece;
    switch (random() % 8) {
      case 0:
      case 1:
      case 2:
      case 3: {  // telemetry, escaped as a writer does
        piece.resize(kTelemetryFrameSize);
        for (std::uint8_t& byte : piece) byte = TrickyByte(random);
        piece[0] = 0;
        AppendKissFrame(log, piece);
        continue;
      }
      case 4: {  // a timestamp record, often short
        piece.push_back(kKissTimestampCommand);
        const std::uint32_t length = random() % 25;
        for (std::uint32_t k = 0; k < length; ++k) piece.push_back(static_cast<std::uint8_t>('0' + random() % 10));
        AppendKissFrame(log, piece);
        continue;
      }
      case 5:  // stale bytes beyond position 149
        piece.resize(150 + random() % 450);
        for (std::uint8_t& byte : piece) byte = TrickyByte(random);
        AppendKissFrame(log, piece);
        continue;
      case 6:  // raw, unescaped bytes: open escapes and near-telemetry lengths
        piece.resize(146 + random() % 8);
        for (std::uint8_t& byte : piece) {
          byte = TrickyByte(random);
          if (byte == kKissFend) byte = kKissFesc;
        }
        piece.back() = kKissFesc;
        log.insert(log.end(), piece.begin(), piece.end());
        log.push_back(kKissFend);
        continue;
      default:
        log.push_back(kKissFend);
    }
  }
  return log;
}

// The CSV as a plain sequential read makes it: each frame decoded and its
// line written the moment the reader hands it on.
class SequentialCsv final : public KissFrameHandler {
 public:
  explicit SequentialCsv(char separator) : separator_(separator) { AppendCsvHeader(text, CatalogueCaptions()); }
  void OnTelemetryFrame(const KissLogReader& reader) override {
    DecodeTelemetryChannels(reader.Frame(), reader.CurrentReceiveTime(), record_);
    AppendCsvRecordLine(text, record_, separator_);
  }
  std::string text;

 private:
  char separator_;
  TelemetryRecord record_;
};

struct PipelineCase {
  const char* name;
  std::size_t blockSize;
  unsigned workers;
};

void PrintTo(const PipelineCase& c, std::ostream* out) { *out << c.name; }

class CsvPipelineTest : public ::testing::TestWithParam<PipelineCase> {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("tavin1-pipeline-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string WriteLog(const std::string& name, const Bytes& bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::filesystem::path folder_;
};

TEST_P(CsvPipelineTest, SameBytesAsASequentialRead) {
  const std::vector<Bytes> logBytes{TrickyLog(7, 3000), TrickyLog(8, 40), TrickyLog(9, 2500)};
  std::vector<std::string> logs;
  for (std::size_t i = 0; i < logBytes.size(); ++i) logs.push_back(WriteLog("log" + std::to_string(i), logBytes[i]));

  // A fresh reader, and one carrying stale bytes and a receive time from an
  // earlier read, as the window's does.
  KissReaderCarry used;
  used.frame.bytes.fill('7');
  used.receiveTime = "2019-12-31 23:59:59";
  for (const KissReaderCarry& carry : {KissReaderCarry{}, used}) {
    SequentialCsv expected(',');
    KissLogReader reader(false);
    reader.SetCarry(carry);
    std::uint64_t frames = 0;
    for (const Bytes& log : logBytes) frames += ReadKissLogBytes(log, reader, expected).counts.telemetryFrames;
    ASSERT_GT(frames, 1000u);

    CsvBatchOptions options;
    options.decimalSeparator = ',';
    options.blockSize = GetParam().blockSize;
    options.workers = GetParam().workers;
    options.carryIn = carry;
    RecordingWriter writer;
    const CsvBatchResult result = WriteLogsAsCsv(logs, options, writer);
    EXPECT_EQ(result.frames, frames);
    EXPECT_FALSE(result.writeFailed);
    // Compared whole, a mismatch would print two 1 MB texts.
    ASSERT_EQ(writer.text_.size(), expected.text.size());
    EXPECT_TRUE(writer.text_ == expected.text);
  }
}

// The window's status line counts the frames written, in words that fit.
TEST_F(CsvPipelineTest, CsvFileStatusCountsTheFrames) {
  struct Case {
    std::uint64_t frames;
    const char* suffix;
  };
  for (const Case& c : {Case{0, " (0 frames)"}, Case{1, " (1 frame)"}, Case{1500, " (1500 frames)"}}) {
    LogGeneratorOptions generator;
    generator.telemetryFrames = c.frames;
    const std::vector<std::string> logs{WriteLog("pass.kss", GenerateKissLog(generator))};
    const std::string target = (folder_ / "pass.csv").string();
    const ExportResult result = WriteLogsToCsvFile(target, logs, CsvBatchOptions{});
    EXPECT_EQ(result.statusText, target + " has been written" + c.suffix);
    EXPECT_TRUE(result.ok);
  }
}

INSTANTIATE_TEST_SUITE_P(BlocksAndWorkers, CsvPipelineTest,
                         ::testing::Values(PipelineCase{"OneFramePerBlockOneWorker", 1, 1},
                                           PipelineCase{"OneFramePerBlockThreeWorkers", 1, 3},
                                           PipelineCase{"ThreeFramesPerBlockTwoWorkers", 3600, 2},
                                           PipelineCase{"SmallBlocksPerCore", 64 * 1024, 0},
                                           PipelineCase{"DefaultBlocksEightWorkers", std::size_t{1} << 20, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavin1
