// How the load and the repair read an entry's target: one rule for both, shown on links that hold
// only a relative path (as Windows keeps one beside the full path), and the repair's rewrites.
#include <gtest/gtest.h>

#include "PlaylistFixture.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "platform/dialogs/Dialogs.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/PlaylistLoader.h"
#include "playlists/PlaylistRepair.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

class PlaylistEntryTargetTest : public test::PlaylistFixture {
 protected:
  // A link with a relative path and no full path.
  void relativeLink(const QString& path, const QString& relative, const QString& arguments) {
    ShellLinkLayout bare;
    bare.linkInfo = false;
    bare.unicodeBasePath = false;
    ShellLinkInfo info;
    info.relativePath = relative;
    info.arguments = arguments;
    touch(path, BuildShellLink(info, bare));
  }
  static QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  QStringList loaded(const QString& folder) {
    PlayQueue queue;
    EXPECT_EQ(loadPlaylist(queue, folder, "Old").outcome, PlaylistLoadOutcome::Complete);
    QStringList out;
    for (int i = 1; i <= queue.count(); ++i) out << queue.entry(i).text + " " + queue.entry(i).path;
    return out;
  }
  test::ScriptedDialogs dialogs;
};

TEST_F(PlaylistEntryTargetTest, ALinkWithOnlyARelativePathIsReadOneWayByTheLoadAndTheRepair) {
  addTrack("Song");
  addTrack("Here");
  const QString folder = playlistFolder("Windows", "Old");
  // From the link's folder (<root>/playlists/Windows/Old): ..\..\..\ is the test's root.
  relativeLink(folder + "/1~Song.lnk", "..\\..\\..\\Elsewhere\\Song.mp3", "Std");  // moved
  relativeLink(folder + "/2~Here.lnk", "..\\..\\..\\MUSIC\\here.mp3", "Std");      // still there
  relativeLink(folder + "/3~Gone.lnk", "..\\Nowhere\\Gone.mp3", "Std");            // gone for good
  const QByteArray hereBytes = bytesOf(folder + "/2~Here.lnk");

  // The load: the link's own place first, then the music folder by the file name.
  const QStringList rows = {"Song " + gPaths[3] + "/Song.mp3", "Here " + gPaths[3] + "/Here.mp3"};
  dialogs.answerMsgBox(vbNo, "Gone.mp3 File Or Track Not Found");
  EXPECT_EQ(loaded(folder), rows);

  // The repair points the moved entry at the same file, leaves the one that is still there as it
  // was and deletes the one the load could not find.
  const PlaylistRepairCounts counts = repairPlaylists(gPaths[1], MusicFolderIndex(gPaths[3]));
  EXPECT_EQ(counts.scanned, 3);
  EXPECT_EQ(counts.repaired, 1);
  EXPECT_EQ(counts.deleted, 1);
  EXPECT_FALSE(QFile::exists(folder + "/3~Gone.lnk"));
  EXPECT_EQ(bytesOf(folder + "/2~Here.lnk"), hereBytes);
  const auto song = ReadShellLink(folder + "/1~Song.lnk");
  ASSERT_TRUE(song.has_value());
  EXPECT_EQ(song->targetPath, gPaths[3] + "/Song.mp3");
  EXPECT_EQ(song->arguments, "Std");
  // Only the target changed: the file is what a fresh shortcut to it with those fields is.
  ShellLinkInfo expected;
  expected.targetPath = gPaths[3] + "/Song.mp3";
  expected.arguments = "Std";
  EXPECT_EQ(bytesOf(folder + "/1~Song.lnk"), BuildShellLink(expected));
  EXPECT_EQ(lnkinfo(folder + "/1~Song.lnk").target, gPaths[3] + "/Song.mp3");
  // No temporary file is left beside the shortcuts.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList({"1~Song.lnk", "2~Here.lnk"}));

  // And the load after the repair reads the same rows, without a question.
  EXPECT_EQ(loaded(folder), rows);
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

}  // namespace
}  // namespace tarvo
