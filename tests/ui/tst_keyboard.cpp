// The window driven from the keyboard: frame and channel keys wherever the
// focus is, the menu shortcuts and mnemonics, and the "Go to frame" field.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/channel_chart_model.h"
#include "ui/go_to_frame.h"
#include "ui/keyboard_navigation.h"
#include "ui/live_connect_dialog.h"
#include "ui/qt_charts_channel_chart.h"
#include "ui_test_support.h"

namespace tavin1 {
namespace {

// Every test loads this many frames, so the expected counter reads "#n / 300" and the page step
// worked out by KeyboardNavigation::PageStep is 30.
constexpr int kFrames = 300;

// Gives the receive time the window should show for a frame numbered from 1. Each frame is 60
// after the one before it, so frame 1 passes the base value unchanged and frame 3 passes the base
// plus 120. ExpectFrame compares this text with what the window shows.
QString ReceiveTimeOf(int frame) {
  return QString::fromStdString(FormatReceiveTime(1520262656 + 60 * (frame - 1)));
}

// The menu key is turned into a context menu event by the desktop's
// platform plugin, which the offscreen one is not; it is sent as that.
void PressKey(QWidget* target, int key, int modifiers) {
  // Every key other than the menu key is an ordinary key click carrying the given modifiers.
  if (key != Qt::Key_Menu) {
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    return;
  }
  // The event is centred on the widget and carries both its local and its global position, as a
  // menu opened from the keyboard would.
  const QPoint at = target->rect().center();
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &menuKey);
}

}  // namespace

// Qt Test runs each private slot as a test. init and cleanup run around each one, and a slot
// ending in _data supplies the rows for the slot of the same name.
class KeyboardTest : public QObject {
  Q_OBJECT

 private:
  // A shown, active window holding kFrames frames, on frame `frame`.
  void Open(int frame) {
    // The order of the steps matters. The scripted user is built on the window. The window is
    // shown and made active before anything is loaded, so that keys and shortcuts reach an active
    // window. The frame is chosen only after LoadLogs, because until then there are no frames to
    // move to.
    window_ = test::NewWindowIn(dir_->path());
    user_ = std::make_unique<test::ScriptedUser>(*window_);
    log_ = test::WriteLogIn(dir_->path(), QStringLiteral("pass.kss"), test::MinuteFrames(kFrames));
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window_->LoadLogs({log_});
    window_->View().MoveTo(frame);
  }

  // Turns the focus names used in the data rows into widgets: the value box is channel 47's and
  // the option button is channel 3's. Any other name gives nullptr, and the callers use the result
  // without checking it, so every row must use one of these four names.
  QWidget* FocusTarget(const QString& where) {
    if (where == "scroll bar") return test::FrameScrollBar(*window_);
    if (where == "value box") return test::ChannelBox(*window_, 47);
    if (where == "option button") return test::ChannelOption(*window_, 3);
    if (where == "chart") return &window_->Chart();
    return nullptr;
  }

  // Checks that four views agree on the frame. Example for frame 5: the counter reads "#5 / 300",
  // the scroll bar is at 5 (it counts from 1), the receive time matches ReceiveTimeOf(5), and the
  // chart marker is on row 4 (it counts from 0).
  void ExpectFrame(int frame) {
    QCOMPARE(test::FrameCounter(*window_), QStringLiteral("#%1 / %2").arg(frame).arg(kFrames));
    QCOMPARE(test::FrameScrollBar(*window_)->value(), frame);
    QCOMPARE(test::ReceiveTime(*window_), ReceiveTimeOf(frame));
    QCOMPARE(window_->Chart().MarkerRow(), frame - 1);
  }

  // init replaces this for every test, so the logs and exports of one test never reach the next.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<test::ScriptedUser> user_;
  QString log_;

 private slots:
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }
  // The scripted user was built on *window_, so it is destroyed first. dir_ is left alone here and
  // replaced by the next init.
  void cleanup() {
    user_.reset();
    window_.reset();
  }

  // Tries each of the six frame keys with the focus in each of the four widgets, 24 rows in all,
  // then adds the clamping cases. With a page step of 30, frame 5 goes to 35 and frame 100 goes
  // back to 70.
  void frameKeys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("frame");

    for (const char* where : {"scroll bar", "value box", "option button", "chart"}) {
      const QString focus = QString::fromLatin1(where);
      // Names each row "<focus>: <what>" through addRow's printf-style format, so the four copies
      // of each key stay apart.
      const auto row = [where](const char* what) -> QTestData& { return QTest::addRow("%s: %s", where, what); };
      row("Right, one on") << focus << 5 << int(Qt::Key_Right) << 6;
      row("Left, one back") << focus << 5 << int(Qt::Key_Left) << 4;
      row("Page Down, a tenth on") << focus << 5 << int(Qt::Key_PageDown) << 35;
      row("Page Up, a tenth back") << focus << 100 << int(Qt::Key_PageUp) << 70;
      row("Home") << focus << 150 << int(Qt::Key_Home) << 1;
      row("End") << focus << 150 << int(Qt::Key_End) << kFrames;
    }
    // A move never leaves 1..kFrames. Page Up from 10 would give -20 and stops at 1; Page Down
    // from 290 would give 320 and stops at 300.
    QTest::newRow("Left on the first frame stays") << QStringLiteral("scroll bar") << 1 << int(Qt::Key_Left) << 1;
    QTest::newRow("Right on the last frame stays") << QStringLiteral("scroll bar") << kFrames << int(Qt::Key_Right) << kFrames;
    QTest::newRow("Page Up near the start stops at 1") << QStringLiteral("scroll bar") << 10 << int(Qt::Key_PageUp) << 1;
    QTest::newRow("Page Down near the end stops at the last")
        << QStringLiteral("value box") << 290 << int(Qt::Key_PageDown) << kFrames;
  }

  void frameKeys() {
    QFETCH(QString, focus);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, frame);

    Open(start);
    QWidget* target = FocusTarget(focus);
    // The focus is set as a click would set it and then confirmed, so a failure further down
    // points at the key and not at the focus. The key goes straight to the focused widget.
    target->setFocus(Qt::MouseFocusReason);
    QVERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key));
    ExpectFrame(frame);
    // Channel 32 is the one selected after Open in every test of this class.
    QCOMPARE(window_->View().SelectedChannel(), 32);  // the frame keys leave the channel alone
  }

  // The step is a tenth of the frame count, rounded, and never less than 1. So 0 gives 1, 7 gives
  // 1, 15 gives 2 (1.5 rounds up), 300 gives 30 and 1000 gives 100.
  void pageStep_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("step");
    QTest::newRow("none") << 0 << 1;
    QTest::newRow("7 frames") << 7 << 1;
    QTest::newRow("15 frames round to 2") << 15 << 2;
    QTest::newRow("300 frames") << 300 << 30;
    QTest::newRow("1000 frames") << 1000 << 100;
  }

  // Calls the static function directly; no window is opened.
  void pageStep() {
    QFETCH(int, frames);
    QFETCH(int, step);
    QCOMPARE(KeyboardNavigation::PageStep(frames), step);
  }

  // Up and Down step through the channels in grid order, not in number order: Down from 32 gives
  // 35, and Down from 45 gives 47. The order wraps around, with 42 last and 0 first, matching
  // gridOrderHoldsEveryChannelOnce.
  void channelKeys_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("channel");

    const int none = Qt::NoModifier;
    QTest::newRow("Down from Battery Volt to the next row") << 32 << int(Qt::Key_Down) << none << 35;
    QTest::newRow("Up from Battery Volt to the row above") << 32 << int(Qt::Key_Up) << none << 33;
    QTest::newRow("along a row") << 45 << int(Qt::Key_Down) << none << 47;
    QTest::newRow("OBC into EPS / UHF") << 20 << int(Qt::Key_Down) << none << 21;
    QTest::newRow("EPS / UHF into ADCS") << 44 << int(Qt::Key_Down) << none << 45;
    QTest::newRow("last ADCS channel to the hidden ones") << 50 << int(Qt::Key_Down) << none << 38;
    QTest::newRow("the last one round to the first") << 42 << int(Qt::Key_Down) << none << 0;
    QTest::newRow("the first one back round to the last") << 0 << int(Qt::Key_Up) << none << 42;
  }

  void channelKeys() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, channel);

    // The keys are sent to the scroll bar, whose own Up and Down handling would move the frame.
    // ExpectFrame(7) at the end shows that the keys stepped the channel instead.
    Open(7);
    window_->View().SelectChannel(start);
    QWidget* scroll = test::FrameScrollBar(*window_);
    scroll->setFocus();
    QTest::keyClick(scroll, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(window_->View().SelectedChannel(), channel);
    // Exactly one option button is checked, and it is the new channel's.
    for (int other = 0; other < kChannelCount; ++other) {
      QCOMPARE(test::ChannelOption(*window_, other)->isChecked(), other == channel);
    }
    // The selected channel's value box is marked with this pale yellow background.
    QCOMPARE(test::ChannelBox(*window_, channel)->background(), QColor(255, 255, 192));
    // The chart model and the chart caption both follow the new selection.
    QCOMPARE(window_->ChartModel().Channel(), channel);
    QCOMPARE(test::ChartCaption(*window_), window_->View().ChartCaption());
    ExpectFrame(7);  // the channel keys leave the frame alone
  }

  // Tab moves the focus as in any window; Up and Down step the channels.
  void tabMovesTheFocus_data() {
    // Shift+Tab arrives as Key_Backtab with Shift held, so that is what the row sends.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab from the scroll bar") << QStringLiteral("scroll bar") << int(Qt::Key_Tab) << int(Qt::NoModifier);
    QTest::newRow("Shift+Tab from the scroll bar")
        << QStringLiteral("scroll bar") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    QTest::newRow("Tab from the chart") << QStringLiteral("chart") << int(Qt::Key_Tab) << int(Qt::NoModifier);
    QTest::newRow("Tab from an option button")
        << QStringLiteral("option button") << int(Qt::Key_Tab) << int(Qt::NoModifier);
  }

  // Only checks that the focus left the starting widget for another widget of the same window, not
  // which one. The frame and the channel must stay as they were.
  void tabMovesTheFocus() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Open(7);
    QWidget* from = FocusTarget(focus);
    from->setFocus(Qt::OtherFocusReason);
    QVERIFY(from->hasFocus());
    QTest::keyClick(from, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(QApplication::focusWidget() != nullptr);
    QVERIFY(QApplication::focusWidget() != from);
    QCOMPARE(QApplication::focusWidget()->window(), window_.get());
    QCOMPARE(window_->View().SelectedChannel(), 32);
    ExpectFrame(7);
  }

  // After sorting, the order must equal 0..kChannelCount-1, so every channel appears exactly once.
  // The first and last entries are the ends that channelKeys wraps between.
  void gridOrderHoldsEveryChannelOnce() {
    std::vector<int> order(ChannelsInGridOrder().begin(), ChannelsInGridOrder().end());
    QCOMPARE(order.front(), 0);
    QCOMPARE(order.back(), 42);
    std::sort(order.begin(), order.end());
    for (int channel = 0; channel < kChannelCount; ++channel) QCOMPARE(order[std::size_t(channel)], channel);
  }

  // Each row pairs a key sequence with the object name of the action it should trigger.
  void menuShortcuts_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("action");

    QTest::newRow("Ctrl+O Open Kissfile") << QKeySequence(Qt::CTRL | Qt::Key_O) << object_names::kOpenAction;
    QTest::newRow("Ctrl+S Write CSV File") << QKeySequence(Qt::CTRL | Qt::Key_S) << object_names::kWriteCsvAction;
    QTest::newRow("Ctrl+Q Exit") << QKeySequence(Qt::CTRL | Qt::Key_Q) << object_names::kExitAction;
    QTest::newRow("F1 Info") << QKeySequence(Qt::Key_F1) << object_names::kInfoAction;
  }

  void menuShortcuts() {
    QFETCH(QKeySequence, keys);
    QFETCH(QString, action);

    // WillCancel lets the Open dialog come back cancelled instead of waiting for input.
    Open(3);
    user_->WillCancel();
    QSignalSpy triggered(test::Control<QAction>(*window_, action), &QAction::triggered);
    // The shortcut is sent to channel 10's value box, so the test proves the shortcut works while
    // focus sits on a child control.
    QWidget* box = test::ChannelBox(*window_, 10);
    box->setFocus();
    QTest::keySequence(box, keys);
    QCOMPARE(triggered.count(), 1);

    // The Exit row checks only that its action was triggered once.
    if (action == object_names::kOpenAction) QCOMPARE(user_->Dialogs(), 1);
    if (action == object_names::kWriteCsvAction) {
      // The CSV file takes the log's base name in the same folder, and the message counts all 300
      // frames.
      QCOMPARE(test::StatusLine(*window_), dir_->path() + QStringLiteral("/pass.csv has been written (300 frames)"));
    }
    if (action == object_names::kInfoAction) QVERIFY(window_->Info() != nullptr && window_->Info()->isVisible());
  }

  void menuMnemonics_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Alt+F File") << int(Qt::Key_F) << int(Qt::AltModifier) << object_names::kFileMenu;
    QTest::newRow("Alt+T TLM File") << int(Qt::Key_T) << int(Qt::AltModifier) << object_names::kExportMenu;
    // F10 with no modifier opens the first menu, which is File.
    QTest::newRow("F10 the first menu") << int(Qt::Key_F10) << int(Qt::NoModifier) << object_names::kFileMenu;
  }

  void menuMnemonics() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);

    Open(1);
    QMenu* opened = test::Control<QMenu>(*window_, menu);
    // The key goes to the window. QTRY_VERIFY then keeps processing events until the menu shows,
    // and the menu is closed so that no popup outlives the test.
    QTest::keyClick(window_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(opened->isVisible());
    opened->close();
  }

  // Each item of the menus has its letter: the menu's Alt key, then the
  // item's letter, runs it.
  void menuItemMnemonics_data() {
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<int>("itemKey");
    QTest::addColumn<QString>("action");
    QTest::newRow("Alt+F O Open Kissfile") << int(Qt::Key_F) << int(Qt::Key_O) << object_names::kOpenAction;
    QTest::newRow("Alt+F X Exit") << int(Qt::Key_F) << int(Qt::Key_X) << object_names::kExitAction;
    QTest::newRow("Alt+T C Write CSV File") << int(Qt::Key_T) << int(Qt::Key_C) << object_names::kWriteCsvAction;
    QTest::newRow("Alt+T T Write TLM File") << int(Qt::Key_T) << int(Qt::Key_T) << object_names::kWriteTlmAction;
    QTest::newRow("Alt+T H Write HEX File") << int(Qt::Key_T) << int(Qt::Key_H) << object_names::kWriteHexAction;
    QTest::newRow("Alt+L C Connect to TNC") << int(Qt::Key_L) << int(Qt::Key_C) << object_names::kConnectAction;
    QTest::newRow("Alt+L D Disconnect") << int(Qt::Key_L) << int(Qt::Key_D) << object_names::kDisconnectAction;
  }

  void menuItemMnemonics() {
    QFETCH(int, menuKey);
    QFETCH(int, itemKey);
    QFETCH(QString, action);
    // Each action is made harmless first: Open is cancelled, Exit runs an empty program end
    // instead of quitting, and Connect gets a dialog that answers nothing.
    Open(1);
    user_->WillCancel();
    window_->SetProgramEnd([] {});
    window_->SetConnectDialog([](const LiveConnectChoice&) -> std::optional<LiveConnectChoice> { return std::nullopt; });
    QAction* item = test::Control<QAction>(*window_, action);
    // The letter is read from the item text, so it is checked even for items that are disabled.
    QCOMPARE(QKeySequence::mnemonic(item->text()), QKeySequence(Qt::ALT | Qt::Key(itemKey)));
    // Disconnect is there only while connected; its letter is checked above.
    if (!item->isEnabled()) return;
    QSignalSpy triggered(item, &QAction::triggered);
    QTest::keyClick(window_.get(), Qt::Key(menuKey), Qt::AltModifier);
    QMenu* menu = nullptr;
    // Alt plus the menu letter opens the menu as the active popup, and the item letter is then
    // typed into that popup.
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QTest::keyClick(menu, Qt::Key(itemKey));
    // QTRY_COMPARE waits, because the item may be triggered only after the popup has closed.
    QTRY_COMPARE(triggered.count(), 1);
  }

  // The context menu of the control in focus, from the keyboard; on the
  // chart also while it shows a closer look, where a right click zooms out.
  void contextMenuKeys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("firstItem");
    const QString save = QStringLiteral("Save chart as PNG/SVG\u2026");
    const QString copy = QStringLiteral("Copy value");
    QTest::newRow("Shift+F10 on the chart") << "chart" << false << int(Qt::Key_F10) << int(Qt::ShiftModifier) << save;
    QTest::newRow("Shift+F10 on a closer look") << "chart" << true << int(Qt::Key_F10) << int(Qt::ShiftModifier) << save;
    QTest::newRow("menu key on a closer look") << "chart" << true << int(Qt::Key_Menu) << int(Qt::NoModifier) << save;
    QTest::newRow("Shift+F10 on a value box") << "value box" << false << int(Qt::Key_F10) << int(Qt::ShiftModifier) << copy;
    QTest::newRow("menu key on a value box") << "value box" << false << int(Qt::Key_Menu) << int(Qt::NoModifier) << copy;
  }


  void contextMenuKeys() {
    QFETCH(QString, focus);
    QFETCH(bool, zoomed);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, firstItem);
    Open(5);
    // Shows rows 100 to 199 only.
    if (zoomed) window_->ChartModel().ZoomTo(100, 199);
    QWidget* target = FocusTarget(focus);
    target->setFocus(Qt::MouseFocusReason);
    // PressKey sends the menu key as a keyboard context-menu event, and Shift+F10 as a plain key
    // click.
    PressKey(target, key, modifiers);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QCOMPARE(menu->actions().constFirst()->text(), firstItem);
    menu->close();
    // The closer look is still on rows 100 to 199 after the menu has opened and closed.
    if (zoomed) QCOMPARE(window_->Chart().FirstRowShown(), 100);
  }

  void infoMnemonic() {
    Open(1);
    QTest::keyClick(window_.get(), Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(window_->Info() != nullptr && window_->Info()->isVisible());
  }

  // If the main window took these keys, End would move to frame 300 and Down would select channel
  // 35; both must stay unchanged.
  void keysStayOutOfOtherWindows() {
    // The Info window has the focus: its keys are its own.
    Open(5);
    window_->ShowInfo();
    QApplication::setActiveWindow(window_->Info());
    QVERIFY(QTest::qWaitForWindowActive(window_->Info()));
    QTest::keyClick(window_->Info(), Qt::Key_End);
    QTest::keyClick(window_->Info(), Qt::Key_Down);
    ExpectFrame(5);
    QCOMPARE(window_->View().SelectedChannel(), 32);
  }

  // A number is accepted after surrounding blanks and one leading '#' are stripped, with leading
  // zeros allowed, and only within 1..300. A number out of range is named in the error together
  // with the range, even one too large for an int. Anything else, including a negative, a decimal
  // or nothing at all, is quoted as not a frame number. After an error the frame stays at 5, where
  // Open left it.
  void goToFrame_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("error");

    QTest::newRow("a frame") << QStringLiteral("12") << 12 << QStringLiteral("");
    QTest::newRow("blanks and a # around it") << QStringLiteral(" #40 ") << 40 << QStringLiteral("");
    QTest::newRow("the last frame") << QStringLiteral("300") << 300 << QStringLiteral("");
    QTest::newRow("leading zeros") << QStringLiteral("007") << 7 << QStringLiteral("");
    QTest::newRow("zero") << QStringLiteral("0") << 5 << QStringLiteral("No frame 0: the frames are 1 to 300");
    QTest::newRow("past the last frame") << QStringLiteral("301") << 5 << QStringLiteral("No frame 301: the frames are 1 to 300");
    QTest::newRow("beyond any integer") << QStringLiteral("99999999999") << 5 << QStringLiteral("No frame 99999999999: the frames are 1 to 300");
    QTest::newRow("negative") << QStringLiteral("-5") << 5 << QStringLiteral("\"-5\" is not a frame number");
    QTest::newRow("a decimal") << QStringLiteral("1.5") << 5 << QStringLiteral("\"1.5\" is not a frame number");
    QTest::newRow("letters") << QStringLiteral("abc") << 5 << QStringLiteral("\"abc\" is not a frame number");
    QTest::newRow("nothing") << QStringLiteral("") << 5 << QStringLiteral("\"\" is not a frame number");
  }

  void goToFrame() {
    QFETCH(QString, typed);
    QFETCH(int, frame);
    QFETCH(QString, error);

    Open(5);
    test::FrameScrollBar(*window_)->setFocus();
    // Ctrl+G sent to the window shows the field and puts the focus in its number box.
    QTest::keySequence(window_.get(), QKeySequence(Qt::CTRL | Qt::Key_G));
    auto* field = test::Control<GoToFrameField>(*window_, object_names::kGoToFrame);
    auto* number = test::Control<QLineEdit>(*window_, object_names::kGoToFrameNumber);
    QVERIFY(field->isVisible());
    QVERIFY(number->hasFocus());
    QTest::keyClicks(number, typed);
    QTest::keyClick(number, Qt::Key_Return);

    ExpectFrame(frame);
    QCOMPARE(test::Control<QLabel>(*window_, object_names::kGoToFrameError)->text(), error);
    // A good number closes the field and gives the keys back to the scroll bar.
    QCOMPARE(field->isVisible(), !error.isEmpty());
    if (error.isEmpty()) QVERIFY(test::FrameScrollBar(*window_)->hasFocus());
  }

  // Home and End move the cursor inside the box instead of jumping frames: typing "29", then Home,
  // then "1" gives "129", and the frame stays at 5.
  void goToFrameFieldKeepsItsKeys() {
    // Editing keys edit the number; Escape closes the field, not the chart's look.
    Open(5);
    QTest::keySequence(window_.get(), QKeySequence(Qt::CTRL | Qt::Key_G));
    auto* number = test::Control<QLineEdit>(*window_, object_names::kGoToFrameNumber);
    QTest::keyClicks(number, QStringLiteral("29"));
    QTest::keyClick(number, Qt::Key_Home);
    QTest::keyClick(number, Qt::Key_1);
    QTest::keyClick(number, Qt::Key_End);
    QCOMPARE(number->text(), QStringLiteral("129"));
    ExpectFrame(5);
    // The zoom is set before Escape. FirstRowShown staying at 10 then shows that the field took
    // the Escape instead of the chart zooming out.
    window_->ChartModel().ZoomTo(10, 50);
    QTest::keyClick(number, Qt::Key_Escape);
    QVERIFY(!test::Control<QWidget>(*window_, object_names::kGoToFrame)->isVisible());
    QCOMPARE(window_->Chart().FirstRowShown(), 10);
    ExpectFrame(5);

    // Put away when the focus goes elsewhere, as a click does.
    QTest::keySequence(window_.get(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QVERIFY(test::Control<QWidget>(*window_, object_names::kGoToFrame)->isVisible());
    // Focus given to another widget as by a mouse click hides the field without any key being
    // pressed.
    test::ChannelBox(*window_, 3)->setFocus(Qt::MouseFocusReason);
    QVERIFY(!test::Control<QWidget>(*window_, object_names::kGoToFrame)->isVisible());
  }

  void escapeZoomsTheChartOut_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("scroll bar") << QStringLiteral("scroll bar");
    QTest::newRow("chart") << QStringLiteral("chart");
    QTest::newRow("value box") << QStringLiteral("value box");
  }

  // Escape zooms the chart back out to all rows 0..299 from any of the three widgets, and leaves
  // the frame at 5.
  void escapeZoomsTheChartOut() {
    QFETCH(QString, focus);
    Open(5);
    window_->ChartModel().ZoomTo(100, 199);
    QCOMPARE(window_->Chart().FirstRowShown(), 100);
    QWidget* target = FocusTarget(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(window_->Chart().FirstRowShown(), 0);
    QCOMPARE(window_->Chart().LastRowShown(), kFrames - 1);
    ExpectFrame(5);
  }

  void channelKeysKeepTheCloserLook() {
    Open(5);
    window_->ChartModel().ZoomTo(100, 199);
    // Down from channel 32 selects 35, and the zoomed rows 100 to 199 stay.
    QTest::keyClick(test::FrameScrollBar(*window_), Qt::Key_Down);
    QCOMPARE(window_->ChartModel().Channel(), 35);
    QCOMPARE(window_->Chart().FirstRowShown(), 100);
    QCOMPARE(window_->Chart().LastRowShown(), 199);
    // A new load shows all its frames.
    window_->LoadLogs({log_});
    QCOMPARE(window_->Chart().FirstRowShown(), 0);
    QCOMPARE(window_->Chart().LastRowShown(), kFrames - 1);
  }

  // status is a template whose %1 becomes the test folder. After a cancel the status line shows
  // the log's path instead of a written message.
  void saveChartFromItsMenu_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("status");
    QTest::newRow("a file chosen") << true << QStringLiteral("%1/chart.svg has been written");
    QTest::newRow("cancelled") << false << QStringLiteral("%1/pass.kss");
  }

  // The dialog offers "<log>-<channel>.png" in the picture folder (here the
  // program's folder), and the picture says what it shows.
  void saveChartFromItsMenu() {
    QFETCH(bool, chosen);
    QFETCH(QString, status);
    Open(5);
    window_->View().SelectChannel(25);
    QStringList proposed;
    const QString path = dir_->filePath(QStringLiteral("chart.svg"));
    window_->SetChartImageDialog([&](const QString& offered) -> std::optional<QString> {
      proposed.append(offered);
      if (!chosen) return std::nullopt;
      return path;
    });
    // The caller owns the returned menu, so it is held in a unique_ptr. Its first action is the
    // save item.
    std::unique_ptr<QMenu> menu(window_->Chart().NewContextMenu());
    menu->actions().at(0)->trigger();
    // The offered name is the log's base name plus the channel number, in the folder the test runs
    // in: "pass-25.png".
    QCOMPARE(proposed, QStringList{dir_->filePath(QStringLiteral("pass-25.png"))});
    QCOMPARE(QFile::exists(path), chosen);
    QCOMPARE(test::StatusLine(*window_), status.arg(dir_->path()));
    if (!chosen) return;
    const QByteArray svg = test::ReadBytes(path);
    // Channel 25's label appears in the SVG title together with the log name, and both also appear
    // as text elements of the picture.
    QVERIFY(svg.contains("<title>Board Temp (C) \xE2\x80\x93 pass.kss</title>"));
    QVERIFY(svg.contains(">Board Temp (C)<"));
    QVERIFY(svg.contains(">pass.kss<"));
  }

  void goToFrameWithNothingStored() {
    // With zero frames stored, any input, even "1", gives this message instead of a range error.
    QCOMPARE(std::get<QString>(ParseFrameNumber(QStringLiteral("1"), 0)), QStringLiteral("No frames are stored"));
  }
};

}  // namespace tavin1

// Creates the QApplication and runs every private slot. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tavin1::KeyboardTest)
#include "tst_keyboard.moc"
