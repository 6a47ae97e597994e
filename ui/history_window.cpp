/*
 * Builds the History window around a HistoryChart and drives the HistoryModel from its controls.
 * The channel boxes feed ApplyChannels, and the span box and the two UTC date edits feed
 * ApplySpan. The buttons run the whole-span view, the CSV export and the picture save, the last
 * two through chooser callbacks. A double-click on the chart becomes OpenFrameRequested with the
 * log and frame the model finds, and Refresh follows a growing archive. Results and failures go to
 * the selectable status line.
 */
#include "ui/history_window.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include "export/atomic_file.h"
#include "telemetry/channel_catalogue.h"
#include "ui/chart_image.h"
#include "ui/history_chart.h"
#include "ui/object_names.h"

namespace tavin1 {

namespace {

// The order in which spans appear in the span box.
constexpr HistorySpan kSpans[] = {HistorySpan::LastPass, HistorySpan::Day,  HistorySpan::Week,
                                  HistorySpan::Month,    HistorySpan::All,  HistorySpan::Dates};

QString ChannelItem(int channel) {
  const ChannelInfo& info = ChannelCatalogue()[static_cast<std::size_t>(channel)];
  // The item text is the channel number, its caption and, when it has one, its unit in brackets;
  // the item data holds the channel number.
  QString text = QStringLiteral("%1 %2").arg(channel).arg(QString::fromUtf8(info.caption.data(), static_cast<qsizetype>(info.caption.size())));
  if (!info.unit.empty()) {
    text += QStringLiteral(" (%1)").arg(QString::fromUtf8(info.unit.data(), static_cast<qsizetype>(info.unit.size())));
  }
  return text;
}

ChooseHistoryFile SaveDialog(QWidget* parent, const QString& title, const QStringList& filters, const QString& suffix) {
  // The lambda copies the title, filters and suffix, so the chooser outlives this call. Each call
  // opens a fresh modal dialog in the Documents folder.
  return [parent, title, filters, suffix]() -> std::optional<QString> {
    QFileDialog dialog(parent, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
  };
}

QDateTimeEdit* AddDateEdit(QWidget* parent, const QString& name) {
  auto* edit = new QDateTimeEdit(parent);
  edit->setObjectName(name);
  // The edits hold UTC, so their toSecsSinceEpoch values line up with the UTC times shown on the
  // chart.
  edit->setTimeSpec(Qt::UTC);
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
  edit->setCalendarPopup(true);
  return edit;
}

}  // namespace

HistoryWindow::HistoryWindow(HistoryModel& model, std::function<WriteGuard()> logsToKeep, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), logsToKeep_(std::move(logsToKeep)) {
  setObjectName(object_names::kHistoryWindow);
  setWindowTitle(QStringLiteral("History"));
  // With WA_DeleteOnClose off, closing only hides the window, and its choices stay for the next
  // opening.
  setAttribute(Qt::WA_DeleteOnClose, false);
  chooseCsv_ = SaveDialog(this, QStringLiteral("Export history as CSV"), {QStringLiteral("CSV file (*.csv)")},
                          QStringLiteral("csv"));
  choosePicture_ = SaveDialog(this, QStringLiteral("Save history as PNG/SVG"),
                              {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")},
                              QStringLiteral("png"));

  auto* channels = new QHBoxLayout;
  for (std::size_t n = 0; n < channelBoxes_.size(); ++n) {
    auto* box = new QComboBox(this);
    box->setObjectName(object_names::HistoryChannelBox(static_cast<int>(n)));
    // The first box has no "(none)" item, so it always names a channel. Later boxes can hold -1,
    // which ApplyChannels leaves out.
    if (n > 0) box->addItem(QStringLiteral("(none)"), -1);
    for (int channel = 0; channel < kChannelCount; ++channel) box->addItem(ChannelItem(channel), channel);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(14);
    // activated fires only on a user's choice, not on setCurrentIndex, so ChooseChannels calls
    // ApplyChannels itself.
    connect(box, &QComboBox::activated, this, &HistoryWindow::ApplyChannels);
    channelBoxes_[n] = box;
    channels->addWidget(box, 1);
  }

  auto* range = new QHBoxLayout;
  spanBox_ = new QComboBox(this);
  spanBox_->setObjectName(object_names::kHistorySpanBox);
  for (HistorySpan span : kSpans) spanBox_->addItem(HistorySpanCaption(span), static_cast<int>(span));
  connect(spanBox_, &QComboBox::activated, this, &HistoryWindow::ApplySpan);
  fromEdit_ = AddDateEdit(this, object_names::kHistoryFrom);
  toEdit_ = AddDateEdit(this, object_names::kHistoryTo);
  // Editing either date switches the span box to Dates and applies it again with both edits'
  // values.
  connect(fromEdit_, &QDateTimeEdit::editingFinished, this, [this] { ChooseSpan(HistorySpan::Dates); });
  connect(toEdit_, &QDateTimeEdit::editingFinished, this, [this] { ChooseSpan(HistorySpan::Dates); });
  auto* whole = new QPushButton(QStringLiteral("Whole span"), this);
  whole->setObjectName(object_names::kHistoryWholeSpan);
  connect(whole, &QPushButton::clicked, &model_, &HistoryModel::ShowWholeSpan);
  auto* csv = new QPushButton(QStringLiteral("Export CSV…"), this);
  csv->setObjectName(object_names::kHistoryExportCsv);
  connect(csv, &QPushButton::clicked, this, &HistoryWindow::ExportCsv);
  auto* picture = new QPushButton(QStringLiteral("Save PNG/SVG…"), this);
  picture->setObjectName(object_names::kHistorySavePicture);
  connect(picture, &QPushButton::clicked, this, &HistoryWindow::SavePicture);
  range->addWidget(new QLabel(QStringLiteral("Span:"), this));
  range->addWidget(spanBox_);
  range->addWidget(new QLabel(QStringLiteral("from"), this));
  range->addWidget(fromEdit_);
  range->addWidget(new QLabel(QStringLiteral("to"), this));
  range->addWidget(toEdit_);
  range->addWidget(whole);
  range->addStretch(1);
  range->addWidget(csv);
  range->addWidget(picture);

  chart_ = new HistoryChart(model_, this);
  chart_->setObjectName(object_names::kHistoryChart);
  hoverLabel_ = new QLabel(this);
  hoverLabel_->setObjectName(object_names::kHistoryHover);
  hoverLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName(object_names::kHistoryStatus);
  statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  connect(chart_, &HistoryChart::HoverChanged, this,
          [this](const QString& text) { hoverLabel_->setText(QString(text).replace(u'\n', QStringLiteral("   "))); });
  connect(chart_, &HistoryChart::FrameChosen, this, &HistoryWindow::OnFrameChosen);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(channels);
  layout->addLayout(range);
  layout->addWidget(chart_, 1);
  layout->addWidget(hoverLabel_);
  layout->addWidget(statusLabel_);
  resize(980, 560);

  // The first channel box shows kChannelOnOpen and the span opens on the last pass, and both reach
  // the model at once.
  ChooseChannels({kChannelOnOpen});
  ChooseSpan(HistorySpan::LastPass);
}

void HistoryWindow::ChooseChannels(const std::vector<int>& channels) {
  for (std::size_t n = 0; n < channelBoxes_.size(); ++n) {
    // Boxes beyond the given list get -1, "(none)". A value a box does not hold, such as -1 for
    // the first box, leaves its selection unchanged.
    const int channel = n < channels.size() ? channels[n] : -1;
    const int index = channelBoxes_[n]->findData(channel);
    if (index >= 0) channelBoxes_[n]->setCurrentIndex(index);
  }
  ApplyChannels();
}

void HistoryWindow::ApplyChannels() {
  std::vector<int> channels;
  for (QComboBox* box : channelBoxes_) {
    const int channel = box->currentData().toInt();
    if (channel >= 0) channels.push_back(channel);
  }
  model_.SetChannels(channels);
}

void HistoryWindow::ChooseSpan(HistorySpan span) {
  spanBox_->setCurrentIndex(spanBox_->findData(static_cast<int>(span)));
  ApplySpan();
}

void HistoryWindow::ApplySpan() {
  const auto span = static_cast<HistorySpan>(spanBox_->currentData().toInt());
  const bool found = model_.SetSpan(span, fromEdit_->dateTime().toSecsSinceEpoch(), toEdit_->dateTime().toSecsSinceEpoch());
  // For spans other than Dates, the edits are rewritten with the range found, so a later switch to
  // Dates starts from it. A failed search leaves the edits as they were.
  if (span != HistorySpan::Dates && found) {
    // The dates show the span chosen, ready to be narrowed.
    fromEdit_->setDateTime(QDateTime::fromSecsSinceEpoch(model_.RangeFrom(), Qt::UTC));
    toEdit_->setDateTime(QDateTime::fromSecsSinceEpoch(model_.RangeTo(), Qt::UTC));
  }
  // The status is cleared on success, and also on a failure for which the model gives no reason.
  ShowStatus(found || model_.Error().isEmpty() ? QString() : model_.Error());
}

void HistoryWindow::Refresh() {
  model_.ArchiveChanged();
  // "all", "last pass" and the others end at the newest frame, which may have moved.
  if (model_.Span() != HistorySpan::Dates && model_.ViewFrom() == model_.RangeFrom() && model_.ViewTo() == model_.RangeTo()) {
    ApplySpan();
  }
}

QString HistoryWindow::StatusText() const { return statusLabel_->text(); }

void HistoryWindow::ShowStatus(const QString& text) { statusLabel_->setText(text); }

void HistoryWindow::OnFrameChosen(double fraction) {
  QString why;
  const std::optional<FrameInLog> frame = model_.LogFrameNear(fraction, &why);
  if (!frame) {
    ShowStatus(why);
    return;
  }
  emit OpenFrameRequested(frame->log, frame->frame);
}

void HistoryWindow::ExportCsv() {
  if (!chooseCsv_) return;
  // logsToKeep_ is called only after a file is chosen, and its guard is handed to the export.
  if (const std::optional<QString> path = chooseCsv_()) ShowStatus(model_.ExportCsv(*path, logsToKeep_()));
}

void HistoryWindow::SavePicture() {
  if (!choosePicture_) return;
  if (const std::optional<QString> path = choosePicture_()) ShowStatus(WritePicture(*path));
}

QString HistoryWindow::WritePicture(const QString& chosen) {
  const QString path = ChartImagePath(chosen);
  const auto failed = [&path](const QString& reason) { return path + QStringLiteral(" has not been written: ") + reason; };
  // A path that would overwrite the archive is refused before anything is drawn.
  if (model_.WouldReplaceArchive(path)) {
    return failed(QString::fromUtf8(kWouldReplaceArchiveReason.data(), static_cast<qsizetype>(kWouldReplaceArchiveReason.size())));
  }
  // The guard is held until the write below finishes and is passed to WriteFileAtomically.
  const WriteGuard guard = logsToKeep_();
  // Drawn into memory first: a picture that cannot be drawn leaves the file alone.
  const QSize size = chart_->size();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (ChartImageFormatOf(path) == ChartImageFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(windowTitle());
    // The painter ends with this block, which completes the SVG in the buffer before it is
    // written.
    QPainter painter(&svg);
    chart_->Paint(painter, size);
  } else {
    QImage image(size, QImage::Format_RGB32);
    {
      QPainter painter(&image);
      chart_->Paint(painter, size);
    }
    if (!image.save(&buffer, "PNG")) return failed(QStringLiteral("the picture could not be drawn"));
  }
  // The bytes go to disk in one atomic replace; a non-empty error string is the reason for a
  // failure.
  const std::string error =
      WriteFileAtomically(QFile::encodeName(path).toStdString(),
                          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), true, guard);
  if (!error.empty()) return failed(QString::fromLocal8Bit(error));
  return path + QStringLiteral(" has been written");
}

}  // namespace tavin1
