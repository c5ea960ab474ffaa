// The audio engine against plain libmpg123, measured in the same run:
//  1. the engine rendering two decks (rate 1.0 and 1.08, a cross-fade running in 2 ms steps) and
//     the PFL player on a second device, through the virtual backend as fast as it can go;
//  2. libmpg123 decoding the same three files alone;
//  3. the exact length of 200 MP3 files (open, scan, length);
//  4. the open of files that are refused (noise, sound data without its WAV header), and of a
//     track with damage in its middle.

#include <mpg123.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "AudioFixtures.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/VirtualBackend.h"

using namespace tarvo;

namespace {

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double decodeWithMpg123(const QString& path, int64_t& frames) {
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  mpg123_param(mh, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
  mpg123_format_none(mh);
  mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
  mpg123_open(mh, QFile::encodeName(path).constData());
  std::vector<float> buf(2 * 4096);
  frames = 0;
  double sum = 0;
  for (;;) {
    size_t done = 0;
    const int rc =
        mpg123_read(mh, reinterpret_cast<unsigned char*>(buf.data()), buf.size() * 4, &done);
    frames += int64_t(done / 8);
    if (done) sum += buf[0];
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  mpg123_init();
  QTemporaryDir tmp;
  const int rate = 44100;
  const int seconds = 60;
  const int64_t frames = int64_t(seconds) * rate;

  std::printf("making three %d s MP3 files (128 kbit/s stereo)...\n", seconds);
  const QString deck1 = tmp.filePath("deck1.mp3"), deck2 = tmp.filePath("deck2.mp3"),
                pflFile = tmp.filePath("pfl.mp3");
  test::writeMp3(deck1, test::musicLike(frames, rate, 1), 2, rate);
  test::writeMp3(deck2, test::musicLike(frames, rate, 2), 2, rate);
  test::writeMp3(pflFile, test::musicLike(frames, rate, 3), 2, rate);

  // ---- 1. the engine ----
  auto backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, rate, 512);
  backend->setRecordingEnabled(false);
  AudioEngine::instance().setBackend(backend);
  MediaPlayer d1, d2, pfl;
  d1.setOutputDevice("Main");
  d2.setOutputDevice("Main");
  pfl.setOutputDevice("PFL");
  d1.setFileName(deck1);
  d2.setFileName(deck2);
  pfl.setFileName(pflFile);
  d2.setRate(1.08);
  pfl.setVolume(-1000);
  pfl.setBalance(-3000);
  d1.Play();
  d2.Play();
  pfl.Play();

  const int step = 88;  // 2 ms
  int64_t rendered = 0;
  long fade = 0;
  int dir = -1;
  const double w0 = wallSeconds(), c0 = cpuSeconds();
  while (d1.PlayState() == 2 || d2.PlayState() == 2 || pfl.PlayState() == 2) {
    // The cross-fade: one deck down while the other comes up, back and forth, 2 ms per step.
    fade += dir * 100;
    if (fade <= -4000 || fade >= 0) dir = -dir;
    d1.setVolume(fade);
    d2.setVolume(-4000 - fade);
    backend->advance(step);
    rendered += step;
  }
  const double engineWall = wallSeconds() - w0, engineCpu = cpuSeconds() - c0;
  const double consoleSeconds = double(rendered) / rate;

  // ---- 2. libmpg123 alone on the same files ----
  const double m0 = wallSeconds(), mc0 = cpuSeconds();
  int64_t decoded = 0;
  double sink = 0;
  for (const QString& f : {deck1, deck2, pflFile}) {
    int64_t n = 0;
    sink += decodeWithMpg123(f, n);
    decoded += n;
  }
  const double mpgWall = wallSeconds() - m0, mpgCpu = cpuSeconds() - mc0;

  std::printf("\nengine: 2 decks (rate 1.0 and 1.08, fade in 2 ms steps) + PFL on a 2nd device\n");
  std::printf("  rendered %.1f s of console time in %.3f s wall, %.3f s CPU\n", consoleSeconds,
              engineWall, engineCpu);
  std::printf("  real-time factor: %.1f x (wall), %.1f x (CPU)\n", consoleSeconds / engineWall,
              consoleSeconds / engineCpu);
  std::printf(
      "libmpg123 alone: decoded the same 3 files (%.1f s of sound) in %.3f s wall, %.3f s CPU\n",
      double(decoded) / rate, mpgWall, mpgCpu);
  std::printf(
      "  real-time factor for the same %d s of three streams: %.1f x (wall), %.1f x (CPU)\n",
      seconds, seconds / mpgWall, seconds / mpgCpu);
  std::printf("ratio engine / libmpg123 alone: %.2f (wall), %.2f (CPU)\n",
              (consoleSeconds / engineWall) / (seconds / mpgWall),
              (consoleSeconds / engineCpu) / (seconds / mpgCpu));
  volatile double keep = sink;  // the decoded sound is used, so the decoding is not optimised out
  (void)keep;

  // ---- 3. exact length of 200 MP3 files ----
  const int trackSeconds = 210;
  std::printf("\nmaking a %d s MP3 and 200 links to it...\n", trackSeconds);
  const QString track = tmp.filePath("track.mp3");
  test::writeMp3(track, test::musicLike(int64_t(trackSeconds) * rate, rate, 4), 2, rate);
  QDir(tmp.path()).mkdir("lib");
  QStringList files;
  for (int i = 0; i < 200; ++i) {
    const QString f =
        tmp.filePath(QStringLiteral("lib/track%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
    if (::link(QFile::encodeName(track).constData(), QFile::encodeName(f).constData()) != 0)
      QFile::copy(track, f);
    files << f;
  }
  const double l0 = wallSeconds();
  double total = 0;
  for (const QString& f : files) total += AudioDecoder::open(f)->duration();
  const double lengthWall = wallSeconds() - l0;
  std::printf("exact length of 200 MP3 files of %d s: %.3f s (%.2f ms per file), sum %.3f s\n",
              trackSeconds, lengthWall, lengthWall * 1000.0 / 200, total);

  // ---- 4. files that are not MPEG audio, and a damaged one ----
  // Noise, and sound data without its WAV header (in which frame headers turn up by chance), are
  // refused; a track with 64 KB of noise in its middle is measured to its end.
  auto writeBytes = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  };
  QByteArray noise(5 * 1024 * 1024, '\0');
  uint32_t seed = 12345;
  for (char& b : noise) b = char((seed = seed * 1664525u + 1013904223u) >> 24);
  writeBytes(tmp.filePath("noise.mp3"), noise);
  {
    std::vector<int16_t> pcm = test::sineTone(int64_t(60) * rate, 2, rate, 660.0);
    for (int16_t& v : pcm)
      v = int16_t(std::clamp(int(v) + int((seed = seed * 1664525u + 1013904223u) >> 30) - 1, -32768,
                             32767));
    writeBytes(tmp.filePath("pcm.mp3"),
               QByteArray(reinterpret_cast<const char*>(pcm.data()), int(pcm.size() * 2)));
  }
  {
    QFile f(track);
    const QByteArray whole = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    writeBytes(tmp.filePath("damaged.mp3"),
               whole.left(whole.size() / 2) + noise.left(64 * 1024) + whole.mid(whole.size() / 2));
  }
  std::printf("\n");
  for (const char* name : {"noise.mp3", "pcm.mp3", "damaged.mp3"}) {
    const QString path = tmp.filePath(name);
    const int runs = 20;
    double seconds = 0.0;
    QString outcome;
    const double t0 = wallSeconds();
    for (int i = 0; i < runs; ++i) {
      try {
        seconds = AudioDecoder::open(path)->duration();
        outcome = QStringLiteral("%1 s").arg(seconds, 0, 'f', 3);
      } catch (const std::exception&) {
        outcome = QStringLiteral("refused");
      }
    }
    const double wall = wallSeconds() - t0;
    std::printf("open %-12s (%5.2f MB): %s, %.2f ms per open\n", name,
                double(QFileInfo(path).size()) / 1e6, qPrintable(outcome), wall * 1000.0 / runs);
  }

  AudioEngine::instance().setBackend(nullptr);
  return 0;
}
