// Archiving in the background: every frame of a loaded log (not only the
// 1000 the window holds), live frames as recorded, "Add logs to the
// archive…" with its counts, the automatic switch and a refused archive.

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/archive_keeper.h"
#include "archive/archive_history.h"
#include "tests/app/history_test_support.h"

namespace tavin1 {

namespace {

// When nothing is pending this returns true at once, with no spy; otherwise it waits up to 20
// seconds for Idle and returns false if Idle never comes, which fails the QVERIFY around it.
bool WaitIdle(ArchiveKeeper& keeper) {
  return keeper.Pending() == 0 || QSignalSpy(&keeper, &ArchiveKeeper::Idle).wait(20000);
}

}  // namespace

// Each test makes its own keeper on an archive path that no earlier test used, so the frame counts
// it checks come only from that test's logs.
class ArchiveKeeperTest : public QObject {
  Q_OBJECT

 private:
  // One temporary folder for the whole run: logs, archives, and the home and configuration folders
  // set in initTestCase all live in it.
  QTemporaryDir folder_;
  int archives_ = 0;

  // The counter is bumped before it is used, so the first call gives archive1.sqlite and the
  // second archive2.sqlite.
  QString NewArchive() { return folder_.filePath(QStringLiteral("archive%1.sqlite").arg(++archives_)); }

 private slots:
  // HOME and XDG_CONFIG_HOME point into the temporary folder and QStandardPaths runs in test mode,
  // so anything stored under those folders during the run lands there.
  void initTestCase() {
    qputenv("HOME", QFile::encodeName(folder_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.path() + QStringLiteral("/config")));
    QStandardPaths::setTestModeEnabled(true);
  }
  // init runs before every test, so automaticArchivingOff turning the switch off cannot carry over
  // into the tests that run after it.
  void init() { SetAutomaticArchiving(true); }

  // 1500 frames is more than the 1000 the window holds, so an archive count of 1500 shows that the
  // whole file was read; Changed fires once for the whole log, not once per batch.
  void loadedLogGoesInWhole() {
    const QString log = test::WriteLogIn(folder_.path(), QStringLiteral("long.kss"), test::MinuteFrames(1500));
    const QString archive = NewArchive();
    ArchiveKeeper keeper(archive);
    QSignalSpy status(&keeper, &ArchiveKeeper::StatusText);
    QSignalSpy changed(&keeper, &ArchiveKeeper::Changed);
    keeper.ArchiveLoadedLogs({log});
    // Archiving runs in the background, so the archive is read only after the keeper goes idle.
    QVERIFY(WaitIdle(keeper));
    QCOMPARE(test::ArchivedFrames(archive), std::uint64_t{1500});
    QCOMPARE(status.count(), 0);  // success is silent: the load's summary stays
    QCOMPARE(changed.count(), 1);
  }

  // With the switch off, loaded logs and live frames are both dropped: nothing is queued, even
  // after the live batch is flushed, and the archive file is never created.
  void automaticArchivingOff() {
    SetAutomaticArchiving(false);
    QVERIFY(!AutomaticArchiving());
    const QString log = test::WriteLogIn(folder_.path(), QStringLiteral("off.kss"), test::MinuteFrames(3));
    const QString archive = NewArchive();
    ArchiveKeeper keeper(archive);
    keeper.ArchiveLoadedLogs({log});
    keeper.AddLiveFrame(log, NominalTelemetryFrame().Span(), "2018-03-05 15:10:56");
    keeper.FlushLive();
    QCOMPARE(keeper.Pending(), 0);
    QVERIFY(!QFile::exists(archive));
    // Adding logs by hand still works.
    keeper.AddLogs({log});
    QVERIFY(WaitIdle(keeper));
    QCOMPARE(test::ArchivedFrames(archive), std::uint64_t{3});
  }

  // a.kss and b.kss get the same four frames, so the second log adds 4 frames that are already in
  // the archive; gone.kss is never written, so it is left out of the log count and shows up in the
  // text with the reader's error.
  void addLogsReportsCounts_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one log") << QStringList{QStringLiteral("a.kss")}
                             << QStringLiteral("Added to the archive from 1 log: 4 telemetry frames, 4 new to the "
                                               "archive, 0 already in it");
    QTest::newRow("the same frames twice") << QStringList{QStringLiteral("a.kss"), QStringLiteral("b.kss")}
                                           << QStringLiteral("Added to the archive from 2 logs: 8 telemetry frames, 4 "
                                                             "new to the archive, 4 already in it");
    QTest::newRow("a log that is not there")
        << QStringList{QStringLiteral("a.kss"), QStringLiteral("gone.kss")}
        << QStringLiteral("Added to the archive from 1 log: 4 telemetry frames, 4 new to the archive, 0 already in "
                          "it; not read: %1/gone.kss (No such file or directory)");
  }
  // Both logs are written again for every row; the keeper then reports exactly one status text for
  // the whole AddLogs call.
  void addLogsReportsCounts() {
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    test::WriteLogIn(folder_.path(), QStringLiteral("a.kss"), test::MinuteFrames(4));
    test::WriteLogIn(folder_.path(), QStringLiteral("b.kss"), test::MinuteFrames(4));
    QStringList logs;
    for (const QString& name : names) logs.append(folder_.filePath(name));
    ArchiveKeeper keeper(NewArchive());
    QSignalSpy status(&keeper, &ArchiveKeeper::StatusText);
    keeper.AddLogs(logs);
    QVERIFY(WaitIdle(keeper));
    QCOMPARE(status.count(), 1);
    // Only the missing-file row holds a %1, which stands for the temporary folder; that path is
    // known only at run time.
    QCOMPARE(status.at(0).at(0).toString(), expected.contains(QStringLiteral("%1")) ? expected.arg(folder_.path()) : expected);
  }

  // Live frames are credited to the recorded log at their place in it, so
  // the history can open that log at that frame.
  void liveFramesGoInAsRecorded() {
    const QString archive = NewArchive();
    const QString recorded = folder_.filePath(QStringLiteral("pass.kss"));
    {
      // The block ends the keeper's life before the archive is opened again below.
      ArchiveKeeper keeper(archive);
      const std::vector<test::LoggedFrame> frames = test::MinuteFrames(3);
      for (const test::LoggedFrame& logged : frames) keeper.AddLiveFrame(recorded, logged.frame.Span(), logged.receiveTime);
      // Pending stays 0 after three frames because live frames are held back and sent as one
      // batch, not queued one at a time.
      QCOMPARE(keeper.Pending(), 0);  // held back for one batch
      QSignalSpy changed(&keeper, &ArchiveKeeper::Changed);
      QVERIFY(changed.wait(5000));  // the batch goes within a second
    }
    Archive::Opened opened = Archive::Open(archive.toStdString());
    QVERIFY(opened.archive);
    ArchiveHistory history(*opened.archive);
    // The three frames are a minute apart, so 120 seconds after the first is the third one:
    // position 3 of the recorded log, received at 15:12:56.
    const std::optional<HistoryFrame> last = history.Nearest(32, test::ArchivedPasses::kFirst + 120);
    QVERIFY(last);
    QCOMPARE(last->source.kind, SourceKind::Live);
    QCOMPARE(QString::fromStdString(last->source.name), recorded);
    QCOMPARE(last->position, std::uint64_t{3});
    QCOMPARE(last->receiveText, std::string("2018-03-05 15:12:56"));
  }

  void refusedArchiveIsReportedInWords() {
    const QString foreign = folder_.filePath(QStringLiteral("foreign.sqlite"));
    // Four bytes that are not a database: the keeper must refuse the file, say so in one status
    // text and leave its content byte for byte as it was.
    QVERIFY(test::WriteBytes(foreign, {'n', 'o', 't', '\n'}));
    const QString log = test::WriteLogIn(folder_.path(), QStringLiteral("c.kss"), test::MinuteFrames(2));
    ArchiveKeeper keeper(foreign);
    QSignalSpy status(&keeper, &ArchiveKeeper::StatusText);
    keeper.ArchiveLoadedLogs({log});
    QVERIFY(WaitIdle(keeper));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toString(),
             foreign + QStringLiteral(" is not an archive of the Tavin-1 Telemetry Decoder; it was left as it is"));
    QCOMPARE(test::ReadBytes(foreign), QByteArray("not\n"));
  }
};

}  // namespace tavin1

// A guiless main still runs the event loop that QSignalSpy::wait spins while the background work
// finishes.
QTEST_GUILESS_MAIN(tavin1::ArchiveKeeperTest)
#include "tst_archive_keeper.moc"
