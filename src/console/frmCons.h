#pragma once
// The console: the program's main window with two decks, the sound-bite player, the play queue,
// the crossfader and the library browser.
//
// Built here: start-up (Initialize, Load, Activate), the window and panel layout, deck loading and
// transport, and shutdown. The decks' state is the DeckModel Decks, the queue's the model of
// Queue; the controls show them. The players are the audio engine's MediaPlayer. What other
// modules provide (session events, queue marks, the library loader, the exit backup window, the
// library browser, and the services later parts bring) is reached through the ConsoleServices the
// console is built with (console/ConsoleServices.h).

#include <QAction>
#include <QDateTime>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "console/CautionRequest.h"
#include "console/ConsoleServices.h"
#include "console/Crossfade.h"
#include "console/DeckState.h"
#include "console/DisplayTick.h"
#include "console/GroupReplay.h"
#include "console/MixActions.h"
#include "console/ScreenLock.h"
#include "console/TalkOverDuck.h"
#include "console/TickErrors.h"
#include "console/frmConsDisplay.h"
#include "console/frmConsLayout.h"
#include "platform/forms/Form.h"
#include "platform/forms/InputHold.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/UpDown.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class HeldButton;
class HeldSlider;
class Image;
class MediaPlayer;
class cProgressBar;
class cDshow;
class PlayQueue;
class PflPanel;
class SoundBitePanel;
class InputScope;
class TrackIdMap;
class AudioDecoder;
struct PreparedTrackFile;
struct TrackInfoLines;
struct TrackFileReach;
struct QueueRow;

class frmCons : public Form {
  Q_OBJECT
 public:
  // A console built with the installed services (installConsoleServices).
  frmCons();
  // A console built with the given services; empty slots take the standard ones.
  explicit frmCons(const ConsoleServices& services);
  ~frmCons() override;

  // The services this console works with (every slot filled).
  const ConsoleServices& services() const { return services_; }
  // Where the queue marks go: the given service, or this console's own queue.
  QueueMarks& queueMarks() const;
  // A window the console handed over to closes: the console is enabled and shown again.
  void HandBack();
  // Ends the program as End Program does, without its questions and without the exit backup (the
  // system asks the program to end: a shutdown, a logout, a terminal closed): the console takes
  // no input any more, its settings are saved and it unloads, also while a deck plays, and the
  // program ends once what is queued is written.
  void EndWithoutQuestions();

  // ---- What the library tells the console's track holders ----
  // A track's music file was renamed: its queue rows take the new file and name, a deck holding
  // it shows the new name (and names the new file), and so do the track search's rows. Returns
  // the number of queue rows changed.
  int followTrackRename(const TrackFileRename& rename);
  // A track's music file was deleted: its queue rows and group-script elements go, and so do its
  // events in a group replay that runs and the track search's rows; a deck holding it says in its
  // title that the file is deleted. Returns the number of queue rows removed.
  int trackDeleted(long long trackId, const QString& path);
  // The name of the track a deck holds, as its title shows it at the load: the base name of its
  // music file in proper case (the title itself when the deck holds no file).
  QString deckTrackName(int deck) const;
  // A library load numbered the tracks anew: the queue, its group scripts, the decks, the tracks
  // already previewed and a group replay that runs follow the map.
  void followTrackIds(const TrackIdMap& map);
  // The event table of the group replay that runs; nullptr when none runs.
  const GroupReplayTable* groupReplay() const { return groupReplay_.get(); }

  // ---- Lifecycle ----
  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Resize() override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;

  // ---- Layout ----
  ConsLayout layout;
  // Runs the form layout for the given outer size and client width, then places the widgets.
  void Doresize(double formWidth, double formHeight, double scaleWidth);
  // Places every widget at its layout rectangle (twips rounded to pixels).
  void applyLayout();

  // ---- Decks ----
  // Deck number 2 is deck 1, 3 is deck 2.
  void CmdLoad2_Click() { loadButton(2); }
  void CmdLoad3_Click() { loadButton(3); }
  void Label8_Click();
  void Label9_Click();
  // Loads the selected queue row (in preview: a random library track) into the deck. While a deck
  // plays, the track's files are looked up, opened and read on a thread of their own and the
  // deck takes the track when they come, its message line saying meanwhile that it loads; the
  // console answers all the while. With nothing playing the load is made at once.
  void updload(int deck);
  // A load of the deck whose files are being made ready, or have come and wait for the end of
  // the fade that runs. A later load of the deck, START and STOP make it old: it is let go.
  bool deckLoadUnderWay(int deck) const { return deckLoads_[size_t(deck - 2)].has_value(); }
  // The first line of a deck's information box: date, chart position, tempo and length.
  static QString DeckInfoHead(const QString& date, const QString& hiPos, const QString& bpm,
                              long seconds);
  void SetConsoleEnabled(bool enabled);
  void CorrectTrackDuration(long trackId, int deck, double position);
  void StartDeck(int deck);
  void StopDeck(int deck);
  void waiting();
  void CmdMan2_Click() { manualStart(2); }
  void CmdMan3_Click() { manualStart(3); }
  void Command26_Click() { toggleMute(2); }
  void Command27_Click() { toggleMute(3); }
  void CmdRF2_MouseDown(int index) { seekDown(2, index); }
  void CmdRF3_MouseDown(int index) { seekDown(3, index); }
  void CmdRF2_MouseUp(int index) { seekUp(2, index); }
  void CmdRF3_MouseUp(int index) { seekUp(3, index); }
  void Command4_Click();
  void Command23_Click();
  void UpDown1_Change() { rateChanged(2); }
  void UpDown2_Change() { rateChanged(3); }
  void MediaPlayer2_EndOfStream() { deckEnded(2); }
  void MediaPlayer3_EndOfStream() { deckEnded(3); }
  void ScanDeck(int deck, int index, double duration);

  // ---- Caution panel and stop buttons (frmConsCaution.cpp) ----
  // Sets the request the caution panel asks about and shows it on the panel's labels.
  void PrepareCaution(const CautionRequest& request);
  // Opens the prepared caution panel Picture3 at (CautionLeft, CautionTop) for 3 seconds.
  void ShowCautionPanel();
  // The panel's action button: carries out the prepared request, then closes.
  void Command35_Click();
  void Timer1_Timer() { CloseCautionPanel(); }
  // Closes the panel unconfirmed: the pending action is dropped and counted in CautionTimeouts.
  void CloseCautionPanel();
  // True while the prepared request is refused: a repeat while the mix actions' gate is closed,
  // a load or a stop while a fade runs.
  bool CautionRefused() const;
  // The action button drawn disabled while a fade runs or a dub is held refuses its request.
  void ShowCautionRefusal();
  // Where the caution panel opens next: under the layout's control `anchor` (a deck panel or a
  // pan button), at its left edge. Every request sets it before the panel opens.
  void placeCautionBelow(const QString& anchor);
  // Raises a popup of the console (the PFL panel, the cancel popup) over the other controls but
  // under an open caution panel, which stays on top until it closes.
  void raiseUnderCaution(QWidget* popup);
  // The stop buttons of deck 1 and deck 2.
  void Command5_Click();
  void Command6_Click();

  // ---- State of the decks and of the caution panel ----
  // The decks (status, loaded track, duration, position, title, information, mute, rate); the
  // deck labels, the information boxes and the players' mute and rate follow it.
  DeckModel Decks;
  // The request the caution panel asks about.
  CautionRequest Caution;
  // The five jingle bank buttons Command28(0..4): each bank's name (the button's caption) and
  // the list it plays (the button's tag), as the setting "JingleSettings" keeps them.
  struct JingleBank {
    QString name = QStringLiteral("Not Set");
    QString list;
  };
  std::array<JingleBank, 5> JingleBanks;
  // Sets a bank and shows it on its button.
  void setJingleBank(int index, const JingleBank& bank);

  // The settings "JingleSettings" (the jingle volume, the AUTO FADE depth and speed, the banks'
  // names and lists) and "PlaySettings" (the fade speed, the fade out position, the PFL volume)
  // as the console stands.
  QString jingleSettingsText() const;
  QString playSettingsText() const;
  // Saves them as they stand, in the background, when the DJ changes one of them (a bank, a
  // slider): a crash later in the evening keeps the change.
  void saveJingleSettings();
  void savePlaySettings();

  // ---- Talk-over (frmConsTalkOver.cpp) ----
  // The decks are ducked while the DJ holds the talk-over (PRESS TO SPEAK or Space) or a sound
  // bite plays: the duck (Decks.duck) holds both decks down to the depth taken from SldAfade on
  // top of their own levels, so a fade or a crossfader move during it changes what each deck
  // comes back to, and nothing else does. Each holder holds on its own (Duck): the decks come
  // back once, when nothing holds them any more.
  void Command10_MouseDown() { TalkOverPress(TalkOverDuck::Button); }
  void Command10_MouseUp() { TalkOverRelease(TalkOverDuck::Button); }
  // `who` takes hold of the decks: they go down to the depth (taken from SldAfade), also from
  // wherever a restore has brought them, also while a fade runs (the fade goes on under the
  // duck). A press of a holder that already holds (a repeated Space) changes nothing.
  void TalkOverPress(TalkOverDuck::Holder who);
  // `who` lets go: the decks come back unless another holder still holds them. A release of a
  // holder that does not hold changes nothing.
  void TalkOverRelease(TalkOverDuck::Holder who);
  // Sets the duck moving towards where its holders want it (DuckTimer steps it on the console's
  // clock): steps of (11 - SldAfSpd) x 10 units, one every 10 ms. Nothing happens while the duck
  // already stands where it belongs or its ramp already moves.
  void AutoFadeRamp();
  // One tick of the duck's ramp (DuckTimer's tick): the steps due by the console's clock.
  void DuckTimer_Timer();
  // The holders, the depth and the level of the duck and its ramp.
  TalkOverDuck Duck;
  VbTimer* DuckTimer = nullptr;

  // ---- Mode options (frmConsAuto.cpp) ----
  // Creates OptPreview and wires the mode options and the talk-over button (called at the end
  // of the constructor).
  void buildAutomationControls();
  // TARVO and JUKEBOX clear PreviewMode when selected; PREVIEW sets it to its value.
  void OptTarvo_Click();
  void OptJukebox_Click();
  void OptPreview_Click();

  // ---- Automatic play and per-track transitions (frmConsAuto.cpp) ----
  // START / STOP: starts automatic play (Tarvo, jukebox or preview mode) or the group replay of
  // a group playlist in the queue, or stops what runs.
  void Option5_Click();
  void ConAutStart();
  // Locks (false) or unlocks the manual deck controls; the transition sliders, the PFL and the
  // seek buttons stay usable in plain automatic play.
  void SetManualControlsEnabled(bool on);
  // The automatic-play tick's work (run by the AutomaticPlay service): brings the waiting deck
  // in at the transition point, then loads the next queue row into a freed deck. A tick that
  // comes while an earlier one still waits returns at once.
  void AutomaticPlayTick();
  // The waiting deck is armed in the audio engine to start, at its full level, the moment the
  // track on air ends: the console may be held up past the transition point (a busy machine, a
  // slow disk), and the next track then follows without silence. Armed while automatic play
  // waits for a transition it is to run itself (not during a pause at the track end, and not in
  // jukebox mode, whose pause between tracks is wanted); disarmed otherwise.
  void armFollowOn();
  // The level of that start: full, under the talk-over's duck in force. Every change of the duck
  // reaches the engine at once, so a deck started while the DJ speaks comes in ducked.
  int followOnVolume() const;
  // A deck was moved (sought, wound or synchronised): a move of the track on air takes back the
  // start armed on its end, which automatic play arms again at once on the end it now has, so
  // the track never ends without the next one following.
  void deckMoved();
  // The engine started the waiting deck at the end of the track on air before the tick could
  // run the transition: the deck is taken as brought in, fully up, and the transition's
  // bookkeeping (its queue mark, the next settings, the daily log) follows. A deck the engine
  // started is never started again: one that has played out meanwhile keeps its end.
  void takeOverFollowOn(int deck);
  // Takes over a deck the engine has started after the end of the other one, if any: the first
  // thing the console does with the decks after that end (the end itself, the tick, STOP, the
  // pause at the end), so nothing it does next meets a deck that plays while it is shown waiting.
  void takeOverStartedFollowOn();
  // After START has brought a deck on air: a track that no transition from a loaded deck brought
  // in (one found playing, or taken up where it had stopped) is taken as brought in, with its
  // own transition and its daily log line (unless its time on the deck has one already), and the
  // other deck, whatever track of before it holds, is freed for the next row, which then follows
  // it as after any transition. A pan that would begin later than its point (the track has less
  // left than that) becomes a part fade: the next track comes in at full while this one ends,
  // never up from silence after it.
  void takeUpTrackOnAir();
  // START takes up a track alone on the decks (playing where it is heard, or stopped in its
  // track): it plays on and the crossfader goes to its end at once. Nothing else plays, so no fade
  // is needed, and none holds automatic play's tick up while the track may end.
  void takeUpAlone(int deck);
  // The deck plays where it is heard: not muted, and short of the silent end of its fader.
  bool heardOnAir(int deck) const;
  // The deck's track has played out: stopped, having played to its end since its load (wherever
  // it stands now). START does not play it again; the deck is free for a row, as an empty one.
  bool playedOut(int deck) const;
  // While automatic play runs: a file is being made ready for a deck aside. Once it has come the
  // deck takes it at once, or at the first tick after the fade that runs then.
  bool automaticLoadUnderWay() const { return automaticLoad_ && !automaticLoad_->ready; }
  // Stops automatic play as STOP does; a reason given is said in a message that waits for nobody
  // and goes to the error log.
  void stopAutomaticPlay(const QString& why);
  // The transition the track on air in the deck goes out by (SetFade), its point at most the
  // track's length.
  void takeTransitionOf(int deck);
  // Loads the next queue row (in preview: a random library track) into the deck a transition
  // or a track end has freed, or that a failed load left empty, beside the deck on air: the next
  // row whose track is on neither deck, else (a short queue) one of the deck's own track. The
  // row's file is made ready aside (TrackFileReach.h) while the music plays, and the deck takes
  // it once it is (or the first tick after a fade that runs then). A row that cannot be loaded
  // is passed over at once, marked so in the queue, and the next is made ready for the same
  // deck; automatic play stops only when the track's folder cannot be reached (the row stays
  // selected, so START goes on from it) or every row has been tried since the last load that
  // worked.
  void LoadNextQueueTrack();
  // After a transition brought the deck on air: the next transition's settings and the daily
  // log line.
  void Updplay(int deck);
  // How the track on air in the deck goes out: its own settings (custom flag in line 7), else
  // the defaults from its start style and the other track's end style; jukebox mode mixes by a
  // part fade 1 s before the end.
  void SetFade(int deck);
  // A track just loaded that asks to come in earlier takes over the point, kind and speed.
  void FadeOver(int deck);
  // Appends the day's session log line for a track brought on air, in the background (the
  // services' writer); a failure is said once, without stopping anything.
  void UpdRoyal(const QString& title);
  // Replays the group playlist in the queue event by event (frmConsGroup.cpp).
  void PlayGrp();
  // A plain start of the replay with nothing else on air: the crossfader goes to the deck's end,
  // so the track is heard at its own level wherever the DJ left the crossfader before.
  void groupStart(int deck);
  CheckBox* Option7 = nullptr;  // RANDOM
  int NextTransitionKind = 0;   // 1 dub, 2 part fade, 3 pan fade; 0 none set
  bool GroupAbort = false;
  // Uniform in [0, 1): the random order's draw (tests give their own).
  std::function<double()> RandomNumber;

  // ---- Form state (shared by the console's procedures) ----
  bool AutoSetFadeSpeed = false;
  bool PauseAtEnd = false;
  QString StatusText, StatusAltText;
  bool StatusToggle = false;
  QString AboutLine;
  bool ScanActive = false;
  long CautionTimeouts = 0;
  QString CautionTitle;
  float CautionLeft = 0, CautionTop = 0;
  bool PreviewMode = false;
  std::vector<long> PreviewHistory{0};
  long PreviewPick = 0;
  long QueueRow = 0;
  QDateTime ConsoleLoadTime;
  long InfoLineChars = 0;
  bool QuitFlag = false;
  QString ScreenLockCode;
  QString EmptyQueueName;
  long ScreenTwipsWidth = 0, ScreenTwipsHeight = 0;

  // ---- Players and position bars ----
  MediaPlayer* MediaPlayer1 = nullptr;  // sound bites
  MediaPlayer* MediaPlayer2 = nullptr;  // deck 1
  MediaPlayer* MediaPlayer3 = nullptr;  // deck 2
  MediaPlayer* MediaPlayer4 = nullptr;  // end-of-track warning
  MediaPlayer* deckPlayer(int deck) const { return deck == 2 ? MediaPlayer2 : MediaPlayer3; }
  std::unique_ptr<cProgressBar> BitePositionBar, Deck1PositionBar, Deck2PositionBar;
  cProgressBar* deckBar(int deck) const;

  // ---- Timers ----
  VbTimer* VisualDisplayTimer = nullptr;
  VbTimer* FrameUpdateTimer = nullptr;
  VbTimer* Scopetimer = nullptr;
  VbTimer* PanTimer = nullptr;
  VbTimer* Timer1 = nullptr;  // closes the caution panel 3 s after it opened

  // ---- Controls (objectName = the name) ----
  std::vector<PictureBox*> Picture1;  // 1..11, 13..16; nullptr at 0 and 12
  PictureBox *Picture2, *Picture3, *Picture4, *Picture5, *Picture6, *Picture7, *Picture9;
  Slider *SldCrossPan, *SldVolLeft, *SldVolRight, *SldJingVol, *SldAfade, *SldAfSpd, *SldFadeSp,
      *SldDelta, *SldPflVol, *SldPflBal;
  std::vector<CommandButton*> Command28;
  std::vector<Label*> LblDeckStat, LblMref, lbldisplay, LblGenInfo, Label20, Label21;
  std::vector<TextBox*> TempText;
  TextBox *Text16, *Text17, *Text4, *Text5, *Text8, *Text9;
  std::array<std::array<TextBox*, 5>, 2> TimingBox;  // Text12,14,18,20,22 / Text13,15,19,21,23
  Label *Label16, *Label17, *Label8, *Label9, *Label36, *Label37, *Label23, *Label24, *Label45;
  CommandButton *CmdLoad2, *CmdLoad3, *Command4, *Command23, *Command26, *Command27, *CmdMan2,
      *CmdMan3, *Command35, *PFL1, *PFL2, *PFL3, *CmdClEdit, *Command5, *Command6;
  std::vector<CommandButton*> CmdRF2, CmdRF3;
  UpDown *UpDown1, *UpDown2;
  ListView* ListView2;  // the play queue's list (owned by the form, run by Queue)
  ListBox* List3;       // group scripts of the queue
  Label* LblLastQue;
  std::unique_ptr<PlayQueue> Queue;
  // The pre-fade-listen player.
  std::unique_ptr<cDshow> PflPlayer;
  // The PFL panel (PflPanel.h), the sound bites and jingle bank (SoundBitePanel.h) and the input
  // scope (InputScope.h), each with its controls and procedures.
  std::unique_ptr<PflPanel> Pfl;
  std::unique_ptr<SoundBitePanel> Bites;
  std::unique_ptr<InputScope> Scope;
  std::vector<ComboBox*> Combo1;

  // Longest time `waiting` holds a mix action for a started deck, in milliseconds.
  int waitingLimitMs = 5000;
  // Pause between two rounds of a held seek, in milliseconds.
  int scanRoundMs = 100;

  // Number of fields of the stored settings.
  static constexpr int kJingleFields = 13;
  static constexpr int kPlayFields = 3;

  // ---- Display tick and frame tick (frmConsDisplay.cpp) ----
  // Creates the controls of the clock, the lamps' shapes, the mode banner and the pause button,
  // and wires both timers to their handlers (called at the end of the constructor).
  void buildDisplayControls();
  void VisualDisplayTimer_Timer();  // conT1, which ends by running Vis2
  void conT1();
  void Vis2();
  void ToggleStatusLine();
  void FrameUpdateTimer_Timer();
  void CmdRoboPause_Click();
  // The automatic-play tick, run at the end of Vis2 while automatic play runs and no fade runs:
  // the AutomaticPlay service's tick.
  void AutoPlayTick();
  // The frame tick's interval: 200 ms, or while it is throttled (a crossfader movement keeps the
  // processor busy) 1200 - gCpuMHz ms up to 1000 MHz (an unknown clock, 0, counts as slow).
  static int FrameTickInterval(bool throttled);

  // The display tick's decisions and the state it keeps between ticks: lamps, status phase, the
  // session clock (seconds since the console was made), the clock face, the warnings, the mode
  // banner and the decks' remaining times.
  DisplayTick Display;
  double BitePosition = 0;
  // Read by the display tick, written by the group replay (GroupRow, GroupRowCount) and automatic
  // play (RandomOrder).
  long GroupRow = 0, GroupRowCount = 0;
  bool RandomOrder = false;

  // Controls of the display tick (objectName = the name).
  std::array<ShapeControl*, 2> Shape6{};                // on-air lamps of deck 1 and deck 2
  ShapeControl *Shape13 = nullptr, *Shape36 = nullptr;  // frames of deck 1
  ShapeControl *Shape17 = nullptr, *Shape11 = nullptr;  // frames of deck 2
  ShapeControl* ShpClockFace = nullptr;
  LineControl *LineHour = nullptr, *Lineminute = nullptr, *LineSecond = nullptr;
  Label* Label18 = nullptr;                     // running time since the load
  TextBox *Text10 = nullptr, *Text7 = nullptr;  // date and time
  std::vector<Label*> Label2;                   // Label2(0..10) as far as they exist
  std::vector<Label*> Label32;                  // Label32(3): the mode banner
  CommandButton *Command32 = nullptr, *CmdRoboPause = nullptr;
  OptionButton *OptJukebox = nullptr, *OptTarvo = nullptr, *OptPreview = nullptr;
  // Menus enabled only while the console is idle.
  QAction *mnuQuit = nullptr, *mnuSetting = nullptr, *Pquiz = nullptr, *mnuDatamanager = nullptr;

  // ---- Mixing (frmConsMixer.cpp: the mixer sliders; frmConsFade.cpp: the cross-fade engine
  // and the mix actions) ----
  // Creates the mixing controls (cancel popup, readouts, CancTimer), sets the sliders' ranges
  // and wires sliders, mix buttons and timers (called at the end of the constructor).
  void buildMixing();
  // At load, after the stored settings: the handlers that give the players and the talk-over
  // the restored values, and the fade and cancel-popup timers.
  void loadMixing();
  // Mixer sliders: value-change handlers (the scroll events run the same).
  void SldCrossPan_Change();
  void SldCrossPan_Click();
  void SldVolLeft_Change();
  void SldVolRight_Change();
  void SldFadeSp_Change();
  void SldDelta_Change();
  void SldJingVol_Change();
  void SldAfade_Change();
  void SldAfSpd_Change();
  void SldPflVol_Change();
  void SldPflBal_Change();
  // Sets a slider's value clamped to its range (the change handler runs when it changes).
  static void setClamped(Slider* slider, int value);
  // Cross-fade engine (Fade). conpan answers whether a fade was set up (false: refused by a
  // cancel, which it has then cleared, or failed).
  bool conpan(int direction, int kind) { return Fade->begin(direction, kind); }
  void PanTimer_Timer() { Fade->tick(); }
  // Opens the cancel popup for 2 seconds beside the mix button, over no deck control.
  void ShowCancelPopup(const QString& buttonName, float buttonLeft, float buttonTop, int host);
  // Where the cancel popup opens (form pixels) for the button, lying in `anchor` (its deck panel,
  // or the pan button itself).
  QPoint cancelPopupPlace(const QRect& button, const QRect& anchor) const;
  void CancTimer_Timer();
  void CmdConfirm_Click();
  void ThrottleFrameUpdate(bool on);
  // Off while a fade runs: slower display ticks and locked deck panels, pan buttons, START and
  // Synchro + Start. It does not yield.
  void SetFadeDisplayMode(bool on);
  // A dub is now held, or no longer held: what it refuses is drawn disabled while it is held, as
  // during a fade, and its button drawn down. It does not yield.
  void ShowDubHold();
  void SetMixControlsEnabled(bool on);
  // Drops a pending cancel request; automatic play and group replay call it when they start.
  void ClearCancelRequest();
  // Mix actions: the buttons' events and the procedures behind them.
  void CmdPFade2_MouseDown() { Mix->press(2, MixActions::PlayAndFade); }
  void CmdPFade3_MouseDown() { Mix->press(3, MixActions::PlayAndFade); }
  void CMdD2pan_MouseDown() { Mix->press(2, MixActions::Pan); }
  void CMdD3Pan_MouseDown() { Mix->press(3, MixActions::Pan); }
  void CmdDub2_MouseDown() { Mix->press(2, MixActions::DubButton); }
  void CmdDub3_MouseDown() { Mix->press(3, MixActions::DubButton); }
  void CmdDub2_MouseUp() { Mix->releaseDub(2); }
  void CmdDub3_MouseUp() { Mix->releaseDub(3); }
  void CmdPFade2_MouseMove() { fadeTimeTip(CmdPFade2, 2); }
  void CmdPFade3_MouseMove() { fadeTimeTip(CmdPFade3, 2); }
  void CMdD2pan_MouseMove() { fadeTimeTip(CMdD2pan, 3); }
  void CMdD3Pan_MouseMove() { fadeTimeTip(CMdD3Pan, 3); }
  void CmdPfade2proc() { Mix->playAndFade(2); }
  void CmdPFade3proc() { Mix->playAndFade(3); }
  void CMdD2panproc() { Mix->pan(2); }
  void CMdD3panproc() { Mix->pan(3); }
  void Dub2Proc() { Mix->dub(2); }
  void Dub3Proc() { Mix->dub(3); }

  // The mixing: the cross-fade engine (law, fades, cancel; its state: kind, direction, running,
  // fade speed) and the mix actions behind the buttons.
  std::unique_ptr<Crossfade> Fade;
  std::unique_ptr<MixActions> Mix;
  long TransitionPoint = 0;  // seconds before the end at which automatic play mixes
  long FadeSpeedReadout = 0;

  // Controls of the mixing (objectName = the name).
  CommandButton *CmdPFade2 = nullptr, *CmdPFade3 = nullptr, *CMdD2pan = nullptr,
                *CMdD3Pan = nullptr, *CmdDub2 = nullptr, *CmdDub3 = nullptr;
  PictureBox* Pic10 = nullptr;  // the cancel popup
  CommandButton* CmdConfirm = nullptr;
  CommandButton* Option5 = nullptr;  // the automatic-play button (locked during fades)
  std::vector<Label*> Label11;       // readouts 0..6
  VbTimer* CancTimer = nullptr;

  // ---- Tool launchers (frmConsTools.cpp): the tool-launcher panel Picture1(8) and the
  // launchers of the menus; each names its form to the tool-form manager (ToolFormManager.h). A
  // launcher whose form is not in this build is disabled with the tool tip "Not available in this
  // version" ----
  // Creates the tool-launcher panel's controls (called at the end of the constructor).
  void buildToolLaunchers();
  // Enables each launcher whose form is registered and disables the others.
  void enableLaunchers();
  void Command7_Click();   // "Set Timer": the automatic-play start timer
  void quiz_Click();       // "&Run Quiz V1.1"
  void Command3_Click();   // "Ripper"
  void Command32_Click();  // "Show": the utility-folder player
  void Command34_Click();  // "Search": the track search
  void mnuconfig_Click();  // "&Settings"
  void memstat_Click();    // "&Memory Status"
  void Command13_Click();  // "Save": the playlist manager saving the play queue
  void Command14_Click();  // "Load": the playlist manager loading into the play queue
  void Command15_Click();  // "Show": the session list
  void Command8_Click();   // "Play": the CD player
  void mnuAbout_Click();   // "&About Tarvo 2007"
  void Mbox_Click();       // "&msgbox": the track data backup
  CommandButton *Command7 = nullptr, *Command3 = nullptr, *Command8 = nullptr, *Command13 = nullptr,
                *Command14 = nullptr, *Command15 = nullptr, *Command34 = nullptr;
  Image* Image1 = nullptr;  // the information bank's icon

  // ---- Menus, keys and the screen lock (frmConsMenus.cpp) ----
  // Makes the menu bar from the idle menus and adds the rest (called by the constructor after the
  // display controls), and installs the key preview, which sees the console's keys before its
  // controls do.
  void buildMenus();
  // The keys with their codes (F2 113, F6 117, F7 118, F8 119, F10 121, F11 122, F12 123, keypad
  // 4 100, keypad 6 102, Space 32) and the shift state. A mix key presses its button: keypad 4
  // and 6 the play-and-fade buttons of deck 1 and deck 2 (as F7 and F11); F8 and F12 hold a dub
  // until the key comes up.
  void Form_KeyDown(int keyCode, int shift);
  void Form_KeyUp(int keyCode, int shift);
  void mnuEnd_Click();
  void mnuDman_Click();
  void mnuHtoppic_Click();
  void Lockscr_Click();
  // Locks (false) or unlocks (true) the controls the screen lock covers; locking also closes the
  // caution panel unconfirmed and the cancel popup and hides the active tool form, unlocking shows
  // that form again.
  void EnableConsoleControls(bool enabled);
  // Every path that enables or disables a panel, a menu or a control the screen lock covers.
  void setLockableEnabled(QWidget* control, bool on) { Lock.setEnabled(control, on); }
  void setLockableEnabled(QAction* control, bool on) { Lock.setEnabled(control, on); }
  bool screenLocked() const { return !ScreenLockCode.isEmpty(); }
  ScreenLock Lock;
  // The menu bar's menus and items (the idle menus mnuQuit, mnuSetting, Pquiz and mnuDatamanager
  // are above).
  QAction *mnuEnd = nullptr, *mnuconfig = nullptr, *quiz = nullptr, *mnuDman = nullptr,
          *Mbox = nullptr, *mnuHelp = nullptr, *mnuHtoppic = nullptr, *mnuAbout = nullptr,
          *memstat = nullptr, *Lockscr = nullptr;

 private:
  // Names the form to the tool-form manager; true when it was shown.
  bool requestToolForm(const QString& name);
  void stopDuckRamp();

 private:
  void fadeTimeTip(CommandButton* button, int kind);
  // The console as the mixing's host (frmConsFade.cpp).
  class MixingHost;
  struct MixingHostDeleter {
    void operator()(MixingHost* host) const;
  };
  std::unique_ptr<MixingHost, MixingHostDeleter> mixingHost_;
  void buildMixingEngine();
  // The DJ's hand on the crossfader's handle: from its press until the mouse button is up.
  HeldSlider* crossfaderHand_ = nullptr;
  // The hand on each deck's seek buttons (deck 1, deck 2; CmdRF2/CmdRF3 by index).
  std::array<std::array<HeldButton*, 4>, 2> seekHands_{};
  // The held dub's button stays drawn down while its dub is held, whatever disables the console
  // for a moment meanwhile.
  void keepHeldDubsDrawnDown();

 private:
  void buildControls();
  void captionControls();
  void fitDeckInfo();
  // Display tick internals (frmConsDisplay.cpp).
  void deckLamp(int deck);
  void endOfTrackWarning(int deck);
  void modeBanner();
  void showBanner();
  void showClockFace();
  void frameDeck(int deck);
  // The deck's remaining time in its readout (Text8, Text9), from the deck's position.
  void showRemaining(int deck);
  void reportTickError(int which, const QString& description, const QString& tag);
  std::array<TickErrors, 3> tickErrors_;  // conT1, Vis2, conT2 (the frame tick)
  qint64 clockStartMs_ = 0;               // the monotonic clock when the console was made
  void loadButton(int deck);
  // A deck's stop button: asks through the caution panel before stopping a deck that is on air.
  void stopButton(int deck);
  void manualStart(int deck);
  void toggleMute(int deck);
  void seekDown(int deck, int index);
  void seekUp(int deck, int index);
  void rateChanged(int deck);
  void deckEnded(int deck);
  // The deck's player learned the exact length of its file after the load (damage was cut out of
  // it): a deck that shows its player's length shows that one.
  void deckLengthKnown(int deck);
  // The part of updload that puts a checked file into the deck; it raises an error, with the deck
  // as it was, when the file does not decode or its information file is damaged. `queueRow` is
  // the serial of the queue row the file comes from (0 for none): the row the deck's start, stop,
  // end and replacement mark.
  // A file already opened for it (`opened`) and an information file already read (`info`) are
  // taken as they are; else they are opened and read here.
  void loadTrack(int deck, long trackId, uint64_t queueRow, const QString& path,
                 const QString& requestData, std::unique_ptr<AudioDecoder> opened = nullptr,
                 const TrackInfoLines* info = nullptr);
  // What a load puts into a deck: the track chosen, and for a preview pick the library tracks it
  // tries in turn (a random order of those not picked before in this round).
  struct LoadChoice {
    long trackId = 0;
    uint64_t queueRow = 0;  // the serial of its queue row; 0 for none
    QString path, requestData;
    bool preview = false;
    std::vector<std::pair<long, QString>> candidates;  // preview: id and music file
    long previewSlot = 0;                              // preview: its place in PreviewHistory
  };
  // The queue's selected row (QueueRow set to it), or preview's untried tracks. No disk is read.
  LoadChoice chooseLoad();
  // The end of every load: the deck takes the chosen track (loadTrack), or keeps what it held with
  // its line saying why (refuseLoad, failedLoad); the load is logged when it loaded. With
  // `prepared` the files were made ready aside and are taken as they are; without, the file is
  // checked, opened and read here.
  void landLoad(int deck, const LoadChoice& choice, PreparedTrackFile* prepared);
  // A load that loads nothing because the file cannot be had: the deck's line says which
  // ("Out Of Reach ", "Missing File " or "Bad File ", then the path) and loadFailure_ why.
  void refuseLoad(int deck, const QString& path, const TrackFileReach& reach, const QString& why);
  // A load that failed in the file's open or its information file: said in a box (not during
  // automatic play, which says it itself), the deck as it was.
  void failedLoad(int deck, const QString& why);
  // A deck (or the sound-bite player) plays.
  bool aDeckPlays() const;
  // ---- Loads while a deck plays (frmConsDecks.cpp) ----
  struct DeckFiles;  // the files made ready, and which candidate they are
  struct DeckLoad {
    unsigned ticket = 0;  // which request this is
    LoadChoice choice;
    QString lineBefore, waitLine;      // the deck's line before, and while it waits
    std::shared_ptr<DeckFiles> ready;  // null while the files are being made ready
  };
  // Makes the chosen track's files ready aside; the deck says it loads meanwhile.
  void beginDeckLoad(int deck, LoadChoice choice);
  // The files of the deck's load `ticket` have come: taken, unless the load has been made old.
  void deckLoadCame(int deck, unsigned ticket, std::shared_ptr<DeckFiles> ready);
  // The deck takes the files that have come (not while a fade runs: its end takes them). A row
  // that left the queue meanwhile, or a preview track that left the library, is not loaded.
  void takeDeckLoad(int deck);
  // Lets go of every load under way (START, STOP): what comes of them is loaded nowhere.
  void letGoOfDeckLoads();
  // The load's wait line on the deck gives way to what it said before.
  void letGoOfDeckLoad(int deck, const DeckLoad& load);
  // The deck's load has been taken or let go: what waited for it goes on.
  void deckLoadEnded(int deck);
  // A change of the deck (DeckModel::deckChanged): a start of it, or another track on it, makes
  // its load under way old at once: the deck keeps what it holds and plays, and what comes of the
  // load is let go.
  void noteDeckChangeForLoad(int deck, unsigned fields);
  std::array<std::optional<DeckLoad>, 2> deckLoads_;
  unsigned deckLoadTicket_ = 0;
  static QString describeLoadError(const std::exception& e);
  void applyJingleSettings(const QString& stored);
  void applyPlaySettings(const QString& stored);
  void logEvent(int code, int deck, long position);
  // Reports a session event of the deck (its track, length and the fade speed as they stand).
  void logSession(int code, double time, int deck, int kind, long position);
  void panelResized(int index);
  ConsoleServices services_;
  void mark(int deck, int kind);
  // Automatic play internals (frmConsAuto.cpp, frmConsGroup.cpp).
  void selectQueueRow(int row);
  // The next queue row from the selected one whose track is on neither deck; with `forDeck`, a
  // row whose track is the one that deck holds counts too (the deck is to take a new row, and
  // the selected row is taken even when the deck holds its track).
  bool chooseNextQueueRow(int forDeck = 0);
  // Waits `ms` on the monotonic clock with the event loop turning; false when the program ends
  // or `abort` answers true.
  bool waitMs(qint64 ms, const std::function<bool()>& abort);
  // Group replay: runs row r of the replay's table, unless its track has left the library. A
  // load never stops a deck on air (groupLoadDeck); every other event follows its track to the
  // deck that holds it and acts on no other track. False when the replay was stopped during a
  // wait.
  bool runGroupRow(int r, int queueRows, bool& repeat, const std::function<bool()>& aborted);
  // The deck action of an event row (start, dub, fade, stop, position: its code) on deck d.
  void runGroupEvent(const std::vector<QString>& row, int code, int d);
  // On air: the deck's player plays, unmuted, short of the silent end of the crossfader's law
  // (where a fade leaves the deck it took off).
  bool deckOnAir(int deck) const;
  // The first queue row among 1..queueRows whose track id reads as `trackId`; 0 when none.
  int firstQueueRowOf(const QString& trackId, int queueRows) const;
  // Where a load of row r goes: the recorded deck when it is off the air, else the other deck
  // when it is off the air and holds no track the replay still acts on; else it waits until one
  // of them is. What is on air plays on until a fade takes it off. 0 when the replay was stopped
  // during the wait.
  int groupLoadDeck(int r, int recorded, std::optional<long long> track,
                    const std::function<bool()>& aborted);
  // ---- START (frmConsAuto.cpp) ----
  // Its parts: the console drawn stopped (a file being made ready let go, the levels START kept
  // handed back to the faders) or running; each mode's start.
  void showAutomaticPlayStopped();
  void showAutomaticPlayRunning();
  void startGroupReplay();
  void startPreview();
  // Preview's start once deck 1's load is there: deck 2's pick, and deck 1 brought in.
  void finishPreviewStart();
  // A preview START that waited for deck 1's load goes on once the load has come or been let go
  // (not after STOP).
  void resumePreviewStart();
  void startQueuePlay();
  // A track the DJ took off the air stays off: one that plays where nobody hears it (muted, or
  // at the silent end of its fader) is stopped now, and with both decks heard, the one the
  // crossfader favours stays on air and the other is faded off and stopped (takeOff). What stays
  // on air keeps the level the DJ left it at as its ceiling. False when STOP came during the fade.
  bool takeOffWhatTheDJTookOff();
  void takeOff(int deck);
  // How START finds a deck. The one rule: a track that has played out, or that START took off
  // the air, is never started again, and its deck counts as free as an empty one does.
  enum class AtStart {
    OnAir,     // plays
    Free,      // empty, or its track has played out
    TakenOff,  // START took its track off the air
    Waits,     // loaded and cued by hand, or stopped in its track
  };
  AtStart atStart(int deck) const;
  // The deck takes a queue row at START: a free one; one taken off the air beside a deck on air
  // or another one taken off (beside one that can come in, it takes its row after that one has
  // come in); one stopped in its track beside a deck on air (it is not resumed). A deck cued by
  // hand keeps its track, which comes in before the selected row when it waits beside the track
  // on air (the selected row follows it), and by deck order when nothing plays.
  bool takesARow(int deck) const;
  // With nothing on air: two decks that take rows take the selected row and the one after it,
  // one alone the selected row (or the first after it whose track the other deck holds not),
  // loaded at once. False when automatic play stopped because no row could be loaded.
  bool loadRowsAtStart();
  // One deck comes in: a deck alone on air is taken up where it plays, else a loaded deck by its
  // play-and-fade or one stopped in its track where it stopped, deck 1 first.
  void bringInAtStart();
  std::array<bool, 2> takenOff_{};  // per deck (2, 3): START took its track off the air

  // ---- Automatic play's loads (frmConsAuto.cpp) ----
  // True when the row's track is on the deck (a sound bite's row by its file).
  bool rowOnDeck(const tarvo::QueueRow& row, int deck) const;
  // The row the deck takes next (chooseNextQueueRow, else one of the deck's own track), passing
  // over the rows tried since the last load that worked; false when none is left.
  bool chooseRowForDeck(int deck);
  // Makes the selected row's file ready for the deck aside; the deck takes it when it comes.
  void beginAutomaticLoad(int deck);
  // The file made ready is taken: loaded, or its row passed over and the next one made ready.
  void actOnAutomaticLoad();
  // Loads the selected row into the deck now (nothing is on air yet), passing over the rows that
  // cannot be loaded. False when automatic play stopped.
  bool loadRowNow(int deck);
  enum class LoadOutcome { Loaded, PassedOver, Stopped, Nothing };
  // The deck takes the row's file as it was made ready: loaded; or passed over with the next row
  // selected; or automatic play stopped (its folder out of reach, every row tried); or nothing,
  // when the row went from the queue and no other is left.
  LoadOutcome takeAutomaticLoad(int deck, uint64_t serial, PreparedTrackFile prepared);
  // A row passed over: marked, logged, and counted in the run of rows passed over.
  void passOver(const tarvo::QueueRow& row, const QString& why, bool missing);
  // A load worked after a run of rows passed over: the deck's line names the first of them and
  // why, and one notice says the run (unless every row of it was said before).
  void passRunLoaded(int deck, const tarvo::QueueRow& loaded);
  // Preview: loads a random library track into the deck as its Load button does; a failure is
  // logged and said once until a track loads (previewLoadEnded, at the end of the load).
  void loadPreviewTrack(int deck);
  void previewLoadEnded();
  // The deck's preparations for a load, as its Load button makes them (its rate, its caution
  // panel), and the width of its information lines.
  void readyForLoad(int deck);
  void measureInfoLine(int deck);
  // Loads queue row `row` into the deck with its files already made ready.
  void loadPreparedRow(int deck, int row, PreparedTrackFile& prepared);
  struct AutomaticLoad {
    int deck = 0;
    uint64_t row = 0;     // the serial of the row
    unsigned ticket = 0;  // which request this is: one that STOP or a later one replaced is dropped
    std::shared_ptr<PreparedTrackFile> ready;  // null while it is being made ready
  };
  std::optional<AutomaticLoad> automaticLoad_;
  unsigned automaticLoadTicket_ = 0;
  // Rows passed over since the last load that worked, which no row is tried again before a load
  // works; the rows whose passing over has been said since START.
  std::set<uint64_t> triedRows_, passedOverSaid_;
  struct PassRun {
    int rows = 0;
    QString first;         // why the first row of the run was passed over
    QString name;          // its row's text
    bool missing = false;  // its file is not there (else it does not play)
    QString unsaid;        // why the first row not said before was passed over
  };
  PassRun passRun_;
  bool previewLoadFailing_ = false;  // a preview load failed and was said; none loaded since
  bool previewStartWaits_ = false;   // a preview START waits for deck 1's load (resumePreviewStart)
  bool autoTickRunning_ = false;
  bool groupReplayRunning_ = false;
  // Per deck (2, 3): the track on it is the last one of a group replay that has run through,
  // playing out without the end-of-track warning until the deck takes another track.
  std::array<bool, 2> replayTail_{};
  // Per deck (2, 3): the deck shows its player's length (the track has no stored length).
  std::array<bool, 2> lengthFromPlayer_{};
  // Per deck (2, 3): the track on it has its line in the daily log for this time on the deck.
  std::array<bool, 2> dailyLogged_{};
  // Why the latest load (updload) failed; empty when it loaded. Automatic play says it itself,
  // without a box on air.
  QString loadFailure_;
  std::unique_ptr<GroupReplayTable> groupReplay_;  // while a replay runs
  QStringList dailyLogErrorsShown_;                // warnings said
  bool dailyLogFailing_ = false;                   // a failure was said; no line written since
  void dailyLogWritten(const QString& title, const QString& warning, std::exception_ptr error);
  bool trackLengthFailing_ = false;  // a failure was said; no length stored since
  void trackLengthWritten(const QString& name, std::exception_ptr error);
  bool settingsFailing_ = false;  // a failure was said; no setting saved since
  void settingSaved(std::exception_ptr error);
  // Saves the settings of a slider's whenever the DJ moves it (at the end of a drag).
  void saveWhenTheDJMoves(Slider* slider, void (frmCons::*save)());
  // The deck labels, information boxes and the players' mute and rate as views of Decks.
  void showDeck(int deck, unsigned fields);
  // The first selected queue row, 0 when none is selected.
  int selectedQueueRow() const;
  std::vector<std::unique_ptr<PositionSource>> positionSources_;
  int seekIndexDown_ = -1;
  // From the DJ's OK to quitting until the program has ended: no window of the program but the
  // exit backup's (and its boxes) takes input, so nothing starts the music again.
  std::unique_ptr<InputHold> exitHold_;
  bool endingWithoutQuestions_ = false;  // EndWithoutQuestions: the unload refuses nothing
};

}  // namespace tarvo
