// tavin1-archive: the station archive from the command line: import logs and
// SatNOGS DB downloads, export CSV, show figures, check the file.

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_import.h"
#include "archive/archive_messages.h"
#include "archive/utc_time.h"
#include "cli/tool_output.h"
#include "export/atomic_file.h"
#include "export/export_names.h"
#include "export/export_result.h"
#include "locale/locale_formats.h"
#include "process/standard_streams.h"
#include "process/temp_file_cleanup.h"

namespace {

using tavin1::PrintableName;

// Three exit codes, 0, 1 and 2, with the meanings given in the help text.
constexpr std::string_view kProgram = "tavin1-archive";
constexpr std::string_view kVersionText = "tavin1-archive 0.1";
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kHelpText =
    "Usage: tavin1-archive [--archive FILE] COMMAND [ARGUMENT]...\n"
    "Keep every telemetry frame received, once, in the station archive.\n"
    "\n"
    "Commands:\n"
    "  import [--station CALL] LOG...  add the telemetry frames of KISS logs\n"
    "  import --satnogs FILE...        add the frames of SatNOGS DB downloads (the\n"
    "                                  JSON of its API or the text timestamp|hexframe)\n"
    "  export [--from DATE] [--to DATE] [-o OUT.csv]\n"
    "                                  write the frames received in [DATE, DATE) as\n"
    "                                  tavin1-csv does, in receive-time order, to\n"
    "                                  OUT.csv (replaced in one step) or standard output\n"
    "  stats                           frames, passes, first and last receive time,\n"
    "                                  sources\n"
    "  check                           run SQLite's integrity check and say what is wrong\n"
    "\n"
    "  --archive FILE  use FILE instead of the default archive,\n"
    "                  $XDG_DATA_HOME/tavin1-decoder/archive.sqlite\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "DATE is UTC: YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (a blank for T, Z or an offset\n"
    "allowed). The decimal separator of the export follows the locale.\n"
    "Exit status: 0 done, 1 a file could not be read or written or the archive\n"
    "could not be used (check: the archive is damaged), 2 bad usage.\n";

void PrintError(const std::string& text) { tavin1::PrintToolError(kProgram, text); }

int UsageError(const std::string& text) { return tavin1::PrintUsageError(kProgram, text); }

// Returns false on a short write. Callers also check fflush, since a buffered write error may only
// show there.
bool Print(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

std::string DefaultArchivePath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(folder).filePath(QStringLiteral("tavin1-decoder/archive.sqlite")).toStdString();
}

// The default archive's folder is made on first use; a given file's folder
// must exist, as with any output file.
bool MakeDefaultFolder(const std::string& path) {
  // mkpath also succeeds when the folder already exists.
  const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
  if (QDir().mkpath(folder)) return true;
  PrintError("cannot make the folder " + PrintableName(folder.toStdString()));
  return false;
}

// archive is set only by --archive. rest holds everything after the command, unparsed.
struct Arguments {
  std::optional<std::string> archive;
  std::string command;
  std::vector<std::string> rest;
};

// Only an import makes a new archive; the other commands report a missing
// one instead of leaving an empty file behind (a mistyped --archive).
enum class Missing { Create, Refuse };

// The folder is made only for the default path and only when creating. With Missing::Refuse and no
// file, the archive is opened read-only. Otherwise, including an existing file under stats or
// export, it is opened read-write.
std::unique_ptr<tavin1::Archive> OpenArchive(const Arguments& args, Missing missing) {
  const std::string path = args.archive.value_or(DefaultArchivePath());
  if (!args.archive && missing == Missing::Create && !MakeDefaultFolder(path)) return nullptr;
  std::error_code error;
  // When existence cannot be found out, the file is treated as existing.
  const bool exists = std::filesystem::exists(path, error) || error;
  tavin1::Archive::Opened opened = tavin1::Archive::Open(
      path, missing == Missing::Refuse && !exists ? tavin1::Archive::Access::ReadOnly : tavin1::Archive::Access::ReadWrite);
  // The error is printed here, so callers only return kExitFailed.
  if (!opened.archive) PrintError(opened.error);
  return std::move(opened.archive);
}

std::string Count(std::uint64_t n) { return std::to_string(n); }

// The "already in it" count is the difference. For example, 10 frames with 7 added read "10
// telemetry frames, 7 new to the archive, 3 already in it".
std::string AddedText(std::uint64_t frames, const tavin1::AddCounts& added) {
  std::string text = Count(frames) + " telemetry frames, " + Count(added.added) + " new to the archive, " +
                     Count(frames - added.added) + " already in it";
  if (added.earlier > 0) text += " (" + Count(added.earlier) + " now with an earlier receive time)";
  return text;
}

// Options and file names may be mixed in any order. Unreadable files only set exit status 1, while
// an archive failure stops the import at once.
int ImportLogs(const Arguments& args) {
  std::string station;
  std::vector<std::string> logs;
  bool satnogs = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.rest.size(); ++i) {
    const std::string& arg = args.rest[i];
    // A lone "-" and anything after "--" count as file names.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      logs.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--satnogs") {
      satnogs = true;
    } else if (arg == "--station") {
      if (i + 1 >= args.rest.size()) return UsageError("option '--station' needs a call sign");
      station = args.rest[++i];
    } else {
      return UsageError("unknown option '" + arg + "' for import");
    }
  }
  if (logs.empty()) return UsageError(satnogs ? "no SatNOGS file given" : "no log given");
  // The station only applies to KISS logs.
  if (satnogs && !station.empty()) return UsageError("--station is for logs; a SatNOGS download names its stations");

  // Opened only after the arguments are known to be valid, so bad usage never creates an archive.
  const std::unique_ptr<tavin1::Archive> archive = OpenArchive(args, Missing::Create);
  if (!archive) return kExitFailed;
  int exitCode = kExitOk;
  if (satnogs) {
    for (const std::string& file : logs) {
      const tavin1::SatnogsImportResult result = tavin1::ImportSatnogsFile(*archive, file);
      if (!result.readable) {
        PrintError(PrintableName(file) + ": " + result.error);
        exitCode = kExitFailed;
        continue;
      }
      std::string line = PrintableName(file) + ": " + AddedText(result.parse.frames.size(), result.added);
      if (result.parse.wrongLength > 0 || result.parse.badEntries > 0) {
        line += "; skipped " + Count(result.parse.wrongLength) + " not 148 bytes long and " +
                Count(result.parse.badEntries) + " unreadable";
      }
      // Checked before the file's line is printed, so a file whose frames failed to reach the
      // archive gets no summary line.
      if (result.archiveFailed) {
        PrintError(archive->Error());
        return kExitFailed;
      }
      Print(line + "\n");
    }
  } else {
    // All logs go in one call. The per-log reports are printed first and the archive failure after
    // them.
    const tavin1::LogImportResult result = tavin1::ImportLogs(*archive, logs, station);
    for (const tavin1::LogImportReport& log : result.logs) {
      if (!log.readable) {
        PrintError(PrintableName(log.path) + ": " + log.error);
        exitCode = kExitFailed;
        continue;
      }
      Print(PrintableName(log.path) + ": " + AddedText(log.counts.telemetryFrames, log.added) + "\n");
    }
    if (result.archiveFailed) {
      PrintError(archive->Error());
      return kExitFailed;
    }
  }
  // A failed flush turns any result into exit status 1.
  return std::fflush(stdout) == 0 ? exitCode : kExitFailed;
}

int Export(const Arguments& args) {
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
  std::optional<std::string> output;
  for (std::size_t i = 0; i < args.rest.size(); ++i) {
    const std::string& arg = args.rest[i];
    // Takes the next argument and advances i past it, or returns nothing when the argument list
    // ends.
    auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (i + 1 >= args.rest.size()) return std::nullopt;
      (void)name;
      return args.rest[++i];
    };
    if (arg == "--from" || arg == "--to") {
      const std::optional<std::string> text = value(arg);
      if (!text) return UsageError("option '" + arg + "' needs a date");
      const std::optional<std::int64_t> time = tavin1::ParseIsoUtc(*text);
      if (!time) return UsageError("'" + PrintableName(*text) + "' is not a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)");
      (arg == "--from" ? from : to) = time;
    } else if (arg == "-o" || arg == "--output") {
      const std::optional<std::string> text = value(arg);
      if (!text) return UsageError("option '" + arg + "' needs a file name");
      if (text->empty()) return UsageError("the output file name is empty");
      if (output) return UsageError("only one output file can be given");
      output = *text;
    } else {
      return UsageError("unknown argument '" + PrintableName(arg) + "' for export");
    }
  }
  // The range is half-open, [from, to), so equal times are refused as an empty range.
  if (from && to && *to <= *from) return UsageError("--to must be later than --from");
  // "-" names standard output, the same as giving no -o.
  if (output && *output == "-") output.reset();
  // Checked before the archive is opened, and reported as bad usage with exit status 2.
  if (output && tavin1::NamesArchiveFile(*output, args.archive.value_or(DefaultArchivePath()))) {
    PrintError("-o " + PrintableName(*output) + " is the archive itself; choose another output file");
    return kExitUsage;
  }

  const std::unique_ptr<tavin1::Archive> archive = OpenArchive(args, Missing::Refuse);
  if (!archive) return kExitFailed;
  const char separator = tavin1::DecimalSeparator(QLocale::system());

  // The output file is written aside and only replaces the target at Commit. Discard drops it.
  tavin1::AtomicFile file;
  std::string writeError;
  tavin1::CsvSink sink;
  if (output) {
    if (!file.Open(*output)) {
      PrintError("cannot write " + PrintableName(*output) + ": " + file.Error());
      return kExitFailed;
    }
    // Both sinks capture by reference and run inside ExportCsv, while file and writeError are
    // still alive.
    sink = [&](std::string_view block) { return file.Write(block); };
  } else {
    sink = [&](std::string_view block) { return tavin1::WriteAllToDescriptor(STDOUT_FILENO, block, writeError); };
  }
  // false with an archive error means the archive failed. false with no error means the sink
  // failed.
  const bool exported = archive->ExportCsv(from, to, separator, sink);
  if (!exported && !archive->Error().empty()) {
    if (output) file.Discard();
    PrintError(archive->Error());
    return kExitFailed;
  }
  if (output) {
    // Commit is skipped when writing failed, and file.Error() then explains why.
    const bool written = exported && file.Commit(/*sync=*/true);
    if (!written) {
      PrintError("cannot write " + PrintableName(*output) + ": " + file.Error());
      return kExitFailed;
    }
  } else if (!exported) {
    PrintError("cannot write the standard output: " + writeError);
    return kExitFailed;
  }
  return kExitOk;
}

// A missing time is shown as "none".
std::string TimeText(const std::optional<std::int64_t>& time) {
  return time ? tavin1::FormatUtc(*time) + " UTC" : "none";
}

int Stats(const Arguments& args) {
  if (!args.rest.empty()) return UsageError("stats takes no arguments");
  const std::unique_ptr<tavin1::Archive> archive = OpenArchive(args, Missing::Refuse);
  if (!archive) return kExitFailed;
  const std::optional<tavin1::ArchiveStats> stats = archive->Stats();
  if (!stats) {
    PrintError(archive->Error());
    return kExitFailed;
  }
  // The whole report is built first and printed in one write.
  std::string text = "archive: " + PrintableName(archive->Path()) + "\n";
  text += "frames: " + Count(stats->frames) + "\n";
  text += "frames without a receive time: " + Count(stats->untimedFrames) + "\n";
  text += "passes: " + Count(stats->passes) + "\n";
  text += "first received: " + TimeText(stats->first) + "\n";
  text += "last received: " + TimeText(stats->last) + "\n";
  text += "sources: " + Count(stats->sources.size()) + "\n";
  for (const tavin1::SourceStats& source : stats->sources) {
    text += "  " + std::string(tavin1::SourceKindName(source.source.kind)) + " " +
            PrintableName(source.source.name.empty() ? std::string("(no log)") : source.source.name);
    if (!source.source.station.empty()) text += ", station " + PrintableName(source.source.station);
    text += ": " + Count(source.frames) + " frames\n";
  }
  return Print(text) && std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

int Check(const Arguments& args) {
  if (!args.rest.empty()) return UsageError("check takes no arguments");
  // Opens read-only directly rather than through OpenArchive.
  const std::string path = args.archive.value_or(DefaultArchivePath());
  tavin1::Archive::Opened opened = tavin1::Archive::Open(path, tavin1::Archive::Access::ReadOnly);
  if (!opened.archive) {
    // An archive that cannot be opened is reported on standard output as the check's finding, with
    // exit status 1, like damage.
    Print(opened.error + "\n");
    std::fflush(stdout);
    return kExitFailed;
  }
  const std::optional<tavin1::CheckReport> report = opened.archive->Check();
  // A failed check is an error on standard error, apart from the damage it would report.
  if (!report) {
    PrintError(opened.archive->Error());
    return kExitFailed;
  }
  const std::string text = report->ok ? PrintableName(path) + ": no damage found\n"
                                      : tavin1::DamagedMessage(path, report->problems) + "\n";
  if (!Print(text) || std::fflush(stdout) != 0) return kExitFailed;
  // Damage found gives exit status 1 even when the report was printed.
  return report->ok ? kExitOk : kExitFailed;
}

// Returns an exit code when the run ends here (help, version or bad usage), or nothing to go on to
// the command. Only the global options come before the command. For example, in "import --archive
// x.sqlite log.kss" the --archive reaches import's own parsing and is refused there.
std::optional<int> ParseArguments(int argc, char** argv, Arguments& args) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // --help and --version act at once, before any later argument is looked at.
    if (arg == "--help") {
      Print(std::string(kHelpText));
      return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    if (arg == "--version") {
      Print(std::string(kVersionText) + "\n");
      return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    if (arg == "--archive") {
      if (i + 1 >= argc) return UsageError("option '--archive' needs a file name");
      if (args.archive) return UsageError("only one archive can be given");
      args.archive = argv[++i];
      if (args.archive->empty()) return UsageError("the archive file name is empty");
      continue;
    }
    // Before the command, even a lone "-" is an unknown option.
    if (arg.starts_with("-")) return UsageError("unknown option '" + PrintableName(arg) + "'");
    break;
  }
  if (i >= argc) return UsageError("no command given");
  args.command = argv[i++];
  for (; i < argc; ++i) args.rest.emplace_back(argv[i]);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file, which would otherwise become standard error.
  if (!tavin1::OpenClosedStandardStreams()) return kExitFailed;
  // An interrupted export must not leave a named temporary file behind.
  tavin1::InstallTempFileCleanup();
  // Exactly one of the four commands runs. Each returns its own exit status.
  Arguments args;
  if (const std::optional<int> exitCode = ParseArguments(argc, argv, args)) return *exitCode;
  if (args.command == "import") return ImportLogs(args);
  if (args.command == "export") return Export(args);
  if (args.command == "stats") return Stats(args);
  if (args.command == "check") return Check(args);
  return UsageError("unknown command '" + PrintableName(args.command) + "'");
}
