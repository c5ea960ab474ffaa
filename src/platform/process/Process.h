#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarvo {

// Where one of the child's output streams goes.
enum class ProcessStream {
  Capture,  // a pipe of its own, read with takeStdout() / takeStderr()
  Merge,    // standard error only: into the standard-output pipe, in the order written
  Discard,  // not connected: the child writes to /dev/null
};

struct ProcessOptions {
  QString program;        // a path, or a bare name looked up in PATH
  QStringList arguments;  // handed to the program one by one; never through a shell
  QString workingFolder;  // empty: the current folder of this process
  ProcessStream stdoutMode = ProcessStream::Capture;
  ProcessStream stderrMode = ProcessStream::Capture;
  // Variables the child gets on top of this process's environment, each "NAME=value"; a name this
  // process already has is replaced (LC_ALL=C gives a tool's output its plain form). Empty: the
  // child inherits the environment unchanged. The program is still looked up in this process's
  // PATH.
  QStringList environment;
};

// Why start() failed.
enum class ProcessStartError {
  None,
  PipeFailed,   // a pipe (or /dev/null) could not be opened; nothing was started
  SpawnFailed,  // the program could not be started (missing, not executable, bad folder)
};

// One outside program run with an argument list. It gets no standard input (/dev/null). Its
// output is read through non-blocking pipes; poll() waits a time slice for its end and drains the
// pipes meanwhile, so a program that prints a lot never blocks on a full pipe. The object owns
// the child: when destroyed while the child still runs, it terminates and reaps it, so no zombie
// remains. Every descriptor it opens is close-on-exec and closed by the time it is destroyed;
// the child gets only its three standard descriptors, whatever else this process holds open.
// Not thread-safe; use one object from one thread.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program. False when it could not be started; startError() and errorString()
  // say why. One object starts at most one program.
  bool start(const ProcessOptions& options);

  bool started() const { return pid_ > 0; }
  ProcessStartError startError() const { return startError_; }
  QString errorString() const { return errorString_; }

  // Waits at most sliceMs milliseconds for the end of the program, reading whatever its pipes
  // hold in between. True once the program has ended (it has then been reaped and what it wrote
  // last has been read). A slice of 0 only drains and checks.
  bool poll(int sliceMs);

  // Waits for the end without a limit (draining meanwhile).
  void waitForFinished();

  // Ends the program: SIGTERM to its process group, SIGKILL after graceMs if it still runs, then
  // reaps it and reads what the pipes still hold. Does nothing once it has ended.
  void terminate(int graceMs = 200);

  // What was read since the last call, in the order it arrived.
  QByteArray takeStdout();
  QByteArray takeStderr();

  bool finished() const { return finished_; }
  // The exit status when the program ended by itself with exit(); see crashed().
  int exitCode() const { return exitCode_; }
  // True when the program ended by a signal; termSignal() names it.
  bool crashed() const { return termSignal_ != 0; }
  int termSignal() const { return termSignal_; }
  // True when terminate() ended it.
  bool killed() const { return killed_; }
  pid_t pid() const { return pid_; }

 private:
  void readAvailable(int& fd, QByteArray& into);
  void drainAll();
  bool checkExited(bool block);
  void closeFds();

  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
  int pidFd_ = -1;
  bool finished_ = false;
  bool killed_ = false;
  int exitCode_ = 0;
  int termSignal_ = 0;
  ProcessStartError startError_ = ProcessStartError::None;
  QString errorString_;
  QByteArray stdout_;
  QByteArray stderr_;
};

}  // namespace tarvo
