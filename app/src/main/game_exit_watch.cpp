#include "main/game_exit_watch.hpp"

#include <exception>
#include <mutex>
#include <thread>

#include "main/events.hpp"
#include "platform/process.hpp"
#include "platform/task_runtime.hpp"

namespace velmora {

namespace {

// Only this process's own entry goes. A start of the same id cannot overwrite
// it while it runs (see game_start_claim.hpp), but an entry taken out early
// by the last resort of start_game_exit_watch may have been replaced since.
void remove_entry(const GameExitWatch& watch) {
  std::lock_guard lock(watch.running_games->mutex);
  auto entry = watch.running_games->by_id.find(watch.id);
  if (entry != watch.running_games->by_id.end() && entry->second == watch.pid) {
    watch.running_games->by_id.erase(entry);
  }
}

}  // namespace

void watch_game_exit(const GameExitWatch& watch) {
  (void)wait_for_process(watch.pid);
  remove_entry(watch);
  emit_signal(watch.app, kCatalogChangedEvent);
}

bool start_detached_thread(const std::function<void()>& job) {
  try {
    std::thread(job).detach();
    return true;
  } catch (const std::exception&) {  // std::system_error: no thread could be made
    return false;
  }
}

bool start_runtime_task(const std::function<void()>& job) {
  return static_cast<bool>(spawn_task(job, WhenNoThread::wait_for_a_worker));
}

void start_game_exit_watch(const GameExitWatch& watch, const ThreadStarter& start_thread,
                           const TaskStarter& start_task) {
  const std::function<void()> job = [watch] { watch_game_exit(watch); };
  if (start_thread(job)) return;
  if (start_task(job)) return;
  remove_entry(watch);
  emit_signal(watch.app, kCatalogChangedEvent);
}

}  // namespace velmora
