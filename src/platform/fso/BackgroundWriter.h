#pragma once

#include <QObject>
#include <QStringList>
#include <chrono>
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
// Two things may run a job before others handed in earlier, and only past jobs that name the
// files they rewrite (`paths`), none of which the moved job names (nor a folder holding one, nor
// a file inside one): lines for one file waiting
// together are written as one (postLine), and a save on another thread that waits for a job on
// its file has that job taken first (waitForPath). A job that names no files keeps its place and
// lets nothing past it. A job that reads a file another job rewrites names that file too.
//
// Each job may come with a report, run on the thread that made the writer (through its event
// loop) once the job is over: with nullptr when the job did its work, else with the error the job
// raised. A report still waiting when the writer is destroyed is dropped.
class BackgroundWriter {
 public:
  using Job = std::function<void()>;
  using Report = std::function<void(std::exception_ptr error)>;
  // Appends `lines` to one file in one write, flushed to the disk once. Returns a remark on the
  // write for the reports ("" when there is none); raises an error when the lines were not
  // written.
  using LinesWrite = std::function<QString(const QStringList& lines)>;
  using LineReport = std::function<void(const QString& remark, std::exception_ptr error)>;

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

  // Hands in a line for the end of `file`; returns at once. The lines for one file that are
  // waiting when the writer comes to the first of them are written together, in their order, by
  // that first line's `write`: a slow disk costs one flush for all of them, never one a line.
  // Every line's report gets the result of that write.
  void postLine(const QString& file, const QString& line, LinesWrite write, LineReport report = {});

  // Waits until every job handed in before has run (their reports are then queued, not yet
  // run). For tests and benchmarks.
  void waitUntilWritten();
  // The same for `limit` at most: true when everything handed in has run, false when the time ran
  // out first (a disk that does not answer). The thread blocks meanwhile.
  bool waitUntilWritten(std::chrono::milliseconds limit);

  // Waits until no job of any writer that names `path` is left to run; at once on a writer's own
  // thread and when none is. The jobs on the file are taken before the other jobs waiting that
  // they may pass, so the wait is for them and for the job running now, not for the whole
  // queue. On the thread of the event loop the wait runs the event loop and says what it waits
  // for (setEventLoopWait). The file layer's whole-file saves call it. True when there was a job
  // to wait for (the event loop may then have run meanwhile).
  static bool waitForPath(const QString& path);

  // Hands `job`, which rewrites `path`, to the writer that has a job on that file not yet run to
  // its end, behind that job (and behind every job handed to it before), and returns true; false,
  // handing in nothing, when no writer has one, or on a writer's own thread. For a save asked for
  // on the event loop's thread: it takes its turn after what is queued for its file instead of
  // waiting for it. `report` runs as post's does, on the thread that made that writer.
  static bool postBehind(const QString& path, Job job, Report report);

  // True on the thread of a writer, while it runs the jobs handed to it.
  static bool onWriterThread();

  // The name under which the writers know a file: its clean absolute path. Two paths with the
  // same key name the same file for waitForPath and postBehind.
  static QString pathKey(const QString& path);

  // Jobs handed in that have not run to their end.
  int pending() const;
  // The files the jobs handed in name, until each job has run to its end and its report is
  // queued (lines not counted).
  QStringList jobPaths() const;

  // The jobs and lines of every writer of the process that have run to their end (done or
  // failed) since it started: what a wait for the writers shows as written meanwhile.
  static long jobsEnded();

  // waitUntilWritten for every writer of the process, as waitForPath waits: a program that ends
  // without running its destructors calls it first, so nothing handed in is lost.
  static void waitForAll();

  // How the thread of the event loop waits in waitForPath and waitForAll: `wait` returns once
  // `done` is true, running the event loop and showing what is left to write meanwhile
  // (describePending). Without one (the default) the thread blocks until `done`.
  using EventLoopWait = std::function<void(const std::function<bool()>& done)>;
  static void setEventLoopWait(EventLoopWait wait);

  // For an end of the program that stops waiting for the disk (its time ran out, or the DJ
  // ended without the rest): while `stop` holds, no writer of the process begins a job handed in
  // (lines still go, the logs' among them), so what is left is what the end leaves unwritten but
  // for the jobs under way (jobsUnderWay), which the end may still wait for a moment. False lets
  // them go on (a test's end that returns).
  static void stopBeginningJobs(bool stop);
  // The jobs and lines of every writer of the process that run now.
  static int jobsUnderWay();

  // What the writers have still to write, one entry a file: its name, with the number of lines
  // waiting for it when there are lines ("Session Log.txt (3 lines)"); "other work" for jobs
  // that name no file. Empty when nothing is left.
  static QStringList describePending();

 private:
  struct Entry {
    Job job;
    Report report;
    QStringList paths;  // clean absolute paths
    // A line (postLine): its text, how it is written and its report.
    bool isLine = false;
    QString line;
    LinesWrite write;
    LineReport lineReport;
  };
  void run();
  void runLines(std::vector<Entry>& batch);
  // Moves the jobs naming `key` ahead of the jobs waiting before them that they may pass.
  void takeFirst(const QString& key);
  // Hands `entry` in when a job of this writer names `key` and has not run to its end.
  bool postIfWorkingOn(const QString& key, Entry& entry);
  bool idle() const;
  // Around a fork: every writer's locks are taken before it and let go of after it, in both
  // processes.
  static void lockAllForFork();
  static void unlockAllAfterFork();

  QObject* reportTo_;  // lives on the thread that made the writer; deleted after the thread ends
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a job came in, or the writer ends
  std::condition_variable idle_;  // a job ended
  std::deque<Entry> queue_;
  int running_ = 0;           // jobs taken from the queue, not ended
  QStringList runningPaths_;  // the files those jobs name
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace tarvo
