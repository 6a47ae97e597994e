#pragma once

// History queries for the history window: channel values over a time range
// reduced to what a chart of so many pixel columns can show, the frame
// nearest a time, and the passes.
//
// Design: the archive keeps frames in blocks of a few hundred in receive-time
// order with each block's time range indexed, and a frame's bytes stored so
// that one channel's bytes lie together; a range is a few thousand rows for
// a million frames, and only the channels' bytes are read. The first query
// for a set of channels reads its range into memory (times and values, 8
// bytes each per channel); later queries inside that range (zoom, pan,
// resize) reduce from memory, and one that reaches outside reads only the
// part not yet held. What is held is dropped when the archive changes (this
// connection's writes or another's commit).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "telemetry/channel_value.h"

namespace tavin1 {

// The frames of one pixel column: none (a gap stays a gap), or the least and
// the greatest value among them.
struct MinMaxColumn {
  std::uint32_t frames = 0;
  double min = 0;
  double max = 0;

  bool Empty() const { return frames == 0; }
};

struct ChannelColumns {
  int channel = 0;
  std::vector<MinMaxColumn> columns;
};

// A frame as the hover and the double-click need it.
struct HistoryFrame {
  std::int64_t received = 0;  // UTC seconds
  std::string receiveText;    // as its source holds it
  ChannelValue value;         // the channel asked for, bit-exact the decoder's
  SourceRef source;           // where its earliest receive time came from
  std::uint64_t position = 0; // its number among that source's telemetry frames, from 1
  std::uint64_t sources = 0;  // how many sources gave it
};

class ArchiveHistory {
 public:
  static constexpr std::size_t kMaxChannels = 4;
  // Ranges longer than this are read in two halves at once.
  static constexpr std::int64_t kSplitReadSeconds = 30 * 86400;

  explicit ArchiveHistory(Archive& archive) : archive_(archive) {}

  // Columns for 1 to kMaxChannels channels over [from, to): column i holds
  // the frames received in [from + i * (to - from) / columns, from + (i + 1)
  // * (to - from) / columns). False on failure (Archive::Error()) or bad
  // arguments.
  bool Columns(std::span<const int> channels, std::int64_t from, std::int64_t to, int columns,
               std::vector<ChannelColumns>& out);

  // The timed frame whose receive time is nearest `time` (the earlier one on
  // a tie); nullopt with an empty Archive::Error() when there is none.
  std::optional<HistoryFrame> Nearest(int channel, std::int64_t time);

  // Earliest and latest receive time; nullopt when there is no timed frame.
  std::optional<std::pair<std::int64_t, std::int64_t>> Extent();

  // Drops what is held in memory.
  void Forget();

 private:
  bool Stale();
  void Load(std::int64_t from, std::int64_t to, std::vector<std::int64_t>& times,
            std::vector<std::vector<double>>& values);
  void Ensure(std::span<const int> channels, std::int64_t from, std::int64_t to);

  Archive& archive_;
  bool held_ = false;
  std::int64_t heldFrom_ = 0;
  std::int64_t heldTo_ = 0;
  std::vector<int> channels_;
  std::vector<std::int64_t> times_;
  std::vector<std::vector<double>> values_;  // per channel of channels_, beside times_
  std::int64_t dataVersion_ = -1;
  std::uint64_t localCommits_ = 0;
};

}  // namespace tavin1
