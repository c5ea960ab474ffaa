#pragma once
// The console's pre-fade-listen (PFL) panel Picture4: the file of deck 1, deck 2 or the
// sound-bite player is played by the console's PFL player (a cDshow) on the PFL output device, so
// the DJ hears it on headphones before it goes on air. From the panel the DJ plays, pauses,
// rewinds, nudges and seeks, then puts the source player one second before the listened spot
// ("Synchronize"), optionally starting that deck's play-and-fade ("Synchro + Start").
//
// The cue never sounds on the audience's output: a PFL device name that is not one of the engine's
// output devices is refused before anything is loaded, instead of falling back to the default
// device.
//
// The panel's controls are created here inside the console's Picture4; the procedures keep their
// names. The panel's state is PflSource and PflInchHeld; what is shown (duration, position, bar)
// is read from the PFL player, never back from a label.

#include <QPoint>
#include <QString>
#include <exception>
#include <vector>

#include "console/ConsoleServices.h"

namespace tarvo {

class frmCons;
class CommandButton;
class Label;
class ScrollBar;

class PflPanel {
 public:
  // Where the listened file came from.
  enum Source { kNone = 0, kBites = 1, kDeck1 = 2, kDeck2 = 3 };

  explicit PflPanel(frmCons& console);

  // The PFL buttons of the deck panels and the sound-bite panel.
  void PFL1_Click();
  void PFL2_Click();
  void PFL3_Click();
  // Loads the path into the PFL player on the PFL device and shows the panel (it does not play).
  void OpPFL(const QString& path);
  // Refreshes the panel and applies the monitor volume and balance; closes the panel when the
  // bar reaches its end. Run by the console's frame tick while the panel is shown.
  void Pfupd();
  void PflRun_Click();
  void pflpause_Click();
  void pflbackstart_Click();
  void Command1_Click();  // "Close"
  // Moves the listened position while an inch button (0 "..<", 1 ">..", 2 "<", 3 ">") is held.
  void pflinch_MouseDown(int index) { PflInchLoop(index); }
  void pflinch_MouseUp(int) { PflInchHeld = false; }
  void PflInchLoop(int index);
  // The user moved the seek bar: the player goes to the bar's whole second.
  void HScroll1_Scroll();
  // Puts the source player one second before the listened position and closes the panel; true
  // (panel kept open, "Track No Longer In Deck !") when the source holds another file now.
  bool PflSync();
  void PflSync_Click();
  void SyncStart_Click();

  // Where the panel opens for a source (twips, in the console): centred on its source as the
  // console's layout computed, at the height nearest the layout's where it lies on the rows of
  // the library lists under the crossfader, so that the pan and talk-over buttons, the lists'
  // headings and the buttons under them stay uncovered. Where the rows are not as high as the
  // panel (a console smaller than its design size), it covers them from their top to their foot.
  QPoint place(int source) const;

  // The text a number of seconds is shown with: to the hundredth, as the sound-bite bar shows a
  // position, with the user's decimal separator and no thousands separator ("1755.50").
  static QString secondsText(double seconds);
  // The widest text `secondsText` gives for a position or length of a track.
  static QString widestSecondsText();

  int PflSource = kNone;
  bool PflInchHeld = false;
  // One round of the inch loop, in milliseconds (the loop waits through the console's mix clock).
  int inchRoundMs = 15;

  // Controls inside Picture4 (objectName = the name).
  CommandButton *PflRun = nullptr, *pflpause = nullptr, *pflbackstart = nullptr;
  std::vector<CommandButton*> pflinch;  // 0..3
  ScrollBar* HScroll1 = nullptr;
  CommandButton *PflSyncButton = nullptr, *SyncStart = nullptr, *Command1 = nullptr;
  std::vector<Label*> Label40;  // 0 duration, 1 position, 2 title
  Label *Label41 = nullptr, *Label42 = nullptr;

 private:
  void open(int source, const QString& path, const QString& title, const QString& tag);
  void close();
  void fail(const std::exception& e, const QString& tag);
  frmCons& c_;
};

// The panel's refresh as the console's service: run by the frame tick while the panel is shown.
class ConsolePflDisplay : public PflDisplay {
 public:
  void updatePfl(frmCons& console) override;
};

}  // namespace tarvo
