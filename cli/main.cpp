// tavin1-csv: the window's CSV export as a batch tool, for logs of any size.

#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/tool_output.h"
#include "export/atomic_file.h"
#include "export/csv_batch.h"
#include "export/export_result.h"
#include "locale/locale_formats.h"
#include "process/standard_streams.h"
#include "process/temp_file_cleanup.h"

namespace {

// Every error and usage message starts with this name, through the two wrappers below.
constexpr std::string_view kProgram = "tavin1-csv";
constexpr std::string_view kVersionText = "tavin1-csv " TAVIN1_VERSION;
// Exit codes as the help text lists them: 0 done, 1 a log could not be read or output failed, 2
// bad usage.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Written raw with fwrite, not through printf, so the text needs no escaping of format characters.
constexpr std::string_view kHelpText =
    "Usage: tavin1-csv [OPTION]... LOG...\n"
    "Decode the telemetry frames of KISS logs into one semicolon-separated CSV file:\n"
    "the header line, then one line per telemetry frame of all LOGs, in the order given.\n"
    "The receive time carries from one log to the next. Lines end in CR LF.\n"
    "\n"
    "  -o, --output FILE  write to FILE instead of standard output (- is standard\n"
    "                     output); FILE is replaced in one step, and only when\n"
    "                     every LOG could be read\n"
    "      --summary      print per log on standard error: telemetry frames decoded,\n"
    "                     timestamp records and pieces ignored\n"
    "      --stamp        give the frames read from standard input before any\n"
    "                     timestamp record of it the UTC time they arrived\n"
    "                     (YYYY-MM-DD HH:MM:SS), as a TNC sends no timestamps\n"
    "      --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "The decimal separator follows the locale (LC_ALL, LC_NUMERIC, LANG).\n"
    "Exit status: 0 done, 1 a log could not be read or the CSV or the summary could\n"
    "not be written, 2 bad usage.\n"
    "\n"
    "A LOG of - is standard input; from a pipe each line is written as soon as its\n"
    "frame is complete: socat -u TCP:localhost:8001 - | tavin1-csv --stamp -\n"
    "\n"
    "Example: tavin1-csv -o pass.csv logs/pass1.kss logs/pass2.kss\n";

void PrintError(const std::string& text) { tavin1::PrintToolError(kProgram, text); }

int UsageError(const std::string& text) { return tavin1::PrintUsageError(kProgram, text); }

// The parsed command line; ParseArguments fills it and Run only reads it.
struct Arguments {
  std::optional<std::string> output;  // none: standard output
  // Set by any output option, "-" included, so a second -o is refused even when both name standard
  // output.
  bool outputGiven = false;
  bool summary = false;
  bool stamp = false;
  std::vector<std::string> logs;
};

// Returns an exit code when the run ends here (help, version, bad usage).
std::optional<int> ParseArguments(int argc, char** argv, Arguments& args) {
  // After "--" every argument is a log, so a log named "-x" can be given as "-- -x".
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is shorter than 2 characters, so it lands here as a log and later means standard
    // input.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      args.logs.emplace_back(arg);
      continue;
    }
    // Filled by whichever of the three -o spellings matched, so one check below covers them all.
    std::optional<std::string_view> output;
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      std::fwrite(kHelpText.data(), 1, kHelpText.size(), stdout);
      // The exit code says whether the help really reached standard output: a full or closed
      // stdout gives 1.
      return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    } else if (arg == "--version") {
      std::printf("%.*s\n", static_cast<int>(kVersionText.size()), kVersionText.data());
      return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    } else if (arg == "--summary") {
      args.summary = true;
    } else if (arg == "--stamp") {
      args.stamp = true;
    } else if (arg == "-o" || arg == "--output") {
      // "-o" as the last argument has no file name to take.
      if (i + 1 >= argc) return UsageError("option '" + std::string(arg) + "' needs a file name");
      output = argv[++i];
    } else if (arg.starts_with("--output=")) {
      // 9 is the length of "--output=": "--output=pass.csv" gives "pass.csv"; "--output=" gives an
      // empty name, refused below.
      output = arg.substr(9);
    } else if (arg.starts_with("-o")) {
      // The joined short form: "-opass.csv" gives "pass.csv". A bare "-o" is matched above first.
      output = arg.substr(2);
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
    if (output) {
      // Checked before the name itself, so "-o a -o ''" reports the duplicate.
      if (args.outputGiven) return UsageError("only one output file can be given");
      if (output->empty()) return UsageError("the output file name is empty");
      args.outputGiven = true;
      // "-" is standard output, as a LOG of "-" is standard input.
      if (*output != "-") args.output = std::string(*output);
    }
  }
  // Options alone do nothing, so at least one LOG is required.
  if (args.logs.empty()) return UsageError("no log given");
  return std::nullopt;
}

// Writes each block straight to descriptor 1, not through stdio's buffer; error keeps the reason
// for the final message.
class StdoutWriter final : public tavin1::CsvBlockWriter {
 public:
  bool WriteBlock(std::string_view block) override {
    return tavin1::WriteAllToDescriptor(STDOUT_FILENO, block, error);
  }
  std::string error;
};

using tavin1::PrintableName;

// Shows a progress line only when standard error is a terminal, and per-log summary lines only
// with --summary.
class Reporter final : public tavin1::CsvBatchObserver {
 public:
  explicit Reporter(bool summary) : summary_(summary), progress_(::isatty(STDERR_FILENO) == 1) {}

  void OnProgress(const std::string& path, std::uint64_t bytesRead, std::uint64_t frames) override {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most one progress line per 200 ms; the first call, and the first after ClearProgress,
    // always shows because shown_ is false.
    if (shown_ && now - lastShown_ < std::chrono::milliseconds(200)) return;
    lastShown_ = now;
    shown_ = true;
    // "\r" returns to the start of the line and "\033[K" erases what is left, so a shorter line
    // leaves no stale characters.
    std::fprintf(stderr, "\r%s: %.1f MiB, %llu frames\033[K", PrintableName(path).c_str(),
                 static_cast<double>(bytesRead) / (1024.0 * 1024.0), static_cast<unsigned long long>(frames));
    std::fflush(stderr);
  }

  void OnLogFinished(const tavin1::LogFileResult& report) override {
    // The error or summary line must start on a clean line, not after the progress text.
    ClearProgress();
    if (!report.readable) PrintError(PrintableName(report.path) + ": " + report.error);
    if (summary_) {
      const int written =
          std::fprintf(stderr, "%s: %llu telemetry frames decoded, %llu timestamp records, %llu pieces ignored\n",
                       PrintableName(report.path).c_str(), static_cast<unsigned long long>(report.counts.telemetryFrames),
                       static_cast<unsigned long long>(report.counts.timestampRecords),
                       static_cast<unsigned long long>(report.counts.ignoredPieces));
      // A failed print or flush is remembered and turns the exit code into 1.
      if (written < 0 || std::fflush(stderr) != 0) summaryFailed_ = true;
    }
  }

  // The summary is output the caller asked for: not writing it is a failure.
  bool SummaryFailed() const { return summaryFailed_; }

  // Does nothing when no progress line is on screen; Run calls it after the batch so the final
  // messages start on their own line.
  void ClearProgress() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  bool summary_;
  bool progress_;
  bool shown_ = false;
  bool summaryFailed_ = false;
  std::chrono::steady_clock::time_point lastShown_{};
};

// Standard input that is not a file (a pipe from a TNC, a terminal) is a
// live stream: each line is wanted as soon as its frame is complete.
bool ReadsLiveStream(const std::vector<std::string>& logs) {
  // Only the first "-" in the list decides, since standard input can be read once.
  struct stat info {};
  for (const std::string& log : logs) {
    if (log != tavin1::kStandardInputLog) continue;
    // A failing fstat counts as live; `< pass.kss` is a regular file and gets large blocks, a pipe
    // gets one write per line.
    return ::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode);
  }
  return false;
}

// The logs read, standard input among them when it is one: the output is
// never written over any of them.
tavin1::WriteGuard InputLogs(const std::vector<std::string>& logs) {
  // The reason the guard gives when the output turns out to be one of these logs.
  constexpr std::string_view kInputLog = "it is an input log";
  tavin1::WriteGuard guard;
  for (const std::string& log : logs) {
    if (log == tavin1::kStandardInputLog) {
      // Standard input has no path, so it is checked through its open descriptor.
      guard.KeepOpenFile(STDIN_FILENO, log, kInputLog);
    } else {
      guard.Keep(log, kInputLog);
    }
  }
  return guard;
}

// An empty error means the output is the same file as a kept log; otherwise comparing them failed.
// Both are usage errors, exit 2.
int Refuse(const std::string& output, const tavin1::WriteGuard::Refusal& refusal) {
  if (refusal.error.empty()) {
    PrintError("-o " + PrintableName(output) + " is the input log " + PrintableName(refusal.kept) +
               "; choose another output file");
  } else {
    PrintError("-o " + PrintableName(output) + " cannot be checked against the input log " +
               PrintableName(refusal.kept) + " (" + refusal.error + "); choose another output file");
  }
  return kExitUsage;
}

int Run(const Arguments& args) {

  const QLocale locale = QLocale::system();
  tavin1::CsvBatchOptions options;
  // The separator follows the system locale, e.g. ',' under a German LC_NUMERIC.
  options.decimalSeparator = tavin1::DecimalSeparator(locale);
  options.flushEachLine = ReadsLiveStream(args.logs);
  options.stampStandardInput = args.stamp;

  Reporter reporter(args.summary);
  tavin1::AtomicFile file;
  StdoutWriter stdoutWriter;
  tavin1::AtomicFileBlockWriter fileWriter(file);
  tavin1::CsvBlockWriter* writer = &stdoutWriter;
  // The input-log check applies only to a named file; standard output is never checked against the
  // logs.
  if (args.output) {
    const tavin1::WriteGuard inputLogs = InputLogs(args.logs);
    if (!file.Open(*args.output, &inputLogs)) {
      // A refusal naming a kept log is bad usage (exit 2); any other open failure is exit 1.
      if (file.Refused() && !file.Refused()->kept.empty()) return Refuse(*args.output, *file.Refused());
      PrintError("cannot write " + PrintableName(*args.output) + ": " + file.Error());
      return kExitFailed;
    }
    writer = &fileWriter;
  }

  const tavin1::CsvBatchResult result = tavin1::WriteLogsAsCsv(args.logs, options, *writer, &reporter);
  // The last progress line is erased before any closing message.
  reporter.ClearProgress();

  bool written = !result.writeFailed;
  // Only when the file is not InPlace, every block was written and some log was unreadable is the
  // CSV discarded; a write failure goes on to the branch below.
  if (args.output && !file.InPlace() && written && !result.AllReadable()) {
    // An incomplete CSV must not take the place of a complete earlier one.
    file.Discard();
    PrintError(PrintableName(*args.output) +
               " has not been written, as a log could not be read; an earlier file is left as it was");
    return kExitFailed;
  }
  if (args.output) {
    // Synced like the window's exports: the file may be taken away as soon
    // as the run ends.
    written = written && file.Commit(/*sync=*/true);
    if (!written) PrintError("cannot write " + PrintableName(*args.output) + ": " + file.Error());
  } else if (!written) {
    PrintError("cannot write the standard output: " + stdoutWriter.error);
  }
  // A lost summary fails the run even when the CSV itself was written.
  if (reporter.SummaryFailed()) return kExitFailed;
  // With standard output, or an InPlace file, the CSV is written but an unreadable log still gives
  // exit 1.
  return written && result.AllReadable() ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file, which would otherwise become standard error.
  if (!tavin1::OpenClosedStandardStreams()) return kExitFailed;
  // An interrupted run must not leave a named temporary file behind.
  tavin1::InstallTempFileCleanup();
  Arguments args;
  // A value from ParseArguments (help, version, usage error) ends the run with that code before
  // anything is written.
  if (const std::optional<int> exitCode = ParseArguments(argc, argv, args)) return *exitCode;
  return Run(args);
}
