#pragma once

// The asynchronous runtime: a pool of worker threads that runs detached tasks.
// Nobody joins a task or its worker; the process ending ends them all.

#include <functional>

#include "platform/result.hpp"

namespace velmora {

using Task = std::function<void()>;

// Starts `task` on a worker thread and returns at once. Safe from any thread.
// Fails with the operating system's text when the task needs a new worker and
// the system refuses the thread; the task is then dropped without running.
Status spawn_task(Task task);

}  // namespace velmora
