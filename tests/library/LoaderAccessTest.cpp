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

// A library copied from a Windows archive: folder names in Windows-1252 bytes are read as the
// library's files are, listed under that name and opened there; the tracks of such a genre are
// its tracks. A folder whose name cannot be used (a code Windows-1252 leaves undefined, or a
// name another folder already has) is left as it is and named in a message.
TEST_F(LoaderAccessTest, FolderNamesInWindowsBytesAreListedAndOpenedOrNamed) {
  const auto mkdir8 = [](const QString& parent, const QByteArray& raw) {
    return ::mkdir((QFile::encodeName(parent) + '/' + raw).constData(), 0755) == 0;
  };
  ASSERT_TRUE(mkdir8(gPaths[5],
                     "CHANSON FRAN\xC7"
                     "AISE"));
  ASSERT_TRUE(mkdir8(gPaths[5], "Bad\x81Name"));
  ASSERT_TRUE(mkdir8(gPaths[1],
                     "SOIR\xC9"
                     "E"));
  ASSERT_TRUE(mkdir8(gPaths[1], "Caf\xE9"));
  ASSERT_TRUE(QDir().mkpath(gPaths[1] + QString::fromUtf8("/CAF\xC3\x89")));
  const QString chanson = QString::fromUtf8(
      "CHANSON FRAN\xC3\x87"
      "AISE");
  const QString soiree = QString::fromUtf8(
      "SOIR\xC3\x89"
      "E");
  ASSERT_EQ(::close(::open((QFile::encodeName(gPaths[1]) + "/SOIR\xC9"
                                                           "E/Party.txt")
                               .constData(),
                           O_CREAT | O_WRONLY, 0644)),
            0);
  writeBytes(music("Piaf - Rose.mp3"), "");
  writeBytes(info("Piaf - Rose"), infoBytes("?", "180")
                                      .replace("~ALL CATEGORIES,Pop",
                                               "~ALL CATEGORIES,CHANSON FRAN\xC7"
                                               "AISE"));
  writeBytes(music("Other.mp3"), "");
  writeBytes(info("Other"), infoBytes());

  dialogs_.answerMsgBox(vbOK, QStringLiteral("Bad\\x81Name"));
  runLoad();
  ASSERT_EQ(dialogs_.prompts().size(), 1);
  const QString prompt = dialogs_.prompts()[0];
  EXPECT_TRUE(prompt.contains(gPaths[1] + QStringLiteral("/Caf\\xE9"))) << prompt.toStdString();
  EXPECT_FALSE(prompt.contains(QStringLiteral("SOIR"))) << prompt.toStdString();
  EXPECT_FALSE(prompt.contains(QStringLiteral("CHANSON"))) << prompt.toStdString();

  EXPECT_EQ(gCategoryNames, (std::vector<QString>{"", chanson}));
  EXPECT_EQ(gPlaylistCategories,
            (std::vector<QString>{"", QString::fromUtf8("CAF\xC3\x89"), soiree}));
  // Opened under the name listed, with what it holds.
  EXPECT_EQ(QDir(gPaths[1] + u'/' + soiree).entryList(QDir::Files), QStringList{"Party.txt"});
  EXPECT_TRUE(QFileInfo(gPaths[5] + u'/' + chanson).isDir());
  // The genre's track is a track of it, and the folders it cannot use are still there.
  ASSERT_EQ(trackCount(), 2);
  EXPECT_EQ(gTrackCategories[size_t(trackIdOf("Piaf - Rose"))],
            QStringLiteral("~ALL CATEGORIES,") + chanson);
  struct stat st;
  EXPECT_EQ(::stat((QFile::encodeName(gPaths[5]) + "/Bad\x81Name").constData(), &st), 0);
  EXPECT_EQ(::stat((QFile::encodeName(gPaths[1]) + "/Caf\xE9").constData(), &st), 0);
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
