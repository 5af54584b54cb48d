#pragma once

// `download_guide`: saves the PDF guide into the user's Downloads folder as
// "GUIA-DE-LIVES-VELMORA-GAMES.pdf" and opens it.

#include "main/command_inputs.hpp"

namespace velmora {

// Rejects with "Pasta de Downloads não encontrada." when the system names no
// existing Downloads folder (it is never created), and with the system's error
// text when the file cannot be written (nothing is opened). Whether opening
// works is not reported. Answers {"path": the saved file, "saved": true}.
CommandResult download_guide();

CommandResult download_guide_command(const CommandInputs& inputs);

}  // namespace velmora
