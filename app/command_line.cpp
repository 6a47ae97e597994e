#include "app/command_line.h"

#include <QDir>
#include <QFile>
#include <map>
#include <string>
#include <vector>

#include "share/share_server.h"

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
      "      --share URL        share every telemetry frame received with the server\n"
      "                         at URL (SiDS); give it once per server; needs:\n"
      "      --station CALL     the station's call sign, e.g. DL1ABC-2\n"
      "      --location LAT,LON the station's place in decimal degrees, north and\n"
      "                         east positive, e.g. 50.12,8.25\n"
      "      --norad ID         the satellite's catalogue number\n"
      "      --share-token-file FILE\n"
      "                         the servers' API tokens: one line with the token\n"
      "                         (one --share only), or lines \"URL TOKEN\"\n"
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
  options.error = QStringLiteral("tavin1-decoder: %1; try 'tavin1-decoder --help'\n").arg(text);
  return options;
}

// What the sharing options ask for; a usage error when it cannot be done.
struct ShareArguments {
  QStringList urls;
  QString station;
  QString location;
  QString norad;
  QString tokenFile;
  bool any = false;
};

std::optional<StartOptions> ApplyShareArguments(const ShareArguments& given, const QDir& current, StartOptions& options) {
  if (!given.any) return std::nullopt;
  if (given.urls.isEmpty()) return UsageError(QStringLiteral("no server given (--share)"));
  if (given.station.isNull()) return UsageError(QStringLiteral("--share needs the call sign (--station)"));
  if (given.location.isNull()) return UsageError(QStringLiteral("--share needs the location (--location)"));
  if (given.norad.isNull()) return UsageError(QStringLiteral("--share needs the catalogue number (--norad)"));
  if (!given.tokenFile.isNull() && given.tokenFile.isEmpty()) return UsageError(QStringLiteral("--share-token-file needs a file"));
  std::map<std::string, std::string> tokens;
  const QString tokenFile = given.tokenFile.isEmpty() ? QString() : QDir::cleanPath(current.absoluteFilePath(given.tokenFile));
  if (!tokenFile.isEmpty()) {
    QFile file(tokenFile);
    if (!file.open(QIODevice::ReadOnly)) return UsageError(QStringLiteral("%1: %2").arg(tokenFile, file.errorString()));
    const QByteArray text = file.readAll();
    TokenFile parsed = ParseTokenFile(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!parsed.problem.empty()) return UsageError(tokenFile + QStringLiteral(": ") + QString::fromStdString(parsed.problem));
    tokens = std::move(parsed.tokens);
  }
  std::vector<std::string> urls;
  for (const QString& url : given.urls) urls.push_back(url.toStdString());
  const ServerList list = ServersWithTokens(urls, tokens, "--share");
  if (!list.problem.empty()) {
    const QString problem = QString::fromStdString(list.problem);
    return UsageError(list.aboutTokenFile ? tokenFile + QStringLiteral(": ") + problem : problem);
  }
  ShareSettings settings;
  settings.on = true;
  settings.callSign = given.station;
  settings.location = given.location;
  settings.noradId = given.norad;
  for (const ShareServer& server : list.servers) {
    settings.servers.push_back({QString::fromStdString(server.url), QString::fromStdString(server.token)});
  }
  if (const QString problem = ShareSettingsProblem(settings); !problem.isEmpty()) return UsageError(problem);
  options.share = std::move(settings);
  return std::nullopt;
}

}  // namespace

std::optional<StartOptions> InformationRequest(const QStringList& arguments) {
  for (const QString& arg : arguments) {
    if (arg == QStringLiteral("--")) break;
    if (arg == QStringLiteral("--help") || arg == QStringLiteral("--version")) {
      return ParseStartOptions({arg}, QString());
    }
  }
  return std::nullopt;
}

std::optional<StartOptions> NoDisplayRefusal(const QStringList& arguments) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!qEnvironmentVariableIsEmpty(name)) return std::nullopt;
  }
  for (const QString& arg : arguments) {
    if (arg == QStringLiteral("--")) break;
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
  ShareArguments share;
  // Null until given: "--station=" gives an empty call sign, which is refused as such.
  const auto once = [&share](QString& slot, const QString& value) {
    share.any = true;
    if (!slot.isNull()) return false;
    slot = value.isNull() ? QStringLiteral("") : value;
    return true;
  };
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    // --connect X, --connect=X and the same for every option with a value.
    QString valueOption;
    QString value;
    for (const QString& name : {QStringLiteral("--connect"), QStringLiteral("--record-dir"), QStringLiteral("--archive"),
                                QStringLiteral("--share"), QStringLiteral("--station"), QStringLiteral("--location"),
                                QStringLiteral("--norad"), QStringLiteral("--share-token-file")}) {
      if (optionsEnded) break;
      if (arg == name) {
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
      options.recordFolder = QDir::cleanPath(current.absoluteFilePath(value));
    } else if (valueOption == QStringLiteral("--archive")) {
      if (value.isEmpty()) return UsageError(QStringLiteral("--archive needs a file"));
      options.archive = QDir::cleanPath(current.absoluteFilePath(value));
    } else if (valueOption == QStringLiteral("--share")) {
      share.any = true;
      share.urls.append(value);
    } else if (!valueOption.isEmpty()) {
      QString* slot = valueOption == QStringLiteral("--station")    ? &share.station
                      : valueOption == QStringLiteral("--location") ? &share.location
                      : valueOption == QStringLiteral("--norad")    ? &share.norad
                                                                    : &share.tokenFile;
      if (!once(*slot, value)) return UsageError(QStringLiteral("%1 given twice").arg(valueOption));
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
  if (auto error = ApplyShareArguments(share, current, options)) return *error;
  // A live pass starts with an empty store, so logs would be dropped unseen.
  if (options.connect && !options.logs.isEmpty()) {
    return UsageError(QStringLiteral("--connect opens no LOG; start a second window to read logs"));
  }
  return options;
}

}  // namespace tavin1
