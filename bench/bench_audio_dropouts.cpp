// Two decks on a busy machine, through SDL2 on the private PulseAudio server of scripts/test
// (XDG_RUNTIME_DIR=<private folder> scripts/sound-server; when no server with the sink "main"
// answers, the benchmark starts one of its own with the sinks "Main" and "PFL"):
//  1. two MP3 decks play together on "Main" for --seconds (60) while --busy (one per core) busy
//     loops run; the monitor of "Main" is recorded and every run of digital silence inside the
//     played stretch is counted as a drop-out; the sink input's latency (stream buffer plus
//     sink) is sampled from the server meanwhile. The peer, paplay asked for the same latency,
//     plays on "PFL" at the same time and is counted the same way;
//  2. the decks stopped, the cost of an idle console: CPU and wake-ups per second of this
//     process over 10 s;
//  3. how long a start takes to reach the device's first rendered frame.
//
// Options: --seconds N, --busy N, --period FRAMES, --no-raise (render threads keep the
// scheduling they are created with).

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/SdlBackend.h"
#include "platform/audio/ThreadPriority.h"
#include "platform/mixer/PrivateSoundServer.h"
#include "platform/process/Process.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Voluntary context switches of every thread of this process: each is a sleep ended by a
// wake-up.
long long wakeups() {
  long long total = 0;
  for (const QString& tid :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:")) total += line.mid(24).trimmed().toLongLong();
  }
  return total;
}

struct Dropouts {
  int count = 0;
  double silentMs = 0.0;
  double playedSeconds = 0.0;
};

// Runs of at least 8 frames of exact zero on both channels between the first and the last
// sounding frame of an s16 stereo recording.
Dropouts countDropouts(const QByteArray& raw, int rate) {
  const auto* s = reinterpret_cast<const int16_t*>(raw.constData());
  const qsizetype frames = raw.size() / 4;
  auto silent = [&](qsizetype i) { return s[2 * i] == 0 && s[2 * i + 1] == 0; };
  qsizetype first = 0, last = frames - 1;
  while (first < frames && silent(first)) ++first;
  while (last > first && silent(last)) --last;
  Dropouts d;
  d.playedSeconds = double(std::max<qsizetype>(0, last - first)) / rate;
  qsizetype run = 0;
  for (qsizetype i = first; i <= last; ++i) {
    if (silent(i)) {
      ++run;
      continue;
    }
    if (run >= 8) {
      ++d.count;
      d.silentMs += 1000.0 * double(run) / rate;
    }
    run = 0;
  }
  return d;
}

// The latency the server reports for the program's sink input (stream buffer + sink), in ms;
// -1 when it is not there.
double sinkInputLatencyMs(const QString& server) {
  const QString out = test::pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, server);
  static const QRegularExpression buffer(QStringLiteral("Buffer Latency: (\\d+) usec"));
  static const QRegularExpression sink(QStringLiteral("Sink Latency: (\\d+) usec"));
  for (const QString& block : out.split(QStringLiteral("Sink Input #"))) {
    if (!block.contains(QStringLiteral("application.name = \"TARVO 2007\""))) continue;
    const auto b = buffer.match(block), k = sink.match(block);
    if (b.hasMatch() && k.hasMatch())
      return (b.captured(1).toDouble() + k.captured(1).toDouble()) / 1000.0;
  }
  return -1.0;
}

// Records the monitor of a sink as s16 stereo.
void record(QProcess& p, const QProcessEnvironment& env, const QString& sink, int rate) {
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("parec"),
          {QStringLiteral("-d"), sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
           QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
           QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=100")});
  p.waitForStarted(5000);
}

QByteArray finish(QProcess& p, QByteArray raw) {
  raw += p.readAllStandardOutput();
  p.terminate();
  p.waitForFinished(3000);
  return raw + p.readAllStandardOutput();
}

int intOption(const QStringList& args, const QString& name, int fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int playSeconds = intOption(args, QStringLiteral("--seconds"), 60);
  const int busy =
      intOption(args, QStringLiteral("--busy"), int(std::thread::hardware_concurrency()));
  const int period = intOption(args, QStringLiteral("--period"), kDefaultPeriodFrames);
  if (args.contains(QStringLiteral("--no-raise"))) setRenderThreadRaiseEnabled(false);

  if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
    std::printf("skipped: pulseaudio and parec are needed\n");
    return 0;
  }
  QString address;  // empty: the server of the environment
  std::unique_ptr<test::PrivateSoundServer> own;
  if (!test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
           .contains(QStringLiteral("\tmain\t"))) {
    own = std::make_unique<test::PrivateSoundServer>(
        std::vector<std::pair<QString, QString>>{{QStringLiteral("main"), QStringLiteral("Main")},
                                                 {QStringLiteral("pfl"), QStringLiteral("PFL")}});
    if (!own->started()) {
      std::printf("skipped: no sound server with the sink \"main\", and none could be started\n");
      return 0;
    }
    address = own->address();
    qputenv("PULSE_SERVER", address.toUtf8());
  }
  qputenv("SDL_AUDIODRIVER", "pulseaudio");
  AudioEngine::instance().setPeriodFrames(period);

  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.mp3")),
                b = dir.filePath(QStringLiteral("b.mp3"));
  const int64_t frames = int64_t(playSeconds + 5) * 44100;
  test::writeMp3(a, test::musicLike(frames, 44100, 1, 220.0), 2, 44100);
  test::writeMp3(b, test::musicLike(frames, 44100, 2, 330.0), 2, 44100);

  MediaPlayer deck1, deck2;
  deck1.setOutputDevice(QStringLiteral("Main"));
  deck2.setOutputDevice(QStringLiteral("Main"));
  deck1.setFileName(a);
  deck2.setFileName(b);
  const auto device = AudioEngine::instance().openOutput(QStringLiteral("Main"));
  if (!device || device->name() != QStringLiteral("Main")) {
    std::printf("skipped: the device \"Main\" did not open\n");
    return 0;
  }
  const int rate = device->sampleRate();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!address.isEmpty()) env.insert(QStringLiteral("PULSE_SERVER"), address);
  QProcess rec, peerRec, peer;
  record(rec, env, QStringLiteral("main"), rate);
  // The peer: a plain player on the other sink, asked for the same latency as our period.
  const QString peerWav = dir.filePath(QStringLiteral("peer.wav"));
  test::writeWav(peerWav, test::musicLike(frames, 44100, 3, 262.0), 2, 44100);
  const int peerLatencyMs = int(std::lround(1000.0 * device->periodFrames() / rate));
  record(peerRec, env, QStringLiteral("pfl"), 44100);
  test::pumpEvents(500);

  std::vector<std::unique_ptr<ChildProcess>> loops;
  for (int i = 0; i < busy; ++i) {
    auto p = std::make_unique<ChildProcess>();
    ProcessOptions o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-c"), QStringLiteral("while :; do :; done")};
    o.stdoutMode = o.stderrMode = ProcessStream::Discard;
    if (p->start(o)) loops.push_back(std::move(p));
  }

  // 1. Two decks on a busy machine.
  peer.setProcessEnvironment(env);
  peer.start(QStringLiteral("paplay"),
             {QStringLiteral("-d"), QStringLiteral("pfl"),
              QStringLiteral("--latency-msec=%1").arg(peerLatencyMs), peerWav});
  deck1.Play();
  deck2.Play();
  QByteArray raw, peerRaw;
  std::vector<double> latencies;
  const auto until = Clock::now() + std::chrono::seconds(playSeconds);
  auto nextSample = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < until) {
    test::pumpEvents(100);
    raw += rec.readAllStandardOutput();
    peerRaw += peerRec.readAllStandardOutput();
    if (Clock::now() >= nextSample) {
      nextSample += std::chrono::seconds(5);
      if (const double ms = sinkInputLatencyMs(address); ms >= 0) latencies.push_back(ms);
    }
  }
  deck1.Stop();
  deck2.Stop();
  peer.terminate();
  peer.waitForFinished(3000);
  double loadAverage = 0.0;
  getloadavg(&loadAverage, 1);
  for (auto& p : loops) p->terminate();
  loops.clear();
  test::pumpEvents(800);
  raw = finish(rec, raw);
  peerRaw = finish(peerRec, peerRaw);

  const Dropouts d = countDropouts(raw, rate);
  const Dropouts peerD = countDropouts(peerRaw, 44100);
  std::sort(latencies.begin(), latencies.end());
  const auto priority = device->renderPriority();
  std::printf("sound server: %s\n", own ? "started by the benchmark (no shared memory)"
                                        : "the private server of the environment");
  std::printf("device \"Main\": %d Hz, period %d frames (%.1f ms), render thread %s\n", rate,
              device->periodFrames(), 1000.0 * device->periodFrames() / rate,
              priority ? qPrintable(priority->describe()) : "unknown");
  std::printf("two decks for %d s with %d busy loops (load average %.1f on %u cores)\n",
              playSeconds, busy, loadAverage, std::thread::hardware_concurrency());
  std::printf("  recorded %.1f s of sound: %d drop-outs, %.1f ms of silence\n", d.playedSeconds,
              d.count, d.silentMs);
  std::printf(
      "  peer, paplay asked for %d ms on \"PFL\" meanwhile: %.1f s of sound, %d drop-outs, "
      "%.1f ms of silence\n",
      peerLatencyMs, peerD.playedSeconds, peerD.count, peerD.silentMs);
  if (!latencies.empty())
    std::printf("  output latency (stream buffer + sink): median %.1f ms, max %.1f ms\n",
                latencies[latencies.size() / 2], latencies.back());

  // 2. The idle console after a set.
  const double cpu0 = cpuSeconds();
  const long long wake0 = wakeups();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double wall = seconds(Clock::now() - t0);
  std::printf("idle after playing (two decks loaded and stopped): CPU %.2f %%, %.0f wake-ups/s\n",
              100.0 * (cpuSeconds() - cpu0) / wall, double(wakeups() - wake0) / wall);

  // 3. Start to the first rendered frame, from idle.
  std::vector<double> starts;
  for (int i = 0; i < 10; ++i) {
    deck1.setCurrentPosition(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int64_t before = device->bus().framesRendered();
    const auto s = Clock::now();
    deck1.Play();
    while (device->bus().framesRendered() == before && Clock::now() - s < std::chrono::seconds(2))
      std::this_thread::yield();
    starts.push_back(1000.0 * seconds(Clock::now() - s));
    deck1.Stop();
  }
  std::sort(starts.begin(), starts.end());
  std::printf("start to the first rendered period: median %.2f ms, max %.2f ms (period %.1f ms)\n",
              starts[starts.size() / 2], starts.back(), 1000.0 * device->periodFrames() / rate);
  return 0;
}
