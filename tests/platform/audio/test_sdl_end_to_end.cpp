#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "AudioFixtures.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/Capture.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/SdlBackend.h"
#include "platform/mixer/PrivateSoundServer.h"
#include "support/TempDir.h"

namespace tarvo::test {
namespace {

// Runs against the private PulseAudio server that scripts/test starts (null sinks "Main" and
// "PFL"); skipped when it is not there.
class SdlEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("TARVO_TEST_PULSE"))
      GTEST_SKIP() << "no private sound server (TARVO_TEST_PULSE is not set)";
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "pulseaudio");
    sdl = std::make_shared<SdlBackend>();
    AudioEngine::instance().setBackend(sdl);
  }
  void TearDown() override {
    AudioEngine::instance().setBackend(nullptr);
    AudioEngine::instance().setPeriodFrames(kDefaultPeriodFrames);
  }

  std::shared_ptr<SdlBackend> sdl;
};

// Root-mean-square of raw s16le stereo, one channel, as a fraction of full scale.
double rmsS16(const QByteArray& raw, int channel) {
  const auto* s = reinterpret_cast<const int16_t*>(raw.constData());
  const qsizetype frames = raw.size() / 4;
  double sum = 0.0;
  for (qsizetype i = 0; i < frames; ++i) sum += double(s[2 * i + channel]) * s[2 * i + channel];
  return frames ? std::sqrt(sum / double(frames)) / 32768.0 : 0.0;
}

TEST_F(SdlEndToEnd, ToneOnPflIsHeardOnPflOnlyAndTheDefaultInputRecords) {
  EXPECT_EQ(sdl->driverName(), QStringLiteral("pulseaudio"));
  const QStringList names = outputDeviceNames();
  ASSERT_TRUE(names.contains("Main")) << names.join(", ").toStdString();
  ASSERT_TRUE(names.contains("PFL")) << names.join(", ").toStdString();
  EXPECT_FALSE(names.contains(kDefaultDeviceName));

  TempDir dir;
  const QString wav = QString::fromStdString(dir.file("tone.wav"));
  writeToneWav(wav, 4 * 44100, 2, 44100, 1000.0, 0.5);

  auto record = [](QProcess& p, const QString& source) {
    p.start("parec", {"-d", source, "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                      "--latency-msec=20"});
    return p.waitForStarted(5000);
  };
  QProcess pfl, main;
  ASSERT_TRUE(record(pfl, "pfl.monitor"));
  ASSERT_TRUE(record(main, "main.monitor"));
  pumpEvents(300);

  // As on the console: a deck sits loaded on "Main" (its device open, rendering silence) while
  // the PFL player plays.
  MediaPlayer deck;
  deck.setOutputDevice("Main");
  deck.setFileName(wav);
  EXPECT_EQ(deck.activeOutputDevice(), QStringLiteral("Main"));
  MediaPlayer player;
  player.setOutputDevice("PFL");
  EXPECT_EQ(player.activeOutputDevice(), QStringLiteral("PFL"));
  player.setFileName(wav);
  player.Play();
  // The position is the render thread's, which a busy machine may hold up for seconds.
  EXPECT_TRUE(waitFor([&] { return player.CurrentPosition() >= 2.0; }, 60000));
  player.Stop();
  // An idle null sink hands its monitor's sound over in large blocks: wait until both
  // recordings hold more than 1.5 s.
  waitFor([&] { return pfl.bytesAvailable() > 6 * 44100 && main.bytesAvailable() > 6 * 44100; },
          30000);

  QByteArray pflRaw, mainRaw;
  for (auto [proc, out] : {std::pair{&pfl, &pflRaw}, std::pair{&main, &mainRaw}}) {
    proc->terminate();
    proc->waitForFinished(5000);
    *out = proc->readAllStandardOutput();
  }
  ASSERT_GT(pflRaw.size(), 4 * 44100);  // over a second recorded
  ASSERT_GT(mainRaw.size(), 4 * 44100);
  // A sine of amplitude 0.5 has an RMS of 0.354; the recording also holds the silence before
  // and after it.
  EXPECT_GT(rmsS16(pflRaw, 0), 0.15);
  EXPECT_GT(rmsS16(pflRaw, 1), 0.15);
  EXPECT_LT(rmsS16(mainRaw, 0), 0.001);
  EXPECT_LT(rmsS16(mainRaw, 1), 0.001);

  // The scope's input: make the monitor of "Main" the server's default input, then play on
  // "Main" and read the capture as the scope does. (One test: run in parallel with the check
  // above, playing on "Main" would break it.)
  QProcess pactl;
  pactl.start("pactl", {"set-default-source", "main.monitor"});
  ASSERT_TRUE(pactl.waitForFinished(5000) && pactl.exitCode() == 0)
      << "cannot choose the default input of the sound server";
  Capture capture;
  ASSERT_TRUE(capture.open());
  EXPECT_EQ(capture.status(), QString());
  player.setOutputDevice("Main");
  player.setCurrentPosition(0.0);
  player.Play();
  // The monitor of an output hands its sound over once per cycle of the output, some hundreds
  // of times a second; the capture thread takes it in a few gulps per reading of the scope (20
  // a second).
  const long long wakeupsBefore = wakeupsOfThreads(QStringLiteral("SDLAudioC"));
  const auto readingSince = std::chrono::steady_clock::now();
  uint8_t out[Capture::kBytes];
  int loudest = 0;
  // Read like the scope does, every 50 ms, while the tone plays.
  waitFor(
      [&] {
        EXPECT_TRUE(capture.read(out));
        for (uint8_t b : out) loudest = std::max(loudest, std::abs(int(b) - 128));
        pumpEvents(50);
        return player.CurrentPosition() >= 1.5;
      },
      60000);
  const double readSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - readingSince).count();
  EXPECT_LT(double(wakeupsOfThreads(QStringLiteral("SDLAudioC")) - wakeupsBefore) / readSeconds,
            100.0)
      << "the capture thread woke more often than the scope reads";
  player.Stop();
  // Amplitude 0.5 of full scale is about 64 steps of 8-bit sound.
  EXPECT_GT(loudest, 40);
  EXPECT_LT(loudest, 90);
}

TEST_F(SdlEndToEnd, DevicesOpenWithTheConfiguredPeriod) {
  struct Case {
    int set;  // 0: never set
    int expected;
  };
  for (const Case c : {Case{0, kDefaultPeriodFrames}, Case{1024, 1024}, Case{2048, 2048}}) {
    SCOPED_TRACE(c.set);
    AudioEngine::instance().setBackend(std::make_shared<SdlBackend>());
    if (c.set) AudioEngine::instance().setPeriodFrames(c.set);
    const auto device = AudioEngine::instance().openOutput(QStringLiteral("PFL"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->periodFrames(), c.expected);
  }
}

// The latency the sound server configured for a sink, in microseconds ("Latency: 8653 usec,
// configured 30000 usec" in its block of `pactl list sinks`); 0 when none (or no such sink).
int configuredSinkLatencyUs(const QString& sink) {
  static const QRegularExpression configured(QStringLiteral("configured (\\d+) usec"));
  for (const QString& block : pactl({"list", "sinks"}).split(QStringLiteral("Sink #"))) {
    if (!block.contains(QStringLiteral("Name: ") + sink + QLatin1Char('\n'))) continue;
    const auto m = configured.match(block);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
  }
  return 0;
}

// The streams that play on a sink.
int streamsOn(const QString& sink) {
  QString index;
  for (const QString& line : pactl({"list", "short", "sinks"}).split(QLatin1Char('\n')))
    if (line.section(QLatin1Char('\t'), 1, 1) == sink) index = line.section(QLatin1Char('\t'), 0, 0);
  int n = 0;
  for (const QString& line : pactl({"list", "short", "sink-inputs"}).split(QLatin1Char('\n')))
    if (!index.isEmpty() && line.section(QLatin1Char('\t'), 1, 1) == index) ++n;
  return n;
}

// An output asks the sound server to keep enough of its sound queued to ride out a busy machine,
// and no more than keeps a change of volume quick: the server sets a sink whose only stream is
// the device's as it sets one whose only stream is a plain client's asking for that queue. Two
// sinks of the test's own, so that no other stream has a say in them.
TEST_F(SdlEndToEnd, AnOutputKeepsItsQueueAtTheSoundServer) {
  const qint64 pid = QCoreApplication::applicationPid();
  const QString ours = QStringLiteral("Queue%1").arg(pid), theirs = QStringLiteral("Peer%1").arg(pid);
  const QByteArray userValue = qgetenv("PULSE_LATENCY_MSEC");
  const bool userSet = qEnvironmentVariableIsSet("PULSE_LATENCY_MSEC");
  QStringList modules;
  std::unique_ptr<MediaPlayer> player;
  QProcess peer;
  const auto cleanUp = qScopeGuard([&] {
    peer.kill();
    peer.waitForFinished(5000);
    player.reset();
    AudioEngine::instance().setBackend(nullptr);
    sdl.reset();
    for (const QString& m : modules) pactl({"unload-module", m});
    if (userSet)
      qputenv("PULSE_LATENCY_MSEC", userValue);
    else
      qunsetenv("PULSE_LATENCY_MSEC");
  });
  ASSERT_TRUE(outputDeviceListed("Main"));
  for (const QString& name : {ours, theirs}) {
    modules << pactl({"load-module", "module-null-sink", "sink_name=" + name.toLower(),
                      "sink_properties=device.description=" + name})
                   .trimmed();
    ASSERT_FALSE(modules.back().isEmpty());
  }
  ASSERT_TRUE(waitFor([&] { return outputDeviceListed(ours); }, 15000));
  TempDir dir;
  const QString wav = QString::fromStdString(dir.file("tone.wav"));
  writeToneWav(wav, 30 * 44100, 2, 44100, 1000.0, 0.5);

  struct Case {
    const char* user;  // PULSE_LATENCY_MSEC as the user set it ("": not set)
    int period;
    int expectedMs;  // 0: the engine's queue for the period at the device's rate
  };
  for (const Case c : {Case{"", kDefaultPeriodFrames, 0}, Case{"", kMaxPeriodFrames, 0},
                       Case{"60", kDefaultPeriodFrames, 60}}) {
    SCOPED_TRACE(c.period);
    SCOPED_TRACE(c.user);
    if (*c.user)
      qputenv("PULSE_LATENCY_MSEC", c.user);
    else
      qunsetenv("PULSE_LATENCY_MSEC");
    AudioEngine::instance().setBackend(std::make_shared<SdlBackend>());
    AudioEngine::instance().setPeriodFrames(c.period);
    player = std::make_unique<MediaPlayer>();
    player->setOutputDevice(ours);
    ASSERT_EQ(player->activeOutputDevice(), ours);
    player->setFileName(wav);
    player->Play();
    const auto device = player->engine().output();
    const int expectedMs = c.expectedMs ? c.expectedMs
                                        : outputQueueMs(device->periodFrames(), device->sampleRate());
    // The variable is the program's only while a device opens.
    EXPECT_EQ(qgetenv("PULSE_LATENCY_MSEC"), QByteArray(c.user));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PULSE_LATENCY_MSEC"));
    peer.setProcessEnvironment(env);
    peer.start("paplay", {"-d", theirs.toLower(), QStringLiteral("--latency-msec=%1").arg(expectedMs),
                          wav});
    ASSERT_TRUE(peer.waitForStarted(5000));
    // Each sink configured for its one stream (the device of the case before has gone).
    EXPECT_TRUE(waitFor(
        [&] { return streamsOn(ours.toLower()) == 1 && streamsOn(theirs.toLower()) == 1; },
        15000));
    const int oursUs = configuredSinkLatencyUs(ours.toLower());
    const int theirsUs = configuredSinkLatencyUs(theirs.toLower());
    // The two streams' formats differ (float against 16-bit samples): their byte counts round
    // apart by a fraction of a millisecond.
    EXPECT_NEAR(oursUs, theirsUs, 1000) << "asked " << expectedMs << " ms";
    peer.kill();
    peer.waitForFinished(5000);
    player.reset();
  }
}

// Once a deck has played, a device with nothing playing must not go on streaming silence (CPU
// and wake-ups on an idle console); a start must still be heard at once.
TEST_F(SdlEndToEnd, AnIdleDeviceSleepsAndAStartWakesIt) {
  TempDir dir;
  const QString wav = QString::fromStdString(dir.file("tone.wav"));
  writeToneWav(wav, 10 * 44100, 2, 44100, 1000.0, 0.5);
  MediaPlayer deck;
  deck.setOutputDevice("Main");
  deck.setFileName(wav);
  // Rendered but not heard: the other end-to-end test, which may run meanwhile, needs "Main"
  // silent.
  deck.setMute(true);
  const auto device = AudioEngine::instance().openOutput(QStringLiteral("Main"));
  ASSERT_TRUE(device);
  auto renderedDuring = [&](int ms) {
    const int64_t before = device->bus().framesRendered();
    pumpEvents(ms);
    return device->bus().framesRendered() - before;
  };
  pumpEvents(200);
  EXPECT_EQ(renderedDuring(400), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    deck.Play();
    EXPECT_TRUE(waitFor([&] { return deck.CurrentPosition() > 0.3; }, 30000));
    const int64_t playing = device->bus().framesRendered();
    EXPECT_TRUE(waitFor([&] { return device->bus().framesRendered() > playing; }, 30000));
    deck.Stop();
    pumpEvents(200);
    EXPECT_EQ(renderedDuring(400), 0);
  }
  // Its render thread runs with the best scheduling the system grants.
  ASSERT_TRUE(device->renderPriority().has_value());
  EXPECT_EQ(*device->renderPriority(),
            std::async(std::launch::async, [] { return raiseCurrentRenderThread(); }).get());
}

// A sink unloaded and loaded again on the server (a USB card unplugged and plugged back in): it
// leaves the list, the device opened on it is lost, and it comes back under its own name (SDL
// would call it "Name (2)") and opens again, without a restart. A sink of its own, so that the
// tests running meanwhile keep "Main" and "PFL".
TEST_F(SdlEndToEnd, ASinkUnloadedAndLoadedAgainComesBackUnderItsName) {
  const QString name = QStringLiteral("Hotplug%1").arg(QCoreApplication::applicationPid());
  auto load = [&] {
    return pactl({"load-module", "module-null-sink", "sink_name=" + name.toLower(),
                  "sink_properties=device.description=" + name})
        .trimmed();
  };
  QString module;
  std::shared_ptr<OutputDevice> before;
  OutputOpening again;
  // SDL can hang when it closes a device, or shuts its audio down, while its hot-plug thread
  // takes in the removal of that device's sink: however the test ends, every device is closed
  // and SDL's audio shut down before the sink goes.
  const auto unload = qScopeGuard([&] {
    before.reset();
    again = {};
    AudioEngine::instance().setBackend(nullptr);
    sdl.reset();
    if (!module.isEmpty()) pactl({"unload-module", module});
  });
  // SDL follows the server's changes once its audio has started and subscribed to them.
  ASSERT_TRUE(outputDeviceListed("Main"));
  pumpEvents(500);
  module = load();
  ASSERT_FALSE(module.isEmpty());
  ASSERT_TRUE(waitFor([&] { return outputDeviceListed(name); }, 15000))
      << module.toStdString() << ": " << outputDeviceNames().join(", ").toStdString();
  before = AudioEngine::instance().openOutput(name);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->lost());

  // Loaded again before anything lists the devices: the case SDL names "Name (2)".
  // The server tells SDL's hot-plug thread of the change; on a loaded machine that can take a
  // few seconds.
  pactl({"unload-module", module});
  EXPECT_TRUE(waitFor([&] { return before->lost(); }, 15000));
  module = load();
  ASSERT_FALSE(module.isEmpty());
  EXPECT_TRUE(waitFor([&] { return outputDeviceListed(name); }, 15000))
      << outputDeviceNames().join(", ").toStdString();
  // The device lost through its stream can stay in SDL's list until the hot-plug thread hears
  // of its removal, and that entry no longer opens: the sink comes back within a while.
  EXPECT_TRUE(waitFor(
      [&] {
        again = AudioEngine::instance().openOutputWithin(name);
        return again.status == OutputOpening::Status::Opened;
      },
      15000))
      << outputDeviceNames().join(", ").toStdString();
  EXPECT_NE(again.device, before);
}

}  // namespace
}  // namespace tarvo::test
