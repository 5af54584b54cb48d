#pragma once

#include "main/command_inputs.hpp"

namespace velmora {

// The saved streamer name as a JSON string; "" when none is saved. Never fails.
CommandResult get_streamer_command(const CommandInputs& inputs);

}  // namespace velmora
