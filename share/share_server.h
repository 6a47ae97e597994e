#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavin1 {

inline constexpr std::string_view kSatnogsDbUrl = "https://db.satnogs.org/api/telemetry/";

// A server frames are shared with; the token, when given, goes out as
// "Authorization: Token <token>".
struct ShareServer {
  std::string url;  // as NormalizedServerUrl gives it: the queue's key
  std::string token;
};

// The URL in one spelling (scheme and host in lower case, encoded), so the
// same server is one server in the queue however it was typed.
std::string NormalizedServerUrl(std::string_view url);

// What is wrong with a server's URL, empty when frames can go there: http or
// https, a host, no user name or password in it; a token only over https,
// or to this computer.
std::string ServerUrlProblem(std::string_view url, bool withToken);

// What is wrong with a token, empty when it can be sent: visible ASCII, no
// blanks, so it cannot break the header it goes in.
std::string TokenProblem(std::string_view token);

// A token file: one line with the token alone, for every server; or lines
// "URL TOKEN", one per server. Blank lines and lines starting with # are
// skipped. Gives url -> token ("" as url for the token of every server), or
// the problem.
struct TokenFile {
  std::map<std::string, std::string> tokens;
  std::string problem;
};
TokenFile ParseTokenFile(std::string_view text);

// The servers at `urls` (each checked, duplicates made one), with their
// tokens from `tokens` (ParseTokenFile's; may be empty). A token without a
// URL goes to every server, so it is refused with several servers: it would
// hand one server's key to the others. `option` names the URL option in the
// messages ("--url"). The problem is empty when the servers can be used;
// `aboutTokenFile` says whether it is a problem of the token file.
struct ServerList {
  std::vector<ShareServer> servers;
  std::string problem;
  bool aboutTokenFile = false;
};
ServerList ServersWithTokens(const std::vector<std::string>& urls, const std::map<std::string, std::string>& tokens,
                             std::string_view option);

}  // namespace tavin1
