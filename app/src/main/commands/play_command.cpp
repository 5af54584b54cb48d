#include "main/commands/play_command.hpp"

#include "main/game_runner.hpp"
#include "main/game_start.hpp"

namespace velmora {

CommandResult play_command(const CommandInputs& inputs) {
  AppState& state = *inputs.state;
  GameStartSteps steps;
  steps.locate_runner = [&] {
    return ensure_runner(state.data_dir, inputs.app, state.cached_manifest, *inputs.release);
  };
  return to_json(play_game(state, inputs.app, inputs.argument, steps));
}

}  // namespace velmora
