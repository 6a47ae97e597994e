// The window on a real X server under a real window manager (see
// under_window_manager.sh): the manager frames the window only after it is
// shown, with a title bar of its own making. The frame must end up on the
// screen and the window must still fit under it.

#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "ui_test_support.h"

namespace tavin1 {

class WindowUnderWmTest : public QObject {
  Q_OBJECT

 private slots:
  void framedWindowStaysOnTheScreen() {
    QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "runs on an X server");
    QTemporaryDir dir;
    auto window = test::NewWindowIn(dir.path());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The manager frames the window when it maps it.
    QTRY_VERIFY_WITH_TIMEOUT(window->frameGeometry() != window->geometry(), 10000);
    const QRect available = window->screen()->availableGeometry();
    const auto where = [&] {
      const QRect frame = window->frameGeometry();
      return QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
          .arg(frame.x())
          .arg(frame.y())
          .arg(frame.width())
          .arg(frame.height())
          .arg(available.width())
          .arg(available.height());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(available.contains(window->frameGeometry()), qPrintable(where()), 5000);
    // Settled: nothing moves it off again.
    QTest::qWait(300);
    QVERIFY2(available.contains(window->frameGeometry()), qPrintable(where()));
    QVERIFY(window->menuBar()->mapToGlobal(QPoint(0, 0)).y() > available.top());
  }
};

}  // namespace tavin1

QTEST_MAIN(tavin1::WindowUnderWmTest)
#include "tst_window_under_wm.moc"
