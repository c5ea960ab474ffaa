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

// Many rewrites of the lines (enough that the numbers of the tracks are packed more than once),
// some reported before any reader asked for the tables: every track's names and every name's
// tracks stay what a plain split of the table gives.
TEST_F(NameIndexTest, ManyRewritesKeepEveryAnswer) {
  NameIndex fresh;
  fresh.rebuild();  // the tables are made at the first request
  setTrack(2, "~ALL CATEGORIES,Early", "", "");
  fresh.trackChanged(2);
  for (int round = 0; round < 3000; ++round) {
    const int id = 1 + round % 4;
    setTrack(id, QStringLiteral("~ALL CATEGORIES,C%1,C%2").arg(round % 7).arg(round % 5), "", "");
    if (round % 3 != 0) fresh.trackChanged(id);  // others left for the sync
    if (round % 500 == 0 || round == 2999) fresh.sync();
  }
  fresh.sync();
  for (int id = 1; id <= 4; ++id) {
    QStringList expected = gTrackCategories[size_t(id)].toUpper().split(u',');
    QStringList got;
    for (int number : fresh.namesOf(NameLine::Categories, id))
      got << fresh.nameText(NameLine::Categories, number);
    EXPECT_EQ(got, expected) << id;
  }
  for (int c = 0; c < 7; ++c) {
    const QString name = QStringLiteral("c%1").arg(c);
    std::vector<int> expected;
    for (int id = 1; id <= 4; ++id)
      if (gTrackCategories[size_t(id)].toUpper().split(u',').contains(name.toUpper()))
        expected.push_back(id);
    EXPECT_EQ(fresh.tracksNamed(NameLine::Categories, name), expected) << c;
  }
}

// ---- Track names ----

// The answer the name index must give: the first live track whose name equals the query once
// both are case-folded.
std::vector<int> allNamed(const QString& query) {
  std::vector<int> ids;
  for (int id = 1; id <= trackCount(); ++id)
    if (isLiveTrack(id) && gTrackName[size_t(id)].toCaseFolded() == query.toCaseFolded())
      ids.push_back(id);
  return ids;
}

int firstNamed(const QString& query) {
  const std::vector<int> ids = allNamed(query);
  return ids.empty() ? 0 : ids.front();
}

class TrackNameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { clearLibraryTables(); }
  void TearDown() override {
    clearLibraryTables();
    gNameIndex.clear();
  }
  void setNames(const QStringList& names) {
    clearLibraryTables();
    growTrackTable(int(names.size()));
    for (int id = 1; id <= int(names.size()); ++id) gTrackName[size_t(id)] = names[id - 1];
  }
  // Every query answered as the plain walk answers it: the first track of the name, and all.
  void expectAnswers(const QStringList& queries) {
    for (const QString& q : queries) {
      EXPECT_EQ(gNameIndex.trackNamed(q), firstNamed(q)) << q.toStdString();
      EXPECT_EQ(gNameIndex.tracksWithName(q), allNamed(q)) << q.toStdString();
    }
  }
};

TEST_F(TrackNameIndexTest, FindsTheFirstTrackOfANameLetterCaseAside) {
  setNames({"Abba - Waterloo", "ABBA - WATERLOO", "Mötley - Öl", "MÖTLEY - öL", "Straße", "STRASSE",
            QString(QChar(0x212A)) + "elvin", "kelvin", "Ǆemal", "ǅemal", "",
            "Emoji " + QString::fromUcs4(U"\U0001F600"), "Σίσυφος", "ΣΊΣΥΦΟΣ", "dup", "DUP"});
  gNameIndex.rebuild();
  expectAnswers({"abba - waterloo", "ABBA - Waterloo", "mötley - öl", "straße", "strasse", "KELVIN",
                 QString(QChar(0x212A)) + "ELVIN", "ǆemal", "",
                 "EMOJI " + QString::fromUcs4(U"\U0001F600"), "σίσυφος", "Dup", "nobody",
                 "Abba - Waterloo "});
  EXPECT_EQ(gNameIndex.trackNamed(u"ABBA - waterloo"), 1);
  EXPECT_EQ(gNameIndex.trackNamed(u"DuP"), 15);
  EXPECT_EQ(gNameIndex.trackNamed(u""), 0);  // an empty name is never a track's
}

TEST_F(TrackNameIndexTest, FollowsEveryChangeOfTheTable) {
  setNames({"One", "Two", "one", "Three"});
  gNameIndex.rebuild();
  EXPECT_EQ(gNameIndex.trackNamed(u"ONE"), 1);

  // The writers of the editors report their changes.
  renameTrackEntry(1, "Uno", "/music/Uno.mp3");
  EXPECT_EQ(gNameIndex.trackNamed(u"one"), 3);
  EXPECT_EQ(gNameIndex.trackNamed(u"uno"), 1);
  blankTrackEntry(3);
  EXPECT_EQ(gNameIndex.trackNamed(u"one"), 0);
  // A track added at the end, reported as the move into the library reports it.
  growTrackTable(5);
  gTrackName[5] = "ONE";
  gNameIndex.trackChanged(5);
  EXPECT_EQ(gNameIndex.trackNamed(u"one"), 5);

  // A change nobody reported is caught by the next sync.
  gTrackName[2] = "Dos";
  gNameIndex.syncTrackNames();
  EXPECT_EQ(gNameIndex.trackNamed(u"two"), 0);
  EXPECT_EQ(gNameIndex.trackNamed(u"DOS"), 2);

  // Thousands of tracks added and renamed one by one (the table grows, freed places fill up), then
  // a shorter table from a new load.
  for (int id = 6; id <= 3000; ++id) {
    growTrackTable(id);
    gTrackName[size_t(id)] = QStringLiteral("Track %1").arg(id % 1000);
    gNameIndex.trackChanged(id);
  }
  for (int id = 6; id <= 3000; id += 3)
    renameTrackEntry(id, QStringLiteral("Moved %1").arg(id), {});
  expectAnswers({"track 7", "TRACK 6", "track 999", "moved 6", "moved 7", "MOVED 2997", "one"});
  setNames({"Track 7", "New"});
  gNameIndex.syncTrackNames();
  expectAnswers({"track 7", "new", "moved 6", "one", "dos"});
}

}  // namespace
}  // namespace tarvo
