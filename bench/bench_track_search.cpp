// The track search over a library of 100,000 tracks with names, artists, albums and genres made
// from word lists (a few words frequent, most rare, as in a real collection):
//  - the walk alone (the criteria tested on every track, the ids kept) and the dialog's whole
//    search (walk, rows into the result list, status line), median of 20 runs each, for a rare
//    title word (~10 hits), a common one (~1,000), an artist, an album, a genre, a whole word and
//    a BPM alone;
//  - the floor measured in the same run: a bare loop of a case-insensitive "contains" over the
//    same 100,000 candidate strings;
//  - a query hitting 50,000 tracks: the time until the first rows are in the list and the total.
// Goal: under 20 ms a query up to 1,000 hits (median).
//
// Usage: bench_track_search [track count]   (100000 by default)

#include <QApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console_ui/Dialog.h"
#include "console_ui/TrackSearch.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"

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

const char* const kWords[] = {
    "Night",  "Heart",  "Dance",   "Summer",  "Dream",   "Fire",    "Rain",  "Light",  "Baby",
    "River",  "Home",   "Time",    "World",   "Blue",    "Sun",     "Moon",  "Star",   "Road",
    "Money",  "Party",  "Girl",    "Boy",     "City",    "Ocean",   "Wild",  "Sweet",  "Gold",
    "Shadow", "Angel",  "Thunder", "Paper",   "Silver",  "Highway", "Magic", "Crazy",  "Lonely",
    "Happy",  "Winter", "Spring",  "Forever", "Tonight", "Always",  "Never", "Little", "Big",
    "Red",    "Black",  "White",   "Green",   "Midnight"};
constexpr int kWordCount = int(sizeof kWords / sizeof *kWords);
const char* const kGenres[] = {"Rock", "Soul",  "Dance", "Country", "Jazz",  "Disco",
                               "Funk", "Indie", "Blues", "Latin",   "Metal", "Folk"};

// Track ids from 1; every 100th title carries "Love" (1,000 hits), ten carry "Zephyrine", every
// other track is Pop (50,000 hits) and every 100th Reggae (1,000).
void fillTable(int tracks) {
  clearLibraryTables();
  growTrackTable(tracks);
  QRandomGenerator random(2007);
  const int artists = tracks / 25, albums = tracks / 10;
  for (int id = 1; id <= tracks; ++id) {
    const int artist = int(random.bounded(artists));
    QString artistName = QStringLiteral("The %1 %2s %3")
                             .arg(QLatin1String(kWords[artist % kWordCount]))
                             .arg(QLatin1String(kWords[(artist / kWordCount) % kWordCount]))
                             .arg(artist);
    QStringList title;
    const int words = 1 + int(random.bounded(4));
    for (int w = 0; w < words; ++w)
      title << QLatin1String(kWords[random.bounded(kWordCount)]) +
                   (w == words - 1 ? QString::number(id % 997) : QString());
    if (id % 100 == 0) title.insert(0, QStringLiteral("Love"));
    if (id % (tracks / 10) == 7) title << QStringLiteral("Zephyrine");
    gTrackName[id] = artistName + QStringLiteral(" - ") + title.join(QLatin1Char(' '));
    gTrackPath[id] = QStringLiteral("/music/") + gTrackName[id] + QStringLiteral(".mp3");
    gTrackArtists[id] = QStringLiteral("~ALL ARTISTS,") + artistName;
    gTrackAlbums[id] = QStringLiteral("~ALL ALBUMS,Album Of %1 %2")
                           .arg(QLatin1String(kWords[id % kWordCount]))
                           .arg(int(random.bounded(albums)));
    QString genres = QStringLiteral("~ALL CATEGORIES");
    if (id % 2 == 0) genres += QStringLiteral(",Pop");
    if (id % 100 == 1) genres += QStringLiteral(",Reggae");
    genres += QLatin1Char(',') + QLatin1String(kGenres[random.bounded(12)]);
    gTrackCategories[id] = genres;
    gTrackDate[id] = QStringLiteral("%1-Jan").arg(1955 + int(random.bounded(70)));
    gTrackBpm[id] = QString::number(60 + int(random.bounded(140)));
    gTrackHiPos[id] = QString::number(random.bounded(100));
    gTrackDuration[id] = 120 + random.bounded(300);
  }
}

struct Query {
  const char* name;
  SearchCriteria criteria;
};

// The walk: every track tested, the ids kept.
std::vector<int> walk(const SearchCriteria& criteria) {
  const TrackSearch search(criteria);
  std::vector<int> found;
  search.walk(1, trackCount(), found);
  return found;
}

// The dialog's whole search as the search button runs it.
void dialogSearch(Dialog& dlg, const SearchCriteria& c) {
  dlg.Text1->setText(c.text);
  dlg.Text2->setText(c.hiPos);
  dlg.Text3->setText(c.bpm);
  dlg.Text4->setText(c.year);
  OptionButton* kinds[] = {dlg.Option1, dlg.Option2, dlg.Option3, dlg.Option6};
  kinds[c.kind - 1]->setValue(true);
  (c.wholeString ? dlg.Option5 : dlg.Option4)->setValue(true);
  dlg.OKButton_Click();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int tracks = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
  std::printf("platform %s, %d tracks\n", qPrintable(QGuiApplication::platformName()), tracks);
  fillTable(tracks);

  auto makeCriteria = [](int kind, const char* text, bool whole = false, const char* bpm = "") {
    SearchCriteria c;
    c.kind = kind;
    c.text = QString::fromLatin1(text);
    c.wholeString = whole;
    c.bpm = QString::fromLatin1(bpm);
    return c;
  };
  const QString someArtist = gTrackArtists[tracks / 2].mid(13);
  const QString someAlbum = gTrackAlbums[tracks / 3].mid(12);
  const Query queries[] = {
      {"rare title word", makeCriteria(SearchCriteria::Title, "zephyrine")},
      {"common title word", makeCriteria(SearchCriteria::Title, "love")},
      {"artist", makeCriteria(SearchCriteria::Artist, qPrintable(someArtist))},
      {"album", makeCriteria(SearchCriteria::Album, qPrintable(someAlbum))},
      {"genre", makeCriteria(SearchCriteria::Genre, "reggae")},
      {"whole word", makeCriteria(SearchCriteria::Title, "love", true)},
      {"BPM only", makeCriteria(SearchCriteria::Title, "", false, "128")},
  };

  // The floor: a bare case-insensitive contains over the 100,000 title candidates.
  QStringList titles;
  for (int id = 1; id <= tracks; ++id) titles << TrackSearch::candidate(id, 1).toString();
  std::vector<double> floorMs;
  int floorHits = 0;
  for (int run = 0; run < 20; ++run) {
    const auto start = Clock::now();
    int hits = 0;
    for (const QString& t : titles) hits += t.contains(QLatin1String("love"), Qt::CaseInsensitive);
    floorMs.push_back(msSince(start));
    floorHits = hits;
  }
  std::printf("floor: bare contains over %d titles: %.2f ms median (%d hits)\n", tracks,
              median(floorMs), floorHits);

  PlayQueue queue;
  Dialog& dlg = form<Dialog>();
  dlg.playQueue = &queue;
  dlg.resize(720, 500);
  dlg.show();
  DoEvents();

  bool allUnderGoal = true;
  std::printf("%-20s %7s %12s %14s\n", "query", "hits", "walk (ms)", "dialog (ms)");
  for (const Query& q : queries) {
    std::vector<double> walkMs, dialogMs;
    size_t hits = 0;
    for (int run = 0; run < 20; ++run) {
      auto start = Clock::now();
      hits = walk(q.criteria).size();
      walkMs.push_back(msSince(start));
      start = Clock::now();
      dialogSearch(dlg, q.criteria);
      dialogMs.push_back(msSince(start));
      if (size_t(dlg.ListView1->ListItems().Count()) != hits) {
        std::fprintf(stderr, "%s: the dialog lists %d rows, the walk found %zu\n", q.name,
                     dlg.ListView1->ListItems().Count(), hits);
        return 2;
      }
    }
    std::printf("%-20s %7zu %12.2f %14.2f\n", q.name, hits, median(walkMs), median(dialogMs));
    if (hits <= 1000 && median(dialogMs) >= 20) allUnderGoal = false;
  }

  // A query hitting half the table: the first rows in the list, and the whole search.
  const SearchCriteria half = makeCriteria(SearchCriteria::Genre, "pop");
  std::vector<double> first, total;
  int rows = 0;
  for (int run = 0; run < 5; ++run) {
    Clock::time_point start;
    double firstRows = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (firstRows < 0 && dlg.ListView1->ListItems().Count() > 0) firstRows = msSince(start);
    });
    watch.start(0);
    start = Clock::now();
    dialogSearch(dlg, half);
    total.push_back(msSince(start));
    watch.stop();
    first.push_back(firstRows);
    rows = dlg.ListView1->ListItems().Count();
  }
  std::printf(
      "genre of %d tracks: first rows shown after %.1f ms, whole search %.1f ms (median "
      "of 5)\n",
      rows, median(first), median(total));
  std::printf("goal (under 20 ms up to 1,000 hits): %s\n", allUnderGoal ? "met" : "NOT met");
  return 0;
}
