// The three information forms: notes saved and refused, pictures looked up, chosen and dropped,
// text files dropped, delete per form, names in other case, read-only mode and the library
// manager's side (its marker, its hand-back and a form still open from the console).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>
#include <functional>

#include "DataManagerHome.h"
#include "app/KeptEdits.h"
#include "app/basHandleError.h"
#include "datamanager/AlbInfo.h"
#include "datamanager/ArtProf.h"
#include "datamanager/GenInfo.h"
#include "platform/forms/Picture.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/Settings.h"
#include "support/DiskRefusals.h"
#include "support/OtherWriters.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

class RecordingMarker : public ReferenceInfoMarker {
 public:
  void SetInfoMarker(const QString& marker) override { marks.append(marker); }
  QStringList marks;
};

class InfoFormTest : public DataManagerHome {
 protected:
  // Opens the form for the request and waits until its read of the reference has filled it.
  template <class F>
  F& open(const QString& request) {
    gInfoRequest = request;
    F& f = form<F>();
    filled(f);
    return f;
  }
  // Waits until the form's read of its reference has come and filled it.
  static void filled(InfoForm& f) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.Reading(); }, 10000))
        << "the read of " << f.ReferenceName().toStdString() << " never came";
  }
  // A picture file of one colour.
  QString picture(const QString& path, Qt::GlobalColor color) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "gif") {
      // Qt reads GIF but does not write it: a one-pixel GIF of the colour, byte by byte.
      const QColor c(color);
      QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
      gif += char(c.red());
      gif += char(c.green());
      gif += char(c.blue());
      gif += QByteArray(
          "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 19);
      writeBytes(path, gif);
      EXPECT_EQ(centre(QImage(path)), c) << path.toStdString();
      return path;
    }
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(path, suffix == "jpg" ? "JPG" : "BMP")) << path.toStdString();
    return path;
  }
  static QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
  }
  static bool reddish(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
  QString artist(const QString& file) const { return gPaths[6] + "/Band/" + file; }
  // Types over the whole text of the form's notes, as the DJ does.
  static void typeNotes(InfoForm& f, const QString& text) {
    QPlainTextEdit* box = f.Text1->plainTextEdit();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
  }
};

TEST_F(InfoFormTest, WithoutAFileTheFormSaysSoAndClosesWithoutAsking) {
  QDir().mkpath(gPaths[5] + "/Rock");
  GenInfo& g = open<GenInfo>("CROCK");
  EXPECT_EQ(g.Caption(), "View / Edit Genre Definition");
  EXPECT_EQ(g.Label1->Caption(), "ROCK");
  // The box is empty, the "no information" text standing in its place.
  EXPECT_EQ(g.Text1->Text(), "");
  EXPECT_EQ(g.PlaceholderText(), "No Info Exists for Genre ROCK");
  EXPECT_FALSE(g.Changed());
  EXPECT_EQ(g.Image1, nullptr);
  ScriptedDialogs dialogs;  // no question expected
  g.Command1_Click();
  EXPECT_FALSE(isLoaded<GenInfo>());
  EXPECT_TRUE(gFso.Files(gPaths[5] + "/Rock").isEmpty());
}

TEST_F(InfoFormTest, NotesAreSavedBackLineForLineAndNeverGrow) {
  writeBytes(artist("Band.txt"), "one\r\ntwo\r\nthree\r\n");
  ArtProf& a = open<ArtProf>("DBand");
  EXPECT_EQ(a.Text1->Text(), "one\ntwo\nthree\n");
  a.Text1->setText("one\nTWO\nthree\n");
  EXPECT_TRUE(a.Changed());
  EXPECT_TRUE(a.SaveInfoFile());
  filled(a);
  written();
  EXPECT_EQ(readBytes(artist("Band.txt")), "one\r\nTWO\r\nthree\r\n");
  EXPECT_FALSE(a.Changed());
  a.Text1->setText("one\ntwo\nthree\n");
  a.Command3_Click();
  EXPECT_FALSE(isLoaded<ArtProf>());
  written();
  EXPECT_EQ(readBytes(artist("Band.txt")), "one\r\ntwo\r\nthree\r\n");

  // An empty line typed before the last line end stays a line; text brought from Windows reads.
  writeBytes(artist("Band.txt"), "caf\xe9\r\n");
  ArtProf& b = open<ArtProf>("DBand");
  EXPECT_EQ(b.Text1->Text(), QString::fromUtf8("café\n"));
  b.Text1->setText(QString::fromUtf8("café\n\n"));
  EXPECT_TRUE(b.SaveInfoFile());
  written();
  EXPECT_EQ(readBytes(artist("Band.txt")), "caf\xc3\xa9\r\n\r\n");
}

TEST_F(InfoFormTest, OneHundredAndOneLinesAreTheMostAndATooLongTextStaysOpen) {
  QDir().mkpath(gPaths[7] + "/Live");
  QStringList lines;
  for (int i = 1; i <= 101; ++i) lines << QString::number(i);
  AlbInfo& a = open<AlbInfo>("DLive");
  a.Text1->setText(lines.join('\n'));
  a.Command3_Click();
  EXPECT_FALSE(isLoaded<AlbInfo>());
  EXPECT_EQ(ReadLines(gPaths[7] + "/Live/Live.txt"), lines);

  AlbInfo& b = open<AlbInfo>("DLive");
  b.Text1->setText((lines + QStringList{"102"}).join('\n') + '\n');
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, "The Current File Contains 1 lines more than the maximum allowed");
  b.Command3_Click();
  EXPECT_TRUE(isLoaded<AlbInfo>());
  EXPECT_TRUE(b.Changed());
  // Closing with "Yes" is refused the same way and keeps the text; "No" drops it.
  dialogs.answerMsgBox(vbYes, "Do you Want to Save Changes to Album..\r\nLive ?");
  dialogs.answerMsgBox(vbOK, "1 lines more");
  EXPECT_FALSE(unload(b));
  EXPECT_EQ(b.Text1->Text().count('\n'), 102);
  dialogs.answerMsgBox(vbNo, "Do you Want to Save Changes to Album..");
  EXPECT_TRUE(unload(b));
  EXPECT_EQ(ReadLines(gPaths[7] + "/Live/Live.txt"), lines);
}

TEST_F(InfoFormTest, ClosingWithUnsavedNotesAsksAndCancelKeepsTheForm) {
  writeBytes(artist("Band.txt"), "old\r\n");
  ArtProf& a = open<ArtProf>("CBand");
  gToolFormOpen = true;
  gActiveToolForm = &a;
  a.Text1->setText("new\n");
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbCancel, "Do you Want to Save Changes to Artist..\r\nBand ?");
  a.Command1_Click();
  EXPECT_TRUE(isLoaded<ArtProf>());
  EXPECT_TRUE(gToolFormOpen);
  dialogs.answerMsgBox(vbYes, "Do you Want to Save Changes to Artist..");
  a.Command1_Click();
  EXPECT_FALSE(isLoaded<ArtProf>());
  EXPECT_FALSE(gToolFormOpen);
  written();
  EXPECT_EQ(readBytes(artist("Band.txt")), "new\r\n");
  // The window's place is kept for the next opening from the console.
  EXPECT_FALSE(GetSetting("Startup", "ArtInfoPosx").isEmpty());
}

// Opened from the console, the artist's notes typed over and a picture chosen by a double-click,
// then Save And Close while the disk answers no flush: the form closes at once, and the next
// opening shows the new notes and picture while the disk still holds the old file. Once the disk
// answers, both are there.
TEST_F(InfoFormTest, SaveAndCloseOnAHeldDiskClosesAtOnceAndTheNextOpeningReadsTheNewNotes) {
  writeBytes(artist("Band.txt"), "old\r\n");
  const QString green = picture(root() + "/pics/New.bmp", Qt::green);
  ScriptedDialogs dialogs;
  HeldFlushes disk;
  ArtProf& a = open<ArtProf>("CBAND");
  typeNotes(a, "new notes");
  choosePicture(dialogs, a.Image1, green);
  filled(a);
  ASSERT_EQ(a.PendingPicture(), green);
  QTest::mouseClick(a.Command3, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<ArtProf>());
  EXPECT_EQ(readBytes(artist("Band.txt")), "old\r\n");  // the disk has not answered
  EXPECT_FALSE(QFile::exists(artist("BAND.bmp")));

  ArtProf& again = open<ArtProf>("CBAND");
  EXPECT_EQ(again.Text1->Text(), "new notes\n");
  EXPECT_FALSE(again.Changed());
  EXPECT_EQ(centre(again.Image1->Picture()), QColor(Qt::green));
  QTest::mouseClick(again.Command1, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<ArtProf>());
  EXPECT_TRUE(disk.neverWaitedFor());

  disk.letGo();
  written();
  EXPECT_EQ(readBytes(artist("Band.txt")), "new notes\r\n");
  EXPECT_EQ(centre(LoadPicture(artist("BAND.bmp"))), QColor(Qt::green));
  EXPECT_TRUE(dialogs.notices().isEmpty());
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A save of the notes the disk refuses (a file made read-only, a disk full at the flush) is said
// when the writer meets it, in a message that waits for nobody, and logged; the file keeps its
// bytes. The form closed at once: the next opening of the reference shows the DJ's text again,
// unsaved, and once the disk takes it it saves.
TEST_F(InfoFormTest, NotesTheDiskRefusesAreSaidAndComeBackAtTheNextOpening) {
  const QString path = artist("Band.txt");
  ScriptedDialogs dialogs;
  for (const DiskRefusal& c : diskRefusals(path)) {
    SCOPED_TRACE(c.how);
    writeBytes(path, "old\r\n");
    QFile::remove(ErrorLogPath());
    const qsizetype told = dialogs.notices().size();
    ArtProf& a = open<ArtProf>("CBAND");
    typeNotes(a, "kept");
    c.refuse();
    QTest::mouseClick(a.Command3, Qt::LeftButton);
    EXPECT_FALSE(isLoaded<ArtProf>());
    written();
    c.take();
    EXPECT_EQ(readBytes(path), "old\r\n");
    ASSERT_EQ(dialogs.notices().size(), told + 1);
    const QString notice = dialogs.notices().last();
    EXPECT_TRUE(notice.startsWith("The information of \"BAND\" could not be saved.\r\n"))
        << qPrintable(notice);
    EXPECT_TRUE(notice.contains(c.said)) << qPrintable(notice);
    EXPECT_TRUE(notice.contains("The file keeps what it held before")) << qPrintable(notice);
    EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
    const QString logged = QString::fromUtf8(readBytes(ErrorLogPath()));
    EXPECT_TRUE(logged.contains("The information of \"BAND\" could not be saved: ") &&
                logged.contains(c.said))
        << logged.toStdString();

    // From the library manager too: the reference is the same, whatever its letter case.
    RecordingMarker marker;
    QWidget manager;
    ASSERT_TRUE(InfoForm::ShowFromLibraryManager(6, "Band", &manager, &marker));
    ArtProf& again = form<ArtProf>();
    filled(again);
    EXPECT_EQ(again.Text1->Text(), "kept");
    EXPECT_TRUE(again.Changed());
    QTest::mouseClick(again.Command3, Qt::LeftButton);
    EXPECT_FALSE(isLoaded<ArtProf>());
    written();
    EXPECT_EQ(readBytes(path), "kept\r\n");
    EXPECT_EQ(dialogs.notices().size(), told + 1);
    // Saved, the text is kept no longer.
    EXPECT_EQ(open<ArtProf>("CBAND").Text1->Text(), "kept\n");
    EXPECT_FALSE(form<ArtProf>().Changed());
    unload(form<ArtProf>());
  }
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// The first notes of a reference that has none, refused by a full disk: the notice says no file
// was made, and nothing of a file that keeps what it held.
TEST_F(InfoFormTest, NewNotesTheDiskRefusesAreSaidAsNoFileMade) {
  QDir().mkpath(artist(""));
  ScriptedDialogs dialogs;
  ArtProf& a = open<ArtProf>("CBAND");
  typeNotes(a, "first notes");
  FailNextSaveStepIn(QFileInfo(artist("")).canonicalFilePath().toStdString(), SaveStep::Sync,
                     ENOSPC);
  QTest::mouseClick(a.Command3, Qt::LeftButton);
  written();
  ClearSaveFault();
  EXPECT_FALSE(QFileInfo::exists(artist("Band.txt")));
  ASSERT_EQ(dialogs.notices().size(), 1);
  const QString notice = dialogs.notices()[0];
  EXPECT_TRUE(notice.contains("no file was made")) << qPrintable(notice);
  EXPECT_FALSE(notice.contains("keeps what it held")) << qPrintable(notice);
  EXPECT_TRUE(notice.contains("The text is kept")) << qPrintable(notice);
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// Notes that another program wrote after the form read them (a second copy of the program that
// the program lock could not see) are not written over: Save And Close leaves them on the disk,
// says so and logs it, and the next opening shows the DJ's text again, to save it over what the
// file holds then.
TEST_F(InfoFormTest, NotesAnotherProgramChangedAreNotWrittenOver) {
  const QString path = artist("Band.txt");
  ScriptedDialogs dialogs;
  writeBytes(path, "old\r\n");
  ArtProf& a = open<ArtProf>("CBAND");
  typeNotes(a, "ours");
  ASSERT_TRUE(WriteAsAnotherProgram(path, "theirs\r\n"));
  QTest::mouseClick(a.Command3, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<ArtProf>());
  written();
  EXPECT_EQ(readBytes(path), "theirs\r\n");
  ASSERT_EQ(dialogs.notices().size(), 1);
  const QString said = QStringLiteral(
      "The information of \"BAND\" was not saved: its file changed on the disk after this window "
      "read it");
  EXPECT_TRUE(dialogs.notices()[0].startsWith(said)) << qPrintable(dialogs.notices()[0]);
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  EXPECT_TRUE(QString::fromUtf8(readBytes(ErrorLogPath())).contains(said));

  ArtProf& again = open<ArtProf>("CBAND");
  EXPECT_EQ(again.Text1->Text(), "ours");
  QTest::mouseClick(again.Command3, Qt::LeftButton);
  written();
  EXPECT_EQ(readBytes(path), "ours\r\n");
  EXPECT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A picture another program put in the reference's folder after the form read it (a second copy
// of the program that the program lock could not see) is not written over by the picture the DJ
// chose: Save And Close leaves it, says so and logs it.
TEST_F(InfoFormTest, APictureAnotherProgramChangedIsNotWrittenOver) {
  picture(artist("Band.jpg"), Qt::red);
  const QString green = picture(root() + "/pics/New.jpg", Qt::green);
  const QString blue = picture(root() + "/pics/Theirs.jpg", Qt::blue);
  ScriptedDialogs dialogs;
  ArtProf& a = open<ArtProf>("CBAND");
  choosePicture(dialogs, a.Image1, green);
  filled(a);
  ASSERT_TRUE(WriteAsAnotherProgram(artist("Band.jpg"), readBytes(blue)));
  QTest::mouseClick(a.Command3, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<ArtProf>());
  written();
  EXPECT_EQ(readBytes(artist("Band.jpg")), readBytes(blue));
  ASSERT_EQ(dialogs.notices().size(), 1);
  const QString said = QStringLiteral(
      "The picture of \"BAND\" was not saved: its file changed on the disk after this window "
      "read it");
  EXPECT_TRUE(dialogs.notices()[0].startsWith(said)) << qPrintable(dialogs.notices()[0]);
  EXPECT_TRUE(FlushErrorLog(10000)) << "the error log's lines were not written";
  EXPECT_TRUE(QString::fromUtf8(readBytes(ErrorLogPath())).contains(said));
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A reference with no notes: the box is empty with the form's "no information" text standing in
// it. The DJ clicks into it and types: only the DJ's text is saved, never that text before it.
TEST_F(InfoFormTest, TheNoInformationTextIsNeverSavedWithTheNotes) {
  const struct {
    int folder;
    const char* request;
    std::function<InfoForm&()> open;
  } cases[] = {
      {5, "CROCK", [this]() -> InfoForm& { return open<GenInfo>("CROCK"); }},
      {6, "CROCK", [this]() -> InfoForm& { return open<ArtProf>("CROCK"); }},
      {7, "CROCK", [this]() -> InfoForm& { return open<AlbInfo>("CROCK"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const QString folder = gPaths[size_t(c.folder)] + "/Rock";
    QDir().mkpath(folder);
    InfoForm& f = c.open();
    ASSERT_TRUE(f.PlaceholderText().startsWith("No Info")) << qPrintable(f.PlaceholderText());
    QPlainTextEdit* box = f.Text1->plainTextEdit();
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->viewport()->rect().center());
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(box, "Loud guitars");
    QTest::mouseClick(f.Command3, Qt::LeftButton);
    written();
    EXPECT_EQ(readBytes(folder + "/ROCK.txt"), "Loud guitars\r\n");
  }
}

// The notes of a save the disk refused are edits kept and not saved, which the end of the
// program names by the file's name: while they wait for the next opening, while that opening
// shows them, until the DJ drops them at the close or a save writes them.
TEST_F(InfoFormTest, NotesARefusedSaveKeptAreNamedUntilSavedOrDropped) {
  const QString path = artist("Band.txt");
  writeBytes(path, "old\r\n");
  ScriptedDialogs dialogs;
  const auto named = [] { return KeptEditNames().count("Band.txt"); };
  ASSERT_EQ(named(), 0);
  const auto refusedSave = [&](const QString& typed) {
    ArtProf& a = open<ArtProf>("CBAND");
    typeNotes(a, typed);
    QFile(path).setPermissions(QFile::ReadOwner);
    QTest::mouseClick(a.Command3, Qt::LeftButton);
    written();
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  };
  refusedSave("kept");
  EXPECT_EQ(named(), 1);
  ArtProf& shown = open<ArtProf>("CBAND");
  ASSERT_EQ(shown.Text1->Text(), "kept");
  EXPECT_EQ(named(), 1);
  dialogs.answerMsgBox(vbNo, "Do you Want to Save Changes to Artist..");
  QTest::mouseClick(shown.Command1, Qt::LeftButton);
  EXPECT_EQ(named(), 0);
  EXPECT_EQ(open<ArtProf>("CBAND").Text1->Text(), "old\n");
  unload(form<ArtProf>());

  refusedSave("kept again");
  EXPECT_EQ(named(), 1);
  ArtProf& again = open<ArtProf>("CBAND");
  ASSERT_EQ(again.Text1->Text(), "kept again");
  QTest::mouseClick(again.Command3, Qt::LeftButton);
  written();
  EXPECT_EQ(readBytes(path), "kept again\r\n");
  EXPECT_EQ(named(), 0);
  EXPECT_EQ(dialogs.notices().size(), 2);
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// The notes saved on a held disk (the form answers at once), then deleted at their next opening:
// the delete waits for nothing either (it takes its turn behind the save), the form finds the
// notes gone at once, and once the disk answers the save never brings the deleted file back.
TEST_F(InfoFormTest, ADeleteAfterAHeldSaveIsNotUndoneByIt) {
  writeBytes(artist("Band.txt"), "old\r\n");
  ScriptedDialogs dialogs;
  HeldFlushes disk;
  ArtProf& a = open<ArtProf>("CBAND");
  typeNotes(a, "new notes");
  QTest::mouseClick(a.Command3, Qt::LeftButton);
  EXPECT_TRUE(disk.neverWaitedFor());
  ArtProf& again = open<ArtProf>("CBAND");
  ASSERT_EQ(again.Text1->Text(), "new notes\n");
  dialogs.answerMsgBox(vbYes, "Delete File BAND ?");
  QTest::mouseClick(again.Command2, Qt::LeftButton);
  filled(again);
  EXPECT_EQ(again.Text1->Text(), "");
  EXPECT_TRUE(again.PlaceholderText().startsWith("No Information Exists for Artist/Band BAND"));
  EXPECT_TRUE(disk.neverWaitedFor());
  EXPECT_EQ(readBytes(artist("Band.txt")), "old\r\n");  // the disk has not answered
  disk.letGo();
  written();
  EXPECT_TRUE(gFso.Files(gPaths[6] + "/Band").isEmpty());
  EXPECT_TRUE(dialogs.notices().isEmpty());
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(InfoFormTest, PicturesAreLookedUpInOrderAndAChosenOneIsCopiedAtTheSave) {
  picture(artist("Band.gif"), Qt::blue);
  picture(artist("Band.jpg"), Qt::red);
  const QString green = picture(root() + "/pics/New.GIF", Qt::green);
  ArtProf& a = open<ArtProf>("DBand");
  EXPECT_TRUE(reddish(centre(a.Image1->Picture())));
  // What is drawn is the picture, scaled into the box.
  EXPECT_TRUE(reddish(centre(a.Image1->grab().toImage())));
  EXPECT_FALSE(a.Label3->isVisibleTo(&a));

  a.Image1_OLEDragDrop({green, root() + "/other.bmp"});  // only the first file counts
  filled(a);
  EXPECT_EQ(a.PendingPicture(), green);
  EXPECT_TRUE(a.Changed());
  EXPECT_EQ(centre(a.Image1->Picture()), QColor(Qt::green));
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbYes, "Do you Want to Save Changes to Artist..");
  a.Command1_Click();
  written();
  // The existing .gif (any case) is replaced; the .jpg is still the one shown. The notes were not
  // edited: no information file is made of the "no information" text.
  EXPECT_EQ(gFso.Files(gPaths[6] + "/Band"), (QStringList{"Band.gif", "Band.jpg"}));
  EXPECT_EQ(centre(LoadPicture(artist("Band.gif"))), QColor(Qt::green));
  ArtProf& again = open<ArtProf>("DBand");
  EXPECT_TRUE(reddish(centre(again.Image1->Picture())));
  unload(again);

  // Chosen in the dialog under a name the lookup never finds: copied with its own extension.
  const QString png = root() + "/pics/typed.png";
  QImage(8, 8, QImage::Format_RGB32).save(png);
  AlbInfo& album = open<AlbInfo>("DBand");  // no albums folder of that name: the save fails quietly
  FileDialogAnswer chosen;
  chosen.accepted = true;
  chosen.files = {png};
  dialogs.answerFile(chosen);
  album.Image1_DblClick();
  filled(album);
  EXPECT_EQ(dialogs.fileDialogs().last().title, "Add / Replace A Graphic");
  EXPECT_EQ(dialogs.fileDialogs().last().filter, "Pictures(*.bmp;*.jpg;*.gif)|*.bmp;*.jpg;*.gif");
  EXPECT_EQ(album.PendingPicture(), png);
  EXPECT_TRUE(album.isEnabled());
}

TEST_F(InfoFormTest, NoPictureShowsTheDefaultAndTheHint) {
  QDir().mkpath(gPaths[7] + "/Plain");
  AlbInfo& a = open<AlbInfo>("CPlain");
  EXPECT_TRUE(a.Label3->isVisibleTo(&a));
  EXPECT_FALSE(a.Image1->HasPicture());  // the console is not loaded: its queue has no picture
}

TEST_F(InfoFormTest, WrongDropsAreRefusedAndNothingChanges) {
  picture(artist("Band.jpg"), Qt::red);
  const QString jpeg = picture(root() + "/pics/photo.jpeg", Qt::green);
  writeBytes(root() + "/pics/broken.jpg", "not a picture at all");
  ArtProf& a = open<ArtProf>("DBand");
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, "Only Graphics Can Be Dropped ! ");
  a.Image1_OLEDragDrop({jpeg});
  dialogs.answerMsgBox(vbOK, "Only Graphics Can Be Dropped ! ");
  a.Image1_OLEDragDrop({root() + "/pics"});  // a folder
  dialogs.answerMsgBox(vbOK, "Invalid picture");
  a.Image1_OLEDragDrop({root() + "/pics/broken.jpg"});
  filled(a);
  EXPECT_TRUE(a.PendingPicture().isEmpty());
  EXPECT_FALSE(a.Changed());
  EXPECT_TRUE(reddish(centre(a.Image1->Picture())));
  EXPECT_TRUE(a.isEnabled());
}

TEST_F(InfoFormTest, DroppedTextFilesBecomeOrJoinTheNotes) {
  QDir().mkpath(gPaths[6] + "/Band");
  writeBytes(root() + "/drop/two.TXT", "x\r\ny\r\n");
  writeBytes(root() + "/drop/ansi.txt", "na\xefve\r\n");
  RecordingMarker marker;
  QWidget manager;
  ASSERT_TRUE(InfoForm::ShowFromLibraryManager(6, "Band", &manager, &marker));
  ArtProf& a = form<ArtProf>();
  filled(a);
  EXPECT_TRUE(marker.marks.isEmpty());  // no file yet

  // No file yet: the dropped file becomes it (Windows text is read as such).
  a.Text1_OLEDragDrop({root() + "/drop/ansi.txt"});
  filled(a);
  EXPECT_EQ(a.Text1->Text(), QString::fromUtf8("naïve\n"));
  EXPECT_EQ(marker.marks, QStringList{"Info File"});

  // Replace, append (each line followed by an empty line), cancel keeping the edits.
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbYes, "File Band Already Exists !");
  a.Text1_OLEDragDrop({root() + "/drop/two.TXT"});
  filled(a);
  EXPECT_EQ(ReadLines(artist("Band.txt")), (QStringList{"x", "y"}));
  dialogs.answerMsgBox(vbNo, "(Press No To Append to End Of file)");
  a.Text1_OLEDragDrop({root() + "/drop/two.TXT"});
  filled(a);
  EXPECT_EQ(ReadLines(artist("Band.txt")), (QStringList{"x", "y", "x", "", "y", ""}));
  EXPECT_EQ(a.Text1->Text(), "x\ny\nx\n\ny\n\n");
  a.Text1->setText("edited\n");
  dialogs.answerMsgBox(vbCancel, "Already Exists");
  a.Text1_OLEDragDrop({root() + "/drop/two.TXT"});
  filled(a);
  EXPECT_EQ(a.Text1->Text(), "edited\n");
  EXPECT_TRUE(a.Changed());

  // A file of another kind, a folder and the form's own file (in another case) reload the notes.
  dialogs.answerMsgBox(vbOK, "Only Text Files can be Dropped");
  a.Text1_OLEDragDrop({root() + "/drop/two.doc"});
  filled(a);
  EXPECT_EQ(a.Text1->Text(), "x\ny\nx\n\ny\n\n");
  dialogs.answerMsgBox(vbOK, "Only Text Files can be Dropped");
  a.Text1_OLEDragDrop({root() + "/drop"});
  filled(a);
  a.Text1->setText("edited again\n");
  a.Text1_OLEDragDrop({gPaths[6] + "/Band/BAND.TXT"});
  filled(a);
  EXPECT_EQ(a.Text1->Text(), "x\ny\nx\n\ny\n\n");
  EXPECT_FALSE(a.Changed());
}

TEST_F(InfoFormTest, TheTextBoxTakesDroppedFilesButNoDraggedText) {
  QDir().mkpath(gPaths[6] + "/Band");
  writeBytes(root() + "/drop/notes.txt", "dropped\r\n");
  ArtProf& a = open<ArtProf>("DBand");
  QWidget* target = a.Text1->plainTextEdit()->viewport();
  auto send = [&](QMimeData* data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted();
  };
  QMimeData text;
  text.setText("dragged words");
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/notes.txt")});
  EXPECT_FALSE(send(&text));
  EXPECT_FALSE(send(&remote));
  EXPECT_FALSE(a.Text1->Text().contains("dragged"));
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(root() + "/drop/notes.txt")});
  EXPECT_TRUE(send(&file));
  filled(a);
  EXPECT_EQ(a.Text1->Text(), "dropped\n");
}

TEST_F(InfoFormTest, EachFormDeletesWhatItOwns) {
  for (const char* folder : {"Band/sub"}) QDir().mkpath(gPaths[6] + "/" + folder);
  writeBytes(artist("Band.txt"), "notes\r\n");
  picture(artist("Band.jpg"), Qt::red);
  writeBytes(artist("other.doc"), "x");
  writeBytes(artist("sub/keep.txt"), "x");
  QDir().mkpath(gPaths[7] + "/Live");
  writeBytes(gPaths[7] + "/Live/Live.txt", "notes\r\n");
  picture(gPaths[7] + "/Live/Live.jpg", Qt::red);
  QDir().mkpath(gPaths[5] + "/Rock");
  writeBytes(gPaths[5] + "/Rock/Rock.txt", "notes\r\n");
  writeBytes(gPaths[5] + "/Rock/Rock.bmp", "x");

  ScriptedDialogs dialogs;
  ArtProf& artistForm = open<ArtProf>("DBand");
  dialogs.answerMsgBox(vbNo, "Delete File Band ?");
  artistForm.Command2_Click();
  filled(artistForm);
  EXPECT_EQ(gFso.Files(gPaths[6] + "/Band").size(), 3);
  dialogs.answerMsgBox(vbYes, "Delete File Band ?");
  artistForm.Command2_Click();
  filled(artistForm);
  EXPECT_TRUE(gFso.Files(gPaths[6] + "/Band").isEmpty());
  EXPECT_TRUE(gFso.FileExists(artist("sub/keep.txt")));
  // The picture shown before stays on the screen until the form opens again.
  EXPECT_TRUE(reddish(centre(artistForm.Image1->Picture())));
  // Nothing left to delete: no question.
  artistForm.Command2_Click();
  filled(artistForm);

  AlbInfo& albumForm = open<AlbInfo>("DLive");
  dialogs.answerMsgBox(vbYes, "Delete Info File Live ?");
  albumForm.Command2_Click();
  filled(albumForm);
  EXPECT_EQ(gFso.Files(gPaths[7] + "/Live"), QStringList{"Live.jpg"});
  EXPECT_TRUE(reddish(centre(albumForm.Image1->Picture())));

  GenInfo& genreForm = open<GenInfo>("DRock");
  dialogs.answerMsgBox(vbYes, "Delete Info File Rock ?");
  genreForm.Command2_Click();
  filled(genreForm);
  EXPECT_EQ(gFso.Files(gPaths[5] + "/Rock"), QStringList{"Rock.bmp"});
}

TEST_F(InfoFormTest, NamesFromTheConsoleFindTheirFolderInAnyCase) {
  QDir().mkpath(gPaths[6] + "/Rock Band");
  writeBytes(gPaths[6] + "/Rock Band/Rock Band.txt", "known\r\n");
  ArtProf& a = open<ArtProf>("CROCK BAND");
  EXPECT_EQ(a.Text1->Text(), "known\n");
  unload(a);

  // A first save from the console creates the file under the upper-case name in the folder.
  QDir().mkpath(gPaths[7] + "/Blue Album");
  AlbInfo& b = open<AlbInfo>("CBLUE ALBUM");
  b.Text1->setText("first\n");
  b.Command3_Click();
  written();
  EXPECT_EQ(gFso.Files(gPaths[7] + "/Blue Album"), QStringList{"BLUE ALBUM.txt"});
  AlbInfo& c = open<AlbInfo>("DBlue Album");
  EXPECT_EQ(c.Text1->Text(), "first\n");
}

TEST_F(InfoFormTest, WithTheLockOnTheFormOnlyReads) {
  writeBytes(artist("Band.txt"), "notes\r\n");
  writeBytes(root() + "/drop/x.txt", "x\r\n");
  const QString green = picture(root() + "/pics/g.gif", Qt::green);
  gDmanAccess = false;
  ScriptedDialogs dialogs;  // no dialog at all
  ArtProf& a = open<ArtProf>("DBand");
  EXPECT_TRUE(a.Caption().endsWith("(Read Only)"));
  EXPECT_FALSE(a.Caption().contains("Drag"));
  EXPECT_FALSE(a.Command2->isEnabled());
  EXPECT_FALSE(a.Command3->isEnabled());
  EXPECT_TRUE(a.Text1->Locked());
  a.Text1_OLEDragDrop({root() + "/drop/x.txt"});
  a.Image1_OLEDragDrop({green});
  a.Image1_DblClick();
  a.Command2_Click();
  EXPECT_EQ(readBytes(artist("Band.txt")), "notes\r\n");
  EXPECT_TRUE(a.PendingPicture().isEmpty());
  a.Command1_Click();
  EXPECT_FALSE(isLoaded<ArtProf>());
}

TEST_F(InfoFormTest, TheLibraryManagerGetsItsMarkerAndIsEnabledAgainAtTheClose) {
  writeBytes(artist("Band.txt"), "notes\r\n");
  RecordingMarker marker;
  QWidget manager;
  ASSERT_TRUE(InfoForm::ShowFromLibraryManager(6, "Band", &manager, &marker));
  ArtProf& a = form<ArtProf>();
  filled(a);
  EXPECT_EQ(a.Caption(), "View / Edit Artist Profile (Drag And Drop Supported)");
  EXPECT_FALSE(manager.isEnabled());
  EXPECT_EQ(marker.marks, QStringList{"Info File"});
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbYes, "Delete File Band ?");
  a.Command2_Click();
  filled(a);
  EXPECT_EQ(marker.marks, (QStringList{"Info File", " - "}));
  a.Command1_Click();
  EXPECT_TRUE(manager.isEnabled());
  EXPECT_FALSE(GetSetting("Startup", "DArtInfoPosx").isEmpty());
}

TEST_F(InfoFormTest, AFormStillOpenFromTheConsoleClosesFirstOrTheManagerStaysEnabled) {
  writeBytes(artist("Band.txt"), "notes\r\n");
  QDir().mkpath(gPaths[6] + "/Other");
  ArtProf& console = open<ArtProf>("COTHER");
  console.Text1->setText("unsaved\n");
  QWidget manager;
  RecordingMarker marker;
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbCancel, "Do you Want to Save Changes to Artist..");
  EXPECT_FALSE(InfoForm::ShowFromLibraryManager(6, "Band", &manager, &marker));
  EXPECT_TRUE(manager.isEnabled());
  EXPECT_EQ(form<ArtProf>().ReferenceName(), "OTHER");

  dialogs.answerMsgBox(vbNo, "Do you Want to Save Changes to Artist..");
  EXPECT_TRUE(InfoForm::ShowFromLibraryManager(6, "Band", &manager, &marker));
  EXPECT_EQ(form<ArtProf>().ReferenceName(), "Band");
  EXPECT_TRUE(form<ArtProf>().FromLibraryManager());
  EXPECT_FALSE(manager.isEnabled());
}

TEST_F(InfoFormTest, NamesThatCannotBeAReferenceOpenNothing) {
  QWidget manager;
  ScriptedDialogs dialogs;
  for (const char* name : {"", ".", "..", "../Albums", ".hidden"}) {
    dialogs.answerMsgBox(vbOK, QString("Name ( %1 ) Not Allowed !").arg(name));
    EXPECT_FALSE(InfoForm::ShowFromLibraryManager(6, name, &manager, nullptr)) << name;
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_FALSE(isLoaded<ArtProf>());
  }
  // From the console the form says so and closes itself.
  writeBytes(gPaths[6] + "/x.txt", "outside\r\n");
  dialogs.answerMsgBox(vbOK, "Name ( .. ) Not Allowed !");
  ArtProf& a = open<ArtProf>("C..");
  a.Command2_Click();
  DoEvents();
  flushDeferredDeletes();
  EXPECT_FALSE(isLoaded<ArtProf>());
  EXPECT_TRUE(gFso.FileExists(gPaths[6] + "/x.txt"));
}

}  // namespace
}  // namespace tarvo::test
