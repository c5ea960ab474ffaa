#pragma once

#include <QString>
#include <QtGlobal>

namespace tarvo {

// The machine's memory as the memory-status window shows it, all figures in bytes.
// Physical memory is RAM (available = MemAvailable); the page file is RAM plus swap (the commit
// limit the system can back); virtual is the address space of this process.
struct MemoryStatus {
  bool valid = false;  // false when /proc/meminfo could not be read
  int memoryLoad = 0;  // percent of physical memory in use
  quint64 totalPhys = 0;
  quint64 availPhys = 0;
  quint64 totalSwap = 0;
  quint64 freeSwap = 0;
  quint64 totalPageFile = 0;
  quint64 availPageFile = 0;
  quint64 totalVirtual = 0;
  quint64 availVirtual = 0;
};

struct MemoryStatusPaths {
  QString meminfo = QStringLiteral("/proc/meminfo");
  QString selfStatus = QStringLiteral("/proc/self/status");
};

// Parses the "Key:   value kB" lines of /proc/meminfo into `status` (the virtual figures are left
// alone). Returns false when MemTotal is missing.
bool parseMemInfo(const QByteArray& text, MemoryStatus& status);

MemoryStatus readMemoryStatus(const MemoryStatusPaths& paths = {});

}  // namespace tarvo
