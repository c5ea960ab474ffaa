#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvo {

// The length of a loaded file that only a decode of the whole file can tell (a file with damage
// cut out of it, or one that does not hold what its header promises): measured by
// AudioDecoder::measureLength on a thread of the audio layer's own, never on the thread that
// loaded the file. Each file is measured on a thread of its own, at a lowered priority, so that
// the players' decoding and the user interface come first, and a file loaded after a long one is
// not measured only once that one is done.
//
// Whoever learns the length first settles it: the measurement, or a player that read the file to
// its end. The callback given to start() is called once, with the length, on the thread that
// settled it, unless the measurement was cancelled before.
class LengthMeasurement {
 public:
  using Known = std::function<void(int64_t frames)>;

  // Starts measuring the file at `path`.
  static std::shared_ptr<LengthMeasurement> start(const QString& path, Known known);

  LengthMeasurement(const QString& path, Known known) : path_(path), known_(std::move(known)) {}

  // The length in frames; -1 until it is known.
  int64_t frames() const { return frames_.load(std::memory_order_acquire); }
  bool known() const { return frames() >= 0; }

  // Settles the length, found otherwise; the measurement still under way stops. False (and
  // nothing changes) when it was settled or cancelled before.
  bool settle(int64_t frames);
  // Stops the measurement: the callback is not called from now on, and a call of it under way has
  // returned when this returns.
  void cancel();

  // Runs `hold` on the measuring thread before each measurement, with the file's path, as a file
  // that takes as long to measure as a test decides; an empty function takes it away. For tests
  // of what goes on while a measurement runs.
  static void setMeasuringHold(std::function<void(const QString& path)> hold);

  // For the measuring thread: the file, and whether the measurement is still wanted.
  const QString& path() const { return path_; }
  const std::atomic<bool>& stopped() const { return stopped_; }

 private:
  const QString path_;
  std::atomic<int64_t> frames_{-1};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;  // held while the callback runs
  bool cancelled_ = false;
  Known known_;
};

}  // namespace tarvo
