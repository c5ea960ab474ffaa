#include "platform/audio/LengthMeasurement.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <list>
#include <mutex>
#include <thread>

#include "platform/audio/AudioDecoder.h"

namespace tarvo {
namespace {

// The nice level of the measuring threads: behind the user interface, the players' decoding and
// whatever else the program runs at the same time.
constexpr int kMeasuringNice = 10;

std::mutex gHoldMutex;
std::function<void(const QString&)> gHold;

// The measuring threads: one for each file measured, so that the length of a file loaded now is
// never measured only after that of a long file loaded before it (a damaged hour-long mix takes
// minutes on a busy machine, and a short track would show the length its file promises until
// nearly its end). Each runs at the lowered priority and ends with its measurement or its
// cancel; those still running when the program ends are stopped and waited for.
class Measurer {
 public:
  ~Measurer() {
    std::list<Run> runs;
    {
      std::lock_guard lock(mutex_);
      runs.swap(runs_);
    }
    for (Run& run : runs) run.job->cancel();
    for (Run& run : runs) run.thread.join();
  }

  void add(std::shared_ptr<LengthMeasurement> job) {
    std::lock_guard lock(mutex_);
    // The threads of the measurements that have ended go here, so that none piles up.
    for (auto it = runs_.begin(); it != runs_.end();) {
      if (!it->done->load(std::memory_order_acquire)) {
        ++it;
        continue;
      }
      it->thread.join();
      it = runs_.erase(it);
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([job, done] {
      measure(*job);
      done->store(true, std::memory_order_release);
    });
    runs_.push_back({std::move(job), std::move(thread), std::move(done)});
  }

 private:
  struct Run {
    std::shared_ptr<LengthMeasurement> job;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  static void measure(LengthMeasurement& job) {
    pthread_setname_np(pthread_self(), "tarvo-measure");
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), kMeasuringNice);
    std::function<void(const QString&)> hold;
    {
      std::lock_guard lock(gHoldMutex);
      hold = gHold;
    }
    if (hold) hold(job.path());
    if (job.stopped()) return;
    try {
      const int64_t frames = AudioDecoder::measureLength(job.path(), job.stopped());
      if (frames >= 0) job.settle(frames);
    } catch (...) {
      // The file went, or changed, since it was loaded: the length stays the one its open gave
      // until the player reads the file to its end.
    }
  }

  std::mutex mutex_;
  std::list<Run> runs_;
};

Measurer& measurer() {
  static Measurer instance;
  return instance;
}

}  // namespace

void LengthMeasurement::setMeasuringHold(std::function<void(const QString& path)> hold) {
  std::lock_guard lock(gHoldMutex);
  gHold = std::move(hold);
}

std::shared_ptr<LengthMeasurement> LengthMeasurement::start(const QString& path, Known known) {
  auto job = std::make_shared<LengthMeasurement>(path, std::move(known));
  measurer().add(job);
  return job;
}

bool LengthMeasurement::settle(int64_t frames) {
  stopped_.store(true, std::memory_order_release);
  std::lock_guard lock(mutex_);
  if (cancelled_ || known()) return false;
  frames_.store(frames, std::memory_order_release);
  if (known_) known_(frames);
  return true;
}

void LengthMeasurement::cancel() {
  stopped_.store(true, std::memory_order_release);
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  known_ = nullptr;
}

}  // namespace tarvo
