// The audio path on a busy machine and at rest, through SDL2 on the private PulseAudio server of
// scripts/test (XDG_RUNTIME_DIR=<private folder> scripts/sound-server; when no server with the sink
// "main" answers, the benchmark starts one of its own with the sinks "Main" and "PFL"). Three
// modes:
//
// The engine alone (default):
//  1. two MP3 decks play together on "Main" for --seconds (60) while --busy (one per core) busy
//     loops run; the monitor of "Main" is recorded and every run of digital silence inside the
//     played stretch is counted as a drop-out; the sink input's latency (stream buffer plus
//     sink) is sampled from the server meanwhile. The peer, paplay asked for the same latency,
//     plays on "PFL" at the same time and is counted the same way;
//  2. the decks stopped, the cost of an idle console: CPU and wake-ups per second of this
//     process over 10 s;
//  3. how long a start takes to reach the device's first rendered frame.
//
// --program: the real console, made by the program's composition root and shown offscreen, with
// its display, scope and fade ticks running on a real event loop: automatic play of a generated
// queue of 12 tracks with its default transitions for --seconds, with --busy busy loops, the
// monitor of "Main" recorded beside the same paplay peer on "PFL"; prints the runs of digital
// silence of 2 ms or more, the longest, the output latency and the program's CPU.
//
// --program-cpu: the real console's cost: idle for --idle (30) seconds with nothing loaded, then
// one deck playing an MP3 for --play (30) seconds, then mpg123 (-o pulse) playing the same file
// for as long; CPU and wake-ups per second of each from /proc, and the threads that cost most.
//
// --loads: the sound on air while the other deck loads, on a machine whose processors are shared:
// deck 1 plays an MP3 on "Main" while deck 2 (routed to "Main", stopped) loads, one after the
// other, a clean 4-minute MP3, a 60-minute one damaged in its middle (a run of one frame header,
// cut out, so its length is measured aside) and a clean 60-minute one, --rounds (20) times, as the
// console loads a deck (the file opened on the user-interface thread, then handed to the player),
// with the event loop running a second after each load. The program, the sound server, the
// recordings and --busy (4) busy loops share the processors --cpus ("0,1"). Beside it two plain
// clients play on sinks of their own: paplay asked for the program's own output latency and
// paplay asked for 200 ms. Prints each one's runs of digital silence of 2 ms or more, how many of
// the program's began during a load, how its render thread kept time, the program's output
// latency, and how long a change of volume (the talk-over's duck) takes to be heard.
//
// Options: --seconds N, --busy N, --period FRAMES, --no-raise (render threads keep the
// scheduling they are created with), --play N, --idle N, --no-capture (no recording input),
// --rounds N and --cpus LIST (--loads).

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "ProgramBench.h"
#include "CompositionRoot.h"
#include "app/DeclairStart.h"
#include "app/DjNewInst.h"
#include "app/EndProgram.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/SdlBackend.h"
#include "platform/audio/ThreadPriority.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/mixer/PrivateSoundServer.h"
#include "platform/process/Process.h"

using namespace tarvo;
using namespace tarvo::bench;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// One thread (or process) read from /proc: its name, CPU seconds and voluntary context switches
// (each is a sleep ended by a wake-up).
struct TaskSample {
  QString name;
  double cpu = 0.0;
  long long wakeups = 0;
};

TaskSample readTask(const QString& dir) {
  TaskSample t;
  QFile comm(dir + QStringLiteral("/comm"));
  if (comm.open(QIODevice::ReadOnly)) t.name = QString::fromUtf8(comm.readAll()).trimmed();
  QFile stat(dir + QStringLiteral("/stat"));
  if (stat.open(QIODevice::ReadOnly)) {
    const QByteArray line = stat.readAll();
    // Fields after the command (which may hold spaces): state is field 3, utime 14, stime 15.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() > 12)
      t.cpu = double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
  }
  QFile status(dir + QStringLiteral("/status"));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:"))
        t.wakeups = line.mid(24).trimmed().toLongLong();
  return t;
}

// Every thread of a process ("self" or a process id), by thread id.
std::map<QString, TaskSample> readThreads(const QString& pid) {
  std::map<QString, TaskSample> out;
  const QString base = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    out[tid] = readTask(base + QLatin1Char('/') + tid);
  return out;
}

// CPU seconds and wake-ups of a process: the whole process's CPU (threads that ended included)
// and the wake-ups of its threads.
TaskSample readProcess(const QString& pid) {
  TaskSample p = readTask(QStringLiteral("/proc/%1").arg(pid));
  p.wakeups = 0;
  for (const auto& [tid, t] : readThreads(pid)) p.wakeups += t.wakeups;
  return p;
}

long long wakeups() { return readProcess(QStringLiteral("self")).wakeups; }

// The cost of a process over a stretch: CPU in % of one core and wake-ups per second, and the
// threads that cost most.
struct Cost {
  double cpuPercent = 0.0;
  double wakeupsPerSecond = 0.0;
  QStringList topThreads;
};

class CostMeter {
 public:
  explicit CostMeter(QString pid) : pid_(std::move(pid)) { restart(); }
  void restart() {
    start_ = Clock::now();
    process_ = readProcess(pid_);
    threads_ = readThreads(pid_);
  }
  Cost cost() const {
    const double wall = seconds(Clock::now() - start_);
    const TaskSample now = readProcess(pid_);
    Cost c;
    c.cpuPercent = 100.0 * (now.cpu - process_.cpu) / wall;
    c.wakeupsPerSecond = double(now.wakeups - process_.wakeups) / wall;
    // Threads by name (the decoders share one name), their CPU and wake-ups over the stretch.
    std::map<QString, std::pair<double, long long>> byName;
    for (const auto& [tid, t] : readThreads(pid_)) {
      const auto before = threads_.find(tid);
      const double cpu = t.cpu - (before != threads_.end() ? before->second.cpu : 0.0);
      const long long w = t.wakeups - (before != threads_.end() ? before->second.wakeups : 0);
      auto& slot = byName[t.name];
      slot.first += cpu;
      slot.second += w;
    }
    std::vector<std::pair<QString, std::pair<double, long long>>> sorted(byName.begin(),
                                                                         byName.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
    for (size_t i = 0; i < sorted.size() && i < 6; ++i) {
      if (sorted[i].second.second == 0 && sorted[i].second.first == 0.0) break;
      c.topThreads << QStringLiteral("%1 %2 %/%3/s")
                          .arg(sorted[i].first)
                          .arg(100.0 * sorted[i].second.first / wall, 0, 'f', 2)
                          .arg(double(sorted[i].second.second) / wall, 0, 'f', 0);
    }
    return c;
  }

 private:
  QString pid_;
  Clock::time_point start_;
  TaskSample process_;
  std::map<QString, TaskSample> threads_;
};

// How the render thread of a device kept time (MixBus::RenderStats).
void printRenderStats(const OutputDevice& device) {
  const MixBus::RenderStats s = const_cast<OutputDevice&>(device).bus().renderStats();
  std::printf(
      "  render thread: %lld periods, %lld began late (the longest wait %.1f ms), the longest "
      "render %.2f ms, %lld with a source out of decoded sound\n",
      (long long)s.renders, (long long)s.lateRenders, s.longestGapUs / 1000.0,
      s.longestRenderUs / 1000.0, (long long)s.starvedRenders);
}

void printCost(const char* what, const Cost& c) {
  std::printf("  %-34s CPU %5.2f %%, %5.0f wake-ups/s   [%s]\n", what, c.cpuPercent,
              c.wakeupsPerSecond, qPrintable(c.topThreads.join(QStringLiteral("; "))));
}

// over the last 100 ms, in seconds from the start of the watch.
class LateWatch {
 public:
  explicit LateWatch(std::shared_ptr<OutputDevice> device) : device_(std::move(device)) {
    if (!device_) return;
    thread_ = std::thread([this] { run(); });
  }
  ~LateWatch() { stop(); }
  void stop() {
    if (!thread_.joinable()) return;
    quit_.store(true);
    thread_.join();
  }
  const QStringList& notes() const { return notes_; }

 private:
  static double mainThreadCpu() {
    // The main thread's id is the process id.
    QFile t(QStringLiteral("/proc/self/task/%1/stat").arg(::getpid()));
    if (!t.open(QIODevice::ReadOnly)) return 0.0;
    const QByteArray line = t.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12
               ? double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK))
               : 0.0;
  }
  void run() {
    const auto start = Clock::now();
    int64_t late = device_->bus().renderStats().lateRenders;
    int64_t starved = device_->bus().renderStats().starvedRenders;
    std::vector<double> cpu;  // the main thread's CPU at each look, one look per 20 ms
    while (!quit_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      cpu.push_back(mainThreadCpu());
      const MixBus::RenderStats s = device_->bus().renderStats();
      if (s.starvedRenders != starved) {
        starved = s.starvedRenders;
        notes_ << QStringLiteral("%1 s: a source ran dry")
                      .arg(seconds(Clock::now() - start), 0, 'f', 2);
      }
      if (s.lateRenders != late) {
        late = s.lateRenders;
        const double ui = cpu.size() > 5 ? cpu.back() - cpu[cpu.size() - 6] : 0.0;
        notes_ << QStringLiteral("%1 s (UI thread %2 ms of CPU in the 100 ms before)")
                      .arg(seconds(Clock::now() - start), 0, 'f', 2)
                      .arg(1000.0 * ui, 0, 'f', 0);
      }
    }
  }
  std::shared_ptr<OutputDevice> device_;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  QStringList notes_;
};

// The SDL backend without its recording input (--no-capture): the console's scope then has no
// input, as on a machine without one.
class WithoutCapture final : public AudioBackend {
 public:
  explicit WithoutCapture(int periodFrames) : sdl_(std::make_shared<SdlBackend>(periodFrames)) {}
  QStringList outputDeviceNames() override { return sdl_->outputDeviceNames(); }
  std::shared_ptr<OutputDevice> openOutput(const QString& name) override {
    return sdl_->openOutput(name);
  }
  std::shared_ptr<CaptureStream> openCapture() override { return nullptr; }

 private:
  std::shared_ptr<SdlBackend> sdl_;
};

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


// The sound server's process, when it is the environment's (its folder's pid file); 0 otherwise.
long environmentServerPid() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) return 0;
  QFile pid(QString::fromLocal8Bit(runtime) + QStringLiteral("/pulse/pid"));
  if (!pid.open(QIODevice::ReadOnly)) return 0;
  return pid.readAll().trimmed().toLong();
}

// A null sink of the benchmark's own on the server, removed with the object.
class ExtraSink {
 public:
  ExtraSink(const Server& server, const QString& name) : server_(server.address) {
    module_ = test::pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                           QStringLiteral("sink_name=") + name},
                          server_)
                  .trimmed();
  }
  ~ExtraSink() {
    if (!module_.isEmpty())
      test::pactl({QStringLiteral("unload-module"), module_}, server_);
  }
  bool ok() const { return !module_.isEmpty(); }

 private:
  QString server_;
  QString module_;
};

// A plain client playing a WAV file on a sink, asked for a latency, and the recording of that
// sink's monitor.
struct PeerClient {
  QString sink;
  int latencyMs = 0;
  QProcess player, recorder;
  QByteArray raw;

  void start(const Server& server, const QString& wav) {
    record(recorder, server.env, sink, 44100, &raw);
    player.setProcessEnvironment(server.env);
    player.start(QStringLiteral("paplay"),
                 {QStringLiteral("-d"), sink, QStringLiteral("--latency-msec=%1").arg(latencyMs),
                  wav});
  }
  Dropouts stop() {
    player.terminate();
    player.waitForFinished(3000);
    raw = finish(recorder, raw);
    return countDropouts(raw, 44100, 44100 / 500);
  }
};

void printRuns(const QString& who, const Dropouts& d) {
  std::printf(
      "  %-44s %6.1f s of sound, %4d silent runs of 2 ms or more (%7.1f ms in all), the longest "
      "%6.1f ms\n",
      qPrintable(who), d.playedSeconds, d.count, d.silentMs, d.longestMs);
}

// How long what the DJ does takes to be heard on a device: a tone starts there `times` times from
// a stopped device, and its level is lowered by 15 dB (as the talk-over ducks) `times` times
// while it plays. The monitor of the sink is recorded, each piece stamped when it arrives; the
// piece that came soonest after its last frame was mixed places every recorded frame on the clock
// at the moment the sink mixed it (a piece never arrives before it was mixed). A sink mixes ahead
// of what is heard by the latency the server configured for it (a sound card's own buffer); that
// is added. The recording asks for no shorter latency than the program's stream, so the sink's
// stays as the program's stream sets it. The milliseconds from
// the start to the first sounding millisecond, and from the change to the first millisecond at
// half the level or less.
struct HeardDelays {
  std::vector<double> starts, changes;
  double sinkMs = 0.0;
};

// The latency the server configured for a sink (mixed ahead of what is heard), in ms.
double configuredSinkLatencyMs(const QString& server, const QString& sink) {
  static const QRegularExpression configured(QStringLiteral("configured (\\d+) usec"));
  const QString out = test::pactl({QStringLiteral("list"), QStringLiteral("sinks")}, server);
  for (const QString& block : out.split(QStringLiteral("Sink #"))) {
    if (!block.contains(QStringLiteral("Name: ") + sink + QLatin1Char('\n'))) continue;
    const auto m = configured.match(block);
    return m.hasMatch() ? m.captured(1).toDouble() / 1000.0 : 0.0;
  }
  return 0.0;
}

HeardDelays heardDelays(const Server& server, const QString& dir, int rate, int times) {
  const QString tone = dir + QStringLiteral("/tone.wav");
  test::writeToneWav(tone, int64_t(times + 4) * 44100, 2, 44100, 1000.0, 0.5);
  MediaPlayer player;
  player.setOutputDevice(QStringLiteral("Main"));
  player.setFileName(tone);
  QProcess rec;
  QByteArray raw;
  std::vector<std::pair<Clock::time_point, qsizetype>> pieces;  // arrival, frames so far
  rec.setProcessEnvironment(server.env);
  QObject::connect(&rec, &QProcess::readyReadStandardOutput, &rec, [&] {
    raw += rec.readAllStandardOutput();
    pieces.emplace_back(Clock::now(), raw.size() / 4);
  });
  rec.start(QStringLiteral("parec"),
            {QStringLiteral("-d"), QStringLiteral("main.monitor"), QStringLiteral("--raw"),
             QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
             QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=100")});
  rec.waitForStarted(5000);
  runEventLoop(1000);
  HeardDelays out;
  std::vector<Clock::time_point> started, changed;
  for (int i = 0; i < times; ++i) {
    // The device sleeps once nothing plays on it: each start is one from rest.
    player.Play();
    started.push_back(Clock::now());
    runEventLoop(1000);
    if (i == 0) out.sinkMs = configuredSinkLatencyMs(server.address, QStringLiteral("main"));
    player.setVolume(-1500);
    changed.push_back(Clock::now());
    runEventLoop(500);
    player.Stop();
    player.setVolume(0);
    runEventLoop(1000);
  }
  rec.terminate();
  rec.waitForFinished(3000);
  // The clock time of frame 0: the earliest any piece allows.
  double origin = 1e300;
  const auto epoch = pieces.empty() ? Clock::now() : pieces.front().first;
  for (const auto& [when, frames] : pieces)
    origin = std::min(origin, seconds(when - epoch) - double(frames) / rate);
  const auto* s = reinterpret_cast<const int16_t*>(raw.constData());
  const qsizetype frames = raw.size() / 4;
  const int window = rate / 1000;
  auto level = [&](qsizetype from) {
    double sum = 0.0;
    for (qsizetype i = from; i < from + window && i < frames; ++i) sum += double(s[2 * i]) * s[2 * i];
    return std::sqrt(sum / window);
  };
  auto frameAt = [&](Clock::time_point t) {
    return std::max<qsizetype>(0, qsizetype((seconds(t - epoch) - origin) * rate));
  };
  auto msAfter = [&](Clock::time_point t, qsizetype f) {
    return 1000.0 * (origin + double(f) / rate - seconds(t - epoch)) + out.sinkMs;
  };
  for (const auto& t : started) {
    qsizetype f = frameAt(t);
    while (f + window < frames && level(f) == 0.0) f += window;
    if (f + window < frames) out.starts.push_back(msAfter(t, f));
  }
  for (const auto& t : changed) {
    qsizetype f = frameAt(t);
    const double full = level(std::max<qsizetype>(0, f - 4 * window));
    while (f + window < frames && level(f) > 0.5 * full) f += window;
    if (f + window < frames && full > 0.0) out.changes.push_back(msAfter(t, f));
  }
  std::sort(out.starts.begin(), out.starts.end());
  std::sort(out.changes.begin(), out.changes.end());
  return out;
}

// The other deck loads, again and again, while a deck plays on air.
int loadsMode(const Server& server, int rounds, int busy, const QString& cpus) {
  QTemporaryDir dir;
  struct Load {
    const char* name;
    QString path;
  };
  const Load loads[] = {{"clean 4 min", dir.filePath(QStringLiteral("clean.mp3"))},
                        {"60 min damaged", dir.filePath(QStringLiteral("damaged.mp3"))},
                        {"60 min clean", dir.filePath(QStringLiteral("long.mp3"))}};
  std::printf("making the files...\n");
  test::writeLongMp3(loads[0].path, 240);
  test::writeLongMp3(loads[1].path, 3600, 16 * 1024);
  test::writeLongMp3(loads[2].path, 3600);
  // Encoded whole: the long files repeat a piece, whose encoder delay leaves a few milliseconds of
  // digital silence at every seam.
  const QString onAir = dir.filePath(QStringLiteral("on-air.mp3"));
  const int onAirSeconds = rounds * 3 * 4 + 30;
  test::writeMp3(onAir, test::musicLike(int64_t(onAirSeconds) * 44100, 44100, 1, 220.0), 2, 44100);
  // The peers play as long as the stretch can last.
  const int peerSeconds = onAirSeconds;
  const QString peerWav = dir.filePath(QStringLiteral("peer.wav"));
  test::writeWav(peerWav, test::musicLike(int64_t(peerSeconds) * 44100, 44100, 3, 262.0), 2,
                 44100);

  MediaPlayer deck1, deck2;
  deck1.setOutputDevice(QStringLiteral("Main"));
  deck2.setOutputDevice(QStringLiteral("Main"));
  deck1.setFileName(onAir);
  const auto device = AudioEngine::instance().openOutput(QStringLiteral("Main"));
  if (!device || device->name() != QStringLiteral("Main")) {
    std::printf("skipped: the device \"Main\" did not open\n");
    return 0;
  }
  const int rate = device->sampleRate();
  ExtraSink third(server, QStringLiteral("peer200"));
  if (!third.ok()) {
    std::printf("skipped: no third sink could be made for the 200 ms peer\n");
    return 0;
  }

  // The program's output latency, asked of the server while deck 1 plays alone: the median of
  // five looks, once the start has settled.
  deck1.Play();
  runEventLoop(1000);
  std::vector<double> alone;
  for (int i = 0; i < 5; ++i) {
    runEventLoop(300);
    if (const double ms = sinkInputLatencyMs(server.address); ms >= 0) alone.push_back(ms);
  }
  std::sort(alone.begin(), alone.end());
  const double latency = alone.empty() ? 0.0 : alone[alone.size() / 2];
  deck1.Stop();
  deck1.setCurrentPosition(0.0);
  runEventLoop(1000);  // what was queued plays out before the recording starts
  PeerClient same, slow;
  same.sink = QStringLiteral("pfl");
  same.latencyMs = std::max(1, int(std::lround(latency)));
  slow.sink = QStringLiteral("peer200");
  slow.latencyMs = 200;

  QProcess rec;
  QByteArray raw;
  record(rec, server.env, QStringLiteral("main"), rate, &raw);
  same.start(server, peerWav);
  slow.start(server, peerWav);
  runEventLoop(1000);

  BusyLoops loops(busy, cpus);
  runEventLoop(1000);
  const MixBus::RenderStats before = device->bus().renderStats();
  const auto start = Clock::now();
  deck1.Play();
  runEventLoop(1000);
  std::vector<std::pair<double, double>> loading;  // seconds from deck 1's start
  std::vector<double> wall[3];
  std::vector<double> latencies;
  int done = 0;
  for (int r = 0; r < rounds && deck1.CurrentPosition() < onAirSeconds - 10; ++r, ++done) {
    for (int k = 0; k < 3; ++k) {
      const double from = seconds(Clock::now() - start);
      deck2.setFileName(loads[k].path, AudioDecoder::open(loads[k].path,
                                                          AudioDecoder::LengthCheck::Later));
      const double to = seconds(Clock::now() - start);
      wall[k].push_back(to - from);
      loading.emplace_back(from, to);
      runEventLoop(1000);
    }
    if (const double ms = sinkInputLatencyMs(server.address); ms >= 0) latencies.push_back(ms);
  }
  deck1.Stop();
  const MixBus::RenderStats after = device->bus().renderStats();
  double loadAverage = 0.0;
  getloadavg(&loadAverage, 1);
  raw = finish(rec, raw);
  const Dropouts sameD = same.stop();
  const Dropouts slowD = slow.stop();
  const HeardDelays heard = heardDelays(server, dir.path(), rate, 10);
  loops.stop();

  const Dropouts d = countDropouts(raw, rate, rate / 500);
  // Which of the program's silent runs began while the other deck loaded:
  // the recording is placed by its first sounding frame, deck 1's start heard.
  int duringLoads = 0;
  for (const QString& run : d.longOnes) {
    const double at = run.section(QLatin1Char(' '), 0, 0).toDouble() + latency / 1000.0;
    for (const auto& [from, to] : loading)
      if (at >= from && at <= to) {
        ++duringLoads;
        break;
      }
  }
  std::sort(latencies.begin(), latencies.end());
  const auto priority = device->renderPriority();
  std::printf("sound server: %s\n", server.describe());
  std::printf(
      "deck 1 on \"Main\" while deck 2 loads %d files, on processors %s with %d busy loops "
      "(load average %.1f)\n",
      3 * done, qPrintable(cpus), busy, loadAverage);
  std::printf("  output \"Main\": %d Hz, period %d frames (%.1f ms), render thread %s\n", rate,
              device->periodFrames(), 1000.0 * device->periodFrames() / rate,
              priority ? qPrintable(priority->describe()) : "unknown");
  if (!latencies.empty())
    std::printf(
        "  output latency (stream buffer + sink): %.1f ms alone; median %.1f ms, max %.1f ms "
        "under the load\n",
        latency, latencies[latencies.size() / 2], latencies.back());
  if (!heard.starts.empty() && !heard.changes.empty())
    std::printf(
        "  with the busy loops running, a start from rest heard after: median %.0f ms, max %.0f "
        "ms; a lowering of the volume by 15 dB (a duck) heard, the tone at half its level, after: "
        "median %.0f ms, max %.0f ms (%zu and %zu times; the sink's %.0f ms included)\n",
        heard.starts[heard.starts.size() / 2], heard.starts.back(),
        heard.changes[heard.changes.size() / 2], heard.changes.back(), heard.starts.size(),
        heard.changes.size(), heard.sinkMs);
  for (int k = 0; k < 3; ++k) {
    std::sort(wall[k].begin(), wall[k].end());
    std::printf("  deck 2 load, %-16s median %.3f s, max %.3f s (user-interface thread)\n",
                loads[k].name, wall[k][wall[k].size() / 2], wall[k].back());
  }
  printRuns(QStringLiteral("the program, deck 1 on \"Main\":"), d);
  std::printf("    of its runs of 10 ms or more, %d of %lld began during a load\n",
              duringLoads, (long long)d.longOnes.size());
  printRuns(QStringLiteral("paplay asked for %1 ms (the same):").arg(same.latencyMs), sameD);
  printRuns(QStringLiteral("paplay asked for 200 ms:"), slowD);
  std::printf("  render thread: %lld periods, %lld with deck 1 out of decoded sound\n",
              (long long)(after.renders - before.renders),
              (long long)(after.starvedRenders - before.starvedRenders));
  printLongOnes("\"Main\"", d);
  printLongOnes("the 200 ms peer", slowD);
  return 0;
}

// The engine alone: two decks on a busy machine, an idle console, start times.
int engineMode(const Server& server, int playSeconds, int busy) {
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

  QProcess rec, peerRec, peer;
  record(rec, server.env, QStringLiteral("main"), rate);
  // The peer: a plain player on the other sink, asked for the same latency as our period.
  const QString peerWav = dir.filePath(QStringLiteral("peer.wav"));
  test::writeWav(peerWav, test::musicLike(frames, 44100, 3, 262.0), 2, 44100);
  const int peerLatencyMs = int(std::lround(1000.0 * device->periodFrames() / rate));
  record(peerRec, server.env, QStringLiteral("pfl"), 44100);
  test::pumpEvents(500);

  BusyLoops loops(busy);

  // 1. Two decks on a busy machine.
  peer.setProcessEnvironment(server.env);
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
      if (const double ms = sinkInputLatencyMs(server.address); ms >= 0) latencies.push_back(ms);
    }
  }
  deck1.Stop();
  deck2.Stop();
  peer.terminate();
  peer.waitForFinished(3000);
  double loadAverage = 0.0;
  getloadavg(&loadAverage, 1);
  loops.stop();
  test::pumpEvents(800);
  raw = finish(rec, raw);
  peerRaw = finish(peerRec, peerRaw);

  const Dropouts d = countDropouts(raw, rate);
  const Dropouts peerD = countDropouts(peerRaw, 44100);
  const Dropouts d2 = countDropouts(raw, rate, rate / 500);
  const Dropouts peerD2 = countDropouts(peerRaw, 44100, 44100 / 500);
  std::sort(latencies.begin(), latencies.end());
  const auto priority = device->renderPriority();
  std::printf("sound server: %s\n", server.describe());
  std::printf("device \"Main\": %d Hz, period %d frames (%.1f ms), render thread %s\n", rate,
              device->periodFrames(), 1000.0 * device->periodFrames() / rate,
              priority ? qPrintable(priority->describe()) : "unknown");
  std::printf("two decks for %d s with %d busy loops (load average %.1f on %u cores)\n",
              playSeconds, busy, loadAverage, std::thread::hardware_concurrency());
  std::printf(
      "  recorded %.1f s of sound: %d drop-outs, %.1f ms of silence; %d of 2 ms or more, the "
      "longest %.1f ms\n",
      d.playedSeconds, d.count, d.silentMs, d2.count, d2.longestMs);
  std::printf(
      "  peer, paplay asked for %d ms on \"PFL\" meanwhile: %.1f s of sound, %d drop-outs, "
      "%.1f ms of silence; %d of 2 ms or more, the longest %.1f ms\n",
      peerLatencyMs, peerD.playedSeconds, peerD.count, peerD.silentMs, peerD2.count,
      peerD2.longestMs);
  if (!latencies.empty())
    std::printf("  output latency (stream buffer + sink): median %.1f ms, max %.1f ms\n",
                latencies[latencies.size() / 2], latencies.back());
  printRenderStats(*device);
  printLongOnes("\"Main\"", d2);
  printLongOnes("peer", peerD2);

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

// The real console: automatic play of a generated queue on a busy machine, beside paplay.
int programMode(const Server& server, int playSeconds, int busy) {
  QTemporaryDir dir;
  constexpr int kTracks = 12;
  const int trackSeconds = std::max(40, playSeconds / 8);
  std::printf("making %d tracks of %d s...\n", kTracks, trackSeconds);
  std::fflush(stdout);
  ProgramConsole program(dir.path(), kTracks, trackSeconds);
  if (!program.ok()) return 0;
  frmCons& cons = program.console();
  runEventLoop(1000);

  const auto main = AudioEngine::instance().openOutput(kDefaultDeviceName);
  const int rate = main ? main->sampleRate() : 44100;
  const int period = main ? main->periodFrames() : kDefaultPeriodFrames;
  QByteArray raw, peerRaw;
  QProcess rec, peerRec, peer;
  record(rec, server.env, QStringLiteral("main"), rate, &raw);
  const QString peerWav = dir.filePath(QStringLiteral("peer.wav"));
  test::writeWav(peerWav, test::musicLike(int64_t(playSeconds + 5) * 44100, 44100, 3, 262.0), 2,
                 44100);
  const int peerLatencyMs = int(std::lround(1000.0 * period / rate));
  record(peerRec, server.env, QStringLiteral("pfl"), 44100, &peerRaw);
  runEventLoop(500);

  BusyLoops loops(busy);
  peer.setProcessEnvironment(server.env);
  peer.start(QStringLiteral("paplay"),
             {QStringLiteral("-d"), QStringLiteral("pfl"),
              QStringLiteral("--latency-msec=%1").arg(peerLatencyMs), peerWav});
  CostMeter meter(QStringLiteral("self"));
  LateWatch watch(main);
  cons.Option5_Click();  // automatic play from the first row
  if (!gAutoPlayOn) std::printf("automatic play did not start\n");
  std::vector<double> latencies;
  for (int s = 0; s < playSeconds; s += 5) {
    runEventLoop(std::min(5, playSeconds - s) * 1000);
    if (const double ms = sinkInputLatencyMs(server.address); ms >= 0) latencies.push_back(ms);
  }
  const Cost cost = meter.cost();
  watch.stop();
  double loadAverage = 0.0;
  getloadavg(&loadAverage, 1);
  peer.terminate();
  peer.waitForFinished(3000);
  if (gAutoPlayOn) cons.Option5_Click();
  for (int deck : {2, 3}) cons.StopDeck(deck);
  loops.stop();
  runEventLoop(800);
  raw = finish(rec, raw);
  peerRaw = finish(peerRec, peerRaw);

  const Dropouts d = countDropouts(raw, rate, rate / 500);
  const Dropouts peerD = countDropouts(peerRaw, 44100, 44100 / 500);
  std::sort(latencies.begin(), latencies.end());
  const auto priority = main ? main->renderPriority() : std::nullopt;
  std::printf("sound server: %s\n", server.describe());
  std::printf(
      "the program's console, automatic play of %d tracks, for %d s with %d busy loops "
      "(load average %.1f on %u cores)\n",
      kTracks, playSeconds, busy, loadAverage, std::thread::hardware_concurrency());
  std::printf("  output \"Main\": %d Hz, period %d frames (%.1f ms), render thread %s\n", rate,
              period, 1000.0 * period / rate,
              priority ? qPrintable(priority->describe()) : "unknown");
  std::printf(
      "  recorded %.1f s of sound: %d silent runs of 2 ms or more (%.1f ms in all), the "
      "longest %.1f ms\n",
      d.playedSeconds, d.count, d.silentMs, d.longestMs);
  std::printf(
      "  peer, paplay asked for %d ms on \"PFL\": %.1f s of sound, %d silent runs of 2 ms "
      "or more (%.1f ms in all), the longest %.1f ms\n",
      peerLatencyMs, peerD.playedSeconds, peerD.count, peerD.silentMs, peerD.longestMs);
  if (!latencies.empty())
    std::printf("  output latency (stream buffer + sink): median %.1f ms, max %.1f ms\n",
                latencies[latencies.size() / 2], latencies.back());
  if (main) printRenderStats(*main);
  if (!watch.notes().isEmpty())
    std::printf("  periods that began late (and sources that ran dry): %s\n",
                qPrintable(watch.notes().join(QStringLiteral("; "))));
  printLongOnes("\"Main\"", d);
  printLongOnes("peer", peerD);
  printCost("the program while playing:", cost);
  return 0;
}

// The real console's cost at rest and with one deck playing, beside mpg123 playing the same file.
int programCpuMode(const Server& server, int playSeconds, int idleSeconds) {
  QTemporaryDir dir;
  ProgramConsole program(dir.path(), 3, playSeconds + 20);
  if (!program.ok()) return 0;
  frmCons& cons = program.console();
  runEventLoop(2000);
  std::printf("sound server: %s\n", server.describe());
  std::printf("the program's console offscreen, %d s idle then one deck for %d s; mpg123 after\n",
              idleSeconds, playSeconds);

  CostMeter idle(QStringLiteral("self"));
  runEventLoop(idleSeconds * 1000);
  printCost("console idle, nothing playing:", idle.cost());

  // Automatic play of the first row: deck 1 plays, deck 2 waits with the next track (the tracks
  // are longer than the stretch measured).
  CostMeter playing(QStringLiteral("self"));
  cons.Option5_Click();
  runEventLoop(playSeconds * 1000);
  const Cost play = playing.cost();
  const bool played = cons.deckPlayer(2)->CurrentPosition() > playSeconds / 2;
  if (gAutoPlayOn) cons.Option5_Click();
  for (int deck : {2, 3}) cons.StopDeck(deck);
  printCost(played ? "one deck playing:" : "one deck playing (DID NOT PLAY):", play);

  runEventLoop(2000);
  CostMeter after(QStringLiteral("self"));
  runEventLoop(idleSeconds * 1000);
  printCost("idle again, both decks loaded:", after.cost());

  const QString mpg123 = QStandardPaths::findExecutable(QStringLiteral("mpg123"));
  if (mpg123.isEmpty()) {
    std::printf("  mpg123: not installed (scripts/setup installs it)\n");
    return 0;
  }
  QProcess peer;
  peer.setProcessEnvironment(server.env);
  peer.start(mpg123, {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("pulse"),
                      QStringLiteral("-a"), QStringLiteral("main"), program.paths().front()});
  if (!peer.waitForStarted(5000)) return 0;
  runEventLoop(1000);
  CostMeter peerMeter(QString::number(peer.processId()));
  runEventLoop(playSeconds * 1000);
  printCost("mpg123 -o pulse, same file:", peerMeter.cost());
  peer.terminate();
  peer.waitForFinished(3000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir screenConfig;
  giveOffscreenAScreen(screenConfig);
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is printed
  const QStringList args = app.arguments();
  const int playSeconds = intOption(args, QStringLiteral("--seconds"), 60);
  const int busy =
      intOption(args, QStringLiteral("--busy"), int(std::thread::hardware_concurrency()));
  const int period = intOption(args, QStringLiteral("--period"), kDefaultPeriodFrames);
  if (args.contains(QStringLiteral("--no-raise"))) setRenderThreadRaiseEnabled(false);

  const bool loads = args.contains(QStringLiteral("--loads"));
  const int at = args.indexOf(QStringLiteral("--cpus"));
  const QString cpus = at >= 0 && at + 1 < args.size() ? args[at + 1] : QStringLiteral("0,1");
  // The processors are shared before the sound server starts, so that one of the benchmark's own
  // shares them too; the environment's is moved onto them.
  if (loads && !pinTo(cpus))
    std::printf("could not keep the program on processors %s\n", qPrintable(cpus));

  const Server server;
  if (!server.ready) return 0;
  if (loads && !server.own) {
    if (const long pid = environmentServerPid(); pid > 0)
      QProcess::execute(QStringLiteral("taskset"),
                        {QStringLiteral("-a"), QStringLiteral("-p"), QStringLiteral("-c"), cpus,
                         QString::number(pid)});
  }
  AudioEngine::instance().setPeriodFrames(period);
  if (args.contains(QStringLiteral("--no-capture")))
    AudioEngine::instance().setBackend(std::make_shared<WithoutCapture>(period));
  if (loads)
    return loadsMode(server, intOption(args, QStringLiteral("--rounds"), 20),
                     intOption(args, QStringLiteral("--busy"), 4), cpus);
  if (args.contains(QStringLiteral("--program"))) return programMode(server, playSeconds, busy);
  if (args.contains(QStringLiteral("--program-cpu")))
    return programCpuMode(server, intOption(args, QStringLiteral("--play"), 30),
                          intOption(args, QStringLiteral("--idle"), 30));
  return engineMode(server, playSeconds, busy);
}
