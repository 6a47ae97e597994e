/*
 * Wraps the archive for the history window. The archive is opened on first need, and the model
 * keeps the chosen channels, the span's range and the visible view inside it. SetSpan fixes the
 * range and resets the view to all of it; ZoomAt and PanBy move only the view. Every view, channel
 * or archive change drops the cached columns and emits Changed. Hover text, the double-click
 * lookup and the CSV export all work on the current view, and failures leave their reason in
 * error_.
 */
#include "app/history_model.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QFileInfo>

#include "archive/archive_import.h"
#include "archive/utc_time.h"
#include "export/atomic_file.h"
#include "export/export_result.h"
#include "telemetry/channel_catalogue.h"
#include "telemetry/value_format.h"

namespace tavin1 {

namespace {

constexpr std::int64_t kDay = 86400;

QString FromStd(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::int64_t SpanSeconds(HistorySpan span) {
  switch (span) {
    case HistorySpan::Day: return kDay;
    case HistorySpan::Week: return 7 * kDay;
    case HistorySpan::Month: return 30 * kDay;
    // LastPass, All and Dates never reach this: SetSpan takes their range from the pass, the
    // extent or the given dates.
    default: return 0;
  }
}

QString SourceText(const HistoryFrame& frame) {
  QString text;
  switch (frame.source.kind) {
    // For example: "log <path>, frame 12". Live frames without a log name have no position to
    // give, so they read just "live".
    case SourceKind::Log: text = QStringLiteral("log %1, frame %2").arg(PathText(frame.source.name)).arg(frame.position); break;
    case SourceKind::Live:
      text = frame.source.name.empty()
                 ? QStringLiteral("live")
                 : QStringLiteral("live, log %1, frame %2").arg(PathText(frame.source.name)).arg(frame.position);
      break;
    case SourceKind::Satnogs: text = QStringLiteral("SatNOGS %1").arg(PathText(frame.source.name)); break;
  }
  if (!frame.source.station.empty()) text += QStringLiteral(" (%1)").arg(FromStd(frame.source.station));
  // sources counts this frame's source too: 3 gives ", and 2 other sources".
  if (frame.sources > 1) {
    text += frame.sources == 2 ? QStringLiteral(", and 1 other source")
                               : QStringLiteral(", and %1 other sources").arg(frame.sources - 1);
  }
  return text;
}

}  // namespace

QString HistorySpanCaption(HistorySpan span) {
  switch (span) {
    case HistorySpan::LastPass: return QStringLiteral("last pass");
    case HistorySpan::Day: return QStringLiteral("day");
    case HistorySpan::Week: return QStringLiteral("week");
    case HistorySpan::Month: return QStringLiteral("month");
    case HistorySpan::All: return QStringLiteral("all");
    case HistorySpan::Dates: return QStringLiteral("from/to");
  }
  // Only reached for a value outside the enum; the result is then an empty caption.
  return {};
}

HistoryModel::HistoryModel(QString archivePath, char decimalSeparator, QObject* parent)
    : QObject(parent), archivePath_(std::move(archivePath)), decimalSeparator_(decimalSeparator) {}

HistoryModel::~HistoryModel() = default;

bool HistoryModel::Open() {
  if (archive_) return true;
  // Looking is no reason to make an archive; the keeper makes it with the
  // first frames.
  if (!QFileInfo::exists(archivePath_)) {
    error_ = QStringLiteral("%1 does not exist yet: logs opened or added to the archive go into it").arg(archivePath_);
    return false;
  }
  // Open hands the path over in the file system's encoding, the same conversion ExportCsv uses for
  // its target.
  Archive::Opened opened = Archive::Open(QFile::encodeName(archivePath_).toStdString());
  if (!opened.archive) {
    error_ = FromStd(opened.error);
    return false;
  }
  error_.clear();
  archive_ = std::move(opened.archive);
  // history_ refers to *archive_; archive_ is declared first, so it is destroyed after history_.
  history_ = std::make_unique<ArchiveHistory>(*archive_);
  return true;
}

// Invalid and repeated channels are skipped before the cap is checked, so {5, -1, 5, 1} keeps {5,
// 1}.
void HistoryModel::SetChannels(std::span<const int> channels) {
  std::vector<int> chosen;
  for (int channel : channels) {
    if (channel < 0 || channel >= kChannelCount) continue;
    if (std::find(chosen.begin(), chosen.end(), channel) != chosen.end()) continue;
    if (chosen.size() == kMaxChannels) break;
    chosen.push_back(channel);
  }
  // An unchanged list emits nothing, so the chart is not drawn again for nothing.
  if (chosen == channels_) return;
  channels_ = std::move(chosen);
  columnsValid_ = false;
  emit Changed();
}

std::vector<std::string> HistoryModel::Units() const {
  std::vector<std::string> units;
  for (int channel : channels_) {
    const std::string unit(ChannelCatalogue()[static_cast<std::size_t>(channel)].unit);
    // Units keep the order in which they first appear among the channels.
    if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
  }
  return units;
}

int HistoryModel::UnitIndex(std::size_t channelIndex) const {
  const std::vector<std::string> units = Units();
  // at() throws std::out_of_range when channelIndex lies past Channels(). Units() is rebuilt on
  // each call.
  const std::string_view unit = ChannelCatalogue()[static_cast<std::size_t>(channels_.at(channelIndex))].unit;
  return static_cast<int>(std::find(units.begin(), units.end(), unit) - units.begin());
}

bool HistoryModel::SetSpan(HistorySpan span, std::int64_t from, std::int64_t to) {
  span_ = span;
  // The range is cleared first, so a span that finds nothing leaves HasRange() false.
  rangeFrom_ = rangeTo_ = 0;
  bool found = false;
  if (Open()) {
    if (span == HistorySpan::Dates) {
      if (to > from) {
        rangeFrom_ = from;
        rangeTo_ = to;
        found = true;
      }
    } else if (span == HistorySpan::LastPass) {
      if (const std::optional<Pass> pass = archive_->LastPass()) {
        rangeFrom_ = pass->first;
        // The pass's last second is inclusive and the range is half-open, hence the + 1.
        rangeTo_ = pass->last + 1;
        found = true;
      } else if (!archive_->Error().empty()) {
        error_ = FromStd(archive_->Error());
      }
    } else if (const auto extent = history_->Extent()) {
      rangeTo_ = extent->second + 1;
      // Day, week and month count back from the latest frame. With a latest frame at 1000000, Day
      // gives [913601, 1000001).
      rangeFrom_ = span == HistorySpan::All ? extent->first : rangeTo_ - SpanSeconds(span);
      found = true;
    } else if (!archive_->Error().empty()) {
      error_ = FromStd(archive_->Error());
    }
  }
  // A single frame still gets a minute around it.
  if (found && rangeTo_ - rangeFrom_ < kNarrowestView) {
    const std::int64_t middle = rangeFrom_ + (rangeTo_ - rangeFrom_) / 2;
    rangeFrom_ = middle - kNarrowestView / 2;
    rangeTo_ = rangeFrom_ + kNarrowestView;
  }
  // This runs even when nothing was found, so the view becomes empty and Changed still fires.
  SetView(rangeFrom_, rangeTo_);
  return found;
}

void HistoryModel::SetView(std::int64_t from, std::int64_t to) {
  viewFrom_ = from;
  viewTo_ = to;
  columnsValid_ = false;
  emit Changed();
}

void HistoryModel::ShowWholeSpan() { SetView(rangeFrom_, rangeTo_); }

std::int64_t HistoryModel::TimeAt(double fraction) const {
  const double width = static_cast<double>(viewTo_ - viewFrom_);
  // The fraction is clamped and floored. In view [1000, 1060), 0.5 gives 1030, and 1 gives ViewTo
  // itself.
  return viewFrom_ + static_cast<std::int64_t>(std::floor(std::clamp(fraction, 0.0, 1.0) * width));
}

void HistoryModel::ZoomAt(double fraction, double factor) {
  // !(factor > 0) also rejects zero, negative and NaN factors.
  if (!HasRange() || !(factor > 0)) return;
  fraction = std::clamp(fraction, 0.0, 1.0);
  const double width = static_cast<double>(viewTo_ - viewFrom_);
  const double anchor = static_cast<double>(viewFrom_) + fraction * width;
  const std::int64_t rangeWidth = rangeTo_ - rangeFrom_;
  // The lower bound is min(kNarrowestView, rangeWidth), so a range narrower than a minute still
  // has valid clamp bounds.
  const std::int64_t newWidth = std::clamp<std::int64_t>(std::llround(width * factor),
                                                         std::min(kNarrowestView, rangeWidth), rangeWidth);
  // The anchor keeps its fraction: view [0, 3600), fraction 0.25 and factor 0.5 give anchor 900
  // and width 1800. That makes from 450 and the view [450, 2250).
  std::int64_t from = std::llround(anchor - fraction * static_cast<double>(newWidth));
  // Near the range's edge the clamp shifts the view, and the anchor then moves off its fraction.
  from = std::clamp(from, rangeFrom_, rangeTo_ - newWidth);
  if (from == viewFrom_ && from + newWidth == viewTo_) return;
  SetView(from, from + newWidth);
}

void HistoryModel::PanBy(double fraction) {
  if (!HasRange()) return;
  const std::int64_t width = viewTo_ - viewFrom_;
  // The width is kept: view [0, 600) panned by 0.5 starts at 300, clamped so that the view stays
  // inside the range.
  std::int64_t from = viewFrom_ + std::llround(fraction * static_cast<double>(width));
  from = std::clamp(from, rangeFrom_, rangeTo_ - width);
  if (from == viewFrom_) return;
  SetView(from, from + width);
}

const std::vector<ChannelColumns>* HistoryModel::Columns(int columns) {
  // Nothing to draw yields an empty vector, not nullptr; nullptr is kept for a failed query.
  if (columns <= 0 || channels_.empty() || !HasRange() || !Open()) {
    columns_.clear();
    return &columns_;
  }
  // The cache is valid only for the same pixel width and the same view; SetView and ArchiveChanged
  // clear columnsValid_.
  if (columnsValid_ && columnsWidth_ == columns && columnsFrom_ == viewFrom_ && columnsTo_ == viewTo_) return &columns_;
  if (!history_->Columns(channels_, viewFrom_, viewTo_, columns, columns_)) {
    error_ = FromStd(archive_->Error());
    columnsValid_ = false;
    return nullptr;
  }
  columnsValid_ = true;
  columnsWidth_ = columns;
  columnsFrom_ = viewFrom_;
  columnsTo_ = viewTo_;
  return &columns_;
}

std::optional<HistoryFrame> HistoryModel::FrameNear(double fraction, std::size_t channelIndex) {
  if (channelIndex >= channels_.size() || !HasRange() || !Open()) return std::nullopt;
  // Each channel is looked up separately, so its nearest frame may differ from channel 0's.
  std::optional<HistoryFrame> frame = history_->Nearest(channels_[channelIndex], TimeAt(fraction));
  if (!frame && !archive_->Error().empty()) error_ = FromStd(archive_->Error());
  return frame;
}

QString HistoryModel::HoverText(double fraction) {
  const std::optional<HistoryFrame> first = FrameNear(fraction);
  if (!first) return {};
  QStringList lines{FromStd(FormatUtc(first->received)) + QStringLiteral(" UTC")};
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    // Channel 0's frame is reused rather than looked up twice; the time and source lines come from
    // it alone.
    const std::optional<HistoryFrame> frame = i == 0 ? first : FrameNear(fraction, i);
    if (!frame) continue;
    const ChannelInfo& info = ChannelCatalogue()[static_cast<std::size_t>(channels_[i])];
    QString line = FromStd(info.caption) + QStringLiteral(": ") + FromStd(PlainText(frame->value, decimalSeparator_));
    if (!info.unit.empty()) line += u' ' + FromStd(info.unit);
    lines.append(line);
  }
  lines.append(SourceText(*first));
  return lines.join(u'\n');
}

std::optional<FrameInLog> HistoryModel::LogFrameNear(double fraction, QString* why) {
  const std::optional<HistoryFrame> frame = FrameNear(fraction);
  if (!frame) {
    // The archive's error is shown when there is one; otherwise no frame lies near this point.
    if (why != nullptr) *why = error_.isEmpty() ? QStringLiteral("no archived frame here") : error_;
    return std::nullopt;
  }
  // SatNOGS downloads and live frames without a recording log name no file to open.
  if (frame->source.kind == SourceKind::Satnogs || frame->source.name.empty()) {
    if (why != nullptr) {
      *why = QStringLiteral("the frame of %1 UTC came from %2; there is no log to open")
                 .arg(FromStd(FormatUtc(frame->received)), SourceText(*frame));
    }
    return std::nullopt;
  }
  return FrameInLog{PathText(frame->source.name), frame->position};
}

QString HistoryModel::ExportCsv(const QString& path, const WriteGuard& logsToKeep) {
  const std::string target = QFile::encodeName(path).toStdString();
  // Checks run in this order: the archive opens, the view has a span, and the target is neither
  // the archive nor a kept log.
  if (!Open()) return FromStd(FailedResult(target, error_.toStdString()).statusText);
  if (!HasRange()) return FromStd(FailedResult(target, "the history shows no time span").statusText);
  if (WouldReplaceArchive(path)) return FromStd(FailedResult(target, kWouldReplaceArchiveReason).statusText);
  AtomicFile file;
  if (!file.Open(target, &logsToKeep)) return FromStd(FailedResult(target, file.Error()).statusText);
  std::uint64_t frames = 0;
  // Blocks are written as the archive produces them; frames receives the count for the status
  // line.
  const bool exported = archive_->ExportCsv(viewFrom_, viewTo_, decimalSeparator_,
                                            [&file](std::string_view block) { return file.Write(block); }, &frames);
  if (!exported) {
    // The archive's reason takes precedence; an empty archive error means the file write failed.
    const std::string reason = archive_->Error().empty() ? file.Error() : archive_->Error();
    file.Discard();
    return FromStd(FailedResult(target, reason).statusText);
  }
  // The user may take the file away as soon as the status line says so.
  if (!file.Commit(/*sync=*/true)) return FromStd(FailedResult(target, file.Error()).statusText);
  return FromStd(CsvWrittenResult(target, frames).statusText);
}

bool HistoryModel::WouldReplaceArchive(const QString& path) const {
  // Both paths are compared in the file system's encoding.
  return NamesArchiveFile(QFile::encodeName(path).toStdString(), QFile::encodeName(archivePath_).toStdString());
}

void HistoryModel::ArchiveChanged() {
  // ArchiveHistory notices other connections' commits itself; the columns
  // held here are dropped so the next draw asks it.
  columnsValid_ = false;
  emit Changed();
}

}  // namespace tavin1
