/*
 * Exercises the global library tables: parallel arrays indexed by track id, where element 0 is
 * unused and 0 therefore doubles as "not found". Tests put names and paths in first, then call
 * growTrackTable or fillTrackRow to bring the other arrays level, and after that read or edit
 * rows. The tables are shared by the whole test program, so the fixture empties them around each
 * test. The last test also checks that edits made through the writer functions reach gNameIndex, a
 * second global built from the same rows.
 */
#include <gtest/gtest.h>

#include "library/NameIndex.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"

namespace tarvo {
namespace {

class TrackTableTest : public ::testing::Test {
 protected:
  // Clearing first guarantees that the next push_back lands at index 1; clearing afterwards keeps
  // rows from leaking into a later test.
  void SetUp() override { clearLibraryTables(); }
  void TearDown() override { clearLibraryTables(); }
};

TEST_F(TrackTableTest, ClearedTablesHoldOnlyTheUnusedElementZero) {
  gTrackName.push_back(QStringLiteral("x"));
  gArtistNames.push_back(QStringLiteral("y"));
  clearLibraryTables();
  EXPECT_EQ(gTrackName.size(), 1u);
  EXPECT_EQ(gTrackDuration.size(), 1u);
  EXPECT_EQ(gArtistNames.size(), 1u);
  EXPECT_EQ(gJinglePath.size(), 1u);
  EXPECT_EQ(trackCount(), 0);
  EXPECT_FALSE(isValidTrackId(0));
  EXPECT_FALSE(isValidTrackId(1));
}

TEST_F(TrackTableTest, TableGrowsPastSixteenBitLimit) {
  // Above 32767, the largest signed 16-bit value, so an id or count narrowed to that width would
  // fail here.
  const int n = 40000;
  for (int i = 1; i <= n; ++i) {
    gTrackName.push_back(QString::number(i));
    gTrackPath.push_back(QString());
    growTrackTable(i);
  }
  EXPECT_EQ(trackCount(), n);
  EXPECT_TRUE(isValidTrackId(1));
  EXPECT_TRUE(isValidTrackId(n));
  EXPECT_FALSE(isValidTrackId(n + 1));
  EXPECT_FALSE(isValidTrackId(-1));
  EXPECT_EQ(gTrackDuration.size(), static_cast<size_t>(n) + 1);
  // The first id that no longer fits in a signed 16-bit integer. Each name is its own id, so a
  // shifted row would show.
  EXPECT_EQ(gTrackName[32768], QStringLiteral("32768"));
}

TEST_F(TrackTableTest, IdIsInvalidWhileAnotherArrayIsShorter) {
  // The loader grows name and path first, the other arrays after.
  gTrackName.push_back(QStringLiteral("a"));
  gTrackPath.push_back(QStringLiteral("/m/a.mp3"));
  // Names and paths now have two elements but the rest still have one, so accepting id 1 would let
  // callers index past the end.
  EXPECT_FALSE(isValidTrackId(1));
  growTrackTable(1);
  EXPECT_TRUE(isValidTrackId(1));
}

TEST_F(TrackTableTest, FillRowCopiesTheLoadedLines) {
  TrackInfoFile f;
  f.categories = QStringLiteral("~ALL CATEGORIES,Pop");
  f.artists = QStringLiteral("~ALL ARTISTS,A");
  f.albums = QStringLiteral("~ALL ALBUMS,B");
  f.releaseDate = QStringLiteral("2001-Jan");
  f.bpm = QStringLiteral("128");
  f.hiPos = QStringLiteral("3");
  f.mixLine = QStringLiteral("1,2,3");  // lines 7 to 9 are not loaded
  f.startStyle = QStringLiteral("0");
  f.endStyle = QStringLiteral("1");
  f.gain = QStringLiteral("-2.5,1.0");
  f.duration = 201.25;

  // Assigning a whole list replaces element 0 too, so it must start with an empty placeholder to
  // put the track at id 1.
  gTrackName = {QString(), QStringLiteral("A - T")};
  gTrackPath = {QString(), QStringLiteral("/m/A - T.mp3")};
  // No growTrackTable call comes before this: filling the row also extends the other arrays to
  // reach it.
  fillTrackRow(1, f);
  ASSERT_TRUE(isValidTrackId(1));
  EXPECT_EQ(gTrackName[1], QStringLiteral("A - T"));  // left as the loader set it
  EXPECT_EQ(gTrackCategories[1], f.categories);
  EXPECT_EQ(gTrackArtists[1], f.artists);
  EXPECT_EQ(gTrackAlbums[1], f.albums);
  EXPECT_EQ(gTrackDate[1], f.releaseDate);
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("128"));
  EXPECT_EQ(gTrackHiPos[1], QStringLiteral("3"));
  // Two fields share one column: start style "0" and end style "1" are joined as "0,1".
  EXPECT_EQ(gTrackStyles[1], QStringLiteral("0,1"));
  EXPECT_EQ(gTrackGain[1], f.gain);
  EXPECT_EQ(gTrackDuration[1], 201.25);
}

TEST_F(TrackTableTest, ABlankedEntryKeepsItsPlaceAndIsNoLongerLive) {
  for (const char* name : {"A", "B", "C"}) {
    gTrackName.push_back(QString::fromLatin1(name));
    gTrackPath.push_back(QStringLiteral("/m/%1.mp3").arg(QLatin1String(name)));
    growTrackTable(int(gTrackName.size()) - 1);
  }
  gTrackArtists[2] = QStringLiteral("~ALL ARTISTS,B");
  gTrackDuration[2] = 100;
  blankTrackEntry(2);
  // Blanking does not erase, so C keeps id 3. Valid means only that the id is in range; live also
  // requires that the entry was not blanked.
  EXPECT_EQ(trackCount(), 3);
  EXPECT_TRUE(isValidTrackId(2));
  EXPECT_FALSE(isLiveTrack(2));
  EXPECT_TRUE(isLiveTrack(3));
  EXPECT_TRUE(gTrackArtists[2].isEmpty());
  EXPECT_EQ(gTrackDuration[2], kUnknownDuration);
  EXPECT_EQ(gTrackName[3], QStringLiteral("C"));
  // A blanked entry is never found, and its writers leave it alone.
  EXPECT_EQ(findTrackByPath(QStringLiteral("/m/B.mp3")), 0);
  setTrackDetails(2, QStringLiteral("2000-Jan"), QStringLiteral("1"), QStringLiteral("1"));
  renameTrackEntry(2, QStringLiteral("X"), QStringLiteral("/m/X.mp3"));
  EXPECT_TRUE(gTrackDate[2].isEmpty());
  EXPECT_FALSE(isLiveTrack(2));
}

TEST_F(TrackTableTest, AnEditorFindsItsEntryByIdThenByPath) {
  gTrackName = {QString(), QStringLiteral("A"), QStringLiteral("B")};
  gTrackPath = {QString(), QStringLiteral("/m/A.mp3"), QStringLiteral("/m/B.mp3")};
  growTrackTable(2);
  EXPECT_EQ(resolveTrackId(1, QStringLiteral("/m/A.mp3")), 1);
  EXPECT_EQ(resolveTrackId(1, QStringLiteral("/M/a.MP3")), 1);  // any case
  EXPECT_EQ(resolveTrackId(1, QStringLiteral("/m/B.mp3")), 2);  // a stale id: found by path
  // Id 7 lies outside this two-track table, so the path search has to take over without reading
  // that row.
  EXPECT_EQ(resolveTrackId(7, QStringLiteral("/m/B.mp3")), 2);
  EXPECT_EQ(resolveTrackId(1, QStringLiteral("/m/C.mp3")), 0);
  gJingleName = {QString(), QStringLiteral("horn")};
  gJinglePath = {QString(), QStringLiteral("/j/horn.wav")};
  EXPECT_EQ(resolveJingleIndex(5, QStringLiteral("/j/Horn.wav")), 1);
  blankJingleEntry(1);
  EXPECT_FALSE(isLiveJingle(1));
  EXPECT_EQ(resolveJingleIndex(1, QStringLiteral("/j/horn.wav")), 0);
}

TEST_F(TrackTableTest, ReferenceNamesAreAddedRenamedAndRemovedByKind) {
  addReferenceName(ReferenceKind::Artists, QStringLiteral("Abba"));
  addReferenceName(ReferenceKind::Artists, QStringLiteral("Queen"));
  addReferenceName(ReferenceKind::PlaylistCategories, QStringLiteral("Party"));
  EXPECT_EQ(gArtistNames, (std::vector<QString>{QString(), "Abba", "Queen"}));
  EXPECT_EQ(gPlaylistCategories.back(), QStringLiteral("Party"));
  EXPECT_EQ(findReferenceName(ReferenceKind::Artists, QStringLiteral("QUEEN")), 2);
  EXPECT_EQ(findReferenceName(ReferenceKind::Albums, QStringLiteral("Queen")), 0);
  renameReferenceName(ReferenceKind::Artists, 1, QStringLiteral("ABBA Gold"));
  // Unlike a blanked track, a removed name leaves no gap: three elements become two, so an index
  // kept from earlier may go stale.
  removeReferenceName(ReferenceKind::Artists, 2);
  removeReferenceName(ReferenceKind::Artists, 9);  // outside the table: nothing
  EXPECT_EQ(gArtistNames, (std::vector<QString>{QString(), "ABBA Gold"}));
}

TEST_F(TrackTableTest, EditorWritesKeepTheNameIndexInStep) {
  gTrackName = {QString(), QStringLiteral("A"), QStringLiteral("B")};
  gTrackPath = {QString(), QStringLiteral("/m/A.mp3"), QStringLiteral("/m/B.mp3")};
  growTrackTable(2);
  gTrackArtists[1] = QStringLiteral("~ALL ARTISTS,Abba");
  gTrackArtists[2] = QStringLiteral("~ALL ARTISTS,Abba");
  // The rows above were assigned directly, which the index cannot notice, so it needs one full
  // rebuild as a starting point.
  gNameIndex.rebuild();
  // Read without sync(): the writers themselves tell the index.
  setTrackReferenceLine(1, ReferenceKind::Artists, QStringLiteral("~ALL ARTISTS,Queen"));
  EXPECT_EQ(gNameIndex.tracksNamed(NameLine::Artists, QStringLiteral("QUEEN")),
            std::vector<int>{1});
  TrackEditorValues values;
  values.artists = QStringLiteral("~ALL ARTISTS,Queen,Abba");
  setTrackEditorValues(2, values);
  EXPECT_EQ(gNameIndex.tracksNamed(NameLine::Artists, QStringLiteral("Queen")),
            (std::vector<int>{1, 2}));
  // Blanking must also withdraw the id from the index: Queen goes from {1, 2} to {2}.
  blankTrackEntry(1);
  EXPECT_EQ(gNameIndex.tracksNamed(NameLine::Artists, QStringLiteral("Queen")),
            std::vector<int>{2});
  gNameIndex.clear();
}

}  // namespace
}  // namespace tarvo
