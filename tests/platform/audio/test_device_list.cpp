#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <vector>

#include "StuckBackend.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/SdlBackend.h"
#include "platform/mixer/PrivateSoundServer.h"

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
