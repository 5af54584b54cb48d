#pragma once

#include "main/command_inputs.hpp"

namespace velmora {

// Empties the download folder and answers the bytes it held before, whatever
// the deletion achieved; leaves an empty download folder behind. Never fails.
CommandResult clean_cache_command(const CommandInputs& inputs);

}  // namespace velmora
