#pragma once

// The asynchronous runtime: a pool of worker threads that runs detached tasks.
// Nobody joins a task or its worker; the process ending ends them all.

#include <functional>

namespace velmora {

using Task = std::function<void()>;

// Starts `task` on a worker thread and returns at once. Safe from any thread.
// When every worker is busy and no new thread can be made, the task waits in
// the queue for the next worker that comes free; it is never dropped.
void spawn_task(Task task);

}  // namespace velmora
