#include "platform/audio/LengthMeasurement.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <thread>

#include "platform/audio/AudioDecoder.h"

namespace tarvo {
namespace {

// The nice level of the measuring thread: behind the user interface, the players' decoding and
// whatever else the program runs at the same time.
constexpr int kMeasuringNice = 10;

// The measuring thread, started with the first measurement and ended with the program.
class Measurer {
 public:
  ~Measurer() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      if (current_) current_->cancel();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void add(std::shared_ptr<LengthMeasurement> job) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "tarvo-measure");
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), kMeasuringNice);
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      if (quit_) return;
      current_ = std::move(queue_.front());
      queue_.pop_front();
      const std::shared_ptr<LengthMeasurement> job = current_;
      lock.unlock();
      if (!job->stopped()) {
        try {
          const int64_t frames = AudioDecoder::measureLength(job->path(), job->stopped());
          if (frames >= 0) job->settle(frames);
        } catch (...) {
          // The file went, or changed, since it was loaded: the length stays the one its open
          // gave until the player reads the file to its end.
        }
      }
      lock.lock();
      current_.reset();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<LengthMeasurement>> queue_;
  std::shared_ptr<LengthMeasurement> current_;
  bool quit_ = false;
  std::thread thread_;
};

Measurer& measurer() {
  static Measurer instance;
  return instance;
}

}  // namespace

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
