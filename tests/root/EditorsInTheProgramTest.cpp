// The track data editor as the program wires it (the composition root: the console's queue, its
// tool forms and the hook through which the queue's rows follow a save), opened with the queue's
// Edit on a shown console with a deck on air.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <functional>
#include <memory>

#include "AudioFixtures.h"
#include "CompositionRoot.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/ConsoleServices.h"
#include "console/PlayQueue.h"
#include "console/TrackFileReach.h"
#include "console/frmCons.h"
#include "library/EditorFixture.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/fso/SaveFaults.h"
#include "support/HandOnMouse.h"
#include "support/HeldDisk.h"
#include "support/OtherWriters.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {
namespace {

class EditorsInTheProgramTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    backend_ = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend_);
    savedServices_ = installedConsoleServices();
    // The program's wiring replaces the fixture's stand-ins for the console.
    program_ = buildCompositionRoot();
    id_ = addTrack(QStringLiteral("Abba - Song.mp3"));
    gDmanAccess = true;  // the queue's Edit is there for a DJ who may edit the library
    console_ = &form<frmCons>();
    gLibraryChanged = false;  // the library is the fixture's: no load at the activation
    console_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(console_));
    ASSERT_TRUE(
        console_->Queue->appendRow(QueueEntry::forTrack(id_, gTrackName[size_t(id_)], QString())));
    ListItem* row = console_->Queue->row(1);
    console_->Queue->ListView2().setSelectedItem(row);
    row->setSelected(true);
    talk_ = console_->findChild<CommandButton*>(QStringLiteral("Command10"));
    ASSERT_NE(talk_, nullptr);
    onAir();
  }
  void TearDown() override {
    SetEditorReadHold({});
    SetTrackLookUpHold({});
    // A console with a deck sounding does not close.
    for (MediaPlayer* player :
         {console_->MediaPlayer1, console_->MediaPlayer2, console_->MediaPlayer3})
      player->Stop();
    written();
    for (Form* f : loadedForms())
      if (f != console_) unload(*f);
    if (isLoaded<frmCons>()) {
      form<frmCons>().QuitFlag = true;
      unload(form<frmCons>());
    }
    flushDeferredDeletes();
    EXPECT_FALSE(isLoaded<frmCons>()) << "the console stayed";
    unregisterToolForms();
    program_.reset();
    installConsoleServices(savedServices_);
    gDmanAccess = false;
    AudioEngine::instance().setBackend(nullptr);
    EditorFixture::TearDown();
  }

  // A tone on deck 2, playing.
  void onAir() {
    const QString tone = root_ + QStringLiteral("/tone.wav");
    writeToneWav(tone, 60 * 44100, 2, 44100, 330.0, 0.4);
    console_->deckPlayer(2)->setFileName(tone);
    console_->Decks.setStatus(2, dsLoaded);
    console_->Decks.setTrackId(2, 90);
    console_->Decks.setDuration(2, 60.0);
    console_->StartDeck(2);
  }

  // The shown editor of the queue's rows; nullptr while there is none.
  static Playedit* shownEditor() {
    auto* editor = qobject_cast<Playedit*>(loadedToolForm(QStringLiteral("Playedit")));
    return editor && editor->isVisible() ? editor : nullptr;
  }
  // The queue's Edit clicked: the editor the program opens for the selected row once the row's
  // files have been looked at.
  Playedit* edit() {
    QTest::mouseClick(console_->CmdClEdit, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return shownEditor() != nullptr; }, 10000))
        << "Edit opened no editor";
    Playedit* editor = shownEditor();
    if (!editor) return nullptr;
    // The editor loads the row at its activation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->loadRequested(); }, 10000))
        << "the editor did not load the row";
    return editor;
  }
  static void typeBpm(Playedit& editor, const QString& text) {
    QTest::keyClick(editor.Combo3->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor.Combo3->lineEdit(), text);
  }
  // PRESS TO SPEAK pressed with the mouse takes the decks down to the duck's depth on the
  // console's own ticks, and its release brings them back.
  void expectTheConsoleAnswers() {
    HandOnMouse hand;
    hand.press(talk_);
    EXPECT_TRUE(console_->Duck.held()) << "PRESS TO SPEAK did nothing";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return console_->Duck.level() == console_->Duck.depth() && !console_->Duck.moving();
        },
        10000))
        << "the duck stood still at " << console_->Duck.level();
    hand.release(talk_);
    EXPECT_FALSE(console_->Duck.held()) << "the release did not let the decks go";
    EXPECT_TRUE(QTest::qWaitFor([&] { return console_->Duck.level() == 0; }, 10000))
        << "the decks did not come back";
  }

  // What the queue's row of the track shows in its BPM column.
  QString rowBpm() const { return console_->Queue->entry(1).bpm; }

  std::shared_ptr<VirtualBackend> backend_;
  ConsoleServices savedServices_;
  CompositionRootPtr program_;
  frmCons* console_ = nullptr;
  CommandButton* talk_ = nullptr;
  int id_ = 0;
};

// The queue's row follows what the editor saves, through the program's own hook: the new BPM at
// once while the save waits for the disk, and the disk's again when the save fails.
TEST_F(EditorsInTheProgramTest, TheQueueRowFollowsTheSavedValues) {
  ASSERT_EQ(rowBpm(), QStringLiteral("120"));
  const QString path = info(QStringLiteral("Abba - Song"));
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the save fails" : "the save is written");
    Playedit* editor = edit();
    ASSERT_NE(editor, nullptr);
    waitForTheRead(*editor);
    typeBpm(*editor, fails ? QStringLiteral("140") : QStringLiteral("96"));
    if (fails)
      FailNextSaveStepIn(QFileInfo(path).canonicalPath().toStdString(), SaveStep::Sync, ENOSPC);
    {
      WriterBusy busy;
      QTest::mouseClick(editor->Command1, Qt::LeftButton);
      EXPECT_FALSE(editor->isVisible());
      EXPECT_EQ(rowBpm(), fails ? QStringLiteral("140") : QStringLiteral("96"));
    }
    written();
    ClearSaveFault();
    EXPECT_EQ(rowBpm(), QStringLiteral("96")) << "the row shows what the disk holds";
    if (fails) DiscardKeptInfoEdits(path);
    ASSERT_TRUE(QTest::qWaitForWindowActive(console_));
  }
}

// The queue's Edit while the disk holds every read from the click on: the console goes on
// answering. No editor opens while the row's files are looked at, and PRESS TO SPEAK pressed with
// the mouse ducks and comes back; once they have been, the editor opens at once and waits for its
// own read, the console answering again, and Save And Close before that read came writes nothing.
// Once the disk answers the editor shows the track.
TEST_F(EditorsInTheProgramTest, TheConsoleAnswersWhileTheQueuesEditWaitsForTheDisk) {
  const auto files = snapshot();
  // The first read beside the event loop is the queue's look at the row's files, the second the
  // editor's read of them.
  HeldDisk look;
  HeldDisk read;
  auto reads = std::make_shared<std::atomic<int>>(0);
  SetEditorReadHold([reads, look = look.hold(), read = read.hold()] {
    if ((*reads)++ == 0)
      look();
    else
      read();
  });
  QTest::mouseClick(console_->CmdClEdit, Qt::LeftButton);
  expectTheConsoleAnswers();
  EXPECT_EQ(shownEditor(), nullptr) << "the editor opened before the row's files were looked at";
  EXPECT_TRUE(look.stillHolds()) << "the event loop waited for the disk";

  look.letGo();
  ASSERT_TRUE(QTest::qWaitFor([] { return shownEditor() != nullptr; }, 10000))
      << "Edit opened no editor once the disk answered";
  Playedit* editor = shownEditor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loadRequested(); }, 10000))
      << "the editor did not load the row";
  EXPECT_TRUE(editor->reading());
  EXPECT_EQ(editor->Label2->Caption(), QStringLiteral("Reading Abba - Song..."));
  expectTheConsoleAnswers();

  QTest::mouseClick(editor->Command1, Qt::LeftButton);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(read.stillHolds()) << "the event loop waited for the disk";
  written();
  EXPECT_EQ(snapshot(), files);

  read.letGo();
  SetEditorReadHold({});
  waitForTheRead(*editor);
  EXPECT_EQ(editor->trackName(), QStringLiteral("Abba - Song"));
  EXPECT_EQ(editor->Combo3->Text(), QStringLiteral("120"));
  EXPECT_TRUE(editor->Command1->isEnabled());
  EXPECT_EQ(reads->load(), 2);
}

// The queue's Edit on a row whose files do not serve, with the disk holding every look-up from the
// click on: the console answers while it waits, and once the disk answers the DJ is told what is
// wrong, as before, and no editor opens; a row whose file is gone leaves the queue, one whose
// folder cannot be reached stays.
TEST_F(EditorsInTheProgramTest, TheQueuesEditSaysWhyItOpensNoEditorOnceTheDiskAnswers) {
  const QString away = root_ + QStringLiteral("/music away");
  const struct {
    const char* what;
    std::function<void()> make;
    std::function<void()> undo;
    const char* box;
    int rowsAfter;
  } cases[] = {
      {"its information file missing",
       [&] { ASSERT_TRUE(QFile::rename(info("Abba - Song"), info("Abba - Song") + ".kept")); },
       [&] { ASSERT_TRUE(QFile::rename(info("Abba - Song") + ".kept", info("Abba - Song"))); },
       "The Track Information File Of Abba - Song Cannot Be Read !", 1},
      {"its folder out of reach", [&] { ASSERT_TRUE(QDir().rename(gPaths[3], away)); },
       [&] { ASSERT_TRUE(QDir().rename(away, gPaths[3])); },
       "The Requested Track Abba - Song Cannot Be Reached: Its Folder ", 1},
      {"its file gone", [&] { ASSERT_TRUE(QFile::remove(music("Abba - Song.mp3"))); }, [] {},
       "The Requested Track Abba - Song No Longer Exists !", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const qsizetype boxes = dialogs_.msgBoxes().size();
    {
      HeldDisk disk;
      SetEditorReadHold(disk.hold());
      SetTrackLookUpHold(disk.hold());
      QTest::mouseClick(console_->CmdClEdit, Qt::LeftButton);
      expectTheConsoleAnswers();
      EXPECT_EQ(dialogs_.msgBoxes().size(), boxes) << "a box came before the disk answered";
      EXPECT_TRUE(disk.stillHolds()) << "the event loop waited for the disk";
      SetEditorReadHold({});
      SetTrackLookUpHold({});
      dialogs_.answerMsgBox(vbOK, QString::fromUtf8(c.box));
      disk.letGo();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !console_->Queue->editChecking(); }, 10000))
          << "what Edit looked at did not come back";
    }
    EXPECT_TRUE(dialogs_.allAnswersUsed());
    EXPECT_EQ(shownEditor(), nullptr);
    EXPECT_EQ(console_->Queue->count(), c.rowsAfter);
    c.undo();
  }
}

}  // namespace
}  // namespace tarvo::test
