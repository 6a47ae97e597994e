/*
 * Keeps the frames to share in an SQLite file, using statements prepared once in Open and reused
 * with Reset. Open checks or creates the schema, Enqueue adds frames per server, Due and NextTry
 * feed the sender, and Record and HoldServer write back what sending found. A row's state only
 * ever leaves waiting: the delivered, retry and refused updates all require state 0, so an outcome
 * recorded twice changes nothing the second time.
 */
#include "share/share_queue.h"

namespace tavin1 {
namespace {

// "TV1Q": tells our queue from any other SQLite file.
constexpr std::int64_t kApplicationId = 0x54563151;
// Open refuses a file whose user_version differs from this.
constexpr std::int64_t kSchemaVersion = 1;

constexpr std::string_view kSchema = R"(
CREATE TABLE frames(
  id INTEGER PRIMARY KEY,
  server TEXT NOT NULL,
  frame BLOB NOT NULL,
  body TEXT,                       -- the form to post; dropped once delivered
  state INTEGER NOT NULL DEFAULT 0, -- 0 waiting, 1 delivered, 2 refused
  attempts INTEGER NOT NULL DEFAULT 0,
  next_try INTEGER NOT NULL DEFAULT 0,
  answer TEXT,                     -- refused: the server's answer; waiting: the last error
  queued_at INTEGER NOT NULL,
  done_at INTEGER);
CREATE UNIQUE INDEX frames_by_server_and_bytes ON frames(server, frame);
-- Waiting frames of a server in the order they go out: the query for the
-- next frames and the one for the next wake-up read it without a sort.
CREATE INDEX frames_waiting ON frames(server, next_try, id) WHERE state = 0;
)";

std::int64_t PragmaInt(share_sql::Database& db, std::string_view name) {
  share_sql::Statement statement = db.Prepare(std::string("PRAGMA ") + std::string(name));
  return statement.Step() == SQLITE_ROW ? statement.Int(0) : -1;
}

}  // namespace

std::unique_ptr<ShareQueue> ShareQueue::Open(const std::string& path, std::string& error) {
  std::unique_ptr<ShareQueue> queue(new ShareQueue);
  share_sql::Database& db = queue->db_;
  if (!db.Open(path)) {
    error = db.Error();
    return nullptr;
  }
  // The window and tavin1-share may both hold the file.
  sqlite3_busy_timeout(db.Handle(), 10000);
  if (!db.Exec("PRAGMA journal_mode=WAL") || !db.Exec("PRAGMA synchronous=NORMAL")) {
    error = db.Error();
    return nullptr;
  }
  {
    // The checks and the schema creation share one transaction, so the tables and both ids are
    // committed together or not at all.
    share_sql::Transaction transaction(db);
    if (!transaction.Began()) {
      error = db.Error();
      return nullptr;
    }
    const std::int64_t applicationId = PragmaInt(db, "application_id");
    const std::int64_t version = PragmaInt(db, "user_version");
    const std::int64_t tables = [&] {
      share_sql::Statement count = db.Prepare("SELECT count(*) FROM sqlite_schema");
      return count.Step() == SQLITE_ROW ? count.Int(0) : -1;
    }();
    // Only a file with no id, no version and no tables counts as new; a file that has other tables
    // but no ids is refused as not a queue.
    if (applicationId == 0 && version == 0 && tables == 0) {
      if (!db.Exec(kSchema) || !db.Exec("PRAGMA application_id=" + std::to_string(kApplicationId)) ||
          !db.Exec("PRAGMA user_version=" + std::to_string(kSchemaVersion)) || !transaction.Commit()) {
        error = db.Error();
        return nullptr;
      }
    } else if (applicationId != kApplicationId) {
      error = "not a queue of shared frames";
      return nullptr;
    } else if (version != kSchemaVersion) {
      error = "a queue of a newer version of the program (version " + std::to_string(version) + ")";
      return nullptr;
    }
  }
  // ON CONFLICT DO NOTHING on the unique (server, frame) index turns a repeated frame into a step
  // that changes nothing rather than an error; Enqueue then looks the row up with find_.
  queue->insert_ = db.Prepare(
      "INSERT INTO frames(server, frame, body, queued_at) VALUES(?1, ?2, ?3, ?4) "
      "ON CONFLICT(server, frame) DO NOTHING");
  queue->find_ = db.Prepare("SELECT id, state FROM frames WHERE server = ?1 AND frame = ?2");
  // Each of the three outcome updates adds one attempt; delivery also drops the body and answer,
  // and a retry never moves next_try earlier than it already is.
  queue->delivered_ = db.Prepare(
      "UPDATE frames SET state = 1, body = NULL, answer = NULL, attempts = attempts + 1, done_at = ?2 "
      "WHERE id = ?1 AND state = 0");
  queue->retry_ = db.Prepare(
      "UPDATE frames SET attempts = attempts + 1, next_try = max(next_try, ?2), answer = ?3 "
      "WHERE id = ?1 AND state = 0");
  queue->refused_ = db.Prepare(
      "UPDATE frames SET state = 2, attempts = attempts + 1, answer = ?2, done_at = ?3 WHERE id = ?1 AND state = 0");
  queue->due_ = db.Prepare(
      "SELECT id, body, attempts FROM frames WHERE state = 0 AND server = ?1 AND next_try <= ?2 "
      "ORDER BY next_try, id LIMIT ?3");
  queue->nextTry_ = db.Prepare("SELECT min(next_try) FROM frames WHERE state = 0 AND server = ?1");
  if (!queue->due_.Valid() || !queue->nextTry_.Valid() || !queue->insert_.Valid() || !queue->find_.Valid() || !queue->delivered_.Valid() || !queue->retry_.Valid() ||
      !queue->refused_.Valid()) {
    error = db.Error();
    return nullptr;
  }
  return queue;
}

bool ShareQueue::Enqueue(std::span<const NewFrame> frames, std::int64_t now, std::vector<Enqueued>& result) {
  result.clear();
  if (frames.empty()) return true;
  // The frames must be on the disk before any of them is sent.
  if (!db_.Exec("PRAGMA synchronous=FULL")) return false;
  bool ok = false;
  {
    share_sql::Transaction transaction(db_);
    ok = transaction.Began();
    for (const NewFrame& frame : frames) {
      if (!ok) break;
      insert_.Bind(1, frame.server).BindBlob(2, frame.frame).Bind(3, frame.body).Bind(4, now);
      const int step = insert_.Step();
      // Changes() is 0 when the conflict clause skipped the row; the id from LastInsertId is used
      // only when a row was inserted.
      const bool inserted = step == SQLITE_DONE && db_.Changes() == 1;
      const std::int64_t id = db_.LastInsertId();
      insert_.Reset();
      if (step != SQLITE_DONE) {
        ok = false;
      } else if (inserted) {
        result.push_back({id, Found::Queued});
      } else {
        // Any state other than delivered or refused is reported as waiting.
        find_.Bind(1, frame.server).BindBlob(2, frame.frame);
        if (find_.Step() == SQLITE_ROW) {
          const auto state = static_cast<State>(find_.Int(1));
          result.push_back({find_.Int(0), state == State::Delivered ? Found::AlreadyDelivered
                                          : state == State::Refused ? Found::AlreadyRefused
                                                                    : Found::AlreadyWaiting});
        } else {
          ok = false;
        }
        find_.Reset();
      }
    }
    ok = ok && transaction.Commit();
  }
  // Set back even when the batch failed, so later writes such as Record are not synced each time.
  db_.Exec("PRAGMA synchronous=NORMAL");
  // On failure no ids are given back, since Commit was skipped or did not succeed.
  if (!ok) result.clear();
  return ok;
}

std::vector<ShareQueue::Pending> ShareQueue::Due(const std::string& server, std::int64_t now, std::size_t limit) {
  std::vector<Pending> due;
  // A zero limit returns at once without running the query.
  if (limit == 0) return due;
  due_.Bind(1, server).Bind(2, now).Bind(3, static_cast<std::int64_t>(limit));
  while (due_.Step() == SQLITE_ROW) due.push_back({due_.Int(0), server, due_.Text(1), due_.Int(2)});
  due_.Reset();
  return due;
}

std::optional<std::int64_t> ShareQueue::NextTry(const std::string& server) {
  nextTry_.Bind(1, server);
  std::optional<std::int64_t> next;
  // min() over no rows gives one row holding NULL, so a server with no waiting frames gives no
  // value.
  if (nextTry_.Step() == SQLITE_ROW && !nextTry_.IsNull(0)) next = nextTry_.Int(0);
  nextTry_.Reset();
  return next;
}

bool ShareQueue::HoldServer(const std::string& server, std::int64_t until) {
  share_sql::Statement statement =
      db_.Prepare("UPDATE frames SET next_try = ?2 WHERE state = 0 AND server = ?1 AND next_try < ?2");
  statement.Bind(1, server).Bind(2, until);
  return statement.Step() == SQLITE_DONE;
}

bool ShareQueue::Record(std::span<const Outcome> outcomes, std::int64_t now) {
  if (outcomes.empty()) return true;
  share_sql::Transaction transaction(db_);
  if (!transaction.Began()) return false;
  for (const Outcome& outcome : outcomes) {
    // The statements take different parameters: delivered (id, now), refused (id, answer, now),
    // retry (id, next try, answer).
    share_sql::Statement& statement = outcome.state == State::Delivered ? delivered_
                                      : outcome.state == State::Refused  ? refused_
                                                                         : retry_;
    statement.Bind(1, outcome.id);
    if (outcome.state == State::Delivered) {
      statement.Bind(2, now);
    } else if (outcome.state == State::Refused) {
      statement.Bind(2, outcome.answer).Bind(3, now);
    } else {
      statement.Bind(2, outcome.nextTry).Bind(3, outcome.answer);
    }
    const int step = statement.Step();
    statement.Reset();
    // Returns without committing the batch.
    if (step != SQLITE_DONE) return false;
  }
  return transaction.Commit();
}

std::int64_t ShareQueue::Count(State state) {
  share_sql::Statement statement = db_.Prepare("SELECT count(*) FROM frames WHERE state = ?1");
  statement.Bind(1, static_cast<std::int64_t>(state));
  // A query that gives no row counts as 0.
  return statement.Step() == SQLITE_ROW ? statement.Int(0) : 0;
}

std::int64_t ShareQueue::Count(State state, const std::string& server) {
  share_sql::Statement statement = db_.Prepare("SELECT count(*) FROM frames WHERE state = ?1 AND server = ?2");
  statement.Bind(1, static_cast<std::int64_t>(state)).Bind(2, server);
  return statement.Step() == SQLITE_ROW ? statement.Int(0) : 0;
}

std::vector<ShareQueue::RefusedFrame> ShareQueue::Refused(std::size_t limit) {
  std::vector<RefusedFrame> refused;
  share_sql::Statement statement = db_.Prepare(
      "SELECT id, server, answer, done_at FROM frames WHERE state = 2 ORDER BY done_at DESC, id DESC LIMIT ?1");
  statement.Bind(1, static_cast<std::int64_t>(limit));
  while (statement.Step() == SQLITE_ROW) {
    refused.push_back({statement.Int(0), statement.Text(1), statement.Text(2), statement.Int(3)});
  }
  return refused;
}

}  // namespace tavin1
