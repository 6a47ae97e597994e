/*
 * Turns the decoder's command line into StartOptions: logs to open, a connection, a record folder
 * and an archive file, or a text and an exit code that end the program before a window opens.
 * InformationRequest and NoDisplayRefusal look at the raw arguments before Qt starts, so help,
 * version and the no-display message work without a display. ParseStartOptions does the full parse
 * after Qt has removed its own arguments. Every usage error goes through UsageError with exit code
 * 2.
 */
#include "app/command_line.h"

#include <QDir>

namespace tavin1 {

const QString& DecoderHelpText() {
  static const QString text = QStringLiteral(
      "Usage: tavin1-decoder [OPTION]... [LOG]...\n"
      "Show the telemetry frames of Tavin-1 KISS logs in a window.\n"
      "The LOGs given are opened at start, as if chosen with File > Open Kissfile:\n"
      "read in alphabetical order of their paths into one store of up to 1000 frames.\n"
      "\n"
      "      --connect HOST:PORT|DEVICE:SPEED\n"
      "                         start connected to the KISS TNC at HOST:PORT (TCP)\n"
      "                         or DEVICE:SPEED (serial line), recording the pass\n"
      "      --record-dir DIR   record the received logs in DIR\n"
      "      --archive FILE     keep the station archive in FILE instead of\n"
      "                         ~/.local/share/tavin1-decoder/archive.sqlite\n"
      "      --quit-after-load  open the LOGs, print the status line, the frame counter\n"
      "                         and the load report, then quit (for scripts);\n"
      "                         exit status 1 when a LOG could not be read\n"
      "      --help             show this help and exit\n"
      "      --version          show the version and exit\n"
      "\n"
      "conf.ini is read from ~/.config/tavin1-decoder/conf.ini, else from\n"
      "/etc/xdg/tavin1-decoder/conf.ini; in the build tree the program's folder\n"
      "comes first.\n"
      "\n"
      "Example: tavin1-decoder logs/pass1.kss logs/pass2.kss\n");
  return text;
}

const QString& DecoderVersionText() {
  // TAVIN1_VERSION is joined to the neighbouring literals, so it must expand to a string literal.
  static const QString text = QStringLiteral("tavin1-decoder " TAVIN1_VERSION "\n");
  return text;
}

const QString kNoDisplayText = QStringLiteral(
    "tavin1-decoder: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
    "use tavin1-csv to decode logs without the window, or "
    "QT_QPA_PLATFORM=offscreen tavin1-decoder --quit-after-load LOG...\n");

namespace {

StartOptions UsageError(const QString& text) {
  StartOptions options;
  options.exitCode = kStartExitUsage;
  // Every usage error shares this prefix and points to --help.
  options.error = QStringLiteral("tavin1-decoder: %1; try 'tavin1-decoder --help'\n").arg(text);
  return options;
}

}  // namespace

std::optional<StartOptions> InformationRequest(const QStringList& arguments) {
  for (const QString& arg : arguments) {
    if (arg == QStringLiteral("--")) break;
    if (arg == QStringLiteral("--help") || arg == QStringLiteral("--version")) {
      // Only the matched argument is parsed, so an unknown option elsewhere cannot turn help or
      // version into a usage error.
      return ParseStartOptions({arg}, QString());
    }
  }
  return std::nullopt;
}

std::optional<StartOptions> NoDisplayRefusal(const QStringList& arguments) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    // A variable counts only when set and non-empty; any one of them lets Qt start normally.
    if (!qEnvironmentVariableIsEmpty(name)) return std::nullopt;
  }
  for (const QString& arg : arguments) {
    if (arg == QStringLiteral("--")) break;
    // A -platform or --platform before "--" also lets Qt start, even with no variables set.
    if (arg == QStringLiteral("-platform") || arg == QStringLiteral("--platform")) return std::nullopt;
  }
  StartOptions options;
  options.exitCode = kStartExitUsage;
  options.error = kNoDisplayText;
  return options;
}

StartOptions ParseStartOptions(const QStringList& arguments, const QString& currentFolder) {
  StartOptions options;
  const QDir current(currentFolder);
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    // --connect X, --connect=X and the same for --record-dir and --archive.
    QString valueOption;
    QString value;
    // Once "--" has been seen, the inner loop breaks at once, so later arguments that look like
    // options stay logs.
    for (const QString& name : {QStringLiteral("--connect"), QStringLiteral("--record-dir"), QStringLiteral("--archive")}) {
      if (optionsEnded) break;
      if (arg == name) {
        // A separate value must follow; the argument after the option is consumed whatever it
        // looks like, even another option.
        if (i + 1 >= arguments.size()) return UsageError(QStringLiteral("%1 needs a value").arg(name));
        valueOption = name;
        value = arguments[++i];
      } else if (arg.startsWith(name + u'=')) {
        valueOption = name;
        value = arg.mid(name.size() + 1);
      }
    }
    if (valueOption == QStringLiteral("--connect")) {
      options.connect = ParseTncTarget(value);
      if (!options.connect) {
        return UsageError(QStringLiteral("--connect takes HOST:PORT or DEVICE:SPEED, not '%1'").arg(value));
      }
    } else if (valueOption == QStringLiteral("--record-dir")) {
      if (value.isEmpty()) return UsageError(QStringLiteral("--record-dir needs a folder"));
      // Relative folders are resolved against currentFolder and cleaned, so the stored path is
      // absolute.
      options.recordFolder = QDir::cleanPath(current.absoluteFilePath(value));
    } else if (valueOption == QStringLiteral("--archive")) {
      if (value.isEmpty()) return UsageError(QStringLiteral("--archive needs a file"));
      options.archive = QDir::cleanPath(current.absoluteFilePath(value));
    } else if (optionsEnded || arg.size() < 2 || !arg.startsWith(u'-')) {
      // A name that is no file still goes in: the load report says why it
      // could not be read, as for a file that vanished after the dialog.
      options.logs.append(QDir::cleanPath(current.absoluteFilePath(arg)));
    } else if (arg == QStringLiteral("--")) {
      optionsEnded = true;
    } else if (arg == QStringLiteral("--quit-after-load")) {
      options.quitAfterLoad = true;
    } else if (arg == QStringLiteral("--help")) {
      StartOptions help;
      help.exitCode = kStartExitOk;
      help.output = DecoderHelpText();
      // Help returns at once and drops everything parsed so far; arguments after it are never
      // checked.
      return help;
    } else if (arg == QStringLiteral("--version")) {
      StartOptions version;
      version.exitCode = kStartExitOk;
      version.output = DecoderVersionText();
      return version;
    } else {
      return UsageError(QStringLiteral("unknown option '%1'").arg(arg));
    }
  }
  // A live pass starts with an empty store, so logs would be dropped unseen.
  if (options.connect && !options.logs.isEmpty()) {
    return UsageError(QStringLiteral("--connect opens no LOG; start a second window to read logs"));
  }
  return options;
}

}  // namespace tavin1
