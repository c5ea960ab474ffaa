#pragma once

// Measuring a music file's length with the length meter of the library's windows (a cDshow used
// only to load a file and read its duration, which opens no sound device).

#include <QString>
#include <functional>
#include <optional>

namespace tarvo {

class cDshow;

// The length of a music file in seconds as the meter measures it, or nullopt when it cannot be
// measured (a picture, a broken or empty file, a file that is gone). Never throws.
std::optional<double> measureMusicLength(cDshow& meter, const QString& path);

// Replaces the measurement (tests). Empty: the meter loads the file and reads its duration.
inline std::function<double(const QString& path)> gLengthMeasurement;

}  // namespace tarvo
