/*
 * Forks the test and carries marks from child to test over a pipe, one line each. The child writes
 * a mark and sleeps; the test reads it, then kills and reaps the child.
 */
#include "support/KillableChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <cstdio>
#include <cstdlib>

namespace tarvo::test {

namespace {

int gMarkPipe = -1;  // in a child: the writing end of its pipe to the test

}  // namespace

void waitToBeKilled(const QString& mark) {
  if (gMarkPipe < 0) std::abort();  // not in a child
  const QByteArray line = mark.toUtf8() + '\n';
  if (::write(gMarkPipe, line.constData(), size_t(line.size())) != line.size()) ::_exit(4);
  for (int second = 0; second < 300; ++second) ::sleep(1);
  ::_exit(3);
}

void KillableChild::start(const std::function<void()>& body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Output still buffered at the fork would be copied into the child and could appear twice.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(fds[0]);
    gMarkPipe = fds[1];
    // An exception must not unwind into the child's copy of the test's callers.
    try {
      body();
    } catch (...) {
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  marks_ = pid_ > 0 ? fds[0] : -1;
  if (pid_ < 0) ::close(fds[0]);
}

KillableChild::~KillableChild() {
  kill();
  if (marks_ >= 0) ::close(marks_);
}

QString KillableChild::waitForMark(int limitMs) {
  QByteArray line;
  const QDeadlineTimer deadline(limitMs);
  while (marks_ >= 0 && !deadline.hasExpired()) {
    pollfd p{marks_, POLLIN, 0};
    if (::poll(&p, 1, int(deadline.remainingTime())) <= 0) continue;
    char c = 0;
    // Reading single bytes leaves anything after the newline for the next call.
    if (::read(marks_, &c, 1) != 1) return {};  // the child ended
    if (c == '\n') return QString::fromUtf8(line);
    line += c;
  }
  return {};
}

void KillableChild::kill() {
  // kill(-1) would signal every process it may, and 0 the test's own group.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace tarvo::test
