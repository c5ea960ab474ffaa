#pragma once

// Small helpers shared by the fuzz targets: a private scratch folder and writing an input to a
// file there, for readers that take a path.

#include <stdlib.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tarvo::fuzz {

// A folder of this process's own, made once and removed at exit; in memory (/dev/shm) where the
// system has it, so the writers' flushes to disk do not slow the run down.
inline const QString& scratchFolder() {
  static const QString folder = [] {
    char shm[] = "/dev/shm/tarvo-fuzz.XXXXXX";
    char tmp[] = "/tmp/tarvo-fuzz.XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (!made) made = ::mkdtemp(tmp);
    if (!made) std::abort();
    const QString path = QString::fromLocal8Bit(made);
    static const struct Remover {
      QString path;
      ~Remover() { QDir(path).removeRecursively(); }
    } remover{path};
    return path;
  }();
  return folder;
}

inline QString scratchPath(const QString& name) { return scratchFolder() + u'/' + name; }

// Writes the bytes as the whole of a file in the scratch folder and returns its path.
inline QString writeInput(const QString& name, const uint8_t* data, size_t size) {
  const QString path = scratchPath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  if (file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
      static_cast<qint64>(size))
    std::abort();
  return path;
}

// Stops the run with a message: a property of the readers does not hold for this input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

}  // namespace tarvo::fuzz
