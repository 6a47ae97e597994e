/*
 * Exercises TelemetrySession end to end on in-memory KISS logs, files on disk, single appended
 * frames and piecewise feeds. Log builds logs whose channel 10, written at position 40, counts up
 * from a given number, so Channel10 can tell which frame sits in which slot. The tests show that
 * loads continue after the last stored record, that ResetRecords sets the count to zero without
 * clearing slots, that the receive time carries across loads, feeds and resets, and that the store
 * holds RecordStore::kCapacity records, counting the rest as not stored.
 */
#include "telemetry/telemetry_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>

#include "telemetry/channel_catalogue.h"
#include "tests/support/test_frames.h"

namespace tavin1 {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::KissLog;
using testing::TelemetryFrame;
using testing::TimestampRecord;

const PatternDateTimeFormatter kIso("yyyy-MM-dd HH:mm:ss");

// n telemetry frames whose channel 10 counts from `first`.
Bytes Log(int n, int first, std::string_view receiveTime = "") {
  Bytes out{kKissFend};
  // An empty receiveTime writes no timestamp record at all.
  if (!receiveTime.empty()) AppendTimestampRecord(out, receiveTime);
  for (int k = 0; k < n; ++k) AppendKissFrame(out, BytesOf(TelemetryFrame().Set(40, {static_cast<std::uint8_t>(first + k)})));
  return out;
}

std::uint8_t Channel10(const TelemetrySession& session, int slot) {
  // Slot numbers start at 1; the value is cut to a byte, as Log wrote it.
  return static_cast<std::uint8_t>(session.Store().Slot(slot)->channels[10].Integer());
}

TEST(TelemetrySession, FilesOfOneLoadFollowEachOtherAndResetKeepsSlots) {
  TelemetrySession session(kIso);
  session.LoadKissBytes(Log(5, 100));
  EXPECT_EQ(session.Store().RecordCount(), 5);

  // ResetRecords sets the count to zero, but slots 1-5 keep their frames, so the next load
  // overwrites from slot 1 on.
  session.ResetRecords();
  const LoadReport first = session.LoadKissBytes(Log(2, 1, "2018-03-05 15:10:56"));
  const LoadReport second = session.LoadKissBytes(Log(1, 3));
  EXPECT_EQ(session.Store().RecordCount(), 3);
  EXPECT_EQ(Channel10(session, 1), 1);
  EXPECT_EQ(Channel10(session, 3), 3);
  // Slot 4 still holds the fourth frame of Log(5, 100): 100 + 3 = 103.
  EXPECT_EQ(Channel10(session, 4), 103);  // left from the earlier load
  // The receive time carries over into the next file.
  EXPECT_EQ(session.Store().Slot(3)->receiveTime, "2018-03-05 15:10:56");
  EXPECT_EQ(first.counts.telemetryFrames, 2u);
  EXPECT_EQ(first.counts.timestampRecords, 1u);
  EXPECT_EQ(second.stored, 1u);
  // Only the three frames stored since the reset are in the upload list.
  EXPECT_EQ(session.UploadList().size(), 3u);
}

TEST(TelemetrySession, StopsAtSlot1000AndCountsTheRest) {
  TelemetrySession session(kIso);
  Bytes log = Log(1000, 0);
  TelemetryFrame last;
  // Source call sign ZZZZZZ at positions 9-14, each character shifted left by one as the frame
  // stores it.
  last.Set(9, {'Z' << 1, 'Z' << 1, 'Z' << 1, 'Z' << 1, 'Z' << 1, 'Z' << 1});
  // 100 frames past the first 1000; only the last one carries the ZZZZZZ call sign.
  for (int k = 0; k < 100; ++k) AppendKissFrame(log, k == 99 ? BytesOf(last) : BytesOf(TelemetryFrame()));
  const LoadReport report = session.LoadKissBytes(log);
  EXPECT_EQ(session.Store().RecordCount(), 1000);
  EXPECT_EQ(report.stored, 1000u);
  EXPECT_EQ(report.notStored, 100u);
  EXPECT_EQ(report.counts.telemetryFrames, 1100u);
  // Log(1000, 0) counts from 0, so slot 1000 holds 999 and none of the extra frames replaced it.
  EXPECT_EQ(Channel10(session, 1000), static_cast<std::uint8_t>(999));
  EXPECT_EQ(session.UploadList().size(), 1000u);
  EXPECT_EQ(session.Store().Slot(1001), nullptr);
  // The call signs still follow the last frame decoded.
  ASSERT_TRUE(report.lastCallSigns.has_value());
  EXPECT_EQ(report.lastCallSigns->substr(0, 6), "ZZZZZZ");

  session.ResetRecords();
  // The reset also clears the count of frames that did not fit.
  EXPECT_EQ(session.Store().NotStored(), 0u);
  EXPECT_TRUE(session.UploadList().empty());
}

// Frames one at a time, as a live connection hands them over: each append
// says whether the frame was stored, how many are, and whose it was.
TEST(TelemetrySession, AppendsFramesOneAtATime) {
  TelemetrySession session(kIso);
  // Fills all but the last slot, so the next append lands exactly at capacity.
  session.LoadKissBytes(Log(RecordStore::kCapacity - 1, 0));
  FrameBuffer frame;
  const Bytes bytes = BytesOf(TelemetryFrame().Set(9, {'Q' << 1, 'Z' << 1, '0' << 1, 'Q' << 1, 'Z' << 1, ' ' << 1}).Set(40, {77}));
  // The frame's 149 bytes go from index 1 on, as FrameBuffer holds them.
  std::copy(bytes.begin(), bytes.end(), frame.bytes.begin() + 1);

  const FrameAppend last = session.AppendFrame(frame, "2018-03-05 15:10:56");
  EXPECT_TRUE(last.stored);
  EXPECT_EQ(last.recordCount, RecordStore::kCapacity);
  // Source "QZ0QZ " comes first, then " -> ".
  EXPECT_EQ(last.callSigns.Text().substr(0, 10), "QZ0QZ  -> ");
  EXPECT_EQ(Channel10(session, RecordStore::kCapacity), 77);
  EXPECT_EQ(session.Store().Slot(RecordStore::kCapacity)->receiveTime, "2018-03-05 15:10:56");
  EXPECT_EQ(session.UploadList().size(), std::size_t{RecordStore::kCapacity});

  // With the store full the same frame is not stored: the count stays at capacity and NotStored
  // becomes 1.
  const FrameAppend beyond = session.AppendFrame(frame, "2018-03-05 15:11:56");
  EXPECT_FALSE(beyond.stored);
  EXPECT_EQ(beyond.recordCount, RecordStore::kCapacity);
  EXPECT_EQ(beyond.callSigns.Text(), last.callSigns.Text());
  EXPECT_EQ(session.Store().NotStored(), 1u);
  EXPECT_EQ(session.UploadList().size(), std::size_t{RecordStore::kCapacity});
}

// A log fed in pieces as it arrives goes through the same reader as files:
// the receive time comes in from the log before and goes on into the next.
TEST(TelemetrySession, FedLogCarriesStateLikeAFile) {
  TelemetrySession session(kIso);
  session.LoadKissBytes(Log(1, 1, "2018-03-05 15:10:56"));
  const Bytes pass = Log(2, 2, "2018-03-06 09:00:00");
  // BeginFeed, the Feed calls and EndFeed bracket one piecewise log.
  session.BeginFeed();
  // Cut inside the first frame: a piece that completes none says so.
  const std::size_t cut = 60;
  EXPECT_FALSE(session.Feed(std::span(pass).first(cut)).has_value());
  const std::optional<FrameAppend> last = session.Feed(std::span(pass).subspan(cut));
  session.EndFeed();
  ASSERT_TRUE(last.has_value());
  // One record from the earlier load plus the two in the feed.
  EXPECT_EQ(last->recordCount, 3);
  // The second fed frame counts from 2, so 2 + 1 = 3.
  EXPECT_EQ(Channel10(session, 3), 3);
  EXPECT_EQ(session.Store().Slot(2)->receiveTime, "2018-03-06 09:00:00");

  session.ResetRecords();
  session.LoadKissBytes(Log(1, 9));
  // The receive time set by the feed survives ResetRecords and goes on to a log that has no
  // timestamp record.
  EXPECT_EQ(session.Store().Slot(1)->receiveTime, "2018-03-06 09:00:00");
}

TEST(TelemetrySession, UploadListHoldsTheHexOfStoredFrames) {
  TelemetrySession session(kIso);
  // 0xC0 at position 2 must be escaped by the framing and come back whole; the two-byte frame is
  // not a telemetry frame and adds nothing to the list.
  session.LoadKissBytes(KissLog({BytesOf(TelemetryFrame().Set(2, {0xC0, 0x0A}).Set(149, {0xFF})), Bytes{1, 2}}));
  ASSERT_EQ(session.UploadList().size(), 1u);
  const std::string& hex = session.UploadList()[0];
  // Each of positions 2 to 149 gives two hex digits and a space, 148 x 3 characters, so the text
  // starts with the byte at position 2.
  EXPECT_EQ(hex.size(), 148u * 3);
  EXPECT_EQ(hex.substr(0, 9), "C0 0A 00 ");
  EXPECT_EQ(hex.substr(hex.size() - 3), "FF ");
}

TEST(TelemetrySession, UnreadableLogsReportWhy) {
  TelemetrySession session(kIso);
  session.LoadKissBytes(Log(2, 7));

  const auto dir = std::filesystem::temp_directory_path();
  const LoadReport missing = session.LoadKissLog((dir / "no-such-log.kss").string());
  EXPECT_FALSE(missing.readable);
  EXPECT_EQ(missing.error, "No such file or directory");
  const LoadReport directory = session.LoadKissLog(dir.string());
  EXPECT_FALSE(directory.readable);
  EXPECT_EQ(directory.error, "Is a directory");
  EXPECT_FALSE(directory.lastCallSigns.has_value());
  // The failed loads leave the two earlier records untouched.
  EXPECT_EQ(session.Store().RecordCount(), 2);
}

TEST(TelemetrySession, LoadsAFileFromDisk) {
  const auto path = std::filesystem::temp_directory_path() / "tavin1-session-test.kss";
  const Bytes log = Log(3, 40, "2018-03-05 15:10:56");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
  }
  TelemetrySession session(kIso);
  const LoadReport report = session.LoadKissLog(path.string());
  std::filesystem::remove(path);
  EXPECT_TRUE(report.readable);
  EXPECT_EQ(report.bytesRead, log.size());
  EXPECT_EQ(report.stored, 3u);
  // Log(3, 40) counts 40, 41, 42.
  EXPECT_EQ(Channel10(session, 3), 42);
}

TEST(TelemetrySession, ReadingAskedToStopEndsAfterTheBlock) {
  // About 1.7 MiB: two blocks of reading.
  const auto path = std::filesystem::temp_directory_path() / "tavin1-session-stop-test.kss";
  const Bytes log = Log(11000, 0, "2018-03-05 15:10:56");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
  }
  TelemetrySession session(kIso);
  int asked = 0;
  // The callback is asked once, after the first block, and its false ends the read there.
  const LoadReport stopped = session.LoadKissLog(path.string(), [&asked] { return ++asked < 1; });
  session.ResetRecords();
  // A callback that always says true lets the whole file be read.
  const LoadReport whole = session.LoadKissLog(path.string(), [] { return true; });
  std::filesystem::remove(path);

  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.readable);
  EXPECT_LT(stopped.bytesRead, log.size());
  EXPECT_GT(stopped.counts.telemetryFrames, 0u);
  EXPECT_LT(stopped.counts.telemetryFrames, 11000u);
  EXPECT_FALSE(whole.stopped);
  EXPECT_EQ(whole.bytesRead, log.size());
  EXPECT_EQ(whole.counts.telemetryFrames, 11000u);
}

struct RecordingControls : ChannelControls {
  // Captions start as Option1, so a caption the catalogue does not write stays Option1.
  std::vector<std::string> captions = std::vector<std::string>(kChannelCount, "Option1");
  std::vector<std::string> units = std::vector<std::string>(kChannelCount);
  void SetChannelCaption(int channel, std::string_view caption) override { captions[static_cast<std::size_t>(channel)] = caption; }
  void SetChannelUnit(int channel, std::string_view unit) override { units[static_cast<std::size_t>(channel)] = unit; }
};

TEST(ChannelCatalogue, InitWritesCaptionsAndUnitsAndResetsTheCount) {
  TelemetrySession session(kIso);
  session.LoadKissBytes(Log(2, 0));
  RecordingControls controls;
  InitChannelCatalogue(session.Store(), &controls);
  // InitChannelCatalogue sets the store's record count back to zero as well as writing captions
  // and units.
  EXPECT_EQ(session.Store().RecordCount(), 0);
  EXPECT_EQ(controls.captions[0], "Load Average");
  EXPECT_EQ(controls.captions[35], "Panel +Y Cur");
  EXPECT_EQ(controls.captions[49], "Livelyhood Reg");
  EXPECT_EQ(controls.captions[67], "ST200 Volt");
  EXPECT_EQ(std::count(controls.captions.begin(), controls.captions.end(), "Heartbeat"), 3);
  std::set<std::string> distinct(controls.captions.begin(), controls.captions.end());
  // Repeated captions such as the three Heartbeat entries make the distinct count lower than the
  // channel count.
  EXPECT_EQ(distinct.size(), 61u);
  EXPECT_EQ(std::count_if(controls.units.begin(), controls.units.end(), [](auto& u) { return !u.empty(); }), 42);
  EXPECT_EQ(controls.units[25], "C");
  EXPECT_EQ(controls.units[44], "dBm");
  EXPECT_EQ(controls.units[50], "");
}

}  // namespace
}  // namespace tavin1
