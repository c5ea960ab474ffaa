// The track search dialog over a generated track table: the criteria, whole-string matching, the
// display order, Add To Queue through the play queue (duplicates, queue time, group playlists),
// the request hand-over, the on-screen keyboard, interrupting and closing during a walk, and a
// table beyond 32,767 tracks.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/RequestSource.h"
#include "console_ui/Dialog.h"
#include "console_ui/TrackSearch.h"
#include "library/TrackHolders.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace tarvo::test {
namespace {

class RequestProbe : public Form {
 public:
  void Form_Unload(int&) override {
    if (RequestSource* source = requestSource()) source->requestFormClosed();
  }
};

struct SearchedTrack {
  const char* name;
  const char* artists;
  const char* albums;
  const char* categories;
  const char* date;
  const char* hiPos;
  const char* bpm;
  double seconds;
};

const SearchedTrack kSearchedTracks[] = {
    {"Artist A - Summer Rain", "Artist A", "Seasons", "Pop", "1985-Jan", "3", "120", 200.9},
    {"Band B - Rain Again", "Band B", "Weather Songs", "Rock,Pop", "1999-Feb", "?", "?", 180},
    {"Crew C - Rainbow", "Crew C", "Colours", "Pop", "2001-Mar", "12", "120.5", 240},
    {"Rain", "", "", "~Hidden", "0000-xxx", "0", "0", -1},
    {"Duo D -Rainy", "Duo D", "Seasons", "Dance", "1985-Apr", "1", "128", 60},
    {"-Rain Man", "", "", "", "2010-May", "0", "0", 100},
    {"Queen - We Will Rock You", "Queen,Freddie", "News Of The World", "Rock", "1977-Oct", "2",
     "81", 122},
};

class TrackSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(QString::fromStdString(dir.file("config")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.file("config")));
    registerToolForm<RequestProbe>("FrmRequest");
    gGroupPlayOn = false;
    gQueueSeconds = 0;
    gRequestFromConsole = true;
    clearLibraryTables();
    int id = 0;
    for (const SearchedTrack& t : kSearchedTracks) {
      growTrackTable(++id);
      gTrackName[id] = t.name;
      gTrackPath[id] = QStringLiteral("/music/%1.mp3").arg(t.name);
      gTrackArtists[id] = QStringLiteral("~ALL ARTISTS,") + t.artists;
      gTrackAlbums[id] = QStringLiteral("~ALL ALBUMS,") + t.albums;
      gTrackCategories[id] = QStringLiteral("~ALL CATEGORIES,") + t.categories;
      gTrackDate[id] = t.date;
      gTrackHiPos[id] = t.hiPos;
      gTrackBpm[id] = t.bpm;
      gTrackDuration[id] = t.seconds;
    }
    Dialog::setYieldIntervalMs(10);
    dlg = &form<Dialog>();
    dlg->playQueue = &queue;
  }
  void TearDown() override {
    Dialog::setRowProbe(nullptr);
    if (isLoaded<RequestProbe>()) unload(form<RequestProbe>());
    if (isLoaded<Dialog>()) unload(form<Dialog>());
    flushDeferredDeletes();
    setRequestSource(nullptr);
    clearLibraryTables();
  }

  // Runs a search as the DJ sets it up and returns the ids found, ascending.
  std::vector<int> search(const QString& text, int kind = 1, bool whole = false,
                          const QString& year = "", const QString& hi = "",
                          const QString& bpm = "") {
    dlg->Text1->setText(text);
    dlg->Text4->setText(year);
    dlg->Text2->setText(hi);
    dlg->Text3->setText(bpm);
    OptionButton* kinds[] = {dlg->Option1, dlg->Option2, dlg->Option3, dlg->Option6};
    kinds[kind - 1]->setValue(true);
    (whole ? dlg->Option5 : dlg->Option4)->setValue(true);
    dlg->OKButton_Click();
    return ids();
  }
  std::vector<int> ids() const {
    std::vector<int> out;
    auto rows = dlg->ListView1->ListItems();
    for (int i = 1; i <= rows.Count(); ++i) out.push_back(*Dialog::trackIdOf(rows.Item(i)));
    std::sort(out.begin(), out.end());
    return out;
  }
  QStringList texts() const {
    QStringList out;
    auto rows = dlg->ListView1->ListItems();
    for (int i = 1; i <= rows.Count(); ++i) out << rows.Item(i)->Text();
    return out;
  }
  ListItem* rowOf(int id) const {
    auto rows = dlg->ListView1->ListItems();
    for (int i = 1; i <= rows.Count(); ++i)
      if (Dialog::trackIdOf(rows.Item(i)) == id) return rows.Item(i);
    return nullptr;
  }

  TempDir dir;
  ScriptedDialogs dialogs;
  PlayQueue queue;
  Dialog* dlg = nullptr;
};

TEST_F(TrackSearchTest, CriteriaFindTheirTracks) {
  struct Case {
    const char* what;
    QString text;
    int kind;
    bool whole;
    QString year, hi, bpm;
    std::vector<int> found;
  };
  const Case cases[] = {
      {"title part only", "rain", 1, false, "", "", "", {1, 2, 3, 4}},
      {"whole word", "rain", 1, true, "", "", "", {1, 2, 4}},  // Summer Rain, Rain Again, Rain
      {"no blank after the hyphen skips a letter", "ainy", 1, false, "", "", "", {5}},
      {"a name beginning with a hyphen", "ain man", 1, false, "", "", "", {6}},
      {"artist line after its head", "fred", 2, false, "", "", "", {7}},
      {"album line", "seasons", 3, false, "", "", "", {1, 5}},
      {"genre line", "pop", 4, false, "", "", "", {1, 2, 3}},
      {"the head is not searched", "all", 4, false, "", "", "", {}},
      {"year", "", 1, false, "1985", "", "", {1, 5}},
      {"a two-digit year finds nothing", "", 1, false, "85", "", "", {}},
      {"a year that is no number is 0", "", 1, false, "abc", "", "", {4}},
      {"BPM compared whole", "", 1, false, "", "", "120", {1}},
      {"no value", "", 1, false, "", "", "?", {2}},
      {"chart position", "", 1, false, "", "12", "", {3}},
      {"all given must hold", "rain", 1, false, "1985", "3", "120", {1}},
      {"the text is not trimmed", "rain ", 1, false, "", "", "", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(search(c.text, c.kind, c.whole, c.year, c.hi, c.bpm), c.found);
    EXPECT_EQ(dlg->Label3->Caption(), "Done");
    EXPECT_TRUE(dlg->Label2->Caption().startsWith(
        QStringLiteral("Search Results = %1 in ").arg(c.found.size())));
    EXPECT_TRUE(dlg->Label2->Caption().endsWith(" Seconds"));
    EXPECT_EQ(dlg->OKButton->Caption(), "SEARCH");
  }
}

TEST_F(TrackSearchTest, RowsShowTheTrackTableLines) {
  search("rock");
  ASSERT_EQ(ids(), std::vector<int>{7});
  ListItem* row = rowOf(7);
  QStringList columns;
  for (int c = 1; c <= 8; ++c) columns << row->SubItems(c);
  EXPECT_EQ(row->Text(), "Queen - We Will Rock You");
  EXPECT_EQ(columns, (QStringList{"Queen,Freddie", "News Of The World", "Rock", "1977-Oct", "2",
                                  "81", "/music/Queen - We Will Rock You.mp3", "7"}));
}

TEST_F(TrackSearchTest, AllBoxesEmptyOnlyClearsTheListAndFocusesTheText) {
  search("rain");
  ASSERT_FALSE(ids().empty());
  search("");
  EXPECT_TRUE(ids().empty());
  EXPECT_EQ(dlg->Label3->Caption(), "Done");  // untouched by the empty search
}

TEST_F(TrackSearchTest, DisplayOrderTurnsAndSortsTheRowsAndTurnsBack) {
  search("rain");
  dlg->Check1->setValue(vbChecked);
  EXPECT_EQ(texts(), (QStringList{"Rain", "Rain Again - Band B", "Rainbow - Crew C",
                                  "Summer Rain - Artist A"}));
  dlg->Check1->setValue(vbUnchecked);
  EXPECT_EQ(texts(), (QStringList{"Artist A - Summer Rain", "Band B - Rain Again",
                                  "Crew C - Rainbow", "Rain"}));
  // A new walk in that order, and a name beginning with "-" as it is.
  dlg->Check1->setValue(vbChecked);
  search("man");
  EXPECT_EQ(texts(), QStringList{"-Rain Man"});
  EXPECT_EQ(TitleFirst("-Rain Man"), "-Rain Man");
  EXPECT_EQ(TitleFirst("a-bc"), "c - ");
}

TEST_F(TrackSearchTest, AddToQueueSkipsTracksAlreadyQueuedAndAddsTheirTime) {
  search("rain");
  dlg->Check1->setValue(vbChecked);
  rowOf(1)->setSelected(true);
  rowOf(4)->setSelected(true);  // unmeasured: no queue time
  dlg->CmdAdd_Click();
  ASSERT_EQ(queue.count(), 2);
  EXPECT_EQ(gQueueSeconds, 200);  // whole seconds of 200.9
  // Rows in list order, in proper case as shown, with the track table's columns.
  EXPECT_EQ(queue.entry(1).trackId, 4);
  EXPECT_EQ(queue.entry(2).text, "Summer Rain - Artist A");
  EXPECT_EQ(queue.entry(2).comment, "Play Me");
  EXPECT_EQ(queue.entry(2).date, "1985-Jan");
  EXPECT_EQ(queue.entry(2).path, "/music/Artist A - Summer Rain.mp3");
  EXPECT_EQ(queue.entry(2).info, "Pop");
  EXPECT_FALSE(rowOf(1)->Selected());
  // Again with one new track: a queued one is selected in the queue, not added twice.
  for (int id : {1, 2}) rowOf(id)->setSelected(true);
  dlg->CmdAdd_Click();
  ASSERT_EQ(queue.count(), 3);
  EXPECT_EQ(queue.entry(3).trackId, 2);
  EXPECT_EQ(gQueueSeconds, 380);
  EXPECT_TRUE(queue.row(2)->Selected());  // track 1's row, the last one handled
  // During a group replay nothing is added.
  gGroupPlayOn = true;
  rowOf(3)->setSelected(true);
  dlg->CmdAdd_Click();
  gGroupPlayOn = false;
  EXPECT_EQ(queue.count(), 3);
}

// The dialog stays open beside the console while the library manager changes the library; the
// load that follows numbers the tracks anew, and the results follow, so that Add To Queue still
// queues the track each row shows.
TEST_F(TrackSearchTest, ResultsFollowTheIdsOfALibraryLoad) {
  search("rain");
  ASSERT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
  // The load: track 2 is gone, the later tracks move up one place.
  const std::vector<QString> before = gTrackPath;
  for (auto* column : {&gTrackName, &gTrackPath, &gTrackArtists, &gTrackAlbums, &gTrackCategories,
                       &gTrackDate, &gTrackHiPos, &gTrackBpm, &gTrackStyles, &gTrackGain})
    column->erase(column->begin() + 2);
  gTrackDuration.erase(gTrackDuration.begin() + 2);
  dlg->followTrackIds(TrackIdMap(before, gTrackPath));
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(texts().contains("Band B - Rain Again"));
  ListItem* rainbow = rowOf(2);
  ASSERT_NE(rainbow, nullptr);
  EXPECT_EQ(rainbow->Text(), "Crew C - Rainbow");
  EXPECT_EQ(rainbow->SubItems(8), "2");
  rainbow->setSelected(true);
  dlg->CmdAdd_Click();
  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.entry(1).trackId, 2);
  EXPECT_EQ(queue.entry(1).path, "/music/Crew C - Rainbow.mp3");
}

// A rename in the library manager while results are shown: the track's row shows its new name
// and queues its new file; a delete takes the track's row away. Both in the order the DJ chose.
TEST_F(TrackSearchTest, ResultsFollowARenameAndADelete) {
  for (const int order : {0, 1}) {
    SCOPED_TRACE(order);
    dlg->Check1->setValue(order == 1 ? vbChecked : vbUnchecked);
    search("rain");
    ASSERT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
    renameTrackEntry(3, "Crew C - Rainbow Mix", "/music/Crew C - Rainbow Mix.mp3");
    dlg->followTrackRename(3);
    ListItem* renamed = rowOf(3);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->Text(), order == 1 ? "Rainbow Mix - Crew C" : "Crew C - Rainbow Mix");
    EXPECT_EQ(rowOf(1)->Text(), order == 1 ? "Summer Rain - Artist A" : "Artist A - Summer Rain");
    dlg->followTrackDelete(2, "/music/Band B - Rain Again.mp3");
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4}));
    rowOf(3)->setSelected(true);
    dlg->CmdAdd_Click();
    ASSERT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.entry(1).path, "/music/Crew C - Rainbow Mix.mp3");
    EXPECT_EQ(queue.entry(1).text, order == 1 ? "Rainbow Mix - Crew C" : "Crew C - Rainbow Mix");
    queue.removeAllRows();
    renameTrackEntry(3, "Crew C - Rainbow", "/music/Crew C - Rainbow.mp3");
  }
}

TEST_F(TrackSearchTest, AGroupPlaylistInTheQueueIsClearedOnlyWhenTheDjAgrees) {
  queue.appendRow(QueueEntry::forTrack(7, "Queen - We Will Rock You", "Grp"));
  queue.setGroupFlag(true);
  queue.setListName("Friday");
  search("rain");
  rowOf(2)->setSelected(true);
  dialogs.answerMsgBox(vbNo, "You Can't Add Std Tracks To A Group Playlist !");
  dlg->CmdAdd_Click();
  EXPECT_EQ(queue.count(), 1);
  dialogs.answerMsgBox(vbYes, "Clear Group Playlist Friday ?");
  dlg->CmdAdd_Click();
  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.entry(1).trackId, 2);
  EXPECT_EQ(queue.listName(), "(No Name)");
  EXPECT_FALSE(queue.holdsGroupPlaylist());
  EXPECT_EQ(gQueueSeconds, 180);
}

TEST_F(TrackSearchTest, AddAsRequestHandsOverOneTrack) {
  dlg->Show();
  search("rain");
  rowOf(1)->setSelected(true);
  rowOf(2)->setSelected(true);
  dlg->Command5_Click();
  EXPECT_EQ(dlg->Command5->toolTip(), "Single Tracks Only !");
  EXPECT_FALSE(isLoaded<RequestProbe>());
  rowOf(1)->setSelected(false);
  dlg->Command5_Click();
  EXPECT_EQ(dlg->Command5->toolTip(), "Opens The Request Dialog !");
  EXPECT_FALSE(gRequestFromConsole);
  EXPECT_FALSE(dlg->isVisible());
  ASSERT_TRUE(isLoaded<RequestProbe>());
  ASSERT_NE(requestSource(), nullptr);
  const std::optional<RequestedTrack> chosen = requestSource()->requestedTrack();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->trackId, 2);
  EXPECT_EQ(chosen->text, "Band B - Rain Again");
  unload(form<RequestProbe>());  // the request form closes: the search comes back as it was
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(rowOf(2)->Selected());
}

TEST_F(TrackSearchTest, SelectAllToggles) {
  dlg->Command4_Click();  // an empty list: nothing
  EXPECT_EQ(dlg->Command4->Caption(), "Select All");
  search("rain");
  dlg->Command4_Click();
  EXPECT_EQ(dlg->ListView1->selectedItems().size(), 4);
  EXPECT_EQ(dlg->Command4->Caption(), "Clear All");
  dlg->Command4_Click();
  EXPECT_TRUE(dlg->ListView1->selectedItems().isEmpty());
  EXPECT_EQ(dlg->Command4->Caption(), "Select All");
}

TEST_F(TrackSearchTest, KeysTypeIntoTheBoxLeftForThem) {
  dlg->TargetBox = nullptr;  // the result list had the focus at the activation
  dlg->Command1_Click(18);
  EXPECT_TRUE(dlg->Text1->Text().isEmpty());
  dlg->Text1_Validate();
  for (int key : {18, 1, 9, 14, 27, 2}) dlg->Command1_Click(key);  // R A I N blank B
  EXPECT_EQ(dlg->Text1->Text(), "Rain B");
  dlg->Command3_Click();
  EXPECT_EQ(dlg->Text1->Text(), "Rain ");
  dlg->Text4_Validate();
  for (int key : {29, 38, 37, 26}) dlg->Command1_Click(key);
  EXPECT_EQ(dlg->Text4->Text(), "140.");
  // The captions of the keyboard.
  QString row;
  for (int i = 1; i <= 38; ++i) row += SearchKeyCaption(i).isEmpty() ? "_" : SearchKeyCaption(i);
  EXPECT_EQ(row, "ABCDEFGHIJKLMNOPQRSTUVWXY._Z1235678904");
  EXPECT_EQ(dlg->Command1[17]->Caption(), "Q");
}

TEST_F(TrackSearchTest, AKeyTakesTheBoxThatLostTheFocusToIt) {
  dlg->Show();
  dlg->activateWindow();
  if (!QTest::qWaitForWindowActive(dlg)) GTEST_SKIP() << "no window activation here";
  dlg->Text2->lineEdit()->setFocus();
  dlg->Command1[5]->setFocus();  // the focus goes from the box to a key
  EXPECT_EQ(dlg->TargetBox.data(), dlg->Text2);
  dlg->Command1[5]->click();
  EXPECT_EQ(dlg->Text2->Text(), "E");
}

TEST_F(TrackSearchTest, InterruptingKeepsTheRowsFoundSoFar) {
  Dialog::setYieldIntervalMs(0);  // a yield before every track
  QTimer stopper;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    if (dlg->ListView1->ListItems().Count() >= 2 && dlg->searching()) {
      EXPECT_EQ(dlg->OKButton->Caption(), "CANCEL");
      EXPECT_FALSE(dlg->CmdAdd->isEnabled());
      dlg->OKButton_Click();
      stopper.stop();
    }
  });
  stopper.start(0);
  search("a");
  const int found = int(ids().size());
  EXPECT_GE(found, 2);
  EXPECT_LT(found, 6);
  EXPECT_EQ(dlg->Label2->Caption(), "Search Interupted By User !");
  EXPECT_EQ(dlg->OKButton->Caption(), "SEARCH");
  EXPECT_TRUE(dlg->CmdAdd->isEnabled());
}

TEST_F(TrackSearchTest, ClosingTheDialogDuringAWalkEndsTheWalk) {
  ASSERT_FALSE(search("a").empty());  // rows the next search replaces
  Dialog::setYieldIntervalMs(0);
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (isLoaded<Dialog>() && dlg->searching()) {
      dlg->Command2->setEnabled(true);
      unload(*dlg);
      closer.stop();
    }
  });
  closer.start(0);
  search("a");  // returns at the walk's next yield, touching nothing of the closed dialog
  EXPECT_FALSE(isLoaded<Dialog>());
  EXPECT_EQ(GetSetting("Startup", "SearchPosx", "none"), "0");
}

TEST_F(TrackSearchTest, AnErrorInTheWalkEnablesEverythingAgain) {
  dialogs.answerMsgBox(vbOK, "Overflow");
  search("", 1, false, "1e400");  // a year beyond any number
  EXPECT_EQ(dlg->OKButton->Caption(), "SEARCH");
  EXPECT_TRUE(dlg->Command2->isEnabled());
  EXPECT_TRUE(dlg->Picture2->isEnabled());
  EXPECT_TRUE(dlg->Command1[1]->isEnabled());
  EXPECT_EQ(dlg->Label3->Caption(), "Done");
}

TEST_F(TrackSearchTest, AnErrorInsideTheWalkKeepsTheRowsFoundSoFar) {
  // No yield during the walk: every row found is still to be made when the error comes.
  Dialog::setYieldIntervalMs(1000000);
  Dialog::setRowProbe([](int id) {
    if (id == 3) throw VbError(7, "Probe", "Out of memory");
  });
  dialogs.answerMsgBox(vbOK, "Out of memory");
  EXPECT_EQ(search("rain"), std::vector<int>({1, 2, 4}));  // the row of track 3 failed
  EXPECT_EQ(dlg->Label3->Caption(), "Done");
  EXPECT_TRUE(dlg->Label2->Caption().startsWith("Search Results = 3 in "));
  EXPECT_EQ(dlg->OKButton->Caption(), "SEARCH");
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// The walk reads case-folded copies of the texts; it must answer as the plain test of each track
// does, for every kind of candidate, letters beyond ASCII, texts it cannot fold in place
// (surrogates) and tracks a library change touched between two searches.
TEST_F(TrackSearchTest, TheWalkAnswersAsEachTrackIsTested) {
  const QString kelvin(QChar(0x212A)), emoji = QString::fromUcs4(U"\U0001F600");
  const QString lone(QChar(0xD800));
  const QStringList names = {"Mötley Crüe - Öl Straße",
                             "Strasse - STRASSE",
                             kelvin + "raftwerk - Model",
                             "-",
                             "A -",
                             "NoDash",
                             "Dj ß-Mix - x",
                             "Smile - " + emoji + " Face",
                             "Broken - " + lone + "x",
                             "ΣΊΣΥΦΟΣ - σίσυφος"};
  clearLibraryTables();
  growTrackTable(int(names.size()));
  for (int id = 1; id <= int(names.size()); ++id) {
    const QString& n = names[id - 1];
    gTrackName[id] = n;
    gTrackArtists[id] = "~ALL ARTISTS," + n;
    gTrackAlbums[id] = id % 2 ? "~ALL ALBUMS," + n : "short";
    gTrackCategories[id] = "~ALL CATEGORIES," + n.toUpper();
    gTrackDate[id] = "1999-Jan";
    gTrackBpm[id] = "120";
  }
  const QStringList texts = {"ö", "STRASSE", "ß", "k", kelvin, "Model", emoji, lone, "-",      " ",
                             "x", "A",       "σ", "ς", "öl ",  " face", "MIX", "SS", "ΣΊΣΥΦΟΣ"};
  const auto check = [&] {
    for (int kind = 1; kind <= 4; ++kind) {
      for (const bool whole : {false, true}) {
        for (const QString& text : texts) {
          SearchCriteria c;
          c.kind = kind;
          c.text = text.toUpper();
          c.wholeString = whole;
          const TrackSearch search(c);
          std::vector<int> walked, tested;
          search.walk(1, trackCount(), walked);
          for (int id = 1; id <= trackCount(); ++id)
            if (!gTrackName[id].isEmpty() && search.matches(id)) tested.push_back(id);
          EXPECT_EQ(walked, tested) << kind << " " << whole << " " << text.toStdString();
        }
      }
    }
  };
  check();
  // Changes between searches: a rename, a blanked entry, a new track, an unreported rewrite.
  renameTrackEntry(1, "Motley - Oil", "/music/Motley - Oil.mp3");
  blankTrackEntry(2);
  growTrackTable(trackCount() + 1);
  gTrackName[trackCount()] = "Kraut - Öl";
  gTrackArtists[trackCount()] = "~ALL ARTISTS,Kraut";
  gTrackAlbums[4] = "~ALL ALBUMS,Straße";
  check();
}

TEST_F(TrackSearchTest, ATableBeyond32767TracksIsWalkedWhole) {
  clearTrackTable();
  const int n = 40000;
  growTrackTable(n);
  for (int id = 1; id <= n; ++id) {
    gTrackName[id] = QStringLiteral("Artist %1 - Song %2").arg(id % 97).arg(id);
    gTrackDate[id] = QStringLiteral("1990-Jan");
  }
  gTrackName[n] = QStringLiteral("Last Artist - Final Rain");
  EXPECT_EQ(search("final"), std::vector<int>{n});
  EXPECT_EQ(search("song").size(), size_t(n - 1));
  EXPECT_TRUE(dlg->Label2->Caption().startsWith("Search Results = 39999 in "));
}

// A search with very many hits shows its first rows, the first tracks of the table, while the
// rest are still to be made, and lists every hit in the end.
TEST_F(TrackSearchTest, ManyHitsShowTheirFirstRowsBeforeTheLastAreMade) {
  clearTrackTable();
  const int n = 3000;
  growTrackTable(n);
  for (int id = 1; id <= n; ++id) gTrackName[id] = QStringLiteral("Artist - Song %1").arg(id);
  // Each row takes at least 20 us to make here, and the first a whole second: longer than any
  // yield interval, however long the yields before took on a busy machine, so the search reaches
  // a yield with rows made while most are still to be made.
  Dialog::setRowProbe([firstRow = true](int) mutable {
    const auto end = std::chrono::steady_clock::now() + (std::exchange(firstRow, false)
                                                             ? std::chrono::microseconds(1000000)
                                                             : std::chrono::microseconds(20));
    while (std::chrono::steady_clock::now() < end) {
    }
  });
  std::vector<int> firstShown;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (firstShown.empty() && dlg->searching() && dlg->ListView1->ListItems().Count() > 0)
      firstShown = ids();
  });
  watch.start(0);
  EXPECT_EQ(search("song").size(), size_t(n));
  ASSERT_FALSE(firstShown.empty());
  EXPECT_LT(firstShown.size(), size_t(n / 2));
  for (size_t i = 0; i < firstShown.size(); ++i) ASSERT_EQ(firstShown[i], int(i) + 1);
  EXPECT_TRUE(dlg->Label2->Caption().startsWith("Search Results = 3000 in "));
  // The next search replaces every row of this one.
  Dialog::setRowProbe(nullptr);
  std::vector<int> expected;
  for (int id = 1; id <= n; ++id)
    if (gTrackName[id].contains("Song 1")) expected.push_back(id);
  EXPECT_EQ(search("song 1"), expected);
}

// Every array holds the same ids, but the walk must not read past one that a fault left short.
TEST_F(TrackSearchTest, TheWalkPassesOverIdsBeyondAShortArray) {
  gTrackBpm.resize(size_t(trackCount()));  // the last track has no BPM entry
  SearchCriteria c;
  c.bpm = "0";
  std::vector<int> found;
  TrackSearch(c).walk(1, trackCount(), found);
  EXPECT_EQ(found, std::vector<int>({4, 6}));
  c.bpm = "81";  // the last track's, beyond the short array
  found.clear();
  TrackSearch(c).walk(1, trackCount(), found);
  EXPECT_TRUE(found.empty());
}

TEST_F(TrackSearchTest, ThePlaceIsKeptAndAPlaceOffEveryScreenIsNot) {
  struct Case {
    const char* x;
    const char* y;
    int left, top;
  };
  for (const Case& c : {Case{"1500", "750", 1500, 750}, Case{"abc", "750", 0, 0},
                        Case{"9999999", "750", 0, 0}, Case{"-3000", "0", 0, 0}}) {
    SCOPED_TRACE(c.x);
    unload(*dlg);
    flushDeferredDeletes();
    SaveSetting("Startup", "SearchPosx", c.x);
    SaveSetting("Startup", "SearchPosy", c.y);
    dlg = &form<Dialog>();
    EXPECT_EQ(dlg->Left(), c.left);
    EXPECT_EQ(dlg->Top(), c.top);
  }
  dlg->Move(1500, 750);
  unload(*dlg);
  EXPECT_EQ(GetSetting("Startup", "SearchPosx", ""), "1500");
  EXPECT_EQ(GetSetting("Startup", "SearchPosy", ""), "750");
  dlg = &form<Dialog>();
}

}  // namespace
}  // namespace tarvo::test
