#pragma once

// Runs short independent tasks (file saves, deletes) on a few threads of its own while the caller
// goes on, so that tasks that wait on the disk wait side by side with the caller's own work.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarvo {

// Tasks start in the order they are given; with more than one thread they may end in another
// order. When a task throws, no task that has not started yet ever starts, and later tasks given
// are dropped; finish() then raises the error of the earliest failing task (in the order given)
// once the tasks under way have ended. The threads are made by the constructor on the calling
// thread, so they start with its rights.
class TaskQueue {
 public:
  // `threads` 0 runs every task at once on the caller's thread, inside post(), with the same error
  // rules.
  explicit TaskQueue(int threads);
  // Drops the tasks not started and waits for those under way; their errors are dropped.
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // The threads worth having for work that waits on a device: one per processor core but the
  // caller's, at least 1 and at most `most`.
  static int threadsFor(int most);

  void post(std::function<void()> task);

  // A task has thrown (the caller may stop giving tasks).
  bool failed() const;

  // Waits until every task given has ended or been dropped, then raises the earliest error. The
  // queue stays usable afterwards only when nothing failed.
  void finish();

 private:
  void work();
  void record(size_t index, std::exception_ptr error);  // with mutex_ held

  mutable std::mutex mutex_;
  std::condition_variable taskOrStop_;  // a task was given, or the queue stops
  std::condition_variable idle_;        // a task ended
  std::deque<std::pair<size_t, std::function<void()>>> tasks_;
  size_t given_ = 0;    // tasks posted, numbered in order
  size_t running_ = 0;  // tasks under way
  bool stop_ = false;
  std::exception_ptr error_;
  size_t errorIndex_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace tarvo
