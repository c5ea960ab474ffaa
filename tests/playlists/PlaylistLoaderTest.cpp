/*
 * Builds playlist folders of shortcut files on disk, loads them into a PlayQueue with
 * loadPlaylist, and checks the rows, the seconds total, the list name and the outcome. Tracks are
 * registered with addTrack first, because a shortcut is matched to a track through the file it
 * points at. Answers to message boxes have to be scripted before the load that asks for them. The
 * queue lives as long as one test, so a second load in the same test meets the rows the first one
 * left.
 */
#include <gtest/gtest.h>

#include "PlaylistFixture.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "platform/dialogs/Dialogs.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/PlaylistLoader.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

class PlaylistLoaderTest : public test::PlaylistFixture {
 protected:
  void SetUp() override {
    PlaylistFixture::SetUp();
    // The total is a global that outlives the fixture, and the tests compare it with absolute
    // sums, so each one starts from zero.
    gQueueSeconds = 0;
  }
  // Entry n of a playlist folder targeted at a track's music file.
  void entry(const QString& folder, int n, const QString& title, const QString& target,
             const QString& arguments = "Std") {
    writeLink(folder + "/" + entryFileName(n, title), target, arguments);
  }
  QStringList titles() const {
    QStringList out;
    // Queue rows count from 1, so the last row is count() itself.
    for (int i = 1; i <= queue.count(); ++i) out << queue.entry(i).text;
    return out;
  }
  test::ScriptedDialogs dialogs;
  PlayQueue queue;
};

TEST_F(PlaylistLoaderTest, EntriesInNumberOrderWithTheirTrackColumns) {
  const QString folder = playlistFolder("House", "Twelve");
  // Twelve entries, because sorted as text "10~" would come before "2~"; nine would not tell
  // number order from name order.
  for (int n = 1; n <= 12; ++n) {
    const int id = addTrack(QString("Track %1").arg(n), 100 + n);
    entry(folder, n, QString("track %1").arg(n), gTrackPath[id]);
  }
  // The third row's info is expected to be "Disco": the names beginning with "~" are passed over.
  gTrackCategories[3] = "~ALL CATEGORIES,~Hidden,Disco";
  const auto result = loadPlaylist(queue, folder, "Twelve");
  EXPECT_EQ(result.outcome, PlaylistLoadOutcome::Complete);
  EXPECT_EQ(result.rowsAdded, 12);
  QStringList expected;
  for (int n = 1; n <= 12; ++n) expected << QString("Track %1").arg(n);
  EXPECT_EQ(titles(), expected);
  const QueueRow& third = queue.entry(3);
  EXPECT_EQ(third.comment, "Std");
  EXPECT_EQ(third.date, "2005-Dec");
  EXPECT_EQ(third.bpm, "128");
  EXPECT_EQ(third.hiPos, "3");
  EXPECT_EQ(third.trackId, 3);
  EXPECT_EQ(third.info, "Disco");
  EXPECT_EQ(third.path, gTrackPath[3]);
  // The tracks last 101 to 112 seconds: twelve hundreds plus 1 + 2 + ... + 12 = 78, so 1278.
  EXPECT_EQ(gQueueSeconds, 12 * 100 + 78);
  EXPECT_EQ(queue.listName(), "Twelve");
  EXPECT_EQ(queue.listFolder(), folder);
  EXPECT_FALSE(queue.holdsGroupPlaylist());
}

TEST_F(PlaylistLoaderTest, GapsStrangersAndUnknownTracksArePassedOver) {
  const QString folder = playlistFolder("House", "Gappy");
  for (int n : {1, 2, 4})
    entry(folder, n, QString("T%1").arg(n), gTrackPath[addTrack(QString("T%1").arg(n))]);
  touch(folder + "/song.mp3");                  // no number
  touch(folder + "/5~Damaged.lnk", "garbage");  // not a shortcut
  // The file exists but belongs to no track, so entry 6 is skipped without the question that a
  // missing file raises.
  touch(gPaths[3] + "/Stranger.mp3");
  entry(folder, 6, "Stranger", gPaths[3] + "/Stranger.mp3");  // no track of that name
  const auto result = loadPlaylist(queue, folder, "Gappy");
  EXPECT_EQ(result.outcome, PlaylistLoadOutcome::Complete);
  EXPECT_EQ(titles(), QStringList({"T1", "T2", "T4"}));
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

TEST_F(PlaylistLoaderTest, MissingTargetAsksToSkipOrStop) {
  const QString folder = playlistFolder("House", "Broken");
  entry(folder, 1, "A", gTrackPath[addTrack("A")]);
  entry(folder, 2, "Gone", "D:\\Music\\Gone.mp3");
  entry(folder, 3, "C", gTrackPath[addTrack("C")]);
  // No skips the broken entry and carries on; Yes, further down, stops the load.
  dialogs.answerMsgBox(vbNo, "D:\\Music\\Gone.mp3 File Or Track Not Found");
  EXPECT_EQ(loadPlaylist(queue, folder, "Broken").outcome, PlaylistLoadOutcome::Complete);
  EXPECT_EQ(titles(), QStringList({"A", "C"}));

  // Again into the full queue, appending (No), and this time stopping at the broken entry.
  queue.setListName("Mine");
  // The question about the filled queue comes before any entry is read, so its answer is scripted
  // first.
  dialogs.answerMsgBox(vbNo, "Clear The Play Queue First ?");
  dialogs.answerMsgBox(vbYes, "File Or Track Not Found");
  EXPECT_EQ(loadPlaylist(queue, folder, "Broken").outcome, PlaylistLoadOutcome::Stopped);
  // "A" and "C" are from the first load; the last "A" was added before the stop at entry 2 and
  // stays.
  EXPECT_EQ(titles(), QStringList({"A", "C", "A"}));
  // An appending load leaves the queue's own name alone.
  EXPECT_EQ(queue.listName(), "Mine");
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaylistLoaderTest, WindowsShortcutsFindTheirFilesInTheMusicFolder) {
  const int song = addTrack("Song");
  const QString folder = playlistFolder("Old", "From Windows");
  // With the link info left out, the target has to be found from the item list.
  ShellLinkLayout itemsOnly;
  itemsOnly.itemList = true;
  itemsOnly.linkInfo = false;
  ShellLinkLayout ansi;
  ansi.unicodeBasePath = false;
  // The three targets differ from the track's file in folder and some in letter case, yet each
  // must lead to the same track by its file name.
  writeLink(folder + "/1~Song.lnk", "D:\\Music\\SONG.mp3", "Std", itemsOnly);
  writeLink(folder + "/2~Song.lnk", "D:\\Music\\song.mp3", "Std", ansi);
  writeLink(folder + "/3~Song.lnk", "\\\\Server\\Share\\Song.MP3", "Std");
  const QByteArray before = [&] {
    QFile f(folder + "/1~Song.lnk");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  EXPECT_EQ(loadPlaylist(queue, folder, "From Windows").outcome, PlaylistLoadOutcome::Complete);
  ASSERT_EQ(queue.count(), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(queue.entry(i).trackId, song);
    EXPECT_EQ(queue.entry(i).path, gTrackPath[song]);
  }
  QFile f(folder + "/1~Song.lnk");
  f.open(QIODevice::ReadOnly);
  EXPECT_EQ(f.readAll(), before);  // a load never rewrites the shortcut
}

TEST_F(PlaylistLoaderTest, GroupPlaylistClearsTheQueueAndChecksEveryScript) {
  const int a = addTrack("A", 215);
  const int b = addTrack("B", 100);
  const QString folder = playlistFolder("Gigs", "Night(Grp)");
  entry(folder, 1, "A", gTrackPath[a], "");
  entry(folder, 2, "B", gTrackPath[b], "");
  // Track A a second time: it has a script of its own, A3.txt, but gets no second row.
  entry(folder, 3, "A", gTrackPath[a], "");
  // Recorded when A was track 41 and B 42: the ids follow the entries' tracks now.
  touch(folder + "/A1.txt", "1,00:00:00,41,2,0,-1,1,-1,215#2,00:00:05,41,2,0,-1,3,-1,215\r\n");
  touch(folder + "/B2.txt", "3,00:01:00,42,3,0,-1,1,-1,100\r\nignored second line\r\n");
  touch(folder + "/A3.txt", "4,00:02:00,41,2,0,-1,1,-1,215\r\n");
  queue.appendRow(QueueEntry::forTrack(b, "Old", "Std"));
  dialogs.answerMsgBox(vbOK, "Night(Grp) Is A Group Playlist");
  EXPECT_EQ(loadPlaylist(queue, folder, "Night(Grp)").outcome, PlaylistLoadOutcome::Complete);
  EXPECT_EQ(titles(), QStringList({"A", "B"}));
  // All three scripts are kept, in entry order. The recorded id is replaced in both parts joined
  // by "#", and the second line of B2.txt is dropped.
  EXPECT_EQ(
      queue.groupScripts(),
      QStringList({QString("1,00:00:00,%1,2,0,-1,1,-1,215#2,00:00:05,%1,2,0,-1,3,-1,215").arg(a),
                   QString("3,00:01:00,%1,3,0,-1,1,-1,100").arg(b),
                   QString("4,00:02:00,%1,2,0,-1,1,-1,215").arg(a)}));
  EXPECT_TRUE(queue.holdsGroupPlaylist());
  // One row each for A and B: 215 + 100. The repeated A adds nothing, and the old row's seconds
  // are not in the total.
  EXPECT_EQ(gQueueSeconds, 315);

  // A damaged script stops the load, naming the file and the fault.
  touch(folder + "/B2.txt", "3,00:01:00,42,7,0,-1,1,-1,100\r\n");
  // The fourth field of B's script is now 7 where it was 3, which the load must refuse.
  dialogs.answerMsgBox(vbOK, "Is A Group Playlist");
  dialogs.answerMsgBox(vbOK, "B2.txt");
  EXPECT_EQ(loadPlaylist(queue, folder, "Night(Grp)").outcome, PlaylistLoadOutcome::Stopped);
  EXPECT_TRUE(dialogs.msgBoxes().last().prompt.startsWith(kGroupLoadError));
  // A was added before B's script was read, so it remains after the stop.
  EXPECT_EQ(titles(), QStringList({"A"}));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PlaylistLoaderTest, QuestionsBeforeTheLoad) {
  const QString folder = playlistFolder("House", "Std");
  entry(folder, 1, "A", gTrackPath[addTrack("A")]);
  const QString empty = playlistFolder("House", "Empty");
  EXPECT_EQ(loadPlaylist(queue, empty, "Empty").outcome, PlaylistLoadOutcome::NothingToLoad);

  queue.appendRow(QueueEntry::forTrack(1, "Row", "Std"));
  // One row is enough to raise the question, and Cancel must leave that row in place.
  dialogs.answerMsgBox(vbCancel, "Clear The Play Queue First ?");
  EXPECT_EQ(loadPlaylist(queue, folder, "Std").outcome, PlaylistLoadOutcome::Refused);
  EXPECT_EQ(queue.count(), 1);

  // A group playlist in the queue: standard tracks only after it is cleared.
  queue.setGroupFlag(true);
  queue.setListName("Gig(Grp)");
  dialogs.answerMsgBox(vbNo, "Clear Group Playlist Gig(Grp) ?");
  EXPECT_EQ(loadPlaylist(queue, folder, "Std").outcome, PlaylistLoadOutcome::Refused);
  EXPECT_EQ(queue.count(), 1);
  // Yes clears the row and the group flag before the standard entry goes in, so "A" ends up alone.
  dialogs.answerMsgBox(vbYes, "You Cant Add Std Tracks To A Group Playlist !");
  EXPECT_EQ(loadPlaylist(queue, folder, "Std").outcome, PlaylistLoadOutcome::Complete);
  EXPECT_EQ(titles(), QStringList({"A"}));
  EXPECT_FALSE(queue.holdsGroupPlaylist());
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

}  // namespace
}  // namespace tarvo
