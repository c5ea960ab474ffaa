// What loading a track costs the user-interface thread, for a clean 60-minute MP3, the same with
// 16 KB of one frame header repeated in its middle, and a 20 s MP3 with 300 KB of it in front:
//  1. a deck's load (the player's FileName set, as the console's Load does it);
//  2. the PFL player's load and start (cDshow: GraphFile set, then GraphPlay);
// as the processor time of the calling thread and the wall time of the call (median of three),
// and the length the player shows at once against the exact length; for a file whose length its
// open cannot tell, the time after the deck's load at which the player knows it (measured aside,
// the event loop running meanwhile).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "AudioFixtures.h"
#include "BenchClock.h"
#include "app/cDshow.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/VirtualBackend.h"

using namespace tarvo;
using tarvo::bench::threadCpuSeconds;

namespace {

struct Cost {
  double cpu = 0.0, wall = 0.0;
};

// The median of three runs of `load`, each after `reset`.
Cost measure(const std::function<void()>& reset, const std::function<void()>& load) {
  std::vector<Cost> runs;
  for (int i = 0; i < 3; ++i) {
    reset();
    QElapsedTimer wall;
    const double c0 = threadCpuSeconds();
    wall.start();
    load();
    runs.push_back({threadCpuSeconds() - c0, double(wall.nsecsElapsed()) * 1e-9});
  }
  std::sort(runs.begin(), runs.end(), [](const Cost& a, const Cost& b) { return a.wall < b.wall; });
  return runs[1];
}

// Runs the event loop until `known()` or 120 s pass: the seconds that took, or -1.
double secondsUntil(const std::function<bool()>& known) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 120000) {
    if (known()) return double(t.elapsed()) / 1000.0;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  auto backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
  backend->setRecordingEnabled(false);
  AudioEngine::instance().setBackend(backend);

  struct File {
    const char* name;
    QString path;
  };
  std::printf("making the files...\n");
  const File files[] = {{"clean 60 min", tmp.filePath("clean.mp3")},
                        {"60 min, 16 KB repeated header in the middle", tmp.filePath("middle.mp3")},
                        {"20 s, 300 KB repeated header in front", tmp.filePath("front.mp3")}};
  test::writeLongMp3(files[0].path, 3600);
  test::writeLongMp3(files[1].path, 3600, 16 * 1024);
  test::writeLongMp3(files[2].path, 20, 300 * 1024, true);

  for (const File& f : files) {
    const double exact = AudioDecoder::open(f.path)->duration();
    std::printf("\n%s (%.1f MB), exact length %.3f s\n", f.name,
                double(QFileInfo(f.path).size()) / 1e6, exact);

    MediaPlayer deck;
    deck.setOutputDevice(QStringLiteral("Main"));
    const Cost load = measure([&] { deck.setFileName(QString()); },
                              [&] { deck.setFileName(f.path); });
    const double shown = deck.Duration();
    QString known = QStringLiteral("at the load");
    if (!deck.DurationKnown()) {
      const double after = secondsUntil([&] { return deck.DurationKnown(); });
      known = after < 0 ? QStringLiteral("not within 120 s")
                        : QStringLiteral("%1 s after the load").arg(after, 0, 'f', 2);
    }
    std::printf("  deck load:           thread %7.3f s, wall %7.3f s; shows %.3f s, exact %s\n",
                load.cpu, load.wall, shown, qPrintable(known));

    cDshow pfl;
    pfl.setOutPutDevice(QStringLiteral("PFL"));
    const Cost pflLoad = measure([&] { pfl.GraphStop(); },
                                 [&] {
                                   pfl.setGraphFile(f.path);
                                   pfl.GraphPlay();
                                 });
    pfl.GraphStop();
    std::printf("  PFL load and start:  thread %7.3f s, wall %7.3f s; shows %.3f s\n", pflLoad.cpu,
                pflLoad.wall, pfl.GraphDuration());
  }

  AudioEngine::instance().setBackend(nullptr);
  return 0;
}
