#pragma once

#include <vector>

#include <QString>

#include "share/share_server.h"
#include "share/sids_form.h"

namespace tavin1 {

// One server frames go to, with its token (empty: none).
struct ShareServerSetting {
  QString url;
  QString token;

  bool operator==(const ShareServerSetting&) const = default;
};

// What Live > "Sharing…" sets, and the command line for one run.
struct ShareSettings {
  bool on = false;
  QString callSign;
  QString location;  // "LAT,LON" in decimal degrees, north and east positive
  QString noradId;
  std::vector<ShareServerSetting> servers;

  bool operator==(const ShareSettings&) const = default;
};

// The first thing wrong with the settings, in the words of the share
// library; empty when frames can be shared with them. Nothing is queued or
// sent while this is not empty.
QString ShareSettingsProblem(const ShareSettings& settings);
// Only what must hold even while sharing is off: each token can be written
// to the token file and read back.
QString TokenSettingsProblem(const ShareSettings& settings);

// For settings without a problem.
StationSettings StationOf(const ShareSettings& settings);
std::vector<ShareServer> ServersOf(const ShareSettings& settings);

// The file that keeps the tokens: ~/.config/tavin1-decoder/share-tokens,
// one line "URL TOKEN" per server, readable by the user only. Everything
// else is in the remembered choices.
QString ShareTokenFilePath();

// The settings remembered between runs. A token file that cannot be read
// gives no tokens and says why in `problem`.
ShareSettings RememberedShareSettings(QString* problem = nullptr);
// Remembers them; the token file is replaced whole, made readable by the
// user only from its first byte. Gives the error, empty when written.
QString RememberShareSettings(const ShareSettings& settings);

}  // namespace tavin1
