#pragma once
// The console's sound-bite panel: short jingles from the jingles folder played on their own
// player (MediaPlayer1, deck 1 of the deck model) over the decks, which the talk-over ramp ducks
// while a bite plays and brings back at its end, its stop or when another bite is chosen in its
// place. Five bank buttons Command28(0..4) give one-click access to chosen bites, and a bite can
// be appended to the play queue.
//
// Sbites lists the names; each row's item data is the row of List2 (hidden) that holds its path,
// so the two lists need not be in the same order. A bank is found again by the whole name kept in
// the console's JingleBanks (the button shows the first 25 characters).

#include <QString>

#include "console/ConsoleServices.h"

namespace tarvo {

class frmCons;
class CommandButton;
class ListBox;

class SoundBitePanel {
 public:
  explicit SoundBitePanel(frmCons& console);

  // Refills both lists from the jingle tables; files that fail DjCheckFile are left out.
  void FillSoundBites();
  // Loads the selected bite into the player; a bite that plays is cut, and its hold on the decks
  // goes with it.
  void Sbites_Click();
  void Sbites_DblClick() { Command22_Click(); }
  // Plays the selected bite, ducking the decks (also the F2 key and a bank button). Decks
  // already ducked for the talk-over stay down.
  void Command2_Click();
  // Stops the bite; the decks come back unless the talk-over holds them.
  void Command12_Click();
  // The bite player reached its end (whatever its file: the end-of-track warning plays on a
  // player of its own): the decks come back unless the talk-over holds them.
  void MediaPlayer1_EndOfStream();
  // Appends the selected bite to the play queue; error tag " conc22".
  void Command22_Click();
  // A bank button: assigns the selected bite when armed, otherwise plays its bite.
  void Command28_Click(int index);
  // Arms the assignment of the selected bite to the next bank button pressed.
  void Command29_Click();

  // The caption a bank button shows for a bite's name.
  static QString bankCaption(const QString& name) { return name.left(25); }

  bool BankAssignMode = false;

  ListBox* Sbites = nullptr;
  ListBox* List2 = nullptr;
  CommandButton *Command2 = nullptr, *Command12 = nullptr, *Command22 = nullptr,
                *Command29 = nullptr;

 private:
  // The bite's length on the deck model and its bar, also once the player learns the exact one.
  void showDuration();
  // The path of the selected bite ("" when none is selected).
  QString selectedPath() const;
  // A library track of the same name exists: the bar says so and the bite is refused.
  bool sameNameAsTrack(const QString& path) const;
  // The bite no longer holds the decks down: they come back unless the talk-over holds them.
  void releaseDecks();
  frmCons& c_;
};

// The sound-bite list as the console's service: refilled at every enabled activation.
class ConsoleSoundBites : public SoundBites {
 public:
  void refillSoundBites(frmCons& console) override;
};

}  // namespace tarvo
