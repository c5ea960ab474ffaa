// Reading track information files that are not what they should be, and the start-up check of the
// information folder, against the general ways of doing the same in the same run:
//  1. a 20 MB file of nothing but line ends: the loader's reader of the 13 fixed lines and the full
//     reader, against the general text reader (ReadLines) reading the whole file;
//  2. the start-up check of a folder of 32,767 information files (is any file of the old layout
//     left?): one unsorted pass that stops at the first old file, against the sorted listing the
//     check once took just to look at the first file.
// Each measurement runs in its own child process, so its peak memory (ru_maxrss) is its own.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "library/LibraryFolders.h"
#include "library/TrackInfoFile.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/TextFile.h"

using namespace tarvo;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double peakMb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(2);
  }
}

// Runs `body` in a child process and returns its exit code.
int inChild(const std::function<int()>& body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const int rc = body();
    std::fflush(stdout);
    std::_Exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

void report(const char* what, double seconds, const char* result) {
  std::printf("  %-58s %9.3f ms  peak %7.1f MB  (%s)\n", what, seconds * 1e3, peakMb(), result);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString folder = dir.path();
  int rc = 0;

  std::printf("1. a track information file of 20 MB of line ends\n");
  const QString huge = folder + QStringLiteral("/huge.tvf");
  writeFile(huge, QByteArray(20 << 20, '\n'));
  rc |= inChild([&] {
    TrackInfoFolder reader(folder);
    const double t = now();
    const TrackInfoReadResult r = reader.readFixedLines(QStringLiteral("huge"));
    report("loader's reader of the fixed lines", now() - t,
           r.status == TrackInfoStatus::Damaged ? "damaged" : "NOT damaged");
    return r.status == TrackInfoStatus::Damaged ? 0 : 3;
  });
  rc |= inChild([&] {
    const double t = now();
    const TrackInfoReadResult r = TrackInfoFile::read(huge);
    report("full reader", now() - t, r.ok() ? "read" : "refused");
    return r.ok() ? 3 : 0;
  });
  rc |= inChild([&] {
    const double t = now();
    const QStringList lines = ReadLines(huge);
    const QByteArray count = QByteArray::number(lines.size()) + " lines";
    report("general text reader, whole file (for comparison)", now() - t, count.constData());
    return 0;
  });

  std::printf("2. start-up check of 32,767 information files, none of the old layout\n");
  const QString info = folder + QStringLiteral("/info");
  QDir().mkpath(info);
  for (int k = 0; k < 32767; ++k) {
    writeFile(info + QStringLiteral("/Artist %1 - Title %2.tvf").arg(k % 997).arg(k), "x");
  }
  for (int round = 0; round < 2; ++round) {  // the first round warms the cache
    rc |= inChild([&] {
      const double t = now();
      const bool old = HasFileWithOtherExtension(info, QStringLiteral("tvf"));
      if (round == 1)
        report("one unsorted pass, stopping at an old file", now() - t, old ? "old" : "none");
      return old ? 3 : 0;
    });
    rc |= inChild([&] {
      const double t = now();
      const QStringList files = FileSystemObject().Files(info);
      const bool old = files.isEmpty() || !files.first().endsWith(QStringLiteral(".tvf"));
      if (round == 1)
        report("sorted listing, first file only (for comparison)", now() - t, old ? "old" : "none");
      return 0;
    });
  }
  writeFile(info + QStringLiteral("/zz old.txt"), "x");
  rc |= inChild([&] {
    const double t = now();
    const bool old = HasFileWithOtherExtension(info, QStringLiteral("tvf"));
    report("one unsorted pass, one old file among them", now() - t, old ? "old" : "none");
    return old ? 0 : 3;
  });
  return rc;
}
