#pragma once

#include "main/command_inputs.hpp"

namespace velmora {

// Cleans the argument "user", saves it and answers the object it wrote,
// {"username":"…"}. Rejects with the operating system's error text when the
// data folder cannot be made or the file cannot be written.
CommandResult set_streamer_command(const CommandInputs& inputs);

}  // namespace velmora
