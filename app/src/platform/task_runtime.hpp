#pragma once

// The asynchronous runtime: a pool of worker threads that runs detached tasks.
// Nobody joins a task or its worker; the process ending ends them all.

#include <functional>

#include "platform/result.hpp"

namespace velmora {

using Task = std::function<void()>;

// What a task does that needs a new worker when the system refuses the thread.
enum class WhenNoThread {
  // It is dropped without running and the spawn fails with the system's
  // text: a command's caller answers the page with it at once.
  refuse,
  // It waits in the queue for the next worker that comes free, for work that
  // must run even late (a game's exit watch); refused only while the pool has
  // no worker at all, since then nothing would ever take it.
  wait_for_a_worker,
};

// Starts `task` on a worker thread and returns at once. Safe from any thread.
Status spawn_task(Task task, WhenNoThread when_no_thread = WhenNoThread::refuse);

}  // namespace velmora
