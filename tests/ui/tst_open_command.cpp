/*
 * Drives the main window's Open command through scripted dialogs, drops and signals, and checks
 * what each load leaves in the selection, the record store, the status line and its tool tip, the
 * frame counter, the value boxes and the chart. Each test gets a fresh temporary folder from
 * init(), writes logs there, builds a window and lets a ScriptedUser answer the file dialog and
 * message boxes. Most tests check results right after TriggerOpen returns, while drops are awaited
 * with QTRY_COMPARE. OpenCommand's LogStarting and BlockRead signals are spied on, or hooked with
 * queued lambdas to act in the middle of a load. PATH is saved once before all tests and restored
 * after each one.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "telemetry/channel_catalogue.h"
#include "ui/open_command.h"
#include "ui/qt_charts_channel_chart.h"
#include "ui/status_line.h"
#include "ui/value_box.h"
#include "ui_test_support.h"

namespace tavin1 {
namespace {

using test::BoxText;
using test::FrameCounter;
using test::StatusLine;
using test::StatusToolTip;

// True only when every one of the kChannelCount value boxes, counted from 0, shows empty text; it
// stops at the first box that has text.
bool AllBoxesEmpty(const QWidget& window) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if (!BoxText(window, channel).isEmpty()) return false;
  }
  return true;
}

// Reads the receive time straight from the session's record store, not from the screen. Slots
// count from 1: with logs of 2, 3 and 1 frames read in that order, slot 1 is the first log's first
// frame, slot 3 the second log's first frame and slot 6 the third log's only frame. Slot()'s
// result is dereferenced unchecked, so the slot must hold a record.
QString ReceiveTimeOfSlot(MainWindow& window, int slot) {
  return QString::fromStdString(window.Session().Store().Slot(slot)->receiveTime);
}

// `count` frames received a minute apart from noon of `day` ("2018-03-05").
std::vector<test::LoggedFrame> FramesOfDay(const std::string& day, int count) {
  // Overwrites only the first ten characters of each receive time, the date part, so the time of
  // day stays as MinuteFrames made it; the tests expect 15:10:56 for a log's first frame whatever
  // the day.
  std::vector<test::LoggedFrame> frames = test::MinuteFrames(count);
  for (auto& logged : frames) logged.receiveTime.replace(0, 10, day);
  return frames;
}

using test::Reason;

// Fires the Open action, found by its object name; whatever the test's ScriptedUser was told to
// answer becomes the dialog's result.
void TriggerOpen(MainWindow& window) { test::Trigger(window, object_names::kOpenAction); }

// Drag events built the way Qt delivers them for files from a file manager.
std::unique_ptr<QMimeData> UrlData(const QList<QUrl>& urls) {
  // The caller owns the mime data and must keep it alive until both the enter and the drop event
  // have been sent, since the events only hold a pointer to it.
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

using test::AnswerModal;

// Drops `paths` on the window as a file manager does: enter, then drop.
// Returns whether the window took the drop.
bool DropFiles(QWidget& window, const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  const auto data = UrlData(urls);
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  // A refused enter ends here with false and no drop is sent, as Qt sends a drop only to a widget
  // that took the enter.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
  return drop.isAccepted();
}

}  // namespace

// Each private slot is one test; a slot named X_data supplies the rows that QtTest runs X with.
// init() and cleanup() run around every test, initTestCase() once before all of them.
class OpenCommandTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindow> NewWindow() { return test::NewWindowIn(dir_->path()); }
  // Writes the frames as a log named `name` in this test's temporary folder and returns its full
  // path, which is what the dialog script is given.
  QString WriteLog(const QString& name, const std::vector<test::LoggedFrame>& frames) {
    return test::WriteLogIn(dir_->path(), name, frames);
  }

  // Paths in the test folder whose dialog text is exactly `length` long.
  QStringList PathsWithDialogText(int files, qsizetype length) {
    const QString folder = dir_->path();
    // Follows the rule the dialogTextLength rows pin down for several files: the folder, its NUL,
    // each name with its NUL, and one closing NUL. Taking away all but the names leaves the
    // characters the names share. For a 20-character folder, 10 files and length 2049 that is 2049
    // - 21 - 1 - 10 = 2017. Only meant for more than one file, as one file counts as path plus
    // NUL.
    qsizetype rest = length - (folder.size() + 1) - 1 - files;  // the NULs
    QStringList paths;
    for (int i = 0; i < files; ++i) {
      // Each name but the last takes an even share of what is left and the last takes the
      // remainder, so the total is exact. With 2017 over 10 files the first takes 201, leaving
      // 1816; the next takes 1816 / 9 = 201, and so on. Each share must be at least 8 characters,
      // for the prefix and ".kss".
      const qsizetype nameLength = i + 1 < files ? rest / (files - i) : rest;
      rest -= nameLength;
      // The zero-padded three-digit index ("f000" up to "f011" for twelve files) keeps the names
      // unique and makes their sorted order the order they are built in.
      QString name = QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
      // Pads with 'x' between the 4-character prefix and the 4-character ".kss", so the name is
      // exactly nameLength long.
      name += QString(nameLength - name.size() - 4, u'x') + QStringLiteral(".kss");
      paths.append(folder + u'/' + name);
    }
    return paths;
  }

  // Replaced in init() before every test. A QTemporaryDir deletes its folder when it is destroyed,
  // and with it every log, export and FIFO the test made.
  std::unique_ptr<QTemporaryDir> dir_;

 private slots:
  // A new folder per test keeps names such as "a.kss" and their exports from carrying over between
  // tests.
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }

  // One log of five frames. The status line names the log and the tool tip adds its load report.
  // Channel 32 is checked and captioned, and all five frames reach the chart rows and the upload
  // list.
  void oneFileOpened() {
    const QString path = WriteLog(QStringLiteral("pass.kss"), test::MinuteFrames(5));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose({path});
    TriggerOpen(*window);

    // The script answered exactly one dialog; no other dialog or message box came after it.
    QCOMPARE(user.Dialogs(), 1);
    QCOMPARE(window->Selection().Items(), QStringList({path}));
    QCOMPARE(window->CurrentInputFile(), path);
    QCOMPARE(StatusLine(*window), path);
    // The whole message first, then the load report.
    QCOMPARE(StatusToolTip(*window), path + u'\n' + path +
                                         QStringLiteral(": 5 telemetry frames decoded, 5 timestamp records, "
                                                        "1 pieces ignored"));
    // Current frame, counted from 1, over all frames stored.
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 5"));
    QVERIFY(test::ChannelOption(*window, 32)->isChecked());
    QCOMPARE(test::ChartCaption(*window), QStringLiteral("Battery Volt (V)"));
    QCOMPARE(window->Chart().RowCount(), 5);
    QCOMPARE(BoxText(*window, 32), QStringLiteral("7.18"));
    QCOMPARE(window->Session().UploadList().size(), std::size_t{5});
    QVERIFY(user.Messages().isEmpty());
  }

  void selectionLoadedInSortedOrder() {
    // Chosen as c, a, B; read as a, B, c: letter case does not count.
    const QString c = WriteLog(QStringLiteral("c.kss"), FramesOfDay("2018-03-07", 1));
    const QString a = WriteLog(QStringLiteral("a.kss"), FramesOfDay("2018-03-05", 2));
    const QString b = WriteLog(QStringLiteral("B.kss"), FramesOfDay("2018-03-06", 3));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    // QSignalSpy keeps every emission's arguments; started.at(i).at(0) is the path of the i-th log
    // read.
    QSignalSpy started(&window->Open(), &OpenCommand::LogStarting);
    user.WillChoose({c, a, b});
    TriggerOpen(*window);

    QCOMPARE(window->Selection().Items(), QStringList({a, b, c}));
    QCOMPARE(started.size(), 3);
    QCOMPARE(started.at(0).at(0).toString(), a);
    QCOMPARE(started.at(1).at(0).toString(), b);
    QCOMPARE(started.at(2).at(0).toString(), c);
    // 6 frames in all: 2 from a, 3 from B and 1 from c, stored in read order. That puts B's first
    // frame in slot 3 and c's only frame in slot 6.
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 6"));
    QCOMPARE(ReceiveTimeOfSlot(*window, 1), QStringLiteral("2018-03-05 15:10:56"));
    QCOMPARE(ReceiveTimeOfSlot(*window, 3), QStringLiteral("2018-03-06 15:10:56"));
    QCOMPARE(ReceiveTimeOfSlot(*window, 6), QStringLiteral("2018-03-07 15:10:56"));
    // The input file and the status line name the last log read (c), not the last one chosen (B).
    QCOMPARE(window->CurrentInputFile(), c);
    QCOMPARE(StatusLine(*window), c);
    QCOMPARE(StatusToolTip(*window).split(u'\n').size(), 4);  // the message and one line per log
  }

  void cancelReloadsPreviousSelection() {
    const QString a = WriteLog(QStringLiteral("a.kss"), FramesOfDay("2018-03-05", 2));
    const QString b = WriteLog(QStringLiteral("b.kss"), FramesOfDay("2018-03-06", 3));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose({b, a});
    TriggerOpen(*window);
    // b and a were chosen and read as a, b, giving 2 + 3 = 5 frames.
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 5"));

    // The spy is made only after the first load, so it counts the reload alone.
    QSignalSpy started(&window->Open(), &OpenCommand::LogStarting);
    user.WillCancel();
    TriggerOpen(*window);
    QCOMPARE(user.Dialogs(), 2);
    // Cancelling still starts a read of each of the previous selection's two logs.
    QCOMPARE(started.size(), 2);
    QCOMPARE(window->Selection().Items(), QStringList({a, b}));
    QCOMPARE(window->Session().Store().RecordCount(), 5);
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 5"));
    QCOMPARE(ReceiveTimeOfSlot(*window, 1), QStringLiteral("2018-03-05 15:10:56"));
    // b is the last of the sorted pair, so it names the status line again.
    QCOMPARE(StatusLine(*window), b);
  }

  // With no earlier selection, a cancel reads nothing and leaves every view blank, without any
  // message.
  void cancelAsFirstAction() {
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    QSignalSpy started(&window->Open(), &OpenCommand::LogStarting);
    user.WillCancel();
    TriggerOpen(*window);

    QCOMPARE(user.Dialogs(), 1);
    QCOMPARE(started.size(), 0);
    QCOMPARE(window->Selection().Count(), 0);
    QCOMPARE(window->CurrentInputFile(), QString());
    QCOMPARE(StatusLine(*window), QString());
    QCOMPARE(FrameCounter(*window), QString());
    QCOMPARE(window->Session().Store().RecordCount(), 0);
    QVERIFY(AllBoxesEmpty(*window));
    QVERIFY(user.Messages().isEmpty());
  }

  void tooManyFiles() {
    const QString a = WriteLog(QStringLiteral("a.kss"), test::MinuteFrames(3));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose({a});
    TriggerOpen(*window);
    // Moves off the first frame and records what is shown, so the later checks can tell a cleared
    // view from one that was left as it was.
    test::FrameScrollBar(*window)->setValue(2);
    const QString receiveTime = test::ReceiveTime(*window);
    const QString tip = StatusToolTip(*window);

    QSignalSpy started(&window->Open(), &OpenCommand::LogStarting);
    // Twelve paths whose dialog text is one character over kDialogTextRoom. The files do not
    // exist, and none is read because the choice is refused.
    user.WillChoose(PathsWithDialogText(12, kDialogTextRoom + 1));
    TriggerOpen(*window);

    // The refusal comes as one message box titled with the application's display name.
    QCOMPARE(user.Messages().size(), 1);
    QCOMPARE(user.Messages().first().text, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
    QCOMPARE(user.Messages().first().title, QGuiApplication::applicationDisplayName());
    QCOMPARE(started.size(), 0);
    // The store is empty and the view shows it so; the selection, the log
    // named last and the status line stay.
    QCOMPARE(window->Session().Store().RecordCount(), 0);
    QCOMPARE(window->Session().UploadList().size(), std::size_t{0});
    QVERIFY(AllBoxesEmpty(*window));
    QCOMPARE(window->Selection().Items(), QStringList({a}));
    QCOMPARE(window->CurrentInputFile(), a);
    QCOMPARE(StatusLine(*window), a);
    QCOMPARE(StatusToolTip(*window), tip);
    // The counter keeps position 1 over zero frames rather than going blank.
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 0"));
    QVERIFY(!receiveTime.isEmpty());
    QCOMPARE(test::ReceiveTime(*window), QString());
    QCOMPARE(window->Chart().RowCount(), 0);
    // The chosen channel and its caption stay; only the chart's rows are gone.
    QCOMPARE(test::ChartCaption(*window), QStringLiteral("Battery Volt (V)"));
  }

  // After a load with frames, one that leaves the store empty shows an
  // empty frame: no value, no frame label, no chart; nothing of the
  // earlier log stays on screen under the new name.
  void loadLeavingStoreEmpty_data() {
    // Picks the way the store ends up empty: opening the empty log, dropping it, or a choice too
    // long for the dialog.
    QTest::addColumn<QString>("how");  // "open", "drop" or "too many"
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << "open" << QByteArray();
    // Given with an explicit length of 8 so the zero byte inside the literal is kept rather than
    // ending it.
    QTest::newRow("log without telemetry") << "open" << QByteArray("\xC0\x00hello\xC0", 8);
    QTest::newRow("empty file dropped") << "drop" << QByteArray();
    // On this row the file is written but never chosen.
    QTest::newRow("too many files") << "too many" << QByteArray();
  }

  void loadLeavingStoreEmpty() {
    QFETCH(QString, how);
    QFETCH(QByteArray, bytes);
    const QString full = WriteLog(QStringLiteral("full.kss"), test::MinuteFrames(5));
    // Written even when it has no bytes, so the path exists for both the open and the drop rows.
    const QString empty = dir_->filePath(QStringLiteral("empty.kss"));
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose({full});
    TriggerOpen(*window);
    // Leaves frame 3 on screen and checks that a label has text, so the blank labels checked after
    // the second load prove something was cleared.
    test::FrameScrollBar(*window)->setValue(3);
    QCOMPARE(test::LabelText(*window, object_names::kCallSigns), QStringLiteral("TAVIN1 -> CQ    "));

    if (how == QStringLiteral("drop")) {
      QVERIFY(DropFiles(*window, {empty}));
      // QTRY_COMPARE lets the event loop run until the input file becomes the dropped log, or
      // until it times out.
      QTRY_COMPARE(window->CurrentInputFile(), empty);
    } else {
      // For "too many", twelve paths with 3000 characters of dialog text, well past the 2049 the
      // dialogTextRoom rows already refuse.
      user.WillChoose(how == QStringLiteral("open") ? QStringList{empty} : PathsWithDialogText(12, 3000));
      TriggerOpen(*window);
    }

    QCOMPARE(window->Session().Store().RecordCount(), 0);
    // A refused choice keeps the earlier log's name. The other routes name the empty log and count
    // it as one log without telemetry frames.
    QCOMPARE(StatusLine(*window), how == QStringLiteral("too many")
                                      ? full
                                      : empty + QStringLiteral(" (no telemetry frames in 1 of 1 log; hover for details)"));
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 0"));
    // The scroll bar is back at 1 from the 3 set above.
    QCOMPARE(test::FrameScrollBar(*window)->value(), 1);
    QVERIFY(AllBoxesEmpty(*window));
    for (const QString& label : {object_names::kObcTime, object_names::kReceiveTime, object_names::kUptime,
                                 object_names::kCallSigns}) {
      QCOMPARE(test::LabelText(*window, label), QString());
    }
    QCOMPARE(window->Chart().RowCount(), 0);
    QCOMPARE(window->Chart().AxisLabels(), QStringList());
    QVERIFY(!window->Chart().TimeAxisShown());
    // -1 means no chart row is marked.
    QCOMPARE(window->Chart().MarkerRow(), -1);

    // The next load with frames shows them all again.
    user.WillChoose({full});
    TriggerOpen(*window);
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 5"));
    QCOMPARE(test::ReceiveTime(*window), QStringLiteral("2018-03-05 15:10:56"));
    QVERIFY(window->Chart().TimeAxisShown());
    // One axis label per frame: five for the five frames of full.
    QCOMPARE(window->Chart().AxisLabels().size(), 5);
  }

  // While a load runs, the commands that would start another load or write
  // files of a half-read selection are disabled, and drops are refused: the
  // store ends with the frames of the chosen logs only.
  void commandsDuringLoad_data() {
    // Each row names a command by the start of its action text, or "S" for the screenshot button,
    // or "drop".
    QTest::addColumn<QString>("command");
    QTest::newRow("Open Kissfile") << "Open Kissfile";
    QTest::newRow("Write CSV File") << "Write CSV File";
    QTest::newRow("Write TLM File") << "Write TLM File";
    QTest::newRow("Write HEX File") << "Write HEX File";
    QTest::newRow("S") << "S";
    QTest::newRow("drop") << "drop";
  }

  void commandsDuringLoad() {
    QFETCH(QString, command);
    const QString a1 = WriteLog(QStringLiteral("a1.kss"), FramesOfDay("2018-03-05", 5));
    const QString a2 = WriteLog(QStringLiteral("a2.kss"), FramesOfDay("2018-03-06", 4));
    const QString b1 = WriteLog(QStringLiteral("b1.kss"), FramesOfDay("2018-03-07", 5));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    // The five controls that must be disabled during the load; anyEnabled is true when any one of
    // them is enabled.
    QAction* open = test::Control<QAction>(*window, object_names::kOpenAction);
    const QList<QAction*> exports = {test::Control<QAction>(*window, object_names::kWriteCsvAction),
                                     test::Control<QAction>(*window, object_names::kWriteTlmAction),
                                     test::Control<QAction>(*window, object_names::kWriteHexAction)};
    QPushButton* screenshot = test::Control<QPushButton>(*window, object_names::kScreenshotButton);
    const auto anyEnabled = [&] {
      bool enabled = open->isEnabled() || screenshot->isEnabled();
      for (QAction* action : exports) enabled = enabled || action->isEnabled();
      return enabled;
    };

    // The user acts while a1 is read, when the window lets events through.
    bool acted = false;
    // enabledDuringLoad starts true, so the check below fails unless the queued lambda ran and
    // found every control disabled.
    bool enabledDuringLoad = true;
    bool dropTaken = false;
    connect(&window->Open(), &OpenCommand::LogStarting, this, [&](const QString& path) {
      // Acts once, only when a1 starts, the first log of the sorted pair a1, a2.
      if (path != a1 || acted) return;
      acted = true;
      // Queued rather than run inside the signal: the lambda runs only once the load lets the
      // event loop process events, which is when a user's click would arrive.
      QMetaObject::invokeMethod(
          this,
          [&] {
            enabledDuringLoad = anyEnabled();
            if (command == QStringLiteral("drop")) {
              // First a full enter and drop, then a bare drop with no enter before it; dropTaken
              // becomes true if either one is accepted.
              dropTaken = DropFiles(*window, {b1});
              const auto data = UrlData({QUrl::fromLocalFile(b1)});
              QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
              QCoreApplication::sendEvent(window.get(), &drop);
              dropTaken = dropTaken || drop.isAccepted();
            } else if (command == QStringLiteral("S")) {
              screenshot->click();
            } else {
              // Had an Open or an export gone ahead, its dialog would get b1; the checks below
              // find b1 neither loaded nor written out.
              user.WillChoose({b1});
              const QList<QAction*> actions = window->findChildren<QAction*>();
              for (QAction* action : actions) {
                // Triggers every action whose text starts with the row's name. "S" never gets
                // here, since that row clicks the button instead.
                if (action->text().startsWith(command)) action->trigger();
              }
            }
          },
          Qt::QueuedConnection);
    });
    user.WillChoose({a1, a2});
    TriggerOpen(*window);
    QCoreApplication::processEvents();  // anything the command left queued

    QVERIFY(acted);
    QVERIFY(!enabledDuringLoad);
    QVERIFY(!dropTaken);
    // Enabled again once the load is over.
    QVERIFY(open->isEnabled());
    QVERIFY(screenshot->isEnabled());
    for (QAction* action : exports) QVERIFY(action->isEnabled());
    QCOMPARE(user.Dialogs(), 1);
    QCOMPARE(window->Selection().Items(), QStringList({a1, a2}));
    // 5 frames from a1 plus 4 from a2; nothing from b1.
    QCOMPARE(window->Session().Store().RecordCount(), 9);
    // Slot 9 is a2's fourth frame: 15:10:56 plus three minutes is 15:13:56, on a2's day.
    QCOMPARE(ReceiveTimeOfSlot(*window, 9), QStringLiteral("2018-03-06 15:13:56"));
    QCOMPARE(window->CurrentInputFile(), a2);
    QCOMPARE(StatusLine(*window), a2);
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 9"));
    // Nothing was written beside the logs.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files, QDir::Name), QStringList({"a1.kss", "a2.kss", "b1.kss"}));
  }

  // Exit, or closing the window, while logs are read ends the program at
  // once: the log being read stops after its current block, the next logs
  // are not read.
  void exitDuringLoad_data() {
    // byCloseBox closes the window instead of triggering Exit. betweenLogs acts when the second
    // log starts instead of on the first log's first BlockRead.
    QTest::addColumn<bool>("byCloseBox");
    QTest::addColumn<bool>("betweenLogs");
    QTest::newRow("Exit in the first log") << false << false;
    QTest::newRow("close box in the first log") << true << false;
    QTest::newRow("Exit before the second log") << false << true;
  }

  void exitDuringLoad() {
    QFETCH(bool, byCloseBox);
    QFETCH(bool, betweenLogs);
    // Each log is more than one block of reading.
    constexpr int kFramesPerLog = 8000;
    QStringList logs;
    for (const char* name : {"l1.kss", "l2.kss", "l3.kss"}) {
      logs.append(WriteLog(QString::fromLatin1(name), test::MinuteFrames(kFramesPerLog)));
    }
    // The first log is over 1 MiB (1 << 20 bytes), so reading it is long enough to be cut off
    // partway.
    QVERIFY(QFileInfo(logs.first()).size() > (qint64{1} << 20));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    int ends = 0;
    // Replaces ending the program with a counter, so the test process lives on and can check that
    // the end came exactly once.
    window->SetProgramEnd([&] { ++ends; });
    QSignalSpy started(&window->Open(), &OpenCommand::LogStarting);

    bool acted = false;
    // Queued like the user's action in commandsDuringLoad; acted keeps repeated signals from
    // queueing more than one exit.
    const auto act = [&] {
      if (acted) return;
      acted = true;
      QMetaObject::invokeMethod(
          this,
          [&] {
            if (byCloseBox) {
              window->close();
            } else {
              test::Trigger(*window, object_names::kExitAction);
            }
          },
          Qt::QueuedConnection);
    };
    if (betweenLogs) {
      connect(&window->Open(), &OpenCommand::LogStarting, this, [&](const QString& path) {
        if (path == logs.at(1)) act();
      });
    } else {
      // Acting on the first BlockRead queues the exit while l1 is still being read.
      connect(&window->Open(), &OpenCommand::BlockRead, this, act);
    }
    user.WillChoose(logs);
    TriggerOpen(*window);

    // The end callback ran once, and no load is still running when TriggerOpen returns.
    QCOMPARE(ends, 1);
    QVERIFY(!window->Open().Loading());
    // l2 starts only in the between-logs row; l3 starts in no row.
    QCOMPARE(started.size(), betweenLogs ? 2 : 1);
    const RecordStore& store = window->Session().Store();
    // The store holds at most 1000 records, so stored plus not stored counts every frame decoded.
    // A whole log of 8000 frames gives 1000 + 7000.
    const std::uint64_t decoded = static_cast<std::uint64_t>(store.RecordCount()) + store.NotStored();
    if (betweenLogs) {
      // Exit as l2 starts leaves exactly l1's frames counted.
      QCOMPARE(decoded, std::uint64_t{kFramesPerLog});
    } else {
      // Exit inside l1 stops it partway: some of its frames are decoded, but fewer than all of
      // them.
      QVERIFY(decoded > 0);
      QVERIFY(decoded < std::uint64_t{kFramesPerLog});
    }
  }

  void dialogTextLength_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<qsizetype>("length");
    // One file is its path and a NUL: 14 + 1 = 15. Two files are "/logs" (5) with a NUL, "a.kss"
    // (5) and "bb.kss" (6) each with a NUL, then a closing NUL: 5+1+5+1+6+1+1 = 20. The root
    // folder "/" is one character, giving 15; no paths give 0.
    QTest::newRow("one file: path and NUL") << QStringList{"/logs/pass.kss"} << qsizetype{15};
    QTest::newRow("two files: folder, names, NULs") << QStringList{"/logs/a.kss", "/logs/bb.kss"} << qsizetype{20};
    QTest::newRow("files in the root folder") << QStringList{"/a.kss", "/b.kss"} << qsizetype{15};
    QTest::newRow("nothing") << QStringList{} << qsizetype{0};
  }

  void dialogTextLength() {
    QFETCH(QStringList, paths);
    QFETCH(qsizetype, length);
    QCOMPARE(DialogTextLength(paths), length);
  }

  void dialogTextRoom_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("refused");
    // 2048 is the longest dialog text accepted and 2049 is refused, for one file as for several.
    QTest::newRow("several, exactly 2048") << 10 << qsizetype{2048} << false;
    QTest::newRow("several, 2049") << 10 << qsizetype{2049} << true;
    QTest::newRow("one, exactly 2048") << 1 << qsizetype{2048} << false;
    QTest::newRow("one, 2049") << 1 << qsizetype{2049} << true;
  }

  void dialogTextRoom() {
    QFETCH(int, files);
    QFETCH(qsizetype, length);
    QFETCH(bool, refused);

    QStringList paths;
    // For one file the text is the path plus its NUL, so the path is built to length - 1
    // characters. Folder names of 200 'd's are added while a whole one still fits, then a last
    // name of 'x's and ".kss" fills the rest exactly; for 2049 that makes a 2048-character path.
    if (files == 1) {
      // A path that long needs folders; it does not have to exist.
      QString path = dir_->path();
      while (path.size() + 1 + 200 < length - 1) path += u'/' + QString(200, u'd');
      path += u'/' + QString(length - 1 - path.size() - 1 - 4, u'x') + QStringLiteral(".kss");
      paths = {path};
    } else {
      paths = PathsWithDialogText(files, length);
    }
    // Checks the path builders themselves before the window is asked.
    QCOMPARE(DialogTextLength(paths), length);

    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose(paths);
    TriggerOpen(*window);
    // A refused choice gives one message and an empty selection. An accepted one keeps every path
    // in the selection, even though none of these paths exists.
    QCOMPARE(user.Messages().size(), refused ? 1 : 0);
    QCOMPARE(window->Selection().Count(), refused ? 0 : files);
  }

  // A second selection replaces the first: store, selection, upload list and chart hold only b's 3
  // frames.
  void twoSelectionsStartAgain() {
    const QString a = WriteLog(QStringLiteral("a.kss"), FramesOfDay("2018-03-05", 5));
    const QString b = WriteLog(QStringLiteral("b.kss"), FramesOfDay("2018-03-06", 3));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose({a});
    TriggerOpen(*window);
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 5"));
    user.WillChoose({b});
    TriggerOpen(*window);

    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 3"));
    QCOMPARE(window->Session().Store().RecordCount(), 3);
    QCOMPARE(ReceiveTimeOfSlot(*window, 1), QStringLiteral("2018-03-06 15:10:56"));
    QCOMPARE(window->Selection().Items(), QStringList({b}));
    QCOMPARE(window->Session().UploadList().size(), std::size_t{3});
    QCOMPARE(window->Chart().RowCount(), 3);
  }

  // 1100 frames against a store that holds 1000: 1000 are stored and the other 100 are counted as
  // not stored, both on the status line and in the report.
  void logBeyondStoreCapacity() {
    // The "%2" must stay in the name: the status text is built by arg().
    const QString path = WriteLog(QStringLiteral("long pass %2.kss"), test::MinuteFrames(1100));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose({path});
    TriggerOpen(*window);

    QCOMPARE(window->Session().Store().RecordCount(), 1000);
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 1000"));
    // The note after the name gives the split: 1000 + 100 = 1100.
    QCOMPARE(StatusLine(*window), path + QStringLiteral(" (1000 frames shown, 100 more not stored)"));
    QCOMPARE(StatusToolTip(*window), StatusLine(*window) + u'\n' + path +
                                         QStringLiteral(": 1100 telemetry frames decoded, 1100 timestamp records, "
                                                        "1 pieces ignored, 100 not stored"));
    QCOMPARE(window->Session().UploadList().size(), std::size_t{1000});
    QCOMPARE(window->Chart().RowCount(), 1000);
  }

  // A text too long for the status line keeps its start, the file's name
  // and the whole message after it: the folders give way, not the reason.
  // The tool tip tells it whole before the load report.
  void statusLineLongTexts_data() {
    // A folder of 3 characters leaves a text that fits the line. One of 200 makes every row's text
    // too long, so it is elided.
    QTest::addColumn<int>("folderLength");
    QTest::addColumn<QString>("how");  // "load", "export", "failed export" or "a log missing"
    QTest::addColumn<bool>("elided");
    QTest::addColumn<QString>("kept");  // the end of the message, shown whole
    QTest::newRow("short path after a load") << 3 << "load" << false << "pass.kss";
    QTest::newRow("long path after a load") << 200 << "load" << true << "/pass.kss";
    QTest::newRow("long export message") << 200 << "export" << true << "/pass.tlm has been written";
    QTest::newRow("long path, the reason of a failed export")
        << 200 << "failed export" << true << "/pass.tlm has not been written: " + Reason(EISDIR);
    QTest::newRow("long path, a log not read")
        << 200 << "a log missing" << true << "/pass.kss (1 of 2 logs read; hover for details)";
  }

  void statusLineLongTexts() {
    QFETCH(int, folderLength);
    QFETCH(QString, how);
    QFETCH(bool, elided);
    QFETCH(QString, kept);
    // The long folder sits inside the temporary folder, so the file's name and the message stay at
    // the end of the text.
    const QString folder = dir_->filePath(QString(folderLength, u'd'));
    QVERIFY(QDir().mkdir(folder));
    const QString path = test::WriteLogIn(folder, QStringLiteral("pass.kss"), test::MinuteFrames(2));
    const QString missing = folder + QStringLiteral("/missing.kss");
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose(how == QStringLiteral("a log missing") ? QStringList{path, missing} : QStringList{path});
    TriggerOpen(*window);
    QString report = path + QStringLiteral(": 2 telemetry frames decoded, 2 timestamp records, 1 pieces ignored");
    QString message = path;
    if (how == QStringLiteral("a log missing")) {
      report = missing + QStringLiteral(": could not be read: ") + Reason(ENOENT) + u'\n' + report;
      message = path + QStringLiteral(" (1 of 2 logs read; hover for details)");
    }
    if (how.endsWith(QStringLiteral("export"))) {
      // chopped(4) drops ".kss"; the TLM export is expected beside the log, with the same stem.
      const QString tlm = path.chopped(4) + QStringLiteral(".tlm");
      // A folder in the export's place makes the write fail with EISDIR, whose reason text ends
      // the message.
      if (how == QStringLiteral("failed export")) QVERIFY(QDir().mkdir(tlm));
      test::Trigger(*window, object_names::kWriteTlmAction);
      message = how == QStringLiteral("export") ? tlm + QStringLiteral(" has been written")
                                                : tlm + QStringLiteral(" has not been written: ") + Reason(EISDIR);
    }

    auto* status = qobject_cast<tavin1::StatusLineEdit*>(test::StatusLineBox(*window));
    QVERIFY(status != nullptr);
    QCOMPARE(status->text(), message);
    QCOMPARE(status->toolTip(), message + u'\n' + report);
    const QString shown = status->ShownText();
    // ShownText is what the box draws, and it must fit the box's width in the box's font.
    QVERIFY(status->fontMetrics().horizontalAdvance(shown) <= status->width());
    QVERIFY2(shown.endsWith(kept), qPrintable(shown));
    if (!elided) {
      QCOMPARE(shown, message);
      return;
    }
    // U+2026, the horizontal ellipsis, marks where characters were left out, while the first five
    // characters of the message stay.
    QVERIFY(shown.contains(QChar(0x2026)));
    QCOMPARE(shown.left(5), message.left(5));
  }

  // Logs that gave nothing are counted in the line itself, not only in the
  // tool tip: a short load must not pass for the whole selection.
  void statusLineCountsLogsNotRead_data() {
    // "log" writes two frames, "1100 frames" overfills the store, "empty" is a zero-byte file,
    // "folder" and "pipe" make a directory and a FIFO under a log's name, and "missing" creates
    // nothing.
    QTest::addColumn<QStringList>("kinds");  // read in this order; the last one names the line
    QTest::addColumn<QString>("note");
    QTest::newRow("all read") << QStringList{"log", "log"} << "";
    QTest::newRow("one of three missing") << QStringList{"log", "missing", "log"}
                                          << " (2 of 3 logs read; hover for details)";
    QTest::newRow("a named pipe") << QStringList{"pipe", "log"} << " (1 of 2 logs read; hover for details)";
    QTest::newRow("a folder") << QStringList{"folder", "log"} << " (1 of 2 logs read; hover for details)";
    QTest::newRow("the only log missing") << QStringList{"missing"} << " (0 of 1 log read; hover for details)";
    QTest::newRow("a log without telemetry") << QStringList{"empty", "log"}
                                             << " (no telemetry frames in 1 of 2 logs; hover for details)";
    QTest::newRow("missing and without telemetry")
        << QStringList{"missing", "empty", "log"}
        << " (2 of 3 logs read, no telemetry frames in 1; hover for details)";
    QTest::newRow("a full store and a log missing")
        << QStringList{"missing", "1100 frames"}
        << " (1000 frames shown, 100 more not stored; 1 of 2 logs read; hover for details)";
  }

  void statusLineCountsLogsNotRead() {
    QFETCH(QStringList, kinds);
    QFETCH(QString, note);
    QStringList paths;
    for (const QString& kind : kinds) {
      // Names are "index-lastword.kss", such as "2-log.kss", or "1-frames.kss" for "1100 frames".
      // The leading index makes the sorted read order the row's order, up to ten kinds.
      const QString path = dir_->filePath(QStringLiteral("%1-%2.kss").arg(paths.size()).arg(kind.section(u' ', -1)));
      if (kind == QStringLiteral("log")) WriteLog(QFileInfo(path).fileName(), test::MinuteFrames(2));
      if (kind == QStringLiteral("1100 frames")) WriteLog(QFileInfo(path).fileName(), test::MinuteFrames(1100));
      if (kind == QStringLiteral("empty")) QVERIFY(test::WriteBytes(path, {}));
      if (kind == QStringLiteral("folder")) QVERIFY(QDir().mkdir(path));
      // mkfifo with mode 0600 returns 0 when the FIFO was made.
      if (kind == QStringLiteral("pipe")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
      paths.append(path);
    }
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose(paths);
    TriggerOpen(*window);
    // The note follows the last log's name; it is empty when every log was read and had frames.
    QCOMPARE(StatusLine(*window), paths.last() + note);
    QCOMPARE(StatusToolTip(*window).section(u'\n', 0, 0), paths.last() + note);
    // One newline per log: the message line plus one report line for each of the kinds.size()
    // logs.
    QCOMPARE(StatusToolTip(*window).count(u'\n'), kinds.size());
  }

  void dragEnter_data() {
    QTest::addColumn<QStringList>("names");  // "http:" marks a remote file
    QTest::addColumn<bool>("accepted");
    QTest::newRow("logs") << QStringList{"a.kss", "b.kss"} << true;
    QTest::newRow("extension in capitals") << QStringList{"PASS.KSS"} << true;
    QTest::newRow("a log among other files") << QStringList{"notes.txt", "a.kss"} << true;
    QTest::newRow("no log") << QStringList{"notes.txt", "pass.kss.txt"} << false;
    QTest::newRow("remote log") << QStringList{"http:a.kss"} << false;
  }

  void dragEnter() {
    QFETCH(QStringList, names);
    QFETCH(bool, accepted);
    QList<QUrl> urls;
    for (const QString& name : names) {
      // A "http:" name becomes a remote URL. Any other name becomes a local file URL in the
      // temporary folder, which need not exist because only the enter is sent.
      urls.append(name.startsWith(QStringLiteral("http:")) ? QUrl(QStringLiteral("http://example.org/") + name.mid(5))
                                                           : QUrl::fromLocalFile(dir_->filePath(name)));
    }
    auto window = NewWindow();
    const auto data = UrlData(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    // By the rows, the enter is taken when at least one local URL ends in ".kss" in any letter
    // case, whatever else is dragged with it. "pass.kss.txt" and a remote log are refused.
    QCOMPARE(enter.isAccepted(), accepted);
  }

  void dropLoadsAsSelection() {
    const QString c = WriteLog(QStringLiteral("c.kss"), FramesOfDay("2018-03-07", 1));
    const QString a = WriteLog(QStringLiteral("a.kss"), FramesOfDay("2018-03-05", 2));
    const QString b = WriteLog(QStringLiteral("b.kss"), FramesOfDay("2018-03-06", 3));
    const QString notes = dir_->filePath(QStringLiteral("notes.txt"));
    // A real one-byte file that is not a log, dropped among the logs and expected to be left out
    // of the selection.
    QVERIFY(test::WriteBytes(notes, {'x'}));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    // An earlier selection is replaced by the drop.
    user.WillChoose({a});
    TriggerOpen(*window);

    const auto data =
        UrlData({QUrl::fromLocalFile(c), QUrl::fromLocalFile(notes), QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // Enter first, as Qt does: the drop goes to the widget that took the enter.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    QVERIFY(drop.isAccepted());

    // QTRY_COMPARE runs the event loop until the selection matches: notes.txt is gone and the logs
    // are sorted a, b, c.
    QTRY_COMPARE(window->Selection().Items(), QStringList({a, b, c}));
    QTRY_COMPARE(FrameCounter(*window), QStringLiteral("#1 / 6"));
    QCOMPARE(ReceiveTimeOfSlot(*window, 1), QStringLiteral("2018-03-05 15:10:56"));
    QCOMPARE(ReceiveTimeOfSlot(*window, 6), QStringLiteral("2018-03-07 15:10:56"));
    QCOMPARE(window->CurrentInputFile(), c);
    QCOMPARE(StatusLine(*window), c);
    QCOMPARE(user.Dialogs(), 1);  // no dialog for a drop

    // A later cancelled dialog loads the dropped selection again.
    user.WillCancel();
    // The cancel reads the dropped logs again, not the earlier a-only selection.
    TriggerOpen(*window);
    QCOMPARE(window->Selection().Items(), QStringList({a, b, c}));
    QCOMPARE(window->Session().Store().RecordCount(), 6);
  }

  void systemFileDialog() {
    const QString path = WriteLog(QStringLiteral("pass.kss"), test::MinuteFrames(1));
    // A real QFileDialog with no parent, answered by AnswerModal's handler rather than by a
    // ScriptedUser.
    const ChooseLogFiles choose = SystemLogFileDialog(nullptr);

    QStringList filters;
    QString preselected;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // The handler notes the dialog's filters, its preselected filter and its mode, then rejects
    // it, so choose() must return nullopt.
    auto answer = AnswerModal<QFileDialog>([&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      preselected = dialog->selectedNameFilter();
      mode = dialog->fileMode();
      dialog->reject();
    });
    QCOMPARE(choose(), std::nullopt);
    QCOMPARE(filters, QStringList({"Log Files (*.kss)", "Text Files (*.txt)", "All Files (*)"}));
    QCOMPARE(preselected, QStringLiteral("Log Files (*.kss)"));
    // ExistingFiles lets the user pick several files that already exist, not type new names.
    QCOMPARE(mode, QFileDialog::ExistingFiles);

    answer = AnswerModal<QFileDialog>([&](QFileDialog* dialog) {
      // Typed, as a person would: the dialog may not have listed its folder yet.
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
      QMetaObject::invokeMethod(dialog, "accept");  // as the Open button does
    });
    // Accepting gives back the typed path as a one-element list.
    QCOMPARE(choose(), std::optional<QStringList>(QStringList{path}));
  }

  void systemMessageBoxForTooManyFiles() {
    auto window = NewWindow();
    // The file dialog is replaced by one that returns a too-long choice, so the only modal left is
    // the real message box.
    window->SetFileDialog([this] { return std::optional<QStringList>(PathsWithDialogText(12, 3000)); });
    QString text;
    QString title;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    auto answer = AnswerModal<QMessageBox>([&](QMessageBox* box) {
      text = box->text();
      title = box->windowTitle();
      buttons = box->standardButtons();
      icon = box->icon();
      // Clicking Ok closes the box, which lets TriggerOpen return.
      box->button(QMessageBox::Ok)->click();
    });
    TriggerOpen(*window);
    QCOMPARE(text, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
    QCOMPARE(title, QGuiApplication::applicationDisplayName());
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // A single Ok button and the information icon.
    QCOMPARE(icon, QMessageBox::Information);
  }

  void hostileInputs() {
    const QString empty = dir_->filePath(QStringLiteral("empty.kss"));
    QVERIFY(test::WriteBytes(empty, {}));
    const QString folder = dir_->filePath(QStringLiteral("folder.kss"));
    QVERIFY(QDir().mkdir(folder));
    const QString missing = dir_->filePath(QStringLiteral("missing.kss"));
    // Nobody writes to it: opening it for reading would wait for ever.
    const QString pipe = dir_->filePath(QStringLiteral("fifo.kss"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A real log whose name holds quotes, shell command syntax, a percent placeholder and
    // non-ASCII UTF-8 bytes. Its bytes are saved so the end of the test can show it was not
    // written over.
    const QString odd = WriteLog(QString::fromUtf8("pass 1 \"q\" 'q' $(touch pwned) %1 \xC3\xA4\xE2\x82\xAC.kss"),
                                 test::MinuteFrames(2));
    const QByteArray oddBytes = test::ReadBytes(odd);

    auto window = NewWindow();
    test::ScriptedUser user(*window);
    // Five inputs in no sorted order; only odd is a readable log with frames.
    user.WillChoose({odd, pipe, missing, folder, empty});
    TriggerOpen(*window);

    // Sorted by name: empty, fifo, folder, missing, then the "pass" log.
    QCOMPARE(window->Selection().Items(), QStringList({empty, pipe, folder, missing, odd}));
    QCOMPARE(window->CurrentInputFile(), odd);
    // Only odd's 2 frames are stored. 2 of 5 logs were read, the empty file and odd, and 1 of
    // those two had no telemetry frames.
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 2"));
    const QString note = QStringLiteral(" (2 of 5 logs read, no telemetry frames in 1; hover for details)");
    QCOMPARE(StatusLine(*window), odd + note);
    // Report lines follow the read order, and the pipe is reported as a named pipe; the test does
    // not hang on it.
    QCOMPARE(StatusToolTip(*window),
             QStringList({odd + note, empty + QStringLiteral(": 0 telemetry frames decoded, 0 timestamp records, 0 pieces ignored"),
                          pipe + QStringLiteral(": could not be read: Is a named pipe, not a log file"),
                          folder + QStringLiteral(": could not be read: ") + Reason(EISDIR),
                          missing + QStringLiteral(": could not be read: ") + Reason(ENOENT),
                          odd + QStringLiteral(": 2 telemetry frames decoded, 2 timestamp records, 1 pieces ignored")})
                 .join(u'\n'));

    // Every file the window can write, next to that name; the picture folder
    // is the log's folder.
    qputenv("PATH", QFile::encodeName(dir_->filePath(QStringLiteral("no-programs-here"))));
    // PATH now names a folder that does not exist, so no program can be found through it;
    // cleanup() restores it. Each export writes its file beside the odd log, under the same name.
    for (const char* action : {"WriteCSVFile", "WriteTLMFile", "MnuWriteHexFile"}) {
      window->findChild<QAction*>(QString::fromLatin1(action))->trigger();
      // The CSV message also gives the number of frames written.
      const QString written = action == object_names::kWriteCsvAction ? QStringLiteral(" has been written (2 frames)")
                                                                      : QStringLiteral(" has been written");
      QVERIFY2(StatusLine(*window).endsWith(written), qPrintable(StatusLine(*window)));
    }
    // The screenshot is saved as a .bmp beside the log, under the log's stem.
    window->findChild<QPushButton*>(object_names::kScreenshotButton)->click();
    const QString stem = odd.chopped(4);
    QCOMPARE(StatusLine(*window),
             dir_->filePath(QString::fromUtf8("pass 1 \"q\" 'q' $(touch pwned) %1 \xC3\xA4\xE2\x82\xAC.bmp")) +
                 QStringLiteral(" saved"));
    QCOMPARE(user.Messages().size(), 1);  // the converter is not there

    // The folder must hold exactly the three other inputs, plus the log and its four outputs under
    // the odd stem. Any extra entry, such as a file made from part of the name, fails the
    // comparison.
    QStringList expected = {QStringLiteral("empty.kss"), QStringLiteral("fifo.kss"), QStringLiteral("folder.kss")};
    for (const char* extension : {".kss", ".csv", ".tlm", ".hex", ".bmp"}) {
      expected.append(QFileInfo(stem + QString::fromLatin1(extension)).fileName());
    }
    expected.sort();
    // System: the FIFO is listed too.
    const auto everything = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    // Both lists are sorted by name, so only the set of entries matters.
    QCOMPARE(QDir(dir_->path()).entryList(everything, QDir::Name), expected);
    // The odd log and the empty file are the same, byte for byte, as before.
    QCOMPARE(test::ReadBytes(odd), oddBytes);
    QCOMPARE(test::ReadBytes(empty), QByteArray());
  }

  // A name may hold any byte but '/' and NUL: a newline must not fake a line
  // of the load report, nor an escape sequence reach the status line raw.
  void controlCharactersInNamesAreWrittenOut() {
    // A name holding a newline, a tab and the escape character, shaped to look like a line of the
    // load report.
    const QString log = WriteLog(QStringLiteral("pass\nfake.kss: 999 telemetry frames decoded\t\x1b.kss"),
                                 test::MinuteFrames(1));
    // The name as it must be shown, with each control character written as a backslash escape.
    const QString shown = dir_->filePath(QStringLiteral("pass\\nfake.kss: 999 telemetry frames decoded\\t\\x1B.kss"));
    auto window = NewWindow();
    test::ScriptedUser user(*window);
    user.WillChoose({log});
    TriggerOpen(*window);

    // The window keeps the real name; only the text on screen is escaped.
    QCOMPARE(window->CurrentInputFile(), log);
    QCOMPARE(FrameCounter(*window), QStringLiteral("#1 / 1"));
    QCOMPARE(StatusLine(*window), shown);
    // The fake line stays inside the first report line, so the tool tip still has exactly two
    // lines.
    QCOMPARE(StatusToolTip(*window),
             shown + u'\n' + shown + QStringLiteral(": 1 telemetry frames decoded, 1 timestamp records, 1 pieces ignored"));
  }

  // Restores, after each test, the PATH saved in initTestCase, undoing the change made in
  // hostileInputs.
  void cleanup() { qputenv("PATH", path_); }
  // Saved once, before any test changes it.
  void initTestCase() { path_ = qgetenv("PATH"); }

 private:
  // PATH as it was when the test run started.
  QByteArray path_;
};

}  // namespace tavin1

QTEST_MAIN(tavin1::OpenCommandTest)
#include "tst_open_command.moc"
