#include "ui/main_window.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

#include "telemetry/channel_catalogue.h"
#include "ui/channel_chart_model.h"
#include "ui/channel_grid.h"
#include "ui/conf_ini.h"
#include "ui/dropped_logs.h"
#include "ui/export_commands.h"
#include "ui/form1_layout.h"
#include "ui/info_window.h"
#include "ui/live_command.h"
#include "ui/load_summary.h"
#include "ui/qt_charts_channel_chart.h"

namespace tavin1 {
namespace {

constexpr int kChannelAfterLoad = 32;

// The layout was drawn for an 8.25 point sans-serif font; named fonts keep
// their size and weight in the default sans-serif family.
QFont FormFont(double pointSize = 8.25, bool bold = false) {
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setFamily(font.defaultFamily());
  font.setPointSizeF(pointSize);
  // Set explicitly so that a bold frame caption does not pass its weight on
  // to the controls inside the frame.
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

QGroupBox* AddFrame(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
                    const QFont& captionFont) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setGeometry(geometry);
  frame->setFont(captionFont);
  return frame;
}

QLabel* AddLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text = {}) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  return label;
}

QLineEdit* AddStatusBox(QWidget* parent, const char* name, const QRect& geometry, const QColor& textColour) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(geometry);
  box->setReadOnly(true);
  box->setFrame(false);
  box->setFocusPolicy(Qt::NoFocus);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  palette.setColor(QPalette::Text, textColour);
  box->setPalette(palette);
  return box;
}

void UseFontInside(QWidget* frame, const QFont& font) {
  for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setFont(font);
}

}  // namespace

const QString MainWindow::kCaption = QStringLiteral("Tavin-1 Telemetry Decoder (QZ0QZ) ");

MainWindow::MainWindow(RegionalSettings regional, QString programFolder)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      regional_(std::move(regional)),
      session_(*regional_.dateFormatter),
      frameView_(session_.Store(), DisplayContext{regional_.decimalSeparator, regional_.dateFormatter.get()}),
      open_(session_, frameView_),
      chooseLogFiles_(SystemLogFileDialog(this)),
      showMessage_(SystemMessageBox(this)),
      chooseTnc_(SystemConnectDialog(this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  setAcceptDrops(true);

  auto* area = new QWidget(this);
  area->setFont(FormFont());
  area->setFixedSize(Px(kFormWidth), Px(kFormHeight));
  setCentralWidget(area);

  BuildChannelFrames(area);
  BuildFrameLabels(area);
  BuildChartFrame(area);
  BuildBottomRow(area);
  BuildMenus();
  // The user cannot resize the window: it is as big as its inner area and menu.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  layout()->activate();
  WireFrameView();
  WireCommands();

  session_.SetObserver(this);
  InitChannelCatalogue(session_.Store(), &frameView_);
  ApplyConfIni(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
}

MainWindow::~MainWindow() {
  session_.SetObserver(nullptr);
  delete info_.data();  // the Info window has no owner; the program ends with this window
}

void MainWindow::BuildChannelFrames(QWidget* area) {
  const QFont captionFont = FormFont(8.25, true);
  const char* names[] = {"Frame2", "Frame3", "Frame4"};
  const int tops[] = {120, 2640, 5160};
  for (std::size_t group = 0; group < groupFrames_.size(); ++group) {
    const std::string_view caption = GroupCaption(static_cast<ChannelGroup>(group));
    groupFrames_[group] = AddFrame(area, names[group],
                                   QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())),
                                   TwipsRect(120, tops[group], 10095, 2415), captionFont);
  }
  grid_ = new ChannelGrid(frameView_, {groupFrames_[0], groupFrames_[1], groupFrames_[2], area}, this);
  for (QGroupBox* frame : groupFrames_) UseFontInside(frame, FormFont());
}

void MainWindow::BuildFrameLabels(QWidget* area) {
  label6_ = AddLabel(area, "Label6", TwipsRect(240, 7680, 1935, 255));
  label1_ = AddLabel(area, "Label1", TwipsRect(2280, 7680, 2535, 255));
  label1_->setFont(FormFont(8.25, true));
  label4_ = AddLabel(area, "Label4", TwipsRect(4920, 7680, 2295, 255));
  AddLabel(area, "Label5", TwipsRect(7320, 7680, 735, 255), QStringLiteral("RX Time:"));
  label3_ = AddLabel(area, "Label3", TwipsRect(8160, 7680, 2055, 255));
  label3_->setFont(FormFont(8.25, true));
  label3_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette blue = label3_->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label3_->setPalette(blue);
}

void MainWindow::BuildChartFrame(QWidget* area) {
  frame1_ = AddFrame(area, "Frame1", QString(), TwipsRect(120, 7920, 10095, 3855), FormFont(9.75, true));

  chart_ = new QtChartsChannelChart(frame1_);
  chart_->setObjectName(QStringLiteral("MSChart1"));
  chart_->setGeometry(TwipsRect(120, 240, 9855, 3495));
  chart_->setToolTip(QStringLiteral("graphical value"));

  check1_ = new QCheckBox(QStringLiteral("B"), frame1_);
  check1_->setObjectName(QStringLiteral("Check1"));
  check1_->setGeometry(TwipsRect(9480, 3360, 375, 255));
  check1_->setChecked(true);
  check1_->raise();  // it sits on the chart's corner
  check1_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));  // room for the "B" in 25 pixels
  UseFontInside(frame1_, FormFont());

  chartModel_ = std::make_unique<ChannelChartModel>(session_.Store(), regional_.decimalSeparator, *chart_);
  chartModel_->SetBarsTicked(check1_->isChecked());
  connect(check1_, &QCheckBox::clicked, this, [this](bool ticked) {
    chartModel_->SetBarsTicked(ticked);
    chartModel_->DrawChannelChart(frameView_.SelectedChannel());
  });
}

void MainWindow::BuildBottomRow(QWidget* area) {
  command1_ = new QPushButton(QStringLiteral("S"), area);
  command1_->setObjectName(QStringLiteral("Command1"));
  command1_->setGeometry(TwipsRect(120, 12000, 495, 315));

  text4_ = AddStatusBox(area, "Text4", TwipsRect(720, 12000, 6735, 285), QColor(128, 128, 128));
  text2_ = AddStatusBox(area, "Text2", TwipsRect(7680, 12000, 975, 285), palette().color(QPalette::WindowText));
  text2_->setAlignment(Qt::AlignRight);

  hScroll1_ = new QScrollBar(Qt::Horizontal, area);
  hScroll1_->setObjectName(QStringLiteral("HScroll1"));
  hScroll1_->setGeometry(TwipsRect(8880, 12000, 1335, 375));
  hScroll1_->setSingleStep(1);
  hScroll1_->setPageStep(1);
  ShowScrollRange();
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("MnuFile"));
  QAction* open = file->addAction(QStringLiteral("Open Kissfile"));
  open->setObjectName(QStringLiteral("MenuFileOpen"));
  connect(open, &QAction::triggered, this, &MainWindow::OpenKissfile);
  openAction_ = open;
  QAction* exit = file->addAction(QStringLiteral("Exit"));
  exit->setObjectName(QStringLiteral("MenuFileExit"));
  connect(exit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });

  QMenu* tlm = menuBar()->addMenu(QStringLiteral("TLM File"));
  tlm->setObjectName(QStringLiteral("MnuSettings"));
  using Export = QString (ExportCommands::*)() const;
  const auto addExport = [this, tlm](const QString& caption, const char* name, Export write) {
    QAction* action = tlm->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, write] { text4_->setText((exports_.get()->*write)()); });
  };
  addExport(QStringLiteral("Write CSV File"), "WriteCSVFile", &ExportCommands::WriteCsv);
  addExport(QStringLiteral("Write TLM File"), "WriteTLMFile", &ExportCommands::WriteTlm);
  addExport(QStringLiteral("Write HEX File (upload mission website)"), "MnuWriteHexFile",
            &ExportCommands::WriteHex);

  QMenu* live = menuBar()->addMenu(QStringLiteral("Live"));
  live->setObjectName(QStringLiteral("MnuLive"));
  connectAction_ = live->addAction(QStringLiteral("Connect to TNC…"));
  connectAction_->setObjectName(QStringLiteral("MenuLiveConnect"));
  connect(connectAction_, &QAction::triggered, this, &MainWindow::AskAndConnect);
  disconnectAction_ = live->addAction(QStringLiteral("Disconnect"));
  disconnectAction_->setObjectName(QStringLiteral("MenuLiveDisconnect"));
  disconnectAction_->setEnabled(false);

  // A menu without items that acts when chosen.
  QAction* info = menuBar()->addAction(QStringLiteral("Info"));
  info->setObjectName(QStringLiteral("MnuInfo"));
  connect(info, &QAction::triggered, this, &MainWindow::ShowInfo);
}

void MainWindow::WireFrameView() {
  connect(&frameView_, &FrameView::CounterChanged, this, [this] { text2_->setText(frameView_.CounterText()); });
  connect(&frameView_, &FrameView::FrameLabelsChanged, this, [this] {
    label1_->setText(frameView_.ObcTimeText());
    label3_->setText(frameView_.ReceiveTimeText());
    label4_->setText(frameView_.UptimeText());
  });
  connect(&frameView_, &FrameView::ChartCaptionChanged, this,
          [this] { frame1_->setTitle(frameView_.ChartCaption()); });
  connect(&frameView_, &FrameView::ScrollRangeChanged, this, &MainWindow::ShowScrollRange);
  connect(&frameView_, &FrameView::PositionChanged, this, [this] {
    ShowScrollRange();
    chartModel_->SetMarkerSlot(frameView_.Scroll().Position());
  });
  connect(&frameView_, &FrameView::ChartRequested, chartModel_.get(), &ChannelChartModel::DrawChannelChart);
  connect(hScroll1_, &QScrollBar::valueChanged, &frameView_, &FrameView::MoveTo);
  connect(chartModel_.get(), &ChannelChartModel::FrameRequested, &frameView_, &FrameView::MoveTo);
  chartModel_->SetMarkerSlot(frameView_.Scroll().Position());
}

void MainWindow::ShowScrollRange() {
  // QScrollBar cannot go below its minimum; the logical maximum of 0 stays
  // in the view, the bar just stands still at 1.
  const ScrollRange& scroll = frameView_.Scroll();
  const QSignalBlocker blocker(hScroll1_);
  hScroll1_->setRange(scroll.Minimum(), std::max(scroll.Minimum(), scroll.Maximum()));
  hScroll1_->setValue(scroll.Position());
}

void MainWindow::ApplyConfIni(const QString& programFolder) {
  const QString folder = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
  imagePath_ = folder;
  QFile file(folder + QStringLiteral("conf.ini"));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  const ConfIniSettings settings = ParseConfIni(std::string_view(bytes.constData(), bytes.size()));
  if (settings.imagePath) imagePath_ = QFile::decodeName(QByteArray::fromStdString(*settings.imagePath));
  if (settings.screenshotShown) command1_->setVisible(*settings.screenshotShown);
}

void MainWindow::WireCommands() {
  exports_ = std::make_unique<ExportCommands>(session_, open_, *grid_, regional_.decimalSeparator);
  connect(&open_, &OpenCommand::LogStarting, text4_, &QLineEdit::setText);
  connect(&open_, &OpenCommand::LoadFinished, this, &MainWindow::ShowLoadSummary);
  connect(command1_, &QPushButton::clicked, this, &MainWindow::TakeScreenshot);

  live_ = std::make_unique<LiveCommand>(session_, open_, frameView_, *chartModel_);
  connect(live_.get(), &LiveCommand::StatusChanged, text4_, [this](const QString& text) {
    text4_->setText(text);
    text4_->setToolTip(text);
  });
  connect(live_.get(), &LiveCommand::ActiveChanged, this, [this](bool active) {
    // While a pass is recorded the store is the pass's; a second window
    // browses old logs.
    openAction_->setEnabled(!active);
    connectAction_->setEnabled(!active);
    disconnectAction_->setEnabled(active);
  });
  connect(disconnectAction_, &QAction::triggered, live_.get(), &LiveCommand::Disconnect);
}

QString MainWindow::RecordFolder() const {
  return recordFolder_.isEmpty() ? ProposedConnectChoice(open_.CurrentInputFile()).recordFolder : recordFolder_;
}

bool MainWindow::ConnectToTnc(const TncTarget& target) { return live_->Connect(target, RecordFolder()); }

void MainWindow::AskAndConnect() {
  if (live_->Active() || !chooseTnc_) return;
  LiveConnectChoice proposed = ProposedConnectChoice(open_.CurrentInputFile());
  if (!recordFolder_.isEmpty()) proposed.recordFolder = recordFolder_;
  const std::optional<LiveConnectChoice> chosen = chooseTnc_(proposed);
  if (!chosen) return;
  RememberConnectChoice(*chosen);
  recordFolder_ = chosen->recordFolder;
  live_->Connect(chosen->target, recordFolder_);
}

void MainWindow::OpenKissfile() {
  if (live_->Active()) return;
  if (open_.Run(chooseLogFiles_) == OpenCommand::Outcome::TooManyFiles) {
    showMessage_({UntitledMessageTitle(), kTooManyFilesText});
  }
}

void MainWindow::ShowLoadSummary() {
  const RecordStore& store = session_.Store();
  text4_->setText(LoadStatusText(open_.CurrentInputFile(), store.RecordCount(), store.NotStored()));
  text4_->setToolTip(LoadToolTip(open_.Reports()));
}

void MainWindow::TakeScreenshot() {
  check1_->hide();
  command1_->hide();
  // The picture is taken without the two controls.
  QCoreApplication::processEvents();
  screenshot_.Capture(*centralWidget());
  const Screenshot::SaveResult result = screenshot_.Save(imagePath_, open_.CurrentInputFile());
  text4_->setText(result.statusText);
  check1_->show();
  command1_->show();
  if (!result.saved) return;
  if (!Screenshot::StartConverter(result.path)) {
    showMessage_({Screenshot::kConverterMissingTitle, Screenshot::kConverterMissingText});
    return;
  }
  text4_->setText(Screenshot::PngPath(result.path) + QStringLiteral(" converted and saved"));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!live_->Active() && !DroppedLogPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppedLogPaths(event->mimeData());
  if (paths.isEmpty() || live_->Active()) return;
  event->acceptProposedAction();
  // Loaded once the drop is over, so the program the files came from is not
  // kept waiting while they are decoded.
  QMetaObject::invokeMethod(this, [this, paths] { open_.LoadSelection(paths); }, Qt::QueuedConnection);
}

void MainWindow::OnCallSigns(std::string_view text) {
  label6_->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::OnLogFinished() {
  frameView_.SelectChannel(kChannelAfterLoad);
  frameView_.NavigationRefresh();
}

void MainWindow::ShowInfo() {
  if (info_ == nullptr) info_ = new InfoWindow;
  info_->show();
  info_->raise();
  info_->activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (centred_ || screen() == nullptr) return;
  centred_ = true;
  QRect frame = frameGeometry();
  frame.moveCenter(screen()->availableGeometry().center());
  move(frame.topLeft());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The screenshot canvas always covers the inner area.
  screenshot_.Resize(centralWidget()->size());
}

}  // namespace tavin1
