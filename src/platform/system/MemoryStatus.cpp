/*
 * Turns the kernel's meminfo and process status texts into byte figures for RAM, swap and this
 * process's address space. One parser reads both texts into a key map; parseMemInfo derives the
 * physical and swap figures, and readMemoryStatus adds the virtual ones even when meminfo was
 * unusable. Available figures are capped at their totals, so the unsigned subtractions cannot
 * wrap.
 */
#include "platform/system/MemoryStatus.h"

#include <sys/resource.h>

#include <QFile>
#include <QList>
#include <algorithm>
#include <map>
#include <optional>

namespace tarvo {

namespace {

// Reads "Key: number [kB]" lines into a map of byte counts.
std::map<QByteArray, quint64> parseKeyedKb(const QByteArray& text) {
  std::map<QByteArray, quint64> out;
  for (const QByteArray& line : text.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray key = line.left(colon).trimmed();
    const QList<QByteArray> words = line.mid(colon + 1).simplified().split(' ');
    if (words.isEmpty()) continue;
    bool ok = false;
    const quint64 n = words[0].toULongLong(&ok);
    if (!ok) continue;
    const bool kb = words.size() > 1 && words[1].toLower() == "kb";
    // "MemTotal: 2048 kB" is stored as 2097152; a number without the unit is kept as it is. A
    // repeated key keeps its last value.
    out[key] = kb ? n * 1024 : n;
  }
  return out;
}

QByteArray readSmallFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(256 * 1024);
}

}  // namespace

bool parseMemInfo(const QByteArray& text, MemoryStatus& s) {
  const auto m = parseKeyedKb(text);
  const auto get = [&m](const char* key) -> std::optional<quint64> {
    auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
  const auto total = get("MemTotal");
  // A total of 0 would cause a division by zero in the load figure below.
  if (!total || *total == 0) return false;
  s.totalPhys = *total;
  if (auto avail = get("MemAvailable")) {
    s.availPhys = *avail;
  } else {
    // Older kernels: free plus page cache is the closest figure.
    s.availPhys =
        get("MemFree").value_or(0) + get("Buffers").value_or(0) + get("Cached").value_or(0);
  }
  s.availPhys = std::min(s.availPhys, s.totalPhys);
  s.totalSwap = get("SwapTotal").value_or(0);
  s.freeSwap = std::min(get("SwapFree").value_or(0), s.totalSwap);
  s.totalPageFile = s.totalPhys + s.totalSwap;
  s.availPageFile = s.availPhys + s.freeSwap;
  // The percentage is cut, not rounded: 8000 total with 2700 available gives 66.
  s.memoryLoad = static_cast<int>((s.totalPhys - s.availPhys) * 100 / s.totalPhys);
  return true;
}

MemoryStatus readMemoryStatus(const MemoryStatusPaths& paths) {
  MemoryStatus s;
  s.valid = parseMemInfo(readSmallFile(paths.meminfo), s);

  // Virtual address space: the process's limit (or the user half of a 64-bit address space) less
  // what the process has mapped.
  quint64 total = sizeof(void*) >= 8 ? (quint64{1} << 47) : (quint64{1} << 31);
  struct rlimit rl {};
  // The process limit counts only when it is set and lower than the default span.
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < total)
    total = rl.rlim_cur;
  const auto status = parseKeyedKb(readSmallFile(paths.selfStatus));
  const auto it = status.find("VmSize");
  // Without a VmSize entry nothing counts as mapped.
  const quint64 used = it != status.end() ? it->second : 0;
  s.totalVirtual = total;
  s.availVirtual = used < total ? total - used : 0;
  return s;
}

}  // namespace tarvo
