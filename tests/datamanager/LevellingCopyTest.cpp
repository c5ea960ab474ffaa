// A levelling changes a copy of a track's music file and puts it in place by a rename, together
// with line 12 of its information file: a tool killed at its own rename, a flush the disk refuses,
// a full disk or a rename refused leave the file and its line as they were, with nothing beside
// them, and the message names the track; a change that succeeds replaces the file, keeping its
// permissions.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>

#include "LevellingFixture.h"
#include "library/LevellingLeftovers.h"
#include "library/LibraryJournal.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

class LevellingCopyTest : public LevellingTest {
 protected:
  // Every entry of the music folder, hidden ones included.
  QStringList musicFolder() const {
    return QDir(gPaths[3]).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
  // The journal files left in the journal folder.
  static QStringList journals() {
    return QDir(LibraryJournalFolder()).entryList(QDir::Files | QDir::Hidden);
  }
  static QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};

TEST_F(LevellingCopyTest, AChangeThatFailsLeavesTheFileAsItWasAndSaysSo) {
  const struct {
    const char* name;
    QByteArray act;  // what the fake tool does
    SaveStep step;   // a step of the program's own that fails
    int error;
    int skip;
    QString message;
  } cases[] = {
      {"the tool killed at its rename", "kill", SaveStep::Write, 0, 0,
       "The Loudness Tool Ended Without Finishing.\n\"Tone A\" Was Not Levelled: Its Music File "
       "Is As It Was."},
      // The first two flushes are those of the information file's line 12 as the values are
      // read (the file, then its folder), the next two the copy's, the fifth the levelled
      // copy's.
      {"the levelled copy cannot be flushed", "level", SaveStep::Sync, EIO, 4,
       "\"Tone A\" Was Not Levelled: Its Music File Is As It Was."},
      {"no room for the copy", "level", SaveStep::Sync, ENOSPC, 2,
       "Cannot Continue..No Disc Space Left\n\"Tone A\" Was Not Levelled: Its Music File Is As "
       "It Was."},
      // The change's journal (its file, then its folder), then the information file with its
      // new line 12, then the two renames.
      {"the journal of the change cannot be written", "level", SaveStep::Sync, EIO, 5,
       "\"Tone A\" Was Not Levelled: Its Music File Is As It Was."},
      {"the information file finds no room", "level", SaveStep::Write, ENOSPC, 2,
       "Cannot Continue..No Disc Space Left\n\"Tone A\" Was Not Levelled: Its Music File Is As "
       "It Was."},
      {"the file cannot be moved aside", "level", SaveStep::NoReplaceRename, EIO, 0,
       "\"Tone A\" Was Not Levelled: Its Music File Is As It Was."},
      {"the copy cannot take the file's name", "level", SaveStep::NoReplaceRename, EIO, 1,
       "\"Tone A\" Was Not Levelled: Its Music File Is As It Was."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host->list->ListItems().Clear();
    clearTrackTable();
    QDir(gPaths[3]).removeRecursively();
    QDir().mkpath(gPaths[3]);
    const int a = addTrack(QStringLiteral("Tone A"));
    const QByteArray before = bytesOf(pathOf(a));
    useTarget(QStringLiteral("92"), QStringLiteral("5"));
    FakeGainTool tool(root() + QStringLiteral("/tool-") + QString::fromLatin1(c.name).left(12));
    tool.answer("read", fileOf(a), FakeGainTool::stored(pathOf(a), "-1.200000"));
    tool.act(fileOf(a), c.act);
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbOK);
    if (c.error != 0) FailNextSaveStep(c.step, c.error, c.skip);
    levelling->Command8_Click();
    ClearSaveFault();

    ASSERT_EQ(dialogs.prompts().size(), 1);
    EXPECT_TRUE(dialogs.prompts()[0].endsWith(c.message)) << dialogs.prompts()[0].toStdString();
    EXPECT_FALSE(dialogs.prompts()[0].contains(QStringLiteral("rGain")));
    // The file as it was, and nothing of the levelling left beside it.
    EXPECT_EQ(bytesOf(pathOf(a)), before);
    EXPECT_EQ(musicFolder(), QStringList{fileOf(a)});
    // Not levelled: the row and line 12 still show the change that is needed.
    EXPECT_EQ(cells(a), "90.2,3.0");
    EXPECT_EQ(infoLines(a).value(11), "90.2,3.0");
    EXPECT_TRUE(journals().isEmpty());
  }
}

// A change whose file cannot be put back under its name says that the next library load puts it
// back, and the load does: the file and its line 12 as they were.
TEST_F(LevellingCopyTest, AFileThatCannotBePutBackIsPutBackByTheNextLoad) {
  const int a = addTrack(QStringLiteral("Tone A"));
  const QByteArray before = bytesOf(pathOf(a));
  useTarget(QStringLiteral("92"), QStringLiteral("5"));
  FakeGainTool tool(root() + QStringLiteral("/tool"));
  tool.answer("read", fileOf(a), FakeGainTool::stored(pathOf(a), "-1.200000"));
  tool.act(fileOf(a), "level");
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK);
  // The copy cannot take the file's name, and the file moved aside cannot go back.
  FailNextSaveStep(SaveStep::NoReplaceRename, EIO, 1);
  bool refused = false;
  gBeforeJournalStep = [&refused](const QString& step, const QString&) {
    if (step != QLatin1String("rename") || refused) return;
    refused = true;
    throw VbError(vbErrPathFileAccess, QStringLiteral("Test"), QStringLiteral("I/O error"));
  };
  levelling->Command8_Click();
  gBeforeJournalStep = nullptr;
  ClearSaveFault();

  ASSERT_EQ(dialogs.prompts().size(), 1);
  EXPECT_TRUE(dialogs.prompts()[0].endsWith(
      "\"Tone A\" Was Not Levelled: Its Music File Is Put Back At The Next Library Load."))
      << dialogs.prompts()[0].toStdString();
  EXPECT_EQ(cells(a), "90.2,3.0");
  ASSERT_EQ(journals().size(), 1);

  // The next load: the journal taken back, then the levelling's leftovers put right.
  const QString settled = SettleUnfinishedLibraryChanges();
  EXPECT_TRUE(settled.contains(QStringLiteral("Was Taken Back"))) << settled.toStdString();
  PutRightLevellingLeftovers(gPaths[3]);
  EXPECT_EQ(bytesOf(pathOf(a)), before);
  EXPECT_EQ(musicFolder(), QStringList{fileOf(a)});
  EXPECT_EQ(infoLines(a).value(11), "90.2,3.0");
  EXPECT_TRUE(journals().isEmpty());
}

TEST_F(LevellingCopyTest, ALevelledFileReplacesTheOldOneKeepingItsPermissions) {
  const int a = addTrack(QStringLiteral("Tone A"));
  ASSERT_EQ(::chmod(QFile::encodeName(pathOf(a)).constData(), 0640), 0);
  const QByteArray before = bytesOf(pathOf(a));
  useTarget(QStringLiteral("92"), QStringLiteral("5"));
  FakeGainTool tool(root() + QStringLiteral("/tool"));
  tool.answer("read", fileOf(a), FakeGainTool::stored(pathOf(a), "-1.200000"));
  tool.act(fileOf(a), "level");
  levelling->Command8_Click();

  EXPECT_EQ(bytesOf(pathOf(a)), before + "levelled 2\n");
  EXPECT_EQ(musicFolder(), QStringList{fileOf(a)});
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(pathOf(a)).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(cells(a), "93.2,0.0");
  EXPECT_EQ(infoLines(a).value(11), "93.2,0.0");
  EXPECT_EQ(gTrackGain[size_t(a)], "93.2,0.0");
  EXPECT_TRUE(journals().isEmpty());
  // The tool was given the hidden copy, never the library file.
  ASSERT_EQ(tool.calls(true).size(), 2);
  EXPECT_EQ(tool.calls(true)[1][3], gPaths[3] + QStringLiteral("/.Tone A.mp3.level-mp3"));
}

}  // namespace
}  // namespace tarvo::test
