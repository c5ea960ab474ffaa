// The merge window: finding the earlier program's folders, listing its tracks with their data and
// categories, stopping, walking folders, and the placeholders of the other source.

#include <gtest/gtest.h>

#include <QTimer>

#include "app/ToolForms.h"
#include "library/ImportSpecial.h"
#include "library/LibraryFixture.h"
#include "platform/settings/Settings.h"
#include "support/SettingsWritten.h"

namespace tarvo::test {
namespace {

// These cases drive the merge window against a small copy of the earlier program's folders built
// under the fixture's own root. The saved setting leads the window to the program folder, the path
// file there names the data and details folders, and a start lists the tracks found. Which source
// the window serves comes from gMergeSource, and gStopRequested ends a listing or a walk early.
// Both are globals, so they are set before a window opens. Message box answers are queued before
// the call that raises the box.
class ImportStandIn : public Form {};

class MergeWindowTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // A settings store of this test's own: tests run side by side.
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (root_ + QStringLiteral("/config")).toLocal8Bit());
    gStopRequested = false;
    gMergeSource = QStringLiteral("Zel");
    program_ = root_ + QStringLiteral("/Zel Program");
    data_ = root_ + QStringLiteral("/ZelData");
    details_ = root_ + QStringLiteral("/ZelDetails");
    for (const QString& dir :
         {program_, data_ + "/~Artists_&_Groups", data_ + "/~CATEGORIES", details_})
      ASSERT_TRUE(QDir().mkpath(dir));
  }
  void TearDown() override {
    // What the case's windows handed to the settings' writer reaches its folder before it goes.
    settingsWritten();
    // The source is a global that outlives the window, so it is emptied for whatever runs next in
    // this process.
    gMergeSource.clear();
    qputenv("XDG_CONFIG_HOME", savedConfig_);
    LibraryFixture::TearDown();
  }
  // The earlier program's path file: four paths written with "\" as that program wrote them.
  void writePaths(const QStringList& paths) {
    QStringList windows;
    // Each path is taken by value because replace() edits in place: C:/Zel/One is written as
    // C:\Zel\One, and the window gives it back with "/".
    for (QString p : paths) windows << p.replace(u'/', u'\\');
    WriteLines(program_ + "/ZEL70_paths.txt", windows);
    // The setting names the program file, not its folder; the window's label shows the folder with
    // a "/" at its end.
    SaveSetting(kZelSettingsSection, kZelSettingsKey, program_ + "/Zel.exe");
  }
  // A failed ASSERT in here leaves only this helper, not the case that called it.
  void track(const QString& artist, const QString& file) {
    ASSERT_TRUE(QDir().mkpath(data_ + "/~Artists_&_Groups/" + artist));
    writeBytes(data_ + "/~Artists_&_Groups/" + artist + "/" + file, "x");
  }
  // The click returns once the listing has ended or was stopped, so callers can check the rows
  // straight away.
  static void start(ImportSpecial& window) {
    window.Option4->setValue(true);
    window.Command1_Click();
  }

  QString program_, data_, details_;
  QByteArray savedConfig_;
};

TEST_F(MergeWindowTest, ListsEveryTrackWithItsDataAndCategories) {
  // Paths are looked up without regard to case.
  writePaths({"C:/Zel/One", "C:/Zel/Two", data_.toUpper().replace("ZELDATA", "zeldata"), details_});
  track("Abba", "readme.doc");
  track("Abba", "title.mp3");
  WriteLines(details_ + "/Abba~title.txt", {"5", "1999", "12", "c1", "c2", "a,b,c,d,e"});
  ASSERT_TRUE(QDir().mkpath(data_ + "/~CATEGORIES/Rock"));
  ASSERT_TRUE(QDir().mkpath(data_ + "/~CATEGORIES/Jazz"));
  // A track is in a category when that folder holds a link of its base name, letter case aside:
  // TITLE.LNK puts title.mp3 in Rock, and other.lnk keeps Jazz out of the list.
  writeBytes(data_ + "/~CATEGORIES/Rock/TITLE.LNK", "");
  writeBytes(data_ + "/~CATEGORIES/Jazz/other.lnk", "");

  ImportSpecial& window = form<ImportSpecial>();
  EXPECT_EQ(window.Caption(), "Convert/Merge An Sonvara ZEL70 Data Base");
  EXPECT_EQ(window.Label1->Caption(), "Program Path= " + program_ + "/");
  // The paths count from 1, so the third is the data folder and the fourth the details folder.
  EXPECT_EQ(window.ZelPaths()[1], "C:/Zel/One");
  start(window);
  ASSERT_EQ(window.ListView1->ListItems().Count(), 1);
  const ListItem* row = window.ListView1->ListItems().Item(1);
  EXPECT_EQ(row->Text(), "title.mp3");
  EXPECT_EQ(row->SubItems(1), "Abba");
  EXPECT_EQ(row->SubItems(2), "5");
  EXPECT_EQ(row->SubItems(3), "1999");
  EXPECT_EQ(row->SubItems(4), "12");
  EXPECT_EQ(row->SubItems(5), "a,b,c,d,e");
  EXPECT_EQ(window.Text1->Text(), "c1\nc2\n");
  ASSERT_EQ(window.List1->ListCount(), 1);
  EXPECT_EQ(window.List1->List(0), "Rock");
  EXPECT_EQ(window.Label3->Caption(), "Processing One");
  EXPECT_EQ(window.Command1->Caption(), "Start");
}

TEST_F(MergeWindowTest, MissingOrShortFilesListWhatIsThere) {
  ImportSpecial* window = nullptr;
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Could Not Find Sonvara Zel70-Pro On Your System"));
  window = &form<ImportSpecial>();
  unload(*window);

  SaveSetting(kZelSettingsSection, kZelSettingsKey, program_);
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Could Not Read Path data !"));
  window = &form<ImportSpecial>();
  start(*window);
  EXPECT_EQ(window->ListView1->ListItems().Count(), 0);
  unload(*window);

  // Two lines only, then a data file too short to use: the track is listed without data.
  writePaths({"C:/Zel/One", "C:/Zel/Two"});
  // This replaces the file writePaths made, whose setting is still needed. The third line gives
  // the data folder, and with no fourth line ZelPaths()[4] stays empty.
  WriteLines(program_ + "/ZEL70_paths.txt",
             {"C:\\One", "C:\\Two", QString(data_).replace(u'/', u'\\')});
  track("Abba", "song.wav");
  window = &form<ImportSpecial>();
  EXPECT_TRUE(window->ZelPaths()[4].isEmpty());
  start(*window);
  ASSERT_EQ(window->ListView1->ListItems().Count(), 1);
  EXPECT_TRUE(window->ListView1->ListItems().Item(1)->SubItems(2).isEmpty());
  EXPECT_EQ(window->Command1->Caption(), "Start");
}

TEST_F(MergeWindowTest, StartWithoutAnOptionOnlyAsksForOne) {
  writePaths({"a", "b", data_, details_});
  track("Abba", "song.mp3");
  ImportSpecial& window = form<ImportSpecial>();
  dialogs_.answerMsgBox(vbOK, QStringLiteral("Please Select an Option !"));
  window.Command1_Click();
  EXPECT_EQ(window.ListView1->ListItems().Count(), 0);
}

TEST_F(MergeWindowTest, StopEndsTheListingAtTheNextFile) {
  writePaths({"a", "b", data_, details_});
  for (int k = 0; k < 20; ++k)
    track("Abba", QStringLiteral("song%1.mp3").arg(k, 2, 10, QChar('0')));
  ImportSpecial& window = form<ImportSpecial>();
  // The timer can fire only when the listing lets events run. By then the button reads "Stop", so
  // the same click handler stops instead of starting.
  QTimer::singleShot(0, &window, [&] {
    EXPECT_EQ(window.Command1->Caption(), "Stop");
    window.Command1_Click();
  });
  start(window);
  EXPECT_LT(window.ListView1->ListItems().Count(), 20);
  EXPECT_EQ(window.Command1->Caption(), "Start");
  EXPECT_FALSE(gStopRequested);
}

TEST_F(MergeWindowTest, WalkSubFoldersStaysOutOfLinks) {
  ASSERT_TRUE(QDir().mkpath(root_ + "/walk/a/b"));
  ASSERT_TRUE(QDir().mkpath(root_ + "/elsewhere/deep"));
  ASSERT_TRUE(QFile::link(root_ + "/elsewhere", root_ + "/walk/z"));
  // No program path is saved in this case, so opening the window for "Zel" would raise the message
  // that it was not found.
  gMergeSource.clear();
  ImportSpecial& window = form<ImportSpecial>();
  QString path = root_ + "/walk";
  window.WalkSubFolders(path);
  // The walk writes the last folder it reached into its argument; entering the link z would have
  // led to z/deep.
  EXPECT_EQ(path, root_ + "/walk/a/b");
  // With a stop already requested the walk returns with the path unchanged.
  gStopRequested = true;
  path = root_ + "/walk";
  window.WalkSubFolders(path);
  EXPECT_EQ(path, root_ + "/walk");
}

TEST_F(MergeWindowTest, TheOtherSourceHasPlaceholdersAndTheUnloadEnablesTheImportForm) {
  registerToolForm<ImportStandIn>(QStringLiteral("frmCDview"));
  Form* import = toolForm(QStringLiteral("frmCDview"));
  import->setEnabled(false);
  gMergeSource = QStringLiteral("Tarvo");
  dialogs_.answerMsgBox(vbOK, QStringLiteral("TarvoPaths"));
  ImportSpecial& window = form<ImportSpecial>();
  EXPECT_EQ(window.Caption(), "Merge A Tarvo 2007 Data Base");
  dialogs_.answerMsgBox(vbOK, QStringLiteral("TarvoBugger"));
  start(window);
  unload(window);
  EXPECT_TRUE(import->isEnabled());
}

}  // namespace
}  // namespace tarvo::test
