#include "platform/fso/SaveFaults.h"

#include <unistd.h>

#include <atomic>

namespace tarvo {

namespace {

constexpr int kNoFault = -1;
std::atomic<int> gStep{kNoFault};
std::atomic<int> gError{0};

// True (and the fault used up) when the step asked to fail is `step`.
bool failsAt(SaveStep step) {
  int expected = static_cast<int>(step);
  if (gStep.load(std::memory_order_relaxed) != expected) return false;
  if (!gStep.compare_exchange_strong(expected, kNoFault)) return false;
  errno = gError.load();
  return true;
}

}  // namespace

void FailNextSaveStep(SaveStep step, int error) {
  gError.store(error);
  gStep.store(static_cast<int>(step));
}

void ClearSaveFault() { gStep.store(kNoFault); }

ssize_t saveWrite(int fd, const void* data, size_t size) {
  if (failsAt(SaveStep::Write)) return -1;
  int expected = static_cast<int>(SaveStep::ShortWrite);
  if (size > 1 && gStep.load(std::memory_order_relaxed) == expected &&
      gStep.compare_exchange_strong(expected, static_cast<int>(SaveStep::Write)))
    return ::write(fd, data, size / 2);
  if (failsAt(SaveStep::ShortWrite)) return -1;
  return ::write(fd, data, size);
}

int saveSync(int fd) { return failsAt(SaveStep::Sync) ? -1 : ::fdatasync(fd); }

int saveSyncFs(int fd) { return failsAt(SaveStep::Sync) ? -1 : ::syncfs(fd); }

int saveClose(int fd) {
  if (failsAt(SaveStep::Close)) {
    ::close(fd);
    errno = gError.load();
    return -1;
  }
  return ::close(fd);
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

}  // namespace tarvo
