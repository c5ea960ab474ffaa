// A levelling with the real gain tool killed at every step of its writes, followed by what the
// next library load does first (the journals settled, a stopped levelling's files put right): the
// track's MP3 is as it was or levelled, and its information file says which.

#include <gtest/gtest.h>

#include <QStandardPaths>

#include "AudioFixtures.h"
#include "LevellingFixture.h"
#include "library/LevellingLeftovers.h"
#include "library/LibraryJournal.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/SaveFaults.h"
#include "support/KilledChild.h"

namespace tarvo::test {
namespace {

// "UNIFY VOLUME" over one track in a child process, as the library manager runs it. The
// arguments: the music folder, the information folder, the journal folder, the program folder and
// the track's name.
[[maybe_unused]] const bool kLevellingChild =
    RegisterChildWork("Levelling", [](const QStringList& args) {
      gPaths[3] = args.value(0);
      gPaths[4] = args.value(1);
      gLibraryJournalFolder = args.value(2);
      gAppFolder = args.value(3);
      clearLibraryTables();
      growTrackTable(1);
      gTrackName[1] = args.value(4);
      gTrackPath[1] = gPaths[3] + u'/' + args.value(4) + QStringLiteral(".mp3");
      gTrackGain[1] = QStringLiteral("?,?");
      ScriptedDialogs dialogs;
      StandInHost host;
      host.addRow(gTrackPath[1], 1);
      SaveSetting(QStringLiteral("MpGain"), QStringLiteral("GainInt"), QStringLiteral("95"));
      SaveSetting(QStringLiteral("MpGain"), QStringLiteral("GainDec"), QStringLiteral("0"));
      LoudnessLevelling levelling(host, *host.controls);
      levelling.LoadTarget();
      levelling.Command8_Click();
      EXPECT_TRUE(dialogs.prompts().isEmpty()) << dialogs.prompts().join(u'\n').toStdString();
    });

class LevellingKillTest : public LevellingTest {
 protected:
  void TearDown() override {
    gLibraryJournalFolder.clear();
    LevellingTest::TearDown();
  }
  static QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  QStringList entries(const QString& folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
};

TEST_F(LevellingKillTest, AKillAtAnyStepLeavesTheTrackAsItWasOrLevelledWithItsLine) {
  if (QStandardPaths::findExecutable(QStringLiteral("mp3gain")).isEmpty())
    GTEST_SKIP() << "mp3gain (scripts/setup) is needed for the levelling";
  const int a = addTrack(QStringLiteral("Tone A"));
  writeMp3(pathOf(a), musicLike(44100, 44100, 7), 2, 44100);
  const QString infoFile = trackInfoFileName(gPaths[4], gTrackName[size_t(a)]);
  TrackInfoFile::rewriteGain(infoFile, QStringLiteral("?,?"));
  const QByteArray music = bytesOf(pathOf(a));
  const QByteArray info = bytesOf(infoFile);
  gLibraryJournalFolder = root() + QStringLiteral("/data/Tarvo2007/Journal");
  const QStringList args = {gPaths[3], gPaths[4], gLibraryJournalFolder, gAppFolder,
                            gTrackName[size_t(a)]};
  const auto putBack = [&] {
    for (const QString& name : entries(gPaths[3])) QFile::remove(gPaths[3] + u'/' + name);
    writeBytes(pathOf(a), music);
    writeBytes(infoFile, info);
  };

  // Uncut, the run levels the file and writes the change's line.
  ASSERT_EQ(RunChildWork("Levelling", args), ChildEnd::Completed);
  const QByteArray levelled = bytesOf(pathOf(a));
  const QString levelledLine = infoLines(a).value(11);
  ASSERT_NE(levelled, music);
  ASSERT_TRUE(levelledLine.endsWith(QStringLiteral(",0.0"))) << levelledLine.toStdString();

  // Every write is followed by its flush: a kill at each flush and at each rename meets every
  // state the disk can be left in.
  for (const SaveStep step : {SaveStep::Sync, SaveStep::NoReplaceRename}) {
    for (int skip = 0;; ++skip) {
      SCOPED_TRACE(testing::Message() << "step " << int(step) << ", kill " << skip + 1);
      ASSERT_LT(skip, 40);
      putBack();
      const ChildEnd end = RunChildWork("Levelling", args, std::pair{step, skip});
      if (end == ChildEnd::Completed) break;
      ASSERT_EQ(end, ChildEnd::Killed);

      // The next start: the leftovers of writes cut short go, then the load settles the
      // journals and puts right what a stopped levelling left.
      RemoveLeftoverTemporaryFiles(gPaths[3], 0);
      // A journal found says what it did, and what it says is what the disk shows.
      const QString settled = SettleUnfinishedLibraryChanges();
      // A change taken back takes its copy of the music file along.
      if (settled.contains(QStringLiteral("Taken Back"))) {
        EXPECT_FALSE(QFile::exists(LevellingCopyPath(pathOf(a))));
      }
      PutRightLevellingLeftovers(gPaths[3]);
      const QByteArray now = bytesOf(pathOf(a));
      const QStringList lines = infoLines(a);
      ASSERT_EQ(lines.size(), 14);
      EXPECT_FALSE(settled.contains(QStringLiteral("Not Used"))) << settled.toStdString();
      if (now == levelled) {
        EXPECT_FALSE(settled.contains(QStringLiteral("Taken Back"))) << settled.toStdString();
        EXPECT_EQ(lines[11], levelledLine);
      } else {
        EXPECT_FALSE(settled.contains(QStringLiteral("Completed"))) << settled.toStdString();
        // As it was, byte for byte, and line 12 says it is not levelled.
        EXPECT_EQ(now, music);
        EXPECT_FALSE(lines[11].endsWith(QStringLiteral(",0.0"))) << lines[11].toStdString();
      }
      EXPECT_EQ(entries(gPaths[3]), QStringList{fileOf(a)});
      EXPECT_TRUE(entries(gLibraryJournalFolder).isEmpty());
    }
  }
}

}  // namespace
}  // namespace tarvo::test
