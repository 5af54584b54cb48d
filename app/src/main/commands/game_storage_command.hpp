#pragma once

#include "main/command_inputs.hpp"

namespace velmora {

// The bytes a built-in game's home folder takes, or with "cache" those of the
// download folder; 0 for a missing folder and for any other id. Never fails.
CommandResult game_storage_command(const CommandInputs& inputs);

}  // namespace velmora
