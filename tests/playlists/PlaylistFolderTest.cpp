/*
 * Checks the path from a playlist folder on disk to a track of the table: file names are split
 * into number and title, entries are ordered and counted, shortcut targets are mapped to music
 * files, and names are looked up as track ids. The first two tests work on plain strings. The
 * others use the fixture's temporary folders and the global track table, which is cleared around
 * each test.
 */
#include <gtest/gtest.h>

#include "PlaylistFixture.h"
#include "playlists/PlaylistFolder.h"

namespace tarvo {
namespace {

using test::PlaylistFixture;

TEST(PlaylistEntryName, NumberAndTitle) {
  struct Case {
    const char* name;
    int number;  // 0: not an entry
    const char* title;
  } cases[] = {
      {"4~Dj ~ Mix.lnk", 4, "Dj ~ Mix"},
      {"12~A.LNK", 12, "A"},
      {"1~.lnk", 1, ""},
      {"song.mp3", 0, ""},
      {"A~B.lnk", 0, ""},
      {"~B.lnk", 0, ""},
      {"-1~B.lnk", 0, ""},
      {" 3~B.lnk", 0, ""},
      {"0~B.lnk", 0, ""},
      {"1e3~B.lnk", 0, ""},
      {"99999999999~B.lnk", 0, ""},
      {"3~B.wav", 0, ""},
      {"3~lnk", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entry = parseEntryFileName(QString::fromUtf8(c.name));
    // 0 can stand for "not an entry" because "0~B.lnk" is itself refused. A mismatch here ends the
    // whole test, so later cases do not run.
    ASSERT_EQ(entry.has_value(), c.number != 0);
    if (!entry) continue;
    EXPECT_EQ(entry->number, c.number);
    // The title starts after the first tilde, so a later one belongs to it: "4~Dj ~ Mix.lnk" gives
    // 4 and "Dj ~ Mix".
    EXPECT_EQ(entry->title, QString::fromUtf8(c.title));
  }
  EXPECT_EQ(entryFileName(3, "Artist - Song"), "3~Artist - Song.lnk");
  EXPECT_EQ(groupScriptFileName("Artist - Song", 3), "Artist - Song3.txt");
}

TEST(PlaylistEntryName, PatternAndGroupMark) {
  EXPECT_TRUE(matchesFilePattern("1~A.LNK", kPlaylistEntryPattern));
  EXPECT_TRUE(matchesFilePattern("a.MP3", kPlaylistEntryPattern));
  EXPECT_TRUE(matchesFilePattern("b.Wav", kPlaylistEntryPattern));
  EXPECT_FALSE(matchesFilePattern("A1.txt", kPlaylistEntryPattern));
  EXPECT_FALSE(matchesFilePattern("a.mp3x", kPlaylistEntryPattern));
  EXPECT_TRUE(isGroupPlaylistName("Wedding Set(grp)"));
  EXPECT_TRUE(isGroupPlaylistName("(GRP) Old"));
  EXPECT_FALSE(isGroupPlaylistName("Group Set"));
  EXPECT_EQ(withGroupMark("Party Mix"), "Party Mix(Grp)");
  EXPECT_EQ(withGroupMark("Party(Grp)"), "Party(Grp)");
  // An existing mark is rewritten as "(Grp)" where it stands, never added a second time.
  EXPECT_EQ(withGroupMark("Set(grp)"), "Set(Grp)");
  EXPECT_EQ(withGroupMark("(gRP) Old"), "(Grp) Old");
  EXPECT_EQ(withGroupMark("Replay Three  (grp)"), "Replay Three(Grp)");  // the form a save writes
  EXPECT_EQ(targetBaseName("D:\\DJ\\Music\\Song.mp3"), "Song");
  // Both kinds of slash separate folders, and only the last extension is dropped.
  EXPECT_EQ(targetBaseName("\\\\Server\\Share/sub\\A.b.wav"), "A.b");
  EXPECT_EQ(targetBaseName("/music/x/Track"), "Track");
}

TEST_F(PlaylistFixture, EntriesInNumberOrderPassingGapsAndStrangers) {
  const QString folder = playlistFolder("House", "Set");
  // 10 to 12 must follow 4, which an order by text would not give.
  for (int n : {1, 2, 4, 10, 11, 12}) writeLink(folder + "/" + entryFileName(n, "T"), "/x", "Std");
  touch(folder + "/plain.mp3");
  touch(folder + "/T1.txt");
  touch(folder + "/4~T.lnk.bak");
  std::vector<int> numbers;
  for (const auto& e : orderedPlaylistEntries(folder)) numbers.push_back(e.number);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 4, 10, 11, 12}));
  // The entry list counts every matching file, the plain .mp3 too; the script file is not in it.
  EXPECT_EQ(playlistEntryList(folder).size(), 7);
  // Six shortcuts and three other files; the entry list above has 7 because it leaves out the .txt
  // and the .bak.
  EXPECT_EQ(folderFileCount(folder), 9);
  // One past the highest number, 12; the free numbers 3 and 5 to 9 are not filled.
  EXPECT_EQ(nextEntryNumber(folder), 13);
  EXPECT_EQ(nextEntryNumber(folder + "/missing"), 1);
  EXPECT_TRUE(playlistEntryList(folder + "/missing").isEmpty());
}

TEST_F(PlaylistFixture, DamagedShortcutIsNoShortcut) {
  const QString folder = playlistFolder("House", "Set");
  touch(folder + "/1~Bad.lnk", "not a link at all");
  touch(folder + "/2~Empty.lnk", "");
  writeLink(folder + "/3~Good.LNK", "/x", "Std");
  EXPECT_FALSE(isShortcutFile(folder + "/1~Bad.lnk"));
  EXPECT_FALSE(isShortcutFile(folder + "/2~Empty.lnk"));
  EXPECT_TRUE(isShortcutFile(folder + "/3~Good.LNK"));
}

TEST_F(PlaylistFixture, WindowsTargetsMapIntoTheMusicFolder) {
  addTrack("Song");  // music/Song.mp3
  const QString song = gPaths[3] + "/Song.mp3";
  struct Case {
    const char* target;
    bool found;
  } cases[] = {
      {"D:\\DJ\\Music\\song.MP3", true},
      {"D:/DJ/Music/SONG.mp3", true},
      {"\\\\Server\\Share\\Song.mp3", true},
      {"//Server/Share/Song.mp3", true},
      {"D:\\DJ\\Music\\Other.mp3", false},
      {"D:\\", false},
      {"Song.mp3", false},  // a relative name is no Windows path and exists nowhere as written
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A found target comes back in the spelling on disk, "Song.mp3", whatever the letter case
    // asked for.
    EXPECT_EQ(MapShortcutTarget(QString::fromUtf8(c.target)), c.found ? song : QString());
  }
  // A target that exists as written is used as it stands.
  EXPECT_EQ(MapShortcutTarget(song), song);
}

TEST_F(PlaylistFixture, TrackNameIndexTakesTheFirstLiveTrack) {
  addTrack("Alpha");
  const int second = addTrack("alpha");
  addTrack("Beta");
  addTrack("ALPHA");
  EXPECT_EQ(TrackNameIndex().find("Alpha"), 1);
  gTrackName[1].clear();  // blanked by a delete
  gTrackPath[1].clear();
  gTrackDuration[1] = kUnknownDuration;
  // Built after the blanking, so the lookup passes over id 1 and gives the next match, id 2, not
  // id 4.
  const TrackNameIndex index;
  EXPECT_EQ(index.find("ALPHA"), second);
  EXPECT_EQ(index.find("beta"), 3);
  // 0 means no match; it cannot be mistaken for a track because the fixture's ids start at 1.
  EXPECT_EQ(index.find("gamma"), 0);
}

}  // namespace
}  // namespace tarvo
