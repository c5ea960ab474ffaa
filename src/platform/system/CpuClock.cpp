/*
 * Finds the processor clock in whole MHz by trying three text files in turn, where 0 from a parser
 * means "try the next source".
 */
#include "platform/system/CpuClock.h"

#include <QFile>
#include <QList>
#include <cmath>

namespace tarvo {

namespace {

QByteArray readSmallFile(const QString& path) {
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return {};
  return f.read(1024 * 1024);
}

int toWholeMHz(double mhz) {
  // The range check comes before rounding so the cast fits an int; 0.4 passes it but still rounds
  // to 0.
  if (!std::isfinite(mhz) || mhz <= 0 || mhz > 1e6) return 0;
  return static_cast<int>(std::lround(mhz));
}

}  // namespace

int parseCpuInfoMHz(const QByteArray& text) {
  for (const QByteArray& line : text.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    if (line.left(colon).trimmed() != "cpu MHz") continue;
    bool ok = false;
    const double v = line.mid(colon + 1).trimmed().toDouble(&ok);
    // The first matching line decides, even when its number is malformed.
    return ok ? toWholeMHz(v) : 0;
  }
  return 0;
}

int parseCpufreqKHz(const QByteArray& text) {
  bool ok = false;
  const double khz = text.trimmed().toDouble(&ok);
  // For example, "3600000" becomes 3600.0 and returns 3600.
  return ok ? toWholeMHz(khz / 1000.0) : 0;
}

int readCpuMHz(const CpuClockPaths& paths) {
  if (int mhz = parseCpuInfoMHz(readSmallFile(paths.cpuinfo)); mhz > 0) return mhz;
  if (int mhz = parseCpufreqKHz(readSmallFile(paths.cpufreqMax)); mhz > 0) return mhz;
  return parseCpufreqKHz(readSmallFile(paths.cpufreqCur));
}

}  // namespace tarvo
