#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <filesystem>
#include <map>

#include "AudioFixtures.h"
#include "LibraryFixture.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "library/LibraryFolders.h"
#include "platform/fso/SaveFaults.h"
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
    // Names in other bytes than UTF-8, which the temporary folder's own clean-up cannot spell.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(root_).toStdString(), ignored);
  }

  // Every file of a folder with its bytes.
  static std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
      files[name] = readBytes(folder + u'/' + name);
    return files;
  }
  QString errorLog() const {
    FlushErrorLog(10000);
    return QString::fromUtf8(readBytes(ErrorLogPath()));
  }
  static QString u8(const char* utf8) { return QString::fromUtf8(utf8); }
  // Makes a file (or a folder) of `folder` named by the bytes `relative`, as a Windows disk may
  // name it.
  static void makeRaw(const QString& folder, const QByteArray& relative,
                      const QByteArray& bytes = {}, bool isFolder = false) {
    const QByteArray path = QFile::encodeName(folder) + '/' + relative;
    if (isFolder) {
      ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.toStdString();
      return;
    }
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
  }
  static QByteArray readRaw(const QString& folder, const QByteArray& relative) {
    QFile f;
    const int fd = ::open((QFile::encodeName(folder) + '/' + relative).constData(), O_RDONLY);
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return {};
    return f.readAll();
  }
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

// A scripted dialog driver that notes, at each message box, what of the library the program
// holds open while the box waits (the descriptors of this process naming something under it).
class OpenAtEachBox : public test::ScriptedDialogs {
 public:
  explicit OpenAtEachBox(QString library) : library_(std::move(library)) {}
  int msgBox(const MsgBoxRequest& request) override {
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const QString target = QString::fromStdString(std::filesystem::read_symlink(fd, error));
      // The program's own folder (its error log, which its writer appends to meanwhile) is not
      // the library's, though this fixture keeps it beside the library's folders.
      if (!error && target.startsWith(library_ + u'/') && !target.startsWith(gAppFolder))
        held << target;
    }
    return ScriptedDialogs::msgBox(request);
  }
  QStringList held;

 private:
  QString library_;
};

// A library on a disk that cannot be written, with a new track whose music file the load
// measures: while the load's box waits for OK, nothing of the library is open, so the disk can be
// unmounted meanwhile.
TEST_F(LoaderAccessTest, NothingOfTheLibraryIsOpenWhileTheLoadsBoxWaits) {
  writeBytes(music("a.mp3"), "");
  writeBytes(info("a"), infoBytes("101"));
  test::writeToneWav(music("b - New.wav"), 44100);  // new: measured
  for (int k = 1; k <= 7; ++k)
    ASSERT_TRUE(QFile::setPermissions(gPaths[k], QFile::ReadOwner | QFile::ExeOwner));
  OpenAtEachBox dialogs(root_);
  dialogs.answerMsgBox(vbOK, QStringLiteral("The Library Cannot Be Written:\n"));
  {
    test::WithoutFileOverride asUser;
    EXPECT_EQ(runLoad(), nullptr);
  }
  for (int k = 1; k <= 7; ++k)
    QFile::setPermissions(gPaths[k], QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_EQ(dialogs.prompts().size(), 1);
  EXPECT_TRUE(dialogs.prompts()[0].contains("1 New Track Is Listed"))
      << qPrintable(dialogs.prompts()[0]);
  EXPECT_EQ(dialogs.held, QStringList()) << qPrintable(dialogs.held.join(u'\n'));
  EXPECT_EQ(trackCount(), 2);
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

// A library brought from a Windows disk: names in Windows-1252 bytes at every level (reference
// folders, playlist categories, the playlists in them and their entries, sound bites, music files
// with their information files). One question lists every old name with its new one; Yes renames
// them all, each rename written in the error log, and the library holds them all as a Windows
// system did. A music file whose information file already took its new name (a rename cut short)
// keeps that file's data. The next load asks nothing.
TEST_F(LoaderAccessTest, WindowsNamesAtEveryLevelTakeTheirNamesAfterOneQuestion) {
  const QByteArray andre = "Andr\xE9 Artist - Caf\xE9 Tone";
  makeRaw(gPaths[3], andre + ".mp3");
  makeRaw(gPaths[4], andre + ".tvf", infoBytes("101", "200.5", "~ALL ARTISTS,Andr\xE9 Artist"));
  makeRaw(gPaths[3], "C\xE9line Dupr\xE9 - \xC9t\xE9 \xE0 Paris.mp3");
  const QString celine = u8("C\xC3\xA9line Dupr\xC3\xA9 - \xC3\x89t\xC3\xA9 \xC3\xA0 Paris");
  writeBytes(info(celine), infoBytes("77"));
  writeBytes(music("Good.mp3"), "");
  writeBytes(info("Good"), infoBytes());
  makeRaw(gPaths[6], "Andr\xE9 Artist", {}, true);
  makeRaw(gPaths[5],
          "CHANSON FRAN\xC7"
          "AISE",
          {}, true);
  makeRaw(gPaths[1], "Caf\xE9", {}, true);
  makeRaw(gPaths[1],
          "Caf\xE9/Soir\xE9"
          "e",
          {}, true);
  makeRaw(gPaths[1],
          "Caf\xE9/Soir\xE9"
          "e/001 Andr\xE9.lnk",
          "link");
  ASSERT_TRUE(QDir().mkpath(gPaths[1] + "/Jazz/Nuit Blanche"));
  makeRaw(gPaths[1], "Jazz/Nuit Blanche/002 Caf\xE9.lnk", "link");
  makeRaw(gPaths[2], "Klaxon \xE0 Paris.wav");

  // The names as the DJ reads them, a track with its information file on one line.
  dialogs_.answerMsgBox(vbYes, gPaths[3] + u8("/Andr\xC3\xA9 Artist - Caf\xC3\xA9 Tone.mp3 (With "
                                              "Its Information File)\n"));
  runLoad();
  ASSERT_EQ(dialogs_.prompts().size(), 1);
  const QString asked = dialogs_.prompts()[0];
  EXPECT_TRUE(asked.startsWith("9 Names In The Library Are Written In Windows Characters"))
      << asked.toStdString();
  for (const QString& line :
       {gPaths[1] + u8("/Caf\xC3\xA9/Soir\xC3\xA9"
                       "e/001 Andr\xC3\xA9.lnk\n"),
        u8("\n") + gPaths[3] +
            u8("/C\xC3\xA9line Dupr\xC3\xA9 - \xC3\x89t\xC3\xA9 \xC3\xA0 Paris.mp3\n")})
    EXPECT_TRUE(asked.contains(line)) << asked.toStdString();
  EXPECT_FALSE(asked.contains("\\x")) << asked.toStdString();
  EXPECT_FALSE(asked.contains(".tvf")) << asked.toStdString();

  // Every track, with the data of its information file.
  ASSERT_EQ(trackCount(), 3);
  const int andreId = trackIdOf(u8("Andr\xC3\xA9 Artist - Caf\xC3\xA9 Tone"));
  ASSERT_NE(andreId, 0);
  EXPECT_EQ(gTrackBpm[size_t(andreId)], "101");
  EXPECT_EQ(gTrackArtists[size_t(andreId)], u8("~ALL ARTISTS,Andr\xC3\xA9 Artist"));
  EXPECT_EQ(gTrackBpm[size_t(trackIdOf(celine))], "77");
  for (int id = 1; id <= trackCount(); ++id)
    EXPECT_TRUE(QFileInfo::exists(gTrackPath[size_t(id)])) << gTrackPath[size_t(id)].toStdString();
  EXPECT_EQ(
      QDir(gPaths[4]).entryList(QDir::Files | QDir::Hidden, QDir::Name),
      (QStringList{u8("Andr\xC3\xA9 Artist - Caf\xC3\xA9 Tone.tvf"), celine + ".tvf", "Good.tvf"}));
  // Every name table and playlist.
  EXPECT_EQ(gArtistNames, (std::vector<QString>{"", u8("Andr\xC3\xA9 Artist")}));
  EXPECT_EQ(gCategoryNames, (std::vector<QString>{"", u8("CHANSON FRAN\xC3\x87"
                                                         "AISE")}));
  EXPECT_EQ(gPlaylistCategories, (std::vector<QString>{"", u8("Caf\xC3\xA9"), "Jazz"}));
  EXPECT_EQ(QDir(gPaths[1] + u8("/Caf\xC3\xA9/Soir\xC3\xA9"
                                "e"))
                .entryList(QDir::Files),
            QStringList{u8("001 Andr\xC3\xA9.lnk")});
  EXPECT_EQ(QDir(gPaths[1] + "/Jazz/Nuit Blanche").entryList(QDir::Files),
            QStringList{u8("002 Caf\xC3\xA9.lnk")});
  EXPECT_EQ(gJingleName, (std::vector<QString>{"", u8("Klaxon \xC3\xA0 Paris")}));
  // Each rename is in the error log, the information file's with its music file's.
  const QString log = errorLog();
  for (const QString& line : {gPaths[4] + "/Andr\\xE9 Artist - Caf\\xE9 Tone.tvf to " +
                                  u8("Andr\xC3\xA9 Artist - Caf\xC3\xA9 Tone.tvf"),
                              gPaths[3] + "/Andr\\xE9 Artist - Caf\\xE9 Tone.mp3 to " +
                                  u8("Andr\xC3\xA9 Artist - Caf\xC3\xA9 Tone.mp3"),
                              gPaths[6] + "/Andr\\xE9 Artist to " + u8("Andr\xC3\xA9 Artist")})
    EXPECT_TRUE(log.contains("Library load: renamed " + line)) << line.toStdString();

  gLibraryChanged = true;
  runLoad();  // nothing left to ask about
  EXPECT_EQ(dialogs_.prompts().size(), 1);
  EXPECT_EQ(trackCount(), 3);
}

// No leaves every name as it is, out of the library, and is not asked again in this run; a name
// that comes later is asked about alone.
TEST_F(LoaderAccessTest, WindowsNamesDeclinedStayAsTheyAreAndAreNotAskedAgain) {
  makeRaw(gPaths[3], "Caf\xE9 - One.mp3");
  makeRaw(gPaths[4], "Caf\xE9 - One.tvf", infoBytes("90"));
  makeRaw(gPaths[7], "Caf\xE9 Hits", {}, true);
  writeBytes(music("Good.mp3"), "");
  writeBytes(info("Good"), infoBytes());
  dialogs_.answerMsgBox(vbNo, "2 Names In The Library Are Written In Windows Characters");
  runLoad();
  EXPECT_EQ(trackCount(), 1);
  EXPECT_EQ(gAlbumNames, (std::vector<QString>{""}));
  for (const QByteArray& raw :
       {gPaths[3].toUtf8() + "/Caf\xE9 - One.mp3", gPaths[4].toUtf8() + "/Caf\xE9 - One.tvf",
        gPaths[7].toUtf8() + "/Caf\xE9 Hits"}) {
    struct stat st;
    EXPECT_EQ(::stat(raw.constData(), &st), 0) << raw.toStdString();
  }
  EXPECT_EQ(readRaw(gPaths[4], "Caf\xE9 - One.tvf"), infoBytes("90"));
  EXPECT_TRUE(errorLog().contains("Library load: not renamed, so left out: " + gPaths[7] +
                                  "/Caf\\xE9 Hits  ->  " + u8("Caf\xC3\xA9 Hits")));

  gLibraryChanged = true;
  runLoad();
  EXPECT_EQ(dialogs_.prompts().size(), 1);

  makeRaw(gPaths[6], "Ren\xE9", {}, true);
  dialogs_.answerMsgBox(vbYes, "1 Name In The Library Is Written In Windows Characters");
  gLibraryChanged = true;
  runLoad();
  ASSERT_EQ(dialogs_.prompts().size(), 2);
  EXPECT_FALSE(dialogs_.prompts()[1].contains("Caf\\xE9")) << dialogs_.prompts()[1].toStdString();
  EXPECT_EQ(gArtistNames, (std::vector<QString>{"", u8("Ren\xC3\xA9")}));
  EXPECT_EQ(trackCount(), 1);
}

// Names the library cannot use (written by another code page, a byte Windows-1252 leaves
// undefined, a new name that is there already in another case) are left as they are, nothing is
// asked, and they are named once with what to do: not at the next load, nor after a start.
TEST_F(LoaderAccessTest, NamesThatCannotBeUsedAreNamedOnceWithWhatToDo) {
  makeRaw(gPaths[6], "\xCF\xF0\xE8\xE2\xE5\xF2", {}, true);  // Cyrillic, from Windows-1251
  makeRaw(gPaths[6], "Bad\x81Name", {}, true);
  makeRaw(gPaths[5], "Caf\xE9", {}, true);
  ASSERT_TRUE(QDir().mkpath(gPaths[5] + u8("/CAF\xC3\x89")));
  writeBytes(music("Good.mp3"), "");

  dialogs_.answerMsgBox(vbOK, "3 Names In The Library Cannot Be Used");
  runLoad();
  ASSERT_EQ(dialogs_.prompts().size(), 1);
  const QString said = dialogs_.prompts()[0];
  for (const QString& line :
       {gPaths[6] + "/\\xCF\\xF0\\xE8\\xE2\\xE5\\xF2 - its name is neither UTF-8 nor a name in "
                    "Windows-1252",
        gPaths[6] + "/Bad\\x81Name - its name is neither UTF-8",
        gPaths[5] + "/Caf\\xE9 - its name in UTF-8, " + u8("Caf\xC3\xA9") +
            ", is there already as " + u8("CAF\xC3\x89"),
        QString("Rename Each One In UTF-8 Where It Can Be Written")})
    EXPECT_TRUE(said.contains(line)) << said.toStdString() << "\nlacks " << line.toStdString();
  EXPECT_TRUE(errorLog().contains("Library load: left out " + gPaths[6] + "/Bad\\x81Name"));
  // Nothing was renamed: the Cyrillic name keeps its bytes.
  struct stat st;
  EXPECT_EQ(::stat((gPaths[6].toUtf8() + "/\xCF\xF0\xE8\xE2\xE5\xF2").constData(), &st), 0);
  EXPECT_EQ(gCategoryNames, (std::vector<QString>{"", u8("CAF\xC3\x89")}));

  gLibraryChanged = true;
  runLoad();
  EXPECT_EQ(dialogs_.prompts().size(), 1);
  // Once one is put right, the others are still not named again; a new one is, alone.
  ASSERT_EQ(::rmdir((gPaths[6].toUtf8() + "/Bad\x81Name").constData()), 0);
  makeRaw(gPaths[6], "Other\x9DName", {}, true);
  dialogs_.answerMsgBox(vbOK, "1 Name In The Library Cannot Be Used");
  gLibraryChanged = true;
  runLoad();
  ASSERT_EQ(dialogs_.prompts().size(), 2);
  EXPECT_TRUE(dialogs_.prompts()[1].contains("Other\\x9DName"));
  EXPECT_FALSE(dialogs_.prompts()[1].contains("\\xCF"));
}

// A library that cannot be written (a disk mounted read-only, a share that is not the DJ's) is
// said at a load, with its folders and what that means, before any change is refused: once, also
// when every track is whole and the load has nothing to write. A load while music is on air shows
// no box for it; the next load does, and the one after says nothing.
TEST_F(LoaderAccessTest, ALibraryThatCannotBeWrittenIsSaidOnceAtALoadOffTheAir) {
  writeBytes(music("a.mp3"), "");
  writeBytes(info("a"), infoBytes("101"));
  const auto readOnly = QFile::ReadOwner | QFile::ExeOwner;
  const auto writable = readOnly | QFile::WriteOwner;
  for (const int k : {1, 3}) ASSERT_TRUE(QFile::setPermissions(gPaths[k], readOnly));
  bool onAir = true;
  gLibraryLoaderHooks.musicOnAir = [&] { return onAir; };
  {
    test::WithoutFileOverride asUser;
    runLoad();
    onAir = false;
    dialogs_.answerMsgBox(vbOK, QStringLiteral("The Library Cannot Be Written:\n"));
    for (int load = 0; load < 2; ++load) {
      gLibraryChanged = true;
      runLoad();
    }
  }
  for (const int k : {1, 3}) QFile::setPermissions(gPaths[k], writable);
  ASSERT_EQ(dialogs_.prompts().size(), 1);
  const QString said = dialogs_.prompts()[0];
  for (const int k : {1, 3})
    EXPECT_TRUE(said.contains(gPaths[k] + " - " + QString::fromLocal8Bit(std::strerror(EACCES))))
        << said.toStdString();
  EXPECT_FALSE(said.contains(gPaths[4])) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Nothing In These Folders Can Be Changed")));
  EXPECT_TRUE(errorLog().contains(gPaths[3]));
  EXPECT_EQ(trackCount(), 1);
}

// A library on a disk that cannot be written (a read-only share): nothing is asked, since nothing
// can be renamed there, and its Windows names are named once, not at every load, as is the disk
// that cannot be written.
TEST_F(LoaderAccessTest, WindowsNamesOnAReadOnlyDiskAreNamedOnceAndNothingIsAsked) {
  makeRaw(gPaths[6], "Andr\xE9", {}, true);
  ASSERT_TRUE(QFile::setPermissions(gPaths[6], QFile::ReadOwner | QFile::ExeOwner));
  dialogs_.answerMsgBox(vbOK, gPaths[6] + "/Andr\\xE9 - it cannot be renamed there: " +
                                  QString::fromLocal8Bit(std::strerror(EACCES)));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("The Library Cannot Be Written:\n") + gPaths[6]);
  {
    test::WithoutFileOverride asUser;
    runLoad();
    gLibraryChanged = true;
    runLoad();
  }
  QFile::setPermissions(gPaths[6], QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(dialogs_.prompts().size(), 2);
  EXPECT_EQ(handBacks_, 2);
}

// Where the disk has no rename that refuses to replace (NFS answers "Invalid argument"), every
// kind of name is still renamed: a folder, a music file and its information file.
TEST_F(LoaderAccessTest, WindowsNamesAreRenamedWhereTheDiskLacksTheNoReplaceRename) {
  // The renames in their order: the artist folder, the information file, the music file.
  for (const int failing : {0, 1, 2}) {
    SCOPED_TRACE(failing);
    const QByteArray n = QByteArray::number(failing);
    makeRaw(gPaths[6], "Andr\xE9 " + n, {}, true);
    makeRaw(gPaths[3], "Caf\xE9 " + n + ".mp3");
    makeRaw(gPaths[4], "Caf\xE9 " + n + ".tvf", infoBytes("1" + n));
    FailNextSaveStep(SaveStep::NoReplaceRename, EINVAL, failing);
    dialogs_.answerMsgBox(vbYes, "2 Names In The Library");
    gLibraryChanged = true;
    runLoad();
    ClearSaveFault();
    EXPECT_EQ(gArtistNames.back(), u8("Andr\xC3\xA9 ") + n);
    const int id = trackIdOf(u8("Caf\xC3\xA9 ") + n);
    ASSERT_NE(id, 0);
    EXPECT_EQ(gTrackBpm[size_t(id)], "1" + n);
    EXPECT_EQ(QDir(gPaths[4]).entryList(QDir::Files | QDir::Hidden).size(), failing + 1);
  }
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
