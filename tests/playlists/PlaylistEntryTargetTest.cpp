// How the load and the repair read an entry's target: one rule for both, shown on links that hold
// only a relative path (as Windows keeps one beside the full path), and the repair's rewrites.
#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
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
#include "support/WithoutFileOverride.h"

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

// The repair over many playlist folders, one of which cannot be written: the repair stops with
// that folder's error, every folder before it is repaired, the folder itself is as it was, and a
// folder after it holds no damaged shortcut and no temporary file (its changes under way when the
// error came may have been made). The repair run again once the folder can be written does the
// rest and counts exactly what was left to do.
TEST_F(PlaylistEntryTargetTest, AFolderThatCannotBeWrittenStopsTheRepairWithItsError) {
  constexpr int kFolders = 12, kLocked = 5;
  for (int k = 1; k <= 6; ++k) touch(gPaths[3] + QString("/Song %1.mp3").arg(k));
  // Per folder: entries 1 and 5 intact, 2 and 4 moved (a Windows path), 3 and 6 gone.
  const auto targetOf = [&](int n) {
    if (n == 3 || n == 6) return QString("/old/disk/Gone %1.mp3").arg(n);
    if (n == 2 || n == 4) return QString("D:\\Music\\SONG %1.MP3").arg(n);
    return gPaths[3] + QString("/Song %1.mp3").arg(n);
  };
  QStringList folders;
  QHash<QString, QByteArray> original;
  for (int f = 0; f < kFolders; ++f) {
    folders << playlistFolder("Gigs", QString("Set %1").arg(f, 2, 10, QChar('0')));
    for (int n = 1; n <= 6; ++n) {
      const QString path = folders.last() + QString("/%1~Song %1.lnk").arg(n);
      writeLink(path, targetOf(n), "Std");
      original.insert(path, bytesOf(path));
    }
  }
  // What a folder holds once repaired.
  const auto repairedBytes = [&](int n) {
    ShellLinkInfo info;
    info.targetPath = gPaths[3] + QString("/Song %1.mp3").arg(n);
    info.arguments = "Std";
    return BuildShellLink(info);
  };
  const auto isRepaired = [&](const QString& folder) {
    if (QDir(folder).entryList(QDir::Files | QDir::Hidden) !=
        QStringList({"1~Song 1.lnk", "2~Song 2.lnk", "4~Song 4.lnk", "5~Song 5.lnk"}))
      return false;
    for (const int n : {1, 2, 4, 5}) {
      const QString path = folder + QString("/%1~Song %1.lnk").arg(n);
      if (bytesOf(path) != (n == 2 || n == 4 ? repairedBytes(n) : original[path])) return false;
    }
    return true;
  };

  ASSERT_TRUE(QFile::setPermissions(folders[kLocked], QFile::ReadOwner | QFile::ExeOwner));
  int number = 0;
  {
    test::WithoutFileOverride asUser;
    try {
      repairPlaylists(gPaths[1], MusicFolderIndex(gPaths[3]));
    } catch (const VbError& e) {
      number = e.number();
    }
  }
  ASSERT_TRUE(QFile::setPermissions(folders[kLocked],
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  EXPECT_EQ(number, vbErrPermissionDenied);
  int left = 0;  // broken shortcuts the second run must change
  for (int f = 0; f < kFolders; ++f) {
    SCOPED_TRACE(folders[f].toStdString());
    if (f < kLocked) {
      EXPECT_TRUE(isRepaired(folders[f]));
    }
    if (f >= kLocked) {
      EXPECT_EQ(QDir(folders[f]).entryList(QDir::Hidden | QDir::Files).filter(".tmp").size(), 0);
      for (int n = 1; n <= 6; ++n) {
        const QString path = folders[f] + QString("/%1~Song %1.lnk").arg(n);
        const bool broken = n == 2 || n == 3 || n == 4 || n == 6;
        if (!QFile::exists(path)) {
          EXPECT_TRUE(f > kLocked && (n == 3 || n == 6)) << n;
          continue;
        }
        const QByteArray bytes = bytesOf(path);
        if (bytes == original[path] && broken) ++left;
        if (f == kLocked || !broken || n == 3 || n == 6)
          EXPECT_EQ(bytes, original[path]) << n;
        else
          EXPECT_TRUE(bytes == original[path] || bytes == repairedBytes(n)) << n;
      }
    }
  }

  const PlaylistRepairCounts counts = repairPlaylists(gPaths[1], MusicFolderIndex(gPaths[3]));
  EXPECT_EQ(counts.repaired + counts.deleted, left);
  EXPECT_GE(counts.repaired, 2);  // the locked folder's two moved entries at least
  for (const QString& folder : folders) EXPECT_TRUE(isRepaired(folder)) << folder.toStdString();
}

// A playlist folder reached a second time through a link is scanned as the first visit left it:
// its changes are made once and counted once.
TEST_F(PlaylistEntryTargetTest, AFolderReachedAgainThroughALinkIsRepairedOnce) {
  touch(gPaths[3] + "/Song.mp3");
  const QString folder = playlistFolder("Gigs", "A Set");
  writeLink(folder + "/1~Song.lnk", "D:\\Music\\Song.mp3", "Std");
  writeLink(folder + "/2~Gone.lnk", "/old/disk/Gone.mp3", "Std");
  writeLink(folder + "/3~Here.lnk", gPaths[3] + "/Song.mp3", "Std");
  ASSERT_TRUE(QFile::link(folder, gPaths[1] + "/Gigs/B Link"));
  const PlaylistRepairCounts counts = repairPlaylists(gPaths[1], MusicFolderIndex(gPaths[3]));
  EXPECT_EQ(counts.scanned, 3 + 2);
  EXPECT_EQ(counts.repaired, 1);
  EXPECT_EQ(counts.deleted, 1);
  EXPECT_EQ(ReadShellLink(folder + "/1~Song.lnk")->targetPath, gPaths[3] + "/Song.mp3");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList({"1~Song.lnk", "3~Here.lnk"}));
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
