// The track data editor as the program wires it (the composition root: the console's queue, its
// tool forms and the hook through which the queue's rows follow a save), opened with the queue's
// Edit on a shown console with a deck on air.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "AudioFixtures.h"
#include "CompositionRoot.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/ConsoleServices.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/EditorFixture.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/fso/SaveFaults.h"
#include "support/HandOnMouse.h"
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

  // The queue's Edit clicked: the editor the program opens for the selected row.
  Playedit* edit() {
    QTest::mouseClick(console_->CmdClEdit, Qt::LeftButton);
    auto* editor = qobject_cast<Playedit*>(loadedToolForm(QStringLiteral("Playedit")));
    EXPECT_NE(editor, nullptr) << "Edit opened no editor";
    if (!editor) return nullptr;
    EXPECT_TRUE(editor->isVisible());
    // The editor loads the row at its activation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->loadRequested(); }, 10000))
        << "the editor did not load the row";
    return editor;
  }
  static void typeBpm(Playedit& editor, const QString& text) {
    QTest::keyClick(editor.Combo3->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor.Combo3->lineEdit(), text);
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

// The queue's Edit while the disk holds every read of the editor: the console goes on answering.
// The editor opens at once and waits; PRESS TO SPEAK pressed with the mouse takes the decks down
// to the duck's depth on the console's own ticks, and its release brings them back; Save And
// Close before the read came writes nothing. Once the disk answers the editor shows the track.
TEST_F(EditorsInTheProgramTest, TheConsoleAnswersWhileTheEditorWaitsForTheDisk) {
  const auto files = snapshot();
  HeldDisk disk;
  SetEditorReadHold(disk.hold());
  Playedit* editor = edit();
  ASSERT_NE(editor, nullptr);
  SetEditorReadHold({});
  EXPECT_TRUE(editor->reading());
  EXPECT_EQ(editor->Label2->Caption(), QStringLiteral("Reading Abba - Song..."));

  HandOnMouse hand;
  hand.press(talk_);
  EXPECT_TRUE(console_->Duck.held()) << "PRESS TO SPEAK did nothing";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return console_->Duck.level() == console_->Duck.depth() && !console_->Duck.moving(); },
      10000))
      << "the duck stood still at " << console_->Duck.level();
  hand.release(talk_);
  EXPECT_FALSE(console_->Duck.held()) << "the release did not let the decks go";
  EXPECT_TRUE(QTest::qWaitFor([&] { return console_->Duck.level() == 0; }, 10000))
      << "the decks did not come back";

  QTest::mouseClick(editor->Command1, Qt::LeftButton);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(disk.stillHolds()) << "the event loop waited for the disk";
  written();
  EXPECT_EQ(snapshot(), files);

  disk.letGo();
  waitForTheRead(*editor);
  EXPECT_EQ(editor->trackName(), QStringLiteral("Abba - Song"));
  EXPECT_EQ(editor->Combo3->Text(), QStringLiteral("120"));
  EXPECT_TRUE(editor->Command1->isEnabled());
}

}  // namespace
}  // namespace tarvo::test
