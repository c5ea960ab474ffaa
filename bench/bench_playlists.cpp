// Loading a 50-entry playlist into the play queue over a library of 100,000 tracks, against the
// floor of the same run: reading the 50 shortcut files alone. The load's extra cost is the one
// name index built per load, the music-file checks and the queue rows.
//
// The repair of 200 playlists of 50 entries over a music folder of 100,000 files, against two
// floors of the same run: reading the same 10,000 shortcut files alone, and the same work done
// plainly (read the 10,000, write the 3,000 that change anew in place, delete the 1,000 that go,
// then one flush). Against the first its extra cost is the one listing of the music folder, the
// target checks and the rewritten or deleted shortcuts with the one flush that makes them durable,
// so that figure follows the disk's write speed; against the second it is the repair's own cost:
// the listing, the checks and the atomic replacement of each rewritten shortcut (each run starts
// from a synced disk).

#include <fcntl.h>
#include <unistd.h>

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
#include "platform/forms/Form.h"
#include "platform/shell/ShellLink.h"
#include "playlists/PlaySave.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/PlaylistLoader.h"
#include "playlists/PlaylistRepair.h"
#include "playlists/Requests.h"

using namespace tarvo;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The requested-tracks panel's compile over 2,000 request count shortcuts against reading the same
// shortcut files alone: the name index of the whole track table, the target mapping and the rows.
// Half the shortcuts were made on Windows (their targets are mapped into the music folder).
int benchRequestList(int tracks) {
  constexpr int kRequests = 2000;
  const QString folder = gPaths[1] + "/" + kMostRequested;
  QDir().mkpath(folder);
  for (int n = 1; n <= kRequests; ++n) {
    const int id = tracks - n * 47;
    const QString target = n % 2 ? gTrackPath[id] : "D:\\Music\\" + gTrackName[id] + ".mp3";
    QFile music(gTrackPath[id]);
    music.open(QIODevice::WriteOnly);
    music.write("x");
    WriteShellLink(folder + "/" + gTrackName[id] + ".lnk",
                   {target, QString::number(n % 9 + 1), {}, {}, {}});
  }
  // The manager keeps its window position in the settings: those of this run, not the user's.
  qputenv("XDG_CONFIG_HOME", (gPaths[1] + "/../config").toLocal8Bit());
  gPlaylistCategories = {QString(), kMostRequested};
  gPlaylistManagerMode = 1;
  PlaySave& manager = form<PlaySave>();

  constexpr int kRuns = 10;
  double floor = 1e9, index = 1e9, read = 1e9, compile = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    double t0 = now();
    int links = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
      if (ReadShellLink(folder + "/" + name)) ++links;
    }
    floor = std::min(floor, now() - t0);
    t0 = now();
    const TrackNameIndex names;
    index = std::min(index, now() - t0);
    const size_t rows = readRequestCounts(folder, names).size();
    read = std::min(read, now() - t0);
    t0 = now();
    manager.CompileRequestList();
    compile = std::min(compile, now() - t0);
    manager.CmdReqEx_Click();
    if (links != kRequests || rows != size_t(kRequests) || manager.requestRows().size() != 0) {
      std::fprintf(stderr, "read %d shortcuts, %zu request rows\n", links, rows);
      return 2;
    }
  }
  manager.CompileRequestList();
  const int listed = manager.ListView1->ListItems().Count();
  unload(manager);
  if (listed != kRequests) {
    std::fprintf(stderr, "the panel lists %d rows\n", listed);
    return 2;
  }
  std::printf("bench_playlists: %d request shortcuts over %d tracks (best of %d runs)\n", kRequests,
              tracks, kRuns);
  std::printf("  read %d shortcut files:      %8.2f ms\n", kRequests, floor * 1000);
  std::printf(
      "  request counts (index, map): %8.2f ms (%.1fx the floor; the name index of the "
      "track table %.2f ms)\n",
      read * 1000, read / floor, index * 1000);
  std::printf("  CompileRequestList (panel):  %8.2f ms (%.1fx the floor)\n", compile * 1000,
              compile / floor);
  return 0;
}

// The repair bench (see the head of the file); returns the exit code.
int benchRepair(int tracks) {
  QTemporaryDir dir;
  const QString music = dir.path() + "/music";
  const QString root = dir.path() + "/playlists";
  QDir(dir.path()).mkpath("music");
  for (int id = 1; id <= tracks; ++id) {
    QFile f(music + "/" + gTrackName[id] + ".mp3");
    f.open(QIODevice::WriteOnly);
  }
  // Every tenth entry is gone, every third points at a Windows path in other letter case, the
  // rest are intact. The shortcut bytes are made once and written again before every run.
  constexpr int kPlaylists = 200, kEntries = 50;
  struct Link {
    QString path;
    QByteArray bytes;
    QByteArray repaired;  // what the repair writes, when it rewrites the shortcut
    bool gone = false;    // the repair deletes it
  };
  std::vector<Link> links;
  int expectRepaired = 0, expectDeleted = 0;
  for (int p = 0; p < kPlaylists; ++p) {
    const QString folder = root + QString("/Category %1/Playlist %2").arg(p % 20).arg(p);
    QDir().mkpath(folder);
    for (int n = 1; n <= kEntries; ++n) {
      const int id = 1 + (p * 7919 + n * 104729) % tracks;
      const int k = p * kEntries + n;
      const QString found = music + "/" + gTrackName[id] + ".mp3";
      QString target = found;
      QByteArray repaired;
      if (k % 10 == 0) {
        target = "/old/disk/Gone " + QString::number(k) + ".mp3";
        ++expectDeleted;
      } else if (k % 3 == 0) {
        target = "D:\\DJ\\Music\\" + gTrackName[id].toUpper() + ".MP3";
        repaired = BuildShellLink({found, "Std", {}, {}, {}});
        ++expectRepaired;
      }
      links.push_back({folder + "/" + entryFileName(n, gTrackName[id]),
                       BuildShellLink({target, "Std", {}, {}, {}}), repaired, k % 10 == 0});
    }
  }
  const auto writeLinks = [&] {
    for (const Link& l : links) {
      QFile f(l.path);
      f.open(QIODevice::WriteOnly | QIODevice::Truncate);
      f.write(l.bytes);
    }
  };

  // Reads every shortcut of the tree alone: the floor. Returns the seconds; counts into `read`.
  const auto readTree = [&](int& read) {
    const double t0 = now();
    read = 0;
    for (const QString& category : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      for (const QString& playlist :
           QDir(root + "/" + category).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = root + "/" + category + "/" + playlist;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
          if (ReadShellLink(folder + "/" + name)) ++read;
        }
      }
    }
    return now() - t0;
  };
  // The same work done plainly: every shortcut of the tree read, those the repair rewrites
  // written anew in place, those it deletes deleted, then one flush of the file system. Returns
  // the seconds; counts into `read`, `written` and `deleted`.
  const auto plainWork = [&](int& read, int& written, int& deleted) {
    const double t0 = now();
    read = written = deleted = 0;
    for (const Link& l : links) {
      if (ReadShellLink(l.path)) ++read;
      if (l.gone) {
        if (::unlink(QFile::encodeName(l.path).constData()) == 0) ++deleted;
      } else if (!l.repaired.isEmpty()) {
        QFile f(l.path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            f.write(l.repaired) == l.repaired.size())
          ++written;
      }
    }
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) written = -1;
    if (fd >= 0) ::close(fd);
    return now() - t0;
  };
  const auto runRepair = [&](PlaylistRepairCounts& counts) {
    const double t0 = now();
    const MusicFolderIndex index(music);
    counts = repairPlaylists(root, index);
    return now() - t0;
  };

  constexpr int kRuns = 3;
  const int total = kPlaylists * kEntries;
  double floor = 1e9, plain = 1e9, repair = 1e9, cleanFloor = 1e9, clean = 1e9, listing = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    writeLinks();
    // The one flush of the work is to write back its own changes, not the fixture just written.
    ::sync();
    int read = 0, written = 0, deleted = 0;
    floor = std::min(floor, readTree(read));
    plain = std::min(plain, plainWork(read, written, deleted));
    if (read != total || written != expectRepaired || deleted != expectDeleted) {
      std::fprintf(stderr, "plainly: read %d, wrote %d, deleted %d\n", read, written, deleted);
      return 2;
    }
    writeLinks();
    ::sync();
    PlaylistRepairCounts counts;
    repair = std::min(repair, runRepair(counts));
    if (read != total || counts.scanned != total || counts.repaired != expectRepaired ||
        counts.deleted != expectDeleted) {
      std::fprintf(stderr, "read %d; repair counted %lld scanned, %lld repaired, %lld deleted\n",
                   read, counts.scanned, counts.repaired, counts.deleted);
      return 2;
    }
    // The same tree once repaired: only the scan is left.
    cleanFloor = std::min(cleanFloor, readTree(read));
    clean = std::min(clean, runRepair(counts));
    if (counts.repaired != 0 || counts.deleted != 0) return 2;
    const double t0 = now();
    const MusicFolderIndex index(music);
    listing = std::min(listing, now() - t0);
  }
  std::printf(
      "bench_playlists: repair of %d playlists of %d entries over %d music files (best of %d "
      "runs)\n",
      kPlaylists, kEntries, tracks, kRuns);
  std::printf("  read %d shortcut files:     %8.2f ms\n", total, floor * 1000);
  std::printf(
      "  the same work done plainly:    %8.2f ms (read %d, write %d anew, delete %d, one "
      "flush)\n",
      plain * 1000, total, expectRepaired, expectDeleted);
  std::printf(
      "  repair (%d retargeted, %d deleted): %8.2f ms (%.1fx the read floor, %.1fx the plain "
      "work)\n",
      expectRepaired, expectDeleted, repair * 1000, repair / floor, repair / plain);
  std::printf("  read the %d left:            %8.2f ms\n", total - expectDeleted,
              cleanFloor * 1000);
  std::printf("  repair with nothing to do:     %8.2f ms (%.1fx the floor)\n", clean * 1000,
              clean / cleanFloor);
  std::printf("    of which the music folder index: %8.2f ms\n", listing * 1000);
  return 0;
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
  if (const int rc = benchRequestList(kTracks)) return rc;
  return benchRepair(kTracks);
}
