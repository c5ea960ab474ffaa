// The pop quiz's snippet chain on the real audio path: a chain of five snippets of generated MP3
// tracks, started by a click on the run button and played through the sound server's default
// device with the quiz's own waits, the files read cold (dropped from the page cache first).
// Prints what the quiz master meets:
// - the window: the longest time its event loop went without a turn (a 5 ms timer's largest
//   gap), and every stall of 100 ms or more with what the quiz was doing then;
// - every snippet: when its sound started, counted from the click (the first) or from the end of
//   the snippet before (the others), beside the gap the quiz itself puts there (the mixer sound
//   and the fades);
// - the steps of a snippet's start timed alone: opening a track (cold and warm) and a player's
//   first start on the device;
// - the processor time the whole program took while the chain played (user and system time of
//   the process, every thread: the window's and the audio engine's), beside the chain's length.
// Runs on the private sound server of scripts/bench (or the environment's).
//
// Usage: bench_quiz_snippets [track minutes (4)] [busy loops (0)]

#include <fcntl.h>
#include <lame/lame.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AudioFixtures.h"
#include "app/globals.h"
#include "library/TrackTable.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"
#include "quiz/QuizFolders.h"
#include "quiz/frmPopQuiz.h"

using namespace tarvo;

namespace {

// A CBR MP3 of `minutes` minutes without a VBR header (its exact length takes a scan of every
// frame, as for most files a DJ brings): ten seconds of music-like sound encoded once and
// repeated.
void writeLongMp3(const QString& path, int minutes, unsigned seed) {
  const int rate = 44100;
  const std::vector<int16_t> pcm = test::musicLike(int64_t(rate) * 10, rate, seed);
  lame_t gf = lame_init();
  lame_set_in_samplerate(gf, rate);
  lame_set_num_channels(gf, 2);
  lame_set_brate(gf, 192);
  lame_set_quality(gf, 7);
  lame_set_bWriteVbrTag(gf, 0);
  lame_set_disable_reservoir(gf, 1);
  lame_set_write_id3tag_automatic(gf, 0);
  lame_init_params(gf);
  std::vector<unsigned char> out(pcm.size() * 2 + 7200);
  const int n = lame_encode_buffer_interleaved(gf, const_cast<short*>(pcm.data()),
                                               int(pcm.size() / 2), out.data(), int(out.size()));
  const int tail = lame_encode_flush(gf, out.data() + n, int(out.size()) - n);
  lame_close(gf);
  const QByteArray piece(reinterpret_cast<const char*>(out.data()), n + tail);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) std::exit(1);
  for (int i = 0; i < minutes * 6; ++i) f.write(piece);
}

// Drops a file from the page cache, so the next read comes from the disk.
void dropFromCache(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

double msOf(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// The processor time of the process so far (user and system, every thread), in milliseconds.
double cpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The quiz's own waits, with a look at the players after each.
class WatchedWaits : public QuizWaits {
 public:
  std::function<void()> look;
  bool waitAtLeast(int ms) override {
    const bool going = QuizWaits::waitAtLeast(ms);
    if (look) look();
    return going;
  }
  bool playRound() override {
    const bool going = QuizWaits::playRound();
    if (look) look();
    return going;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const int busy = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;

  // The library: six tracks in one genre, and the mixer sound.
  QDir().mkpath(App::Path() + QStringLiteral("/music"));
  QDir().mkpath(QuizMixersFolder());
  QDir().mkpath(QuizIntrosFolder());
  const QString mixer = QuizMixersFolder() + QStringLiteral("/Whoosh.wav");
  test::writeToneWav(mixer, 22050, 2, 44100, 660);  // half a second
  clearLibraryTables();
  gCategoryNames = {QString(), QStringLiteral("~ALL CATEGORIES"), QStringLiteral("Pop")};
  const int tracks = 6;
  growTrackTable(tracks);
  for (int id = 1; id <= tracks; ++id) {
    const QString name = QStringLiteral("Artist %1 - Song %1").arg(id);
    const QString path = App::Path() + QStringLiteral("/music/") + name + QStringLiteral(".mp3");
    writeLongMp3(path, minutes, unsigned(id));
    gTrackName[id] = name;
    gTrackPath[id] = path;
    gTrackCategories[id] = QStringLiteral("~ALL CATEGORIES,Pop");
    gTrackArtists[id] = QStringLiteral("~ALL ARTISTS,Artist %1").arg(id);
    gTrackAlbums[id] = QStringLiteral("~ALL ALBUMS");
    gTrackDate[id] = QStringLiteral("1999-Jan");
    gTrackHiPos[id] = QStringLiteral("3");
    gTrackDuration[id] = minutes * 60;
  }
  std::printf("tracks: %d MP3 files of %d minutes (192 kbit/s CBR, no VBR header), %.1f MB each\n",
              tracks, minutes, double(QFile(gTrackPath[1]).size()) / 1e6);

  // The steps of a snippet's start, alone.
  {
    QElapsedTimer clock;
    dropFromCache(gTrackPath[1]);
    clock.start();
    auto cold = AudioDecoder::open(gTrackPath[1]);
    const double coldMs = msOf(clock);
    clock.start();
    auto warm = AudioDecoder::open(gTrackPath[1]);
    const double warmMs = msOf(clock);
    std::printf("opening a track: cold %.1f ms, warm %.1f ms\n", coldMs, warmMs);
    MediaPlayer player;
    player.setFileName(mixer);
    clock.start();
    player.Play();
    std::printf("a player's first start on the device: %.1f ms\n", msOf(clock));
    player.Stop();
  }

  std::vector<std::unique_ptr<QProcess>> loops;
  for (int i = 0; i < busy; ++i) {
    loops.push_back(std::make_unique<QProcess>());
    loops.back()->start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
  }
  if (busy) std::printf("busy loops: %d\n", busy);

  frmPopQuiz& q = form<frmPopQuiz>();
  auto owned = std::make_unique<WatchedWaits>();
  WatchedWaits& waits = *owned;
  q.waits = std::move(owned);
  q.random = std::make_unique<ClockSeededRandom>(7u);
  q.Command1_Click(1);  // every genre
  for (int i = 0; i < q.Combo1->ListCount(); ++i)
    if (q.Combo1->List(i) == QStringLiteral("Whoosh.wav")) q.Combo1->setListIndex(i);
  q.UpDown1->setValue(5);  // five snippets to the chain
  q.List3->setListIndex(0);
  q.Command3_Click(0);  // a chain element
  q.Command4_Click();   // format
  q.show();
  for (int id = 1; id <= tracks; ++id) dropFromCache(gTrackPath[id]);

  // The window's turns, and what the quiz was doing at each stall.
  QElapsedTimer clock;
  clock.start();
  double lastTurn = 0, longest = 0;
  struct Stall {
    double at, ms;
    QString doing;
  };
  std::vector<Stall> stalls;
  QTimer turns;
  turns.setTimerType(Qt::PreciseTimer);
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const double now = msOf(clock);
    const double gap = now - lastTurn;
    longest = std::max(longest, gap);
    if (gap >= 100) stalls.push_back({lastTurn, gap, q.Label13->Caption()});
    lastTurn = now;
  });

  // Each snippet's sound start (its player moving past the span's start) and end (the mixer
  // starting after its fade-out).
  std::vector<double> starts, ends;
  waits.look = [&] {
    const bool mix = q.MediaPlayer1->PlayState() == MediaPlayer::mpPlaying;
    const bool snippet = !mix && q.MediaPlayer2->PlayState() == MediaPlayer::mpPlaying &&
                         q.MediaPlayer2->CurrentPosition() > q.SnippetStart + 0.005;
    // The strip names the snippet playing ("Playing Snippet k") from its start to its end.
    const bool next =
        q.Label22->Caption() == QStringLiteral("Playing Snippet %1").arg(int(starts.size()) + 1);
    if (snippet && next && starts.size() == ends.size()) starts.push_back(msOf(clock));
    if (mix && ends.size() < starts.size()) ends.push_back(msOf(clock));
  };

  turns.start(5);
  lastTurn = msOf(clock);
  const double clicked = msOf(clock);
  const double cpuBefore = cpuMs();
  q.Command5->Click();
  const double cpuChain = cpuMs() - cpuBefore;
  const double done = msOf(clock);
  turns.stop();
  for (auto& l : loops) l->kill();
  for (auto& l : loops) l->waitForFinished();

  const double mixerMs = q.MediaPlayer1->Duration() * 1000;
  std::printf("\nchain of %zu snippets of %s s, mixer %.0f ms; run %.1f s\n", starts.size(),
              qPrintable(q.Label6->Caption()), mixerMs, (done - clicked) / 1000);
  for (size_t k = 0; k < starts.size(); ++k) {
    if (k == 0) {
      std::printf("  snippet 1 sounds %.0f ms after the click\n", starts[0] - clicked);
    } else if (k - 1 < ends.size()) {
      const double gap = starts[k] - ends[k - 1];
      std::printf(
          "  snippet %zu sounds %.0f ms after the end of the one before (mixer %.0f ms, "
          "%.0f ms beyond it)\n",
          k + 1, gap, mixerMs, gap - mixerMs);
    }
  }
  std::printf(
      "processor time during the chain: %.0f ms (user + system) in %.1f s, %.0f%% of one core\n",
      cpuChain, (done - clicked) / 1000, 100 * cpuChain / (done - clicked));
  std::printf("window: longest turn of its event loop %.1f ms; stalls of 100 ms or more: %zu\n",
              longest, stalls.size());
  for (const Stall& s : stalls)
    std::printf("  at %.2f s: %.0f ms (%s)\n", (s.at - clicked) / 1000, s.ms, qPrintable(s.doing));
  unload(q);
  flushDeferredDeletes();
  return 0;
}
