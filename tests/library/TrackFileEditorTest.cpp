// The track file editor: opening on the manager's row, the fields of the information file, the
// on-screen keys, the number checks, the save, the jingle view and the encoder hand-off.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

#include "app/KeptEdits.h"
#include "app/ToolForms.h"
#include "app/basHandleError.h"
#include "library/EditorFixture.h"
#include "library/frmfileed.h"
#include "platform/fso/SaveFaults.h"
#include "support/OtherWriters.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {
namespace {

class EncoderStandIn : public Form {
 public:
  void Form_Unload(int&) override {}
};

class TrackFileEditorTest : public EditorFixture {
 protected:
  // Opens the editor on a file of the music view, as the manager's edit button does, and waits
  // until it has read the file's information.
  frmfileed& open(const QString& rowText, const QString& path, int id,
                  const QString& folder = gPaths[3]) {
    manager.folder = folder;
    manager.rows = {{rowText, path, "120", "1999-Mar", "4", QString::number(id)}};
    manager.selected = 1;
    manager.count = 1;
    return openFileEditor();
  }
  frmfileed& openTrack(const QString& fileName, const QStringList& lines = defaultLines()) {
    const int id = addTrack(fileName, lines);
    return open(fileName, music(fileName), id);
  }
  // Types over the whole text of a box of the shown editor, as the DJ does.
  static void type(frmfileed& editor, TextBox* box, const QString& text) {
    focus(editor, box);
    QWidget* edit = box->lineEdit() ? static_cast<QWidget*>(box->lineEdit())
                                    : static_cast<QWidget*>(box->plainTextEdit());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  }
  // Puts the focus into a box of the shown editor, as a click into it does.
  static void focus(frmfileed& editor, TextBox* box) {
    editor.Show();
    QApplication::setActiveWindow(&editor);
    box->SetFocus();
    QApplication::processEvents();
  }
};

TEST_F(TrackFileEditorTest, OpensOnTheRowInProperCaseAndShowsTheFields) {
  QStringList lines = defaultLines();
  lines[3] = QStringLiteral("1999");
  const int id = addTrack(QStringLiteral("my song - live.mp3"), lines);
  frmfileed& editor = open(QStringLiteral("my song - live.mp3"), music("my song - live.mp3"), id);
  EXPECT_EQ(editor.FileName(), "My Song - Live.mp3");
  EXPECT_EQ(editor.Label1->Caption(), "My Song - Live.mp3");
  EXPECT_EQ(editor.Text1->Text(), "My Song - Live.mp3");
  EXPECT_EQ(editor.FileExtension(), ".mp3");
  EXPECT_EQ(editor.Combo1->Text(), "1999");
  EXPECT_EQ(editor.Combo2->Text(), "xxx");
  EXPECT_EQ(editor.Text3->Text(), "4");
  EXPECT_EQ(editor.Text4->Text(), "120");
  EXPECT_TRUE(editor.Option2->Value());  // line 10 "0": starts soft
  EXPECT_TRUE(editor.Option3->Value());  // line 11 "1": ends strong
  EXPECT_EQ(editor.Text2->Text(), "First comment\nSecond comment\n");
}

TEST_F(TrackFileEditorTest, SaveWritesTheFieldsTheRowAndTheTable) {
  frmfileed& editor = openTrack(QStringLiteral("Song.mp3"));
  editor.Combo1->setText(QString());
  editor.Combo2->setText(QString());
  editor.Text3->setText(QString());
  editor.Text4->setText(QStringLiteral("128"));
  editor.Text2->setText(QString());
  editor.Option1->setValue(true);
  editor.Option4->setValue(true);
  editor.Command6_Click();
  EXPECT_FALSE(isLoaded<frmfileed>());
  const QStringList saved = lines(info(QStringLiteral("Song")));
  EXPECT_EQ(saved.mid(3, 3), QStringList({"0000-xxx", "128", "0"}));
  EXPECT_EQ(saved.mid(9, 2), QStringList({"1", "0"}));
  EXPECT_EQ(saved.mid(13), QStringList{"No Comments"});
  EXPECT_EQ(saved[11], "-3.2,1.5");  // loudness data kept
  EXPECT_EQ(manager.rows[0].bpm, "128");
  EXPECT_EQ(manager.rows[0].date, "0000-xxx");
  EXPECT_EQ(gTrackBpm[1], "128");
  EXPECT_EQ(gTrackHiPos[1], "0");
  EXPECT_TRUE(gLibraryChanged);
  EXPECT_EQ(manager.handBacks, 1);
}

// BPM 128 typed and Save And Close clicked on a disk that is full when the information file is
// flushed: the editor closes at once, and while the save waits for the writer the manager's row and
// the track table show 128. Once it has failed the DJ is told which file could not be written and
// why, the file keeps its old bytes, and the row and the table show them again. The next Edit of
// the file shows what was typed; Close asks before dropping it, and a save once the disk takes it
// writes it.
TEST_F(TrackFileEditorTest, ASaveOnAFullDiskIsSaidPutBackAndKeptForTheNextEdit) {
  const QString appFolder = gAppFolder;
  gAppFolder = root_ + QStringLiteral("/app/");
  ASSERT_TRUE(QDir().mkpath(gAppFolder));
  frmfileed& editor = openTrack(QStringLiteral("Song.mp3"));
  const QString path = info(QStringLiteral("Song"));
  const QByteArray before = readBytes(path);
  focus(editor, editor.Text4);
  QTest::keyClick(editor.Text4->lineEdit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor.Text4->lineEdit(), QStringLiteral("128"));
  ASSERT_EQ(editor.Text4->Text(), "128");
  FailNextSaveStepIn(QFileInfo(path).canonicalPath().toStdString(), SaveStep::Sync, ENOSPC);
  {
    WriterBusy busy;
    QTest::mouseClick(editor.Command6, Qt::LeftButton);
    EXPECT_FALSE(isLoaded<frmfileed>());
    EXPECT_EQ(manager.rows[0].bpm, "128");
    EXPECT_EQ(gTrackBpm[1], "128");
  }
  written();
  ClearSaveFault();
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(manager.rows[0].bpm, "120");
  EXPECT_EQ(gTrackBpm[1], "120");
  ASSERT_EQ(dialogs_.notices().size(), 1);
  EXPECT_TRUE(dialogs_.notices()[0].contains(QStringLiteral("Disk full: ") + path))
      << qPrintable(dialogs_.notices()[0]);
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  EXPECT_TRUE(QString::fromUtf8(readBytes(ErrorLogPath()))
                  .contains("Track file data not saved: Song.mp3: Disk full"));
  EXPECT_TRUE(KeptEditNames().contains(QStringLiteral("Song.mp3")));

  for (int round = 0; round < 2; ++round) {
    flushDeferredDeletes();
    frmfileed& again = open(QStringLiteral("Song.mp3"), music("Song.mp3"), 1);
    again.Show();
    EXPECT_EQ(again.Text4->Text(), "128");
    EXPECT_TRUE(again.showingKeptEdits());
    if (round == 0) {
      dialogs_.answerMsgBox(vbNo, QStringLiteral("Discard Them ?"));
      QTest::mouseClick(again.Cmdclose, Qt::LeftButton);
      EXPECT_TRUE(dialogs_.allAnswersUsed());
    } else {
      QTest::mouseClick(again.Command6, Qt::LeftButton);
    }
    EXPECT_FALSE(isLoaded<frmfileed>());
  }
  written();
  EXPECT_EQ(lines(path).value(4), "128");
  EXPECT_EQ(manager.rows[0].bpm, "128");
  EXPECT_EQ(gTrackBpm[1], "128");
  EXPECT_EQ(dialogs_.notices().size(), 1);
  EXPECT_FALSE(KeptEditNames().contains(QStringLiteral("Song.mp3")));
  gAppFolder = appFolder;
}

// The track saved as 150/"one", then again as 160/"two" from an Edit File opened while the first
// save was still queued; the first fails at its flush while the second still waits. Nothing of
// the first is kept: the next Edit File (the second save still queued) and the queue's Edit show
// 160/"two", and Save And Close with nothing changed writes 160/"two", never 150/"one".
TEST_F(TrackFileEditorTest, ALaterSaveSupersedesTheFieldsOfAFailedOne) {
  const int id = addTrack(QStringLiteral("Song.mp3"));
  const QString path = info(QStringLiteral("Song"));
  auto firstBusy = std::make_unique<WriterBusy>();
  FailNextSaveStepIn(QFileInfo(path).canonicalPath().toStdString(), SaveStep::Sync, ENOSPC);
  frmfileed* editor = &open(QStringLiteral("Song.mp3"), music("Song.mp3"), id);
  type(*editor, editor->Text4, QStringLiteral("150"));
  type(*editor, editor->Text2, QStringLiteral("one"));
  QTest::mouseClick(editor->Command6, Qt::LeftButton);
  ASSERT_FALSE(isLoaded<frmfileed>());
  WriterBusy secondBusy;  // the writer waits here after the first save
  flushDeferredDeletes();
  editor = &open(QStringLiteral("Song.mp3"), music("Song.mp3"), id);
  ASSERT_EQ(editor->Text4->Text(), "150");
  type(*editor, editor->Text4, QStringLiteral("160"));
  type(*editor, editor->Text2, QStringLiteral("two"));
  QTest::mouseClick(editor->Command6, Qt::LeftButton);
  ASSERT_FALSE(isLoaded<frmfileed>());

  firstBusy.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs_.notices().isEmpty(); }, 20000))
      << "the first save's failure was not said";
  EXPECT_TRUE(dialogs_.notices().last().contains("Disk full"))
      << qPrintable(dialogs_.notices().last());
  EXPECT_FALSE(KeptEditNames().contains(QStringLiteral("Song.mp3")));
  EXPECT_EQ(manager.rows[0].bpm, "160");
  EXPECT_EQ(gTrackBpm[size_t(id)], "160");

  queueTrack(id);
  Playedit& queueEdit = openEditorForSelectedRow();
  EXPECT_FALSE(queueEdit.showingKeptEdits());
  EXPECT_EQ(queueEdit.Combo3->Text(), "160");
  unload(queueEdit);
  flushDeferredDeletes();
  editor = &open(QStringLiteral("Song.mp3"), music("Song.mp3"), id);
  EXPECT_FALSE(editor->showingKeptEdits());
  EXPECT_EQ(editor->Text4->Text(), "160");
  EXPECT_EQ(editor->Text2->Text(), "two\n");
  editor->Show();
  QTest::mouseClick(editor->Command6, Qt::LeftButton);
  secondBusy.letGo();
  written();
  EXPECT_EQ(lines(path).value(4), "160");
  EXPECT_EQ(lines(path).mid(13), QStringList{"two"});
  EXPECT_EQ(manager.rows[0].bpm, "160");
  EXPECT_EQ(dialogs_.notices().size(), 1);
  EXPECT_FALSE(KeptEditNames().contains(QStringLiteral("Song.mp3")));
}

// A second copy of the program that the program lock could not see changed the track's BPM from
// 30 to 128 after this editor read the file. Save And Close leaves the other copy's change on the
// disk, says so and logs it, and the row and the table show what the disk holds. A year typed
// meanwhile comes back at the next Edit over the file as it is now, and is saved with it; with
// nothing typed nothing is kept.
TEST_F(TrackFileEditorTest, AFileAnotherCopyChangedIsNotWrittenOver) {
  const QString appFolder = gAppFolder;
  gAppFolder = root_ + QStringLiteral("/app/");
  ASSERT_TRUE(QDir().mkpath(gAppFolder));
  QStringList ours = defaultLines();
  ours[4] = QStringLiteral("30");
  const int id = addTrack(QStringLiteral("Song.mp3"), ours);
  const QString path = info(QStringLiteral("Song"));
  QStringList theirs = ours;
  theirs[4] = QStringLiteral("128");
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "a year typed" : "nothing typed");
    ASSERT_TRUE(WriteAsAnotherProgram(path, EncodeLines(ours)));
    QFile::remove(ErrorLogPath());
    const qsizetype told = dialogs_.notices().size();
    flushDeferredDeletes();
    frmfileed& editor = open(QStringLiteral("Song.mp3"), music("Song.mp3"), id);
    editor.Show();
    ASSERT_EQ(editor.Text4->Text(), "30");
    ASSERT_TRUE(WriteAsAnotherProgram(path, EncodeLines(theirs)));
    if (typed) {
      QTest::keyClick(editor.Combo1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(editor.Combo1->lineEdit(), QStringLiteral("1977"));
    }
    QTest::mouseClick(editor.Command6, Qt::LeftButton);
    written();
    EXPECT_EQ(readBytes(path), EncodeLines(theirs));
    EXPECT_EQ(gTrackBpm[size_t(id)], "128");
    EXPECT_EQ(manager.rows[0].bpm, "128");
    ASSERT_EQ(dialogs_.notices().size(), told + 1);
    EXPECT_TRUE(dialogs_.notices().last().contains(
        "changed on the disk after the Edit File window read it"))
        << qPrintable(dialogs_.notices().last());
    EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
    EXPECT_TRUE(
        QString::fromUtf8(readBytes(ErrorLogPath()))
            .contains("Track file data not saved: Song.mp3: " + path + " changed on the disk"))
        << readBytes(ErrorLogPath()).toStdString();

    flushDeferredDeletes();
    frmfileed& again = open(QStringLiteral("Song.mp3"), music("Song.mp3"), id);
    EXPECT_EQ(again.Text4->Text(), "128");
    EXPECT_EQ(again.Combo1->Text(), typed ? "1977" : "1999");
    EXPECT_EQ(again.showingKeptEdits(), typed);
    again.Show();
    QTest::mouseClick(again.Command6, Qt::LeftButton);
    written();
    EXPECT_EQ(lines(path).mid(3, 2), QStringList({typed ? "1977-Mar" : "1999-Mar", "128"}));
    EXPECT_EQ(dialogs_.notices().size(), told + 1);
  }
  gAppFolder = appFolder;
}

TEST_F(TrackFileEditorTest, AThirteenLineFileIsSavedAndCommentsDoNotGrow) {
  frmfileed* editor = &openTrack(QStringLiteral("Song.mp3"), defaultLines().mid(0, 13));
  editor->Text2->setText(QStringLiteral("a\nb\n"));
  editor->Command6_Click();
  for (int round = 0; round < 2; ++round) {
    flushDeferredDeletes();
    editor = &open(QStringLiteral("Song.mp3"), music("Song.mp3"), 1);
    EXPECT_EQ(editor->Text2->Text(), "a\nb\n");
    editor->Command6_Click();
  }
  EXPECT_EQ(lines(info(QStringLiteral("Song"))).mid(13), QStringList({"a", "b"}));
}

// A mix code out of range is read as its default, not as a damage: the file opens and its save
// keeps lines 7 to 9 as they stand.
TEST_F(TrackFileEditorTest, AnOutOfRangeMixCodeOpensAndSaves) {
  QStringList lines = defaultLines();
  lines[6] = QStringLiteral("1,9,2");
  frmfileed& editor = openTrack(QStringLiteral("Song.mp3"), lines);
  EXPECT_EQ(editor.Text4->Text(), "120");
  editor.Text4->setText(QStringLiteral("128"));
  editor.Command6_Click();
  const QStringList saved = this->lines(info(QStringLiteral("Song")));
  EXPECT_EQ(saved.mid(4, 5), QStringList({"128", "4", "1,9,2", "5", "30"}));
}

TEST_F(TrackFileEditorTest, ADamagedFileIsReportedAndNeverWritten) {
  const int id = addTrack(QStringLiteral("Song.mp3"), defaultLines().mid(0, 8));
  const QByteArray before = readBytes(info(QStringLiteral("Song")));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("holds 8 of the 13 lines"));
  frmfileed& editor = open(QStringLiteral("Song.mp3"), music("Song.mp3"), id);
  editor.Command6_Click();
  EXPECT_EQ(readBytes(info(QStringLiteral("Song"))), before);
}

TEST_F(TrackFileEditorTest, OpeningIsRefusedWithoutItsFileOrOutsideTheViewFolder) {
  const int id = addTrack(QStringLiteral("Bare.mp3"), {});
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Requested File Dousn't Exist !"));
  open(QStringLiteral("Bare.mp3"), music("Bare.mp3"), id);
  DoEvents();
  flushDeferredDeletes();
  EXPECT_FALSE(isLoaded<frmfileed>());
  EXPECT_EQ(manager.handBacks, 1);

  addTrack(QStringLiteral("Song.mp3"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Is Not In"));
  open(QStringLiteral("Song.mp3"), gPaths[3] + QStringLiteral("/../Song.mp3"), 2);
  DoEvents();
  flushDeferredDeletes();
  EXPECT_FALSE(isLoaded<frmfileed>());
}

TEST_F(TrackFileEditorTest, KeysTypeIntoTheLastFocusedBox) {
  frmfileed& editor = openTrack(QStringLiteral("Song.mp3"));
  focus(editor, editor.Text1);
  ASSERT_EQ(editor.TargetBox(), editor.Text1);
  editor.Command1_Click(1);  // B
  EXPECT_EQ(editor.Text1->Text(), "Songb.mp3");
  editor.Command1_Click(26);  // .
  EXPECT_EQ(editor.Text1->Text(), "Songb..mp3");
  editor.Command1_Click(28);  // 1
  EXPECT_EQ(editor.Text1->Text(), "Songb.1.mp3");
  editor.Command4_Click();
  EXPECT_EQ(editor.Text1->Text(), "Songb..mp3");

  // Other boxes get the typed character and keep the case of their text.
  focus(editor, editor.Text2);
  editor.Text2->setText(QStringLiteral("LOUD"));
  editor.Command1_Click(27);
  editor.Command1_Click(0);
  EXPECT_EQ(editor.Text2->Text(), "LOUD A");
}

TEST_F(TrackFileEditorTest, ANumberBoxThatFailsItsCheckKeepsTheFocusAndNothingIsDone) {
  frmfileed& editor = openTrack(QStringLiteral("Song.mp3"));
  focus(editor, editor.Text4);
  editor.Text4->setText(QString());
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Bpm Must Be A Number"));
  editor.Command1_Click(28);
  EXPECT_EQ(editor.Text4->Text(), "");
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Bpm Must Be A Number"));
  editor.Command6_Click();
  EXPECT_TRUE(isLoaded<frmfileed>());

  editor.Text4->setText(QStringLiteral("?"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Bpm Must Be A Number"));
  EXPECT_TRUE(editor.Text4_Validate());
  editor.Text3->setText(QStringLiteral("12.5"));
  EXPECT_FALSE(editor.Text3_Validate());
  editor.Text3->setText(QStringLiteral("top"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Hi Pos Must Be A Number !"));
  EXPECT_TRUE(editor.Text3_Validate());
}

// A year or a month its line cannot hold is named at Save And Close, and nothing is saved.
TEST_F(TrackFileEditorTest, ADateItsLineCannotHoldIsNotSaved) {
  frmfileed& editor = openTrack(QStringLiteral("Song.mp3"));
  const QByteArray before = readBytes(info(QStringLiteral("Song")));
  editor.Show();
  for (const auto& [box, typed, said] :
       {std::tuple{editor.Combo1, "mk1300n10", "The Year \"mk1300n10\" Cannot Be Saved"},
        std::tuple{editor.Combo2, "Mars", "The Month \"Mars\" Cannot Be Saved"}}) {
    SCOPED_TRACE(typed);
    const QString shown = box->Text();
    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box->lineEdit(), QString::fromLatin1(typed));
    dialogs_.answerMsgBox(vbOK, QString::fromLatin1(said));
    QTest::mouseClick(editor.Command6, Qt::LeftButton);
    EXPECT_TRUE(dialogs_.allAnswersUsed());
    ASSERT_TRUE(isLoaded<frmfileed>());
    written();
    EXPECT_EQ(readBytes(info(QStringLiteral("Song"))), before);
    EXPECT_EQ(gTrackDate[1], "1999-Mar");
    box->setText(shown);
  }
}

// The editor opened while the disk holds every read: it opens at once with its fields waiting;
// Save And Close writes nothing, and Close closes (the read, when it comes, reaches no one). Opened
// again, it fills its fields once the disk answers.
TEST_F(TrackFileEditorTest, FieldsWaitingForTheirReadSaveNothing) {
  const int id = addTrack(QStringLiteral("Song.mp3"));
  const auto files = snapshot();
  manager.folder = gPaths[3];
  manager.rows = {{"Song.mp3", music("Song.mp3"), "120", "1999-Mar", "4", QString::number(id)}};
  manager.selected = 1;
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed while it waits" : "saved while it waits");
    HeldDisk disk;
    SetEditorReadHold(disk.hold());
    flushDeferredDeletes();
    frmfileed& editor = form<frmfileed>();
    SetEditorReadHold({});
    editor.Show();
    EXPECT_TRUE(editor.reading());
    EXPECT_FALSE(editor.Command6->isEnabled());
    EXPECT_FALSE(editor.Text4->isEnabled());
    EXPECT_TRUE(editor.Cmdclose->isEnabled());
    if (closed) {
      QTest::mouseClick(editor.Cmdclose, Qt::LeftButton);
      EXPECT_FALSE(isLoaded<frmfileed>());
      EXPECT_TRUE(disk.stillHolds()) << "the event loop waited for the disk";
      continue;
    }
    QTest::mouseClick(editor.Command6, Qt::LeftButton);
    editor.Command6_Click();  // a click that came in before the button was disabled
    EXPECT_TRUE(isLoaded<frmfileed>());
    EXPECT_TRUE(disk.stillHolds()) << "the event loop waited for the disk";
    disk.letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.reading(); }, 20000));
    EXPECT_EQ(editor.Text4->Text(), "120");
    EXPECT_TRUE(editor.Command6->isEnabled());
    unload(editor);
  }
  written();
  EXPECT_EQ(snapshot(), files);
  EXPECT_TRUE(dialogs_.msgBoxes().isEmpty());
}

TEST_F(TrackFileEditorTest, AJingleShowsNoFieldsAndSavesNothing) {
  writeBytes(gPaths[2] + QStringLiteral("/horn.wav"), QByteArray(100, 'j'));
  gJingleName.push_back(QStringLiteral("horn"));
  gJinglePath.push_back(gPaths[2] + QStringLiteral("/horn.wav"));
  frmfileed& editor =
      open(QStringLiteral("horn.wav"), gPaths[2] + QStringLiteral("/horn.wav"), 1, gPaths[2]);
  EXPECT_FALSE(editor.musicView());
  EXPECT_EQ(editor.Text2->Text(), "N/A");
  EXPECT_FALSE(editor.Text3->isEnabled());
  EXPECT_FALSE(editor.Option1->isEnabled());
  const auto before = snapshot();
  editor.Command6_Click();
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(gLibraryChanged);
}

TEST_F(TrackFileEditorTest, TheEncoderHandOffIsOnlyThereWithAnEncoderAndSavesAtClose) {
  frmfileed* editor = &openTrack(QStringLiteral("Song.wav"));
  EXPECT_FALSE(editor->Cmp3->isEnabled());
  EXPECT_EQ(editor->Cmp3->toolTip(), kNotAvailableTip);
  unload(*editor);
  flushDeferredDeletes();

  registerToolForm<EncoderStandIn>(QStringLiteral("frmMp3"));
  editor = &open(QStringLiteral("Song.wav"), music("Song.wav"), 1);
  ASSERT_TRUE(editor->Cmp3->isEnabled());
  editor->Cmp3_Click();
  EXPECT_TRUE(editor->EncodeRequested());
  EXPECT_FALSE(editor->isEnabled());
  EXPECT_EQ(gEncodeFolder, QDir::cleanPath(gPaths[3]));
  unload(form<EncoderStandIn>());
  EXPECT_TRUE(editor->isEnabled());  // the encoder hands the editor back
  editor->Cmdclose_Click();
  EXPECT_EQ(lines(info(QStringLiteral("Song")))[11], "?");
}

}  // namespace
}  // namespace tarvo::test
