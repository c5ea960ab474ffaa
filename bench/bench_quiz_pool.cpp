// The quiz's track pool over a generated library of 100,000 tracks in 40 genres, 10 of them
// chosen: BuildTrackPool (with a yield hook that the pool calls about every 10 ms and a stop check
// per track id, as the quiz form uses it) against the floor measured in the same run: a plain
// loop over the same table, genre by genre, splitting each category line at "," and comparing
// every entry with the genre without regard to case. Median of 9 runs each; both times and
// their ratio are printed.
//
// Usage: bench_quiz_pool [track count]   (100000 by default)

#include <QApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "quiz/TrackPool.h"

using namespace tarvo;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

QString genreName(int g) { return QStringLiteral("Genre %1").arg(g); }

// Each track lists one to three genres (in mixed letter case), an artist (every 50th none),
// an album on every other track, a date and a chart position on some.
void fillTable(int tracks) {
  clearLibraryTables();
  growTrackTable(tracks);
  for (int id = 1; id <= tracks; ++id) {
    QString categories = QStringLiteral("~ALL CATEGORIES,") + genreName(id % 40);
    if (id % 3 == 0) categories += QLatin1Char(',') + genreName((id * 7) % 40).toUpper();
    if (id % 5 == 0) categories += QLatin1Char(',') + genreName((id * 13) % 40).toLower();
    gTrackCategories[id] = categories;
    gTrackArtists[id] = id % 50 == 0 ? QStringLiteral("~ALL ARTISTS")
                                     : QStringLiteral("~ALL ARTISTS,Artist %1").arg(id % 997);
    gTrackAlbums[id] = id % 2 ? QStringLiteral("~ALL ALBUMS,Album %1").arg(id % 331)
                              : QStringLiteral("~ALL ALBUMS");
    gTrackDate[id] = id % 4 ? QStringLiteral("19%1-Jan").arg(id % 100, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("?");
    gTrackHiPos[id] = id % 6 ? QString::number(id % 40 + 1) : QStringLiteral("?");
    gTrackName[id] = QStringLiteral("Artist %1 - Title %2").arg(id % 997).arg(id);
  }
}

// The floor: the same category comparisons in a plain loop, counting the tracks that match.
int plainLoop(const QStringList& genres) {
  std::vector<char> seen(trackCount() + 1, 0);
  int found = 0;
  for (const QString& genre : genres) {
    const QString upperGenre = genre.toUpper();
    for (int id = 1; id <= trackCount(); ++id) {
      if (seen[id]) continue;
      for (const QString& entry : gTrackCategories[id].split(QLatin1Char(','))) {
        if (entry.toUpper() == upperGenre) {
          seen[id] = 1;
          ++found;
          break;
        }
      }
    }
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int tracks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  fillTable(tracks);
  QStringList genres;
  for (int g = 0; g < 40; g += 4) genres << genreName(g);

  std::vector<double> poolTimes, loopTimes;
  int poolCount = 0, loopCount = 0, yields = 0;
  for (int run = 0; run < 9; ++run) {
    TrackPool pool;
    TrackPool::BuildHooks hooks;
    bool stop = false;
    hooks.yield = [&] {
      ++yields;
      DoEvents();
    };
    hooks.stopRequested = [&] { return stop; };
    auto start = Clock::now();
    pool.BuildTrackPool(genres, hooks);
    poolTimes.push_back(msSince(start));
    poolCount = pool.count();
    start = Clock::now();
    loopCount = plainLoop(genres);
    loopTimes.push_back(msSince(start));
  }
  const double poolMs = median(poolTimes), loopMs = median(loopTimes);
  std::printf("tracks %d, genres chosen %lld\n", tracks, static_cast<long long>(genres.size()));
  std::printf("pool tracks %d (plain loop matches %d, the difference are artistless tracks)\n",
              poolCount, loopCount);
  std::printf("BuildTrackPool     %8.2f ms (median of 9), %d yields over 9 runs\n", poolMs, yields);
  std::printf("plain loop (floor) %8.2f ms (median of 9)\n", loopMs);
  std::printf("ratio pool / floor %8.2f\n", poolMs / loopMs);
  return 0;
}
