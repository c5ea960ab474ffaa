#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "AudioFixtures.h"
#include "LibraryFixture.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "library/LibraryFolders.h"
#include "support/WithoutFileOverride.h"

namespace tarvo {
namespace {

// The library loader against folders it cannot fully use: a read-only information folder, files it
// may not read, music files whose names are not UTF-8, and files from other systems.
class LoaderAccessTest : public test::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    gAppFolder = root_ + QStringLiteral("/program/");
    ASSERT_TRUE(QDir().mkpath(gAppFolder));
  }
  void TearDown() override {
    QFile::setPermissions(gPaths[4], QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    gAppFolder.clear();
    LibraryFixture::TearDown();
  }

  // Every file of a folder with its bytes.
  static std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
      files[name] = readBytes(folder + u'/' + name);
    return files;
  }
  QString errorLog() const { return QString::fromUtf8(readBytes(ErrorLogPath())); }
  int trackIdOf(const QString& name) const {
    for (int id = 1; id <= trackCount(); ++id)
      if (gTrackName[size_t(id)] == name) return id;
    return 0;
  }
};

TEST_F(LoaderAccessTest, ReadOnlyInformationFolderLoadsEveryTrackSwapsNothingAndSaysSoOnce) {
  writeBytes(music("a.mp3"), "");
  writeBytes(info("a"), infoBytes("101"));
  test::writeToneWav(music("b - New.wav"), 44100);  // new: 1 second
  writeBytes(music("c.mp3"), "");                   // new
  writeBytes(music("d.mp3"), "");
  writeBytes(info("d"), truncatedInfo(5));  // damaged
  writeBytes(music("e.mp3"), "");           // new
  writeBytes(music("f.mp3"), "");
  writeBytes(info("f"), infoBytes("106"));
  // A backup that a restore would swap in.
  const QString backup = root_ + QStringLiteral("/Tarvo2007_Extra_bk");
  ASSERT_TRUE(QDir().mkpath(backup));
  writeBytes(backup + QStringLiteral("/a.tvf"), infoBytes("999"));
  const auto before = snapshot(gPaths[4]);
  ASSERT_TRUE(QFile::setPermissions(gPaths[4], QFile::ReadOwner | QFile::ExeOwner));

  dialogs_.answerMsgBox(vbOK, QStringLiteral("Cannot Be Written"));
  {
    test::WithoutFileOverride asUser;
    EXPECT_EQ(runLoad(), nullptr);
  }

  // The console gets the library back, nothing ended, nothing was swapped or written.
  EXPECT_EQ(handBacks_, 1);
  EXPECT_TRUE(endCodes_.empty());
  EXPECT_FALSE(QDir(root_ + QStringLiteral("/tmpRename")).exists());
  EXPECT_EQ(readBytes(backup + QStringLiteral("/a.tvf")), infoBytes("999"));
  EXPECT_EQ(snapshot(gPaths[4]), before);

  // Every track is listed: the readable ones with their data, the others with what is known.
  ASSERT_EQ(trackCount(), 6);
  EXPECT_EQ(gTrackBpm[size_t(trackIdOf("a"))], QStringLiteral("101"));
  EXPECT_EQ(gTrackBpm[size_t(trackIdOf("f"))], QStringLiteral("106"));
  const int fresh = trackIdOf(QStringLiteral("b - New"));
  EXPECT_EQ(gTrackArtists[size_t(fresh)], QStringLiteral("~ALL ARTISTS,b"));
  EXPECT_DOUBLE_EQ(gTrackDuration[size_t(fresh)], 1.0);
  // The damaged file is listed with what it still holds.
  EXPECT_EQ(gTrackCategories[size_t(trackIdOf("d"))], QStringLiteral("~ALL CATEGORIES,Pop"));

  // Said once: which folder, why, and what that meant.
  ASSERT_EQ(dialogs_.prompts().size(), 1);
  const QString said = dialogs_.prompts().first();
  EXPECT_TRUE(said.contains(gPaths[4])) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Permission denied"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("3 New Tracks Are Listed"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("1 Damaged Track Information File Was Not Repaired")))
      << said.toStdString();
  EXPECT_TRUE(errorLog().contains(QStringLiteral("Cannot Be Written")));
}

TEST_F(LoaderAccessTest, OnceTheFolderCanBeWrittenTheNextLoadCompletesTheLibrary) {
  writeBytes(music("new.mp3"), "");
  ASSERT_TRUE(QFile::setPermissions(gPaths[4], QFile::ReadOwner | QFile::ExeOwner));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("1 New Track Is Listed"));
  {
    test::WithoutFileOverride asUser;
    runLoad();
  }
  EXPECT_FALSE(QFile::exists(info("new")));
  ASSERT_TRUE(
      QFile::setPermissions(gPaths[4], QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  gLibraryChanged = true;
  runLoad();  // no message this time
  EXPECT_EQ(lines(info("new")).size(), 15);
  EXPECT_EQ(handBacks_, 2);
}

TEST_F(LoaderAccessTest, InformationFileThatMayNotBeReadIsNeverReplaced) {
  writeBytes(music("locked.mp3"), "");
  writeBytes(info("locked"), infoBytes("77"));
  ASSERT_TRUE(QFile::setPermissions(info("locked"), QFileDevice::Permissions()));
  writeBytes(music("open.mp3"), "");
  writeBytes(info("open"), infoBytes("88"));

  dialogs_.answerMsgBox(vbOK, QStringLiteral("1 Track Information File Cannot Be Read"));
  {
    test::WithoutFileOverride asUser;
    runLoad();
  }
  QFile::setPermissions(info("locked"), QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(readBytes(info("locked")), infoBytes("77"));
  EXPECT_TRUE(endCodes_.empty());
  ASSERT_EQ(trackCount(), 2);
  EXPECT_EQ(gTrackBpm[2], QStringLiteral("88"));
  EXPECT_EQ(handBacks_, 1);
}

TEST_F(LoaderAccessTest, MusicFilesWhoseNamesAreNotUtf8AreLeftOutAndLogged) {
  // Two Windows-1252 names that would both read as "Caf\uFFFD": neither may become a track.
  const QByteArray music8 = QFile::encodeName(gPaths[3]);
  for (const char* raw : {"/Caf\xE9.mp3", "/Caf\xE8.mp3"}) {
    ASSERT_EQ(::close(::open((music8 + raw).constData(), O_CREAT | O_WRONLY, 0644)), 0);
  }
  writeBytes(music("Good.mp3"), "");
  writeBytes(info("Good"), infoBytes());
  const QByteArray jingles8 = QFile::encodeName(gPaths[2]);
  ASSERT_EQ(::close(::open((jingles8 + "/Horn\xFF.wav").constData(), O_CREAT | O_WRONLY, 0644)), 0);

  runLoad();
  ASSERT_EQ(trackCount(), 1);
  EXPECT_EQ(gTrackName[1], QStringLiteral("Good"));
  for (int id = 1; id <= trackCount(); ++id)
    EXPECT_TRUE(QFileInfo::exists(gTrackPath[size_t(id)])) << gTrackPath[size_t(id)].toStdString();
  EXPECT_EQ(gJingleName.size(), 1u);
  // No information file was made for them.
  EXPECT_EQ(QDir(gPaths[4]).entryList(QDir::Files), QStringList{"Good.tvf"});
  const QString log = errorLog();
  EXPECT_TRUE(log.contains(gPaths[3] + QStringLiteral("/Caf\\xE9.mp3"))) << log.toStdString();
  EXPECT_TRUE(log.contains(gPaths[3] + QStringLiteral("/Caf\\xE8.mp3"))) << log.toStdString();
  EXPECT_TRUE(log.contains(gPaths[2] + QStringLiteral("/Horn\\xFF.wav"))) << log.toStdString();
}

TEST_F(LoaderAccessTest, FileWithLoneCrLineEndsIsReadNotRepaired) {
  QByteArray mac = infoBytes("128", "61.25");
  mac.replace("\r\n", "\r");
  writeBytes(music("Mac - Song.mp3"), "");
  writeBytes(info("Mac - Song"), mac);
  runLoad();
  EXPECT_EQ(readBytes(info("Mac - Song")), mac);
  ASSERT_EQ(trackCount(), 1);
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("128"));
  EXPECT_EQ(gTrackCategories[1], QStringLiteral("~ALL CATEGORIES,Pop"));
  EXPECT_DOUBLE_EQ(gTrackDuration[1], 61.25);
}

}  // namespace
}  // namespace tarvo
