// The library manager's two long fills on a library of 32,767 and of 100,000 tracks, headless
// (offscreen platform): the track list of the music view (RefreshTrackList, one stat per music
// file) and the tracks of a name that every track carries (ListReferenceTracks, no file access).
// The floor is a loop that only stats every music file; the ratio says what the list costs on top.
//
// Usage: bench_dman [track count ...]   (32767 and 100000 by default)

#include <sys/stat.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/globals.h"
#include "datamanager/frmdman.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"

using namespace tarvo;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void fillLibrary(const QString& root, int tracks) {
  for (int k = 1; k <= 8; ++k) {
    gPaths[k] = root + QStringLiteral("/Tarvo2007_%1").arg(k);
    QDir().mkpath(gPaths[k]);
  }
  clearLibraryTables();
  gCategoryNames = {QString(), QStringLiteral("~ALL CATEGORIES"), QStringLiteral("Everything")};
  gArtistNames = {QString(), QStringLiteral("~ALL ARTISTS")};
  gAlbumNames = {QString(), QStringLiteral("~ALL ALBUMS")};
  for (int id = 1; id <= tracks; ++id) {
    const QString name = QStringLiteral("track %1").arg(id, 6, 10, QChar(u'0'));
    const QString path = gPaths[3] + u'/' + name + QStringLiteral(".mp3");
    if (!QFile::exists(path)) {
      QFile f(path);
      if (f.open(QIODevice::WriteOnly)) f.write("x", 1);
    }
    gTrackName.push_back(name);
    gTrackPath.push_back(path);
    growTrackTable(id);
    gTrackCategories[size_t(id)] = QStringLiteral("~ALL CATEGORIES,Everything");
    gTrackArtists[size_t(id)] = QStringLiteral("~ALL ARTISTS,Someone");
    gTrackAlbums[size_t(id)] = QStringLiteral("~ALL ALBUMS");
    // Levels of every kind the column shows: whole, fractional, negative changes, halves that
    // round, and tracks never levelled.
    gTrackGain[size_t(id)] = id % 7 == 0 ? QStringLiteral("?")
                                         : QStringLiteral("%1.%2,%3%4.%5")
                                               .arg(80 + id % 20)
                                               .arg(id % 100, 2, 10, QChar(u'0'))
                                               .arg(id % 3 == 0 ? "-" : "")
                                               .arg(id % 9)
                                               .arg(id % 1000, 3, 10, QChar(u'0'));
    gTrackBpm[size_t(id)] = QStringLiteral("120");
  }
}

// A digest of every cell of the list, so that runs before and after a change can be compared.
QString listDigest(ListView& view, const QString& root) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  ListItemCollection items = view.ListItems();
  for (int i = 1; i <= items.Count(); ++i) {
    const ListItem* item = items.Item(i);
    for (int c = 0; c < item->columnCount(); ++c) {
      QString text = item->text(c);
      hash.addData(text.replace(root, QStringLiteral("<root>")).toUtf8());
      hash.addData("\t");
    }
    hash.addData("\n");
  }
  return QString::fromLatin1(hash.result().toHex().left(16));
}

double statFloor() {
  const auto start = Clock::now();
  long long bytes = 0;
  for (size_t id = 1; id < gTrackPath.size(); ++id) {
    struct stat st {};
    if (::stat(QFile::encodeName(gTrackPath[id]).constData(), &st) == 0) bytes += st.st_size;
  }
  const double ms = msSince(start);
  if (bytes < 0) std::puts("");  // keeps the loop
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {32767, 100000};
  QTemporaryDir dir;
  for (int tracks : counts) {
    fillLibrary(dir.path(), tracks);
    frmdman& m = form<frmdman>();
    m.Form_Activate();  // the jingles view (empty) and the names
    statFloor();        // warm the file-system cache for every run alike
    // The best of three of each, taking turns (the first refresh is the view's own).
    double floor = 1e9;
    double refresh = 1e9;
    for (int round = 0; round < 3; ++round) {
      floor = std::min(floor, statFloor());
      const auto start = Clock::now();
      if (round == 0)
        m.Command3_Click(0);
      else
        m.RefreshTrackList();
      refresh = std::min(refresh, msSince(start));
    }
    const int rows = m.ListView1->ListItems().Count();
    const QString digest = listDigest(*m.ListView1, dir.path());
    m.SelectedReference = QStringLiteral("Everything");
    const auto start = Clock::now();
    m.ListReferenceTracks();
    const double names = msSince(start);
    const int listed = m.List2->ListCount();
    std::printf(
        "%d tracks: stat floor %.1f ms; RefreshTrackList %.1f ms (%d rows, %.1fx floor, "
        "rows digest %s); ListReferenceTracks %.1f ms (%d tracks, %.1fx floor)\n",
        tracks, floor, refresh, rows, refresh / floor, qPrintable(digest), names, listed,
        names / floor);
    unload(m);
    flushDeferredDeletes();
  }
  return 0;
}
