// The window's side of the archive: View > "History…" as a window of its
// own, zoom and pan by mouse, a double-click opening the right log at the
// right frame, the pictures, and automatic archiving of what the window
// opens and receives, and that switched off.

#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/archive_keeper.h"
#include "app/live_command.h"
#include "archive/archive_history.h"
#include "tests/app/history_test_support.h"
#include "tests/app/live_test_support.h"
#include "ui/archive_features.h"
#include "ui/history_chart.h"
#include "ui/history_window.h"
#include "ui_test_support.h"

namespace tavin1 {

using test::ArchivedPasses;

namespace {

// Returns true at once when the keeper has nothing pending. Otherwise it waits up to 20 seconds
// for Idle. The early check matters because an Idle emitted before the spy exists would never be
// seen.
bool WaitIdle(ArchiveKeeper& keeper) {
  return keeper.Pending() == 0 || QSignalSpy(&keeper, &ArchiveKeeper::Idle).wait(20000);
}

// The window's x for time `t` on the chart.
int XOf(HistoryChart& chart, HistoryModel& model, std::int64_t t) {
  const QRect plot = chart.PlotArea(chart.size());
  // The fraction of the visible span that `t` lies at. The half unit moves the point into the unit
  // of `t` instead of onto its left edge, so truncation cannot drop it into the one before. For
  // example, with from 0, to 100 and t 25 the fraction is 0.255; on a plot from x 10, 200 wide,
  // that gives 10 + 51 = 61.
  const double fraction =
      (static_cast<double>(t - model.ViewFrom()) + 0.5) / static_cast<double>(model.ViewTo() - model.ViewFrom());
  return plot.left() + static_cast<int>(fraction * plot.width());
}

}  // namespace

// All tests share one temporary folder. Each test takes its own archive file in it, so frames
// archived by one test never show up in another.
class HistoryWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  int archives_ = 0;

  // The counter is incremented before use, so the names run archive1.sqlite, archive2.sqlite and
  // so on.
  QString NewArchive() { return folder_.filePath(QStringLiteral("archive%1.sqlite").arg(++archives_)); }

 private slots:
  // Qt's test mode points standard locations at test folders, so the run leaves the user's real
  // settings and data alone.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  // Turns automatic archiving back on before each test, so the "off" row of openedLogsAreArchived
  // does not carry over into later tests.
  void init() { SetAutomaticArchiving(true); }

  void historyIsAWindowOfItsOwn() {
    const ArchivedPasses passes = test::MakeArchivedPasses(folder_.path(), NewArchive());
    MainWindow window(test::PinnedRegion(), folder_.path());
    auto* features = new ArchiveFeatures(window, passes.archive);
    window.show();
    test::Trigger(window, object_names::kHistoryAction);
    HistoryWindow& history = features->History();
    QVERIFY(history.isVisible());
    QVERIFY(!history.isModal());
    QVERIFY(history.isWindow());
    QVERIFY(history.minimumSize() != history.maximumSize());  // resizable
    // Opened on the last pass of the battery voltage.
    QCOMPARE(history.Model().Channels(), std::vector<int>{HistoryWindow::kChannelOnOpen});
    QCOMPARE(history.Model().RangeFrom(), ArchivedPasses::kStart[2]);
    // Picks channel 3 in the second box. setCurrentIndex alone does not emit activated, so the
    // signal is sent by hand as a user's choice would send it.
    auto* second = test::Control<QComboBox>(history, object_names::HistoryChannelBox(1));
    second->setCurrentIndex(second->findData(3));
    emit second->activated(second->currentIndex());
    // The channel opened on stays first, and the chosen one follows it.
    QCOMPARE(history.Model().Channels(), (std::vector<int>{32, 3}));
    // The View menu stands before Info.
    const QList<QAction*> menus = window.menuBar()->actions();
    // The last menu-bar action is Info, so View must be second to last.
    QCOMPARE(menus.at(menus.size() - 2)->menu()->objectName(), object_names::kViewMenu);
  }

  void wheelZoomsAndDragPans() {
    const ArchivedPasses passes = test::MakeArchivedPasses(folder_.path(), NewArchive());
    HistoryModel model(passes.archive, '.');
    HistoryWindow history(model, [] { return WriteGuard{}; });
    history.ChooseSpan(HistorySpan::All);
    history.show();
    QVERIFY(QTest::qWaitForWindowExposed(&history));
    HistoryChart& chart = history.Chart();
    const QPoint middle = chart.PlotArea(chart.size()).center();
    const std::int64_t width = model.ViewTo() - model.ViewFrom();
    // An angle delta of 120 is one wheel notch up, sent at the middle of the plot.
    QWheelEvent wheel(middle, chart.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &wheel);
    // One notch scales the visible width by kWheelZoom. A tolerance of 2 allows for rounding of
    // the integer bounds.
    QVERIFY(std::abs(static_cast<double>(model.ViewTo() - model.ViewFrom()) - width * HistoryChart::kWheelZoom) < 2);
    const std::int64_t zoomedFrom = model.ViewFrom();
    QTest::mousePress(&chart, Qt::LeftButton, {}, middle);
    QTest::mouseMove(&chart, middle + QPoint(50, 0));
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, middle + QPoint(50, 0));
    // A 50-pixel drag to the right must move the visible span toward earlier times.
    QVERIFY(model.ViewFrom() < zoomedFrom);  // dragged right: earlier frames
  }

  void doubleClickOpensTheFrame_data() {
    QTest::addColumn<int>("pass");
    QTest::addColumn<int>("frame");  // from 0
    QTest::newRow("first pass, first frame") << 0 << 0;
    QTest::newRow("second pass, fourth frame") << 1 << 3;
    QTest::newRow("last pass, last frame") << 2 << 4;
  }
  void doubleClickOpensTheFrame() {
    QFETCH(int, pass);
    QFETCH(int, frame);
    const ArchivedPasses passes = test::MakeArchivedPasses(folder_.path(), NewArchive());
    MainWindow window(test::PinnedRegion(), folder_.path());
    auto* features = new ArchiveFeatures(window, passes.archive);
    window.show();
    HistoryWindow& history = features->History();
    history.ChooseSpan(HistorySpan::Dates);
    // Shows one hour from the pass's start, so that pass's frames spread across the chart and each
    // gets its own x.
    history.Model().SetSpan(HistorySpan::Dates, ArchivedPasses::kStart[pass], ArchivedPasses::kStart[pass] + 3600);
    history.show();
    QVERIFY(QTest::qWaitForWindowExposed(&history));
    HistoryChart& chart = history.Chart();
    const QPoint at(XOf(chart, history.Model(), ArchivedPasses::Time(pass, frame)), chart.height() / 2);
    QTest::mouseDClick(&chart, Qt::LeftButton, {}, at);
    QCOMPARE(window.CurrentInputFile(), passes.logs[pass]);
    // The scroll bar and the store slots count from 1, while `frame` counts from 0, hence frame +
    // 1.
    QCOMPARE(test::FrameScrollBar(window)->value(), frame + 1);
    QCOMPARE(test::ReceiveTime(window).isEmpty(), false);
    // The frame's receive time must come from the archive's time for that frame, not from the log
    // alone.
    QCOMPARE(window.Session().Store().Slot(frame + 1)->receiveTime, FormatReceiveTime(ArchivedPasses::Time(pass, frame)));
  }

  void pictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    // `start` holds the bytes the written file must begin with for its format.
    QTest::newRow("png") << QStringLiteral("history.png") << QByteArray("\x89PNG");
    QTest::newRow("svg") << QStringLiteral("history.svg") << QByteArray("<?xml");
    // A name without a suffix is written as PNG with ".png" added.
    QTest::newRow("no suffix: png") << QStringLiteral("history") << QByteArray("\x89PNG");
  }
  void pictures() {
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    const ArchivedPasses passes = test::MakeArchivedPasses(folder_.path(), NewArchive());
    HistoryModel model(passes.archive, '.');
    HistoryWindow history(model, [] { return WriteGuard{}; });
    history.ChooseSpan(HistorySpan::All);
    history.show();
    const QString path = folder_.filePath(name);
    // For example, "history" becomes "history.png", while "history.svg" is kept as it is.
    const QString written = name.contains(u'.') ? path : path + QStringLiteral(".png");
    QCOMPARE(history.WritePicture(path), written + QStringLiteral(" has been written"));
    QVERIFY(test::ReadBytes(written).startsWith(start));
    // Never over a log of the main window's selection.
    const QByteArray log = test::ReadBytes(passes.logs[0]);
    const QString over = passes.logs[0] + QStringLiteral(".png");
    QFile::remove(over);
    QVERIFY(QFile::copy(passes.logs[0], over));
    // The guard is a function, so each write asks for the current selection rather than the one at
    // construction.
    HistoryWindow guarded(model, [&over] { return SelectionGuard({}, std::vector<std::string>{over.toStdString()}); });
    QCOMPARE(guarded.WritePicture(over),
             over + QStringLiteral(" has not been written: it would replace a log of the selection"));
    QCOMPARE(test::ReadBytes(over), log);
  }

  // Every frame of an opened log goes in, also beyond the 1000 shown; with
  // the switch off nothing does.
  void openedLogsAreArchived_data() {
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<quint64>("archived");
    // 1200 one-minute frames. The window shows only 1000 of them, yet all 1200 must reach the
    // archive.
    QTest::newRow("on") << true << quint64{1200};
    QTest::newRow("off") << false << quint64{0};
  }
  void openedLogsAreArchived() {
    QFETCH(bool, automatic);
    QFETCH(quint64, archived);
    const QString archive = NewArchive();
    const QString log = test::WriteLogIn(folder_.path(), QStringLiteral("big.kss"), test::MinuteFrames(1200));
    MainWindow window(test::PinnedRegion(), folder_.path());
    auto* features = new ArchiveFeatures(window, archive);
    auto* toggle = test::Control<QAction>(window, object_names::kArchiveAutomaticAction);
    // Checked at start because init turned automatic archiving on; triggering the action once
    // turns it off.
    QVERIFY(toggle->isChecked());
    if (!automatic) toggle->trigger();
    QCOMPARE(AutomaticArchiving(), automatic);
    window.OpenLogFiles({log});
    QCOMPARE(window.Session().Store().RecordCount(), 1000);
    // Archiving runs in the background, so the count is read only after the keeper reports idle.
    QVERIFY(WaitIdle(features->Keeper()));
    QCOMPARE(test::ArchivedFrames(archive), archived);
  }

  void liveFramesAreArchived() {
    const QString archive = NewArchive();
    MainWindow window(test::PinnedRegion(), folder_.path());
    auto* features = new ArchiveFeatures(window, archive);
    window.SetRecordFolder(folder_.path());
    // A short retry interval keeps the connection attempts quick against the fake TNC.
    window.Live().Reception().SetRetryInterval(100);
    test::FakeTnc tnc;
    QVERIFY(tnc.Listen());
    TncTarget target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = tnc.Port();
    QVERIFY(window.ConnectToTnc(target));
    QVERIFY(tnc.WaitForClient());
    const std::vector<test::Bytes> frames = test::TelemetryFrames(3);
    // All three frames go in one write, so reception must split them itself.
    tnc.Send(test::Joined({test::OnTheWire(frames[0]), test::OnTheWire(frames[1]), test::OnTheWire(frames[2])}));
    const LiveReception& reception = window.Live().Reception();
    QVERIFY(QTest::qWaitFor([&] { return reception.TelemetryFrames() == 3; }, 10000));
    // The archive is counted after disconnecting and waiting for idle. It must hold exactly three
    // frames from one live source, named by the reception's log path.
    window.Live().Disconnect();
    QVERIFY(WaitIdle(features->Keeper()));
    Archive::Opened opened = Archive::Open(archive.toStdString());
    QVERIFY(opened.archive);
    const std::optional<ArchiveStats> stats = opened.archive->Stats();
    QVERIFY(stats);
    QCOMPARE(stats->frames, std::uint64_t{3});
    QCOMPARE(stats->sources.size(), std::size_t{1});
    QCOMPARE(stats->sources[0].source.kind, SourceKind::Live);
    QCOMPARE(QString::fromStdString(stats->sources[0].source.name), reception.LogPath());
  }

  void addLogsFromTheMenu() {
    const QString archive = NewArchive();
    const QString log = test::WriteLogIn(folder_.path(), QStringLiteral("added.kss"), test::MinuteFrames(5));
    MainWindow window(test::PinnedRegion(), folder_.path());
    auto* features = new ArchiveFeatures(window, archive);
    // Replaces the file dialog with a function that returns the one log, so no dialog opens during
    // the test.
    features->SetLogDialog([log]() -> std::optional<QStringList> { return QStringList{log}; });
    test::Trigger(window, object_names::kArchiveAddAction);
    // The status line reports the start of the work at once. The summary with its counts appears
    // only after the keeper is idle.
    QCOMPARE(test::StatusLine(window), QStringLiteral("Adding 1 log to the archive…"));
    QVERIFY(WaitIdle(features->Keeper()));
    QCOMPARE(test::StatusLine(window), QStringLiteral("Added to the archive from 1 log: 5 telemetry frames, 5 new to "
                                                      "the archive, 0 already in it"));
  }
};

}  // namespace tavin1

// Builds a main() that creates the application object and runs every private slot of the test
// class in order.
QTEST_MAIN(tavin1::HistoryWindowTest)
#include "tst_history_window.moc"
