#include "platform/fso/BackgroundWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <set>

namespace tarvo {

namespace {

std::mutex gWritersMutex;
std::set<BackgroundWriter*>& writers() {
  static std::set<BackgroundWriter*> all;
  return all;
}

// The files the jobs handed in and not yet run rewrite, by their clean absolute paths.
std::mutex gPathsMutex;
std::condition_variable gPathsChanged;
std::multiset<QString>& pendingPaths() {
  static std::multiset<QString> all;
  return all;
}
thread_local bool tOnWriterThread = false;

QString pathKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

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

void BackgroundWriter::post(Job job, Report report, const QStringList& paths) {
  QStringList keys;
  for (const QString& path : paths) keys << pathKey(path);
  if (!keys.isEmpty()) {
    const std::lock_guard lock(gPathsMutex);
    for (const QString& key : keys) pendingPaths().insert(key);
  }
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back({std::move(job), std::move(report), std::move(keys)});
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

void BackgroundWriter::waitForPath(const QString& path) {
  if (tOnWriterThread) return;
  const QString key = pathKey(path);
  std::unique_lock lock(gPathsMutex);
  if (pendingPaths().empty()) return;
  gPathsChanged.wait(lock, [&] { return pendingPaths().count(key) == 0; });
}

int BackgroundWriter::pending() const {
  const std::lock_guard lock(mutex_);
  return int(queue_.size()) + running_;
}

void BackgroundWriter::run() {
  tOnWriterThread = true;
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
    if (!entry.paths.isEmpty()) {
      {
        const std::lock_guard lock(gPathsMutex);
        for (const QString& key : entry.paths) pendingPaths().erase(pendingPaths().find(key));
      }
      gPathsChanged.notify_all();
    }
    {
      const std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
}

}  // namespace tarvo
