/*
 * Saves rows as numbered shortcuts, with a script beside each one for group playlists, and
 * rewrites the transition values in track information files, then reads the disk back to see what
 * was left there. writePlaylistEntries either appends after the highest number or replaces the old
 * entries, and reports trouble in its result instead of throwing. Here gPaths[1] holds the
 * playlist categories, gPaths[3] the music and gPaths[4] the information files. One test kills a
 * save in a child process and lets SettleUnfinishedLibraryChanges undo it in the parent.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QScopedValueRollback>
#include <cstddef>
#include <functional>
#include <thread>

#include "PlaylistFixture.h"
#include "app/PlaylistNames.h"
#include "app/basCommandOutput.h"
#include "library/LibraryJournal.h"
#include "library/TrackInfoFile.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/PlaylistWriter.h"
#include "support/KillableChild.h"

namespace tarvo {
namespace {

using test::PlaylistFixture;

// Supplies rows to save and two listings of what a save left behind. Both listings include hidden
// names, so a forgotten temporary file or folder makes a comparison fail.
class PlaylistWriterTest : public PlaylistFixture {
 protected:
  std::vector<PlaylistSaveRow> rows(std::initializer_list<const char*> titles) {
    std::vector<PlaylistSaveRow> out;
    for (const char* t : titles) {
      const QString title = QString::fromUtf8(t);
      // Every title gets the same two-part script; a standard save ignores it, and a group save
      // writes it to the entry's text file.
      out.push_back({title,
                     gPaths[3] + "/" + title + ".mp3",
                     "1,00:00:00,1,2,0,-1,1,-1,200#2,00:00:05,1,2,0,-1,3,-1,200",
                     {}});
    }
    return out;
  }
  static QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  // Lists the playlist's own folder along with its neighbours, so a working folder left over from
  // a replace would show up beside it.
  static QStringList siblings(const QString& folder) {
    QDir parent(folder);
    parent.cdUp();
    return parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
};

TEST(PlaylistSaveName, ProperCaseAndGroupMark) {
  struct Case {
    const char* typed;
    bool group;
    const char* saved;
  } cases[] = {
      {"party mix", false, "Party Mix"},
      {"party mix", true, "Party Mix(Grp)"},
      // The mark is recognised in any case and spelt once as "(Grp)".
      {"Set(GRP)", true, "Set(Grp)"},
      {"  wedding set(grp) ", true, "Wedding Set(Grp)"},
      // The mark right after the name, as every group save writes it.
      {"Replay Three (Grp)", true, "Replay Three(Grp)"},
  };
  // For "  wedding set(grp) " the outer blanks go, each word gets a capital, and the typed mark is
  // respelt instead of a second one being added.
  for (const Case& c : cases) {
    EXPECT_EQ(savedPlaylistName(QString::fromUtf8(c.typed), c.group), QString::fromUtf8(c.saved))
        << c.typed;
  }
}

TEST(PlaylistSaveName, FiftyEntryLimit) {
  // 45 + 5 is exactly 50, which is still allowed.
  EXPECT_EQ(playlistSizeProblem(45, 5, true), "");
  EXPECT_EQ(playlistSizeProblem(0, 10, true), "");  // a replace does not count the old entries
  // 45 + 10 = 55, so the text asks for 5 fewer.
  EXPECT_EQ(playlistSizeProblem(45, 10, true),
            "Playlists Cannot Contain More than 50 Tracks !\r\nTracks Already In The Playlist= 45"
            "\r\n Requested Additions= 10\r\n\r\nPlease Reduce By 5");
  // The last argument picks the wording: with false the message leaves out the count already in
  // the playlist.
  EXPECT_EQ(playlistSizeProblem(0, 51, false),
            "Playlists Cannot Contain More Than 50 Tracks, Please Reduce By 1 ! ");
}

TEST_F(PlaylistWriterTest, StandardSaveThenAppendContinuesAfterTheHighestNumber) {
  const QString folder = playlistFolder("House", "Party Mix");
  // Default options mean a standard append; in an empty folder the numbers start at 1.
  auto result = writePlaylistEntries(folder, rows({"A", "B", "C"}), {});
  EXPECT_FALSE(result.failed) << result.problems.join("\n").toStdString();
  EXPECT_EQ(result.written, 3);
  EXPECT_EQ(files(folder), QStringList({"1~A.lnk", "2~B.lnk", "3~C.lnk"}));
  const auto info = lnkinfo(folder + "/2~B.lnk");
  EXPECT_EQ(info.target, gPaths[3] + "/B.mp3");
  EXPECT_EQ(info.arguments, "Std");

  // Entry 2 deleted by hand: the append takes 4 and 5, never a second "3~".
  QFile::remove(folder + "/2~B.lnk");
  result = writePlaylistEntries(folder, rows({"D", "E"}), {});
  EXPECT_FALSE(result.failed);
  // Two files were left, so numbering by file count would have given 3 again; the highest number,
  // 3, gives 4.
  EXPECT_EQ(files(folder), QStringList({"1~A.lnk", "3~C.lnk", "4~D.lnk", "5~E.lnk"}));
}

TEST_F(PlaylistWriterTest, GroupSaveWritesScriptsAndAppendsWithoutGaps) {
  const QString folder = playlistFolder("House", "Party(Grp)");
  PlaylistWriteOptions group;
  group.group = true;
  auto result = writePlaylistEntries(folder, rows({"A", "B"}), group);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(files(folder), QStringList({"1~A.lnk", "2~B.lnk", "A1.txt", "B2.txt"}));
  EXPECT_EQ(ReadLines(folder + "/B2.txt").value(0), rows({"B"})[0].script);
  const auto info = lnkinfo(folder + "/1~A.lnk");
  EXPECT_EQ(info.target, gPaths[3] + "/A.mp3");
  // Group shortcuts carry no arguments, where standard ones carry "Std".
  EXPECT_EQ(info.arguments, "");
  // The file count is 4, but the next entry is 3.
  result = writePlaylistEntries(folder, rows({"C"}), group);
  EXPECT_TRUE(QFile::exists(folder + "/3~C.lnk"));
  EXPECT_TRUE(QFile::exists(folder + "/C3.txt"));
}

TEST_F(PlaylistWriterTest, BadTitlesAndScriptCollisionsAreRefusedByRow) {
  const QString folder = playlistFolder("House", "Set(Grp)");
  // Entry 3 "X2" has the script X23.txt; the next entry, 23 "X", would write the same name.
  writeLink(folder + "/3~X2.lnk", "/x", "");
  touch(folder + "/X23.txt", "kept");
  // Makes 22 the highest number, so the next entry is 23 and the script for "X" would be "X" +
  // "23.txt".
  writeLink(folder + "/22~Y.lnk", "/x", "");
  PlaylistWriteOptions group;
  group.group = true;
  // 300 characters, more than the 255 bytes common file systems allow for a name.
  const QString longTitle(300, u'a');
  auto list = rows({"X", "a/b", "ok"});
  list.push_back({"tab\there", "/x", "1,00:00:00,1,2,0,-1,1,-1,1", {}});
  list.push_back({longTitle, "/x", "1,00:00:00,1,2,0,-1,1,-1,1", {}});
  const auto result = writePlaylistEntries(folder, list, group);
  EXPECT_TRUE(result.failed);
  // Of five rows only "ok" is written; a refused row does not hold up the ones after it.
  EXPECT_EQ(result.written, 1);
  ASSERT_EQ(result.problems.size(), 4);
  // Problems come in row order and name the row counted from 1, so problems[2] belongs to the
  // fourth row, the one with the tab.
  EXPECT_TRUE(result.problems[0].startsWith("Row 1 ( X )")) << result.problems[0].toStdString();
  EXPECT_TRUE(result.problems[0].contains("X23.txt"));
  EXPECT_TRUE(result.problems[1].startsWith("Row 2 ( a/b )"));
  EXPECT_TRUE(result.problems[2].contains("control character"));
  EXPECT_TRUE(result.problems[3].contains("too long"));
  EXPECT_EQ(ReadTextFile(folder + "/X23.txt"), "kept");
  // "ok" is the third row yet gets 23: refused rows use up no number.
  EXPECT_TRUE(QFile::exists(folder + "/23~ok.lnk"));
}

TEST_F(PlaylistWriterTest, ReplaceSwapsTheNewEntriesInOrKeepsTheOldOnFailure) {
  const QString folder = playlistFolder("House", "Set");
  ASSERT_FALSE(writePlaylistEntries(folder, rows({"A", "B", "C"}), {}).failed);
  QFile(folder + "/3~C.lnk").setPermissions(QFile::ReadOwner);  // a read-only entry

  PlaylistWriteOptions replace;
  replace.replace = true;
  // The callback gets the row counted from 0 and runs before that row is written, so the failure
  // comes when "D" is already done and "E" is not.
  replace.progress = [](int row, int) {
    if (row == 1) throw VbError(61, {}, "Disk full");
  };
  auto result = writePlaylistEntries(folder, rows({"D", "E"}), replace);
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.problems, QStringList({"Disk full\r\nThe playlist is kept as it was."}));
  EXPECT_EQ(files(folder), QStringList({"1~A.lnk", "2~B.lnk", "3~C.lnk"}));
  EXPECT_EQ(siblings(folder), QStringList({"Set"}));

  replace.progress = nullptr;
  // The same replace again: nothing from the failed attempt may stand in its way, and the
  // read-only third entry must go too.
  result = writePlaylistEntries(folder, rows({"D", "E"}), replace);
  EXPECT_FALSE(result.failed);
  // A replace numbers from 1 again, unlike an append.
  EXPECT_EQ(files(folder), QStringList({"1~D.lnk", "2~E.lnk"}));
  EXPECT_EQ(siblings(folder), QStringList({"Set"}));
  EXPECT_EQ(lnkinfo(folder + "/1~D.lnk").target, gPaths[3] + "/D.mp3");
}

TEST_F(PlaylistWriterTest, ReplaceWhoseEveryRowIsRefusedKeepsTheOldPlaylist) {
  const QString folder = playlistFolder("House", "Set");
  ASSERT_FALSE(writePlaylistEntries(folder, rows({"A", "B"}), {}).failed);
  PlaylistWriteOptions replace;
  replace.replace = true;
  // Neither title can name an entry. With no row written, swapping would put an empty playlist in
  // place of the old one.
  const auto result = writePlaylistEntries(folder, rows({"a/b", ".."}), replace);
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.written, 0);
  // One problem for each of the two rows, and a last one saying that the playlist is kept.
  ASSERT_EQ(result.problems.size(), 3);
  EXPECT_TRUE(result.problems[2].contains("kept")) << result.problems[2].toStdString();
  EXPECT_EQ(files(folder), QStringList({"1~A.lnk", "2~B.lnk"}));
  EXPECT_EQ(siblings(folder), QStringList({"Set"}));

  // No rows at all: a failure that leaves the playlist as it was, replacing or appending.
  for (const bool replacing : {true, false}) {
    SCOPED_TRACE(replacing);
    replace.replace = replacing;
    const auto none = writePlaylistEntries(folder, {}, replace);
    EXPECT_TRUE(none.failed);
    EXPECT_EQ(none.written, 0);
    ASSERT_EQ(none.problems.size(), 1);
    EXPECT_TRUE(none.problems[0].contains("kept")) << none.problems[0].toStdString();
    EXPECT_EQ(files(folder), QStringList({"1~A.lnk", "2~B.lnk"}));
    EXPECT_EQ(siblings(folder), QStringList({"Set"}));
  }
}

// A save whose program is killed (SIGKILL) after any number of its entries (a standard session
// save, which also rewrites the transition values of each track's information file), then the next
// library load: a new playlist is listed whole or not at all, a replaced or appended one holds
// exactly its old entries, every information file has its old bytes, and the load says the save
// was taken back.
TEST_F(PlaylistWriterTest, ASaveCutShortIsTakenBackWholeByTheNextLoad) {
  // Restored on every way out, including the early return of a failed ASSERT.
  const QScopedValueRollback appFolder(gAppFolder, root + u'/');  // the error log's folder
  const QString category = gPaths[1] + "/House";
  // Maps each path under the playlists and the information files to its bytes, so comparing two
  // snapshots finds added, missing and changed files alike.
  const auto everyFile = [&] {
    QMap<QString, QByteArray> all;
    for (const QString& top : {gPaths[1], gPaths[4]}) {
      QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A folder cannot be opened as a file and is recorded by a fixed word, so even an empty
        // folder left behind counts as a difference.
        all[path] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("folder");
      }
    }
    return all;
  };
  std::vector<PlaylistSaveRow> session = rows({"A", "B", "C"});
  // These values differ from those in the information files written below, so a save that is not
  // undone there would show.
  for (PlaylistSaveRow& row : session) row.transition = QStringLiteral("3,12,4");
  const struct {
    const char* what;
    bool existing;
    bool replace;
  } modes[] = {{"a new playlist", false, false},
               {"a replace", true, true},
               {"an append", true, false}};
  for (const auto& mode : modes) {
    // Killed before the first, second and third row: with 0, 1 or 2 entries already handled.
    for (int kill = 0; kill < 3; ++kill) {
      SCOPED_TRACE(testing::Message() << mode.what << ", killed before row " << kill + 1);
      // Each round starts from fresh folders, so what an earlier kill left cannot affect it.
      QDir(gPaths[1]).removeRecursively();
      QDir(gPaths[4]).removeRecursively();
      QDir().mkpath(category);
      QDir().mkpath(gPaths[4]);
      for (const char* track : {"A", "B", "C"}) {
        TrackInfoFile info;
        info.mixLine = "0,2,3";
        info.positionsLine = "4,6";
        info.speedsLine = "20,30";
        info.duration = 200;
        info.write(gPaths[4] + "/" + track + ".tvf");
      }
      if (mode.existing) {
        QDir().mkpath(category + "/Set");
        writeLink(category + "/Set/1~Old.lnk", gPaths[3] + "/Old.mp3", "Std");
      }
      const auto before = everyFile();
      PlaylistWriteOptions options;
      options.replace = mode.replace;
      options.applyTransitions = true;
      // Runs in the child: it leaves the mark and waits, which fixes the exact point where the
      // save is cut off.
      options.progress = [kill](int row, int) {
        if (row == kill) test::waitToBeKilled("killed here");
      };
      // The save needs a process of its own: SIGKILL lets no destructor or handler tidy up, and it
      // must not take the test down.
      test::KillableChild child([&] { writePlaylistEntries(category + "/Set", session, options); });
      // The mark has to arrive before the kill, or the save might die before it reached the chosen
      // row.
      ASSERT_EQ(child.waitForMark(), "killed here");
      child.kill();
      // Done in the parent, which knows of the save only through what is on disk.
      const QString told = SettleUnfinishedLibraryChanges();
      EXPECT_TRUE(
          told.endsWith("A Playlist Save Cut Short Was Taken Back: Its Files Are As Before "
                        "It.\r\nPlaylist : \"Set\""))
          << told.toStdString();
      EXPECT_EQ(everyFile(), before);
      EXPECT_EQ(playlistFolderNames(category),
                mode.existing ? QStringList{"Set"} : QStringList{});
    }
  }
}

class SessionTransitionTest : public PlaylistFixture {
 protected:
  // Writes the same starting values each time, so every case begins from "0,2,3", "4,6" and
  // "20,30".
  QString writeInfo(const QString& name) {
    TrackInfoFile f;
    f.mixLine = "0,2,3";
    f.positionsLine = "4,6";
    f.speedsLine = "20,30";
    f.duration = 200;
    const QString path = gPaths[4] + "/" + name + ".tvf";
    f.write(path);
    return path;
  }
};

// The arguments are kind, speed and delta. For "3,12,4" the mix line's first value becomes 1 and
// its third the kind, 3; the second position becomes 4 and the second speed 12. The first position
// and first speed stay. An empty text or a part that is no number changes nothing.
TEST_F(SessionTransitionTest, InValuesWithTheirFloorsOutValuesKept) {
  struct Case {
    const char* arguments;
    const char* mix;
    const char* positions;
    const char* speeds;
  } cases[] = {
      {"3,12,4", "1,2,3", "4,4", "20,12"},
      {"0,3,2", "1,2,1", "4,3", "20,5"},  // kind 0 -> 1, speed 3 -> 5, delta 2 -> 3
      {"2,0,3", "1,2,2", "4,3", "20,0"},  // speed 0 stays
      {"", "0,2,3", "4,6", "20,30"},      // no fade recorded: unchanged
      {"2,x,3", "0,2,3", "4,6", "20,30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const QString path = writeInfo("Track");
    // The name is given in lower case while the file is "Track.tvf", so it must be found whatever
    // its letter case. An empty result means there is nothing to report.
    EXPECT_EQ(ApplySessionTransition("track", QString::fromUtf8(c.arguments)), "");
    const TrackInfoFile f = TrackInfoFile::load(path);
    EXPECT_EQ(f.mixLine, c.mix);
    EXPECT_EQ(f.positionsLine, c.positions);
    EXPECT_EQ(f.speedsLine, c.speeds);
    EXPECT_EQ(f.duration, 200);
  }
  // A short mix line gets "1,1," and the kind.
  TrackInfoFile f;
  f.mixLine = "0";
  f.duration = 10;
  f.write(gPaths[4] + "/Short.tvf");
  EXPECT_EQ(ApplySessionTransition("Short", "3,10,3"), "");
  EXPECT_EQ(TrackInfoFile::load(gPaths[4] + "/Short.tvf").mixLine, "1,1,3");
  // A track without an information file is no error.
  EXPECT_EQ(ApplySessionTransition("Missing", "3,10,3"), "");
}

TEST_F(SessionTransitionTest, DamagedFileIsReportedAndKept) {
  touch(gPaths[4] + "/Bad.tvf", "only\r\ntwo lines\r\n");
  // Two lines are too few for an information file, so a message comes back and the bytes must stay
  // as they were.
  EXPECT_NE(ApplySessionTransition("Bad", "3,10,3"), "");
  EXPECT_EQ(ReadTextFile(gPaths[4] + "/Bad.tvf"), "only\r\ntwo lines\r\n");
}

}  // namespace
}  // namespace tarvo
