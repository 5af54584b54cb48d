#pragma once

// The launcher's own update status and its update action. The launcher does
// not update itself: neither command downloads, installs or restarts anything.

#include "main/command_inputs.hpp"

namespace velmora {

// Answers the current LauncherUpdateState; never fails.
CommandResult launcher_update_state_command(const CommandInputs& inputs);

// Refuses while a game this launcher started still runs; otherwise answers false.
CommandResult update_launcher_command(const CommandInputs& inputs);

}  // namespace velmora
