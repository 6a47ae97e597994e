/*
 * Tests WriteLogsAsCsv, which reads a list of log files and hands their CSV text to a
 * CsvBlockWriter one block at a time. The fixture writes a generated KISS log with 2000 telemetry
 * frames to a temporary file for each test and removes it afterwards. RecordingWriter keeps the
 * block count, the largest block and the joined text, and can refuse blocks after a set number.
 * One test checks block sizes and line counts over two logs; the other checks that a refused block
 * ends the run.
 */
#include "cli/csv_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/log_generator.h"

namespace tavin1 {
namespace {

class RecordingWriter final : public CsvBlockWriter {
 public:
  // The default SIZE_MAX means the writer never refuses; with 2, the third call is refused.
  explicit RecordingWriter(std::size_t acceptBlocks = SIZE_MAX) : acceptBlocks_(acceptBlocks) {}
  bool WriteBlock(std::string_view block) override {
    // The check comes before the increment, so a refused block is neither counted nor recorded,
    // and blocks_ stays at acceptBlocks_.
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
    // The process id in the name keeps test processes running at the same time from sharing one
    // log file.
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
  // The same 2000-frame log is named twice, so 2 × 2000 frames are decoded.
  EXPECT_EQ(result.frames, 4000u);
  EXPECT_FALSE(result.writeFailed);
  EXPECT_TRUE(result.AllReadable());
  ASSERT_EQ(result.logs.size(), 2u);
  EXPECT_EQ(result.logs[1].counts.telemetryFrames, 2000u);
  // However long the logs, no block outgrows the block size by more than a line.
  EXPECT_GT(writer.blocks_, 10u);
  EXPECT_LT(writer.largest_, options.blockSize + 1024);
  // 4001 is one header line plus one line for each of the 4000 frames.
  EXPECT_EQ(std::count(writer.text_.begin(), writer.text_.end(), '\n'), 4001);
}

TEST_F(CsvBatchTest, StopsAtTheFirstRefusedBlock) {
  CsvBatchOptions options;
  options.blockSize = 64 * 1024;
  RecordingWriter writer(2);
  const std::vector<std::string> logs{log_, log_, log_};
  const CsvBatchResult result = WriteLogsAsCsv(logs, options, writer);
  EXPECT_TRUE(result.writeFailed);
  // Each log yields more than five 64 KiB blocks, since two logs gave over ten, so the third block
  // is refused while the first log is still being written.
  EXPECT_EQ(result.logs.size(), 1u);  // the later logs are not read
  EXPECT_EQ(writer.blocks_, 2u);
}

}  // namespace
}  // namespace tavin1
