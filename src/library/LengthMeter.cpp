#include "library/LengthMeter.h"

#include <cmath>

#include "app/cDshow.h"

namespace tarvo {

std::optional<double> measureMusicLength(cDshow& meter, const QString& path) {
  try {
    const double seconds = gLengthMeasurement ? gLengthMeasurement(path) : [&] {
      meter.setGraphFile(path);
      // A meter that found no renderer loads nothing and reads 0; that is no length either.
      return meter.GraphFile() == path ? meter.GraphDuration() : -1.0;
    }();
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return seconds;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tarvo
