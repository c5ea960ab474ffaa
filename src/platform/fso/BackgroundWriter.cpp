#include "platform/fso/BackgroundWriter.h"

#include <QMetaObject>
#include <set>

namespace tarvo {

namespace {

std::mutex gWritersMutex;
std::set<BackgroundWriter*>& writers() {
  static std::set<BackgroundWriter*> all;
  return all;
}

}  // namespace

BackgroundWriter::BackgroundWriter() : reportTo_(new QObject) {
  thread_ = std::thread([this] { run(); });
  const std::lock_guard lock(gWritersMutex);
  writers().insert(this);
}

BackgroundWriter::~BackgroundWriter() {
  {
    const std::lock_guard lock(gWritersMutex);
    writers().erase(this);
  }
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
  delete reportTo_;  // reports not run yet are dropped with it
}

void BackgroundWriter::post(Job job, Report report) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back({std::move(job), std::move(report)});
  }
  wake_.notify_one();
}

void BackgroundWriter::waitUntilWritten() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void BackgroundWriter::waitForAll() {
  const std::lock_guard lock(gWritersMutex);
  for (BackgroundWriter* writer : writers()) writer->waitUntilWritten();
}

int BackgroundWriter::pending() const {
  const std::lock_guard lock(mutex_);
  return int(queue_.size()) + running_;
}

void BackgroundWriter::run() {
  for (;;) {
    Entry entry;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) return;  // ending, and everything handed in is done
      entry = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    std::exception_ptr error;
    try {
      if (entry.job) entry.job();
    } catch (...) {
      error = std::current_exception();
    }
    if (entry.report) {
      QMetaObject::invokeMethod(
          reportTo_, [report = std::move(entry.report), error] { report(error); },
          Qt::QueuedConnection);
    }
    {
      const std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
}

}  // namespace tarvo
