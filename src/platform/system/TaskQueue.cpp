/*
 * Gives a number to each task it accepts and runs it on a worker thread, or inside post() when
 * there are no workers. The deque, the count of running tasks and the earliest error are shared
 * under one mutex, which is let go while a task runs. Workers sleep on one condition, finish() on
 * another.
 */
#include "platform/system/TaskQueue.h"

#include <algorithm>

namespace tarvo {

TaskQueue::TaskQueue(int threads) {
  threads_.reserve(size_t(std::max(0, threads)));
  for (int k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
}

TaskQueue::~TaskQueue() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    tasks_.clear();
  }
  taskOrStop_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int TaskQueue::threadsFor(int most) {
  const int cores = int(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, std::max(1, most));
}

void TaskQueue::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (error_) return;
  const size_t index = given_++;
  if (threads_.empty()) {
    lock.unlock();
    try {
      task();
    } catch (...) {
      lock.lock();
      record(index, std::current_exception());
    }
    return;
  }
  tasks_.emplace_back(index, std::move(task));
  lock.unlock();
  taskOrStop_.notify_one();
}

bool TaskQueue::failed() const {
  const std::lock_guard lock(mutex_);
  return error_ != nullptr;
}

void TaskQueue::finish() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
  if (error_) std::rethrow_exception(error_);
}

void TaskQueue::record(size_t index, std::exception_ptr error) {
  // Tasks 2 and 5 can fail in either order; keeping the lower number makes finish() raise task 2's
  // error both times.
  if (!error_ || index < errorIndex_) {
    error_ = std::move(error);
    errorIndex_ = index;
  }
  // Nothing not yet started starts after a failure.
  tasks_.clear();
}

void TaskQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    taskOrStop_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
    if (stop_) return;
    auto [index, task] = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    lock.unlock();
    std::exception_ptr error;
    try {
      task();
    } catch (...) {
      error = std::current_exception();
    }
    // The task's captures end here, off the lock and before the caller hears it is done.
    task = nullptr;
    lock.lock();
    // The error is stored before the count drops, within one hold of the lock, so finish() cannot
    // wake to an idle queue and miss it.
    if (error) record(index, std::move(error));
    --running_;
    idle_.notify_all();
  }
}

}  // namespace tarvo
