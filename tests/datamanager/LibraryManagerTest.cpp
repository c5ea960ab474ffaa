#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <functional>

#include "AudioFixtures.h"
#include "FakeGainTool.h"
#include "app/DmanPassword.h"
#include "app/ToolForms.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "datamanager/AlbInfo.h"
#include "datamanager/ArtProf.h"
#include "datamanager/DmanHooks.h"
#include "datamanager/GenInfo.h"
#include "datamanager/LoudnessLevelling.h"
#include "datamanager/frmdman.h"
#include "library/EditorFixture.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/settings/Settings.h"

namespace tarvo {
namespace {

// Stand-ins for the forms the manager hands over to: each records what it found at its load.
struct HandOverLog {
  QStringList opened;  // form names, in order
  QString referenceOperation;
  QString referenceName;
  // Starts at a number that no test expects, as playlistMode does, so a form that was not opened
  // cannot pass for one that was.
  int referenceRow = -2;
  int playlistMode = 99;
};
HandOverLog gHandOvers;

template <const char* Name>
class FakeTarget : public Form {
 public:
  void Form_Load() override {
    gHandOvers.opened << QString::fromLatin1(Name);
    // Read during the load, so the manager must have set the operation and the chosen name before
    // it opens the form. Values set afterwards would not show up here.
    if (gLibraryManagerLink) {
      gHandOvers.referenceOperation = gLibraryManagerLink->referenceOperation();
      gHandOvers.referenceName = gLibraryManagerLink->selectedReferenceName();
      gHandOvers.referenceRow = gLibraryManagerLink->selectedReferenceRow();
    }
    gHandOvers.playlistMode = gPlaylistManagerMode;
  }
};
// Named arrays are needed here because a string literal cannot be a template argument.
constexpr char kTransfer[] = "FrmTransfer";
constexpr char kJingleImport[] = "frmJingEdit";
constexpr char kPlaySave[] = "PlaySave";
constexpr char kReferenceEditor[] = "frmdbfed";

// Adds to the editor fixture what the manager needs beyond the library files: a sound engine with
// one virtual output device, and a clean state of the globals that forms use to signal each other.
class LibraryManagerTest : public test::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    backend_ = std::make_shared<VirtualBackend>(QStringList{"Main"}, 44100, 512);
    AudioEngine::instance().setBackend(backend_);
    gHandOvers = {};
    // These globals outlive a test. A refresh request or a file count left by one test would
    // change what the next one sees at its first activation or at the close.
    gDmanRefreshTracks = gDmanRefreshReferences = false;
    gUtilityFileCount = 0;
    gCdPlayerInUse = false;
  }
  void TearDown() override {
    // A test may have pointed this at an object in its own body, which is gone by the time
    // TearDown runs.
    gDmanLevelling = nullptr;
    if (isLoaded<frmdman>()) {
      // The form refuses to unload while a levelling run is marked busy, so a test that broke off
      // in that state would leave the form loaded for the next one.
      if (LoudnessLevelling* l = form<frmdman>().levelling()) l->Busy = false;
      unload(form<frmdman>());
    }
    EditorFixture::TearDown();
    AudioEngine::instance().setBackend(nullptr);
  }

  // Activates the form by hand, because the lists are filled at the first activation and not at
  // the load. The form then shows the jingles view. Prepare tracks, settings and gDmanLevelling
  // before this call.
  frmdman& open() {
    frmdman& m = form<frmdman>();
    m.Form_Activate();
    return m;
  }
  // Index 0 of Command3 is the music view and 1 the jingles view.
  frmdman& openMusic() {
    frmdman& m = open();
    m.Command3_Click(0);
    return m;
  }
  // Rows count from 1, unlike the name lists, whose indexes count from 0.
  static ListItem* row(frmdman& m, int index) { return m.ListView1->ListItems().Item(index); }
  static QStringList cells(frmdman& m, int index) {
    QStringList out{row(m, index)->Text()};
    for (int c = 1; c < kManagerColumnCount; ++c) out << row(m, index)->SubItems(c);
    return out;
  }
  // Sets the list's state first and calls the handler last, since the handler works from that
  // state. Returns void because ASSERT_GE needs it; a name that is not found ends this helper but
  // not the calling test.
  static void chooseName(frmdman& m, const QString& name) {
    const int index = int(m.listedNames().indexOf(name));
    ASSERT_GE(index, 0) << name.toStdString();
    m.List1->setListIndex(index);
    m.List1->setSelected(index, true);
    m.List1_Click();
  }
  // Does what a click on a row does: the row becomes the selected item, then the handler runs and
  // makes it the clicked row. The two can part later, for instance after a find.
  void click(frmdman& m, int index) {
    m.ListView1->setSelectedItem(row(m, index));
    m.ListView1_ItemClick(row(m, index));
  }
  // Gives row numbers counted from 1, as strings, in list order.
  QStringList selectedRows(frmdman& m) {
    QStringList out;
    for (int i = 1; i <= m.ListView1->ListItems().Count(); ++i)
      if (row(m, i)->Selected()) out << QString::number(i);
    return out;
  }
  // Returns the jingle's index in the tables. The first one added gets 1, because entry 0 is
  // already taken.
  int addJingle(const QString& name) {
    const QString path = gPaths[2] + u'/' + name + ".wav";
    writeBytes(path, QByteArray(100, 'j'));
    gJingleName.push_back(name);
    gJinglePath.push_back(path);
    return int(gJingleName.size()) - 1;
  }
  // The index counts from 0: 0 is the categories line, 1 the artists, 2 the albums, 4 the tempo
  // and 11 the volume line. The list is taken by value, so calls can be nested without touching
  // the defaults.
  static QStringList withLine(QStringList lines, int index, const QString& text) {
    lines[index] = text;
    return lines;
  }

  std::shared_ptr<VirtualBackend> backend_;
};

TEST_F(LibraryManagerTest, OpensOnJinglesAndCategoriesAndFillsAtFirstActivationOnly) {
  addTrack("a song.mp3");
  addJingle("horn");
  // A text file in the folder of a category is what turns its mark from a dash into "Info File".
  writeBytes(gPaths[5] + "/Pop/notes.txt", "x");
  frmdman& m = open();
  EXPECT_EQ(m.Caption(), QStringLiteral("Data Manager "));
  EXPECT_EQ(m.ViewName, QStringLiteral("Jingles"));
  EXPECT_EQ(m.listedNames(), (QStringList{"Rock", "Pop"}));
  EXPECT_EQ(m.nameMarks(), (QStringList{" - ", "Info File"}));
  ASSERT_EQ(m.ListView1->ListItems().Count(), 1);
  // The hundred bytes round to 0.00 megabytes, the file name is shown in proper case, and the last
  // cell is the jingle's index in the tables.
  EXPECT_EQ(cells(m, 1), (QStringList{"Horn.wav", "0.00", "-", "-", gJinglePath[1], "-", "-", "-",
                                      "-", "-", "-", "1"}));
  EXPECT_FALSE(m.LstCats->isEnabled());

  addJingle("bell");
  gLibraryChanged = false;
  m.Form_Activate();
  EXPECT_EQ(m.ListView1->ListItems().Count(), 1) << "a later activation fills only when asked";
  EXPECT_FALSE(gLibraryChanged);
  // The request flag is used up by the activation that serves it, so one request gives one refill.
  gDmanRefreshTracks = true;
  m.Form_Activate();
  EXPECT_EQ(m.ListView1->ListItems().Count(), 2);
  EXPECT_TRUE(gLibraryChanged);
  EXPECT_FALSE(gDmanRefreshTracks);
}

TEST_F(LibraryManagerTest, MusicRowsShowTheTrackTable) {
  const int a = addTrack("a song.mp3");
  addTrack("gone.mp3");
  // Removes the music file and leaves the track in the table, as when a file is deleted outside
  // the program.
  QFile::remove(music("gone.mp3"));
  // The artists line holds its head without a name, and the volume line is the mark for a track
  // that has no values yet.
  const int c =
      addTrack("cheap.mp3", withLine(withLine(defaultLines(), 1, "~ALL ARTISTS"), 11, "?"));
  // The second half of the volume line is no number. Then both cells show "?", the readable 92.1
  // included.
  const int d = addTrack("dull.mp3", withLine(withLine(defaultLines(), 2, ""), 11, "92.1,x"));
  // 1572864 bytes are one and a half times 1048576, hence the 1.50 in the size cell.
  writeBytes(music("a song.mp3"), QByteArray(1572864, 'x'));
  frmdman& m = openMusic();
  ASSERT_EQ(m.ListView1->ListItems().Count(), 3) << "a missing file gives no row";
  EXPECT_EQ(m.Label18->Caption(), QStringLiteral("4")) << "the running number counts it";
  EXPECT_EQ(cells(m, 1), (QStringList{"A Song.mp3", "1.50", "-3.2", "1.5", music("a song.mp3"),
                                      "120", "1999-Mar", "4", "1", "1", "0", QString::number(a)}));
  EXPECT_EQ(cells(m, 2).mid(2, 2), (QStringList{"?", "?"}));
  // The count is the number of comma-separated entries minus the head: "~ALL ARTISTS" gives 0, a
  // line with one name gives 1, and an empty line gives -1.
  EXPECT_EQ(cells(m, 2)[9], QStringLiteral("0")) << "the head alone";
  EXPECT_EQ(cells(m, 2)[11], QString::number(c));
  EXPECT_EQ(cells(m, 3).mid(2, 2), (QStringList{"?", "?"}));
  EXPECT_EQ(cells(m, 3)[10], QStringLiteral("-1")) << "an empty line";
  EXPECT_EQ(cells(m, 3)[11], QString::number(d));
  EXPECT_EQ(m.Command13->Caption(), QStringLiteral("Add Tracks"));

  // Suspended refreshes: a view switch changes the folder and the lists' state, not the rows.
  m.Check1->setValue(1);
  m.Command3_Click(1);
  EXPECT_EQ(m.Label20->Caption(), gPaths[2]);
  EXPECT_FALSE(m.LstArts->isEnabled());
  EXPECT_EQ(m.ListView1->ListItems().Count(), 3);
}

TEST_F(LibraryManagerTest, NameTracksFilterAndSelectionCycle) {
  addTrack("one.mp3");
  // The name is stored here with a blank after the comma and in lower case, and in the next track
  // in capitals. Both must still count as references to Pop.
  addTrack("two.mp3", withLine(defaultLines(), 0, "~ALL CATEGORIES, pop"));
  addTrack("three.mp3", withLine(defaultLines(), 0, "~ALL CATEGORIES,POP,Rock"));
  frmdman& m = openMusic();
  chooseName(m, "Pop");
  EXPECT_EQ(m.SelectedReference, QStringLiteral("Pop"));
  EXPECT_EQ(m.Label16->Caption(), QStringLiteral("Categories - Pop"));
  EXPECT_EQ(m.listedTrackIds(), (std::vector<int>{2, 3})) << "case and a blank after the comma";
  EXPECT_TRUE(m.Command22->isEnabled());
  EXPECT_FALSE(m.Command12->isEnabled()) << "no row selected";

  // Cuts the track list down to the tracks of the chosen name. Row numbers change with it:
  // Two.mp3, the second track, is now row 1.
  m.Command22_Click();
  ASSERT_EQ(m.ListView1->ListItems().Count(), 2);
  EXPECT_EQ(row(m, 1)->Text(), QStringLiteral("Two.mp3"));
  EXPECT_EQ(m.Label18->Caption(), QStringLiteral("2"));

  m.Command14_Click();
  EXPECT_EQ(m.Command14->Caption(), QStringLiteral("Clear All"));
  EXPECT_EQ(selectedRows(m), (QStringList{"1", "2"}));
  EXPECT_TRUE(m.Command12->isEnabled());
  EXPECT_TRUE(m.Command15->isEnabled());
  // After a click on a row the button no longer offers to clear the whole list but the selected
  // rows. Its next click therefore clears, and the caption goes back to the start.
  m.ListView1_ItemClick(row(m, 2));
  EXPECT_EQ(m.Command14->Caption(), QStringLiteral("Clear Selected"));
  EXPECT_FALSE(m.Command5->isEnabled()) << "two rows: no single edit";
  m.Command14_Click();
  EXPECT_EQ(m.Command14->Caption(), QStringLiteral("Select All"));
  EXPECT_TRUE(selectedRows(m).isEmpty());

  // A name's track selects its row.
  m.List2->setListIndex(1);
  m.List2->setSelected(1, true);
  m.List2_Click();
  EXPECT_EQ(selectedRows(m), (QStringList{"2"}));
  EXPECT_EQ(m.clickedRow()->text, QStringLiteral("Three.mp3"));
  // The references are shown as the file spells them, not as the category folder is spelled.
  EXPECT_EQ(m.trackReferences(0), (QStringList{"POP", "Rock"}));
  EXPECT_EQ(m.Command14->Caption(), QStringLiteral("Clear Selected"));

  m.Command28_Click();
  EXPECT_EQ(m.ListView1->ListItems().Count(), 3);
}

TEST_F(LibraryManagerTest, FindStepsUpThroughTheMatches) {
  for (const char* name : {"a", "mix b", "c", "d", "e", "f mix", "g", "h", "remix i", "j"})
    addTrack(QString::fromLatin1(name) + ".mp3");
  frmdman& m = openMusic();
  // In capitals, to show that case does not matter. Rows 2, 6 and 9 match.
  dialogs_.answerInput(QStringLiteral("MIX"));
  m.Command7_Click();
  EXPECT_EQ(selectedRows(m), (QStringList{"2", "6", "9"}));
  EXPECT_EQ(m.Command7->Caption(), QStringLiteral("Show 1 Of 3"));
  // Makes row 9 the current one without touching the selection, so the step starts from the lowest
  // match. Each further click drops that match and moves up: 2, 6, 9 becomes 2, 6 and then 2.
  m.ListView1->setCurrentItem(row(m, 9), 0, QItemSelectionModel::NoUpdate);
  m.Command7_Click();
  EXPECT_EQ(selectedRows(m), (QStringList{"2", "6"}));
  EXPECT_EQ(m.Command7->Caption(), QStringLiteral("Show 2 Of 3"));
  m.Command7_Click();
  EXPECT_EQ(selectedRows(m), (QStringList{"2"}));
  EXPECT_EQ(m.Command7->Caption(), QStringLiteral("Find")) << "row 2 is among the first three";

  // A search that finds nothing also takes away the selection left by the search before it.
  dialogs_.answerInput(QStringLiteral("   "));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("No Matches Found"));
  m.Command7_Click();
  EXPECT_TRUE(selectedRows(m).isEmpty());
  EXPECT_EQ(m.Command7->Caption(), QStringLiteral("Find"));
}

TEST_F(LibraryManagerTest, LetterJumpsFallBackToLowerLetters) {
  // Two digits with a leading zero keep the names in numeric order when they are sorted, so the
  // first C row is row 41.
  for (int i = 0; i < 40; ++i) addTrack(QStringLiteral("a%1.mp3").arg(i, 2, 10, QChar(u'0')));
  for (int i = 0; i < 40; ++i) addTrack(QStringLiteral("c%1.mp3").arg(i, 2, 10, QChar(u'0')));
  // With Rock and Pop from the fixture ahead of them, the first Z name has index 2.
  for (int i = 0; i < 60; ++i) category(QStringLiteral("Z%1").arg(i, 2, 10, QChar(u'0')));
  frmdman& m = openMusic();
  // The jump is judged by what is visible, so the form needs a real size and must be shown. The 80
  // rows do not fit into it at once.
  m.resize(1000, 700);
  m.show();
  m.Combo2->setCurrentIndex(int(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ").indexOf(u'Z')));
  EXPECT_EQ(m.List1->TopIndex(), 2) << "the first Z name";
  m.Combo1->setCurrentIndex(3);  // "D": no D rows, so the first C row
  const QRect visible = m.ListView1->viewport()->rect();
  const QRect first = m.ListView1->visualItemRect(row(m, 41));
  EXPECT_TRUE(visible.intersects(first));
  m.Combo1->setCurrentIndex(26);  // "0": only itself, nothing moves
  EXPECT_TRUE(visible.intersects(m.ListView1->visualItemRect(row(m, 41))));
}

TEST_F(LibraryManagerTest, BulkAddAsksOnceAndChangesOnlyTheTracksWithoutTheName) {
  for (int i = 1; i <= 5; ++i) {
    // Tracks 2 and 4 already carry the name in another spelling, which counts as having it.
    const QString line = (i == 2 || i == 4) ? "~ALL CATEGORIES,Rock,pop" : "~ALL CATEGORIES,Rock";
    addTrack(QStringLiteral("t%1.mp3").arg(i), withLine(defaultLines(), 0, line));
  }
  frmdman& m = openMusic();
  chooseName(m, "Pop");
  m.Command14_Click();
  // Kept as bytes, so that even a rewrite with the same names in another spelling would be
  // noticed.
  const QByteArray before2 = readBytes(info("t2"));
  // The question counts the 5 selected rows, not the 3 tracks that will change.
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Create 5 References In Folder Categories\\Pop ?"));
  m.Command12_Click();
  EXPECT_TRUE(gLibraryChanged);
  for (int i : {1, 3, 5}) {
    EXPECT_EQ(lines(info(QStringLiteral("t%1").arg(i)))[0],
              QStringLiteral("~ALL CATEGORIES,Rock,Pop"));
    EXPECT_EQ(gTrackCategories[size_t(i)], QStringLiteral("~ALL CATEGORIES,Rock,Pop"));
    EXPECT_EQ(row(m, i)->SubItems(kColCategories), QStringLiteral("2"));
  }
  EXPECT_EQ(readBytes(info("t2")), before2);
  EXPECT_EQ(row(m, 2)->SubItems(kColCategories), QStringLiteral("2"));
  EXPECT_TRUE(selectedRows(m).isEmpty());
  EXPECT_EQ(m.listedTrackIds(), (std::vector<int>{1, 2, 3, 4, 5}));

  // No to the question changes nothing.
  for (int i = 1; i <= 5; ++i) row(m, i)->setSelected(true);
  const QByteArray before1 = readBytes(info("t1"));
  dialogs_.answerMsgBox(vbNo, QStringLiteral("Delete 5 References From Folder Categories\\Pop ?"));
  m.Command15_Click();
  EXPECT_EQ(readBytes(info("t1")), before1);
}

TEST_F(LibraryManagerTest, EleventhNameIsRefusedAndAFileLessTrackChangesInTheTableOnly) {
  QString nine = "~ALL CATEGORIES";
  // Ten names follow the head in the end, which is the most a track may carry. Pop would be the
  // eleventh.
  for (int i = 1; i <= 10; ++i) nine += QStringLiteral(",N%1").arg(i);
  addTrack("full.mp3", withLine(defaultLines(), 0, nine));
  const int bare = addTrack("bare.mp3");
  // Takes away the information file alone. The track then changes in the table and in its row, and
  // the file is not created anew.
  QFile::remove(info("bare"));
  frmdman& m = openMusic();
  chooseName(m, "Pop");
  m.Command14_Click();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Create 2 References"));
  // The refusal concerns one track and does not end the run: the next row still gets its
  // reference.
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Max 10 References per track Exceeded"));
  m.Command12_Click();
  EXPECT_EQ(lines(info("full"))[0], nine);
  EXPECT_EQ(row(m, 1)->SubItems(kColCategories), QStringLiteral("10"));
  EXPECT_EQ(gTrackCategories[size_t(bare)], QStringLiteral("~ALL CATEGORIES,Rock,Pop"));
  EXPECT_EQ(row(m, 2)->SubItems(kColCategories), QStringLiteral("2"));
  EXPECT_FALSE(QFile::exists(info("bare")));
}

TEST_F(LibraryManagerTest, ReorderRoundTripKeepsTheFile) {
  addTrack("song.mp3", withLine(defaultLines(), 1, "~ALL ARTISTS,Abba,Queen,Cher"));
  frmdman& m = openMusic();
  click(m, 1);
  EXPECT_EQ(m.trackReferences(1), (QStringList{"Abba", "Queen", "Cher"}));
  const QByteArray before = readBytes(info("song"));
  // Index 1 stands for the artists list. Command31 moves the chosen entry up and Command32 moves
  // it down.
  m.Command31_Click(1);  // nothing selected: nothing moves
  m.LstArts->setListIndex(0);
  m.LstArts->setSelected(0, true);
  m.Command31_Click(1);  // the first entry cannot go up
  EXPECT_EQ(readBytes(info("song")), before);
  m.Command32_Click(1);
  EXPECT_EQ(lines(info("song"))[1], QStringLiteral("~ALL ARTISTS,Queen,Abba,Cher"));
  EXPECT_EQ(gTrackArtists[1], QStringLiteral("~ALL ARTISTS,Queen,Abba,Cher"));
  // The selection travels with the moved entry. Without that, the next click would move Queen
  // instead of bringing Abba back.
  EXPECT_EQ(m.LstArts->ListIndex(), 1);
  m.Command31_Click(1);
  EXPECT_EQ(readBytes(info("song")), before);
}

TEST_F(LibraryManagerTest, PerTrackDeleteWorksOnTheClickedRowAfterAFind) {
  const int a = addTrack("alpha.mp3", withLine(defaultLines(), 0, "~ALL CATEGORIES,Rock,Pop"));
  const int b = addTrack("beta.mp3", withLine(defaultLines(), 0, "~ALL CATEGORIES,Rock,Pop"));
  frmdman& m = openMusic();
  click(m, 1);
  const QByteArray betaBefore = readBytes(info("beta"));
  dialogs_.answerInput(QStringLiteral("beta"));
  m.Command7_Click();
  // From here on the selected item is beta while the clicked row is still alpha. The delete must
  // follow the clicked row, whose references the lists show.
  EXPECT_EQ(m.ListView1->SelectedItem(), row(m, 2));
  // Entry 1 of the clicked track's categories is Pop.
  m.LstCats->setListIndex(1);
  m.Command21_Click();
  EXPECT_EQ(lines(info("alpha"))[0], QStringLiteral("~ALL CATEGORIES,Rock"));
  EXPECT_EQ(gTrackCategories[size_t(a)], QStringLiteral("~ALL CATEGORIES,Rock"));
  EXPECT_EQ(row(m, 1)->SubItems(kColCategories), QStringLiteral("1"));
  EXPECT_EQ(readBytes(info("beta")), betaBefore);
  EXPECT_EQ(gTrackCategories[size_t(b)], QStringLiteral("~ALL CATEGORIES,Rock,Pop"));
  EXPECT_EQ(m.trackReferences(0), (QStringList{"Rock"}));
}

TEST_F(LibraryManagerTest, DeleteBelowTheNameTracksRemovesFromTheSelectedOnes) {
  addTrack("one.mp3", withLine(defaultLines(), 0, "~ALL CATEGORIES,Rock,Pop"));
  addTrack("two.mp3", withLine(defaultLines(), 0, "~ALL CATEGORIES,Pop"));
  frmdman& m = openMusic();
  chooseName(m, "Pop");
  // The second entry of the name's tracks is two.mp3. The other one stays unselected and has to
  // keep its reference.
  m.List2->setSelected(1, true);
  m.Command16_Click();
  // The head stays when the last name goes, so the row counts 0 references and not -1.
  EXPECT_EQ(lines(info("two"))[0], QStringLiteral("~ALL CATEGORIES"));
  EXPECT_EQ(row(m, 2)->SubItems(kColCategories), QStringLiteral("0"));
  EXPECT_EQ(lines(info("one"))[0], QStringLiteral("~ALL CATEGORIES,Rock,Pop"));
  EXPECT_EQ(m.listedTrackIds(), (std::vector<int>{1}));
}

TEST_F(LibraryManagerTest, TappedTempoIsCountedAndSavedToLineFive) {
  addTrack("click.mp3");
  // Replaces the placeholder by twenty seconds of real audio, long enough for the positions from
  // 10 to 12 seconds used below.
  test::writeToneMp3(music("click.mp3"), 44100 * 20);
  frmdman& m = openMusic();
  click(m, 1);
  row(m, 1)->setSelected(true);
  // Counting needs the preview to play, because taps are measured by the player's position.
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Please Start The Track First !!"));
  m.Command25_Click();
  EXPECT_EQ(m.Command25->Caption(), QStringLiteral("Count Bpm"));

  m.Command18_Click();
  ASSERT_EQ(m.MediaPlayer1->PlayState(), 2);
  m.Command25_Click();
  EXPECT_EQ(m.Command25->Caption(), QStringLiteral("See Result"));
  EXPECT_EQ(m.Text1->Text(), QStringLiteral("Waiting !"));
  EXPECT_TRUE(m.Picture3->Visible());
  // Five taps at 10.0, 10.5, 11.0, 11.5 and 12.0 seconds give four gaps of 0.5 seconds, and 60 /
  // 0.5 is 120 beats a minute. The positions are set by hand, so the speed of the test machine
  // does not matter.
  for (int i = 0; i < 5; ++i) {
    m.MediaPlayer1->setCurrentPosition(10.0 + 0.5 * i);
    m.Form_KeyDown(32);
  }
  EXPECT_EQ(m.Text1->Text(), QStringLiteral("Beat= 5"));
  m.Command25_Click();
  EXPECT_EQ(m.Text1->Text(), QStringLiteral("120"));
  EXPECT_EQ(m.Command25->Caption(), QStringLiteral("Count Bpm"));
  EXPECT_TRUE(m.beatFlash().on());
  EXPECT_DOUBLE_EQ(m.beatFlash().period(), 0.5);
  // The flash lights on the tick that reaches a beat and goes dark on the next.
  m.MediaPlayer1->setCurrentPosition(12.02);
  m.BeatTimer_Timer();
  const QPoint centre = m.Shape16->geometry().center();
  EXPECT_EQ(m.Picture2->grab().toImage().pixelColor(centre), QColor(255, 0, 0));
  m.BeatTimer_Timer();
  EXPECT_NE(m.Picture2->grab().toImage().pixelColor(centre), QColor(255, 0, 0));

  QStringList expected = lines(info("click"));
  dialogs_.answerMsgBox(vbCancel, QStringLiteral("Save Bpm Value 120 To Track click ?"));
  m.Command26_Click();
  EXPECT_EQ(lines(info("click")), expected) << "Cancel writes nothing";
  // Blanks around the number are dropped and a decimal comma becomes a point before the value
  // reaches the file, the table and the row.
  m.Text1->setText(QStringLiteral(" 98,5 "));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("To Track click ?"));
  m.Command26_Click();
  expected[4] = QStringLiteral("98.5");
  EXPECT_EQ(lines(info("click")), expected);
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("98.5"));
  EXPECT_EQ(row(m, 1)->SubItems(kColBpm), QStringLiteral("98.5"));
  EXPECT_TRUE(gLibraryChanged);

  // A tempo of 0 means there is no result to save. No answer is queued, since no question is
  // expected.
  m.Text1->setText(QStringLiteral("0"));
  m.Command26_Click();  // nothing, no question
}

TEST_F(LibraryManagerTest, TheBeatFlashGoesOutWhenALevellingRunTakesThePreview) {
  GainToolLevelling levelling;
  // Set before the form opens; the manager takes up the levelling from here, and without it the
  // button is disabled.
  gDmanLevelling = &levelling;
  addTrack("click.mp3", withLine(defaultLines(), 11, "?"));
  test::writeToneMp3(music("click.mp3"), 44100 * 20);
  test::FakeGainTool tool(root_ + "/tool");
  tool.answer("read", "click.mp3", test::FakeGainTool::stored(music("click.mp3"), "0.000000"));
  frmdman& m = openMusic();
  m.show();
  click(m, 1);
  m.Command18_Click();
  ASSERT_EQ(m.MediaPlayer1->PlayState(), 2);
  m.Command25_Click();
  for (int i = 0; i < 5; ++i) {
    m.MediaPlayer1->setCurrentPosition(10.0 + 0.5 * i);
    m.Form_KeyDown(32);
  }
  m.Command25_Click();
  ASSERT_TRUE(m.beatFlash().on());
  // Lights the flash before the run starts, so the test shows that the run puts it out and not
  // just that it was dark.
  m.MediaPlayer1->setCurrentPosition(12.02);
  m.BeatTimer_Timer();
  const QPoint centre = m.Shape16->geometry().center();
  const auto lit = [&] { return m.Picture2->grab().toImage().pixelColor(centre) == Qt::red; };
  ASSERT_TRUE(lit());

  // The run releases the preview: nothing plays any more, and the flash stays dark after it.
  m.Command8_Click();
  EXPECT_EQ(m.MediaPlayer1->FileName(), QString());
  // Lets the real timer run, since a flash that went dark with the release could light again at a
  // later tick.
  test::pumpEvents(400);  // several ticks of the beat timer
  EXPECT_FALSE(lit());
  EXPECT_FALSE(m.beatFlash().on());
}

TEST_F(LibraryManagerTest, TapsThatDoNotMoveGiveNoTempo) {
  addTrack("click.mp3");
  test::writeToneMp3(music("click.mp3"), 44100 * 20);
  frmdman& m = openMusic();
  click(m, 1);
  m.Command18_Click();
  m.Command25_Click();
  // The position is set once, so the six taps are counted but have no time between them, and no
  // tempo can be worked out.
  m.MediaPlayer1->setCurrentPosition(5.0);
  // Real key presses reach the counter whichever control of the form has them.
  for (int i = 0; i < 6; ++i)
    QTest::keyClick(i % 2 ? static_cast<QWidget*>(m.Picture2) : m.Command26, Qt::Key_Space);
  EXPECT_EQ(m.Text1->Text(), QStringLiteral("Beat= 6"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("More Beat Information Required"));
  m.Command25_Click();
  EXPECT_EQ(m.Text1->Text(), QStringLiteral("0"));
  EXPECT_FALSE(m.beatFlash().on());
}

TEST_F(LibraryManagerTest, ADisabledManagerCountsNoTaps) {
  addTrack("click.mp3");
  test::writeToneMp3(music("click.mp3"), 44100 * 20);
  frmdman& m = openMusic();
  m.show();
  click(m, 1);
  m.Command18_Click();
  m.Command25_Click();
  // The key goes to a control inside the form and still counts as a tap.
  QTest::keyClick(m.Picture2, Qt::Key_Space);
  EXPECT_EQ(m.Text1->Text().toStdString(), "Beat= 1");
  // Disabled while it works or waits for a form it opened, the window keeps the keyboard; its
  // keys come to the window itself and count nothing.
  m.setEnabled(false);
  QTest::keyClick(&m, Qt::Key_Space);
  EXPECT_EQ(m.Text1->Text().toStdString(), "Beat= 1");
  // The count goes on from 1 to 2, so the key pressed while the form was disabled was dropped and
  // not kept for later.
  m.setEnabled(true);
  QTest::keyClick(&m, Qt::Key_Space);
  EXPECT_EQ(m.Text1->Text().toStdString(), "Beat= 2");
}

TEST_F(LibraryManagerTest, UndecodablePreviewPlaysNothing) {
  // Zero bytes hold no MPEG frame header, which begins with a run of set bits, so the decoder
  // finds nothing to play.
  writeBytes(music("broken.mp3"), QByteArray(4096, '\0'));
  addTrack("broken.mp3");
  frmdman& m = openMusic();
  click(m, 1);
  m.Command18_Click();
  EXPECT_NE(m.MediaPlayer1->PlayState(), 2);
  // The failure is told in the preview bar. No message box is expected.
  EXPECT_FALSE(m.previewBar()->Text().isEmpty());
}

TEST_F(LibraryManagerTest, NoOutputDeviceDisablesThePreview) {
  // An engine without devices has to be in place before the form opens, since the checks follow
  // the opening directly.
  AudioEngine::instance().setBackend(std::make_shared<VirtualBackend>(QStringList{}, 44100, 512));
  frmdman& m = open();
  EXPECT_FALSE(m.Command18->isEnabled());
  EXPECT_EQ(m.Command18->ToolTipText(), QStringLiteral("No Sound Output Device"));
  EXPECT_FALSE(m.Command8->isEnabled()) << "no levelling in this build";
  EXPECT_EQ(m.Command8->toolTip(), kNotAvailableTip);
}

TEST_F(LibraryManagerTest, CloseAsksItsQuestionsInTheMusicViewOnly) {
  registerToolForm<FakeTarget<kTransfer>>(QStringLiteral("FrmTransfer"));
  GainToolLevelling levelling;
  gDmanLevelling = &levelling;
  test::FakeGainTool tool(root_ + "/tool");
  tool.answer("read", "one.mp3", test::FakeGainTool::stored(music("one.mp3"), "-1.200000"));
  addTrack("one.mp3", withLine(defaultLines(), 11, "?"));
  // Makes the close ask its first question. The "?" in the track's volume line is what makes it
  // ask the second.
  gUtilityFileCount = 3;
  {
    frmdman& m = openMusic();
    // Yes leads to the transfer form and ends this close attempt: the manager stays loaded and the
    // volume question is not reached.
    dialogs_.answerMsgBox(vbYes, QStringLiteral("There Are 3 Tracks in the Utility Folder !"));
    m.Command6_Click();
    EXPECT_EQ(gHandOvers.opened, QStringList{"FrmTransfer"});
    EXPECT_FALSE(m.isEnabled());
    EXPECT_TRUE(isLoaded<frmdman>());
    unload(form<FakeTarget<kTransfer>>());
    EXPECT_TRUE(m.isEnabled()) << "the transfer form hands back";
    dialogs_.answerMsgBox(vbNo, QStringLiteral("Tracks in the Utility Folder"));
    dialogs_.answerMsgBox(vbYes, QStringLiteral("1 Track/s have not had Volume Unified"));
    m.Command6_Click();
    // Asserted because the next line takes the first call and would fail badly on an empty list.
    ASSERT_FALSE(tool.argvs().isEmpty()) << "Yes runs the levelling";
    EXPECT_EQ(tool.argvs().first(), (QStringList{"-o", "-s", "c", music("one.mp3")}));
    EXPECT_TRUE(isLoaded<frmdman>());
    dialogs_.answerMsgBox(vbNo, QStringLiteral("Utility Folder"));
    m.Command6_Click();  // the track is levelled now: no second question
    EXPECT_FALSE(isLoaded<frmdman>());
  }
  // The file count is still 3, yet the close asks nothing, because the questions belong to the
  // music view.
  frmdman& m = open();  // the jingles view
  m.Command6_Click();
  EXPECT_FALSE(isLoaded<frmdman>());

  frmdman& busy = open();
  ASSERT_NE(busy.levelling(), nullptr);
  busy.levelling()->Busy = true;
  EXPECT_FALSE(unload(busy)) << "a levelling run keeps the form open";
  // Freed again so that the form can be unloaded in TearDown.
  busy.levelling()->Busy = false;
}

TEST_F(LibraryManagerTest, AddButtonOpensTheImportOfTheView) {
  registerToolForm<FakeTarget<kTransfer>>(QStringLiteral("FrmTransfer"));
  registerToolForm<FakeTarget<kJingleImport>>(QStringLiteral("frmJingEdit"));
  const QString horn = gPaths[2] + QStringLiteral("/Horn.wav");
  // A real sound file, because the preview must have hold of it before the import is opened.
  test::writeToneWav(horn, 44100);
  gJingleName.push_back(QStringLiteral("Horn"));
  gJinglePath.push_back(horn);
  frmdman& m = open();  // the jingles view
  EXPECT_EQ(m.Command13->Caption(), QStringLiteral("Add Jingles"));
  ASSERT_TRUE(m.Command13->isEnabled());
  click(m, 1);
  m.Command18_Click();
  ASSERT_FALSE(m.MediaPlayer1->FileName().isEmpty());
  // The same button opens a different form in each view. The manager is disabled until that form
  // unloads.
  m.Command13_Click();
  EXPECT_EQ(gHandOvers.opened, QStringList{"frmJingEdit"});
  EXPECT_TRUE(m.MediaPlayer1->FileName().isEmpty()) << "the preview is let go first";
  EXPECT_FALSE(m.isEnabled());
  unload(form<FakeTarget<kJingleImport>>());
  EXPECT_TRUE(m.isEnabled());

  m.Command3_Click(0);  // the music view
  m.Command13_Click();
  EXPECT_EQ(gHandOvers.opened, (QStringList{"frmJingEdit", "FrmTransfer"}));
  unload(form<FakeTarget<kTransfer>>());
}

TEST_F(LibraryManagerTest, ReferenceHandOffsAndPlaylistManagerMode) {
  registerToolForm<FakeTarget<kReferenceEditor>>(QStringLiteral("frmdbfed"));
  registerToolForm<FakeTarget<kPlaySave>>(QStringLiteral("PlaySave"));
  for (int i = 1; i <= 3; ++i) addTrack(QStringLiteral("t%1.mp3").arg(i));
  frmdman& m = openMusic();
  // With no name chosen, neither rename (Command9) nor delete (Command2) opens the editor, and
  // neither shows a message.
  m.Command9_Click();
  m.Command2_Click();
  EXPECT_TRUE(gHandOvers.opened.isEmpty()) << "no name chosen";
  // Set directly instead of through the list. The head of a reference line is kept in every
  // information file the tests write, so it can be neither renamed nor deleted.
  m.SelectedReference = QStringLiteral("~ALL CATEGORIES");
  dialogs_.answerMsgBox(
      vbOK, QStringLiteral("Cannot Rename ~ALL CATEGORIES It is Required By The System !"));
  m.Command9_Click();
  dialogs_.answerMsgBox(
      vbOK, QStringLiteral("Cannot Delete ~ALL CATEGORIES It is Required By  TARVO 2007"));
  m.Command2_Click();
  EXPECT_TRUE(gHandOvers.opened.isEmpty());
  chooseName(m, "Rock");
  // Both buttons open the same editor, which learns what to do from the operation text; "Del"
  // stands for delete.
  m.Command2_Click();
  EXPECT_EQ(gHandOvers.referenceOperation, QStringLiteral("Del"));
  EXPECT_EQ(m.Label4->Caption(), QStringLiteral("Del"));
  EXPECT_FALSE(m.isEnabled());
  unload(form<FakeTarget<kReferenceEditor>>());
  EXPECT_TRUE(m.isEnabled());

  // The mode depends on the number of selected rows: 2 give -1, and the third one added below
  // gives 0. In the jingles view it is -1 again.
  row(m, 1)->setSelected(true);
  row(m, 2)->setSelected(true);
  m.Command30_Click();
  EXPECT_EQ(gHandOvers.playlistMode, -1);
  unload(form<FakeTarget<kPlaySave>>());
  row(m, 3)->setSelected(true);
  m.Command30_Click();
  EXPECT_EQ(gHandOvers.playlistMode, 0);
  unload(form<FakeTarget<kPlaySave>>());
  m.Command3_Click(1);
  m.Command30_Click();
  EXPECT_EQ(gHandOvers.playlistMode, -1) << "the jingles view";
  unload(form<FakeTarget<kPlaySave>>());
}

// The name list as a user works it: a name chosen with the arrow key, another clicked with the
// mouse; Delete then acts on the clicked name.
TEST_F(LibraryManagerTest, AClickedNameIsTheChosenOneForDelete) {
  registerToolForm<FakeTarget<kReferenceEditor>>(QStringLiteral("frmdbfed"));
  frmdman& m = openMusic();
  // Mouse events are sent to positions on the screen, so the list must be laid out and visible
  // before they mean anything.
  m.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  const int pop = int(m.listedNames().indexOf("Pop"));
  const int rock = int(m.listedNames().indexOf("Rock"));
  ASSERT_GE(pop, 0);
  ASSERT_GE(rock, 0);
  m.List1->setFocus();
  // Presses the arrow key towards Pop from wherever the list stands. The limit of five keeps a
  // list that does not react from looping for ever.
  for (int i = 0; i < 5 && m.List1->ListIndex() != pop; ++i)
    QTest::keyClick(m.List1, pop > m.List1->ListIndex() ? Qt::Key_Down : Qt::Key_Up);
  ASSERT_EQ(m.SelectedReference, QStringLiteral("Pop"));

  QTest::mouseClick(m.List1->viewport(), Qt::LeftButton, {},
                    m.List1->visualItemRect(m.List1->item(rock)).center());
  // Three things must move together on the click: the list's index, its selection and the
  // manager's chosen name. The delete works with the last, so a stale one would hand over Pop.
  EXPECT_EQ(m.List1->ListIndex(), rock);
  EXPECT_TRUE(m.List1->Selected(rock));
  EXPECT_EQ(m.SelectedReference, QStringLiteral("Rock"));
  EXPECT_EQ(m.Label16->Caption(), QStringLiteral("Categories - Rock"));

  QTest::mouseClick(m.Command2, Qt::LeftButton);
  EXPECT_EQ(gHandOvers.opened, QStringList{"frmdbfed"});
  EXPECT_EQ(gHandOvers.referenceOperation, QStringLiteral("Del"));
  EXPECT_EQ(gHandOvers.referenceName, QStringLiteral("Rock"));
  // The editor gets the index in the list as well as the name, counted from 0.
  EXPECT_EQ(gHandOvers.referenceRow, rock);
  unload(form<FakeTarget<kReferenceEditor>>());
}

TEST_F(LibraryManagerTest, PasswordMenuStoresAHashAskedTwice) {
  frmdman& m = open();
  const QString section = QStringLiteral("Startup");
  // Starts without a password and with free access, so that a change to either setting can be
  // seen.
  SaveSetting(section, "DmanPassWord", "");
  SaveSetting(section, "DmanAccess", "True");

  // The two entries differ in the last letter. Neither the password nor the access setting may
  // change then.
  dialogs_.answerInput(QStringLiteral("secret"));
  dialogs_.answerInput(QStringLiteral("secrex"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("PassWords Do Not Match !"));
  m.mnuRestrict_Click();
  EXPECT_EQ(GetSetting(section, "DmanPassWord", ""), QString());
  EXPECT_EQ(GetSetting(section, "DmanAccess", ""), QStringLiteral("True"));

  dialogs_.answerInput(QStringLiteral("  "));
  dialogs_.answerInput(QStringLiteral("  "));
  m.mnuRestrict_Click();
  const QString stored = GetSetting(section, "DmanPassWord", "");
  EXPECT_TRUE(IsDmanPasswordHash(stored)) << "never the plain text";
  EXPECT_EQ(GetSetting(section, "DmanAccess", ""), QStringLiteral("False"));
  // The check compares with the copy in memory, so the stored hash is loaded into it first.
  gDmanPassword = ReadDmanPassword();
  EXPECT_TRUE(VerifyDmanPassword(QStringLiteral("  "))) << "blanks count as a password";
  EXPECT_FALSE(VerifyDmanPassword(QStringLiteral("secret")));

  dialogs_.answerInput(std::nullopt);  // Cancel: unrestricted, the hash stays
  m.mnuRestrict_Click();
  EXPECT_EQ(GetSetting(section, "DmanAccess", ""), QStringLiteral("True"));
  EXPECT_EQ(GetSetting(section, "DmanPassWord", ""), stored);
  // The copy in memory is global and would carry over into the next test.
  gDmanPassword.clear();
}

TEST_F(LibraryManagerTest, UnifyVolumeLevelsTheRowsAndGivesTheControlsBack) {
  GainToolLevelling levelling;
  gDmanLevelling = &levelling;
  // Stored before the form opens, because the target boxes are filled from these settings: 92 and
  // 5 make 92.5.
  SaveSetting(QStringLiteral("MpGain"), QStringLiteral("GainInt"), QStringLiteral("92"));
  SaveSetting(QStringLiteral("MpGain"), QStringLiteral("GainDec"), QStringLiteral("5"));
  const int a = addTrack("a.mp3", withLine(defaultLines(), 11, "?"));
  const int b = addTrack("b.mp3", withLine(defaultLines(), 11, "?"));
  test::FakeGainTool tool(root_ + "/tool");
  tool.answer("read", "a.mp3", test::FakeGainTool::stored(music("a.mp3"), "-1.200000"));
  tool.answer("read", "b.mp3", test::FakeGainTool::stored(music("b.mp3"), "0.500000"));

  frmdman& m = openMusic();
  ASSERT_NE(m.levelling(), nullptr);
  EXPECT_EQ(m.txtTargetInt->Text() + m.lblDecimal->Caption() + m.txtTargetDec->Text(), "92.5");
  for (QWidget* w : {static_cast<QWidget*>(m.Command8), static_cast<QWidget*>(m.txtTargetInt)})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

  // While a run lasts only the button (to cancel) stays live, and the form stays open.
  m.levelling()->SetLevellingControls(false);
  EXPECT_EQ(m.Command8->Caption(), QStringLiteral("CANCEL"));
  EXPECT_TRUE(m.Command8->isEnabled());
  for (QWidget* w : {static_cast<QWidget*>(m.txtTargetInt), static_cast<QWidget*>(m.List1),
                     static_cast<QWidget*>(m.ListView1), static_cast<QWidget*>(m.Command6),
                     static_cast<QWidget*>(m.Command1[0])})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(unload(m));
  m.levelling()->SetLevellingControls(true);

  m.Command8_Click();
  // Both files are read first and changed afterwards. The steps lift a from 90.2 by 2 x 1.5 dB to
  // 93.2 and b from 88.5 by 3 x 1.5 dB to 93.0.
  EXPECT_EQ(tool.argvs(), (QList<QStringList>{{"-o", "-s", "c", music("a.mp3")},
                                              {"-o", "-s", "c", music("b.mp3")},
                                              {"-g", "2", "-q", music("a.mp3")},
                                              {"-g", "3", "-q", music("b.mp3")}}));
  const struct {
    int id;
    QString vol;
  } ends[] = {{a, "93.2"}, {b, "93.0"}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.id);
    ListItem* item = nullptr;
    // Looks the row up by its track id instead of its position, so the check does not depend on
    // how the list is sorted.
    for (int i = 1; i <= m.ListView1->ListItems().Count(); ++i)
      if (m.rowOf(row(m, i))->ref == e.id) item = row(m, i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->SubItems(kColVol) + ',' + item->SubItems(kColChange), e.vol + ",0.0");
    EXPECT_EQ(m.rowOf(item)->vol + ',' + m.rowOf(item)->change, e.vol + ",0.0")
        << "the row model follows what the run shows";
    EXPECT_EQ(gTrackGain[size_t(e.id)], e.vol + ",0.0");
  }
  EXPECT_FALSE(m.levelling()->Busy);
  EXPECT_EQ(m.Command8->Caption(), QStringLiteral("UNIFY VOLUME"));
  for (QWidget* w : {static_cast<QWidget*>(m.Command8), static_cast<QWidget*>(m.txtTargetInt),
                     static_cast<QWidget*>(m.txtTargetDec), static_cast<QWidget*>(m.List1),
                     static_cast<QWidget*>(m.ListView1), static_cast<QWidget*>(m.Command6),
                     static_cast<QWidget*>(m.Command1[0]), static_cast<QWidget*>(m.Command3[1])})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  // Giving the controls back must not enable a button whose own condition is not met.
  EXPECT_FALSE(m.Command12->isEnabled()) << "no name chosen";

  // Changed after the run and written when the form unloads, not while typing.
  m.txtTargetInt->setText(QStringLiteral("88"));
  EXPECT_TRUE(unload(m));
  EXPECT_EQ(GetSetting(QStringLiteral("MpGain"), QStringLiteral("GainInt"), QString()), "88")
      << "the target is kept at the close";
}

TEST_F(LibraryManagerTest, ShowInfoOpensTheFormOfTheListedKindAndFollowsItsMark) {
  album("Gold");
  // The notes are editable only with the manager's lock open.
  struct AccessOpen {
    // Saved before the constructor opens the lock and put back by the destructor, so the old state
    // returns even when an ASSERT leaves the test early.
    bool was = gDmanAccess;
    AccessOpen() { gDmanAccess = true; }
    ~AccessOpen() { gDmanAccess = was; }
  } access;
  struct Case {
    // The index of the Command1 button: 0 lists categories, 1 artists and 2 albums.
    int kind;
    QString name;
    // The middle case takes the double click and the others the button, so both ways in are
    // covered.
    bool doubleClick;
    // Gives null when the form is not loaded. It asks isLoaded first because form<>() would create
    // the form.
    std::function<InfoForm*()> shown;
  };
  const Case cases[] = {
      {0, "Pop", false,
       []() -> InfoForm* { return isLoaded<GenInfo>() ? &form<GenInfo>() : nullptr; }},
      {1, "Abba", true,
       []() -> InfoForm* { return isLoaded<ArtProf>() ? &form<ArtProf>() : nullptr; }},
      {2, "Gold", false,
       []() -> InfoForm* { return isLoaded<AlbInfo>() ? &form<AlbInfo>() : nullptr; }},
  };
  frmdman& m = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    m.Command1_Click(c.kind);
    const int index = int(m.listedNames().indexOf(c.name));
    ASSERT_GE(index, 0);
    ASSERT_EQ(m.nameMarks()[index], QStringLiteral(" - "));
    m.List3->setListIndex(index);
    if (c.doubleClick)
      m.List3_DblClick();
    else
      m.Command29_Click();
    InfoForm* info = c.shown();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->FromLibraryManager());
    EXPECT_EQ(info->ReferenceName(), c.name);
    EXPECT_FALSE(m.isEnabled()) << "the manager waits for the form";
    // The form reads its notes after it has opened. The wait ends as soon as the read is done and
    // gives up after 10 seconds; text is typed in only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !info->Reading(); }, 10000))
        << "the form's read never came";

    info->Text1->setText(QStringLiteral("Notes"));
    info->Command3_Click();  // "Save And Close"
    EXPECT_EQ(c.shown(), nullptr);
    EXPECT_TRUE(m.isEnabled());
    // Saving created the notes, so the mark changes in the manager's own data and in the list
    // beside the names, without a reload by the test.
    EXPECT_EQ(m.nameMarks()[index], QStringLiteral("Info File"));
    EXPECT_EQ(m.List3->List(index), QStringLiteral("Info File"));
  }
}

}  // namespace
}  // namespace tarvo
