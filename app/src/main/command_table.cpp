#include "main/command_table.hpp"

#include "main/commands/catalog_command.hpp"
#include "main/commands/check_updates_command.hpp"
#include "main/commands/clean_cache_command.hpp"
#include "main/commands/download_guide_command.hpp"
#include "main/commands/game_storage_command.hpp"
#include "main/commands/get_streamer_command.hpp"
#include "main/commands/help_command.hpp"
#include "main/commands/install_game_command.hpp"
#include "main/commands/launcher_update_commands.hpp"
#include "main/commands/play_command.hpp"
#include "main/commands/set_streamer_command.hpp"
#include "main/commands/uninstall_game_command.hpp"

namespace velmora {
namespace {

CommandResult run_catalog(const CommandInputs& inputs) {
  return catalog_command(*inputs.state);
}

}  // namespace

const std::array<CommandSpec, 13> kCommandTable = {{
    {"catalog", nullptr, run_catalog},
    {"play", "id", play_command},
    {"check_updates", nullptr, check_updates_command},
    {"install_game", "id", install_game_command},
    {"uninstall_game", "id", uninstall_game_command},
    {"game_storage", "id", game_storage_command},
    {"clean_cache", nullptr, clean_cache_command},
    {"get_streamer", nullptr, get_streamer_command},
    {"set_streamer", "user", set_streamer_command},
    {"download_guide", nullptr, download_guide_command},
    {"help", nullptr, help_command},
    {"launcher_update_state", nullptr, launcher_update_state_command},
    {"update_launcher", nullptr, update_launcher_command},
}};

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& spec : kCommandTable) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

}  // namespace velmora
