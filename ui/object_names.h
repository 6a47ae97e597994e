#pragma once

#include <QString>
#include <QWidget>

// The Qt object name of every control. They are the names the window's
// controls have always had, kept so that anything finding a control by name
// (the tests, style sheets, accessibility tools) goes on finding it; the C++
// code itself names controls after what they show.
namespace tavin1::object_names {

// Main window.
inline const QString kMainWindow = QStringLiteral("Form1");
inline const QString kObcGroup = QStringLiteral("Frame2");
inline const QString kEpsUhfGroup = QStringLiteral("Frame3");
inline const QString kAdcsGroup = QStringLiteral("Frame4");
inline const QString kCallSigns = QStringLiteral("Label6");
inline const QString kObcTime = QStringLiteral("Label1");
inline const QString kUptime = QStringLiteral("Label4");
inline const QString kReceiveTimeCaption = QStringLiteral("Label5");
inline const QString kReceiveTime = QStringLiteral("Label3");
inline const QString kChartFrame = QStringLiteral("Frame1");
inline const QString kChart = QStringLiteral("MSChart1");
inline const QString kBarsToggle = QStringLiteral("Check1");
inline const QString kScreenshotButton = QStringLiteral("Command1");
inline const QString kStatusLine = QStringLiteral("Text4");
inline const QString kFrameCounter = QStringLiteral("Text2");
inline const QString kFrameScrollBar = QStringLiteral("HScroll1");
// The "Go to frame" field over the status line, opened with Ctrl+G.
inline const QString kGoToFrame = QStringLiteral("GoToFrame");
inline const QString kGoToFrameNumber = QStringLiteral("GoToFrameNumber");
inline const QString kGoToFrameError = QStringLiteral("GoToFrameError");

// Menus.
inline const QString kFileMenu = QStringLiteral("MnuFile");
inline const QString kOpenAction = QStringLiteral("MenuFileOpen");
inline const QString kExitAction = QStringLiteral("MenuFileExit");
inline const QString kExportMenu = QStringLiteral("MnuSettings");
inline const QString kWriteCsvAction = QStringLiteral("WriteCSVFile");
inline const QString kWriteTlmAction = QStringLiteral("WriteTLMFile");
inline const QString kWriteHexAction = QStringLiteral("MnuWriteHexFile");
inline const QString kLiveMenu = QStringLiteral("MnuLive");
inline const QString kConnectAction = QStringLiteral("MenuLiveConnect");
inline const QString kDisconnectAction = QStringLiteral("MenuLiveDisconnect");
inline const QString kInfoAction = QStringLiteral("MnuInfo");
inline const QString kArchiveAddAction = QStringLiteral("MenuFileArchiveAdd");
inline const QString kArchiveAutomaticAction = QStringLiteral("MenuFileArchiveAutomatic");
inline const QString kViewMenu = QStringLiteral("MnuView");
inline const QString kHistoryAction = QStringLiteral("MenuViewHistory");
inline const QString kShareAction = QStringLiteral("MenuLiveSharing");
inline const QString kShareLogsAction = QStringLiteral("MenuShareLogs");

// The three controls of each channel, numbered by channel (0 to 67).
inline QString ChannelOption(int channel) { return QStringLiteral("Option1_%1").arg(channel); }
inline QString ChannelValueBox(int channel) { return QStringLiteral("Text1_%1").arg(channel); }
inline QString ChannelUnit(int channel) { return QStringLiteral("Label2_%1").arg(channel); }

// Connect dialog.
inline const QString kConnectDialog = QStringLiteral("LiveConnectDialog");
inline const QString kTcpOption = QStringLiteral("OptionTcp");
inline const QString kSerialOption = QStringLiteral("OptionSerial");
inline const QString kHostBox = QStringLiteral("TextHost");
inline const QString kPortBox = QStringLiteral("SpinPort");
inline const QString kDeviceBox = QStringLiteral("ComboDevice");
inline const QString kSpeedBox = QStringLiteral("ComboSpeed");
inline const QString kRecordFolderBox = QStringLiteral("TextRecordFolder");
inline const QString kRecordFolderButton = QStringLiteral("CommandRecordFolder");

// Sharing dialog (Live > "Sharing…").
inline const QString kShareDialog = QStringLiteral("SharingDialog");
inline const QString kShareOnBox = QStringLiteral("CheckShare");
inline const QString kShareCallSignBox = QStringLiteral("TextShareCallSign");
inline const QString kShareLocationBox = QStringLiteral("TextShareLocation");
inline const QString kShareNoradBox = QStringLiteral("TextShareNorad");
// One row per server: its address, then its token (shown as dots).
inline const QString kShareServerGrid = QStringLiteral("GridShareServers");
inline const QString kShareAddSatnogsButton = QStringLiteral("CommandShareAddSatnogs");
inline const QString kShareAddServerButton = QStringLiteral("CommandShareAddServer");
inline const QString kShareRemoveServerButton = QStringLiteral("CommandShareRemoveServer");
inline const QString kShareProblem = QStringLiteral("LabelShareProblem");
inline const QString kShareRefusedList = QStringLiteral("ListShareRefused");

// Info window.
inline const QString kInfoWindow = QStringLiteral("Info");
inline const QString kInfoTitle = QStringLiteral("Label1");
inline const QString kInfoPurpose = QStringLiteral("Label3");
inline const QString kInfoAudience = QStringLiteral("Label4");
inline const QString kInfoVersionFrame = QStringLiteral("Frame1");
inline const QString kInfoVersion = QStringLiteral("Label2");
inline const QString kInfoReports = QStringLiteral("Label5");
inline const QString kInfoTracker = QStringLiteral("Label6");
inline const QString kInfoPicture = QStringLiteral("Image1");
inline const QString kInfoDisclaimer = QStringLiteral("Label11");

// History window.
inline const QString kHistoryWindow = QStringLiteral("History");
inline QString HistoryChannelBox(int n) { return QStringLiteral("ComboHistoryChannel%1").arg(n + 1); }
inline const QString kHistorySpanBox = QStringLiteral("ComboHistorySpan");
inline const QString kHistoryFrom = QStringLiteral("DateHistoryFrom");
inline const QString kHistoryTo = QStringLiteral("DateHistoryTo");
inline const QString kHistoryWholeSpan = QStringLiteral("CommandHistoryWhole");
inline const QString kHistoryExportCsv = QStringLiteral("CommandHistoryCsv");
inline const QString kHistorySavePicture = QStringLiteral("CommandHistoryPicture");
inline const QString kHistoryChart = QStringLiteral("HistoryChart");
inline const QString kHistoryHover = QStringLiteral("LabelHistoryHover");
inline const QString kHistoryStatus = QStringLiteral("LabelHistoryStatus");

// The control of `window` with this name, as tools and tests find it;
// nullptr when there is none of type T.
template <typename T>
T* Find(const QWidget& window, const QString& name) {
  return window.findChild<T*>(name);
}

}  // namespace tavin1::object_names
