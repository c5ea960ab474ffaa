#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "PlaylistFixture.h"
#include "app/ToolForms.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/VbColor.h"
#include "playlists/PlaySave.h"
#include "playlists/PlaylistGenerator.h"
#include "playlists/frmcreatePlist.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using G = PlaylistGenerator;

class PlaylistGeneratorTest : public test::PlaylistFixture {
 protected:
  void SetUp() override {
    PlaylistFixture::SetUp();
    savedCategories = gCategoryNames;
    gCategoryNames = {QString(), "Rock", "~Hidden", "disco", "House", "Ambient"};
  }
  void TearDown() override {
    if (isLoaded<frmcreatePlist>()) unload(form<frmcreatePlist>());
    if (isLoaded<PlaySave>()) unload(form<PlaySave>());
    flushDeferredDeletes();
    gCategoryNames = savedCategories;
    PlaylistFixture::TearDown();
  }

  // The generator as it stands after its first activation.
  frmcreatePlist& open() {
    frmcreatePlist& f = form<frmcreatePlist>();
    DoEvents();
    f.Form_Activate();
    return f;
  }
  static void select(ListBox* list, const QString& name) {
    for (int i = 0; i < list->ListCount(); ++i) {
      if (list->List(i) == name) list->setListIndex(i);
    }
  }
  static QStringList items(const ListBox* list) {
    QStringList out;
    for (int i = 0; i < list->ListCount(); ++i) out << list->List(i);
    return out;
  }
  // Chooses the genres in order with ">".
  static void choose(frmcreatePlist& f, const QStringList& genres) {
    for (const QString& g : genres) {
      select(f.List1[0], g);
      f.Command1_Click(0);
    }
  }
  // The generated list, one "Track|BPM|Time|GenreId" text per row.
  static QStringList rows(frmcreatePlist& f) {
    QStringList out;
    ListItemCollection list = f.ListView1->ListItems();
    for (int i = 1; i <= list.Count(); ++i) {
      ListItem* r = list.Item(i);
      out << QStringList{r->Text(), r->SubItems(1), r->SubItems(2), r->SubItems(3)}.join('|');
    }
    return out;
  }
  // Tracks 1..n, each with the categories line given for its id (others carry "Other").
  void library(int n, const std::map<int, QString>& genres) {
    for (int id = 1; id <= n; ++id) {
      const auto it = genres.find(id);
      addTrack(QString("T%1").arg(id), 100,
               "~ALL CATEGORIES," + (it == genres.end() ? QString("Other") : it->second));
    }
  }

  test::ScriptedDialogs dialogs;
  std::vector<QString> savedCategories;
};

TEST_F(PlaylistGeneratorTest, ListsEachGenreUnderItsHeadingInAlternatingOrder) {
  library(12, {{3, "Rock"},
               {7, "ROCK"},
               {12, "Disco,rock"},
               {5, "House"},
               {9, "Ambient,House"},
               {4, "Rock House"}});
  gTrackBpm[7] = "126";
  frmcreatePlist& f = open();
  choose(f, {"Rock", "disco", "House"});
  f.Slider1->setValue(600);
  f.Command2_Click();
  // "disco" holds only track 12 and is listed backwards (a single track); House forward again.
  // "Rock House" is no Rock track, and track 12 is listed under both of its genres.
  EXPECT_EQ(rows(f), QStringList({"=====Rock|||", "T3|128|100|0", "T7|126|100|0", "T12|128|100|0",
                                  "=====disco|||", "T12|128|100|1", "=====House|||", "T5|128|100|2",
                                  "T9|128|100|2"}));
  EXPECT_EQ(f.Label4->Caption(), "600");
  EXPECT_EQ(f.runningTotal(), 600);
  EXPECT_EQ(f.List1[1]->ListIndex(), 2);  // each genre is selected while it is listed
  EXPECT_TRUE(f.isEnabled());

  // The two genres of the issue: 3, 7, 12 then 9, 5; an empty genre between them keeps only its
  // heading and does not turn the order; a blanked entry is skipped.
  clearTrackTable();
  library(12, {{3, "Rock"}, {7, "Rock"}, {12, "Rock"}, {5, "House"}, {9, "House"}, {6, "House"}});
  blankTrackEntry(6);
  const G::Listing listing = G::generate({"Rock", "Ambient", "House"});
  ASSERT_EQ(listing.sections.size(), 3u);
  std::vector<std::vector<int>> ids;
  for (const G::Section& s : listing.sections) {
    ids.emplace_back();
    for (const G::Entry& e : s.entries) ids.back().push_back(e.id);
  }
  EXPECT_EQ(ids, (std::vector<std::vector<int>>{{3, 7, 12}, {}, {9, 5}}));
  EXPECT_EQ(listing.sections[1].genre, "Ambient");
  EXPECT_EQ(listing.total, 500);
}

TEST_F(PlaylistGeneratorTest, LengthsCountInWholeSecondsAndUnknownLengthsAddNothing) {
  struct Case {
    double duration;
    int64_t counted;
    const char* shown;
  } cases[] = {{100.5, 100, "100"},        {101.5, 102, "101"},    {99.4, 99, "99"},
               {kUnknownDuration, 0, "-"}, {std::nan(""), 0, "-"}, {0, 0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_EQ(G::countedSeconds(c.duration), c.counted);
    EXPECT_EQ(G::timeText(c.duration), c.shown);
  }

  addTrack("A", 100.5, "~ALL CATEGORIES,Rock");
  addTrack("B", 101.5, "~ALL CATEGORIES,Rock");
  addTrack("C", kUnknownDuration, "~ALL CATEGORIES,Rock");
  frmcreatePlist& f = open();
  choose(f, {"Rock"});
  dialogs.answerMsgBox(vbOK, "Total Track Times Located: 202 Seconds");
  f.Command2_Click();
  EXPECT_EQ(rows(f), QStringList({"=====Rock|||", "A|128|100|0", "B|128|101|0", "C|128|-|0"}));
  EXPECT_EQ(f.Label4->Caption(), "202");
}

TEST_F(PlaylistGeneratorTest, ShortfallAgainstTheRequestedDurationIsReported) {
  EXPECT_EQ(G::shortfallMessage(600, 599),
            "TARVO 2007 Was unable to find enough tracks to fulfill the Specified Play List "
            "Duration\r\n\r\nRequired Duration: 600 Seconds ! \r\nTotal Track Times Located: 599 "
            "Seconds\r\n\r\nYou May need to define more bpm values and/or add more genres");
  EXPECT_EQ(G::shortfallMessage(600, 600), "");

  addTrack("A", 300, "~ALL CATEGORIES,Rock");
  addTrack("B", 299, "~ALL CATEGORIES,Rock");
  frmcreatePlist& f = open();
  choose(f, {"Rock"});
  f.Slider1->setValue(600);
  dialogs.answerMsgBox(vbOK, "Required Duration: 600 Seconds ! \r\nTotal Track Times Located: 599");
  f.Command2_Click();
  ASSERT_EQ(dialogs.msgBoxes().size(), 1);
  EXPECT_EQ(dialogs.msgBoxes()[0].buttons, vbOKOnly);
  EXPECT_EQ(f.ListView1->ListItems().Count(), 3);  // the list stays as generated

  gTrackDuration[2] = 300;  // 600 in all: no message (an unexpected box fails the test)
  f.Command2_Click();
  EXPECT_EQ(f.Label4->Caption(), "600");

  // Without a chosen genre nothing happens.
  select(f.List1[1], "Rock");
  f.Command1_Click(1);
  f.Command2_Click();
  EXPECT_EQ(f.ListView1->ListItems().Count(), 3);
}

TEST_F(PlaylistGeneratorTest, BpmSpinnersKeepTheirOrder) {
  struct Step {
    G::Bpm changed;
    int value;
    int high, low, start, end;
  };
  // Each row starts from the values the row before left.
  const Step steps[] = {
      {G::kBpmHigh, 90, 90, 10, 90, 10},      // Start follows High down
      {G::kBpmEnd, 60, 90, 10, 90, 60},       // inside: nothing else moves
      {G::kBpmHigh, 40, 40, 10, 40, 40},      // Start and End follow
      {G::kBpmLow, 120, 120, 120, 120, 120},  // High, Start and End follow Low up
      {G::kBpmHigh, 150, 150, 120, 120, 120},
      {G::kBpmStart, 100, 150, 100, 100, 120},  // Low follows Start down
      {G::kBpmEnd, 180, 180, 100, 100, 180},    // High follows End up
      {G::kBpmLow, 5, 180, 10, 100, 180},       // kept inside 10..200
      {G::kBpmHigh, 250, 200, 10, 100, 180},
  };
  G rules;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.changed << " := " << s.value);
    rules.setBpm(s.changed, s.value);
    EXPECT_EQ(rules.bpm(G::kBpmHigh), s.high);
    EXPECT_EQ(rules.bpm(G::kBpmLow), s.low);
    EXPECT_EQ(rules.bpm(G::kBpmStart), s.start);
    EXPECT_EQ(rules.bpm(G::kBpmEnd), s.end);
  }

  // On the form: a spinner moved by the user moves the others, and every value label follows.
  frmcreatePlist& f = open();
  f.UpDown2[G::kBpmHigh]->setValue(60);
  f.UpDown2[G::kBpmLow]->click(true);
  f.UpDown2[G::kBpmLow]->setValue(80);
  const int expected[] = {80, 80, 80, 80};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.UpDown2[i]->Value(), expected[i]) << i;
    EXPECT_EQ(f.Label6[i]->Caption(), QString::number(expected[i])) << i;
  }
  EXPECT_EQ(f.UpDown2[0]->Min(), 10);
  EXPECT_EQ(f.UpDown2[0]->Max(), 200);
}

TEST_F(PlaylistGeneratorTest, CurveAmplitudeFollowsTheBpmRange) {
  G rules;
  EXPECT_EQ(rules.amplitude(), 20);
  rules.buildCurve(G::cycleCount(0));
  EXPECT_EQ(rules.curve()[0], 0);
  EXPECT_NEAR(rules.curve()[125], 20, 1e-6);
  EXPECT_NEAR(rules.curve()[375], -20, 1e-6);
  // The constant is 6.283185316, not 2 pi: point 250 is not quite 0.
  EXPECT_NEAR(rules.curve()[250], std::sin(2 * 6.283185316 * 0.25) * 20, 1e-12);
  EXPECT_NE(rules.curve()[250], std::sin(2 * 2 * M_PI * 0.25) * 20);

  rules.setBpm(G::kBpmHigh, 125);
  rules.setBpm(G::kBpmLow, 100);
  EXPECT_EQ(rules.amplitude(), 3);
  rules.buildCurve(G::cycleCount(3));
  EXPECT_NEAR(rules.curve()[1000 / 32], std::sin(8 * 6.283185316 * 31 / 1000.0) * 3, 1e-12);
  EXPECT_LE(*std::max_element(rules.curve().begin(), rules.curve().end()), 3);
}

// Rows of the curve area: the red middle line, and the pixels of one colour in a column.
constexpr int kMiddle = 80;  // 1200 twips

bool isColour(const QImage& image, int x, int y, Qt::GlobalColor colour) {
  return image.pixelColor(x, y).rgb() == QColor(colour).rgb();
}
// The rows of the black curve in a column, averaged; NaN when the column has none.
double curveRow(const QImage& image, int x) {
  double sum = 0;
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    if (isColour(image, x, y, Qt::black)) {
      sum += y;
      ++count;
    }
  }
  return count ? sum / count : std::nan("");
}
// The columns where the drawn curve crosses the middle line, between the texts at both ends
// ("Time" stands from column 450 on the top row).
std::vector<int> crossings(const QImage& image) {
  std::vector<int> out;
  int side = 0;
  for (int x = 70; x < 450; ++x) {
    const double row = curveRow(image, x);
    if (std::isnan(row) || std::abs(row - kMiddle) < 3) continue;
    const int now = row < kMiddle ? 1 : -1;
    if (side != 0 && now != side) out.push_back(x);
    side = now;
  }
  return out;
}
// True when the colour lies across the row (within a pixel) at column x.
bool lineNear(const QImage& image, int x, double row, Qt::GlobalColor colour) {
  for (int y = int(std::floor(row)) - 1; y <= int(std::ceil(row)) + 1; ++y) {
    if (y >= 0 && y < image.height() && isColour(image, x, y, colour)) return true;
  }
  return false;
}

TEST_F(PlaylistGeneratorTest, CurveIsDrawnWithItsCyclesAndItsLines) {
  frmcreatePlist& f = open();
  EXPECT_EQ(f.Picture1->height(), 160);  // 2400 twips
  const QImage empty = f.Picture1->image();
  EXPECT_FALSE(isColour(empty, 540, kMiddle, Qt::red));  // nothing until an option is clicked

  struct Case {
    int option;
    std::vector<int> crossAt;  // expected middle crossings (columns 70 to 449)
  } cases[] = {{0, {250}}, {1, {125, 250, 375}}, {3, {125, 187, 250, 312, 375, 437}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    if (c.option == 0)
      f.Option1_Click(0);  // "1" is chosen already; its click redraws
    else
      f.Option1[c.option]->setValue(true);
    const QImage image = f.Picture1->image();
    const std::vector<int> found = crossings(image);
    ASSERT_EQ(found.size(), c.crossAt.size());
    for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], c.crossAt[i], 4);
    EXPECT_TRUE(isColour(image, 540, kMiddle, Qt::red));
  }

  // Option "1": the peak at point 125 touches the cyan top line 950 twips above the middle, the
  // trough at 375 the yellow bottom line as far below; at column 60 the curve stands where the
  // sine puts it.
  f.Option1[0]->setValue(true);
  const QImage image = f.Picture1->grab().toImage();  // what the screen shows
  const double reach = 950.0 / 15;
  EXPECT_TRUE(lineNear(image, 540, kMiddle - reach, Qt::cyan));
  EXPECT_TRUE(lineNear(image, 540, kMiddle + reach, Qt::yellow));
  EXPECT_TRUE(isColour(image, 540, kMiddle, Qt::red));
  EXPECT_NEAR(curveRow(image, 60), kMiddle - std::sin(2 * 6.283185316 * 0.06) * reach, 1.5);
  // The curve ends at point 462: column 545, right of it and of the "Bpm" text at its end, holds
  // nothing black.
  EXPECT_TRUE(std::isnan(curveRow(image, 545)));
}

TEST_F(PlaylistGeneratorTest, CurveWithoutAMaximumIsAFlatLine) {
  frmcreatePlist& f = open();
  f.DrawBpmCurve();  // no option clicked yet: every point is 0
  const QImage image = f.Picture1->image();
  // The curve's top and bottom are the middle, so the yellow bottom line, drawn last, covers the
  // middle row; no black point lies above or below it.
  for (int x : {100, 250, 400, 540}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(isColour(image, x, kMiddle, Qt::yellow));
    EXPECT_TRUE(std::isnan(curveRow(image, x)));
  }
}

TEST_F(PlaylistGeneratorTest, ArrowsMoveGenresBetweenTheLists) {
  frmcreatePlist& f = open();
  ListBox* genres = f.List1[0];
  ListBox* chosen = f.List1[1];
  EXPECT_EQ(items(genres), QStringList({"Ambient", "disco", "House", "Rock"}));

  f.Command1_Click(0);  // nothing selected: nothing
  EXPECT_EQ(chosen->ListCount(), 0);
  choose(f, {"Rock", "House"});
  select(genres, "disco");
  f.List1_DblClick(0);
  EXPECT_EQ(items(chosen), QStringList({"Rock", "House", "disco"}));
  EXPECT_EQ(items(genres), QStringList({"Ambient"}));
  EXPECT_EQ(genres->ListIndex(), -1);

  // Up and down exchange with the neighbour and keep the genre selected; not past the ends.
  select(chosen, "disco");
  f.Command1_Click(2);
  EXPECT_EQ(items(chosen), QStringList({"Rock", "disco", "House"}));
  EXPECT_EQ(chosen->ListIndex(), 1);
  f.Command1_Click(2);
  f.Command1_Click(2);
  EXPECT_EQ(items(chosen), QStringList({"disco", "Rock", "House"}));
  EXPECT_EQ(chosen->ListIndex(), 0);
  select(chosen, "House");
  f.Command1_Click(3);
  EXPECT_EQ(items(chosen), QStringList({"disco", "Rock", "House"}));
  EXPECT_EQ(f.generator().chosen(), items(chosen));

  // "<" puts the genre back in its sorted place and selects the one above; on the first genre
  // nothing stays selected.
  f.Command1_Click(1);
  EXPECT_EQ(items(genres), QStringList({"Ambient", "House"}));
  EXPECT_EQ(chosen->ListIndex(), 1);
  select(chosen, "disco");
  f.List1_DblClick(1);
  EXPECT_EQ(items(genres), QStringList({"Ambient", "disco", "House"}));
  EXPECT_EQ(items(chosen), QStringList({"Rock"}));
  EXPECT_EQ(chosen->ListIndex(), -1);

  // A genre already chosen in another letter case is not chosen twice.
  G rules;
  rules.resetGenres({QString(), "Rock", "rock"});
  EXPECT_TRUE(rules.choose(0));
  EXPECT_FALSE(rules.choose(0));
  EXPECT_EQ(rules.available(), QStringList({"rock"}));
  EXPECT_EQ(rules.chosen(), QStringList({"Rock"}));
}

TEST_F(PlaylistGeneratorTest, EveryActivationResetsGenresAndSpinners) {
  frmcreatePlist& f = open();
  choose(f, {"Rock"});
  f.UpDown2[G::kBpmHigh]->setValue(150);
  f.UpDown2[G::kBpmEnd]->setValue(120);
  f.Slider1->setValue(1200);
  f.Option1[2]->setValue(true);

  f.Form_Activate();
  EXPECT_EQ(f.List1[1]->ListCount(), 0);
  EXPECT_EQ(items(f.List1[0]), QStringList({"Ambient", "disco", "House", "Rock"}));
  const int expected[] = {200, 10, 100, 10};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.UpDown2[i]->Value(), expected[i]) << i;
  // The duration and the CYCLES choice stay.
  EXPECT_EQ(f.Slider1->Value(), 1200);
  EXPECT_EQ(f.Label1->Caption(), "1200");
  EXPECT_TRUE(f.Option1[2]->Value());
}

TEST_F(PlaylistGeneratorTest, PlaylistManagerOpensItAndIsEnabledAgainWhenItCloses) {
  registerToolForm<frmcreatePlist>(kCreatePlistForm);
  gPlaylistManagerMode = -1;
  PlaySave& manager = form<PlaySave>();
  ASSERT_TRUE(manager.genlist->isEnabled());
  EXPECT_NE(manager.genlist->toolTip(), kNotAvailableTip);

  manager.genlist->trigger();
  ASSERT_TRUE(isLoaded<frmcreatePlist>());
  frmcreatePlist& f = form<frmcreatePlist>();
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.Caption(), "Generate Play List");
  EXPECT_FALSE(manager.isEnabled());
  EXPECT_FALSE(manager.Timer1->Enabled());

  f.Command3_Click();
  EXPECT_FALSE(isLoaded<frmcreatePlist>());
  EXPECT_TRUE(manager.isEnabled());
  EXPECT_TRUE(manager.Timer1->Enabled());
}

}  // namespace
}  // namespace tarvo
