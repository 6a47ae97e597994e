/*
 * Decides which window commands are enabled from two facts: whether a load is under way and
 * whether a live pass is receiving. It emits Changed whenever either one flips, so the window can
 * ask Allowed again.
 */
#include "app/command_state.h"

#include "app/live_command.h"
#include "app/open_command.h"

namespace tavin1 {

CommandState::CommandState(const OpenCommand& open, const LiveCommand& live, QObject* parent)
    : QObject(parent), open_(open), live_(live) {
  connect(&open, &OpenCommand::LoadingChanged, this, &CommandState::Changed);
  connect(&live, &LiveCommand::ActiveChanged, this, &CommandState::Changed);
}

bool CommandState::Allowed(WindowCommand command) const {
  const bool loading = open_.Loading();
  const bool receiving = live_.Active();
  switch (command) {
    case WindowCommand::Open:
    case WindowCommand::Connect:
    case WindowCommand::Drop:
      return !loading && !receiving;
    case WindowCommand::Disconnect:
      return receiving;
    case WindowCommand::Export:
    case WindowCommand::Screenshot:
      return !loading;
  }
  // Reached only for a value outside the listed enumerators, and such a value is refused.
  return false;
}

}  // namespace tavin1
