#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "ingest/kiss_log_reader.h"
#include "share/share_queue.h"
#include "share/sids_form.h"

namespace tavin1 {

// What queuing one log for one server found.
struct LogServerCounts {
  std::uint64_t queued = 0;
  std::uint64_t alreadyWaiting = 0;    // queued earlier, not yet delivered: sent with the new ones
  std::uint64_t alreadyDelivered = 0;  // nothing to send
  std::uint64_t alreadyRefused = 0;    // refused earlier: not sent again
  std::vector<std::int64_t> toSend;    // queue ids of the queued and waiting frames
};

struct LogQueueReport {
  std::string path;
  bool readable = true;
  std::string error;                     // why the log could not be read
  std::uint64_t telemetryFrames = 0;
  std::uint64_t withoutReceiveTime = 0;  // not shared: no usable receive time before them
  std::map<std::string, LogServerCounts> servers;  // by server URL
};

struct LogQueueResult {
  std::vector<LogQueueReport> logs;
  bool queueFailed = false;  // the queue could not be written; later logs were not read
  std::string queueError;
};

// Queues every telemetry frame of `logs` for every server, read in the order
// given with one reader, as tavin1-csv reads them: the receive time carries
// from one log to the next and is taken as UTC. The frame sent is bytes 2 to
// 149 (without the KISS command byte). A frame with no usable receive time
// is counted, not queued. Frames are written in batches, each synced before
// this returns.
LogQueueResult QueueLogFrames(std::span<const std::string> logs, const StationSettings& station,
                              std::span<const std::string> servers, ShareQueue& queue, std::int64_t now);

}  // namespace tavin1
