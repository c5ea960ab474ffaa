// Silence between tracks in automatic play: the real console, made by the program's composition
// root and shown offscreen, plays a generated queue of short tracks (each with its information
// file) in automatic play with its default transitions, on the private sound server (see
// bench_audio_dropouts.cpp); the monitor of "Main" is recorded and the longest run of digital
// silence in each stretch is the figure, beside the longest time the event loop gave no answer.
// Stretches of one automatic-play session, the program and the load kept on the same two
// processors (by default the last two; --cpus LIST):
//  1. idle;
//  2. a slow disk: every flush to the disk waits --sync-delay (20000) ms first (the file layer's
//     fault seam), as on a disk busy with other programs' writes;
//  3. a fixed load: --busy (64) busy loops on those processors;
//  4. the same load and the slow disk together;
//  5. the same load, and the user-interface thread held --hold (8000) ms once before each
//     transition point, from a second before it, as a step that waits for a busy disk or the
//     sound server holds it. The track on air plays to its end meanwhile; the next one has to
//     follow it then, not when the console is free again.
//
// Options: --tracks N (10), --track-seconds N (16), --seconds N (70 per stretch), --busy N,
// --cpus LIST, --hold MS, --sync-delay MS, --where MS (print where the event loop was each time
// it gave no answer for MS or longer; off by default).

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

#include "AudioFixtures.h"
#include "ProgramBench.h"
#include "StallWatch.h"
#include "app/globals.h"
#include "console/DeckState.h"
#include "console/frmCons.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"

using namespace tarvo;
using namespace tarvo::bench;

namespace {

// Holds the user-interface thread `holdMs` once before each transition point of automatic play:
// from a second before the point, as a step that waits (a disk, the sound server) holds it.
class TransitionHold {
 public:
  TransitionHold(frmCons& cons, int holdMs) : cons_(cons), holdMs_(holdMs) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    if (holdMs_ > 0) timer_.start(100);
  }
  int holds() const { return holds_; }

 private:
  void look() {
    for (int waiting : {2, 3}) {
      const int onAir = waiting == 2 ? 3 : 2;
      if (cons_.Decks.status(waiting) != dsLoaded || cons_.Decks.status(onAir) != dsPlaying)
        continue;
      const long long track = static_cast<long long>(cons_.Decks.queueRow(onAir));
      const double left = cons_.Decks.duration(onAir) - cons_.deckPlayer(onAir)->CurrentPosition();
      if (track == heldFor_ || left > double(std::max(1L, cons_.TransitionPoint)) + 1.0) continue;
      heldFor_ = track;
      ++holds_;
      std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_));
    }
  }
  frmCons& cons_;
  int holdMs_;
  QTimer timer_;
  long long heldFor_ = -1;
  int holds_ = 0;
};

struct Stretch {
  Dropouts silences;  // runs of 2 ms or more
  int transitions = 0;
  int holds = 0;
  double loadAverage = 0.0;
  qint64 stallMs = 0;  // the event loop's longest time without an answer
};

// One automatic-play session from the first row with fresh decks; the monitor of "Main" is
// recorded throughout and each stretch is measured on its own part of the recording.
class Session {
 public:
  // `seconds`: how long the whole session is recorded, at the most.
  Session(const Server& server, frmCons& cons, StallWatch& watch, int seconds)
      : cons_(cons), watch_(watch) {
    const auto main = AudioEngine::instance().openOutput(kDefaultDeviceName);
    rate_ = main ? main->sampleRate() : 44100;
    // The whole recording's room is taken at once: a buffer grown as it fills is copied on the
    // user-interface thread, which under the load is a stall of the benchmark, not the program.
    raw_.reserve(qsizetype(rate_) * 4 * seconds);
    record(rec_, server.env, QStringLiteral("main"), rate_, &raw_);
    runEventLoop(500);
    QObject::connect(&cons.Decks, &DeckModel::deckChanged, &rec_, [this](int deck, unsigned f) {
      if ((f & DeckModel::fStatus) && cons_.Decks.status(deck) == dsPlaying) ++starts_;
    });
    cons.ListView2->clearSelection();
    cons.ListView2->ListItems().Item(1)->setSelected(true);
    cons.Option5_Click();
    if (!gAutoPlayOn) std::printf("  automatic play did not start\n");
    runEventLoop(2000);
  }
  ~Session() {
    if (gAutoPlayOn) cons_.Option5_Click();
    for (int deck : {2, 3}) cons_.StopDeck(deck);
    runEventLoop(800);
    finish(rec_, raw_);
  }
  Stretch stretch(int seconds, int holdMs) {
    raw_ += rec_.readAllStandardOutput();
    const qsizetype from = raw_.size() & ~qsizetype(3);
    const int startsBefore = starts_;
    watch_.takeLongest();
    Stretch out;
    {
      TransitionHold hold(cons_, holdMs);
      runEventLoop(seconds * 1000);
      out.holds = hold.holds();
    }
    raw_ += rec_.readAllStandardOutput();
    getloadavg(&out.loadAverage, 1);
    out.silences = countDropouts(raw_.mid(from), rate_, rate_ / 500);
    out.transitions = starts_ - startsBefore;
    out.stallMs = watch_.takeLongest();
    return out;
  }

 private:
  frmCons& cons_;
  StallWatch& watch_;
  QProcess rec_;
  QByteArray raw_;
  int rate_ = 44100;
  int starts_ = 0;
};

void print(const char* what, const Stretch& s) {
  std::printf(
      "  %-52s longest silence %8.1f ms; %d transitions; %d silences of 2 ms or more (%.1f ms "
      "in all); event loop's longest stall %lld ms; load average %.1f\n",
      what, s.silences.longestMs, s.transitions, s.silences.count, s.silences.silentMs,
      static_cast<long long>(s.stallMs), s.loadAverage);
  printLongOnes("   ", s.silences);
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir screenConfig;
  giveOffscreenAScreen(screenConfig);
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QStringList args = app.arguments();
  const int tracks = intOption(args, QStringLiteral("--tracks"), 10);
  const int trackSeconds = intOption(args, QStringLiteral("--track-seconds"), 16);
  const int seconds = intOption(args, QStringLiteral("--seconds"), 70);
  const int busy = intOption(args, QStringLiteral("--busy"), 64);
  const int holdMs = intOption(args, QStringLiteral("--hold"), 8000);
  const int syncDelay = intOption(args, QStringLiteral("--sync-delay"), 20000);
  const int whereMs = intOption(args, QStringLiteral("--where"), 0);
  const int cores = int(std::thread::hardware_concurrency());
  const int at = args.indexOf(QStringLiteral("--cpus"));
  const QString cpus = at >= 0 && at + 1 < args.size()
                           ? args[at + 1]
                           : cores >= 2 ? QStringLiteral("%1,%2").arg(cores - 2).arg(cores - 1)
                                        : QStringLiteral("0");
  if (!pinTo(cpus)) std::printf("could not keep the program on processors %s\n", qPrintable(cpus));

  const Server server;
  if (!server.ready) return 0;
  QTemporaryDir dir;
  std::printf("making %d tracks of %d s...\n", tracks, trackSeconds);
  ProgramConsole program(dir.path(), tracks, trackSeconds);
  if (!program.ok()) return 0;
  frmCons& cons = program.console();
  // Each track has its information file, as a library's tracks have.
  for (const QString& path : program.paths()) {
    const QString name = QFileInfo(path).completeBaseName();
    WriteLines(gPaths[4] + QLatin1Char('/') + name + QStringLiteral(".tvf"),
               {QStringLiteral("x,Pop"), QStringLiteral("x,Generated Artist"),
                QStringLiteral("x,Generated"), QStringLiteral("2007-xxx"), QStringLiteral("120"),
                QStringLiteral("1"), QStringLiteral("0,1"), QStringLiteral("4"),
                QStringLiteral("39"), QStringLiteral("1"), QStringLiteral("1"), QString(),
                QString::number(trackSeconds)});
  }
  runEventLoop(1000);
  std::printf(
      "sound server: %s; automatic play of %d tracks of %d s, %d s per stretch, the program on "
      "processors %s\n",
      server.describe(), tracks, trackSeconds, seconds, qPrintable(cpus));

  StallWatch watch(whereMs);
  Session session(server, cons, watch, 5 * seconds + 30);
  print("idle:", session.stretch(seconds, 0));
  const QString slow = QStringLiteral("slow disk (each flush %1 ms)").arg(syncDelay);
  SetSaveSyncDelay(syncDelay);
  print(qPrintable(slow + QLatin1Char(':')), session.stretch(seconds, 0));
  SetSaveSyncDelay(0);
  {
    BusyLoops loops(busy, cpus);
    const QString loaded = QStringLiteral("%1 busy loops on the same processors").arg(busy);
    print(qPrintable(loaded + QLatin1Char(':')), session.stretch(seconds, 0));
    SetSaveSyncDelay(syncDelay);
    print(qPrintable(loaded + QStringLiteral(", ") + slow + QLatin1Char(':')),
          session.stretch(seconds, 0));
    SetSaveSyncDelay(0);
    const Stretch held = session.stretch(seconds, holdMs);
    const QString both = QStringLiteral("the load, the console held %1 ms before %2 points:")
                             .arg(holdMs)
                             .arg(held.holds);
    print(qPrintable(both), held);
  }
  return 0;
}
