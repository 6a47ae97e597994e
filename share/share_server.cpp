/*
 * Checks and normalizes the addresses of servers that frames are shared with, and pairs them with
 * access tokens. ParseTokenFile turns a token file into a url-to-token map, where an empty url
 * stands for a token meant for every server. ServersWithTokens then normalizes each given URL,
 * picks its token, checks the URL with ServerUrlProblem knowing whether a token goes with it,
 * merges duplicates and rejects tokens that no URL uses. Every function returns its problem as
 * text and stops at the first one.
 */
#include "share/share_server.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include "export/export_result.h"
#include "share/message_text.h"

namespace tavin1 {
namespace {

QUrl ParsedUrl(std::string_view url) {
  // StrictMode makes QUrl mark malformed input as invalid instead of quietly repairing it, so a
  // bad address reaches the user as a problem.
  return QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
}

bool IsLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string NormalizedServerUrl(std::string_view url) {
  const QUrl parsed = ParsedUrl(url);
  // An unparsable URL comes back unchanged, so ServerUrlProblem still sees and reports the user's
  // own spelling.
  if (!parsed.isValid()) return std::string(url);
  return parsed.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded).toStdString();
}

std::string ServerUrlProblem(std::string_view url, bool withToken) {
  if (url.empty()) return "The server's address is missing.";
  const QUrl parsed = ParsedUrl(url);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
    return "The server address " + QuotedForMessage(url) + " is not valid: give an http or https URL, e.g. " +
           std::string(kSatnogsDbUrl) + ".";
  }
  if (parsed.host().isEmpty()) return "The server address " + QuotedForMessage(url) + " names no host.";
  if (!parsed.userInfo().isEmpty()) {
    return "The server address " + QuotedForMessage(url) + " holds a user name or password: give a token instead.";
  }
  if (withToken && scheme == QStringLiteral("http") && !IsLoopbackHost(parsed.host())) {
    return "A token is sent over https only: " + QuotedForMessage(url) + " is plain http.";
  }
  return {};
}

std::string TokenProblem(std::string_view token) {
  if (token.empty()) return "The token is empty.";
  for (const char c : token) {
    // With a signed char, every byte from 0x80 up is negative and fails the first test, so all
    // non-ASCII bytes are refused either way.
    if (c <= ' ' || c >= 0x7F) return "The token holds a blank or a character other than visible ASCII.";
  }
  return {};
}

TokenFile ParseTokenFile(std::string_view text) {
  TokenFile file;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Trimming the trailing carriage return lets files with CRLF line ends parse the same as files
    // with LF line ends.
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const auto blank = line.find_first_of(" \t");
    std::string url;
    std::string_view token = line;
    // A line with no blank is a bare token and keeps the empty url, meaning every server; the URL
    // part is only normalized here and is checked later by ServersWithTokens.
    if (blank != std::string_view::npos) {
      url = NormalizedServerUrl(line.substr(0, blank));
      token = Trimmed(line.substr(blank + 1));
    }
    // The token itself is never shown: it would end up in a terminal's
    // scroll-back or a log.
    if (std::string problem = TokenProblem(token); !problem.empty()) {
      file.problem = "line " + std::to_string(lineNumber) + ": " + problem;
      return file;
    }
    // Keys are already normalized, so two URLs that differ only in spelling, or two bare-token
    // lines, collide here.
    if (!file.tokens.emplace(url, std::string(token)).second) {
      file.problem = "line " + std::to_string(lineNumber) + ": a second token for the same server.";
      return file;
    }
  }
  if (file.tokens.empty()) file.problem = "no token in the file.";
  return file;
}

ServerList ServersWithTokens(const std::vector<std::string>& urls, const std::map<std::string, std::string>& tokens,
                             std::string_view option) {
  ServerList list;
  const auto fail = [&list](std::string problem, bool aboutTokenFile) {
    list.servers.clear();
    list.problem = std::move(problem);
    list.aboutTokenFile = aboutTokenFile;
    return list;
  };
  if (tokens.count("") != 0 && urls.size() > 1) {
    return fail("a token without its server; with several " + std::string(option) + " give lines \"URL TOKEN\"", true);
  }
  for (const std::string& given : urls) {
    ShareServer server{NormalizedServerUrl(given), {}};
    // A token whose line names this exact URL wins over a bare token; the bare one is used only
    // when no line names this URL.
    if (auto token = tokens.find(server.url); token != tokens.end()) {
      server.token = token->second;
    } else if (auto any = tokens.find(""); any != tokens.end()) {
      server.token = any->second;
    }
    // The user's own spelling is checked, so messages quote what was typed rather than the
    // normalized form.
    if (std::string problem = ServerUrlProblem(given, !server.token.empty()); !problem.empty()) {
      return fail(std::move(problem), false);
    }
    bool twice = false;
    for (const ShareServer& other : list.servers) twice = twice || other.url == server.url;
    // When two URLs normalize to the same text, the first is kept and later ones are dropped
    // without a message.
    if (!twice) list.servers.push_back(std::move(server));
  }
  for (const auto& [url, token] : tokens) {
    bool used = url.empty();
    for (const ShareServer& server : list.servers) used = used || server.url == url;
    if (!used) return fail("a token for " + PrintableName(url) + ", which no " + std::string(option) + " names", true);
  }
  return list;
}

}  // namespace tavin1
