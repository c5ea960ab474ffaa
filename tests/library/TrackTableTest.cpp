#include <gtest/gtest.h>

#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"

namespace tarvo {
namespace {

class TrackTableTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(gTrackName[32768], QStringLiteral("32768"));
}

TEST_F(TrackTableTest, IdIsInvalidWhileAnotherArrayIsShorter) {
  // The loader grows name and path first, the other arrays after.
  gTrackName.push_back(QStringLiteral("a"));
  gTrackPath.push_back(QStringLiteral("/m/a.mp3"));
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

  gTrackName = {QString(), QStringLiteral("A - T")};
  gTrackPath = {QString(), QStringLiteral("/m/A - T.mp3")};
  fillTrackRow(1, f);
  ASSERT_TRUE(isValidTrackId(1));
  EXPECT_EQ(gTrackName[1], QStringLiteral("A - T"));  // left as the loader set it
  EXPECT_EQ(gTrackCategories[1], f.categories);
  EXPECT_EQ(gTrackArtists[1], f.artists);
  EXPECT_EQ(gTrackAlbums[1], f.albums);
  EXPECT_EQ(gTrackDate[1], f.releaseDate);
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("128"));
  EXPECT_EQ(gTrackHiPos[1], QStringLiteral("3"));
  EXPECT_EQ(gTrackStyles[1], QStringLiteral("0,1"));
  EXPECT_EQ(gTrackGain[1], f.gain);
  EXPECT_EQ(gTrackDuration[1], 201.25);
}

}  // namespace
}  // namespace tarvo
