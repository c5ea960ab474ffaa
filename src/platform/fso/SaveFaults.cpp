#include "platform/fso/SaveFaults.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace tarvo {

namespace {

constexpr int kNoFault = -1;
std::atomic<int> gStep{kNoFault};  // read first, so that a save with no fault asked takes no lock
std::mutex gMutex;
int gError = 0;
int gSkip = 0;
bool gKill = false;  // the step asked for kills the process instead of failing
std::string gFolder;  // when not empty, only a step on a file inside this folder counts
std::atomic<int> gSyncDelayMs{0};
std::atomic<long> gSyncsMade{0};
std::atomic<long> gDiskAnswers{0};
std::atomic<long long> gFreeSpaceReported{-1};

std::mutex gSyncHoldMutex;
std::function<void()> gSyncHold;

thread_local bool tOnlyScopedFaults = false;  // KeepThreadFromUnscopedSaveFaults

// Every flush is counted, and waits as long as a slow disk asked for makes it wait.
void slowSync() {
  gSyncsMade.fetch_add(1, std::memory_order_relaxed);
  std::function<void()> hold;
  {
    const std::lock_guard lock(gSyncHoldMutex);
    hold = gSyncHold;
  }
  if (hold) hold();
  if (const int ms = gSyncDelayMs.load(std::memory_order_relaxed); ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The path of the file open as `fd`; "" when it cannot be told.
std::string pathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// True when the step's file (`path`, or the file open as `fd`) lies in the folder a fault was
// asked for, or when it was asked for every file.
bool inFaultFolder(int fd, const char* path) {
  if (gFolder.empty()) return !tOnlyScopedFaults;
  const std::string file = path ? std::string(path) : pathOf(fd);
  return file.size() > gFolder.size() && file.compare(0, gFolder.size(), gFolder) == 0 &&
         file[gFolder.size()] == '/';
}

// True (and the fault used up, errno set) when the step asked to fail is `step`, on a file of the
// folder asked for, and its turn has come. A short write turns into a failing write for the next
// call.
bool failsAt(SaveStep step, int fd, const char* path = nullptr) {
  if (gStep.load(std::memory_order_relaxed) != static_cast<int>(step)) return false;
  const std::lock_guard lock(gMutex);
  if (gStep.load() != static_cast<int>(step)) return false;
  if (!inFaultFolder(fd, path)) return false;
  if (gSkip > 0) {
    --gSkip;
    return false;
  }
  if (gKill) ::kill(::getpid(), SIGKILL);
  gStep.store(step == SaveStep::ShortWrite ? static_cast<int>(SaveStep::Write) : kNoFault);
  errno = gError;
  return true;
}

}  // namespace

void FailNextSaveStep(SaveStep step, int error, int skip) {
  const std::lock_guard lock(gMutex);
  gError = error;
  gSkip = skip;
  gKill = false;
  gFolder.clear();
  gStep.store(static_cast<int>(step));
}

void FailNextSaveStepIn(const std::string& folder, SaveStep step, int error) {
  const std::lock_guard lock(gMutex);
  gError = error;
  gSkip = 0;
  gKill = false;
  gFolder = folder;
  while (gFolder.size() > 1 && gFolder.back() == '/') gFolder.pop_back();
  gStep.store(static_cast<int>(step));
}

void KillAtSaveStep(SaveStep step, int skip) {
  const std::lock_guard lock(gMutex);
  gSkip = skip;
  gKill = true;
  gFolder.clear();
  gStep.store(static_cast<int>(step));
}

void ClearSaveFault() { gStep.store(kNoFault); }

void KeepThreadFromUnscopedSaveFaults() { tOnlyScopedFaults = true; }

void SetSaveSyncHold(std::function<void()> hold) {
  const std::lock_guard lock(gSyncHoldMutex);
  gSyncHold = std::move(hold);
}

void SetSaveSyncDelay(int ms) { gSyncDelayMs.store(ms > 0 ? ms : 0); }

long SaveSyncsMade() { return gSyncsMade.load(); }

long DiskAnswers() { return gDiskAnswers.load(); }

void SetFreeSpaceReported(long long bytes) { gFreeSpaceReported = bytes < 0 ? -1 : bytes; }

long long FreeSpaceReported() { return gFreeSpaceReported.load(); }

namespace {

// A write, flush or close that returned, done or failed: the disk answered.
template <class T>
T answered(T result) {
  const int error = errno;
  gDiskAnswers.fetch_add(1, std::memory_order_relaxed);
  errno = error;
  return result;
}

}  // namespace

ssize_t saveWrite(int fd, const void* data, size_t size) {
  if (failsAt(SaveStep::Write, fd)) return -1;
  if (failsAt(SaveStep::ShortWrite, fd)) {
    // Half is taken, the next write fails.
    if (size > 1) return answered(::write(fd, data, size / 2));
    ClearSaveFault();  // nothing to take half of: this write fails instead
    return -1;
  }
  return answered(::write(fd, data, size));
}

int saveSync(int fd) {
  slowSync();
  return answered(failsAt(SaveStep::Sync, fd) ? -1 : ::fdatasync(fd));
}

int saveSyncFs(int fd) {
  slowSync();
  return answered(failsAt(SaveStep::Sync, fd) ? -1 : ::syncfs(fd));
}

int saveClose(int fd) {
  if (failsAt(SaveStep::Close, fd)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return answered(-1);
  }
  return answered(::close(fd));
}

bool saveWriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = saveWrite(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;  // a file takes nothing more only when there is no room
      return false;
    }
    done += size_t(n);
  }
  return true;
}

int saveRenameNoReplace(const char* from, const char* to) {
  if (failsAt(SaveStep::NoReplaceRename, -1, to)) return -1;
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

}  // namespace tarvo
