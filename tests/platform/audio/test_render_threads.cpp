#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/ThreadPriority.h"

namespace tarvo::test {
namespace {

using Kind = ThreadPriority::Kind;

// A system that grants what the case says and refuses the rest, recording what was asked.
struct FakeScheduler final : ThreadScheduler {
  int realtimeUpTo = 0;    // setRealtime granted at or below this priority
  int rtLimit = 0;         // what the resource limit reports
  int brokerRealtime = 0;  // what the broker grants (0: refuses)
  int niceLimit = 0;       // lowest nice the resource limit allows
  int brokerNice = 0;      // lowest nice the broker grants (0: refuses)
  std::vector<std::string> asked;

  bool setRealtime(pid_t, int p) override {
    asked.push_back("rt " + std::to_string(p));
    return p <= realtimeUpTo;
  }
  int setRealtimeThroughBroker(pid_t) override {
    asked.push_back("broker rt");
    return brokerRealtime;
  }
  bool setNice(pid_t, int n) override {
    asked.push_back("nice " + std::to_string(n));
    return n >= niceLimit && niceLimit < 0;
  }
  int setNiceThroughBroker(pid_t, int n) override {
    asked.push_back("broker nice " + std::to_string(n));
    return brokerNice < 0 ? std::max(n, brokerNice) : 0;
  }
  int lowestNiceAllowed() override { return niceLimit; }
  int highestRealtimeAllowed() override { return rtLimit; }
};

TEST(RenderThreadPriority, TheBestSchedulingTheSystemGrantsIsTakenAndRefusalsAreQuiet) {
  struct Case {
    const char* what;
    int realtimeUpTo, rtLimit, brokerRealtime, niceLimit, brokerNice;
    ThreadPriority expected;
  };
  const Case cases[] = {
      {"privileged", 99, 99, 0, -20, 0, {Kind::Realtime, kRenderRealtimePriority}},
      {"real-time limit below ours", 5, 5, 0, 0, 0, {Kind::Realtime, 5}},
      {"broker grants real time", 0, 0, 20, 0, 0, {Kind::Realtime, 20}},
      {"only a nice limit", 0, 0, 0, -11, -15, {Kind::Nice, -11}},
      {"broker grants nice", 0, 0, 0, 0, -15, {Kind::Nice, -15}},
      {"nothing granted", 0, 0, 0, 0, 0, {Kind::Normal, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScheduler s;
    s.realtimeUpTo = c.realtimeUpTo;
    s.rtLimit = c.rtLimit;
    s.brokerRealtime = c.brokerRealtime;
    s.niceLimit = c.niceLimit;
    s.brokerNice = c.brokerNice;
    EXPECT_EQ(raiseRenderThread(1234, s), c.expected);
    if (c.expected.kind != Kind::Realtime) {
      // Real time was asked for before settling for less.
      ASSERT_FALSE(s.asked.empty());
      EXPECT_EQ(s.asked.front(), "rt " + std::to_string(kRenderRealtimePriority));
    }
  }
}

// What a fresh thread of this process is granted when it asks.
ThreadPriority grantedToAFreshThread() {
  return std::async(std::launch::async, [] { return raiseCurrentRenderThread(); }).get();
}

TEST(RenderThreadPriority, ADeviceClockThreadRunsWithWhatTheSystemGrants) {
  auto device = std::make_shared<SilentOutputDevice>(QStringLiteral("Quiet"));
  ASSERT_TRUE(waitFor([&] { return device->renderPriority().has_value(); }, 5000));
  EXPECT_EQ(*device->renderPriority(), grantedToAFreshThread());
}

using IdleDeviceTest = VirtualAudioTest;

// Frames the device renders over `ms` milliseconds of real time.
int64_t renderedDuring(OutputDevice& device, int ms) {
  const int64_t before = device.bus().framesRendered();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return device.bus().framesRendered() - before;
}

TEST_F(IdleDeviceTest, ADeviceSleepsWhileNothingRoutedToItPlaysAndAStartWakesIt) {
  auto device = std::make_shared<SilentOutputDevice>(QStringLiteral("Quiet"), 44100, 1024);
  const QString wav = file("tone.wav");
  writeToneWav(wav, 10 * 44100);
  AudioPlayer deck;
  deck.load(wav);
  deck.setOutput(device);

  // Loaded and routed, never played.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(renderedDuring(*device, 300), 0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    deck.play();
    EXPECT_TRUE(waitFor([&] { return deck.position() > 0.2; }, 5000));
    EXPECT_GT(renderedDuring(*device, 100), 0);
    deck.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stopped after playing: it sleeps again instead of rendering silence.
    EXPECT_EQ(renderedDuring(*device, 300), 0);
  }
  EXPECT_GE(device->bus().idleWaits(), 2);
}

// While a track plays, its decoder sleeps until the render thread has used a good part of what
// was decoded ahead, instead of looking again every few milliseconds; the sound never runs dry.
TEST_F(IdleDeviceTest, ADecoderWakesAFewTimesASecondWhileItsTrackPlaysAndNeverRunsDry) {
  auto device = std::make_shared<SilentOutputDevice>(QStringLiteral("Quiet"), 44100, 1024);
  const QString wav = file("tone.wav");
  writeToneWav(wav, 10 * 44100);
  AudioPlayer deck;
  deck.load(wav);
  deck.setOutput(device);
  deck.play();
  ASSERT_TRUE(waitFor([&] { return deck.position() > 0.3; }, 5000));
  const long long before = wakeupsOfThreads(QStringLiteral("tarvo-decoder"));
  const int64_t starvedBefore = device->bus().renderStats().starvedRenders;
  const double from = deck.position();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double played = deck.position() - from;
  ASSERT_GT(played, 1.0);
  EXPECT_LT(double(wakeupsOfThreads(QStringLiteral("tarvo-decoder")) - before) / played, 20.0);
  EXPECT_EQ(device->bus().renderStats().starvedRenders, starvedBefore);
}

// A device with a render thread of its own, as SDL's: each period it waits while nothing plays,
// renders, and keeps what it rendered.
class RecordingClockDevice final : public OutputDevice {
 public:
  static constexpr int kPeriod = 512;
  RecordingClockDevice() : OutputDevice(QStringLiteral("Clock"), 44100, kPeriod) {
    thread_ = std::thread([this] { run(); });
  }
  ~RecordingClockDevice() override {
    quit_ = true;
    bus_.interrupt();
    thread_.join();
  }
  std::vector<float> recording() {
    std::lock_guard lock(mutex_);
    return recording_;
  }
  size_t recordedFrames() {
    std::lock_guard lock(mutex_);
    return recording_.size() / 2;
  }

 private:
  void run() {
    std::vector<float> buffer(2 * kPeriod);
    while (!quit_) {
      if (!bus_.waitForActivity(kIdleSleep)) continue;
      bus_.render(buffer.data(), kPeriod);
      {
        std::lock_guard lock(mutex_);
        recording_.insert(recording_.end(), buffer.begin(), buffer.end());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(11));
    }
  }
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::mutex mutex_;
  std::vector<float> recording_;
};

// A cue (or a new track) while the device sleeps must be ready when the start comes: the first
// period after the start carries the sound, not silence while the decoder catches up.
TEST_F(IdleDeviceTest, AStartAfterACueWhileTheDeviceSleptIsHeardInItsFirstPeriod) {
  auto device = std::make_shared<RecordingClockDevice>();
  const QString first = file("first.wav"), second = file("second.wav");
  writeToneWav(first, 10 * 44100, 2, 44100, 1000.0, 0.5);
  writeToneWav(second, 10 * 44100, 2, 44100, 500.0, 0.5);
  AudioPlayer deck;
  deck.load(first);
  deck.setOutput(device);
  struct Case {
    const char* what;
    std::function<void()> cue;
  };
  const Case cases[] = {{"a cue point", [&] { deck.seek(5.0); }},
                        {"a new track", [&] { deck.load(second); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Played a while (the decoder is far ahead), then stopped: the device sleeps.
    deck.play();
    ASSERT_TRUE(waitFor([&] { return deck.position() > 0.3; }, 5000));
    deck.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    c.cue();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t before = device->recordedFrames();
    deck.play();
    ASSERT_TRUE(waitFor(
        [&] { return device->recordedFrames() >= before + 3 * RecordingClockDevice::kPeriod; },
        5000));
    deck.stop();
    const auto rec = device->recording();
    EXPECT_GT(peak(rec, 0, before, before + RecordingClockDevice::kPeriod), 0.3);
  }
}

}  // namespace
}  // namespace tarvo::test
