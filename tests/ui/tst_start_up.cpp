// Start-up of an installed window: logs named on the command line, where
// conf.ini is found, where pictures go, the remembered log folder.

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <csignal>

#include "tests/ui/ui_test_support.h"
#include "app/command_line.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "app/user_folders.h"

namespace tavin1 {

namespace {

using test::FrameCounter;
using test::StatusLine;
using test::StatusToolTip;

// Finds the screenshot button by its object name, as a user would find it in the window.
QPushButton* ScreenshotButton(const QWidget& window) {
  return test::Control<QPushButton>(window, object_names::kScreenshotButton);
}

// MinuteFrames builds logged frames for the logs written in these tests.
std::vector<test::LoggedFrame> Frames(int count) { return test::MinuteFrames(count); }

// The load report line expected for each log. %2 is used twice, so frames and timestamp records
// share one count: for 2 it reads "...: 2 telemetry frames decoded, 2 timestamp records, 1 pieces
// ignored".
QString FramesLine(const QString& path, int frames) {
  return QStringLiteral("%1: %2 telemetry frames decoded, %2 timestamp records, 1 pieces ignored").arg(path).arg(frames);
}

// Creates the parent folders first, since a user conf.ini under ~/.config may not exist yet.
// Returns false if the file cannot be opened or not every byte was written.
bool WriteText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

}  // namespace

class StartUpTest : public QObject {
  Q_OBJECT

 private:
  // Every test runs in a home of its own; Pictures and ~/.config live there.
  std::unique_ptr<QTemporaryDir> home_;
  // A fresh folder per test: it holds the logs and the token file, and it serves as the program's
  // folder.
  std::unique_ptr<QTemporaryDir> dir_;
  // Values from the test runner's environment. init overrides HOME and unsets XDG_CONFIG_HOME, and
  // pictureFolder changes PATH, so cleanup puts all three back after each test.
  QByteArray savedHome_;
  QByteArray savedConfigHome_;
  QByteArray savedPath_;

  QString Home() const { return home_->path(); }
  QString Dir() const { return dir_->path(); }

 private slots:
  // Runs once before the first test, so the saved values are the runner's own and not those left
  // by an earlier test.
  void initTestCase() {
    savedHome_ = qgetenv("HOME");
    savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    savedPath_ = qgetenv("PATH");
  }
  // Runs before each test function and each data row. Resetting the unique_ptrs deletes the
  // previous folders. Unsetting XDG_CONFIG_HOME makes the user config fall back to HOME/.config,
  // the path confIniSearchOrder expects.
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(Home()));
    qunsetenv("XDG_CONFIG_HOME");
  }
  // Runs after each test, so a changed HOME or PATH does not leak into the next one.
  void cleanup() {
    qputenv("HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    qputenv("PATH", savedPath_);
  }

  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("logs");  // relative to the current folder
    QTest::addColumn<int>("exitCode");      // -1: the window opens
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    QTest::newRow("no arguments") << QStringList() << QStringList() << -1 << QString() << QString();
    // Relative names are resolved against the folder passed to ParseStartOptions and cleaned:
    // "sub/../a.kss" becomes "/home/op/passes/a.kss". Absolute names stay as they are, and the
    // given order is kept.
    QTest::newRow("logs as given, made absolute and clean")
        << QStringList{"b.kss", "sub/../a.kss", "/abs/c.kss"} << QStringList{"b.kss", "a.kss", "/abs/c.kss"} << -1
        << QString() << QString();
    // --help wins even when a log is named before it; nothing is loaded and the exit code is 0.
    QTest::newRow("help") << QStringList{"a.kss", "--help"} << QStringList() << 0 << DecoderHelpText() << QString();
    QTest::newRow("version") << QStringList{"--version"} << QStringList() << 0
                             << QStringLiteral("tavin1-decoder 0.1\n") << QString();
    // An unknown option is a usage error with exit code 2 and a message on standard error, before
    // any log is looked at.
    QTest::newRow("unknown option") << QStringList{"--verbose", "a.kss"} << QStringList() << 2 << QString()
                                    << QStringLiteral(
                                           "tavin1-decoder: unknown option '--verbose'; try 'tavin1-decoder --help'\n");
    // After "--", even "--help" and "-" are taken as log names and resolved like any other.
    QTest::newRow("after -- every name is a log")
        << QStringList{"--", "--help", "-"} << QStringList{"--help", "-"} << -1 << QString() << QString();
  }
  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, logs);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);

    // A fixed base folder instead of the current directory, so the expected paths do not depend on
    // where the test runs.
    const StartOptions options = ParseStartOptions(arguments, QStringLiteral("/home/op/passes"));
    QCOMPARE(options.exitCode.value_or(-1), exitCode);
    QCOMPARE(options.output, output);
    QCOMPARE(options.error, error);
    QStringList absolute;
    // Builds the expected absolute paths the same way the parser should: prefixing the base folder
    // to relative names.
    for (const QString& log : logs) absolute.append(log.startsWith(u'/') ? log : "/home/op/passes/" + log);
    QCOMPARE(options.logs, absolute);
    // Help and version are answered before Qt starts, the rest after.
    QCOMPARE(InformationRequest(arguments).has_value(), exitCode == 0);
  }

  void archiveOption_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("archive");  // empty: the usual one
    QTest::addColumn<QString>("error");
    QTest::newRow("none") << QStringList{"a.kss"} << QString() << QString();
    // Resolved and cleaned against the base folder like a log: "store/../station.sqlite" becomes
    // "/home/op/passes/station.sqlite".
    QTest::newRow("a file, made absolute and clean")
        << QStringList{"--archive", "store/../station.sqlite", "a.kss"}
        << QStringLiteral("/home/op/passes/station.sqlite") << QString();
    QTest::newRow("with =") << QStringList{"--archive=/srv/a.sqlite"} << QStringLiteral("/srv/a.sqlite") << QString();
    // The option with no value at all and "--archive=" with an empty value produce different
    // messages.
    QTest::newRow("no value") << QStringList{"--archive"} << QString()
                              << QStringLiteral("tavin1-decoder: --archive needs a value; try 'tavin1-decoder --help'\n");
    QTest::newRow("empty value") << QStringList{"--archive="} << QString()
                                 << QStringLiteral("tavin1-decoder: --archive needs a file; try 'tavin1-decoder --help'\n");
  }
  void archiveOption() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, archive);
    QFETCH(QString, error);
    const StartOptions options = ParseStartOptions(arguments, QStringLiteral("/home/op/passes"));
    QCOMPARE(options.archive, archive);
    QCOMPARE(options.error, error);
  }

  // --share and its settings: a usage error names what is wrong, as the
  // Sharing dialog does; a token comes from a file only.
  void shareOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("tokenFile");  // written to tokens.txt first; empty: none
    QTest::addColumn<QStringList>("servers");  // "URL TOKEN" each
    QTest::addColumn<QString>("error");        // without "tavin1-decoder: " and the pointer to --help

    // A complete station. Rows that test a single fault use it, so that only that fault remains.
    const QStringList station{"--station", "DL1ABC-2", "--location", "50.12,8.25", "--norad", "99999"};
    const QString satnogs = QStringLiteral("https://db.satnogs.org/api/telemetry/");
    QTest::newRow("none") << QStringList{"--connect", "localhost:8001"} << QString() << QStringList() << QString();
    // The token file uses "URL TOKEN" lines. The server without a line gets an empty token, which
    // shows as the URL followed by a bare space in the expected list.
    QTest::newRow("two servers, a token for one")
        << QStringList{"--connect", "localhost:8001", "--share", satnogs, "--share=http://127.0.0.1:8080/sids",
                       "--share-token-file", "tokens.txt"} + station
        << satnogs + " tok-1\n" << QStringList{satnogs + " tok-1", "http://127.0.0.1:8080/sids "} << QString();
    // A file with a comment line and a single bare token: the token goes to the only server given.
    QTest::newRow("one token for the only server")
        << QStringList{"--share", satnogs, "--share-token-file=tokens.txt"} + station << "# mine\ntok-9\n"
        << QStringList{satnogs + " tok-9"} << QString();
    // Station settings without --share are an error, not silently ignored.
    QTest::newRow("no server") << station << QString() << QStringList() << "no server given (--share)";
    QTest::newRow("no call sign") << QStringList{"--share", satnogs, "--location", "1,2", "--norad", "1"} << QString()
                                  << QStringList() << "--share needs the call sign (--station)";
    QTest::newRow("no location") << QStringList{"--share", satnogs, "--station", "DL1ABC", "--norad", "1"} << QString()
                                 << QStringList() << "--share needs the location (--location)";
    QTest::newRow("no catalogue number") << QStringList{"--share", satnogs, "--station", "DL1ABC", "--location", "1,2"}
                                         << QString() << QStringList()
                                         << "--share needs the catalogue number (--norad)";
    // --station appears once in the explicit arguments and again in the station list appended to
    // them.
    QTest::newRow("call sign twice") << QStringList{"--share", satnogs, "--station", "DL1ABC"} + station << QString()
                                     << QStringList() << "--station given twice";
    QTest::newRow("location malformed")
        << QStringList{"--share", satnogs, "--station", "DL1ABC", "--location", "50.12N", "--norad", "99999"}
        << QString() << QStringList()
        << "The location \"50.12N\" is not valid: give latitude and longitude in decimal degrees, north and east "
           "positive, e.g. 50.12,8.25.";
    QTest::newRow("catalogue number malformed")
        << QStringList{"--share", satnogs, "--station", "DL1ABC", "--location", "1,2", "--norad", "ISS"} << QString()
        << QStringList()
        << "The catalogue number \"ISS\" is not valid: give the satellite's NORAD number, digits only, e.g. 99999.";
    QTest::newRow("not a web address") << QStringList{"--share", "db.satnogs.org"} + station << QString() << QStringList()
                                       << "The server address \"db.satnogs.org\" is not valid: give an http or https "
                                          "URL, e.g. https://db.satnogs.org/api/telemetry/.";
    QTest::newRow("token over plain http")
        << QStringList{"--share", "http://sids.example/t", "--share-token-file", "tokens.txt"} + station << "tok-1\n"
        << QStringList() << "A token is sent over https only: \"http://sids.example/t\" is plain http.";
    // A bare token is ambiguous when more than one server is given, so it is refused.
    QTest::newRow("one token for two servers")
        << QStringList{"--share", satnogs, "--share", "https://m.example/t", "--share-token-file", "tokens.txt"} + station
        << "tok-1\n" << QStringList()
        << "TOKENS: a token without its server; with several --share give lines \"URL TOKEN\"";
    // TOKENS stands for the full path of the token file and is filled in by the test, since it
    // lies in the fresh per-test folder.
    QTest::newRow("token file missing")
        << QStringList{"--share", satnogs, "--share-token-file", "tokens.txt"} + station << QString() << QStringList()
        << "TOKENS: No such file or directory";
    QTest::newRow("token file empty value") << QStringList{"--share", satnogs, "--share-token-file="} + station
                                            << QString() << QStringList() << "--share-token-file needs a file";
  }
  void shareOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, tokenFile);
    QFETCH(QStringList, servers);
    QFETCH(QString, error);
    // The token file lives in the per-test folder. It is written only when the row gives content,
    // so the "missing" row finds no file.
    const QString tokens = Dir() + QStringLiteral("/tokens.txt");
    QFile::remove(tokens);
    if (!tokenFile.isEmpty()) {
      QFile file(tokens);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write(tokenFile.toLatin1()) == tokenFile.size());
    }

    // Dir() is the base folder, so "tokens.txt" in the arguments resolves to the file written just
    // above.
    const StartOptions options = ParseStartOptions(arguments, Dir());
    if (!error.isEmpty()) {
      // Each error is wrapped in the program's prefix and its pointer to --help, and the exit code
      // is kStartExitUsage.
      error.replace(QStringLiteral("TOKENS"), tokens);
      QCOMPARE(options.error, QStringLiteral("tavin1-decoder: %1; try 'tavin1-decoder --help'\n").arg(error));
      QCOMPARE(options.exitCode.value_or(-1), kStartExitUsage);
      return;
    }
    QCOMPARE(options.error, QString());
    // Sharing settings exist only when servers were expected. The "none" row has no --share and
    // therefore no share settings.
    QCOMPARE(options.share.has_value(), !servers.isEmpty());
    if (!options.share) return;
    QVERIFY(options.share->on);
    QCOMPARE(options.share->callSign, QStringLiteral("DL1ABC-2"));
    QCOMPARE(options.share->location, QStringLiteral("50.12,8.25"));
    QCOMPARE(options.share->noradId, QStringLiteral("99999"));
    QStringList given;
    // Joined as "URL TOKEN", the same form the data rows use, so a server without a token compares
    // as "URL ".
    for (const ShareServerSetting& server : options.share->servers) given.append(server.url + u' ' + server.token);
    QCOMPARE(given, servers);
  }

  // A script reads the exit status of --quit-after-load: a log named but
  // not read must not pass for done.
  void quitAfterLoadExitStatus_data() {
    // Each row names the logs passed to --quit-after-load; the exit status tells whether every one
    // of them was read.
    QTest::addColumn<QStringList>("logs");  // "<dir>" stands for a scratch folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("errorOutput");

    QTest::newRow("sample log") << QStringList{TAVIN1_SAMPLE_LOG} << 0 << QByteArray();
    QTest::newRow("empty log") << QStringList{"<dir>/empty.kss"} << 0 << QByteArray();
    QTest::newRow("missing log") << QStringList{"<dir>/missing.kss"} << 1 << QByteArray();
    QTest::newRow("a folder") << QStringList{"<dir>"} << 1 << QByteArray();
    QTest::newRow("sample and a missing log") << QStringList{TAVIN1_SAMPLE_LOG, "<dir>/missing.kss"} << 1
                                              << QByteArray();
    // More names than the window takes: its message box would wait for a
    // click no one gives.
    QStringList many;
    // Forty names, each number zero-padded to 60 digits: i = 7 gives 59 zeros then 7, followed by
    // ".kss". None of these files exists.
    for (int i = 0; i < 40; ++i) many.append(QStringLiteral("<dir>/%1.kss").arg(i, 60, 10, QChar(u'0')));
    // The expected line of standard error, compared as UTF-8 bytes.
    QTest::newRow("too many logs") << many << 1 << QStringLiteral("Es wurden zu viele Dateien ausgewählt!").toUtf8();
  }
  void quitAfterLoadExitStatus() {
    QFETCH(QStringList, logs);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, errorOutput);
    // An empty log is written in every run; the "empty log" row shows that reading it still counts
    // as done.
    QVERIFY(WriteText(Dir() + QStringLiteral("/empty.kss"), QByteArray()));
    QStringList arguments{QStringLiteral("--quit-after-load")};
    // log is a copy, so replace() leaves the data row unchanged.
    for (QString log : logs) arguments.append(log.replace(QStringLiteral("<dir>"), Dir()));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child runs in a UTF-8 locale; the expected error line is compared as UTF-8 bytes.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVIN1_DECODER), arguments);
    // Up to a minute for the child to load and quit by itself.
    QVERIFY(program.waitForFinished(60'000));
    // NormalExit means the program ended through its own exit code, not through a signal or a
    // crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    // Qt may add warnings of its own; the message is a line of its own.
    if (!errorOutput.isEmpty()) QVERIFY(program.readAllStandardError().split('\n').contains(errorOutput));
  }

  // The window started with standard error closed: /dev/null takes its place
  // before any file is opened, and a signal that ends the window first
  // removes its hidden temporary export file (the handler is installed).
  void startsWithStandardStreamsAndTempFileCleanup() {
    QProcess program;
    // The modifier runs in the child after fork and before exec, so the program starts with
    // descriptor 2 already closed.
    program.setChildProcessModifier([] { ::close(STDERR_FILENO); });
    program.start(QStringLiteral(TAVIN1_DECODER), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(program.waitForStarted());
    // Linux /proc entries of the child, used to read its descriptor 2 and its signal mask while it
    // runs.
    const QString proc = QStringLiteral("/proc/%1/").arg(program.processId());
    // While the loader maps the libraries, descriptor 2 passes from one to
    // the next; from main on it stays /dev/null.
    QTRY_COMPARE_WITH_TIMEOUT(QFile::symLinkTarget(proc + QStringLiteral("fd/2")), QStringLiteral("/dev/null"), 20000);
    // SigCgt in /proc/<pid>/status is a hex mask of the signals with a handler installed, bit n-1
    // standing for signal n. mid(7) skips the 7 characters of "SigCgt:". If the status file cannot
    // be opened, the result is 0.
    const auto caught = [&] {
      QFile status(proc + QStringLiteral("status"));
      quint64 mask = 0;
      if (!status.open(QIODevice::ReadOnly)) return mask;
      for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
      }
      return mask;
    };
    quint64 wanted = 0;
    // On Linux SIGHUP is 1, SIGINT 2 and SIGTERM 15, so the wanted mask has bits 0, 1 and 14 set,
    // which is 0x4003.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) wanted |= quint64{1} << (signal - 1);
    // Polls until all three handlers are in place, so that terminate() below reaches an installed
    // handler.
    QTRY_COMPARE_WITH_TIMEOUT(caught() & wanted, wanted, 20000);

    // terminate() sends SIGTERM, one of the three signals checked above.
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);  // ended by the signal, as before
  }

  // Logs named at start load as the same files chosen in the Open dialog.
  void logsAtStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("loadOrder");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QStringList>("report");  // "<name>:frames" or "<name>:missing"

    // Names given as c, a, B load as a, B, c, so the sort ignores case. "#1 / 6" counts 1 + 2 + 3
    // frames from the three logs.
    QTest::newRow("sorted as the dialog's choice") << QStringList{"c.kss", "a.kss", "B.kss"}
                                                   << QStringList{"a.kss", "B.kss", "c.kss"} << "#1 / 6"
                                                   << QStringList{"a.kss:1", "B.kss:2", "c.kss:3"};
    // The missing name is sorted in with the others and named in the report, but only a.kss's
    // single frame is counted.
    QTest::newRow("a missing file is named in the report")
        << QStringList{"gone.kss", "a.kss"} << QStringList{"a.kss", "gone.kss"} << "#1 / 1"
        << QStringList{"a.kss:1", "gone.kss:missing"};
    // "sub/../B.kss" is cleaned to B.kss in Dir(), which holds 2 frames.
    QTest::newRow("one log, relative with dots") << QStringList{"sub/../B.kss"} << QStringList{"B.kss"} << "#1 / 2"
                                                 << QStringList{"B.kss:2"};
  }
  void logsAtStart() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, loadOrder);
    QFETCH(QString, counter);
    QFETCH(QStringList, report);

    // Three logs with 1, 2 and 3 frames, matching the counts in the rows.
    test::WriteLogIn(Dir(), QStringLiteral("a.kss"), Frames(1));
    test::WriteLogIn(Dir(), QStringLiteral("B.kss"), Frames(2));
    test::WriteLogIn(Dir(), QStringLiteral("c.kss"), Frames(3));
    // The folder exists, so "sub/../B.kss" also names a real path on disk.
    QDir(Dir()).mkdir(QStringLiteral("sub"));
    const StartOptions options = ParseStartOptions(arguments, Dir());
    // No exit code means the options would open the window.
    QVERIFY(!options.exitCode);

    auto window = test::NewWindowIn(Dir());
    // ScriptedUser records the message boxes and dialogs the window raises, so the checks below
    // can show that none appeared.
    test::ScriptedUser user(*window);
    // Each LogStarting signal carries the path as its first argument, so the spy records the order
    // in which loading began.
    QSignalSpy started(&window->Open(), &OpenCommand::LogStarting);
    window->OpenLogFiles(options.logs);

    QStringList expectedOrder;
    for (const QString& name : loadOrder) expectedOrder.append(Dir() + u'/' + name);
    QStringList startedOrder;
    for (const QList<QVariant>& signal : started) startedOrder.append(signal.at(0).toString());
    QCOMPARE(startedOrder, expectedOrder);
    // The selection lists every named file in load order, missing ones included.
    QCOMPARE(window->Selection().Items(), expectedOrder);
    // Logs not read are counted in the line itself.
    const auto missing = std::count_if(report.begin(), report.end(),
                                       [](const QString& line) { return line.endsWith(QStringLiteral(":missing")); });
    // With one of two logs missing this reads " (1 of 2 logs read; hover for details)". Without a
    // missing log there is no note at all.
    const QString note = QStringLiteral(" (%1 of %2 logs read; hover for details)")
                             .arg(report.size() - missing)
                             .arg(report.size());
    // The status line names the last log in load order, followed by the note when a log could not
    // be read.
    QCOMPARE(StatusLine(*window), expectedOrder.last() + (missing > 0 ? note : QString()));
    QCOMPARE(FrameCounter(*window), counter);
    QStringList expectedReport;
    for (const QString& line : report) {
      // section() splits at the first colon: "gone.kss:missing" gives the name "gone.kss" and the
      // word "missing"; a number gives the frame count.
      const QString path = Dir() + u'/' + line.section(u':', 0, 0);
      const QString what = line.section(u':', 1);
      expectedReport.append(what == QStringLiteral("missing")
                                ? path + QStringLiteral(": could not be read: No such file or directory")
                                : FramesLine(path, what.toInt()));
    }
    // The whole status text first, then the load report.
    QCOMPARE(StatusToolTip(*window).split(u'\n'), QStringList{StatusLine(*window)} + expectedReport);
    // A missing log is only reported in the status line and its tooltip; the window raises no
    // message box and no dialog.
    QVERIFY(user.Messages().isEmpty());
    QCOMPARE(user.Dialogs(), 0);
    // The Open dialog starts here next time, in this run and the next.
    QCOMPARE(LastLogFolder(), Dir());
  }

  void confIniSearchOrder_data() {
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<bool>("inUserConfig");
    QTest::addColumn<QString>("read");  // "program", "user" or empty

    // Each row writes conf.ini beside the program, in the user's folder, in both or in neither.
    // Both files hold different IMAGE_PATH values, so the result shows which one was read.
    QTest::newRow("program's folder only") << true << false << "program";
    QTest::newRow("user's folder only") << false << true << "user";
    QTest::newRow("program's folder wins over the user's") << true << true << "program";
    QTest::newRow("neither: defaults") << false << false << "";
  }
  void confIniSearchOrder() {
    QFETCH(bool, besideProgram);
    QFETCH(bool, inUserConfig);
    QFETCH(QString, read);

    const QString programConf = Dir() + QStringLiteral("/conf.ini");
    // HOME/.config, because init unset XDG_CONFIG_HOME. The first check confirms that
    // UserConfIniPath resolves to it.
    const QString userConf = Home() + QStringLiteral("/.config/tavin1-decoder/conf.ini");
    QCOMPARE(UserConfIniPath(), userConf);
    // Written with CRLF line endings. Both files set SCREENSHOT=no, so the button's visibility
    // shows whether any conf.ini was read.
    if (besideProgram) QVERIFY(WriteText(programConf, "IMAGE_PATH=/program/\r\nSCREENSHOT=no\r\n"));
    if (inUserConfig) QVERIFY(WriteText(userConf, "IMAGE_PATH=/user/\r\nSCREENSHOT=no\r\n"));

    // Dir() serves as the program's folder, where conf.ini is looked for first.
    auto window = test::NewWindowIn(Dir());
    const QString expectedFile = read.isEmpty() ? QString() : read == QStringLiteral("program") ? programConf : userConf;
    QCOMPARE(window->ConfIniRead(), expectedFile);
    // A read file gives "/program/" or "/user/". With neither file read, the picture path is the
    // program folder with a trailing slash.
    QCOMPARE(window->ImagePath(), read.isEmpty() ? Dir() + u'/' : u'/' + read + u'/');
    // Only without any conf.ini does the default apply and the screenshot button show.
    QCOMPARE(ScreenshotButton(*window)->isVisibleTo(window.get()), read.isEmpty());
  }

  // With no IMAGE_PATH, a program folder that cannot be written sends the
  // picture to the user's Pictures folder. Made unwritable by means that
  // hold for root too: a file where the folder should be, a folder in /proc.
  void pictureFolder_data() {
    QTest::addColumn<QString>("programFolder");  // "<dir>" stands for a fresh writable folder
    QTest::addColumn<QByteArray>("confIni");     // written to the user's conf.ini
    QTest::addColumn<QString>("pictureFolder");  // "<dir>", "<pictures>" or as it is

    // Each row gives a program folder, an optional user conf.ini and the picture folder the window
    // should pick.
    QTest::newRow("writable program folder") << "<dir>" << QByteArray() << "<dir>";
    QTest::newRow("a file where the program folder should be") << "<dir>/file" << QByteArray() << "<pictures>";
    // Files cannot be created under /proc/self/fdinfo, even by root, so this folder counts as
    // unwritable.
    QTest::newRow("program folder in /proc") << "/proc/self/fdinfo" << QByteArray() << "<pictures>";
    QTest::newRow("missing program folder") << "<dir>/none" << QByteArray() << "<pictures>";
    // An IMAGE_PATH in the user's conf.ini is kept even when the program folder is unwritable.
    QTest::newRow("IMAGE_PATH kept even so") << "<dir>/file" << QByteArray("IMAGE_PATH=/chosen/\r\n") << "/chosen/";
  }
  void pictureFolder() {
    QFETCH(QString, programFolder);
    QFETCH(QByteArray, confIni);
    QFETCH(QString, pictureFolder);

    // A plain file at Dir()/file, used by the rows where a folder is expected in its place.
    QVERIFY(WriteText(Dir() + QStringLiteral("/file"), "not a folder"));
    if (!confIni.isEmpty()) QVERIFY(WriteText(UserConfIniPath(), confIni));
    const QString pictures = Home() + QStringLiteral("/Pictures/");
    auto expand = [&](QString text) {
      return text.replace(QStringLiteral("<dir>"), Dir()).replace(QStringLiteral("<pictures>"), pictures);
    };
    // "<dir>" means the program folder itself, which the window returns with a trailing slash.
    const QString expected = pictureFolder == QStringLiteral("<dir>") ? Dir() + u'/' : expand(pictureFolder);

    auto window = test::NewWindowIn(expand(programFolder));
    QCOMPARE(window->PictureFolder(), expected);
    // The rows that keep their own folder end here. Only the fallback to Pictures goes on to save
    // a picture.
    if (pictureFolder != QStringLiteral("<pictures>")) return;

    // The picture is written there and the status line names it. No
    // converter on PATH: the bitmap stays.
    QVERIFY(QDir().mkpath(Dir() + QStringLiteral("/bin")));
    qputenv("PATH", QFile::encodeName(Dir() + QStringLiteral("/bin")));
    test::ScriptedUser user(*window);
    window->show();
    window->OpenLogFiles({test::WriteLogIn(Dir(), QStringLiteral("pass12.kss"), Frames(2))});
    // Saving uses the loaded log's name: pass12.kss becomes pass12.bmp.
    ScreenshotButton(*window)->click();
    QCOMPARE(StatusLine(*window), pictures + QStringLiteral("pass12.bmp saved"));
    QVERIFY(QFileInfo(pictures + QStringLiteral("pass12.bmp")).size() > 0);
    // QTRY_COMPARE waits for the message, since it follows the failed attempt to start the
    // converter instead of the click itself.
    QTRY_COMPARE(user.Messages().size(), 1);  // once the converter could not start
    QCOMPARE(user.Messages().first().text, Screenshot::kConverterMissingText);
  }
};

}  // namespace tavin1

// QTEST_MAIN creates the QApplication the windows need and runs each private slot with its data
// rows, calling init and cleanup around each one.
QTEST_MAIN(tavin1::StartUpTest)
#include "tst_start_up.moc"
