#include "archive/archive_history.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "archive/frame_fields.h"
#include "telemetry/record_store.h"

namespace tavin1 {

void ArchiveHistory::Forget() {
  held_ = false;
  channels_.clear();
  times_.clear();
  values_.clear();
}

bool ArchiveHistory::Stale() {
  Statement version(archive_.Db().Handle(), "PRAGMA data_version");
  const std::int64_t dataVersion = version.Step() ? version.Int(0) : -1;
  const bool stale = dataVersion != dataVersion_ || archive_.LocalCommits() != localCommits_;
  dataVersion_ = dataVersion;
  localCommits_ = archive_.LocalCommits();
  return stale;
}

namespace {

// The rows of [from, to): times, and per channel the values beside them.
void ReadRange(Connection& db, std::span<const int> channels, std::int64_t from, std::int64_t to,
               std::vector<std::int64_t>& times, std::vector<std::vector<double>>& values) {
  Statement rows(db.Handle(),
                 "SELECT received, fields FROM history WHERE received >= ?1 AND received < ?2 "
                 "ORDER BY received, frame");
  rows.Bind(1, from).Bind(2, to);
  values.assign(channels.size(), {});
  while (rows.Step()) {
    times.push_back(rows.Int(0));
    const std::span<const std::uint8_t> fields = rows.Blob(1);
    for (std::size_t i = 0; i < channels.size(); ++i) values[i].push_back(ChannelOfFields(fields, channels[i]).Number());
  }
}

}  // namespace

void ArchiveHistory::Load(std::int64_t from, std::int64_t to, std::vector<std::int64_t>& times,
                          std::vector<std::vector<double>>& values) {
  // SQLite's cost is per row, so a long range is read in two halves at once,
  // the later one on a connection of its own: the first draw over a mission
  // of frames takes half as long on two cores.
  std::optional<std::pair<std::int64_t, std::int64_t>> extent;
  if (to - from > kSplitReadSeconds) extent = Extent();
  const std::int64_t low = extent ? std::max(from, extent->first) : from;
  const std::int64_t high = extent ? std::min(to, extent->second + 1) : to;
  if (!extent || high - low <= kSplitReadSeconds) {
    ReadRange(archive_.Db(), channels_, from, to, times, values);
    return;
  }
  const std::int64_t middle = low + (high - low) / 2;
  std::vector<std::int64_t> laterTimes;
  std::vector<std::vector<double>> laterValues;
  std::exception_ptr laterError;
  std::thread later([&] {
    try {
      Connection reader = archive_.OpenReader();
      ReadRange(reader, channels_, middle, to, laterTimes, laterValues);
    } catch (...) {
      laterError = std::current_exception();
    }
  });
  try {
    ReadRange(archive_.Db(), channels_, from, middle, times, values);
  } catch (...) {
    later.join();
    throw;
  }
  later.join();
  if (laterError) std::rethrow_exception(laterError);
  times.insert(times.end(), laterTimes.begin(), laterTimes.end());
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i].insert(values[i].end(), laterValues[i].begin(), laterValues[i].end());
  }
}

void ArchiveHistory::Ensure(std::span<const int> channels, std::int64_t from, std::int64_t to) {
  const bool sameChannels = std::all_of(channels.begin(), channels.end(), [&](int channel) {
    return std::find(channels_.begin(), channels_.end(), channel) != channels_.end();
  });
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
  if (channels.empty() || channels.size() > kMaxChannels || columns < 1 || to <= from ||
      std::any_of(channels.begin(), channels.end(), [](int c) { return c < 0 || c >= kChannelCount; })) {
    return false;
  }
  try {
    Ensure(channels, from, to);
  } catch (const std::exception& error) {
    Forget();
    return archive_.Fail(error);
  }
  const auto first = static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), from) - times_.begin());
  const auto last = static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), to) - times_.begin());
  const auto span = static_cast<unsigned __int128>(to - from);
  for (const int channel : channels) {
    const std::size_t held = static_cast<std::size_t>(std::find(channels_.begin(), channels_.end(), channel) - channels_.begin());
    const std::vector<double>& values = values_[held];
    ChannelColumns result{channel, std::vector<MinMaxColumn>(static_cast<std::size_t>(columns))};
    for (std::size_t i = first; i < last; ++i) {
      // Exact integer placement: the same frame always falls in the same column.
      const auto offset = static_cast<unsigned __int128>(times_[i] - from);
      const auto column = static_cast<std::size_t>(offset * static_cast<unsigned>(columns) / span);
      MinMaxColumn& cell = result.columns[column];
      const double value = values[i];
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

std::optional<HistoryFrame> ArchiveHistory::Nearest(int channel, std::int64_t time) {
  if (channel < 0 || channel >= kChannelCount) return std::nullopt;
  try {
    sqlite3* db = archive_.Db().Handle();
    Statement after(db, "SELECT received, frame FROM history WHERE received >= ?1 ORDER BY received, frame LIMIT 1");
    Statement before(db,
                     "SELECT received, frame FROM history WHERE received < ?1 ORDER BY received DESC, frame LIMIT 1");
    after.Bind(1, time);
    before.Bind(1, time);
    std::optional<std::pair<std::int64_t, std::int64_t>> best;
    if (before.Step()) best = {{before.Int(0), before.Int(1)}};
    if (after.Step() && (!best || after.Int(0) - time < time - best->first)) best = {{after.Int(0), after.Int(1)}};
    if (!best) return std::nullopt;

    Statement frame(db,
                    "SELECT f.received_text, h.fields, s.kind, s.name, s.station, f.position, "
                    "1 + (SELECT count(*) FROM other_sources o WHERE o.frame = f.id) "
                    "FROM history h JOIN frames f ON f.id = h.frame "
                    "JOIN sources s ON s.id = f.source WHERE h.received = ?2 AND h.frame = ?1");
    frame.Bind(1, best->second).Bind(2, best->first);
    if (!frame.Step()) return std::nullopt;
    HistoryFrame result;
    result.received = best->first;
    result.receiveText = frame.Bytes(0);
    result.value = ChannelOfFields(frame.Blob(1), channel);
    result.source = {static_cast<SourceKind>(frame.Int(2)), frame.Bytes(3), frame.Bytes(4)};
    result.position = static_cast<std::uint64_t>(frame.Int(5));
    result.sources = static_cast<std::uint64_t>(frame.Int(6));
    return result;
  } catch (const std::exception& error) {
    archive_.Fail(error);
    return std::nullopt;
  }
}

std::optional<std::pair<std::int64_t, std::int64_t>> ArchiveHistory::Extent() {
  try {
    Statement range(archive_.Db().Handle(), "SELECT min(received), max(received) FROM history");
    if (!range.Step() || range.IsNull(0)) return std::nullopt;
    return std::pair{range.Int(0), range.Int(1)};
  } catch (const std::exception& error) {
    archive_.Fail(error);
    return std::nullopt;
  }
}

}  // namespace tavin1
