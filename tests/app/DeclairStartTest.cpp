#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "StartupFixture.h"
#include "app/DmanPassword.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "platform/fso/ProgramLock.h"
#include "support/KillableChild.h"
#include "support/OtherPlaces.h"
#include "support/ScriptedDialogs.h"
#include "support/WithoutFileOverride.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;

class MainTest : public test::StartupFixture {};

TEST_F(MainTest, NoPathsOpensTheFirstInstallationAndStillReadsTheSettings) {
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("FFwFRev"), QStringLiteral("7"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("DefaultFadeSpeed"), QStringLiteral("40"));
  ScriptedDialogs dialogs;  // no message box may appear
  Main();
  EXPECT_EQ(shown(), QStringLiteral("install"));
  EXPECT_EQ(gFFwFRev, 7);
  EXPECT_EQ(gJukeLag, 2);
  EXPECT_EQ(gDefaultFadeSpeed, 40);
  EXPECT_EQ(gDefaultDelta, 3);
  EXPECT_TRUE(gDmanAccess);
  EXPECT_EQ(gAppFolder, programFolder() + QLatin1Char('/'));
  EXPECT_EQ(gHelpFile, programFolder() + QStringLiteral("/tarvo2007.hlp"));
  EXPECT_EQ(gAudioWarningFile, programFolder() + QStringLiteral("/ello.Mp3"));
  EXPECT_FALSE(gAudioWarnings);
  EXPECT_EQ(gPaths[1], musicFolder());  // the installation form's defaults
}

TEST_F(MainTest, TheTrackInformationFolderDecidesBetweenSplashAndUpgrade) {
  struct Case {
    QStringList files;  // in the track information folder
    QString shown;
  };
  const Case cases[] = {
      {{}, QStringLiteral("splash")},
      {{QStringLiteral("a.txt"), QStringLiteral("b.tvf"), QStringLiteral("c.tvf")},
       QStringLiteral("upgrade")},
      // Any old file left counts, not only a first one (an upgrade that was stopped).
      {{QStringLiteral("X.Tvf"), QStringLiteral("y.txt")}, QStringLiteral("upgrade")},
      {{QStringLiteral("c.txt"), QStringLiteral("B.tvf")}, QStringLiteral("upgrade")},
      {{QStringLiteral("X.TVF"), QStringLiteral("y.tvf")}, QStringLiteral("splash")},
      {{QStringLiteral("track")}, QStringLiteral("upgrade")},  // no extension
      {{QStringLiteral(".hidden"), QStringLiteral("a.tvf")}, QStringLiteral("splash")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.join(QLatin1Char(' ')).toStdString());
    const QStringList folders = storeEightFolders();
    QDir(folders[3]).removeRecursively();
    QDir().mkpath(folders[3]);
    for (const QString& f : c.files) touch(folders[3] + QLatin1Char('/') + f);
    splashShown_ = 0;
    upgradeLabel4_.reset();
    ScriptedDialogs dialogs;
    Main();
    EXPECT_EQ(shown(), c.shown);
    if (c.shown == QLatin1String("upgrade")) {
      EXPECT_EQ(*upgradeLabel4_, QStringLiteral("Main"));
    }
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(gPaths[size_t(k)], folders[k - 1]);
  }
}

// A start removes what the program's own writes left when they were cut short (a kill between
// the write and the rename, a conversion to MP3 killed): in the settings folder (the settings
// file's only: other programs keep theirs there), the program folder and the data folders down to
// the playlists' entries.
// Each is written in the error log; nothing else is touched.
TEST_F(MainTest, AStartRemovesTheLeftoversOfWritesCutShort) {
  const QStringList folders = storeEightFolders();
  const QString config = root_ + QStringLiteral("/config");
  const QStringList leftovers = {
      folders[3] + QStringLiteral("/.Artist A - Tone A.tvf.deda4c86.tmp"),
      config + QStringLiteral("/.TARVO 2007.ini.750803fc.tmp"),
      folders[0] + QStringLiteral("/Party/Set 1/.001 Song.lnk.1a2b3c.tmp"),
      folders[2] + QStringLiteral("/.tarvo-copy-5f00ba.tmp"),
      programFolder() + QStringLiteral("/Info Bank/Notes/.Title.txt.abc.tmp"),
      // A conversion to MP3 in the utility folder.
      folders[7] + QStringLiteral("/Artist A/.Tone A.mp3.part"),
  };
  const QStringList kept = {
      config + QStringLiteral("/.other.conf.1234abcd.tmp"),
      folders[3] + QStringLiteral("/.notes"),
      folders[2] + QStringLiteral("/.Song.mp3.level.tmp"),
      folders[0] + QStringLiteral("/Party/Set 1/Deeper/.002 Song.lnk.1a2b3c.tmp"),
      folders[7] + QStringLiteral("/Artist A/Tone B.mp3.part"),
      folders[7] + QStringLiteral("/Artist A/.Tone C.wav.part"),
      folders[7] + QStringLiteral("/Artist A/.mp3.part"),
  };
  for (const QString& path : leftovers + kept) {
    QDir().mkpath(QFileInfo(path).path());
    touch(path);
  }
  ScriptedDialogs dialogs;
  Main();
  EXPECT_EQ(shown(), QStringLiteral("splash"));
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  QFile log(gAppFolder + App::EXEName() + QStringLiteral(".log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString logged = QString::fromUtf8(log.readAll());
  for (const QString& path : leftovers) {
    EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(logged.contains(path)) << path.toStdString();
  }
  for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

// A second copy of the program started on the same settings (the icon double-clicked twice), on
// other settings over the same library (its own settings file and program folder), or on other
// settings sharing the program folder (which holds the utility folder and is swept at the start)
// says so and ends with no window, touching nothing of the first copy's: not even what look like
// the leftovers of its writes, which the first one may be writing. It writes nothing of its own
// either, in a program folder of its own. It names the first copy's process, by which the DJ can
// end a copy that shows no window. The first copy made nothing in the library's folders to hold
// them. Once it is gone (killed), a start goes on as usual.
TEST_F(MainTest, ASecondCopyOnTheSameSettingsOrLibrarySaysSoAndEnds) {
  const struct {
    const char* what;
    bool otherSettings;
    bool ownProgramFolder;
    bool ownLibrary;
    QString said;
  } cases[] = {
      {"the same settings", false, false, false, "TARVO 2007 Is Already Running.\r\n"},
      {"the same library", true, true, false, "TARVO 2007 Is Already Running On This Library."},
      {"the same program folder", true, false, true,
       "TARVO 2007 Is Already Running On This Library."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString row = QString::fromLatin1(c.what).replace(u' ', u'-');
    const QString data1 = makeFolder(row + "/data1");
    const auto storeFolders = [&](const QString& library) {
      QStringList folders;
      for (int k = 1; k <= 8; ++k)
        folders << makeFolder(row + QStringLiteral("/%1/f%2").arg(library).arg(k));
      SaveSetting(QStringLiteral("Startup"), QStringLiteral("Paths"), folders.join(u','));
      return folders;
    };
    qputenv("XDG_CONFIG_HOME", makeFolder(row + "/config1").toUtf8());
    qputenv("XDG_DATA_HOME", data1.toUtf8());
    const QStringList folders = storeFolders(QStringLiteral("lib1"));
    test::KillableChild first([&] {
      ScriptedDialogs dialogs;
      Main();
      test::waitToBeKilled(shown());
    });
    ASSERT_EQ(first.waitForMark(), QStringLiteral("splash"));
    for (const QString& folder : folders)
      EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
          << folder.toStdString();

    if (c.otherSettings) qputenv("XDG_CONFIG_HOME", makeFolder(row + "/config2").toUtf8());
    const QString data2 = makeFolder(row + "/data2");
    if (c.ownProgramFolder) qputenv("XDG_DATA_HOME", data2.toUtf8());
    if (c.ownLibrary)
      storeFolders(QStringLiteral("lib2"));
    else if (c.otherSettings)
      SaveSetting(QStringLiteral("Startup"), QStringLiteral("Paths"), folders.join(u','));
    const QString writing =
        c.ownLibrary ? data1 + QStringLiteral("/Tarvo2007/.cdrip.ini.5e1f00a2.tmp")
                     : folders[3] + QStringLiteral("/.Artist A - Tone A.tvf.deda4c86.tmp");
    touch(writing);
    {
      ScriptedDialogs dialogs;
      dialogs.answerMsgBox(vbOK, c.said);
      Main();
      EXPECT_EQ(shown(), QStringLiteral("none"));
      ASSERT_EQ(dialogs.prompts().size(), 1);
      const QString said = dialogs.prompts()[0];
      EXPECT_TRUE(said.contains(QStringLiteral("( It Is Process %1 )").arg(first.pid())))
          << said.toStdString();
      // The folder the first copy works on is named: its program folder, or one of the library's
      // folders (the first the locks, taken in the order of the folders' numbers on the disk,
      // meet held).
      if (c.otherSettings) {
        const bool named = c.ownLibrary
                               ? said.contains(data1)
                               : std::any_of(folders.begin(), folders.end(),
                                             [&](const QString& f) { return said.contains(f); });
        EXPECT_TRUE(named) << said.toStdString();
      }
    }
    EXPECT_TRUE(QFileInfo::exists(writing));
    // Nor did it write anything of its own first, in a program folder of its own.
    const QStringList written =
        QDir(data2 + "/Tarvo2007")
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(written.isEmpty()) << written.join(u' ').toStdString();

    first.kill();
    ScriptedDialogs dialogs;
    Main();
    EXPECT_EQ(shown(), QStringLiteral("splash"));
    EXPECT_FALSE(QFileInfo::exists(writing));
    splashShown_ = 0;
    resetGlobals();
  }
}

// A lock that cannot be taken (its file cannot be made beside settings in a folder that cannot be
// written, a file system without locks) does not stop the start, but is written in the error log
// with the reason: a second copy is not kept off there.
TEST_F(MainTest, ALockThatCannotBeTakenIsWrittenInTheErrorLog) {
  storeEightFolders();
  const QString config = root_ + QStringLiteral("/config");
  ASSERT_TRUE(QFile::setPermissions(config, QFile::ReadOwner | QFile::ExeOwner));
  {
    test::WithoutFileOverride asUser;
    ScriptedDialogs dialogs;
    Main();
  }
  QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(shown(), QStringLiteral("splash"));
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  QFile log(gAppFolder + App::EXEName() + QStringLiteral(".log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString logged = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(logged.contains(QStringLiteral("could not be taken")) &&
              logged.contains(config + QStringLiteral("/TARVO 2007.lock - ") +
                              QString::fromLocal8Bit(std::strerror(EACCES))))
      << logged.toStdString();
}

// A folder of the library that no lock keeps a second copy off (here a network share where the
// lock file cannot be made, something else being in its place) is said to the DJ, who alone can
// keep a second copy off it now, and written in the error log; the start goes on. It is said once,
// though the start locks the library twice.
TEST_F(MainTest, AFolderNoLockGuardsIsSaidToTheDjAndTheStartGoesOn) {
  const QStringList folders = storeEightFolders();
  ASSERT_TRUE(QDir().mkpath(folders[2] + QStringLiteral("/.tarvo2007.lock")));
  TreatAsNetworkShare(QFileInfo(root_ + QStringLiteral("/lib")).canonicalFilePath());
  const QString line =
      folders[2] + QStringLiteral(" - ") + QString::fromLocal8Bit(std::strerror(EISDIR));
  {
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbOK, QStringLiteral("TARVO 2007 Cannot Keep A Second Copy Of Itself Off "
                                              "These Folders:\r\n") +
                                   line + QStringLiteral("\r\n\r\n"));
    Main();
    EXPECT_EQ(dialogs.msgBoxes().size(), 1);
  }
  TreatAsNetworkShare({});
  EXPECT_EQ(shown(), QStringLiteral("splash"));
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  QFile log(gAppFolder + App::EXEName() + QStringLiteral(".log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString logged = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(logged.contains(QStringLiteral("not kept off")) && logged.contains(line))
      << logged.toStdString();
}

// A second copy refused by a copy that the DJ cannot end from this session is told whose it is:
// a copy of another user of the computer (whose descriptors this user cannot read), named with
// its user and process, or one on another computer sharing the library on a network share.
class OtherCopyTest : public test::StartupFixture {
 protected:
  // Starts a second copy over `folders`, which another copy holds; returns what it said.
  QString refusedStart() {
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbOK, QStringLiteral("TARVO 2007 Is Already Running On This Library."));
    Main();
    EXPECT_EQ(shown(), QStringLiteral("none"));
    return dialogs.prompts().value(0);
  }
};

TEST_F(OtherCopyTest, ACopyOfAnotherUserIsNamedWithItsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a copy as another user";
  const QStringList folders = storeEightFolders();
  const uid_t nobody = 65534;
  test::KillableChild other([&] {
    const bool held = HoldFolderLocks(folders).heldElsewhere.isEmpty();
    test::waitToBeKilled(held && test::becomeUser(nobody) ? QStringLiteral("held")
                                                          : QStringLiteral("not held"));
  });
  ASSERT_EQ(other.waitForMark(), QStringLiteral("held"));
  const passwd* user = ::getpwuid(nobody);
  const QString name = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(nobody);
  const QString said = refusedStart();
  EXPECT_TRUE(said.contains(QStringLiteral("That Copy Belongs To Another User Of This Computer, "
                                           "%1 ( It Is Process %2 ): Only That User, Or The "
                                           "Computer's Administrator, Can End It.")
                                .arg(name)
                                .arg(other.pid())))
      << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("Task Manager"))) << said.toStdString();
}

TEST_F(OtherCopyTest, ACopyOnAnotherComputerIsSaidToRunThere) {
  const QStringList folders = storeEightFolders();
  TreatAsNetworkShare(QFileInfo(root_ + QStringLiteral("/lib")).canonicalFilePath());
  test::KillableChild other([&] {
    if (!test::enterOtherComputer()) test::waitToBeKilled(QStringLiteral("no namespace"));
    test::waitToBeKilled(HoldFolderLocks(folders).heldElsewhere.isEmpty()
                             ? QStringLiteral("held")
                             : QStringLiteral("not held"));
  });
  const QString mark = other.waitForMark();
  if (mark == QStringLiteral("no namespace")) {
    TreatAsNetworkShare({});
    GTEST_SKIP() << "no namespaces can be made here";
  }
  ASSERT_EQ(mark, QStringLiteral("held"));
  const QString said = refusedStart();
  TreatAsNetworkShare({});
  EXPECT_TRUE(std::any_of(folders.begin(), folders.end(),
                          [&](const QString& folder) { return said.contains(folder); }) &&
              said.contains(QStringLiteral("That Copy Runs On Another Computer That Shares This "
                                           "Library: End It There.")))
      << said.toStdString();
}

TEST_F(MainTest, MissingFolderYesRunsTheInstallationAgainWithTheStoredFolders) {
  const QStringList folders = storeEightFolders();
  QDir(folders[4]).removeRecursively();
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbYes, QStringLiteral("Cannot Find path ") + folders[4] +
                                  QStringLiteral(" Run Install Again ?"));
  Main();
  EXPECT_EQ(shown(), QStringLiteral("install"));
  EXPECT_EQ(dialogs.msgBoxes().first().buttons, vbYesNo + vbInformation);
  EXPECT_EQ(dialogs.msgBoxes().first().title, QStringLiteral("TARVO 2007"));
}

TEST_F(MainTest, PathResetWithAnExistingFolderRewritesPathsAndChecksAgainFromTheFirst) {
  const QStringList folders = storeEightFolders();
  QDir(folders[4]).removeRecursively();
  const QString replacement = makeFolder(QStringLiteral("elsewhere/cats"));
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbNo, QStringLiteral("Cannot Find path ") + folders[4]);
  dialogs.answerInput(replacement);
  Main();
  EXPECT_EQ(shown(), QStringLiteral("splash"));
  QStringList expected = folders;
  expected[4] = replacement;
  EXPECT_EQ(startup(QStringLiteral("Paths")), expected.join(QLatin1Char(',')));
  EXPECT_EQ(gPaths[5], replacement);
  ASSERT_EQ(dialogs.inputBoxes().size(), 1);
  const InputBoxRequest& box = dialogs.inputBoxes().first();
  EXPECT_EQ(box.prompt, QStringLiteral("The Folder Path ") + folders[4] +
                            QStringLiteral(" Cannot Be Located !\nPlease Enter The Path To This "
                                           "Folder"));
  EXPECT_EQ(box.title, QStringLiteral("Path error"));
  EXPECT_EQ(box.defaultText, folders[4]);
}

TEST_F(MainTest, PathResetGivingUpEndsWithNoWindowAndNothingWritten) {
  const QStringList folders = storeEightFolders();
  QDir(folders[4]).removeRecursively();
  const QString before = startup(QStringLiteral("Paths"));
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbNo, QStringLiteral("Run Install Again ?"));
  dialogs.answerInput(std::nullopt);
  dialogs.answerMsgBox(vbYes, QStringLiteral("Cancel resetting Paths ?"));
  Main();
  EXPECT_EQ(shown(), QStringLiteral("none"));
  EXPECT_EQ(startup(QStringLiteral("Paths")), before);
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbYesNo + vbQuestion);
}

TEST_F(MainTest, PathResetWithNoFolderAsksAboutTheSameFolderAgain) {
  const QStringList folders = storeEightFolders();
  QDir(folders[4]).removeRecursively();
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbNo, QStringLiteral("Cannot Find path ") + folders[4]);
  dialogs.answerInput(root_ + QStringLiteral("/no such folder"));
  // Clearing the answer and going on ("No" to giving up) also asks again.
  dialogs.answerMsgBox(vbNo, QStringLiteral("Cannot Find path ") + folders[4]);
  dialogs.answerInput(QStringLiteral("   "));
  dialogs.answerMsgBox(vbNo, QStringLiteral("Cancel resetting Paths ?"));
  dialogs.answerMsgBox(vbYes, QStringLiteral("Cannot Find path ") + folders[4]);
  Main();
  EXPECT_EQ(shown(), QStringLiteral("install"));
  EXPECT_EQ(startup(QStringLiteral("Paths")), folders.join(QLatin1Char(',')));
}

TEST_F(MainTest, PathResetRefusesAFolderWithAComma) {
  const QStringList folders = storeEightFolders();
  QDir(folders[4]).removeRecursively();
  const QString withComma = makeFolder(QStringLiteral("rock, pop"));
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbNo, QStringLiteral("Cannot Find path ") + folders[4]);
  dialogs.answerInput(withComma);
  dialogs.answerMsgBox(vbOK, QStringLiteral("Contains A Comma"));
  dialogs.answerMsgBox(vbNo, QStringLiteral("Cannot Find path ") + folders[4]);
  dialogs.answerInput(std::nullopt);
  dialogs.answerMsgBox(vbYes, QStringLiteral("Cancel resetting Paths ?"));
  Main();
  EXPECT_EQ(shown(), QStringLiteral("none"));
  EXPECT_EQ(startup(QStringLiteral("Paths")), folders.join(QLatin1Char(',')));
  EXPECT_NE(gPaths[5], withComma);
}

TEST_F(MainTest, AnEmptyPartOfPathsIsAMissingFolderWithAnEmptyPath) {
  QStringList folders = storeEightFolders();
  folders[7].clear();  // "a,b,...,g," : the utility folder is empty
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Paths"), folders.join(QLatin1Char(',')));
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbYes, QStringLiteral("Cannot Find path  Run Install Again ?"));
  Main();
  EXPECT_EQ(shown(), QStringLiteral("install"));
}

TEST_F(MainTest, PathsWithTooManyPartsIsReportedAndEndsTheStart) {
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Paths"),
              QStringLiteral("a,b,c,d,e,f,g,h,i,j"));
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("Subscript out of range Main"));
  Main();
  EXPECT_EQ(shown(), QStringLiteral("none"));
}

TEST_F(MainTest, SettingsThatAreNotNumbersFallBackToTheirDefaults) {
  const struct {
    const char* key;
    const char* stored;
  } stored[] = {{"FFwFRev", "abc"},      {"JukeLag", ""},
                {"DefaultFade", "abc"},  {"DefaultFadeSpeed", "99999"},  // beyond 16 bits
                {"DefaultDelta", "3x"},  {"DmanAccess", "maybe"},
                {"AudioWarnings", "yes"}};
  for (const auto& s : stored)
    SaveSetting(QStringLiteral("Startup"), QLatin1String(s.key), QLatin1String(s.stored));
  ScriptedDialogs dialogs;  // no error message
  Main();
  EXPECT_EQ(shown(), QStringLiteral("install"));
  EXPECT_EQ(gFFwFRev, 5);
  EXPECT_EQ(gJukeLag, 2);
  EXPECT_EQ(gDefaultFade, 0);
  EXPECT_EQ(gDefaultFadeSpeed, 25);
  EXPECT_EQ(gDefaultDelta, 3);
  EXPECT_TRUE(gDmanAccess);
  EXPECT_FALSE(gAudioWarnings);
}

TEST_F(MainTest, SettingsThatAreNumbersAreRead) {
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("DefaultFade"), QStringLiteral("2"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("DefaultDelta"), QStringLiteral("2.5"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("JukeLag"), QStringLiteral("4"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("AudioWarningFilePath"),
              QStringLiteral("/sounds/beep.mp3"));
  ScriptedDialogs dialogs;
  Main();
  EXPECT_EQ(gDefaultFade, 2);
  EXPECT_EQ(gDefaultDelta, 2);  // halves round to even
  EXPECT_EQ(gJukeLag, 4);
  EXPECT_EQ(gAudioWarningFile, QStringLiteral("/sounds/beep.mp3"));
}

TEST_F(MainTest, AudioWarningsAreOnOnlyForAValueEqualToOne) {
  const struct {
    std::optional<QString> stored;
    bool on;
  } cases[] = {{QStringLiteral("1"), true},  {QStringLiteral("1.0"), true},
               {QStringLiteral("0"), false}, {std::nullopt, false},
               {QStringLiteral("2"), false}, {QStringLiteral("True"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or(QStringLiteral("<missing>")).toStdString());
    DeleteSetting(QStringLiteral("Startup"), QStringLiteral("AudioWarnings"));
    if (c.stored)
      SaveSetting(QStringLiteral("Startup"), QStringLiteral("AudioWarnings"), *c.stored);
    if (isLoaded<DjNewInst>()) unload(form<DjNewInst>());
    ScriptedDialogs dialogs;
    Main();
    EXPECT_EQ(gAudioWarnings, c.on);
  }
}

class DmanAccessTest : public test::StartupFixture {};

TEST_F(DmanAccessTest, UnlockedLeavesThePasswordUnread) {
  for (const char* access : {"True", "true", "1", "-1"}) {
    SCOPED_TRACE(access);
    SaveSetting(QStringLiteral("Startup"), QStringLiteral("DmanAccess"), QLatin1String(access));
    SaveSetting(QStringLiteral("Startup"), QStringLiteral("DmanPassWord"),
                QStringLiteral("secret"));
    gDmanPassword = QStringLiteral("left over");
    if (isLoaded<DjNewInst>()) unload(form<DjNewInst>());
    ScriptedDialogs dialogs;
    Main();
    EXPECT_TRUE(gDmanAccess);
    EXPECT_EQ(gDmanPassword, QString());
    EXPECT_EQ(startup(QStringLiteral("DmanPassWord")), QStringLiteral("secret"));
  }
}

TEST_F(DmanAccessTest, LockedHashesAPlainPasswordOnceAndVerifiesIt) {
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("DmanAccess"), QStringLiteral("False"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("DmanPassWord"),
              QStringLiteral("Geheim ß"));
  {
    ScriptedDialogs dialogs;
    Main();
  }
  EXPECT_FALSE(gDmanAccess);
  const QString stored = startup(QStringLiteral("DmanPassWord"));
  EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
  EXPECT_EQ(gDmanPassword, stored);
  EXPECT_TRUE(VerifyDmanPassword(QStringLiteral("Geheim ß")));
  EXPECT_FALSE(VerifyDmanPassword(QStringLiteral("geheim ß")));
  EXPECT_FALSE(VerifyDmanPassword(QString()));
  EXPECT_FALSE(VerifyDmanPassword(stored));  // the hash itself is no password

  // The next start reads the hash as it is.
  unload(form<DjNewInst>());
  {
    ScriptedDialogs dialogs;
    Main();
  }
  EXPECT_EQ(startup(QStringLiteral("DmanPassWord")), stored);
  EXPECT_EQ(gDmanPassword, stored);
}

TEST_F(DmanAccessTest, LockedWithoutAPasswordAcceptsOnlyTheEmptyText) {
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("DmanAccess"), QStringLiteral("0"));
  ScriptedDialogs dialogs;
  Main();
  EXPECT_FALSE(gDmanAccess);
  EXPECT_EQ(gDmanPassword, QString());
  EXPECT_EQ(startup(QStringLiteral("DmanPassWord")), QStringLiteral("<missing>"));
  EXPECT_TRUE(VerifyDmanPassword(QString()));
  EXPECT_FALSE(VerifyDmanPassword(QStringLiteral("x")));
}

TEST_F(DmanAccessTest, HashesAreSaltedAndRecognised) {
  const QString a = HashDmanPassword(QStringLiteral("pw"));
  const QString b = HashDmanPassword(QStringLiteral("pw"));
  EXPECT_NE(a, b);
  EXPECT_TRUE(IsDmanPasswordHash(a));
  EXPECT_FALSE(IsDmanPasswordHash(QStringLiteral("pw")));
  gDmanPassword = b;
  EXPECT_TRUE(VerifyDmanPassword(QStringLiteral("pw")));
  // A damaged hash in the store never matches.
  gDmanPassword = b.left(b.size() - 4);
  EXPECT_FALSE(VerifyDmanPassword(QStringLiteral("pw")));
}

TEST(RunWhileFormsLoadedTest, ReturnsAtOnceWithoutFormsAndWhenTheLastFormUnloads) {
  if (!loadedForms().isEmpty()) GTEST_SKIP() << "another test left a form loaded";
  EXPECT_EQ(RunWhileFormsLoaded(), 0);

  Form* f = newForm<Form>();
  QTimer::singleShot(0, [f] { unload(*f); });
  EXPECT_EQ(RunWhileFormsLoaded(), 0);
  EXPECT_TRUE(loadedForms().isEmpty());
  flushDeferredDeletes();
}

}  // namespace
}  // namespace tarvo
