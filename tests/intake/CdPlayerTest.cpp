// The drive scan with an injected clock, the door and device procedures, and the CD player form
// driven by hand on the virtual audio backend, with image drives named in "cdrip.ini".

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "CdImageFixture.h"
#include "IntakeHome.h"
#include "app/globals.h"
#include "intake/Api.h"
#include "intake/frmCdPlayer.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/cd/CdDrive.h"
#include "platform/cd/MciCdDevice.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

class FakeClock : public DriveScanClock {
 public:
  int64_t now = 0;
  int64_t nowMs() override { return now; }
  void idle() override { now += 100; }
};

class CdDriveScan : public test::IntakeHome {
 protected:
  void SetUp() override {
    IntakeHome::SetUp();
    // The disc plays on a virtual main output; no sound device of the machine is opened.
    backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend);
    setSystemCdDrivesListed(false);
    resetImageTrays();
    setDriveScanClock(&clock);
    QDir().mkpath(App::Path());
    audio = test::writeCdImage(App::Path(), QStringLiteral("audio"), {{150, 440}, {75, 880}});
    data = test::writeCdImage(App::Path(), QStringLiteral("data"), {{150, 0, true}});
    tray = test::writeCdImage(App::Path(), QStringLiteral("tray"), {{150, 330}});
    imageCdDrive(tray.cue)->openTray();
  }
  void TearDown() override {
    CloseAllMciDevices();
    setDriveScanClock(nullptr);
    setSystemCdDrivesListed(true);
    resetImageTrays();
    gCdDoorOpen = false;
    AudioEngine::instance().setBackend(nullptr);
    IntakeHome::TearDown();
  }
  void drives(const QStringList& cues) {
    test::writeCdripIni(App::Path() + QStringLiteral("/cdrip.ini"), cues);
  }

  test::ScriptedDialogs dialogs;  // an unexpected message box fails the test
  std::shared_ptr<VirtualBackend> backend;
  FakeClock clock;
  test::CdImage audio, data, tray;
};

TEST_F(CdDriveScan, StatusOfTheDrives) {
  const QString none = QStringLiteral("/nowhere/none.cue");
  const struct {
    QStringList drives;
    const char* status;
    int64_t waited;  // injected milliseconds
  } cases[] = {
      {{}, "", 0},
      {{audio.cue}, "Audio", 100},
      {{data.cue}, "", 100},
      {{tray.cue}, "Not Ready Or In Use", 5100},
      {{audio.cue, tray.cue}, "Audio", 5200},
      {{tray.cue, audio.cue}, "Audio", 5200},
      {{data.cue, none}, "Not Ready Or In Use", 5200},
  };
  for (const auto& c : cases) {
    drives(c.drives);
    clock.now = 0;
    EXPECT_EQ(GetCdDriveStatus(), QLatin1String(c.status)) << c.drives.join(',').toStdString();
    EXPECT_EQ(clock.now, c.waited) << c.drives.join(',').toStdString();
  }
}

TEST_F(CdDriveScan, DeviceOpensTheDriveHoldingAudio) {
  drives({data.cue, audio.cue});
  ASSERT_EQ(GetCdDriveStatus(), QStringLiteral("Audio"));
  PrepareCdAudio();
  EXPECT_FALSE(gCdDoorOpen);
  ASSERT_TRUE(MciCdDevice::instance().isOpen());
  EXPECT_EQ(MciCdDevice::instance().drive()->device(), QFileInfo(audio.cue).absoluteFilePath());
  QString answer;
  SendCdCommand(QStringLiteral("status cd time format"), &answer);
  EXPECT_EQ(answer, QStringLiteral("tmsf"));
  SendCdCommand(QStringLiteral("status cd number of tracks"), &answer);
  EXPECT_EQ(answer, QStringLiteral("2"));

  OpenCdDoor();
  EXPECT_TRUE(gCdDoorOpen);
  EXPECT_EQ(imageCdDrive(audio.cue)->state(), CdDriveState::TrayOpen);
  CloseCdDoor();
  EXPECT_EQ(imageCdDrive(audio.cue)->state(), CdDriveState::Ready);

  // Without an open device the door commands go nowhere, and the flag is set all the same.
  CloseAllMciDevices();
  OpenCdDoor();
  EXPECT_TRUE(gCdDoorOpen);
  EXPECT_EQ(imageCdDrive(audio.cue)->state(), CdDriveState::Ready);
}

// ---- The player ---------------------------------------------------------------------------------

class CdPlayerTest : public CdDriveScan {
 protected:
  void SetUp() override {
    CdDriveScan::SetUp();
    // Track 1: 1 min 30 s; track 2: 3 s and 10 frames; track 3: 2 min 10 s. Tones at their starts.
    disc = test::writeCdImage(App::Path(), QStringLiteral("disc"),
                              {{6750, 440, false, 150}, {235, 550}, {9750, 660, false, 150}});
    drives({disc.cue});
    gFFwFRev = 10;
    ASSERT_EQ(GetCdDriveStatus(), QStringLiteral("Audio"));
  }
  void TearDown() override {
    if (isLoaded<frmCdPlayer>()) unload(form<frmCdPlayer>());
    gFFwFRev = 0;
    gCdPlayerInUse = false;
    CdDriveScan::TearDown();
  }

  frmCdPlayer& openPlayer() {
    frmCdPlayer& p = form<frmCdPlayer>();
    // The tests run the timers' procedures themselves: a tick of their own, due while a slow
    // machine runs a test, would come in the middle of one.
    for (VbTimer* t : {p.Timer1, p.Timer2}) t->setInterval(24 * 3600 * 1000);
    p.Timer1_Timer();  // the first status update reads the disc
    return p;
  }
  static std::vector<CommandButton*> seven(frmCdPlayer& p) {
    return {p.play, p.pause, p.stopbtn, p.ff, p.rew, p.ftrack, p.btrack};
  }
  QString mci(const QString& command) {
    QString answer;
    SendCdCommand(command, &answer);
    return answer;
  }

  test::CdImage disc;
};

// A drive scan whose waits run the event loop, as the real clock's do.
class EventLoopClock : public DriveScanClock {
 public:
  int64_t now = 0;
  int idles = 0;
  int64_t nowMs() override { return now; }
  void idle() override {
    ++idles;
    waitAtLeast(2);
    now += 100;
  }
};

// The player closed with its close box while its status timer waits for a drive that is not
// ready: the timer's procedure ends at its wait and the form goes once it has.
TEST_F(CdPlayerTest, ClosedWhileItsTimerWaitsForTheDrive) {
  frmCdPlayer& p = openPlayer();
  p.Show();
  QPointer<frmCdPlayer> alive(&p);
  drives({disc.cue, tray.cue});  // the tray drive keeps the scan waiting
  EventLoopClock waiting;
  setDriveScanClock(&waiting);
  bool closedDuringWait = false;
  std::function<void()> closeWhenWaiting = [&] {
    if (waiting.idles == 0) return void(QTimer::singleShot(1, &p, closeWhenWaiting));
    closedDuringWait = true;
    p.close();
  };
  QTimer::singleShot(0, &p, closeWhenWaiting);
  p.Timer2->setInterval(5);
  for (int i = 0; i < 400 && alive; ++i) QTest::qWait(5);
  EXPECT_TRUE(closedDuringWait);
  EXPECT_FALSE(isLoaded<frmCdPlayer>());
  EXPECT_TRUE(alive.isNull());
  EXPECT_LT(waiting.idles, 50) << "the scan ended with the procedure";
  EXPECT_FALSE(gCdPlayerInUse);
  setDriveScanClock(&clock);
}

TEST_F(CdPlayerTest, ShowsTheDiscAndMovesThroughIt) {
  frmCdPlayer& p = openPlayer();
  EXPECT_EQ(p.Caption(), QStringLiteral("TARVO 2007 CD Player"));
  EXPECT_EQ(p.seekStep(), 10);
  EXPECT_TRUE(p.discReady());
  for (CommandButton* b : seven(p)) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_EQ(p.totalplay->Caption(), QStringLiteral("Tracks: 3  Total time: 03:43:10"));
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[01] 00:00"));
  EXPECT_EQ(p.tracktime->Caption(), QStringLiteral("Track time: 01:30:00"));

  // Track 3 at 2 minutes 7 seconds.
  mci(QStringLiteral("seek cd to 3:02:07:00"));
  p.Timer1_Timer();
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[03] 02:07"));
  EXPECT_EQ(p.tracktime->Caption(), QStringLiteral("Track time: 02:10:00"));

  // Next on the last track goes to track 1, which stops playback.
  p.play_Click();
  EXPECT_TRUE(gCdPlayerInUse);
  p.Timer1_Timer();
  EXPECT_TRUE(p.playing());
  p.ftrack_Click();
  EXPECT_EQ(p.lastCommand(), QStringLiteral("seek cd to 1"));
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[01] 00:00"));
  EXPECT_FALSE(p.playing());

  // Previous at 00:00 of track 1 goes to the last track; later in a track, to its start.
  p.btrack_Click();
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[03] 00:00"));
  mci(QStringLiteral("seek cd to 2:00:02:00"));
  p.Timer1_Timer();
  p.btrack_Click();
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[02] 00:00"));

  // Fast forward while playing at 1:05 from the start of the disc plays on at 1:15; while not
  // playing it only moves.
  mci(QStringLiteral("seek cd to 1:01:05:00"));
  p.play_Click();
  p.ff_Click();
  EXPECT_EQ(p.lastCommand(), QStringLiteral("play cd from 75000"));
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[01] 01:15"));
  EXPECT_TRUE(p.playing());
  p.pause_Click();
  EXPECT_FALSE(p.playing());
  p.rew_Click();
  EXPECT_EQ(p.lastCommand(), QStringLiteral("seek cd to 65000"));
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[01] 01:05"));
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("stopped"));

  // Stop returns to the start of the track.
  mci(QStringLiteral("seek cd to 3:00:40:00"));
  p.play_Click();
  p.Timer1_Timer();
  p.stopbtn_Click();
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[03] 00:00"));
  EXPECT_FALSE(p.playing());
}

TEST_F(CdPlayerTest, PlaysTheTracksSamplesOnTheMainOutput) {
  frmCdPlayer& p = openPlayer();
  p.ftrack_Click();  // track 2
  p.play_Click();
  const std::vector<float> expected = disc.trackFloats(2);
  backend->advance(int64_t(expected.size() / 2));
  const std::vector<float> rec = backend->recording(QStringLiteral("Main"));
  ASSERT_GE(rec.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rec.end() - expected.size()));
  p.Timer1_Timer();
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[03] 00:00"));
}

TEST_F(CdPlayerTest, TrayOpenedEmptiesTheDisplaysAndADiscComesBack) {
  frmCdPlayer& p = openPlayer();
  p.play_Click();
  p.eject_Click();
  EXPECT_TRUE(gCdDoorOpen);
  EXPECT_FALSE(p.discReady());
  EXPECT_FALSE(p.playing());
  for (CommandButton* b : seven(p)) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_TRUE(p.eject->isEnabled());
  EXPECT_EQ(p.timeWindow->Text(), QString());
  EXPECT_EQ(p.totalplay->Caption(), QString());
  EXPECT_EQ(p.tracktime->Caption(), QString());
  EXPECT_EQ(MciCdDevice::instance().player(), nullptr);  // playback stopped, the disc let go

  // The drive check closes the device after the scan's wait, and opens it again once a disc is in.
  clock.now = 0;
  p.Timer2_Timer();
  EXPECT_EQ(clock.now, 5100);
  EXPECT_FALSE(p.Timer1->Enabled());
  EXPECT_FALSE(MciCdDevice::instance().isOpen());
  imageCdDrive(disc.cue)->closeTray();
  gCdDoorOpen = false;
  p.Timer2_Timer();
  EXPECT_TRUE(p.Timer1->Enabled());
  EXPECT_TRUE(MciCdDevice::instance().isOpen());
  p.Timer1_Timer();
  EXPECT_TRUE(p.discReady());
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[01] 00:00"));
}

// The drive check falling due while the player's load opens the device (the load lets events in
// there, and on a busy machine its two seconds are gone by then) waits for its next turn: the
// player stays open with its device, and the check after the load finds it so.
TEST_F(CdPlayerTest, ADriveCheckDueWhileTheLoadOpensTheDeviceLeavesThePlayerOpen) {
  bool checkedDuringLoad = false;
  QTimer::singleShot(0, qApp, [&] {
    if (!isLoaded<frmCdPlayer>()) return;
    checkedDuringLoad = true;
    form<frmCdPlayer>().Timer2->tick();
  });
  frmCdPlayer& p = form<frmCdPlayer>();
  ASSERT_TRUE(checkedDuringLoad);
  QPointer<frmCdPlayer> alive(&p);
  DoEvents();  // a close the load asked for would come now
  ASSERT_TRUE(alive);
  EXPECT_TRUE(isLoaded<frmCdPlayer>());
  EXPECT_TRUE(p.Timer1->Enabled());
  EXPECT_TRUE(MciCdDevice::instance().isOpen());
  p.Timer2->tick();
  EXPECT_TRUE(p.Timer1->Enabled());
  p.Timer1->tick();
  EXPECT_TRUE(p.discReady());
  EXPECT_EQ(p.timeWindow->Text(), QStringLiteral("[01] 00:00"));
}

TEST_F(CdPlayerTest, EjectClosesAnImageTrayAfterTheDriveCheckClosedTheDevice) {
  frmCdPlayer& p = openPlayer();
  p.eject_Click();
  EXPECT_EQ(imageCdDrive(disc.cue)->state(), CdDriveState::TrayOpen);
  p.Timer2_Timer();  // no audio: the device is closed
  ASSERT_FALSE(MciCdDevice::instance().isOpen());
  p.eject_Click();
  EXPECT_FALSE(gCdDoorOpen);
  EXPECT_EQ(imageCdDrive(disc.cue)->state(), CdDriveState::Ready);
  p.Timer2_Timer();  // the disc is back: the device opens again
  EXPECT_TRUE(MciCdDevice::instance().isOpen());
  p.Timer1_Timer();
  EXPECT_TRUE(p.discReady());
  EXPECT_EQ(p.totalplay->Caption(), QStringLiteral("Tracks: 3  Total time: 03:43:10"));
}

// The player closed with its close box right after its eject: an image has no tray to push back,
// so the disc goes back in and the next start (the console asks the drive scan first) finds it.
TEST_F(CdPlayerTest, ClosedRightAfterItsEjectPutsTheImageDiscBack) {
  frmCdPlayer& p = openPlayer();
  p.Show();
  QPointer<frmCdPlayer> alive(&p);
  QTest::mouseClick(p.eject, Qt::LeftButton);
  ASSERT_EQ(imageCdDrive(disc.cue)->state(), CdDriveState::TrayOpen);
  p.close();
  for (int i = 0; i < 100 && alive; ++i) QTest::qWait(5);
  EXPECT_FALSE(isLoaded<frmCdPlayer>());
  EXPECT_FALSE(gCdDoorOpen);
  EXPECT_EQ(imageCdDrive(disc.cue)->state(), CdDriveState::Ready);
  EXPECT_EQ(GetCdDriveStatus(), QStringLiteral("Audio"));
  frmCdPlayer& again = openPlayer();
  EXPECT_TRUE(again.discReady());
  EXPECT_EQ(again.totalplay->Caption(), QStringLiteral("Tracks: 3  Total time: 03:43:10"));
}

TEST_F(CdPlayerTest, ASingleAudioTrackIsTakenUpAndClosingStoresThePosition) {
  const auto single = test::writeCdImage(App::Path(), QStringLiteral("single"), {{300, 500}});
  drives({single.cue});
  ASSERT_EQ(GetCdDriveStatus(), QStringLiteral("Audio"));
  frmCdPlayer& p = openPlayer();
  EXPECT_TRUE(p.discReady());
  EXPECT_EQ(p.totalplay->Caption(), QStringLiteral("Tracks: 1  Total time: 00:04:00"));
  gCdPlayerInUse = true;
  p.Move(1500, 900);
  unload(p);
  EXPECT_FALSE(gCdPlayerInUse);
  EXPECT_FALSE(MciCdDevice::instance().isOpen());
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("CdPlayerPos")),
            QStringLiteral("1500,900"));
}

}  // namespace
}  // namespace tarvo
