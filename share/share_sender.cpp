/*
 * Posts waiting frames from ShareQueue to each server over HTTP and writes back what became of
 * them. Pump picks due frames for each server within the in-flight limits. Send posts one frame
 * and marks it in flight. OnFinished turns the reply into a delivered, refused or waiting outcome
 * and adjusts that server's backoff. Flush records the gathered outcomes in one transaction, frees
 * their slots and pumps again. The wake timer brings Pump back at the earliest next try, and
 * Drained is emitted once nothing is left until Wake is called.
 */
#include "share/share_sender.h"

#include <QDateTime>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

#include "export/export_result.h"
#include "share/sids_form.h"

namespace tavin1 {
namespace {

// Upper bound, one day, for a Retry-After delay.
constexpr std::int64_t kLongestRetryAfterMs = 24LL * 3600 * 1000;
// Longest body of a server answer kept, in characters.
constexpr std::size_t kAnswerLength = 200;

std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Request timeout, too many requests and server errors are retried; any other status from 300 up
// is a refusal.
bool IsTransient(int status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

}  // namespace

// Gives the wait in milliseconds, or -1 when the header is absent or unreadable: "120" gives
// 120000, "-5" gives -1, and more than 86400 seconds gives one day. A date is measured from `now`
// and clamped, so a date already past gives 0.
std::int64_t RetryAfterMs(const QByteArray& value, std::int64_t now) {
  const QByteArray text = value.trimmed();
  if (text.isEmpty()) return -1;
  bool number = false;
  const qlonglong seconds = text.toLongLong(&number);
  if (number) return seconds < 0 ? -1 : std::min<std::int64_t>(seconds * 1000, kLongestRetryAfterMs);
  // An HTTP date: "Sun, 13 Dec 2026 06:00:00 GMT".
  QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
  if (!at.isValid()) return -1;
  at.setTimeSpec(Qt::UTC);
  return std::clamp<std::int64_t>(at.toMSecsSinceEpoch() - now, 0, kLongestRetryAfterMs);
}

std::string ServerAnswerText(int status, const QByteArray& reason, const QByteArray& body) {
  std::string text = "HTTP " + std::to_string(status);
  // The reason phrase is cut to 80 bytes; status 503 with reason "Service Unavailable" and body
  // "down" gives "HTTP 503 Service Unavailable: down".
  if (!reason.isEmpty()) text += " " + PrintableName(reason.left(80).toStdString());
  const QByteArray trimmed = body.trimmed();
  if (!trimmed.isEmpty()) {
    // Cut on characters, not bytes, so no UTF-8 sequence is split.
    const QString whole = QString::fromUtf8(trimmed);
    const QString shown = whole.left(static_cast<qsizetype>(kAnswerLength));
    text += ": " + PrintableName(shown.toStdString());
    // Marks an answer that was cut at kAnswerLength characters.
    if (shown.size() < whole.size()) text += "...";
  }
  return text;
}

ShareSender::ShareSender(ShareQueue& queue, std::vector<ShareServer> servers, ShareSenderOptions options,
                         QObject* parent)
    : QObject(parent),
      queue_(queue),
      servers_(std::move(servers)),
      options_(options),
      network_(new QNetworkAccessManager(this)) {
  for (const ShareServer& server : servers_) {
    // Servers with an empty token get no Authorization header.
    if (!server.token.empty()) tokens_[server.url] = server.token;
  }
  // A redirect could carry the token elsewhere; none is followed.
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  wakeTimer_.setSingleShot(true);
  connect(&wakeTimer_, &QTimer::timeout, this, &ShareSender::Pump);
  flushTimer_.setSingleShot(true);
  // A zero interval fires once control returns to the event loop, so replies that finish together
  // are recorded in one Flush.
  flushTimer_.setInterval(0);
  connect(&flushTimer_, &QTimer::timeout, this, &ShareSender::Flush);
}

ShareSender::~ShareSender() {
  // Outcomes already known are kept; replies still open are dropped and
  // their frames sent again next time.
  if (!outcomes_.empty()) queue_.Record(outcomes_, NowMs());
}

void ShareSender::Wake() {
  drained_ = false;
  // While a flush is pending, Flush calls Pump itself.
  if (!flushTimer_.isActive()) Pump();
}

std::vector<std::string> ShareSender::ActiveServers(std::int64_t now) const {
  std::vector<std::string> active;
  for (const ShareServer& server : servers_) {
    if (givenUp_.count(server.url) != 0) continue;
    const auto state = serverStates_.find(server.url);
    // Servers given up for this run, or held until later, are skipped.
    if (state != serverStates_.end() && state->second.holdUntil > now) continue;
    active.push_back(server.url);
  }
  return active;
}

void ShareSender::Pump() {
  const std::int64_t now = NowMs();
  for (const std::string& server : ActiveServers(now)) {
    const int freeSlots = options_.maxInFlight - static_cast<int>(inFlight_.size());
    if (freeSlots <= 0) break;
    ServerState& state = serverStates_[server];
    // A server that failed gets one frame at a time until it takes one.
    const int room = state.failuresInARow > 0 ? std::min(freeSlots, 1 - state.inFlight) : freeSlots;
    if (room <= 0) continue;
    int sent = 0;
    // Frames in flight are still waiting in the file and can come back, so the query asks for room
    // plus the server's in-flight count: room 3 with 2 in flight reads 5 rows and skips the 2.
    for (const ShareQueue::Pending& frame : queue_.Due(server, now, static_cast<std::size_t>(room + state.inFlight))) {
      if (sent == room) break;
      if (inFlight_.count(frame.id) != 0) continue;
      Send(frame);
      ++sent;
    }
  }
  // When to look again: the earliest waiting frame of a server still tried.
  std::optional<std::int64_t> wake;
  for (const ShareServer& server : servers_) {
    if (givenUp_.count(server.url) != 0) continue;
    std::optional<std::int64_t> next = queue_.NextTry(server.url);
    if (!next) continue;
    const auto state = serverStates_.find(server.url);
    // The hold can be later than next_try, as frames queued after HoldServer still carry next_try
    // 0.
    if (state != serverStates_.end()) next = std::max(*next, state->second.holdUntil);
    if (!wake || *next < *wake) wake = next;
  }
  if (wake && *wake > now) {
    // Capped at one day so the milliseconds fit the int the timer takes.
    wakeTimer_.start(static_cast<int>(std::min<std::int64_t>(*wake - now, 24LL * 3600 * 1000)));
  } else {
    wakeTimer_.stop();
  }
  // Drained fires once; drained_ stays set until Wake clears it.
  if (inFlight_.empty() && outcomes_.empty() && !wake && !drained_) {
    drained_ = true;
    emit Drained();
  }
}

void ShareSender::Send(const ShareQueue::Pending& frame) {
  QNetworkRequest request(QUrl(QString::fromStdString(frame.server), QUrl::StrictMode));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray::fromStdString(SidsVersionText()));
  if (const auto token = tokens_.find(frame.server); token != tokens_.end()) {
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArray::fromStdString("Token " + token->second));
  }
  request.setTransferTimeout(static_cast<int>(options_.transferTimeout.count()));
  QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(frame.body));
  inFlight_.emplace(frame.id, frame.server);
  ++serverStates_[frame.server].inFlight;
  const std::int64_t id = frame.id;
  const std::string server = frame.server;
  // id and server are captured by value because `frame` belongs to a vector that Pump discards.
  connect(reply, &QNetworkReply::finished, this, [this, reply, id, server] { OnFinished(reply, id, server); });
}

void ShareSender::OnFinished(QNetworkReply* reply, std::int64_t id, const std::string& server) {
  reply->deleteLater();
  const std::int64_t now = NowMs();
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // 0 means no HTTP status arrived, as after a network error or the transfer timeout.
  const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
  ServerState& state = serverStates_[server];
  ShareQueue::Outcome outcome;
  outcome.id = id;
  QString error;
  if (status >= 200 && status <= 299) {
    outcome.state = ShareQueue::State::Delivered;
    state.failuresInARow = 0;
  } else if (status >= 300 && !IsTransient(status)) {
    outcome.state = ShareQueue::State::Refused;
    outcome.answer = ServerAnswerText(
        status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), reply->read(4096));
    error = QString::fromStdString(outcome.answer);
    state.failuresInARow = 0;
  } else {
    std::int64_t retryAfter = -1;
    if (status != 0) {
      outcome.answer =
          ServerAnswerText(status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), {});
      retryAfter = RetryAfterMs(reply->rawHeader(QByteArrayLiteral("Retry-After")), now);
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
      // The transfer timeout cancels the request.
      outcome.answer = "no answer within " + std::to_string(options_.transferTimeout.count() / 1000) + " s";
    } else {
      outcome.answer = PrintableName(reply->errorString().toStdString());
    }
    error = QString::fromStdString(outcome.answer);
    // Frames that were already on their way when the server failed do not
    // count as further failures.
    if (state.holdUntil <= now) {
      ++state.failuresInARow;
      std::int64_t delay = retryAfter;
      if (delay < 0) {
        delay = options_.firstRetryDelay.count();
        // Doubles the first delay once per earlier failure, then caps it: with a first delay of 5
        // s, the third failure in a row waits 20 s.
        for (int i = 1; i < state.failuresInARow && delay < options_.maxRetryDelay.count(); ++i) delay *= 2;
        delay = std::min<std::int64_t>(delay, options_.maxRetryDelay.count());
      }
      // A zero maxFailuresInARow or longestWait turns that limit off.
      const bool tooManyFailures = options_.maxFailuresInARow > 0 && state.failuresInARow >= options_.maxFailuresInARow;
      const bool tooLong = options_.longestWait.count() > 0 && delay > options_.longestWait.count();
      if (tooManyFailures || tooLong) {
        // Left for this run; the next run may try at once.
        givenUp_.insert(server);
      } else {
        state.holdUntil = now + delay;
        // The hold is written to the file as well, so Due leaves the server's frames alone until
        // then.
        queue_.HoldServer(server, state.holdUntil);
      }
    }
    outcome.state = ShareQueue::State::Waiting;
    // next_try is never set before now, and retry_ keeps any later value already in the row.
    outcome.nextTry = std::max(state.holdUntil, now);
  }
  if (outcome.state == ShareQueue::State::Delivered) {
    ++delivered_;
    // A delivery clears the last error only when that error came from this server.
    if (lastErrorServer_ == QString::fromStdString(server)) {
      lastError_.clear();
      lastErrorServer_.clear();
    }
  } else {
    if (outcome.state == ShareQueue::State::Refused) ++refused_;
    lastErrorServer_ = QString::fromStdString(server);
    lastError_ = lastErrorServer_ + QStringLiteral(": ") + error;
  }
  outcomes_.push_back(std::move(outcome));
  // Outcomes that arrive together are recorded in one transaction.
  if (!flushTimer_.isActive()) flushTimer_.start();
}

void ShareSender::Flush() {
  std::vector<ShareQueue::Outcome> outcomes;
  // Swapped out so that outcomes_ is empty for any reply that finishes next.
  outcomes.swap(outcomes_);
  if (!queue_.Record(outcomes, NowMs())) {
    // The frames stay waiting in the file and go out again later.
    lastError_ = QStringLiteral("the queue could not be written: ") + QString::fromStdString(queue_.Error());
    lastErrorServer_.clear();
  }
  // Slots are freed only after Record, so Pump cannot send a frame again while its outcome is
  // unwritten; if Record failed they are freed anyway and the frames go out again later.
  for (const ShareQueue::Outcome& outcome : outcomes) {
    if (const auto sending = inFlight_.find(outcome.id); sending != inFlight_.end()) {
      --serverStates_[sending->second].inFlight;
      inFlight_.erase(sending);
    }
  }
  for (const ShareQueue::Outcome& outcome : outcomes) {
    emit FrameFinished(outcome.id, static_cast<int>(outcome.state), QString::fromStdString(outcome.answer));
  }
  emit StatusChanged();
  // Pumps again to fill the freed slots and reset the wake timer.
  Pump();
}

}  // namespace tavin1
