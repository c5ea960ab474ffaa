// Loading a 50-entry playlist into the play queue over a library of 100,000 tracks, against the
// floor of the same run: reading the 50 shortcut files alone. The load's extra cost is the one
// name index built per load, the music-file checks and the queue rows.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "app/globals.h"
#include "console/PlayQueue.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/shell/ShellLink.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/PlaylistLoader.h"

using namespace tarvo;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString root = dir.path();
  QDir(root).mkpath("playlists/Bench/Fifty");
  QDir(root).mkpath("music");
  gPaths[1] = root + "/playlists";
  gPaths[3] = root + "/music";

  constexpr int kTracks = 100000;
  clearTrackTable();
  growTrackTable(kTracks);
  for (int id = 1; id <= kTracks; ++id) {
    gTrackName[id] = QString("Artist %1 - Title %2").arg(id % 997).arg(id);
    gTrackPath[id] = gPaths[3] + "/" + gTrackName[id] + ".mp3";
    gTrackCategories[id] = "~ALL CATEGORIES,House";
    gTrackDuration[id] = 200;
  }
  const QString folder = gPaths[1] + "/Bench/Fifty";
  for (int n = 1; n <= 50; ++n) {
    const int id = kTracks - n * 1999;  // spread over the table, late ids
    QFile music(gTrackPath[id]);
    music.open(QIODevice::WriteOnly);
    music.write("x");
    WriteShellLink(folder + "/" + entryFileName(n, gTrackName[id]),
                   {gTrackPath[id], "Std", {}, {}, {}});
  }

  constexpr int kRuns = 20;
  double floor = 1e9, load = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    double t0 = now();
    int read = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
      if (ReadShellLink(folder + "/" + name)) ++read;
    }
    floor = std::min(floor, now() - t0);
    if (read != 50) {
      std::fprintf(stderr, "read %d shortcuts\n", read);
      return 2;
    }
    PlayQueue queue;
    t0 = now();
    const PlaylistLoadResult r = loadPlaylist(queue, folder, "Fifty");
    load = std::min(load, now() - t0);
    if (r.outcome != PlaylistLoadOutcome::Complete || queue.count() != 50) {
      std::fprintf(stderr, "load gave %d rows\n", queue.count());
      return 2;
    }
  }
  std::printf("bench_playlists: 50 entries over %d tracks (best of %d runs)\n", kTracks, kRuns);
  std::printf("  read 50 shortcut files:        %8.2f ms\n", floor * 1000);
  std::printf("  load into the play queue:      %8.2f ms (%.1fx the floor)\n", load * 1000,
              load / floor);
  return 0;
}
