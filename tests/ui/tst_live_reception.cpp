/*
 * Checks live reception: a FakeTnc listens on a loopback port, the window connects with
 * ConnectToTnc, and the framed bytes the test sends are counted, recorded to a log in the record
 * folder and shown. Each test builds a new window through NewWindow, which sets the record folder
 * and a 100 ms retry interval. ConnectTo waits until the reception is Connected, and WaitForFrames
 * waits for the counts and then requires them to be exact. Other tests cover parsing the --connect
 * option, the connect dialog's fields and its remembered choice, and faults in the log that stop
 * recording. initTestCase sends HOME and the config folder into folder_, which all tests of the
 * object share.
 */
#include <sys/resource.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "ui/channel_chart_model.h"
#include "ui/live_command.h"
#include "ui/command_line.h"
#include "live_test_support.h"

namespace tavin1 {

using test::Bytes;
using test::FakeTnc;
using test::Joined;
using test::OnTheWire;

namespace {

// Read the status line and the frame counter by their object names. Action returns nullptr when no
// action has that name.
QString StatusLine(const QWidget& window) { return window.findChild<QLineEdit*>(QStringLiteral("Text4"))->text(); }
QString Counter(const QWidget& window) { return window.findChild<QLineEdit*>(QStringLiteral("Text2"))->text(); }
QAction* Action(const QWidget& window, const char* name) {
  return window.findChild<QAction*>(QString::fromLatin1(name));
}

// Answers "Connect to TNC…" as told and notes what the dialog proposed.
struct ScriptedTncDialog {
  std::optional<LiveConnectChoice> answer;
  QList<LiveConnectChoice> proposed;
  ChooseTnc Dialog() {
    return [this](const LiveConnectChoice& offer) {
      proposed.append(offer);
      return answer;
    };
  }
};

TncTarget LocalTnc(quint16 port) {
  TncTarget target;
  target.host = QStringLiteral("127.0.0.1");
  target.port = port;
  return target;
}

}  // namespace

class LiveReceptionTest : public QObject {
  Q_OBJECT

 private:
  // One folder for the whole test object. It holds the logs, the exports, HOME and the config
  // folder for every test.
  QTemporaryDir folder_;
  std::unique_ptr<MainWindow> window_;

  // Replaces window_, which destroys the previous window. The 100 ms retry interval is what the
  // status lines show as "every 0.1 s".
  MainWindow& NewWindow() {
    window_ = test::NewWindowIn(folder_.path());
    window_->SetRecordFolder(folder_.path());
    window_->Live().Reception().SetRetryInterval(100);
    return *window_;
  }

  // Connects the window to `tnc` and waits until it is in.
  bool ConnectTo(FakeTnc& tnc) {
    // Fails at the first step that does not happen: the connect call is refused (for example when
    // no log can be started), the fake TNC sees no client, or the reception is not Connected
    // within 10 s.
    if (!window_->ConnectToTnc(LocalTnc(tnc.Port()))) return false;
    if (!tnc.WaitForClient()) return false;
    return QTest::qWaitFor([&] { return window_->Live().Reception().CurrentState() == LiveReception::State::Connected; },
                           10000);
  }

  bool WaitForFrames(std::uint64_t telemetry, std::uint64_t other = 0) {
    const LiveReception& reception = window_->Live().Reception();
    const bool arrived = QTest::qWaitFor(
        [&] { return reception.TelemetryFrames() >= telemetry && reception.OtherFrames() >= other; }, 10000);
    QTest::qWait(60);  // the view is redrawn a moment after the frames
    // Waits for at least the expected counts, then requires exactly those counts, so an extra
    // frame also fails. other defaults to 0.
    return arrived && reception.TelemetryFrames() == telemetry && reception.OtherFrames() == other;
  }

 private slots:
  void initTestCase() {
    // The connect dialog's remembered choice must not touch the user's own,
    // nor anything else in the home folder.
    qputenv("HOME", QFile::encodeName(folder_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.path() + QStringLiteral("/config")));
    // Runs once before all tests. Qt's test mode also points QStandardPaths at test locations.
    QStandardPaths::setTestModeEnabled(true);
  }

  void cleanup() { window_.reset(); }

  // Valid forms are HOST:PORT, with an IPv6 host in brackets, and DEVICE:SPEED. The port must be a
  // number from 1 to 65535 and the host must not be empty. shown is what Text() gives back.
  void targetsFromTheCommandLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("shown");
    QTest::addRow("host and port") << "localhost:8001" << true << "localhost:8001";
    QTest::addRow("ipv6 in brackets") << "[::1]:8001" << true << "[::1]:8001";
    QTest::addRow("serial device") << "/dev/ttyUSB0:9600" << true << "/dev/ttyUSB0:9600";
    QTest::addRow("no port") << "localhost" << false << "";
    QTest::addRow("port zero") << "localhost:0" << false << "";
    QTest::addRow("port too big") << "localhost:65536" << false << "";
    QTest::addRow("port not a number") << "localhost:kiss" << false << "";
    QTest::addRow("no host") << ":8001" << false << "";
  }
  void targetsFromTheCommandLine() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, shown);
    // The second argument is the home folder. The --record-dir option is parsed in the same call.
    const StartOptions options =
        ParseStartOptions({QStringLiteral("--connect"), text, QStringLiteral("--record-dir"), QStringLiteral("/srv/passes")},
                          QStringLiteral("/home/op"));
    QCOMPARE(options.connect.has_value(), valid);
    if (!valid) {
      // An invalid target leaves connect empty, sets the usage exit code, and gives an error that
      // quotes the text and points at --help.
      QCOMPARE(options.exitCode, std::optional<int>(kStartExitUsage));
      QCOMPARE(options.error, QStringLiteral("tavin1-decoder: --connect takes HOST:PORT or DEVICE:SPEED, not '%1'; "
                                             "try 'tavin1-decoder --help'\n")
                                  .arg(text));
      return;
    }
    QCOMPARE(options.connect->Text(), shown);
    QCOMPARE(options.recordFolder, QStringLiteral("/srv/passes"));
  }

  void followsTheNewestFrameUnlessScrolledBack() {
    MainWindow& window = NewWindow();
    FakeTnc tnc;
    QVERIFY(tnc.Listen());
    QVERIFY(ConnectTo(tnc));
    // While connected, Open is disabled and Disconnect is enabled.
    QVERIFY(!Action(window, "MenuFileOpen")->isEnabled());
    QVERIFY(Action(window, "MenuLiveDisconnect")->isEnabled());

    const std::vector<Bytes> frames = test::TelemetryFrames(6);
    tnc.Send(Joined({OnTheWire(frames[0]), OnTheWire(frames[1]), OnTheWire(frames[2])}));
    QVERIFY(WaitForFrames(3));
    QCOMPARE(Counter(window), QStringLiteral("#3 / 3"));
    // The chart is filled a little after the counter, so the test retries for up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(window.ChartModel().Data().values.size(), std::size_t{3}, 10000);

    // Scrolled back: the view stays, the counter and the chart grow.
    window.View().MoveTo(1);
    // Moving back to frame 1 stops the view from following. New frames raise the total in the
    // counter but leave the shown values unchanged.
    const QString shownBox = window.View().BoxText(32);
    tnc.Send(Joined({OnTheWire(frames[3]), OnTheWire(frames[4])}));
    QVERIFY(WaitForFrames(5));
    QCOMPARE(Counter(window), QStringLiteral("#1 / 5"));
    QCOMPARE(window.View().BoxText(32), shownBox);
    QTRY_COMPARE_WITH_TIMEOUT(window.ChartModel().Data().values.size(), std::size_t{5}, 10000);

    // Back on the newest: following again.
    window.View().MoveTo(5);
    tnc.Send(OnTheWire(frames[5]));
    QVERIFY(WaitForFrames(6));
    QCOMPARE(Counter(window), QStringLiteral("#6 / 6"));
    QCOMPARE(window.findChild<QScrollBar*>(QStringLiteral("HScroll1"))->value(), 6);
    QCOMPARE(StatusLine(window),
             QStringLiteral("Connected to 127.0.0.1:%1: 6 telemetry frames, 0 other frames").arg(tnc.Port()));

    const QString log = window.Live().Reception().LogPath();
    window.Live().Disconnect();
    QVERIFY(Action(window, "MenuFileOpen")->isEnabled());
    QCOMPARE(StatusLine(window), QStringLiteral("Disconnected from 127.0.0.1:%1: 6 telemetry frames, 0 other frames "
                                                "recorded in %2").arg(tnc.Port()).arg(log));
    // The log holds the frames as sent, without the framing OnTheWire adds.
    QCOMPARE(test::ReadRecordedLog(log).frames, frames);
    // Exports are named after the live log.
    QCOMPARE(window.CurrentInputFile(), log);
  }

  // Each row gives the separate writes the TNC sends, the frames expected in the log, and the
  // number of telemetry frames. The remaining recorded frames are counted as other frames: `other`
  // makes 1 of the 3 in the first rows.
  void badInputNeverCorruptsTheLog_data() {
    QTest::addColumn<std::vector<Bytes>>("writes");
    QTest::addColumn<std::vector<Bytes>>("recorded");
    QTest::addColumn<int>("telemetry");

    const std::vector<Bytes> t = test::TelemetryFrames(3);
    const Bytes other{0x00, 0x96, 0x68, 0x88, 0x84, 0xB4, 0x40, 0xE0, 0x03, 0xF0, 0x41};
    const Bytes wire = Joined({OnTheWire(t[0]), OnTheWire(other), OnTheWire(t[1])});

    std::vector<Bytes> byteByByte;
    for (std::uint8_t byte : wire) byteByByte.push_back({byte});
    QTest::addRow("split into single bytes") << byteByByte << std::vector<Bytes>{t[0], other, t[1]} << 2;
    QTest::addRow("several in one read") << std::vector<Bytes>{wire} << std::vector<Bytes>{t[0], other, t[1]} << 2;
    const Bytes third = OnTheWire(t[2]);
    // Takes t[2]'s framed bytes from offset 40 on, so the reception begins mid-frame. That
    // fragment is not recorded; only t[0] after it is.
    const Bytes midFrame(third.begin() + 40, third.end());
    QTest::addRow("starts in the middle of a frame")
        << std::vector<Bytes>{Joined({midFrame, OnTheWire(t[0])})} << std::vector<Bytes>{t[0]} << 1;
    // Bytes between a closing and an opening C0 are a frame to a TNC's
    // client too: recorded as they came, shown as nothing.
    QTest::addRow("garbage between frames")
        << std::vector<Bytes>{Joined({OnTheWire(t[0]), {0xC0, 0x13, 0x37, 0xDB, 0x00}, OnTheWire(t[1])})}
        << std::vector<Bytes>{t[0], {0x13, 0x37, 0xDB, 0x00}, t[1]} << 2;
    // An opening C0 followed by 20000 bytes of 0x41 is dropped, and the t[0] that follows is still
    // recorded.
    Bytes oversize{0xC0, 0x00};
    oversize.insert(oversize.end(), 20000, 0x41);
    QTest::addRow("oversize frame") << std::vector<Bytes>{Joined({oversize, OnTheWire(t[0])})}
                                    << std::vector<Bytes>{t[0]} << 1;
  }
  void badInputNeverCorruptsTheLog() {
    QFETCH(std::vector<Bytes>, writes);
    QFETCH(std::vector<Bytes>, recorded);
    QFETCH(int, telemetry);
    MainWindow& window = NewWindow();
    FakeTnc tnc;
    QVERIFY(tnc.Listen());
    QVERIFY(ConnectTo(tnc));
    for (const Bytes& write : writes) tnc.Send(write);
    const auto telemetryCount = static_cast<std::uint64_t>(telemetry);
    QVERIFY(WaitForFrames(telemetryCount, recorded.size() - telemetryCount));
    // Only telemetry frames reach the store; the log holds every frame, and each one is preceded
    // by a timestamp.
    QCOMPARE(window.Session().Store().RecordCount(), telemetry);
    const test::RecordedLog log = test::ReadRecordedLog(window.Live().Reception().LogPath());
    QCOMPARE(log.frames, recorded);
    QVERIFY(log.timestampBeforeEachFrame);
  }

  void reconnectsAfterADropAndWhenTheTncComesLate() {
    MainWindow& window = NewWindow();
    FakeTnc tnc;
    QVERIFY(tnc.Listen());
    // Listening once gives a free port. Closing it makes the first connection attempt refused.
    const quint16 port = tnc.Port();
    tnc.Close();  // not there yet

    // The connect call still succeeds and keeps retrying, which the "No TNC" status line shows.
    QVERIFY(window.ConnectToTnc(LocalTnc(port)));
    QVERIFY(QTest::qWaitFor([&] { return StatusLine(window).startsWith(QStringLiteral("No TNC")); }, 10000));
    QCOMPARE(StatusLine(window),
             QStringLiteral("No TNC at 127.0.0.1:%1 (Connection refused), trying again every 0.1 s").arg(port));

    QVERIFY(tnc.Listen(port));
    QVERIFY(tnc.WaitForClient());
    const std::vector<Bytes> frames = test::TelemetryFrames(3);
    // The TNC closes the connection in the middle of the second frame.
    const Bytes second = OnTheWire(frames[1]);
    // Frame 0 arrives whole, but only the first 70 framed bytes of frame 1 are sent before the
    // drop. The reception counts one frame, and the fragment never reaches the log.
    tnc.Send(Joined({OnTheWire(frames[0]), Bytes(second.begin(), second.begin() + 70)}));
    QVERIFY(WaitForFrames(1));
    tnc.DropClient();
    QVERIFY(QTest::qWaitFor([&] { return StatusLine(window).startsWith(QStringLiteral("Connection to")); }, 10000));
    QCOMPARE(StatusLine(window), QStringLiteral("Connection to 127.0.0.1:%1 lost (closed by the TNC), reconnecting "
                                                "every 0.1 s: 1 telemetry frames, 0 other frames").arg(port));

    // The client comes back through the retry. The second frame is then sent whole, and the log
    // ends with exactly three frames.
    QVERIFY(tnc.WaitForClient());
    tnc.Send(Joined({second, OnTheWire(frames[2])}));
    QVERIFY(WaitForFrames(3));
    QCOMPARE(test::ReadRecordedLog(window.Live().Reception().LogPath()).frames, frames);
    QCOMPARE(Counter(window), QStringLiteral("#3 / 3"));
  }

  void storeLimitSaysHowManyWereNotShown() {
    MainWindow& window = NewWindow();
    FakeTnc tnc;
    QVERIFY(tnc.Listen());
    QVERIFY(ConnectTo(tnc));
    const std::vector<Bytes> frames = test::TelemetryFrames(1003);
    std::vector<Bytes> wire;
    for (const Bytes& frame : frames) wire.push_back(OnTheWire(frame));
    tnc.Send(Joined(wire));
    QVERIFY(WaitForFrames(1003));
    // The store holds at most 1000 records. The other 3 are counted and recorded but not shown,
    // and the log keeps all 1003.
    QCOMPARE(window.Session().Store().RecordCount(), 1000);
    QCOMPARE(Counter(window), QStringLiteral("#1000 / 1000"));
    QCOMPARE(StatusLine(window), QStringLiteral("Connected to 127.0.0.1:%1: 1003 telemetry frames, 0 other frames "
                                                "(3 recorded but not shown)").arg(tnc.Port()));
    QCOMPARE(test::ReadRecordedLog(window.Live().Reception().LogPath()).frames.size(), frames.size());
  }

  // "Write CSV File" after a pass writes every frame of the live log, those
  // past the store's 1000 too, as it does for a log opened from a file.
  void csvExportHoldsEveryRecordedFrame() {
    MainWindow& window = NewWindow();
    FakeTnc tnc;
    QVERIFY(tnc.Listen());
    QVERIFY(ConnectTo(tnc));
    std::vector<Bytes> wire;
    for (const Bytes& frame : test::TelemetryFrames(1003)) wire.push_back(OnTheWire(frame));
    tnc.Send(Joined(wire));
    QVERIFY(WaitForFrames(1003));

    QString csv = window.Live().Reception().LogPath();
    // Replaces the last three characters of the log's path with "csv", which is where Write CSV
    // File writes.
    csv.replace(csv.size() - 3, 3, QStringLiteral("csv"));
    window.findChild<QAction*>(object_names::kWriteCsvAction)->trigger();
    QCOMPARE(StatusLine(window), csv + QStringLiteral(" has been written (1003 frames)"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 1004 line breaks: one more than the 1003 frames.
    QCOMPARE(file.readAll().count('\n'), 1004);
  }

  // What befalls the log during a pass, after two frames were recorded; the
  // recording stops with the reason, as soon as a frame comes or at the
  // Disconnect, and no frame that is not in the log is shown.
  void logFaultStopsRecordingAndShowsOnlyWhatWasWritten_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("atDisconnect");
    // An empty reason means a write failed; the status line then says "could not be written (File
    // too large)".
    QTest::addColumn<QString>("reason");  // why the log is gone; empty: a write failed
    QTest::addRow("full disk") << "full disk" << false << QString();
    QTest::addRow("log deleted") << "deleted" << false << "the log has been deleted";
    QTest::addRow("log deleted, then Disconnect") << "deleted" << true << "the log has been deleted";
    QTest::addRow("record folder removed") << "folder removed" << false << "the log has been deleted";
    QTest::addRow("another file in its place") << "replaced" << false << "another file has taken the log's place";
  }
  void logFaultStopsRecordingAndShowsOnlyWhatWasWritten() {
    QFETCH(QString, fault);
    QFETCH(bool, atDisconnect);
    QFETCH(QString, reason);
    MainWindow& window = NewWindow();
    // The records go to a subfolder, so the "folder removed" row can delete it without touching
    // folder_.
    const QString records = folder_.filePath(QStringLiteral("records"));
    window.SetRecordFolder(records);
    FakeTnc tnc;
    QVERIFY(tnc.Listen());
    QVERIFY(ConnectTo(tnc));
    const QString log = window.Live().Reception().LogPath();
    const std::vector<Bytes> frames = test::TelemetryFrames(5);
    // The bytes one frame takes in the log, timestamp included. It sets the size limit and the
    // expected size of the kept log.
    const std::size_t recordSize = RecordedFrameBytes(frames[0], std::chrono::system_clock::now()).size();
    std::vector<Bytes> wire;
    for (const Bytes& frame : frames) wire.push_back(OnTheWire(frame));

    bool stopped = false;
    if (fault == QStringLiteral("full disk")) {
      // The file size limit stands in for a full disk.
      rlimit saved{};
      ::getrlimit(RLIMIT_FSIZE, &saved);
      const auto previous = std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit = saved;
      // The limit allows two records plus 10 bytes, so the third write goes past it. SIGXFSZ is
      // ignored so the write fails with "File too large" instead of ending the process. The old
      // limit and handler are restored after the wait, whether recording stopped or not.
      limit.rlim_cur = 2 * recordSize + 10;
      ::setrlimit(RLIMIT_FSIZE, &limit);
      // All five frames are sent at once here.
      tnc.Send(Joined(wire));
      stopped = QTest::qWaitFor(
          [&] { return window.Live().Reception().CurrentState() == LiveReception::State::RecordingFailed; }, 10000);
      ::setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, previous);
    } else {
      // In every other row, two frames are recorded first, then the fault happens, then either
      // Disconnect or three more frames.
      tnc.Send(Joined({wire[0], wire[1]}));
      QVERIFY(WaitForFrames(2));
      if (fault == QStringLiteral("deleted")) {
        QVERIFY(QFile::remove(log));
      } else if (fault == QStringLiteral("folder removed")) {
        QVERIFY(QDir(records).removeRecursively());
      } else {
        // The log is moved aside and a one-byte file holding "A" takes its path.
        QVERIFY(QFile::rename(log, folder_.filePath(QStringLiteral("aside.kss"))));
        QVERIFY(test::WriteBytes(log, {0x41}));
      }
      if (atDisconnect) {
        window.Live().Disconnect();
      } else {
        tnc.Send(Joined({wire[2], wire[3], wire[4]}));
      }
      stopped = QTest::qWaitFor(
          [&] { return window.Live().Reception().CurrentState() == LiveReception::State::RecordingFailed; }, 10000);
    }
    QVERIFY(stopped);
    QTest::qWait(60);

    const QString what = reason.isEmpty() ? QStringLiteral("could not be written (File too large)")
                                          : QStringLiteral("is gone (%1)").arg(reason);
    // The recording stops and the window disconnects, with the store, the counter and the status
    // line all at the two frames written.
    QCOMPARE(StatusLine(window), QStringLiteral("Recording stopped, %1 %2; disconnected from 127.0.0.1:%3 after 2 "
                                                "telemetry frames, 0 other frames").arg(log, what).arg(tnc.Port()));
    QCOMPARE(window.Session().Store().RecordCount(), 2);
    QCOMPARE(Counter(window), QStringLiteral("#2 / 2"));
    QVERIFY(Action(window, "MenuFileOpen")->isEnabled());
    // The file still holding the two records is aside.kss when the log was replaced, and the log
    // itself on a full disk. In the deleted rows no such file remains.
    const QString kept = fault == QStringLiteral("replaced") ? folder_.filePath(QStringLiteral("aside.kss"))
                                                             : fault == QStringLiteral("full disk") ? log : QString();
    if (!kept.isEmpty()) {
      QCOMPARE(test::ReadRecordedLog(kept).frames, (std::vector<Bytes>{frames[0], frames[1]}));
      // Exactly two records' worth of bytes, so the failed third write left nothing behind.
      QCOMPARE(QFileInfo(kept).size(), static_cast<qint64>(2 * recordSize));
    }
    // The file that took the log's place is left as it was.
    if (fault == QStringLiteral("replaced")) QCOMPARE(test::ReadBytes(log), QByteArray("A"));
  }

  void folderThatCannotHoldALogIsNamed() {
    MainWindow& window = NewWindow();
    const QString notAFolder = folder_.filePath(QStringLiteral("plain-file"));
    QVERIFY(test::WriteBytes(notAFolder, {0x41}));
    window.SetRecordFolder(notAFolder);
    FakeTnc tnc;
    QVERIFY(tnc.Listen());
    // A plain file used as the record folder makes the connect call fail before any connection.
    // The status line names the path and the error, and live mode stays off.
    QVERIFY(!window.ConnectToTnc(LocalTnc(tnc.Port())));
    QCOMPARE(StatusLine(window), QStringLiteral("Cannot start a log in %1 (Not a directory); not connected").arg(notAFolder));
    QVERIFY(!window.Live().Active());
    QVERIFY(Action(window, "MenuFileOpen")->isEnabled());
  }

  void connectDialogTakesWhatTheFieldsSay() {
    LiveConnectChoice proposed;
    proposed.target.device = QStringLiteral("/dev/ttyUSB0");
    proposed.recordFolder = folder_.path();
    LiveConnectDialog dialog(proposed);
    // Choice reads the fields as they stand. Unchanged, it gives back the proposed target, whose
    // Text() is the TCP form "localhost:8001".
    const std::optional<LiveConnectChoice> unchanged = dialog.Choice();
    QVERIFY(unchanged);
    QCOMPARE(unchanged->target, proposed.target);
    QCOMPARE(unchanged->target.Text(), QStringLiteral("localhost:8001"));

    // With serial chosen, Text() becomes DEVICE:SPEED, while the host field stays in the choice.
    dialog.findChild<QRadioButton*>(QStringLiteral("OptionSerial"))->setChecked(true);
    dialog.findChild<QComboBox*>(QStringLiteral("ComboSpeed"))->setCurrentText(QStringLiteral("38400"));
    QCOMPARE(dialog.Choice()->target.Text(), QStringLiteral("/dev/ttyUSB0:38400"));
    QCOMPARE(dialog.Choice()->target.host, QStringLiteral("localhost"));  // kept for next time

    // Fields that name nothing usable keep the dialog open.
    dialog.findChild<QComboBox*>(QStringLiteral("ComboSpeed"))->setCurrentText(QStringLiteral("fast"));
    QVERIFY(!dialog.Choice());
    dialog.findChild<QComboBox*>(QStringLiteral("ComboSpeed"))->setCurrentText(QStringLiteral("9600"));
    dialog.findChild<QComboBox*>(QStringLiteral("ComboDevice"))->setCurrentText(QString());
    QVERIFY(!dialog.Choice());
    dialog.findChild<QRadioButton*>(QStringLiteral("OptionTcp"))->setChecked(true);
    QVERIFY(dialog.Choice());
    dialog.findChild<QLineEdit*>(QStringLiteral("TextRecordFolder"))->setText(QStringLiteral("  "));
    QVERIFY(!dialog.Choice());
  }

  void connectDialogRemembersTheLastChoice() {
    MainWindow& window = NewWindow();
    // An empty record folder lets the folder chosen in the dialog decide where the log goes.
    window.SetRecordFolder({});
    ScriptedTncDialog dialog;
    window.SetConnectDialog(dialog.Dialog());
    FakeTnc tnc;
    QVERIFY(tnc.Listen());

    dialog.answer = LiveConnectChoice{LocalTnc(tnc.Port()), folder_.path()};
    Action(window, "MenuLiveConnect")->trigger();
    QVERIFY(tnc.WaitForClient());
    QCOMPARE(QFileInfo(window.Live().Reception().LogPath()).absolutePath(), folder_.path());
    QVERIFY(!Action(window, "MenuLiveConnect")->isEnabled());
    Action(window, "MenuLiveDisconnect")->trigger();

    // A new window (a new run) proposes what was chosen.
    window_.reset();
    MainWindow& again = NewWindow();
    again.SetRecordFolder({});
    again.SetConnectDialog(dialog.Dialog());
    dialog.answer.reset();
    Action(again, "MenuLiveConnect")->trigger();
    QCOMPARE(dialog.proposed.size(), 2);
    QCOMPARE(dialog.proposed[1].target, LocalTnc(tnc.Port()));
    QCOMPARE(dialog.proposed[1].recordFolder, folder_.path());
    QVERIFY(!again.Live().Active());
  }
};

}  // namespace tavin1

QTEST_MAIN(tavin1::LiveReceptionTest)
#include "tst_live_reception.moc"
