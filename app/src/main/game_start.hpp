#pragma once

// Starting one installed game through the game runner: the checks, the
// runner's settings, the process and its entry in the running-games map, and
// the watch that ends the entry with the process.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "main/app_state.hpp"
#include "main/game_exit_watch.hpp"
#include "main/play_response.hpp"
#include "platform/event_sink.hpp"
#include "platform/process.hpp"
#include "platform/result.hpp"

namespace velmora {

// The runner's executable, or the failure text to show (installing the runner
// when it is missing).
using RunnerLocator = std::function<Result<std::filesystem::path>()>;

struct GameStartSteps {
  RunnerLocator locate_runner;
  ThreadStarter start_thread = start_detached_thread;
  TaskStarter start_task = start_runtime_task;
};

// The runner process for `id`: the executable with the one argument
// "--velmora-game=<id>", in the executable's folder, the launcher's
// environment with the three user-name variables set to `username` (also when
// empty) and the three others removed.
ProcessSpec runner_process_spec(const std::filesystem::path& executable, std::string_view id,
                                const std::string& username);

// Starts the game `id` and answers what the page shows. Every failure is an
// answer with ok false; nothing is started or recorded then, and no event is
// sent. On success the id is in the map, a watch waits for the process, and
// `catalog-changed` has been sent.
PlayResponse play_game(AppState& state, const AppHandle& app, const std::string& id,
                       const GameStartSteps& steps);

}  // namespace velmora
