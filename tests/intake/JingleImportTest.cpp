// The jingle import window: the search over a generated folder tree (data folders left out, link
// loops, the refresh flag), the import with its report and the jingle tables, the refusals
// (same name in another case, small WAV, files the engine cannot play, vanished source, no
// jingles folder), the names cleaned as the file import cleans them, Delete with its questions,
// the drive list and the hand-back to the library manager.

#include <unistd.h>

#include <QTimer>
#include <QtTest/QTest>

#include "IntakeFixture.h"
#include "app/FsystemControl.h"
#include "intake/StagedName.h"
#include "intake/frmJingEdit.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/Vb.h"
#include "support/WithoutFileOverride.h"

namespace tarvo {
namespace {

using test::makeMp3;

class JingleImportTest : public test::IntakeFixture {
 protected:
  void SetUp() override {
    IntakeFixture::SetUp();
    gStopRequested = false;
  }
  void TearDown() override {
    gStopRequested = false;
    IntakeFixture::TearDown();
  }

  frmJingEdit& openForm() {
    frmJingEdit& f = form<frmJingEdit>();
    f.setDriveSource([] { return std::vector<DriveEntry>{}; });
    return f;
  }

  // Searches `folder` (and below).
  static void search(frmJingEdit& f, const QString& folder) {
    f.setCurrentFolder(SourcePath::fromDisplay(folder));
    f.Command6_Click();
  }

  static QStringList names(const frmJingEdit& f) {
    QStringList out;
    for (const JingleRow& r : f.rows()) out << r.fileName;
    return out;
  }

  // Selects the rows whose file names are given.
  static void select(frmJingEdit& f, const QStringList& fileNames) {
    for (int i = 0; i < static_cast<int>(f.rows().size()); ++i)
      f.Lstjing->ListItems().Item(i + 1)->setSelected(fileNames.contains(f.rows()[i].fileName));
  }

  QString jingle(const QString& name) const { return gPaths[2] + u'/' + name; }
};

TEST_F(JingleImportTest, SearchLeavesOutDataFoldersAndFollowsNoLinks) {
  const QString walk = source("Walk");
  makeMp3(walk + "/Horn.mp3");
  QDir().mkpath(walk + "/a/b/c");
  test::writeToneWav(walk + "/a/b/c/Deep.WAV", 8000);
  test::writeFile(walk + "/a/cover.jpg", "jpg");
  ASSERT_EQ(::symlink("../..", QFile::encodeName(walk + "/a/b/loop").constData()), 0);
  gPaths[2] = walk + "/Jingles";  // the jingles folder inside the searched tree
  makeMp3(gPaths[2] + "/Already.mp3");
  makeMp3(gPaths[2] + "/deeper/Below.mp3");
  makeMp3(walk + "/Jingles2/Sibling.mp3");  // a name that only begins like a data folder's
  gPaths[7] = walk + "/zz/Albums";          // the last branch walked is a data folder
  makeMp3(gPaths[7] + "/Album.mp3");

  frmJingEdit& f = openForm();
  gDmanRefreshTracks = true;
  search(f, walk);
  EXPECT_EQ(names(f), (QStringList{"Deep.WAV", "Horn.mp3", "Sibling.mp3"}));
  EXPECT_EQ(f.Label1->Caption(), "3");
  EXPECT_FALSE(gDmanRefreshTracks) << "every search clears the refresh request";
  EXPECT_EQ(f.rows()[1].source.display(), walk + "/Horn.mp3");
  EXPECT_EQ(f.Lstjing->ListItems().Item(2)->SubItems(2), walk + "/Horn.mp3");
  EXPECT_EQ(f.Command6->Caption(), "Search");
  EXPECT_FALSE(f.Picture1->isVisible());
  EXPECT_TRUE(f.Command2->isEnabled());
  EXPECT_TRUE(f.Command3->isEnabled());

  // A data folder, or a folder inside one, finds nothing.
  search(f, gPaths[2] + "/deeper");
  EXPECT_TRUE(f.rows().empty());
  EXPECT_FALSE(f.Command2->isEnabled());
  EXPECT_FALSE(f.Command3->isEnabled());
}

TEST_F(JingleImportTest, ImportIsRefusedWhileTheJinglesFolderIsCurrent) {
  // A search whose last visited subfolder is the jingles folder ends with it current.
  const QString walk = source("Walk");
  makeMp3(walk + "/A/One.mp3");
  gPaths[2] = walk + "/Z";
  QDir().mkpath(gPaths[2]);
  frmJingEdit& f = openForm();
  search(f, walk);
  ASSERT_EQ(names(f), QStringList{"One.mp3"});
  EXPECT_EQ(f.currentFolder().display(), gPaths[2]);
  EXPECT_FALSE(f.Command3->isEnabled());
  EXPECT_TRUE(f.Command5->isEnabled());
}

TEST_F(JingleImportTest, ImportReportsEachKindOfRefusal) {
  makeMp3(source("New Horn.mp3"));
  makeMp3(source("Applause.MP3"));
  makeMp3(jingle("APPLAUSE.mp3"));  // the same name in another case
  test::writeFile(source("Click.wav"), QByteArray(9000, '\0'));
  makeMp3(source("Unselected.mp3"));
  clearLibraryTables();
  gJingleName.push_back("Old");
  gJinglePath.push_back(jingle("Old.mp3"));

  frmJingEdit& f = openForm();
  search(f, sources_);
  select(f, {"New Horn.mp3", "Applause.MP3", "Click.wav"});
  dialogs_.answerMsgBox(vbOK, {});
  f.Command3_Click();
  ASSERT_EQ(dialogs_.prompts().size(), 1);
  EXPECT_EQ(dialogs_.prompts().first(),
            "1 Files Were Imported Successfully !\r\n"
            "1 File/s Already Existed And were not Imported!\r\n"
            "1 File/s Were Too Small(less than 10kbytes )And were Not Imported!");
  EXPECT_EQ(files(gPaths[2]), (QStringList{"APPLAUSE.mp3", "New Horn.mp3"}));
  EXPECT_EQ(test::readBytes(jingle("New Horn.mp3")), test::readBytes(source("New Horn.mp3")));
  EXPECT_EQ(gJingleName, (std::vector<QString>{"", "Old", "New Horn"}));
  EXPECT_EQ(gJinglePath.back(), jingle("New Horn.mp3"));
  EXPECT_TRUE(gDmanRefreshTracks);
  // Only the imported row carries the check mark, and it is drawn as a check box.
  for (size_t i = 0; i < f.rows().size(); ++i) {
    const bool imported = f.rows()[i].fileName == "New Horn.mp3";
    EXPECT_EQ(f.rows()[i].imported, imported) << i;
    EXPECT_EQ(f.Lstjing->ListItems().Item(int(i) + 1)->checkState(0),
              imported ? Qt::Checked : Qt::Unchecked)
        << i;
  }
  EXPECT_TRUE(f.Command3->isEnabled()) << "idle again";
}

// Files that hold nothing the engine can play, searched, selected and imported with clicks as
// the DJ does it: none of them reaches the jingles folder or the jingle tables, each stays where
// it was, and the one end message names each with the reason the length meter gives. A small
// WAV keeps its "Too Small" line, a file that became a folder after the search is not called too
// small, and the good jingle beside them is imported.
TEST_F(JingleImportTest, FilesTheEngineCannotPlayStayOutAndTheMessageNamesThem) {
  makeMp3(source("Good.mp3"));
  test::writeToneWav(source("Click.wav"), 2000);  // under 10240 bytes
  test::writeFile(source("Empty.mp3"), "");
  test::writeFile(source("Tag Only.mp3"), test::rawId3v2Latin1("Band", "", ""));
  test::writeToneWav(root_ + "/wave.wav", 44100);
  test::writeFile(source("Wave Named.mp3"), test::readBytes(root_ + "/wave.wav"));
  makeMp3(source("Now Folder.mp3"));
  // A name that is not valid text: measured on its copy, which goes again.
  const QByteArray oddName = QFile::encodeName(sources_) + "/Caf\xe9 Empty.mp3";
  test::writeFile(root_ + "/empty.mp3", "");
  ASSERT_EQ(::rename(QFile::encodeName(root_ + "/empty.mp3").constData(), oddName.constData()), 0);
  // The refusals in the order of the list, each with the reason the meter gives (the odd name's
  // is its copy's, an empty file's).
  auto reason = [](const QString& path) {
    const MusicLength length = measureMusicFile(path);
    EXPECT_FALSE(length.seconds) << path.toStdString();
    EXPECT_FALSE(length.problem.isEmpty());
    return " (" + length.problem + ")";
  };
  const QStringList lines = {
      sources_ + QString::fromUtf8("/Caf\xc3\xa9 Empty.mp3") + reason(source("Empty.mp3")),
      source("Empty.mp3") + reason(source("Empty.mp3")),
      source("Now Folder.mp3") + " (it is not a file)",
      source("Tag Only.mp3") + reason(source("Tag Only.mp3")),
      source("Wave Named.mp3") + reason(source("Wave Named.mp3")),
  };
  const QByteArray tagOnly = test::readBytes(source("Tag Only.mp3"));
  const QByteArray waveNamed = test::readBytes(source("Wave Named.mp3"));
  clearLibraryTables();

  frmJingEdit& f = openForm();
  f.show();
  f.setCurrentFolder(SourcePath::fromDisplay(sources_));
  QTest::mouseClick(f.Command6, Qt::LeftButton);  // Search
  ASSERT_EQ(f.rows().size(), 7u);
  ASSERT_TRUE(QFile::remove(source("Now Folder.mp3")));
  ASSERT_TRUE(QDir().mkdir(source("Now Folder.mp3")));
  QTest::mouseClick(f.Command2, Qt::LeftButton);  // Select All
  dialogs_.answerMsgBox(vbOK, "1 Files Were Imported Successfully !\r\n");
  QTest::mouseClick(f.Command3, Qt::LeftButton);  // IMPORT

  ASSERT_EQ(dialogs_.msgBoxes().size(), 1);
  EXPECT_EQ(dialogs_.prompts().last(),
            "1 Files Were Imported Successfully !\r\n"
            "1 File/s Were Too Small(less than 10kbytes )And were Not Imported!\r\n"
            "5 File/s Cannot Be Played And were Not Imported :\r\n" +
                lines.join("\r\n"));
  EXPECT_EQ(files(gPaths[2]), QStringList{"Good.mp3"});
  EXPECT_EQ(gJingleName, (std::vector<QString>{"", "Good"}));
  EXPECT_TRUE(gDmanRefreshTracks);
  // Each stays where it was, as it was.
  EXPECT_EQ(test::readBytes(source("Tag Only.mp3")), tagOnly);
  EXPECT_EQ(test::readBytes(source("Wave Named.mp3")), waveNamed);
  EXPECT_TRUE(QFileInfo(source("Empty.mp3")).isFile());
  EXPECT_EQ(::access(oddName.constData(), F_OK), 0);
  // Only the good jingle's row is marked imported; the others stay, unmarked.
  for (const JingleRow& row : f.rows())
    EXPECT_EQ(row.imported, row.fileName == "Good.mp3") << row.fileName.toStdString();
  ::unlink(oddName.constData());  // a name the temporary folder's clean-up cannot spell
}

// The jingles imported are flushed to the disk together, once, when the import ends; a disk that
// does not confirm that flush is named in the report (the sources stay where they are anyway).
TEST_F(JingleImportTest, CopiesAreFlushedOnceAtTheEndAndAFlushThatFailsIsSaid) {
  makeMp3(source("Horn.mp3"));
  makeMp3(source("Bell.mp3"));
  clearLibraryTables();
  frmJingEdit& f = openForm();
  search(f, sources_);
  select(f, {"Horn.mp3", "Bell.mp3"});
  dialogs_.answerMsgBox(vbOK,
                        "2 Files Were Imported Successfully !\r\n"
                        "The Disk Did Not Confirm That The Imported Files Are Written; "
                        "Their Sources Are Where They Were : ");
  FailNextSaveStep(SaveStep::Sync, EIO);
  f.Command3_Click();
  ClearSaveFault();
  EXPECT_EQ(files(gPaths[2]), (QStringList{"Bell.mp3", "Horn.mp3"}));
  for (const char* name : {"Horn.mp3", "Bell.mp3"})
    EXPECT_EQ(test::readBytes(jingle(name)), test::readBytes(source(name))) << name;
  EXPECT_EQ(gJingleName.size(), 3u);
}

TEST_F(JingleImportTest, ImportThatCopiesNothingNamesWhatWasMissing) {
  makeMp3(source("Gone.mp3"));
  frmJingEdit& f = openForm();
  search(f, sources_);
  QFile::remove(source("Gone.mp3"));
  select(f, {"Gone.mp3"});
  gDmanRefreshTracks = false;
  dialogs_.answerMsgBox(vbOK,
                        "0 Files Were Imported Successfully !\r\n"
                        "1 File/s Could Not Be Found And were Not Imported :\r\n" +
                            source("Gone.mp3"));
  f.Command3_Click();
  EXPECT_FALSE(gDmanRefreshTracks) << "nothing copied, nothing to refresh";
  EXPECT_EQ(gJingleName.size(), 1u);

  // No jingles folder: the message names it and nothing is copied.
  makeMp3(source("Horn.mp3"));
  search(f, sources_);
  select(f, {"Horn.mp3"});
  QDir(gPaths[2]).removeRecursively();
  dialogs_.answerMsgBox(vbOK, "Cannot Find The Jingles Folder : " + gPaths[2]);
  f.Command3_Click();
  EXPECT_FALSE(QFileInfo::exists(gPaths[2]));
  EXPECT_TRUE(f.Command3->isEnabled());
}

TEST_F(JingleImportTest, StopEndsTheSearchAndLeavesTheFlagClear) {
  for (int i = 0; i < 30; ++i) makeMp3(source(QStringLiteral("Tone %1.mp3").arg(i)), {}, 1152);
  frmJingEdit& f = openForm();
  f.setCurrentFolder(SourcePath::fromDisplay(sources_));
  QTimer::singleShot(0, &f, [&f] {
    EXPECT_EQ(f.Command6->Caption(), "STOP");
    EXPECT_FALSE(f.Command4->isEnabled()) << "Close waits while busy";
    int cancel = 0;
    f.Form_QueryUnload(cancel, vbFormControlMenu);
    EXPECT_NE(cancel, 0) << "the close box waits too";
    f.Command6_Click();
  });
  f.Command6_Click();
  EXPECT_LT(f.rows().size(), 30u);
  EXPECT_FALSE(gStopRequested);
  EXPECT_EQ(f.Command6->Caption(), "Search");
  EXPECT_TRUE(f.Command4->isEnabled());
}

// A wide tree (2000 folders, an MP3 in every tenth) with two folders that cannot be read (their
// paths pass the system's limit, so also for the superuser): every file is found, the unreadable
// folders are told about in one message at the end, the folder list follows the walk to its end,
// and a STOP pressed in the middle of the walk takes effect at the next step.
TEST_F(JingleImportTest, WideTreeSearchTellsTheUnreadableFoldersAtTheEndAndStopsAtTheNextStep) {
  const QString walk = source("Wide");
  QStringList expected;
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 40; ++j) {
      const QString folder =
          walk + QStringLiteral("/f%1/g%2").arg(i, 2, 10, QChar('0')).arg(j, 2, 10, QChar('0'));
      ASSERT_TRUE(QDir().mkpath(folder));
      if (j % 10 != 3) continue;
      const QString name =
          QStringLiteral("t%1-%2.mp3").arg(i, 2, 10, QChar('0')).arg(j, 2, 10, QChar('0'));
      test::writeFile(folder + u'/' + name, "x");
      expected << name;
    }
  expected.sort(Qt::CaseInsensitive);
  const QStringList chains = {walk + "/f10", walk + "/f40"};
  const int levels = (4200 - static_cast<int>(chains[0].size())) / 201 + 1;
  for (const QString& at : chains) test::makeLongChain(at, levels);

  frmJingEdit& f = openForm();
  f.show();
  dialogs_.answerMsgBox(vbOK, "2 Folder/s Could Not Be Read And Were Not Searched :");
  f.setCurrentFolder(SourcePath::fromDisplay(walk));
  QTest::mouseClick(f.Command6, Qt::LeftButton);
  EXPECT_EQ(names(f), expected);
  ASSERT_EQ(dialogs_.msgBoxes().size(), 1) << dialogs_.prompts().join(" | ").toStdString();
  EXPECT_TRUE(dialogs_.prompts().last().contains(chains[0]));
  EXPECT_TRUE(dialogs_.prompts().last().contains(chains[1]));
  EXPECT_EQ(f.Dir1->Path(), walk + "/f49/g39") << "the folder list follows the walk to its end";

  // STOP while the walk is in the middle: no folder is searched after it.
  constexpr int kStopAt = 70;
  int rowsAtStop = -1;
  QString folderAtStop;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, &f, [&] {
    if (rowsAtStop >= 0 || static_cast<int>(f.rows().size()) < kStopAt) return;
    rowsAtStop = static_cast<int>(f.rows().size());
    folderAtStop = f.Dir1->Path();
    QTest::mouseClick(f.Command6, Qt::LeftButton);
  });
  watch.start();
  // Only the first unreadable folder comes before the stop.
  dialogs_.answerMsgBox(vbOK, "1 Folder/s Could Not Be Read And Were Not Searched :");
  search(f, walk);
  watch.stop();
  EXPECT_EQ(rowsAtStop, kStopAt);
  EXPECT_EQ(static_cast<int>(f.rows().size()), kStopAt);
  EXPECT_EQ(f.Dir1->Path(), folderAtStop) << "no folder is visited after the STOP";
  EXPECT_EQ(f.Command6->Caption(), "Search");
  EXPECT_FALSE(gStopRequested);

  for (const QString& at : chains) {
    const int base = ::open(QFile::encodeName(at).constData(), O_RDONLY | O_DIRECTORY);
    test::removeChain(base, QByteArray(200, 'd').constData(), levels - 1);
    ::close(base);
  }
}

TEST_F(JingleImportTest, ActivationAfterAnImportAddsOnlyNewFiles) {
  makeMp3(source("One.mp3"));
  frmJingEdit& f = openForm();
  search(f, sources_);
  makeMp3(source("Two.mp3"));
  f.Form_Activate();  // nothing asked for: no search
  EXPECT_EQ(names(f), QStringList{"One.mp3"});
  select(f, {"One.mp3"});
  dialogs_.answerMsgBox(vbOK, "1 Files Were Imported Successfully !");
  f.Command3_Click();
  ASSERT_TRUE(gDmanRefreshTracks);
  f.Form_Activate();
  EXPECT_EQ(names(f), (QStringList{"One.mp3", "Two.mp3"}));
  EXPECT_TRUE(f.rows()[0].imported) << "the listed row is kept as it was";
  EXPECT_FALSE(gDmanRefreshTracks);

  // The library manager still learns of the import when the window closes.
  manager_.enables = 0;
  f.Command4_Click();
  EXPECT_FALSE(isLoaded<frmJingEdit>());
  EXPECT_TRUE(gDmanRefreshTracks);
  EXPECT_EQ(manager_.enables, 1);
}

TEST_F(JingleImportTest, SelectAllTogglesItsCaption) {
  makeMp3(source("A.mp3"));
  makeMp3(source("B.mp3"));
  frmJingEdit& f = openForm();
  search(f, sources_);
  f.Command2_Click();
  EXPECT_EQ(f.Command2->Caption(), "Clear");
  EXPECT_EQ(f.Lstjing->selectedItems().size(), 2);
  f.Command2_Click();
  EXPECT_EQ(f.Command2->Caption(), "Select All");
  EXPECT_TRUE(f.Lstjing->selectedItems().isEmpty());
}

// Delete as the DJ presses it after a search from high up: a Cancel is no consent, so every
// Delete asks again, and the question says how many files it deletes and from where.
TEST_F(JingleImportTest, EveryDeleteAsksWithTheCountAndTheFolderAndACancelDeletesNothing) {
  makeMp3(source("Plain.mp3"));
  makeMp3(source("windows/Chord.mp3"));  // "WINDOWS" in any case marks a system media file
  makeMp3(source("Windows2/Ding.mp3"));
  frmJingEdit& f = openForm();
  f.show();
  f.setCurrentFolder(SourcePath::fromDisplay(sources_));
  QTest::mouseClick(f.Command6, Qt::LeftButton);  // Search
  ASSERT_EQ(names(f), (QStringList{"Chord.mp3", "Ding.mp3", "Plain.mp3"}));
  const auto sourcesGone = [this] {
    return QStringList{QFileInfo::exists(source("Plain.mp3")) ? "" : "Plain",
                       QFileInfo::exists(source("windows/Chord.mp3")) ? "" : "Chord",
                       QFileInfo::exists(source("Windows2/Ding.mp3")) ? "" : "Ding"}
        .join("");
  };

  select(f, {"Plain.mp3"});
  dialogs_.answerMsgBox(vbCancel, "To Be Deleted : 1 File/s In The Folder " + sources_);
  QTest::mouseClick(f.Command5, Qt::LeftButton);  // Delete
  EXPECT_EQ(dialogs_.msgBoxes().last().buttons, vbOKCancel + vbExclamation);
  EXPECT_TRUE(dialogs_.prompts().last().startsWith(
      "File deletions may cause programs which rely on the files to mal function !\r\n"
      "Continue Only if you know that deletion will not effect such programs !\r\n"
      "Select OK to PERMANENTLY Delete (Not Sent To the Recycle Bin !) Selected Files From Hard "
      "drive ?\r\n"));

  // Select All and Delete again: asked again, with the three files below the searched folder.
  QTest::mouseClick(f.Command2, Qt::LeftButton);  // Select All
  dialogs_.answerMsgBox(vbCancel, "To Be Deleted : 3 File/s In 3 Folders Within " + sources_);
  QTest::mouseClick(f.Command5, Qt::LeftButton);
  EXPECT_EQ(sourcesGone(), "") << "a Cancel deletes nothing, the second time too";
  EXPECT_EQ(names(f).size(), 3);

  // OK: each system media file is asked about by itself, from the last row up.
  dialogs_.answerMsgBox(vbOK, "To Be Deleted : 3 File/s In 3 Folders Within " + sources_);
  dialogs_.answerMsgBox(vbYes,
                        "Ding.mp3 Is A System Media File !\r\n"
                        "Are You Sure You Want To Delete this File ?");
  dialogs_.answerMsgBox(vbNo, "Chord.mp3 Is A System Media File !");
  QTest::mouseClick(f.Command5, Qt::LeftButton);
  EXPECT_EQ(sourcesGone(), "PlainDing");
  EXPECT_EQ(names(f), QStringList{"Chord.mp3"});
  EXPECT_EQ(f.Label1->Caption(), "1");

  // A consent covers the files it named: the next Delete asks again.
  select(f, {"Chord.mp3"});
  dialogs_.answerMsgBox(vbCancel, "To Be Deleted : 1 File/s In The Folder " + source("windows"));
  QTest::mouseClick(f.Command5, Qt::LeftButton);
  EXPECT_TRUE(QFileInfo::exists(source("windows/Chord.mp3")));

  // A file that is gone already: its description, and the window is idle again.
  QFile::remove(source("windows/Chord.mp3"));
  dialogs_.answerMsgBox(vbOK, "To Be Deleted : 1 File/s");
  dialogs_.answerMsgBox(vbYes, "Chord.mp3 Is A System Media File !");
  dialogs_.answerMsgBox(vbOK, "Chord.mp3");
  QTest::mouseClick(f.Command5, Qt::LeftButton);
  EXPECT_EQ(names(f), QStringList{"Chord.mp3"});
  EXPECT_TRUE(f.Command5->isEnabled());
  EXPECT_EQ(f.Command6->Caption(), "Search");

  // Nothing selected: nothing asked, nothing deleted.
  select(f, {});
  QTest::mouseClick(f.Command5, Qt::LeftButton);
  EXPECT_EQ(names(f), QStringList{"Chord.mp3"});
}

// Delete lets the event loop run before each file. Close clicked then ends it there: the files not
// yet deleted stay, and nothing more is asked or told. Delete clicked again then asks about the
// rows still listed, and once answered deletes them; the first Delete passes over what the second
// deleted, so no file is told as not deleted.
TEST_F(JingleImportTest, CloseOrASecondDeleteDuringADeleteLeavesNoFileHalfDone) {
  enum class During { Close, DeleteAgain };
  for (const During during : {During::Close, During::DeleteAgain}) {
    SCOPED_TRACE(during == During::Close ? "Close" : "Delete again");
    QStringList paths;
    for (const char* name : {"One", "Two", "Three"})
      makeMp3(paths.emplace_back(source(QStringLiteral("%1.mp3").arg(QLatin1String(name)))));
    frmJingEdit& f = openForm();
    f.show();
    f.setCurrentFolder(SourcePath::fromDisplay(sources_));
    QTest::mouseClick(f.Command6, Qt::LeftButton);  // Search
    ASSERT_EQ(names(f).size(), 3);
    QTest::mouseClick(f.Command2, Qt::LeftButton);  // Select All
    const QString question = "To Be Deleted : 3 File/s In The Folder " + sources_;
    dialogs_.answerMsgBox(vbOK, question);
    if (during == During::DeleteAgain) dialogs_.answerMsgBox(vbOK, question);
    // Once the question is answered, the delete's first turn of the event loop takes the click.
    const qsizetype asked = dialogs_.prompts().size();
    bool clicked = false;
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, &f, [&] {
      if (clicked || dialogs_.prompts().size() == asked) return;
      clicked = true;
      QTest::mouseClick(during == During::Close ? f.Command4 : f.Command5, Qt::LeftButton);
    });
    hand.start();
    QTest::mouseClick(f.Command5, Qt::LeftButton);  // Delete
    hand.stop();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(dialogs_.allAnswersUsed());
    EXPECT_EQ(dialogs_.prompts().size(), asked + (during == During::Close ? 1 : 2));
    int left = 0;
    for (const QString& path : paths) left += QFileInfo::exists(path) ? 1 : 0;
    if (during == During::Close) {
      EXPECT_EQ(left, 3);
      EXPECT_FALSE(isLoaded<frmJingEdit>());
    } else {
      EXPECT_EQ(left, 0);
      EXPECT_TRUE(names(f).isEmpty());
      unload(f);
    }
    flushDeferredDeletes();
  }
}

// Select All and Delete over a folder holding files the user may not delete: every other file is
// deleted, the rest keep their rows, and one box names the first five with the system's reason
// once and counts the others.
TEST_F(JingleImportTest, DeleteDeletesWhatItCanAndNamesWhatItCannot) {
  for (int i = 1; i <= 7; ++i) makeMp3(source(QStringLiteral("Kept/Kept %1.mp3").arg(i)));
  for (int i = 1; i <= 3; ++i) makeMp3(source(QStringLiteral("Open/Open %1.mp3").arg(i)));
  ASSERT_TRUE(QFile::setPermissions(source("Kept"), QFile::ReadOwner | QFile::ExeOwner));
  frmJingEdit& f = openForm();
  f.show();
  f.setCurrentFolder(SourcePath::fromDisplay(sources_));
  QTest::mouseClick(f.Command6, Qt::LeftButton);  // Search
  ASSERT_EQ(names(f).size(), 10);
  QTest::mouseClick(f.Command2, Qt::LeftButton);  // Select All
  dialogs_.answerMsgBox(vbOK, "To Be Deleted : 10 File/s In 2 Folders Within " + sources_);
  dialogs_.answerMsgBox(vbOK, "7 File/s Could Not Be Deleted :");
  {
    test::WithoutFileOverride asUser;
    QTest::mouseClick(f.Command5, Qt::LeftButton);  // Delete
  }
  ASSERT_TRUE(dialogs_.allAnswersUsed());
  QString said = "7 File/s Could Not Be Deleted :";
  for (int i = 7; i >= 3; --i)
    said += "\r\nPermission denied: " + source(QStringLiteral("Kept/Kept %1.mp3").arg(i));
  EXPECT_EQ(dialogs_.prompts().last(), said + "\r\n... And 2 More");
  EXPECT_EQ(dialogs_.msgBoxes().last().buttons, vbExclamation + vbOKOnly);
  EXPECT_TRUE(files(source("Open")).isEmpty());
  EXPECT_EQ(files(source("Kept")).size(), 7);
  EXPECT_EQ(names(f).size(), 7);
  EXPECT_EQ(f.Label1->Caption(), "7");
  EXPECT_TRUE(f.Command5->isEnabled());
  ASSERT_TRUE(QFile::setPermissions(source("Kept"),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// A system media file's question waits while the window is activated anew after a track went
// into the library: the activation adds the file new in the searched folder and sorts the rows
// again, so the row the question is about has moved. The answer deletes the file it asked about,
// and no other.
TEST_F(JingleImportTest, AnActivationWhileDeleteAsksLeavesItToTheFileItAskedAbout) {
  const QString folder = source("windows");
  makeMp3(folder + "/Chord.mp3");
  makeMp3(folder + "/Plain.mp3");
  frmJingEdit& f = openForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.setCurrentFolder(SourcePath::fromDisplay(folder));
  QTest::mouseClick(f.Command6, Qt::LeftButton);  // Search
  ASSERT_EQ(names(f), (QStringList{"Chord.mp3", "Plain.mp3"}));
  QTest::mouseClick(f.Lstjing->viewport(), Qt::LeftButton, {},
                    f.Lstjing->visualItemRect(f.Lstjing->ListItems().Item(1)).center());
  ASSERT_EQ(f.Lstjing->selectedItems().size(), 1);

  Form* other = newForm<Form>();  // another window of the program
  test::WhileBoxWaits meanwhile([&](const QString& prompt) {
    if (!prompt.contains("System Media File")) return;
    makeMp3(folder + "/Alpha.mp3");
    gDmanRefreshTracks = true;  // as a move into the library leaves it
    FormActivation::instance().windowActivated(other);
    FormActivation::instance().windowActivated(&f);
    EXPECT_EQ(names(f), (QStringList{"Alpha.mp3", "Chord.mp3", "Plain.mp3"}));
  });
  dialogs_.answerMsgBox(vbOK, "To Be Deleted : 1 File/s In The Folder " + folder);
  dialogs_.answerMsgBox(vbYes, "Chord.mp3 Is A System Media File !");
  QTest::mouseClick(f.Command5, Qt::LeftButton);  // Delete
  EXPECT_FALSE(QFileInfo::exists(folder + "/Chord.mp3"));
  EXPECT_TRUE(QFileInfo::exists(folder + "/Alpha.mp3"));
  EXPECT_TRUE(QFileInfo::exists(folder + "/Plain.mp3"));
  EXPECT_EQ(names(f), (QStringList{"Alpha.mp3", "Plain.mp3"}));
}

// Names brought from other systems carry invisible format characters (direction overrides and
// isolates, zero-width characters, byte-order marks, soft hyphens). Searched, selected and
// imported with clicks, every jingle takes the name the file import would give the same file
// (emoji kept), none holds a format character, and a file whose cleaned name is another file's
// jingle is named in the report instead of being imported or counted as already there.
TEST_F(JingleImportTest, JingleNamesAreCleanedAsTheFileImportCleansThem) {
  const struct {
    const char* source;
    const char* jingle;  // "" when it is not imported
  } cases[] = {
      {"Fmt\u202eArtist - Title\u202ergb 01.mp3", "FmtArtist - Titlergb 01.mp3"},
      {"Zero\u200bWidth.mp3", "ZeroWidth.mp3"},
      {"\ufeffBom Horn.MP3", "Bom Horn.MP3"},
      {"Iso \u2066Late\u2069.wav", "Iso Late.wav"},
      {"Soft\u00adHyphen .mp3", "SoftHyphen.mp3"},
      {"Party \U0001F389 Horn.mp3", "Party \U0001F389 Horn.mp3"},
      {"Air, Horn #2.mp3", "Air_ Horn _2.mp3"},
      {"\u200b.mp3", "Untitled.mp3"},
      // Pairs that become one name: the first of the list is imported, the second refused.
      {"Siren.mp3", "Siren.mp3"},
      {"Si\u200bren.mp3", ""},
      {"Gong,.mp3", "Gong_.mp3"},
      {"Gong_.mp3", ""},
      // A jingle of the cleaned name is there already.
      {"Applause\u2060.mp3", ""},
  };
  makeMp3(jingle("Applause.mp3"));
  QStringList expectedFiles = {"Applause.mp3"};
  QStringList refused;
  for (const auto& c : cases) {
    const QString name = QString::fromUtf8(c.source);
    const QString path = source(name.startsWith("Si\u200b") ? "B/" + name : name);
    if (name.endsWith(".wav"))
      test::writeToneWav(path, 44100);
    else
      makeMp3(path);
    const QString jingleName = QString::fromUtf8(c.jingle);
    if (!jingleName.isEmpty()) {
      expectedFiles << jingleName;
      // The very name the file import gives the file's title.
      const QString ext = QFileInfo(name).suffix();
      EXPECT_EQ(importStagedName("Band", name, "", ext).titleField + "." + ext, jingleName)
          << jingleName.toStdString();
    }
  }
  expectedFiles.sort();
  clearLibraryTables();

  frmJingEdit& f = openForm();
  f.show();
  f.setCurrentFolder(SourcePath::fromDisplay(sources_));
  QTest::mouseClick(f.Command6, Qt::LeftButton);  // Search
  ASSERT_EQ(f.rows().size(), std::size(cases));
  QTest::mouseClick(f.Command2, Qt::LeftButton);  // Select All
  dialogs_.answerMsgBox(vbOK, "10 Files Were Imported Successfully !\r\n");
  QTest::mouseClick(f.Command3, Qt::LeftButton);  // IMPORT

  ASSERT_EQ(dialogs_.msgBoxes().size(), 1);
  QStringList report = dialogs_.prompts().last().split("\r\n");
  ASSERT_EQ(report.size(), 5) << report.join(" | ").toStdString();
  EXPECT_EQ(report[1], "3 File/s Would Take The Name Of Another Jingle And were Not Imported :");
  report = report.mid(2);
  report.sort();
  EXPECT_EQ(report, (QStringList{source(QString::fromUtf8("Applause\u2060.mp3 (as Applause.mp3)")),
                                 source(QString::fromUtf8("B/Si\u200bren.mp3 (as Siren.mp3)")),
                                 source("Gong_.mp3 (as Gong_.mp3)")}));
  QStringList onDisk = files(gPaths[2]);
  onDisk.sort();
  EXPECT_EQ(onDisk, expectedFiles);
  for (const QString& name : onDisk) EXPECT_FALSE(HoldsFormatCharacter(name)) << name.toStdString();
  // The jingle tables hold the names as the folder has them.
  ASSERT_EQ(gJingleName.size(), 11u);
  for (size_t i = 1; i < gJingleName.size(); ++i) {
    EXPECT_TRUE(QFileInfo::exists(gJinglePath[i])) << gJinglePath[i].toStdString();
    EXPECT_EQ(gJingleName[i], QFileInfo(gJinglePath[i]).completeBaseName());
    EXPECT_FALSE(HoldsFormatCharacter(gJingleName[i]));
  }
  // The two refused sources that met a jingle imported in the same run are still where they were.
  EXPECT_TRUE(QFileInfo::exists(source(QString::fromUtf8("B/Si\u200bren.mp3"))));
  EXPECT_TRUE(QFileInfo::exists(source("Gong_.mp3")));
}

TEST_F(JingleImportTest, DriveListCaptionsAndChoice) {
  frmJingEdit& f = form<frmJingEdit>();
  const QString usb = source("usb");
  QDir().mkpath(usb);
  f.setDriveSource([&] {
    return std::vector<DriveEntry>{{DriveKind::Fixed, "Fixed Drive ( / )", sources_},
                                   {DriveKind::Removable, "", usb},
                                   {DriveKind::Network, "", "/net/share"}};
  });
  f.Command1_Click();
  ASSERT_EQ(f.Combo1->ListCount(), 3);
  EXPECT_EQ(f.Combo1->List(0), "Fixed ( " + sources_ + " )");
  EXPECT_EQ(f.Combo1->List(1), "Removable ( " + usb + " )");
  EXPECT_EQ(f.Combo1->List(2), "Fixed ( /net/share )");
  EXPECT_EQ(f.currentFolder().display(), sources_);
  f.Combo1->setListIndex(1);  // a choice runs Combo1_Click
  EXPECT_EQ(f.currentFolder().display(), usb);
  EXPECT_EQ(f.Dir1->Path(), usb);
  // A drive that is not ready says so and keeps the folder.
  dialogs_.answerMsgBox(vbOK, "/net/share");
  f.Combo1->setListIndex(2);
  EXPECT_EQ(f.currentFolder().display(), usb);
}

}  // namespace
}  // namespace tarvo
