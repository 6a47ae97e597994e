/*
 * Runs the sharing queue and sender on a thread of their own through a Worker. Calls from the
 * window's thread are posted through Run as jobs to a context object living on that thread.
 * Results come back to the keeper by queued calls. Live frames gather under the worker's mutex in
 * `incoming`, with at most one drain job posted until it runs. pending_ counts posted jobs, and
 * Idle is emitted once all have finished. sharing_, station_ and servers_ are window-thread copies
 * of the settings, captured into jobs and frames as they stand.
 */
#include "app/share_keeper.h"

#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include "share/queue_folder.h"
#include "share/share_sender.h"

namespace tavin1 {

namespace {

// The status line follows the queue at most this often.
constexpr int kStatusMilliseconds = 200;

std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// One takes the singular; any other count, zero included, takes the plural.
QString Plural(std::uint64_t count, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

}  // namespace

QString LogsQueuedText(const LogQueueResult& result) {
  std::uint64_t frames = 0;
  std::uint64_t withoutTime = 0;
  std::uint64_t toSend = 0;
  std::uint64_t shared = 0;
  std::uint64_t refused = 0;
  QStringList unread;
  // An unreadable log adds its path and error to the "not read" list and none of its counts.
  for (const LogQueueReport& log : result.logs) {
    if (!log.readable) {
      unread.append(QStringLiteral("%1 (%2)").arg(QFile::decodeName(QByteArray::fromStdString(log.path)),
                                                  QString::fromStdString(log.error)));
      continue;
    }
    frames += log.telemetryFrames;
    withoutTime += log.withoutReceiveTime;
    for (const auto& [server, counts] : log.servers) {
      // Counts are summed over servers, so a frame queued for two servers counts twice.
      toSend += counts.queued + counts.alreadyWaiting;
      shared += counts.alreadyDelivered;
      refused += counts.alreadyRefused;
    }
  }
  // Example: three logs, one unreadable, gives "2 logs".
  const auto read = static_cast<std::uint64_t>(result.logs.size()) - static_cast<std::uint64_t>(unread.size());
  // The first arg() fills %1 and %2 together. Each later arg() replaces the lowest-numbered marker
  // left: %3, then %4, then %5.
  QString text = QStringLiteral("Sharing %1 of %2: %3 to send, %4 already shared, %5 refused before")
                     .arg(Plural(frames, "telemetry frame", "telemetry frames"), Plural(read, "log", "logs"))
                     .arg(toSend)
                     .arg(shared)
                     .arg(refused);
  if (withoutTime > 0) text += QStringLiteral(", %1 without a receive time, not shared").arg(withoutTime);
  if (!unread.isEmpty()) text += QStringLiteral("; not read: ") + unread.join(QStringLiteral(", "));
  if (result.queueFailed) text += QStringLiteral("; the queue could not be written: ") + QString::fromStdString(result.queueError);
  return text;
}

// The worker's side: the queue, the sender and the frames handed over.
// Everything but `incoming` is touched on the keeper's thread only.
struct ShareKeeper::Worker {
  ShareKeeper* keeper = nullptr;  // reached through queued calls only
  std::unique_ptr<ShareQueue> queue;
  std::string queueProblem;
  std::unique_ptr<ShareSender> sender;
  std::vector<ShareServer> servers;
  std::int64_t sharedBefore = 0;  // by senders replaced since
  std::int64_t withoutReceiveTime = 0;
  std::unique_ptr<QTimer> statusTimer;

  std::mutex mutex;
  std::vector<ShareQueue::NewFrame> incoming;  // guarded by mutex
  bool drainPosted = false;                    // guarded by mutex

  ShareQueue* Queue() {
    // The queue is opened once, on first use. A failure is kept in queueProblem and not tried
    // again, so later calls return null.
    if (queue || !queueProblem.empty()) return queue.get();
    std::string path;
    std::string error;
    queue = OpenUserShareQueue(path, error);
    if (!queue) queueProblem = path + ": " + error;
    return queue.get();
  }

  // Servers count as the same only with equal URLs and tokens in the same order. An unchanged list
  // with a sender already running, or an empty wanted list with an empty current one, keeps
  // everything as it is.
  void Configure(std::vector<ShareServer> wanted) {
    bool same = wanted.size() == servers.size();
    for (std::size_t i = 0; same && i < wanted.size(); ++i) {
      same = wanted[i].url == servers[i].url && wanted[i].token == servers[i].token;
    }
    if (same && (sender || wanted.empty())) return;
    // The old sender's deliveries are added to sharedBefore, so the shared total does not drop
    // when the sender is replaced.
    if (sender) sharedBefore += sender->DeliveredCount();
    // Replies still open are dropped; their frames stay waiting.
    sender.reset();
    servers = std::move(wanted);
    // With no servers or no queue, no sender is made and nothing is sent.
    if (servers.empty() || Queue() == nullptr) return;
    sender = std::make_unique<ShareSender>(*queue, servers, ShareSenderOptions{});
    QObject::connect(sender.get(), &ShareSender::StatusChanged, [this] { ReportSoon(); });
    sender->Wake();
  }

  void ReportSoon() {
    // The timer is made on first use, inside a job, so it lives on the worker's thread. Calls
    // while it runs add nothing, so a burst gives one Report per 200 ms.
    if (!statusTimer) {
      statusTimer = std::make_unique<QTimer>();
      statusTimer->setSingleShot(true);
      statusTimer->setInterval(kStatusMilliseconds);
      QObject::connect(statusTimer.get(), &QTimer::timeout, [this] { Report(); });
    }
    if (!statusTimer->isActive()) statusTimer->start();
  }

  void Report() {
    Status status;
    status.shared = sharedBefore + (sender ? sender->DeliveredCount() : 0);
    status.withoutReceiveTime = withoutReceiveTime;
    if (queue) {
      for (const ShareServer& server : servers) status.waiting += queue->Count(ShareQueue::State::Waiting, server.url);
    }
    // A queue problem is shown in place of the sender's last error.
    if (!queueProblem.empty()) {
      status.lastError = QString::fromStdString(queueProblem);
    } else if (sender) {
      status.lastError = sender->LastError();
    }
    // The status is copied into the queued call, so status_ is written only on the keeper's
    // thread.
    ShareKeeper* target = keeper;
    QMetaObject::invokeMethod(
        target,
        [target, status] {
          target->status_ = status;
          emit target->StatusChanged();
        },
        Qt::QueuedConnection);
  }

  void DrainIncoming() {
    std::vector<ShareQueue::NewFrame> frames;
    {
      const std::lock_guard lock(mutex);
      // Swapping under the lock lets the window's thread keep adding frames while these are
      // enqueued. Clearing drainPosted makes the next added frame post a new drain.
      frames.swap(incoming);
      drainPosted = false;
    }
    // With no queue, the frames just taken are dropped and only the status is refreshed.
    if (frames.empty() || Queue() == nullptr) {
      ReportSoon();
      return;
    }
    std::vector<ShareQueue::Enqueued> result;
    // A failed write is kept as the queue problem, which Report shows from then on.
    if (!queue->Enqueue(frames, NowMs(), result)) queueProblem = "the queue could not be written: " + queue->Error();
    if (sender) sender->Wake();
    ReportSoon();
  }
};

ShareKeeper::ShareKeeper(QObject* parent) : QObject(parent), worker_(std::make_shared<Worker>()) {
  worker_->keeper = this;
  // Made without a parent so it can be moved to the thread; it is deleted once the thread has
  // finished.
  workerContext_ = new QObject;
  workerContext_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, workerContext_, &QObject::deleteLater);
  // Qt's thread priorities do nothing for Linux's normal scheduling; a nice
  // value for this thread alone lets the window's thread go first when the
  // cores are busy (draining a long queue keeps this one busy for seconds).
  connect(
      &thread_, &QThread::started, workerContext_,
      [] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10); }, Qt::DirectConnection);
  thread_.setObjectName(QStringLiteral("share"));
  thread_.start(QThread::LowPriority);
}

// The final job is queued behind any posted before it, so those run first. It then drains what is
// left, releases the sender, timer and queue on the worker's thread and stops the thread, which
// wait() blocks on.
ShareKeeper::~ShareKeeper() {
  QMetaObject::invokeMethod(
      workerContext_,
      [worker = worker_, thread = &thread_] {
        worker->DrainIncoming();
        worker->sender.reset();
        worker->statusTimer.reset();
        worker->queue.reset();
        thread->quit();
      },
      Qt::QueuedConnection);
  thread_.wait();
}

void ShareKeeper::Run(std::function<void(Worker&)> job) {
  // Raised on the caller's thread. Finished lowers it on the keeper's thread once the job has run.
  ++pending_;
  QMetaObject::invokeMethod(
      workerContext_,
      [this, worker = worker_, job = std::move(job)] {
        job(*worker);
        QMetaObject::invokeMethod(this, &ShareKeeper::Finished, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void ShareKeeper::Finished() {
  --pending_;
  if (pending_ == 0) emit Idle();
}

void ShareKeeper::Apply(const ShareSettings& settings) {
  settings_ = settings;
  // Sharing runs only when it is switched on and the settings show no problem.
  sharing_ = settings.on && ShareSettingsProblem(settings).isEmpty();
  std::vector<ShareServer> servers;
  servers_.clear();
  if (sharing_) {
    station_ = StationOf(settings);
    servers = ServersOf(settings);
    for (const ShareServer& server : servers) servers_.push_back(server.url);
  }
  // The job runs even when sharing is off. The empty server list then drops the sender.
  Run([servers = std::move(servers)](Worker& worker) mutable {
    worker.Configure(std::move(servers));
    worker.ReportSoon();
  });
  if (!sharing_) {
    // When off, the status is cleared at once instead of waiting for the worker's report.
    status_ = {};
    emit StatusChanged();
  }
}

void ShareKeeper::AddLiveFrame(const QByteArray& frame, const QByteArray& receiveTime) {
  // Frames shorter than 2 bytes are ignored, since nothing would remain after the command byte.
  if (!sharing_ || frame.size() < 2) return;
  const std::optional<UtcTime> received = LogReceiveTimeAsUtc(std::string_view(receiveTime.constData(), static_cast<std::size_t>(receiveTime.size())));
  // The frame sent is the one the HEX list holds: without the KISS command byte.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(frame.constData()) + 1,
                                            static_cast<std::size_t>(frame.size() - 1));
  bool post = false;
  {
    const std::lock_guard lock(worker_->mutex);
    // A frame without a readable receive time is only counted. One with a time is queued once per
    // server, with the same body each time.
    if (!received) {
      ++worker_->withoutReceiveTime;
    } else {
      const std::string body = SidsFormBody(station_, bytes, *received);
      for (const std::string& server : servers_) {
        worker_->incoming.push_back({server, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), body});
      }
    }
    // Only the first frame since the last drain posts a job. Example: 50 frames arriving before
    // the worker runs give one drain.
    post = !worker_->drainPosted;
    worker_->drainPosted = true;
  }
  if (post) Run([](Worker& worker) { worker.DrainIncoming(); });
}

void ShareKeeper::ShareLogs(const QStringList& logs) {
  if (!sharing_ || logs.isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& log : logs) paths.push_back(QFile::encodeName(log).toStdString());
  // The station and servers are copied at the call, so a later Apply does not change what this job
  // queues.
  Run([this, paths = std::move(paths), station = station_, servers = servers_](Worker& worker) {
    QString text;
    if (worker.Queue() == nullptr) {
      text = QString::fromStdString(worker.queueProblem);
    } else {
      text = LogsQueuedText(QueueLogFrames(paths, station, servers, *worker.queue, NowMs()));
      if (worker.sender) worker.sender->Wake();
    }
    worker.ReportSoon();
    QMetaObject::invokeMethod(this, [this, text] { emit LogsQueued(text); }, Qt::QueuedConnection);
  });
}

void ShareKeeper::ListRefused() {
  Run([this](Worker& worker) {
    std::vector<ShareQueue::RefusedFrame> refused;
    // At most 1000 refused frames are listed; with no queue the list is empty.
    if (worker.Queue() != nullptr) refused = worker.queue->Refused(1000);
    QMetaObject::invokeMethod(this, [this, refused] { emit RefusedListed(refused); }, Qt::QueuedConnection);
  });
}

QString ShareKeeper::StatusText() const {
  // With sharing off there are no words, so the live status adds nothing.
  if (!sharing_) return {};
  QString text = QStringLiteral("shared %1, waiting %2").arg(status_.shared).arg(status_.waiting);
  if (status_.withoutReceiveTime > 0) {
    text += QStringLiteral(", %1 without a receive time").arg(status_.withoutReceiveTime);
  }
  if (!status_.lastError.isEmpty()) text += QStringLiteral("; ") + status_.lastError;
  return text;
}

}  // namespace tavin1
