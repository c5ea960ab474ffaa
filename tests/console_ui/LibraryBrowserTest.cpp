#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console_ui/LibraryBrowser.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

struct FixtureTrack {
  const char* name;
  const char* categories;
  const char* artists;
  const char* albums;
  double duration;
  const char* date;
};

// A small library: names with "~" in the tables and in the lines, a category no track carries,
// an artist written in two letter cases, a track naming its category twice.
const FixtureTrack kTracks[] = {
    {"abba - dancing queen", "~ALL CATEGORIES,Pop", "~ALL ARTISTS,Abba", "~ALL ALBUMS,Gold", 225,
     "1976-Aug"},
    {"the beatles - help", "~ALL CATEGORIES,Rock,Pop,Rock", "~ALL ARTISTS,The Beatles",
     "~ALL ALBUMS,Help", 3600, "1965-Jul"},
    {"queen - bohemian rhapsody", "~ALL CATEGORIES,~Old,Rock", "~ALL ARTISTS,Queen,~Secret",
     "~ALL ALBUMS,B", 6000, "1975-Oct"},
    {"queen - other", "~ALL CATEGORIES,Rock", "~ALL ARTISTS,queen", "~ALL ALBUMS,b,C", 59.7,
     "1980-Jan"},
    {"abba - sos", "~ALL CATEGORIES", "~ALL ARTISTS,Abba", "~ALL ALBUMS,Gold", 200, "0000-xxx"},
};

void fillLibrary() {
  clearLibraryTables();
  gCategoryNames = {"", "Jazz", "~ALL CATEGORIES", "Pop", "Rock", "~Hidden"};
  gArtistNames = {"", "Abba", "~ALL ARTISTS", "Queen", "The Beatles", "~Secret"};
  gAlbumNames = {"", "B", "C", "Gold", "~ALL ALBUMS", "Help"};
  int id = 0;
  for (const FixtureTrack& t : kTracks) {
    growTrackTable(++id);
    gTrackName[id] = QString::fromUtf8(t.name);
    gTrackPath[id] = QStringLiteral("/music/%1.mp3").arg(t.name);
    gTrackCategories[id] = QString::fromUtf8(t.categories);
    gTrackArtists[id] = QString::fromUtf8(t.artists);
    gTrackAlbums[id] = QString::fromUtf8(t.albums);
    gTrackDate[id] = QString::fromUtf8(t.date);
    gTrackBpm[id] = QString::number(100 + id);
    gTrackHiPos[id] = QString::number(id);
    gTrackDuration[id] = t.duration;
  }
}

QStringList items(const ListBox* l) {
  QStringList out;
  for (int i = 0; i < l->ListCount(); ++i) out << l->List(i);
  return out;
}

// The track ids of the track list's rows, top to bottom.
QStringList rowIds(ListView* v) {
  QStringList out;
  for (int i = 1; i <= v->ListItems().Count(); ++i) out << v->ListItems().Item(i)->SubItems(5);
  return out;
}

QStringList column(ListView* v, int sub) {
  QStringList out;
  for (int i = 1; i <= v->ListItems().Count(); ++i) {
    ListItem* row = v->ListItems().Item(i);
    out << (sub == 0 ? row->Text() : row->SubItems(sub));
  }
  return out;
}

class LibraryBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryBrowser::setYieldIntervalMs(0);
    fillLibrary();
    host = std::make_unique<QWidget>();
    host->resize(800, 600);
    b = new LibraryBrowser(host.get());
    b->setFadeDisplayMode = [this](bool on) { fadeModes.push_back(on); };
    b->runSliderChangeHandlers = [this] { ++sliderRuns; };
    b->closeTrackPopup = [this] { ++popupCloses; };
    gRefillCategoryList = true;
    b->SetDir();
  }
  void TearDown() override {
    host.reset();
    clearLibraryTables();
    LibraryBrowser::setYieldIntervalMs(10);
  }

  // Selects the item with this text and runs the list's mouse-down handler, as a press does.
  void click(BrowserList* l, const QString& text) {
    const int index = items(l).indexOf(text);
    ASSERT_GE(index, 0) << text.toStdString();
    l->setListIndex(index);
    l->onMouseDown(vbLeftButton, 0, 0, 0);
  }

  test::ScriptedDialogs dialogs;
  std::unique_ptr<QWidget> host;
  LibraryBrowser* b = nullptr;
  std::vector<bool> fadeModes;
  int sliderRuns = 0;
  int popupCloses = 0;
};

TEST_F(LibraryBrowserTest, SetDirBuildsTheCategoryListOnceAfterALoad) {
  EXPECT_EQ(items(b->Lstcatname), QStringList({"JAZZ", "POP", "ROCK"}));
  EXPECT_FALSE(gRefillCategoryList);
  EXPECT_EQ(sliderRuns, 1);
  EXPECT_TRUE(b->Lstartname->ListCount() == 0 && b->Lstalbname->ListCount() == 0);

  // Without a pending refill the lists keep their contents; the filtered flags are cleared.
  click(b->Lstcatname, "ROCK");
  ASSERT_TRUE(b->artistsFiltered());
  b->SetDir();
  EXPECT_FALSE(b->artistsFiltered());
  EXPECT_EQ(b->Lbn1[1]->Caption(), "ROCK");
  EXPECT_EQ(b->ListView1->ListItems().Count(), 3);
  EXPECT_EQ(sliderRuns, 2);

  // A refill after a load empties everything, the track list's count label aside.
  gRefillCategoryList = true;
  b->SetDir();
  EXPECT_EQ(b->ListView1->ListItems().Count(), 0);
  EXPECT_EQ(b->Label7->Caption(), "3");
  EXPECT_EQ(b->Lstartname->ListCount(), 0);
  EXPECT_EQ(b->Lstcatname->selectedIndex(), -1);
  EXPECT_EQ(b->Lstcatname->Tag(), "");
  EXPECT_EQ(b->Lbn1[1]->Caption(), "");
}

TEST_F(LibraryBrowserTest, UnusedCategoryEmptiesTheLists) {
  click(b->Lstcatname, "JAZZ");
  EXPECT_EQ(b->Lstartname->ListCount(), 0);
  EXPECT_EQ(b->Lstalbname->ListCount(), 0);
  EXPECT_EQ(b->ListView1->ListItems().Count(), 0);
  EXPECT_EQ(b->Label7->Caption(), "0");
  EXPECT_EQ(b->Lstartname->ForeColor(), kFilteredColor);
  EXPECT_FALSE(b->artistsFiltered());
  EXPECT_EQ(b->Lbn1[1]->Caption(), "JAZZ");
  EXPECT_EQ(b->Lstcatname->Tag(), "0");
  EXPECT_FALSE(b->Picture2->Visible());
  EXPECT_GE(popupCloses, 1);
}

TEST_F(LibraryBrowserTest, CategoryListsItsArtistsAndTracks) {
  click(b->Lstcatname, "ROCK");
  // "Queen" and "queen" are one artist; "~Secret" is never shown.
  EXPECT_EQ(items(b->Lstartname), QStringList({"QUEEN", "THE BEATLES"}));
  // The track naming Rock twice is listed once; "~Old" before Rock does not hide the match.
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"2", "3", "4"}));
  EXPECT_EQ(b->Label7->Caption(), "3");
  EXPECT_TRUE(b->artistsFiltered());
  EXPECT_FALSE(b->albumsFiltered());
  EXPECT_EQ(b->Lstartname->ForeColor(), kFilteredColor);
  EXPECT_EQ(b->Label13->Caption(), "ROCK /  / ");
  // The busy state was entered and left, and the console's fade display mode with it.
  ASSERT_FALSE(fadeModes.empty());
  EXPECT_FALSE(fadeModes.front());
  EXPECT_TRUE(fadeModes.back());
  EXPECT_TRUE(b->Command20->isEnabled() && b->Command31->isEnabled());
  EXPECT_TRUE(b->stopListing());  // leaving the busy state sets it
}

TEST_F(LibraryBrowserTest, SecondClickClearsTheChoice) {
  click(b->Lstcatname, "ROCK");
  click(b->Lstartname, "QUEEN");
  ASSERT_EQ(rowIds(b->ListView1), QStringList({"3", "4"}));

  // Clearing the category refills from the artist that remains: all of Queen's tracks.
  click(b->Lstcatname, "ROCK");
  EXPECT_EQ(b->Lstcatname->selectedIndex(), -1);
  EXPECT_EQ(b->Lbn1[1]->Caption(), "");
  EXPECT_EQ(b->Lstcatname->Tag(), "");
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"3", "4"}));

  // Clearing the last choice leaves the track list as it was.
  click(b->Lstartname, "QUEEN");
  EXPECT_EQ(b->Lbn2[1]->Caption(), "");
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"3", "4"}));
}

TEST_F(LibraryBrowserTest, ArtistListsAllItsAlbumsButOnlyTracksOfTheCategory) {
  fillLibrary();
  gTrackCategories[4] = "~ALL CATEGORIES,Pop";  // Queen's second track leaves Rock
  click(b->Lstcatname, "ROCK");
  click(b->Lstartname, "QUEEN");
  // B from the first track; B again and C from the second: each album tested on its own.
  EXPECT_EQ(items(b->Lstalbname), QStringList({"B", "C"}));
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"3"}));
  EXPECT_TRUE(b->albumsFiltered());
  EXPECT_EQ(b->Lstalbname->ForeColor(), kFilteredColor);
  EXPECT_EQ(b->Label13->Caption(), "ROCK / QUEEN / ");

  click(b->Lstalbname, "C");
  EXPECT_EQ(rowIds(b->ListView1), QStringList());
  EXPECT_EQ(b->Lbn3[1]->Caption(), "C");

  // With an artist already selected, choosing a category only refills the track list.
  click(b->Lstalbname, "C");  // clear the album
  click(b->Lstcatname, "POP");
  EXPECT_EQ(items(b->Lstartname), QStringList({"QUEEN", "THE BEATLES"}));
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"4"}));
}

TEST_F(LibraryBrowserTest, AllArtistsAndAllAlbums) {
  click(b->Lstcatname, "POP");
  ASSERT_EQ(rowIds(b->ListView1), QStringList({"1", "2"}));

  b->Command20->Click();
  EXPECT_EQ(items(b->Lstartname), QStringList({"ABBA", "QUEEN", "THE BEATLES"}));
  EXPECT_EQ(b->Lstartname->ForeColor(), kAllNamesColor);
  EXPECT_FALSE(b->artistsFiltered());
  EXPECT_EQ(b->Lstcatname->selectedIndex(), -1);
  EXPECT_EQ(b->Lbn1[1]->Caption(), "");
  EXPECT_EQ(b->Lstalbname->ListCount(), 0);
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"1", "2"}));  // unchanged

  // An artist without a category lists all that artist's tracks.
  click(b->Lstartname, "ABBA");
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"1", "5"}));
  EXPECT_EQ(items(b->Lstalbname), QStringList({"GOLD"}));

  // The previously chosen category is chosen again at once (its Tag was cleared).
  click(b->Lstcatname, "POP");
  EXPECT_EQ(b->Lbn1[1]->Caption(), "POP");
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"1"}));  // POP and ABBA

  b->Command25->Click();
  EXPECT_EQ(items(b->Lstalbname), QStringList({"B", "C", "GOLD", "HELP"}));
  EXPECT_EQ(b->Lstalbname->ForeColor(), kAllNamesColor);
  EXPECT_EQ(b->Lstcatname->selectedIndex(), -1);
  EXPECT_EQ(b->Lstartname->selectedIndex(), -1);
  EXPECT_EQ(b->Lstartname->Tag(), "");
  EXPECT_EQ(b->Lbn2[1]->Caption(), "");
  EXPECT_EQ(items(b->Lstartname), QStringList({"ABBA", "QUEEN", "THE BEATLES"}));
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"1"}));
  EXPECT_FALSE(b->albumsFiltered());
}

TEST_F(LibraryBrowserTest, EmptyElementIsListedLikeAnyName) {
  gTrackArtists[1] = "~ALL ARTISTS,,Abba";
  click(b->Lstcatname, "POP");
  EXPECT_EQ(items(b->Lstartname), QStringList({"", "ABBA", "THE BEATLES"}));
}

TEST_F(LibraryBrowserTest, RealMousePressesRunTheHandlers) {
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  b->Lstcatname->setGeometry(0, 0, 200, 200);
  const QRect rock = b->Lstcatname->visualItemRect(b->Lstcatname->item(2));
  QTest::mouseClick(b->Lstcatname->viewport(), Qt::RightButton, {}, rock.center());
  EXPECT_EQ(b->Lbn1[1]->Caption(), "ROCK");
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"2", "3", "4"}));
  QTest::mouseClick(b->Lstcatname->viewport(), Qt::LeftButton, {}, rock.center());
  EXPECT_EQ(b->Lbn1[1]->Caption(), "");
}

TEST_F(LibraryBrowserTest, StopListingEndsTheFillKeepingWhatItFound) {
  // The busy state is entered at the start and again before each row; at the second entry (the
  // first matching track's row) a press of "Stop Listing" is queued for the next yield.
  int entries = 0;
  b->setFadeDisplayMode = [this, &entries](bool on) {
    if (on || ++entries != 2) return;
    QTimer::singleShot(0, b, [this] {
      EXPECT_TRUE(b->Picture2->Visible());
      EXPECT_FALSE(b->Command20->isEnabled());
      EXPECT_EQ(b->Label26[0]->Caption(), "ROCK");
      b->Command33->Click();
    });
  };
  click(b->Lstcatname, "ROCK");
  EXPECT_EQ(items(b->Lstartname), QStringList({"THE BEATLES"}));
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"2"}));
  EXPECT_FALSE(b->Picture2->Visible());
  EXPECT_TRUE(b->Command20->isEnabled());
  EXPECT_TRUE(b->stopListing());
}

TEST_F(LibraryBrowserTest, ClickDuringAFillStopsItAndTheNewFillRemains) {
  bool nested = false;
  QTimer::singleShot(0, b, [this, &nested] {
    nested = true;
    click(b->Lstcatname, "POP");
  });
  click(b->Lstcatname, "ROCK");
  ASSERT_TRUE(nested);
  EXPECT_EQ(b->Lbn1[1]->Caption(), "POP");
  EXPECT_EQ(items(b->Lstartname), QStringList({"ABBA", "THE BEATLES"}));
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"1", "2"}));
  EXPECT_FALSE(b->Picture2->Visible());
}

TEST_F(LibraryBrowserTest, FilteredMarksBlinkOnlyWhileTheirFlagIsSet) {
  b->TickFilteredMarks();
  EXPECT_FALSE(b->Lbn2[2]->Visible());
  click(b->Lstcatname, "ROCK");
  b->TickFilteredMarks();
  EXPECT_TRUE(b->Lbn2[2]->Visible());
  EXPECT_FALSE(b->Lbn3[2]->Visible());
  b->TickFilteredMarks();
  EXPECT_FALSE(b->Lbn2[2]->Visible());
  b->TickFilteredMarks();
  b->SetDir();  // every activation stops the blinking
  b->TickFilteredMarks();
  EXPECT_FALSE(b->Lbn2[2]->Visible());
}

// ---- scrolling ----

class BrowserScrollTest : public LibraryBrowserTest {
 protected:
  void SetUp() override {
    LibraryBrowserTest::SetUp();
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    for (BrowserList* l : {b->Lstcatname, b->Lstartname, b->Lstalbname}) {
      l->setGeometry(0, 0, 150, 120);
      l->Clear();
    }
  }
};

TEST_F(BrowserScrollTest, LetterPickerScrollsToTheLetterOrAnEarlierOne) {
  for (char letter : {'A', 'B', 'D'})
    for (int k = 0; k < 20; ++k)
      b->Lstartname->AddItem(
          QStringLiteral("%1%2").arg(QLatin1Char(letter)).arg(k, 2, 10, QLatin1Char('0')));
  b->Lstartname->setListIndex(5);
  const auto pick = [this](const QString& letter) {
    b->Combo1[1]->setListIndex(b->Combo1[1]->findText(letter));
  };
  pick("B");
  EXPECT_EQ(b->Lstartname->TopIndex(), 20);
  EXPECT_EQ(b->Lstartname->selectedIndex(), 5);  // the selection stays
  pick("C");                                     // no "C" names: the first "B" name
  EXPECT_EQ(b->Lstartname->TopIndex(), 20);
  pick("D");
  EXPECT_EQ(b->Lstartname->TopIndex(), 40);
  pick("Z");  // falls back to "D"
  EXPECT_EQ(b->Lstartname->TopIndex(), 40);
  pick("0");  // nothing at or below "0": no scrolling
  EXPECT_EQ(b->Lstartname->TopIndex(), 40);
  pick("A");
  EXPECT_EQ(b->Lstartname->TopIndex(), 0);

  // Digits fall back through the punctuation between "0" and "A" down to "0".
  b->Lstcatname->AddItem("#1");
  for (int k = 0; k < 30; ++k)
    b->Lstcatname->AddItem(QStringLiteral("0%1").arg(k, 2, 10, QChar('0')));
  for (int k = 0; k < 30; ++k)
    b->Lstcatname->AddItem(QStringLiteral("5%1").arg(k, 2, 10, QChar('0')));
  b->Lstcatname->setTopIndex(b->Lstcatname->ListCount() - 1);
  b->Combo1[0]->setListIndex(b->Combo1[0]->findText("4"));
  EXPECT_EQ(b->Lstcatname->List(b->Lstcatname->TopIndex()), "000");
  b->Combo1[0]->setListIndex(b->Combo1[0]->findText("9"));
  EXPECT_EQ(b->Lstcatname->List(b->Lstcatname->TopIndex()), "500");
}

TEST_F(BrowserScrollTest, CenterSelectionsPutsTheSelectionNearTheMiddle) {
  for (int k = 0; k < 100; ++k) {
    b->Lstcatname->AddItem(QStringLiteral("C%1").arg(k, 3, 10, QLatin1Char('0')));
    b->Lstartname->AddItem(QStringLiteral("A%1").arg(k, 3, 10, QLatin1Char('0')));
  }
  b->Lstcatname->setListIndex(50);
  b->Lstartname->setListIndex(1);  // in the first half of the visible rows: not scrolled
  b->Lstartname->setTopIndex(0);
  b->CenterSelections();
  const int rows = b->visibleRows();
  ASSERT_GT(rows, 2);
  EXPECT_LT(rows, 20);
  const int top = b->Lstcatname->TopIndex();
  EXPECT_NEAR(top, 50 - rows / 2.0, 0.5);
  EXPECT_GT(50, top);
  EXPECT_LT(50, top + rows);  // the selection is visible
  EXPECT_EQ(b->Lstartname->TopIndex(), 0);
}

// ---- the track list ----

TEST_F(LibraryBrowserTest, TrackListColumns) {
  ListView* v = b->ListView1;
  // The design widths, in a list with room for them, the track names taking the rest (a narrower
  // list narrows its columns so that every heading stays in view: the layout test looks at that).
  host->show();
  v->setGeometry(0, 0, 720, 300);
  DoEvents();
  ASSERT_EQ(v->ColumnHeaders().Count(), 8);
  const QStringList headers = {"Track", "Date", "Hi", "Bpm", "path", "Mref", "Main Genre", "Time"};
  const int widths[] = {1765, 1588, 795, 883, 0, 0, 2293, 1235};
  const int aligns[] = {lvwColumnLeft, lvwColumnCenter, lvwColumnCenter, lvwColumnCenter,
                        lvwColumnLeft, lvwColumnLeft,   lvwColumnLeft,   lvwColumnCenter};
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(v->ColumnHeaders()(c).Text(), headers[c - 1]);
    if (c == 1) {
      EXPECT_GE(v->ColumnHeaders()(c).Width(), widths[0] - 15);
    } else {
      EXPECT_NEAR(v->ColumnHeaders()(c).Width(), widths[c - 1], 15) << c;
    }
    EXPECT_EQ(v->ColumnHeaders()(c).Alignment(), aligns[c - 1]) << c;
  }

  for (int id = 1; id <= 5; ++id) b->ListTrack(id);
  b->ListTrack(3);  // already listed
  EXPECT_EQ(b->Label7->Caption(), "5");
  EXPECT_EQ(rowIds(v), QStringList({"1", "2", "3", "4", "5"}));
  EXPECT_EQ(column(v, 0),
            QStringList({"Abba - Dancing Queen", "The Beatles - Help", "Queen - Bohemian Rhapsody",
                         "Queen - Other", "Abba - Sos"}));
  EXPECT_EQ(column(v, 1),
            QStringList({"1976-Aug", "1965-Jul", "1975-Oct", "1980-Jan", "0000-xxx"}));
  EXPECT_EQ(column(v, 2), QStringList({"1", "2", "3", "4", "5"}));
  EXPECT_EQ(column(v, 3), QStringList({"101", "102", "103", "104", "105"}));
  EXPECT_EQ(column(v, 4).first(), "/music/abba - dancing queen.mp3");
  // Main genre: the first name after the head not beginning with "~", in the line's case.
  EXPECT_EQ(column(v, 6), QStringList({"Pop", "Rock", "Rock", "Rock", "UnDefined"}));
  EXPECT_EQ(column(v, 7), QStringList({"03:45", "60:00", "100:00", "00:59", "03:20"}));
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(v->ListItems().Item(i)->Selected());
}

TEST(TrackTimeText, WholeSecondsAsMinutesAndSeconds) {
  const std::pair<double, const char*> cases[] = {
      {0, "00:00"},
      {225, "03:45"},
      {225.9, "03:45"},
      {3600, "60:00"},
      {6000, "100:00"},
      {-3, "00:00"},
      {std::nan(""), "00:00"},
      // A length no track has is shown without undefined behaviour or a negative text.
      {1e300, "153722867280912930:07"},
      {-1e300, "00:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(TrackTimeText(seconds), text) << seconds;
}

TEST_F(LibraryBrowserTest, MainGenreOfOnlyHiddenNamesIsUndefined) {
  gTrackCategories[1] = "~ALL CATEGORIES,~A,~B";
  b->ListTrack(1);
  EXPECT_EQ(b->ListView1->ListItems().Item(1)->SubItems(6), "UnDefined");
}

TEST_F(LibraryBrowserTest, SelectAllTogglesAndSurvivesARefill) {
  b->Command30->Click();  // empty list: nothing
  EXPECT_EQ(b->Command30->Caption(), "Select All");

  click(b->Lstcatname, "ROCK");
  b->Command30->Click();
  EXPECT_EQ(b->Command30->Caption(), "Clear All");
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(b->ListView1->ListItems().Item(i)->Selected());

  click(b->Lstcatname, "POP");  // a new choice refills the list
  EXPECT_EQ(b->Command30->Caption(), "Clear All");
  for (int i = 1; i <= 2; ++i) EXPECT_FALSE(b->ListView1->ListItems().Item(i)->Selected());
  b->Command30->Click();
  EXPECT_EQ(b->Command30->Caption(), "Select All");
  EXPECT_FALSE(b->ListView1->ListItems().Item(1)->Selected());
}

TEST_F(LibraryBrowserTest, HeaderClickSortsAndNewRowsKeepTheOrder) {
  ListView* v = b->ListView1;
  b->ListTrack(1);
  b->ListTrack(2);
  b->ListTrack(3);
  b->ListView1_ColumnClick(2);  // Date: last to first
  EXPECT_EQ(column(v, 1), QStringList({"1976-Aug", "1975-Oct", "1965-Jul"}));
  b->ListTrack(4);
  EXPECT_EQ(column(v, 1), QStringList({"1980-Jan", "1976-Aug", "1975-Oct", "1965-Jul"}));

  b->ListView1_ColumnClick(8);  // Time: text order, so 100:00 before 60:00
  EXPECT_EQ(column(v, 7), QStringList({"00:59", "03:45", "100:00", "60:00"}));
  b->ListTrack(5);
  EXPECT_EQ(column(v, 7), QStringList({"00:59", "03:20", "03:45", "100:00", "60:00"}));

  b->ListView1_ColumnClick(1);  // Track: first to last
  EXPECT_EQ(column(v, 0).first(), "Abba - Dancing Queen");
  EXPECT_EQ(column(v, 0).last(), "The Beatles - Help");
}

// A fill shows its rows in batches, never row by row, and a sorted list takes a batch where the
// sort puts each row without moving a row twice.
TEST_F(LibraryBrowserTest, FillShowsItsRowsInBatches) {
  LibraryBrowser::setYieldIntervalMs(60000);  // at most one yield, before the first row
  int inserts = 0, removes = 0;
  QAbstractItemModel* model = b->ListView1->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++removes; });
  click(b->Lstcatname, "POP");
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"1", "2"}));
  EXPECT_EQ(b->Label7->Caption(), "2");
  EXPECT_EQ(inserts, 1);

  b->ListView1_ColumnClick(2);  // Date: last to first
  inserts = 0;
  click(b->Lstcatname, "ROCK");
  EXPECT_EQ(rowIds(b->ListView1), QStringList({"4", "3", "2"}));
  EXPECT_EQ(b->Label7->Caption(), "3");
  EXPECT_EQ(inserts, 1);
  EXPECT_EQ(removes, 0);
}

TEST_F(LibraryBrowserTest, AddToQueueCopiesTheSelectedRows) {
  test::TempDir dir;
  for (int id : {1, 2}) {
    gTrackPath[id] = QString::fromStdString(dir.file(std::to_string(id) + ".mp3"));
    QFile f(gTrackPath[id]);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  PlayQueue queue;
  b->playQueue = &queue;
  gQueueSeconds = 0;
  click(b->Lstcatname, "POP");
  b->Command30->Click();
  ASSERT_EQ(b->Command30->Caption(), "Clear All");
  b->Command31->Click();
  ASSERT_EQ(queue.count(), 2);
  EXPECT_EQ(queue.row(1)->Text(), "Abba - Dancing Queen");
  EXPECT_EQ(queue.row(2)->SubItems(qcMref), "2");
  EXPECT_EQ(queue.row(2)->SubItems(qcPath), gTrackPath[2]);
  EXPECT_EQ(gQueueSeconds, 225 + 3600);
  EXPECT_EQ(b->Command30->Caption(), "Select All");
  gQueueSeconds = 0;
}

TEST_F(LibraryBrowserTest, DoubleClickOnATrackAddsItToTheQueue) {
  test::TempDir dir;
  for (int id : {1, 2}) {
    gTrackPath[id] = QString::fromStdString(dir.file(std::to_string(id) + ".mp3"));
    QFile f(gTrackPath[id]);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  PlayQueue queue;
  b->playQueue = &queue;
  click(b->Lstcatname, "POP");
  ASSERT_EQ(b->ListView1->ListItems().Count(), 2);
  ListItem* row = b->ListView1->ListItems().Item(2);
  row->setSelected(true);
  emit b->ListView1->itemDoubleClicked(row, 0);
  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.row(1)->SubItems(qcMref), row->SubItems(5));
  gQueueSeconds = 0;
}

}  // namespace
}  // namespace tarvo
