// A track deleted in the library manager, the library reloaded by the console, then another track
// renamed and deleted: the queue, its group scripts, a deck and the session list name the same
// tracks after the reload as before it, so that the later rename and delete reach their own
// track's rows only.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QTimer>

#include "AudioFixtures.h"
#include "DataManagerHome.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/ConsoleServices.h"
#include "console/ConsoleTrackHolders.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/frmCons.h"
#include "datamanager/frmdman.h"
#include "library/EditorFixture.h"
#include "library/FrmMap.h"
#include "library/frmfileed.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/forms/DoEvents.h"

namespace tarvo {
namespace {

class TrackIdsAcrossReloadTest : public test::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    backend_ = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend_);
    gAutoPlayOn = gGroupPlayOn = false;
    gFixTrackDurErrors = false;
    gUtilityFileCount = 0;
    gDmanRefreshTracks = gDmanRefreshReferences = false;
    gLibraryManagerLink = nullptr;
    registerToolForm<frmfileed>(QStringLiteral("frmfileed"));
    installConsoleServices({});
    gLibraryLoaderHooks.handBackToConsole = [] {
      if (isLoaded<frmCons>()) form<frmCons>().HandBack();
    };
    gTrackHolders = &holders_;
    for (const char* name : {"A1", "A2", "B3", "C4"}) {
      test::writeToneMp3(music(QString::fromLatin1(name) + ".mp3"), 22050);
      WriteLines(info(QString::fromLatin1(name)), defaultLines());
    }
  }
  void TearDown() override {
    gTrackHolders = nullptr;
    if (isLoaded<frmdman>()) unload(form<frmdman>());
    if (isLoaded<frmCons>()) {
      form<frmCons>().QuitFlag = true;
      unload(form<frmCons>());
    }
    flushDeferredDeletes();
    gLibraryLoaderHooks = {};
    EditorFixture::TearDown();
    AudioEngine::instance().setBackend(nullptr);
  }

  // The console's activation with the library changed: it runs the library loader, which hands
  // back when the load is done.
  static void consoleActivates() {
    frmCons& console = form<frmCons>();
    console.Show();
    DoEvents();
    if (gLibraryChanged && !isLoaded<FrmMap>()) console.Form_Activate();
    ASSERT_TRUE(waitUntil([] { return !gLibraryChanged && !isLoaded<FrmMap>(); }, 30000));
    console.Form_Activate();  // the activation after the hand-back
  }

  // Opens the library manager on its music view.
  static frmdman& openMusicView() {
    frmdman& manager = form<frmdman>();
    manager.Show();
    manager.Form_Activate();
    QTest::mouseClick(manager.Command3[0], Qt::LeftButton);
    return manager;
  }
  // Moves the music folder away and loads the library, which says so (`said` in its message);
  // gives where the folder lies now.
  QString loadWithMusicFolderAway(const QString& said) {
    const QString away = gPaths[3] + QStringLiteral(".away");
    EXPECT_TRUE(QDir().rename(gPaths[3], away));
    dialogs_.answerMsgBox(vbOK, said);
    gLibraryChanged = true;
    consoleActivates();
    EXPECT_EQ(trackCount(), 0);
    return away;
  }

  // Opens the library manager's music view and the file editor on the row of the file.
  static frmfileed& editFile(const QString& fileName) {
    frmdman& manager = openMusicView();
    ListItemCollection rows = manager.ListView1->ListItems();
    ListItem* row = nullptr;
    for (int i = 1; i <= rows.Count(); ++i)
      if (rows.Item(i)->Text().compare(fileName, Qt::CaseInsensitive) == 0) row = rows.Item(i);
    EXPECT_NE(row, nullptr) << fileName.toStdString();
    if (!row) return form<frmfileed>();
    manager.ListView1->scrollToItem(row);
    QTest::mouseClick(manager.ListView1->viewport(), Qt::LeftButton, {},
                      manager.ListView1->visualItemRect(row).center());
    QTest::mouseClick(manager.Command5, Qt::LeftButton);
    EXPECT_TRUE(isLoaded<frmfileed>());
    // The editor reads the file's information beside the event loop.
    EXPECT_TRUE(QTest::qWaitFor([] { return !form<frmfileed>().reading(); }, 20000));
    return form<frmfileed>();
  }
  // Closes the editor and the manager; the console comes back.
  static void closeManager() {
    if (isLoaded<frmfileed>()) QTest::mouseClick(form<frmfileed>().Cmdclose, Qt::LeftButton);
    flushDeferredDeletes();
    ASSERT_FALSE(isLoaded<frmfileed>());
    QTest::mouseClick(form<frmdman>().Command6, Qt::LeftButton);
    flushDeferredDeletes();
    ASSERT_FALSE(isLoaded<frmdman>());
  }

  static PlayQueue& queue() { return *form<frmCons>().Queue; }
  static QStringList rowTexts() {
    QStringList out;
    for (int i = 1; i <= queue().count(); ++i) out << queue().entry(i).text;
    return out;
  }
  static std::vector<int> rowIds() {
    std::vector<int> out;
    for (int i = 1; i <= queue().count(); ++i) out.push_back(queue().entry(i).trackId);
    return out;
  }
  // The group script of a track: its load into deck 1 and its start.
  static QString script(int n, int id) {
    return QStringLiteral("%1,00:0%1:00,%2,2,0,-1,1,-1,245#%3,00:0%1:10,%2,2,0,-1,3,-1,245")
        .arg(n)
        .arg(id)
        .arg(n + 1);
  }

  std::shared_ptr<VirtualBackend> backend_;
  ConsoleTrackHolders holders_;
};

TEST_F(TrackIdsAcrossReloadTest, RenameAndDeleteAfterAReloadReachTheirOwnTrack) {
  frmCons& console = form<frmCons>();
  consoleActivates();
  ASSERT_EQ(trackCount(), 4);
  const char* names[] = {"A1", "A2", "B3", "C4"};
  for (int id = 1; id <= 4; ++id) {
    ASSERT_EQ(gTrackName[size_t(id)], names[id - 1]);
    ASSERT_NE(queue().appendRow(QueueEntry::forTrack(id, names[id - 1], "Grp")), nullptr);
  }
  queue().setGroupFlag(true);
  queue().setGroupScripts({script(1, 1), script(3, 2), script(5, 3), script(7, 4)});
  // C4 in deck 2, which logs its load in the session list; C4 was previewed before.
  console.ListView2->setSelectedItem(queue().row(4));
  console.updload(3);
  ASSERT_EQ(console.Decks.trackId(3), 4);
  ListView& session = *form<Session>().ListView1;
  ASSERT_EQ(session.ListItems().Count(), 1);
  ASSERT_EQ(session.ListItems().Item(1)->SubItems(scTrackId), "4");
  console.PreviewHistory = {0, 4, 2};

  // A2 deleted in the library manager, which is then closed: the console reloads the library.
  console.Hide();
  frmfileed& a2 = editFile("A2.mp3");
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Delete ?"));
  QTest::mouseClick(a2.Command2, Qt::LeftButton);
  ASSERT_FALSE(QFile::exists(music("A2.mp3")));
  EXPECT_EQ(rowTexts(), QStringList({"A1", "B3", "C4"}));
  closeManager();
  consoleActivates();
  ASSERT_EQ(trackCount(), 3);
  ASSERT_EQ(gTrackName[3], "C4");

  // Everything that held an id names the same track as before.
  EXPECT_EQ(rowIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(queue().groupScripts(), QStringList({script(1, 1), script(5, 2), script(7, 3)}));
  EXPECT_EQ(console.Decks.trackId(3), 3);
  EXPECT_EQ(console.LblMref[1]->Caption(), "3");
  EXPECT_EQ(session.ListItems().Item(1)->SubItems(scTrackId), "3");
  EXPECT_EQ(console.PreviewHistory, (std::vector<long>{0, 3, 0}));

  // C4 renamed: its own row takes the new name; B3's row stays.
  console.Hide();
  frmfileed& c4 = editFile("C4.mp3");
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Rename ?"));
  c4.Text1->setText(QStringLiteral("C4 new"));
  QTest::mouseClick(c4.Command5, Qt::LeftButton);
  ASSERT_TRUE(QFile::exists(music("C4 new.mp3")));
  EXPECT_EQ(rowTexts(), QStringList({"A1", "B3", "C4 new"}));
  EXPECT_EQ(queue().entry(2).path, music("B3.mp3"));
  EXPECT_EQ(queue().entry(3).path, music("C4 new.mp3"));
  // The deck holding it and the session list's row of its load show the new name.
  EXPECT_EQ(console.Decks.title(3), "C4 New");
  EXPECT_EQ(console.Decks.deck(3).path, music("C4 new.mp3"));
  EXPECT_EQ(session.ListItems().Item(1)->Text(), "C4 new");

  // And deleted: its row and script go; B3 keeps both.
  dialogs_.answerMsgBox(vbYes, QStringLiteral("Continue With Delete ?"));
  QTest::mouseClick(c4.Command2, Qt::LeftButton);
  EXPECT_EQ(rowTexts(), QStringList({"A1", "B3"}));
  EXPECT_EQ(queue().groupScripts(), QStringList({script(1, 1), script(5, 2)}));
  // The deck plays on what it opened, and says the file is deleted.
  EXPECT_EQ(console.Decks.title(3), "C4 New (File Deleted)");
  closeManager();
}

// A load that cannot read the music folder says which folder, in plain words; the library
// manager's "Display  All" says it again while the folder is away and loads the library once it
// is back, with the console left behind the manager.
TEST_F(TrackIdsAcrossReloadTest, DisplayAllLoadsTheLibraryOnceTheMusicFolderIsBack) {
  consoleActivates();
  ASSERT_EQ(trackCount(), 4);
  const QString said = QStringLiteral("The Music Folder Cannot Be Read :\r\n") +
                       QDir::toNativeSeparators(gPaths[3]) +
                       QStringLiteral("\r\nThe Folder Is Not There");
  const QString away = loadWithMusicFolderAway(said);
  ASSERT_EQ(trackCount(), 0);

  frmCons& console = form<frmCons>();
  console.Hide();
  frmdman& manager = openMusicView();
  EXPECT_EQ(manager.ListView1->ListItems().Count(), 0);
  dialogs_.answerMsgBox(vbOK, said);
  QTest::mouseClick(manager.Command28, Qt::LeftButton);
  EXPECT_EQ(manager.ListView1->ListItems().Count(), 0);

  ASSERT_TRUE(QDir().rename(away, gPaths[3]));
  QTest::mouseClick(manager.Command28, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<FrmMap>());
  EXPECT_EQ(trackCount(), 4);
  EXPECT_EQ(manager.ListView1->ListItems().Count(), 4);
  EXPECT_TRUE(manager.isEnabled());
  EXPECT_FALSE(console.isVisible());
  // Loaded: a further "Display  All" only lists.
  QTest::mouseClick(manager.Command28, Qt::LeftButton);
  EXPECT_EQ(manager.ListView1->ListItems().Count(), 4);
  closeManager();
  EXPECT_TRUE(console.isVisible());
}

// While "Display  All" waits for the library load the manager takes no click and no close (a
// disabled window ignores both); once the load has ended it lists the tracks and closes as usual.
TEST_F(TrackIdsAcrossReloadTest, TheManagerTakesNoClickOrCloseWhileDisplayAllLoads) {
  consoleActivates();
  ASSERT_TRUE(QDir().rename(loadWithMusicFolderAway({}), gPaths[3]));

  frmCons& console = form<frmCons>();
  console.Hide();
  frmdman& manager = openMusicView();
  bool enabledDuringLoad = true, loaderShown = false;
  QTimer::singleShot(0, &manager, [&] {
    loaderShown = isLoaded<FrmMap>();
    enabledDuringLoad = manager.isEnabled();
    QTest::mouseClick(manager.Command28, Qt::LeftButton);  // again
    QTest::mouseClick(manager.Command6, Qt::LeftButton);   // Close
    manager.close();                                       // the window's close button
  });
  QTest::mouseClick(manager.Command28, Qt::LeftButton);
  flushDeferredDeletes();
  EXPECT_TRUE(loaderShown);
  EXPECT_FALSE(enabledDuringLoad);
  EXPECT_FALSE(isLoaded<FrmMap>());
  ASSERT_TRUE(isLoaded<frmdman>());
  EXPECT_TRUE(manager.isEnabled());
  EXPECT_EQ(trackCount(), 4);
  EXPECT_EQ(manager.ListView1->ListItems().Count(), 4);
  EXPECT_FALSE(console.isVisible());
  closeManager();
  EXPECT_TRUE(console.isVisible());
}

}  // namespace
}  // namespace tarvo
