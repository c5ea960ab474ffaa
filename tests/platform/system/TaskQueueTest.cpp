// The task queue's error rules: the earliest failing task in the order given is the error raised,
// tasks that have not started when one fails never start, and those under way are waited for.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/TaskQueue.h"

namespace tarvo {
namespace {

// The message of the error finish() raises, "" when it raises none.
std::string errorOfFinish(TaskQueue& queue) {
  try {
    queue.finish();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(TaskQueue, EveryTaskRunsAndAFailureStopsTheTasksAfterIt) {
  for (const int threads : {0, 1, 3}) {
    SCOPED_TRACE(threads);
    TaskQueue queue(threads);
    std::mutex mutex;
    std::vector<int> ran;
    const auto record = [&](int k) {
      return [&, k] {
        const std::lock_guard lock(mutex);
        ran.push_back(k);
      };
    };
    for (int k = 0; k < 200; ++k) queue.post(record(k));
    EXPECT_EQ(errorOfFinish(queue), "");
    std::sort(ran.begin(), ran.end());
    ASSERT_EQ(ran.size(), 200u);
    for (int k = 0; k < 200; ++k) EXPECT_EQ(ran[size_t(k)], k);
    EXPECT_FALSE(queue.failed());

    if (threads > 1) continue;  // the order of tasks on several threads is shown below
    // One thread at a time: the tasks before the failing one ran, none after it.
    ran.clear();
    queue.post(record(0));
    queue.post([] { throw std::runtime_error("one"); });
    for (int k = 2; k < 50; ++k) queue.post(record(k));
    EXPECT_EQ(errorOfFinish(queue), "one");
    EXPECT_TRUE(queue.failed());
    EXPECT_EQ(ran, std::vector<int>{0});
  }
}

TEST(TaskQueue, TheEarliestFailureIsRaisedAfterTheTasksUnderWayEnd) {
  // Tasks 0 and 2 are under way (held) when task 1 fails: the tasks given after them never start,
  // both still end, and of the three failures the one raised is task 0's, the earliest in order,
  // though it failed after task 1 and before task 2.
  TaskQueue queue(3);
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0, released = -1;  // tasks 0 and 2 started; the held task let go
  std::vector<int> ran;
  const auto held = [&](int k) {
    return [&, k] {
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      changed.wait(lock, [&] { return released == k; });
      ran.push_back(k);
      throw std::runtime_error(std::to_string(k));
    };
  };
  queue.post(held(0));
  queue.post([&] {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started == 2; });
    throw std::runtime_error("1");
  });
  queue.post(held(2));
  for (int k = 3; k < 20; ++k) {
    queue.post([&, k] {
      const std::lock_guard lock(mutex);
      ran.push_back(k);
    });
  }
  const auto waitFor = [&](auto ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ready();
  };
  ASSERT_TRUE(waitFor([&] { return queue.failed(); }));
  queue.post([&] { ran.push_back(99); });  // given after the failure: dropped
  for (const int k : {0, 2}) {
    {
      const std::lock_guard lock(mutex);
      released = k;
    }
    changed.notify_all();
    ASSERT_TRUE(waitFor([&] {
      const std::lock_guard lock(mutex);
      return !ran.empty() && ran.back() == k;
    }));
  }
  EXPECT_EQ(errorOfFinish(queue), "0");
  EXPECT_EQ(ran, (std::vector<int>{0, 2}));
}

}  // namespace
}  // namespace tarvo
