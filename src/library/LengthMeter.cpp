#include "library/LengthMeter.h"

#include <algorithm>
#include <cmath>

#include "app/cDshow.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kNotMeasurable = QStringLiteral("its length cannot be measured");

MusicLength validLength(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return {std::nullopt, kNotMeasurable};
  return {seconds, QString()};
}

// Why a file could not be opened for its length, without the path the error names.
QString problemOf(const std::exception& error) {
  const auto* vb = dynamic_cast<const VbError*>(&error);
  if (!vb) return kNotMeasurable;
  switch (vb->number()) {
    case kAudioErrFileNotFound:
      return QStringLiteral("the file is missing");
    case kAudioErrFileAccess:
      return QStringLiteral("the file cannot be read");
    case kAudioErrInvalidFormat: {
      // "Cannot play the file "<path>": <why>"
      const QString& text = vb->description();
      const qsizetype why = text.lastIndexOf(QLatin1String("\": "));
      if (why >= 0) return text.mid(why + 3);
      return text;
    }
    default:
      return vb->description();
  }
}

template <class Measure>
MusicLength measured(Measure&& measure) {
  try {
    return validLength(measure());
  } catch (const std::exception& e) {
    return {std::nullopt, problemOf(e)};
  } catch (...) {
    return {std::nullopt, kNotMeasurable};
  }
}

// The length the meter reads, without the meter: the meter renders a file by opening its decoder
// and reading the decoder's exact length, and every meter finds its default renderer. A decoder
// belongs to the thread that opened it, so this runs on any thread.
MusicLength decoderLength(const QString& path) {
  return measured([&] { return AudioDecoder::open(path)->duration(); });
}

}  // namespace

MusicLength measureMusicFile(const QString& path) {
  if (gLengthMeasurement) return measured([&] { return gLengthMeasurement(path); });
  return decoderLength(path);
}

MusicLength measureMusicFile(cDshow& meter, const QString& path) {
  return measured([&] {
    if (gLengthMeasurement) return gLengthMeasurement(path);
    meter.setGraphFile(path);
    // A meter that found no renderer loads nothing and reads 0; that is no length either.
    return meter.GraphFile() == path ? meter.GraphExactDuration() : -1.0;
  });
}

std::optional<double> measureMusicLength(cDshow& meter, const QString& path) {
  return measureMusicFile(meter, path).seconds;
}

LengthBatch::LengthBatch(cDshow& meter, const QStringList& paths) : meter_(meter) {
  if (gLengthMeasurement) return;
  slots_.reserve(size_t(paths.size()));
  for (const QString& path : paths) {
    if (byPath_.contains(path)) continue;
    byPath_.insert(path, slots_.size());
    slots_.push_back({path, MusicLength(), false});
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
    MusicLength length = decoderLength(slots_[k].path);
    {
      const std::lock_guard lock(mutex_);
      slots_[k].length = std::move(length);
      slots_[k].done = true;
    }
    finished_.notify_all();
  }
}

MusicLength LengthBatch::lengthOf(const QString& path) {
  const auto found = byPath_.constFind(path);
  if (found == byPath_.constEnd()) return measureMusicFile(meter_, path);
  Slot& slot = slots_[found.value()];
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return slot.done; });
  return slot.length;
}

}  // namespace tarvo
