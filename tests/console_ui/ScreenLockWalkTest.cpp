// The screen lock as someone at the booth meets it: with the console locked over a playing deck,
// every registered form, every launcher, menu item and key of the console is tried, and the queue,
// the decks, the settings and the files on disk stay as they were, with no window of the program
// but the console shown or taking input. Also the queue's edit command opening the track data
// editor through the tool-form manager.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <memory>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "app/FrmMemStat.h"
#include "app/FrmTimer.h"
#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/RequestSource.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "console_ui/Dialog.h"
#include "library/EditorFields.h"
#include "library/Playedit.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Image.h"
#include "platform/fso/TextFile.h"
#include "support/HeldDisk.h"
#include "support/ScriptedDialogs.h"
#include "support/ToolProbes.h"
#include "support/WithoutFileOverride.h"

namespace tarvo::test {
namespace {

// The request form and the forms of later parts of the program, as stand-ins.
using LockRequestForm = Probe<41>;
using ConfigForm = Probe<42>;
using PlaylistForm = Probe<43>;
using SessionForm = Probe<44>;
using CdPlayerForm = Probe<45>;
using RipperForm = Probe<46>;
using GroupEditorForm = Probe<47>;
using LockArtistForm = Probe<48>;
using AboutForm = Probe<49>;

const char* const kLockTracks[] = {"queen - we will rock you", "abba - waterloo",
                               "the who - my generation"};

class ScreenLockWalkTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    gAutoPlayOn = gGroupPlayOn = false;
    gFixTrackDurErrors = false;
    gDmanAccess = true;
    gConsoleIdle = true;
    gScreenWidth = gScreenHeight = QString();
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
    for (const char* folder : {"info", "music"}) QDir().mkpath(file(folder));
    gPaths[4] = file("info");
    makeLibrary();
    registerToolForm<Dialog>("Dialog");
    registerToolForm<Playedit>("Playedit");
    registerToolForm<FrmMemStat>("FrmMemStat");
    registerToolForm<FrmTimer>("FrmTimer");
    registerToolForm<LockRequestForm>("FrmRequest");
    registerToolForm<ConfigForm>("TarvoConfig");
    registerToolForm<PlaylistForm>("PlaySave");
    registerToolForm<SessionForm>("Session");
    registerToolForm<CdPlayerForm>("frmCdPlayer");
    registerToolForm<RipperForm>("frmVBCDRip");
    registerToolForm<GroupEditorForm>("Spedit");
    registerToolForm<LockArtistForm>("ArtProf");
    registerToolForm<AboutForm>("Aboutzel");
    resetToolForms();

    ConsoleServices services;
    services.extensions = &browserLink;
    services.sessionEvents = &events;
    services.windows = &windows;
    cons.reset(new frmCons(services));
    loadForm(*cons);
    for (VbTimer* t : {cons->VisualDisplayTimer, cons->FrameUpdateTimer, cons->Scopetimer})
      t->setEnabled(false);
    gLibraryChanged = false;
    cons->Show();
    cons->Form_Activate();
  }
  void TearDown() override {
    ToolFormManager::instance().unlock();
    cons.reset();
    unloadToolForms(registeredToolFormNames());
    resetToolForms();
    setRequestSource(nullptr);
    clearLibraryTables();
    VirtualAudioTest::TearDown();
  }

  void makeLibrary() {
    clearLibraryTables();
    gCategoryNames = {"", "~ALL CATEGORIES", "Rock"};
    gArtistNames = {"", "~ALL ARTISTS", "Band"};
    gAlbumNames = {"", "~ALL ALBUMS", "Album"};
    int id = 0;
    for (const char* t : kLockTracks) {
      growTrackTable(++id);
      const QString name = QString::fromUtf8(t);
      const QString path = file("music/" + name + ".wav");
      writeToneWav(path, 44100);
      gTrackName[id] = name;
      gTrackPath[id] = path;
      gTrackDuration[id] = 1.0;
      gTrackCategories[id] = QStringLiteral("~ALL CATEGORIES,Rock");
      gTrackArtists[id] = QStringLiteral("~ALL ARTISTS,Band");
      gTrackAlbums[id] = QStringLiteral("~ALL ALBUMS,Album");
      gTrackDate[id] = QStringLiteral("1977-Oct");
      gTrackBpm[id] = QStringLiteral("81");
      gTrackHiPos[id] = QStringLiteral("3");
      gTrackStyles[id] = QStringLiteral("1,0");
      WriteLines(file("info/" + name + ".tvf"),
                 {gTrackCategories[id], gTrackArtists[id], gTrackAlbums[id], "1977-Oct", "81", "3",
                  "1,2,2", "10,4", "25,25", "1", "0", "", "1", "a comment"});
    }
  }

  void selectRow(int row) {
    ListItem* item = cons->Queue->row(row);
    cons->ListView2->clearSelection();
    cons->ListView2->setSelectedItem(item);
    item->setSelected(true);
  }

  void queueTrack(int id) {
    cons->Queue->appendRow(QueueEntry::forTrack(id, gTrackName[size_t(id)], "Play Me"));
  }

  // The queue's Edit clicked, and what it looked at of the row's files (beside the event loop)
  // acted on.
  void clickEdit() {
    QTest::mouseClick(cons->CmdClEdit, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cons->Queue->editChecking(); }, 10000))
        << "what Edit looked at did not come back";
  }

  // Everything the lock must keep as it is.
  struct Snapshot {
    QStringList queue, decks, files;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() const {
    Snapshot s;
    for (int i = 1; i <= cons->Queue->count(); ++i) {
      const QueueRow& r = cons->Queue->entry(i);
      s.queue << QStringLiteral("%1|%2|%3").arg(r.text).arg(r.trackId).arg(r.path);
    }
    for (int deck : {2, 3})
      s.decks << QStringLiteral("%1|%2|%3")
                     .arg(int(cons->Decks.status(deck)))
                     .arg(cons->Decks.trackId(deck))
                     .arg(cons->Decks.deck(deck).path);
    QDirIterator it(QString::fromStdString(dir.path()), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      s.files << path + " " +
                     QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
    }
    s.files.sort();
    return s;
  }

  // The windows of the program that are shown and take input.
  QStringList windowsTakingInput() const {
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->isEnabled() && w->windowType() != Qt::Popup &&
          w->windowType() != Qt::ToolTip)
        out << w->objectName() + ":" + w->metaObject()->className();
    return out;
  }
  QString consoleWindow() const {
    return cons->objectName() + ":" + cons->metaObject()->className();
  }

  // Every enabled item a hand can reach in the console's menu bar, but the lock itself.
  QList<QAction*> reachableMenuItems() const {
    QList<QAction*> out;
    for (QAction* top : cons->findChild<QMenuBar*>()->actions()) {
      if (!top->isEnabled() || !top->isVisible() || top == cons->Lockscr) continue;
      if (!top->menu()) {
        out << top;
        continue;
      }
      for (QAction* item : top->menu()->actions())
        if (item->isEnabled() && item->isVisible() && !item->isSeparator()) out << item;
    }
    return out;
  }

  void lock(const QString& code) {
    dialogs.answerInput(code);
    cons->Lockscr_Click();
    ASSERT_TRUE(cons->screenLocked());
  }

  ScriptedDialogs dialogs;
  struct Events : SessionEvents {
    void log(const SessionEvent&) override {}
  } events;
  struct Windows : ConsoleWindows {
    void showLibraryLoader(frmCons&) override {}
    void showExitBackup(frmCons&) override {}
  } windows;
  LibraryBrowserLink browserLink;
  std::unique_ptr<frmCons> cons;
};

TEST_F(ScreenLockWalkTest, NothingButTheConsoleTakesInputWhileLocked) {
  for (int id : {1, 2, 3}) queueTrack(id);
  // Deck 1 on air.
  selectRow(1);
  cons->CmdLoad2_Click();
  cons->StartDeck(2);
  ASSERT_EQ(cons->Decks.status(2), dsPlaying);
  // The track search open with a request taken from it, and the editor of a queue row.
  cons->Command34_Click();
  Dialog& search = form<Dialog>();
  search.playQueue = cons->Queue.get();
  search.Text1->setText("waterloo");
  search.OKButton_Click();
  ASSERT_GE(search.ListView1->ListItems().Count(), 1);
  search.ListView1->ListItems().Item(1)->setSelected(true);
  QTest::mouseClick(search.Command5, Qt::LeftButton);
  Form* request = loadedToolForm("FrmRequest");
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(request->isVisible());
  ASSERT_FALSE(search.isVisible());

  const Snapshot before = snapshot();
  lock("booth");
  EXPECT_EQ(windowsTakingInput(), QStringList{consoleWindow()});

  // Every registered form, by every route that shows one.
  for (const QString& name : registeredToolFormNames()) {
    SCOPED_TRACE(name.toStdString());
    gRequestedToolForm = name;
    EXPECT_FALSE(ShowToolForm());
    openForm(name, cons.get());
    if (Form* f = loadedToolForm(name)) {
      f->Show();
      f->showNormal();
      f->showMinimized();
    }
    DoEvents();
    EXPECT_EQ(windowsTakingInput(), QStringList{consoleWindow()});
  }
  // The request form closing gives the search back only after the unlock.
  unload(*request);
  DoEvents();
  EXPECT_FALSE(search.isVisible());

  // Every launcher of the console as a hand clicks it, every menu item it can reach and every
  // key.
  for (QAbstractButton* b : cons->findChildren<QAbstractButton*>()) {
    if (!b->isVisible()) continue;
    SCOPED_TRACE(b->objectName().toStdString());
    QTest::mouseClick(b, Qt::LeftButton);
    DoEvents();
    EXPECT_EQ(windowsTakingInput(), QStringList{consoleWindow()});
  }
  for (Image* image : cons->findChildren<Image*>()) {
    if (!image->isVisible()) continue;
    SCOPED_TRACE(image->objectName().toStdString());
    QTest::mouseClick(image, Qt::LeftButton);
    DoEvents();
    EXPECT_EQ(windowsTakingInput(), QStringList{consoleWindow()});
  }
  EXPECT_EQ(reachableMenuItems(), QList<QAction*>{}) << "a menu item is reachable while locked";
  for (QAction* a : reachableMenuItems()) a->trigger();
  QList<std::pair<int, Qt::KeyboardModifiers>> keys;
  for (int k = Qt::Key_F1; k <= Qt::Key_F12; ++k) keys.append({k, Qt::NoModifier});
  for (int k = Qt::Key_0; k <= Qt::Key_9; ++k) {
    keys.append({k, Qt::NoModifier});
    keys.append({k, Qt::KeypadModifier});
  }
  for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k) keys.append({k, Qt::NoModifier});
  for (int k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Delete, Qt::Key_Escape,
                Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Up, Qt::Key_Down})
    keys.append({k, Qt::NoModifier});
  for (const auto& [k, modifiers] : keys) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : cons.get();
    QTest::keyClick(target, Qt::Key(k), modifiers);
    QTest::keyClick(cons.get(), Qt::Key(k), modifiers);
  }
  QTest::qWait(250);  // a key release waits out the auto-repeat interval
  EXPECT_EQ(windowsTakingInput(), QStringList{consoleWindow()});

  // The console's covered controls stayed off whatever ran.
  for (int i : {4, 5, 7, 8, 10, 11, 13, 14, 15, 16})
    EXPECT_FALSE(cons->Picture1[size_t(i)]->isEnabled()) << i;
  const Snapshot after = snapshot();
  EXPECT_EQ(after.queue, before.queue);
  EXPECT_EQ(after.decks, before.decks);
  EXPECT_EQ(after.files, before.files);

  // The unlock gives back what the lock held back.
  dialogs.answerInput("booth");
  cons->Lockscr_Click();
  ASSERT_FALSE(cons->screenLocked());
  EXPECT_TRUE(search.isVisible());
}

TEST_F(ScreenLockWalkTest, QueueEditOpensTheTrackEditorThroughTheToolFormManager) {
  queueTrack(2);
  gRequestedToolForm = "FrmMemStat";
  ASSERT_TRUE(ShowToolForm());
  Form* memory = loadedToolForm("FrmMemStat");
  selectRow(1);
  clickEdit();
  Form* editor = loadedToolForm("Playedit");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(gActiveToolForm.data(), editor);  // the manager's one shown tool form
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(memory->isVisible());  // hidden by the manager, still loaded
  EXPECT_EQ(loadedToolForm("FrmMemStat"), memory);
  // Locked, the editor goes and stays away.
  lock("x");
  EXPECT_FALSE(editor->isVisible());
  cons->Queue->host().openEditor(false);
  EXPECT_FALSE(editor->isVisible());
  dialogs.answerInput("x");
  cons->Lockscr_Click();
  EXPECT_TRUE(editor->isVisible());
}

// The screen locked while the disk holds what the queue's Edit looks at of the row's files: once
// the disk answers, nothing opens over the lock, nor after the unlock (the DJ clicks Edit again).
TEST_F(ScreenLockWalkTest, QueueEditWhoseDiskAnswersAfterTheLockOpensNothing) {
  queueTrack(2);
  selectRow(1);
  {
    HeldDisk disk;
    SetEditorReadHold(disk.hold());
    QTest::mouseClick(cons->CmdClEdit, Qt::LeftButton);
    SetEditorReadHold({});
    lock("x");
    disk.letGo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cons->Queue->editChecking(); }, 10000))
        << "what Edit looked at did not come back";
  }
  EXPECT_EQ(loadedToolForm("Playedit"), nullptr);
  dialogs.answerInput("x");
  cons->Lockscr_Click();
  ASSERT_FALSE(cons->screenLocked());
  EXPECT_EQ(loadedToolForm("Playedit"), nullptr);
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// Edit on a jingle's row of the queue says that a jingle has no track information, and opens no
// editor.
TEST_F(ScreenLockWalkTest, QueueEditOfAJingleSaysItHasNoTrackInformation) {
  QDir().mkpath(file("jingles"));
  const QString bite = file("jingles/Jingle One.wav");
  writeToneWav(bite, 4410);
  cons->Queue->appendSoundBite("Jingle One", bite);
  selectRow(1);
  dialogs.answerMsgBox(vbOK, "A Jingle Has No Track Information To Edit !");
  clickEdit();
  EXPECT_TRUE(dialogs.allAnswersUsed());
  EXPECT_EQ(dialogs.prompts().last(), "A Jingle Has No Track Information To Edit !");
  EXPECT_EQ(loadedToolForm("Playedit"), nullptr);
  EXPECT_EQ(cons->Queue->count(), 1);
}

// Edit on a queued track whose information file is missing or may not be read says so, and opens
// no editor that would show another track's data.
TEST_F(ScreenLockWalkTest, QueueEditOfATrackWhoseInformationFileCannotBeReadSaysSo) {
  queueTrack(2);
  selectRow(1);
  const QString tvf = file("info/" + QString::fromUtf8(kLockTracks[1]) + ".tvf");
  const QString said = QStringLiteral("The Track Information File Of ") +
                       cons->Queue->entry(1).text + QStringLiteral(" Cannot Be Read !");
  ASSERT_TRUE(QFile::rename(tvf, tvf + ".kept"));
  dialogs.answerMsgBox(vbOK, said);
  clickEdit();
  EXPECT_TRUE(dialogs.allAnswersUsed());
  EXPECT_EQ(loadedToolForm("Playedit"), nullptr);

  ASSERT_TRUE(QFile::rename(tvf + ".kept", tvf));
  ASSERT_TRUE(QFile::setPermissions(tvf, QFile::WriteOwner));
  {
    WithoutFileOverride asUser;
    dialogs.answerMsgBox(vbOK, said);
    clickEdit();
  }
  EXPECT_TRUE(dialogs.allAnswersUsed());
  EXPECT_EQ(loadedToolForm("Playedit"), nullptr);

  // Once it can be read again, Edit opens the editor on it.
  ASSERT_TRUE(QFile::setPermissions(tvf, QFile::ReadOwner | QFile::WriteOwner));
  clickEdit();
  Form* editor = loadedToolForm("Playedit");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
}

}  // namespace
}  // namespace tarvo::test
