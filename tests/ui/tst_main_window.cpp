/*
 * Qt Test suite for the main window: it checks the start-up state, the fixed object names and
 * geometry of the controls, the menus, how conf.ini is read, the locale's clock texts, and what
 * the view, chart, scroll bar and Info window show once logs written by the test helpers are
 * loaded. Before every test function, init() gives the suite a new temporary folder. NewWindow and
 * WriteLog both work in that folder, so a conf.ini or log written by one test never reaches the
 * next. Each data-driven test pairs a _data slot with a test slot that fetches the same columns in
 * the same order. Results are read back through helpers that find controls by object name.
 */
#include <tuple>

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "locale/regional_settings.h"
#include "telemetry/channel_catalogue.h"
#include "ui/channel_chart_model.h"
#include "ui/fitted_label.h"
#include "ui/info_window.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/qt_charts_channel_chart.h"
#include "ui/sorted_text_list.h"
#include "ui/value_box.h"
#include "ui_test_support.h"

namespace tavin1 {
namespace {

// Background of a value box whose channel is not selected; kLightYellow marks the box of the one
// selected channel.
const QColor kWhite(255, 255, 255);
const QColor kLightYellow(255, 255, 192);

// Reads the background the ValueBox reports for one channel; the tests compare it with exact RGB
// values.
QColor BoxColour(const QWidget& window, int channel) { return test::ChannelBox(window, channel)->background(); }

}  // namespace

// QtTest runs the private slots in declaration order and calls init() before each one, so every
// slot starts with an empty folder of its own.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // A window whose program folder is a fresh, empty temporary folder.
  std::unique_ptr<MainWindow> NewWindow() { return test::NewWindowIn(dir_->path()); }
  // Writes the frames as a log in the current test's folder and returns its path for LoadLogs; it
  // dereferences dir_, so it only works after init().
  QString WriteLog(const QString& name, const std::vector<test::LoggedFrame>& frames) {
    return test::WriteLogIn(dir_->path(), name, frames);
  }

  // Held by pointer so init() can destroy the previous folder, which removes it, and create a new
  // one for each test function.
  std::unique_ptr<QTemporaryDir> dir_;

 private slots:
  // Replacing the folder here keeps conf.ini rows and log files of one test from reaching another.
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }

  // With no conf.ini and no log the window must show a fixed-size frame with nothing decoded.
  void windowAfterStartUp() {
    auto window = NewWindow();
    QCOMPARE(window->objectName(), QStringLiteral("Form1"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Tavin-1 Telemetry Decoder (QZ0QZ) "));
    // 688 by 831 is the inner area; chartInWindow expects the screenshot canvas to match it.
    QCOMPARE(window->InnerArea()->size(), QSize(688, 831));
    // A minimize button but no maximize button, and minimum equal to maximum, mean the user can
    // never resize the window.
    QVERIFY(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    // The icon the package installs, drawn from the program's own copy.
    QVERIFY(!window->windowIcon().isNull());
    const QImage icon = window->windowIcon().pixmap(QSize(32, 32)).toImage();
    QCOMPARE(icon.size(), QSize(32, 32));
    // Both images are rendered at 32 by 32, so the comparison is pixel for pixel against the
    // package's icon file.
    QCOMPARE(icon, QIcon(QStringLiteral(TAVIN1_PACKAGE_ICON)).pixmap(QSize(32, 32)).toImage());

    QCOMPARE(window->Session().Store().RecordCount(), 0);
    // Counts the channels whose unit label has text; 42 must be kept in step with the channel
    // captions and units the window sets.
    int units = 0;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      // Every channel option must have been given its own caption in place of this default.
      QVERIFY(test::ChannelOption(*window, channel)->text() != QStringLiteral("Option1"));
      QVERIFY(!test::ChannelOption(*window, channel)->isChecked());
      QCOMPARE(test::BoxText(*window, channel), QString());
      QCOMPARE(BoxColour(*window, channel), kWhite);
      if (!test::LabelText(*window, object_names::ChannelUnit(channel)).isEmpty()) ++units;
    }
    QCOMPARE(units, 42);

    QCOMPARE(test::LabelText(*window, object_names::kReceiveTimeCaption), QStringLiteral("RX Time:"));
    for (const QString& name : {object_names::kObcTime, object_names::kReceiveTime, object_names::kUptime,
                               object_names::kCallSigns}) {
      QCOMPARE(test::LabelText(*window, name), QString());
    }
    QCOMPARE(test::ChartCaption(*window), QString());
    QCOMPARE(test::FrameCounter(*window), QString());
    QCOMPARE(test::StatusLine(*window), QString());
    // The scroll bar starts at 1 with minimum 1 even though no frames exist;
    // scrollBarWithoutFrames covers what happens after a refresh.
    QCOMPARE(test::FrameScrollBar(*window)->minimum(), 1);
    QCOMPARE(test::FrameScrollBar(*window)->value(), 1);
    QCOMPARE(test::FrameScrollBar(*window)->singleStep(), 1);
    QCOMPARE(test::FrameScrollBar(*window)->pageStep(), 1);
    QCOMPARE(test::Control<QCheckBox>(*window, object_names::kBarsToggle)->text(), QStringLiteral("B"));
    QVERIFY(test::Control<QCheckBox>(*window, object_names::kBarsToggle)->isChecked());
    QCOMPARE(test::Control<QPushButton>(*window, object_names::kScreenshotButton)->text(), QStringLiteral("S"));
    QCOMPARE(window->findChild<QWidget*>(object_names::kChart)->toolTip(), QStringLiteral("graphical value"));

    QLabel* receiveTime = test::Control<QLabel>(*window, object_names::kReceiveTime);
    QVERIFY(receiveTime->font().bold());
    QCOMPARE(receiveTime->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(receiveTime->alignment().testFlag(Qt::AlignRight));
    QVERIFY(test::Control<QLabel>(*window, object_names::kObcTime)->font().bold());
    QCOMPARE(test::Control<QLineEdit>(*window, object_names::kStatusLine)->palette().color(QPalette::Text),
             QColor(128, 128, 128));
  }

  // Tools outside the program find controls by these names: they stay
  // exactly what they have always been.
  void objectNamesStay_data() {
    // Each row pairs a literal name with the object_names entry that should produce it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fromTable");
    const std::pair<const char*, QString> rows[] = {
        {"Form1", object_names::kMainWindow},          {"Frame2", object_names::kObcGroup},
        {"Frame3", object_names::kEpsUhfGroup},        {"Frame4", object_names::kAdcsGroup},
        {"Label6", object_names::kCallSigns},          {"Label1", object_names::kObcTime},
        {"Label4", object_names::kUptime},             {"Label5", object_names::kReceiveTimeCaption},
        {"Label3", object_names::kReceiveTime},        {"Frame1", object_names::kChartFrame},
        {"MSChart1", object_names::kChart},            {"Check1", object_names::kBarsToggle},
        {"Command1", object_names::kScreenshotButton}, {"Text4", object_names::kStatusLine},
        {"Text2", object_names::kFrameCounter},        {"HScroll1", object_names::kFrameScrollBar},
        {"MnuFile", object_names::kFileMenu},          {"MnuSettings", object_names::kExportMenu},
        {"Option1_0", object_names::ChannelOption(0)}, {"Text1_67", object_names::ChannelValueBox(67)},
        {"Label2_38", object_names::ChannelUnit(38)},
    };
    // The literal name is also the row tag, so a failure names the control.
    for (const auto& [name, fromTable] : rows) QTest::newRow(name) << QString::fromLatin1(name) << fromTable;
  }

  void objectNamesStay() {
    QFETCH(QString, name);
    QFETCH(QString, fromTable);
    // Comparing the table with the literal first makes a changed constant fail, even if the window
    // uses that constant consistently.
    QCOMPARE(fromTable, name);
    auto window = NewWindow();
    // Form1 is the window's own object name, not a child's, so both lookups are tried.
    QVERIFY(window->objectName() == name || window->findChild<QObject*>(name) != nullptr);
  }

  // Geometry columns are QRect(x, y, width, height) relative to the expected parent; an empty
  // container means the inner area itself.
  void channelControls_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("option");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QRect>("unitLabel");
    QTest::addColumn<bool>("unitInContainer");

    // In each container, option, box and unit sit at x+0, x+128 and x+184 on the same row; the
    // option is 121 wide and the box 49.
    QTest::newRow("first OBC channel") << 0 << "Load Average" << "%" << "Frame2" << QRect(8, 24, 121, 17)
                                       << QRect(136, 24, 49, 19) << QRect(192, 24, 25, 17) << true;
    QTest::newRow("OBC selector without unit") << 4 << "selected OBC" << "" << "Frame2" << QRect(232, 40, 121, 17)
                                               << QRect(360, 40, 49, 19) << QRect(416, 40, 25, 17) << true;
    // Channel 30's unit label is 33 wide where most are 25.
    QTest::newRow("wide unit label") << 30 << "3V3 Volt" << "V" << "Frame3" << QRect(8, 72, 121, 17)
                                     << QRect(136, 72, 49, 19) << QRect(192, 72, 33, 17) << true;
    QTest::newRow("odd spelling") << 35 << "Panel +Y Cur" << "mA" << "Frame3" << QRect(8, 104, 121, 17)
                                  << QRect(136, 104, 49, 19) << QRect(192, 104, 25, 17) << true;
    // Channels 38 and 42 sit on the inner area at x 1096, beyond its 688-pixel width, so they
    // exist but cannot be seen.
    QTest::newRow("off-screen 38") << 38 << "nc" << "mA" << "" << QRect(1096, 24, 121, 17)
                                   << QRect(1224, 24, 49, 19) << QRect(1280, 24, 25, 17) << true;
    QTest::newRow("off-screen 42") << 42 << "nc" << "mA" << "" << QRect(1096, 40, 121, 17)
                                   << QRect(1224, 40, 49, 19) << QRect(1280, 40, 25, 17) << true;
    QTest::newRow("ADCS second column") << 47 << "Ctrl Status Reg" << "" << "Frame4" << QRect(240, 24, 121, 17)
                                        << QRect(368, 24, 49, 19) << QRect(424, 24, 25, 17) << true;
    // The date box of channel 50 is 201 wide, and its unit label is parented to the inner area at
    // x 1320, off screen, hence false in the last column.
    QTest::newRow("wide date box, unit off-screen") << 50 << "Time" << "" << "Frame4" << QRect(240, 136, 121, 17)
                                                    << QRect(368, 136, 201, 19) << QRect(1320, 24, 25, 17) << false;
    QTest::newRow("last channel") << 67 << "ST200 Volt" << "mV" << "Frame4" << QRect(456, 120, 121, 17)
                                  << QRect(584, 120, 49, 19) << QRect(640, 120, 25, 17) << true;
  }

  void channelControls() {
    QFETCH(int, channel);
    QFETCH(QString, caption);
    QFETCH(QString, unit);
    QFETCH(QString, container);
    QFETCH(QRect, option);
    QFETCH(QRect, box);
    QFETCH(QRect, unitLabel);
    QFETCH(bool, unitInContainer);

    auto window = NewWindow();
    QWidget* area = window->InnerArea();
    // An empty container column means the inner area; otherwise the container is looked up by
    // object name.
    QWidget* expectedParent = container.isEmpty() ? area : test::Control<QWidget>(*window, container);
    QRadioButton* optionButton = test::ChannelOption(*window, channel);
    ValueBox* valueBox = test::Control<ValueBox>(*window, object_names::ChannelValueBox(channel));
    QLabel* unitBox = test::Control<QLabel>(*window, object_names::ChannelUnit(channel));

    QCOMPARE(optionButton->text(), caption);
    QCOMPARE(unitBox->text(), unit);
    QCOMPARE(optionButton->parentWidget(), expectedParent);
    QCOMPARE(valueBox->parentWidget(), expectedParent);
    // Only channel 50's unit label leaves its channel's container.
    QCOMPARE(unitBox->parentWidget(), unitInContainer ? expectedParent : area);
    QCOMPARE(optionButton->geometry(), option);
    QCOMPARE(valueBox->geometry(), box);
    QCOMPARE(unitBox->geometry(), unitLabel);
    // An option with no container must lie to the right of the visible area.
    if (container.isEmpty()) QVERIFY(optionButton->geometry().left() >= area->width());
  }

  // Each action is checked by object name for its text with the mnemonic ampersand and for an icon
  // text without it.
  void menus() {
    auto window = NewWindow();
    // With a mnemonic each; the captions read as they always did.
    const QList<std::tuple<QString, QString, QString>> items = {
        {"MenuFileOpen", "&Open Kissfile", "Open Kissfile"},
        {"MenuFileExit", "E&xit", "Exit"},
        {"WriteCSVFile", "Write &CSV File", "Write CSV File"},
        {"WriteTLMFile", "Write &TLM File", "Write TLM File"},
        {"MnuWriteHexFile", "Write &HEX File (upload mission website)", "Write HEX File (upload mission website)"},
        {"MenuLiveConnect", "&Connect to TNC\u2026", "Connect to TNC\u2026"},
        {"MenuLiveDisconnect", "&Disconnect", "Disconnect"},
        {"MnuInfo", "&Info", "Info"},
    };
    // The structured binding unpacks name, menu text and caption from each tuple in turn.
    for (const auto& [name, text, caption] : items) {
      QAction* action = window->findChild<QAction*>(name);
      QVERIFY2(action != nullptr, qPrintable(name));
      QCOMPARE(action->text(), text);
      QCOMPARE(action->iconText(), caption);
    }
    // Mnemonics for Alt; the captions read as they always did.
    QCOMPARE(test::Control<QMenu>(*window, object_names::kFileMenu)->title(), QStringLiteral("&File"));
    QCOMPARE(test::Control<QMenu>(*window, object_names::kExportMenu)->title(), QStringLiteral("&TLM File"));
    QCOMPARE(test::Control<QMenu>(*window, object_names::kFileMenu)->menuAction()->iconText(), QStringLiteral("File"));
    QCOMPARE(test::Control<QMenu>(*window, object_names::kExportMenu)->menuAction()->iconText(),
             QStringLiteral("TLM File"));
    QCOMPARE(window->findChild<QAction*>(object_names::kInfoAction)->iconText(), QStringLiteral("Info"));
    // Info stands on the menu bar itself, with no menu behind it.
    QAction* info = window->findChild<QAction*>(object_names::kInfoAction);
    // Info is an action on the menu bar itself and opens no submenu.
    QVERIFY(window->menuBar()->actions().contains(info));
    QCOMPARE(info->menu(), nullptr);
  }

  // The rows pin how conf.ini is read: key case ignored, blanks around values trimmed, CR and LF
  // each end a line, the last line with a key wins, and anything unread leaves the defaults.
  void confIni_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("imagePath");  // "<folder>" stands for the program folder
    QTest::addColumn<bool>("screenshotShown");

    // No file and an empty file give the same defaults: the program folder as image path and the
    // screenshot button shown.
    QTest::newRow("no file") << false << QByteArray() << "<folder>" << true;
    QTest::newRow("empty file") << true << QByteArray() << "<folder>" << true;
    // Lower-case keys are read, and the blank before the CR is stripped from the value.
    QTest::newRow("lower-case keys, blanks around =")
        << true << QByteArray("image_path = /srv/Shots/ \r\nscreenshot = yes\r\n") << "/srv/Shots/" << true;
    // Only the first = splits key from value; later ones stay in the value.
    QTest::newRow("two =") << true << QByteArray("IMAGE_PATH=/a=b/\r\n") << "/a=b/" << true;
    // A tab before = leaves the key unrecognised, so neither line changes the defaults.
    QTest::newRow("tab before =") << true << QByteArray("IMAGE_PATH\t=/x/\r\nSCREENSHOT\t=no\r\n") << "<folder>"
                                  << true;
    // A tab after = is not trimmed, unlike the blank at the end of the value in the row above.
    QTest::newRow("tab in value kept") << true << QByteArray("IMAGE_PATH=\t/x/\r\n") << "\t/x/" << true;
    QTest::newRow("LF line ends, as Linux editors write them")
        << true << QByteArray("IMAGE_PATH=/home/op/shots/\nSCREENSHOT=no\n") << "/home/op/shots/" << false;
    // CR LF, a lone LF and a lone CR each end a line here, and the last SCREENSHOT, no, wins.
    QTest::newRow("mixed line ends") << true << QByteArray("IMAGE_PATH=/m/\r\n\nSCREENSHOT=yes\rSCREENSHOT=no\n\r")
                                     << "/m/" << false;
    // LF followed by CR counts as two line ends, so IMAGE_PATH still starts its own line.
    QTest::newRow("LF then CR is two ends, not one")
        << true << QByteArray("SCREENSHOT=no\n\rIMAGE_PATH=/n/") << "/n/" << false;
    // A line without = is skipped, and nope is not yes, so the button is hidden.
    QTest::newRow("CR-only lines") << true << QByteArray("IMAGE_PATH=/e/\rjunk line\rSCREENSHOT=nope\r") << "/e/"
                                   << false;
    // The byte-order mark sticks to the first key, so SCREENSHOT=no goes unread and the button
    // stays shown.
    QTest::newRow("byte-order mark hides the first key")
        << true << QByteArray("\xEF\xBB\xBFSCREENSHOT=no\r\nIMAGE_PATH=/y/\r\n") << "/y/" << true;
    // Of two IMAGE_PATH lines the later one wins.
    QTest::newRow("IMAGE_PATH twice") << true << QByteArray("IMAGE_PATH=/first/\r\nIMAGE_PATH=/second/\r\n")
                                      << "/second/" << true;
    // An empty value still replaces the default folder, giving an empty image path.
    QTest::newRow("IMAGE_PATH empty") << true << QByteArray("IMAGE_PATH=\r\n") << "" << true;
    // Only # in the first column starts a comment; the indented lines carry unknown keys and are
    // ignored.
    QTest::newRow("comment only in the first column")
        << true << QByteArray("#IMAGE_PATH=/c/\r\n #=x\r\n # IMAGE_PATH=/c/\r\nIMAGE_PATH=/d/") << "/d/" << true;
    // The last line is read without a line end, and YES matches in any case.
    QTest::newRow("SCREENSHOT yes, no line end") << true << QByteArray("SCREENSHOT=YES") << "<folder>" << true;
    QTest::newRow("SCREENSHOT yes after no") << true << QByteArray("SCREENSHOT=no\r\nSCREENSHOT=yEs\r\n")
                                             << "<folder>" << true;
    QTest::newRow("SCREENSHOT no") << true << QByteArray("SCREENSHOT=no\r\n") << "<folder>" << false;
    // Any value other than yes hides the button, an empty one and "yes please" included.
    QTest::newRow("SCREENSHOT empty") << true << QByteArray("SCREENSHOT=\r\n") << "<folder>" << false;
    QTest::newRow("SCREENSHOT yes with more") << true << QByteArray("SCREENSHOT=yes please\r\n") << "<folder>"
                                              << false;
  }

  void confIni() {
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, imagePath);
    QFETCH(bool, screenshotShown);

    // With present false no file is written, which tests the missing-file path rather than an
    // empty file.
    if (present) {
      QFile file(dir_->filePath(QStringLiteral("conf.ini")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      // The full write is checked so a short write cannot pass as a parse result.
      QCOMPARE(file.write(bytes), bytes.size());
    }
    auto window = NewWindow();
    // Default image path: the program folder with a trailing slash.
    if (imagePath == QStringLiteral("<folder>")) imagePath = dir_->path() + u'/';
    QCOMPARE(window->ImagePath(), imagePath);
    // isHidden is used because the window is never shown, and isVisible would then be false
    // whatever the setting.
    QCOMPARE(!test::Control<QPushButton>(*window, object_names::kScreenshotButton)->isHidden(), screenshotShown);
  }

  // The clock texts of the window (OBC time, the date channel) in the
  // locale's own separators, seconds joined as the minutes are.
  void clockTextsFollowTheLocale_data() {
    // Each row gives the text expected in both the OBC label and channel 50's box for that locale.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("dateTime");
    QTest::newRow("fi_FI") << "fi_FI" << "5.3.2018 15.10.56";
    QTest::newRow("da_DK") << "da_DK" << "05.03.2018 15.10.56";
    QTest::newRow("fr_CA") << "fr_CA" << "2018-03-05 15 h 10 h 56";
    QTest::newRow("de_DE") << "de_DE" << "05.03.2018 15:10:56";
    QTest::newRow("en_US") << "en_US" << "3/5/2018 3:10:56 PM";
    QTest::newRow("ko_KR") << "ko_KR" << QString::fromUtf8("2018. 3. 5. \xEC\x98\xA4\xED\x9B\x84 3:10:56");
  }

  void clockTextsFollowTheLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, dateTime);
    TelemetryFrameBuilder frame = NominalTelemetryFrame();
    // Channel 50 and the OBC clock get the same seconds count, so both texts must be the same
    // date-time string.
    frame.SetUInt32BE(122, 1520262656).SetObcTime(1520262656);  // channel 50 and the OBC clock
    const QString path = WriteLog(QStringLiteral("pass.kss"), {{"2018-03-05 15:10:56", frame}});

    // Built with regional settings from the row's locale, in the test's own folder.
    MainWindow window(RegionalSettingsFor(QLocale(locale)), dir_->path());
    window.LoadLogs({path});
    QCOMPARE(test::LabelText(window, object_names::kObcTime), QStringLiteral("OBC: ") + dateTime);
    // The date channel follows the locale exactly as the OBC label does.
    QCOMPARE(test::BoxText(window, 50), dateTime);
    // The receive time is shown as the log holds it.
    QCOMPARE(test::ReceiveTime(window), QStringLiteral("2018-03-05 15:10:56"));
  }

  void viewAfterLoadingLog() {
    // Frame 1 sets the display formats apart; frame 2 holds an OBC selector
    // value the box cannot show; frame 3 selects OBC2.
    TelemetryFrameBuilder first = NominalTelemetryFrame();
    // Each setter writes at a byte offset of the frame; the trailing comments give the channel and
    // the value the box must show.
    first.Set(26, {0x80})                   // channel 0: 50
        .Set(30, {0})                       // channel 4: OBC1
        .SetUInt16BE(31, 0)                 // channel 5: hexadecimal zero
        .Set(35, {165})                     // channel 7: &HA5
        .SetUInt16BE(61, 0)                 // channel 25: -276.19
        .SetUInt32BE(102, 305419896)        // channel 45: &H12345678
        .SetUInt32BE(122, 1520262656)       // channel 50: a date
        .SetInt16BE(138, -1)                // channel 62
        .SetObcTime(1520262656)
        .SetUptime(90061);
    TelemetryFrameBuilder second = NominalTelemetryFrame();
    second.Set(30, {2}).SetUptime(0);
    TelemetryFrameBuilder third = NominalTelemetryFrame();
    third.Set(30, {1}).SetCallSigns("QZ0QZ", "TAVIN1");
    // Three frames: the second a minute after the first, the third a day later.
    const QString path = WriteLog(QStringLiteral("pass.kss"), {{"2018-03-05 15:10:56", first},
                                                               {"2018-03-05 15:11:56", second},
                                                               {"2018-03-06 15:10:56", third}});

    auto window = NewWindow();
    window->LoadLogs({path});
    // After a load both the current input file and the status line give the log's path.
    QCOMPARE(window->CurrentInputFile(), path);
    QCOMPARE(test::StatusLine(*window), path);

    // A load opens on frame 1.
    QCOMPARE(test::FrameCounter(*window), QStringLiteral("#1 / 3"));
    QCOMPARE(test::BoxText(*window, 0), QStringLiteral("50.00"));
    QCOMPARE(test::BoxText(*window, 4), QStringLiteral("OBC1"));
    QCOMPARE(test::BoxText(*window, 5), QStringLiteral("&H0"));
    QCOMPARE(test::BoxText(*window, 7), QStringLiteral("&HA5"));
    QCOMPARE(test::BoxText(*window, 25), QStringLiteral("-276.19"));
    QCOMPARE(test::BoxText(*window, 45), QStringLiteral("&H12345678"));
    QCOMPARE(test::BoxText(*window, 50), QStringLiteral("05.03.2018 15:10:56"));
    QCOMPARE(test::BoxText(*window, 62), QStringLiteral("-1"));
    QCOMPARE(test::LabelText(*window, object_names::kObcTime), QStringLiteral("OBC: 05.03.2018 15:10:56"));
    QCOMPARE(test::LabelText(*window, object_names::kReceiveTime), QStringLiteral("2018-03-05 15:10:56"));
    // 90061 s is 86400 s (1 day) plus 3661 s, which is 1 h 1 min 1 s, shown as 1d 01:01:01.
    QCOMPARE(test::LabelText(*window, object_names::kUptime), QStringLiteral("up: 90061 -> 1d 01:01:01"));
    // The call signs of the frame decoded last, whatever frame is shown.
    QCOMPARE(test::LabelText(*window, object_names::kCallSigns), QStringLiteral("TAVIN1 -> QZ0QZ "));

    // Channel 32 is selected after the load.
    QVERIFY(test::ChannelOption(*window, 32)->isChecked());
    // The caption is the selected channel's name followed by its unit in brackets.
    QCOMPARE(test::ChartCaption(*window), QStringLiteral("Battery Volt (V)"));
    for (int channel = 0; channel < kChannelCount; ++channel) {
      // Only the selected channel's box turns light yellow, and only its option is ticked.
      QCOMPARE(BoxColour(*window, channel), channel == 32 ? kLightYellow : kWhite);
      QCOMPARE(test::ChannelOption(*window, channel)->isChecked(), channel == 32);
    }

    // Setting the scroll bar drives the view as a user's scroll would.
    test::FrameScrollBar(*window)->setValue(2);
    QCOMPARE(test::FrameCounter(*window), QStringLiteral("#2 / 3"));
    QCOMPARE(test::BoxText(*window, 4), QStringLiteral("OBC1"));  // 2 is no OBC: the box keeps its text
    QCOMPARE(test::LabelText(*window, object_names::kReceiveTime), QStringLiteral("2018-03-05 15:11:56"));
    // An uptime of zero still shows all fields: 0d 00:00:00.
    QCOMPARE(test::LabelText(*window, object_names::kUptime), QStringLiteral("up: 0 -> 0d 00:00:00"));
    test::FrameScrollBar(*window)->setValue(3);
    QCOMPARE(test::BoxText(*window, 4), QStringLiteral("OBC2"));
    // Frame 3 carries the call signs the label already showed, since the label reflects the frame
    // decoded last.
    QCOMPARE(test::LabelText(*window, object_names::kCallSigns), QStringLiteral("TAVIN1 -> QZ0QZ "));
  }

  void channelSelectionAcrossContainers() {
    auto window = NewWindow();
    window->LoadLogs({WriteLog(QStringLiteral("a.kss"), test::MinuteFrames(3))});

    // Options in different parents do not exclude each other on their own, so the window must
    // untick 32 itself.
    test::ChannelOption(*window, 38)->click();  // off-screen, on the window itself
    // Channel 38's caption is its name nc followed by its unit mA.
    QCOMPARE(test::ChartCaption(*window), QStringLiteral("nc (mA)"));
    QVERIFY(!test::ChannelOption(*window, 32)->isChecked());

    test::ChannelOption(*window, 45)->click();  // "ADCS" group
    // Here the caption carries no bracketed unit, unlike channels 32 and 38.
    QCOMPARE(test::ChartCaption(*window), QStringLiteral("ADCS Status"));
    QCOMPARE(window->View().SelectedChannel(), 45);
    // Across all three groups and the off-screen channels exactly one option is ticked and one box
    // highlighted.
    for (int channel = 0; channel < kChannelCount; ++channel) {
      QCOMPARE(test::ChannelOption(*window, channel)->isChecked(), channel == 45);
      QCOMPARE(BoxColour(*window, channel), channel == 45 ? kLightYellow : kWhite);
    }

    test::ChannelOption(*window, 45)->click();  // clicking the ticked button keeps it ticked
    QVERIFY(test::ChannelOption(*window, 45)->isChecked());
    // The chart model still follows channel 45 after the second click.
    QCOMPARE(window->ChartModel().Channel(), 45);
  }

  // Covers a refresh before any load and a load that finds no telemetry.
  void scrollBarWithoutFrames() {
    auto window = NewWindow();
    // Before any load the refresh finds the maximum 0 below the position 1.
    window->View().Refresh();
    QCOMPARE(test::FrameCounter(*window), QString());
    QCOMPARE(test::BoxText(*window, 32), QString());
    // The view's maximum is 0 while the widget keeps its maximum at its minimum, 1.
    QCOMPARE(window->View().Scroll().Maximum(), 0);
    QCOMPARE(test::FrameScrollBar(*window)->maximum(), 1);
    QCOMPARE(test::FrameScrollBar(*window)->value(), 1);

    // A load without telemetry after one with: the selection at its end
    // shows no frame, though slot 1 still holds the earlier one.
    window->LoadLogs({WriteLog(QStringLiteral("full.kss"), test::MinuteFrames(5))});
    // The position is moved off 1 so the reset caused by the next load can be seen.
    test::FrameScrollBar(*window)->setValue(4);
    const QString emptyLog = dir_->filePath(QStringLiteral("empty.kss"));
    // Two FEND bytes only: an empty KISS frame and so no telemetry records.
    QVERIFY(test::WriteBytes(emptyLog, {kKissFend, kKissFend}));
    window->LoadLogs({emptyLog});
    QCOMPARE(window->Session().Store().RecordCount(), 0);
    // With no records the counter still reads #1 / 0 and the position returns to 1.
    QCOMPARE(test::FrameCounter(*window), QStringLiteral("#1 / 0"));
    QCOMPARE(test::BoxText(*window, 32), QString());
    QCOMPARE(test::LabelText(*window, object_names::kReceiveTime), QString());
    QCOMPARE(test::FrameScrollBar(*window)->value(), 1);
    // The chart drops all rows of the earlier load too.
    QCOMPARE(window->Chart().RowCount(), 0);
  }

  // A new load with fewer frames must pull the position down to its maximum.
  void positionAboveNewMaximum() {
    auto window = NewWindow();
    window->LoadLogs({WriteLog(QStringLiteral("fifty.kss"), test::MinuteFrames(50))});
    test::FrameScrollBar(*window)->setValue(40);
    QCOMPARE(test::FrameCounter(*window), QStringLiteral("#40 / 50"));

    std::vector<test::LoggedFrame> ten = test::MinuteFrames(10);
    // The first 10 characters of each receive time, the date, are rewritten so the second log's
    // frames differ from the first's.
    for (auto& logged : ten) logged.receiveTime.replace(0, 10, "2018-04-01");
    window->LoadLogs({WriteLog(QStringLiteral("ten.kss"), ten)});
    QCOMPARE(test::FrameScrollBar(*window)->maximum(), 10);
    QCOMPARE(test::FrameScrollBar(*window)->value(), 10);
    QCOMPARE(test::FrameCounter(*window), QStringLiteral("#10 / 10"));
    // MinuteFrames start at 15:10:56 one minute apart, so frame 10 is at 15:10:56 plus 9 min,
    // 15:19:56.
    QCOMPARE(test::LabelText(*window, object_names::kReceiveTime), QStringLiteral("2018-04-01 15:19:56"));
  }

  void logsOfOneLoadFollowEachOther() {
    auto window = NewWindow();
    const QString a = WriteLog(QStringLiteral("a.kss"), test::MinuteFrames(2));
    const QString b = WriteLog(QStringLiteral("b.kss"), test::MinuteFrames(3));
    window->LoadLogs({a, b});
    // Two logs in one load follow each other: 2 plus 3 gives 5 frames, and the last log becomes
    // the current input file.
    QCOMPARE(test::FrameCounter(*window), QStringLiteral("#1 / 5"));
    QCOMPARE(window->CurrentInputFile(), b);
    QCOMPARE(window->Chart().RowCount(), 5);
    // A later load replaces the earlier frames instead of adding to them.
    window->LoadLogs({a});
    QCOMPARE(test::FrameCounter(*window), QStringLiteral("#1 / 2"));
  }

  void chartInWindow() {
    auto window = NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The screenshot canvas covers the inner area once the window is up.
    QCOMPARE(window->Picture().size(), QSize(688, 831));
    window->LoadLogs({WriteLog(QStringLiteral("a.kss"), test::MinuteFrames(12))});
    QtChartsChannelChart& chart = window->Chart();
    QCOMPARE(chart.RowCount(), 12);
    // Bars by default, which matches the B box ticked at start-up.
    QCOMPARE(chart.Style(), ChartStyle::Bars);
    QCOMPARE(chart.AxisLabels().first(), QStringLiteral("15:10:56"));
    // The marker sits on row 0, the zero-based row of frame 1.
    QCOMPARE(chart.MarkerRow(), 0);

    QCheckBox* bars = test::Control<QCheckBox>(*window, object_names::kBarsToggle);
    bars->click();
    QCOMPARE(chart.Style(), ChartStyle::Line);
    // Switching the style keeps the chart on the selected channel 32.
    QCOMPARE(window->ChartModel().Channel(), 32);
    bars->click();
    QCOMPARE(chart.Style(), ChartStyle::Bars);

    // A click on a bar shows that frame, as a move of the scroll bar would.
    QCoreApplication::processEvents();
    // Row 7 is zero-based, so the click must show frame 8 and move the scroll bar to 8.
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, chart.RowPosition(7));
    QCOMPARE(test::FrameScrollBar(*window)->value(), 8);
    QCOMPARE(test::FrameCounter(*window), QStringLiteral("#8 / 12"));
    // Frame 8 is 7 minutes after 15:10:56, at 15:17:56.
    QCOMPARE(test::LabelText(*window, object_names::kReceiveTime), QStringLiteral("2018-03-05 15:17:56"));
    QCOMPARE(chart.MarkerRow(), 7);

    // The tool tip gives the frame number, the receive time, and the channel's name, value and
    // unit on three lines.
    QCOMPARE(window->ChartModel().RowToolTip(7),
             QStringLiteral("#8\nRX Time: 2018-03-05 15:17:56\nBattery Volt: 7.239597 V"));
  }

  // "#1000 / 1000" is wider than the counter's box at the usual font size;
  // the box must not cut off the "#" and the first digits.
  void frameCounterShowsWholeText_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("counter");

    QTest::newRow("short text") << 12 << 8 << QStringLiteral("#8 / 12");
    // Four digits on each side make the widest counter text the rows check.
    QTest::newRow("full store, last frame") << 1000 << 1000 << QStringLiteral("#1000 / 1000");
  }
  void frameCounterShowsWholeText() {
    QFETCH(int, frames);
    QFETCH(int, position);
    QFETCH(QString, counter);
    auto window = NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->LoadLogs({WriteLog(QStringLiteral("a.kss"), test::MinuteFrames(frames))});
    test::FrameScrollBar(*window)->setValue(position);
    QCOMPARE(test::FrameCounter(*window), counter);

    const QLineEdit* box = test::Control<QLineEdit>(*window, object_names::kFrameCounter);
    // A line edit keeps 2 pixels free on either side of its text.
    const int room = box->contentsRect().width() - 4;
    // The message gives the text width and the room, so a failure shows by how much it overflowed.
    QVERIFY2(box->fontMetrics().horizontalAdvance(counter) <= room,
             qPrintable(QStringLiteral("%1 px of text in %2 px").arg(box->fontMetrics().horizontalAdvance(counter)).arg(room)));
    // The box may shrink its font to fit, but not below 6 points.
    QVERIFY(box->font().pointSizeF() >= 6);
  }

  // An uptime of weeks or years still shows whole, in narrower or smaller
  // letters, and whole in the tool tip.
  void uptimeShowsWholeText_data() {
    // Each row gives an uptime in seconds and the exact label text it must produce.
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("a day") << quint32(90061) << QStringLiteral("up: 90061 -> 1d 01:01:01");
    QTest::newRow("15 days, seen cut") << quint32(1342651) << QStringLiteral("up: 1342651 -> 15d 12:57:31");
    QTest::newRow("a live frame's 23578 days") << quint32(2037145426)
                                              << QStringLiteral("up: 2037145426 -> 23578d 01:43:46");
    // 4294967295 s is 49710 days (4294944000 s) plus 23295 s, which is 6 h 28 min 15 s, giving
    // 49710d 06:28:15.
    QTest::newRow("the largest count") << quint32(4294967295) << QStringLiteral("up: 4294967295 -> 49710d 06:28:15");
  }
  void uptimeShowsWholeText() {
    QFETCH(quint32, seconds);
    QFETCH(QString, text);
    std::vector<test::LoggedFrame> frames = test::MinuteFrames(1);
    frames.front().frame.SetUptime(seconds);
    auto window = NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->LoadLogs({WriteLog(QStringLiteral("a.kss"), frames)});

    // The uptime label is a FittedLabel; its shown text and font can differ from text() and the
    // widget font.
    auto* label = test::Control<FittedLabel>(*window, object_names::kUptime);
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), text);
    // The shown text equals the full text, so the label fits by its font size and never elides.
    QCOMPARE(label->ShownText(), text);
    QVERIFY(label->ShownFont().pointSizeF() >= kMinimumFittedPointSize);
    const int width = QFontMetrics(label->ShownFont()).horizontalAdvance(text);
    QVERIFY2(width <= label->contentsRect().width(),
             qPrintable(QStringLiteral("%1 px of text in %2 px").arg(width).arg(label->contentsRect().width())));
    // The tool tip carries the whole text as well.
    QCOMPARE(label->ToolTipText(), text);
  }

  void infoWindow() {
    auto window = NewWindow();
    QAction* info = window->findChild<QAction*>(object_names::kInfoAction);
    info->trigger();
    QPointer<InfoWindow> first = window->Info();
    QVERIFY(first != nullptr);
    info->trigger();
    // Triggering again returns the same window instead of opening a second one.
    QCOMPARE(window->Info(), first.data());
    int infoWindows = 0;
    // Counts every top-level InfoWindow, so a stray second one would be found even if Info()
    // returned the first.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<InfoWindow*>(top) != nullptr) ++infoWindows;
    }
    QCOMPARE(infoWindows, 1);

    QCOMPARE(first->windowTitle(), QStringLiteral("Info"));
    // No parent, so it is a top-level window of its own.
    QCOMPARE(first->parentWidget(), nullptr);
    QVERIFY(!first->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!first->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QCOMPARE(first->size(), QSize(579, 331));
    QCOMPARE(first->findChild<QLabel*>(object_names::kInfoVersion)->text(),
             QStringLiteral("Version 0.1    (23 Feb 2018)"));
    QLabel* title = first->findChild<QLabel*>(object_names::kInfoTitle);
    QCOMPARE(title->text(), QStringLiteral("Tavin-1 Telemetry Decoder"));
    QCOMPARE(title->font().pointSizeF(), 13.5);
    const QString disclaimer = first->findChild<QLabel*>(object_names::kInfoDisclaimer)->text();
    // The disclaimer must already be in upper case: it equals its own toUpper.
    QCOMPARE(disclaimer, disclaimer.toUpper());
    QVERIFY(disclaimer.contains(QStringLiteral("WARRANT")) || disclaimer.contains(QStringLiteral("PROMISE")));
    QVERIFY(disclaimer.contains(QStringLiteral("LIABILITY")));

    // Closed, it goes; chosen again, it comes back the same.
    first->close();
    // The QPointer turns null once the window is destroyed; QTRY_VERIFY runs the event loop until
    // then.
    QTRY_VERIFY(first.isNull());
    info->trigger();
    QVERIFY(window->Info() != nullptr);
    // A new window is created after the close, with the same version text.
    QCOMPARE(window->Info()->findChild<QLabel*>(object_names::kInfoVersion)->text(),
             QStringLiteral("Version 0.1    (23 Feb 2018)"));
  }

  // SortedTextList is checked on its own, without a window.
  void sortedFileList() {
    SortedTextList list;
    for (const char* path : {"/logs/c.kss", "/logs/A.kss", "/logs/b.kss", "/logs/a.kss"}) {
      list.Add(QString::fromLatin1(path));
    }
    // The expected list is in plain code-unit order, A before a before b.
    QCOMPARE(list.Items(), QStringList({"/logs/A.kss", "/logs/a.kss", "/logs/b.kss", "/logs/c.kss"}));
  }
};

}  // namespace tavin1

// Creates the application object and runs the slots above, with init() before each.
QTEST_MAIN(tavin1::MainWindowTest)
#include "tst_main_window.moc"
