#include "ui/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>

#include "telemetry/channel_catalogue.h"
#include "ui/channel_chart_model.h"
#include "ui/channel_grid.h"
#include "ui/chart_image.h"
#include "settings/conf_ini.h"
#include "ui/user_folders.h"
#include "ui/dropped_logs.h"
#include "ui/export_commands.h"
#include "ui/fitted_label.h"
#include "ui/go_to_frame.h"
#include "ui/keyboard_navigation.h"
#include "ui/window_layout.h"
#include "ui/info_window.h"
#include "ui/live_command.h"
#include "ui/load_summary.h"
#include "ui/object_names.h"
#include "ui/qt_charts_channel_chart.h"
#include "ui/status_line.h"
#include "ui/value_box.h"

namespace tavin1 {
namespace {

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

QGroupBox* AddFrame(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry,
                    const QFont& captionFont) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(name);
  frame->setGeometry(geometry);
  frame->setFont(captionFont);
  return frame;
}

template <typename Label = QLabel>
Label* AddLabel(QWidget* parent, const QString& name, const QRect& geometry, const QString& text = {}) {
  auto* label = new Label(parent);
  label->setText(text);
  label->setObjectName(name);
  label->setGeometry(geometry);
  return label;
}

template <typename Box = QLineEdit>
Box* AddStatusBox(QWidget* parent, const QString& name, const QRect& geometry, const QColor& textColour) {
  auto* box = new Box(parent);
  box->setObjectName(name);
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

// "#1000 / 1000" does not fit the counter's box at the window's font; a line
// edit would cut off its start, so the counter gives up points instead.
void FitCounterText(QLineEdit* box) {
  QFont font = box->parentWidget()->font();
  const int room = box->contentsRect().width() - 4;  // a line edit's own margins
  while (font.pointSizeF() > 6 && QFontMetricsF(font).horizontalAdvance(box->text()) > room) {
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
  }
  box->setFont(font);
}

void UseFontInside(QWidget* frame, const QFont& font) {
  for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setFont(font);
}

}  // namespace

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/tavin1-decoder.svg")); }

const QString MainWindow::kCaption = QStringLiteral("Tavin-1 Telemetry Decoder (QZ0QZ) ");

MainWindow::MainWindow(RegionalSettings regional, QString programFolder)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      regional_(std::move(regional)),
      session_(*regional_.dateFormatter),
      frameView_(session_.Store(), DisplayContext{regional_.decimalSeparator, regional_.dateFormatter.get()}),
      open_(session_, frameView_),
      chooseLogFiles_(SystemLogFileDialog(this, &LastLogFolder)),
      showMessage_(SystemMessageBox(this)),
      chooseChartImageFile_(SystemChartImageDialog(this)),
      chooseTnc_(SystemConnectDialog(this)),
      endProgram_([] { QCoreApplication::exit(0); }) {
  setObjectName(object_names::kMainWindow);
  setWindowTitle(kCaption);
  setWindowIcon(ProgramIcon());
  setAcceptDrops(true);

  auto* area = new QWidget;
  area->setFont(FormFont());
  area->setAutoFillBackground(true);
  innerArea_ = area;
  // On a screen smaller than the window the window fits the screen and the
  // inner area, kept whole, scrolls in it.
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setWidgetResizable(false);
  scrollArea_->setWidget(area);
  setCentralWidget(scrollArea_);

  BuildChannelFrames(area);
  BuildFrameLabels(area);
  BuildChartFrame(area);
  BuildBottomRow(area);
  BuildMenus();
  ApplyLayoutScale();
  FitToScreen();
  WireFrameView();
  WireCommands();
  WireKeys();

  InitChannelCatalogue(session_.Store(), &frameView_);
  ApplyConfIni(programFolder);
}

MainWindow::~MainWindow() {
  delete info_.data();  // the Info window has no owner; the program ends with this window
}

void MainWindow::BuildChannelFrames(QWidget* area) {
  const QFont captionFont = FormFont(8.25, true);
  const QString* names[] = {&object_names::kObcGroup, &object_names::kEpsUhfGroup, &object_names::kAdcsGroup};
  const int tops[] = {120, 2640, 5160};
  for (std::size_t group = 0; group < groupFrames_.size(); ++group) {
    const std::string_view caption = GroupCaption(static_cast<ChannelGroup>(group));
    groupFrames_[group] = AddFrame(area, *names[group],
                                   QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())),
                                   TwipsRect(120, tops[group], 10095, 2415), captionFont);
  }
  grid_ = new ChannelGrid(frameView_, {groupFrames_[0], groupFrames_[1], groupFrames_[2], area}, this);
  // Stacked boxes overlap; each lies over the one above it, so that its dark
  // top edge parts the two everywhere in the grid.
  QList<ValueBox*> boxes = area->findChildren<ValueBox*>();
  std::stable_sort(boxes.begin(), boxes.end(), [](const ValueBox* a, const ValueBox* b) { return a->y() < b->y(); });
  for (ValueBox* box : boxes) box->raise();
  for (QGroupBox* frame : groupFrames_) UseFontInside(frame, FormFont());
}

void MainWindow::BuildFrameLabels(QWidget* area) {
  callSignsLabel_ = AddLabel(area, object_names::kCallSigns, TwipsRect(240, 7680, 1935, 255));
  obcTimeLabel_ = AddLabel(area, object_names::kObcTime, TwipsRect(2280, 7680, 2535, 255));
  obcTimeLabel_->setFont(FormFont(8.25, true));
  // An uptime of years takes more room than the label was drawn with.
  uptimeLabel_ = AddLabel<FittedLabel>(area, object_names::kUptime, TwipsRect(4920, 7680, 2295, 255));
  AddLabel(area, object_names::kReceiveTimeCaption, TwipsRect(7320, 7680, 735, 255), QStringLiteral("RX Time:"));
  receiveTimeLabel_ = AddLabel(area, object_names::kReceiveTime, TwipsRect(8160, 7680, 2055, 255));
  receiveTimeLabel_->setFont(FormFont(8.25, true));
  receiveTimeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette blue = receiveTimeLabel_->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  receiveTimeLabel_->setPalette(blue);
}

void MainWindow::BuildChartFrame(QWidget* area) {
  chartFrame_ = AddFrame(area, object_names::kChartFrame, QString(), TwipsRect(120, 7920, 10095, 3855), FormFont(9.75, true));

  chart_ = new QtChartsChannelChart(chartFrame_);
  chart_->setObjectName(object_names::kChart);
  chart_->setGeometry(TwipsRect(120, 240, 9855, 3495));
  chart_->setToolTip(QStringLiteral("graphical value"));

  barsToggle_ = new QCheckBox(QStringLiteral("B"), chartFrame_);
  barsToggle_->setObjectName(object_names::kBarsToggle);
  barsToggle_->setGeometry(TwipsRect(9480, 3360, 375, 255));
  barsToggle_->setChecked(true);
  barsToggle_->raise();  // it sits on the chart's corner
  barsToggle_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));  // room for the "B" in 25 pixels
  UseFontInside(chartFrame_, FormFont());

  chartModel_ = std::make_unique<ChannelChartModel>(session_.Store(), frameView_.Context(), *chart_);
  chartModel_->SetBarsTicked(barsToggle_->isChecked());
  connect(barsToggle_, &QCheckBox::clicked, this, [this](bool ticked) {
    chartModel_->SetBarsTicked(ticked);
    chartModel_->DrawChannelChart(frameView_.SelectedChannel());
  });
}

void MainWindow::BuildBottomRow(QWidget* area) {
  screenshotButton_ = new QPushButton(QStringLiteral("S"), area);
  screenshotButton_->setObjectName(object_names::kScreenshotButton);
  screenshotButton_->setGeometry(TwipsRect(120, 12000, 495, 315));

  statusLine_ = AddStatusBox<StatusLineEdit>(area, object_names::kStatusLine, TwipsRect(720, 12000, 6735, 285), QColor(128, 128, 128));
  frameCounter_ = AddStatusBox(area, object_names::kFrameCounter, TwipsRect(7680, 12000, 975, 285), palette().color(QPalette::WindowText));
  frameCounter_->setAlignment(Qt::AlignRight);

  frameScrollBar_ = new QScrollBar(Qt::Horizontal, area);
  frameScrollBar_->setObjectName(object_names::kFrameScrollBar);
  frameScrollBar_->setGeometry(TwipsRect(8880, 12000, 1335, 375));
  frameScrollBar_->setSingleStep(1);
  frameScrollBar_->setPageStep(1);
  // Takes the focus on a click or Tab so its keys step the frames.
  frameScrollBar_->setFocusPolicy(Qt::StrongFocus);

  // Opened over the status line, which it hides while open.
  goToFrame_ = new GoToFrameField(area);
  goToFrame_->setGeometry(TwipsRect(720, 12000, 6735, 285));
  goToFrame_->SetFrameCount([this] { return session_.Store().RecordCount(); });
  connect(goToFrame_, &GoToFrameField::FrameChosen, &frameView_, &FrameView::MoveTo);
  connect(goToFrame_, &GoToFrameField::Closed, frameScrollBar_, [this] { frameScrollBar_->setFocus(); });
  ShowScrollRange();
}

void MainWindow::BuildMenus() {
  // Mnemonics for Alt+F, Alt+T, Alt+L, Alt+I and for the items in the
  // menus; the captions read as before.
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(object_names::kFileMenu);
  openAction_ = file->addAction(QStringLiteral("&Open Kissfile"));
  openAction_->setObjectName(object_names::kOpenAction);
  openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(openAction_, &QAction::triggered, this, &MainWindow::OpenKissfile);
  QAction* exit = file->addAction(QStringLiteral("E&xit"));
  exit->setObjectName(object_names::kExitAction);
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(exit, &QAction::triggered, this, &MainWindow::EndProgram);

  QMenu* tlm = menuBar()->addMenu(QStringLiteral("&TLM File"));
  tlm->setObjectName(object_names::kExportMenu);
  using Export = QString (ExportCommands::*)() const;
  const auto addExport = [this, tlm](const QString& caption, const QString& name, Export write,
                                     const QKeySequence& keys = {}) {
    QAction* action = tlm->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(keys);
    exportActions_.push_back(action);
    connect(action, &QAction::triggered, this, [this, write] {
      // The files are written beside the log loaded last.
      statusLine_->ShowStatus((exports_.get()->*write)(), open_.CurrentInputFile());
    });
  };
  addExport(QStringLiteral("Write &CSV File"), object_names::kWriteCsvAction, &ExportCommands::WriteCsv,
            QKeySequence(Qt::CTRL | Qt::Key_S));
  addExport(QStringLiteral("Write &TLM File"), object_names::kWriteTlmAction, &ExportCommands::WriteTlm);
  addExport(QStringLiteral("Write &HEX File (upload mission website)"), object_names::kWriteHexAction,
            &ExportCommands::WriteHex);

  QMenu* live = menuBar()->addMenu(QStringLiteral("&Live"));
  live->setObjectName(object_names::kLiveMenu);
  connectAction_ = live->addAction(QStringLiteral("&Connect to TNC…"));
  connectAction_->setObjectName(object_names::kConnectAction);
  connect(connectAction_, &QAction::triggered, this, &MainWindow::AskAndConnect);
  disconnectAction_ = live->addAction(QStringLiteral("&Disconnect"));
  disconnectAction_->setObjectName(object_names::kDisconnectAction);
  disconnectAction_->setEnabled(false);

  // A menu without items that acts when chosen.
  QAction* info = menuBar()->addAction(QStringLiteral("&Info"));
  info->setObjectName(object_names::kInfoAction);
  info->setShortcut(QKeySequence(Qt::Key_F1));
  connect(info, &QAction::triggered, this, &MainWindow::ShowInfo);
}

void MainWindow::WireFrameView() {
  connect(&frameView_, &FrameView::CounterChanged, this, [this] {
    frameCounter_->setText(frameView_.CounterText());
    FitCounterText(frameCounter_);
  });
  connect(&frameView_, &FrameView::FrameLabelsChanged, this, [this] {
    obcTimeLabel_->setText(frameView_.ObcTimeText());
    receiveTimeLabel_->setText(frameView_.ReceiveTimeText());
    uptimeLabel_->setText(frameView_.UptimeText());
  });
  connect(&frameView_, &FrameView::CallSignsChanged, this,
          [this] { callSignsLabel_->setText(frameView_.CallSignsText()); });
  connect(&frameView_, &FrameView::ChartCaptionChanged, this,
          [this] { chartFrame_->setTitle(frameView_.ChartCaption()); });
  connect(&frameView_, &FrameView::ScrollRangeChanged, this, &MainWindow::ShowScrollRange);
  connect(&frameView_, &FrameView::PositionChanged, this, [this] {
    ShowScrollRange();
    chartModel_->SetMarkerSlot(frameView_.Scroll().Position());
  });
  connect(&frameView_, &FrameView::ChartRequested, chartModel_.get(), &ChannelChartModel::DrawChannelChart);
  connect(frameScrollBar_, &QScrollBar::valueChanged, &frameView_, &FrameView::MoveTo);
  connect(chartModel_.get(), &ChannelChartModel::FrameRequested, &frameView_, &FrameView::MoveTo);
  chartModel_->SetMarkerSlot(frameView_.Scroll().Position());
}

void MainWindow::WireKeys() {
  navigation_ = new KeyboardNavigation(*this, frameView_);
  auto* goTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  goTo->setContext(Qt::WindowShortcut);
  connect(goTo, &QShortcut::activated, goToFrame_, &GoToFrameField::Open);
  auto* zoomOut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  zoomOut->setContext(Qt::WindowShortcut);
  connect(zoomOut, &QShortcut::activated, chartModel_.get(), &ChannelChartModel::ZoomOut);
  // Shift+F10 opens the context menu of the control in focus, as the menu
  // key does: the keyboard's way to "Copy value" and "Save chart as…".
  auto* contextMenu = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  contextMenu->setContext(Qt::WindowShortcut);
  connect(contextMenu, &QShortcut::activated, this, [this] {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != this) return;
    const QPoint at = focus->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QCoreApplication::sendEvent(focus, &event);
  });
  // F10 opens the first menu, as desktop programs do.
  auto* menus = new QShortcut(QKeySequence(Qt::Key_F10), this);
  menus->setContext(Qt::WindowShortcut);
  connect(menus, &QShortcut::activated, this, [this] {
    if (!menuBar()->actions().isEmpty()) menuBar()->setActiveAction(menuBar()->actions().constFirst());
  });
}

void MainWindow::ShowScrollRange() {
  // QScrollBar cannot go below its minimum; the logical maximum of 0 stays
  // in the view, the bar just stands still at 1.
  const ScrollRange& scroll = frameView_.Scroll();
  const QSignalBlocker blocker(frameScrollBar_);
  frameScrollBar_->setRange(scroll.Minimum(), std::max(scroll.Minimum(), scroll.Maximum()));
  frameScrollBar_->setValue(scroll.Position());
}

void MainWindow::ApplyConfIni(const QString& programFolder) {
  const QString folder =
      programFolder.isEmpty() || programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
  imagePath_ = folder;
  QFile file(ConfIniToRead(folder));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return;
  confIniRead_ = file.fileName();
  const QByteArray bytes = file.readAll();
  const ConfIniSettings settings = ParseConfIni(std::string_view(bytes.constData(), bytes.size()));
  if (settings.imagePath) {
    imagePath_ = QFile::decodeName(QByteArray::fromStdString(*settings.imagePath));
    imagePathFromConfIni_ = true;
  }
  if (settings.screenshotShown) screenshotButton_->setVisible(*settings.screenshotShown);
}

void MainWindow::WireCommands() {
  exports_ = std::make_unique<ExportCommands>(session_, open_, *grid_, regional_.decimalSeparator);
  connect(&open_, &OpenCommand::LogStarting, statusLine_,
          [this](const QString& path) { statusLine_->ShowStatus(PrintablePath(path), path); });
  connect(&open_, &OpenCommand::LoadFinished, this, &MainWindow::ShowLoadSummary);
  // A closer look belongs to the frames it was taken on.
  connect(&open_, &OpenCommand::LogStarting, chartModel_.get(), &ChannelChartModel::ForgetZoom);
  connect(chartModel_.get(), &ChannelChartModel::SaveImageRequested, this, &MainWindow::SaveChartPicture);
  connect(&open_, &OpenCommand::LoadFinished, this, [this] { RememberLogFolder(open_.CurrentInputFile()); });
  connect(&open_, &OpenCommand::LoadingChanged, this, [this](bool loading) { EnableCommands(!loading); });
  connect(screenshotButton_, &QPushButton::clicked, this, &MainWindow::TakeScreenshot);

  live_ = std::make_unique<LiveCommand>(session_, open_, frameView_, *chartModel_);
  connect(live_.get(), &LiveCommand::StatusChanged, statusLine_, [this](const QString& text) {
    statusLine_->SetLoadReport({});  // no log is loaded while one is received
    statusLine_->ShowStatus(text, live_->Reception().LogPath());
  });
  connect(live_.get(), &LiveCommand::ActiveChanged, this, [this](bool active) {
    // While a pass is recorded the store is the pass's; a second window
    // browses old logs.
    openAction_->setEnabled(!active && !open_.Loading());
    connectAction_->setEnabled(!active && !open_.Loading());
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

void MainWindow::OpenLogFiles(const QStringList& paths) {
  if (open_.Run([paths]() -> std::optional<QStringList> { return paths; }) == OpenCommand::Outcome::TooManyFiles) {
    showMessage_({UntitledMessageTitle(), kTooManyFilesText});
  }
}

QString MainWindow::PictureFolder() const {
  return imagePathFromConfIni_ ? imagePath_ : DefaultPictureFolder(imagePath_);
}

void MainWindow::ShowLoadSummary() {
  const RecordStore& store = session_.Store();
  statusLine_->SetLoadReport(LoadToolTip(open_.Reports()));
  statusLine_->ShowStatus(
      LoadStatusText(open_.CurrentInputFile(), store.RecordCount(), store.NotStored(), open_.Reports()),
      open_.CurrentInputFile());
}

void MainWindow::SaveChartPicture() {
  const QString proposed = ProposedChartImagePath(PictureFolder(), open_.CurrentInputFile(), chartModel_->Channel());
  const std::optional<QString> path = chooseChartImageFile_(proposed);
  if (!path) return;
  // A picture passed on alone still says what it shows.
  chart_->SetPictureCaption(chartFrame_->title(), QFileInfo(open_.CurrentInputFile()).fileName());
  statusLine_->ShowStatus(SaveChartImage(*chart_, *path), ChartImagePath(*path));
}

void MainWindow::TakeScreenshot() {
  barsToggle_->hide();
  screenshotButton_->hide();
  // The picture is taken without the two controls.
  QCoreApplication::processEvents();
  screenshot_.Capture(*innerArea_);
  const Screenshot::SaveResult result =
      screenshot_.Save(PictureFolder(), open_.CurrentInputFile(), open_.Selection().Items());
  statusLine_->ShowStatus(result.statusText, result.path);
  barsToggle_->show();
  screenshotButton_->show();
  if (!result.saved) return;
  if (!Screenshot::StartConverter(result.path)) {
    showMessage_({Screenshot::kConverterMissingTitle, Screenshot::kConverterMissingText});
    return;
  }
  statusLine_->ShowStatus(Screenshot::ConvertedText(result.path), result.path);
}

void MainWindow::EnableCommands(bool enabled) {
  // What would start a second load or write files of a half-read one.
  openAction_->setEnabled(enabled && !live_->Active());
  connectAction_->setEnabled(enabled && !live_->Active());
  for (QAction* action : exportActions_) action->setEnabled(enabled);
  screenshotButton_->setEnabled(enabled);
}

void MainWindow::EndProgram() {
  // A running load stops after its current block; nothing else runs.
  open_.Stop();
  endProgram_();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // The program ends with its window, even while a load runs or the Info
  // window is open.
  if (event->isAccepted()) EndProgram();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (open_.Loading() || live_->Active()) return;
  if (!DroppedLogPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppedLogPaths(event->mimeData());
  if (paths.isEmpty() || open_.Loading() || live_->Active()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Loaded once the drop is over, so the program the files came from is not
  // kept waiting while they are decoded.
  QMetaObject::invokeMethod(this, [this, paths] { open_.LoadSelection(paths); }, Qt::QueuedConnection);
}

void MainWindow::ShowInfo() {
  if (info_ == nullptr) info_ = new InfoWindow;
  info_->show();
  info_->raise();
  info_->activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (placed_) return;
  placed_ = true;
  connect(windowHandle(), &QWindow::screenChanged, this, [this] {
    ApplyLayoutScale();
    FitToScreen();
  });
  ApplyLayoutScale();
  FitToScreen();
  PlaceOnScreen();
}

double MainWindow::LayoutScale() const {
  // Qt scales by the device pixel ratio itself; a font resolution above 96
  // without it (a desktop's font scaling) makes text larger but not the
  // controls, so the geometry follows the font.
  const QScreen* shownOn = screen();
  const double dpi = shownOn != nullptr ? shownOn->logicalDotsPerInchY() : 96.0;
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

void MainWindow::ApplyLayoutScale() {
  const double scale = LayoutScale();
  if (baseGeometry_.empty()) {
    // The design geometry, kept to scale from whenever the screen changes.
    baseGeometry_.emplace_back(innerArea_, QRect(0, 0, Px(kFormWidth), Px(kFormHeight)));
    const std::function<void(QWidget*)> collect = [&](QWidget* parent) {
      for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        baseGeometry_.emplace_back(child, child->geometry());
        // The chart view lays out its own viewport and scroll bars.
        if (qobject_cast<QGroupBox*>(child) != nullptr) collect(child);
      }
    };
    collect(innerArea_);
  } else if (scale == layoutScale_) {
    return;
  }
  layoutScale_ = scale;
  for (const auto& [widget, base] : baseGeometry_) {
    if (widget == nullptr) continue;
    const QRect scaled = ScaledRect(base, scale);
    if (widget == innerArea_) {
      widget->setFixedSize(scaled.size());
    } else {
      widget->setGeometry(scaled);
    }
  }
}

void MainWindow::FitToScreen() {
  const QScreen* shownOn = screen();
  const QSize content = innerArea_->size();
  const int menuHeight = menuBar()->sizeHint().height();
  QSize room(content.width(), content.height());
  if (shownOn != nullptr) {
    const QRect available = shownOn->availableGeometry();
    const QMargins frame = FrameMargins();
    room = QSize(available.width() - frame.left() - frame.right(),
                 available.height() - frame.top() - frame.bottom() - menuHeight);
  }
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollArea_);
  bool across = content.width() > room.width();
  bool down = content.height() > room.height();
  // One scroll bar takes room that may call for the other.
  across = across || (down && content.width() + bar > room.width());
  down = down || (across && content.height() + bar > room.height());
  const int width = std::min(content.width() + (down ? bar : 0), std::max(room.width(), bar * 4));
  const int height = std::min(content.height() + (across ? bar : 0), std::max(room.height(), bar * 4));
  // The user cannot resize the window: it is as big as its inner area and
  // menu, or as the screen allows.
  setFixedSize(width, height + menuHeight);
}

QMargins MainWindow::FrameMargins() const {
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
  // Before the window manager has framed the window its frame is unknown;
  // a title bar is reckoned with rather than nothing.
  if (margins.isNull()) return QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 0, 0);
  return margins;
}

void MainWindow::PlaceOnScreen() {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) return;
  const QRect available = shownOn->availableGeometry();
  QRect outer = frameGeometry();
  outer.moveCenter(available.center());
  // Never above or left of the screen: the menu bar and the title must
  // stay reachable.
  outer.moveLeft(std::max(outer.left(), available.left()));
  outer.moveTop(std::max(outer.top(), available.top()));
  move(outer.topLeft());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The screenshot canvas always covers the inner area.
  screenshot_.Resize(innerArea_->size());
}

}  // namespace tavin1
