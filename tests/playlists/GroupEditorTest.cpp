#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QImage>

#include "PlaylistFixture.h"
#include "app/GroupScript.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/TextFile.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/PlaylistLoader.h"
#include "playlists/Spedit.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

// A recorded performance of two tracks, A on deck 1 and B on deck 2, seven elements, recorded
// from 00:10:00 of the session clock. The fade of B has A's stop between its start and its end.
//   1 00:00:00 Load A      2 00:00:05 Start A    3 00:02:00 Load B     4 00:03:00 Start B
//   5 00:03:01 Start Fade B (part fade, speed 25)   6 00:03:04 Stop A   7 00:03:06 End Fade B
const QString kScriptA =
    "1,00:10:00,1,2,0,-1,1,-1,200#2,00:10:05,1,2,0,-1,3,-1,200#6,00:13:04,1,2,0,-1,13,-1,200";
const QString kScriptB =
    "3,00:12:00,2,3,0,-1,1,-1,180#4,00:13:00,2,3,0,-1,3,-1,180#5,00:13:01,2,3,2,25,9,-1,180#"
    "7,00:13:06,2,3,2,25,11,-1,180";

class GroupEditorTest : public test::PlaylistFixture {
 protected:
  void SetUp() override {
    PlaylistFixture::SetUp();
    gQueueSeconds = 0;
    Spedit::playQueue = [this] { return &queue; };
    a = addTrack("Artist - Alpha", 200);
    b = addTrack("Artist - Bravo", 180);
  }
  void TearDown() override {
    if (isLoaded<Spedit>()) unload(form<Spedit>());
    flushDeferredDeletes();
    Spedit::playQueue = nullptr;
    PlaylistFixture::TearDown();
  }

  // A group playlist on disk, entry by entry (track id and script), loaded into the queue.
  void loadGroupPlaylist(const std::vector<std::pair<int, QString>>& entries) {
    folder = playlistFolder("Gigs", "Wedding(Grp)");
    int n = 0;
    for (const auto& [id, script] : entries) {
      ++n;
      writeLink(folder + "/" + entryFileName(n, gTrackName[id]), gTrackPath[id], {});
      WriteLines(folder + "/" + groupScriptFileName(gTrackName[id], n), {script});
    }
    ASSERT_EQ(loadPlaylist(queue, folder, "Wedding(Grp)").outcome, PlaylistLoadOutcome::Complete);
  }
  // A script file as the disk holds it once the saves handed to the writer are made.
  QString scriptFile(int id, int n) const {
    written();
    return ReadLines(folder + "/" + groupScriptFileName(gTrackName[id], n)).value(0);
  }

  Spedit& open() { return form<Spedit>(); }
  static QStringList column(Spedit& f, int c) {
    QStringList out;
    for (int i = 1; i <= f.ListView1->ListItems().Count(); ++i) {
      ListItem* item = f.ListView1->ListItems().Item(i);
      out << (c == 0 ? item->Text() : item->SubItems(c));
    }
    return out;
  }
  static void select(Spedit& f, int row) {
    ListItem* item = f.ListView1->ListItems().Item(row);
    f.ListView1->setSelectedItem(item);
    item->setSelected(true);
  }
  static void edit(Spedit& f, int row) {
    select(f, row);
    f.Command4_Click();
  }
  static void click(Spedit& f, int spinner, bool up, int times = 1) {
    for (int i = 0; i < times; ++i) f.UpDown1[size_t(spinner)]->click(up);
  }
  // The elements of a script line (the test fails on a refused line).
  static std::vector<GroupScriptElement> elements(const QString& line) {
    const GroupScriptParse parse = parseGroupScript(line);
    EXPECT_TRUE(parse.ok()) << parse.error.toStdString();
    return parse.elements;
  }

  test::ScriptedDialogs dialogs;
  PlayQueue queue;
  QString folder;
  int a = 0, b = 0;
};

TEST_F(GroupEditorTest, ListsEveryElementOfBothTracksInTimeOrderFromZero) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  Spedit& f = open();
  EXPECT_EQ(f.Caption(), "Grp Playlist Wedding(Grp)");
  EXPECT_EQ(f.playlistFolder(), folder);
  EXPECT_EQ(f.ListView1->ColumnHeaders().Count(), 14);
  EXPECT_EQ(column(f, 1), QStringList({"00:00:00", "00:00:05", "00:02:00", "00:03:00", "00:03:01",
                                       "00:03:04", "00:03:06"}));
  EXPECT_EQ(column(f, 2), QStringList({"Load Artist - Alpha", "Start Track", "Load Artist - Bravo",
                                       "Start Track", "Start Fade", "Stop Track", "End Fade"}));
  EXPECT_EQ(column(f, 0), QStringList({"1", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(column(f, 3), QStringList({"1", "1", "2", "2", "2", "1", "2"}));
  EXPECT_EQ(column(f, 5), QStringList({"-", "-", "-", "-", "Part", "-", "Part"}));
  EXPECT_EQ(column(f, 6), QStringList({"-", "-", "-", "-", "25", "-", "25"}));
  EXPECT_EQ(column(f, 9), QStringList({"200", "-", "180", "-", "-", "-", "-"}));
  // The raw columns hold what a save writes back; they are not shown.
  EXPECT_EQ(column(f, 12), QStringList({"-1", "-1", "-1", "-1", "25", "-1", "25"}));
  for (int c : {1, 8, 9, 12, 13, 14}) EXPECT_EQ(f.ListView1->ColumnHeaders().Item(c).Width(), 0);
  EXPECT_EQ(f.Check1->Value(), vbUnchecked);
  EXPECT_FALSE(f.Picture1->isVisible());
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

TEST_F(GroupEditorTest, MovingAnElementTenSecondsLaterMovesEveryLaterOneAndIsSaved) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  Spedit& f = open();
  edit(f, 4);  // Start B at 00:03:00
  ASSERT_TRUE(f.Picture1->isVisibleTo(&f));
  EXPECT_FALSE(f.Command2->isEnabled());
  EXPECT_FALSE(f.ListView1->isEnabled());
  EXPECT_EQ(f.Label1[1]->Caption(), "00:02:00");  // the minimum: the row before
  click(f, 1, true, 10);
  EXPECT_EQ(f.LblTm2->Caption(), "00:03:10");
  EXPECT_EQ(f.LblDif->Caption(), "00:01:10");
  EXPECT_EQ(f.UpDown1[1]->Value(), 10);  // the spinner shows the seconds
  f.Command5_Click();
  EXPECT_FALSE(f.Picture1->isVisibleTo(&f));
  EXPECT_TRUE(f.Command2->isEnabled());
  EXPECT_EQ(column(f, 1), QStringList({"00:00:00", "00:00:05", "00:02:00", "00:03:10", "00:03:11",
                                       "00:03:14", "00:03:16"}));

  f.Command2_Click();
  EXPECT_FALSE(isLoaded<Spedit>());
  const QStringList expected = {
      "1,00:00:00,1,2,0,-1,1,-1,200#2,00:00:05,1,2,0,-1,3,-1,200#6,00:03:14,1,2,0,-1,13,-1,200",
      "3,00:02:00,2,3,0,-1,1,-1,180#4,00:03:10,2,3,0,-1,3,-1,180#5,00:03:11,2,3,2,25,9,-1,180#"
      "7,00:03:16,2,3,2,25,11,-1,180"};
  EXPECT_EQ(queue.groupScripts(), expected);
  EXPECT_EQ(scriptFile(a, 1), expected[0]);
  EXPECT_EQ(scriptFile(b, 2), expected[1]);
  flushDeferredDeletes();

  // Opened again, the editor reads what was saved.
  Spedit& again = open();
  EXPECT_EQ(column(again, 1)[3], "00:03:10");
}

TEST_F(GroupEditorTest, TimeSpinnerMovesOneSecondPerClickAndKeepsOneSecondAfterTheRowBefore) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  Spedit& f = open();
  edit(f, 2);  // Start A at 00:00:05, after the load at 00:00:00
  click(f, 1, false, 10);
  EXPECT_EQ(f.LblTm2->Caption(), "00:00:01");
  EXPECT_EQ(f.UpDown1[1]->Value(), 1);
  f.Command6_Click();  // Cancel changes nothing
  EXPECT_EQ(column(f, 1)[1], "00:00:05");

  // Across the minute border each click is still one second, both ways.
  edit(f, 4);  // Start B at 00:03:00
  click(f, 1, false);
  EXPECT_EQ(f.LblTm2->Caption(), "00:02:59");
  EXPECT_EQ(f.UpDown1[1]->Value(), 59);
  click(f, 1, true, 2);
  EXPECT_EQ(f.LblTm2->Caption(), "00:03:01");
  EXPECT_EQ(f.UpDown1[1]->Value(), 1);
}

TEST_F(GroupEditorTest, FadeEndFollowsItsKindAndSpeedAndApplyReachesItsOwnFadeStart) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  Spedit& f = open();
  edit(f, 7);  // End Fade of B; the row before is A's stop at 00:03:04
  EXPECT_TRUE(f.Command3->isVisibleTo(&f));
  EXPECT_FALSE(f.UpDown1[1]->isEnabled());  // the end follows from start, kind and speed
  EXPECT_TRUE(f.UpDown1[2]->isEnabled());
  EXPECT_TRUE(f.Option1[1]->Value());
  EXPECT_FALSE(f.Option1[0]->isEnabled());

  f.Option1[2]->setValue(true);  // Pan
  click(f, 2, false, 5);         // speed 25 -> 20
  EXPECT_EQ(f.Label1[6]->Caption(), "20");
  EXPECT_EQ(f.LblDif->Caption(), "00:00:11");  // Gfade(30, pan)
  EXPECT_EQ(f.LblTm2->Caption(), "00:03:15");
  f.Option1[1]->setValue(true);                // PFade
  EXPECT_EQ(f.LblDif->Caption(), "00:00:05");  // Gfade(30, part fade)
  f.Option1[2]->setValue(true);
  f.Command5_Click();

  EXPECT_EQ(column(f, 5), QStringList({"-", "-", "-", "-", "Pan", "-", "Pan"}));
  EXPECT_EQ(column(f, 6)[4], "20");
  EXPECT_EQ(column(f, 6)[5], "-");  // A's stop between them is not the fade start
  EXPECT_EQ(column(f, 7)[5], "0");
  EXPECT_EQ(column(f, 1)[6], "00:03:15");

  f.Command2_Click();
  const auto bElements = elements(scriptFile(b, 2));
  ASSERT_EQ(bElements.size(), 4u);
  EXPECT_EQ(bElements[2].code, 9);
  EXPECT_EQ(bElements[2].kind, 3);
  EXPECT_EQ(bElements[2].speed, 20);
  EXPECT_EQ(bElements[3].kind, 3);
  EXPECT_EQ(bElements[3].speed, 20);
  EXPECT_EQ(elements(scriptFile(a, 1))[2].kind, 0);
}

TEST_F(GroupEditorTest, PositionChangeStepsWithinTheTrackLength) {
  // A's position moved to 120 s, and moved back to a position beyond its 200 s (a damaged value).
  loadGroupPlaylist({{a,
                      "1,00:10:00,1,2,0,-1,1,-1,200#2,00:10:05,1,2,0,-1,3,-1,200#"
                      "3,00:10:20,1,2,0,-1,15,120,200#4,00:10:30,1,2,0,-1,17,250,200"}});
  Spedit& f = open();
  edit(f, 3);
  EXPECT_TRUE(f.UpDown1[3]->isEnabled());
  EXPECT_TRUE(f.UpDown1[1]->isEnabled());
  EXPECT_EQ(f.Label1[10]->Caption(), "120");
  click(f, 3, true, 2);
  EXPECT_EQ(f.Label1[10]->Caption(), "122");
  f.Command5_Click();
  EXPECT_EQ(column(f, 10)[2], "122");
  edit(f, 4);
  EXPECT_EQ(f.UpDown1[3]->Max(), 200);
  click(f, 3, true);
  EXPECT_EQ(f.Label1[10]->Caption(), "200");
  click(f, 3, false);
  EXPECT_EQ(f.Label1[10]->Caption(), "199");
  f.Command5_Click();
  f.Command2_Click();
  const auto saved = elements(scriptFile(a, 1));
  EXPECT_EQ(saved[2].position, 122);
  EXPECT_EQ(saved[3].position, 199);
}

TEST_F(GroupEditorTest, ManualFadeTimesAfterTheDjAgrees) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  Spedit& f = open();
  edit(f, 7);
  dialogs.answerMsgBox(vbNo, "Manually Setting Fade Values May");
  f.Command3_Click();
  EXPECT_FALSE(f.UpDown1[1]->isEnabled());
  dialogs.answerMsgBox(vbYes, "Continue ?");
  f.Command3_Click();
  EXPECT_TRUE(f.UpDown1[1]->isEnabled());
  EXPECT_FALSE(f.Command3->isEnabled());
  const QString before = f.LblTm2->Caption();
  f.Option1[2]->setValue(true);  // the kind still changes, the time no longer follows it
  EXPECT_EQ(f.LblTm2->Caption(), before);
  click(f, 1, true, 3);
  f.Command5_Click();
  EXPECT_EQ(column(f, 5)[6], "Pan");
  EXPECT_EQ(column(f, 7)[6], "3");

  // A fade end edited later keeps its time: no time spinner, and "Man" stays disabled.
  const QString kept = column(f, 1)[6];
  edit(f, 7);
  EXPECT_FALSE(f.UpDown1[1]->isEnabled());
  EXPECT_FALSE(f.Command3->isEnabled());
  f.Option1[1]->setValue(true);
  EXPECT_EQ(f.LblTm2->Caption(), kept);
  f.Command5_Click();
  EXPECT_EQ(column(f, 1)[6], kept);
}

TEST_F(GroupEditorTest, FirstRowAndRepeatRowOpenNoPanel) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB + "#Repeat,00:13:06,2,3,2,25,21,-1,180"}});
  Spedit& f = open();
  EXPECT_EQ(f.Check1->Value(), vbChecked);
  dialogs.answerMsgBox(vbOK, kCantEditFirst);
  edit(f, 1);
  EXPECT_FALSE(f.Picture1->isVisibleTo(&f));
  edit(f, 8);
  EXPECT_EQ(column(f, 2)[7], "Repeat Play List");
  EXPECT_FALSE(f.Picture1->isVisibleTo(&f));
  EXPECT_TRUE(f.Command4->isEnabled());
}

TEST_F(GroupEditorTest, RepeatIsAddedOnceKeptAndRemoved) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  const auto repeats = [this] {
    int n = 0;
    for (const auto& e : elements(scriptFile(b, 2))) n += e.code == 21 ? 1 : 0;
    return n;
  };
  open().Check1->setValue(vbChecked);
  form<Spedit>().Command2_Click();
  flushDeferredDeletes();
  const auto saved = elements(scriptFile(b, 2));
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_TRUE(saved.back().repeat);
  EXPECT_EQ(saved.back().code, 21);
  EXPECT_EQ(saved.back().seconds, saved[3].seconds);  // the last row's time
  EXPECT_EQ(saved.back().trackId, b);
  EXPECT_EQ(elements(scriptFile(a, 1)).size(), 3u);

  Spedit& again = open();
  EXPECT_EQ(again.Check1->Value(), vbChecked);
  again.Command2_Click();
  flushDeferredDeletes();
  EXPECT_EQ(repeats(), 1);

  open().Check1->setValue(vbUnchecked);
  form<Spedit>().Command2_Click();
  flushDeferredDeletes();
  EXPECT_EQ(repeats(), 0);
  EXPECT_EQ(elements(scriptFile(b, 2)).size(), 4u);
}

TEST_F(GroupEditorTest, TrackHeldTwiceKeepsTwoScriptFiles) {
  // A, then B, then A again: the playlist's entries 1, 2 and 3.
  const QString second =
      "8,00:16:00,1,2,0,-1,1,-1,200#9,00:16:30,1,2,0,-1,3,-1,200#10,00:19:00,1,2,0,-1,13,-1,200";
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}, {a, second}});
  EXPECT_EQ(queue.count(), 2);
  Spedit& f = open();
  ASSERT_EQ(f.editor().count(), 10);
  edit(f, 9);  // the second start of A at 00:06:30
  EXPECT_EQ(f.LblTm2->Caption(), "00:06:30");
  click(f, 1, true, 4);
  f.Command5_Click();
  f.Command2_Click();
  EXPECT_FALSE(isLoaded<Spedit>());
  EXPECT_EQ(queue.groupScripts().size(), 3);
  EXPECT_EQ(scriptFile(a, 1),
            "1,00:00:00,1,2,0,-1,1,-1,200#2,00:00:05,1,2,0,-1,3,-1,200#"
            "6,00:03:04,1,2,0,-1,13,-1,200");
  EXPECT_EQ(scriptFile(a, 3),
            "8,00:06:00,1,2,0,-1,1,-1,200#9,00:06:34,1,2,0,-1,3,-1,200#"
            "10,00:09:04,1,2,0,-1,13,-1,200");
}

TEST_F(GroupEditorTest, RefusedScriptLineIsReportedAndNothingCanBeSaved) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  queue.setGroupScripts({kScriptA, "3,00:12:00,2,3,0,-1,1,-1"});
  dialogs.answerMsgBox(vbOK, kGroupEditorLoadError);
  Spedit& f = open();
  ASSERT_EQ(dialogs.msgBoxes().size(), 1);
  EXPECT_TRUE(dialogs.msgBoxes()[0].prompt.contains("Line 2: element 1: 8 fields instead of 9"))
      << dialogs.msgBoxes()[0].prompt.toStdString();
  EXPECT_EQ(column(f, 2), QStringList({"Load Artist - Alpha", "Start Track", "Stop Track"}));
  EXPECT_FALSE(f.Command2->isEnabled());
  edit(f, 2);
  f.Command6_Click();
  EXPECT_FALSE(f.Command2->isEnabled());
}

// A script file the disk does not take (a folder stands in its place) is named, with the reason,
// in a message that waits for nobody once the writer meets it; the editor closed at once, and the
// queue keeps the edited script (which the editor, opened again, reads).
TEST_F(GroupEditorTest, ScriptThatCannotBeStoredIsNamedAndTheQueueKeepsIt) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  const QString blocked = folder + "/" + groupScriptFileName(gTrackName[b], 2);
  ASSERT_TRUE(QFile::remove(blocked));
  ASSERT_TRUE(QDir().mkdir(blocked));
  Spedit& f = open();
  edit(f, 2);
  click(f, 1, true);
  f.Command5_Click();
  f.Command2_Click();
  EXPECT_FALSE(isLoaded<Spedit>());
  written();
  ASSERT_EQ(dialogs.notices().size(), 1);
  const QString told = dialogs.notices()[0];
  EXPECT_TRUE(told.startsWith(kGroupScriptsNotSaved + "\r\nArtist - Bravo2.txt: "))
      << told.toStdString();
  EXPECT_TRUE(told.contains(blocked)) << told.toStdString();
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
  EXPECT_EQ(elements(scriptFile(a, 1))[1].seconds, 6);
  EXPECT_EQ(elements(queue.groupScripts()[1])[1].seconds, 181);
}

TEST_F(GroupEditorTest, SaveRefusedWhenTheQueueNowHoldsAnotherPlaylist) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  Spedit& f = open();
  queue.clearQueue();
  queue.setGroupScripts({});
  dialogs.answerMsgBox(vbOK, kGroupQueueChanged);
  f.Command2_Click();
  EXPECT_TRUE(isLoaded<Spedit>());
  EXPECT_EQ(scriptFile(a, 1), kScriptA);
}

TEST_F(GroupEditorTest, OpenedAsTheConsolesToolFormAndFreesTheSlotWhenItCloses) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  registerToolForm<Spedit>(kGroupEditorForm);
  gRequestedToolForm = kGroupEditorForm;
  ASSERT_TRUE(ShowToolForm());
  EXPECT_TRUE(gToolFormOpen);
  EXPECT_EQ(form<Spedit>().editor().count(), 7);
  gStopRequested = true;
  form<Spedit>().Command1_Click();  // Exit writes nothing
  EXPECT_FALSE(isLoaded<Spedit>());
  EXPECT_FALSE(gToolFormOpen);
  EXPECT_FALSE(gStopRequested);
  EXPECT_EQ(scriptFile(a, 1), kScriptA);
}

TEST_F(GroupEditorTest, TheRowToEditIsDrawnSelected) {
  loadGroupPlaylist({{a, kScriptA}, {b, kScriptB}});
  Spedit& f = open();
  f.Show();
  select(f, 3);
  DoEvents();
  const QImage shot = f.ListView1->viewport()->grab().toImage();
  // A point of the "Command Details" cell right of its text.
  QHeaderView* header = f.ListView1->header();
  const int x = header->sectionPosition(2) + header->sectionSize(2) - 4;
  const auto rowColour = [&](int row) {
    const QRect r = f.ListView1->visualItemRect(f.ListView1->ListItems().Item(row));
    return shot.pixelColor(x, r.center().y());
  };
  const QPalette palette = f.ListView1->palette();
  // The style may shade the band a little; it stays near the highlight colour.
  const auto near = [](const QColor& x, const QColor& y) {
    return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) +
               std::abs(x.blue() - y.blue()) <
           24;
  };
  const auto isHighlight = [&](const QColor& c) {
    return near(c, palette.color(QPalette::Active, QPalette::Highlight)) ||
           near(c, palette.color(QPalette::Inactive, QPalette::Highlight));
  };
  EXPECT_TRUE(isHighlight(rowColour(3))) << rowColour(3).name().toStdString();
  EXPECT_FALSE(isHighlight(rowColour(2)));
  EXPECT_FALSE(isHighlight(rowColour(4)));
}

}  // namespace
}  // namespace tarvo
