// The CD ripper window over generated disc images: the track list, ticks and what they draw,
// refresh and tray, the preset text, entry and in-place editing, the checks before a rip, and
// rips started from the console.

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <QDir>
#include <QImage>
#include <QTest>

#include "CdImageFixture.h"
#include "IntakeHome.h"
#include "app/DeclairStart.h"
#include "app/EncoderPresets.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "intake/cMp3FileDataWriter.h"
#include "intake/cPluginManager.h"
#include "intake/frmRipDialog.h"
#include "intake/frmVBCDRip.h"
#include "library/TrackTable.h"
#include "platform/cd/CdDrive.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;
using Col = frmVBCDRip::Column;

// Each test runs against two generated disc images and empty music and utility folders inside its
// own home directory. SetUp only prepares files and globals; the window comes into being when a
// test calls open(), so a test can still change the ini file, settings or globals that the window
// reads while loading.
class RipperTest : public test::IntakeHome {
 protected:
  void SetUp() override {
    IntakeHome::SetUp();
    // With the machine's real drives left out, the drive list holds just the images named in
    // cdrip.ini, which is why the tests can count on two entries and on index 0 being disc.cue.
    setSystemCdDrivesListed(false);
    resetImageTrays();
    for (const char* folder : {"music", "util", "images"})
      QDir().mkpath(path(QLatin1String(folder)));
    // Slot 3 is the folder the duplicate check searches for library files, and slot 8 is the one
    // where rips are staged in a subfolder per artist.
    gPaths[3] = path(QStringLiteral("music"));
    gPaths[8] = path(QStringLiteral("util"));
    // The first number of each pair is the track length in CD sectors, 75 to the second. 300, 235
    // and 150 sectors last 4, 3 and 2 whole seconds, and the tracks start at sectors 0, 300 and
    // 535, shown as 00:00, 00:04 and 00:07.
    image = test::writeCdImage(path(QStringLiteral("images")), QStringLiteral("disc"),
                               {{300, 440}, {235, 550}, {150, 660}});
    // This disc has two tracks against three on the first, so the row count alone tells which disc
    // is loaded.
    other = test::writeCdImage(path(QStringLiteral("images")), QStringLiteral("other"),
                               {{150, 330}, {150, 770}});
    QDir().mkpath(App::Path());
    test::writeCdripIni(App::Path() + QStringLiteral("/cdrip.ini"), {image.cue, other.cue});
    // The lists hold an empty entry at index 0 and a "~ALL" entry so that the tests can see the
    // artist box leave both out: four entries here become two in the box.
    gArtistNames = {QString(), QStringLiteral("Abba"), QStringLiteral("~ALL Artists"),
                    QStringLiteral("Blur")};
    gAlbumNames = {QString(), QStringLiteral("Gold")};
    gCdDoorOpen = false;
  }
  void TearDown() override {
    // A test may already have unloaded its window, so both the pointer and the loaded state are
    // checked. Unloading comes before the globals are reset and the home directory goes, while
    // everything the window relies on still stands.
    if (ripper && ripper->isFormLoaded()) unload(*ripper);
    // These globals outlive a test, so each one must return to its idle value or the next test
    // would start with this one's caller, names or active form.
    gRipperCaller = 0;
    gRipping = false;
    gActiveToolForm = nullptr;
    gToolFormOpen = false;
    gArtistNames = {QString()};
    gAlbumNames = {QString()};
    gUtilityFileCount = 0;
    resetImageTrays();
    setSystemCdDrivesListed(true);
    IntakeHome::TearDown();
  }

  // Creates and loads the window without showing it; tests that need focus, key presses or
  // visibility call Show themselves. Only the latest window is remembered, so a test that opens
  // several in a loop has to unload each before the next.
  frmVBCDRip& open() {
    ripper = newForm<frmVBCDRip>();
    return *ripper;
  }
  Grid& grid() { return *ripper->grdTracks; }
  QString cell(int row, int column) { return grid().CellText(row, column); }
  // Writes straight into the grid cells, without the in-place editor and without ticking the row.
  void name(int row, const QString& title, const QString& artist, const QString& date) {
    grid().setCellText(row, Col::kColName, title);
    grid().setCellText(row, Col::kColArtist, artist);
    grid().setCellText(row, Col::kColYear, date);
  }
  // The colour drawn in a cell (left part, clear of its text).
  QColor drawn(int row, int column) {
    // Pending events run first, so that queued updates reach the grid before its picture is taken.
    DoEvents();
    const QImage picture = grid().grab().toImage();
    const QRect r = grid().cellBoundary(row, column);
    // The sample sits three pixels in from the right and top edges, which keeps it off the cell's
    // border.
    return picture.pixelColor(r.right() - 3, r.top() + 3);
  }
  static QColor rgb(int64_t bgr) { return toQColor(VbColorValue(bgr)); }

  test::CdImage image, other;
  // Becomes null by itself when the window is destroyed, so TearDown never follows a dangling
  // pointer.
  QPointer<frmVBCDRip> ripper;
};

TEST_F(RipperTest, ListsTheDiscsTracksUntickedInGrey) {
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  EXPECT_EQ(f.cboDrives->ListCount(), 2);
  EXPECT_EQ(f.cboDrives->List(0), QStringLiteral("Image: disc.cue"));
  ASSERT_EQ(grid().Rows(), 3);
  EXPECT_EQ(f.txtCDDBQuery->Text(), f.toc()->QueryText());
  // Sizes are those of the raw audio at 2352 bytes a sector: 300 sectors give 705600 bytes, which
  // divided by 1048576 is 0.67MB. In the same way 235 sectors give 0.53MB and 150 give 0.34MB.
  const QStringList expected[] = {{"Track 01", "1", "00:00", "00:04", "0.67MB"},
                                  {"Track 02", "2", "00:04", "00:03", "0.53MB"},
                                  {"Track 03", "3", "00:07", "00:02", "0.34MB"}};
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ((QStringList{cell(r, Col::kColName), cell(r, Col::kColTrack), cell(r, Col::kColStart),
                           cell(r, Col::kColLength), cell(r, Col::kColSize)}),
              expected[r - 1]);
    EXPECT_EQ(cell(r, Col::kColSelected), QString());
    // The tick is kept twice, as the cell's text and as its item data; an unticked row has no text
    // and the value 0.
    EXPECT_EQ(grid().CellItemData(r, Col::kColSelected), 0);
    EXPECT_EQ(grid().CellTextFlags(r, Col::kColSize), 38);
    EXPECT_EQ(grid().CellForeColor(r, Col::kColLength), 0x808080);
    // A back colour of -1 means that the cell has no colour of its own.
    EXPECT_EQ(grid().CellBackColor(r, Col::kColName), -1);
  }
  EXPECT_EQ(grid().SelectedRow(), 1);
  EXPECT_EQ(grid().SelectedCol(), Col::kColName);
  EXPECT_TRUE(f.Command1->isEnabled());
  // The entry boxes: library names without "~ALL", this year down to 1950, the months.
  EXPECT_EQ(f.cboArtist->ListCount(), 2);
  EXPECT_EQ(f.cboAlbum->Text(), QStringLiteral("Unknown"));
  EXPECT_EQ(f.cboYear->List(f.cboYear->ListCount() - 1), QStringLiteral("1950"));
  EXPECT_EQ(f.Combo1->Text(), QStringLiteral("xxx"));
  // Twelve months plus "xxx", the entry that stands for an unknown month.
  EXPECT_EQ(f.Combo1->ListCount(), 13);
}

TEST_F(RipperTest, TicksDrawTheTickAndTheTint) {
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  // Taken before anything is ticked, as the reference for both the tinted and the restored cells
  // below.
  const QColor plain = drawn(2, Col::kColArtist);
  f.Command2->Click();  // "Select All"
  // The caption changes with every click, so the same button selects all rows first and inverts
  // them the next time.
  EXPECT_EQ(f.Command2->Caption(), QStringLiteral("Invert"));
  for (int r = 1; r <= 3; ++r) {
    EXPECT_TRUE(f.isRowSelected(r));
    EXPECT_EQ(cell(r, Col::kColSelected), frmVBCDRip::kTick);
  }
  const QColor tint = rgb(frmVBCDRip::selectionTint());
  // The tint is blended from two system colours, so the test computes it the same way instead of
  // naming a fixed value.
  EXPECT_EQ(frmVBCDRip::selectionTint(), BlendColor(vbHighlight, vbWindowBackground, 32));
  EXPECT_NE(tint, plain);
  EXPECT_EQ(drawn(2, Col::kColArtist), tint);
  EXPECT_EQ(drawn(2, Col::kColTrack), tint);

  // A click on a tick cell toggles its row; Invert turns the others round.
  const QRect tick = grid().cellBoundary(2, Col::kColSelected);
  // cellBoundary counts from the grid's corner while the click is delivered to the viewport inside
  // it, so the viewport's offset has to be taken off.
  QTest::mouseClick(grid().viewport(), Qt::LeftButton, {},
                    tick.center() - grid().viewport()->geometry().topLeft());
  EXPECT_FALSE(f.isRowSelected(2));
  EXPECT_EQ(drawn(2, Col::kColArtist), plain);
  f.Command2->Click();  // "Invert"
  EXPECT_EQ(f.Command2->Caption(), QStringLiteral("Select All"));
  // Before the click rows 1 and 3 were ticked and row 2 was not; inverting leaves row 2 as the
  // only ticked one.
  EXPECT_EQ((QList<bool>{f.isRowSelected(1), f.isRowSelected(2), f.isRowSelected(3)}),
            (QList<bool>{false, true, false}));
  EXPECT_EQ(drawn(2, Col::kColArtist), tint);
  EXPECT_EQ(drawn(1, Col::kColArtist), plain);

  // The tick mark is drawn: the tick cell of a ticked row holds pixels of the text colour.
  DoEvents();
  const QImage picture = grid().grab().toImage();
  auto darkPixels = [&](int row) {
    // One pixel is cut from every side so that the cell's border is not counted as part of the
    // tick.
    const QRect r = grid().cellBoundary(row, Col::kColSelected).adjusted(1, 1, -1, -1);
    int dark = 0;
    // Each comparison adds 1 for a pixel with a grey value below 100 and 0 otherwise.
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) dark += qGray(picture.pixel(x, y)) < 100;
    return dark;
  };
  // A few dark pixels are enough for row 2, since the exact shape of the mark may vary; the
  // unticked row 1 must have none.
  EXPECT_GT(darkPixels(2), 3);
  EXPECT_EQ(darkPixels(1), 0);
}

TEST_F(RipperTest, RefreshKeepsEntriesOfTheSameDiscAndAnotherDiscReplacesThem) {
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  name(2, QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("2001-Jan"));
  f.SetRowSelected(2, true);
  // The disc is unchanged, so the reload must keep both the typed name and the tick.
  f.cmdRefresh->Click();
  EXPECT_EQ(cell(2, Col::kColName), QStringLiteral("Song"));
  EXPECT_TRUE(f.isRowSelected(2));

  f.cboDrives->setListIndex(1);
  ASSERT_EQ(grid().Rows(), 2);
  EXPECT_EQ(cell(1, Col::kColName), QStringLiteral("Track 01"));
  // Going back to the first disc brings fresh "Track nn" names: entries are kept only while the
  // same disc stays loaded and are not remembered for each disc.
  f.cboDrives->setListIndex(0);
  EXPECT_EQ(grid().Rows(), 3);
  EXPECT_EQ(cell(2, Col::kColName), QStringLiteral("Track 02"));
  EXPECT_FALSE(f.isRowSelected(2));
}

TEST_F(RipperTest, EjectOpensAndClosesTheTrayAndAnEmptyTrayLeavesOnlyDriveRefreshAndExit) {
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  name(1, QStringLiteral("Kept"), QString(), QString());
  EXPECT_EQ(f.Command4->Caption(), QStringLiteral("Eject CD"));
  f.Command4->Click();
  EXPECT_EQ(f.Command4->Caption(), QStringLiteral("Close Tray"));
  // The global flag has to follow the tray in both directions, along with the caption.
  EXPECT_TRUE(gCdDoorOpen);
  f.Command4->Click();  // closes the tray and reloads the list: the same disc keeps its entries
  EXPECT_EQ(f.Command4->Caption(), QStringLiteral("EJect CD"));
  EXPECT_FALSE(gCdDoorOpen);
  EXPECT_EQ(cell(1, Col::kColName), QStringLiteral("Kept"));

  f.Command4->Click();
  f.cmdRefresh->Click();
  // The message takes up an ordinary row, so an empty drive still reports one row, not zero.
  ASSERT_EQ(grid().Rows(), 1);
  EXPECT_EQ(cell(1, Col::kColName), QStringLiteral("No CD In Drive"));
  EXPECT_EQ(f.txtCDDBQuery->Text(), QString());
  EXPECT_TRUE(f.cboDrives->isEnabled());
  EXPECT_TRUE(f.cmdRefresh->isEnabled());
  EXPECT_TRUE(f.Command3->isEnabled());
  // initializer_list is spelled out because the members have different widget types and need one
  // common pointer type for the loop.
  for (QWidget* w : std::initializer_list<QWidget*>{f.Command1, f.Command2, f.Command4, f.Command5,
                                                    f.grdTracks, f.cboArtist, f.chkCompilation})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(f.mnuFile[0]->isEnabled());
  EXPECT_FALSE(f.mnuEditTop->menuAction()->isEnabled());
  EXPECT_TRUE(f.mnuFileTOP->menuAction()->isEnabled());
}

TEST_F(RipperTest, NoDriveGivesOneNoCdSelectedRow) {
  // Replaces the list written by SetUp. This has to happen before open(), because the window fills
  // its drive box while loading.
  test::writeCdripIni(App::Path() + QStringLiteral("/cdrip.ini"), {});
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  EXPECT_EQ(f.cboDrives->ListCount(), 0);
  ASSERT_EQ(grid().Rows(), 1);
  EXPECT_EQ(cell(1, Col::kColName), QStringLiteral("No CD Selected"));
  EXPECT_TRUE(f.cmdRefresh->isEnabled());
  EXPECT_TRUE(f.Command3->isEnabled());
  EXPECT_FALSE(f.Command1->isEnabled());
}

TEST_F(RipperTest, PresetText) {
  ScriptedDialogs dialogs;
  const QString name = QStringLiteral(" MP3 File Writer (LAME encoder, ID3v2 tags)\r\n");
  // The setting holds preset, bitrate, sample rate, quality and VBR switch in that order. A preset
  // of -1 means manual values, so "-1,192,48000,2,0" reads as 192, 48000, High and No, each marked
  // "(Active)" where a real preset would show "(Preset)".
  struct Case {
    QString setting;
    QString text;
  };
  const Case cases[] = {
      {QStringLiteral("4,128,44100,4,1"),
       name + QStringLiteral(" Current Preset : \r\n R3 Mix Quality (VBR 44.1kHz, 190-200kbps)\r\n"
                             " Bitrate : 128 (Preset)\r\n Sample Rate 44100 (Preset)\r\n"
                             " Vbr Quality Standard-Medium (Preset)\r\n Vbr Enabled Yes (Preset)")},
      {QStringLiteral("-1,192,48000,2,0"),
       name + QStringLiteral(" Current Preset : \r\n No Preset, Using Manual Settings\r\n"
                             " Bitrate : 192 (Active)\r\n Sample Rate 48000 (Active)\r\n"
                             " Vbr Quality High (Active)\r\n Vbr Enabled No (Active)")},
  };
  for (const Case& c : cases) {
    // Saved before open(), since the window builds its preset text while loading.
    SaveSetting(QStringLiteral("Mp3Encoding"), QStringLiteral("Presets"), c.setting);
    frmVBCDRip& f = open();
    EXPECT_EQ(f.Label3->Caption(), c.text);
    // The rip's MP3 writer encodes with the same values.
    auto writer = std::dynamic_pointer_cast<cMp3FileDataWriter>(GetPluginManager().WaveWriter());
    // The cast gives null if the manager's current writer is of another type, and the next line
    // would then dereference it, so the test stops here.
    ASSERT_TRUE(writer);
    EXPECT_EQ(formatPresets(writer->settings()), c.setting);
    // Each case needs a newly loaded window to pick up its own setting.
    unload(f);
  }
}

TEST_F(RipperTest, HeaderClicksFillColumnsAndTheCompilationSwitch) {
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  f.cboArtist->setText(QStringLiteral("Abba"));
  f.cboYear->setText(QStringLiteral("2005"));
  f.Combo1->setText(QStringLiteral("Dec"));
  // The column handler is called directly, with no mouse click on the header. It copies the entry
  // boxes into every row, joining year and month with a hyphen: 2005 and Dec give "2005-Dec".
  f.grdTracks_ColumnClick(Col::kColArtist);
  f.grdTracks_ColumnClick(Col::kColYear);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(cell(r, Col::kColArtist), QStringLiteral("Abba"));
    EXPECT_EQ(cell(r, Col::kColYear), QStringLiteral("2005-Dec"));
  }
  f.chkCompilation->setValue(vbChecked);
  EXPECT_EQ(f.cboArtist->Text(), QStringLiteral("??"));
  // Answers are queued before the call that shows the box, because that call does not return until
  // the box is answered.
  dialogs.answerMsgBox(vbOK, QStringLiteral("Please Select Or Enter a Valid Artist Name"));
  f.grdTracks_ColumnClick(Col::kColArtist);
  // In compilation mode only the selected cells take a date.
  f.Combo1->setText(QStringLiteral("xxx"));
  grid().setSelectedCell(2, Col::kColYear);
  f.grdTracks_ColumnClick(Col::kColYear);
  EXPECT_EQ(cell(2, Col::kColYear), QStringLiteral("2005-xxx"));
  EXPECT_EQ(cell(1, Col::kColYear), QStringLiteral("2005-Dec"));
  // Enabling again applies the switch again without losing the kept artist.
  f.SetControlsEnabled(true);
  f.chkCompilation->setValue(vbUnchecked);
  EXPECT_EQ(f.cboArtist->Text(), QStringLiteral("Abba"));
}

TEST_F(RipperTest, InPlaceEditingByKeysAndEnterMovesOn) {
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  // The window must be shown here, because a child of a hidden window never counts as visible and
  // could not take the focus.
  f.Show();
  grid().setSelectedCell(1, Col::kColName);
  grid().setFocus();
  QTest::keyClick(&grid(), Qt::Key_F2);
  ASSERT_TRUE(f.txtEdit->isVisible());
  EXPECT_EQ(f.txtEdit->Text(), QStringLiteral("Track 01"));
  // The old text is fully selected when F2 opens the editor, so typing replaces it and the result
  // is "Intro", not "Track 01Intro".
  EXPECT_EQ(f.txtEdit->SelText(), QStringLiteral("Track 01"));
  QTest::keyClicks(f.txtEdit->lineEdit(), QStringLiteral("Intro"));
  QTest::keyClick(f.txtEdit->lineEdit(), Qt::Key_Return);
  EXPECT_FALSE(f.txtEdit->isVisible());
  EXPECT_EQ(cell(1, Col::kColName), QStringLiteral("Intro"));
  // Outside compilation mode, Enter stores the text and moves the selection down one row in the
  // same column.
  EXPECT_EQ(grid().SelectedRow(), 2);

  // A typed letter starts the editor with that letter alone; Escape drops the edit.
  QTest::keyClick(&grid(), 'X');
  ASSERT_TRUE(f.txtEdit->isVisible());
  EXPECT_EQ(f.txtEdit->Text(), QStringLiteral("X"));
  QTest::keyClick(f.txtEdit->lineEdit(), Qt::Key_Escape);
  EXPECT_FALSE(f.txtEdit->isVisible());
  // Escape leaves the cell as it was, even though the editor had already replaced its text with
  // "X".
  EXPECT_EQ(cell(2, Col::kColName), QStringLiteral("Track 02"));

  // Compilation mode: Enter on a name goes to the same row's artist; the last row stays.
  f.chkCompilation->setValue(vbChecked);
  grid().setSelectedCell(3, Col::kColName);
  grid().setFocus();
  QTest::keyClick(&grid(), Qt::Key_F2);
  QTest::keyClick(f.txtEdit->lineEdit(), Qt::Key_Return);
  // Row 3 is the last row, so only the column may change here.
  EXPECT_EQ(grid().SelectedRow(), 3);
  EXPECT_EQ(grid().SelectedCol(), Col::kColArtist);
  // Columns 5 to 8 cannot be edited.
  grid().setSelectedCell(3, Col::kColLength);
  QTest::keyClick(&grid(), Qt::Key_F2);
  EXPECT_FALSE(f.txtEdit->isVisible());
}

TEST_F(RipperTest, ArtistInFrontOfNamesAndTheNamingCheck) {
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  name(1, QStringLiteral("Song"), QStringLiteral("Band"), QString());
  name(2, QStringLiteral("Other"), QStringLiteral("Band"), QString());
  f.SetRowSelected(1, true);
  // "Song" does not begin with its artist, so the ticked row fails the check.
  EXPECT_FALSE(f.TrackNamesConventional());
  // Called twice on purpose: the second call must see the artist already in front and not produce
  // "Band - Band - Song".
  f.Command5_Click();
  f.Command5_Click();
  EXPECT_EQ(cell(1, Col::kColName), QStringLiteral("Band - Song"));
  EXPECT_EQ(cell(2, Col::kColName), QStringLiteral("Other"));  // not ticked
  // Row 2 is still plain "Other", so the check passes only because it looks at ticked rows alone.
  EXPECT_TRUE(f.TrackNamesConventional());
}

TEST_F(RipperTest, ValidateSelection) {
  struct Row {
    const char* name;
    const char* artist;
    const char* date;
  };
  struct Case {
    const char* what;
    QList<Row> rows;  // all ticked
    // Button and expected text for each message box, in the order the boxes appear. A bad entry
    // brings two: one for the rule that was broken and one for the row and column.
    QList<std::pair<int, QString>> answers;
    bool result;
    // The rows expected after the check; an empty list means that the cells are not compared. Only
    // artist and date are compared, the name is there to complete the row.
    QList<Row> after;
  };
  // The refused and accepted cases for defaults differ in the cells: No leaves the empty artist
  // empty, while Yes writes "Unknown" over the two blanks and "0000-xxx" over the empty date.
  const Case cases[] = {
      {"all good", {{"A", "B", "2001-Jan"}, {"", "B", "2001-xxx"}}, {}, true, {}},
      {"nothing ticked", {}, {{vbOK, "Please Select Some Tracks To Rip !"}}, false, {}},
      {"bad name",
       {{"A", "B", "2001-Jan"}, {"a:b", "B", "2001-Jan"}},
       {{vbOK, "Not Allowed"}, {vbOK, "The Error Is In Row 2 Of Track Name Column"}},
       false,
       {}},
      {"bad artist",
       {{"A", "B?", "2001-Jan"}},
       {{vbOK, "Not Allowed"}, {vbOK, "The Error Is In Row 1 Of Artist Name Column"}},
       false,
       {}},
      {"full month name",
       {{"A", "B", "2001-January"}},
       {{vbOK, "Dates Must Be Entered"}, {vbOK, "The Error Is In Row 1 Of Date Column"}},
       false,
       {}},
      {"empty artist, defaults refused",
       {{"A", "", "2001-Jan"}},
       {{vbNo, "1 or more Entries in Artist Columns are Empty ! (Default Artist = Unknown)"}},
       false,
       {{"A", "", "2001-Jan"}}},
      {"empty date, defaults taken; blanks count as empty",
       {{"A", "B", ""}, {"C", "  ", "a:b"}},
       {{vbYes,
         "1 Or More Entries In Year Columns are Empty ! (Default Date = 0000-xxx)\r\n\r\n"
         "Would You Like TARVO 2007 To Insert Defaults into Empty Rows ?"}},
       true,
       {{"A", "B", "0000-xxx"}, {"C", "Unknown", "a:b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedDialogs dialogs;
    frmVBCDRip& f = open();
    for (int r = 0; r < c.rows.size(); ++r) {
      name(r + 1, QString::fromUtf8(c.rows[r].name), QString::fromUtf8(c.rows[r].artist),
           QString::fromUtf8(c.rows[r].date));
      f.SetRowSelected(r + 1, true);
    }
    for (const auto& [button, text] : c.answers) dialogs.answerMsgBox(button, text);
    // Starts as true, so a refusal shows only if the check itself sets it to false.
    bool goOn = true;
    f.ValidateSelection(goOn);
    EXPECT_EQ(goOn, c.result);
    for (int r = 0; r < c.after.size(); ++r) {
      EXPECT_EQ(cell(r + 1, Col::kColArtist), QString::fromUtf8(c.after[r].artist));
      EXPECT_EQ(cell(r + 1, Col::kColYear), QString::fromUtf8(c.after[r].date));
    }
    // The next case needs untouched rows, which a new window provides.
    unload(f);
  }
}

// Runs the check against prepared folders and looks at its message, the row colours and the ticks.
// A library match turns the row yellow and leaves it ticked; a staged match turns it red and
// unticks it, so the rip skips it.
TEST_F(RipperTest, DuplicateCheck) {
  struct Case {
    const char* what;
    QStringList music;       // files in the music folder
    QStringList staged;      // "<artist folder>/<file>" in the utility folder
    // Only a part of the message, enough to tell the cases apart.
    QString answerText;      // "" when the check stays silent
    // Here -1 stands for a row the check did not mark; the comparison below turns it into the
    // selection tint if the row is still ticked.
    QList<int64_t> colours;  // rows 1 and 2 after the check
    QList<bool> ticked;
  };
  // Staged files are matched by the title before the first "#", ignoring case, so
  // "song#2001-Jan#X#.mp3" matches "Song". In the music folder "SONG.MP3" matches but "Song.wav"
  // does not. The count in the message is of files, not rows: two staged copies of one song report
  // 2 while a single row turns red.
  const Case cases[] = {
      {"nothing",
       {"Other.mp3", "Song.wav"},
       {"Band/Other#2001-Jan#X#.mp3"},
       "",
       {-1, -1},
       {true, true}},
      {"in the library",
       {"SONG.MP3"},
       {},
       "1 File/s  Already Exist In The Main Data Base\r\n"
       "These File/s Have Been Highlighted In Yellow",
       {frmVBCDRip::kYellow, -1},
       {true, true}},
      {"staged",
       {},
       {"X/song#2001-Jan#X#.mp3"},
       "1 File/s Already Existed In The Utilities "
       "Folder And Can Not Be Copied",
       {frmVBCDRip::kRed, -1},
       {false, true}},
      {"both places count as staged only",
       {"Song.mp3"},
       {"X/Song#0000-xxx.mp3"},
       "\r\n\r\n\r\nContinue With Rip ?",
       {frmVBCDRip::kRed, -1},
       {false, true}},
      {"staged in two artist folders, one without #",
       {},
       {"X/Song#a#b#.mp3", "Y/Song.wav"},
       "2 File/s Already Existed",
       {frmVBCDRip::kRed, -1},
       {false, true}},
      {"a file loose in the utility folder is not looked at",
       {},
       {"Song#a#b#.mp3"},
       "",
       {-1, -1},
       {true, true}},
      {"the title the rip would stage",
       {},
       {"X/A_B#2001-Jan#.mp3"},
       "1 File/s Already Existed",
       {-1, frmVBCDRip::kRed},
       {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one home directory, so both folders are emptied and made again to keep one
    // case's files out of the next.
    QDir(path(QStringLiteral("music"))).removeRecursively();
    QDir(path(QStringLiteral("util"))).removeRecursively();
    QDir().mkpath(path(QStringLiteral("music")));
    QDir().mkpath(path(QStringLiteral("util")));
    for (const QString& m : c.music) writeFile(path(QStringLiteral("music/") + m), "x");
    for (const QString& s : c.staged) {
      // The artist folder in front of the slash has to exist before the file can be written.
      QDir().mkpath(QFileInfo(path(QStringLiteral("util/") + s)).absolutePath());
      writeFile(path(QStringLiteral("util/") + s), "x");
    }
    ScriptedDialogs dialogs;
    if (!c.answerText.isEmpty()) dialogs.answerMsgBox(vbOK, c.answerText);
    frmVBCDRip& f = open();
    name(1, QStringLiteral("Song"), QStringLiteral("B"), QStringLiteral("2001-Jan"));
    // A slash cannot be part of a file name, so this title is staged as "A_B"; the last case
    // relies on the check comparing that form and not the typed one.
    name(2, QStringLiteral("A/B"), QStringLiteral("B"), QStringLiteral("2001-Jan"));
    f.SetRowSelected(1, true);
    f.SetRowSelected(2, true);
    // Starts as false, so the check has to set it to true itself, even when it shows no message.
    bool goOn = false;
    f.RipDbCheck(goOn);
    EXPECT_TRUE(goOn);
    for (int r = 1; r <= 2; ++r) {
      // A ticked row without a mark carries the selection tint as its back colour, so -1 is
      // replaced by the tint before comparing.
      const int64_t expected = c.colours[r - 1] < 0 && c.ticked[r - 1]
                                   ? int64_t(frmVBCDRip::selectionTint())
                                   : c.colours[r - 1];
      EXPECT_EQ(grid().CellBackColor(r, Col::kColSize), expected) << r;
      EXPECT_EQ(f.isRowSelected(r), c.ticked[r - 1]) << r;
    }
    if (!c.answerText.isEmpty()) {
      EXPECT_EQ(dialogs.msgBoxes().last().title, QStringLiteral("Track Ripper"));
      // A row found in both places is no library duplicate.
      EXPECT_EQ(dialogs.prompts().last().contains(QStringLiteral("Main Data Base")),
                c.colours.contains(frmVBCDRip::kYellow));
    }
    unload(f);
  }
}

TEST_F(RipperTest, DuplicateCheckCancelAndAMissingUtilityFolder) {
  writeFile(path(QStringLiteral("music/Song.mp3")), "x");
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  name(1, QStringLiteral("Song"), QStringLiteral("B"), QStringLiteral("2001-Jan"));
  f.SetRowSelected(1, true);
  dialogs.answerMsgBox(vbCancel, QStringLiteral("Continue With Rip ?"));
  bool goOn = true;
  f.RipDbCheck(goOn);
  EXPECT_FALSE(goOn);
  // Cancelling stops the rip but leaves the yellow mark, so the user can still see which track was
  // the duplicate.
  EXPECT_EQ(grid().CellBackColor(1, Col::kColName), frmVBCDRip::kYellow);

  // The folder is never created, so the check cannot read the staged files; it must still end with
  // the same question instead of failing.
  gPaths[8] = path(QStringLiteral("gone"));
  dialogs.answerMsgBox(vbCancel, QStringLiteral("Continue With Rip ?"));
  f.RipDbCheck(goOn);
  EXPECT_FALSE(goOn);
  // The reason and the question, with no tag of the program's own between them.
  EXPECT_FALSE(dialogs.prompts().last().contains(QStringLiteral("RipDbCheck")))
      << dialogs.prompts().last().toStdString();
  // Cancelling must not leave the window locked.
  EXPECT_TRUE(f.isEnabled());
}

using RipperRipTest = RipperTest;

// The rip tests use a second name for the same fixture, which gives them a suite of their own that
// can be run or left out by name.
TEST_F(RipperRipTest, FromTheConsoleTheWindowHidesAndComesBackWithTheTracksGreen) {
  ScriptedDialogs dialogs;
  gRipperCaller = 1;
  frmVBCDRip& f = open();
  gActiveToolForm = &f;
  f.Show();
  name(1, QStringLiteral("Band - One"), QStringLiteral("Band"), QStringLiteral("2001-Jan"));
  name(3, QStringLiteral("Band - Three"), QStringLiteral("Band"), QStringLiteral("0000-xxx"));
  f.SetRowSelected(1, true);
  f.SetRowSelected(3, true);
  // The spaces around the name check the trimming: both albumText and the file name must hold just
  // "Live".
  f.cboAlbum->setText(QStringLiteral(" Live "));
  bool hiddenDuringRip = false;
  f.Command1->Click();
  // Click returns while the rip is still going, so the flag is already set here and the hidden
  // window can be observed before the wait below lets the rip finish.
  ASSERT_TRUE(gRipping);
  hiddenDuringRip = !f.isVisible();
  EXPECT_FALSE(f.Command1->isEnabled());
  // The wait keeps the event loop running, which the rip needs in order to report its end, and
  // gives up after 60 seconds.
  ASSERT_TRUE(QTest::qWaitFor([] { return !gRipping; }, 60000));
  EXPECT_TRUE(hiddenDuringRip);
  EXPECT_TRUE(f.isVisible());
  EXPECT_TRUE(f.Command1->isEnabled());
  EXPECT_EQ(f.albumText(), QStringLiteral("Live"));
  for (int r : {1, 3}) {
    // Finished tracks lose their ticks as they turn green, so another rip would not take them
    // again by accident.
    EXPECT_FALSE(f.isRowSelected(r));
    EXPECT_EQ(cell(r, Col::kColSelected), QString());
    EXPECT_EQ(drawn(r, Col::kColArtist), rgb(frmVBCDRip::kGreen));
  }
  // The staged name is artist folder, title, date and album, with "#" after each of the last
  // three: "Band - One", "2001-Jan" and "Live" give "Band - One#2001-Jan#Live#.mp3". The duplicate
  // check depends on this layout to find the title.
  const QString one = path(QStringLiteral("util/Band/Band - One#2001-Jan#Live#.mp3"));
  ASSERT_TRUE(QFile::exists(one));
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("util/Band/Band - Three#0000-xxx#Live#.mp3"))));
  TagLib::FileRef ref(QFile::encodeName(one).constData());
  // tag() must not be called on a file that could not be opened, so the test stops here in that
  // case.
  ASSERT_FALSE(ref.isNull());
  EXPECT_EQ(ref.tag()->comment(), TagLib::String("TARVO 2007 1.1.4."));
  EXPECT_EQ(ref.tag()->track(), 1u);
  EXPECT_EQ(gUtilityFileCount, 2);
}

TEST_F(RipperRipTest, AnotherToolFormOpenedDuringTheRipIsNamedAndHidden) {
  ScriptedDialogs dialogs;
  gRipperCaller = 1;
  frmVBCDRip& f = open();
  f.Show();
  name(2, QStringLiteral("Band - Two"), QStringLiteral("Band"), QStringLiteral("2001-Jan"));
  f.SetRowSelected(2, true);
  f.cboAlbum->setText(QStringLiteral("Live"));
  f.Command1->Click();
  ASSERT_TRUE(gRipping);
  // The console shows another tool form meanwhile.
  Form* quiz = new Form;
  // The message at the end of the rip names the other window by its object name.
  quiz->setObjectName(QStringLiteral("frmPopQuiz"));
  loadForm(*quiz);
  quiz->Show();
  gActiveToolForm = quiz;
  // Queued before the wait, because the box appears while the event loop runs inside it.
  dialogs.answerMsgBox(
      vbOK, QStringLiteral("TARVO 2007 Has Completed Ripping your Selections \r\nThe Task you "
                           "Are Currently Working on Needs to be closed !\r\nTo Resume "
                           "working with frmPopQuiz, Please Exit the Ripper and Re-Select !"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !gRipping; }, 60000));
  // The other window is hidden but not destroyed, so the pointer stays valid and the test unloads
  // it itself at the end.
  EXPECT_FALSE(quiz->isVisible());
  EXPECT_EQ(gActiveToolForm.data(), &f);
  EXPECT_TRUE(f.isVisible());
  unload(*quiz);
}

TEST_F(RipperRipTest, RipChecksRunInOrderAndRefusalsRipNothing) {
  ScriptedDialogs dialogs;
  // Set before the window opens; this caller is the library manager, for which the ripper stays on
  // screen during the rip.
  gRipperCaller = 2;
  frmVBCDRip& f = open();
  f.Show();
  name(1, QStringLiteral("One"), QStringLiteral("Band"), QStringLiteral("2001-Jan"));
  f.SetRowSelected(1, true);
  f.cboAlbum->setText(QString());
  // The naming question comes first, then the album question; No stops.
  dialogs.answerMsgBox(vbYes, QStringLiteral("1 or More Track Names Are UnConventional !"));
  dialogs.answerMsgBox(vbNo,
                       QStringLiteral("You Have not Specified An Album For Your Selections !"));
  f.mnuFile[0]->trigger();  // the menu runs the same checks
  EXPECT_FALSE(gRipping);
  // The empty box is filled with "Unknown" even though the answer was No.
  EXPECT_EQ(f.cboAlbum->Text(), QStringLiteral("Unknown"));
  EXPECT_TRUE(
      QDir(path(QStringLiteral("util"))).entryList(QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty());

  // From the library manager the window stays visible; Yes rips with the album "Unknown".
  dialogs.answerMsgBox(vbYes, QStringLiteral("UnConventional"));
  // Both questions come again on the second try: the title still lacks its artist, and "Unknown"
  // in the album box counts as no album.
  dialogs.answerMsgBox(vbYes, QStringLiteral("You Have not Specified An Album"));
  f.Command1->Click();
  EXPECT_TRUE(f.isVisible());
  ASSERT_TRUE(QTest::qWaitFor([] { return !gRipping; }, 60000));
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("util/Band/One#2001-Jan#Unknown#.mp3"))));
}

TEST_F(RipperRipTest, ClosingDuringARipIsRefused) {
  ScriptedDialogs dialogs;
  frmVBCDRip& f = open();
  // No rip is started; setting the flag alone is enough to make the window refuse to close.
  gRipping = true;
  dialogs.answerMsgBox(vbOK, QStringLiteral("Please Cancel From Rip Progress First !"));
  EXPECT_FALSE(unload(f, vbFormControlMenu));
  // Cleared before TearDown, whose own unload would otherwise meet the same refusal.
  gRipping = false;
}

}  // namespace
}  // namespace tarvo
