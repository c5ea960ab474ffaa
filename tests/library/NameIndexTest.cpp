#include <gtest/gtest.h>

#include <QStringList>

#include "library/NameIndex.h"
#include "library/TrackTable.h"

namespace tarvo {
namespace {

void setTrack(int id, const QString& categories, const QString& artists, const QString& albums) {
  growTrackTable(id);
  gTrackCategories[size_t(id)] = categories;
  gTrackArtists[size_t(id)] = artists;
  gTrackAlbums[size_t(id)] = albums;
}

class NameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearLibraryTables();
    setTrack(1, "~ALL CATEGORIES,Rock,Pop,Rock", "~ALL ARTISTS,Queen", "~ALL ALBUMS,Gold");
    setTrack(2, "Rock,Pop", "~ALL ARTISTS,queen,,~Secret", "");
    setTrack(3, "~ALL CATEGORIES,POP", "~ALL ARTISTS,Abba", "~ALL ALBUMS,Gold,Greatest");
    setTrack(4, "~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS, Gold");
    index.rebuild();
  }
  void TearDown() override { clearLibraryTables(); }

  std::vector<int> ids(NameLine line, const char* name, bool afterHead = false) {
    return index.tracksNamed(line, QString::fromUtf8(name), afterHead);
  }
  QStringList names(NameLine line, int id) {
    QStringList out;
    for (int number : index.namesOf(line, id)) out << index.nameText(line, number);
    return out;
  }

  NameIndex index;
};

TEST_F(NameIndexTest, FindsTheTracksOfAName) {
  struct Case {
    NameLine line;
    const char* name;
    bool afterHead;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // letter case aside, each track once even when its line repeats the name
      {NameLine::Categories, "rock", false, {1, 2}},
      {NameLine::Categories, "POP", false, {1, 2, 3}},
      // the first element is a head only when looked for after it
      {NameLine::Categories, "Rock", true, {1}},
      {NameLine::Categories, "~all categories", false, {1, 3, 4}},
      {NameLine::Categories, "~ALL CATEGORIES", true, {}},
      {NameLine::Artists, "Queen", false, {1, 2}},
      // an empty element is a name; names are not trimmed
      {NameLine::Artists, "", false, {2}},
      {NameLine::Albums, "gold", false, {1, 3}},
      {NameLine::Albums, " gold", false, {4}},
      {NameLine::Albums, "Jazz", false, {}},
      // an empty line has no elements, not one empty one
      {NameLine::Albums, "", false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(c.line, c.name, c.afterHead), c.expected)
        << int(c.line) << " " << c.name << " " << c.afterHead;
  EXPECT_EQ(names(NameLine::Artists, 2), QStringList({"~ALL ARTISTS", "QUEEN", "", "~SECRET"}));
  EXPECT_EQ(names(NameLine::Categories, 1),
            QStringList({"~ALL CATEGORIES", "ROCK", "POP", "ROCK"}));
}

TEST_F(NameIndexTest, WritersKeepItInStep) {
  // An editor renames the artist of track 1 and reports it.
  gTrackArtists[1] = "~ALL ARTISTS,Freddie";
  index.trackChanged(1);
  EXPECT_EQ(ids(NameLine::Artists, "queen"), std::vector<int>({2}));
  EXPECT_EQ(ids(NameLine::Artists, "FREDDIE"), std::vector<int>({1}));

  // A track is added at the end of the table.
  setTrack(5, "~ALL CATEGORIES,Rock", "~ALL ARTISTS,Queen", "~ALL ALBUMS");
  index.trackChanged(5);
  EXPECT_EQ(ids(NameLine::Categories, "rock", true), std::vector<int>({1, 5}));
  EXPECT_EQ(ids(NameLine::Artists, "queen"), std::vector<int>({2, 5}));

  // A track's lines are blanked.
  setTrack(2, "", "", "");
  index.trackChanged(2);
  EXPECT_EQ(ids(NameLine::Artists, "queen"), std::vector<int>({5}));
  EXPECT_EQ(ids(NameLine::Categories, "pop"), std::vector<int>({1, 3}));
}

TEST_F(NameIndexTest, SyncCatchesWhatNoWriterReported) {
  gTrackAlbums[3] = "~ALL ALBUMS,Greatest";                    // not reported
  gTrackCategories[4] = QString("~ALL CATEGORIES,") + "Rock";  // a new string, not reported
  index.sync();
  EXPECT_EQ(ids(NameLine::Albums, "gold"), std::vector<int>({1}));
  EXPECT_EQ(ids(NameLine::Categories, "rock"), std::vector<int>({1, 2, 4}));
  // namesOf reads the line as it is now even before a sync.
  gTrackArtists[3] = "~ALL ARTISTS,Abba,Frida";
  EXPECT_EQ(names(NameLine::Artists, 3), QStringList({"~ALL ARTISTS", "ABBA", "FRIDA"}));

  // A new load replaces the table with a shorter one.
  clearLibraryTables();
  setTrack(1, "~ALL CATEGORIES,Jazz", "~ALL ARTISTS,Miles", "~ALL ALBUMS,Blue");
  index.sync();
  EXPECT_EQ(ids(NameLine::Categories, "rock"), std::vector<int>());
  EXPECT_EQ(ids(NameLine::Albums, "greatest"), std::vector<int>());
  EXPECT_EQ(ids(NameLine::Categories, "jazz", true), std::vector<int>({1}));
  EXPECT_EQ(names(NameLine::Artists, 2), QStringList());
}

}  // namespace
}  // namespace tarvo
