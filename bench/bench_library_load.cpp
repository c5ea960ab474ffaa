// The library load (Getdb) against the plain cost of reading the same track information files, in
// the same run:
//  1. libraries of 32,767 and of 100,000 tracks (empty music files, each with its information
//     file, a few hundred reference folders): Getdb on a warm cache, against one loop that only
//     opens, reads and closes every information file (the floor);
//  2. a library of 1,000 short MP3 files (encoded with libmp3lame here) that have no information
//     file yet: each is measured and gets a new file.
// Each scenario runs in its own child process, so its peak memory (ru_maxrss) is its own.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "app/globals.h"
#include "library/FrmMap.h"
#include "library/LibraryFolders.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"

using namespace tarvo;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long peakRssKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(2);
  }
}

// The eight data folders under root, with reference folders and sound bites as a grown library
// has them.
void makeFolders(const QString& root) {
  const char* endings[] = {"_Playlists",  "_Jingles", "_Music files", "_Extra",
                           "_Categories", "_Artists", "_Albums",      "_Utility"};
  for (int k = 1; k <= 8; ++k) {
    gPaths[k] = root + "/Tarvo2007" + endings[k - 1];
    QDir().mkpath(gPaths[k]);
  }
  for (int k = 0; k < 133; ++k) QDir().mkpath(gPaths[5] + QStringLiteral("/Genre %1").arg(k));
  for (int k = 0; k < 500; ++k) QDir().mkpath(gPaths[6] + QStringLiteral("/Artist %1").arg(k));
  for (int k = 0; k < 200; ++k) QDir().mkpath(gPaths[7] + QStringLiteral("/Album %1").arg(k));
  for (int k = 0; k < 4; ++k) QDir().mkpath(gPaths[1] + QStringLiteral("/Playlist %1").arg(k));
  for (int k = 0; k < 20; ++k) writeFile(gPaths[2] + QStringLiteral("/Bite %1.wav").arg(k), "");
}

QString trackName(int k) {
  return QStringLiteral("Artist %1 - Title of track number %2").arg(k % 500).arg(k);
}

QByteArray infoBytes(int k) {
  const QByteArray artist = "Artist " + QByteArray::number(k % 500);
  return "~ALL CATEGORIES,Genre " + QByteArray::number(k % 133) + "\r\n~ALL ARTISTS," + artist +
         "\r\n~ALL ALBUMS,Album " + QByteArray::number(k % 200) +
         "\r\n1999-Mar\r\n128\r\n4\r\n1,3,2\r\n5\r\n30\r\n1\r\n0\r\n-3.2,1.5\r\n" +
         QByteArray::number(180 + (k % 120)) +
         ".25\r\nTARVO 2007 Replaced This File On "
         "01/02/2007\r\nPlease Re-Edit !\r\n";
}

// The floor: open, read and close every information file, nothing else.
double readFloor(const std::vector<QByteArray>& paths, size_t* bytesRead) {
  char buffer[4096];
  size_t total = 0;
  const double t0 = now();
  for (const QByteArray& p : paths) {
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) total += size_t(n);
    ::close(fd);
  }
  *bytesRead = total;
  return now() - t0;
}

// A digest of every table the load fills, so that runs before and after a change can be compared.
QString tablesDigest() {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (const std::vector<QString>* column :
       {&gTrackName, &gTrackPath, &gTrackCategories, &gTrackArtists, &gTrackAlbums, &gTrackDate,
        &gTrackBpm, &gTrackHiPos, &gTrackStyles, &gTrackGain, &gCategoryNames, &gArtistNames,
        &gAlbumNames, &gPlaylistCategories, &gJingleName, &gJinglePath}) {
    // Paths by their file names: the folders are temporary.
    const bool paths = column == &gTrackPath || column == &gJinglePath;
    for (const QString& text : *column) {
      hash.addData((paths ? text.mid(text.lastIndexOf(u'/') + 1) : text).toUtf8());
      hash.addData("\n");
    }
    hash.addData("\f");
  }
  for (double seconds : gTrackDuration) hash.addData(QByteArray::number(seconds, 'g', 17) + '\n');
  return QString::fromLatin1(hash.result().toHex().left(16));
}

double timeGetdb() {
  FrmMap& loader = form<FrmMap>();
  const double t0 = now();
  const LoadOutcome outcome = loader.Getdb();
  const double t = now() - t0;
  if (outcome != LoadOutcome::Completed) {
    std::fprintf(stderr, "load did not complete\n");
    std::exit(3);
  }
  gLibraryLoaderHooks = {};
  unload(loader);
  flushDeferredDeletes();
  return t;
}

int runTracks(int count) {
  QTemporaryDir dir;
  makeFolders(dir.path());
  std::vector<QByteArray> infoPaths;
  infoPaths.reserve(size_t(count));
  const double b0 = now();
  for (int k = 0; k < count; ++k) {
    const QString name = trackName(k);
    writeFile(gPaths[3] + '/' + name + ".mp3", "");
    const QString info = gPaths[4] + '/' + name + ".tvf";
    writeFile(info, infoBytes(k));
    infoPaths.push_back(QFile::encodeName(info));
  }
  std::printf("%d tracks: library built in %.2f s\n", count, now() - b0);

  // Warm the cache and the code once, then take the best of three of each, interleaved.
  size_t bytes = 0;
  readFloor(infoPaths, &bytes);
  std::vector<double> loads{timeGetdb()};
  double floorBest = 1e9;
  double loadBest = 1e9;
  for (int round = 0; round < 3; ++round) {
    floorBest = std::min(floorBest, readFloor(infoPaths, &bytes));
    loads.push_back(timeGetdb());
    loadBest = std::min(loadBest, loads.back());
  }
  // Loads one after another in the same process, with nothing between them: a load that leaves
  // the heap worse for the next one shows as a rising series.
  for (int round = 0; round < 4; ++round) loads.push_back(timeGetdb());
  if (trackCount() != count) {
    std::fprintf(stderr, "expected %d tracks, got %d\n", count, trackCount());
    return 3;
  }
  const long peakKb = peakRssKb();
  const QString digest = tablesDigest();

  // Where the time goes: the sorted listing of the music folder, reading and parsing every
  // information file through the loader's own reader, and emptying the tables of the last load.
  double listBest = 1e9;
  double parseBest = 1e9;
  for (int round = 0; round < 3; ++round) {
    double t0 = now();
    const QStringList files = SortedFiles(gPaths[3]);
    listBest = std::min(listBest, now() - t0);
    TrackInfoFolder folder(gPaths[4]);
    t0 = now();
    int ok = 0;
    for (const QString& file : files) ok += folder.readFixedLines(BaseNameOf(file)).ok() ? 1 : 0;
    parseBest = std::min(parseBest, now() - t0);
    if (ok != count) std::fprintf(stderr, "read %d of %d\n", ok, count);
  }
  const double c0 = now();
  clearLibraryTables();
  const double clearTime = now() - c0;

  std::printf(
      "%d tracks: Getdb %.3f s (%.2f us/track), floor (read every information file) "
      "%.3f s, ratio %.2f, peak memory %.1f MB, tables digest %s\n",
      count, loadBest, loadBest * 1e6 / count, floorBest, loadBest / floorBest,
      double(peakKb) / 1024.0, qPrintable(digest));
  std::printf("%d tracks: every load of this process in order (s):", count);
  for (double t : loads) std::printf(" %.3f", t);
  std::printf("\n");
  std::printf(
      "%d tracks: of which listing the music folder %.3f s, reading and parsing the "
      "information files %.3f s, emptying the tables of the previous load %.3f s\n",
      count, listBest, parseBest, clearTime);
  return 0;
}

int runNewMp3(int count) {
  QTemporaryDir dir;
  makeFolders(dir.path());
  const double b0 = now();
  for (int k = 0; k < count; ++k) {
    // Two seconds of tone at 44.1 kHz, stereo, 128 kbit/s.
    test::writeToneMp3(gPaths[3] + '/' + trackName(k) + ".mp3", 88200, 2, 44100,
                       220.0 + (k % 50) * 10.0);
  }
  std::printf("%d new MP3 tracks: encoded in %.2f s\n", count, now() - b0);

  const double t = timeGetdb();
  int measured = 0;
  for (int id = 1; id <= trackCount(); ++id) measured += gTrackDuration[size_t(id)] > 1.9 ? 1 : 0;
  const int files = int(QDir(gPaths[4]).entryList(QDir::Files).size());
  const QString digest = tablesDigest();

  // The same library again, now that every track has its file.
  const double again = timeGetdb();
  std::printf(
      "%d new MP3 tracks: Getdb %.3f s (%.2f ms/track) measured %d, files written %d; "
      "next load %.3f s; peak memory %.1f MB, tables digest %s\n",
      count, t, t * 1e3 / count, measured, files, again, double(peakRssKb()) / 1024.0,
      qPrintable(digest));
  return measured == count && files == count ? 0 : 3;
}

int runChild(int argc, char** argv, const std::function<int()>& body) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rc = body();
  std::fflush(stdout);
  return rc;
}

int inChild(int argc, char** argv, const std::function<int()>& body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) std::_Exit(runChild(argc, argv, body));
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

}  // namespace

int main(int argc, char** argv) {
  // "bench_library_load tracks N" or "bench_library_load mp3 N" runs one scenario (for profiling).
  if (argc == 3) {
    const int n = std::atoi(argv[2]);
    const bool mp3 = std::string(argv[1]) == "mp3";
    return runChild(1, argv, [n, mp3] { return mp3 ? runNewMp3(n) : runTracks(n); });
  }
  int rc = 0;
  rc |= inChild(argc, argv, [] { return runTracks(32767); });
  rc |= inChild(argc, argv, [] { return runTracks(100000); });
  rc |= inChild(argc, argv, [] { return runNewMp3(1000); });
  return rc;
}
