#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>

#include "ui/window_layout.h"
#include "ui_test_support.h"

namespace tavin1 {

// Run with the screens of small_screens.json (see CMakeLists.txt): the
// window on each of them, placed and scaled.
class WindowScreenTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;

 private slots:
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }

  void placedAndScaled_data() {
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<double>("scale");         // of the geometry, with the font
    QTest::addColumn<bool>("scrollsDown");     // the inner area is taller than the room
    QTest::addColumn<bool>("scrollsAcross");
    QTest::newRow("1920x1080 at 100 %") << "1920x1080 at 100 %" << 1.0 << false << false;
    QTest::newRow("1366x768 at 100 %") << "1366x768 at 100 %" << 1.0 << true << false;
    QTest::newRow("1280x1024 at 125 %") << "1280x1024 at 125 %" << 1.25 << true << false;
    QTest::newRow("1920x1080 at 150 %") << "1920x1080 at 150 %" << 1.5 << true << false;
    // Qt scales by the pixel ratio itself: the layout keeps its size.
    QTest::newRow("1920x1080 at 200 %") << "1920x1080 at 200 %" << 1.0 << true << false;
    QTest::newRow("1280x1024 at 125 % (Qt scaling)") << "1280x1024 at 125 % (Qt scaling)" << 1.0 << true << false;
    // Both: the layout grows with the font, Qt scales the result.
    QTest::newRow("2560x1600 at 125 %, fonts at 125 %") << "2560x1600 at 125 %, fonts at 125 %" << 1.25 << false
                                                         << false;
    QTest::newRow("640x480 at 100 %") << "640x480 at 100 %" << 1.0 << true << true;
  }

  void placedAndScaled() {
    QFETCH(QString, screenName);
    QFETCH(double, scale);
    QFETCH(bool, scrollsDown);
    QFETCH(bool, scrollsAcross);
    QScreen* target = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen->name() == screenName) target = screen;
    }
    QVERIFY2(target != nullptr, "the test runs with the screens of small_screens.json");

    auto window = test::NewWindowIn(dir_->path());
    window->setScreen(target);
    window->move(target->geometry().topLeft() + QPoint(10, 10));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->screen(), target);

    // Inside the screen's available area, menu bar included, and of a fixed size.
    const QRect available = target->availableGeometry();
    QVERIFY2(available.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                           .arg(window->frameGeometry().x())
                                                                           .arg(window->frameGeometry().y())
                                                                           .arg(window->frameGeometry().width())
                                                                           .arg(window->frameGeometry().height())));
    QVERIFY(window->menuBar()->mapToGlobal(QPoint(0, 0)).y() >= available.top());
    QCOMPARE(window->minimumSize(), window->maximumSize());

    // The inner area keeps the design's geometry, scaled with the font.
    QWidget* area = window->InnerArea();
    QCOMPARE(area->size(), ScaledRect(QRect(0, 0, 688, 831), scale).size());
    QCOMPARE(test::ChannelBox(*window, 0)->geometry(), ScaledRect(QRect(136, 24, 49, 19), scale));
    QCOMPARE(test::ChannelBox(*window, 50)->geometry(), ScaledRect(QRect(368, 136, 201, 19), scale));
    QCOMPARE(test::StatusLineBox(*window)->geometry(), ScaledRect(TwipsRect(720, 12000, 6735, 285), scale));

    // What does not fit scrolls, and every part of the area can be reached.
    QScrollArea* scroller = window->InnerAreaScroller();
    QScrollBar* down = scroller->verticalScrollBar();
    QScrollBar* across = scroller->horizontalScrollBar();
    QCOMPARE(down->maximum() > 0, scrollsDown);
    QCOMPARE(across->maximum() > 0, scrollsAcross);
    QCOMPARE(scroller->viewport()->height() + down->maximum(), area->height());
    QCOMPARE(scroller->viewport()->width() + across->maximum(), area->width());
    const QRect shown = scroller->viewport()->rect();
    for (QWidget* bottomRow : {static_cast<QWidget*>(test::StatusLineBox(*window)),
                               static_cast<QWidget*>(test::FrameScrollBar(*window)),
                               static_cast<QWidget*>(test::Control<QWidget>(*window, object_names::kScreenshotButton)),
                               test::Control<QWidget>(*window, object_names::kFrameCounter)}) {
      const QRect inArea(bottomRow->mapTo(area, QPoint(0, 0)), bottomRow->size());
      scroller->ensureVisible(inArea.center().x(), inArea.center().y(), inArea.width() / 2 + 1,
                              inArea.height() / 2 + 1);
      const QRect inViewport(bottomRow->mapTo(scroller->viewport(), QPoint(0, 0)), bottomRow->size());
      QVERIFY2(shown.contains(inViewport), qPrintable(bottomRow->objectName()));
    }

    // Keys reach every part too (the bare keys step frames and channels).
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const int position = window->View().Scroll().Position();
    for (const auto& [bar, modifiers] : {std::pair{down, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                         std::pair{across, Qt::ControlModifier | Qt::ShiftModifier}}) {
      bar->setValue(0);
      for (int i = 0; i < 20; ++i) QTest::keyClick(window.get(), Qt::Key_PageDown, modifiers);
      QCOMPARE(bar->value(), bar->maximum());
      for (int i = 0; i < 20; ++i) QTest::keyClick(window.get(), Qt::Key_PageUp, modifiers);
      QCOMPARE(bar->value(), 0);
    }
    QCOMPARE(window->View().Scroll().Position(), position);

    // Every value box holds a line of its font, and a box stacked under
    // another leaves that one's line of text uncovered.
    std::map<std::pair<QWidget*, int>, std::vector<int>> columns;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      ValueBox* box = test::ChannelBox(*window, channel);
      QVERIFY(box->height() >= box->fontMetrics().height());
      columns[{box->parentWidget(), box->x()}].push_back(box->y());
    }
    const int line = test::ChannelBox(*window, 0)->fontMetrics().height();
    for (auto& [column, tops] : columns) {
      std::sort(tops.begin(), tops.end());
      for (std::size_t i = 1; i < tops.size(); ++i) QVERIFY(tops[i] - tops[i - 1] >= line);
    }

    // Stacked boxes stay apart: on the picture, between the text of a box
    // and that of the box under it runs an edge, whatever the scale.
    const QImage picture = area->grab().toImage();
    const double ratio = picture.devicePixelRatio();
    for (const auto& [upper, lower] : {std::pair{0, 3}, std::pair{3, 6}, std::pair{65, 51}, std::pair{39, 34}}) {
      const QRect top(test::ChannelBox(*window, upper)->mapTo(area, QPoint(0, 0)),
                      test::ChannelBox(*window, upper)->size());
      const QRect bottom(test::ChannelBox(*window, lower)->mapTo(area, QPoint(0, 0)),
                         test::ChannelBox(*window, lower)->size());
      // Right of the text, where the box is otherwise white.
      const int x = static_cast<int>((top.right() - 3) * ratio);
      const QColor edgeColour = test::ChannelBox(*window, lower)->palette().color(QPalette::Mid);
      bool edge = false;
      for (int y = static_cast<int>(bottom.top() * ratio); y < static_cast<int>(std::ceil((bottom.top() + 1) * ratio));
           ++y) {
        edge = edge || QColor(picture.pixel(x, y)).rgb() == edgeColour.rgb();
      }
      QVERIFY2(edge, qPrintable(QStringLiteral("between boxes %1 and %2").arg(upper).arg(lower)));
    }
  }
};

}  // namespace tavin1

QTEST_MAIN(tavin1::WindowScreenTest)
#include "tst_window_screen.moc"
