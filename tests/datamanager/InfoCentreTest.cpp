// The Info Centre: names of new entries, titles and their pictures, rename and delete on every
// level, refused operations that must leave the open title alone, read-only mode and the close.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>

#include "DataManagerHome.h"
#include "app/KeptEdits.h"
#include "app/basHandleError.h"
#include "datamanager/InfoCentre.h"
#include "platform/forms/Picture.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "support/OtherWriters.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

class InfoCentreTest : public DataManagerHome {
 protected:
  void SetUp() override {
    DataManagerHome::SetUp();
    bank = App::Path() + "/Info Bank";
    QDir().mkpath(bank);
  }
  // Opens the Info Centre and waits until its categories are listed.
  InfoCentre& open() {
    InfoCentre& c = form<InfoCentre>();
    settled(c);
    return c;
  }
  // Waits until what the window reads has come: a list, a title (open then, when its note was
  // there), the look before a change (made then) or a picture.
  static void settled(InfoCentre& c) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.Reading(); }, 10000))
        << "the read of " << c.CurrentPath.toStdString() << " never came";
  }
  static void select(InfoCentre& c, int list, const QString& name) {
    const int at = int(entries(c, list).indexOf(name));
    ASSERT_GE(at, 0) << name.toStdString();
    c.List1[size_t(list)]->setListIndex(at);  // a selection runs List1_Click
    settled(c);
  }
  static QStringList entries(const InfoCentre& c, int list) {
    QStringList out;
    for (int i = 0; i < c.List1[size_t(list)]->ListCount(); ++i)
      out << c.List1[size_t(list)]->List(i);
    return out;
  }
  // Clicks the entry `name` of list `list`, as the DJ does.
  static void click(InfoCentre& c, int list, const QString& name) {
    ListBox* box = c.List1[size_t(list)];
    const int at = int(entries(c, list).indexOf(name));
    ASSERT_GE(at, 0) << name.toStdString();
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {},
                      box->visualItemRect(box->item(at)).center());
    ASSERT_EQ(box->ListIndex(), at);
    settled(c);
  }
  // Opens the Info Centre on a title, as the DJ does.
  InfoCentre& openTitle(const QString& title) {
    InfoCentre& c = open();
    click(c, 0, "Gigs");
    click(c, 1, "Venues");
    click(c, 2, title);
    return c;
  }
  // Types over the whole note, as the DJ does.
  static void typeNote(InfoCentre& c, const QStringList& lines) {
    QPlainTextEdit* box = c.Text1->plainTextEdit();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(box, Qt::Key_Return);
      QTest::keyClicks(box, lines[i]);
    }
  }
  static void picture(const QString& path, Qt::GlobalColor color) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(path, "BMP")) << path.toStdString();
  }
  QString bank;
};

TEST_F(InfoCentreTest, NewNamesAreCheckedAndStoredInProperCase) {
  InfoCentre& c = open();
  EXPECT_EQ(c.BankRoot, bank);
  ScriptedDialogs dialogs;
  dialogs.answerInput(QString("  rock and ROLL "));
  c.Command1_Click(0);
  settled(c);
  written();
  EXPECT_TRUE(QDir(bank + "/Rock And Roll").exists());
  EXPECT_EQ(entries(c, 0), QStringList{"Rock And Roll"});
  EXPECT_EQ(c.List1[0]->ListIndex(), 0);  // selected, so its topics are listed
  EXPECT_EQ(c.CurrentPath, bank + "/Rock And Roll");

  struct Refused {
    QString answer;
    QString message;
  } refused[] = {
      {QString(21, 'a'), "Category Names Cannot be longer than 20 Characters"},
      {"ROCK AND roll", "Info Centre Category Rock And Roll Already Exists\n"},
      {"", "Empty Names Not Allowed !"},
      {"a/b", ""},  // the character check's own message
      {".hidden", "Names Beginning With ( . ) Not Allowed !"},
  };
  for (const Refused& r : refused) {
    dialogs.answerInput(r.answer);
    dialogs.answerMsgBox(vbOK, r.message);
    c.Command1_Click(0);
    settled(c);
  }
  EXPECT_EQ(gFso.SubFolders(bank), QStringList{"Rock And Roll"});
  dialogs.answerInput(QString(20, 'b'));
  c.Command1_Click(0);
  settled(c);
  EXPECT_EQ(entries(c, 0), (QStringList{"Rock And Roll", "B" + QString(19, 'b')}));

  // A topic goes into the selected category.
  dialogs.answerInput(QString(31, 't'));
  dialogs.answerMsgBox(vbOK, "Topic Names Cannot be longer than 20 Characters  ");
  c.Command1_Click(1);
  settled(c);
  EXPECT_TRUE(gFso.SubFolders(bank + "/B" + QString(19, 'b')).isEmpty());
}

TEST_F(InfoCentreTest, ATitleIsCreatedRenamedWithItsPictureAndDeleted) {
  QDir().mkpath(bank + "/Gigs/Venues");
  InfoCentre& c = open();
  select(c, 0, "Gigs");
  select(c, 1, "Venues");
  ScriptedDialogs dialogs;
  dialogs.answerInput(QString("my note"));
  c.Command1_Click(2);
  settled(c);
  const QString note = bank + "/Gigs/Venues/My Note.txt";
  written();
  ASSERT_TRUE(QFile::exists(note));
  EXPECT_EQ(entries(c, 2), QStringList{"My Note.txt"});
  EXPECT_TRUE(c.TitleOpen());
  EXPECT_TRUE(c.Text1->Text().startsWith("New Title My Note.txt Created On: "));
  EXPECT_TRUE(readBytes(note).startsWith("New Title My Note.txt Created On: "));
  EXPECT_TRUE(readBytes(note).endsWith("\r\n"));
  EXPECT_FALSE(c.Changed());

  // An empty title would be the hidden file ".txt".
  dialogs.answerInput(QString(""));
  dialogs.answerMsgBox(vbOK, "Empty Names Not Allowed !");
  c.Command1_Click(2);
  settled(c);

  // A picture dropped and saved goes beside the title.
  const QString jpg = root() + "/pick.jpg";
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(jpg, "JPG"));
  dialogs.answerMsgBox(vbOK, "Only Graphics Can Be Dropped ! ");
  c.Image1_OLEDragDrop({root() + "/pick.jpeg"});
  c.Image1_OLEDragDrop({jpg});
  settled(c);
  EXPECT_TRUE(c.Changed());
  EXPECT_FALSE(c.Label2->isVisibleTo(&c));
  c.Text1->setText("line one\nline two\n");
  c.KeepText = true;
  ASSERT_TRUE(c.SaveTitle());
  written();
  EXPECT_EQ(readBytes(note), "line one\r\nline two\r\n");
  EXPECT_TRUE(QFile::exists(bank + "/Gigs/Venues/My Note.jpg"));

  // Renamed: the picture follows and the open title goes on under its new name.
  dialogs.answerInput(QString("other"));
  dialogs.answerMsgBox(vbYes, "Rename My Note.txt To Other ?");
  c.Command3_Click(2);
  settled(c);
  EXPECT_EQ(gFso.Files(bank + "/Gigs/Venues"), (QStringList{"Other.jpg", "Other.txt"}));
  EXPECT_EQ(entries(c, 2), QStringList{"Other.txt"});
  EXPECT_EQ(c.Label4->Caption(), "Other.txt");
  EXPECT_EQ(c.CurrentPath, bank + "/Gigs/Venues/Other.txt");
  EXPECT_EQ(c.PictureBase, bank + "/Gigs/Venues/Other");

  // To its own name: the file exists.
  dialogs.answerInput(QString("Other.txt"));
  dialogs.answerMsgBox(vbYes, "Rename Other.txt To Other.txt ?");
  dialogs.answerMsgBox(vbOK, "File Name Already Exists !");
  c.Command3_Click(2);
  settled(c);

  dialogs.answerMsgBox(vbYes, "Delete Other.txt ?");
  c.Command2_Click(2);
  settled(c);
  EXPECT_TRUE(gFso.Files(bank + "/Gigs/Venues").isEmpty());
  EXPECT_FALSE(c.TitleOpen());
  EXPECT_TRUE(c.Text1->Locked());  // nothing is open to type into
}

// While the disk answers no flush: a new title made with New, its note typed and a picture chosen
// by a double-click, then Save And Close. The title opens at once, the form closes at once, and
// opened again the Info Centre lists the title and shows its note and picture while the disk has
// none of them. Once the disk answers, they are there.
TEST_F(InfoCentreTest, ANewTitleSavedOnAHeldDiskAnswersAtOnceAndReadsBack) {
  const QString topic = bank + "/Gigs/Venues";
  QDir().mkpath(topic);
  const QString green = root() + "/green.bmp";
  picture(green, Qt::green);
  ScriptedDialogs dialogs;
  HeldFlushes disk;
  InfoCentre& c = open();
  click(c, 0, "Gigs");
  click(c, 1, "Venues");
  dialogs.answerInput(QString("my note"));
  QTest::mouseClick(c.Command1[2], Qt::LeftButton);
  settled(c);
  EXPECT_EQ(entries(c, 2), QStringList{"My Note.txt"});
  EXPECT_TRUE(c.TitleOpen());
  EXPECT_TRUE(c.Text1->Text().startsWith("New Title My Note.txt Created On: "));
  typeNote(c, {"line one", "line two"});
  choosePicture(dialogs, c.Image1, green);
  settled(c);
  ASSERT_EQ(c.PendingPicture(), green);
  QTest::mouseClick(c.Command5, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<InfoCentre>());
  EXPECT_TRUE(QDir(topic).entryList(QDir::Files).isEmpty());  // the disk has not answered

  InfoCentre& again = openTitle("My Note.txt");
  EXPECT_EQ(again.Text1->Text(), "line one\nline two\n");
  EXPECT_FALSE(again.Changed());
  EXPECT_EQ(again.Image1->Picture().pixelColor(8, 8), QColor(Qt::green));
  QTest::mouseClick(again.Command4, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<InfoCentre>());
  EXPECT_TRUE(disk.neverWaitedFor());

  disk.letGo();
  written();
  EXPECT_EQ(gFso.Files(topic), (QStringList{"My Note.bmp", "My Note.txt"}));
  EXPECT_EQ(readBytes(topic + "/My Note.txt"), "line one\r\nline two");
  EXPECT_EQ(LoadPicture(topic + "/My Note.bmp").pixelColor(8, 8), QColor(Qt::green));
  EXPECT_TRUE(dialogs.notices().isEmpty());
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A new title still waiting for the disk, renamed or deleted at once: neither waits for the disk,
// the list shows the title as the DJ left it, and once the disk answers the title was made and
// then renamed or deleted: nothing comes back under its old name.
TEST_F(InfoCentreTest, ATitleStillBeingSavedIsRenamedOrDeletedWithoutWaiting) {
  const struct {
    const char* change;
    QStringList listed;  // the titles then
  } cases[] = {{"rename", {"Other.txt"}}, {"delete", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const QString topic = bank + "/Gigs/Venues";
    QDir(bank).removeRecursively();
    QDir().mkpath(topic);
    ScriptedDialogs dialogs;
    HeldFlushes disk;
    InfoCentre& centre = open();
    click(centre, 0, "Gigs");
    click(centre, 1, "Venues");
    dialogs.answerInput(QString("my note"));
    QTest::mouseClick(centre.Command1[2], Qt::LeftButton);
    settled(centre);
    ASSERT_EQ(entries(centre, 2), QStringList{"My Note.txt"});
    click(centre, 2, "My Note.txt");
    if (QString(c.change) == "rename") {
      dialogs.answerInput(QString("other"));
      dialogs.answerMsgBox(vbYes, "Rename My Note.txt To Other ?");
      QTest::mouseClick(centre.Command3[2], Qt::LeftButton);
    } else {
      dialogs.answerMsgBox(vbYes, "Delete My Note.txt ?");
      QTest::mouseClick(centre.Command2[2], Qt::LeftButton);
    }
    settled(centre);
    EXPECT_EQ(entries(centre, 2), c.listed);
    EXPECT_EQ(gFso.Files(topic), c.listed);
    EXPECT_TRUE(disk.neverWaitedFor());
    EXPECT_TRUE(QDir(topic).entryList(QDir::Files).isEmpty());  // the disk has not answered
    disk.letGo();
    written();
    EXPECT_EQ(QDir(topic).entryList(QDir::Files), c.listed);
    if (!c.listed.isEmpty()) {
      EXPECT_TRUE(readBytes(topic + "/Other.txt").startsWith("New Title My Note.txt Created On: "));
    }
    EXPECT_TRUE(dialogs.notices().isEmpty());
    unload(centre);
    flushDeferredDeletes();
  }
}

// A note the disk refuses (full at the flush) is said when the writer meets it, in a message that
// waits for nobody, and logged; the file keeps its bytes. The form closed at once: the title's
// next opening shows the DJ's note again, unsaved, and once the disk takes it it saves.
TEST_F(InfoCentreTest, ANoteTheDiskRefusesIsSaidAndComesBackWhenTheTitleOpens) {
  const QString note = bank + "/Gigs/Venues/A.txt";
  writeBytes(note, "a\r\n");
  ScriptedDialogs dialogs;
  InfoCentre& c = openTitle("A.txt");
  typeNote(c, {"kept"});
  // The full disk meets the note's save only, not the Info Centre's place written by its close.
  FailNextSaveStepIn(QFileInfo(note).canonicalPath().toStdString(), SaveStep::Sync, ENOSPC);
  QTest::mouseClick(c.Command5, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<InfoCentre>());
  written();
  ClearSaveFault();
  EXPECT_EQ(readBytes(note), "a\r\n");
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].startsWith(
      "The note \"A.txt\" could not be saved.\r\nDisk full: " + note))
      << qPrintable(dialogs.notices()[0]);
  // Kept and not saved: the end of the program names it.
  EXPECT_EQ(KeptEditNames().count("A.txt"), 1);
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  EXPECT_TRUE(QString::fromUtf8(readBytes(ErrorLogPath()))
                  .contains("The note \"A.txt\" could not be saved: Disk full"))
      << readBytes(ErrorLogPath()).toStdString();

  InfoCentre& again = openTitle("A.txt");
  EXPECT_EQ(again.Text1->Text(), "kept");
  EXPECT_TRUE(again.Changed());
  QTest::mouseClick(again.Command5, Qt::LeftButton);
  written();
  EXPECT_EQ(readBytes(note), "kept");
  EXPECT_EQ(dialogs.notices().size(), 1);
  EXPECT_EQ(KeptEditNames().count("A.txt"), 0);
  EXPECT_EQ(openTitle("A.txt").Text1->Text(), "kept\n");
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// Two copies of the program that the program lock cannot see (another network and mount
// namespace over the same program folder) each add to one note, and each chooses a picture: the
// second copy to save finds the note and the picture changed since its window read them, and
// writes over neither. It says so and logs it, and the title's next opening shows its note again,
// to be saved over what the file holds then.
TEST_F(InfoCentreTest, ANoteOrPictureAnotherCopyChangedIsNotWrittenOver) {
  const QString topic = bank + "/Gigs/Venues";
  const QString note = topic + "/A.txt";
  writeBytes(note, "first\r\n");
  picture(topic + "/A.bmp", Qt::blue);
  const QString red = root() + "/red.bmp", theirs = root() + "/theirs.bmp";
  picture(red, Qt::red);
  picture(theirs, Qt::green);
  ScriptedDialogs dialogs;
  InfoCentre& c = openTitle("A.txt");
  QPlainTextEdit* box = c.Text1->plainTextEdit();
  QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(box, "ours");
  choosePicture(dialogs, c.Image1, red);
  settled(c);
  ASSERT_TRUE(WriteAsAnotherProgram(note, "first\r\ntheirs\r\n"));
  ASSERT_TRUE(WriteAsAnotherProgram(topic + "/A.bmp", readBytes(theirs)));
  QTest::mouseClick(c.Command5, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<InfoCentre>());
  written();
  EXPECT_EQ(readBytes(note), "first\r\ntheirs\r\n");
  EXPECT_EQ(readBytes(topic + "/A.bmp"), readBytes(theirs));
  const QString notSaved =
      "\" was not saved: its file changed on the disk after this window read it";
  ASSERT_EQ(dialogs.notices().size(), 2);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("The picture of \"A.txt" + notSaved))
      << qPrintable(dialogs.notices()[0]);
  EXPECT_TRUE(dialogs.notices()[1].startsWith("The note \"A.txt" + notSaved))
      << qPrintable(dialogs.notices()[1]);
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  EXPECT_TRUE(QString::fromUtf8(readBytes(ErrorLogPath())).contains("The note \"A.txt" + notSaved));

  InfoCentre& again = openTitle("A.txt");
  EXPECT_EQ(again.Text1->Text(), "first\nours");
  EXPECT_TRUE(again.Changed());
  QTest::mouseClick(again.Command5, Qt::LeftButton);
  written();
  EXPECT_EQ(readBytes(note), "first\r\nours");
  EXPECT_EQ(dialogs.notices().size(), 2);
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A new title and its note on a disk that is full for the topic's folder: neither is made, and
// the note's notice says no file was made, and nothing of a file that keeps what it held.
TEST_F(InfoCentreTest, ANewNoteTheDiskRefusesIsSaidAsNoFileMade) {
  const QString topic = bank + "/Gigs/Venues";
  QDir().mkpath(topic);
  ScriptedDialogs dialogs;
  // The writer's flushes wait until the test lets the disk go (the new title opens from what was
  // handed to the writer meanwhile); then every save into the topic's folder meets the full disk.
  HeldDisk disk;
  SetSaveSyncHold(
      [hold = disk.hold(), folder = QFileInfo(topic).canonicalFilePath().toStdString()] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) hold();
        FailNextSaveStepIn(folder, SaveStep::Sync, ENOSPC);
      });
  InfoCentre& c = open();
  click(c, 0, "Gigs");
  click(c, 1, "Venues");
  dialogs.answerInput(QString("new one"));
  QTest::mouseClick(c.Command1[2], Qt::LeftButton);  // New
  settled(c);
  ASSERT_TRUE(c.TitleOpen());
  typeNote(c, {"first"});
  QTest::mouseClick(c.Command5, Qt::LeftButton);  // Save And Close
  ASSERT_TRUE(disk.stillHolds());
  disk.letGo();
  written();
  SetSaveSyncHold({});
  ClearSaveFault();
  EXPECT_TRUE(gFso.Files(topic).isEmpty());
  ASSERT_EQ(dialogs.notices().size(), 2);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("The new title \"New One.txt\" could not be made"))
      << qPrintable(dialogs.notices()[0]);
  const QString notice = dialogs.notices()[1];
  EXPECT_TRUE(notice.startsWith("The note \"New One.txt\" could not be saved."))
      << qPrintable(notice);
  EXPECT_TRUE(notice.contains("no file was made")) << qPrintable(notice);
  EXPECT_FALSE(notice.contains("keeps what it held")) << qPrintable(notice);
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A note saved on a held disk (the form answers at once), then, at the title's next opening, the
// title renamed or deleted, or its topic deleted: the change waits for the save (the disk answers
// meanwhile), so the save never brings back what was deleted or renamed, nor fails in a folder
// that has gone.
TEST_F(InfoCentreTest, ARenameOrDeleteAfterAHeldSaveIsNotUndoneByIt) {
  const QString topic = bank + "/Gigs/Venues";
  const struct {
    const char* what;
    std::function<void(InfoCentre&, ScriptedDialogs&)> change;
    QStringList left;  // in the topic, or nothing when the topic went
  } cases[] = {
      {"the title renamed",
       [](InfoCentre& c, ScriptedDialogs& dialogs) {
         dialogs.answerInput(QString("b"));
         dialogs.answerMsgBox(vbYes, "Rename A.txt To B ?");
         QTest::mouseClick(c.Command3[2], Qt::LeftButton);
       },
       {"B.txt"}},
      {"the title deleted",
       [](InfoCentre& c, ScriptedDialogs& dialogs) {
         dialogs.answerMsgBox(vbYes, "Delete A.txt ?");
         QTest::mouseClick(c.Command2[2], Qt::LeftButton);
       },
       {}},
      {"the topic deleted",
       [](InfoCentre& c, ScriptedDialogs& dialogs) {
         dialogs.answerMsgBox(vbYes, "Delete Venues ?");
         dialogs.answerMsgBox(vbYes, "0 SubFolders And 1 Files");
         QTest::mouseClick(c.Command2[1], Qt::LeftButton);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(topic).removeRecursively();
    writeBytes(topic + "/A.txt", "a\r\n");
    ScriptedDialogs dialogs;
    HeldFlushes disk;
    disk.answerWhenWaitedFor();
    InfoCentre& first = openTitle("A.txt");
    typeNote(first, {"saved"});
    QTest::mouseClick(first.Command5, Qt::LeftButton);
    EXPECT_TRUE(disk.neverWaitedFor());

    InfoCentre& centre = openTitle("A.txt");
    ASSERT_EQ(centre.Text1->Text(), "saved\n");
    c.change(centre, dialogs);
    settled(centre);
    written();
    EXPECT_EQ(QDir(topic).exists() ? gFso.Files(topic) : QStringList(), c.left);
    if (!c.left.isEmpty()) {
      EXPECT_EQ(readBytes(topic + "/" + c.left[0]), "saved");
    }
    EXPECT_TRUE(dialogs.notices().isEmpty());
    EXPECT_TRUE(dialogs.allAnswersUsed());
    unload(centre);
  }
}

TEST_F(InfoCentreTest, TheBmpIsShownFirstAndAnUnsavedPictureNeverReachesAnotherTitle) {
  const QString topic = bank + "/Gigs/Venues";
  QDir().mkpath(topic);
  writeBytes(topic + "/A.txt", "a\r\n");
  writeBytes(topic + "/B.txt", "b\r\n");
  writeBytes(topic + "/notes.TXT", "not a title\r\n");
  picture(topic + "/A.bmp", Qt::blue);
  writeBytes(topic + "/A.gif", "GIF89a");
  InfoCentre& c = open();
  select(c, 0, "Gigs");
  select(c, 1, "Venues");
  EXPECT_EQ(entries(c, 2), (QStringList{"A.txt", "B.txt"}));
  select(c, 2, "A.txt");
  EXPECT_EQ(c.Text1->Text(), "a\n");
  EXPECT_EQ(c.Image1->Picture().pixelColor(8, 8), QColor(Qt::blue));
  EXPECT_FALSE(c.Label2->isVisibleTo(&c));

  const QString red = root() + "/red.bmp";
  picture(red, Qt::red);
  c.Image1_OLEDragDrop({red});
  settled(c);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbNo, "Save Changes to \n" + topic + "/A.txt ?");
  select(c, 2, "B.txt");
  EXPECT_TRUE(c.PendingPicture().isEmpty());
  EXPECT_TRUE(c.Label2->isVisibleTo(&c));
  c.Text1->setText("b changed\n");
  c.KeepText = true;
  ASSERT_TRUE(c.SaveTitle());
  written();
  EXPECT_EQ(gFso.Files(topic), (QStringList{"A.bmp", "A.gif", "A.txt", "B.txt", "notes.TXT"}));
  EXPECT_EQ(readBytes(topic + "/A.txt"), "a\r\n");
}

TEST_F(InfoCentreTest, DeletingATopicWarnsOfEverythingInIt) {
  const QString topic = bank + "/Gigs/Venues";
  QDir().mkpath(topic);
  for (const char* name : {"A.txt", "B.txt", "C.txt"}) writeBytes(topic + "/" + name, "x");
  picture(topic + "/A.bmp", Qt::blue);
  picture(topic + "/B.bmp", Qt::red);
  InfoCentre& c = open();
  select(c, 0, "Gigs");
  select(c, 1, "Venues");
  select(c, 2, "A.txt");
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbYes, "Delete Venues ?");
  dialogs.answerMsgBox(vbNo,
                       "Deleting The Folder: Venues Will Also Delete:-\n0 SubFolders And 5 "
                       "Files\nContinue With Delete ?");
  c.Command2_Click(1);
  settled(c);
  EXPECT_EQ(gFso.Files(topic).size(), 5);

  dialogs.answerMsgBox(vbYes, "Delete Venues ?");
  dialogs.answerMsgBox(vbYes, "0 SubFolders And 5 Files");
  c.Command2_Click(1);
  settled(c);
  written();
  EXPECT_FALSE(QDir(topic).exists());
  EXPECT_TRUE(entries(c, 1).isEmpty());
  EXPECT_TRUE(entries(c, 2).isEmpty());
  EXPECT_FALSE(c.TitleOpen());

  // A category counts its topics and the files in them.
  QDir().mkpath(bank + "/Gigs/Other");
  writeBytes(bank + "/Gigs/Other/T.txt", "x");
  writeBytes(bank + "/Gigs/loose.txt", "x");
  dialogs.answerMsgBox(vbYes, "Delete Gigs ?");
  dialogs.answerMsgBox(vbYes, "1 SubFolders And 2 Files");
  c.Command2_Click(0);
  settled(c);
  written();
  EXPECT_TRUE(gFso.SubFolders(bank).isEmpty());
}

TEST_F(InfoCentreTest, ARefusedRenameOrNewLeavesTheOpenTitleWhereItWas) {
  const QString topic = bank + "/Gigs/Venues";
  QDir().mkpath(topic);
  writeBytes(topic + "/A.txt", "a\r\n");
  writeBytes(topic + "/B.txt", "b\r\n");
  InfoCentre& c = open();
  select(c, 0, "Gigs");
  select(c, 1, "Venues");
  select(c, 2, "A.txt");
  ScriptedDialogs dialogs;
  dialogs.answerInput(QString("b"));
  dialogs.answerMsgBox(vbYes, "Rename A.txt To B ?");
  dialogs.answerMsgBox(vbOK, "Cannot Rename A.txt To B.txt\nFile Name Already Exists !");
  c.Command3_Click(2);
  settled(c);
  dialogs.answerInput(QString("b"));
  dialogs.answerMsgBox(vbOK, "Title Name B.txt\nIn Gigs/Venues Already Exists");
  c.Command1_Click(2);
  settled(c);
  EXPECT_EQ(c.CurrentPath, topic + "/A.txt");
  c.Text1->setText("a edited\n");
  c.KeepText = true;
  ASSERT_TRUE(c.SaveTitle());
  written();
  EXPECT_EQ(readBytes(topic + "/A.txt"), "a edited\r\n");
  EXPECT_EQ(readBytes(topic + "/B.txt"), "b\r\n");
}

TEST_F(InfoCentreTest, ReadOnlyBrowsesAndTheCloseAsksFirst) {
  const QString topic = bank + "/Gigs/Venues";
  QDir().mkpath(topic);
  writeBytes(topic + "/A.txt", "a\r\n");
  gDmanAccess = false;
  {
    InfoCentre& c = open();
    EXPECT_EQ(c.Caption(), "Info Centre(Read Only)");
    EXPECT_FALSE(c.Command5->isEnabled());
    for (int k = 0; k < 3; ++k) {
      EXPECT_FALSE(c.Command1[size_t(k)]->isEnabled());
      EXPECT_FALSE(c.Command2[size_t(k)]->isEnabled());
      EXPECT_FALSE(c.Command3[size_t(k)]->isEnabled());
    }
    select(c, 0, "Gigs");
    select(c, 1, "Venues");
    select(c, 2, "A.txt");
    EXPECT_EQ(c.Text1->Text(), "a\n");
    EXPECT_TRUE(c.Text1->Locked());
    ScriptedDialogs none;  // no dialog at all
    c.Command2_Click(2);
    c.Image1_DblClick();
    EXPECT_TRUE(QFile::exists(topic + "/A.txt"));
    unload(c);
  }

  gDmanAccess = true;
  InfoCentre& c = open();
  select(c, 0, "Gigs");
  select(c, 1, "Venues");
  select(c, 2, "A.txt");
  c.Text1->setText("changed\n");
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbCancel, "Do you Want to Save Changes to ..\nA.txt ?");
  c.Command4_Click();
  EXPECT_TRUE(isLoaded<InfoCentre>());
  dialogs.answerMsgBox(vbYes, "Do you Want to Save Changes to ..\nA.txt ?");
  c.Command4_Click();
  EXPECT_FALSE(isLoaded<InfoCentre>());
  written();
  EXPECT_EQ(readBytes(topic + "/A.txt"), "changed\r\n");
  EXPECT_FALSE(GetSetting("Startup", "InfocPosx").isEmpty());
}

}  // namespace
}  // namespace tarvo::test
