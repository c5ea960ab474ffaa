#include "platform/fso/BackgroundWriter.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace tarvo {

namespace {

std::mutex gWritersMutex;
std::set<BackgroundWriter*>& writers() {
  static auto* all = new std::set<BackgroundWriter*>;  // never destroyed: read at the exit
  return *all;
}

// What every writer has handed in and not run to its end: the lines and jobs for each file (by
// its clean absolute path), the jobs that name no file, and all of them together.
struct FileWork {
  int lines = 0;
  int jobs = 0;
};
std::mutex gPendingMutex;
std::condition_variable gPendingChanged;
std::map<QString, FileWork> gByFile;
int gAnonymous = 0;
int gTotal = 0;
std::atomic<long> gEnded{0};  // jobs and lines run to their end, ever
std::atomic<bool> gStopped{false};  // stopBeginningJobs

BackgroundWriter::EventLoopWait& eventLoopWait() {
  static BackgroundWriter::EventLoopWait wait;
  return wait;
}

thread_local bool tOnWriterThread = false;

// True when the two paths name the same file, or one lies inside the other (a job on a folder
// changes the files in it); letter case aside, as the file layer looks names up.
bool overlap(const QString& a, const QString& b) {
  const auto within = [](const QString& p, const QString& folder) {
    return p.size() > folder.size() && (folder.endsWith(u'/') || p.at(folder.size()) == u'/') &&
           p.startsWith(folder, Qt::CaseInsensitive);
  };
  return a.compare(b, Qt::CaseInsensitive) == 0 || within(a, b) || within(b, a);
}

// True when one of the two jobs may run before the other: both name the files they rewrite, and
// no file is named by both.
template <class Entry>
bool independent(const Entry& a, const Entry& b) {
  if (a.paths.isEmpty() || b.paths.isEmpty()) return false;
  return std::none_of(a.paths.begin(), a.paths.end(), [&b](const QString& p) {
    return std::any_of(b.paths.begin(), b.paths.end(),
                       [&p](const QString& q) { return overlap(p, q); });
  });
}

template <class Entry>
void count(const Entry& e, int by) {
  {
    const std::lock_guard lock(gPendingMutex);
    gTotal += by;
    if (e.paths.isEmpty()) gAnonymous += by;
    for (const QString& key : e.paths) {
      FileWork& work = gByFile[key];
      (e.isLine ? work.lines : work.jobs) += by;
      if (work.lines == 0 && work.jobs == 0) gByFile.erase(key);
    }
  }
  if (by < 0) gPendingChanged.notify_all();
}

// Waits until `done` (which reads the counts above; called with their lock held): with the event
// loop running on its thread when a wait for it is installed, else blocked.
void waitFor(const std::function<bool()>& done) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread() && eventLoopWait()) {
    eventLoopWait()([&done] {
      const std::lock_guard lock(gPendingMutex);
      return done();
    });
  }
  // Also after the event loop's wait, which returns early when the program ends.
  std::unique_lock lock(gPendingMutex);
  gPendingChanged.wait(lock, done);
}

}  // namespace

BackgroundWriter::BackgroundWriter() : reportTo_(new QObject) {
  // A process forked from this one (a test's child that runs the program on) inherits no lock a
  // writer's thread held at that moment, as the thread locks its queue for an instant after each
  // job: a fork waits until it holds every writer's locks, and both processes let go of them
  // after it. The child has none of the writers' threads.
  static std::once_flag forkHandlers;
  std::call_once(forkHandlers, [] {
    ::pthread_atfork(&BackgroundWriter::lockAllForFork, &BackgroundWriter::unlockAllAfterFork,
                     &BackgroundWriter::unlockAllAfterFork);
  });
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
  Entry entry;
  entry.job = std::move(job);
  entry.report = std::move(report);
  for (const QString& path : paths) entry.paths << pathKey(path);
  count(entry, +1);
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(entry));
  }
  wake_.notify_one();
}

void BackgroundWriter::postLine(const QString& file, const QString& line, LinesWrite write,
                                LineReport report) {
  Entry entry;
  entry.isLine = true;
  entry.paths << pathKey(file);
  entry.line = line;
  entry.write = std::move(write);
  entry.lineReport = std::move(report);
  count(entry, +1);
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(entry));
  }
  wake_.notify_one();
}

bool BackgroundWriter::idle() const { return queue_.empty() && running_ == 0; }

// In the order every other path takes them: the list of writers, a writer's queue, the counts.
void BackgroundWriter::lockAllForFork() {
  gWritersMutex.lock();
  for (BackgroundWriter* writer : writers()) writer->mutex_.lock();
  gPendingMutex.lock();
}

void BackgroundWriter::unlockAllAfterFork() {
  gPendingMutex.unlock();
  for (BackgroundWriter* writer : writers()) writer->mutex_.unlock();
  gWritersMutex.unlock();
}

void BackgroundWriter::waitUntilWritten() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return idle(); });
}

bool BackgroundWriter::waitUntilWritten(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return idle(); });
}

void BackgroundWriter::waitForAll() {
  waitFor([] { return gTotal == 0; });
}

bool BackgroundWriter::onWriterThread() { return tOnWriterThread; }

QString BackgroundWriter::pathKey(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool BackgroundWriter::waitForPath(const QString& path) {
  if (tOnWriterThread) return false;
  const QString key = pathKey(path);
  const auto done = [key] { return gByFile.count(key) == 0; };
  {
    const std::lock_guard lock(gPendingMutex);
    if (done()) return false;
  }
  {
    const std::lock_guard lock(gWritersMutex);
    for (BackgroundWriter* writer : writers()) writer->takeFirst(key);
  }
  waitFor(done);
  return true;
}

bool BackgroundWriter::postBehind(const QString& path, Job job, Report report) {
  if (tOnWriterThread) return false;
  Entry entry;
  entry.job = std::move(job);
  entry.report = std::move(report);
  entry.paths << pathKey(path);
  const std::lock_guard lock(gWritersMutex);
  for (BackgroundWriter* writer : writers())
    if (writer->postIfWorkingOn(entry.paths.front(), entry)) return true;
  return false;
}

bool BackgroundWriter::postIfWorkingOn(const QString& key, Entry& entry) {
  {
    const std::lock_guard lock(mutex_);
    const bool working = runningPaths_.contains(key) ||
                         std::any_of(queue_.begin(), queue_.end(),
                                     [&key](const Entry& e) { return e.paths.contains(key); });
    if (!working) return false;
    // Counted before the writer can take it, as post counts.
    count(entry, +1);
    queue_.push_back(std::move(entry));
  }
  wake_.notify_one();
  return true;
}

void BackgroundWriter::takeFirst(const QString& key) {
  const std::lock_guard lock(mutex_);
  std::deque<Entry> first, rest;
  for (Entry& e : queue_) {
    const bool moves = e.paths.contains(key) &&
                       std::all_of(rest.begin(), rest.end(),
                                   [&e](const Entry& before) { return independent(e, before); });
    (moves ? first : rest).push_back(std::move(e));
  }
  queue_ = std::move(first);
  for (Entry& e : rest) queue_.push_back(std::move(e));
}

void BackgroundWriter::stopBeginningJobs(bool stop) {
  gStopped = stop;
  if (stop) return;
  const std::lock_guard lock(gWritersMutex);
  for (BackgroundWriter* writer : writers()) {
    // Under the writer's lock: a writer that found the stop a moment ago is asleep by now.
    { const std::lock_guard own(writer->mutex_); }
    writer->wake_.notify_all();
  }
}

int BackgroundWriter::jobsUnderWay() {
  const std::lock_guard lock(gWritersMutex);
  int running = 0;
  for (const BackgroundWriter* writer : writers()) {
    const std::lock_guard own(writer->mutex_);
    running += writer->running_;
  }
  return running;
}

void BackgroundWriter::setEventLoopWait(EventLoopWait wait) { eventLoopWait() = std::move(wait); }

QStringList BackgroundWriter::describePending() {
  QStringList out;
  const std::lock_guard lock(gPendingMutex);
  for (const auto& [key, work] : gByFile) {
    QString text = QFileInfo(key).fileName();
    if (work.lines == 1) text += QStringLiteral(" (1 line)");
    if (work.lines > 1) text += QStringLiteral(" (%1 lines)").arg(work.lines);
    out << text;
  }
  if (gAnonymous > 0) out << QStringLiteral("other work");
  return out;
}

long BackgroundWriter::jobsEnded() { return gEnded.load(); }

int BackgroundWriter::pending() const {
  const std::lock_guard lock(mutex_);
  return int(queue_.size()) + running_;
}

QStringList BackgroundWriter::jobPaths() const {
  QStringList out;
  const std::lock_guard lock(mutex_);
  for (const Entry& e : queue_)
    if (!e.isLine) out << e.paths;
  out << runningPaths_;
  out.removeDuplicates();
  return out;
}

void BackgroundWriter::runLines(std::vector<Entry>& batch) {
  QStringList lines;
  for (const Entry& e : batch) lines << e.line;
  QString remark;
  std::exception_ptr error;
  try {
    if (batch.front().write) remark = batch.front().write(lines);
  } catch (...) {
    error = std::current_exception();
  }
  for (Entry& e : batch) {
    if (!e.lineReport) continue;
    QMetaObject::invokeMethod(
        reportTo_, [report = std::move(e.lineReport), remark, error] { report(remark, error); },
        Qt::QueuedConnection);
  }
}

void BackgroundWriter::run() {
  tOnWriterThread = true;
  for (;;) {
    std::vector<Entry> batch;
    {
      std::unique_lock lock(mutex_);
      // Once the end stopped waiting for the disk, a job waits (lines go on).
      const auto mayBegin = [this] {
        return !queue_.empty() && (!gStopped.load() || queue_.front().isLine);
      };
      wake_.wait(lock, [this, &mayBegin] { return ending_ || mayBegin(); });
      if (!mayBegin()) return;  // ending, and everything it may do is done
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
      // The later lines for the same file join it, past the jobs they may pass.
      if (batch.front().isLine) {
        for (auto it = queue_.begin(); it != queue_.end();) {
          if (it->isLine && it->paths == batch.front().paths) {
            batch.push_back(std::move(*it));
            it = queue_.erase(it);
          } else if (independent(*it, batch.front())) {
            ++it;
          } else {
            break;
          }
        }
      }
      running_ += int(batch.size());
      runningPaths_ = batch.front().paths;
    }
    if (batch.front().isLine) {
      runLines(batch);
    } else {
      Entry& entry = batch.front();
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
    }
    // What the jobs held goes before they are said to have ended.
    for (Entry& e : batch) {
      e.job = nullptr;
      e.report = nullptr;
      e.write = nullptr;
      e.lineReport = nullptr;
    }
    // The writer stops naming the files as their counts fall, under its lock (as postIfWorkingOn
    // counts under it): a save that finds no job on its file once waitForPath has returned is
    // handed to no writer by postBehind, and writes the file itself before it returns. The rest
    // of the batch is freed under the lock too: from the moment a waiting thread may go on until
    // this thread sleeps again, it takes no lock of the memory allocator's that a process forked
    // meanwhile could inherit taken (a sanitizer's allocator does not take its locks for a fork).
    {
      const std::lock_guard lock(mutex_);
      running_ -= int(batch.size());
      runningPaths_.clear();
      for (const Entry& e : batch) count(e, -1);
      gEnded.fetch_add(long(batch.size()));
      batch.clear();
    }
    idle_.notify_all();
  }
}

}  // namespace tarvo
