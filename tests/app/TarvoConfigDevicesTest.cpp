// The configuration form's PFL device chooser: the engine's device names, the stored device found
// by its name, the save that only writes a listed device, and the bounded wait for devices that
// do not answer.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "ConfigFixture.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/ListBox.h"

namespace tarvo::test {
namespace {

class TarvoConfigDevicesTest : public ConfigFixture {
 protected:
  void useDevices(const QStringList& names) {
    setMixerDeviceNameProvider([names] { return names; });
  }
};

// A fresh store: the PFL page, opened by its tab, names the device the console uses, "None", until
// a device is chosen; then it names that one, also when the form opens again.
TEST_F(TarvoConfigDevicesTest, AFreshStoreShowsNoneUntilADeviceIsChosen) {
  // No provider: the names the engine itself opens ("Main" and "PFL" on the virtual engine).
  TarvoConfig* f = &open();
  auto showDevicePage = [&f] {
    QTabBar* tabs = f->TabStrip1;
    const int tab = 3;
    ASSERT_EQ(tabs->tabText(tab), "PFL Device Setting");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    ASSERT_EQ(f->currentPage(), tab + 1);
    ASSERT_TRUE(f->LblCScard->isVisible());
  };
  showDevicePage();
  EXPECT_EQ(f->deviceNames(), (QStringList{"Main", "PFL"}));
  ASSERT_EQ(f->LstSCards->ListCount(), 2);
  EXPECT_TRUE(f->LstSCards->isEnabled());
  EXPECT_TRUE(f->Command4->isEnabled());
  EXPECT_EQ(f->chosenDeviceRow(), -1);
  EXPECT_EQ(f->LstSCards->ListIndex(), -1);
  EXPECT_EQ(f->LblCScard->Caption(), "None");

  // A row counts only once "Select" is pressed.
  ListBox* list = f->LstSCards;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  ASSERT_EQ(list->ListIndex(), 1);
  EXPECT_EQ(f->LblCScard->Caption(), "None");
  QTest::mouseClick(f->Command4, Qt::LeftButton);
  EXPECT_EQ(f->LblCScard->Caption(), "PFL");
  EXPECT_EQ(f->LblSCId->Caption(), "1");
  ASSERT_TRUE(save(*f));
  EXPECT_EQ(startup("PFLDevice"), "1");
  EXPECT_EQ(startup("PFLDeviceName"), "PFL");
  EXPECT_EQ(StoredPflDeviceName(), "PFL");  // what the splash gives the console at its start

  f = &open();
  showDevicePage();
  EXPECT_EQ(f->LblCScard->Caption(), "PFL");
}

// One device: PFL is off, so nothing is chosen and the chooser is disabled; the page says "None"
// and the save stores no device.
TEST_F(TarvoConfigDevicesTest, OneDeviceIsShownAndTheChooserDisabled) {
  useDevices({"Only Card"});
  TarvoConfig& f = open();
  ASSERT_EQ(f.LstSCards->ListCount(), 1);
  EXPECT_EQ(f.LstSCards->List(0), "Only Card");
  EXPECT_EQ(f.LblCScard->Caption(), "None");
  EXPECT_FALSE(f.LstSCards->isEnabled());
  EXPECT_FALSE(f.Command4->isEnabled());
  EXPECT_FALSE(f.LblCScard->isEnabled());
  ASSERT_TRUE(save(f));
  EXPECT_EQ(startup("PFLDevice"), "<missing>");
  EXPECT_EQ(startup("PFLDeviceName"), "<missing>");
}

TEST_F(TarvoConfigDevicesTest, TheStoredDeviceIsFoundByItsNameAfterTheRowsMoved) {
  store("PFLDevice", "1");
  store("PFLDeviceName", "PFL");
  useDevices({"USB Headset", "PFL", "Main"});
  TarvoConfig& f = open();
  EXPECT_EQ(f.chosenDeviceRow(), 1);
  EXPECT_EQ(f.LstSCards->ListIndex(), 1);
  EXPECT_EQ(f.LblCScard->Caption(), "PFL");
  ASSERT_TRUE(save(f));
  EXPECT_EQ(startup("PFLDevice"), "1");
  EXPECT_EQ(startup("PFLDeviceName"), "PFL");

  // The card went away: nothing is chosen and the save keeps the stored choice.
  useDevices({"Main", "USB Headset"});
  TarvoConfig& again = open();
  EXPECT_EQ(again.chosenDeviceRow(), -1);
  EXPECT_EQ(again.LstSCards->ListIndex(), -1);
  EXPECT_EQ(again.LblCScard->Caption(), "PFL");
  again.LstSCards->setListIndex(0);  // selected, not chosen
  ASSERT_TRUE(save(again));
  EXPECT_EQ(startup("PFLDevice"), "1");
  EXPECT_EQ(startup("PFLDeviceName"), "PFL");
}

TEST_F(TarvoConfigDevicesTest, NoDeviceSaysSoAndTheSaveWritesNoDevice) {
  useDevices({});
  dialogs.answerMsgBox(vbOK, "No Audio Mixers Detected!");
  TarvoConfig& f = open();
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbOKOnly + vbCritical);
  EXPECT_EQ(f.LstSCards->ListCount(), 0);
  EXPECT_FALSE(f.LstSCards->isEnabled());
  EXPECT_EQ(f.LblCScard->Caption(), "None");
  ASSERT_TRUE(save(f));
  EXPECT_EQ(startup("PFLDevice"), "<missing>");
  EXPECT_EQ(startup("PFLDeviceName"), "<missing>");
}

// A device list that blocks until released (or 10 s), as a hung sound server would. The state
// is shared with the worker, which may outlive the test's object.
class BlockingDevices {
 public:
  BlockingDevices() {
    setMixerDeviceNameProvider([state = state_] {
      ++state->calls;
      for (int i = 0; i < 1000 && !state->released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return QStringList{"Main", "PFL"};
    });
  }
  ~BlockingDevices() { release(); }
  void release() { state_->released = true; }
  int calls() const { return state_->calls; }

 private:
  struct State {
    std::atomic<bool> released{false};
    std::atomic<int> calls{0};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST_F(TarvoConfigDevicesTest, DevicesThatDoNotAnswerEndTheWaitWithinItsLimit) {
  store("PFLDevice", "1");
  store("PFLDeviceName", "PFL");
  BlockingDevices devices;
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(100);
  dialogs.answerMsgBox(vbOK, "The Sound Devices Did Not Answer - PFL Device Not Changed");
  QElapsedTimer clock;
  clock.start();
  TarvoConfig& f = open();
  const qint64 took = clock.elapsed();
  EXPECT_GE(took, TarvoConfig::kDeviceWaitMs - 100);
  EXPECT_LT(took, 6000) << "the load waited for the devices";
  EXPECT_GE(ticks, 10) << "the event loop turned while waiting";
  EXPECT_EQ(devices.calls(), 1);
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(f.LstSCards->isEnabled());
  EXPECT_EQ(f.LblCScard->Caption(), "PFL");
  // The rest of the form loaded.
  EXPECT_EQ(f.cboOption->ListIndex(), 5);
  ASSERT_TRUE(save(f));
  EXPECT_EQ(startup("PFLDevice"), "1");
  EXPECT_EQ(startup("PFLDeviceName"), "PFL");
  // The late answer changes nothing.
  devices.release();
  EXPECT_TRUE(waitUntil([] { return TarvoConfig::deviceWorkersRunning() == 0; }, 5000));
  EXPECT_EQ(startup("PFLDeviceName"), "PFL");
}

TEST_F(TarvoConfigDevicesTest, CancelDuringTheWaitClosesTheFormOnceTheLoadHasEnded) {
  BlockingDevices devices;
  // Timed from the click: on a busy machine the load before the wait can take a while.
  QElapsedTimer sinceClick;
  QTimer::singleShot(200, [&sinceClick] {
    ASSERT_TRUE(isLoaded<TarvoConfig>());
    sinceClick.start();
    form<TarvoConfig>().Command2->click();
  });
  form<TarvoConfig>();
  ASSERT_TRUE(sinceClick.isValid());
  EXPECT_LT(sinceClick.elapsed(), TarvoConfig::kDeviceWaitMs / 2) << "Cancel ended the wait";
  EXPECT_TRUE(waitUntil([] { return !isLoaded<TarvoConfig>(); }, 2000));
  EXPECT_EQ(consoleBack, 1);
  EXPECT_TRUE(dialogs.prompts().isEmpty()) << "no message for a cancelled wait";
}

// A listening Unix socket that nobody serves: connections are taken by the system and never
// answered.
class SilentSocket {
 public:
  explicit SilentSocket(const QString& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    if (fd_ < 0 || p.size() >= int(sizeof(address.sun_path))) return;
    std::copy(p.begin(), p.end(), address.sun_path);
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                 ::listen(fd_, 16) == 0;
  }
  ~SilentSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool listening() const { return listening_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

// Answers every message box with OK and keeps its prompts.
class OkDialogs : public ScriptedDialogs {
 public:
  int msgBox(const MsgBoxRequest& request) override {
    shown << request.prompt;
    return vbOK;
  }
  QStringList shown;
};

TEST_F(TarvoConfigDevicesTest, ASoundServerThatNeverAnswersKeepsTheWaitBounded) {
  const QString socket = makeFolder("pulse") + "/native";
  SilentSocket server(socket);
  ASSERT_TRUE(server.listening());
  mixer.reset();
  mixer.emplace("unix:" + socket, std::nullopt);
  OkDialogs answers;
  QElapsedTimer clock;
  clock.start();
  TarvoConfig& f = open();
  EXPECT_LT(clock.elapsed(), 6000);
  // The mixer's own server calls give up after 2 s, usually within the wait: the devices are
  // listed without their server lines. A machine slower than that gets the wait's message.
  if (answers.shown.isEmpty()) {
    EXPECT_EQ(f.deviceNames(), (QStringList{"Main", "PFL"}));
    EXPECT_TRUE(f.LstSCards->isEnabled());
  } else {
    EXPECT_EQ(answers.shown,
              QStringList{"The Sound Devices Did Not Answer - PFL Device Not Changed"});
    EXPECT_FALSE(f.LstSCards->isEnabled());
  }
  EXPECT_TRUE(waitUntil([] { return TarvoConfig::deviceWorkersRunning() == 0; }, 10000))
      << "every server call is bounded";
}

}  // namespace
}  // namespace tarvo::test
