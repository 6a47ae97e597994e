/*
 * Builds the main window and connects its controls to the decoding session. A fixed-size inner
 * area, placed in twips, sits in a scroll area and holds three channel group frames with their
 * value grid, a row of frame labels, the chart frame and a bottom row with the status line, frame
 * counter and frame scroll bar. FrameView reads the session's record store and its signals refresh
 * the labels, counter, scroll bar and chart marker. The scroll bar, the go-to field, the keys and
 * clicks on the chart all move the view through FrameView::MoveTo. The open, export and live
 * commands report their results to the status line, and CommandState decides what is allowed.
 */
#include "ui/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>

#include "app/channel_chart_model.h"
#include "app/command_state.h"
#include "app/dropped_logs.h"
#include "app/export_commands.h"
#include "app/live_command.h"
#include "app/picture_converter.h"
#include "app/load_summary.h"
#include "app/user_folders.h"
#include "telemetry/channel_catalogue.h"
#include "ui/channel_grid.h"
#include "ui/chart_image.h"
#include "ui/fitted_label.h"
#include "ui/go_to_frame.h"
#include "ui/info_window.h"
#include "ui/keyboard_navigation.h"
#include "ui/object_names.h"
#include "ui/qt_charts_channel_chart.h"
#include "ui/screen_fit.h"
#include "ui/status_line.h"
#include "ui/value_box.h"
#include "ui/window_layout.h"
#include "ui/window_menus.h"

namespace tavin1 {

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/tavin1-decoder.svg")); }

const QString MainWindow::kCaption = QStringLiteral("Tavin-1 Telemetry Decoder (QZ0QZ) ");

// The window flags keep a title bar, system menu, minimize and close buttons but leave out the
// maximize button. frameView_ and open_ are built from session_, so session_ must be ready before
// them.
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
  // The inner area keeps its own size; the scroll area scrolls it instead of stretching it.
  scrollArea_->setWidgetResizable(false);
  scrollArea_->setWidget(area);
  setCentralWidget(scrollArea_);

  // The order matters. BuildChartFrame makes chartModel_, which BuildCommands hands to
  // LiveCommand; BuildCommands makes commandState_, which BuildMenus hands to WindowMenus. The
  // Wire steps run only after every control they connect exists.
  BuildChannelFrames(area);
  BuildFrameLabels(area);
  BuildChartFrame(area);
  BuildBottomRow(area);
  BuildCommands();
  BuildMenus();
  // Made after every control is placed on the inner area.
  screenFit_ = new ScreenFit(*this, *innerArea_, *scrollArea_);
  screenFit_->Fit();
  WireFrameView();
  WireCommands();
  WireKeys();

  InitChannelCatalogue(session_.Store(), &frameView_);
  settings_ = ReadWindowSettings(programFolder);
  // The screenshot button's visibility changes only when the settings hold a value for it;
  // otherwise it keeps its default.
  if (settings_.screenshotShown) screenshotButton_->setVisible(*settings_.screenshotShown);
}

MainWindow::~MainWindow() {
  delete info_.data();  // the Info window has no owner; the program ends with this window
}

void MainWindow::BuildChannelFrames(QWidget* area) {
  const QFont captionFont = FormFont(8.25, true);
  // names and tops hold three entries each, and the group index is cast to ChannelGroup, so
  // groupFrames_ must not hold more than three frames.
  const QString* names[] = {&object_names::kObcGroup, &object_names::kEpsUhfGroup, &object_names::kAdcsGroup};
  // Frames are 2415 twips high and start 2520 apart (120, 2640, 5160), which leaves a 105-twip gap
  // between them.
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
  // Raising in ascending y puts each lower box over the one above it. The stable sort keeps boxes
  // of the same row in their creation order.
  std::stable_sort(boxes.begin(), boxes.end(), [](const ValueBox* a, const ValueBox* b) { return a->y() < b->y(); });
  for (ValueBox* box : boxes) box->raise();
  for (QGroupBox* frame : groupFrames_) UseFontInside(frame, FormFont());
}

void MainWindow::BuildFrameLabels(QWidget* area) {
  // The labels share top 7680 and height 255. Each starts 105 twips after the previous one ends
  // (240 + 1935 = 2175, next at 2280), and the last ends at 8160 + 2055 = 10215, the right edge of
  // the group frames.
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
  // The chart frame starts at 7920, just below the label row (7680 + 240). Its title stays empty
  // until FrameView sends ChartCaptionChanged.
  chartFrame_ = AddFrame(area, object_names::kChartFrame, QString(), TwipsRect(120, 7920, 10095, 3855), FormFont(9.75, true));

  chart_ = new QtChartsChannelChart(chartFrame_);
  chart_->setObjectName(object_names::kChart);
  chart_->setGeometry(TwipsRect(120, 240, 9855, 3495));
  chart_->setToolTip(QStringLiteral("graphical value"));

  barsToggle_ = new QCheckBox(QStringLiteral("B"), chartFrame_);
  barsToggle_->setObjectName(object_names::kBarsToggle);
  // In chart frame coordinates the toggle covers 9480 to 9855 across and 3360 to 3615 down, inside
  // the chart's lower right corner (120 to 9975, 240 to 3735).
  barsToggle_->setGeometry(TwipsRect(9480, 3360, 375, 255));
  barsToggle_->setChecked(true);
  barsToggle_->raise();  // it sits on the chart's corner
  barsToggle_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));  // room for the "B" in 25 pixels
  UseFontInside(chartFrame_, FormFont());

  chartModel_ = std::make_unique<ChannelChartModel>(session_.Store(), frameView_.Context(), *chart_);
  // QCheckBox::clicked does not fire for setChecked, so the model is given the starting tick here.
  chartModel_->SetBarsTicked(barsToggle_->isChecked());
  connect(barsToggle_, &QCheckBox::clicked, this, [this](bool ticked) {
    chartModel_->SetBarsTicked(ticked);
    // Redraws the selected channel at once, so bars appear or vanish without moving the frame.
    chartModel_->DrawChannelChart(frameView_.SelectedChannel());
  });
}

void MainWindow::BuildBottomRow(QWidget* area) {
  screenshotButton_ = new QPushButton(QStringLiteral("S"), area);
  screenshotButton_->setObjectName(object_names::kScreenshotButton);
  screenshotButton_->setGeometry(TwipsRect(120, 12000, 495, 315));

  // The status line and the go-to field share the same rectangle.
  statusLine_ = AddStatusBox<StatusLineEdit>(area, object_names::kStatusLine, TwipsRect(720, 12000, 6735, 285), QColor(128, 128, 128));
  frameCounter_ = AddStatusBox(area, object_names::kFrameCounter, TwipsRect(7680, 12000, 975, 285), palette().color(QPalette::WindowText));
  frameCounter_->setAlignment(Qt::AlignRight);

  frameScrollBar_ = new QScrollBar(Qt::Horizontal, area);
  frameScrollBar_->setObjectName(object_names::kFrameScrollBar);
  frameScrollBar_->setGeometry(TwipsRect(8880, 12000, 1335, 375));
  frameScrollBar_->setSingleStep(1);
  // With single and page steps of 1, an arrow click or a click in the trough moves exactly one
  // frame.
  frameScrollBar_->setPageStep(1);
  // Takes the focus on a click or Tab so its keys step the frames.
  frameScrollBar_->setFocusPolicy(Qt::StrongFocus);

  // Opened over the status line, which it hides while open.
  goToFrame_ = new GoToFrameField(area);
  goToFrame_->setGeometry(TwipsRect(720, 12000, 6735, 285));
  // The count is read from the store each time the field asks, so it follows records added after
  // start-up.
  goToFrame_->SetFrameCount([this] { return session_.Store().RecordCount(); });
  connect(goToFrame_, &GoToFrameField::FrameChosen, &frameView_, &FrameView::MoveTo);
  connect(goToFrame_, &GoToFrameField::Closed, frameScrollBar_, [this] { frameScrollBar_->setFocus(); });
  // Brings the bar to the view's starting range before any frame is loaded.
  ShowScrollRange();
}

void MainWindow::BuildCommands() {
  exports_ = std::make_unique<ExportCommands>(
      session_, open_, [this] { return grid_->ShownTexts(); }, regional_.decimalSeparator);
  live_ = std::make_unique<LiveCommand>(session_, open_, frameView_, *chartModel_);
  commandState_ = std::make_unique<CommandState>(open_, *live_);
}

void MainWindow::BuildMenus() {
  menus_ = new WindowMenus(*menuBar(), *commandState_, this);
  connect(menus_->Open(), &QAction::triggered, this, &MainWindow::OpenKissfile);
  connect(menus_->Exit(), &QAction::triggered, this, &MainWindow::EndProgram);
  // Takes a pointer to one ExportCommands member. When the action fires, that export is run and
  // its returned text goes to the status line.
  const auto showStatus = [this](QAction* action, QString (ExportCommands::*write)() const) {
    connect(action, &QAction::triggered, this, [this, write] {
      // The files are written beside the log loaded last.
      statusLine_->ShowStatus((exports_.get()->*write)(), open_.CurrentInputFile());
    });
  };
  showStatus(menus_->WriteCsv(), &ExportCommands::WriteCsv);
  showStatus(menus_->WriteTlm(), &ExportCommands::WriteTlm);
  showStatus(menus_->WriteHex(), &ExportCommands::WriteHex);
  connect(menus_->Connect(), &QAction::triggered, this, &MainWindow::AskAndConnect);
  connect(menus_->Disconnect(), &QAction::triggered, live_.get(), &LiveCommand::Disconnect);
  connect(menus_->Info(), &QAction::triggered, this, &MainWindow::ShowInfo);
}

void MainWindow::WireFrameView() {
  connect(&frameView_, &FrameView::CounterChanged, this, [this] {
    frameCounter_->setText(frameView_.CounterText());
    // The counter text is fitted after it is set, since its length changes with the record count.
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
    // The chart marker follows the frame position on every move.
    chartModel_->SetMarkerSlot(frameView_.Scroll().Position());
  });
  connect(&frameView_, &FrameView::ChartRequested, chartModel_.get(), &ChannelChartModel::DrawChannelChart);
  // ShowScrollRange blocks this signal, so only the user's moves of the bar reach MoveTo.
  connect(frameScrollBar_, &QScrollBar::valueChanged, &frameView_, &FrameView::MoveTo);
  connect(chartModel_.get(), &ChannelChartModel::FrameRequested, &frameView_, &FrameView::MoveTo);
  // Sets the marker once for the starting position, before any PositionChanged.
  chartModel_->SetMarkerSlot(frameView_.Scroll().Position());
}

void MainWindow::WireKeys() {
  navigation_ = new KeyboardNavigation(*this, frameView_);
  auto* goTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  // A window shortcut fires whichever control of this window has focus.
  goTo->setContext(Qt::WindowShortcut);
  connect(goTo, &QShortcut::activated, goToFrame_, &GoToFrameField::Open);
  auto* zoomOut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  zoomOut->setContext(Qt::WindowShortcut);
  connect(zoomOut, &QShortcut::activated, chartModel_.get(), &ChannelChartModel::ZoomOut);
  // On a screen smaller than the window, the inner area scrolls by keys too:
  // the bare keys step frames and channels.
  const auto scrollInner = [this](const QKeySequence& keys, QScrollBar* bar, int pages) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    // Moves the bar by whole pages: pages is +1 or -1.
    connect(shortcut, &QShortcut::activated, bar, [bar, pages] { bar->setValue(bar->value() + pages * bar->pageStep()); });
  };
  scrollInner(QKeySequence(Qt::CTRL | Qt::Key_PageDown), scrollArea_->verticalScrollBar(), 1);
  scrollInner(QKeySequence(Qt::CTRL | Qt::Key_PageUp), scrollArea_->verticalScrollBar(), -1);
  scrollInner(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown), scrollArea_->horizontalScrollBar(), 1);
  scrollInner(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp), scrollArea_->horizontalScrollBar(), -1);
  // Shift+F10 opens the context menu of the control in focus, as the menu
  // key does: the keyboard's way to "Copy value" and "Save chart as…".
  auto* contextMenu = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  contextMenu->setContext(Qt::WindowShortcut);
  connect(contextMenu, &QShortcut::activated, this, [this] {
    QWidget* focus = QApplication::focusWidget();
    // Does nothing when no widget has focus or the focus is in another window, such as the Info
    // window.
    if (focus == nullptr || focus->window() != this) return;
    const QPoint at = focus->rect().center();
    // The menu is asked for at the centre of the focused control, given in both its own and global
    // coordinates.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QCoreApplication::sendEvent(focus, &event);
  });
  // F10 opens the first menu, as desktop programs do.
  auto* menus = new QShortcut(QKeySequence(Qt::Key_F10), this);
  menus->setContext(Qt::WindowShortcut);
  connect(menus, &QShortcut::activated, this, [this] {
    // With no menus in the bar the key does nothing.
    if (!menuBar()->actions().isEmpty()) menuBar()->setActiveAction(menuBar()->actions().constFirst());
  });
}

void MainWindow::ShowScrollRange() {
  // QScrollBar cannot go below its minimum; the logical maximum of 0 stays
  // in the view, the bar just stands still at 1.
  const ScrollRange& scroll = frameView_.Scroll();
  // Setting the range and value would otherwise emit valueChanged and feed MoveTo again.
  const QSignalBlocker blocker(frameScrollBar_);
  // Example: with a minimum of 1 and a maximum of 0, the bar gets the range 1 to 1.
  frameScrollBar_->setRange(scroll.Minimum(), std::max(scroll.Minimum(), scroll.Maximum()));
  frameScrollBar_->setValue(scroll.Position());
}

void MainWindow::WireCommands() {
  connect(&open_, &OpenCommand::LogStarting, statusLine_,
          [this](const QString& path) { statusLine_->ShowStatus(PrintablePath(path), path); });
  connect(&open_, &OpenCommand::LoadFinished, this, &MainWindow::ShowLoadSummary);
  // A closer look belongs to the frames it was taken on.
  connect(&open_, &OpenCommand::LogStarting, chartModel_.get(), &ChannelChartModel::ForgetZoom);
  connect(chartModel_.get(), &ChannelChartModel::SaveImageRequested, this, &MainWindow::SaveChartPicture);
  // A second handler on the same signal, so the log folder is remembered after the summary is
  // shown.
  connect(&open_, &OpenCommand::LoadFinished, this, [this] { RememberLogFolder(open_.CurrentInputFile()); });
  connect(screenshotButton_, &QPushButton::clicked, this, &MainWindow::TakeScreenshot);
  converter_ = new PictureConverter(this);
  connect(converter_, &PictureConverter::Finished, statusLine_, &StatusLineEdit::ShowStatus);
  connect(converter_, &PictureConverter::NotFound, this, [this] {
    showMessage_({Screenshot::kConverterMissingTitle, Screenshot::kConverterMissingText});
  });
  connect(live_.get(), &LiveCommand::StatusChanged, statusLine_, [this](const QString& text) {
    statusLine_->SetLoadReport({});  // no log is loaded while one is received
    statusLine_->ShowStatus(text, live_->Reception().LogPath());
  });
  // Run once here so the button matches the command state before the first Changed.
  const auto followState = [this] { screenshotButton_->setEnabled(commandState_->Allowed(WindowCommand::Screenshot)); };
  connect(commandState_.get(), &CommandState::Changed, this, followState);
  followState();
}

QString MainWindow::RecordFolder() const {
  // Without a folder chosen in this run, the folder proposed for the current input file is used.
  return recordFolder_.isEmpty() ? ProposedConnectChoice(open_.CurrentInputFile()).recordFolder : recordFolder_;
}

bool MainWindow::ConnectToTnc(const TncTarget& target) { return live_->Connect(target, RecordFolder()); }

void MainWindow::AskAndConnect() {
  // Does nothing while a reception is active or when no connect dialog is set.
  if (live_->Active() || !chooseTnc_) return;
  LiveConnectChoice proposed = ProposedConnectChoice(open_.CurrentInputFile());
  // A folder chosen earlier in this run takes precedence over the proposed one.
  if (!recordFolder_.isEmpty()) proposed.recordFolder = recordFolder_;
  const std::optional<LiveConnectChoice> chosen = chooseTnc_(proposed);
  if (!chosen) return;
  RememberConnectChoice(*chosen);
  // Stored so that later calls to RecordFolder and ConnectToTnc use the same folder.
  recordFolder_ = chosen->recordFolder;
  live_->Connect(chosen->target, recordFolder_);
}

void MainWindow::OpenKissfile() {
  // Opening logs is refused while a live reception runs.
  if (live_->Active()) return;
  if (open_.Run(chooseLogFiles_) == OpenCommand::Outcome::TooManyFiles) {
    showMessage_({UntitledMessageTitle(), kTooManyFilesText});
  }
}

void MainWindow::OpenLogFiles(const QStringList& paths) {
  // The fixed list stands in for the file dialog's answer, so command-line logs go through the
  // same Run path and the same too-many-files message.
  if (open_.Run([paths]() -> std::optional<QStringList> { return paths; }) == OpenCommand::Outcome::TooManyFiles) {
    showMessage_({UntitledMessageTitle(), kTooManyFilesText});
  }
}

void MainWindow::ShowLoadSummary() {
  const RecordStore& store = session_.Store();
  statusLine_->SetLoadReport(LoadToolTip(open_.Reports()));
  statusLine_->ShowStatus(
      LoadStatusText(open_.CurrentInputFile(), store.RecordCount(), store.NotStored(), open_.Reports()),
      open_.CurrentInputFile());
}

void MainWindow::SaveChartPicture() {
  // The proposed name is built from the picture folder, the current log and the charted channel.
  const QString proposed = ProposedChartImagePath(PictureFolder(), open_.CurrentInputFile(), chartModel_->Channel());
  const std::optional<QString> path = chooseChartImageFile_(proposed);
  if (!path) return;
  // A picture passed on alone still says what it shows.
  chart_->SetPictureCaption(chartFrame_->title(), QFileInfo(open_.CurrentInputFile()).fileName());
  statusLine_->ShowStatus(SaveChartImage(*chart_, *path, open_.LogsToKeep()), ChartImagePath(*path));
}

void MainWindow::TakeScreenshot() {
  barsToggle_->hide();
  screenshotButton_->hide();
  // The picture is taken without the two controls.
  QCoreApplication::processEvents();
  screenshot_.Capture(*innerArea_);
  const Screenshot::SaveResult result =
      screenshot_.Save(settings_.PictureFolder(), open_.CurrentInputFile(), open_.LogsToKeep());
  statusLine_->ShowStatus(result.statusText, result.path);
  // The controls come back whether or not the save succeeded.
  barsToggle_->show();
  screenshotButton_->show();
  // Conversion to PNG starts only for a saved screenshot.
  if (result.saved) converter_->Start(result.path, Screenshot::PngPath(result.path));
}

void MainWindow::EndProgram() {
  // A running load stops after its current block; nothing else runs.
  open_.Stop();
  endProgram_();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The base handler decides acceptance; the program ends only when the close was accepted.
  QMainWindow::closeEvent(event);
  // The program ends with its window, even while a load runs or the Info
  // window is open.
  if (event->isAccepted()) EndProgram();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // The drag is refused unless dropping is allowed and the data holds at least one log path.
  if (!commandState_->Allowed(WindowCommand::Drop)) return;
  if (!DroppedLogPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppedLogPaths(event->mimeData());
  // Checked again at drop time, since the command state may have changed during the drag.
  if (paths.isEmpty() || !commandState_->Allowed(WindowCommand::Drop)) {
    event->ignore();
    return;
  }
  // The paths are copied into the queued call, because the drop event is gone by the time it runs.
  event->acceptProposedAction();
  // Loaded once the drop is over, so the program the files came from is not
  // kept waiting while they are decoded.
  QMetaObject::invokeMethod(this, [this, paths] { open_.LoadSelection(paths); }, Qt::QueuedConnection);
}

void MainWindow::ShowInfo() {
  // Created on first use and reused afterwards; it has no parent, and the destructor deletes it.
  if (info_ == nullptr) info_ = new InfoWindow;
  info_->show();
  info_->raise();
  info_->activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Runs after the base handler, so the window has been shown when it is fitted to the screen.
  screenFit_->FirstShown();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  // The canvas is resized after the base handler has run.
  QMainWindow::resizeEvent(event);
  // The screenshot canvas always covers the inner area.
  screenshot_.Resize(innerArea_->size());
}

}  // namespace tavin1
