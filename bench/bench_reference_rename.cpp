// A category rename over a library of 100,000 tracks of which 1,000 carry the category, against
// the plain cost of reading every track information file once (the floor), in the same run. The
// rename's pass edits each track's table line and its file's own line, and writes only the files
// whose line changes. The cost of those writes alone (each an atomic save synced to the disk) is
// measured too, by rewriting the same 1,000 files without the walk.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/globals.h"
#include "library/ReferencePass.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"

using namespace tarvo;

namespace {

constexpr int kTracks = 100000;
constexpr int kCarrying = 1000;  // every 100th track is filed under the renamed category

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString trackName(int k) { return QStringLiteral("Artist %1 - Title %2").arg(k % 500).arg(k); }

QByteArray categoriesOf(int k, const QByteArray& renamed) {
  return k % (kTracks / kCarrying) == 0 ? "~ALL CATEGORIES,Pop," + renamed + ",Dance"
                                        : QByteArray("~ALL CATEGORIES,Pop,Dance");
}

QByteArray infoBytes(int k) {
  return categoriesOf(k, "Rock") + "\r\n~ALL ARTISTS,Artist " + QByteArray::number(k % 500) +
         "\r\n~ALL ALBUMS\r\n1999-Mar\r\n120\r\n4\r\n0,1,1\r\n3,3\r\n25,25\r\n1\r\n0\r\n?\r\n"
         "215\r\nTARVO 2007 Replaced This File On 01/01/2024\r\nPlease Re-Edit !\r\n";
}

// The floor: open, read and close every information file, nothing else.
double readFloor(const std::vector<QByteArray>& paths) {
  std::vector<char> buffer(1 << 16);
  const double start = now();
  size_t bytes = 0;
  for (const QByteArray& p : paths) {
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::exit(3);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) bytes += size_t(n);
    ::close(fd);
  }
  const double elapsed = now() - start;
  if (bytes == 0) std::exit(4);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 2;
  gPaths[4] = dir.path() + QStringLiteral("/Tarvo2007_Extra");
  gPaths[5] = dir.path() + QStringLiteral("/Tarvo2007_Categories");
  QDir().mkpath(gPaths[4]);
  QDir().mkpath(gPaths[5] + QStringLiteral("/Rock"));

  clearLibraryTables();
  std::vector<QByteArray> paths;
  paths.reserve(kTracks);
  for (int k = 1; k <= kTracks; ++k) {
    const QString name = trackName(k);
    const QString path = trackInfoFileName(gPaths[4], name);
    const QByteArray bytes = infoBytes(k);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 2;
    paths.push_back(QFile::encodeName(path));
    gTrackName.push_back(name);
    gTrackPath.push_back(QStringLiteral("/music/") + name + QStringLiteral(".mp3"));
    growTrackTable(k);
    gTrackCategories[size_t(k)] = QString::fromLatin1(categoriesOf(k, "Rock"));
  }

  // Warm the cache, then measure the floor and the rename in the same run (best of three rounds,
  // the rename going back and forth between the two names).
  readFloor(paths);
  double floorBest = 1e9;
  double passBest = 1e9;
  int rewritten = 0;
  const QString names[2] = {QStringLiteral("Rock"), QStringLiteral("Hard Rock")};
  for (int round = 0; round < 3; ++round) {
    floorBest = std::min(floorBest, readFloor(paths));
    const double start = now();
    const ReferencePassResult r =
        RunReferencePass(ReferenceKind::Categories, names[round % 2], names[(round + 1) % 2]);
    passBest = std::min(passBest, now() - start);
    rewritten = r.filesRewritten;
    if (!r.failures.isEmpty() || r.filesRewritten != kCarrying || r.tablesChanged != kCarrying) {
      std::fprintf(stderr, "unexpected result: %d files, %d table lines, %lld failures\n",
                   r.filesRewritten, r.tablesChanged, static_cast<long long>(r.failures.size()));
      return 1;
    }
  }
  // The writes alone: the carrying files rewritten to another name and back, without the walk.
  std::vector<QString> carrying;
  for (int k = 1; k <= kTracks; ++k)
    if (k % (kTracks / kCarrying) == 0)
      carrying.push_back(trackInfoFileName(gPaths[4], trackName(k)));
  const QString current = names[3 % 2];
  const double writeStart = now();
  for (const QString& to : {QStringLiteral("Other"), current}) {
    const QString from = to == current ? QStringLiteral("Other") : current;
    for (const QString& path : carrying)
      TrackInfoFile::rewriteListLine(path, 0, [&](const QString& line) {
        return EditReferenceLine(line, QStringLiteral("~ALL CATEGORIES"), from, to);
      });
  }
  const double writes = (now() - writeStart) / 2;
  std::printf(
      "category rename over %d tracks (%d carry it): pass %.3f s (%.2f us/track), floor (read "
      "every information file once) %.3f s, ratio %.2f, files rewritten %d; the %d rewrites alone "
      "%.3f s, so the pass takes %.2f times the floor plus its writes\n",
      kTracks, kCarrying, passBest, passBest * 1e6 / kTracks, floorBest, passBest / floorBest,
      rewritten, kCarrying, writes, passBest / (floorBest + writes));
  return 0;
}
