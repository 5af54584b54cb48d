#include "main/commands/uninstall_game_command.hpp"

#include "main/events.hpp"
#include "main/game_start_claim.hpp"
#include "platform/file_ops.hpp"
#include "releases/builtin_games.hpp"
#include "releases/package_names.hpp"

namespace velmora {

CommandResult uninstall_game_command(const CommandInputs& inputs) {
  const std::string& id = inputs.argument;
  // A game being started counts too: its runner is about to read these files.
  if (is_game_running_or_starting(*inputs.state->running_games, id)) {
    return fail("Feche este jogo antes de desinstalá-lo.");
  }
  // Only a built-in id reaches a path; "launcher" is a package id, not a game.
  if (is_builtin_game_id(id)) {
    if (auto record = install_record_file(inputs.state->data_dir, id)) (void)remove_file(*record);
    if (auto home = package_home_folder(inputs.state->data_dir, id)) (void)remove_tree(*home);
  }
  emit_signal(inputs.app, kCatalogChangedEvent);
  return nlohmann::ordered_json(true);
}

}  // namespace velmora
