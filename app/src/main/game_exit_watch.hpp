#pragma once

// The watch over one started game: it waits until the game runner's process
// ends, takes the game out of the running-games map and tells the page.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "main/app_state.hpp"
#include "platform/event_sink.hpp"

namespace velmora {

struct GameExitWatch {
  std::uint32_t pid = 0;  // the runner process, a child of this process
  AppHandle app;
  std::string id;
  std::shared_ptr<RunningGames> running_games;
};

// Waits without a time-out (a failed wait counts as the end), removes the
// id's entry when it still holds this process, and sends `catalog-changed`.
// The exit status is not used. Waiting also reaps the child.
void watch_game_exit(const GameExitWatch& watch);

// Runs a job on a thread of its own, detached; false when none could be made.
using ThreadStarter = std::function<bool(const std::function<void()>& job)>;
// Runs a job as a task of the asynchronous runtime; false when it was refused.
using TaskStarter = std::function<bool(const std::function<void()>& job)>;

bool start_detached_thread(const std::function<void()>& job);
bool start_runtime_task(const std::function<void()>& job);

// Starts the watch of a game whose entry is in the map. Normally on a thread
// of its own. When no thread can be made, the watch runs as a task of the
// runtime, which keeps a task it cannot give a new worker for the next free
// one (the worker of the calling command, once it has answered), so the
// process is still waited for. Only when the runtime refuses too is the
// entry taken out at once, with `catalog-changed`: the game then shows as
// closed rather than as running forever.
void start_game_exit_watch(const GameExitWatch& watch,
                           const ThreadStarter& start_thread = start_detached_thread,
                           const TaskStarter& start_task = start_runtime_task);

}  // namespace velmora
