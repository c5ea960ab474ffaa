// The command strings of the CD audio device over an image drive, played on the virtual audio
// backend: answers, positions in the three time formats, playback that renders the disc's PCM,
// targets outside the disc, the door.

#include <gtest/gtest.h>

#include "CdImageFixture.h"
#include "VirtualAudioTest.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/cd/MciCdDevice.h"

namespace tarvo {
namespace {

// Hands the device whatever drive the test put in; a null drive stands for a machine without one
// and makes "open" fail.
class OneDrive : public CdAudioDriveChooser {
 public:
  std::shared_ptr<CdDrive> drive;
  std::shared_ptr<CdDrive> cdAudioDrive() override { return drive; }
};

// The device is a single instance that outlives each test, so what a test opens or sets there has
// to be undone in TearDown. The disc has 150 + 9750 + 235 = 10135 sectors: track 2 starts at 2 s,
// track 3 at 132 s, and the end is at 135 s and 10 frames.
class MciCdDeviceTest : public test::VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    resetImageTraysForTest();
    // Track 2 is 2 minutes 10 seconds long, with a short tone at its start.
    image = test::writeCdImage(QString::fromStdString(dir.path()), QStringLiteral("disc"),
                               {{150, 440}, {9750, 550, false, 300}, {235, 660}});
    chooser.drive = imageCdDrive(image.cue);
    MciCdDevice::instance().setDriveChooser(&chooser);
  }
  void TearDown() override {
    // Closes the device while its chooser is still set. The chooser is a member of this fixture,
    // so the device must drop its pointer before the fixture goes.
    mci(QStringLiteral("close all"));
    MciCdDevice::instance().setDriveChooser(nullptr);
    resetImageTraysForTest();
    VirtualAudioTest::TearDown();
  }
  static void resetImageTraysForTest() { resetImageTrays(); }

  // Sends a command and returns its answer; the code goes to lastCode.
  QString mci(const QString& command) {
    QString answer;
    // Each command overwrites lastCode, also one sent inside an EXPECT_EQ, so a check of the code
    // belongs right after its command.
    lastCode = mciSendString(command, &answer);
    return answer;
  }
  // Gives the device the alias "cd" that the other commands use. A failed ASSERT_EQ leaves only
  // this helper; the test itself runs on.
  void open() {
    mci(QStringLiteral("open cdaudio alias cd wait shareable"));
    ASSERT_EQ(lastCode, kMciOk);
  }

  test::CdImage image;
  OneDrive chooser;
  int lastCode = -1;
};

TEST_F(MciCdDeviceTest, StatusAnswersOfADisc) {
  open();
  mci(QStringLiteral("set cd time format tmsf wait"));
  EXPECT_EQ(lastCode, kMciOk);
  EXPECT_EQ(mci(QStringLiteral("status cd media present")), QStringLiteral("true"));
  EXPECT_EQ(mci(QStringLiteral("status cd number of tracks wait")), QStringLiteral("3"));
  // Lengths are minutes:seconds:frames without a track number, even in tmsf: 150 sectors / 75 = 2
  // s, and 235 sectors are 3 s and 10 frames.
  EXPECT_EQ(mci(QStringLiteral("status cd length track 1")), QStringLiteral("00:02:00"));
  EXPECT_EQ(mci(QStringLiteral("status cd length track 2")), QStringLiteral("02:10:00"));
  EXPECT_EQ(mci(QStringLiteral("status cd length track 3")), QStringLiteral("00:03:10"));
  EXPECT_EQ(mci(QStringLiteral("status cd length wait")), QStringLiteral("02:15:10"));
  EXPECT_EQ(mci(QStringLiteral("status cd position")), QStringLiteral("01:00:00:00"));
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("stopped"));
  EXPECT_EQ(mci(QStringLiteral("status cd type track 2")), QStringLiteral("audio"));
  mci(QStringLiteral("status cd length track 4"));
  EXPECT_EQ(lastCode, kMciErrOutOfRange);
  mci(QStringLiteral("status cd colour"));
  EXPECT_EQ(lastCode, kMciErrUnrecognizedKeyword);

  // Two minutes seven seconds into track 2, in each time format.
  mci(QStringLiteral("seek cd to 2:02:07:00"));
  EXPECT_EQ(lastCode, kMciOk);
  EXPECT_EQ(mci(QStringLiteral("status cd position")), QStringLiteral("02:02:07:00"));
  mci(QStringLiteral("set cd time format msf"));
  // Track 2 starts at 2 s, so the target is 2 + 127 = 129 s into the disc. The msf format counts
  // from 00:02:00 at the start of track 1, which gives 131 s, or 02:11:00; milliseconds count from
  // zero and give 129000.
  EXPECT_EQ(mci(QStringLiteral("status cd position")), QStringLiteral("02:11:00"));
  mci(QStringLiteral("set cd time format milliseconds"));
  EXPECT_EQ(mci(QStringLiteral("status cd position")), QStringLiteral("129000"));
  // 235 sectors * 1000 / 75 = 3133.3, answered in whole milliseconds.
  EXPECT_EQ(mci(QStringLiteral("status cd length track 3")), QStringLiteral("3133"));
}

TEST_F(MciCdDeviceTest, PlayRendersTheDiscsSamplesOnTheMainOutput) {
  open();
  mci(QStringLiteral("set cd time format tmsf"));
  mci(QStringLiteral("play cd from 3"));
  ASSERT_EQ(lastCode, kMciOk);
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("playing"));
  const std::vector<float> expected = image.trackFloats(3);
  // Track 3 is 235 * 588 = 138180 frames long; the 2048 more carry playback past the end of the
  // disc.
  backend->advance(int64_t(expected.size() / 2) + 2048);
  const std::vector<float> rec = backend->recording(QStringLiteral("Main"));
  // std::equal reads as many samples from rec as expected holds, so a shorter recording must end
  // the test here.
  ASSERT_GE(rec.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rec.begin()));
  // The disc has ended: stopped at its end, and play starts it again from the beginning.
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("stopped"));
  // The position stays at the end of track 3, 3 s and 10 frames into it, and does not return to
  // the start.
  EXPECT_EQ(mci(QStringLiteral("status cd position")), QStringLiteral("03:00:03:10"));
}

TEST_F(MciCdDeviceTest, MillisecondPositionsCountFromTrackOne) {
  open();
  mci(QStringLiteral("set cd time format milliseconds"));
  mci(QStringLiteral("play cd from 65000"));
  ASSERT_EQ(lastCode, kMciOk);
  // 44100 frames are one second, so 65000 becomes 66000.
  backend->advance(44100);
  EXPECT_EQ(mci(QStringLiteral("status cd position wait")), QStringLiteral("66000"));
  mci(QStringLiteral("play cd from 76000"));
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("playing"));
  EXPECT_EQ(mci(QStringLiteral("status cd position")), QStringLiteral("76000"));
  mci(QStringLiteral("set cd time format tmsf"));
  // 76 s into the disc less the 2 s of track 1 is 1:14 into track 2.
  EXPECT_EQ(mci(QStringLiteral("status cd position")), QStringLiteral("02:01:14:00"));

  // Seeking stops; a target outside the disc is refused and nothing moves.
  mci(QStringLiteral("seek cd to 2:00:30"));
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("stopped"));
  // Several targets lie just past a limit: track 2 is exactly 2:10 long, so 2:02:10:00 is its
  // first place outside; the disc ends at 135133.3 ms, so 135134 is too far; msf 00:01:74 is one
  // frame before the disc's start at 00:02:00. A second of 60 and a target that is no number get
  // the same code.
  const struct {
    const char* format;
    const char* target;
  } outside[] = {{"tmsf", "4"},          {"tmsf", "2:02:10:00"},
                 {"tmsf", "1:00:60:00"}, {"milliseconds", "135134"},
                 {"milliseconds", "-5"}, {"msf", "00:01:74"},
                 {"tmsf", "x"}};
  for (const auto& o : outside) {
    mci(QStringLiteral("set cd time format ") + QLatin1String(o.format));
    mci(QStringLiteral("seek cd to ") + QLatin1String(o.target));
    EXPECT_EQ(lastCode, kMciErrOutOfRange) << o.format << " " << o.target;
    mci(QStringLiteral("play cd from ") + QLatin1String(o.target));
    EXPECT_EQ(lastCode, kMciErrOutOfRange) << o.format << " " << o.target;
  }
  mci(QStringLiteral("set cd time format tmsf"));
  // Still where the seek to 2:00:30 left it, with the frames it did not name taken as 0.
  EXPECT_EQ(mci(QStringLiteral("status cd position")), QStringLiteral("02:00:30:00"));
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("stopped"));
}

TEST_F(MciCdDeviceTest, PauseResumeStop) {
  open();
  mci(QStringLiteral("play cd"));
  backend->advance(4410);
  mci(QStringLiteral("pause cd"));
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("paused"));
  mci(QStringLiteral("resume cd"));
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("playing"));
  mci(QStringLiteral("stop cd wait"));
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("stopped"));
  mci(QStringLiteral("set cd time format milliseconds"));
  // 4410 frames are 100 ms, and stopping keeps the position. They are 7.5 sectors, so a position
  // counted in whole sectors would give 93.
  EXPECT_EQ(mci(QStringLiteral("status cd position")), QStringLiteral("100"));
}

TEST_F(MciCdDeviceTest, DoorStopsPlaybackAndTakesTheDiscAway) {
  open();
  mci(QStringLiteral("play cd"));
  ASSERT_NE(MciCdDevice::instance().player(), nullptr);
  mci(QStringLiteral("set cd door open"));
  EXPECT_EQ(lastCode, kMciOk);
  // Opening the door drops the player as well as stopping it; the check before it shows that there
  // was one to drop.
  EXPECT_EQ(MciCdDevice::instance().player(), nullptr);
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("open"));
  // With the door open this question still gets an answer, while playing or counting tracks is
  // refused as not ready.
  EXPECT_EQ(mci(QStringLiteral("status cd media present")), QStringLiteral("false"));
  mci(QStringLiteral("play cd"));
  EXPECT_EQ(lastCode, kMciErrDeviceNotReady);
  mci(QStringLiteral("status cd number of tracks"));
  EXPECT_EQ(lastCode, kMciErrDeviceNotReady);
  mci(QStringLiteral("set cd door closed"));
  EXPECT_EQ(mci(QStringLiteral("status cd media present")), QStringLiteral("true"));
  EXPECT_EQ(mci(QStringLiteral("status cd mode")), QStringLiteral("stopped"));
}

TEST_F(MciCdDeviceTest, DeviceMustBeOpenedFirst) {
  const char* unopened[] = {"set cd door open", "status cd mode", "play cd", "seek cd to 1"};
  for (const char* c : unopened) {
    mci(QLatin1String(c));
    EXPECT_EQ(lastCode, kMciErrInvalidDeviceName) << c;
  }
  // The refused "set cd door open" did not reach the drive, whose disc is still ready.
  EXPECT_EQ(imageCdDrive(image.cue)->state(), CdDriveState::Ready);
  // Closing succeeds with nothing open, so TearDown can send it after any test.
  mci(QStringLiteral("close all"));
  EXPECT_EQ(lastCode, kMciOk);
  open();
  mci(QStringLiteral("open cdaudio alias cd"));
  EXPECT_EQ(lastCode, kMciErrDuplicateAlias);
  mci(QStringLiteral("dance cd"));
  EXPECT_EQ(lastCode, kMciErrUnrecognizedCommand);
  chooser.drive = nullptr;
  // The alias must be free again first, or the next open would be refused as a duplicate before
  // the lack of a drive could show.
  mci(QStringLiteral("close all"));
  mci(QStringLiteral("open cdaudio alias cd"));
  EXPECT_EQ(lastCode, kMciErrCannotOpen);
}

}  // namespace
}  // namespace tarvo
