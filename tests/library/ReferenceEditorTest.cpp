// The reference editor: create, rename and delete of categories, artists, albums and playlist
// categories, with the track table, the information files, the name tables and the manager's lists
// kept in step.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTest>
#include <exception>
#include <functional>
#include <memory>

#include "app/basCommandOutput.h"
#include "app/basHandleError.h"
#include "library/EditorFixture.h"
#include "library/ReferencePass.h"
#include "library/TrackFileChanges.h"
#include "library/frmdbfed.h"
#include "platform/fso/QueuedSave.h"
#include "platform/vb/ErrorText.h"
#include "support/KillableChild.h"
#include "support/OtherWriters.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {
namespace {

ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Makes a file impossible to replace, even for the superuser; false where the file system has no
// such flag. Undone by the same call with false.
bool setImmutable(const QString& path, bool on) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

class ReferenceEditorTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    for (const char* name : {"X", "Y"}) artist(name);
    lonely_ = addTrack("Lonely.mp3", withLine(1, "~ALL ARTISTS,X"));
    pair_ = addTrack("Pair.mp3", withLine(1, "~ALL ARTISTS,X,Y"));
    twice_ = addTrack("Twice.mp3", withLine(1, "~ALL ARTISTS,Y,x,X"));
    none_ = addTrack("None.mp3", withLine(1, "~ALL ARTISTS,Abba"));
  }
  static QStringList withLine(int index, const QString& text) {
    QStringList l = defaultLines();
    l[index] = text;
    return l;
  }
  // Opens the editor as the manager's New, Ren or Del button does.
  frmdbfed& open(const QString& operation, int kindFolder, const QString& name, int tracks) {
    manager.operation = operation;
    manager.kindFolder = gPaths[kindFolder];
    manager.selectedName = name;
    manager.references.clear();
    const std::vector<QString>& table = kindFolder == 5   ? gCategoryNames
                                        : kindFolder == 6 ? gArtistNames
                                        : kindFolder == 7 ? gAlbumNames
                                                          : gPlaylistCategories;
    for (size_t i = 1; i < table.size(); ++i) manager.references << table[i];
    manager.selectedRow = int(manager.references.indexOf(name));
    manager.trackCount = tracks;
    return form<frmdbfed>();
  }
  void apply(frmdbfed& editor, const QString& text) {
    editor.Text1->setText(text);
    editor.Command2_Click();
  }
  QString artistLine(const QString& track) { return lines(info(track))[1]; }

  int lonely_ = 0, pair_ = 0, twice_ = 0, none_ = 0;
};

TEST_F(ReferenceEditorTest, TheLineEditReplacesOrRemovesTheFirstMatchOnly) {
  const QString head = QStringLiteral("~ALL ARTISTS");
  EXPECT_EQ(EditReferenceLine("~ALL ARTISTS,Y,x,X", head, "X", QStringLiteral("Ex")),
            "~ALL ARTISTS,Y,Ex,X");
  EXPECT_EQ(EditReferenceLine("~ALL ARTISTS,Y,x,X", head, "X", std::nullopt), "~ALL ARTISTS,Y,X");
  EXPECT_EQ(EditReferenceLine("~ALL ARTISTS, X", head, "X", std::nullopt), "~ALL ARTISTS, X");
  EXPECT_EQ(EditReferenceLine("", head, "X", std::nullopt), head);
  EXPECT_TRUE(LosesLastArtist("~ALL ARTISTS,x", "X"));
  EXPECT_FALSE(LosesLastArtist("~ALL ARTISTS,X,Y", "X"));
  EXPECT_FALSE(LosesLastArtist("~ALL ARTISTS,Y", "X"));
}

TEST_F(ReferenceEditorTest, RenameKeepsEveryFileTheTableAndTheListsInStep) {
  WriteLines(gPaths[6] + "/X/X.txt", {"About X"});
  writeBytes(gPaths[6] + "/X/X.jpg", "picture");
  WriteLines(gPaths[6] + "/X/X.tvf", {"?"});
  const ino_t untouched = inodeOf(info("None"));
  frmdbfed& editor = open("Ren", 6, "X", 3);
  EXPECT_EQ(editor.Caption(), "Rename Reference");
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename Reference X To \r\nEx Band"));
  apply(editor, QStringLiteral("ex band"));  // Apply puts the name in proper case
  EXPECT_FALSE(isLoaded<frmdbfed>());
  EXPECT_TRUE(QDir(gPaths[6] + "/Ex Band").exists());
  EXPECT_FALSE(QDir(gPaths[6] + "/X").exists());
  for (const char* file : {"Ex Band.txt", "Ex Band.jpg", "Ex Band.tvf"})
    EXPECT_TRUE(QFile::exists(gPaths[6] + "/Ex Band/" + file)) << file;
  EXPECT_EQ(artistLine("Lonely"), "~ALL ARTISTS,Ex Band");
  EXPECT_EQ(artistLine("Pair"), "~ALL ARTISTS,Ex Band,Y");
  EXPECT_EQ(artistLine("Twice"), "~ALL ARTISTS,Y,Ex Band,X");  // only the first of the two
  EXPECT_EQ(gTrackArtists[size_t(twice_)], "~ALL ARTISTS,Y,Ex Band,X");
  EXPECT_EQ(inodeOf(info("None")), untouched);  // a file whose line holds no match is not written
  EXPECT_EQ(gArtistNames[size_t(findReferenceName(ReferenceKind::Artists, "Ex Band"))], "Ex Band");
  EXPECT_EQ(findReferenceName(ReferenceKind::Artists, "X"), 0);
  EXPECT_TRUE(manager.references.contains("Ex Band"));
  EXPECT_TRUE(gLibraryChanged);
  EXPECT_EQ(manager.handBacks, 1);
}

// A rename or a delete of a reference whose program is killed (SIGKILL) at any of its steps (the
// folder, then each track's information file, then, for a delete, the folder set aside): the next
// library load finds every file as before the change or as after it, and says which. Once the
// folder is renamed or set aside the change counts as made, and the load finishes it; a line that
// holds the name twice loses only the element the change meant.
TEST_F(ReferenceEditorTest, KilledAtAnyStepTheNextLoadFindsTheLibraryBeforeOrAfter) {
  const QScopedValueRollback appFolder(gAppFolder, root_ + u'/');  // the error log's folder
  const auto restartAndLoad = [this](const QString& told) {
    for (Form* f : loadedForms()) unload(*f);
    flushDeferredDeletes();
    gBeforeFileChange = nullptr;
    if (!told.isEmpty()) dialogs_.answerMsgBox(vbOK, told);
    EXPECT_EQ(runLoad(), nullptr);
    return snapshot();
  };
  const auto fresh = [this] {
    TearDown();
    QDir(root_).removeRecursively();
    SetUp();
  };
  for (const bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "delete" : "rename");
    const auto perform = [&] {
      // A delete of Y, which every track keeps another artist beside; a rename of X.
      frmdbfed& editor = open(deleting ? "Del" : "Ren", 6, deleting ? "Y" : "X", deleting ? 2 : 3);
      dialogs_.answerMsgBox(vbYes, deleting ? QStringLiteral("Continue with Delete ?")
                                            : QStringLiteral("Rename Reference X To"));
      apply(editor, deleting ? QStringLiteral("Y") : QStringLiteral("ex band"));
    };
    fresh();
    const auto before = restartAndLoad({});
    fresh();
    int steps = 0;
    gBeforeFileChange = [&](const QString&, const QString&) { ++steps; };
    perform();
    const auto after = restartAndLoad({});
    // The folder and each file that names the artist; a delete's folder set aside goes last.
    ASSERT_EQ(steps, 4);
    for (int kill = 1; kill <= steps; ++kill) {
      SCOPED_TRACE(kill);
      fresh();
      test::KillableChild child([&] {
        int step = 0;
        gBeforeFileChange = [&](const QString&, const QString&) {
          if (++step == kill) test::waitToBeKilled("killed here");
        };
        perform();
      });
      ASSERT_EQ(child.waitForMark(), "killed here");
      child.kill();
      EXPECT_EQ(restartAndLoad(kill > 1 ? "Cut Short Was Completed" : "Cut Short Was Taken Back"),
                kill > 1 ? after : before);
    }
  }
}

TEST_F(ReferenceEditorTest, TheNameTypedOverTheCurrentOneIsTheNewName) {
  // The box offers the reference's current name; a click in it selects it, so the name typed
  // replaces it.
  frmdbfed& editor = open("Ren", 6, "X", 3);
  editor.Show();
  editor.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &editor; }, 5000));
  QLineEdit* box = editor.Text1->lineEdit();
  ASSERT_EQ(box->text(), "X");
  QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
  QTest::keyClicks(box, "Ex Band");
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename Reference X To \r\nEx Band"));
  QTest::mouseClick(editor.Command2, Qt::LeftButton);
  EXPECT_TRUE(QDir(gPaths[6] + "/Ex Band").exists());
  EXPECT_EQ(artistLine("Lonely"), "~ALL ARTISTS,Ex Band");
}

TEST_F(ReferenceEditorTest, ADeleteThatWouldLeaveATrackWithoutArtistChangesNothing) {
  const auto before = snapshot();
  const auto table = gTrackArtists;
  frmdbfed& editor = open("Del", 6, "X", 3);
  EXPECT_FALSE(editor.Command1[0]->isEnabled());
  EXPECT_TRUE(editor.Text1->Locked());
  dialogs_.answerMsgBox(vbYes, QStringLiteral("The Reference X Has 3 Track Entries Defined"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Reference is Required by 1 or more Tracks!"));
  apply(editor, QStringLiteral("X"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(gTrackArtists, table);
  EXPECT_NE(findReferenceName(ReferenceKind::Artists, "X"), 0);
  EXPECT_TRUE(manager.references.contains("X"));
}

TEST_F(ReferenceEditorTest, DeleteRemovesTheNameFromEveryLineAndTheFolder) {
  frmdbfed& editor = open("Del", 6, "Y", 2);
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue with Delete ?"));
  apply(editor, QStringLiteral("Y"));
  EXPECT_FALSE(QDir(gPaths[6] + "/Y").exists());
  EXPECT_EQ(artistLine("Pair"), "~ALL ARTISTS,X");
  EXPECT_EQ(artistLine("Twice"), "~ALL ARTISTS,x,X");
  EXPECT_EQ(gTrackArtists[size_t(pair_)], "~ALL ARTISTS,X");
  EXPECT_EQ(findReferenceName(ReferenceKind::Artists, "Y"), 0);
  EXPECT_FALSE(manager.references.contains("Y"));
}

// An information form's save of a reference's notes still waiting for the writer, on a disk that
// answers no flush, when the reference is renamed or deleted: the change waits for the save (the
// disk answers meanwhile), so the save is made in the folder before it moves or goes, never
// refused in a folder that has gone, and a rename takes the notes along.
TEST_F(ReferenceEditorTest, ARenameOrDeleteWaitsForANoteSaveInTheFolder) {
  const struct {
    const char* operation;
    const char* name;
    int tracks;
    const char* question;
    const char* typed;  // over the name, for a rename
    QString notesAfter;
  } cases[] = {
      {"Ren", "X", 3, "Rename Reference X To \r\nEx Band", "ex band",
       gPaths[6] + "/Ex Band/Ex Band.txt"},
      {"Del", "Y", 2, "Continue with Delete ?", nullptr, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    HeldFlushes disk;
    disk.answerWhenWaitedFor();
    const QString folder = gPaths[6] + "/" + c.name;
    // The save's end, kept where its report finds it whenever it runs.
    struct Saved {
      bool done = false;
      std::exception_ptr refused;
    };
    const auto saved = std::make_shared<Saved>();
    QueueSave(folder + "/" + c.name + ".txt", "About\r\n", "test",
              [saved](std::exception_ptr error) {
                saved->done = true;
                saved->refused = error;
              });
    frmdbfed& editor = open(c.operation, 6, c.name, c.tracks);
    dialogs_.answerMsgBox(vbYes, c.question);
    if (c.typed) {
      QTest::keyClick(editor.Text1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(editor.Text1->lineEdit(), c.typed);
    }
    QTest::mouseClick(editor.Command2, Qt::LeftButton);
    EXPECT_FALSE(isLoaded<frmdbfed>());
    disk.letGo();
    written();
    EXPECT_TRUE(saved->done);
    EXPECT_FALSE(saved->refused) << describeError(saved->refused).toStdString();
    EXPECT_FALSE(QDir(folder).exists());
    if (!c.notesAfter.isEmpty()) {
      EXPECT_EQ(readBytes(c.notesAfter), "About\r\n");
    }
    EXPECT_TRUE(dialogs_.allAnswersUsed());
  }
}

// A song-data save still queued that gives a track a reference (the disk answering once the
// change waits for it), then a rename or a delete of that reference: the change plans from what
// the save writes, so the track's file ends naming the reference as the change left it, never as
// the save had it.
TEST_F(ReferenceEditorTest, ARenameOrDeleteTakesInATrackWhoseSaveIsStillQueued) {
  const struct {
    const char* operation;
    int kindFolder;
    const char* name;
    int tracks;  // with the track the save gives it
    const char* question;
    const char* typed;  // over the name, for a rename
    int line;
    const char* saved;  // the track's line as the save writes it
    const char* after;  // and once the change is made
  } cases[] = {
      {"Ren", 5, "Pop", 1, "Rename Reference Pop To \r\nJazz", "jazz", 0,
       "~ALL CATEGORIES,Rock,Pop", "~ALL CATEGORIES,Rock,Jazz"},
      {"Ren", 6, "X", 4, "Rename Reference X To \r\nEx Band", "ex band", 1, "~ALL ARTISTS,Abba,X",
       "~ALL ARTISTS,Abba,Ex Band"},
      {"Del", 6, "Y", 3, "Continue with Delete ?", nullptr, 1, "~ALL ARTISTS,Abba,Y",
       "~ALL ARTISTS,Abba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << " " << c.name);
    HeldFlushes disk;
    disk.answerWhenWaitedFor();
    std::vector<QString>& table = c.line == 0 ? gTrackCategories : gTrackArtists;
    table[size_t(none_)] = QString::fromUtf8(c.saved);  // as the song-data save leaves the table
    QStringList file = lines(info("None"));
    file[c.line] = QString::fromUtf8(c.saved);
    TrackInfoFile::fromLines(file)->queueWrite(info("None"), {});
    frmdbfed& editor = open(c.operation, c.kindFolder, c.name, c.tracks);
    dialogs_.answerMsgBox(vbYes, c.question);
    if (c.typed) {
      QTest::keyClick(editor.Text1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(editor.Text1->lineEdit(), c.typed);
    }
    QTest::mouseClick(editor.Command2, Qt::LeftButton);
    EXPECT_FALSE(isLoaded<frmdbfed>());
    disk.letGo();
    written();
    EXPECT_EQ(lines(info("None"))[c.line], c.after);
    EXPECT_EQ(table[size_t(none_)], c.after);
    EXPECT_TRUE(dialogs_.allAnswersUsed());
  }
}

TEST_F(ReferenceEditorTest, ACategoryFolderOfAnyNameWorksAndAnEmptyLineGetsItsHead) {
  // The kind comes from which data folder the kind folder is, not from the folder's name.
  const QString custom = root_ + "/My Genres";
  ASSERT_TRUE(QDir(gPaths[5]).rename(gPaths[5], custom));
  gPaths[5] = custom;
  WriteLines(info("None"), withLine(0, QString()));
  gTrackCategories[size_t(none_)].clear();
  frmdbfed& editor = open("Ren", 5, "Rock", 4);
  EXPECT_EQ(editor.kind(), ReferenceKind::Categories);
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename Reference Rock"));
  apply(editor, QStringLiteral("Hard Rock"));
  EXPECT_TRUE(QDir(custom + "/Hard Rock").exists());
  EXPECT_EQ(lines(info("Pair"))[0], "~ALL CATEGORIES,Hard Rock");
  EXPECT_EQ(lines(info("None"))[0], "~ALL CATEGORIES");
  EXPECT_EQ(gTrackCategories[size_t(none_)], "~ALL CATEGORIES");
}

TEST_F(ReferenceEditorTest, CreateMakesTheFolderAndTheEntries) {
  frmdbfed& editor = open("New", 7, "None", 0);
  EXPECT_EQ(editor.Caption(), "Create New Tarvo2007_Albums Reference");
  editor.Command1_Click(6);   // G
  editor.Command1_Click(14);  // O
  editor.Command1_Click(11);  // L
  editor.Command1_Click(3);   // D
  EXPECT_EQ(editor.Text1->Text(), "Gold");
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Create Reference"));
  editor.Command2_Click();
  EXPECT_TRUE(QDir(gPaths[7] + "/Gold").exists());
  EXPECT_EQ(gAlbumNames.back(), "Gold");
  EXPECT_EQ(manager.references.back(), "Gold");
  EXPECT_TRUE(gLibraryChanged);
}

TEST_F(ReferenceEditorTest, RefusedNamesLeaveTheEditorOpenAndChangeNothing) {
  const auto before = snapshot();
  frmdbfed& editor = open("Ren", 6, "X", 3);
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"~all artists", "Reserved Name !"},
      {"..", "Name ( .. ) Not Allowed !"},
      {"a/b", "Character ( / ) Not Allowed in Names !"},
      {".secret", "Names Beginning With ( . ) Not Allowed !"},
      {"y", "Already Exists"},  // another case spelling of an existing name
  };
  for (const auto& c : cases) {
    if (QLatin1String(c.typed) == QLatin1String("y"))
      dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename Reference"));
    dialogs_.answerMsgBox(vbOK, QLatin1String(c.message));
    apply(editor, QLatin1String(c.typed));
    if (!isLoaded<frmdbfed>()) break;
  }
  EXPECT_EQ(snapshot(), before);
  // The same name as before does nothing at all.
  frmdbfed& again = open("Ren", 6, "X", 3);
  apply(again, QStringLiteral("X"));
  EXPECT_TRUE(isLoaded<frmdbfed>());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ReferenceEditorTest, AMissingKindFolderIsReportedBeforeAnyChange) {
  QDir(gPaths[7]).removeRecursively();
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Path not found"));
  open("New", 7, "None", 0);
  DoEvents();
  flushDeferredDeletes();
  EXPECT_FALSE(isLoaded<frmdbfed>());
  EXPECT_EQ(manager.handBacks, 1);
}

TEST_F(ReferenceEditorTest, DeletingAFolderNeverFollowsALinkOutOfIt) {
  const QString outside = root_ + "/Outside";
  ASSERT_TRUE(QDir().mkpath(outside));
  writeBytes(outside + "/keep.txt", "keep");
  ASSERT_TRUE(QFile::link(outside, gPaths[5] + "/Pop/link"));
  frmdbfed& editor = open("Del", 5, "Pop", 0);
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Delete Reference"));
  apply(editor, QStringLiteral("Pop"));
  EXPECT_FALSE(QDir(gPaths[5] + "/Pop").exists());
  EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
}

TEST_F(ReferenceEditorTest, APlaylistCategoryChangesNoTrack) {
  ASSERT_TRUE(QDir().mkpath(gPaths[1] + "/Party/Set"));
  gPlaylistCategories.push_back("Party");
  const auto tracks = snapshot();
  frmdbfed& editor = open("Ren", 1, "Party", 2);
  EXPECT_EQ(editor.kind(), ReferenceKind::PlaylistCategories);
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename Reference Party"));
  apply(editor, QStringLiteral("Wedding"));
  EXPECT_TRUE(QDir(gPaths[1] + "/Wedding/Set").exists());
  EXPECT_EQ(gPlaylistCategories.back(), "Wedding");
  auto after = snapshot();
  for (auto it = tracks.begin(); it != tracks.end(); ++it)
    if (!it.key().startsWith(gPaths[1])) {
      EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    }
}

// A track's information file that changed after the rename read it for its plan is not written
// over: another program's save (a second copy the program lock could not see), or a length this
// program measured meanwhile (queued as the console queues it, and still queued when the pass
// comes to the file: the pass's write waits for it) stays, the file is listed as not changed and
// logged, and the pass goes on with the others.
TEST_F(ReferenceEditorTest, AFileChangedMeanwhileIsNotWrittenOver) {
  QStringList changed = withLine(1, "~ALL ARTISTS,X,Y");
  changed[12] = QStringLiteral("128");
  std::optional<WriterBusy> busy;
  BackgroundWriter::setEventLoopWait([&busy](const std::function<bool()>& done) {
    if (busy) busy->letGo();
    (void)QTest::qWaitFor(done, 10000);
  });
  const struct {
    const char* writer;
    std::function<void()> write;
    const char* said;
  } cases[] = {
      {"another program",
       [&] { ASSERT_TRUE(WriteAsAnotherProgram(info("Pair"), EncodeLines(changed))); },
       "another program, or another copy of this one, wrote it"},
      {"this program's measured length",
       [&] {
         busy.emplace();
         QueueChanges(QueuedChanges().edit(info("Pair"),
                                           [](const std::optional<QByteArray>& bytes) {
                                             QStringList lines = DecodeLines(bytes.value_or(""));
                                             lines[12] = QStringLiteral("128");
                                             return std::optional(EncodeLines(lines));
                                           }),
                      "test");
       },
       "this program wrote it again meanwhile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    if (&c != &cases[0]) {
      TearDown();
      QDir(root_).removeRecursively();
      SetUp();
    }
    gBeforeFileChange = [&](const QString& step, const QString&) {
      if (step == "rename") c.write();
    };
    frmdbfed& editor = open("Ren", 6, "Y", 2);
    dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename Reference Y"));
    const QString said = info("Pair") + " changed on the disk since the change read it (" + c.said;
    dialogs_.answerMsgBox(vbOK, said);
    apply(editor, QStringLiteral("Why"));
    gBeforeFileChange = nullptr;
    EXPECT_TRUE(dialogs_.allAnswersUsed());
    EXPECT_EQ(readBytes(info("Pair")), EncodeLines(changed));
    EXPECT_EQ(artistLine("Twice"), "~ALL ARTISTS,Why,x,X");
    EXPECT_TRUE(FlushErrorLog(10000));
    EXPECT_TRUE(QString::fromUtf8(readBytes(ErrorLogPath())).contains(said));
    busy.reset();
  }
  BackgroundWriter::setEventLoopWait({});
}

TEST_F(ReferenceEditorTest, AFileThatCannotBeWrittenIsListedAndThePassGoesOn) {
  if (!setImmutable(info("Pair"), true)) GTEST_SKIP() << "the file system cannot lock a file";
  frmdbfed& editor = open("Ren", 6, "Y", 2);
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Rename Reference Y"));
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Pair.tvf"));
  apply(editor, QStringLiteral("Why"));
  setImmutable(info("Pair"), false);
  EXPECT_EQ(artistLine("Pair"), "~ALL ARTISTS,X,Y");
  EXPECT_EQ(artistLine("Twice"), "~ALL ARTISTS,Why,x,X");
  EXPECT_TRUE(QDir(gPaths[6] + "/Why").exists());
}

}  // namespace
}  // namespace tarvo::test
