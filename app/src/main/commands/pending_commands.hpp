#pragma once

#include "main/command_inputs.hpp"

namespace velmora {

// The answer of a command this build does not carry yet.
CommandResult pending_command(const CommandInputs& inputs);

}  // namespace velmora
