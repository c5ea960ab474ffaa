#include "platform/audio/FileReadAhead.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace tarvo {
namespace {

// One read from the disk at most: a quarter of a second of CD-quality sound.
constexpr int64_t kBlock = int64_t(256) << 10;
// A read this far past what is held waits for the reading under way; one further away starts
// reading there.
constexpr int64_t kWaitReach = kBlock;
// Where reading starts after a move: on a page.
constexpr int64_t kAlign = 4096;

// The hold of tests. Never destroyed: a reading thread may still look at it while the program
// ends.
struct Hold {
  std::mutex mutex;
  std::function<void(const QString&, int64_t, int64_t)> hold;
  std::atomic<bool> set{false};
};
Hold& theHold() {
  static Hold* hold = new Hold;
  return *hold;
}

void runHold(const QString& path, int64_t at, int64_t bytes) {
  Hold& h = theHold();
  if (!h.set.load(std::memory_order_acquire)) return;
  std::function<void(const QString&, int64_t, int64_t)> hold;
  {
    std::lock_guard lock(h.mutex);
    hold = h.hold;
  }
  if (hold) hold(path, at, bytes);
}

std::atomic<int> gWaitingReads{0};

}  // namespace

struct FileReadAhead::State {
  QString path;
  int fd = -1;
  int64_t size = 0;  // what the file holds (less, once a read found its end earlier)
  int64_t ringBytes = 0;
  std::unique_ptr<char[]> ring;  // the file's byte at `o` lies at ring[o % ringBytes]

  std::mutex mutex;
  std::condition_variable arrived;  // bytes came (or the disk failed): for the decoder
  std::condition_variable wanted;   // room or another place is wanted: for the reading thread
  int64_t base = 0;                 // what is held: [base, end)
  int64_t end = 0;
  int64_t reader = 0;        // where the decoder reads
  uint64_t generation = 0;   // changes with every move: a read for an older one is dropped
  bool failed = false;       // the disk failed at `end`
  bool cancelled = false;

  ~State() {
    if (fd >= 0) ::close(fd);
  }

  // The reading thread: reads on from `end` while there is room, the file goes on and no read
  // failed; waits otherwise.
  void run() {
    pthread_setname_np(pthread_self(), "tarvo-readahead");
    std::unique_lock lock(mutex);
    while (!cancelled) {
      if (failed || end >= size) {
        wanted.wait(lock);
        continue;
      }
      if (end - base >= ringBytes) {
        // Full: what lies well behind the decoder makes room.
        const int64_t keep = std::clamp(reader - kKeepBehind, base, end);
        if (keep <= base) {
          wanted.wait(lock);
          continue;
        }
        base = keep;
      }
      const int64_t from = end;
      const int64_t bytes = std::min({ringBytes - (from - base), kBlock, size - from});
      const uint64_t reading = generation;
      const int64_t place = from % ringBytes;
      const int64_t first = std::min(bytes, ringBytes - place);
      iovec parts[2] = {{ring.get() + place, size_t(first)}, {ring.get(), size_t(bytes - first)}};
      lock.unlock();
      // The bytes land where the decoder reads nothing until `end` passes them; a move meanwhile
      // drops this read (the generation), and this thread alone writes the ring.
      runHold(path, from, bytes);
      ssize_t got = 0;
      do {
        got = ::preadv(fd, parts, bytes > first ? 2 : 1, off_t(from));
      } while (got < 0 && errno == EINTR);
      lock.lock();
      if (reading != generation) continue;
      if (got < 0)
        failed = true;
      else if (got == 0)
        size = from;  // the file ends earlier than it did
      else
        end = from + got;
      arrived.notify_all();
    }
  }
};

std::shared_ptr<FileReadAhead> FileReadAhead::start(int fd, int64_t size, int64_t from,
                                                    const QString& path) {
  if (fd < 0 || size < 0) return nullptr;
  auto state = std::make_shared<State>();
  state->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (state->fd < 0) return nullptr;
  state->path = path;
  state->size = size;
  state->ringBytes = std::max<int64_t>(std::min(size, kCapacity), kAlign);
  // Not filled: the pages are taken as the reading thread fills them.
  state->ring.reset(new (std::nothrow) char[size_t(state->ringBytes)]);
  if (!state->ring) return nullptr;
  from = std::clamp<int64_t>(from, 0, size);
  state->base = state->end = state->reader = from - from % kAlign;
  try {
    std::thread([state] { state->run(); }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::shared_ptr<FileReadAhead>(new FileReadAhead(std::move(state)));
}

FileReadAhead::~FileReadAhead() { cancel(); }

int64_t FileReadAhead::read(int64_t at, void* out, size_t bytes) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (bytes == 0 || at < 0) return at < 0 ? -1 : 0;
  for (;;) {
    if (s.cancelled) return -1;
    if (at >= s.size) return 0;
    if (at >= s.base && at < s.end) {
      const int64_t n = std::min<int64_t>(int64_t(bytes), s.end - at);
      const int64_t place = at % s.ringBytes;
      const int64_t first = std::min(n, s.ringBytes - place);
      std::memcpy(out, s.ring.get() + place, size_t(first));
      std::memcpy(static_cast<char*>(out) + first, s.ring.get(), size_t(n - first));
      s.reader = at + n;
      s.wanted.notify_one();  // room may have come free
      return n;
    }
    if (at >= s.end && at <= s.end + kWaitReach) {
      // Just ahead of what is held: the reading under way brings it.
      if (s.failed) return -1;
      s.reader = at;
      s.wanted.notify_one();
    } else {
      // Elsewhere: read from there on.
      ++s.generation;
      s.base = s.end = s.reader = at - at % kAlign;
      s.failed = false;
      s.wanted.notify_one();
    }
    gWaitingReads.fetch_add(1, std::memory_order_relaxed);
    s.arrived.wait(lock);
    gWaitingReads.fetch_sub(1, std::memory_order_relaxed);
  }
}

int FileReadAhead::waitingReads() { return gWaitingReads.load(std::memory_order_relaxed); }

void FileReadAhead::cancel() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.cancelled = true;
  }
  s.arrived.notify_all();
  s.wanted.notify_all();
}

void FileReadAhead::setReadHold(
    std::function<void(const QString& path, int64_t at, int64_t bytes)> hold) {
  Hold& h = theHold();
  std::lock_guard lock(h.mutex);
  h.set.store(bool(hold), std::memory_order_release);
  h.hold = std::move(hold);
}

}  // namespace tarvo
