#pragma once

#include "main/command_inputs.hpp"

namespace velmora {

// Removes a built-in game's install record and home folder (every package
// folder of it), ignoring what cannot be deleted, sends `catalog-changed` and
// answers true. Refuses while the game runs or is being started. Any other id
// touches nothing.
CommandResult uninstall_game_command(const CommandInputs& inputs);

}  // namespace velmora
