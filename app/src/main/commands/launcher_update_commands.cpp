#include "main/commands/launcher_update_commands.hpp"

#include <mutex>

namespace velmora {

CommandResult launcher_update_state_command(const CommandInputs& inputs) {
  LauncherUpdateState copy;
  {
    std::lock_guard lock(inputs.state->launcher_update.mutex);
    copy = inputs.state->launcher_update.value;
  }
  return to_json(copy);
}

CommandResult update_launcher_command(const CommandInputs& inputs) {
  bool any_running;
  {
    std::lock_guard lock(inputs.state->running_games->mutex);
    any_running = !inputs.state->running_games->by_id.empty();
  }
  if (any_running) return fail("Feche os jogos antes de atualizar o launcher.");
  return nlohmann::ordered_json(false);
}

}  // namespace velmora
