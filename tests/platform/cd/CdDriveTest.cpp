// Image drives over generated BIN/CUE pairs: the table of contents, the query line, the tray,
// broken images, the drive list of "cdrip.ini", and the system drives where a machine has some.

#include <gtest/gtest.h>

#include <QFile>

#include "CdImageFixture.h"
#include "platform/cd/CdDrive.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// Generated BIN/CUE pairs are opened as drives, and the tests check the state, table of contents
// and tray those drives report. Tray positions are kept outside the drive objects, so the fixture
// resets them before and after each test. Further tests damage or remove the files under a drive,
// and read a settings file that lists images. The last test uses the machine's real drives and
// needs no fixture.
class CdDriveTest : public ::testing::Test {
 protected:
  void SetUp() override { resetImageTrays(); }
  void TearDown() override { resetImageTrays(); }
  QString path(const char* name) const { return QString::fromStdString(dir.file(name)); }
  QString folder() const { return QString::fromStdString(dir.path()); }
  test::TempDir dir;
};

TEST_F(CdDriveTest, TableOfContentsAndQueryLineOfAnImage) {
  const auto image =
      test::writeCdImage(folder(), QStringLiteral("three"), {{300, 440}, {235, 660}, {150, 880}});
  auto drive = imageCdDrive(image.cue);
  EXPECT_EQ(drive->name(), QStringLiteral("Image: three.cue"));
  EXPECT_TRUE(drive->isImage());
  EXPECT_EQ(drive->state(), CdDriveState::Ready);
  const auto toc = drive->readToc();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->tracks.size(), 3);
  // Each start is the sum of the lengths before it: 0, 300, then 300 + 235 = 535. The lead-out
  // follows at 535 + 150 = 685.
  const int32_t starts[] = {0, 300, 535};
  const int32_t lengths[] = {300, 235, 150};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(toc->tracks[i].number, i + 1);
    EXPECT_EQ(toc->tracks[i].firstLsn, starts[i]);
    EXPECT_EQ(toc->tracks[i].sectors, lengths[i]);
    EXPECT_TRUE(toc->tracks[i].audio);
  }
  // Sector numbers here start at 0, while the query line counts from 150. The lead-out is thus
  // frame 835 there, and 835 / 75 gives its 11 seconds; the 685 in the query is track 3's offset,
  // 535 + 150.
  EXPECT_EQ(toc->leadoutLsn, 685);
  // Offsets 150, 450 and 685 frames: seconds 2, 6 and 9 (digit sum 17); 11 s - 2 s = 9 s long.
  EXPECT_EQ(toc->cddbQuery(), QStringLiteral("11000903 3 150 450 685 11"));
  EXPECT_EQ(drive->readableSectors(), 685);

  // One sector more in track 2 moves track 3 to offset 686, still second 9, and the total stays at
  // 11 seconds. The disc id is therefore the same, and only the offset tells the two query lines
  // apart.
  const auto other =
      test::writeCdImage(folder(), QStringLiteral("other"), {{300, 440}, {236, 660}, {150, 880}});
  EXPECT_NE(imageCdDrive(other.cue)->readToc()->cddbQuery(), toc->cddbQuery());

  // A sheet whose BIN has a name of its own.
  ASSERT_TRUE(QFile::rename(image.bin, path("Disc One (2001).bin")));
  QFile cue(image.cue);
  ASSERT_TRUE(cue.open(QIODevice::ReadWrite));
  const QByteArray sheet = cue.readAll().replace("three.bin", "Disc One (2001).bin");
  // Reading left the position at the end; shrinking the file to nothing also brings it back to the
  // start, so the new sheet begins at byte 0.
  cue.resize(0);
  cue.write(sheet);
  cue.close();
  const auto renamed = imageCdDrive(image.cue)->readToc();
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->cddbQuery(), toc->cddbQuery());
}

TEST_F(CdDriveTest, DataTracksAreMarked) {
  const auto image =
      test::writeCdImage(folder(), QStringLiteral("mixed"), {{200, 440}, {150, 0, true}});
  const auto toc = imageCdDrive(image.cue)->readToc();
  ASSERT_TRUE(toc);
  EXPECT_TRUE(toc->tracks[0].audio);
  EXPECT_FALSE(toc->tracks[1].audio);
  EXPECT_EQ(toc->audioTracks().size(), 1);
  const auto data = test::writeCdImage(folder(), QStringLiteral("data"), {{150, 0, true}});
  EXPECT_FALSE(imageCdDrive(data.cue)->readToc()->hasAudio());
}

TEST_F(CdDriveTest, TrayAndBrokenImages) {
  const auto image = test::writeCdImage(folder(), QStringLiteral("a"), {{100, 440}});
  auto drive = imageCdDrive(image.cue);
  ASSERT_TRUE(drive->openTray());
  EXPECT_EQ(drive->state(), CdDriveState::TrayOpen);
  QString why;
  EXPECT_FALSE(drive->readToc(&why));
  EXPECT_FALSE(why.isEmpty());
  // The tray belongs to the image, not to one object: a new drive object sees it open.
  EXPECT_EQ(imageCdDrive(image.cue)->state(), CdDriveState::TrayOpen);
  ASSERT_TRUE(drive->closeTray());
  EXPECT_EQ(drive->state(), CdDriveState::Ready);

  // The sheet is still there, but without its BIN the same drive object reports no disc, so the
  // state is looked up anew and not remembered from before.
  QFile::remove(image.bin);
  EXPECT_EQ(drive->state(), CdDriveState::NoDisc);
  EXPECT_FALSE(drive->readToc());

  QFile junk(path("junk.cue"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // The sheet names a.cue, a file that exists, so it is the unreadable track line that has to make
  // it fail.
  junk.write("FILE \"a.cue\" BINARY\n  TRACK xx NOISE\n");
  junk.close();
  EXPECT_FALSE(imageCdDrive(path("junk.cue"))->readToc(&why));
  EXPECT_EQ(imageCdDrive(path("missing.cue"))->state(), CdDriveState::NoDisc);

  // A sheet whose first track starts before the disc (found by fuzzing: reading it never ended).
  test::writeCdImage(folder(), QStringLiteral("bad"), {{100, 440}});
  // Only the sheet is overwritten; the BIN beside it stays as generated.
  QFile bad(path("bad.cue"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(
      "FILE \"bad.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n  TRACK 02 AUDIO\n"
      "    INDEX 00 00:00:05\n    INDEX 01 00:00:10\n");
  bad.close();
  EXPECT_FALSE(imageCdDrive(path("bad.cue"))->readToc(&why));
  EXPECT_TRUE(why.contains(QStringLiteral("damaged"))) << why.toStdString();
}

TEST_F(CdDriveTest, SettingsFileListsImagesInKeyOrder) {
  QFile ini(path("cdrip.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // Keys sort as numbers, since as text 10 would come before 2. The sample also holds what must be
  // dropped or tidied: another section, a comment, a key that is no number, quotes, and blanks
  // around the equals sign.
  ini.write(
      "[Other]\r\n1=/not/this.cue\r\n[images]\r\n10=/c/ten.cue\r\n2=\"/b/two with blanks.cue\"\r\n"
      "; a comment\r\n1 = /a/one.cue\r\nname=/not/a/number.cue\r\n");
  ini.close();
  EXPECT_EQ(imageDrivePaths(path("cdrip.ini")),
            (QStringList{"/a/one.cue", "/b/two with blanks.cue", "/c/ten.cue"}));
  EXPECT_TRUE(imageDrivePaths(path("none.ini")).isEmpty());

  setSystemCdDrivesListed(false);
  const auto drives = listCdDrives(path("cdrip.ini"));
  // The switch outlives this test, so it is turned back on before the first ASSERT could leave the
  // function.
  setSystemCdDrivesListed(true);
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[1]->name(), QStringLiteral("Image: two with blanks.cue"));
}

TEST(SystemCdDrives, ListedWithTheirStateWhenTheMachineHasThem) {
  const QStringList devices = systemCdDevices();
  if (devices.isEmpty()) GTEST_SKIP() << "no CD drive on this machine";
  for (const QString& d : devices) {
    auto drive = systemCdDrive(d);
    EXPECT_EQ(drive->name(), d);
    const CdDriveState s = drive->state();
    // State and table of contents must agree: a ready drive gives one, and a drive in another
    // state gives none.
    if (s == CdDriveState::Ready)
      EXPECT_TRUE(drive->readToc());
    else
      EXPECT_FALSE(drive->readToc());
  }
}

}  // namespace
}  // namespace tarvo
