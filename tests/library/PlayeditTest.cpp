// The track data editor: how a file's lines show, what the save writes back, new reference names,
// the reference lists, closing, the duration panel and the import.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <functional>
#include <memory>

#include "app/KeptEdits.h"
#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "library/EditorFixture.h"
#include "library/LengthMeter.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/Vb.h"
#include "support/DiskRefusals.h"
#include "support/OtherWriters.h"
#include "support/WithoutFileOverride.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {
namespace {

class PlayeditTest : public EditorFixture {
 protected:
  // Loads a file whose line `n` is `text` (the other lines as defaultLines) into the editor.
  Playedit& loadWithLine(int n, const QString& text) {
    QStringList lines = defaultLines();
    lines[n - 1] = text;
    const int id = addTrack(QStringLiteral("Abba - Song.mp3"), lines);
    queueTrack(id);
    return openEditorForSelectedRow();
  }
  // The information file as the save left it on the disk.
  QStringList savedLines() {
    written();
    return lines(info(QStringLiteral("Abba - Song")));
  }
  static void click(CommandButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    DoEvents();
  }
  // Types over the whole text of a box, as the DJ does.
  static void type(ComboBox* box, const QString& text) {
    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(box->lineEdit(), text);
  }
  static void type(TextBox* box, const QString& text) {
    QTest::keyClick(box->plainTextEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box->plainTextEdit(), text);
  }
  // Whether the end of the program would name the track's edits as kept and not saved.
  static bool keptAtTheEnd(const QString& name) { return KeptEditNames().contains(name); }
};

struct ShowCase {
  int line;
  const char* text;
  std::function<void(Playedit&)> check;
};

TEST_F(PlayeditTest, ShowTrackDataShowsEachLineAsTheEditorReadsIt) {
  gDefaultDelta = 3;
  gDefaultFadeSpeed = 25;
  const ShowCase cases[] = {
      {4, "1999",
       [](Playedit& e) {
         EXPECT_EQ(e.Combo1->Text(), "1999");
         EXPECT_EQ(e.Combo5->Text(), "xxx");
       }},
      {4, "2003-Mar",
       [](Playedit& e) {
         EXPECT_EQ(e.Combo1->Text(), "2003");
         EXPECT_EQ(e.Combo5->Text(), "Mar");
       }},
      {4, "0000-xxx",
       [](Playedit& e) {
         EXPECT_EQ(e.Combo1->Text(), "0000");
         EXPECT_EQ(e.Combo5->Text(), "xxx");
       }},
      {7, "0",
       [](Playedit& e) {
         EXPECT_EQ(e.Check1->Value(), vbChecked);
         EXPECT_TRUE(e.Option5[0]->Value() && e.Option5[1]->Value());
         EXPECT_EQ(e.Check1->Caption(), "This Track Will Play Using TARVO 2007 Default Settings");
         for (int side = 0; side < 2; ++side) {
           EXPECT_FALSE(e.Slider1[side]->isEnabled());
           EXPECT_FALSE(e.Slider2[side]->isEnabled());
           EXPECT_FALSE(e.Option6[side]->isEnabled());
         }
       }},
      {7, "1,3",
       [](Playedit& e) {
         EXPECT_EQ(e.Check1->Value(), vbUnchecked);
         EXPECT_EQ(e.Check1->Caption(), "This Track Will Play Using Custom Settings As Below");
         EXPECT_TRUE(e.Option7[0]->Value());
         EXPECT_TRUE(e.Option5[1]->Value());
         EXPECT_EQ(e.Label8->Caption(), "1,3,1");
         EXPECT_TRUE(e.Slider2[0]->isEnabled());
         EXPECT_FALSE(e.Slider2[1]->isEnabled());
       }},
      {7, "0,2,2",
       [](Playedit& e) {
         EXPECT_EQ(e.Check1->Value(), vbChecked);
         for (int side = 0; side < 2; ++side) {
           EXPECT_TRUE(e.Slider2[side]->isEnabled()) << side;
           EXPECT_TRUE(e.Label21[side]->isEnabled()) << side;
           EXPECT_FALSE(e.Slider1[side]->isEnabled()) << side;
         }
       }},
      {8, "5",
       [](Playedit& e) {
         EXPECT_EQ(e.Slider1[0]->Value(), 5);
         EXPECT_EQ(e.Slider1[1]->Value(), 5);
         EXPECT_EQ(e.Label20[0]->Caption(), "5");
         EXPECT_EQ(e.Label20[1]->Caption(), "5");
       }},
      {9, "20,35",
       [](Playedit& e) {
         EXPECT_EQ(e.Slider2[0]->Value(), 20);
         EXPECT_EQ(e.Slider2[1]->Value(), 35);
       }},
      {13, "245", [](Playedit& e) { EXPECT_EQ(e.Label25->Caption(), "04:05"); }},
      {13, "-1", [](Playedit& e) { EXPECT_EQ(e.Label25->Caption(), "-01:-01"); }},
      {13, "3725", [](Playedit& e) { EXPECT_EQ(e.Label25->Caption(), "62:05"); }},
      {13, "245.5", [](Playedit& e) { EXPECT_EQ(e.EditedDuration(), 246); }},
      {13, "244.5", [](Playedit& e) { EXPECT_EQ(e.EditedDuration(), 244); }},
      {1, "~ALL CATEGORIES,~HIDDEN,Rock,Pop",
       [](Playedit& e) {
         EXPECT_EQ(e.List1[0]->ListCount(), 2);
         EXPECT_EQ(e.List1[0]->List(0), "Rock");
         EXPECT_EQ(e.List1[0]->List(1), "Pop");
         EXPECT_EQ(e.Label15->Caption(), "~ALL CATEGORIES");
         EXPECT_EQ(e.Label15->Tag(), "~ALL CATEGORIES,~HIDDEN,Rock,Pop");
       }},
      // A value of lines 7 to 9 that is missing, no number or out of its range shows as its
      // default (the file's defaults are 3 and 25), as the short forms of line 7 are completed.
      {7, "0,1,5",
       [](Playedit& e) {
         EXPECT_EQ(e.Check1->Value(), vbChecked);
         EXPECT_TRUE(e.Option5[0]->Value());
         EXPECT_TRUE(e.Option5[1]->Value());
       }},
      {7, "x", [](Playedit& e) { EXPECT_EQ(e.Check1->Value(), vbChecked); }},
      {7, "", [](Playedit& e) { EXPECT_EQ(e.Check1->Value(), vbChecked); }},
      {7, "1,4,3",
       [](Playedit& e) {
         EXPECT_EQ(e.Check1->Value(), vbUnchecked);
         EXPECT_TRUE(e.Option5[0]->Value());
         EXPECT_TRUE(e.Option7[1]->Value());
       }},
      {8, "31",
       [](Playedit& e) {
         EXPECT_EQ(e.Slider1[0]->Value(), 3);
         EXPECT_EQ(e.Slider1[1]->Value(), 3);
         EXPECT_EQ(e.Label20[0]->Caption(), "3");
       }},
      {8, "x,7",
       [](Playedit& e) {
         EXPECT_EQ(e.Slider1[0]->Value(), 3);
         EXPECT_EQ(e.Slider1[1]->Value(), 7);
         EXPECT_EQ(e.Label20[1]->Caption(), "7");
       }},
      {8, "", [](Playedit& e) { EXPECT_EQ(e.Slider1[1]->Value(), 3); }},
      {9, "0",
       [](Playedit& e) {
         EXPECT_EQ(e.Slider2[0]->Value(), 25);
         EXPECT_EQ(e.Label21[1]->Caption(), "25");
       }},
      {9, "20,99",
       [](Playedit& e) {
         EXPECT_EQ(e.Slider2[0]->Value(), 20);
         EXPECT_EQ(e.Slider2[1]->Value(), 25);
       }},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("line %1 = %2").arg(c.line).arg(c.text).toStdString());
    clearTrackTable();
    queue.clear();
    Playedit& editor = loadWithLine(c.line, QString::fromLatin1(c.text));
    c.check(editor);
    EXPECT_TRUE(editor.Command1->isEnabled());
    unload(editor);
    flushDeferredDeletes();
  }
}

TEST_F(PlayeditTest, CommentLinesEachEndWithALineBreakInTheBox) {
  Playedit& editor = loadWithLine(14, QStringLiteral("a"));
  EXPECT_EQ(editor.Text4->Text(), "a\nSecond comment\n");
}

TEST_F(PlayeditTest, ABadLineStopsTheShowingAndKeepsSaveDisabledUntilACleanLoad) {
  const std::pair<int, const char*> bad[] = {{2, ""}, {4, ""}, {10, "soft"}, {13, "abc"}};
  for (const auto& [line, text] : bad) {
    SCOPED_TRACE(QStringLiteral("line %1 = '%2'").arg(line).arg(text).toStdString());
    clearTrackTable();
    queue.clear();
    dialogs_.answerMsgBox(vbOK, QStringLiteral("line %1").arg(line));
    Playedit& editor = loadWithLine(line, QString::fromLatin1(text));
    EXPECT_FALSE(editor.dataComplete());
    EXPECT_FALSE(editor.Command1->isEnabled());
    // A clean file of the next track enables the save again.
    const int good = addTrack(QStringLiteral("Good.mp3"));
    queueTrack(good);
    openEditorForSelectedRow();
    EXPECT_TRUE(editor.Command1->isEnabled());
    unload(editor);
    flushDeferredDeletes();
  }
}

// A file that cannot be read when the editor opens on its track leaves nothing to save: the
// controls still show the track shown before, which must never be written under this track.
TEST_F(PlayeditTest, AnUnreadableFileLeavesSaveAndCloseDisabled) {
  Playedit& editor = loadWithLine(4, QStringLiteral("1999-Mar"));
  ASSERT_TRUE(editor.Command1->isEnabled());
  const int locked = addTrack(QStringLiteral("Locked.mp3"));
  queueTrack(locked);
  ASSERT_TRUE(QFile::setPermissions(info(QStringLiteral("Locked")), QFile::WriteOwner));
  {
    WithoutFileOverride asUser;
    dialogs_.answerMsgBox(vbOK, QStringLiteral("Permission denied"));
    openEditorForSelectedRow();
  }
  EXPECT_FALSE(editor.Command1->isEnabled());
}

TEST_F(PlayeditTest, AShortFileIsReportedAndTheFileIsLeftAlone) {
  QStringList lines = defaultLines().mid(0, 9);
  const int id = addTrack(QStringLiteral("Short.mp3"), lines);
  const QByteArray before = readBytes(info(QStringLiteral("Short")));
  queueTrack(id);
  dialogs_.answerMsgBox(vbOK, QStringLiteral("holds 9 of the 13 lines"));
  Playedit& editor = openEditorForSelectedRow();
  EXPECT_FALSE(editor.Command1->isEnabled());
  EXPECT_EQ(readBytes(info(QStringLiteral("Short"))), before);
}

TEST_F(PlayeditTest, ATrackWithoutInformationFileShowsTheDefaults) {
  gDefaultFade = 0;
  gDefaultDelta = 3;
  gDefaultFadeSpeed = 25;
  const int id = addTrack(QStringLiteral("Bare.mp3"), {});
  queueTrack(id);
  Playedit& editor = openEditorForSelectedRow();
  EXPECT_EQ(editor.Text4->Text(), "Defaults Loaded !");
  EXPECT_EQ(editor.Combo1->Text(), "0000");
  EXPECT_EQ(editor.Check1->Value(), vbChecked);
  EXPECT_EQ(editor.Slider1[0]->Value(), 3);
  EXPECT_EQ(editor.Slider1[1]->Value(), 0);
  EXPECT_EQ(editor.Slider2[1]->Value(), 25);
  EXPECT_TRUE(editor.Option1->Value() && editor.Option4->Value());
}

// ---- Save ----

TEST_F(PlayeditTest, SaveWritesEveryLineFromTheForm) {
  Playedit& editor = loadWithLine(13, QStringLiteral("245.32"));
  editor.List1[0]->Clear();
  editor.List1[0]->AddItem(QStringLiteral("Rock"));
  editor.List1[0]->AddItem(QStringLiteral("Pop"));
  editor.List1[2]->Clear();
  editor.Combo1->setText(QStringLiteral("1999"));
  editor.Combo5->setText(QStringLiteral("xxx"));
  editor.Combo3->setText(QStringLiteral("?"));
  editor.Check1->setValue(vbUnchecked);
  editor.Option6[0]->setValue(true);
  editor.Option7[1]->setValue(true);
  editor.Slider1[0]->setValue(4);
  editor.Slider1[1]->setValue(0);
  editor.Slider2[0]->setValue(25);
  editor.Slider2[1]->setValue(30);
  editor.Option2->setValue(true);
  editor.Option3->setValue(true);
  editor.Command1_Click();
  const QStringList saved = savedLines();
  ASSERT_GE(saved.size(), 13);
  EXPECT_EQ(saved.mid(0, 13),
            QStringList({"~ALL CATEGORIES,Rock,Pop", "~ALL ARTISTS,Abba", "~ALL ALBUMS", "1999-xxx",
                         "?", "4", "1,2,3", "4,0", "25,30", "0", "1", "-3.2,1.5", "245"}));
  // The editor hid itself: the console is enabled.
  EXPECT_TRUE(isLoaded<Playedit>());
  EXPECT_FALSE(editor.isVisible());
  EXPECT_FALSE(gLibraryChanged);
  const int id = 1;
  EXPECT_EQ(gTrackCategories[id], "~ALL CATEGORIES,Rock,Pop");
  EXPECT_EQ(gTrackDate[id], "1999-xxx");
  EXPECT_EQ(gTrackStyles[id], "0,1");
  EXPECT_EQ(gTrackDuration[id], 245.0);
}

// A save the disk refuses (a file that became read-only, a disk full at the flush) is said when
// the writer meets it, in a message that waits for nobody, and logged; the file keeps its bytes.
// While the save waits for the writer the table shows what it saves; once it has failed the table
// and the console's rows of the track show the disk again. The editor closed at once: the track's
// next Edit shows the DJ's edits again, a Close keeps them unless the DJ discards them, and once
// the disk takes them they save.
TEST_F(PlayeditTest, AFailedSaveIsPutBackAndItsEditsAreKeptUntilSavedOrDiscarded) {
  const QString appFolder = gAppFolder;
  gAppFolder = root_ + QStringLiteral("/app/");
  ASSERT_TRUE(QDir().mkpath(gAppFolder));
  const QString path = info(QStringLiteral("Abba - Song"));
  for (const DiskRefusal& c : diskRefusals(path)) {
    SCOPED_TRACE(c.how);
    clearTrackTable();
    queue.clear();
    rowsShown.clear();
    QFile::remove(ErrorLogPath());
    const qsizetype told = dialogs_.notices().size();
    const qsizetype asked = dialogs_.msgBoxes().size();
    Playedit& editor = loadWithLine(5, QStringLiteral("?"));
    editor.Show();
    const QByteArray before = readBytes(path);
    c.refuse();
    type(editor.Combo3, QStringLiteral("150"));
    {
      WriterBusy busy;
      click(editor.Command1);
      EXPECT_FALSE(editor.isVisible());
      EXPECT_EQ(gTrackBpm[1], QStringLiteral("150")) << "while queued, the save is what is read";
    }
    written();
    c.take();
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(lines(path).value(4), QStringLiteral("?")) << "a reader sees the disk again";
    EXPECT_EQ(gTrackBpm[1], QStringLiteral("?")) << "the table shows the disk again";
    EXPECT_EQ(rowsShown, QStringList({"1:1999-Mar:150", "1:1999-Mar:?"}));
    ASSERT_EQ(dialogs_.notices().size(), told + 1);
    const QString notice = dialogs_.notices().last();
    EXPECT_TRUE(notice.startsWith("The track data of \"Abba - Song\" could not be saved"))
        << qPrintable(notice);
    EXPECT_TRUE(notice.contains(c.said)) << qPrintable(notice);
    EXPECT_EQ(dialogs_.msgBoxes().size(), asked);
    EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
    EXPECT_TRUE(
        QString::fromUtf8(readBytes(ErrorLogPath())).contains("Track data not saved: Abba - Song"))
        << readBytes(ErrorLogPath()).toStdString();
    EXPECT_TRUE(keptAtTheEnd(QStringLiteral("Abba - Song.mp3")));

    // Closed with Close, the edits are kept while the DJ does not discard them.
    for (int round = 0; round < 2; ++round) {
      Playedit& again = openEditorForSelectedRow();
      again.Show();
      EXPECT_EQ(again.Combo3->Text(), QStringLiteral("150"));
      EXPECT_TRUE(again.showingKeptEdits());
      if (round == 0) {
        dialogs_.answerMsgBox(vbNo, QStringLiteral("Discard Them ?"));
        click(again.Command2);
        EXPECT_TRUE(dialogs_.allAnswersUsed());
        EXPECT_EQ(readBytes(path), before);
      } else {
        click(again.Command1);
      }
    }
    EXPECT_EQ(savedLines().value(4), QStringLiteral("150"));
    EXPECT_EQ(gTrackBpm[1], QStringLiteral("150"));
    EXPECT_EQ(dialogs_.notices().size(), told + 1);
    EXPECT_FALSE(Playedit::keptTrackEdits(QStringLiteral("abba - song")));
    EXPECT_FALSE(keptAtTheEnd(QStringLiteral("Abba - Song.mp3")));
    unload(form<Playedit>());
    flushDeferredDeletes();
  }
  gAppFolder = appFolder;
}

TEST_F(PlayeditTest, KeptEditsDiscardedAtCloseLeaveTheFileAsItIs) {
  const QString path = info(QStringLiteral("Abba - Song"));
  Playedit& editor = loadWithLine(5, QStringLiteral("?"));
  editor.Show();
  FailNextSaveStepIn(QFileInfo(path).canonicalPath().toStdString(), SaveStep::Sync, ENOSPC);
  type(editor.Combo3, QStringLiteral("150"));
  click(editor.Command1);
  written();
  const QByteArray before = readBytes(path);
  EXPECT_TRUE(keptAtTheEnd(QStringLiteral("Abba - Song.mp3")));

  Playedit& again = openEditorForSelectedRow();
  again.Show();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Discard Them ?"));
  click(again.Command2);
  EXPECT_TRUE(dialogs_.allAnswersUsed());
  EXPECT_FALSE(keptAtTheEnd(QStringLiteral("Abba - Song.mp3")));
  Playedit& third = openEditorForSelectedRow();
  EXPECT_EQ(third.Combo3->Text(), QStringLiteral("?"));
  EXPECT_FALSE(third.showingKeptEdits());
  written();
  EXPECT_EQ(readBytes(path), before);
}

// B saved as 150/"one", then again as 160/"two" from an Edit opened while the first save was still
// queued; the first fails at its flush while the second still waits. The second save is what the
// DJ saved last: nothing of the first is kept, the next Edit (the second save still queued) shows
// 160/"two", and Save And Close with nothing changed writes 160/"two" again, never 150/"one".
TEST_F(PlayeditTest, ALaterSaveSupersedesTheEditsOfAFailedOne) {
  const QString path = info(QStringLiteral("Abba - Song"));
  Playedit& editor = loadWithLine(5, QStringLiteral("120"));
  editor.Show();
  const qsizetype told = dialogs_.notices().size();
  auto firstBusy = std::make_unique<WriterBusy>();
  FailNextSaveStepIn(QFileInfo(path).canonicalPath().toStdString(), SaveStep::Sync, ENOSPC);
  type(editor.Combo3, QStringLiteral("150"));
  type(editor.Text4, QStringLiteral("one"));
  click(editor.Command1);
  WriterBusy secondBusy;  // the writer waits here after the first save
  Playedit& second = openEditorForSelectedRow();
  second.Show();
  ASSERT_EQ(second.Combo3->Text(), QStringLiteral("150"));
  type(second.Combo3, QStringLiteral("160"));
  type(second.Text4, QStringLiteral("two"));
  click(second.Command1);

  firstBusy.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs_.notices().size() > told; }, 20000))
      << "the first save's failure was not said";
  EXPECT_TRUE(dialogs_.notices().last().contains("Disk full"))
      << qPrintable(dialogs_.notices().last());
  EXPECT_FALSE(keptAtTheEnd(QStringLiteral("Abba - Song.mp3")));
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("160")) << "the table shows the save still queued";

  Playedit& third = openEditorForSelectedRow();
  third.Show();
  EXPECT_FALSE(third.showingKeptEdits());
  EXPECT_EQ(third.Combo3->Text(), QStringLiteral("160"));
  EXPECT_EQ(third.Text4->Text(), QStringLiteral("two\n"));
  click(third.Command1);
  secondBusy.letGo();
  const QStringList saved = savedLines();
  EXPECT_EQ(saved.value(4), QStringLiteral("160"));
  EXPECT_EQ(saved.mid(13), QStringList{"two"});
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("160"));
  EXPECT_EQ(dialogs_.notices().size(), told + 1);
  EXPECT_FALSE(Playedit::keptTrackEdits(QStringLiteral("Abba - Song")));
  EXPECT_FALSE(keptAtTheEnd(QStringLiteral("Abba - Song.mp3")));
}

// A file that another program wrote after the Edit window read it (a second copy of the program
// that the program lock could not see) is not written over: Save And Close leaves its change on
// the disk, says so and logs it, and the table shows what the disk holds. What the DJ changed in
// the window comes back at the track's next Edit over the file as it is now; with nothing changed
// nothing is kept.
TEST_F(PlayeditTest, AFileAnotherProgramChangedIsNotWrittenOver) {
  const QString path = info(QStringLiteral("Abba - Song"));
  for (const bool djEdits : {false, true}) {
    SCOPED_TRACE(djEdits ? "the DJ changed the year" : "nothing changed in the window");
    clearTrackTable();
    queue.clear();
    QFile::remove(ErrorLogPath());
    const qsizetype told = dialogs_.notices().size();
    Playedit& editor = loadWithLine(4, QStringLiteral("1999-Mar"));
    editor.Show();
    QStringList theirs = defaultLines();
    theirs[4] = QStringLiteral("128");
    ASSERT_TRUE(WriteAsAnotherProgram(path, EncodeLines(theirs)));
    if (djEdits) type(editor.Combo1, QStringLiteral("1977"));
    click(editor.Command1);
    EXPECT_FALSE(editor.isVisible());
    written();
    EXPECT_EQ(readBytes(path), EncodeLines(theirs));
    EXPECT_EQ(gTrackBpm[1], QStringLiteral("128"));
    EXPECT_EQ(gTrackDate[1], QStringLiteral("1999-Mar"));
    ASSERT_EQ(dialogs_.notices().size(), told + 1);
    EXPECT_TRUE(
        dialogs_.notices().last().contains("changed on the disk after the Edit window "
                                           "read it"))
        << qPrintable(dialogs_.notices().last());
    EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
    EXPECT_TRUE(
        QString::fromUtf8(readBytes(ErrorLogPath()))
            .contains("Track data not saved: Abba - Song: " + path + " changed on the disk"))
        << readBytes(ErrorLogPath()).toStdString();

    Playedit& again = openEditorForSelectedRow();
    again.Show();
    EXPECT_EQ(again.Combo3->Text(), QStringLiteral("128"));
    EXPECT_EQ(again.Combo1->Text(), djEdits ? QStringLiteral("1977") : QStringLiteral("1999"));
    EXPECT_EQ(again.showingKeptEdits(), djEdits);
    click(again.Command1);
    const QStringList saved = savedLines();
    EXPECT_EQ(saved.value(3), djEdits ? QStringLiteral("1977-Mar") : QStringLiteral("1999-Mar"));
    EXPECT_EQ(saved.value(4), QStringLiteral("128"));
    EXPECT_EQ(dialogs_.notices().size(), told + 1);
    unload(form<Playedit>());
    flushDeferredDeletes();
  }
}

// What the program itself wrote into the file after the Edit window read it (a rewrite of one of
// its lines, a save queued before the DJ's) is not written over either: the window did not read
// it. The save is refused and said, and the DJ's edits come back at the next Edit over the file
// as the program left it. The DJ's own earlier save that the disk refused while the window was
// opened again on its queued bytes is no such change.
TEST_F(PlayeditTest, TheProgramsOwnWritesSinceTheReadAreNotWrittenOver) {
  const QString path = info(QStringLiteral("Abba - Song"));
  struct Case {
    const char* how;
    std::function<void()> write;  // after the window read the file
  };
  const Case cases[] = {
      {"a line rewritten", [&] { TrackInfoFile::rewriteBpm(path, QStringLiteral("99")); }},
      {"a save queued before",
       [&] {
         QStringList lines = defaultLines();
         lines[4] = QStringLiteral("99");
         QueueSave(path, EncodeLines(lines), QStringLiteral("test"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    clearTrackTable();
    queue.clear();
    const qsizetype told = dialogs_.notices().size();
    Playedit& editor = loadWithLine(4, QStringLiteral("1999-Mar"));
    editor.Show();
    c.write();
    type(editor.Combo1, QStringLiteral("1977"));
    click(editor.Command1);
    QStringList saved = savedLines();
    EXPECT_EQ(saved.value(3), QStringLiteral("1999-Mar"));
    EXPECT_EQ(saved.value(4), QStringLiteral("99"));
    ASSERT_EQ(dialogs_.notices().size(), told + 1);
    EXPECT_TRUE(dialogs_.notices().last().contains("changed on the disk after the Edit window"))
        << qPrintable(dialogs_.notices().last());
    // The program's own write is named as such, never as another program's.
    EXPECT_TRUE(dialogs_.notices().last().contains("this program wrote it again meanwhile"))
        << qPrintable(dialogs_.notices().last());
    Playedit& again = openEditorForSelectedRow();
    again.Show();
    EXPECT_EQ(again.Combo1->Text(), QStringLiteral("1977"));
    EXPECT_EQ(again.Combo3->Text(), QStringLiteral("99"));
    click(again.Command1);
    saved = savedLines();
    EXPECT_EQ(saved.value(3), QStringLiteral("1977-Mar"));
    EXPECT_EQ(saved.value(4), QStringLiteral("99"));
    EXPECT_EQ(dialogs_.notices().size(), told + 1);
    unload(form<Playedit>());
    flushDeferredDeletes();
  }

  // The first save fails at its flush after the window was opened again on its queued bytes; the
  // second one, made from those, is written.
  clearTrackTable();
  queue.clear();
  const qsizetype told = dialogs_.notices().size();
  Playedit& editor = loadWithLine(4, QStringLiteral("1999-Mar"));
  editor.Show();
  {
    WriterBusy busy;
    FailNextSaveStepIn(QFileInfo(path).canonicalPath().toStdString(), SaveStep::Sync, ENOSPC);
    type(editor.Combo1, QStringLiteral("1977"));
    click(editor.Command1);
    Playedit& again = openEditorForSelectedRow();
    again.Show();
    EXPECT_EQ(again.Combo1->Text(), QStringLiteral("1977"));
    type(again.Combo3, QStringLiteral("130"));
    click(again.Command1);
  }
  const QStringList saved = savedLines();
  EXPECT_EQ(saved.value(3), QStringLiteral("1977-Mar"));
  EXPECT_EQ(saved.value(4), QStringLiteral("130"));
  ASSERT_EQ(dialogs_.notices().size(), told + 1);
  EXPECT_TRUE(dialogs_.notices().last().contains("Disk full"))
      << qPrintable(dialogs_.notices().last());
  EXPECT_EQ(gTrackBpm[1], QStringLiteral("130"));
  EXPECT_FALSE(Playedit::keptTrackEdits(QStringLiteral("Abba - Song")));
}

// Save And Close looks at nothing on the disk on the event loop's thread: the writer looks at the
// file, after the saves handed to it before. The information file is made a pipe that gives the
// file's bytes to whoever opens it, only once the test's feeder opens it too: a read of it during
// the click (as on a disk that must spin up first) is counted.
TEST_F(PlayeditTest, SaveAndCloseLeavesTheLookAtTheFileToTheWriter) {
  Playedit& editor = loadWithLine(4, QStringLiteral("1999-Mar"));
  editor.Show();
  type(editor.Combo1, QStringLiteral("1977"));
  const QString path = info(QStringLiteral("Abba - Song"));
  const QByteArray bytes = readBytes(path);
  std::atomic<bool> clicking{true};
  std::atomic<int> readsInClick{0}, reads{0};
  {
    WriterBusy busy;
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    PipeFeeder feeder(path, bytes, [&] {
      ++reads;
      if (clicking) ++readsInClick;
    });
    click(editor.Command1);
    clicking = false;
    EXPECT_EQ(readsInClick, 0);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(dialogs_.msgBoxes().isEmpty());
    busy.letGo();
    written();
  }
  EXPECT_EQ(reads, 1) << "the writer read the file once";
  EXPECT_EQ(savedLines().value(3), QStringLiteral("1977-Mar"));
  EXPECT_TRUE(dialogs_.notices().isEmpty());
}

// A file that has gone since the Edit window read it is written anew from the window, and the DJ is
// told; with the track's music file gone too nothing is written and nothing is kept. A file
// replaced by junk is a change from elsewhere: it stays, and the edits come back at the next Edit,
// whose save replaces it.
class PlayeditChangedFileTest : public PlayeditTest {
 protected:
  Playedit& openAndEdit() {
    Playedit& editor = loadWithLine(14, QStringLiteral("My note"));
    editor.Show();
    type(editor.Combo1, QStringLiteral("1977"));
    return editor;
  }
  // The file the editor writes: what it shows, the comments kept.
  void expectSavedFromTheEditor() {
    const QString path = info(QStringLiteral("Abba - Song"));
    ASSERT_TRUE(TrackInfoFile::read(path).ok());
    EXPECT_EQ(savedLines(), QStringList({"~ALL CATEGORIES,Rock", "~ALL ARTISTS,Abba", "~ALL ALBUMS",
                                         "1977-Mar", "120", "4", "1,3,2", "5,5", "30,30", "0", "1",
                                         "-3.2,1.5", "245", "My note", "Second comment"}));
    EXPECT_EQ(gTrackDate[1], QStringLiteral("1977-Mar"));
  }
  QString lastNotice() const {
    return dialogs_.notices().isEmpty() ? QString() : dialogs_.notices().last();
  }
};

TEST_F(PlayeditChangedFileTest, ARemovedFileIsWrittenAnewAndSaid) {
  Playedit& editor = openAndEdit();
  ASSERT_TRUE(QFile::remove(info(QStringLiteral("Abba - Song"))));
  click(editor.Command1);
  EXPECT_FALSE(editor.isVisible());
  expectSavedFromTheEditor();
  EXPECT_TRUE(lastNotice().contains("Had Gone From The Disk")) << qPrintable(lastNotice());
}

TEST_F(PlayeditChangedFileTest, AFileReplacedByJunkStaysUntilTheNextEditSavesOverIt) {
  Playedit& editor = openAndEdit();
  const QString path = info(QStringLiteral("Abba - Song"));
  const QByteArray junk("\x00\x01\x02junk\xFF", 9);
  ASSERT_TRUE(WriteAsAnotherProgram(path, junk));
  click(editor.Command1);
  written();
  EXPECT_EQ(readBytes(path), junk);
  EXPECT_TRUE(lastNotice().contains("changed on the disk")) << qPrintable(lastNotice());

  Playedit& again = openEditorForSelectedRow();
  again.Show();
  EXPECT_TRUE(again.showingKeptEdits());
  EXPECT_TRUE(again.Command1->isEnabled());
  EXPECT_EQ(again.Combo1->Text(), QStringLiteral("1977"));
  click(again.Command1);
  expectSavedFromTheEditor();
}

TEST_F(PlayeditChangedFileTest, WithTheMusicFileGoneTooNothingIsSavedOrKept) {
  Playedit& editor = openAndEdit();
  const QString path = info(QStringLiteral("Abba - Song"));
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QFile::remove(music(QStringLiteral("Abba - Song.mp3"))));
  click(editor.Command1);
  written();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(lastNotice().contains("The Music File Of Abba - Song No Longer Exists !"))
      << qPrintable(lastNotice());
  EXPECT_EQ(gTrackDate[1], QStringLiteral("1999-Mar"));
  EXPECT_FALSE(Playedit::keptTrackEdits(QStringLiteral("Abba - Song")));
}

// A box takes only what its line of the file can hold: Save And Close with a text the line cannot
// hold says which box and what it takes, saves nothing and leaves the editor open; "?" (not known)
// in a number box and an empty year (no year) are saved.
TEST_F(PlayeditTest, ABoxTakesOnlyWhatItsLineCanHold) {
  struct Case {
    const char* box;
    const char* typed;
    const char* said;  // "" when it is saved
    int line;          // the line it is saved as, when it is
    const char* saved;
  };
  const Case cases[] = {
      {"Combo2", "mk1300n9", "The Hi Pos \"mk1300n9\" Cannot Be Saved", 0, ""},
      {"Combo1", "mk1300n10", "The Year \"mk1300n10\" Cannot Be Saved", 0, ""},
      {"Combo1", "99", "A Year Is Four Digits", 0, ""},
      {"Combo3", "fast", "The BPM \"fast\" Cannot Be Saved", 0, ""},
      {"Combo3", "-5", "BPM Is A Number", 0, ""},
      {"Combo5", "Mars", "The Month \"Mars\" Cannot Be Saved", 0, ""},
      {"Combo2", "?", "", 6, "?"},
      {"Combo3", "128.5", "", 5, "128.5"},
      {"Combo1", "", "", 4, "0000-Mar"},
  };
  const QString path = info(QStringLiteral("Abba - Song"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + "\"");
    clearTrackTable();
    queue.clear();
    Playedit& editor = loadWithLine(4, QStringLiteral("1999-Mar"));
    editor.Show();
    const QByteArray before = readBytes(path);
    auto* box = editor.findChild<ComboBox*>(QLatin1String(c.box));
    ASSERT_NE(box, nullptr);
    type(box, QString::fromLatin1(c.typed));
    if (*c.said) dialogs_.answerMsgBox(vbOK, QString::fromLatin1(c.said));
    click(editor.Command1);
    EXPECT_TRUE(dialogs_.allAnswersUsed());
    if (*c.said) {
      EXPECT_TRUE(editor.isVisible()) << "the editor stays open on the box";
      written();
      EXPECT_EQ(readBytes(path), before);
      EXPECT_EQ(gTrackDate[1], QStringLiteral("1999-Mar"));
      EXPECT_EQ(gTrackHiPos[1], QStringLiteral("4"));
    } else {
      EXPECT_FALSE(editor.isVisible());
      EXPECT_EQ(savedLines().value(c.line - 1), QString::fromLatin1(c.saved));
    }
    unload(form<Playedit>());
    flushDeferredDeletes();
  }
}

// A name typed into a name box and not added belongs to the track it was typed for: the next
// track's Edit shows the name boxes empty.
TEST_F(PlayeditTest, TheNameBoxesStartEmptyForEachTrack) {
  const int a = addTrack(QStringLiteral("A.mp3"));
  const int b = addTrack(QStringLiteral("B.mp3"));
  queueTrack(a);
  Playedit& editor = openEditorForSelectedRow();
  editor.Show();
  type(editor.Combo4[0], QStringLiteral("Zouk"));
  type(editor.Combo4[1], QStringLiteral("Someone Else"));
  click(editor.Command2);
  queueTrack(b);
  openEditorForSelectedRow();
  for (ComboBox* box : editor.Combo4)
    EXPECT_EQ(box->Text(), QString()) << qPrintable(box->objectName());
  EXPECT_EQ(editor.List1[1]->List(0), QStringLiteral("Abba"));
}

TEST_F(PlayeditTest, AFreshFileSavedUnchangedKeepsItsUnsetValues) {
  gDefaultFade = 0;
  const TrackInfoFile fresh =
      TrackInfoFile::makeNew(QStringLiteral("Abba - Song"), 200.6, currentTrackInfoDefaults());
  const int id = addTrack(QStringLiteral("Abba - Song.mp3"), fresh.lines());
  queueTrack(id);
  openEditorForSelectedRow().Command1_Click();
  const QStringList saved = savedLines();
  EXPECT_EQ(saved.mid(4, 9),
            QStringList({"?", "?", "0,1,1", "3,3", "25,25", "1", "0", "?", "201"}));
  EXPECT_EQ(saved.mid(13), fresh.comments);
}

TEST_F(PlayeditTest, CommentsKeepTheirLinesOverRepeatedLoadsAndSaves) {
  for (const QStringList& comments : {QStringList{"a", "b"}, QStringList{}}) {
    clearTrackTable();
    queue.clear();
    QStringList lines = defaultLines().mid(0, 13) + comments;
    const int id = addTrack(QStringLiteral("Abba - Song.mp3"), lines);
    queueTrack(id);
    for (int round = 0; round < 3; ++round) openEditorForSelectedRow().Command1_Click();
    // A file without comments gets the one empty comment line the box shows, and keeps it.
    EXPECT_EQ(savedLines().mid(13), comments.isEmpty() ? QStringList{""} : comments);
    unload(form<Playedit>());
    flushDeferredDeletes();
  }
}

TEST_F(PlayeditTest, TheTableEntryIsFoundByPathWhenTheQueueIdIsStale) {
  const int a = addTrack(QStringLiteral("A.mp3"));
  const int b = addTrack(QStringLiteral("B.mp3"));
  queue.push_back({gTrackPath[size_t(b)], a});  // id of A, file of B
  selectedQueueRow = 1;
  Playedit& editor = openEditorForSelectedRow();
  editor.Combo1->setText(QStringLiteral("1977"));
  editor.Command1_Click();
  EXPECT_EQ(gTrackDate[size_t(b)], "1977-Mar");
  EXPECT_EQ(gTrackDate[size_t(a)], "1999-Mar");

  // A file without a table entry: the file is written, the table is left alone.
  queue[0].trackId = 99;
  blankTrackEntry(b);
  openEditorForSelectedRow();
  editor.Combo1->setText(QStringLiteral("1955"));
  editor.Command1_Click();
  EXPECT_EQ(lines(info(QStringLiteral("B")))[3], "1955-Mar");
  EXPECT_EQ(gTrackDate[size_t(a)], "1999-Mar");
  EXPECT_TRUE(gTrackDate[size_t(b)].isEmpty());
}

TEST_F(PlayeditTest, ANewArtistBecomesAFolderATableEntryAndABrowserEntryOnce) {
  Playedit& editor = loadWithLine(2, QStringLiteral("~ALL ARTISTS,Abba"));
  editor.Combo4[1]->setText(QStringLiteral("New Artist"));
  editor.Command4_Click(1);
  editor.Command1_Click();
  // The names become references once the file is written.
  written();
  written();
  EXPECT_TRUE(QDir(gPaths[6] + "/New Artist").exists());
  EXPECT_EQ(gArtistNames.back(), "New Artist");
  EXPECT_EQ(browserNames, QStringList{"2:NEW ARTIST"});
  EXPECT_EQ(savedLines()[1], "~ALL ARTISTS,Abba,New Artist");
  // Saving the same track again creates nothing more.
  const size_t names = gArtistNames.size();
  openEditorForSelectedRow().Command1_Click();
  written();
  written();
  EXPECT_EQ(gArtistNames.size(), names);
  EXPECT_EQ(browserNames.size(), 1);
}

TEST_F(PlayeditTest, AddNewReferenceNamesSkipsKnownFoldersAndRefusedNames) {
  Playedit& editor = form<Playedit>();
  ASSERT_TRUE(QDir().mkpath(gPaths[7] + "/On Disk"));
  editor.AddNewReferenceNames(ReferenceKind::Albums,
                              QStringLiteral("~ALL ALBUMS,On Disk,..,~ALL ALBUMS,Fresh"));
  written();
  EXPECT_TRUE(dialogs_.msgBoxes().isEmpty());
  EXPECT_EQ(std::vector<QString>(gAlbumNames.begin() + 1, gAlbumNames.end()),
            std::vector<QString>({"~ALL ALBUMS", "Fresh"}));
  EXPECT_TRUE(QDir(gPaths[7] + "/Fresh").exists());
  EXPECT_EQ(QDir(gPaths[7]).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
  EXPECT_EQ(browserNames, QStringList{"3:FRESH"});
}

TEST_F(PlayeditTest, AMissingKindFolderIsReported) {
  QDir(gPaths[5]).removeRecursively();
  form<Playedit>().AddNewReferenceNames(ReferenceKind::Categories,
                                        QStringLiteral("~ALL CATEGORIES,Jazz"));
  written();
  EXPECT_FALSE(QDir(gPaths[5]).exists());
  ASSERT_FALSE(dialogs_.notices().isEmpty());
  EXPECT_TRUE(dialogs_.notices().last().contains("Path not found"));
  EXPECT_EQ(findReferenceName(ReferenceKind::Categories, QStringLiteral("Jazz")), 0);
}

// ---- Reference lists ----

TEST_F(PlayeditTest, ReferenceListsAddRemoveAndMove) {
  Playedit& editor = loadWithLine(1, QStringLiteral("~ALL CATEGORIES,Rock"));
  editor.Combo4[0]->setText(QStringLiteral("rock"));
  editor.Command4_Click(0);
  EXPECT_EQ(editor.List1[0]->ListCount(), 1);  // listed in another case: nothing added
  editor.Combo4[0]->setText(QStringLiteral("AC/DC Tribute"));
  editor.Command4_Click(0);
  EXPECT_EQ(editor.List1[0]->List(1), "AC_DC Tribute");
  EXPECT_EQ(editor.Combo4[0]->Text(), "AC_DC Tribute");

  editor.List1[0]->setListIndex(0);
  editor.Command8_Click(0);  // the first name cannot move up
  EXPECT_EQ(editor.List1[0]->List(0), "Rock");
  editor.Command9_Click(0);
  EXPECT_EQ(editor.List1[0]->List(1), "Rock");
  EXPECT_EQ(editor.List1[0]->ListIndex(), 1);
  editor.Command9_Click(0);  // the last name cannot move down
  EXPECT_EQ(editor.List1[0]->List(1), "Rock");

  // The only artist stays; the only album and the categories may go.
  editor.List1[1]->setListIndex(0);
  editor.Command3_Click(1);
  EXPECT_EQ(editor.List1[1]->ListCount(), 1);
  editor.Command3_Click(0);
  editor.List1[0]->setListIndex(0);
  editor.Command3_Click(0);
  EXPECT_EQ(editor.List1[0]->ListCount(), 0);
}

TEST_F(PlayeditTest, ANameThatCannotBeAFolderIsNotListed) {
  Playedit& editor = loadWithLine(3, QStringLiteral("~ALL ALBUMS"));
  editor.Combo4[2]->setText(QStringLiteral(".."));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Not Allowed"));
  editor.Command4_Click(2);
  EXPECT_EQ(editor.List1[2]->ListCount(), 0);
}

TEST_F(PlayeditTest, TheNameBoxesOfferTheKnownNamesWithoutTheCatchAlls) {
  gRefillEditorLists = true;
  Playedit& editor = form<Playedit>();
  EXPECT_EQ(editor.Combo4[0]->ListCount(), 2);
  EXPECT_EQ(editor.Combo4[0]->List(0), "Pop");
  EXPECT_EQ(editor.Combo4[1]->List(0), "Abba");
  EXPECT_EQ(editor.Combo4[2]->ListCount(), 0);
  EXPECT_FALSE(gRefillEditorLists);
  // A library load after a reference change refills them at the next activation.
  artist(QStringLiteral("Zappa"));
  gRefillEditorLists = true;
  editor.Form_Activate();
  EXPECT_EQ(editor.Combo4[1]->ListCount(), 2);
}

// ---- Opening and closing ----

TEST_F(PlayeditTest, AnActivationReloadsOnlyWhenTheEditCommandOpenedTheEditor) {
  Playedit& editor = loadWithLine(4, QStringLiteral("1999-Mar"));
  editor.Combo1->setText(QStringLiteral("2020"));
  editor.Form_Activate();  // the DJ switched windows and back
  EXPECT_EQ(editor.Combo1->Text(), "2020");
  editor.requestLoad();
  editor.Form_Activate();
  waitForTheRead(editor);
  EXPECT_EQ(editor.Combo1->Text(), "1999");
}

// The edit command opens the editor on B while the disk holds every read: the editor returns at
// once and says it waits; Save And Close writes nothing (neither B's file nor A's, whose data the
// controls still hold) and Close closes. A second Edit, of C, makes B's read old: when the disk
// answers, the editor shows C and saves it.
TEST_F(PlayeditTest, AnEditWaitingForItsReadSavesNothingAndShowsTheLatestRowWhenItComes) {
  Playedit& editor = loadWithLine(5, QStringLiteral("101"));
  editor.Show();
  const int b = addTrack(QStringLiteral("B.mp3"));
  QStringList cLines = defaultLines();
  cLines[4] = QStringLiteral("133");
  const int c = addTrack(QStringLiteral("C.mp3"), cLines);
  const auto files = snapshot();
  HeldDisk disk;
  SetEditorReadHold(disk.hold());
  queueTrack(b);
  editor.requestLoad();
  editor.Form_Activate();
  EXPECT_TRUE(editor.reading());
  EXPECT_EQ(editor.Label2->Caption(), QStringLiteral("Reading B..."));
  EXPECT_FALSE(editor.Command1->isEnabled());
  EXPECT_TRUE(editor.Command2->isEnabled());
  QTest::mouseClick(editor.Command1, Qt::LeftButton);
  editor.Command1_Click();  // a click that came in before the button was disabled
  written();
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(snapshot(), files);

  queueTrack(c);
  editor.requestLoad();
  editor.Form_Activate();
  SetEditorReadHold({});
  EXPECT_TRUE(disk.stillHolds()) << "the event loop waited for the disk";
  disk.letGo();
  waitForTheRead(editor);
  EXPECT_EQ(editor.trackName(), QStringLiteral("C"));
  EXPECT_EQ(editor.Combo3->Text(), QStringLiteral("133"));
  EXPECT_TRUE(editor.Command1->isEnabled());
  click(editor.Command1);
  EXPECT_EQ(lines(info(QStringLiteral("C"))).value(4), QStringLiteral("133"));
  written();
  EXPECT_EQ(readBytes(info(QStringLiteral("B"))), files.value(info(QStringLiteral("B"))));
}

TEST_F(PlayeditTest, AnEmptyQueueOrAMissingMusicFileKeepsWhatTheEditorShows) {
  Playedit& editor = loadWithLine(4, QStringLiteral("1999-Mar"));
  const QString shown = editor.Label2->Caption();
  queue.clear();
  selectedQueueRow = 0;
  openEditorForSelectedRow();
  EXPECT_EQ(editor.Label2->Caption(), shown);

  queue.push_back({music(QStringLiteral("Gone.mp3")), 7});
  selectedQueueRow = 1;
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Gone.mp3"));
  openEditorForSelectedRow();
  EXPECT_EQ(editor.Label2->Caption(), shown);
  EXPECT_EQ(editor.Combo1->Text(), "1999");
}

TEST_F(PlayeditTest, ClosingHidesWhileTheConsoleIsEnabledAndUnloadsOtherwise) {
  const int a = addTrack(QStringLiteral("A.mp3"));
  const int b = addTrack(QStringLiteral("B.mp3"));
  queueTrack(a);
  queueTrack(b);
  gLastQueueIndex = 1;
  Playedit& editor = openEditorForSelectedRow();
  editor.Show();
  gStopRequested = true;
  editor.Command2_Click();
  EXPECT_TRUE(isLoaded<Playedit>());
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(selectedQueueRow, 1);  // the row opened for editing is selected again
  EXPECT_EQ(consoleFocused, 1);
  EXPECT_FALSE(gStopRequested);

  consoleEnabled = false;
  editor.Command2_Click();
  EXPECT_FALSE(isLoaded<Playedit>());
}

// ---- Duration panel ----

TEST_F(PlayeditTest, TheDurationPanelShortensTheDuration) {
  Playedit& editor = loadWithLine(13, QStringLiteral("245"));
  editor.Rsetd_Click();
  EXPECT_FALSE(editor.Picture4->isHidden());
  EXPECT_EQ(editor.Label26->Caption(), "04:05");
  EXPECT_EQ(editor.Slider3->Min(), 10);
  EXPECT_EQ(editor.Slider3->Max(), 245);
  EXPECT_EQ(editor.Slider3->Value(), 245);
  EXPECT_FALSE(editor.Command1->isEnabled());
  EXPECT_FALSE(editor.Picture7->isEnabled());
  editor.Slider3->setValue(200);
  EXPECT_EQ(editor.Label26->Caption(), "03:20");

  dialogs_.answerMsgBox(vbNo, QStringLiteral("Change the Duration"));
  editor.Command5_Click();
  EXPECT_FALSE(editor.Picture4->isHidden());
  EXPECT_EQ(editor.EditedDuration(), 245);
  editor.Command6_Click();  // Cancel drops the working value
  EXPECT_TRUE(editor.Picture4->isHidden());
  EXPECT_TRUE(editor.Command1->isEnabled());
  editor.Rsetd_Click();
  EXPECT_EQ(editor.Slider3->Value(), 245);
  editor.Slider3->setValue(200);
  dialogs_.answerMsgBox(vbYes, QStringLiteral("From 04:05\r\nTo 03:20"));
  editor.Command5_Click();
  EXPECT_EQ(editor.Label25->Caption(), "03:20");
  EXPECT_EQ(editor.EditedDuration(), 200);
  editor.Command1_Click();
  EXPECT_EQ(savedLines()[12], "200");
}

TEST_F(PlayeditTest, AShortTrackCannotBeShortened) {
  Playedit& editor = loadWithLine(13, QStringLiteral("9"));
  editor.Rsetd_Click();
  EXPECT_EQ(editor.Slider3->Min(), 9);
  EXPECT_EQ(editor.Slider3->Max(), 9);
}

TEST_F(PlayeditTest, ReScanMeasuresTheTracksOwnMusicFile) {
  QString measured;
  gLengthMeasurement = [&](const QString& path) {
    measured = path;
    return 187.4;
  };
  const int id = addTrack(QStringLiteral("Live.wav"));
  queueTrack(id);
  Playedit& editor = openEditorForSelectedRow();
  editor.Rsetd_Click();
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Read the Duration"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Has Been Re-Read"));
  dialogs_.answerMsgBox(vbYes, QStringLiteral("To 03:07"));
  editor.Command7_Click();
  EXPECT_EQ(measured, music(QStringLiteral("Live.wav")));
  EXPECT_EQ(editor.EditedDuration(), 187);
  EXPECT_EQ(editor.Label25->Caption(), "03:07");
  editor.Rsetd_Click();
  EXPECT_FALSE(editor.Slider3->isEnabled());  // until the next re-scan

  QFile::remove(music(QStringLiteral("Live.wav")));
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Read the Duration"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Could Not Access file"));
  editor.Command7_Click();
  EXPECT_TRUE(editor.Slider3->isEnabled());
  EXPECT_EQ(editor.EditedDuration(), 187);
}

// ---- Import ----

TEST_F(PlayeditTest, ImportRefusesAFileAtItsFirstBadLine) {
  const QString path = QStringLiteral("/x/other.tvf");
  auto with = [](int k, const QString& text) {
    QStringList l = defaultLines().mid(0, 13);
    l[k] = text;
    return l;
  };
  const struct {
    QString path;
    QStringList lines;
    int refused;
  } cases[] = {
      {path, defaultLines(), -1},
      {path, defaultLines().mid(0, 13), -1},  // no comment line is needed
      {QStringLiteral("/x/other.TVF"), defaultLines(), 0},
      {path, defaultLines().mid(0, 12), 0},
      {path, with(1, QStringLiteral("Abba")), 1},
      {path, with(2, QStringLiteral("~all albums,X")), -1},
      {path, with(3, QStringLiteral("0000-xxx")), -1},
      {path, with(3, QStringLiteral("1999")), -1},
      {path, with(3, QStringLiteral("1999-March")), 3},
      {path, with(4, QStringLiteral("?")), -1},
      {path, with(5, QStringLiteral("?")), -1},
      {path, with(4, QStringLiteral("fast")), 4},
      {path, with(9, QStringLiteral("?")), 9},
      {path, with(10, QString()), 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImportRefusalIndex(c.path, c.lines), c.refused) << c.lines.join('|').toStdString();
}

TEST_F(PlayeditTest, ImportFillsTheEditorAndAsksAboutTheComments) {
  QStringList other = defaultLines().mid(0, 13);
  other[0] = QStringLiteral("~ALL CATEGORIES,Pop");
  other[12] = QStringLiteral("300");
  other << QStringLiteral("Imported");
  const QString otherPath = root_ + QStringLiteral("/Other.tvf");
  WriteLines(otherPath, other);
  Playedit& editor = loadWithLine(14, QStringLiteral("Old"));
  FileDialogAnswer chosen;
  chosen.accepted = true;
  chosen.files = QStringList{otherPath};

  dialogs_.answerFile(chosen);
  dialogs_.answerMsgBox(vbCancel, QStringLiteral("Clear the Comments Box"));
  editor.ImpTrack_Click();
  EXPECT_EQ(editor.List1[0]->List(0), "Rock");

  dialogs_.answerFile(chosen);
  dialogs_.answerMsgBox(vbNo, QStringLiteral("Clear the Comments Box"));
  editor.ImpTrack_Click();
  EXPECT_EQ(editor.List1[0]->List(0), "Pop");
  EXPECT_EQ(editor.Text4->Text(), "Old\nSecond comment\n\nImported\n");
  EXPECT_EQ(editor.EditedDuration(), 300);

  dialogs_.answerFile(chosen);
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Clear the Comments Box"));
  editor.ImpTrack_Click();
  EXPECT_EQ(editor.Text4->Text(), "Imported\n");

  WriteLines(otherPath, other.mid(0, 12));
  dialogs_.answerFile(chosen);
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Is Not Of the Correct TARVO 2007 File Format !"));
  editor.ImpTrack_Click();
  EXPECT_EQ(dialogs_.msgBoxes().back().title, "Bad File 0");
  // The edited track's own file is untouched until Save And Close.
  EXPECT_EQ(savedLines()[0], "~ALL CATEGORIES,Rock");
}

}  // namespace
}  // namespace tarvo::test
