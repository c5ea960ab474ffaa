#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "app/GroupScript.h"
#include "app/globals.h"
#include "console/DeckState.h"
#include "console/PlayQueue.h"
#include "library/EditorFields.h"
#include "library/TrackHolders.h"
#include "library/TrackTable.h"
#include "platform/vb/VbError.h"
#include "support/HeldDisk.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// A library of a few tracks on disk, the console's library track list and a play queue.
class PlayQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearTrackTable();
    gAutoPlayOn = false;
    gGroupPlayOn = false;
    gQueueSeconds = 0;
    gLastQueueIndex = 0;
    gPaths.fill(QString());
    gPaths[4] = dir("info");
    QDir().mkpath(gPaths[4]);

    library.setMultiSelect(true);
    for (const char* h : {"Track", "Date", "Hi", "Bpm", "path", "Mref", "Main Genre"})
      library.ColumnHeaders().Add(0, QString(), QString::fromLatin1(h));

    PlayQueue::Host host;
    host.fadeRunning = [this] { return fadeRunning; };
    host.previewMode = [this] { return previewMode; };
    host.decks = &decks;
    host.openEditor = [this](bool group) { editorsOpened.append(group ? "Spedit" : "Playedit"); };
    host.timeOfDay = [this] { return clock; };
    queue = std::make_unique<PlayQueue>(PlayQueue::Controls(), host);
  }

  QString dir(const QString& name) const {
    return QString::fromStdString(temp.path()) + QLatin1Char('/') + name;
  }

  // Adds a track to the table (and its music file to disk); returns its id.
  int addTrack(const QString& name, double seconds,
               const QString& date = QStringLiteral("2000-Jan"),
               const QString& categories = QStringLiteral("~ALL CATEGORIES,Rock")) {
    const int id = trackCount() + 1;
    growTrackTable(id);
    const QString path = QString::fromStdString(temp.file(name.toStdString() + ".mp3"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    gTrackName[id] = name;
    gTrackPath[id] = path;
    gTrackCategories[id] = categories;
    gTrackDate[id] = date;
    gTrackHiPos[id] = QString::number(id);
    gTrackBpm[id] = QStringLiteral("120");
    gTrackDuration[id] = seconds;
    ids[name] = id;
    return id;
  }

  // Lists a track in the library track list as the browser does.
  ListItem* listTrack(int id) {
    ListItem* item = library.ListItems().Add(gTrackName[id]);
    item->setSubItems(1, gTrackDate[id]);
    item->setSubItems(2, gTrackHiPos[id]);
    item->setSubItems(3, gTrackBpm[id]);
    item->setSubItems(4, gTrackPath[id]);
    item->setSubItems(5, QString::number(id));
    const QString genre = MainGenre(gTrackCategories[id]);
    item->setSubItems(6, genre.isEmpty() ? QStringLiteral("UnDefined") : genre);
    return item;
  }

  // Add To Queue with these tracks selected in a freshly listed library list.
  void addToQueue(const QStringList& names) {
    library.ListItems().Clear();
    for (const QString& n : names) {
      if (!ids.count(n)) addTrack(n, 180);
      listTrack(ids[n])->setSelected(true);
    }
    queue->Command31_Click(library, &selectAll);
  }

  void select(int index) {
    ListItem* item = queue->row(index);
    ASSERT_NE(item, nullptr);
    queue->ListView2().setSelectedItem(item);
    item->setSelected(true);
  }

  // Edit, and what it finds of the row's files acted on (they are looked at beside the event
  // loop).
  void edit() {
    queue->CmdClEdit_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue->editChecking(); }, 10000))
        << "what Edit looked at of the row's files did not come back";
  }

  QStringList texts() const {
    QStringList out;
    for (int i = 1; i <= queue->count(); ++i) out << queue->row(i)->Text();
    return out;
  }
  std::vector<int> positions() const {
    std::vector<int> out;
    for (int i = 1; i <= queue->count(); ++i) out.push_back(PlayQueue::position(queue->row(i)));
    return out;
  }
  QString column(int index, int col) const { return queue->row(index)->text(col); }
  // The serial of a row, as the marks name it.
  uint64_t serial(int index) const { return queue->entry(index).serial; }
  QString header(int col) const { return queue->ListView2().ColumnHeaders().Item(col).Text(); }

  test::TempDir temp;
  test::ScriptedDialogs dialogs;
  ListView library;
  CommandButton selectAll;
  std::unique_ptr<PlayQueue> queue;
  std::map<QString, int> ids;
  bool fadeRunning = false;
  bool previewMode = false;
  DeckModel decks;
  QStringList editorsOpened;
  QTime clock{9, 5};
};

TEST_F(PlayQueueTest, StartStateAndColumns) {
  EXPECT_EQ(queue->Text5().Text(), "(No Name)");
  EXPECT_EQ(queue->Picture1_4().Tag(), "0");
  EXPECT_EQ(queue->LblLastQue().Caption(), "0");
  EXPECT_EQ(queue->Command11().Caption(), "Timings");
  const QStringList headers = {"Tracks (By Position Or Contents)",
                               "Comment",
                               "Date",
                               "Hi",
                               "Bpm",
                               "Plist Data",
                               "path",
                               "Reqdata",
                               "Mref",
                               "Main Genre"};
  const int widths[] = {3000, 1250, 900, 400, 500, 0, 0, 0, 0, 1300};
  ASSERT_EQ(queue->ListView2().ColumnHeaders().Count(), 10);
  for (int c = 1; c <= 10; ++c) {
    EXPECT_EQ(header(c), headers[c - 1]);
    EXPECT_NEAR(queue->ListView2().ColumnHeaders().Item(c).Width(), widths[c - 1], 15) << c;
    EXPECT_EQ(queue->ListView2().ColumnHeaders().Item(c).Alignment(),
              c == 4 || c == 5 ? lvwColumnCenter : lvwColumnLeft)
        << c;
  }
}

TEST_F(PlayQueueTest, GivenControlsAreUsedAsTheyAre) {
  ListView list(nullptr, "ListView2");
  for (const char* h : {"Tracks (By Position Or Contents)", "Comment", "Date", "Hi", "Bpm",
                        "Plist Data", "path", "Reqdata", "Mref", "Main Genre"})
    list.ColumnHeaders().Add(0, QString(), QString::fromLatin1(h));
  TextBox name;
  PlayQueue::Controls controls;
  controls.ListView2 = &list;
  controls.Text5 = &name;
  {
    PlayQueue given(controls, PlayQueue::Host());
    EXPECT_EQ(&given.ListView2(), &list);
    EXPECT_EQ(list.ColumnHeaders().Count(), 10);  // no second set of columns
    EXPECT_EQ(list.ColumnHeaders().Item(4).Alignment(), lvwColumnCenter);
    EXPECT_EQ(name.Text(), "(No Name)");
    addTrack("A", 10);
    given.appendRow(QueueEntry::forTrack(1, "A", "Std"));
  }
  EXPECT_EQ(list.ListItems().Count(), 1);  // the queue leaves given controls alive
}

TEST_F(PlayQueueTest, AddToQueueWritesTheRowLayout) {
  const int id =
      addTrack("the artist - a title", 225.4, "2004-Mar", "~ALL CATEGORIES,~Hidden,Pop,Rock");
  listTrack(id)->setSelected(true);
  selectAll.setCaption("Clear All");
  queue->Command31_Click(library, &selectAll);

  ASSERT_EQ(queue->count(), 1);
  ListItem* row = queue->row(1);
  EXPECT_EQ(row->Text(), "the artist - a title");  // the library row's text, as it stands
  EXPECT_EQ(row->Tag(), "1");
  EXPECT_EQ(row->text(qcComment), "Play Me");
  EXPECT_EQ(row->text(qcDate), "2004-Mar");
  EXPECT_EQ(row->text(qcHi), QString::number(id));
  EXPECT_EQ(row->text(qcBpm), "120");
  EXPECT_EQ(row->text(qcPlistData), "");
  EXPECT_EQ(row->text(qcPath), gTrackPath[id]);
  EXPECT_EQ(row->text(qcReqData), "");
  EXPECT_EQ(row->text(qcMref), QString::number(id));
  EXPECT_EQ(row->text(qcGenre), "Pop");
  EXPECT_EQ(gQueueSeconds, 225);
  EXPECT_EQ(queue->selectedRow(), row);
  EXPECT_FALSE(library.ListItems().Item(1)->isSelected());
  EXPECT_EQ(selectAll.Caption(), "Select All");
}

TEST_F(PlayQueueTest, AddToQueueSkipsDuplicatesAndMissingFiles) {
  addToQueue({"A", "B"});
  select(1);
  const int gone = addTrack("Gone", 100);
  QFile::remove(gTrackPath[gone]);
  addToQueue({"B", "Gone"});  // B is queued already; Gone's file was deleted
  EXPECT_EQ(texts(), (QStringList{"A", "B"}));
  EXPECT_EQ(queue->selectedRow()->Text(), "B");  // the existing row is shown instead
  EXPECT_FALSE(library.ListItems().Item(1)->isSelected());
  EXPECT_FALSE(library.ListItems().Item(2)->isSelected());
  EXPECT_EQ(gQueueSeconds, 360);
  EXPECT_TRUE(dialogs.prompts().isEmpty());
}

TEST_F(PlayQueueTest, AddToQueueDuringAutomaticAndGroupPlay) {
  addToQueue({"A"});
  gAutoPlayOn = true;
  addToQueue({"B"});
  EXPECT_EQ(texts(), (QStringList{"A", "B"}));
  EXPECT_EQ(queue->selectedRow()->Text(), "A");  // selection left alone during automatic play
  gAutoPlayOn = false;
  gGroupPlayOn = true;
  addToQueue({"C"});
  EXPECT_EQ(queue->count(), 2);
}

TEST_F(PlayQueueTest, AddToQueueAsksBeforeReplacingAGroupPlaylist) {
  addToQueue({"A", "B"});
  queue->setGroupFlag(true);
  queue->setListName("Wedding (Grp)");
  queue->appendGroupScript("script");

  dialogs.answerMsgBox(vbNo,
                       "You Cant Add Std Tracks To A Group Playlist !\r\nClear Group Playlist "
                       "Wedding (Grp) ?");
  addToQueue({"C"});
  EXPECT_EQ(texts(), (QStringList{"A", "B"}));
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbYesNo + vbInformation);

  dialogs.answerMsgBox(vbYes);
  addToQueue({"C"});
  EXPECT_EQ(texts(), (QStringList{"C"}));
  EXPECT_EQ(positions(), (std::vector<int>{1}));
  EXPECT_EQ(queue->Text5().Text(), "(No Name)");
  EXPECT_EQ(queue->Picture1_4().Tag(), "0");
  EXPECT_EQ(gQueueSeconds, 180);
  EXPECT_EQ(queue->List3().ListCount(), 1);  // the scripts are not the question's business
}

// The position invariant through add, cut, move and sort: after every step the positions are
// exactly 1..n, and a restore puts the rows back in the order of addition.
struct InvariantCase {
  const char* name;
  std::vector<std::string> steps;  // add:<track>, cut:<row>, up:<row>, down:<row>, sort:<column>
  QStringList order;
  std::vector<int> positions;
  QString firstHeader;
};

void PrintTo(const InvariantCase& c, std::ostream* os) { *os << c.name; }

class PositionInvariant : public PlayQueueTest,
                          public ::testing::WithParamInterface<InvariantCase> {};

TEST_P(PositionInvariant, HoldsThroughEveryStep) {
  addTrack("Zed", 100, "1999-Jan");
  addTrack("Mid", 100, "2005-Dec");
  addTrack("Alpha", 100, "2001-Mar");
  addTrack("Beta", 100, "2003-Jul");
  for (const std::string& step : GetParam().steps) {
    const QString s = QString::fromStdString(step);
    const QString op = s.section(':', 0, 0);
    const QString arg = s.section(':', 1);
    if (op == "add") {
      addToQueue({arg});
    } else if (op == "cut") {
      select(arg.toInt());
      queue->CmdQueCut_Click();
    } else if (op == "up") {
      select(arg.toInt());
      queue->CmdQueUp_Click();
    } else if (op == "down") {
      select(arg.toInt());
      queue->CmdQueDown_Click();
    } else if (op == "sort") {
      queue->ListView2_ColumnClick(arg.toInt());
    }
    ASSERT_TRUE(queue->positionsValid()) << step;
  }
  EXPECT_EQ(texts(), GetParam().order);
  EXPECT_EQ(positions(), GetParam().positions);
  EXPECT_EQ(header(1), GetParam().firstHeader);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PositionInvariant,
    ::testing::Values(
        InvariantCase{"CutMiddleThenAdd",
                      {"add:Zed", "add:Mid", "add:Alpha", "cut:2", "add:Beta"},
                      {"Zed", "Alpha", "Beta"},
                      {1, 2, 3},
                      "Tracks (By Position Or Contents)"},
        InvariantCase{"SortByContents",
                      {"add:Zed", "add:Mid", "add:Alpha", "cut:2", "add:Beta", "sort:1"},
                      {"Alpha", "Beta", "Zed"},
                      {2, 3, 1},
                      "Tracks ( By List Contents )"},
        InvariantCase{"ContentsThenPositionRestoresAddition",
                      {"add:Zed", "add:Mid", "add:Alpha", "cut:2", "add:Beta", "sort:1", "sort:1"},
                      {"Zed", "Alpha", "Beta"},
                      {1, 2, 3},
                      "Tracks ( By List Position )"},
        InvariantCase{"MoveUpThenRestore",
                      {"add:Zed", "add:Mid", "add:Alpha", "up:3", "sort:1", "sort:1"},
                      {"Zed", "Mid", "Alpha"},
                      {1, 2, 3},
                      "Tracks ( By List Position )"},
        InvariantCase{"MovesCarryPositions",
                      {"add:Zed", "add:Mid", "add:Alpha", "up:3", "down:1", "up:1"},
                      {"Alpha", "Zed", "Mid"},
                      {3, 1, 2},
                      "Tracks (By Position Or Contents)"},
        InvariantCase{"DateSortsDescendingAndLaterRowsAppend",
                      {"add:Zed", "add:Mid", "add:Alpha", "sort:3", "add:Beta"},
                      {"Mid", "Alpha", "Zed", "Beta"},
                      {2, 3, 1, 4},
                      "Tracks (By Position Or Contents)"},
        InvariantCase{"OtherColumnsSortAscending",
                      {"add:Mid", "add:Zed", "add:Alpha", "sort:3", "sort:4"},
                      {"Zed", "Mid", "Alpha"},  // Hi column: the track ids 1, 2, 3
                      {2, 1, 3},
                      "Tracks (By Position Or Contents)"},
        InvariantCase{"CutAfterSortRenumbers",
                      {"add:Zed", "add:Mid", "add:Alpha", "add:Beta", "sort:1", "cut:1", "sort:1"},
                      {"Zed", "Mid", "Beta"},
                      {1, 2, 3},
                      "Tracks ( By List Position )"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayQueueTest, SortRefusesForGroupPlaylistAndAutomaticPlay) {
  addToQueue({"Zed", "Alpha"});
  queue->setGroupFlag(true);
  queue->ListView2_ColumnClick(1);
  EXPECT_EQ(texts(), (QStringList{"Zed", "Alpha"}));
  queue->setGroupFlag(false);
  gAutoPlayOn = true;
  queue->ListView2_ColumnClick(1);
  EXPECT_EQ(texts(), (QStringList{"Zed", "Alpha"}));
  EXPECT_EQ(header(1), "Tracks (By Position Or Contents)");
}

TEST_F(PlayQueueTest, QueueSecondsDropFractionsOfEachTrack) {
  addTrack("First", 200.7);
  addTrack("Second", 185.2);
  addToQueue({"First", "Second"});
  EXPECT_EQ(gQueueSeconds, 385);
  queue->appendSoundBite("Horn", "/bites/horn.wav");  // sound bites add no time
  EXPECT_EQ(gQueueSeconds, 385);
  select(1);
  queue->CmdQueCut_Click();
  EXPECT_EQ(gQueueSeconds, 185);
  EXPECT_EQ(queue->selectedRow()->Text(), "Second");  // the row now at the cut index
  select(1);
  dialogs.answerMsgBox(vbOK, "Clear The Play Queue ?");
  queue->CmdQueClear_Click();
  EXPECT_EQ(gQueueSeconds, 0);
  EXPECT_EQ(queue->count(), 0);
  EXPECT_EQ(gLastQueueIndex, -1);
  EXPECT_EQ(queue->LblLastQue().Caption(), "-1");
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbOKCancel + vbQuestion);
}

TEST_F(PlayQueueTest, RowsFollowARenamedOrDeletedTrack) {
  const int a = addTrack("A", 100);
  addTrack("B", 50);
  addToQueue({"A", "B"});
  queue->appendRow(QueueEntry::forTrack(a, "A", "Play Me"));
  queue->appendSoundBite("Horn", "/bites/horn.wav");
  const QString oldPath = gTrackPath[a];
  const QString newPath = dir("A2.mp3");
  EXPECT_EQ(queue->followTrackRename(a, oldPath, newPath, "A2"), 2);
  EXPECT_EQ(texts(), QStringList({"A2", "B", "A2", "Horn"}));
  EXPECT_EQ(queue->entry(1).path, newPath);
  EXPECT_EQ(queue->entry(3).path, newPath);
  EXPECT_EQ(column(1, 6), newPath);
  // A sound bite follows its file by path and keeps its name.
  EXPECT_EQ(queue->followTrackRename(0, "/bites/horn.wav", "/bites/toot.wav", "Toot"), 1);
  EXPECT_EQ(queue->entry(4).path, "/bites/toot.wav");
  EXPECT_EQ(queue->entry(4).text, "Horn");

  EXPECT_EQ(gQueueSeconds, 250);
  EXPECT_EQ(queue->removeTrackRows(a, newPath), 2);
  EXPECT_EQ(texts(), QStringList({"B", "Horn"}));
  EXPECT_EQ(positions(), (std::vector<int>{1, 2}));
  EXPECT_EQ(gQueueSeconds, 50);
  EXPECT_EQ(queue->removeTrackRows(a, newPath), 0);
}

// A deleted track of a queued group playlist takes its group scripts along (the replay would
// otherwise start and stop decks for a track it cannot load); the others stay as they were, and
// the playlist still repeats.
TEST_F(PlayQueueTest, ADeletedTrackLeavesTheGroupScripts) {
  const int a = addTrack("A", 100);
  const int b = addTrack("B", 50);
  queue->appendRow(QueueEntry::forTrack(a, "A", "Grp"));
  queue->appendRow(QueueEntry::forTrack(b, "B", "Grp"));
  queue->setGroupFlag(true);
  const QString first =
      QString("1,00:00:00,%1,2,0,-1,1,-1,100#2,00:00:05,%1,2,0,-1,3,-1,100").arg(a);
  const QString second =
      QString("3,00:01:00,%1,3,0,-1,1,-1,50#4,00:01:30,%1,3,3,25,9,-1,50").arg(b);
  const QString again =
      QString("5,00:02:00,%1,2,0,-1,1,-1,100#Repeat,00:04:00,%1,2,0,-1,21,-1,100").arg(a);
  queue->setGroupScripts({first, second, again});  // A twice: one row, two scripts

  // Found by its file alone (no id given), as a delete outside the table tells it.
  EXPECT_EQ(queue->removeTrackRows(0, gTrackPath[a]), 1);
  EXPECT_EQ(texts(), QStringList{"B"});
  const QString left = second + QString("#Repeat,00:01:30,%1,2,0,-1,21,-1,100").arg(b);
  EXPECT_EQ(queue->groupScripts(), QStringList{left});
  ASSERT_EQ(queue->List3().ListCount(), 1);
  EXPECT_EQ(queue->List3().List(0), left);
  EXPECT_TRUE(parseGroupScript(left).ok());

  // A track in no script leaves the scripts alone.
  const int c = addTrack("C", 60);
  queue->appendRow(QueueEntry::forTrack(c, "C", "Grp"));
  EXPECT_EQ(queue->removeTrackRows(c, gTrackPath[c]), 1);
  EXPECT_EQ(queue->groupScripts(), QStringList{left});
}

// A library load numbers the tracks anew; the queue's rows and group scripts follow, so that a
// later rename or delete, which names the track by its new id, reaches that track's rows only.
TEST_F(PlayQueueTest, RowsAndScriptsFollowTheIdsOfALibraryLoad) {
  for (const char* name : {"A1", "A2", "B3", "C4", "D5"}) addTrack(name, 60);
  for (const char* name : {"A1", "A2", "B3", "C4", "D5"})
    queue->appendRow(QueueEntry::forTrack(ids[name], name, "Grp"));
  queue->setGroupFlag(true);
  const auto script = [](int first, int id) {
    return QString("%1,00:0%1:00,%2,2,0,-1,1,-1,60#%3,00:0%1:10,%2,2,0,-1,3,-1,60")
        .arg(first)
        .arg(id)
        .arg(first + 1);
  };
  queue->setGroupScripts({script(1, 1), script(3, 2), script(5, 3), script(7, 4),
                          script(9, 5) + "#Repeat,00:09:20,5,3,0,-1,21,-1,60"});
  // A2 deleted by the file editor: its row and script go.
  EXPECT_EQ(queue->removeTrackRows(ids["A2"], gTrackPath[ids["A2"]]), 1);
  blankTrackEntry(ids["A2"]);

  // The reload: A2 is no longer listed, so B3 and C4 move up; D5's file went missing outside the
  // program, so the load no longer holds it.
  const std::vector<QString> before = gTrackPath;
  const QString c4 = gTrackPath[4];
  clearTrackTable();
  for (const char* name : {"A1", "B3", "C4"}) addTrack(name, 60);
  queue->followTrackIds(TrackIdMap(before, gTrackPath));
  EXPECT_EQ(texts(), QStringList({"A1", "B3", "C4", "D5"}));
  std::vector<int> rowIds;
  for (int i = 1; i <= queue->count(); ++i) rowIds.push_back(queue->entry(i).trackId);
  EXPECT_EQ(rowIds, (std::vector<int>{1, 2, 3, 0}));  // D5 stays, as a file of no track
  EXPECT_EQ(column(3, qcMref), "3");
  // D5's elements leave; its repeat moves to the script that ends last, with that track's id.
  const QStringList renumbered = {script(1, 1), script(5, 2),
                                  script(7, 3) + "#Repeat,00:07:10,3,3,0,-1,21,-1,60"};
  EXPECT_EQ(queue->groupScripts(), renumbered);
  EXPECT_EQ(queue->List3().List(2), renumbered[2]);

  // C4 renamed, by its new id: its row only.
  EXPECT_EQ(queue->followTrackRename(3, c4, dir("C4 new.mp3"), "C4 new"), 1);
  EXPECT_EQ(texts(), QStringList({"A1", "B3", "C4 new", "D5"}));
  // C4 deleted: its row and elements only; B3 keeps both.
  EXPECT_EQ(queue->removeTrackRows(3, dir("C4 new.mp3")), 1);
  EXPECT_EQ(texts(), QStringList({"A1", "B3", "D5"}));
  EXPECT_EQ(queue->groupScripts(),
            QStringList({script(1, 1), script(5, 2) + "#Repeat,00:05:10,2,3,0,-1,21,-1,60"}));

  // A load that changes no id changes nothing.
  queue->followTrackIds(TrackIdMap(gTrackPath, gTrackPath));
  EXPECT_EQ(texts(), QStringList({"A1", "B3", "D5"}));
  EXPECT_EQ(queue->entry(2).trackId, 2);
}

TEST_F(PlayQueueTest, InvalidTrackIdsAreRefused) {
  const int a = addTrack("A", 100);
  // A row whose id names no track is not appended, by any writer.
  QueueEntry bad = QueueEntry::forTrack(a, "A", "Std");
  bad.trackId = 42;
  EXPECT_EQ(queue->appendRow(bad), nullptr);
  bad.trackId = -1;
  EXPECT_EQ(queue->appendRow(bad), nullptr);
  EXPECT_THROW(QueueEntry::forTrack(42, "x", "y"), VbError);
  // A library row whose id the table no longer has is skipped without a message.
  ListItem* stale = listTrack(a);
  stale->setSubItems(5, "42");
  stale->setSelected(true);
  queue->Command31_Click(library);
  EXPECT_EQ(queue->count(), 0);
  EXPECT_EQ(gQueueSeconds, 0);

  // After a reload shrinks the table, the queue's stale ids are never used as indexes.
  addToQueue({"A", "B", "C"});
  EXPECT_EQ(gQueueSeconds, 100 + 180 + 180);
  gTrackDuration.resize(3);  // as if track 3 ("C") vanished
  gTrackName.resize(3);
  gTrackPath.resize(3);
  gTrackCategories.resize(3);
  gTrackArtists.resize(3);
  gTrackAlbums.resize(3);
  gTrackDate.resize(3);
  gTrackBpm.resize(3);
  gTrackHiPos.resize(3);
  gTrackStyles.resize(3);
  gTrackGain.resize(3);
  ASSERT_FALSE(isValidTrackId(3));
  queue->Command11_Click();  // timings: C keeps its genre, the others show lengths
  EXPECT_EQ(column(1, qcGenre), "01:40");
  EXPECT_EQ(column(3, qcGenre), "Rock");
  select(3);
  queue->CmdQueCut_Click();
  EXPECT_EQ(gQueueSeconds, 280);
  EXPECT_TRUE(queue->positionsValid());
}

// A track's song data saved (the deck panel shows the new BPM): its rows show the table's new
// date, chart position, BPM and main genre, or its length in the timings view; the rows of other
// tracks and sound bites keep theirs.
TEST_F(PlayQueueTest, RowsFollowATracksSavedValues) {
  const int a = addTrack("A", 100);
  addTrack("B", 50);
  addToQueue({"A", "B"});
  queue->appendRow(QueueEntry::forTrack(a, "A", "Play Me"));
  queue->appendSoundBite("Horn", "/bites/horn.wav");
  gTrackDate[a] = "1977-Mar";
  gTrackHiPos[a] = "3";
  gTrackBpm[a] = "124";
  gTrackCategories[a] = "~ALL CATEGORIES,Jazz";
  EXPECT_EQ(queue->followTrackValues(a, gTrackPath[a]), 2);
  for (int row : {1, 3}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(column(row, qcDate), "1977-Mar");
    EXPECT_EQ(column(row, qcHi), "3");
    EXPECT_EQ(column(row, qcBpm), "124");
    EXPECT_EQ(column(row, qcGenre), "Jazz");
  }
  EXPECT_EQ(column(2, qcBpm), "120");
  EXPECT_EQ(column(4, qcBpm), "N/A");

  queue->Command11_Click();
  gTrackDuration[a] = 125;
  EXPECT_EQ(queue->followTrackValues(a, QString()), 2);
  EXPECT_EQ(column(1, qcGenre), "02:05");
  EXPECT_EQ(column(2, qcGenre), "00:50");
}

TEST_F(PlayQueueTest, TimingsThenGenres) {
  addTrack("A", 225.4, "2000-Jan", "~ALL CATEGORIES,Rock");
  addTrack("B", 7507, "2000-Jan", "~ALL CATEGORIES,~Hidden");
  addTrack("C", 59.5, "2000-Jan", "~ALL CATEGORIES");
  addToQueue({"A", "B", "C"});
  queue->appendSoundBite("Horn", "/bites/horn.wav");

  queue->Command11_Click();
  EXPECT_EQ(header(10), "Timings");
  EXPECT_EQ(queue->Command11().Caption(), "Genres");
  EXPECT_EQ(column(1, qcGenre), "03:45");
  EXPECT_EQ(column(2, qcGenre), "125:07");
  EXPECT_EQ(column(3, qcGenre), "01:00");  // nearest whole second, halves to even
  EXPECT_EQ(column(4, qcGenre), "N/A");    // the sound bite keeps its text

  queue->Command11_Click();
  EXPECT_EQ(header(10), "Genres");
  EXPECT_EQ(queue->Command11().Caption(), "Timings");
  EXPECT_EQ(column(1, qcGenre), "Rock");
  EXPECT_EQ(column(2, qcGenre), "Undefined");
  EXPECT_EQ(column(3, qcGenre), "Undefined");
}

TEST_F(PlayQueueTest, ClearKeepingRequests) {
  addTrack("A", 100.9);
  addTrack("R1", 50.5);
  addTrack("B", 70);
  addTrack("R2", 30);
  addToQueue({"A", "R1", "B", "R2"});
  for (int i : {2, 4}) PlayQueue::setRowColor(queue->row(i), kQueueRequestColor, {1, 2, 3, 4, 5});
  queue->setListName("Party");
  ASSERT_EQ(gQueueSeconds, 250);

  select(1);
  dialogs.answerMsgBox(vbCancel,
                       "There Is/Are Unplayed Requests in the Queue ! \r\nDo you Want "
                       "The Requests Cleared Too ?");
  queue->CmdQueClear_Click();
  EXPECT_EQ(queue->count(), 4);
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbYesNoCancel + vbQuestion);

  select(1);
  dialogs.answerMsgBox(vbNo);
  queue->CmdQueClear_Click();
  EXPECT_EQ(texts(), (QStringList{"R1", "R2"}));
  EXPECT_EQ(positions(), (std::vector<int>{1, 2}));
  EXPECT_EQ(gQueueSeconds, 80);
  EXPECT_EQ(queue->Text5().Text(), "Party");

  // A request row that has gone on air is no longer an unplayed request.
  queue->MarkQueueRow(serial(1), qmNowPlaying);
  queue->MarkQueueRow(serial(2), qmPlayed);
  EXPECT_FALSE(queue->QueueHasRequests());
  select(1);
  dialogs.answerMsgBox(vbOK, "Clear The Play Queue ?");
  queue->CmdQueClear_Click();
  EXPECT_EQ(queue->count(), 0);
  EXPECT_EQ(queue->Text5().Text(), "(No Name)");
}

TEST_F(PlayQueueTest, CommandsNeedASelectedRowAndNoFade) {
  addToQueue({"A", "B"});
  queue->ListView2().clearSelection();
  queue->ListView2().setCurrentItem(nullptr);
  EXPECT_FALSE(queue->CanEditQueueRow());
  queue->CmdQueCut_Click();
  queue->CmdQueClear_Click();
  EXPECT_EQ(queue->count(), 2);

  select(2);
  fadeRunning = true;
  queue->CmdQueCut_Click();
  queue->CmdQueUp_Click();
  edit();
  EXPECT_EQ(texts(), (QStringList{"A", "B"}));
  EXPECT_TRUE(editorsOpened.isEmpty());
  fadeRunning = false;

  // Cut and clear refuse during automatic play; the moves do not.
  gAutoPlayOn = true;
  queue->CmdQueCut_Click();
  queue->CmdQueClear_Click();
  EXPECT_EQ(queue->count(), 2);
  queue->CmdQueUp_Click();
  EXPECT_EQ(texts(), (QStringList{"B", "A"}));
  EXPECT_TRUE(dialogs.prompts().isEmpty());
}

// A request row carries its request texts, line breaks included; the rows stay one line high,
// whichever row comes first.
TEST_F(PlayQueueTest, RowsStayOneLineHighWithMultiLineRequestTexts) {
  addToQueue({"A", "B"});
  ListView& list = queue->ListView2();
  const int plain = list.visualItemRect(queue->row(2)).height();
  ASSERT_GT(plain, 0);
  queue->model().update(1, [](QueueRow& r) {
    r.requestData =
        "Request From: Anna\r\nFor: Ben\r\n--------------------------\r\nHappy "
        "birthday\r\nfrom all of us";
  });
  ASSERT_TRUE(column(1, qcReqData).contains('\n'));
  list.doItemsLayout();
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(list.visualItemRect(queue->row(i)).height(), plain) << i;
}

TEST_F(PlayQueueTest, MarksCarryTheTimeAndColour) {
  addToQueue({"A", "B"});
  queue->model().update(2, [](QueueRow& r) { r.requestData = "Request From: x"; });
  EXPECT_EQ(column(2, qcReqData), "Request From: x");
  queue->MarkQueueRow(serial(2), qmNowPlaying);
  EXPECT_EQ(column(2, qcComment), "Now Playing 9:05");
  EXPECT_EQ(column(2, qcReqData), "");
  EXPECT_EQ(PlayQueue::rowColor(queue->row(2)), std::optional<VbColorValue>(vbMagenta));
  EXPECT_EQ(queue->row(2)->foreground(qcGenre).color(), QColor(255, 0, 255));

  clock = QTime(21, 47);
  queue->MarkQueueRow(serial(2), qmPlayed);
  EXPECT_EQ(column(2, qcComment), "Played- 21:47");
  EXPECT_EQ(PlayQueue::rowColor(queue->row(2)), std::optional<VbColorValue>(vbGreen));
  queue->MarkQueueRow(serial(1), qmFaded);
  EXPECT_EQ(column(1, qcComment), "Faded- 21:47");
  EXPECT_EQ(PlayQueue::rowColor(queue->row(1)), std::optional<VbColorValue>(vbWhite));
  queue->MarkQueueRow(serial(1), qmStopped);
  EXPECT_EQ(column(1, qcComment), "Stopped 21:47");

  previewMode = true;
  queue->MarkQueueRow(serial(1), qmNowPlaying);
  EXPECT_EQ(column(1, qcComment), "Stopped 21:47");
  queue->MarkQueueRow(999, qmNowPlaying);  // no row: nothing
}

TEST_F(PlayQueueTest, RecentlyPlayedNeedsAPlayedMarkAndAFinishedDeck) {
  addToQueue({"A"});
  queue->MarkQueueRow(serial(1), qmPlayed);
  decks.setTrackId(2, ids["A"]);
  decks.setQueueRow(2, serial(1));
  decks.setStatus(2, dsLoaded);  // freshly loaded
  EXPECT_FALSE(queue->IsRecentlyPlayed(2));
  decks.setStatus(2, dsStopped);  // stopped or ended
  EXPECT_TRUE(queue->IsRecentlyPlayed(2));
  decks.setTrackId(3, ids["A"]);
  decks.setQueueRow(3, serial(1));
  decks.setStatus(3, dsPlaying);
  EXPECT_FALSE(queue->IsRecentlyPlayed(3));
  previewMode = true;
  EXPECT_FALSE(queue->IsRecentlyPlayed(2));
}

TEST_F(PlayQueueTest, EditOpensTheEditorOrDropsAVanishedTrack) {
  addToQueue({"A", "B", "C"});
  // Without a track information file no editor opens: the DJ is told why.
  select(1);
  dialogs.answerMsgBox(vbOK, "The Track Information File Of A Cannot Be Read !");
  edit();
  EXPECT_TRUE(editorsOpened.isEmpty());

  QFile info(gPaths[4] + "/A.tvf");
  ASSERT_TRUE(info.open(QIODevice::WriteOnly));
  info.close();
  edit();
  EXPECT_EQ(editorsOpened, QStringList{"Playedit"});
  EXPECT_EQ(gLastQueueIndex, 1);
  EXPECT_EQ(queue->LblLastQue().Caption(), "1");
  queue->setGroupFlag(true);
  edit();
  EXPECT_EQ(editorsOpened, (QStringList{"Playedit", "Spedit"}));
  queue->setGroupFlag(false);

  QFile::remove(gTrackPath[ids["B"]]);
  select(2);
  dialogs.answerMsgBox(vbOK, "The Requested Track B No Longer Exists !");
  edit();
  EXPECT_EQ(texts(), (QStringList{"A", "C"}));
  EXPECT_EQ(positions(), (std::vector<int>{1, 2}));
  EXPECT_EQ(gQueueSeconds, 360);
}

// Edit while the disk holds what it looks at of the row's files: what comes back is acted on for
// the row Edit was clicked on while it is still the one selected (moved or not), and dropped when
// the DJ cut it or selected another row, or a fade began meanwhile; of two Edits the last one
// counts, so one editor opens.
TEST_F(PlayQueueTest, WhatEditFindsCountsForTheRowItWasClickedOnOnly) {
  const struct {
    const char* what;
    bool fileGone;  // B's music file removed before Edit
    std::function<void()> meanwhile;
    QStringList opened;
    int lastIndex;
    QString box;  // the box Edit shows, if any
    QStringList rowsAfter;
  } cases[] = {
      {"nothing", false, [] {}, {"Playedit"}, 2, {}, {"A", "B", "C"}},
      {"the row moved up",
       false,
       [this] { queue->CmdQueUp_Click(); },
       {"Playedit"},
       1,
       {},
       {"B", "A", "C"}},
      {"a second Edit",
       false,
       [this] { queue->CmdClEdit_Click(); },
       {"Playedit"},
       2,
       {},
       {"A", "B", "C"}},
      {"the row cut", false, [this] { queue->CmdQueCut_Click(); }, {}, 0, {}, {"A", "C"}},
      {"another row selected", false, [this] { select(1); }, {}, 0, {}, {"A", "B", "C"}},
      {"a fade began", false, [this] { fadeRunning = true; }, {}, 0, {}, {"A", "B", "C"}},
      {"its file gone, the row moved down",
       true,
       [this] { queue->CmdQueDown_Click(); },
       {},
       0,
       "The Requested Track B No Longer Exists !",
       {"A", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    queue->removeAllRows();
    ids.clear();
    clearTrackTable();
    addToQueue({"A", "B", "C"});
    for (const char* name : {"A", "B", "C"}) {
      QFile info(gPaths[4] + "/" + name + ".tvf");
      ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    }
    if (c.fileGone) {
      ASSERT_TRUE(QFile::remove(gTrackPath[ids["B"]]));
    }
    editorsOpened.clear();
    gLastQueueIndex = 0;
    fadeRunning = false;
    select(2);
    {
      test::HeldDisk disk;
      SetEditorReadHold(disk.hold());
      queue->CmdClEdit_Click();
      EXPECT_TRUE(queue->editChecking());
      c.meanwhile();
      SetEditorReadHold({});
      EXPECT_TRUE(editorsOpened.isEmpty()) << "the editor opened before the disk answered";
      if (!c.box.isEmpty()) dialogs.answerMsgBox(vbOK, c.box);
      disk.letGo();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !queue->editChecking(); }, 10000))
          << "what Edit looked at did not come back";
    }
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(editorsOpened, c.opened);
    EXPECT_EQ(gLastQueueIndex, c.lastIndex);
    EXPECT_EQ(texts(), c.rowsAfter);
  }
}

// A track whose information waits for the one-time upgrade in a file of the earlier layout (any
// extension but "tvf", in any case) has no information file the editor could open: Edit says it
// waits for the upgrade, not that a file was not found. A file of another track counts for none.
TEST_F(PlayQueueTest, EditOfATrackWaitingForTheUpgradeSaysSo) {
  addToQueue({"Artist A - Tone A"});
  select(1);
  const struct {
    const char* oldFile;
    const char* said;
  } cases[] = {
      {"Artist A - Tone A.dat",
       "The Track Information File Of Artist A - Tone A Still Has The "
       "Layout Of An Earlier Version And Waits For The Upgrade"},
      {"ARTIST a - tone a.OLD",
       "The Track Information File Of Artist A - Tone A Still Has The "
       "Layout Of An Earlier Version And Waits For The Upgrade"},
      {"Artist A - Tone AB.dat",
       "The Track Information File Of Artist A - Tone A Cannot Be Read !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oldFile);
    const QString old = gPaths[4] + "/" + c.oldFile;
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("~ALL CATEGORIES\r\n");
    f.close();
    const qsizetype boxes = dialogs.msgBoxes().size();
    dialogs.answerMsgBox(vbOK, c.said);
    edit();
    EXPECT_EQ(dialogs.msgBoxes().size(), boxes + 1);
    EXPECT_TRUE(editorsOpened.isEmpty());
    EXPECT_EQ(queue->count(), 1);
    QFile::remove(old);
  }
}

TEST_F(PlayQueueTest, RememberTheClickedRow) {
  addToQueue({"A", "B"});
  queue->ListView2_ItemClick(queue->row(2));
  EXPECT_EQ(gLastQueueIndex, 2);
  EXPECT_EQ(queue->LblLastQue().Caption(), "2");
}

// The queue's controls follow its model: a change, a move and the name typed into Text5.
TEST_F(PlayQueueTest, ControlsAreViewsOfTheModel) {
  addToQueue({"A", "B", "C"});
  select(2);
  ListItem* b = queue->row(2);
  queue->model().update(2, [](QueueRow& r) {
    r.comment = "Edited";
    r.request = true;
  });
  EXPECT_EQ(b->text(qcComment), "Edited");
  EXPECT_EQ(b->foreground(qcGenre).color(), toQColor(kQueueRequestColor));
  EXPECT_TRUE(PlayQueue::isRequestRow(b));
  queue->model().move(2, 3);
  EXPECT_EQ(queue->row(3), b);  // the same row object moved, selected as before
  EXPECT_EQ(queue->selectedRow(), b);
  EXPECT_EQ(PlayQueue::position(b), 2);
  EXPECT_EQ(b->Tag(), "2");
  EXPECT_EQ(PlayQueue::trackIdOf(b), std::optional<int>(ids["B"]));
  queue->setGroupScripts({"1,0:00:01,1,2,0,-1,1,-1,180", "2,0:00:05,1,2,0,-1,3,-1,180"});
  EXPECT_EQ(queue->List3().ListCount(), 2);
  queue->Text5().setText("Typed Name");
  EXPECT_EQ(queue->listName(), "Typed Name");
  queue->setListFolder("/lists/typed");
  EXPECT_EQ(queue->ListView2().Tag(), "/lists/typed");
  // A row of another list belongs to no queue.
  EXPECT_EQ(PlayQueue::queueOf(library.ListItems().Item(1)), nullptr);
  EXPECT_EQ(PlayQueue::trackIdOf(library.ListItems().Item(1)), std::nullopt);
}

// Relative luminance of a colour and the contrast of two, as readability of text is judged.
double luminance(const QColor& c) {
  auto lin = [](double v) {
    v /= 255;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
int distance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

TEST_F(PlayQueueTest, EveryRowIsReadableInItsColourSelectedOrNot) {
  // One row for every colour a row can have, drawn out of focus (the DJ is at the decks) and in
  // focus.
  const std::optional<VbColorValue> colours[] = {
      std::nullopt, kQueueRequestColor, kQueueSoundBiteColor, vbMagenta,
      vbGreen,      kQueueAutoPlayColor};
  for (const auto& colour : colours) {
    QueueEntry e;
    e.text = QStringLiteral("MWMW HMHM");
    e.color = colour;
    queue->appendRow(e);
  }
  ListView& list = queue->ListView2();
  list.resize(600, 200);
  list.show();
  QWidget elsewhere;  // the window the DJ works in meanwhile
  elsewhere.show();
  const QColor back = list.palette().color(QPalette::Base);
  for (const bool focused : {false, true}) {
    (focused ? static_cast<QWidget&>(list) : elsewhere).activateWindow();
    QApplication::setActiveWindow(focused ? static_cast<QWidget*>(&list) : &elsewhere);
    QCoreApplication::processEvents();
    ASSERT_EQ(list.isActiveWindow(), focused);
    for (int i = 1; i <= queue->count(); ++i) {
      const QColor text =
          colours[i - 1] ? toQColor(*colours[i - 1]) : list.palette().color(QPalette::Text);
      for (const bool selected : {false, true}) {
        SCOPED_TRACE(testing::Message() << "row " << i << (selected ? " selected" : "")
                                        << (focused ? " in focus" : " out of focus"));
        list.clearSelection();
        if (selected) queue->row(i)->setSelected(true);
        const QImage img = list.viewport()->grab().toImage();
        const QRect cell = list.visualItemRect(queue->row(i))
                               .intersected(QRect(0, 0, list.columnWidth(0), img.height()));
        // The row's background: the list's dark one, or the selection band.
        const QColor ground = img.pixelColor(cell.right() - 2, cell.center().y());
        EXPECT_LT(luminance(ground), 0.05) << ground.name().toStdString();
        if (selected)
          EXPECT_GE(distance(ground, back), 64) << "the selection shows";
        else
          EXPECT_EQ(ground, back);
        // The text: drawn in the row's own colour, selected or not, and readable on its ground.
        QColor ink = ground;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
          for (int x = cell.left(); x < cell.right(); ++x)
            if (distance(img.pixelColor(x, y), ground) > distance(ink, ground))
              ink = img.pixelColor(x, y);
        EXPECT_LE(distance(ink, text), 48)
            << ink.name().toStdString() << " drawn for " << text.name().toStdString();
        EXPECT_GE(contrast(text, ground), 4.5);
      }
    }
  }
  // Rows without a mark stand apart from the marked ones.
  for (const auto& colour : colours) {
    if (colour) {
      EXPECT_GE(distance(list.palette().color(QPalette::Text), toQColor(*colour)), 60);
    }
  }
}

TEST(MainGenre, FirstVisibleNameAfterTheHead) {
  EXPECT_EQ(MainGenre("~ALL CATEGORIES,~x,Rock,Pop"), "Rock");
  EXPECT_EQ(MainGenre("~ALL CATEGORIES"), "");
  EXPECT_EQ(MainGenre("~ALL CATEGORIES,~x"), "");
  EXPECT_EQ(MainGenre(""), "");
  EXPECT_EQ(MainGenre("Rock,Pop"), "Pop");  // element 0 is always the head
}

// A length no track can have (a damaged table entry) still gives a whole, non-negative text.
TEST_F(PlayQueueTest, TimingsOfAnAbsurdLengthStayWhole) {
  addTrack("Huge", 1e300);
  addToQueue({"Huge"});
  queue->Command11_Click();
  EXPECT_EQ(column(1, qcGenre), "153722867280912930:07");
}

}  // namespace
}  // namespace tarvo
