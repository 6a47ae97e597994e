// Sharing from the window: the Sharing dialog's checks and the file that
// keeps the tokens, live frames and the frames of loaded logs reaching a
// real HTTP server on loopback, and a window killed with frames queued.

#include <QCheckBox>
#include <QHeaderView>
#include <QProcess>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <map>
#include <set>
#include <sys/stat.h>

#include "app/live_command.h"
#include "app/share_settings.h"
#include "app/user_folders.h"
#include "share/queue_folder.h"
#include "share/share_queue.h"
#include "share/sids_form.h"
#include "tests/app/live_test_support.h"
#include "tools/sids_stub/sids_test_server.h"
#include "ui/share_dialog.h"
#include "ui/share_features.h"
#include "ui_test_support.h"

namespace tavin1 {

using testing::SidsTestServer;

namespace {

// Upper bound in milliseconds for each qWaitFor below; a wait returns as soon as its condition
// holds, so the limit only matters on a slow machine or when the test fails.
constexpr int kWaitMs = 30000;
// Used both as a server in the dialog rows and as the address the live and logged frames are
// posted to; the "server twice" row compares it with the same address whose host is written in
// capitals.
const QString kSatnogs = QStringLiteral("https://db.satnogs.org/api/telemetry/");

// Turns the project's hex of a frame into a QString so it can be compared with the frame field
// that SidsTestServer parsed out of a request.
QString Hex(std::span<const std::uint8_t> bytes) { return QString::fromStdString(FrameHex(bytes)); }

// The frame field of a frame as recorded: without its KISS command byte.
QString SentHex(const test::Bytes& frame) { return Hex(std::span(frame).subspan(1)); }

// "2018-03-05 15:10:56" -> "2018-03-05T15:10:56.000Z".
QString IsoTime(const std::string& logTime) {
  // Expects exactly the "YYYY-MM-DD hh:mm:ss" layout of the log: index 10 is the space between
  // date and time, so "2018-03-05 15:10:56" becomes "2018-03-05T15:10:56", and then ".000Z" is
  // appended.
  QString text = QString::fromStdString(logTime);
  text[10] = u'T';
  return text + QStringLiteral(".000Z");
}

std::vector<std::pair<QString, QString>> ExpectedForm(const QString& timestamp, const QString& frame) {
  return {{"noradID", "99999"},      {"source", "DL1ABC-2"},    {"timestamp", timestamp},
          {"frame", frame},          {"locator", "longLat"},    {"longitude", "8.25000W"},
          {"latitude", "50.12000N"}, {"version", "tavin1-decoder/" TAVIN1_VERSION}};
}

// A complete station with sharing on, so a test only chooses its servers. Every other field
// matches what ExpectedForm expects to see in each request.
ShareSettings Station(std::vector<ShareServerSetting> servers) {
  ShareSettings settings;
  settings.on = true;
  settings.callSign = QStringLiteral("DL1ABC-2");
  settings.location = QStringLiteral("50.12,-8.25");
  settings.noradId = QStringLiteral("99999");
  settings.servers = std::move(servers);
  return settings;
}

// Tests poll this text: the status line is how the window reports the counts shared and waiting,
// and names a server's answer or error.
QString StatusText(const QWidget& window) {
  return object_names::Find<QLineEdit>(window, object_names::kStatusLine)->text();
}

// The frames each request carried, by frame field.
std::map<QString, int> FramesSent(const SidsTestServer& server) {
  // Counts how often each frame field arrived, so a frame posted twice shows as 2. The
  // killed-window test uses this to tell frames resent after the kill from duplicates.
  std::map<QString, int> sent;
  for (const SidsTestServer::Request& request : server.Requests()) ++sent[request.Field(QStringLiteral("frame"))];
  return sent;
}

}  // namespace

class SharingTest : public QObject {
  Q_OBJECT

 private:
  // One scratch folder for the whole test case. It serves as HOME, as the config and data homes,
  // and as the record folder. It is removed when the test object is destroyed.
  QTemporaryDir folder_;

 private slots:
  // initTestCase runs once, before any test slot. The variables must be set before any settings
  // file, token file or share queue path is worked out, so that nothing is read from or written to
  // the real user's folders.
  void initTestCase() {
    // The queue and the remembered settings go to a home of the test's own.
    qputenv("HOME", QFile::encodeName(folder_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("data"))));
  }

  // Each row fills the dialog's fields and server grid, then accepts. An empty problem means the
  // settings must pass and be handed on to be kept exactly once.
  void settingsAreCheckedBeforeTheyAreKept_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("callSign");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("norad");
    QTest::addColumn<QStringList>("servers");  // "URL" or "URL TOKEN"
    QTest::addColumn<QString>("problem");      // empty: kept

    // A single valid server with a token, so that each failing row below has only the one fault it
    // names.
    const QStringList satnogs{kSatnogs + QStringLiteral(" tok-1")};
    // Plain http without a token is accepted here; only a token requires https.
    QTest::newRow("valid") << true << "DL1ABC-2" << "50.12,8.25" << "99999"
                           << QStringList{kSatnogs + " tok-1", "http://127.0.0.1:8080/sids tok-2", "https://m.example/t"}
                           << QString();
    QTest::newRow("call sign missing")
        << true << "" << "50.12,8.25" << "99999" << satnogs << QStringLiteral("The station's call sign is missing.");
    QTest::newRow("call sign malformed")
        << true << "DL-1ABC" << "50.12,8.25" << "99999" << satnogs
        << QStringLiteral("The call sign \"DL-1ABC\" is not valid: use letters and digits (at least one of each), \"/\" "
                          "between parts and an optional -SSID, e.g. DL1ABC-2.");
    QTest::newRow("location missing")
        << true << "DL1ABC" << "" << "99999" << satnogs << QStringLiteral("The station's location is missing.");
    QTest::newRow("location with decimal commas")
        << true << "DL1ABC" << "50,12 8,25" << "99999" << satnogs
        << QStringLiteral("The location \"50,12 8,25\" is not valid: give latitude and longitude in decimal degrees, "
                          "north and east positive, e.g. 50.12,8.25.");
    QTest::newRow("latitude beyond the pole")
        << true << "DL1ABC" << "91,8.25" << "99999" << satnogs
        << QStringLiteral("The latitude 91.00000N is outside -90 to 90 degrees.");
    QTest::newRow("catalogue number missing")
        << true << "DL1ABC" << "50.12,8.25" << "" << satnogs << QStringLiteral("The catalogue number is missing.");
    QTest::newRow("catalogue number malformed")
        << true << "DL1ABC" << "50.12,8.25" << "0123" << satnogs
        << QStringLiteral("The catalogue number \"0123\" is not valid: give the satellite's NORAD number, digits only, "
                          "e.g. 99999.");
    QTest::newRow("no server") << true << "DL1ABC" << "50.12,8.25" << "99999" << QStringList()
                               << QStringLiteral(
                                      "No server is chosen: add SatNOGS DB or the address of a server that takes SiDS.");
    QTest::newRow("not http") << true << "DL1ABC" << "50.12,8.25" << "99999" << QStringList{"ftp://m.example/t"}
                              << QStringLiteral("The server address \"ftp://m.example/t\" is not valid: give an http or "
                                                "https URL, e.g. https://db.satnogs.org/api/telemetry/.");
    QTest::newRow("token over plain http")
        << true << "DL1ABC" << "50.12,8.25" << "99999" << QStringList{"http://m.example/t tok-3"}
        << QStringLiteral("A token is sent over https only: \"http://m.example/t\" is plain http.");
    // The second address differs only in the case of its host, yet it counts as the same server,
    // and the message names the second entry as it was typed.
    QTest::newRow("server twice") << true << "DL1ABC" << "50.12,8.25" << "99999"
                                  << QStringList{kSatnogs, "https://DB.satnogs.org/api/telemetry/"}
                                  << QStringLiteral("The server \"https://DB.satnogs.org/api/telemetry/\" is listed twice.");
    // With sharing off, empty station fields are no fault, but the next row shows that a token
    // over plain http is still refused.
    QTest::newRow("off: an unfinished station is kept")
        << false << "" << "" << "" << QStringList() << QString();
    QTest::newRow("off: a token is still checked")
        << false << "" << "" << "" << QStringList{"http://m.example/t tok-3"}
        << QStringLiteral("A token is sent over https only: \"http://m.example/t\" is plain http.");
  }
  // The keep callback only counts its calls. The dialog must call it once when the checks pass and
  // never when it shows a problem.
  void settingsAreCheckedBeforeTheyAreKept() {
    QFETCH(bool, on);
    QFETCH(QString, callSign);
    QFETCH(QString, location);
    QFETCH(QString, norad);
    QFETCH(QStringList, servers);
    QFETCH(QString, problem);

    int kept = 0;
    ShareDialog dialog(ShareSettings{}, [&kept](const ShareSettings&) {
      ++kept;
      return QString();
    });
    object_names::Find<QCheckBox>(dialog, object_names::kShareOnBox)->setChecked(on);
    object_names::Find<QLineEdit>(dialog, object_names::kShareCallSignBox)->setText(callSign);
    object_names::Find<QLineEdit>(dialog, object_names::kShareLocationBox)->setText(location);
    object_names::Find<QLineEdit>(dialog, object_names::kShareNoradBox)->setText(norad);
    auto* grid = object_names::Find<QTableWidget>(dialog, object_names::kShareServerGrid);
    for (const QString& server : servers) {
      // parts.value(1) yields an empty string when the row has no " TOKEN", so a bare URL gets an
      // empty token cell instead of an out-of-range index.
      const QStringList parts = server.split(u' ');
      const int row = grid->rowCount();
      grid->insertRow(row);
      grid->setItem(row, 0, new QTableWidgetItem(parts[0]));
      grid->setItem(row, 1, new QTableWidgetItem(parts.value(1)));
    }
    // accept() runs the dialog's checks without exec(). result() then shows whether the dialog
    // really closed as Accepted or stayed open with its problem label filled.
    dialog.accept();
    QCOMPARE(object_names::Find<QLabel>(dialog, object_names::kShareProblem)->text(), problem);
    QCOMPARE(dialog.result() == QDialog::Accepted, problem.isEmpty());
    QCOMPARE(kept, problem.isEmpty() ? 1 : 0);
  }

  void tokensAreKeptReadableByTheUserOnly() {
    // Even with a umask that lets everyone read new files.
    const mode_t umaskBefore = ::umask(0);
    const ShareSettings settings = Station({{kSatnogs, QStringLiteral("s3cret-1")},
                                            {QStringLiteral("https://m.example/sids"), QStringLiteral("other-2")},
                                            {QStringLiteral("http://127.0.0.1:9/t"), QString()}});
    // The first round creates the token file and the second overwrites it. Both must leave mode
    // 0600, and the replacement must leave no stray copy behind, which the entry list check below
    // shows.
    for (int round = 0; round < 2; ++round) {  // made, then replaced
      ShareDialog dialog(settings, &RememberShareSettings);
      auto* grid = object_names::Find<QTableWidget>(dialog, object_names::kShareServerGrid);
      // The token column shows dots, never the token.
      QCOMPARE(qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(1))->displayText(QStringLiteral("s3cret-1"), QLocale()),
               QString(8, QChar(0x2022)));
      dialog.accept();
      QCOMPARE(dialog.Problem(), QString());
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      // Masking with 0777 keeps only the permission bits of st_mode, dropping the file type bits.
      struct stat file {};
      QCOMPARE(::stat(QFile::encodeName(ShareTokenFilePath()).constData(), &file), 0);
      QCOMPARE(file.st_mode & 0777, mode_t(0600));
    }
    ::umask(umaskBefore);
    // Only servers that have a token get a "URL TOKEN" line. The third server, whose token is
    // empty, has no line at all.
    QCOMPARE(test::ReadBytes(ShareTokenFilePath()),
             QByteArray("https://db.satnogs.org/api/telemetry/ s3cret-1\nhttps://m.example/sids other-2\n"));
    // The remembered settings file holds the server list, but none of the tokens.
    QVERIFY(!test::ReadBytes(RememberedChoices().fileName()).contains("s3cret"));
    QDir folder(QFileInfo(ShareTokenFilePath()).absolutePath());
    // The pattern together with QDir::Hidden would also catch a leftover temporary or backup file
    // beside share-tokens; only the file itself may exist.
    QCOMPARE(folder.entryList({QStringLiteral("share-tokens*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("share-tokens")});
    QString problem;
    // Reading back must rebuild the same settings, with the tokens joined again from the token
    // file, and report no problem.
    QCOMPARE(RememberedShareSettings(&problem), settings);
    QCOMPARE(problem, QString());
  }

  // Two servers each get every frame: one takes them, one refuses them with
  // an answer holding control characters, which the dialog shows written out.
  void liveFramesReachEveryServerWithTheirFields() {
    SidsTestServer accepting;
    // Every frame is refused with HTTP 400. The answer holds an escape sequence and CR LF, so the
    // test can check that they are shown written out, not passed through raw.
    SidsTestServer refusing([](const SidsTestServer::Request&, int) {
      return SidsTestServer::Answer::Status(400, "Bad Request", "frame \x1B[31mbad\r\nsee docs");
    });
    // A fake TNC on loopback stands in for the radio; the window connects to it like a real TNC
    // over TCP.
    test::FakeTnc tnc;
    QVERIFY(tnc.Listen());
    MainWindow window(test::PinnedRegion(), folder_.path());
    window.SetRecordFolder(folder_.path());
    auto* sharing = new ShareFeatures(window, Station({{accepting.Url(), QStringLiteral("tok-123")}, {refusing.Url(), {}}}));
    TncTarget target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = tnc.Port();
    QVERIFY(window.ConnectToTnc(target));
    QVERIFY(tnc.WaitForClient());
    // Three telemetry frames built by the test helpers.
    const std::vector<test::Bytes> frames = test::TelemetryFrames(3, 40);
    // All three frames go out in a single write, so the window has to split them at their KISS
    // boundaries.
    tnc.Send(test::Joined({test::OnTheWire(frames[0]), test::OnTheWire(frames[1]), test::OnTheWire(frames[2])}));
    // Each server gets its own request for every frame, whether it accepts it or not.
    QVERIFY(QTest::qWaitFor([&] { return accepting.RequestCount() == 3 && refusing.RequestCount() == 3; }, kWaitMs));

    // The reception time of each frame comes from the window's own recorded log. The timestamp in
    // the form must match it, converted by IsoTime.
    const test::RecordedLog log = test::ReadRecordedLog(window.Live().Reception().LogPath());
    QCOMPARE(log.frames, frames);
    std::map<QString, QString> timeOfFrame;
    // Keys are frames without the KISS command byte, the way they appear in the form's frame
    // field.
    for (std::size_t i = 0; i < frames.size(); ++i) timeOfFrame[SentHex(frames[i])] = IsoTime(log.times[i]);
    for (const SidsTestServer* server : {&accepting, &refusing}) {
      std::set<QString> seen;
      for (const SidsTestServer::Request& request : server->Requests()) {
        const QString frame = request.Field(QStringLiteral("frame"));
        // Each posted frame must be one of the three sent; on failure the unknown frame is
        // printed.
        QVERIFY2(timeOfFrame.count(frame) == 1, qPrintable(frame));
        seen.insert(frame);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/telemetry/"));
        QCOMPARE(request.Header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // The token goes only to the server it was set for. The refusing server, set without a
        // token, must get no authorization header at all.
        QCOMPARE(request.Header("authorization"),
                 server == &accepting ? QByteArray("Token tok-123") : QByteArray());
        QCOMPARE(request.form, ExpectedForm(timeOfFrame[frame], frame));
      }
      // Three distinct frames per server, which rules out one frame being posted three times.
      QCOMPARE(seen.size(), frames.size());
    }

    // The backslashes are doubled in the C++ literal, so the expected text holds a literal "\x1B",
    // "\r" and "\n" in place of the control characters.
    const QString refusal = QStringLiteral("HTTP 400 Bad Request: frame \\x1B[31mbad\\r\\nsee docs");
    // "shared 3, waiting 0" holds even though one server refused every frame. The refusal follows
    // the refusing server's URL, and the next check shows that no token ever appears in the status
    // line.
    const QString status = QStringLiteral("Connected to 127.0.0.1:%1: 3 telemetry frames, 0 other frames; shared 3, "
                                          "waiting 0; %2: %3")
                               .arg(tnc.Port())
                               .arg(refusing.Url(), refusal);
    QVERIFY2(QTest::qWaitFor([&] { return StatusText(window) == status; }, kWaitMs), qPrintable(StatusText(window)));
    QVERIFY(!StatusText(window).contains(QStringLiteral("tok-123")));

    // The dialog's refused list must show one row per refused frame: column 1 holds the server,
    // column 2 its answer written out as in the status line.
    sharing->ShowDialog();
    auto* refused = object_names::Find<QTreeWidget>(*sharing->Dialog(), object_names::kShareRefusedList);
    QVERIFY(QTest::qWaitFor([&] { return refused->topLevelItemCount() == 3; }, kWaitMs));
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(refused->topLevelItem(row)->text(1), refusing.Url());
      QCOMPARE(refused->topLevelItem(row)->text(2), refusal);
    }
    // The dialog is closed and the connection dropped before the window is destroyed at the end of
    // the scope.
    sharing->Dialog()->reject();
    window.Live().Disconnect();
  }

  // Every frame of the logs, not only the 1000 the window holds; a second
  // time nothing new goes out.
  void loadedLogsAreSharedOnce() {
    SidsTestServer server;
    MainWindow window(test::PinnedRegion(), folder_.path());
    auto* sharing = new ShareFeatures(window, Station({{server.Url(QStringLiteral("/logs/")), {}}}));
    // 1100 frames, more than the 1000 records the window keeps, as the next check confirms.
    const std::vector<test::LoggedFrame> frames = test::MinuteFrames(1100);
    const QString log = test::WriteLogIn(folder_.path(), QStringLiteral("pass.kss"), frames);
    window.OpenLogFiles({log});
    // The store holds only 1000 records, yet sharing must read the log file itself, so all 1100
    // frames are expected at the server.
    QCOMPARE(window.Session().Store().RecordCount(), 1000);

    QAction* share = object_names::Find<QAction>(window, object_names::kShareLogsAction);
    QVERIFY(share->isEnabled());
    share->trigger();
    // The first part of the status line counts the frames found in the logs and how the share
    // queue classes them before anything is sent.
    const QString queued =
        QStringLiteral("Sharing 1100 telemetry frames of 1 log: 1100 to send, 0 already shared, 0 refused before");
    QVERIFY2(QTest::qWaitFor([&] { return StatusText(window) == queued + QStringLiteral("; shared 1100, waiting 0"); },
                             kWaitMs),
             qPrintable(StatusText(window)));
    QCOMPARE(server.RequestCount(), 1100);
    const std::map<QString, int> sent = FramesSent(server);
    QCOMPARE(sent.size(), std::size_t(1100));
    // The last frame of the file was posted exactly once.
    QCOMPARE(sent.at(Hex(frames.back().frame.Span().subspan(1))), 1);
    for (const SidsTestServer::Request& request : server.Requests()) {
      // An ISO time with milliseconds and a Z is always 24 characters long:
      // "2018-03-05T15:10:56.000Z" is 10 + 1 + 8 + 4 + 1.
      QCOMPARE(request.Field(QStringLiteral("timestamp")).size(), qsizetype(24));
    }
    QCOMPARE(server.Requests().front().Field(QStringLiteral("timestamp")), IsoTime(frames.front().receiveTime));

    // The second run finds all 1100 frames already shared. The 200 ms wait gives any late request
    // time to arrive before the count is checked again.
    share->trigger();
    QVERIFY(QTest::qWaitFor([&] {
      return StatusText(window).startsWith(
          QStringLiteral("Sharing 1100 telemetry frames of 1 log: 0 to send, 1100 already shared, 0 refused before"));
    }, kWaitMs));
    QTest::qWait(200);
    QCOMPARE(server.RequestCount(), 1100);
    (void)sharing;
  }

  // A server that cannot be reached: the frames wait, and the status line
  // says why in words.
  void unreachableServerIsNamedInTheStatusLine() {
    // Listening on port 0 picks a free port; closing it at once leaves that port with no listener,
    // so a connection to it is refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/sids/").arg(probe.serverPort());
    probe.close();
    MainWindow window(test::PinnedRegion(), folder_.path());
    new ShareFeatures(window, Station({{url, {}}}));
    window.OpenLogFiles({test::WriteLogIn(folder_.path(), QStringLiteral("unreached.kss"), test::MinuteFrames(3))});
    object_names::Find<QAction>(window, object_names::kShareLogsAction)->trigger();
    // Nothing is delivered, all three frames stay waiting, and the socket error is shown after the
    // server's URL.
    const QString status = QStringLiteral("Sharing 3 telemetry frames of 1 log: 3 to send, 0 already shared, 0 refused "
                                          "before; shared 0, waiting 3; %1: Connection refused")
                               .arg(url);
    QVERIFY2(QTest::qWaitFor([&] { return StatusText(window) == status; }, kWaitMs), qPrintable(StatusText(window)));
  }

  void sharingOffSharesNothing() {
    SidsTestServer server;
    MainWindow window(test::PinnedRegion(), folder_.path());
    ShareSettings off = Station({{server.Url(), {}}});
    // The settings are complete, so only the switch keeps sharing from happening.
    off.on = false;
    new ShareFeatures(window, off);
    window.OpenLogFiles({test::WriteLogIn(folder_.path(), QStringLiteral("off.kss"), test::MinuteFrames(3))});
    object_names::Find<QAction>(window, object_names::kShareLogsAction)->trigger();
    // The refusal shows in the status line as soon as the action is triggered. The wait afterwards
    // lets any request that does go out reach the server before the count is checked.
    QCOMPARE(StatusText(window), ShareFeatures::kNotSharingText);
    QTest::qWait(200);
    QCOMPARE(server.RequestCount(), 0);
  }

  // The window killed while its frames wait for a server that does not
  // answer: started again, it sends every frame; only frames that were on
  // their way go out twice.
  void killedWindowLosesNoQueuedFrame() {
    // A home of this test's own, so the child processes start with an empty share queue instead of
    // the one the in-process tests filled.
    QTemporaryDir home;
    // Requests are taken but never answered, so every frame stays Waiting in the queue while some
    // are on their way.
    SidsTestServer server([](const SidsTestServer::Request&, int) { return SidsTestServer::Answer::NoAnswer(); });
    test::FakeTnc tnc;
    QVERIFY(tnc.Listen());
    // The child window needs the offscreen platform and the same HOME and XDG folders in both
    // runs, so the second run finds the queue the first one left.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // The share settings are given in both runs. The second run has no --connect, so whatever it
    // sends can only come from the queue on disk.
    const QStringList share{QStringLiteral("--share"), server.Url(), QStringLiteral("--station"),
                            QStringLiteral("DL1ABC-2"), QStringLiteral("--location"), QStringLiteral("50.12,-8.25"),
                            QStringLiteral("--norad"), QStringLiteral("99999")};
    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(TAVIN1_DECODER),
                 QStringList{QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(tnc.Port()),
                             QStringLiteral("--record-dir"), home.path()} + share);
    // A window starting on a busy machine may take longer than one wait.
    QVERIFY(QTest::qWaitFor([&] { return tnc.WaitForClient(); }, kWaitMs));
    constexpr int kFrames = 20;
    // Twenty frames, sent to the window in a single write below.
    const std::vector<test::Bytes> frames = test::TelemetryFrames(kFrames, 100);
    std::vector<test::Bytes> wire;
    for (const test::Bytes& frame : frames) wire.push_back(test::OnTheWire(frame));
    tnc.Send(test::Joined(wire));

    // The queue file the window creates under XDG_DATA_HOME. The test opens it itself to watch the
    // frame states.
    const QString queuePath = home.filePath(QStringLiteral("data/tavin1-decoder/share-queue.sqlite"));
    std::unique_ptr<ShareQueue> queue;
    // The queue is opened once, as soon as the file exists. The wait ends only when all 20 frames
    // are queued as Waiting and at least one request has reached the server, so some frames are
    // truly in flight at the kill.
    QVERIFY(QTest::qWaitFor([&] {
      std::string error;
      if (!queue && QFileInfo::exists(queuePath)) queue = ShareQueue::Open(queuePath.toStdString(), error);
      return queue && queue->Count(ShareQueue::State::Waiting) == kFrames && server.RequestCount() > 0;
    }, kWaitMs));
    ::kill(static_cast<pid_t>(window.processId()), SIGKILL);
    QVERIFY(window.waitForFinished(kWaitMs));
    // A snapshot of what was posted before the kill, used below to allow exactly one resend of
    // those frames.
    const std::map<QString, int> inFlight = FramesSent(server);
    // No request was ever answered, so none of the frames may have left the Waiting state.
    QCOMPARE(queue->Count(ShareQueue::State::Waiting), kFrames);

    // From now on every request is answered 201, so the second run can deliver everything.
    server.SetScript([](const SidsTestServer::Request&, int) { return SidsTestServer::Answer::Status(201, "Created"); });
    QProcess again;
    again.setProcessEnvironment(environment);
    // The second run starts with the same environment and share settings, so it reopens the queue
    // the killed run left and sends what still waits.
    again.start(QStringLiteral(TAVIN1_DECODER), share);
    // On failure, the number of frames still waiting is printed.
    QVERIFY2(QTest::qWaitFor([&] { return queue->Count(ShareQueue::State::Waiting) == 0; }, kWaitMs),
             qPrintable(QString::number(queue->Count(ShareQueue::State::Waiting))));
    // The second window never quits by itself; it is killed once the queue is empty.
    again.kill();
    again.waitForFinished(kWaitMs);

    const std::map<QString, int> sent = FramesSent(server);
    // Exactly the 20 frames sent, and each of them at least once.
    QCOMPARE(sent.size(), std::size_t(kFrames));
    for (const test::Bytes& frame : frames) QVERIFY(sent.count(SentHex(frame)) == 1);
    for (const auto& [frame, times] : sent) {
      // A frame not seen before the kill must arrive once. A frame already posted before the kill
      // may arrive one more time: sent once before, 2 in total.
      const int before = inFlight.count(frame) != 0 ? inFlight.at(frame) : 0;
      QVERIFY2(times == 1 || (before > 0 && times == before + 1), qPrintable(frame));
    }
    // Every frame ends up Delivered, so none was lost or left in another state.
    QCOMPARE(queue->Count(ShareQueue::State::Delivered), kFrames);
  }
};

}  // namespace tavin1

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test
// function, with its _data rows.
QTEST_MAIN(tavin1::SharingTest)
#include "tst_sharing.moc"
