#pragma once

#include "main/command_inputs.hpp"

namespace velmora {

// Starts an installed game through the game runner, installing the runner
// first when it is missing. Always resolves, with a PlayResponse object: ok
// true and "Abrindo <title>…", or ok false and the reason.
CommandResult play_command(const CommandInputs& inputs);

}  // namespace velmora
