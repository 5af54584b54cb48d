#pragma once

// The page's commands, in the order the dispatcher compares their names.

#include <array>
#include <string_view>

#include "main/command_inputs.hpp"

namespace velmora {

struct CommandSpec {
  std::string_view name;
  const char* argument;  // the key read from the argument object; nullptr: none
  CommandBody body;
};

extern const std::array<CommandSpec, 13> kCommandTable;

// The command with exactly this name (byte for byte), or nullptr.
const CommandSpec* find_command(std::string_view name);

}  // namespace velmora
