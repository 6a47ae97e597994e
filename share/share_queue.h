#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "share/sqlite_db.h"

namespace tavin1 {

// The frames to be shared, one row per frame and server, in an SQLite file.
//
// Why SQLite: the unique index on (server, frame bytes) is the "never twice"
// rule, kept by the file itself; a transaction makes a batch of frames land
// whole or not at all, whatever kills the program; WAL lets the window and
// tavin1-share use the file at the same time. A row stays after delivery
// (without its form) so the same frame is recognised when a log is shared
// again.
//
// Frames are synced to the disk before Enqueue returns, so none is sent
// before it is durable. Delivery outcomes are committed without a sync of
// their own: a power cut may forget the last few, and those frames are sent
// once more (at least once, never lost).
class ShareQueue {
 public:
  enum class State : std::int64_t { Waiting = 0, Delivered = 1, Refused = 2 };

  struct NewFrame {
    std::string server;
    std::vector<std::uint8_t> frame;  // the bytes sent, without the KISS command byte
    std::string body;                 // the form to post
  };

  // How Enqueue found each frame.
  enum class Found { Queued, AlreadyWaiting, AlreadyDelivered, AlreadyRefused };
  struct Enqueued {
    std::int64_t id = 0;
    Found found = Found::Queued;
  };

  struct Pending {
    std::int64_t id = 0;
    std::string server;
    std::string body;
    std::int64_t attempts = 0;
  };

  // What became of a frame that was sent.
  struct Outcome {
    std::int64_t id = 0;
    State state = State::Waiting;  // Waiting: try again at nextTry
    std::int64_t nextTry = 0;      // milliseconds since the epoch
    std::string answer;            // refused: the server's answer; waiting: the error
  };

  struct RefusedFrame {
    std::int64_t id = 0;
    std::string server;
    std::string answer;
    std::int64_t at = 0;  // milliseconds since the epoch
  };

  // Opens or creates the file; refuses a file that is not a queue of ours.
  // On failure gives nothing and sets `error`.
  static std::unique_ptr<ShareQueue> Open(const std::string& path, std::string& error);

  // One transaction for the whole batch, synced before it returns. A frame
  // already queued for that server (same bytes) is not queued again; its id
  // and state are reported. False (and Error()) when nothing was stored.
  bool Enqueue(std::span<const NewFrame> frames, std::int64_t now, std::vector<Enqueued>& result);

  // Waiting frames of `server` due at `now`, earliest next try first, then
  // oldest first; at most `limit`.
  std::vector<Pending> Due(const std::string& server, std::int64_t now, std::size_t limit);
  // The earliest next try among the waiting frames of `server`.
  std::optional<std::int64_t> NextTry(const std::string& server);
  // Holds every waiting frame of `server` until at least `until`.
  bool HoldServer(const std::string& server, std::int64_t until);

  // One transaction for the whole batch.
  bool Record(std::span<const Outcome> outcomes, std::int64_t now);

  std::int64_t Count(State state);
  std::int64_t Count(State state, const std::string& server);
  std::vector<RefusedFrame> Refused(std::size_t limit);

  std::string Error() const { return db_.Error(); }

 private:
  ShareQueue() = default;

  share_sql::Database db_;
  share_sql::Statement due_;
  share_sql::Statement nextTry_;
  share_sql::Statement insert_;
  share_sql::Statement find_;
  share_sql::Statement delivered_;
  share_sql::Statement retry_;
  share_sql::Statement refused_;
};

}  // namespace tavin1
