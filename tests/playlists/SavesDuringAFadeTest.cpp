// Saves the DJ makes from the console while a P-Fade runs, on a disk that answers no flush until
// the test lets it go: the track data editor's Save And Close (opened by the queue's Edit) and
// the queue's Save as a playlist. The click returns without a flush on the event loop's thread,
// the fade runs on to its end, PRESS TO SPEAK pressed a second after the click ducks the decks,
// and what the program reads back is the new data; once the disk answers, the files are whole.
// The fade runs on the console's clock, which the mixing's waits move.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/ConsoleByHand.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "library/LibraryJournal.h"
#include "library/Playedit.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "platform/shell/ShellLink.h"
#include "playlists/PlaySave.h"
#include "playlists/SessionScripts.h"
#include "support/HeldDisk.h"
#include "support/ScriptedDialogs.h"
#include "support/ToolProbes.h"

namespace tarvo::test {
namespace {

const char* const kTracks[] = {"abba - waterloo", "queen - we will rock you",
                               "the who - substitute"};

class SavesDuringAFadeTest : public ConsoleByHandTest {
 protected:
  void SetUp() override {
    ConsoleByHandTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gFixTrackDurErrors = false;
    gCpuMHz = 2000;
    gDmanAccess = true;
    gConsoleIdle = true;
    savedPaths_ = gPaths;
    for (const char* folder : {"config", "docs", "playlists/Gigs", "music", "info", "journal"})
      QDir().mkpath(file(folder));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", file("docs").toUtf8());  // the daily log of a transition
    gPaths[1] = file("playlists");
    gPaths[3] = file("music");
    gPaths[4] = file("info");
    gLibraryJournalFolder = file("journal");
    makeLibrary();
    gPlaylistCategories = {QString(), "Gigs"};
    registerToolForm<Playedit>("Playedit");
    registerToolForm<PlaySave>(kPlaySaveForm);
    resetToolForms();
    PlaySave::playQueue = [this] { return cons ? cons->Queue.get() : nullptr; };
    wireTrackEditor();
    makeConsole();
    // Every flush waits until the test lets the disk go (a wait that nothing lets go of ends when
    // the held disk gives up, failing the test); one asked for on the event loop's thread is
    // counted and let through, and a wait of the event loop for the disk is counted and lets the
    // disk go, so that a test that meets either fails instead of hanging.
    SetSaveSyncHold([hold = disk_.hold(), onLoop = flushesOnTheEventLoop_] {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        ++*onLoop;
        return;
      }
      hold();
    });
    countWaitsOnTheEventLoop();
  }
  void TearDown() override {
    BackgroundWriter::setEventLoopWait({});
    letGo();
    WaitForQueuedSaves();
    BackgroundWriter::waitForAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    SetSaveSyncHold({});
    ToolFormManager::instance().unlock();
    unloadToolForms(registeredToolFormNames());
    resetToolForms();
    unregisterToolForms();
    flushDeferredDeletes();
    cons.reset();
    // What the forms wrote as they closed (their places) is on the disk before their folders go.
    BackgroundWriter::waitForAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    PlaySave::playQueue = nullptr;
    gTrackEditorConsole = {};
    gPlaylistCategories = {QString()};
    gPaths = savedPaths_;
    gLibraryJournalFolder.clear();
    clearLibraryTables();
    ConsoleByHandTest::TearDown();
  }

  // Three tracks with their music files and information files.
  void makeLibrary() {
    clearLibraryTables();
    gCategoryNames = {"", "~ALL CATEGORIES"};
    gArtistNames = {"", "~ALL ARTISTS"};
    gAlbumNames = {"", "~ALL ALBUMS"};
    int id = 0;
    for (const char* t : kTracks) {
      growTrackTable(++id);
      const QString name = QString::fromUtf8(t);
      gTrackName[id] = name;
      gTrackPath[id] = file("music/" + name + ".wav");
      writeToneWav(gTrackPath[id], 4410);
      gTrackDuration[id] = 200;
      gTrackCategories[id] = "~ALL CATEGORIES";
      gTrackArtists[id] = "~ALL ARTISTS";
      gTrackAlbums[id] = "~ALL ALBUMS";
      gTrackBpm[id] = "120";
      WriteLines(infoFile(id), {"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "1977-Oct", "120",
                                "3", "0,1,1", "3,3", "25,25", "1", "0", "?", "200", "a comment"});
    }
  }
  QString infoFile(int id) const { return gPaths[4] + "/" + gTrackName[size_t(id)] + ".tvf"; }

  // The track data editor follows this console's queue, as the program wires it.
  void wireTrackEditor() {
    TrackEditorConsole& c = gTrackEditorConsole;
    c.queueRowCount = [this] { return cons->Queue->count(); };
    c.selectedQueueRow = [this] {
      ListItem* row = cons->Queue->selectedRow();
      return row ? row->Index() : 0;
    };
    c.queueRow = [this](int index) -> std::optional<QueueRowInfo> {
      if (index < 1 || index > cons->Queue->count()) return std::nullopt;
      return QueueRowInfo{cons->Queue->entry(index).path, int(cons->Queue->entry(index).trackId)};
    };
    c.selectQueueRow = [this](int index) {
      cons->Queue->ListView2().setSelectedItem(cons->Queue->row(index));
    };
    c.consoleEnabled = [this] { return cons->isEnabled(); };
    c.focusConsole = [this] {
      cons->activateWindow();
      cons->setFocus();
    };
  }

  // A shown console whose waits move the audio clock and the console's clock.
  void makeConsole() {
    showConsole(&browserLink);
    cons->SldAfade->setValue(1000);  // the talk-over ducks to 1000
    cons->SldAfSpd->setValue(1);
    cons->SldFadeSp->setValue(20);
  }
  void queueTracks() {
    for (int id = 1; id <= 3; ++id)
      ASSERT_TRUE(cons->Queue->appendRow(QueueEntry::forTrack(id, gTrackName[size_t(id)], "")));
  }
  void selectRow(int row) {
    ListItem* item = cons->Queue->row(row);
    cons->ListView2->clearSelection();
    cons->ListView2->setSelectedItem(item);
    item->setSelected(true);
  }
  // The queue's Edit clicked, and what it looked at of the row's files (beside the event loop)
  // acted on.
  void clickEdit() {
    QTest::mouseClick(cons->CmdClEdit, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cons->Queue->editChecking(); }, 10000))
        << "what Edit looked at did not come back";
  }

  // Deck 2 on air alone, deck 1 loaded: F11's P-Fade brings deck 1 in.
  void onAir() {
    for (int deck : {2, 3}) {
      const QString path = file(QStringLiteral("tone%1.wav").arg(deck));
      if (!QFile::exists(path)) writeToneWav(path, 40 * 44100, 2, 44100, 220.0 * deck, 0.4);
      cons->deckPlayer(deck)->setFileName(path);
      cons->Decks.setStatus(deck, dsLoaded);
      cons->Decks.setTrackId(deck, 10 + deck);
      cons->Decks.setDuration(deck, 40.0);
    }
    frmCons::setClamped(cons->SldCrossPan, 200);
    cons->StartDeck(3);
  }
  // Runs the P-Fade to its end; `at` runs at each second of it, from the first on.
  void fade(const std::function<void(int second)>& at) {
    int64_t began = -1;
    int done = 0;
    clock->afterWait = [&](int ms) {
      waited(ms);
      if (!cons->Fade->running()) return;
      if (began < 0) began = backend->clock();
      const int second = int((backend->clock() - began) / 44100);
      while (done < second) at(++done);
    };
    QTest::mouseClick(cons->CmdPFade2, Qt::LeftButton);
    cons->PanTimer->tick();
    clock->afterWait = [this](int ms) { waited(ms); };
  }
  // F11's P-Fade run to its end: a second into it `save` is clicked (then `afterTheClick` runs),
  // a second later PRESS TO SPEAK is pressed and held.
  void saveDuringTheFade(CommandButton* save, const std::function<void()>& afterTheClick) {
    onAir();
    fade([&](int second) {
      if (second == 1) {
        QTest::mouseClick(save, Qt::LeftButton);
        afterTheClick();
      }
      if (second == 2) QTest::mousePress(talk, Qt::LeftButton);
    });
  }
  // No flush was made on the event loop's thread nor waited for there, and the fade ran to its
  // end with the talk-over held: deck 1 at full under the duck, deck 2 out.
  void expectTheFadeEndedUnderTheDuck() {
    EXPECT_EQ(flushesOnTheEventLoop(), 0);
    EXPECT_EQ(waitsOnTheEventLoop, 0);
    ASSERT_FALSE(cons->Fade->running());
    ASSERT_TRUE(duckSettles(*cons, clocks));
    EXPECT_TRUE(cons->Duck.held());
    EXPECT_EQ(cons->Decks.volume(2), 0);
    EXPECT_EQ(cons->Decks.volume(3), 2000);
    EXPECT_EQ(audible(2), 1000);
  }
  // What the deck's player plays at, in the volume controls' units (0 full .. 2000 quietest).
  int audible(int deck) const { return int(-cons->deckPlayer(deck)->Volume() / 2); }

  void letGo() { disk_.letGo(); }
  void holdAgain() { disk_.holdAgain(); }
  // A wait of the event loop's thread for the disk is counted; it lets the disk go, so that a
  // test that meets one fails instead of hanging.
  void countWaitsOnTheEventLoop() {
    BackgroundWriter::setEventLoopWait([this](const std::function<bool()>& done) {
      ++waitsOnTheEventLoop;
      letGo();
      while (!done()) QThread::msleep(1);
    });
  }
  int waitsOnTheEventLoop = 0;

  // The playlist manager opened by the console's Save (mode 2) or Load (mode 1).
  PlaySave* openManager(CommandButton* launcher) {
    QTest::mouseClick(launcher, Qt::LeftButton);
    return qobject_cast<PlaySave*>(loadedToolForm(kPlaySaveForm));
  }
  static void clickRow(ListBox* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }
  static int rowOf(ListBox* list, const QString& text) {
    for (int row = 0; row < list->ListCount(); ++row)
      if (list->List(row) == text) return row;
    return -1;
  }
  // The queue saved as a playlist of Gigs by the manager's Save, which stays open.
  PlaySave* saveTheQueueAs(const QString& name) {
    PlaySave* manager = openManager(cons->Command13);
    if (!manager) return nullptr;
    clickRow(manager->List1, rowOf(manager->List1, "Gigs"));
    manager->Text1->lineEdit()->selectAll();
    QTest::keyClicks(manager->Text1->lineEdit(), name);
    QTest::mouseClick(manager->Cmdsave, Qt::LeftButton);
    return manager;
  }
  QStringList entriesOnDisk(const QString& folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  QStringList entryNames(std::initializer_list<int> ids) const {
    QStringList names;
    int n = 0;
    for (int id : ids) names << QString::number(++n) + "~" + gTrackName[size_t(id)] + ".lnk";
    return names;
  }
  // Waits until the saves handed to the writer are made, then runs their reports.
  static void written() {
    WaitForQueuedSaves();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }
  static QByteArray onDisk(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  int flushesOnTheEventLoop() const { return *flushesOnTheEventLoop_; }

  ScriptedDialogs dialogs;  // nothing may ask anything
  LibraryBrowserLink browserLink;

 private:
  test::HeldDisk disk_;
  std::shared_ptr<std::atomic<int>> flushesOnTheEventLoop_ = std::make_shared<std::atomic<int>>(0);
  decltype(gPaths) savedPaths_;
};

// The queue's Edit on a track, its tempo typed over, then F11's P-Fade and, a second into it,
// Save And Close: the editor closes at once, the fade runs to its end, PRESS TO SPEAK pressed a
// second later takes the decks down, and the track table, a new Edit of the track and a read of
// its file give the new tempo while the disk still holds the old file. Once the disk answers the
// file holds every line the editor saved.
TEST_F(SavesDuringAFadeTest, TheSongDataSaveLeavesTheFadeAndTheTalkOverGoing) {
  queueTracks();
  selectRow(2);
  clickEdit();
  auto* editor = qobject_cast<Playedit*>(loadedToolForm("Playedit"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isVisible());
  // The editor loads the row at its activation, reading its file beside the event loop.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !editor->loadRequested() && !editor->reading() &&
               editor->trackName() == gTrackName[2];
      },
      5000));
  QLineEdit* tempo = editor->Combo3->lineEdit();
  tempo->selectAll();
  QTest::keyClicks(tempo, "96");
  const QByteArray before = onDisk(infoFile(2));

  bool closedAtOnce = false;
  saveDuringTheFade(editor->Command1, [&] { closedAtOnce = !editor->isVisible(); });
  expectTheFadeEndedUnderTheDuck();
  EXPECT_TRUE(closedAtOnce);

  EXPECT_EQ(onDisk(infoFile(2)), before);  // the disk has not answered
  EXPECT_EQ(gTrackBpm[2], "96");
  EXPECT_EQ(TrackInfoFile::read(infoFile(2)).file.bpm, "96");
  ASSERT_TRUE(QTest::qWaitForWindowActive(cons.get()));  // the editor handed back
  clickEdit();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !editor->loadRequested() && !editor->reading(); }, 5000));
  EXPECT_EQ(editor->Combo3->Text(), "96");
  QTest::mouseClick(editor->Command2, Qt::LeftButton);
  QTest::mouseRelease(talk, Qt::LeftButton);

  letGo();
  written();
  const QStringList lines = ReadLines(infoFile(2));
  EXPECT_EQ(lines, QStringList({"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "1977-Oct", "96",
                                "3", "0,1,1", "3,3", "25,25", "1", "0", "?", "200", "a comment"}));
  EXPECT_EQ(DecodeLines(onDisk(infoFile(2))), lines);
  EXPECT_TRUE(dialogs.notices().isEmpty());
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// The queue's Save, the category and a name chosen in the playlist manager, then F11's P-Fade
// and, a second into it, Save: the manager lists the playlist and the queue takes its name at
// once, the fade runs to its end and PRESS TO SPEAK pressed a second later takes the decks down,
// while the disk has not taken the playlist's first write. Once it answers, the playlist is whole
// under its name, its journal gone and nothing left beside it.
TEST_F(SavesDuringAFadeTest, TheQueuesPlaylistSaveLeavesTheFadeAndTheTalkOverGoing) {
  queueTracks();
  QTest::mouseClick(cons->Command13, Qt::LeftButton);
  auto* manager = qobject_cast<PlaySave*>(loadedToolForm(kPlaySaveForm));
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->mode(), 2);
  ASSERT_EQ(manager->List1->List(0), "Gigs");
  QTest::mouseClick(manager->List1->viewport(), Qt::LeftButton, {},
                    manager->List1->visualItemRect(manager->List1->item(0)).center());
  manager->Text1->lineEdit()->selectAll();
  QTest::keyClicks(manager->Text1->lineEdit(), "Wedding Set");
  const QString folder = gPaths[1] + "/Gigs/Wedding Set";

  bool listedAtOnce = false;
  saveDuringTheFade(manager->Cmdsave, [&] {
    listedAtOnce = manager->List2->ListCount() == 1 && manager->List2->List(0) == "Wedding Set" &&
                   cons->Queue->listName() == "Wedding Set";
  });
  expectTheFadeEndedUnderTheDuck();
  EXPECT_TRUE(listedAtOnce);
  EXPECT_FALSE(QDir(folder).exists());  // the disk has not answered
  QTest::mouseRelease(talk, Qt::LeftButton);

  letGo();
  written();
  EXPECT_EQ(QDir(gPaths[1] + "/Gigs").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Wedding Set"});
  const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  ASSERT_EQ(entries, QStringList({"1~" + gTrackName[1] + ".lnk", "2~" + gTrackName[2] + ".lnk",
                                  "3~" + gTrackName[3] + ".lnk"}));
  for (int id = 1; id <= 3; ++id) {
    const auto link = ReadShellLink(folder + "/" + entries[id - 1]);
    ASSERT_TRUE(link) << id;
    EXPECT_EQ(link->targetPath, gTrackPath[size_t(id)]);
  }
  EXPECT_TRUE(QDir(gLibraryJournalFolder).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(manager->File1->ListCount(), 3);  // the entry list shows what was written
  EXPECT_TRUE(dialogs.notices().isEmpty());
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// The queue's playlist saved while the disk answers nothing, then, in a P-Fade, the manager's
// Load: a click on the playlist lists its three entries, Load puts them into the queue at once
// from what the save writes, and PRESS TO SPEAK pressed a second later and held across the fade's
// end ducks the decks. Nothing waited for the disk on the event loop's thread, and the disk had
// not answered; once it does, the playlist is whole.
TEST_F(SavesDuringAFadeTest, APlaylistStillBeingSavedIsListedAndLoadedWithoutWaiting) {
  queueTracks();
  PlaySave* saver = saveTheQueueAs("Wedding Set");
  ASSERT_NE(saver, nullptr);
  QTest::mouseClick(saver->Command1, Qt::LeftButton);
  flushDeferredDeletes();
  const QString folder = gPaths[1] + "/Gigs/Wedding Set";
  PlaySave* manager = openManager(cons->Command14);
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->mode(), 1);
  dialogs.answerMsgBox(vbYes, "Clear The Play Queue First");

  int listed = -1;
  bool loadedAtOnce = false;
  onAir();
  fade([&](int second) {
    if (second == 1) {
      clickRow(manager->List1, rowOf(manager->List1, "Gigs"));
      clickRow(manager->List2, rowOf(manager->List2, "Wedding Set"));
      listed = manager->File1->ListCount();
      QTest::mouseClick(manager->CmdLoad, Qt::LeftButton);
      loadedAtOnce = !isLoaded<PlaySave>() && cons->Queue->count() == 3;
    }
    if (second == 2) QTest::mousePress(talk, Qt::LeftButton);
  });
  expectTheFadeEndedUnderTheDuck();
  EXPECT_EQ(waitsOnTheEventLoop, 0);
  EXPECT_EQ(listed, 3);
  EXPECT_TRUE(loadedAtOnce);
  EXPECT_FALSE(QDir(folder).exists());  // the disk has not answered
  ASSERT_EQ(cons->Queue->count(), 3);
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(cons->Queue->entry(row).trackId, row);
    EXPECT_EQ(cons->Queue->entry(row).path, gTrackPath[size_t(row)]);
  }
  EXPECT_EQ(cons->Queue->listName(), "Wedding Set");
  QTest::mouseRelease(talk, Qt::LeftButton);

  letGo();
  written();
  EXPECT_EQ(entriesOnDisk(folder), entryNames({1, 2, 3}));
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.notices().join(u'|').toStdString();
}

// A second Save of a playlist whose first save is still queued, appending or replacing: it waits
// for nothing, the manager lists the entries as the two saves leave them, and once the disk
// answers the playlist holds them, the appended ones numbered after the first save's.
TEST_F(SavesDuringAFadeTest, ASecondSaveOfAPlaylistStillQueuedIsMadeBehindItWithoutWaiting) {
  const struct {
    const char* how;
    int answer;
    std::initializer_list<int> entries;
  } cases[] = {{"Appended", vbNo, {1, 2, 3, 1, 2, 3}}, {"Replaced", vbYes, {1, 2, 3}}};
  queueTracks();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    holdAgain();
    waitsOnTheEventLoop = 0;
    const QString folder = gPaths[1] + "/Gigs/" + c.how;
    PlaySave* manager = saveTheQueueAs(c.how);
    ASSERT_NE(manager, nullptr);
    dialogs.answerMsgBox(c.answer, "Already Exists In Category Gigs");
    manager->Text1->setText(QString::fromUtf8(c.how));
    QTest::mouseClick(manager->Cmdsave, Qt::LeftButton);
    EXPECT_EQ(waitsOnTheEventLoop, 0);
    EXPECT_EQ(flushesOnTheEventLoop(), 0);
    EXPECT_FALSE(QDir(folder).exists());  // the disk has not answered
    EXPECT_EQ(manager->File1->ListCount(), int(c.entries.size()));
    letGo();
    written();
    EXPECT_EQ(entriesOnDisk(folder), entryNames(c.entries));
    QTest::mouseClick(manager->Command1, Qt::LeftButton);
    flushDeferredDeletes();
  }
  EXPECT_TRUE(dialogs.notices().isEmpty());
}

// The manager's upkeep of a playlist whose save is still queued: a rename or delete of it or of
// its category, and the delete of one of its entries. Each waits for nothing, the lists show the
// playlist as the DJ left it, and once the disk answers the save is made first and the change
// after it: nothing comes back under the old name.
TEST_F(SavesDuringAFadeTest, UpkeepOfAPlaylistStillQueuedTakesItsTurnBehindTheSave) {
  const struct {
    const char* change;
    std::function<void(PlaySave&)> make;
    QString playlist;  // where the playlist is once the change is made ("" when it is gone)
    std::initializer_list<int> entries;
    QStringList categories;  // the playlist store's folders then
  } cases[] = {
      {"playlist renamed",
       [this](PlaySave& m) {
         clickRow(m.List2, rowOf(m.List2, "Wedding Set"));
         dialogs.answerInput(QStringLiteral("Late Set"));
         QTest::mouseClick(m.CmdRenPlist, Qt::LeftButton);
       },
       "Gigs/Late Set",
       {1, 2, 3},
       {"Gigs"}},
      {"playlist deleted",
       [this](PlaySave& m) {
         clickRow(m.List2, rowOf(m.List2, "Wedding Set"));
         dialogs.answerMsgBox(vbOK, "Delete Playlist Wedding Set");
         QTest::mouseClick(m.CmdDelPlist, Qt::LeftButton);
       },
       "",
       {},
       {"Gigs"}},
      {"category renamed",
       [this](PlaySave& m) {
         dialogs.answerInput(QStringLiteral("Parties"));
         QTest::mouseClick(m.CmdRenCat, Qt::LeftButton);
       },
       "Parties/Wedding Set",
       {1, 2, 3},
       {"Parties"}},
      {"category deleted",
       [this](PlaySave& m) {
         dialogs.answerMsgBox(vbYes, "Contains 1 Playlists");
         QTest::mouseClick(m.CmdDelGroup, Qt::LeftButton);
       },
       "",
       {},
       {}},
      {"entry deleted",
       [this](PlaySave& m) {
         clickRow(m.List2, rowOf(m.List2, "Wedding Set"));
         clickRow(m.File1, 1);
         dialogs.answerMsgBox(vbOK, "Delete Entry 2~");
         QTest::mouseClick(m.Command4, Qt::LeftButton);
       },
       "Gigs/Wedding Set",
       {1, 3},
       {"Gigs"}},
  };
  queueTracks();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    holdAgain();
    waitsOnTheEventLoop = 0;
    QDir(gPaths[1]).removeRecursively();
    QDir().mkpath(gPaths[1] + "/Gigs");
    gPlaylistCategories = {QString(), "Gigs"};
    PlaySave* manager = saveTheQueueAs("Wedding Set");
    ASSERT_NE(manager, nullptr);
    clickRow(manager->List1, rowOf(manager->List1, "Gigs"));
    c.make(*manager);
    EXPECT_EQ(waitsOnTheEventLoop, 0);
    EXPECT_EQ(flushesOnTheEventLoop(), 0);
    EXPECT_FALSE(QDir(gPaths[1] + "/Gigs/Wedding Set").exists());  // the disk has not answered
    const QString category = c.playlist.section(u'/', 0, 0);
    const QString name = c.playlist.section(u'/', 1);
    if (!c.playlist.isEmpty()) {
      const int row = rowOf(manager->List1, category);
      ASSERT_GE(row, 0);
      clickRow(manager->List1, row);
      ASSERT_EQ(manager->List2->ListCount(), 1);
      ASSERT_EQ(manager->List2->List(0), name);
      clickRow(manager->List2, 0);
      EXPECT_EQ(manager->File1->ListCount(), int(c.entries.size()));
    } else if (const int row = rowOf(manager->List1, "Gigs"); row >= 0) {
      clickRow(manager->List1, row);
      EXPECT_EQ(manager->List2->ListCount(), 0);
    }
    letGo();
    written();
    EXPECT_EQ(QDir(gPaths[1]).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              c.categories);
    if (!category.isEmpty()) {
      EXPECT_EQ(QDir(gPaths[1] + "/" + category)
                    .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{name});
    }
    if (!c.playlist.isEmpty()) {
      EXPECT_EQ(entriesOnDisk(gPaths[1] + "/" + c.playlist), entryNames(c.entries));
    }
    QTest::mouseClick(manager->Command1, Qt::LeftButton);
    flushDeferredDeletes();
  }
  EXPECT_TRUE(dialogs.notices().isEmpty());
}

// A standard session save, its transitions for the tracks' information files still queued, then
// the queue's Edit of a track it fades in: the editor shows the session's transition, and its
// Save And Close keeps it, so once the disk answers the file holds both the transition and the
// tempo the DJ typed.
TEST_F(SavesDuringAFadeTest, ATrackEditedWhileASessionSaveIsQueuedKeepsItsTransition) {
  queueTracks();
  SessionSelection rows;
  for (int id = 1; id <= 3; ++id) {
    SessionRowValues row;
    row.columns = QStringList(11, QString());
    row.columns[0] = gTrackName[size_t(id)];
    row.columns[scTrackId] = QString::number(id);
    row.columns[scArguments] = id == 2 ? QStringLiteral("3,12,4") : QString();
    row.listIndex = id;
    rows.push_back(row);
  }
  // The manager as the Session List's Save opens it: a fresh load in the session's mode.
  if (isLoaded<PlaySave>()) unload(form<PlaySave>());
  flushDeferredDeletes();
  gPlaylistManagerMode = 4;
  PlaySave& manager = form<PlaySave>();
  ASSERT_EQ(manager.mode(), 4);
  manager.setSessionRows(rows);
  manager.Show();
  clickRow(manager.List1, rowOf(manager.List1, "Gigs"));
  manager.Text1->setText(QStringLiteral("Session"));
  QTest::mouseClick(manager.Cmdsave, Qt::LeftButton);
  unload(manager);
  flushDeferredDeletes();
  const QByteArray before = onDisk(infoFile(2));

  selectRow(2);
  clickEdit();
  auto* editor = qobject_cast<Playedit*>(loadedToolForm("Playedit"));
  ASSERT_NE(editor, nullptr);
  // The editor loads the row at its activation, reading its file beside the event loop.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !editor->loadRequested() && !editor->reading() &&
               editor->trackName() == gTrackName[2];
      },
      5000));
  EXPECT_EQ(editor->Label8->Caption(), "1,1,3");
  QLineEdit* tempo = editor->Combo3->lineEdit();
  tempo->selectAll();
  QTest::keyClicks(tempo, "96");
  QTest::mouseClick(editor->Command1, Qt::LeftButton);
  EXPECT_EQ(waitsOnTheEventLoop, 0);
  EXPECT_EQ(flushesOnTheEventLoop(), 0);
  EXPECT_EQ(onDisk(infoFile(2)), before);  // the disk has not answered

  letGo();
  written();
  EXPECT_EQ(DecodeLines(onDisk(infoFile(2))),
            QStringList({"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "1977-Oct", "96", "3",
                         "1,1,3", "3,4", "25,12", "1", "0", "?", "200", "a comment"}));
  EXPECT_EQ(entriesOnDisk(gPaths[1] + "/Gigs/Session"), entryNames({1, 2, 3}));
  EXPECT_TRUE(dialogs.notices().isEmpty());
}

}  // namespace
}  // namespace tarvo::test
