#pragma once

// Makes the system refuse new threads for a while, for real: the soft limit
// of the process's address space is lowered to what the process maps now
// plus less than one thread stack, so the stack of the next thread finds no
// room and thread creation fails as on a machine out of threads or memory.
// Only the soft limit moves, so the old one can be put back.
//
// The sanitizers map their shadow memory lazily and would fail first; under
// them `available()` is false and the tests that need a refusal skip.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/task_runtime.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VELMORA_TEST_SANITIZED 1
#endif
#endif

namespace velmora::testing {

class ThreadRefusal {
 public:
  static bool available() {
#ifdef VELMORA_TEST_SANITIZED
    return false;
#else
    return true;
#endif
  }

  ThreadRefusal() {
    if (::getrlimit(RLIMIT_AS, &saved_) != 0) return;
    std::size_t mapped = mapped_bytes();
    if (mapped == 0) return;
    rlimit lowered = saved_;
    lowered.rlim_cur = mapped + headroom();
    active_ = ::setrlimit(RLIMIT_AS, &lowered) == 0;
  }
  ~ThreadRefusal() {
    restore();
  }
  ThreadRefusal(const ThreadRefusal&) = delete;
  ThreadRefusal& operator=(const ThreadRefusal&) = delete;

  bool active() const {
    return active_;
  }
  void restore() {
    if (active_) ::setrlimit(RLIMIT_AS, &saved_);
    active_ = false;
  }

 private:
  // What the process maps now: VmSize of /proc/self/status, in bytes.
  static std::size_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
      if (word == "VmSize:") {
        std::size_t kib = 0;
        status >> kib;
        return kib * 1024;
      }
    }
    return 0;
  }

  // Room for the small allocations around a spawn, less than the stack of a
  // thread (the stack limit, 8 MiB by default), so that no stack fits.
  static std::size_t headroom() {
    std::size_t room = 512 * 1024;
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
      room = std::min<std::size_t>(room, stack.rlim_cur / 2);
    return room;
  }

  rlimit saved_{};
  bool active_ = false;
};

// Holds every idle worker of the task runtime busy, and one more, until it
// goes, so that the next task needs a thread of its own: earlier tests of the
// same process may have left idle workers behind. It hands out one waiting
// task at a time until one of them has needed a new thread.
class BusyWorkers {
 public:
  BusyWorkers() {
    // Workers that have just finished a task count as idle only once they
    // are back waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 10000; ++i) {
      std::size_t threads = thread_count();
      if (!spawn_task([this] { hold(); })) break;
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.wait(lock, [this] { return running_ == started_; });
      if (thread_count() > threads) break;
    }
  }
  ~BusyWorkers() {
    std::unique_lock lock(mutex_);
    released_ = true;
    changed_.notify_all();
    // The tasks touch this object; it goes only once they no longer do.
    changed_.wait(lock, [this] { return running_ == 0; });
  }
  BusyWorkers(const BusyWorkers&) = delete;
  BusyWorkers& operator=(const BusyWorkers&) = delete;

 private:
  void hold() {
    std::unique_lock lock(mutex_);
    ++running_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    --running_;
    changed_.notify_all();
  }

  static std::size_t thread_count() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
      (void)entry;
      ++count;
    }
    return count;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int running_ = 0;
  bool released_ = false;
};

}  // namespace velmora::testing
