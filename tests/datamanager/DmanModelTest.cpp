/*
 * Checks the parts of the data manager that work without a form: the cells of a list row, the
 * edits of a track's reference line, the tempo counted from taps and the beat flash that runs on
 * it. Most cases are tables of an input with its expected result. The tempo and flash cases
 * instead drive one object through a sequence, where each step depends on the state the last one
 * left. Only the music row case uses the shared track table, which it clears before and after, and
 * the cases that need real files make them in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "datamanager/ManagerRow.h"
#include "datamanager/ReferenceLineEdit.h"
#include "datamanager/TapTempo.h"
#include "library/TrackTable.h"

namespace tarvo {
namespace {

// The count tells a missing line from an empty one: a null line gives -1, a head with no names
// gives 0.
TEST(ManagerRow, CountsGainAndSizeCells) {
  EXPECT_EQ(referenceCount(QStringLiteral("~ALL ARTISTS")), 0);
  EXPECT_EQ(referenceCount(QString()), -1);
  EXPECT_EQ(referenceCount(QStringLiteral("~ALL CATEGORIES,Rock,Pop")), 2);
  // The comma separates level from change and is no decimal sign, so "92,1" reads as 92.0 and 1.0,
  // and a third part is ignored. If either part is missing or is no number, both cells show "?".
  const struct {
    const char* gain;
    const char* vol;
    const char* change;
  } gains[] = {{"92.1,-1.5", "92.1", "-1.5"},
               {"92,1", "92.0", "1.0"},
               {"?", "?", "?"},
               {"92.1", "?", "?"},
               {"92.1,x", "?", "?"},
               {"", "?", "?"},
               {"89,2,5", "89.0", "2.0"}};
  for (const auto& g : gains) {
    const auto [vol, change] = gainCells(QString::fromLatin1(g.gain));
    EXPECT_EQ(vol, QLatin1String(g.vol)) << g.gain;
    EXPECT_EQ(change, QLatin1String(g.change)) << g.gain;
  }
  // A megabyte is 1048576 bytes here: 1572864 / 1048576 = 1.50.
  EXPECT_EQ(megabytesText(1572864), QStringLiteral("1.50"));
  EXPECT_EQ(megabytesText(0), QStringLiteral("0.00"));
}

TEST(ManagerRow, JingleRowShowsDashesAndItsIndex) {
  ManagerRow row;
  row.text = QStringLiteral("Horn.wav");
  row.path = QStringLiteral("/j/horn.wav");
  row.bytes = 1048576;
  row.music = false;
  row.ref = 7;
  EXPECT_EQ(row.cells(), (QStringList{"Horn.wav", "1.00", "-", "-", "/j/horn.wav", "-", "-", "-",
                                      "-", "-", "-", "7"}));
}

// A music row shows its track table entry: the name in proper case with the extension of its
// file as it is spelt (none when only a folder has a dot), the levels, the stored values and the
// name counts of the three reference lines, small and large.
TEST(ManagerRow, MusicRowShowsItsTrackTableEntry) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/Music.v2");
  ASSERT_TRUE(QDir().mkpath(folder));
  QString many = QStringLiteral("~ALL ALBUMS");
  for (int i = 1; i <= 300; ++i) many += QStringLiteral(",A%1").arg(i);
  const struct {
    const char* name;
    const char* file;
    // Levels are rounded to one decimal: 92.15 shows as 92.2 and -0.05 as -0.1.
    const char* gain;
    QString categories;
    QString artists;
    QString albums;
    QStringList cells;  // all but the path, which is the file's
  } cases[] = {
      {"the band - a SONG",
       "The Band - A Song.MP3",
       "92.15,-0.05",
       QString(),
       "~ALL ARTISTS",
       "~ALL ALBUMS,A,B",
       {"The Band - A Song.MP3", "0.00", "92.2", "-0.1", "128", "2007", "12", "-1", "0", "2", "1"}},
      {"no extension",
       "noext",
       "?",
       "~ALL CATEGORIES,Rock",
       QString(),
       many,
       {"No Extension", "0.00", "?", "?", "128", "2007", "12", "1", "-1", "300", "2"}},
  };
  clearLibraryTables();
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    const QString path = folder + u'/' + QLatin1String(c.file);
    // The file has to exist, or no row is made; left empty, it gives the size cell "0.00".
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    growTrackTable(id);
    gTrackName[size_t(id)] = QLatin1String(c.name);
    gTrackPath[size_t(id)] = path;
    gTrackGain[size_t(id)] = QLatin1String(c.gain);
    gTrackBpm[size_t(id)] = QStringLiteral("128");
    gTrackDate[size_t(id)] = QStringLiteral("2007");
    gTrackHiPos[size_t(id)] = QStringLiteral("12");
    gTrackCategories[size_t(id)] = c.categories;
    gTrackArtists[size_t(id)] = c.artists;
    gTrackAlbums[size_t(id)] = c.albums;
    const std::optional<ManagerRow> row =
        makeManagerRow(id, true, gTrackName[size_t(id)], gTrackPath[size_t(id)]);
    ASSERT_TRUE(row) << c.file;
    QStringList expected = c.cells;
    // The temporary path is known only at run time, so it is put into its column here, which moves
    // the later cells one place on.
    expected.insert(kColPath, path);
    EXPECT_EQ(row->cells().join(u'|').toStdString(), expected.join(u'|').toStdString());
  }
  clearLibraryTables();
}

// An existing path is not enough: a folder gives no row either.
TEST(ManagerRow, MissingFileGivesNoRow) {
  QTemporaryDir dir;
  EXPECT_FALSE(makeManagerRow(1, false, QStringLiteral("x"), dir.path() + "/x.mp3"));
  EXPECT_FALSE(makeManagerRow(1, false, QStringLiteral("x"), dir.path()));  // a folder
}

TEST(ReferenceLineEdit, AddsAndRemovesByTheListingRules) {
  const QString cats = QStringLiteral("~ALL CATEGORIES");
  const QString arts = QStringLiteral("~ALL ARTISTS");
  QString nine = cats;
  for (int i = 1; i <= 9; ++i) nine += QStringLiteral(",N%1").arg(i);
  // A categories line holds at most ten names: the tenth still goes in, and `full` is set only
  // when the eleventh is refused. Names compare without regard to case or a leading blank. An
  // artists line keeps its last name, while a categories line may shrink to its bare head. Adding
  // to a null line starts it with the head.
  const struct {
    QString line;
    QString head;
    ReferenceEditMode mode;
    QString name;
    QString after;
    bool changed;
    bool full;
  } cases[] = {
      {nine, cats, ReferenceEditMode::Add, "Tenth", nine + ",Tenth", true, false},
      {nine + ",Tenth", cats, ReferenceEditMode::Add, "Eleventh", nine + ",Tenth", false, true},
      {cats + ",Rock", cats, ReferenceEditMode::Add, "ROCK", cats + ",Rock", false, false},
      {arts + ",Abba", arts, ReferenceEditMode::Remove, "Abba", arts + ",Abba", false, false},
      {arts + ",Abba,Queen", arts, ReferenceEditMode::Remove, "abba", arts + ",Queen", true, false},
      {cats + ",Rock", cats, ReferenceEditMode::Remove, "Rock", cats, true, false},
      {cats + ", Rock,Pop", cats, ReferenceEditMode::Remove, "Rock", cats + ",Pop", true, false},
      {cats + ",Rock", cats, ReferenceEditMode::Remove, "Pop", cats + ",Rock", false, false},
      {QString(), arts, ReferenceEditMode::Add, "Abba", arts + ",Abba", true, false},
  };
  for (const auto& c : cases) {
    const ReferenceLineEdit edit =
        editReferenceLine(c.line, c.head, c.head == arts, c.mode, c.name);
    EXPECT_EQ(edit.line, c.after) << c.line.toStdString() << " / " << c.name.toStdString();
    EXPECT_EQ(edit.changed, c.changed) << c.line.toStdString() << " / " << c.name.toStdString();
    EXPECT_EQ(edit.full, c.full) << c.line.toStdString();
  }
  EXPECT_EQ(referenceHead(QStringLiteral("artists")), arts);
  // The names follow the head in the given order; the empty entry between the two commas is
  // dropped.
  EXPECT_EQ(orderedReferenceLine(arts + ",A,,B", arts, {"B", "A"}), arts + ",B,A");
  EXPECT_EQ(orderedReferenceLine(QString(), arts, {"B"}), arts + ",B");
}

TEST(TapTempo, TempoIsSixtyOverTheMeanIntervalRounded) {
  TapTempo taps;
  // Five taps make four intervals of 0.5 s, and 60 / 0.5 = 120. Five is also the fewest that give
  // a result.
  for (double t = 10.0; t <= 12.0001; t += 0.5) taps.tap(t);
  auto r = taps.result();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bpm, 120);
  EXPECT_DOUBLE_EQ(r->period, 0.5);
  EXPECT_DOUBLE_EQ(r->firstBeat, 10.0);

  taps.start();
  for (int i = 0; i < 4; ++i) taps.tap(1.0 + i * 0.5);
  EXPECT_FALSE(taps.result()) << "four taps are too few";

  taps.start();
  for (int i = 0; i < 60; ++i) taps.tap(i * 0.6);  // 100 BPM; the 60th tap is not recorded
  EXPECT_EQ(taps.count(), TapTempo::kMaxTaps);
  // `tapAt` counts from 1, so the last recorded tap is the one made at i = 58. This also shows
  // that `start` dropped the four earlier taps.
  EXPECT_DOUBLE_EQ(taps.tapAt(TapTempo::kMaxTaps), 58 * 0.6);
  ASSERT_TRUE(taps.result());
  EXPECT_EQ(taps.result()->bpm, 100);

  taps.start();
  // Six taps are enough by number, but their mean interval is 0, which gives no tempo.
  for (int i = 0; i < 6; ++i) taps.tap(5.0);  // the player stood still
  EXPECT_FALSE(taps.result());
  taps.start();
  // From first to last tap the position falls from 3.0 to 2.0, so the mean interval would be
  // negative.
  for (double t : {3.0, 3.5, 4.0, 1.0, 1.5, 2.0}) taps.tap(t);  // moved back while counting
  EXPECT_FALSE(taps.result());
}

// The beats lie at 10.0 + n * 0.5. A tick lights when the position has reached the next beat, then
// moves that beat on past the position.
TEST(BeatFlash, LightsOncePerBeatCatchesUpAndRealigns) {
  BeatFlash flash;
  flash.start(10.0, 0.5);
  EXPECT_FALSE(flash.tick(9.9));
  EXPECT_TRUE(flash.tick(10.05));
  EXPECT_FALSE(flash.tick(10.1)) << "one tick per beat";
  EXPECT_DOUBLE_EQ(flash.nextBeat(), 10.5);
  // A jump far ahead catches up in one step to the grid after the position.
  EXPECT_TRUE(flash.tick(1000.2));
  // The many beats jumped over give a single flash; the next grid point after 1000.2 is 1000.5.
  EXPECT_DOUBLE_EQ(flash.nextBeat(), 1000.5);
  // Moved back: the flash follows the grid from there.
  EXPECT_FALSE(flash.tick(20.2));
  // Without realigning, the flash would stay dark until the position came back to 1000.5.
  EXPECT_DOUBLE_EQ(flash.nextBeat(), 20.5);
  // A position exactly on the beat counts as reached.
  EXPECT_TRUE(flash.tick(20.5));
  flash.stop();
  EXPECT_FALSE(flash.tick(21.0));
  flash.start(0, 0);
  EXPECT_FALSE(flash.on()) << "no period, no flash";
}

}  // namespace
}  // namespace tarvo
