// The value boxes as something to read and copy: whole texts, tool tips,
// Ctrl+C and the context menu.
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "app/value_details.h"
#include "ui_test_support.h"

namespace tavin1 {

// Every test builds its own window or box. init gives each test a fresh temporary folder for the
// window's files, so nothing written by one row is seen by the next.
class ValueBoxesTest : public QObject {
  Q_OBJECT

 private:
  // The window is shown and made active before the sample log is loaded, because the focus and
  // tool-tip tests need a visible, active window. A failed activation only warns, so the failure
  // surfaces in the test's own checks.
  std::unique_ptr<MainWindow> SampleWindow() {
    auto window = test::NewWindowIn(dir_->path());
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get())) qWarning("window not active");
    window->LoadLogs({QStringLiteral(TAVIN1_SAMPLE_LOG)});
    return window;
  }

  // The lines of the batch tool's CSV of the sample, CR LF kept.
  static QList<QByteArray> ExpectedCsvLines() {
    QList<QByteArray> lines;
    const QByteArray csv = test::ReadBytes(QStringLiteral(TAVIN1_EXPECTED_CSV));
    qsizetype start = 0;
    // Each piece is cut just after its CR LF and keeps it, so "h\r\nA\r\n" gives "h\r\n" and then
    // "A\r\n", after which indexOf returns -1 and the loop stops. Any bytes after the last CR LF
    // are dropped. Index 0 is the header line, so at(frame) in contextMenuCopies never returns the
    // header for frames 1 and 3.
    for (qsizetype end; (end = csv.indexOf("\r\n", start)) >= 0; start = end + 2) {
      lines.append(csv.mid(start, end + 2 - start));
    }
    return lines;
  }

  // init replaces this before each test. The folder held by the old pointer is deleted as the
  // QTemporaryDir is destroyed.
  std::unique_ptr<QTemporaryDir> dir_;

 private slots:
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }

  void sampleTextsShowWhole_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::newRow("Ctrl Status Reg") << 47 << QStringLiteral("&H1685E");
    QTest::newRow("Livelyhood Reg") << 49 << QStringLiteral("&H726C9819");
    QTest::newRow("Battery Volt") << 32 << QStringLiteral("7.51");
  }

  // Both the stored text and the shown text must equal the row's text, unelided. The shown font's
  // width of that text must fit the box less 3 pixels, the same margin longTextsFitOrElide checks.
  void sampleTextsShowWhole() {
    QFETCH(int, channel);
    QFETCH(QString, text);
    auto window = SampleWindow();
    ValueBox* box = test::ChannelBox(*window, channel);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->ShownText(), text);
    QVERIFY(QFontMetrics(box->ShownFont()).horizontalAdvance(text) <= box->width() - 3);
  }

  void longTextsFitOrElide_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("OBC Curr of 70554.02") << QStringLiteral("70554.02") << true;
    QTest::newRow("a Livelyhood Reg seen cut") << QStringLiteral("&H726C6F19") << true;
    QTest::newRow("the widest 32-bit hex") << QStringLiteral("&HFFFFFFFF") << true;
    QTest::newRow("the longest 32-bit number") << QStringLiteral("-2147483648") << true;
    QTest::newRow("a negative two-decimal value") << QStringLiteral("-276.19") << true;
    QTest::newRow("an unsigned 32-bit number") << QStringLiteral("4294967295") << true;
    QTest::newRow("far too long") << QStringLiteral("1234567890123456789012345") << false;
  }

  void longTextsFitOrElide() {
    // A box as the grid makes it: 49 pixels, the window's 8.25 point font.
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QWidget parent;
    QFont font;
    font.setPointSizeF(8.25);
    // The font is set on the parent, not the box, so the box inherits the 8.25 point size as it
    // would inside the window.
    parent.setFont(font);
    ValueBox box(&parent);
    box.resize(49, 19);
    box.setText(text);

    const QString shown = box.ShownText();
    // The box may shrink its font to fit, but never below kMinimumPointSize. The width check holds
    // for whatever font and text it settled on.
    QVERIFY(box.ShownFont().pointSizeF() >= ValueBox::kMinimumPointSize);
    QVERIFY(QFontMetrics(box.ShownFont()).horizontalAdvance(shown) <= box.width() - 3);
    QCOMPARE(box.text(), text);
    // Every row but the 25-digit one must fit whole at some allowed size. That row is too wide
    // even at the minimum size, so it must be cut with an ellipsis.
    if (whole) {
      QCOMPARE(shown, text);
    } else {
      // Cut in the middle: both ends stay, and the tip holds the whole text.
      QVERIFY(shown.contains(QChar(0x2026)));
      QCOMPARE(shown.front(), text.front());
      QCOMPARE(shown.back(), text.back());
      QCOMPARE(box.ToolTipText(), text);
    }
  }

  void toolTips_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("tip");
    QTest::newRow("hexadecimal") << 47 << QStringLiteral("Ctrl Status Reg\n&H1685E\nDecimal value: 92254");
    QTest::newRow("date") << 50 << QStringLiteral("Time\n05.03.2018 15:10:31\nDecimal value: 1520262631");
    QTest::newRow("plain integer") << 3 << QStringLiteral("OBC Temp\n21\nRaw integer: 21");
    QTest::newRow("OBC selector") << 4 << QStringLiteral("selected OBC\nOBC1\nRaw integer: 0");
    // Two decimals show a rounded text while the tip gives the stored value: 7.508727 is shown as
    // 7.51.
    QTest::newRow("two decimals") << 32 << QStringLiteral("Battery Volt\n7.51\nStored value: 7.508727");
  }

  // ToolTipText is checked directly first, then through a real ToolTip help event. QToolTip shows
  // its tip asynchronously, so QTRY_COMPARE polls until the tip appears.
  void toolTips() {
    QFETCH(int, channel);
    QFETCH(QString, tip);
    auto window = SampleWindow();
    ValueBox* box = test::ChannelBox(*window, channel);
    QCOMPARE(box->ToolTipText(), tip);
    // As the pointer rests on the box.
    QHelpEvent rest(QEvent::ToolTip, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &rest);
    QTRY_COMPARE(QToolTip::text(), tip);
  }

  // Clicking gives the box focus, which Ctrl+C needs. The clipboard is cleared first so the
  // compare cannot pass on an earlier copy.
  void copyValueWithCtrlC() {
    auto window = SampleWindow();
    ValueBox* box = test::ChannelBox(*window, 49);
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->hasFocus());
    QApplication::clipboard()->clear();
    QTest::keySequence(box, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("&H726C9819"));
  }

  void contextMenuCopies_data() {
    QTest::addColumn<int>("frame");
    QTest::newRow("first frame") << 1;
    QTest::newRow("third frame") << 3;
  }

  void contextMenuCopies() {
    QFETCH(int, frame);
    auto window = SampleWindow();
    window->View().MoveTo(frame);
    ValueBox* box = test::ChannelBox(*window, 8);
    // The test takes ownership of the returned menu and deletes it when the test ends.
    std::unique_ptr<QMenu> menu(box->NewContextMenu());
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("Copy value"));
    QCOMPARE(actions[1]->text(), QStringLiteral("Copy frame as CSV line"));

    actions[0]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), box->text());
    // The CSV-line action puts the same bytes on the clipboard twice: as text/csv data and as
    // Latin-1 plain text. Both are checked against the frame's line in the expected CSV.
    actions[1]->trigger();
    // The same bytes "Write CSV File" writes for the frame.
    const QByteArray expected = ExpectedCsvLines().at(frame);
    QCOMPARE(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/csv")), expected);
    QCOMPARE(QApplication::clipboard()->text(), QString::fromLatin1(expected));
  }

  // No log is loaded here. The CSV-line action exists but is disabled, and the tip falls back to
  // the channel name alone, with no value lines.
  void nothingToCopyWithoutAFrame() {
    auto window = test::NewWindowIn(dir_->path());
    ValueBox* box = test::ChannelBox(*window, 8);
    std::unique_ptr<QMenu> menu(box->NewContextMenu());
    QVERIFY(!menu->actions().at(1)->isEnabled());
    QCOMPARE(box->ToolTipText(), QStringLiteral("OBC Curr"));
  }
};

}  // namespace tavin1

QTEST_MAIN(tavin1::ValueBoxesTest)
#include "tst_value_boxes.moc"
