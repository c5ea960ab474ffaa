#pragma once

// Measuring a music file's length with the length meter of the library's windows (a cDshow used
// only to load a file and read its duration, which opens no sound device).

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarvo {

class cDshow;

// A music file's length in seconds as the meter measures it, or why it has none.
struct MusicLength {
  std::optional<double> seconds;
  // "" with a length; otherwise the reason as a DJ reads it: the decoder's own ("the file is
  // empty", "it holds no MPEG audio", ...), "the file is missing", "the file cannot be read", or
  // "its length cannot be measured".
  QString problem;
  bool operator==(const MusicLength&) const = default;
};

// The length of a music file in seconds as the meter measures it, or nullopt when it cannot be
// measured (a picture, a broken or empty file, a file that is gone): then the engine cannot play
// it either. Never throws.
std::optional<double> measureMusicLength(cDshow& meter, const QString& path);
// The same, with the reason when there is no length.
MusicLength measureMusicFile(cDshow& meter, const QString& path);
// The same measurement without a meter, on any thread: the decoder the meter renders through
// (every meter finds its default renderer), or gLengthMeasurement when it is set.
MusicLength measureMusicFile(const QString& path);

// Replaces the measurement (tests). Empty: the meter loads the file and reads its duration.
inline std::function<double(const QString& path)> gLengthMeasurement;

// Measures the lengths of many music files ahead of their use, on a thread per processor core (the
// exact length of an MP3 takes a scan of the whole file, and each file's scan is independent),
// giving each the length measureMusicLength gives. The files are taken in the order given.
//
// lengthOf(path) gives a file's length (or why it has none), waiting for it when its measurement
// has not finished; a path the batch does not hold is measured there and then with the meter.
// With gLengthMeasurement set nothing is measured ahead: every length is measured when asked, on
// the caller's thread.
class LengthBatch {
 public:
  LengthBatch(cDshow& meter, const QStringList& paths);
  // Stops the threads; measurements under way are finished first.
  ~LengthBatch();
  LengthBatch(const LengthBatch&) = delete;
  LengthBatch& operator=(const LengthBatch&) = delete;

  MusicLength lengthOf(const QString& path);

 private:
  struct Slot {
    QString path;
    MusicLength length;
    bool done = false;
  };
  void work();

  cDshow& meter_;
  std::vector<Slot> slots_;
  QHash<QString, size_t> byPath_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<std::thread> threads_;
};

}  // namespace tarvo
