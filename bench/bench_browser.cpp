// The library browser on a library of 32,767 tracks, shown on the screen (run it under Xvfb with
// QT_QPA_PLATFORM=xcb, or on the offscreen platform):
//  1. a click on a genre that every track carries: the time until the last row is listed (the
//     click handler returns) and until the list has been laid out and drawn;
//  2. a click on a genre of 250 of those tracks (the median of several clicks);
//  3. a click on an artist of about 16 of them, inside that genre;
//  4. the time to build the name index from the whole table (what the loader adds to a load).
// The console's fade display mode, which the browser enters at the start of every fill, runs the
// event loop once; the hook here does the same.
//
// Times are wall-clock times; each is followed by the processor time of the user-interface thread
// in brackets, which tells the work apart from waiting on a busy machine.
//
// Usage: bench_browser [track count]   (32767 by default)

#include <time.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/globals.h"
#include "console_ui/LibraryBrowser.h"
#include "library/NameIndex.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"

using namespace tarvo;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this thread, in milliseconds.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr int kArtists = 2000;
constexpr int kAlbums = 4000;
constexpr int kSmall = 250;

// Every track is in "Everything"; 250 tracks spread over the table are also in "Small A", 250
// others in "Small B". Track k is by artist k % 2000 and on album k % 4000.
void fillTable(int tracks) {
  clearLibraryTables();
  gCategoryNames = {QString(), QStringLiteral("~ALL CATEGORIES"), QStringLiteral("Everything"),
                    QStringLiteral("Small A"), QStringLiteral("Small B")};
  gArtistNames = {QString(), QStringLiteral("~ALL ARTISTS")};
  for (int a = 0; a < kArtists; ++a) gArtistNames.push_back(QStringLiteral("Artist %1").arg(a));
  gAlbumNames = {QString(), QStringLiteral("~ALL ALBUMS")};
  for (int a = 0; a < kAlbums; ++a) gAlbumNames.push_back(QStringLiteral("Album %1").arg(a));
  growTrackTable(tracks);
  const int step = std::max(1, tracks / kSmall);
  for (int id = 1; id <= tracks; ++id) {
    const int artist = id % kArtists;
    QString categories = QStringLiteral("~ALL CATEGORIES,Everything");
    if (id % step == 0 && id / step <= kSmall) categories += QStringLiteral(",Small A");
    if (id % step == 1 && id / step < kSmall) categories += QStringLiteral(",Small B");
    gTrackName[id] = QStringLiteral("artist %1 - title %2")
                         .arg(artist, 4, 10, QLatin1Char('0'))
                         .arg(id, 5, 10, QLatin1Char('0'));
    gTrackPath[id] = QStringLiteral("/music/") + gTrackName[id] + QStringLiteral(".mp3");
    gTrackCategories[id] = categories;
    gTrackArtists[id] = QStringLiteral("~ALL ARTISTS,Artist %1").arg(artist);
    gTrackAlbums[id] = QStringLiteral("~ALL ALBUMS,Album %1").arg(id % kAlbums);
    gTrackDate[id] = QStringLiteral("%1-Jan").arg(1960 + id % 60);
    gTrackBpm[id] = QString::number(80 + id % 90);
    gTrackHiPos[id] = QString::number(id % 40);
    gTrackDuration[id] = 120 + id % 300;
  }
}

// A press of the left button on the item with this text, as the DJ makes it.
void press(BrowserList* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  if (found.isEmpty()) {
    std::fprintf(stderr, "no item %s\n", qPrintable(text));
    std::exit(2);
  }
  list->scrollToItem(found.first());
  const QPoint at = list->visualItemRect(found.first()).center();
  QMouseEvent down(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &up);
}

// Runs the event loop until the queue has stayed empty for a moment (layout and painting done).
void settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::sendPostedEvents();
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int tracks = argc > 1 ? std::max(kSmall * 2 + 2, std::atoi(argv[1])) : 32767;
  std::printf("platform %s, %d tracks\n", qPrintable(QGuiApplication::platformName()), tracks);

  fillTable(tracks);
  auto start = Clock::now();
  double cpu = cpuMs();
  gNameIndex.rebuild();
  std::printf("name index built from the table: %.1f ms [%.1f ms]\n", msSince(start),
              cpuMs() - cpu);

  QWidget host;
  host.resize(1280, 800);
  auto* browser = new LibraryBrowser(&host);
  browser->setFadeDisplayMode = [](bool) { DoEvents(); };
  browser->Lstcatname->setGeometry(10, 10, 250, 300);
  browser->Lstartname->setGeometry(270, 10, 250, 300);
  browser->Lstalbname->setGeometry(530, 10, 250, 300);
  browser->Picture2->setGeometry(800, 10, 220, 100);
  browser->ListView1->setGeometry(10, 320, 1260, 470);
  host.show();
  gRefillCategoryList = true;
  browser->SetDir();
  settle();

  start = Clock::now();
  cpu = cpuMs();
  press(browser->Lstcatname, QStringLiteral("EVERYTHING"));
  const double lastRow = msSince(start), lastRowCpu = cpuMs() - cpu;
  const int rows = browser->ListView1->ListItems().Count();
  settle();
  const double drawn = msSince(start), drawnCpu = cpuMs() - cpu;
  std::printf(
      "genre of every track: %d rows, %d artists; last row after %.0f ms [%.0f ms], laid "
      "out and drawn after %.0f ms [%.0f ms] (goal: last row under 1000 ms)\n",
      rows, browser->Lstartname->ListCount(), lastRow, lastRowCpu, drawn, drawnCpu);

  // The first of these clicks also empties the list of every track.
  std::vector<double> small, smallCpu;
  int smallRows = 0;
  for (int round = 0; round < 9; ++round) {
    start = Clock::now();
    cpu = cpuMs();
    press(browser->Lstcatname, round % 2 ? QStringLiteral("SMALL B") : QStringLiteral("SMALL A"));
    small.push_back(msSince(start));
    smallCpu.push_back(cpuMs() - cpu);
    smallRows = browser->ListView1->ListItems().Count();
    settle();
  }
  std::printf(
      "genre of %d tracks: median click %.1f ms [%.1f ms], first %.1f ms [%.1f ms] "
      "(goal: under 20 ms)\n",
      smallRows, median(small), median(smallCpu), small.front(), smallCpu.front());

  const QString artist = browser->Lstartname->List(browser->Lstartname->ListCount() / 2);
  start = Clock::now();
  cpu = cpuMs();
  press(browser->Lstartname, artist);
  const double artistMs = msSince(start), artistCpu = cpuMs() - cpu;
  std::printf("artist inside that genre: %d rows, %d albums, click %.1f ms [%.1f ms]\n",
              browser->ListView1->ListItems().Count(), browser->Lstalbname->ListCount(), artistMs,
              artistCpu);
  settle();
  return rows == tracks ? 0 : 1;
}
