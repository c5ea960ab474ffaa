/*
 * Plays short bites on the console's MediaPlayer1 and keeps deck 1 of the deck model, the bite's
 * bar and its hold on the decks in step with that player. Choosing a row loads its file,
 * Command2_Click then plays what is loaded, and a stop, the end of the stream or another choice
 * lets the decks go. Deck 1's status links these handlers: dsEmpty, set by a failed load, blocks
 * both playing and the duration display.
 */
#include "console/SoundBitePanel.h"

#include <QFileInfo>
#include <QPointer>

#include "app/FsystemControl.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/PflPanel.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/StdControls.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"

namespace tarvo {

// The console's named controls and its players must exist before this runs, as they are looked up
// and wired at once; frmCons calls buildControls first for that reason.
SoundBitePanel::SoundBitePanel(frmCons& console) : c_(console) {
  auto find = [this](const char* n) { return c_.findChild<QWidget*>(QString::fromLatin1(n)); };
  Sbites = static_cast<ListBox*>(find("Sbites"));
  List2 = new ListBox(c_.Picture1[5], QStringLiteral("List2"));
  List2->hide();
  Command2 = static_cast<CommandButton*>(find("Command2"));
  Command12 = static_cast<CommandButton*>(find("Command12"));
  Command22 = static_cast<CommandButton*>(find("Command22"));
  Command29 = static_cast<CommandButton*>(find("Command29"));

  Sbites->onClick = [this] { Sbites_Click(); };
  Sbites->onDblClick = [this] { Sbites_DblClick(); };
  Command2->onClick = [this] { Command2_Click(); };
  Command12->onClick = [this] { Command12_Click(); };
  Command22->onClick = [this] { Command22_Click(); };
  Command29->onClick = [this] { Command29_Click(); };
  for (int i = 0; i < 5; ++i) c_.Command28[size_t(i)]->onClick = [this, i] { Command28_Click(i); };
  connectHandler(c_.MediaPlayer1, &MediaPlayer::EndOfStream, c_.MediaPlayer1, "EndOfStream",
                 [this] { MediaPlayer1_EndOfStream(); });
  connectHandler(c_.MediaPlayer1, &MediaPlayer::DurationChanged, c_.MediaPlayer1,
                 "DurationChanged", [this] { showDuration(); });
}

void SoundBitePanel::FillSoundBites() {
  Sbites->Clear();
  List2->Clear();
  int counter = 0;
  for (size_t i = 1; i < gJingleName.size() && i < gJinglePath.size(); ++i) {
    if (!DjCheckFile(gJinglePath[i])) continue;
    Sbites->AddItem(gJingleName[i]);
    // NewIndex is the row where the name landed, counter the row its path takes in List2. Only
    // accepted files count: if entries 1 and 3 pass and 2 fails, the item data are 0 and 1.
    Sbites->setItemData(Sbites->NewIndex(), counter);
    List2->AddItem(gJinglePath[i]);
    ++counter;
  }
  Sbites->update();
}

QString SoundBitePanel::selectedPath() const {
  const int row = Sbites->ListIndex();
  if (row < 0) return {};
  const int k = Sbites->ItemData(row);
  List2->setListIndex(k);
  return List2->List(k);
}

// Searches gPaths[4] for a track information file under the bite's base name, which is cut at the
// last dot only: "horn.v2.mp3" is looked up as "horn.v2".
bool SoundBitePanel::sameNameAsTrack(const QString& path) const {
  if (findTrackInfoFile(gPaths[4], QFileInfo(path).completeBaseName()).isEmpty()) return false;
  c_.BitePositionBar->setText(QStringLiteral("Error: Track With Same Name Exists!"));
  return true;
}

void SoundBitePanel::Sbites_Click() {
  try {
    const QString path = selectedPath();
    if (path.isEmpty()) return;
    // The new file cuts a bite that plays, and the bite's hold goes with it: the decks come back
    // unless the talk-over holds them (or a bank button plays the new bite at once).
    releaseDecks();
    try {
      c_.MediaPlayer1->setFileName(path);
    } catch (const std::exception& e) {
      // The player is empty now: nothing can play (and nothing ducks) until a bite loads.
      c_.Decks.setStatus(1, dsEmpty);
      c_.BitePositionBar->setText(describeError(e));
      return;
    }
    // Set before showDuration, which returns early while the status is still dsEmpty from an
    // earlier failed load.
    c_.Decks.setStatus(1, dsLoaded);
    c_.BitePosition = c_.MediaPlayer1->CurrentPosition();
    c_.Decks.setPosition(1, c_.BitePosition);
    c_.BitePositionBar->setValue(0);
    showDuration();
  } catch (const std::exception&) {
  }
}

void SoundBitePanel::showDuration() {
  if (c_.Decks.status(1) == dsEmpty) return;
  const double duration = c_.MediaPlayer1->Duration();
  c_.Decks.setDuration(1, duration);
  c_.BitePositionBar->setMax(CLng(duration));
  // While the bite plays, its bar shows the position.
  if (c_.MediaPlayer1->PlayState() != MediaPlayer::mpPlaying)
    c_.BitePositionBar->setText(QStringLiteral("Duration: ") + PflPanel::secondsText(duration) +
                                QStringLiteral(" Secs"));
}

void SoundBitePanel::Command2_Click() {
  // DoEvents can run other handlers, even one that destroys the console and this panel with it, so
  // the pointer is tested before any member is touched.
  QPointer<frmCons> alive(&c_);
  try {
    DoEvents();
    if (!alive || Sbites->ListIndex() < 0) return;
    const QString path = selectedPath();
    if (sameNameAsTrack(path)) return;
    if (c_.Fade->running()) return;
    if (c_.Decks.status(1) == dsEmpty) return;  // the bite could not be loaded
    try {
      c_.MediaPlayer1->Play();
    } catch (const std::exception& e) {
      c_.BitePositionBar->setText(describeError(e));
      return;
    }
    // Status and hold follow a successful Play, so a player that fails to start does not duck the
    // decks.
    c_.Decks.setStatus(1, dsPlaying);
    // Decks already down for the talk-over stay down: the bite only joins the hold.
    c_.TalkOverPress(TalkOverDuck::Bite);
  } catch (const std::exception&) {
  }
}

void SoundBitePanel::releaseDecks() {
  c_.TalkOverRelease(TalkOverDuck::Bite);  // they come back unless the talk-over holds them
}

void SoundBitePanel::Command12_Click() {
  try {
    if (c_.Decks.status(1) == dsPlaying) {
      c_.MediaPlayer1->Stop();
      c_.Decks.setStatus(1, dsStopped);
    }
    // Outside the status test, so Stop gives up the bite's hold whatever state deck 1 shows.
    releaseDecks();
  } catch (const std::exception&) {
  }
}

void SoundBitePanel::MediaPlayer1_EndOfStream() {
  try {
    c_.Decks.setStatus(1, dsStopped);
    c_.BitePositionBar->setValue(0);
    c_.BitePosition = 0;
    c_.Decks.setPosition(1, 0);
    releaseDecks();
  } catch (const std::exception&) {
  }
}

void SoundBitePanel::Command22_Click() {
  try {
    const int row = Sbites->ListIndex();
    if (row < 0 || gGroupPlayOn) return;
    const QString path = selectedPath();
    if (sameNameAsTrack(path)) return;
    c_.Queue->appendSoundBite(Sbites->List(row), path);
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conc22"), e);
  }
}

void SoundBitePanel::Command28_Click(int index) {
  try {
    if (index < 0 || index > 4) return;
    if (BankAssignMode) {
      // Disarmed before the selection is checked, so one press uses up the assignment even when no
      // bite is selected.
      BankAssignMode = false;
      const int row = Sbites->ListIndex();
      if (row < 0) return;
      const QString name = Sbites->List(row);
      c_.setJingleBank(index, {bankCaption(name), name});
      c_.saveJingleSettings();
      return;
    }
    const QString wanted = c_.JingleBanks[size_t(index)].list;
    // The first row with the whole name wins; if no row has it, the press does nothing.
    for (int i = 0; i < Sbites->ListCount(); ++i) {
      if (Sbites->List(i) != wanted) continue;
      // Command2_Click plays what the player holds, so the bite must be loaded first. Selecting
      // another row does that through the list's click handler.
      if (Sbites->ListIndex() == i)
        Sbites_Click();  // already selected: load it as a click does
      else
        Sbites->setListIndex(i);
      Command2_Click();
      return;
    }
  } catch (const std::exception&) {
  }
}

void SoundBitePanel::Command29_Click() {
  // Stores only the mode, not the bite: Command28_Click takes the row selected when the bank
  // button is pressed.
  if (Sbites->ListIndex() >= 0) BankAssignMode = true;
}

void ConsoleSoundBites::refillSoundBites(frmCons& console) { console.Bites->FillSoundBites(); }

}  // namespace tarvo
