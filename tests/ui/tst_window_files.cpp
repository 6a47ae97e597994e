/*
 * Drives the main window's file outputs (CSV, TLM report, HEX upload list and screenshot) and
 * checks the bytes written, the status line, and that any failure leaves the folders as they were.
 * init gives each test a fresh temporary folder, which is passed to every window and holds its
 * conf.ini. Tests that need the converter call UseProgramFolder, which puts a folder holding only
 * a recording shell script on PATH; cleanup restores the PATH saved in initTestCase. The script
 * writes its arguments to a file and then creates done, so tests wait for done before the folder
 * is removed. ScriptedUser answers the Open dialog and collects message boxes, so a test can
 * assert that none appeared.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QImageReader>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/screenshot.h"
#include "ui_test_support.h"

namespace tavin1 {
namespace {

using test::StatusLine;
using test::Trigger;

using test::Reason;

// Hidden entries are included and the list is sorted by name. Two listings are therefore equal
// only if nothing was added, removed or renamed. A folder that does not exist gives an empty list.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A final CR LF leaves one empty piece, which is dropped: "a\r\nb\r\n" gives two lines, and empty
// bytes give none. A lone LF stays inside its line.
QStringList CrLfLines(const QByteArray& bytes) {
  QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Records its arguments, one a line, in `folder`/arguments, then creates
// `folder`/done. Shell built-ins only: PATH holds nothing else.
QByteArray StandInConverter(const QString& folder) {
  // Each argument is printed on its own line, so an argument holding spaces or quotes still takes
  // exactly one line of the arguments file.
  QByteArray script =
      "#!/bin/sh\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > FOLDER/arguments\n"
      ": > FOLDER/done\n";
  // Every FOLDER is replaced by the folder in single quotes, so spaces in the temporary path reach
  // the shell as one word.
  return script.replace("FOLDER", "'" + QFile::encodeName(folder) + "'");
}

}  // namespace

class WindowFilesTest : public QObject {
  Q_OBJECT

 private:
  // The pinned regional settings fix the decimal separator; csvAsTheBatchToolWritesIt changes it
  // to show that the separator matters.
  std::unique_ptr<MainWindow> NewWindow() { return std::make_unique<MainWindow>(test::PinnedRegion(), dir_->path()); }

  // The path is returned even when the write failed, with only a warning, so the failure shows in
  // the test's later checks.
  QString WriteLog(const QString& path, const std::vector<test::LoggedFrame>& frames) {
    if (!test::WriteBytes(path, test::KissLog(frames))) qWarning("cannot write %s", qPrintable(path));
    return path;
  }

  // A generated log (with clutter) of `frames` telemetry frames.
  QString WriteGeneratedLog(const QString& name, std::uint64_t frames, std::uint64_t seed,
                            std::uint32_t timestampEvery) {
    // The seed makes the generated log repeatable. timestampEvery 0 is used for a log without
    // timestamp records, as in csvOfEverySelectedFrame.
    LogGeneratorOptions options;
    options.telemetryFrames = frames;
    options.seed = seed;
    options.timestampEvery = timestampEvery;
    const QString path = dir_->filePath(name);
    if (!test::WriteBytes(path, GenerateKissLog(options))) qWarning("cannot write %s", qPrintable(path));
    return path;
  }

  // A QVERIFY inside this void helper returns only from the helper, so the calling test carries on
  // after a failed open.
  void WriteConfIni(const QByteArray& text) {
    QFile file(dir_->filePath(QStringLiteral("conf.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  // A folder on PATH holding only the stand-in converter, or nothing.
  QString UseProgramFolder(bool withConverter) {
    // PATH is replaced, not extended, so only this folder is searched. Without the script, no
    // converter can be found at all.
    const QString bin = dir_->filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    if (withConverter) {
      const QString script = bin + QStringLiteral("/nconvert");
      QFile file(script);
      if (file.open(QIODevice::WriteOnly)) file.write(StandInConverter(bin));
      file.close();
      // The script gets owner read, write and execute permission so it can be run.
      file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(bin));
    return bin;
  }

  std::unique_ptr<QTemporaryDir> dir_;
  // The PATH saved when the test case starts; cleanup puts it back after every test because
  // UseProgramFolder overwrites it.
  QByteArray path_;

 private slots:
  void initTestCase() { path_ = qgetenv("PATH"); }
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }
  void cleanup() { qputenv("PATH", path_); }

  void nothingLoaded_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("CSV") << "WriteCSVFile";
    QTest::newRow("TLM") << "WriteTLMFile";
    QTest::newRow("HEX") << "MnuWriteHexFile";
    QTest::newRow("screenshot") << "Command1";
  }

  // A converter is on PATH, yet with nothing loaded each output must only report "no input file".
  // No file may appear in the folder and no message box may be shown.
  void nothingLoaded() {
    QFETCH(QString, action);
    UseProgramFolder(true);
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    const QStringList before = Entries(dir_->path());
    // The screenshot is a button, not a menu action, so it is clicked rather than triggered.
    if (action == object_names::kScreenshotButton) {
      window->findChild<QPushButton*>(action)->click();
    } else {
      Trigger(*window, action);
    }
    QCOMPARE(StatusLine(*window), QStringLiteral("no input file"));
    QCOMPARE(Entries(dir_->path()), before);
    QVERIFY(user.Messages().isEmpty());
  }

  void csvAsTheBatchToolWritesIt_data() {
    QTest::addColumn<char>("separator");
    QTest::newRow("decimal point") << '.';
    QTest::newRow("decimal comma") << ',';
  }

  void csvAsTheBatchToolWritesIt() {
    QFETCH(char, separator);
    const QString log = dir_->filePath(QStringLiteral("pass-sample.kss"));
    // The log is copied into the test folder because the CSV is written beside it and named after
    // it, as pass-sample.csv.
    QVERIFY(QFile::copy(QStringLiteral(TAVIN1_SAMPLE_LOG), log));
    RegionalSettings region = test::PinnedRegion();
    region.decimalSeparator = separator;
    MainWindow window(std::move(region), dir_->path());
    window.LoadLogs({log});
    Trigger(window, object_names::kWriteCsvAction);

    const QString csv = dir_->filePath(QStringLiteral("pass-sample.csv"));
    QCOMPARE(StatusLine(window), csv + QStringLiteral(" has been written (300 frames)"));
    // The batch tool's output with a decimal point; its header and receive
    // times hold neither "." nor ",", so only the values change with the
    // separator.
    QByteArray expected = test::ReadBytes(QStringLiteral(TAVIN1_EXPECTED_CSV));
    QVERIFY(!expected.isEmpty());
    // With ',' a value such as 7.51 becomes 7,51; with '.' nothing changes.
    expected.replace('.', separator);
    QCOMPARE(test::ReadBytes(csv), expected);
  }

  // Every frame of the selection, not only the 1000 the store keeps, as the
  // batch tool writes them. The first log has no timestamp record: its frames
  // take the receive time the reader had when the Open began, which an
  // earlier Open leaves behind.
  void csvOfEverySelectedFrame_data() {
    QTest::addColumn<bool>("openedBefore");
    QTest::newRow("first Open") << false;
    QTest::newRow("receive time carried from an earlier Open") << true;
  }

  void csvOfEverySelectedFrame() {
    QFETCH(bool, openedBefore);
    // The before log (20 frames, a timestamp every frame) matters only as an earlier Open. pass1
    // has no timestamp records, while pass2 has them.
    const QString before = WriteGeneratedLog(QStringLiteral("before.kss"), 20, 3, 1);
    const QString first = WriteGeneratedLog(QStringLiteral("pass1.kss"), 1000, 4, 0);
    const QString second = WriteGeneratedLog(QStringLiteral("pass2.kss"), 500, 5, 1);
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    if (openedBefore) {
      user.WillChoose({before});
      Trigger(*window, object_names::kOpenAction);
    }
    // The answer lists pass2 before pass1, yet the CSV is named pass2 and matches the tool run on
    // pass1 then pass2, so the answer's order is not the reading order.
    user.WillChoose({second, first});
    Trigger(*window, object_names::kOpenAction);
    // The store keeps 1000 records while 1500 frames were loaded. The CSV must still hold all 1500
    // lines plus its header.
    QCOMPARE(window->Session().Store().RecordCount(), 1000);
    Trigger(*window, object_names::kWriteCsvAction);

    // Named after the log read last.
    const QString csv = dir_->filePath(QStringLiteral("pass2.csv"));
    QCOMPARE(StatusLine(*window), csv + QStringLiteral(" has been written (1500 frames)"));
    const QByteArray written = test::ReadBytes(csv);
    QCOMPARE(CrLfLines(written).size(), 1 + 1500);

    // The tool reads the earlier log first and carries on; its 20 lines are
    // not the window's.
    const QString toolCsv = dir_->filePath(QStringLiteral("tool.csv"));
    QStringList arguments{QStringLiteral("-o"), toolCsv};
    if (openedBefore) arguments << before;
    arguments << first << second;
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C makes the tool format numbers in the C locale, whatever the machine's settings.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TAVIN1_CSV_TOOL), arguments);
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QByteArray expected = test::ReadBytes(toolCsv);
    if (openedBefore) {
      // headerEnd is the offset just past the header's CR LF. Each of the 20 steps moves beforeEnd
      // past one more line, so the removed span is exactly the earlier log's 20 lines. What
      // remains is the header and then the lines of pass1 and pass2, carrying the receive time
      // left by the earlier log.
      const qsizetype headerEnd = expected.indexOf("\r\n") + 2;
      qsizetype beforeEnd = headerEnd;
      for (int line = 0; line < 20; ++line) beforeEnd = expected.indexOf("\r\n", beforeEnd) + 2;
      expected.remove(headerEnd, beforeEnd - headerEnd);
    }
    QVERIFY(written == expected);
  }

  // The CSV reads the logs again: one gone since the load fails it instead
  // of leaving its frames out unsaid.
  void csvNotWrittenWhenALogIsGone() {
    const QString kept = WriteLog(dir_->filePath(QStringLiteral("pass1.kss")), test::MinuteFrames(2));
    const QString gone = WriteLog(dir_->filePath(QStringLiteral("pass2.kss")), test::MinuteFrames(3));
    auto window = NewWindow();
    window->LoadLogs({kept, gone});
    // The log is removed only after loading, so only the CSV's rereading of the logs can notice
    // that it is gone.
    QVERIFY(QFile::remove(gone));
    const QStringList before = Entries(dir_->path());

    Trigger(*window, object_names::kWriteCsvAction);
    // The status names the CSV that was not written, then the missing log and Reason's text for
    // ENOENT. The unchanged listing shows that no CSV, partial or complete, was left behind.
    QCOMPARE(StatusLine(*window), dir_->filePath(QStringLiteral("pass2.csv has not been written: ")) + gone +
                                      QStringLiteral(": ") + Reason(ENOENT));
    QCOMPARE(Entries(dir_->path()), before);
  }

  void tlmReportOfShownFrame() {
    const QString log = WriteLog(dir_->filePath(QStringLiteral("pass.kss")), test::MinuteFrames(3));
    auto window = NewWindow();
    window->LoadLogs({log});
    const QString tlm = dir_->filePath(QStringLiteral("pass.tlm"));
    auto* scroll = test::FrameScrollBar(*window);

    // The scroll bar picks the shown frame, and the report covers only that frame. Moving to frame
    // 1 below therefore rewrites the same file, with Battery Volt 7.18 instead of 7.19.
    scroll->setValue(2);
    Trigger(*window, object_names::kWriteTlmAction);
    QCOMPARE(StatusLine(*window), tlm + QStringLiteral(" has been written"));
    QStringList lines = CrLfLines(test::ReadBytes(tlm));
    QCOMPARE(lines.size(), 37);
    QCOMPARE(lines.at(0), QStringLiteral("Tavin-1 Telemetry Decoder  report of the shown frame"));
    // The title is 52 characters long, so the rule is 52 '=' signs.
    QCOMPARE(lines.at(1), QString(52, u'='));
    QCOMPARE(lines.at(2), QString());
    // Each half pads the name to 32, the value to 10 and the unit to 8, and the halves are joined
    // by three spaces, a bar and two spaces. "V" plus 7 padding spaces plus those 3 makes the 10
    // spaces before the bar.
    QCOMPARE(lines.at(3 + 32 / 2), QStringLiteral("Battery Volt                    7.19      V          |  "
                                                  "12V Volt                        12.01     V       "));
    // The date of channel 50 is longer than its field and pushes the rest right.
    QCOMPARE(lines.at(3 + 50 / 2), QStringLiteral("Time                            05.03.2018 15:10:55           |  "
                                                  "Milliseconds                    250       ms      "));

    scroll->setValue(1);
    Trigger(*window, object_names::kWriteTlmAction);
    lines = CrLfLines(test::ReadBytes(tlm));
    QVERIFY(lines.at(3 + 32 / 2).startsWith(QStringLiteral("Battery Volt                    7.18      V ")));
  }

  void hexUploadList() {
    std::vector<test::LoggedFrame> frames = test::MinuteFrames(3);
    const QString log = WriteLog(dir_->filePath(QStringLiteral("pass.kss")), frames);
    auto window = NewWindow();
    window->LoadLogs({log});
    Trigger(*window, object_names::kWriteHexAction);

    const QString hex = dir_->filePath(QStringLiteral("pass.hex"));
    QCOMPARE(StatusLine(*window), hex + QStringLiteral(" has been written"));
    QByteArray expected;
    for (const test::LoggedFrame& logged : frames) {
      // Each frame gives one line holding the bytes at positions 2 to 149, that is 148 bytes. Each
      // byte is written as two upper-case hex digits and a space, so 10 becomes "0A ". The
      // trailing space is kept before the CR LF.
      for (int position = 2; position <= 149; ++position) {
        expected += QByteArray::number(logged.frame.At(position), 16).toUpper().rightJustified(2, '0') + ' ';
      }
      expected += "\r\n";
    }
    QCOMPARE(test::ReadBytes(hex), expected);

    // The list belongs to the load: a smaller one leaves fewer lines.
    window->LoadLogs({WriteLog(dir_->filePath(QStringLiteral("short.kss")), test::MinuteFrames(1))});
    Trigger(*window, object_names::kWriteHexAction);
    // The new load replaces the old list: its single frame gives one line, in short.hex, named
    // after the new log.
    QCOMPARE(CrLfLines(test::ReadBytes(dir_->filePath(QStringLiteral("short.hex")))).size(), 1);
  }

  void exportFailsCleanly_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<int>("error");
    // The obstacles work as follows. "folder": a folder already has the target's name. "gone": the
    // whole log folder is removed. "read-only": the folder loses its write bit. "read-only file":
    // an earlier file without write bits sits at the target.
    QTest::newRow("CSV over a folder") << "WriteCSVFile" << ".csv" << "folder" << EISDIR;
    QTest::newRow("TLM over a folder") << "WriteTLMFile" << ".tlm" << "folder" << EISDIR;
    QTest::newRow("HEX over a folder") << "MnuWriteHexFile" << ".hex" << "folder" << EISDIR;
    QTest::newRow("CSV, folder gone") << "WriteCSVFile" << ".csv" << "gone" << ENOENT;
    QTest::newRow("TLM, read-only folder") << "WriteTLMFile" << ".tlm" << "read-only" << EACCES;
    QTest::newRow("HEX, read-only folder") << "MnuWriteHexFile" << ".hex" << "read-only" << EACCES;
    // Refused as a plain write would be, by root too: no one has a write bit.
    QTest::newRow("CSV over a read-only file") << "WriteCSVFile" << ".csv" << "read-only file" << EACCES;
    QTest::newRow("TLM over a read-only file") << "WriteTLMFile" << ".tlm" << "read-only file" << EACCES;
  }

  void exportFailsCleanly() {
    QFETCH(QString, action);
    QFETCH(QString, extension);
    QFETCH(QString, obstacle);
    QFETCH(int, error);
    // Only the read-only folder rows are skipped when the effective user id is 0.
    if (obstacle == QStringLiteral("read-only") && ::geteuid() == 0) {
      QSKIP("root writes into a read-only folder; the other rows make the write fail another way");
    }

    const QString folder = dir_->filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(folder));
    const QString log = WriteLog(folder + QStringLiteral("/pass.kss"), test::MinuteFrames(2));
    const QString target = folder + QStringLiteral("/pass") + extension;
    auto window = NewWindow();
    window->LoadLogs({log});
    // Each obstacle is set up after loading, so the load succeeds and only the export meets the
    // obstacle.
    if (obstacle == QStringLiteral("folder")) QVERIFY(QDir().mkdir(target));
    if (obstacle == QStringLiteral("gone")) QVERIFY(QDir(folder).removeRecursively());
    if (obstacle == QStringLiteral("read-only"))
      QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    if (obstacle == QStringLiteral("read-only file")) {
      QVERIFY(test::WriteBytes(target, {'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
      QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    const QStringList before = Entries(folder);

    Trigger(*window, action);
    // The folder's permissions are restored right after the attempt so QTemporaryDir can remove it
    // even if a check below fails. For the "gone" row the call simply fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(StatusLine(*window), target + QStringLiteral(" has not been written: ") + Reason(error));
    QCOMPARE(Entries(folder), before);  // no partial or temporary file
    if (obstacle == QStringLiteral("read-only file")) {
      QCOMPARE(test::ReadBytes(target), QByteArray("earlier"));
      struct stat info {};
      QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
      // The mask keeps the permission, setuid, setgid and sticky bits. The export must leave the
      // file at exactly 0444.
      QCOMPARE(info.st_mode & 07777, 0444u);
    }
    // MinuteFrames(2) loaded two records, and they are still there after the failed export.
    QCOMPARE(window->Session().Store().RecordCount(), 2);
  }

  void exportNeverReplacesTheLog_data() {
    QTest::addColumn<QString>("logName");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");  // after the folder and "/"
    QTest::newRow("CSV of a .csv log") << "pass.csv" << "WriteCSVFile"
                                       << "pass.csv has not been written: it would replace the loaded log";
    QTest::newRow("TLM of a .tlm log") << "pass.tlm" << "WriteTLMFile"
                                       << "pass.tlm has not been written: it would replace the loaded log";
    // PASS.KSS has no lower-case kss in it, so .hex is appended and the output cannot clash with
    // the log.
    QTest::newRow("HEX of a log without .kss") << "PASS.KSS" << "MnuWriteHexFile" << "PASS.KSS.hex has been written";
    QTest::newRow("picture of a log without kss") << "notes" << "Command1" << "notes.png converted and saved";
  }

  void exportNeverReplacesTheLog() {
    QFETCH(QString, logName);
    QFETCH(QString, action);
    QFETCH(QString, status);
    // The converter is present so the picture row runs it; its status then names the PNG.
    const QString bin = UseProgramFolder(true);
    // The picture folder is the folder of the log.
    const QString log = WriteLog(dir_->filePath(logName), test::MinuteFrames(2));
    const QByteArray logBytes = test::ReadBytes(log);
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    window->LoadLogs({log});
    if (action == object_names::kScreenshotButton) {
      window->findChild<QPushButton*>(action)->click();
    } else {
      Trigger(*window, action);
    }
    QCOMPARE(StatusLine(*window), dir_->filePath(status));
    QCOMPARE(test::ReadBytes(log), logBytes);
    // Both screenshot controls must be visible again, whether or not a file was written.
    QVERIFY(!window->findChild<QPushButton*>(object_names::kScreenshotButton)->isHidden());
    QVERIFY(!window->findChild<QCheckBox*>(object_names::kBarsToggle)->isHidden());
    // The converter is done before the folder goes.
    if (status.endsWith(QStringLiteral("converted and saved"))) QTRY_VERIFY(QFile::exists(bin + QStringLiteral("/done")));
  }

  // A selection may hold logs of any name (the "All Files" filter), and the
  // picture folder may hold logs too: no export and no picture replaces one.
  void nothingOfTheSelectionIsReplaced_data() {
    QTest::addColumn<QStringList>("logs");       // made in the test folder
    QTest::addColumn<QStringList>("hardLinks");  // "new=existing"
    QTest::addColumn<QStringList>("chosen");     // answered in the Open dialog
    QTest::addColumn<QString>("imagePath");      // IMAGE_PATH below the test folder; empty: the default
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");   // after the test folder and "/"
    QTest::addColumn<QString>("created");  // the one new file, if any
    const QStringList aLogs{"a.kss", "a.csv", "a.hex"};
    const QString selected = QStringLiteral(" has not been written: it would replace a log of the selection");
    const QString pictureSelected = QStringLiteral(" has not been saved: it would replace a log of the selection");
    // a.csv and a.hex are themselves logs of the selection, so writing the export would overwrite
    // one of them.
    QTest::newRow("CSV over a .csv log") << aLogs << QStringList() << aLogs << "" << "WriteCSVFile" << "a.csv" + selected
                                         << "";
    QTest::newRow("HEX over a .hex log") << aLogs << QStringList() << aLogs << "" << "MnuWriteHexFile"
                                         << "a.hex" + selected << "";
    // b.txt, opened under "*.txt" and loaded last, gives b.tlm.
    QTest::newRow("TLM over a .tlm log") << QStringList{"b.tlm", "b.txt"} << QStringList()
                                         << QStringList{"b.tlm", "b.txt"} << "" << "WriteTLMFile"
                                         << "b.tlm" + selected << "";
    // pass.csv is a hard link to keep.kss: a different name for the same selected file, and it is
    // still refused.
    QTest::newRow("CSV over another name of a selected log")
        << QStringList{"keep.kss", "pass.kss"} << QStringList{"pass.csv=keep.kss"} << QStringList{"keep.kss", "pass.kss"}
        << "" << "WriteCSVFile" << "pass.csv" + selected << "";
    QTest::newRow("CSV of the last log, none of the selection in the way")
        << QStringList{"a.kss", "b.kss"} << QStringList() << QStringList{"a.kss", "b.kss"} << "" << "WriteCSVFile"
        << "b.csv has been written (5 frames)" << "b.csv";
    QTest::newRow("picture over a selected .bmp log")
        << QStringList{"pass12.bmp", "pass12.kss"} << QStringList() << QStringList{"pass12.bmp", "pass12.kss"} << ""
        << "Command1" << "pass12.bmp" + pictureSelected << "";
    // Logs of two folders, as dropped on the window; the one loaded last names the picture.
    QTest::newRow("converter's PNG over a selected log")
        << QStringList{"shots/pass12.png", "z/pass12.kss"} << QStringList()
        << QStringList{"shots/pass12.png", "z/pass12.kss"} << "shots/" << "Command1"
        << "shots/pass12.png" + pictureSelected << "";
    // Only incoming/PASS12.KSS is loaded; archive holds another file of that name. The picture
    // gets .bmp appended, so nothing in archive is replaced and the BMP is the one new file.
    QTest::newRow("PASS12.KSS beside another PASS12.KSS in the picture folder")
        << QStringList{"incoming/PASS12.KSS", "archive/PASS12.KSS"} << QStringList()
        << QStringList{"incoming/PASS12.KSS"} << "archive/" << "Command1"
        << "archive/PASS12.KSS.png converted and saved" << "archive/PASS12.KSS.bmp";
    QTest::newRow("loaded PASS12.KSS in the picture folder")
        << QStringList{"shots/PASS12.KSS"} << QStringList() << QStringList{"shots/PASS12.KSS"} << "shots/"
        << "Command1" << "shots/PASS12.KSS.png converted and saved" << "shots/PASS12.KSS.bmp";
  }

  void nothingOfTheSelectionIsReplaced() {
    QFETCH(QStringList, logs);
    QFETCH(QStringList, hardLinks);
    QFETCH(QStringList, chosen);
    QFETCH(QString, imagePath);
    QFETCH(QString, action);
    QFETCH(QString, status);
    QFETCH(QString, created);
    const QString bin = UseProgramFolder(true);
    // conf.ini is written only when the row gives a folder. The row's trailing slash matters
    // because PicturePath joins the folder and the name as they are (see pictureNames).
    if (!imagePath.isEmpty()) WriteConfIni("IMAGE_PATH=" + QFile::encodeName(dir_->filePath(imagePath)) + "\r\n");
    QMap<QString, QByteArray> before;  // every log and link, by path
    QStringList folders{dir_->path()};
    int minute = 0;
    // Each log gets one more minute of frames than the one before (2, 3, 4, …), so the logs differ
    // and an overwrite by another log's data shows up.
    for (const QString& name : logs) {
      const QString path = dir_->filePath(name);
      QDir().mkpath(QFileInfo(path).path());
      if (!folders.contains(QFileInfo(path).path())) folders.append(QFileInfo(path).path());
      // Each log its own frames, so a log written over shows.
      std::vector<test::LoggedFrame> frames = test::MinuteFrames(2 + minute++);
      before[path] = test::ReadBytes(WriteLog(path, frames));
    }
    for (const QString& link : hardLinks) {
      const QString path = dir_->filePath(link.section(u'=', 0, 0));
      const QString existing = dir_->filePath(link.section(u'=', 1));
      // link() makes a second name for an existing file, so the byte check covers writes through
      // either name.
      QVERIFY(::link(QFile::encodeName(existing).constData(), QFile::encodeName(path).constData()) == 0);
      before[path] = test::ReadBytes(existing);
    }
    QMap<QString, QStringList> entries;
    for (const QString& folder : folders) entries[folder] = Entries(folder);
    // The one file the action may create is added to its folder's expected listing, which is then
    // sorted to match Entries' order by name.
    if (!created.isEmpty()) {
      const QString path = dir_->filePath(created);
      entries[QFileInfo(path).path()].append(QFileInfo(path).fileName());
      entries[QFileInfo(path).path()].sort();
    }

    auto window = NewWindow();
    test::ScriptedUser user(*window);
    QStringList answer;
    for (const QString& name : chosen) answer.append(dir_->filePath(name));
    user.WillChoose(answer);
    Trigger(*window, object_names::kOpenAction);
    // Every chosen file is loaded into the selection, whatever its extension.
    QCOMPARE(window->Selection().Items().size(), chosen.size());
    if (action == object_names::kScreenshotButton) {
      window->findChild<QPushButton*>(action)->click();
    } else {
      Trigger(*window, action);
    }

    QCOMPARE(StatusLine(*window), dir_->filePath(status));
    // Every log and link must keep its bytes, and each folder must keep its listing, plus created
    // where given.
    for (auto it = before.cbegin(); it != before.cend(); ++it) QCOMPARE(test::ReadBytes(it.key()), it.value());
    for (const QString& folder : folders) QCOMPARE(Entries(folder), entries[folder]);
    QVERIFY(user.Messages().isEmpty());
    // A saved picture must be a BMP, and the converter is waited for. On a refusal the converter
    // must never have run, so its arguments file is absent.
    if (status.endsWith(QStringLiteral("converted and saved"))) {
      QCOMPARE(QImageReader(dir_->filePath(created)).format(), QByteArray("bmp"));
      QTRY_VERIFY(QFile::exists(bin + QStringLiteral("/done")));
    } else {
      QVERIFY(!QFile::exists(bin + QStringLiteral("/arguments")));
    }
  }

  void pictureNames_data() {
    QTest::addColumn<QString>("imagePath");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("png");
    // Only the file name is changed. Each lower-case kss in it becomes bmp, and a name without one
    // gets .bmp appended, as PASS.KSS becomes PASS.KSS.bmp. PngPath turns bmp into png the same
    // way, leaving folders alone, so /kss/bmp/ stays as it is.
    QTest::newRow("plain") << "/shots/" << "/logs/pass12.kss" << "/shots/pass12.bmp" << "/shots/pass12.png";
    QTest::newRow("kss inside the name") << "/shots/" << "/logs/kss_pass.kss" << "/shots/bmp_pass.bmp"
                                         << "/shots/png_pass.png";
    QTest::newRow("kss and bmp in folders stay") << "/kss/bmp/" << "/kss/pass.kss" << "/kss/bmp/pass.bmp"
                                                 << "/kss/bmp/pass.png";
    QTest::newRow("capitals") << "/shots/" << "/logs/PASS.KSS" << "/shots/PASS.KSS.bmp" << "/shots/PASS.KSS.png";
    // The folder is joined as written: "/shots" plus "pass12.bmp" gives "/shotspass12.bmp".
    QTest::newRow("folder without closing slash") << "/shots" << "/logs/pass12.kss" << "/shotspass12.bmp"
                                                  << "/shotspass12.png";
    QTest::newRow("no dot") << "/shots/" << "/logs/pass" << "/shots/pass.bmp" << "/shots/pass.png";
    QTest::newRow("relative log") << "/shots/" << "pass.kss" << "/shots/pass.bmp" << "/shots/pass.png";
    // With no log the path is the folder alone, and PngPath leaves it unchanged.
    QTest::newRow("no log") << "/shots/" << "" << "/shots/" << "/shots/";
  }

  void pictureNames() {
    QFETCH(QString, imagePath);
    QFETCH(QString, log);
    QFETCH(QString, picture);
    QFETCH(QString, png);
    QCOMPARE(Screenshot::PicturePath(imagePath, log), picture);
    QCOMPARE(Screenshot::PngPath(picture), png);
  }

  void screenshotWithConverter() {
    const QString bin = UseProgramFolder(true);
    const QString shots = dir_->filePath(QStringLiteral("shots"));
    QVERIFY(QDir().mkdir(shots));
    WriteConfIni("IMAGE_PATH=" + QFile::encodeName(shots) + "/\r\n");
    // The log name holds spaces, a command substitution and single quotes. If a shell ever saw the
    // picture name, touch would create a file named pwned, which the last checks look for.
    const QString log =
        WriteLog(dir_->filePath(QStringLiteral("pass 12 $(touch pwned) 'q'.kss")), test::MinuteFrames(3));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    window->show();
    // The window is shown and exposed so grab() renders real pixels.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->LoadLogs({log});
    auto* command1 = window->findChild<QPushButton*>(object_names::kScreenshotButton);
    auto* check1 = window->findChild<QCheckBox*>(object_names::kBarsToggle);
    // This grab is taken with both controls showing, so the saved picture can be compared against
    // it where they stand.
    const QImage withControls = window->InnerArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    command1->click();
    const QString bmp = shots + QStringLiteral("/pass 12 $(touch pwned) 'q'.bmp");
    QCOMPARE(StatusLine(*window), shots + QStringLiteral("/pass 12 $(touch pwned) 'q'.png converted and saved"));
    QVERIFY(user.Messages().isEmpty());
    QVERIFY(command1->isVisible());
    QVERIFY(check1->isVisible());

    QImageReader reader(bmp);
    QCOMPARE(reader.format(), QByteArray("bmp"));
    const QImage picture = reader.read().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), window->InnerArea()->size());
    // Picture() must equal the saved image pixel for pixel, once both are converted to RGB32.
    QCOMPARE(picture, window->Picture());
    // Taken without "S" and "B": where they stand, the picture shows what is
    // behind them.
    const QRect button = command1->geometry();
    const QImage buttonArea = picture.copy(button);
    for (int y = 0; y < buttonArea.height(); ++y) {
      for (int x = 0; x < buttonArea.width(); ++x) QCOMPARE(buttonArea.pixel(x, y), buttonArea.pixel(0, 0));
    }
    QVERIFY(withControls.copy(button) != buttonArea);
    // The check box's rectangle is mapped into the inner area's coordinates before the two images
    // are compared there.
    const QRect box(check1->mapTo(window->InnerArea(), QPoint(0, 0)), check1->size());
    QVERIFY(withControls.copy(box) != picture.copy(box));

    // The name arrives as one argument, and no shell ever saw it.
    QTRY_VERIFY(QFile::exists(bin + QStringLiteral("/done")));
    // The recorded arguments must be exactly these, with the BMP path last and whole on one line.
    // This shows the name was passed as a single argument.
    QCOMPARE(QString::fromUtf8(test::ReadBytes(bin + QStringLiteral("/arguments"))).split(u'\n', Qt::SkipEmptyParts),
             QStringList({"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256", "-quiet", "-D", bmp}));
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(shots + QStringLiteral("/pwned")));
  }

  void screenshotWithoutConverter() {
    // PATH holds an empty folder, so the converter cannot be found. The BMP is still saved beside
    // the log (no IMAGE_PATH is set), one Error box appears, and the status says "saved" rather
    // than "converted and saved".
    UseProgramFolder(false);
    const QString log = WriteLog(dir_->filePath(QStringLiteral("pass12.kss")), test::MinuteFrames(2));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    window->LoadLogs({log});
    window->findChild<QPushButton*>(object_names::kScreenshotButton)->click();

    const QString bmp = dir_->filePath(QStringLiteral("pass12.bmp"));
    QCOMPARE(user.Messages().size(), 1);
    QCOMPARE(user.Messages().first().title, QStringLiteral("Error"));
    QCOMPARE(user.Messages().first().text, QStringLiteral("nconvert.exe not found"));
    QCOMPARE(StatusLine(*window), bmp + QStringLiteral(" saved"));
    QCOMPARE(QImageReader(bmp).format(), QByteArray("bmp"));
    QVERIFY(!window->findChild<QPushButton*>(object_names::kScreenshotButton)->isHidden());
  }

  void screenshotNotSaved() {
    // The picture folder does not exist: nothing is written, the converter
    // is not started, and both controls come back.
    const QString bin = UseProgramFolder(true);
    WriteConfIni("IMAGE_PATH=" + QFile::encodeName(dir_->filePath(QStringLiteral("nowhere"))) + "/\r\n");
    const QString log = WriteLog(dir_->filePath(QStringLiteral("pass12.kss")), test::MinuteFrames(2));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    window->LoadLogs({log});
    const QStringList before = Entries(dir_->path());
    window->findChild<QPushButton*>(object_names::kScreenshotButton)->click();

    // The status names the BMP path under the missing folder, followed by Reason's text for
    // ENOENT.
    QCOMPARE(StatusLine(*window),
             dir_->filePath(QStringLiteral("nowhere/pass12.bmp has not been saved: ")) + Reason(ENOENT));
    QCOMPARE(Entries(dir_->path()), before);
    // No arguments file exists, so the converter never ran.
    QVERIFY(!QFile::exists(bin + QStringLiteral("/arguments")));
    QVERIFY(user.Messages().isEmpty());
    QVERIFY(!window->findChild<QPushButton*>(object_names::kScreenshotButton)->isHidden());
    QVERIFY(!window->findChild<QCheckBox*>(object_names::kBarsToggle)->isHidden());
  }
};

}  // namespace tavin1

QTEST_MAIN(tavin1::WindowFilesTest)
#include "tst_window_files.moc"
