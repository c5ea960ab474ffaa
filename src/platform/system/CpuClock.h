#pragma once

#include <QByteArray>
#include <QString>

namespace tarvo {

// Where the processor clock is read from; tests point these at files of their own.
struct CpuClockPaths {
  QString cpuinfo = QStringLiteral("/proc/cpuinfo");
  QString cpufreqMax = QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  QString cpufreqCur = QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
};

// The "cpu MHz" of the first processor in a /proc/cpuinfo text, rounded to whole MHz; 0 when the
// line is missing or not a positive number.
int parseCpuInfoMHz(const QByteArray& text);

// A cpufreq file holds the frequency in kHz; returns whole MHz, 0 when unreadable.
int parseCpufreqKHz(const QByteArray& text);

// The processor clock in MHz: /proc/cpuinfo's "cpu MHz", else cpufreq's maximum, else its current
// frequency; 0 when none can be read.
int readCpuMHz(const CpuClockPaths& paths = {});

}  // namespace tarvo
