#pragma once

// Writers a test sets beside the program's own: another program that saves a file as a second copy
// of this one does, a writer of the queued saves kept busy with an earlier job, and a pipe that
// gives a file's bytes only to a reader it has seen open it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/fso/QueuedSave.h"

namespace tarvo::test {

// Saves `bytes` as `path` the way another copy of the program does: a new file beside it, renamed
// over it. None of it goes through this process's file layer, so nothing of it is this process's
// own.
inline bool WriteAsAnotherProgram(const QString& path, const QByteArray& bytes) {
  const QString temp = path + QStringLiteral(".other");
  QFile f(temp);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    return false;
  f.close();
  return ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
}

// Keeps the writer of the queued saves busy with a job handed to it first, until letGo or the end
// of the scope: every save handed in meanwhile waits behind it, so that a test sees the program
// while its saves are still queued.
class WriterBusy {
 public:
  WriterBusy() {
    QueuedSavesWriter().post([released = released_] { released.wait(); });
  }
  ~WriterBusy() { letGo(); }
  WriterBusy(const WriterBusy&) = delete;
  WriterBusy& operator=(const WriterBusy&) = delete;
  void letGo() {
    if (let_) return;
    let_ = true;
    release_.set_value();
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  bool let_ = false;
};

// Feeds `bytes` to each reader of the named pipe `path`: once a reader has the pipe open (a
// reader's open waits for a writer), the feeder opens it, calls `opened` (on its own thread, while
// that reader still waits), puts a new pipe in its place for the next reader and writes the bytes.
// It stops when the name is no pipe any more (the program saved a file there). No reader waits
// for it for ever, whatever the test did meanwhile: when destroyed it gives a reader that waits
// then the bytes too, and removes the pipe, so that a later reader finds no file.
class PipeFeeder {
 public:
  PipeFeeder(const QString& path, QByteArray bytes, std::function<void()> opened)
      : name_(QFile::encodeName(path)),
        bytes_(std::move(bytes)),
        thread_([this, opened = std::move(opened)] {
          while (!stop_) {
            // Without a reader a writer's open that does not wait fails at once.
            const int fd = ::open(name_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
              continue;
            }
            if (!isPipe(fd)) {  // a file the program wrote: its own from now on
              ::close(fd);
              return;
            }
            opened();
            renewPipe();
            give(fd);
          }
        }) {}
  ~PipeFeeder() {
    stop_ = true;
    thread_.join();
    removePipe();
  }
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;

 private:
  static bool isPipe(int fd) {
    struct stat s {};
    return ::fstat(fd, &s) == 0 && S_ISFIFO(s.st_mode);
  }
  // A new pipe under the name: this one is its reader's alone.
  void renewPipe() {
    const QByteArray next = name_ + ".next";
    if (::mkfifo(next.constData(), 0644) == 0 && ::rename(next.constData(), name_.constData()) != 0)
      ::unlink(next.constData());
  }
  // Writes the bytes to the reader of `fd` and closes it (the reader then reads the end).
  void give(int fd) {
    ::fcntl(fd, F_SETFL, 0);
    qsizetype done = 0;
    while (done < bytes_.size()) {
      const ssize_t n = ::write(fd, bytes_.constData() + done, size_t(bytes_.size() - done));
      if (n <= 0) break;
      done += n;
    }
    ::close(fd);
  }
  // Takes the pipe away, giving a reader that waits on it now its bytes.
  void removePipe() {
    const int pipe = ::open(name_.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (pipe < 0) return;
    if (isPipe(pipe)) {
      ::unlink(name_.constData());
      const QByteArray same = "/proc/self/fd/" + QByteArray::number(pipe);
      const int fd = ::open(same.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) give(fd);
    }
    ::close(pipe);
  }

  const QByteArray name_;
  const QByteArray bytes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tarvo::test
