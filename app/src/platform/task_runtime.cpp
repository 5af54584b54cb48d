#include "platform/task_runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora {
namespace {

// A task may block for minutes (a download, a process wait), so the pool grows
// whenever every worker is busy: a long install never holds back
// the page's quick commands. Idle workers wait for the next task.
class WorkerPool {
 public:
  void spawn(Task task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    // Each idle worker takes one queued task; any task beyond them gets a new worker.
    if (queue_.size() > idle_) {
      try {
        std::thread([this] { work(); }).detach();
        ++workers_;
      } catch (const std::system_error&) {
        // No thread to be had: the task stays queued for the next free worker.
        // A throw would reach the window's event loop through the dispatcher.
      }
    } else {
      ready_.notify_one();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      Task task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> queue_;
  unsigned idle_ = 0;
  unsigned workers_ = 0;
};

// Never destroyed: detached workers may still touch it while the process exits.
WorkerPool& pool() {
  static WorkerPool* instance = new WorkerPool();
  return *instance;
}

}  // namespace

void spawn_task(Task task) {
  pool().spawn(std::move(task));
}

}  // namespace velmora
