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

// The length of a music file in seconds as the meter measures it, or nullopt when it cannot be
// measured (a picture, a broken or empty file, a file that is gone). Never throws.
std::optional<double> measureMusicLength(cDshow& meter, const QString& path);

// Replaces the measurement (tests). Empty: the meter loads the file and reads its duration.
inline std::function<double(const QString& path)> gLengthMeasurement;

// Measures the lengths of many music files ahead of their use, on a thread per processor core (the
// exact length of an MP3 takes a scan of the whole file, and each file's scan is independent),
// giving each the length measureMusicLength gives. The files are taken in the order given.
//
// lengthOf(path) gives a file's length, waiting for it when its measurement has not finished; a
// path the batch does not hold is measured there and then with the meter. With gLengthMeasurement
// set nothing is measured ahead: every length is measured when asked, on the caller's thread.
class LengthBatch {
 public:
  LengthBatch(cDshow& meter, const QStringList& paths);
  // Stops the threads; measurements under way are finished first.
  ~LengthBatch();
  LengthBatch(const LengthBatch&) = delete;
  LengthBatch& operator=(const LengthBatch&) = delete;

  std::optional<double> lengthOf(const QString& path);

 private:
  struct Slot {
    QString path;
    std::optional<double> seconds;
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
