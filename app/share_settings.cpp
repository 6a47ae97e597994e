/*
 * Checks, saves and loads the sharing settings. The plain choices go to the remembered choices
 * under "Sharing/" keys, while tokens go to a separate token file keyed by normalized server
 * address, written privately by WritePrivateFile. ShareSettingsProblem checks everything in a
 * fixed order and ends with TokenSettingsProblem. RememberShareSettings runs only the token check,
 * so settings can be saved while sharing is off or incomplete. StationOf and ServersOf turn
 * settings that have no problem into the share library's types.
 */
#include "app/share_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/user_folders.h"
#include "share/message_text.h"

namespace tavin1 {

namespace {

// These keys hold everything except the tokens, which never go into the remembered choices.
const QString kOnKey = QStringLiteral("Sharing/On");
const QString kCallSignKey = QStringLiteral("Sharing/CallSign");
const QString kLocationKey = QStringLiteral("Sharing/Location");
const QString kNoradIdKey = QStringLiteral("Sharing/NoradId");
const QString kServersKey = QStringLiteral("Sharing/Servers");

QString FromStd(const std::string& text) { return QString::fromStdString(text); }
std::string ToStd(const QString& text) { return text.toStdString(); }

// Reads errno at the moment of the call, so it must come before any other call that may change it.
QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Written under a temporary name that mkstemp makes with mode 0600, then
// renamed over the old file: no moment in which the tokens are readable by
// others, and no half-written file if the program dies.
QString WritePrivateFile(const QString& path, const QByteArray& text) {
  // Makes the parent folder first so mkostemp can succeed on a first run; a folder that cannot be
  // made shows up as the mkostemp error.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // mkostemp replaces the six X's in place, so temp then holds the real temporary name that rename
  // and unlink use below.
  QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return QStringLiteral("%1: %2").arg(path, ErrnoText());
  // The mode is set to 0600 on the open descriptor before any byte is written.
  bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  // Loops until every byte is out: a short write continues from `done`, EINTR retries, and a zero
  // or negative result ends the loop with written false.
  for (qsizetype done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.constData() + done, static_cast<std::size_t>(text.size() - done));
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += n;
  }
  // fsync before rename, so the file that replaces the old one already holds its data on disk.
  written = written && ::fsync(fd) == 0;
  // errno is taken here, before close and unlink can overwrite it.
  const QString error = written ? QString() : ErrnoText();
  if (::close(fd) != 0 && written) {
    written = false;
  }
  // A rename in the same folder swaps the file in one step; on any failure the temporary file is
  // unlinked and the old token file stays as it was.
  if (!written || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
    const QString reason = error.isEmpty() ? ErrnoText() : error;
    ::unlink(temp.constData());
    return QStringLiteral("%1: %2").arg(path, reason);
  }
  return {};
}

}  // namespace

// Only servers with a token are checked, and the address check comes before the token check, so a
// bad address is reported first even when its token is also bad.
QString TokenSettingsProblem(const ShareSettings& settings) {
  for (const ShareServerSetting& server : settings.servers) {
    if (server.token.isEmpty()) continue;
    // A token goes only where it may be sent, and the address must fit on
    // its line of the token file.
    if (std::string problem = ServerUrlProblem(ToStd(server.url), true); !problem.empty()) return FromStd(problem);
    if (const std::string problem = TokenProblem(ToStd(server.token)); !problem.empty()) {
      return FromStd(QuotedForMessage(ToStd(server.url)) + ": " + problem);
    }
  }
  return {};
}

// Call sign, location, NORAD ID, the server list, each address, duplicates, then tokens; only the
// first problem found is returned.
QString ShareSettingsProblem(const ShareSettings& settings) {
  if (std::string problem = CallSignProblem(ToStd(settings.callSign)); !problem.empty()) return FromStd(problem);
  if (std::string problem = ParseLocation(ToStd(settings.location)).problem; !problem.empty()) return FromStd(problem);
  if (std::string problem = NoradIdProblem(ToStd(settings.noradId)); !problem.empty()) return FromStd(problem);
  if (settings.servers.empty()) {
    return QStringLiteral("No server is chosen: add SatNOGS DB or the address of a server that takes SiDS.");
  }
  // Duplicates are compared after NormalizedServerUrl, so two spellings that normalize alike count
  // as the same server listed twice.
  std::set<std::string> seen;
  for (const ShareServerSetting& server : settings.servers) {
    const std::string url = ToStd(server.url);
    // Passing whether a token is set makes the address check stricter for servers that will
    // receive a token.
    if (std::string problem = ServerUrlProblem(url, !server.token.isEmpty()); !problem.empty()) return FromStd(problem);
    if (!seen.insert(NormalizedServerUrl(url)).second) {
      return FromStd("The server " + QuotedForMessage(url) + " is listed twice.");
    }
  }
  return TokenSettingsProblem(settings);
}

// Parses the location again and uses its numbers without checking, so it relies on the settings
// having no problem.
StationSettings StationOf(const ShareSettings& settings) {
  StationSettings station;
  station.callSign = ToStd(settings.callSign);
  station.noradId = ToStd(settings.noradId);
  const ParsedLocation location = ParseLocation(ToStd(settings.location));
  station.latitude = location.latitude;
  station.longitude = location.longitude;
  return station;
}

std::vector<ShareServer> ServersOf(const ShareSettings& settings) {
  std::vector<ShareServer> servers;
  for (const ShareServerSetting& server : settings.servers) {
    // Addresses are normalized here in the same way as the token file keys and the duplicate
    // check.
    servers.push_back({NormalizedServerUrl(ToStd(server.url)), ToStd(server.token)});
  }
  return servers;
}

QString ShareTokenFilePath() { return UserConfigFolder() + QStringLiteral("share-tokens"); }

// Servers are built from the remembered address list with empty tokens, and tokens are matched to
// them afterwards by normalized address, so a token line for a server no longer listed is dropped.
// A missing token file is not a problem.
ShareSettings RememberedShareSettings(QString* problem) {
  const QSettings choices = RememberedChoices();
  ShareSettings settings;
  settings.on = choices.value(kOnKey, false).toBool();
  settings.callSign = choices.value(kCallSignKey).toString();
  settings.location = choices.value(kLocationKey).toString();
  settings.noradId = choices.value(kNoradIdKey).toString();
  for (const QString& url : choices.value(kServersKey).toStringList()) settings.servers.push_back({url, {}});

  QFile file(ShareTokenFilePath());
  if (!file.exists()) return settings;
  QString error;
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray text = file.readAll();
    const TokenFile tokens = ParseTokenFile(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    // A token file with a parse problem gives no tokens at all, not even from its readable lines.
    if (tokens.problem.empty()) {
      for (ShareServerSetting& server : settings.servers) {
        const auto token = tokens.tokens.find(NormalizedServerUrl(ToStd(server.url)));
        if (token != tokens.tokens.end()) server.token = FromStd(token->second);
      }
    } else {
      error = FromStd(tokens.problem);
    }
  } else {
    error = file.errorString();
  }
  // `problem` is written only on an error and is otherwise left as the caller set it.
  if (problem != nullptr && !error.isEmpty()) *problem = ShareTokenFilePath() + QStringLiteral(": ") + error;
  return settings;
}

QString RememberShareSettings(const ShareSettings& settings) {
  // Nothing is saved when a token could not be written and read back, so the choices and the token
  // file never disagree.
  if (QString problem = TokenSettingsProblem(settings); !problem.isEmpty()) return problem;
  QSettings choices = RememberedChoices();
  choices.setValue(kOnKey, settings.on);
  choices.setValue(kCallSignKey, settings.callSign);
  choices.setValue(kLocationKey, settings.location);
  choices.setValue(kNoradIdKey, settings.noradId);
  QStringList urls;
  QByteArray tokens;
  for (const ShareServerSetting& server : settings.servers) {
    // Addresses are kept as typed in the choices, while token lines use the normalized form that
    // the lookup while loading expects.
    urls.append(server.url);
    if (!server.token.isEmpty()) {
      tokens += QByteArray::fromStdString(NormalizedServerUrl(ToStd(server.url))) + ' ' + server.token.toLatin1() + '\n';
    }
  }
  choices.setValue(kServersKey, urls);
  // sync writes now, so the status check below sees a write error.
  choices.sync();
  if (choices.status() != QSettings::NoError) return QStringLiteral("%1 cannot be written").arg(choices.fileName());
  // With no token left, the token file is removed rather than left holding old tokens.
  if (tokens.isEmpty()) {
    QFile::remove(ShareTokenFilePath());
    return {};
  }
  return WritePrivateFile(ShareTokenFilePath(), tokens);
}

}  // namespace tavin1
