#pragma once

#include <QObject>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo {

// Writes on a thread of its own what a program writes by itself while it goes on (a log line, a
// small record), so that the thread handing it in never waits for the disk.
//
// Jobs run one after the other in the order they were handed in. A job does its writes through
// the file layer, whose appends and saves are on the disk when they return; the next job starts
// only then, so a line handed in after another never reaches the disk before it, and a job that
// reads what an earlier one wrote finds it. A job that fails raises its error and leaves its file
// as the file layer leaves it; the writer goes on with the next job.
//
// Each job may come with a report, run on the thread that made the writer (through its event
// loop) once the job is over: with nullptr when the job did its work, else with the error the job
// raised. A report still waiting when the writer is destroyed is dropped.
class BackgroundWriter {
 public:
  using Job = std::function<void()>;
  using Report = std::function<void(std::exception_ptr error)>;

  // Starts the writer's thread; reports go to the calling thread.
  BackgroundWriter();
  // Does every job handed in (waiting for the disk as long as they take), then ends the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Hands in a job; returns at once. `paths` names the files the job rewrites: until it has run,
  // a save of one of them on another thread waits for it (waitForPath), so a save the DJ makes
  // meanwhile is never overwritten by the job's older view of the file.
  void post(Job job, Report report = {}, const QStringList& paths = {});

  // Waits until every job handed in before has run (their reports are then queued, not yet
  // run). For the end of the program and for tests.
  void waitUntilWritten();

  // Waits until no job of any writer that names `path` is left to run; at once on a writer's own
  // thread. The file layer's whole-file saves call it.
  static void waitForPath(const QString& path);

  // Jobs handed in that have not run to their end.
  int pending() const;

  // waitUntilWritten for every writer of the process: a program that ends without running its
  // destructors calls it first, so nothing handed in is lost.
  static void waitForAll();

 private:
  struct Entry {
    Job job;
    Report report;
    QStringList paths;
  };
  void run();

  QObject* reportTo_;  // lives on the thread that made the writer; deleted after the thread ends
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a job came in, or the writer ends
  std::condition_variable idle_;  // a job ended
  std::deque<Entry> queue_;
  int running_ = 0;  // jobs taken from the queue, not ended
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace tarvo
