#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/frame_view.h"
#include "app/open_command.h"
#include "app/sorted_text_list.h"
#include "app/window_settings.h"
#include "locale/regional_settings.h"
#include "telemetry/telemetry_session.h"
#include "ui/chart_image.h"
#include "ui/info_window.h"
#include "ui/live_connect_dialog.h"
#include "ui/screenshot.h"
#include "ui/system_dialogs.h"

QT_BEGIN_NAMESPACE
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QScrollBar;
QT_END_NAMESPACE

namespace tavin1 {

class ChannelChartModel;
class ChannelGrid;
class CommandState;
class ExportCommands;
class FittedLabel;
class GoToFrameField;
class KeyboardNavigation;
class LiveCommand;
class PictureConverter;
class QtChartsChannelChart;
class ScreenFit;
class StatusLineEdit;
class WindowMenus;

// The program's icon, the one the package installs.
QIcon ProgramIcon();

// The main window: builds the channel grid, the frame labels, the chart, the
// bottom row and the menus, and wires them to the commands and models of
// app/ (the frame view, the chart model, open, exports, live reception,
// which commands are allowed). conf.ini is read at start-up.
class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  static const QString kCaption;

  // `programFolder` holds conf.ini and is the default picture folder, as in
  // the build tree; empty means an installed program, which has none (see
  // user_folders.h).
  explicit MainWindow(RegionalSettings regional, QString programFolder = {});
  ~MainWindow() override;

  // Empties the store and decodes the logs one after another into it, each
  // path shown in the status line while it is read; the selection is left alone.
  std::vector<LoadReport> LoadLogs(const QStringList& paths) { return open_.LoadLogs(paths); }
  // Opens these logs as File > Open Kissfile would had they been chosen
  // (logs named when the program is started).
  void OpenLogFiles(const QStringList& paths);

  // Where the window asks for logs and shows its message boxes; Qt's own
  // dialogs unless replaced.
  void SetFileDialog(ChooseLogFiles dialog) { chooseLogFiles_ = std::move(dialog); }
  void SetMessageBox(ShowMessage messageBox) { showMessage_ = std::move(messageBox); }
  // Where "Save chart as PNG/SVG…" asks for the file.
  void SetChartImageDialog(ChooseChartImageFile dialog) { chooseChartImageFile_ = std::move(dialog); }
  // How Exit and the close box end the program; QCoreApplication::exit(0)
  // unless replaced.
  void SetProgramEnd(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }

  void SetConnectDialog(ChooseTnc dialog) { chooseTnc_ = std::move(dialog); }
  // The folder for recorded logs (--record-dir); empty: the dialog's default.
  void SetRecordFolder(const QString& folder) { recordFolder_ = folder; }
  // Connects as "Connect to TNC…" would after the dialog.
  bool ConnectToTnc(const TncTarget& target);
  LiveCommand& Live() { return *live_; }

  TelemetrySession& Session() { return session_; }
  FrameView& View() { return frameView_; }
  ChannelChartModel& ChartModel() { return *chartModel_; }
  QtChartsChannelChart& Chart() { return *chart_; }
  InfoWindow* Info() const { return info_; }
  // The window's inner area as designed, below the menu bar; it scrolls
  // when the screen is smaller than the window.
  QWidget* InnerArea() const { return innerArea_; }
  QScrollArea* InnerAreaScroller() const { return scrollArea_; }

  const QString& ImagePath() const { return settings_.imagePath; }
  // The folder the "S" button writes to now.
  QString PictureFolder() const { return settings_.PictureFolder(); }
  // The conf.ini read at start-up; empty when there was none.
  const QString& ConfIniRead() const { return settings_.confIniRead; }
  OpenCommand& Open() { return open_; }
  const QString& CurrentInputFile() const { return open_.CurrentInputFile(); }
  const SortedTextList& Selection() const { return open_.Selection(); }  // the logs of the current selection
  const QImage& Picture() const { return screenshot_.Picture(); }
  PictureConverter& Converter() { return *converter_; }

  void ShowInfo();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildChannelFrames(QWidget* area);
  void BuildFrameLabels(QWidget* area);
  void BuildChartFrame(QWidget* area);
  void BuildBottomRow(QWidget* area);
  void BuildCommands();
  void BuildMenus();
  void WireFrameView();
  void WireCommands();
  void WireKeys();
  void OpenKissfile();
  void EndProgram();
  void AskAndConnect();
  QString RecordFolder() const;
  void TakeScreenshot();
  void SaveChartPicture();
  void ShowLoadSummary();
  void ShowScrollRange();

  RegionalSettings regional_;
  TelemetrySession session_;
  FrameView frameView_;
  OpenCommand open_;
  Screenshot screenshot_;
  ChooseLogFiles chooseLogFiles_;
  ShowMessage showMessage_;
  ChooseChartImageFile chooseChartImageFile_;
  ChooseTnc chooseTnc_;
  QString recordFolder_;
  std::function<void()> endProgram_;

  WindowSettings settings_;

  std::array<QGroupBox*, 3> groupFrames_{};
  ChannelGrid* grid_ = nullptr;
  QLabel* obcTimeLabel_ = nullptr;
  QLabel* receiveTimeLabel_ = nullptr;
  FittedLabel* uptimeLabel_ = nullptr;
  QLabel* callSignsLabel_ = nullptr;
  QGroupBox* chartFrame_ = nullptr;
  QtChartsChannelChart* chart_ = nullptr;
  QCheckBox* barsToggle_ = nullptr;
  QPushButton* screenshotButton_ = nullptr;
  StatusLineEdit* statusLine_ = nullptr;
  QLineEdit* frameCounter_ = nullptr;
  QScrollBar* frameScrollBar_ = nullptr;
  GoToFrameField* goToFrame_ = nullptr;
  KeyboardNavigation* navigation_ = nullptr;
  std::unique_ptr<ChannelChartModel> chartModel_;
  std::unique_ptr<ExportCommands> exports_;
  std::unique_ptr<LiveCommand> live_;
  PictureConverter* converter_ = nullptr;
  std::unique_ptr<CommandState> commandState_;
  WindowMenus* menus_ = nullptr;
  ScreenFit* screenFit_ = nullptr;
  QPointer<InfoWindow> info_;
  QWidget* innerArea_ = nullptr;
  QScrollArea* scrollArea_ = nullptr;
};

}  // namespace tavin1
