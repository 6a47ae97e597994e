#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "app/tnc_target.h"

namespace tavin1 {

struct LiveConnectChoice {
  TncTarget target;
  QString recordFolder;
};

// What "Connect to TNC…" proposes: the choice made last time (remembered
// between runs), else localhost:8001. The folder is the one chosen for
// recording last time, else the one of the log opened last (in this window,
// else in an earlier run), else the Documents folder.
LiveConnectChoice ProposedConnectChoice(const QString& lastLogPath);
void RememberConnectChoice(const LiveConnectChoice& choice);

// Asks where the TNC is; nothing when cancelled. The window calls it through
// this function object, so tests can answer instead.
using ChooseTnc = std::function<std::optional<LiveConnectChoice>(const LiveConnectChoice& proposed)>;

}  // namespace tavin1
