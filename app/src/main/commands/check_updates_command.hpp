#pragma once

#include "main/command_inputs.hpp"

namespace velmora {

// `check_updates`: fetches the catalog with the cached serial, stores it,
// sends `catalog-changed` and answers whether the game runner package it
// offers is newer than this launcher. A failed fetch changes nothing and
// sends nothing; the fetch's text is the answer.
CommandResult check_updates_command(const CommandInputs& inputs);

}  // namespace velmora
