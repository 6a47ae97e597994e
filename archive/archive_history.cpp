/*
 * Answers the history window's queries from the archive's blocks table. Columns checks its
 * arguments and calls Ensure. Ensure either reloads [from, to) from scratch or extends the held
 * times_ and values_ before or after, and Load does the reading through ReadRange, splitting a
 * long range over two threads. Columns then sorts the held frames into pixel columns. A reload
 * happens when Stale reports a change, when nothing is held, or when a channel is not held.
 * Nearest searches the blocks on both sides of a time and keeps the closer frame, and Extent gives
 * the overall time range.
 */
#include "archive/archive_history.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <tuple>
#include <thread>

#include "archive/frame_blocks.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/record_store.h"

namespace tavin1 {

// Only the held data is dropped: dataVersion_ and localCommits_ stay, so the next Stale still
// compares against the last versions seen. Clearing held_ makes the next Ensure reload.
void ArchiveHistory::Forget() {
  held_ = false;
  channels_.clear();
  times_.clear();
  values_.clear();
}

// The data version changes when another connection commits, and LocalCommits counts this
// connection's own writes. A missing row reads as -1. Both values are recorded on every call, so a
// second call with no change in between returns false.
bool ArchiveHistory::Stale() {
  Statement version(archive_.Db().Handle(), "PRAGMA data_version");
  const std::int64_t dataVersion = version.Step() ? version.Int(0) : -1;
  const bool stale = dataVersion != dataVersion_ || archive_.LocalCommits() != localCommits_;
  dataVersion_ = dataVersion;
  localCommits_ = archive_.LocalCommits();
  return stale;
}

namespace {

// The frames of [from, to): times, and per channel the values beside them.
// Of a block's frames only the bytes of the channels' fields are read (they
// lie together, see frame_blocks.h), and each value is the decoder's own
// reading of those bytes.
void ReadRange(Connection& db, std::span<const int> channels, std::int64_t from, std::int64_t to,
               std::vector<std::int64_t>& times, std::vector<std::vector<double>>& values) {
  // A block overlaps [from, to) when its last time is at or after from and its first time is
  // before to.
  Statement rows(db.Handle(), "SELECT id, count, times FROM blocks WHERE last >= ?1 AND first < ?2 ORDER BY first");
  rows.Bind(1, from).Bind(2, to);
  BlobReader frames(db.Handle(), "blocks", "frames");
  values.assign(channels.size(), {});
  // start marks where this call's times begin in the output.
  const std::size_t start = times.size();
  FrameBuffer buffer{};
  std::vector<std::uint8_t> fields;
  while (rows.Step()) {
    std::int64_t signedCount = 0;
    const std::span<const std::uint8_t> blockTimes = BlockTimes(rows, 1, signedCount);
    const auto count = static_cast<std::size_t>(signedCount);
    // These scans treat a block's times as ascending. For times 10, 20, 30 and [15, 30), first is
    // 1 and end is 2.
    std::size_t first = 0;
    while (first < count && TimeAt(blockTimes, first) < from) ++first;
    std::size_t end = first;
    while (end < count && TimeAt(blockTimes, end) < to) ++end;
    if (first == end) continue;
    for (std::size_t i = first; i < end; ++i) times.push_back(TimeAt(blockTimes, i));
    // The frames blob must be exactly count frames long. Any other size is reported as corruption,
    // not read.
    if (frames.Open(rows.Int(0)) != kArchiveFrameLength * count) {
      throw ArchiveError(SQLITE_CORRUPT, "a block of frames is damaged");
    }
    for (std::size_t k = 0; k < channels.size(); ++k) {
      const ChannelFieldShape shape = ChannelFieldShapeOf(channels[k]);
      const auto width = static_cast<std::size_t>(shape.width);
      fields.resize(width * count);
      // Fields are stored column by column, and stored frames lack buffer byte 0, hence position -
      // 1. With count 300, width 2 and position 5, 600 bytes are read from offset 1200, and frame
      // 7's bytes are fields[7] and fields[307].
      frames.Read(static_cast<std::size_t>(shape.position - 1) * count, fields);
      std::vector<double>& out = values[k];
      for (std::size_t i = first; i < end; ++i) {
        // The field's bytes go back to their place in a whole-frame buffer, so the decoder reads
        // them exactly as it would read a full frame.
        for (std::size_t b = 0; b < width; ++b) buffer.bytes[static_cast<std::size_t>(shape.position) + b] = fields[b * count + i];
        out.push_back(ChannelValueOfField(channels[k], ReadChannelField(buffer, channels[k])).Number());
      }
    }
  }
  // Blocks of overlapping times (frames imported out of order) come apart;
  // the columns need the times in order.
  if (std::is_sorted(times.begin() + static_cast<std::ptrdiff_t>(start), times.end())) return;
  // The permutation is applied to times and to every channel alike, so values stay beside their
  // times. stable_sort keeps block order among equal times.
  std::vector<std::size_t> order(times.size() - start);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[start + a] < times[start + b]; });
  std::vector<std::int64_t> sortedTimes(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) sortedTimes[i] = times[start + order[i]];
  std::copy(sortedTimes.begin(), sortedTimes.end(), times.begin() + static_cast<std::ptrdiff_t>(start));
  for (std::vector<double>& channel : values) {
    std::vector<double> sorted(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = channel[order[i]];
    channel = std::move(sorted);
  }
}

}  // namespace

void ArchiveHistory::Load(std::int64_t from, std::int64_t to, std::vector<std::int64_t>& times,
                          std::vector<std::vector<double>>& values) {
  // SQLite's cost is per row, so a long range is read in two halves at once,
  // the later one on a connection of its own: the first draw over a mission
  // of frames takes half as long on two cores.
  std::optional<std::pair<std::int64_t, std::int64_t>> extent;
  // Extent is only queried for spans over kSplitReadSeconds. If it fails or the archive is empty,
  // the whole range is read in one pass.
  if (to - from > kSplitReadSeconds) extent = Extent();
  const std::int64_t low = extent ? std::max(from, extent->first) : from;
  // Clamping to the held data keeps the halves balanced. The +1 turns the inclusive latest time
  // into an exclusive end.
  const std::int64_t high = extent ? std::min(to, extent->second + 1) : to;
  if (!extent || high - low <= kSplitReadSeconds) {
    ReadRange(archive_.Db(), channels_, from, to, times, values);
    return;
  }
  // The halves [from, middle) and [middle, to) are disjoint and each comes back sorted, so
  // appending the later one keeps times in order.
  const std::int64_t middle = low + (high - low) / 2;
  std::vector<std::int64_t> laterTimes;
  std::vector<std::vector<double>> laterValues;
  std::exception_ptr laterError;
  std::thread later([&] {
    try {
      // The later half opens its own reader connection instead of sharing archive_.Db() with this
      // thread.
      Connection reader = archive_.OpenReader();
      ReadRange(reader, channels_, middle, to, laterTimes, laterValues);
    } catch (...) {
      laterError = std::current_exception();
    }
  });
  try {
    ReadRange(archive_.Db(), channels_, from, middle, times, values);
  } catch (...) {
    // The thread must be joined before rethrowing: it captures these locals by reference, and
    // destroying a joinable std::thread terminates.
    later.join();
    throw;
  }
  later.join();
  // The later half's failure surfaces only after the earlier half has succeeded.
  if (laterError) std::rethrow_exception(laterError);
  times.insert(times.end(), laterTimes.begin(), laterTimes.end());
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i].insert(values[i].end(), laterValues[i].begin(), laterValues[i].end());
  }
}

void ArchiveHistory::Ensure(std::span<const int> channels, std::int64_t from, std::int64_t to) {
  // True when every requested channel is already held. The held set may be larger than the
  // request.
  const bool sameChannels = std::all_of(channels.begin(), channels.end(), [&](int channel) {
    return std::find(channels_.begin(), channels_.end(), channel) != channels_.end();
  });
  // Stale comes first so it runs on every call and keeps its recorded versions current.
  if (Stale() || !held_ || !sameChannels) {
    Forget();
    channels_.assign(channels.begin(), channels.end());
    Load(from, to, times_, values_);
    held_ = true;
    heldFrom_ = from;
    heldTo_ = to;
    return;
  }
  // Only the part not held yet is read, before or after what is.
  auto extend = [&](std::int64_t a, std::int64_t b, bool before) {
    std::vector<std::int64_t> times;
    std::vector<std::vector<double>> values;
    Load(a, b, times, values);
    times_.insert(before ? times_.begin() : times_.end(), times.begin(), times.end());
    for (std::size_t i = 0; i < values_.size(); ++i) {
      values_[i].insert(before ? values_[i].begin() : values_[i].end(), values[i].begin(), values[i].end());
    }
  };
  // Both extensions can happen in one call when the request widens on both sides.
  if (from < heldFrom_) {
    extend(from, heldFrom_, true);
    heldFrom_ = from;
  }
  if (to > heldTo_) {
    extend(heldTo_, to, false);
    heldTo_ = to;
  }
}

bool ArchiveHistory::Columns(std::span<const int> channels, std::int64_t from, std::int64_t to, int columns,
                             std::vector<ChannelColumns>& out) {
  out.clear();
  // The channel count must be 1 to kMaxChannels, each channel must be in [0, kChannelCount), and
  // there must be at least one column and a non-empty range.
  if (channels.empty() || channels.size() > kMaxChannels || columns < 1 || to <= from ||
      std::any_of(channels.begin(), channels.end(), [](int c) { return c < 0 || c >= kChannelCount; })) {
    return false;
  }
  try {
    Ensure(channels, from, to);
  } catch (const std::exception& error) {
    // Any failure in Ensure drops everything held, so the next call starts from a full reload.
    Forget();
    return archive_.Fail(error);
  }
  // The held range may be wider than the request. These binary searches find the frames in [from,
  // to).
  const auto first = static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), from) - times_.begin());
  const auto last = static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), to) - times_.begin());
  // 128-bit arithmetic keeps offset * columns from overflowing for any int64 span.
  const auto span = static_cast<unsigned __int128>(to - from);
  for (const int channel : channels) {
    // The channel is always found, because Ensure leaves every requested channel held.
    const std::size_t held = static_cast<std::size_t>(std::find(channels_.begin(), channels_.end(), channel) - channels_.begin());
    const std::vector<double>& values = values_[held];
    ChannelColumns result{channel, std::vector<MinMaxColumn>(static_cast<std::size_t>(columns))};
    for (std::size_t i = first; i < last; ++i) {
      // Exact integer placement: the same frame always falls in the same column.
      const auto offset = static_cast<unsigned __int128>(times_[i] - from);
      // With from 0, to 1000 and 3 columns, time 333 gives 999 / 1000 = 0, 334 gives 1002 / 1000 =
      // 1, and 999 gives 2. Since offset < span, the column is always below columns.
      const auto column = static_cast<std::size_t>(offset * static_cast<unsigned>(columns) / span);
      MinMaxColumn& cell = result.columns[column];
      const double value = values[i];
      // The first frame of a cell sets both min and max; later frames widen them.
      if (cell.frames++ == 0) {
        cell.min = cell.max = value;
      } else {
        cell.min = std::min(cell.min, value);
        cell.max = std::max(cell.max, value);
      }
    }
    out.push_back(std::move(result));
  }
  return true;
}

namespace {

// A chosen frame together with the receive time and seq it was ranked by.
struct Candidate {
  std::int64_t received = 0;
  std::int64_t seq = 0;
  StoredFrame frame;
};

// The frame of the blocks `sql` selects (bound to `time` and `bound`) that
// `better` prefers.
template <typename Better>
std::optional<Candidate> BestOf(sqlite3* db, const char* sql, std::int64_t time, std::int64_t bound, Better better) {
  Statement blocks(db, sql);
  blocks.Bind(1, time).Bind(2, bound);
  std::optional<Candidate> best;
  while (blocks.Step()) {
    // better sees each decoded frame against the best so far, and a preferred frame replaces it.
    for (StoredFrame& frame : DecodeBlock(blocks, 0, true)) {
      if (better(frame, best)) best = Candidate{*frame.received, frame.seq, std::move(frame)};
    }
  }
  return best;
}

}  // namespace

std::optional<HistoryFrame> ArchiveHistory::Nearest(int channel, std::int64_t time) {
  if (channel < 0 || channel >= kChannelCount) return std::nullopt;
  try {
    sqlite3* db = archive_.Db().Handle();
    // The first frame at or after `time` lies in a block reaching `time`
    // that starts no later than the first block starting at or after it;
    // the last one before `time` likewise.
    std::int64_t afterBound = std::numeric_limits<std::int64_t>::max();
    // If no block lies wholly on a side, the bound stays at the int64 extreme and every block
    // reaching time is searched on that side.
    std::int64_t beforeBound = std::numeric_limits<std::int64_t>::min();
    {
      Statement bounds(db, "SELECT (SELECT min(first) FROM blocks WHERE first >= ?1), "
                           "(SELECT max(last) FROM blocks WHERE last < ?1)");
      bounds.Bind(1, time);
      if (bounds.Step()) {
        if (!bounds.IsNull(0)) afterBound = bounds.Int(0);
        if (!bounds.IsNull(1)) beforeBound = bounds.Int(1);
      }
    }
    constexpr const char* kColumns = "count, times, keys, frames, origins, texts";
    const std::optional<Candidate> after = BestOf(
        db, (std::string("SELECT ") + kColumns + " FROM blocks WHERE last >= ?1 AND first <= ?2").c_str(), time,
        afterBound, [&](const StoredFrame& f, const std::optional<Candidate>& best) {
          // Among frames at or after time, the earliest receive time wins, then the lowest seq.
          return *f.received >= time && (!best || std::tie(*f.received, f.seq) < std::tie(best->received, best->seq));
        });
    const std::optional<Candidate> before = BestOf(
        db, (std::string("SELECT ") + kColumns + " FROM blocks WHERE first < ?1 AND last >= ?2").c_str(), time,
        beforeBound, [&](const StoredFrame& f, const std::optional<Candidate>& best) {
          // Among frames before time, the latest receive time wins, then the lowest seq.
          return *f.received < time &&
                 (!best || *f.received > best->received || (*f.received == best->received && f.seq < best->seq));
        });
    const Candidate* best = before ? &*before : nullptr;
    // The later frame is taken only when strictly closer. For time 100 with frames at 97 and 103,
    // 3 < 3 fails and the earlier one is returned.
    if (after && (!best || after->received - time < time - best->received)) best = &*after;
    if (best == nullptr) return std::nullopt;

    // The source row of the chosen frame, plus one for every frame_sources row of its key. A
    // missing source row yields nullopt.
    Statement origin(db,
                     "SELECT kind, name, station, 1 + (SELECT count(*) FROM frame_sources WHERE frame = ?2) "
                     "FROM sources WHERE id = ?1");
    origin.Bind(1, best->frame.source).Bind(2, best->frame.key);
    if (!origin.Step()) return std::nullopt;
    HistoryFrame result;
    result.received = best->received;
    result.receiveText = best->frame.receiveText;
    FrameBuffer buffer{};
    // Stored frames lack buffer byte 0, so they are copied in from index 1, as ReadRange assumes.
    std::copy(best->frame.bytes.begin(), best->frame.bytes.end(), buffer.bytes.begin() + 1);
    result.value = ChannelValueOfField(channel, ReadChannelField(buffer, channel));
    result.source = {static_cast<SourceKind>(origin.Int(0)), origin.Bytes(1), origin.Bytes(2)};
    result.position = best->frame.position;
    result.sources = static_cast<std::uint64_t>(origin.Int(3));
    return result;
  } catch (const std::exception& error) {
    // Errors are recorded by the archive and answered with nullopt.
    archive_.Fail(error);
    return std::nullopt;
  }
}

std::optional<std::pair<std::int64_t, std::int64_t>> ArchiveHistory::Extent() {
  try {
    Statement range(archive_.Db().Handle(), "SELECT min(first), max(last) FROM blocks");
    // min(first) is NULL only when there are no blocks.
    if (!range.Step() || range.IsNull(0)) return std::nullopt;
    return std::pair{range.Int(0), range.Int(1)};
  } catch (const std::exception& error) {
    archive_.Fail(error);
    return std::nullopt;
  }
}

}  // namespace tavin1
