// Prints, for frames sent at 100 a second for 10 seconds by a stand-in TNC
// on another thread: the time from sending each frame to the window painting
// its counter with it (median, 95th percentile, worst), and the worst delay
// of a 10 ms timer in the window's event loop meanwhile (responsiveness).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ingest/kiss_recorder.h"
#include "locale/regional_settings.h"
#include "tools/log_generator.h"
#include "app/live_command.h"
#include "ui/main_window.h"
#include "ui/object_names.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 1000;
constexpr auto kGap = std::chrono::milliseconds(10);

std::array<std::atomic<Clock::rep>, kFrames + 1> g_sent{};

std::vector<std::uint8_t> Wire(int index) {
  tavin1::TelemetryFrameBuilder frame = tavin1::NominalTelemetryFrame();
  frame.SetUInt16BE(75, static_cast<std::uint16_t>(800 + index % 200));
  std::vector<std::uint8_t> out;
  tavin1::AppendFramedKissFrame(out, frame.Span());
  return out;
}

// Accepts one client and sends it a frame every 10 ms on a fixed schedule.
void SendPass(int server) {
  const int client = ::accept(server, nullptr, nullptr);
  if (client < 0) return;
  auto next = Clock::now() + std::chrono::milliseconds(500);
  for (int i = 1; i <= kFrames; ++i) {
    const std::vector<std::uint8_t> wire = Wire(i);
    std::this_thread::sleep_until(next);
    g_sent[static_cast<std::size_t>(i)] = Clock::now().time_since_epoch().count();
    if (::send(client, wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size())) break;
    next += kGap;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::close(client);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char* argv[]) {
  // Offscreen's own screen is smaller than the window, which would then scroll
  // and leave the bottom row unpainted: give it a screen the window fits on.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TAVIN1_BENCH_SCREEN);
  }
  QApplication app(argc, argv);
  QTemporaryDir folder;

  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(server, 1) != 0) return 1;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  std::thread sender(SendPass, server);

  tavin1::MainWindow window(tavin1::RegionalSettingsFor(QLocale::c()), folder.path());
  window.SetRecordFolder(folder.path());
  window.show();

  std::vector<double> latencies;
  int shownUpTo = 0;
  auto* counter = window.findChild<QLineEdit*>(tavin1::object_names::kFrameCounter);
  struct PaintWatch : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) onPaint();
      return QObject::eventFilter(watched, event);
    }
  } watch;
  watch.onPaint = [&] {
    const int shown = counter->text().section(u'/', 1).trimmed().toInt();
    const auto now = Clock::now();
    for (; shownUpTo < shown && shownUpTo < kFrames; ++shownUpTo) {
      const Clock::time_point sent{Clock::duration(g_sent[static_cast<std::size_t>(shownUpTo + 1)].load())};
      latencies.push_back(Ms(now - sent));
    }
    if (shownUpTo >= kFrames) app.quit();
  };
  counter->installEventFilter(&watch);

  // Responsiveness: how late a 10 ms timer fires while frames come in.
  double worstTimerDelay = 0;
  auto lastTick = Clock::now();
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    worstTimerDelay = std::max(worstTimerDelay, Ms(now - lastTick) - 10.0);
    lastTick = now;
  });
  ticker.start(10);

  tavin1::TncTarget target;
  target.host = QStringLiteral("127.0.0.1");
  target.port = ntohs(address.sin_port);
  window.ConnectToTnc(target);
  QTimer::singleShot(30000, &app, &QApplication::quit);  // never hang
  app.exec();
  sender.join();
  ::close(server);

  if (latencies.empty()) {
    std::puts("no frame shown");
    return 1;
  }
  std::vector<double> sorted = latencies;
  std::sort(sorted.begin(), sorted.end());
  const auto at = [&](double q) { return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))]; };
  std::printf("frames shown: %zu of %d\n", latencies.size(), kFrames);
  std::printf("sent to painted: median %.1f ms, 95th percentile %.1f ms, worst %.1f ms\n", at(0.5), at(0.95),
              sorted.back());
  std::printf("worst lateness of a 10 ms timer in the window: %.1f ms\n", worstTimerDelay);
  return 0;
}
