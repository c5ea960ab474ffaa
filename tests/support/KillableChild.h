#pragma once

// A part of a test run in a child process (a fork of the test), so that the test can stop it at a
// point of its choosing and end it there with SIGKILL: no destructor, no flush and no handler of
// the child runs, as when the program is killed or the power goes. The test then looks at the
// disk as a new start of the program would. The child has only the thread that made it: what it
// runs must not wait on a thread that was running before (threads it starts itself are fine).

#include <sys/types.h>

#include <QString>
#include <functional>

#include "platform/fso/BackgroundWriter.h"

namespace tarvo::test {

// In a child: tells the test it reached `mark`, then waits to be killed. It ends by itself after
// a few minutes, or at once when the test is gone.
[[noreturn]] void waitToBeKilled(const QString& mark);

class KillableChild {
 public:
  // Runs `body` in a child process, which ends when `body` returns. What this process has handed
  // to its writers (a setting the test just saved, say) is on the disk first: the child has none
  // of their threads, and would wait for ever for a job of theirs, or read a file they were about
  // to replace.
  explicit KillableChild(const std::function<void()>& body) {
    BackgroundWriter::waitForAll();
    start(body);
  }
  // Kills a child still running.
  ~KillableChild();
  KillableChild(const KillableChild&) = delete;
  KillableChild& operator=(const KillableChild&) = delete;

  // Waits until the child reaches a mark, and returns it; empty when it ended first or did not
  // reach one within `limitMs`.
  QString waitForMark(int limitMs = 120000);
  // Ends the child with SIGKILL and waits for its end.
  void kill();
  // The child's process id.
  pid_t pid() const { return pid_; }

 private:
  void start(const std::function<void()>& body);

  pid_t pid_ = -1;
  int marks_ = -1;  // the reading end of the pipe the child writes its marks to
};

}  // namespace tarvo::test
