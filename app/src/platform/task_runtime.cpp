#include "platform/task_runtime.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/os_error.hpp"

namespace velmora {
namespace {

// A task may block for minutes (a download, a process wait), so the pool grows
// whenever every worker is busy: a long install never holds back
// the page's quick commands. Idle workers wait for the next task.
class WorkerPool {
 public:
  Status spawn(Task task, WhenNoThread when_no_thread) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    // Each idle worker takes one queued task; any task beyond them gets a new worker.
    if (queue_.size() <= idle_) {
      ready_.notify_one();
      return {};
    }
    int refused_with = 0;
    try {
      std::thread([this] { work(); }).detach();
    } catch (const std::system_error& error) {
      // The system has no thread to spare: too many threads, or no room for
      // another stack.
      refused_with = error.code().value();
    } catch (const std::bad_alloc&) {
      refused_with = ENOMEM;
    }
    if (refused_with == 0) {
      ++workers_;
      return {};
    }
    if (when_no_thread == WhenNoThread::wait_for_a_worker && workers_ > 0) return {};
    // The task is still the last one queued, since the lock has not been let
    // go: it is taken back, and its caller answers for it. It is destroyed
    // outside the lock, since whatever it holds may spawn again.
    Task refused = std::move(queue_.back());
    queue_.pop_back();
    lock.unlock();
    return os_failure(refused_with);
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

Status spawn_task(Task task, WhenNoThread when_no_thread) {
  return pool().spawn(std::move(task), when_no_thread);
}

}  // namespace velmora
