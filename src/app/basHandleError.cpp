#include "app/basHandleError.h"

#include <pthread.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>

#include "app/basCommandOutput.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"

namespace tarvo {

namespace {

enum : int { kErrNone = 0, kErrOutOfMemory = 7, kErrInternal = 51 };

void report(const QString& procName, int number, const QString& source, int line,
            const QString& description) noexcept {
  try {
    QString message =
        QStringLiteral("ERROR ") + QString::number(number) + QStringLiteral(" in ") + procName;
    if (!source.isEmpty()) message += QStringLiteral(" (") + source + QStringLiteral(")");
    if (line != 0) message += QStringLiteral(" line ") + QString::number(line);
    message += QStringLiteral(" : ") + description;

    try {
      // The box says what happened, as the DJ can act on it; the error number, the procedure and
      // the source are internal and go to the error log only.
      MsgBox(description.isEmpty() ? message : description, vbOKOnly, kAppTitle);
    } catch (...) {
      // The log line is still written.
    }

    LogError(message);
  } catch (...) {
    // Reporting an error never raises one.
  }
}

}  // namespace

namespace {

// The error log's writer: a thread of its own, made on the first line (of this process: a process
// forked from this one makes its own). Its lines wait for nothing else the program writes, and a
// slow disk under the log holds up nobody who logs.
std::mutex gLogWriterMutex;
BackgroundWriter* gLogWriter = nullptr;  // lives as long as the process
pid_t gLogWriterOwner = 0;

void lockLogWriterForFork() { gLogWriterMutex.lock(); }
void unlockLogWriterAfterFork() { gLogWriterMutex.unlock(); }
[[maybe_unused]] const bool gLogWriterForkHandlers =
    ::pthread_atfork(&lockLogWriterForFork, &unlockLogWriterAfterFork, &unlockLogWriterAfterFork) ==
    0;

// How long a program that ends by returning from its main function (a start that shows no form)
// waits for its last lines.
constexpr int kExitLogWaitMs = 3000;

BackgroundWriter* logWriterIfMade() {
  const std::lock_guard lock(gLogWriterMutex);
  return gLogWriter && gLogWriterOwner == ::getpid() ? gLogWriter : nullptr;
}

BackgroundWriter& logWriter() {
  const std::lock_guard lock(gLogWriterMutex);
  if (!gLogWriter || gLogWriterOwner != ::getpid()) {
    gLogWriter = new BackgroundWriter;
    gLogWriterOwner = ::getpid();
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit([] { FlushErrorLog(kExitLogWaitMs); }); });
  }
  return *gLogWriter;
}

}  // namespace

void LogError(const QString& message) noexcept {
  try {
    // The current folder of the call, for a log with no program folder yet.
    const QString path = QFileInfo(ErrorLogPath()).absoluteFilePath();
    logWriter().postLine(
        path,
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
            QLatin1Char('\t') + message,
        [path](const QStringList& lines) {
          // Its appends run whenever the disk lets them: a test's fault for every save is meant
          // for another (one for the log's folder still meets them).
          KeepThreadFromUnscopedSaveFaults();
          AppendLines(path, lines);
          return QString();
        });
  } catch (...) {
    // A log that cannot be written is skipped.
  }
}

bool FlushErrorLog(int limitMs) noexcept {
  try {
    BackgroundWriter* writer = logWriterIfMade();
    return !writer || writer->waitUntilWritten(std::chrono::milliseconds(std::max(limitMs, 0)));
  } catch (...) {
    return false;
  }
}

void NoticeAndLog(const QString& message) noexcept {
  LogError(message);
  try {
    ShowNotice(message);
  } catch (...) {
    // The log holds it.
  }
}

void HandleError(const QString& procName, const VbError& err) noexcept {
  report(procName, err.number(), err.source(), err.line(), err.description());
}

void HandleError(const QString& procName, const std::exception& err) noexcept {
  if (const auto* vb = dynamic_cast<const VbError*>(&err)) return HandleError(procName, *vb);
  if (dynamic_cast<const std::bad_alloc*>(&err))
    return report(procName, kErrOutOfMemory, QString(), 0, QStringLiteral("Out of memory"));
  report(procName, kErrInternal, QString(), 0, QString::fromUtf8(err.what()));
}

void HandleError(const QString& procName) noexcept {
  const std::exception_ptr pending = std::current_exception();
  if (!pending) return report(procName, kErrNone, QString(), 0, QString());
  try {
    std::rethrow_exception(pending);
  } catch (const std::exception& e) {
    HandleError(procName, e);
  } catch (...) {
    report(procName, kErrInternal, QString(), 0, QStringLiteral("Unknown error"));
  }
}

HandlerErrorReporter& ProgramErrorReporter() {
  struct Reporter final : HandlerErrorReporter {
    void report(const QString& procedure, const std::exception& error) noexcept override {
      HandleError(procedure, error);
    }
  };
  static Reporter reporter;
  return reporter;
}

QString ErrorLogPath() { return gAppFolder + App::EXEName() + QStringLiteral(".log"); }

void InitAppFolder() { gAppFolder = App::Path() + QLatin1Char('/'); }

}  // namespace tarvo
