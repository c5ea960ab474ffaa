#include "library/LengthMeter.h"

#include <algorithm>
#include <cmath>

#include "app/cDshow.h"
#include "platform/audio/AudioDecoder.h"

namespace tarvo {

namespace {

std::optional<double> validLength(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
  return seconds;
}

// The length the meter reads, without the meter: the meter renders a file by opening its decoder
// and reading the decoder's exact length, and every meter finds its default renderer. A decoder
// belongs to the thread that opened it, so this runs on any thread.
std::optional<double> decoderLength(const QString& path) {
  try {
    return validLength(AudioDecoder::open(path)->duration());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<double> measureMusicLength(cDshow& meter, const QString& path) {
  try {
    const double seconds = gLengthMeasurement ? gLengthMeasurement(path) : [&] {
      meter.setGraphFile(path);
      // A meter that found no renderer loads nothing and reads 0; that is no length either.
      return meter.GraphFile() == path ? meter.GraphDuration() : -1.0;
    }();
    return validLength(seconds);
  } catch (...) {
    return std::nullopt;
  }
}

LengthBatch::LengthBatch(cDshow& meter, const QStringList& paths) : meter_(meter) {
  if (gLengthMeasurement) return;
  slots_.reserve(size_t(paths.size()));
  for (const QString& path : paths) {
    if (byPath_.contains(path)) continue;
    byPath_.insert(path, slots_.size());
    slots_.push_back({path, std::nullopt, false});
  }
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t count = std::min(cores, slots_.size());
  threads_.reserve(count);
  for (size_t k = 0; k < count; ++k) threads_.emplace_back([this] { work(); });
}

LengthBatch::~LengthBatch() {
  stop_ = true;
  for (std::thread& t : threads_) t.join();
}

void LengthBatch::work() {
  for (;;) {
    if (stop_) return;
    const size_t k = next_++;
    if (k >= slots_.size()) return;
    const std::optional<double> seconds = decoderLength(slots_[k].path);
    {
      const std::lock_guard lock(mutex_);
      slots_[k].seconds = seconds;
      slots_[k].done = true;
    }
    finished_.notify_all();
  }
}

std::optional<double> LengthBatch::lengthOf(const QString& path) {
  const auto found = byPath_.constFind(path);
  if (found == byPath_.constEnd()) return measureMusicLength(meter_, path);
  Slot& slot = slots_[found.value()];
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return slot.done; });
  return slot.seconds;
}

}  // namespace tarvo
