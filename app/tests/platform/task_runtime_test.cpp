// The task runtime, in a program of its own so that its pool of workers is
// this file's alone.

#include "platform/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/os_error.hpp"
#include "support/thread_refusal.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Counts finished tasks; `wait_for` blocks until `count` have finished.
class Finished {
 public:
  void one() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool wait_for(int count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

std::size_t thread_count() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

// First in the file: it needs a pool without any worker yet, as in a process
// of its own (ctest runs each test so).
TEST(TaskRuntime, WithNoWorkerAtAllEvenATaskThatMayWaitIsRefused) {
  if (!testing::ThreadRefusal::available())
    GTEST_SKIP() << "the sanitizers do not run under a lowered address-space limit";
  if (thread_count() != 1) GTEST_SKIP() << "needs a process whose pool has no worker yet";
  std::atomic<bool> ran{false};
  Status started;
  {
    testing::ThreadRefusal refusal;
    ASSERT_TRUE(refusal.active());
    started = spawn_task([&] { ran = true; }, WhenNoThread::wait_for_a_worker);
  }
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), os_error_text(EAGAIN));
  Finished finished;
  ASSERT_TRUE(spawn_task([&] { finished.one(); }));
  ASSERT_TRUE(finished.wait_for(1));
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(ran);
}

TEST(TaskRuntime, RunsATaskOnAWorkerThread) {
  Finished finished;
  std::thread::id ran_on;
  ASSERT_TRUE(spawn_task([&] {
    ran_on = std::this_thread::get_id();
    finished.one();
  }));
  ASSERT_TRUE(finished.wait_for(1));
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(TaskRuntime, TasksThatWaitForEachOtherAllRunAtOnce) {
  // Each task waits until all of them run: only a pool that grows while its
  // workers are busy lets them finish.
  constexpr int kTasks = 24;
  std::mutex mutex;
  std::condition_variable all_there;
  int there = 0;
  Finished finished;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(spawn_task([&] {
      {
        std::unique_lock lock(mutex);
        ++there;
        all_there.notify_all();
        all_there.wait_for(lock, 10s, [&] { return there == kTasks; });
      }
      finished.one();
    }));
  }
  ASSERT_TRUE(finished.wait_for(kTasks));
  EXPECT_EQ(there, kTasks);
}

TEST(TaskRuntime, ATaskTheSystemGivesNoThreadFailsWithTheSystemsTextAndNeverRuns) {
  if (!testing::ThreadRefusal::available())
    GTEST_SKIP() << "the sanitizers do not run under a lowered address-space limit";
  testing::BusyWorkers busy;

  std::atomic<bool> ran{false};
  Status started;
  {
    testing::ThreadRefusal refusal;
    ASSERT_TRUE(refusal.active());
    started = spawn_task([&] { ran = true; });
  }
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), os_error_text(EAGAIN));

  // The pool goes on: the next task gets its thread and runs; the refused one
  // was dropped and never runs.
  Finished finished;
  ASSERT_TRUE(spawn_task([&] { finished.one(); }));
  ASSERT_TRUE(finished.wait_for(1));
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(ran);
}

TEST(TaskRuntime, ATaskThatMayWaitRunsOnceAWorkerComesFree) {
  if (!testing::ThreadRefusal::available())
    GTEST_SKIP() << "the sanitizers do not run under a lowered address-space limit";
  Finished finished;
  Status started;
  {
    testing::BusyWorkers busy;
    {
      testing::ThreadRefusal refusal;
      ASSERT_TRUE(refusal.active());
      started = spawn_task([&] { finished.one(); }, WhenNoThread::wait_for_a_worker);
    }
    ASSERT_TRUE(started);
    // Every worker is still held: the task waits.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(finished.wait_for(1, 0ms));
  }
  // The held workers are let go, and one of them takes the task.
  EXPECT_TRUE(finished.wait_for(1));
}

}  // namespace
}  // namespace velmora
