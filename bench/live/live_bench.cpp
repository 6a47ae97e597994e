// Prints, for frames sent at 100 a second for 10 seconds by a stand-in TNC
// on another thread: the time from sending each frame to the window painting
// its counter with it (median, 95th percentile, worst), and the worst delay
// of a 10 ms timer in the window's event loop meanwhile (responsiveness).
// With --share, 10,000 frames wait in the share queue for a loopback
// telemetry server when the pass begins, and every frame of the pass is
// shared too: the timer's lateness is then measured while they drain.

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
#include <string_view>
#include <thread>
#include <vector>

#include "ingest/kiss_recorder.h"
#include "locale/regional_settings.h"
#include "tools/log_generator.h"
#include "app/live_command.h"
#include "share/queue_folder.h"
#include "share/sids_form.h"
#include "tools/sids_stub/sids_test_server.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/share_features.h"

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

constexpr int kQueuedFrames = 10'000;
// Wire() repeats its frames after 200; a repeated frame is queued once.
constexpr int kDistinctPassFrames = 200;

tavin1::ShareSettings BenchStation(const QString& url) {
  tavin1::ShareSettings settings;
  settings.on = true;
  settings.callSign = QStringLiteral("DL1ABC-2");
  settings.location = QStringLiteral("50.12,8.25");
  settings.noradId = QStringLiteral("99999");
  settings.servers = {{url, {}}};
  return settings;
}

// The frames an earlier pass left waiting for `url`.
bool QueueEarlierFrames(const std::string& url) {
  std::string path;
  std::string error;
  const std::unique_ptr<tavin1::ShareQueue> queue = tavin1::OpenUserShareQueue(path, error);
  if (!queue) return false;
  const tavin1::StationSettings station{"DL1ABC-2", 50.12, 8.25, "99999"};
  std::vector<tavin1::ShareQueue::NewFrame> frames;
  for (int i = 0; i < kQueuedFrames; ++i) {
    std::vector<std::uint8_t> frame(148);
    for (std::size_t b = 0; b < frame.size(); ++b) frame[b] = static_cast<std::uint8_t>((i + 7) >> (8 * (b % 3)));
    frame[0] = 0xEE;  // never one of the pass's frames
    const tavin1::UtcTime time(std::chrono::sys_days(std::chrono::year(2026) / 12 / 13) + std::chrono::seconds(i));
    frames.push_back({url, frame, tavin1::SidsFormBody(station, frame, time)});
  }
  std::vector<tavin1::ShareQueue::Enqueued> result;
  return queue->Enqueue(frames, 0, result);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Offscreen's own screen is smaller than the window, which would then scroll
  // and leave the bottom row unpainted: give it a screen the window fits on.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TAVIN1_BENCH_SCREEN);
  }
  const bool share = argc > 1 && std::string_view(argv[1]) == "--share";
  QApplication app(argc, argv);
  QTemporaryDir folder;
  // The queue and any remembered choice stay in the bench's own folder.
  qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
  std::unique_ptr<tavin1::testing::SidsTestServer> telemetryServer;
  if (share) {
    telemetryServer = std::make_unique<tavin1::testing::SidsTestServer>();
    if (!QueueEarlierFrames(tavin1::NormalizedServerUrl(telemetryServer->Url().toStdString()))) {
      std::puts("the share queue cannot be written");
      return 1;
    }
  }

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
  tavin1::ShareFeatures* sharing = nullptr;
  if (share) sharing = new tavin1::ShareFeatures(window, BenchStation(telemetryServer->Url()));
  window.show();
  const auto started = Clock::now();
  Clock::time_point drained{};
  const auto allDone = [&](int shown) {
    if (shown < kFrames) return false;
    if (sharing == nullptr) return true;
    const tavin1::ShareKeeper::Status& status = sharing->Keeper().CurrentStatus();
    return status.waiting == 0 && status.shared >= kQueuedFrames + kDistinctPassFrames;
  };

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
    if (allDone(shownUpTo)) app.quit();
  };
  counter->installEventFilter(&watch);

  // Responsiveness: how late a 10 ms timer fires while frames come in.
  double worstTimerDelay = 0;
  std::vector<double> timerDelays;
  auto lastTick = Clock::now();
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    timerDelays.push_back(Ms(now - lastTick) - 10.0);
    worstTimerDelay = std::max(worstTimerDelay, timerDelays.back());
    lastTick = now;
  });
  ticker.start(10);
  if (sharing != nullptr) {
    QObject::connect(&sharing->Keeper(), &tavin1::ShareKeeper::StatusChanged, &app, [&] {
      const tavin1::ShareKeeper::Status& status = sharing->Keeper().CurrentStatus();
      if (drained == Clock::time_point{} && status.waiting == 0 && status.shared >= kQueuedFrames) {
        drained = Clock::now();
      }
      if (allDone(shownUpTo)) app.quit();
    });
  }

  tavin1::TncTarget target;
  target.host = QStringLiteral("127.0.0.1");
  target.port = ntohs(address.sin_port);
  window.ConnectToTnc(target);
  QTimer::singleShot(60000, &app, &QApplication::quit);  // never hang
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
  std::sort(timerDelays.begin(), timerDelays.end());
  const auto delayAt = [&](double q) {
    return timerDelays.empty() ? 0.0 : timerDelays[static_cast<std::size_t>(q * static_cast<double>(timerDelays.size() - 1))];
  };
  std::printf("worst lateness of a 10 ms timer in the window: %.1f ms (99th percentile %.1f ms, %zu ticks)\n",
              worstTimerDelay, delayAt(0.99), timerDelays.size());
  if (sharing != nullptr) {
    const tavin1::ShareKeeper::Status& status = sharing->Keeper().CurrentStatus();
    std::printf("shared: %lld (%d queued before the pass, %d distinct frames of the pass), waiting %lld\n",
                static_cast<long long>(status.shared), kQueuedFrames, kDistinctPassFrames,
                static_cast<long long>(status.waiting));
    if (drained != Clock::time_point{}) {
      const double seconds = Ms(drained - started) / 1000.0;
      std::printf("queue drained after %.1f s: %.0f frames/s\n", seconds, static_cast<double>(status.shared) / seconds);
    }
    // The window must stay responsive while the queue drains.
    if (status.waiting != 0 || worstTimerDelay >= 16.0) return 1;
  }
  return 0;
}
