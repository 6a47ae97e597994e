#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "archive/archive.h"
#include "archive/archive_history.h"
#include "export/write_guard.h"

namespace tavin1 {

// The time spans the history offers. Day, week and month end at the latest
// frame archived, so an archive of old passes shows them, not an empty today.
enum class HistorySpan { LastPass, Day, Week, Month, All, Dates };

// A frame of the archive as a log the window can open at that frame.
struct FrameInLog {
  QString log;
  std::uint64_t frame = 0;  // from 1
};

// The history window without its widgets: up to four channels of the
// archive over a time span, the part of it shown (zoom and pan), the
// columns to draw, the hover text, the frame a double-click opens and the
// CSV export. Times are UTC seconds; a view is [ViewFrom, ViewTo).
class HistoryModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kMaxChannels = ArchiveHistory::kMaxChannels;
  // The closest zoom: a minute across the chart.
  static constexpr std::int64_t kNarrowestView = 60;

  HistoryModel(QString archivePath, char decimalSeparator, QObject* parent = nullptr);
  ~HistoryModel() override;

  // Opens the archive when it is not open yet; false with Error() saying why.
  bool Open();
  const QString& Error() const { return error_; }
  const QString& ArchivePath() const { return archivePath_; }

  // Channels 0 to 67; repeats and those past the fourth are left out.
  void SetChannels(std::span<const int> channels);
  const std::vector<int>& Channels() const { return channels_; }
  // The units of the channels, each once, in the order of the channels: one
  // value axis each.
  std::vector<std::string> Units() const;
  // Which of Units() a channel (its index in Channels()) is drawn against.
  int UnitIndex(std::size_t channelIndex) const;

  // Chooses the span and shows all of it; for Dates, [from, to). False when
  // the archive holds no timed frame (or no pass), the span is then empty.
  bool SetSpan(HistorySpan span, std::int64_t from = 0, std::int64_t to = 0);
  HistorySpan Span() const { return span_; }
  bool HasRange() const { return rangeTo_ > rangeFrom_; }
  std::int64_t RangeFrom() const { return rangeFrom_; }
  std::int64_t RangeTo() const { return rangeTo_; }
  std::int64_t ViewFrom() const { return viewFrom_; }
  std::int64_t ViewTo() const { return viewTo_; }

  // `factor` below 1 comes closer, above 1 goes back; the time at
  // `fraction` (0 left edge, 1 right edge) stays where it is. The view stays
  // inside the span and no narrower than kNarrowestView.
  void ZoomAt(double fraction, double factor);
  // Moves the view by a fraction of its width (positive: later).
  void PanBy(double fraction);
  void ShowWholeSpan();
  // The time at `fraction` of the view.
  std::int64_t TimeAt(double fraction) const;

  // One set of columns per channel, in the order of Channels(); nullptr on
  // failure (Error()).
  const std::vector<ChannelColumns>* Columns(int columns);

  // The frame nearest `fraction` of the view, with the value of channel
  // `channelIndex` of Channels().
  std::optional<HistoryFrame> FrameNear(double fraction, std::size_t channelIndex = 0);
  // Time, each channel's value and the frame's source, one a line; empty
  // where there is no frame.
  QString HoverText(double fraction);
  // The log and frame number a double-click at `fraction` opens; nothing,
  // with `why` set, when that frame is in no log (a SatNOGS download).
  std::optional<FrameInLog> LogFrameNear(double fraction, QString* why);

  // Writes the frames of the view as CSV (the columns of Write CSV File, in
  // receive-time order) to `path` in one step; never over the archive or a
  // file `logsToKeep` keeps. The status line's words.
  QString ExportCsv(const QString& path, const WriteGuard& logsToKeep);
  // True when writing `path` would replace the archive or one of SQLite's
  // files beside it (see NamesArchiveFile).
  bool WouldReplaceArchive(const QString& path) const;

  // Frames were added: what is held is stale.
  void ArchiveChanged();

 signals:
  // The span, the view, the channels or the archive changed: draw again.
  void Changed();

 private:
  void SetView(std::int64_t from, std::int64_t to);

  QString archivePath_;
  char decimalSeparator_;
  QString error_;
  std::unique_ptr<Archive> archive_;
  std::unique_ptr<ArchiveHistory> history_;
  std::vector<int> channels_;
  HistorySpan span_ = HistorySpan::LastPass;
  std::int64_t rangeFrom_ = 0;
  std::int64_t rangeTo_ = 0;
  std::int64_t viewFrom_ = 0;
  std::int64_t viewTo_ = 0;
  std::vector<ChannelColumns> columns_;
  int columnsWidth_ = 0;
  std::int64_t columnsFrom_ = 0;
  std::int64_t columnsTo_ = 0;
  bool columnsValid_ = false;
};

inline constexpr std::string_view kWouldReplaceArchiveReason = "it would replace the archive";

// "last pass", "day", ...: for the window's span box, in HistorySpan order.
QString HistorySpanCaption(HistorySpan span);

}  // namespace tavin1
