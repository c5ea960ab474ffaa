#include "platform/process/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

extern char** environ;

namespace tarvo {

namespace {

// One read takes at most this much; pipes are asked to hold as much.
constexpr qsizetype kReadChunk = 1 << 20;

using Clock = std::chrono::steady_clock;

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Moves a descriptor above 2, so that it never collides with the standard descriptors the child
// gets (possible when this process runs with one of them closed).
bool raiseAboveStd(int& fd) {
  if (fd > 2) return true;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  fd = moved;
  return fd >= 0;
}

// A pipe whose read end (ours) is non-blocking; both ends close-on-exec.
bool makePipe(int& readEnd, int& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd = fds[0];
  writeEnd = fds[1];
  if (!raiseAboveStd(readEnd) || !raiseAboveStd(writeEnd)) return false;
  ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  // Ask for a large pipe so a chatty program rarely waits for us; the system may refuse.
  ::fcntl(readEnd, F_SETPIPE_SZ, static_cast<int>(kReadChunk));
  return true;
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return fd >= 0 ? static_cast<int>(fd) : -1;
#else
  (void)pid;
  return -1;
#endif
}

int msUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (started() && !finished_) terminate();
  closeFds();
}

void ChildProcess::closeFds() {
  closeFd(stdoutFd_);
  closeFd(stderrFd_);
  closeFd(pidFd_);
}

bool ChildProcess::start(const ProcessOptions& options) {
  if (started()) {
    startError_ = ProcessStartError::SpawnFailed;
    errorString_ = QStringLiteral("A program was already started");
    return false;
  }
  startError_ = ProcessStartError::None;
  errorString_.clear();
  if (options.program.isEmpty()) {
    startError_ = ProcessStartError::SpawnFailed;
    errorString_ = QStringLiteral("No program given");
    return false;
  }

  const bool captureOut = options.stdoutMode != ProcessStream::Discard;
  const bool captureErr = options.stderrMode == ProcessStream::Capture;
  const bool mergeErr = options.stderrMode == ProcessStream::Merge && captureOut;

  int devNull = -1, outWrite = -1, errWrite = -1;
  auto fail = [&](ProcessStartError why, int err) {
    closeFd(devNull);
    closeFd(outWrite);
    closeFd(errWrite);
    closeFds();
    startError_ = why;
    errorString_ = errnoText(err);
    return false;
  };

  devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0 || !raiseAboveStd(devNull)) return fail(ProcessStartError::PipeFailed, errno);
  if (captureOut && !makePipe(stdoutFd_, outWrite))
    return fail(ProcessStartError::PipeFailed, errno);
  if (captureErr && !makePipe(stderrFd_, errWrite))
    return fail(ProcessStartError::PipeFailed, errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, devNull, 0);
  posix_spawn_file_actions_adddup2(&actions, captureOut ? outWrite : devNull, 1);
  posix_spawn_file_actions_adddup2(&actions,
                                   captureErr ? errWrite : (mergeErr ? outWrite : devNull), 2);
  // Nothing else of this process reaches the child: descriptors other layers opened without
  // close-on-exec (a playing track, a library's socket or pipe) are closed in the child before
  // the program runs, so it cannot hold them open or read them.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const QByteArray folder = QFile::encodeName(options.workingFolder);
  if (!options.workingFolder.isEmpty())
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

  // The child starts with default signal handling and nothing blocked, whatever this process
  // ignores, in a process group of its own so that a cancel reaches whatever it starts.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  // A relative path names a file relative to this process's folder, not the child's.
  QString program = options.program;
  if (program.contains(QLatin1Char('/')) && QFileInfo(program).isRelative())
    program = QFileInfo(program).absoluteFilePath();
  const QByteArray programBytes = QFile::encodeName(program);
  std::vector<QByteArray> argBytes;
  argBytes.reserve(options.arguments.size() + 1);
  argBytes.push_back(QFile::encodeName(options.program));
  for (const QString& a : options.arguments) argBytes.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& a : argBytes) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The environment: this process's own, with the given variables replacing or joining it.
  std::vector<QByteArray> envBytes;
  std::vector<char*> envp;
  if (!options.environment.isEmpty()) {
    std::vector<QByteArray> names;
    for (const QString& entry : options.environment) {
      envBytes.push_back(entry.toLocal8Bit());
      names.push_back(envBytes.back().left(envBytes.back().indexOf('=') + 1));
    }
    for (char** e = environ; e && *e; ++e) {
      const QByteArrayView entry(*e);
      const bool replaced = std::any_of(names.begin(), names.end(), [&](const QByteArray& name) {
        return name.size() > 1 && entry.startsWith(name);
      });
      if (!replaced) envp.push_back(*e);
    }
    for (QByteArray& entry : envBytes) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, programBytes.constData(), &actions, &attr, argv.data(),
                                envp.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(ProcessStartError::SpawnFailed, rc);

  pid_ = pid;
  // Our copies of the write ends must go, or the pipes would never report their end.
  closeFd(devNull);
  closeFd(outWrite);
  closeFd(errWrite);
  pidFd_ = openPidFd(pid_);
  return true;
}

void ChildProcess::readAvailable(int& fd, QByteArray& into) {
  if (fd < 0) return;
  // Read what the pipe holds now (plus at most one further chunk), so that a program that never
  // stops writing cannot keep us here.
  int avail = 0;
  if (::ioctl(fd, FIONREAD, &avail) < 0) avail = 0;
  qsizetype remaining = avail;
  do {
    const qsizetype chunk = remaining > 0 ? std::min(remaining, kReadChunk) : kReadChunk;
    const qsizetype before = into.size();
    into.resize(before + chunk);
    const ssize_t n = ::read(fd, into.data() + before, static_cast<size_t>(chunk));
    into.resize(before + std::max<ssize_t>(n, 0));
    if (n > 0) {
      remaining -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) closeFd(fd);  // end of stream (or a broken pipe)
    return;
  } while (remaining > 0);
}

void ChildProcess::drainAll() {
  readAvailable(stdoutFd_, stdout_);
  readAvailable(stderrFd_, stderr_);
}

bool ChildProcess::checkExited(bool block) {
  if (finished_) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  finished_ = true;
  if (r < 0) {
    // Someone else reaped it; its status is lost.
    exitCode_ = 255;
  } else if (WIFEXITED(status)) {
    exitCode_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    termSignal_ = WTERMSIG(status);
  }
  closeFd(pidFd_);
  return true;
}

bool ChildProcess::poll(int sliceMs) {
  if (!started() || finished_) return true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(sliceMs, 0));
  for (;;) {
    pollfd fds[3];
    nfds_t n = 0;
    for (int fd : {stdoutFd_, stderrFd_, pidFd_})
      if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
    int timeout = msUntil(deadline);
    // Without a process descriptor the end is only seen by asking, so ask often.
    if (pidFd_ < 0) timeout = std::min(timeout, 5);
    ::poll(fds, n, timeout);
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == stdoutFd_)
        readAvailable(stdoutFd_, stdout_);
      else if (fds[i].fd == stderrFd_)
        readAvailable(stderrFd_, stderr_);
    }
    if (checkExited(false)) {
      // What it wrote last is in the pipes now.
      drainAll();
      closeFds();
      return true;
    }
    if (Clock::now() >= deadline) return false;
  }
}

void ChildProcess::waitForFinished() {
  while (!poll(1000)) {
  }
}

void ChildProcess::terminate(int graceMs) {
  if (!started() || finished_) return;
  killed_ = true;
  ::kill(-pid_, SIGTERM);
  ::kill(pid_, SIGTERM);
  // Wait for it without reaping: while it is not reaped its process group id stays ours.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(graceMs, 0));
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_)
      break;
    if (Clock::now() >= deadline) break;
    drainAll();
    pollfd pfd{pidFd_, POLLIN, 0};
    ::poll(&pfd, pidFd_ >= 0 ? 1 : 0, std::min(msUntil(deadline), 5));
  }
  // Whatever of its group is still alive is ended for good.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  checkExited(true);
  drainAll();
  closeFds();
}

QByteArray ChildProcess::takeStdout() { return std::exchange(stdout_, QByteArray()); }

QByteArray ChildProcess::takeStderr() { return std::exchange(stderr_, QByteArray()); }

}  // namespace tarvo
