#pragma once

// `help`: writes the manual into the data folder as "LEIA-ME.txt" and opens it
// with the desktop's default program for text files.

#include <filesystem>

#include "main/command_inputs.hpp"

namespace velmora {

// Creates the data folder (a failure shows in the write that follows), writes
// the manual over whatever the file held and opens it. Rejects with the
// system's error text when the write fails (nothing is opened) and with the
// opener's text when opening fails (the file stays). Answers null.
CommandResult help(const std::filesystem::path& data_dir);

CommandResult help_command(const CommandInputs& inputs);

}  // namespace velmora
