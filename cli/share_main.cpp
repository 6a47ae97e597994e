// tavin1-share: shares every telemetry frame of KISS logs with telemetry
// servers, through the queue the window uses.

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tool_output.h"
#include "export/export_result.h"
#include "ingest/kiss_log_file.h"
#include "process/standard_streams.h"
#include "share/log_frames.h"
#include "share/queue_folder.h"
#include "share/share_sender.h"
#include "share/share_server.h"
#include "share/sids_form.h"

namespace {

using namespace tavin1;

// Every error and usage message starts with this name.
constexpr std::string_view kProgram = "tavin1-share";
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// The batch rule: a server gets this many tries in a row, 1, 2 and 4 s
// apart, or a Retry-After of up to a minute; then its frames wait in the
// queue for the next run.
constexpr int kTriesPerRun = 4;
constexpr std::chrono::seconds kFirstRetryDelay{1};
// Used both as the longest retry delay and as the longest Retry-After wait honoured.
constexpr std::chrono::seconds kLongestWait{60};

constexpr std::string_view kHelpText =
    "Usage: tavin1-share --url URL [--url URL]... --station CALL --location LAT,LON\n"
    "                    --norad ID [--token-file FILE] [--timeout SECONDS] LOG...\n"
    "Share every telemetry frame of the KISS LOGs with telemetry servers (the Simple\n"
    "Downlink Share Convention), through the queue in $XDG_DATA_HOME/tavin1-decoder.\n"
    "A frame already shared with a server is not sent to it again.\n"
    "\n"
    "  --url URL            a server's address (http or https); give it once per server\n"
    "  --station CALL       the station's call sign, e.g. DL1ABC-2\n"
    "  --location LAT,LON   the station's place in decimal degrees, north and east\n"
    "                       positive, e.g. 50.12,8.25\n"
    "  --norad ID           the satellite's catalogue number\n"
    "  --token-file FILE    the API token: one line with the token for every server\n"
    "                       (one --url only), or lines \"URL TOKEN\"\n"
    "  --timeout SECONDS    how long to wait for a server's answer (default 30)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Receive times are those of the logs' timestamp records, taken as UTC; a frame\n"
    "without one is not shared. A server that cannot be reached, or answers 408,\n"
    "429 or 5xx, is tried 4 times in a row, 1, 2 and 4 s apart (or after the wait\n"
    "its Retry-After asks for, up to 60 s); then its frames stay queued for the\n"
    "next run.\n"
    "Exit status: 0 every frame was accepted, 1 a frame was refused, not sent or\n"
    "had no receive time, or a log could not be read, 2 bad usage.\n";

void PrintError(const std::string& text) { tavin1::PrintToolError(kProgram, text); }

int UsageError(const std::string& text) { return tavin1::PrintUsageError(kProgram, text); }

// --url may repeat, once per server; the optional fields may be given once each.
struct Arguments {
  std::vector<std::string> urls;
  std::optional<std::string> station;
  std::optional<std::string> location;
  std::optional<std::string> norad;
  std::optional<std::string> tokenFile;
  // Kept within 1 to 3600 by the parser below.
  int timeoutSeconds = 30;
  std::vector<std::string> logs;
};

std::optional<int> ParseArguments(int argc, char** argv, Arguments& args) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" and anything not starting with '-' are logs; after "--" everything is.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      args.logs.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help") {
      std::fwrite(kHelpText.data(), 1, kHelpText.size(), stdout);
      return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    if (arg == "--version") {
      std::printf("tavin1-share %s\n", TAVIN1_VERSION);
      return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    // Every other option takes a value: "--name VALUE" or "--name=VALUE".
    std::string name(arg);
    std::string value;
    if (const auto equals = arg.find('='); equals != std::string_view::npos) {
      name = std::string(arg.substr(0, equals));
      value = std::string(arg.substr(equals + 1));
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else if (name == "--url" || name == "--station" || name == "--location" || name == "--norad" ||
               name == "--token-file" || name == "--timeout") {
      return UsageError("option '" + name + "' needs a value");
    }
    // Stores the value into an option that may appear once, or returns the usage exit code on the
    // second time.
    const auto once = [&](std::optional<std::string>& slot) -> std::optional<int> {
      if (slot) return UsageError("option '" + name + "' given twice");
      slot = value;
      return std::nullopt;
    };
    std::optional<int> exit;
    if (name == "--url") {
      args.urls.push_back(value);
    } else if (name == "--station") {
      exit = once(args.station);
    } else if (name == "--location") {
      exit = once(args.location);
    } else if (name == "--norad") {
      exit = once(args.norad);
    } else if (name == "--token-file") {
      exit = once(args.tokenFile);
    } else if (name == "--timeout") {
      char* end = nullptr;
      // Base 10 with end checked: "30s" stops at 's' and "" is refused; an overflow clamps to
      // LONG_MAX and fails the range check.
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 1 || seconds > 3600) {
        return UsageError("the timeout must be a number of seconds from 1 to 3600");
      }
      args.timeoutSeconds = static_cast<int>(seconds);
    } else {
      // The name is passed through PrintableName before it is printed.
      return UsageError("unknown option '" + PrintableName(name) + "'");
    }
    if (exit) return exit;
  }
  // Required options are checked only after the whole line is read, in this order, so the first
  // missing one is reported.
  if (args.urls.empty()) return UsageError("no server given (--url)");
  if (!args.station) return UsageError("no call sign given (--station)");
  if (!args.location) return UsageError("no location given (--location)");
  if (!args.norad) return UsageError("no catalogue number given (--norad)");
  if (args.logs.empty()) return UsageError("no log given");
  return std::nullopt;
}

// The servers with their tokens, or the exit code of a usage error.
std::optional<int> LoadServers(const Arguments& args, std::vector<ShareServer>& servers) {
  // Stays empty without --token-file; ServersWithTokens then decides what the servers get.
  std::map<std::string, std::string> tokens;
  if (args.tokenFile) {
    QFile file(QString::fromLocal8Bit(args.tokenFile->c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
      return UsageError(PrintableName(*args.tokenFile) + ": " + file.errorString().toStdString());
    }
    const QByteArray text = file.readAll();
    TokenFile parsed = ParseTokenFile(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!parsed.problem.empty()) return UsageError(PrintableName(*args.tokenFile) + ": " + parsed.problem);
    tokens = std::move(parsed.tokens);
  }
  ServerList list = ServersWithTokens(args.urls, tokens, "--url");
  if (!list.problem.empty()) {
    // A problem that comes from the token file's content is prefixed with that file's name.
    return UsageError(list.aboutTokenFile ? PrintableName(*args.tokenFile) + ": " + list.problem : list.problem);
  }
  servers = std::move(list.servers);
  return std::nullopt;
}

// Wall-clock milliseconds since the epoch, passed to QueueLogFrames when the frames are queued.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Per log and server: frames of this run the sender finished as delivered, and as not delivered.
struct Tally {
  std::uint64_t shared = 0;
  std::uint64_t refused = 0;
};

int Run(const Arguments& args, const StationSettings& station, const std::vector<ShareServer>& servers) {
  std::string queuePath;
  std::string error;
  // queuePath is used in the message on failure as well as success.
  std::unique_ptr<ShareQueue> queue = OpenUserShareQueue(queuePath, error);
  if (!queue) {
    PrintError(PrintableName(queuePath) + ": " + error);
    return kExitFailed;
  }
  std::vector<std::string> urls;
  for (const ShareServer& server : servers) urls.push_back(server.url);
  const LogQueueResult queued = QueueLogFrames(args.logs, station, urls, *queue, NowMs());
  // A queue failure is reported but the run goes on; it later forces exit 1 through allAccepted.
  if (queued.queueFailed) PrintError(PrintableName(queuePath) + ": " + queued.queueError);

  // Which log and server each frame to send belongs to; a frame that two
  // logs hold counts for both.
  std::multimap<std::int64_t, std::pair<std::size_t, std::string>> owners;
  for (std::size_t log = 0; log < queued.logs.size(); ++log) {
    for (const auto& [server, counts] : queued.logs[log].servers) {
      for (const std::int64_t id : counts.toSend) owners.emplace(id, std::make_pair(log, server));
    }
  }
  // Keyed by log index and server URL, the same pair the owners map stores.
  std::map<std::pair<std::size_t, std::string>, Tally> tallies;
  // Only the latest refusal answer per server is kept, so each server prints at most one refusal
  // line.
  std::map<std::string, std::string> lastRefusal;

  ShareSenderOptions options;
  options.transferTimeout = std::chrono::seconds(args.timeoutSeconds);
  options.firstRetryDelay = kFirstRetryDelay;
  options.maxRetryDelay = kLongestWait;
  options.maxFailuresInARow = kTriesPerRun;
  options.longestWait = kLongestWait;
  ShareSender sender(*queue, servers, options);
  QObject::connect(&sender, &ShareSender::FrameFinished, [&](qint64 id, int state, const QString& answer) {
    // Waiting means the frame stays queued, so it counts as neither shared nor refused.
    const auto finished = static_cast<ShareQueue::State>(state);
    if (finished == ShareQueue::State::Waiting) return;
    const auto [first, last] = owners.equal_range(id);
    for (auto owner = first; owner != last; ++owner) {
      Tally& tally = tallies[owner->second];
      (finished == ShareQueue::State::Delivered ? tally.shared : tally.refused) += 1;
      if (finished == ShareQueue::State::Refused) {
        lastRefusal[owner->second.second] = PrintableName(owner->second.second) + ": " + answer.toStdString();
      }
    }
  });
  // The event loop runs until the sender has nothing left to send.
  QObject::connect(&sender, &ShareSender::Drained, QCoreApplication::instance(), &QCoreApplication::quit);
  // Deferred to the event loop, so Drained and its quit arrive while exec is running.
  QTimer::singleShot(0, &sender, &ShareSender::Wake);
  QCoreApplication::exec();

  // A queue failure alone already makes the exit code 1.
  bool allAccepted = !queued.queueFailed;
  std::string out;
  for (std::size_t log = 0; log < queued.logs.size(); ++log) {
    const LogQueueReport& report = queued.logs[log];
    const std::string name = PrintableName(report.path);
    // An unreadable log gets its error and no per-server lines.
    if (!report.readable) {
      PrintError(name + ": " + report.error);
      allAccepted = false;
      continue;
    }
    for (const ShareServer& server : servers) {
      // at() requires every server URL to be in the report; a missing one throws
      // std::out_of_range.
      const LogServerCounts& counts = report.servers.at(server.url);
      const Tally tally = tallies[{log, server.url}];
      // Frames refused in earlier runs count as refused here too.
      const std::uint64_t refused = tally.refused + counts.alreadyRefused;
      // What the sender did not finish: 10 to send, 6 shared and 1 refused leave 3 waiting.
      const std::uint64_t waiting = counts.toSend.size() - tally.shared - tally.refused;
      out += name + ": " + PrintableName(server.url) + ": " + std::to_string(tally.shared) + " shared, " +
             std::to_string(counts.alreadyDelivered) + " already shared, " + std::to_string(refused) + " refused, " +
             std::to_string(waiting) + " left waiting\n";
      // Any refused or still waiting frame, for any server, makes the exit code 1.
      allAccepted = allAccepted && refused == 0 && waiting == 0;
    }
    if (report.withoutReceiveTime > 0) {
      out += name + ": " + std::to_string(report.withoutReceiveTime) +
             (report.withoutReceiveTime == 1 ? " frame" : " frames") + " without a receive time, not shared\n";
      allAccepted = false;
    }
  }
  // The whole report goes to standard output at once, before the error lines on standard error.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  for (const auto& [server, answer] : lastRefusal) PrintError(answer);
  for (const ShareServer& server : servers) {
    // Only servers the sender gave up on get the "waits in the queue" line, with the count the
    // queue holds for them.
    if (!sender.GaveUp(server.url)) continue;
    const std::int64_t waiting = queue->Count(ShareQueue::State::Waiting, server.url);
    PrintError(PrintableName(server.url) + " did not take the frames (" + sender.LastError().toStdString() + "); " +
               std::to_string(waiting) + (waiting == 1 ? " frame waits" : " frames wait") +
               " in the queue for the next run");
  }
  return allAccepted ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (!OpenClosedStandardStreams()) return kExitFailed;
  Arguments args;
  if (const std::optional<int> exit = ParseArguments(argc, argv, args)) return *exit;
  // The station is built and checked before any Qt object exists, so bad usage ends the run
  // without starting the application.
  StationSettings station;
  station.callSign = *args.station;
  station.noradId = *args.norad;
  const ParsedLocation location = ParseLocation(*args.location);
  if (!location.problem.empty()) return UsageError(location.problem);
  station.latitude = location.latitude;
  station.longitude = location.longitude;
  if (std::string problem = StationSettingsProblem(station); !problem.empty()) return UsageError(problem);
  std::vector<ShareServer> servers;
  if (const std::optional<int> exit = LoadServers(args, servers)) return *exit;

  // Created only after every check passed; Run needs it for exec and for the sender's signals.
  QCoreApplication app(argc, argv);
  return Run(args, station, servers);
}
