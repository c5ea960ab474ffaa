#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <vector>

#include "AudioFixtures.h"
#include "StuckBackend.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/FilterGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/SdlBackend.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/mixer/PrivateSoundServer.h"
#include "platform/vb/VbError.h"
#include "support/TempDir.h"

namespace tarvo::test {
namespace {

using Status = OutputDeviceListing::Status;

class DeviceListTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (stuck) stuck->release();
    waitForListingToEnd();
    AudioEngine::instance().setBackend(nullptr);
  }
  std::shared_ptr<StuckBackend> stuck;
};

TEST_F(DeviceListTest, AStuckAudioSystemHoldsNoCallerPastTheLimitAndItsAnswerIsKept) {
  stuck = std::make_shared<StuckBackend>(QStringList{"Main", "PFL", "Main"});
  AudioEngine::instance().setBackend(stuck);

  // Callers on several threads at once (the user-interface thread, a form's worker thread).
  std::vector<std::future<OutputDeviceListing>> others;
  for (int i = 0; i < 3; ++i)
    others.push_back(std::async(std::launch::async, [] { return listOutputDevices(300); }));
  const OutputDeviceListing here = listOutputDevices(300);
  EXPECT_EQ(here.status, Status::NoAnswer);
  EXPECT_TRUE(here.names.isEmpty());  // nothing known yet: no device is made up
  for (auto& f : others) EXPECT_EQ(f.get().status, Status::NoAnswer);
  EXPECT_TRUE(outputDeviceNames().isEmpty());
  // Every caller came back while the system was still stuck, and all of them shared one
  // listing instead of piling up threads on the stuck system.
  EXPECT_TRUE(stuck->stuck());
  EXPECT_EQ(stuck->calls.load(), 1);
  EXPECT_TRUE(outputDeviceListingRunning());

  stuck->release();
  ASSERT_TRUE(waitForListingToEnd());
  const OutputDeviceListing answered = listOutputDevices();
  EXPECT_EQ(answered.status, Status::Listed);
  EXPECT_EQ(answered.names, (QStringList{"Main", "PFL"}));

  // Stuck again later: the last answer is given, marked as not answered this time.
  stuck->stick();
  const OutputDeviceListing again = listOutputDevices(200);
  EXPECT_EQ(again.status, Status::NoAnswer);
  EXPECT_EQ(again.names, (QStringList{"Main", "PFL"}));
}

TEST_F(DeviceListTest, ANewBackendForgetsTheNamesOfTheOldOne) {
  stuck = std::make_shared<StuckBackend>(QStringList{"Old Card"});
  stuck->release();
  AudioEngine::instance().setBackend(stuck);
  EXPECT_EQ(outputDeviceNames(), QStringList{"Old Card"});
  auto next = std::make_shared<StuckBackend>(QStringList{"New Card"});
  AudioEngine::instance().setBackend(next);
  const OutputDeviceListing l = listOutputDevices(100);
  EXPECT_EQ(l.status, Status::NoAnswer);
  EXPECT_TRUE(l.names.isEmpty());
  next->release();
  ASSERT_TRUE(waitForListingToEnd());
  EXPECT_EQ(outputDeviceNames(), QStringList{"New Card"});
}

// A cue device unplugged and plugged back in: the name leaves the list and returns, the device
// opened before is lost, and the next start opens the new one by its name and is heard there.
TEST_F(DeviceListTest, ADeviceRemovedAndAddedAgainIsListedAndOpenedAfresh) {
  auto virt = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"});
  AudioEngine::instance().setBackend(virt);
  TempDir dir;
  const QString wav = QString::fromStdString(dir.file("tone.wav"));
  writeToneWav(wav, 44100, 2, 44100, 440.0, 0.5);

  FilterGraph cue;  // the PFL panel's player
  ASSERT_TRUE(cue.addRenderer("PFL"));
  cue.renderFile(wav);
  cue.run();
  virt->advance(4096);
  const std::shared_ptr<OutputDevice> before = AudioEngine::instance().openOutput("PFL");
  ASSERT_TRUE(before);
  EXPECT_GT(peak(virt->recording("PFL"), 0), 0.3);
  cue.stop();

  virt->removeDevice("PFL");
  EXPECT_TRUE(before->lost());
  EXPECT_FALSE(outputDeviceListed("PFL"));
  EXPECT_EQ(AudioEngine::instance().openOutputWithin("PFL").status,
            OutputOpening::Status::NotFound);
  EXPECT_THROW(cue.run(), VbError);  // "cannot be opened", not a cue into nothing

  virt->addDevice("PFL");
  EXPECT_TRUE(outputDeviceListed("PFL"));
  const OutputOpening again = AudioEngine::instance().openOutputWithin("PFL");
  ASSERT_EQ(again.status, OutputOpening::Status::Opened);
  EXPECT_NE(again.device, before);
  EXPECT_FALSE(again.device->lost());
  cue.setCurrentPosition(0.0);
  cue.run();
  virt->advance(4096);
  EXPECT_GT(peak(virt->recording("PFL"), 0), 0.3);  // heard on the device plugged in

  // A deck routed to the device by name follows it the same way.
  MediaPlayer deck;
  deck.setOutputDevice("PFL");
  deck.setFileName(wav);
  virt->removeDevice("PFL");
  virt->addDevice("PFL");
  deck.Play();
  EXPECT_EQ(deck.activeOutputDevice(), QStringLiteral("PFL"));
  virt->advance(4096);
  EXPECT_GT(peak(virt->recording("PFL"), 0), 0.3);
  deck.Stop();
  cue.stop();
}

// A sound server that hangs after the start: asking for a device holds the caller no longer
// than the limit, a deck reports the error instead of freezing, and the open that went on in the
// background serves the next request at once.
TEST_F(DeviceListTest, AnOpenThatHangsHoldsNoCallerPastTheLimit) {
  auto virt = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"});
  AudioEngine::instance().setBackend(virt);
  virt->setOpensHang(true);
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  const OutputOpening first = AudioEngine::instance().openOutputWithin("PFL", 200);
  EXPECT_EQ(first.status, OutputOpening::Status::NoAnswer);
  EXPECT_FALSE(first.device);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
  // A second caller joins the open that runs instead of piling up another.
  EXPECT_EQ(AudioEngine::instance().openOutputWithin("PFL", 100).status,
            OutputOpening::Status::NoAnswer);
  EXPECT_EQ(virt->opensStarted(), 1);

  TempDir dir;
  const QString wav = QString::fromStdString(dir.file("tone.wav"));
  writeToneWav(wav, 44100, 2, 44100, 440.0, 0.5);
  MediaPlayer deck;
  deck.setFileName(wav);
  t0 = Clock::now();
  try {
    deck.Play();  // the default device: its open hangs too
    ADD_FAILURE() << "no error from a hanging sound server";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), kAudioErrNoDevice);
    EXPECT_TRUE(e.description().contains("did not answer")) << e.description().toStdString();
  }
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(kDeviceOpenTimeoutMs + 2000));
  EXPECT_EQ(deck.activeOutputDevice(), QString());

  virt->setOpensHang(false);
  ASSERT_TRUE(waitFor([&] {
    return AudioEngine::instance().openOutputWithin("PFL", 0).status ==
           OutputOpening::Status::Opened;
  }));
  deck.Play();  // answers now
  EXPECT_EQ(deck.activeOutputDevice(), QStringLiteral("Main"));
  deck.Stop();
}

// The real thing: SDL's audio start waits about 30 s for a sound server that accepts the
// connection and never answers (a stopped process).
TEST_F(DeviceListTest, AStoppedSoundServerIsReportedWithinTheLimitAndAnswersOnceItRunsAgain) {
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "SDL audio already started in this run";
  PrivateSoundServer server({{QStringLiteral("main"), QStringLiteral("Main")}});
  if (!server.started()) GTEST_SKIP() << "no pulseaudio to start";
  const QByteArray oldServer = qgetenv("PULSE_SERVER");
  const QByteArray oldDriver = qgetenv("SDL_AUDIODRIVER");
  qputenv("PULSE_SERVER", server.address().toUtf8());
  qputenv("SDL_AUDIODRIVER", "pulseaudio");
  AudioEngine::instance().setBackend(nullptr);  // the default SDL backend, started by the listing

  ASSERT_EQ(::kill(pid_t(server.processId()), SIGSTOP), 0);
  const OutputDeviceListing l = listOutputDevices();
  EXPECT_EQ(l.status, Status::NoAnswer);
  EXPECT_TRUE(l.names.isEmpty());
  ASSERT_EQ(::kill(pid_t(server.processId()), SIGCONT), 0);

  EXPECT_TRUE(waitForListingToEnd(15000));
  const OutputDeviceListing later = listOutputDevices();
  EXPECT_EQ(later.status, Status::Listed);
  EXPECT_TRUE(later.names.contains(QStringLiteral("Main"))) << later.names.join(", ").toStdString();

  AudioEngine::instance().setBackend(nullptr);
  qputenv("PULSE_SERVER", oldServer);
  if (oldServer.isNull()) qunsetenv("PULSE_SERVER");
  qputenv("SDL_AUDIODRIVER", oldDriver);
  if (oldDriver.isNull()) qunsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace tarvo::test
