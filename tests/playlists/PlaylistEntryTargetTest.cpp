// How the load and the repair read an entry's target: one rule for both, shown on links that hold
// only a relative path (as Windows keeps one beside the full path), and the repair's rewrites.
#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>

#include "PlaylistFixture.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fso/FileSystemObject.h"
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

// The repair's index of the music folder answers as a lookup in the folder listing does: the
// first file in listing order whose name equals the asked one, letter case aside; folders,
// hidden files, links to nothing and names that are not UTF-8 are not files of the folder.
TEST_F(PlaylistEntryTargetTest, TheMusicFolderIndexFindsWhatTheFolderListingHolds) {
  const QString music = gPaths[3];
  const QStringList names = {"Song.mp3",      "SONG.mp3",        "song.MP3",    "Caf\u00e9.mp3",
                             "CAF\u00c9.mp3", "stra\u00dfe.mp3", "STRASSE.mp3", "plain.mp3"};
  for (const QString& name : names) touch(music + "/" + name);
  touch(music + "/.hidden.mp3");
  QDir(music).mkdir("Folder.mp3");
  QFile::link(music + "/plain.mp3", music + "/Linked.mp3");
  QFile::link(music + "/nothing.mp3", music + "/Dangling.mp3");
  QFile::link(music + "/Folder.mp3", music + "/FolderLink.mp3");
  const QByteArray bad = QFile::encodeName(music) + "/Bad\xFF.mp3";
  {
    FILE* f = std::fopen(bad.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }

  const MusicFolderIndex index(music);
  const QStringList listing = gFso.Files(music);
  QStringList asked = {".hidden.mp3", "Folder.mp3", "Dangling.mp3", "FolderLink.mp3", "nothing.mp3",
                       "STRAßE.MP3",  "",           "Bad.mp3"};
  for (const QString& name : names + QStringList{"Linked.mp3"}) {
    asked << name << name.toUpper() << name.toLower();
  }
  for (const QString& name : asked) {
    SCOPED_TRACE(name.toStdString());
    QString expected;
    for (const QString& file : listing) {
      if (!name.isEmpty() && file.toUpper() == name.toUpper()) {
        expected = music + "/" + file;
        break;
      }
    }
    EXPECT_EQ(index.find(name), expected);
  }
  // Case twins: the first of the listing, whatever order the directory holds them in.
  EXPECT_EQ(index.find("song.mp3"), music + "/" + listing.filter("song.", Qt::CaseInsensitive)[0]);
}

}  // namespace
}  // namespace tarvo
