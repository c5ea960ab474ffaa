// Staged file names: what the file import and a CD track write, what the readers take back, the
// duplicate key, and names that must stay one safe path component whatever the tags hold.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/globals.h"
#include "intake/StagedName.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// One import and its round trip. The first four texts go into importStagedName; the folder and
// file name it returns are then given to readStagedName. Cleaning is not undone on the way back:
// an artist "Duo A/B" is written and read as "Duo A_B".
struct ImportCase {
  const char* why;
  QString artist, displayName, date, ext;
  QString folder, fileName;                           // written
  // The album reads back empty in these rows, since the importer writes a single blank between the
  // last two "#" and the reader trims it. That differs from "Unknown", which a name without four
  // parts gets.
  QString readArtist, readName, readDate, readAlbum;  // read back
};

// An empty date is written as "0000-xxx" and a blank artist as "Unknown", so the name still has
// its four parts and a folder. A leading dot becomes "_", because listStagedFiles passes over
// hidden names, and ".." becomes "__", which cannot lead out of the folder.
TEST(StagedName, ImportWriterAndReaderTable) {
  const ImportCase cases[] = {
      {"plain row, no date", "Band A", "Band A - Song One.mp3", "", "mp3", "Band A",
       "Band A - Song One#0000-xxx# #.mp3", "Band A", "Band A - Song One.mp3", "0000-xxx", ""},
      {"date kept, capitals of the extension kept", "Band A", "Band A - Song Two.MP3", "2005-Dec",
       "MP3", "Band A", "Band A - Song Two#2005-Dec# #.MP3", "Band A", "Band A - Song Two.MP3",
       "2005-Dec", ""},
      {"# ? and comma become _", "Band, A", "No #1? Yes, Mr. X.mp3", "1999-xxx", "mp3", "Band_ A",
       "No _1_ Yes_ Mr. X#1999-xxx# #.mp3", "Band_ A", "No _1_ Yes_ Mr. X.mp3", "1999-xxx", ""},
      {"slash in a tag artist", "Duo A/B", "Duo A/B - Song Three.mp3", "", "mp3", "Duo A_B",
       "Duo A_B - Song Three#0000-xxx# #.mp3", "Duo A_B", "Duo A_B - Song Three.mp3", "0000-xxx",
       ""},
      {"empty artist", "  ", "Song.wav", "", "wav", "Unknown", "Song#0000-xxx# #.wav", "Unknown",
       "Song.wav", "0000-xxx", ""},
      {"dot-only artist", "..", "Song.mp3", "", "mp3", "__", "Song#0000-xxx# #.mp3", "__",
       "Song.mp3", "0000-xxx", ""},
      {"hidden names get no leading dot", ".38 Special", ".Hidden Song.mp3", "", "mp3",
       "_38 Special", "_Hidden Song#0000-xxx# #.mp3", "_38 Special", "_Hidden Song.mp3", "0000-xxx",
       ""},
      {"control characters", "Line\nBreak", "Tab\tName.mp3", "2001\r-Jan", "mp3", "Line_Break",
       "Tab_Name#2001_-Jan# #.mp3", "Line_Break", "Tab_Name.mp3", "2001_-Jan", ""},
      {"non-ASCII stays", "Sigur Rós", "Sigur Rós - Hoppípolla.mp3", "", "mp3", "Sigur Rós",
       "Sigur Rós - Hoppípolla#0000-xxx# #.mp3", "Sigur Rós", "Sigur Rós - Hoppípolla.mp3",
       "0000-xxx", ""},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.why);
    const ImportStagedName n = importStagedName(c.artist, c.displayName, c.date, c.ext);
    EXPECT_EQ(n.artistFolder, c.folder);
    EXPECT_EQ(n.fileName, c.fileName);
    // The key taken from the written name must equal the cleaned title, or a later import would
    // miss the file. This holds because "#" inside a title was replaced: "No #1? Yes, Mr. X" gives
    // the key "No _1_ Yes_ Mr. X".
    EXPECT_EQ(stagedDuplicateKey(n.fileName), n.titleField);
    const StagedFields back = readStagedName(n.artistFolder, n.fileName);
    EXPECT_EQ(back.artist, c.readArtist);
    EXPECT_EQ(back.displayName, c.readName);
    EXPECT_EQ(back.date, c.readDate);
    EXPECT_EQ(back.album, c.readAlbum);
  }
}

TEST(StagedName, OverLongNamesLoseTheEndOfTheTitleAndKeepTheExtension) {
  const QString title = QString(200, QChar(0x00F3));  // "ó": two bytes each
  const ImportStagedName n =
      importStagedName(QString(300, u'x'), title + ".mp3", "2005-Dec", "mp3");
  // The limit counts UTF-8 bytes, not characters: the title alone takes 400 bytes, and the 16 of
  // "#2005-Dec# #.mp3" must still fit behind what is left of it.
  EXPECT_LE(n.fileName.toUtf8().size(), kMaxNameBytes);
  EXPECT_LE(n.artistFolder.toUtf8().size(), kMaxNameBytes);
  EXPECT_TRUE(n.fileName.endsWith("#2005-Dec# #.mp3"));
  EXPECT_TRUE(title.startsWith(n.titleField));
  // More than 100 characters of two bytes each must survive, so the cut may not take much more
  // than the limit demands.
  EXPECT_GT(n.titleField.size(), 100);
  // A character of four bytes is never cut in half.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5");
  QString many;
  for (int i = 0; i < 80; ++i) many += emoji;
  // Two characters fill 8 of the 10 bytes; a third would need 12, so it is dropped whole.
  const QString cut = shortenToBytes(many, 10);
  EXPECT_EQ(cut, emoji + emoji);
  // The second argument holds back bytes for something added later. With one-byte letters the cut
  // can use up the remaining room exactly.
  EXPECT_EQ(fitFileName(QString(300, u'a') + ".mp3", 6).toUtf8().size(), kMaxNameBytes - 6);
  EXPECT_TRUE(fitFileName(QString(300, u'a') + ".mp3").endsWith("aaa.mp3"));
}

// Four parts means exactly three "#". The display name is then the first part joined to the last,
// as "Title" and ".mp3"; with another count the whole name is shown. In the last row the outer
// blanks go, but the one before the first "#" stays inside "Title .mp3".
TEST(StagedName, ReadersTakeDatesAndAlbumsOnlyFromFourParts) {
  const struct {
    const char* name;
    const char* display;
    const char* date;
    const char* album;
  } cases[] = {
      {"Title#2005-Dec#Best Of#.mp3", "Title.mp3", "2005-Dec", "Best Of"},
      {"Song.mp3", "Song.mp3", "0000-xxx", "Unknown"},                      // no "#"
      {"Title#2005-Dec.wav", "Title#2005-Dec.wav", "0000-xxx", "Unknown"},  // two parts
      {"A#B#C.mp3", "A#B#C.mp3", "0000-xxx", "Unknown"},                    // three parts
      {"A#B#C#D#.mp3", "A#B#C#D#.mp3", "0000-xxx", "Unknown"},              // five parts
      {" Title # 2005-Dec # Album #.mp3 ", "Title .mp3", "2005-Dec", "Album"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StagedFields f = readStagedName(" Artist ", c.name);
    EXPECT_EQ(f.artist, "Artist");
    EXPECT_EQ(f.displayName, c.display);
    EXPECT_EQ(f.date, c.date);
    EXPECT_EQ(f.album, c.album);
  }
}

TEST(StagedName, DuplicateKeys) {
  EXPECT_EQ(stagedDuplicateKey("Band A - Song#0000-xxx# #.mp3"), "Band A - Song");
  EXPECT_EQ(stagedDuplicateKey("Band A - Song.mp3"), "Band A - Song");
  EXPECT_EQ(stagedDuplicateKey("abc"), "");
  // One name with fields and one without, as both shapes can lie in a folder. Case and extension
  // do not count, but the whole key must match: "Band A - Song 2" is no duplicate of "BAND A -
  // SONG.wav".
  const QStringList folder = {"Other#0000-xxx# #.mp3", "BAND A - SONG.wav"};
  EXPECT_TRUE(isStagedDuplicate(folder, "band a - song"));
  EXPECT_TRUE(isStagedDuplicate(folder, "other"));
  EXPECT_FALSE(isStagedDuplicate(folder, "Band A - Song 2"));
}

// The path has no extension yet. With date and album, adding ".wav" gives the four parts
// readStagedName needs; with only one of them it gives fewer, and the name reads back whole. The
// track number shows only when the title is blank, as in "Track 07".
TEST(StagedName, CdTrackNames) {
  const struct {
    const char* why;
    int track;
    const char *artist, *title, *date, *album;
    // With 0 the file name starts with the title alone; with 1 the artist and " - " come before
    // it.
    int format;
    const char* path;
  } cases[] = {
      {"all fields", 1, "Band A", "Song", "2005-Dec", "Best Of", 0,
       "Band A/Song#2005-Dec#Best Of#"},
      {"date only", 2, "Band A", "Song", "2005-Dec", "", 0, "Band A/Song#2005-Dec"},
      {"album only", 3, "Band A", "Song", "", "Live", 0, "Band A/Song#Live#"},
      {"neither, no artist", 4, "", "Song", "", "", 0, "Song"},
      {"commas and quotes stay", 5, "A, B", "\"Hi\", there", "", "", 0, "A, B/\"Hi\", there"},
      {"periods run together, a last one goes", 6, "Band", "Song...", "", "", 0, "Band/Song"},
      {"empty title", 7, "Band", "  ", "", "", 0, "Band/Track 07"},
      {"name format 1", 8, "Band", "Song", "", "", 1, "Band/Band - Song"},
      {"separators and control characters", 9, "A\\B", "x/y:z?*<>|#\t", "", "", 0,
       "A_B/x_y_z_______"},
      {"a title of periods names no folder", 10, "..", ".", "", "", 0, "_/_"},
      {"a hidden title", 11, "Band", ".hidden", "", "", 0, "Band/_hidden"},
      {"C1 control characters and delete", 12, "Band\xc2\x85", "Rock\xc2\x92n\xc2\x9fRoll\x7f",
       "2005\xc2\x80", "Live\xc2\x8d", 0, "Band_/Rock_n_Roll_#2005_#Live_#"},
      // CD text or a typed title holding a direction override, zero-width characters or a soft
      // hyphen: they are left out, and the periods they stood between run together.
      {"format characters", 13, "\u202eBand\u200b", "Beet\u00adhoven.\u200d.\u202emp3", "",
       "Live\ufeff\u2066", 0, "Band/Beethoven.mp3#Live#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(cdTrackStagedPath(c.track, c.artist, c.title, c.date, c.album, c.format), c.path);
  }
  // A lone period passes through the cleaning, so cdTrackStagedPath itself has to turn it into
  // "_", as the row expecting "_/_" shows.
  EXPECT_EQ(cleanCdTrackPart("."), ".");
  EXPECT_EQ(cleanCdTrackPart("Mr...X.."), "Mr.X");
  // A date-only CD name reads back whole, as the readers take it.
  const StagedFields f = readStagedName("Band A", "Song#2005-Dec.wav");
  EXPECT_EQ(f.displayName, "Song#2005-Dec.wav");
  EXPECT_EQ(f.date, "0000-xxx");
  EXPECT_EQ(f.album, "Unknown");
  // A long CD name leaves room for its extension.
  const QString longPath = cdTrackStagedPath(1, "Band", QString(400, u'x'), "2005-Dec", "Album");
  const QString name = longPath.mid(longPath.indexOf(u'/') + 1);
  // The 4 stands for an extension such as ".wav". Only the part after the slash is measured, since
  // the limit applies to a single path component.
  EXPECT_LE(name.toUtf8().size() + 4, kMaxNameBytes);
  EXPECT_TRUE(name.endsWith("#2005-Dec#Album#"));
}

TEST(StagedName, OnlyFilesInArtistFoldersAreStaged) {
  test::TempDir dir;
  const QString utility = QString::fromStdString(dir.path());
  // Made before "band a", so a listing in order of creation would fail the checks below.
  QDir(utility).mkpath("Band B");
  QDir(utility).mkpath("band a/deeper");
  QDir(utility).mkpath("Empty");
  // Three of the six must be left out: the one outside an artist folder, the one a level too deep
  // and the hidden one.
  for (const char* f : {"loose.mp3", "band a/b#0000-xxx# #.mp3", "band a/A.mp3",
                        "band a/deeper/x.mp3", "Band B/c.wav", "Band B/.hidden.mp3"}) {
    QFile file(utility + "/" + f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const std::vector<StagedFile> files = listStagedFiles(utility);
  // Stops the test here on a wrong count, as the lines below index into the list.
  ASSERT_EQ(files.size(), 3u);
  // Folders sort without regard to case; by plain character codes "Band B" would come first, since
  // capitals precede small letters.
  EXPECT_EQ(files[0].artistFolder, "band a");
  EXPECT_EQ(files[0].fileName, "A.mp3");
  EXPECT_EQ(files[1].fileName, "b#0000-xxx# #.mp3");
  EXPECT_EQ(files[2].path, utility + "/Band B/c.wav");
}

}  // namespace
}  // namespace tarvo
