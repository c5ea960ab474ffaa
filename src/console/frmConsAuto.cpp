// Automatic play on the console: the START/STOP button, the mode options and RANDOM, the
// automatic-play tick that brings the waiting deck in at the transition point, the loading of
// the next queue row, the per-track transition settings, the bookkeeping after a transition and
// the daily session log. The waits go through the console's mix clock and monotonic clock.
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "app/FsystemControl.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/Crossfade.h"
#include "console/DailyLog.h"
#include "console/PlayQueue.h"
#include "console/TrackFileReach.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/HeldButton.h"
#include "platform/forms/Twips.h"
#include "platform/forms/VbColor.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// A field read as a whole number (nearest, halves to even); nullopt when it is not a number.
std::optional<int> wholeField(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v) || std::abs(v) > 2147483647.0) return std::nullopt;
  return static_cast<int>(std::nearbyint(v));  // the default rounding mode: halves to even
}

QString field(const QStringList& fields, int index) {
  return index < fields.size() ? fields[index] : QString();
}

constexpr VbColorValue kCyan = 0xFFFF00u;  // red 0, green 255, blue 255 (BGR)

// A row as automatic play starts it: to be played, with no mark.
void markToBePlayed(tarvo::QueueRow& r) {
  r.color = kCyan;
  r.comment.clear();
  r.mark = 0;
}

}  // namespace

// ---- Controls ----

void frmCons::buildAutomationControls() {
  PictureBox* settings = Picture1[10];
  OptPreview = findChild<OptionButton*>(QStringLiteral("OptPreview"));
  if (!OptPreview) {
    OptPreview = new OptionButton(settings, QStringLiteral("OptPreview"));
    OptPreview->setCaption(QStringLiteral("PREVIEW"));
    setTwipsGeometry(OptPreview, 120, 1380, 1300, 255);
  }
  OptTarvo->setChecked(true);  // selected at design time
  OptTarvo->onClick = [this] { OptTarvo_Click(); };
  OptJukebox->onClick = [this] { OptJukebox_Click(); };
  OptPreview->onClick = [this] { OptPreview_Click(); };
  Option7 = findChild<CheckBox*>(QStringLiteral("Option7"));
  if (!Option7) {
    Option7 = new CheckBox(settings, QStringLiteral("Option7"));
    Option7->setCaption(QStringLiteral("RANDOM"));
    setTwipsGeometry(Option7, 120, 1650, 1300, 255);
  }
  Option5->setToolTipText(QStringLiteral("Start Auto Play"));
  Option5->onClick = [this] { Option5_Click(); };
  RandomNumber = [] { return QRandomGenerator::global()->generateDouble(); };

  // The talk-over: held down it ducks, let go it restores. Only the hand ends the hold: the
  // console disabling itself under it (a load) leaves the DJ speaking over ducked decks.
  if (auto* talk = findChild<CommandButton*>(QStringLiteral("Command10")))
    connectHold(
        talk, [this] { Command10_MouseDown(); }, [this] { Command10_MouseUp(); });
  DuckTimer = new VbTimer(this, QStringLiteral("DuckTimer"));
  DuckTimer->setInterval(10);
  DuckTimer->setEnabled(false);
  DuckTimer->setHandler([this] { DuckTimer_Timer(); });
  DuckTimer->setKeepsMusicGoing(true);  // the duck's ramp goes on while the console waits
}

void frmCons::OptTarvo_Click() {
  if (OptTarvo->Value()) PreviewMode = false;
}

void frmCons::OptJukebox_Click() {
  if (OptJukebox->Value()) PreviewMode = false;
}

void frmCons::OptPreview_Click() { PreviewMode = OptPreview->Value(); }

// ---- Start and stop ----

void frmCons::Option5_Click() {
  try {
    PreviewMode = OptPreview->Value();
    if (!gAutoPlayOn && !gGroupPlayOn) {
      if (groupReplayRunning_) return;  // a stopped replay is still unwinding
      // START brings a deck in: refused, as the button is disabled, while a fade runs or a dub
      // is held (the mix actions' gate).
      if (!Mix->mayMix()) return;
      if (!PreviewMode) {
        if (Queue->count() < 3) {
          MsgBox(QStringLiteral("There Must Be A Minimum of 3 Tracks in The Play Queue !"),
                 vbCritical, QStringLiteral("Auto Play Start"));
          return;
        }
        // Every row is to be played, but the row of a track on air: it plays on, and keeps its
        // mark ("Now Playing").
        QueueModel& rows = Queue->model();
        const auto onAir = [this](uint64_t serial) {
          for (int deck : {2, 3})
            if (Decks.status(deck) == dsPlaying && Decks.queueRow(deck) == serial) return true;
          return false;
        };
        for (int i = 1; i <= rows.count(); ++i)
          if (!onAir(rows.row(i).serial)) rows.update(i, markToBePlayed);
        gAutoPlayTimerOn = false;
        RandomOrder = Option7->Value() == vbChecked;
      }
      gGroupPlayOn = Queue->model().groupPlaylist();
      gAutoPlayOn = !gGroupPlayOn;
      ConAutStart();
    } else {
      stopAutomaticPlay(QString());
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conop5"), e);
  }
}

void frmCons::stopAutomaticPlay(const QString& why) {
  if (!why.isEmpty()) {
    ShowNotice(why);
    QString line = why;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    LogError(line);
  }
  // A track the engine has put on air meanwhile is taken over as automatic play's own before it
  // stops: it plays on, shown as playing.
  if (gAutoPlayOn) takeOverStartedFollowOn();
  gAutoPlayOn = false;
  gGroupPlayOn = false;
  ConAutStart();
}

void frmCons::SetManualControlsEnabled(bool on) {
  auto enable = [this](const char* name, bool value) {
    if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(value);
  };
  for (QWidget* w : std::initializer_list<QWidget*>{
           SldCrossPan, SldVolLeft, SldVolRight, CMdD3Pan, CMdD2pan, Command5, Command6, CmdLoad2,
           CmdLoad3, CmdPFade2, CmdPFade3, CmdMan2, CmdMan3, CmdDub2, CmdDub3})
    if (w) w->setEnabled(on);
  enable("Command13", on);
  enable("Command14", on);
  // The queue's Cut and Clear refuse while automatic play takes its rows (a group replay lets
  // them work): drawn so.
  enable("CmdQueCut", !gAutoPlayOn);
  enable("CmdQueClear", !gAutoPlayOn);
  const bool live = !PreviewMode && !gGroupPlayOn;
  SldDelta->setEnabled(live);
  SldFadeSp->setEnabled(live);
  if (gPflEnabled) {
    if (PFL1) PFL1->setEnabled(live);
    if (PFL2) PFL2->setEnabled(live);
  }
  for (CommandButton* b : CmdRF2)
    if (b) b->setEnabled(live);
  for (CommandButton* b : CmdRF3)
    if (b) b->setEnabled(live);
}

void frmCons::ConAutStart() {
  try {
    if (!gAutoPlayOn && !gGroupPlayOn) {
      showAutomaticPlayStopped();
      return;
    }
    showAutomaticPlayRunning();
    if (gGroupPlayOn)
      startGroupReplay();
    else if (PreviewMode)
      startPreview();
    else
      startQueuePlay();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("ConAutStart"), e);
  }
}

void frmCons::showAutomaticPlayStopped() {
  armFollowOn();           // disarms
  automaticLoad_.reset();  // a file still being made ready is let go when it comes
  previewStartWaits_ = false;
  letGoOfDeckLoads();
  // A level START kept for a track stays the deck's own: its fader shows it, and the crossfader
  // moves the deck from there.
  for (int deck : {2, 3}) {
    if (Decks.ceiling(deck) > Decks.volume(deck)) Decks.setVolume(deck, Decks.ceiling(deck));
    Decks.setCeiling(deck, 0);
  }
  SetMixControlsEnabled(true);
  PreviewMode = false;
  CmdRoboPause->setEnabled(false);
  Option5->setCaption(QStringLiteral("START"));
  Option5->setToolTipText(QStringLiteral("Start Auto Play"));
  RandomOrder = false;
  Option7->setValue(vbUnchecked);
  OptTarvo->setEnabled(true);
  OptTarvo->setValue(true);
  for (QWidget* w : {static_cast<QWidget*>(OptJukebox), static_cast<QWidget*>(OptPreview),
                     static_cast<QWidget*>(Picture1[4]), static_cast<QWidget*>(Option7)})
    w->setEnabled(true);
  if (auto* command7 = findChild<QWidget*>(QStringLiteral("Command7"))) command7->setEnabled(true);
  GroupAbort = true;
  SetManualControlsEnabled(true);
}

void frmCons::showAutomaticPlayRunning() {
  Option5->setCaption(QStringLiteral("STOP"));
  Option5->setToolTipText(QStringLiteral("Stop Auto Play"));
  for (QWidget* w : {static_cast<QWidget*>(OptTarvo), static_cast<QWidget*>(OptJukebox),
                     static_cast<QWidget*>(OptPreview), static_cast<QWidget*>(Option7)})
    w->setEnabled(false);
  if (auto* command7 = findChild<QWidget*>(QStringLiteral("Command7"))) command7->setEnabled(false);
  SetManualControlsEnabled(false);
  // A load asked before START is let go: automatic play loads the decks itself.
  letGoOfDeckLoads();
  // A Cancel pressed before START must not stop the first transition.
  ClearCancelRequest();
}

void frmCons::startGroupReplay() {
  GroupAbort = false;
  PlayGrp();
}

void frmCons::startPreview() {
  SetMixControlsEnabled(false);
  const long n = static_cast<long>(PreviewHistory.size()) - 1;
  if (n > 0) {
    const int answer =
        MsgBox(QString::number(n) +
                   QStringLiteral(" Tracks have Already been Previewed in this Session !") + "\n" +
                   QStringLiteral(
                       "Continue With The Last Session(Not Repeating Tracks Already Previewed) ? "),
               vbYesNo | vbQuestion);
    if (answer == vbNo) {
      PreviewHistory.assign(1, 0);
      PreviewPick = 0;
    }
  }
  if (trackCount() < 5) {
    MsgBox(QStringLiteral("There must be At least 5 tracks in the Data Base to Run Preview Mode"));
    // Back to stopped: the console is not left locked with nothing playing.
    gAutoPlayOn = false;
    gGroupPlayOn = false;
    ConAutStart();
    return;
  }
  previewLoadFailing_ = false;
  // Deck 1 comes in once its track has come. While a deck plays it is made ready aside, and START
  // returns: the start goes on when the load has come or been let go (resumePreviewStart), unless
  // STOP came first. Nothing waits for the disk on the console's thread meanwhile.
  loadPreviewTrack(2);
  if (deckLoadUnderWay(2)) {
    previewStartWaits_ = true;
    return;
  }
  finishPreviewStart();
}

void frmCons::finishPreviewStart() {
  // Deck 2 takes its own pick beside deck 1, which comes in.
  loadPreviewTrack(3);
  CmdPfade2proc();
}

void frmCons::resumePreviewStart() {
  if (!previewStartWaits_ || deckLoadUnderWay(2)) return;
  previewStartWaits_ = false;
  if (!gAutoPlayOn || !PreviewMode) return;
  try {
    finishPreviewStart();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("ConAutStart"), e);
  }
}

void frmCons::startQueuePlay() {
  CmdRoboPause->setEnabled(true);
  passRun_ = {};
  triedRows_.clear();
  passedOverSaid_.clear();
  const int c = Queue->count();
  int s = selectedQueueRow();
  if (s == 0) s = 1;
  selectQueueRow((s == 1 || s > c - 2) ? 1 : s);
  takenOff_ = {};
  if (!takeOffWhatTheDJTookOff()) return;  // STOP during the fade
  if (!loadRowsAtStart()) return;          // stopped: no row could be loaded
  bringInAtStart();
  takeUpTrackOnAir();
  // The waiting deck follows the end of the track on air even if that end comes before the
  // first tick.
  armFollowOn();
  // A deck free beside the track on air takes the selected row (its own track's row too): the
  // file is made ready aside while the track plays on.
  for (int deck : {2, 3})
    if (Decks.status(deck == 2 ? 3 : 2) == dsPlaying && takesARow(deck)) {
      if (chooseNextQueueRow(deck)) beginAutomaticLoad(deck);
      break;
    }
}

bool frmCons::takeOffWhatTheDJTookOff() {
  // One that plays where nobody hears it (muted, or at the silent end of its fader) is stopped
  // now.
  for (int deck : {2, 3})
    if (Decks.status(deck) == dsPlaying && !heardOnAir(deck)) takeOff(deck);
  // What stays on air is never raised above the level the DJ left it at, by START or by the
  // transitions after it.
  for (int deck : {2, 3})
    if (Decks.status(deck) == dsPlaying) Decks.setCeiling(deck, Decks.volume(deck));
  if (Decks.status(2) == dsPlaying && Decks.status(3) == dsPlaying) {
    // Both are heard: the one the crossfader favours stays on air, the other is faded off and
    // stopped. Never cut while it can be heard: the fade takes it off the air first.
    const int other = Decks.crossfader() < 0 ? 3 : 2;
    if (other == 3)
      CmdPfade2proc();
    else
      CmdPFade3proc();
    // Bounded by the longest fade the speed control allows, with room to spare.
    waitUntil([&] { return !heardOnAir(other) || !Fade->running(); }, 20000);
    if (!gAutoPlayOn) return false;  // STOP during the fade
    if (Decks.status(other) == dsPlaying && !heardOnAir(other)) takeOff(other);
  }
  return true;
}

void frmCons::takeOff(int deck) {
  deckPlayer(deck)->Stop();
  Decks.setStatus(deck, dsStopped);
  mark(deck, qmFaded);  // off the air before its end, as a track a load replaces
  takenOff_[size_t(deck - 2)] = true;
}

frmCons::AtStart frmCons::atStart(int deck) const {
  const DeckStatus s = Decks.status(deck);
  if (s == dsPlaying) return AtStart::OnAir;
  if (s == dsStopped && takenOff_[size_t(deck - 2)]) return AtStart::TakenOff;
  if (s == dsEmpty || playedOut(deck)) return AtStart::Free;
  return AtStart::Waits;
}

bool frmCons::takesARow(int deck) const {
  const AtStart other = atStart(deck == 2 ? 3 : 2);
  switch (atStart(deck)) {
    case AtStart::Free:
      return true;
    case AtStart::TakenOff:
      // Beside a track that can come in, it takes its row after that one has come in.
      return other == AtStart::OnAir || other == AtStart::TakenOff;
    case AtStart::Waits:
      // A track stopped in its course beside one on air is not resumed; one cued by hand keeps
      // its deck and comes in next.
      return other == AtStart::OnAir && Decks.status(deck) == dsStopped;
    case AtStart::OnAir:
      break;
  }
  return false;
}

bool frmCons::loadRowsAtStart() {
  // With a track on air the free deck's file is made ready aside, once that track is taken up.
  if (atStart(2) == AtStart::OnAir || atStart(3) == AtStart::OnAir) return true;
  const bool one = takesARow(2), two = takesARow(3);
  if (one && two) {
    // The selected row into deck 1, the row after it into deck 2.
    if (!loadRowNow(2)) return false;
    if (const int c = Queue->count()) selectQueueRow(selectedQueueRow() % c + 1);
    return loadRowNow(3);
  }
  // One alone takes the selected row, or the first after it whose track the other deck does
  // not hold.
  if (one || two) {
    const int deck = one ? 2 : 3;
    if (chooseNextQueueRow(deck) && !loadRowNow(deck)) return false;
  }
  return true;
}

void frmCons::bringInAtStart() {
  // A deck free for a row that took none holds nothing START plays.
  const auto state = [this](int deck) {
    const AtStart a = atStart(deck);
    return a == AtStart::Free || a == AtStart::TakenOff ? dsEmpty : Decks.status(deck);
  };
  const DeckStatus one = state(2), two = state(3);
  if (one == dsPlaying && two != dsPlaying) {
    takeUpAlone(2);
  } else if (two == dsPlaying && one != dsPlaying) {
    takeUpAlone(3);
  } else if (one != dsPlaying && two != dsPlaying) {
    // Neither plays: a loaded deck comes in by its play-and-fade, a track stopped in its course
    // is taken up where it stopped.
    const auto bringIn = [this](int deck) {
      if (Decks.status(deck) == dsLoaded)
        deck == 2 ? CmdPfade2proc() : CmdPFade3proc();
      else
        takeUpAlone(deck);
    };
    if ((one == dsLoaded || one == dsStopped) && two != dsPlaying) bringIn(2);
    // A track that played out during the first one's coming in is not started again.
    const DeckStatus now1 = state(2), now2 = state(3);
    if ((now2 == dsLoaded || now2 == dsStopped) && now1 != dsPlaying) bringIn(3);
  }
}

bool frmCons::heardOnAir(int deck) const {
  // Off the air: muted, or within the play-and-fade's margin of its silent end (39 dB down and
  // more), where a play-and-fade counts a deck as already taken off.
  return Decks.status(deck) == dsPlaying && !Decks.mute(deck) && Decks.level(deck) < 1950;
}

bool frmCons::playedOut(int deck) const {
  const MediaPlayer* p = deckPlayer(deck);
  return Decks.status(deck) == dsStopped &&
         (Decks.ended(deck) || p->CurrentPosition() >= p->Duration());
}

void frmCons::takeUpAlone(int deck) {
  Decks.setFinished(false);
  if (Decks.status(deck) != dsPlaying) StartDeck(deck);
  Fade->setDirection(deck == 2 ? 1 : 2);
  Fade->follow(deck == 2 ? DeckModel::kCrossfaderMin : DeckModel::kCrossfaderMax);
}

void frmCons::takeUpTrackOnAir() {
  // A transition from a loaded deck has done this already (Updplay); a deck found playing, or
  // taken up where it had stopped, came on air without one.
  if (!gAutoPlayOn || Decks.finished()) return;
  const bool one = Decks.status(2) == dsPlaying, two = Decks.status(3) == dsPlaying;
  if (one == two) return;
  const int deck = one ? 2 : 3;
  takeTransitionOf(deck);
  if (NextTransitionKind == 3 &&
      Decks.duration(deck) - Decks.refreshPosition(deck) < double(TransitionPoint))
    NextTransitionKind = 2;
  if (!std::exchange(dailyLogged_[size_t(deck - 2)], true)) UpdRoyal(deckTrackName(deck));
  // The other deck is free for the next row, whatever track of before it holds: the next tick
  // loads it, and the tick after arms its start on this track's end.
  Decks.setFinished(true);
}

void frmCons::takeTransitionOf(int deck) {
  SetFade(deck);
  TransitionPoint =
      std::min(TransitionPoint, static_cast<long>(std::floor(Decks.duration(deck))));
}

// ---- The tick ----

bool frmCons::waitMs(qint64 ms, const std::function<bool()>& abort) {
  ConsoleClocks& clocks = *services_.clocks;
  const qint64 end = clocks.monotonicMs() + ms;
  for (;;) {
    const qint64 left = end - clocks.monotonicMs();
    if (left <= 0) return true;
    if (!services_.mixClock->wait(static_cast<int>(std::min<qint64>(left, 100)))) return false;
    if (abort && abort()) return false;
  }
}

void frmCons::AutomaticPlayTick() {
  if (autoTickRunning_) return;  // an earlier tick still waits
  autoTickRunning_ = true;
  QPointer<frmCons> self(this);
  auto statement = [](const auto& run) {
    try {
      run();
    } catch (const std::exception&) {
    }
  };
  QString title;
  long secs = 0;
  statement([&] {
    if (NextTransitionKind == 0) NextTransitionKind = 1;
  });
  statement([&] { takeOverStartedFollowOn(); });
  if (!self) return;
  statement([&] { armFollowOn(); });
  const long trig = std::max(1L, TransitionPoint);
  for (int waiting : {2, 3}) {
    if (!self) return;
    statement([&] {
      const int onAir = waiting == 2 ? 3 : 2;
      if (Decks.status(waiting) != dsLoaded || Decks.status(onAir) < dsPlaying) return;
      title = Decks.title(waiting);
      if (PauseAtEnd) return;
      const long mark = static_cast<long>(std::floor(Decks.duration(onAir) - double(trig)));
      const long played = static_cast<long>(std::floor(Decks.refreshPosition(onAir)));
      if (mark > played) {
        secs = mark - played;
        return;
      }
      secs = 0;
      if (OptJukebox->Value() && !waitMs(qint64(gJukeLag) * 1000, nullptr)) return;
      if (!self || !gAutoPlayOn || Decks.status(waiting) != dsLoaded) return;
      if (!Mix->mayMix()) return;  // the mix actions' gate: a later tick brings it in
      switch (NextTransitionKind) {
        case 1:
          waiting == 2 ? Dub2Proc() : Dub3Proc();
          break;
        case 2:
          waiting == 2 ? CmdPfade2proc() : CmdPFade3proc();
          break;
        case 3:
          waiting == 2 ? CMdD2panproc() : CMdD3panproc();
          break;
        default:
          break;
      }
    });
  }
  if (!self) return;
  statement([&] {
    if (PauseAtEnd)
      StatusAltText = OptJukebox->Value() ? QStringLiteral("JukeBox Mode - Pausing At Track End")
                                          : QStringLiteral("Pausing At Track End");
    else
      StatusAltText = QStringLiteral("Auto Start: ") + title + QStringLiteral(" In ") +
                      QStringLiteral("%1").arg(secs / 60, 2, 10, QLatin1Char('0')) + ":" +
                      QStringLiteral("%1").arg(secs % 60, 2, 10, QLatin1Char('0'));
  });
  statement([&] { LoadNextQueueTrack(); });
  if (!self) return;
  statement([&] {
    if (Display.automaticStatusStep()) ToggleStatusLine();
    DoEvents();
  });
  if (self) autoTickRunning_ = false;
}

void frmCons::armFollowOn() {
  for (int waiting : {2, 3}) {
    const int onAir = waiting == 2 ? 3 : 2;
    AudioPlayer& next = deckPlayer(waiting)->engine();
    if (gAutoPlayOn && !PauseAtEnd && !OptJukebox->Value() && Decks.status(waiting) == dsLoaded &&
        Decks.status(onAir) == dsPlaying) {
      // A deck that has not played yet is routed first (its device is open: the other deck
      // plays on it).
      if (!next.output()) deckPlayer(waiting)->setOutputDevice(deckPlayer(waiting)->outputDevice());
      if (next.startAfterEndOf(deckPlayer(onAir)->engine(), followOnVolume())) continue;
    }
    next.cancelStartAfterEnd();
  }
}

int frmCons::followOnVolume() const { return -2 * std::max(0, Decks.duck()); }

void frmCons::deckMoved() {
  if (gAutoPlayOn) armFollowOn();
}

void frmCons::takeOverFollowOn(int deck) {
  // The deck plays already (or has played out, when the console was held up for a whole track):
  // it takes the state and queue mark of a started deck first, before anything that may yield
  // lets its own end in, and is not played again.
  deckPlayer(deck)->engine().cancelStartAfterEnd();
  Decks.setFinished(false);
  Decks.setStatus(deck, dsPlaying);
  mark(deck, 3);
  logEvent(3, deck, -1);
  // The crossfader stands on the deck's side, as at the end of a fade to it.
  Fade->setDirection(deck == 2 ? 1 : 2);
  Fade->follow(deck == 2 ? DeckModel::kCrossfaderMin : DeckModel::kCrossfaderMax);
  services_.transitions->updplay(*this, deck);
}

void frmCons::takeOverStartedFollowOn() {
  for (int deck : {2, 3})
    if (Decks.status(deck) == dsLoaded && deckPlayer(deck)->engine().startedAfterEnd())
      takeOverFollowOn(deck);
}

void frmCons::selectQueueRow(int row) {
  if (row < 1 || row > Queue->count()) return;
  ListItem* item = Queue->row(row);
  ListView2->clearSelection();
  ListView2->setSelectedItem(item);
  item->setSelected(true);
  item->EnsureVisible();
}

bool frmCons::rowOnDeck(const tarvo::QueueRow& row, int deck) const {
  // A sound bite's row (track id 0) is on a deck when its file is.
  return row.trackId != 0 ? row.trackId == Decks.trackId(deck)
                          : Decks.status(deck) != dsEmpty && row.path == Decks.deck(deck).path;
}

bool frmCons::chooseNextQueueRow(int forDeck) {
  int c = Queue->count();
  if (c == 0) return false;
  int s = selectedQueueRow();
  if (s == 0) s = 1;
  int r = s;
  if (RandomOrder && c >= 2) {
    do {
      r = static_cast<int>(std::floor(RandomNumber() * c)) + 1;
      r = std::clamp(r, 1, c);
    } while (r == s);
  }
  // One pass over the queue: rows whose track is on a deck are passed over. Rows may vanish
  // while the scan yields, so the count is read again at each step.
  for (int n = 0; n < c; ++n) {
    const tarvo::QueueRow& row = Queue->entry(r);
    if ((forDeck == 2 || !rowOnDeck(row, 2)) && (forDeck == 3 || !rowOnDeck(row, 3))) {
      selectQueueRow(r);
      return true;
    }
    DoEvents();
    c = Queue->count();
    if (c == 0) return false;
    r = r % c + 1;
  }
  return false;
}

bool frmCons::chooseRowForDeck(int deck) {
  if (!chooseNextQueueRow() && !chooseNextQueueRow(deck)) return false;
  if (triedRows_.empty()) return true;
  // A row tried since the last load that worked is not tried again: the first after it that has
  // not been, on neither deck, else one of the deck's own track.
  const int other = deck == 2 ? 3 : 2;
  const int c = Queue->count();
  for (const bool own : {false, true})
    for (int n = 0, r = selectedQueueRow(); r && n < c; ++n, r = r % c + 1) {
      const tarvo::QueueRow& row = Queue->entry(r);
      if (triedRows_.count(row.serial) || rowOnDeck(row, other) || (!own && rowOnDeck(row, deck)))
        continue;
      selectQueueRow(r);
      return true;
    }
  return false;
}

void frmCons::LoadNextQueueTrack() {
  try {
    if (!gAutoPlayOn) return;
    // A file made ready aside is taken up by the first tick that finds no fade running.
    if (automaticLoad_) {
      actOnAutomaticLoad();
      return;
    }
    if (!Decks.finished()) return;
    if (Fade->running()) {
      DoEvents();
      return;
    }
    // The deck a transition or a track end has freed, or one left empty, beside the deck on air.
    const auto free = [this](int deck) {
      return Decks.status(deck) == dsStopped || Decks.status(deck) == dsEmpty;
    };
    int deck = 0;
    if (free(3) && Decks.status(2) >= dsPlaying)
      deck = 3;
    else if (free(2) && Decks.status(3) >= dsPlaying)
      deck = 2;
    if (!deck) return;
    if (PreviewMode) {
      if (!deckLoadUnderWay(deck)) loadPreviewTrack(deck);
      return;
    }
    // Nothing to load now: the next tick tries again.
    if (chooseRowForDeck(deck)) beginAutomaticLoad(deck);
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("ConAutLoad"), e);
  }
}

namespace {

// The row's file made ready for a deck on this thread.
PreparedTrackFile prepareQueueRow(const tarvo::QueueRow& row) {
  if (row.trackId != 0 && !isValidTrackId(row.trackId)) {
    PreparedTrackFile refused;
    refused.reach.state = FileReach::Unreadable;
    refused.failure = QStringLiteral("its track is not in the library");
    return refused;
  }
  return prepareTrackFile(row.path, deckInfoFile(row.trackId, row.path));
}

}  // namespace

void frmCons::beginAutomaticLoad(int deck) {
  const int row = selectedQueueRow();
  if (!row) return;
  const tarvo::QueueRow& entry = Queue->entry(row);
  const unsigned ticket = ++automaticLoadTicket_;
  automaticLoad_ = AutomaticLoad{deck, entry.serial, ticket, nullptr};
  const auto arrived = [this, ticket](std::shared_ptr<PreparedTrackFile> ready) {
    try {
      if (!automaticLoad_ || automaticLoad_->ticket != ticket) return;  // STOP came first
      automaticLoad_->ready = std::move(ready);
      actOnAutomaticLoad();
    } catch (const std::exception& e) {
      HandleError(QStringLiteral("ConAutLoad"), e);
    }
  };
  if (entry.trackId != 0 && !isValidTrackId(entry.trackId)) {
    arrived(std::make_shared<PreparedTrackFile>(prepareQueueRow(entry)));
    return;
  }
  prepareTrackFileAside(entry.path, deckInfoFile(entry.trackId, entry.path), this, arrived);
}

void frmCons::actOnAutomaticLoad() {
  if (!automaticLoad_ || !automaticLoad_->ready) return;
  // No load during a fade: the first tick after it loads the deck.
  if (Fade->running()) return;
  AutomaticLoad load = std::move(*automaticLoad_);
  automaticLoad_.reset();
  if (!gAutoPlayOn) return;
  const int deck = load.deck, other = deck == 2 ? 3 : 2;
  if (Decks.status(deck) == dsLoaded || Decks.status(deck) == dsPlaying) return;
  switch (takeAutomaticLoad(deck, load.row, std::move(*load.ready))) {
    case LoadOutcome::PassedOver:
      beginAutomaticLoad(deck);
      return;
    case LoadOutcome::Loaded:
      break;
    case LoadOutcome::Stopped:
    case LoadOutcome::Nothing:
      return;
  }
  // The track on air ended while the file was made ready: the new one comes in at once, as the
  // start armed on that end would have brought it (not during a pause at the track end, nor in
  // jukebox mode, whose pause the tick keeps).
  if (Decks.status(other) != dsPlaying && !PauseAtEnd && !OptJukebox->Value() && Mix->mayMix()) {
    deck == 2 ? CmdPfade2proc() : CmdPFade3proc();
    return;
  }
  armFollowOn();
}

bool frmCons::loadRowNow(int deck) {
  for (;;) {
    const int row = selectedQueueRow();
    if (!row) return true;  // as the Load button: nothing selected, nothing loaded
    const tarvo::QueueRow& entry = Queue->entry(row);
    const uint64_t serial = entry.serial;
    switch (takeAutomaticLoad(deck, serial, prepareQueueRow(entry))) {
      case LoadOutcome::Loaded:
      case LoadOutcome::Nothing:
        return true;
      case LoadOutcome::Stopped:
        return false;
      case LoadOutcome::PassedOver:
        break;
    }
  }
}

frmCons::LoadOutcome frmCons::takeAutomaticLoad(int deck, uint64_t serial,
                                                PreparedTrackFile prepared) {
  const int row = Queue->model().findSerial(serial);
  if (!row) {
    // The row left the queue meanwhile (its track deleted): the next one is chosen.
    return chooseRowForDeck(deck) ? LoadOutcome::PassedOver : LoadOutcome::Nothing;
  }
  const tarvo::QueueRow entry = Queue->entry(row);
  QString failure = prepared.failure;
  if (prepared.decoder) {
    try {
      loadPreparedRow(deck, row, prepared);
      passRunLoaded(deck, entry);
      return LoadOutcome::Loaded;
    } catch (const std::exception& e) {
      // Its track information file is damaged, or the deck would not take the file.
      failure = describeLoadError(e);
      prepared.reach.state = FileReach::Unreadable;
    }
  }
  const QString track = entry.text.isEmpty() ? QStringLiteral("A track")
                                             : QLatin1Char('"') + entry.text + QLatin1Char('"');
  // Only a folder that cannot be reached stops automatic play: the disk may come back with the
  // track and every row after it. A file missing in its folder, or one that is there but does
  // not play, is passed over.
  if (prepared.reach.state == FileReach::OutOfReach) {
    passRun_ = {};
    triedRows_.clear();
    stopAutomaticPlay(
        track + QStringLiteral(" cannot be loaded: ") + prepared.reach.part +
        QStringLiteral(".\r\n\r\nAutomatic play has stopped; what is on air plays on. "
                       "The row stays selected and keeps its mark: once the track "
                       "can be reached again, START goes on from it."));
    return LoadOutcome::Stopped;
  }
  const QString why = track + QStringLiteral(" cannot be loaded: ") + failure + QLatin1Char('.');
  passOver(entry, why, prepared.reach.state == FileReach::Missing);
  if (const int c = Queue->count()) selectQueueRow(row % c + 1);
  if (!chooseRowForDeck(deck)) {
    const QString first = passRun_.first;
    passRun_ = {};
    triedRows_.clear();
    stopAutomaticPlay(first + QStringLiteral("\r\n\r\nNo row of the queue could be loaded in "
                                             "turn, so automatic play has stopped; what is on "
                                             "air plays on."));
    return LoadOutcome::Stopped;
  }
  return LoadOutcome::PassedOver;
}

void frmCons::passOver(const tarvo::QueueRow& row, const QString& why, bool missing) {
  triedRows_.insert(row.serial);
  queueMarks().markQueueRow(row.serial, qmPassedOver);
  // Every track passed over goes to the error log; a notice says the run once it has ended.
  LogError(why + QStringLiteral(" It was passed over."));
  if (passRun_.rows++ == 0) {
    passRun_.first = why;
    passRun_.name = row.text;
    passRun_.missing = missing;
  }
  if (passedOverSaid_.insert(row.serial).second && passRun_.unsaid.isEmpty()) passRun_.unsaid = why;
}

void frmCons::passRunLoaded(int deck, const tarvo::QueueRow& loaded) {
  triedRows_.clear();
  const PassRun run = std::exchange(passRun_, {});
  if (run.rows == 0) return;
  // The panel shows the track loaded; its line, until the track comes on air, the row passed
  // over for it and why.
  QString line = QStringLiteral("Passed Over ") + run.name +
                 (run.missing ? QStringLiteral(" (Missing File)") : QStringLiteral(" (Bad File)"));
  if (run.rows > 1) line += QStringLiteral(" And %1 More").arg(run.rows - 1);
  Decks.setGenInfo(deck, line);
  // One notice for the run, and none for rows said before (a queue that comes round again).
  if (run.unsaid.isEmpty()) return;
  const QString more = run.rows > 1 ? QStringLiteral(" with %1 more row%2")
                                          .arg(run.rows - 1)
                                          .arg(run.rows > 2 ? QStringLiteral("s") : QString())
                                    : QString();
  ShowNotice(run.unsaid + QStringLiteral("\r\n\r\nIt was passed over") + more +
             QStringLiteral(", marked so in the queue, and automatic play goes on with \"") +
             loaded.text +
             QStringLiteral("\"; the music plays on. A row passed over is said once."));
}

void frmCons::loadPreviewTrack(int deck) {
  loadFailure_.clear();
  deck == 3 ? CmdLoad3_Click() : CmdLoad2_Click();
  // A load made ready aside ends when its track comes.
  if (!deckLoadUnderWay(deck)) previewLoadEnded();
}

void frmCons::previewLoadEnded() {
  if (loadFailure_.isEmpty()) {
    previewLoadFailing_ = false;
    return;
  }
  const QString why =
      QStringLiteral("A track cannot be loaded: ") + loadFailure_ + QLatin1Char('.');
  LogError(why + QStringLiteral(" It was passed over."));
  if (!std::exchange(previewLoadFailing_, true))
    ShowNotice(why + QStringLiteral("\r\n\r\nAutomatic play goes on with the next track and the "
                                    "music plays on. A next track that cannot be loaded is not "
                                    "said again until one loads."));
}

// ---- After a transition ----

void frmCons::Updplay(int deck) {
  try {
    const int ranKind = NextTransitionKind;  // the kind of the transition that just began
    const double onAirLength = Decks.duration(deck);
    if (PreviewMode) {
      SetFade(deck);
      NextTransitionKind = 2;
      setClamped(SldFadeSp, 45);
      TransitionPoint = static_cast<long>(std::floor(onAirLength)) - gPrevSecs;
    } else {
      if (gAutoPlayOn) takeTransitionOf(deck);
      SetConsoleEnabled(false);
      // The daily log records the track that went on air by its name, not a notice the title
      // may show (a file deleted meanwhile, a length adjusted).
      dailyLogged_[size_t(deck - 2)] = true;
      UpdRoyal(deckTrackName(deck));
      SetConsoleEnabled(true);
    }
    if (gAutoPlayOn) {
      // The outgoing deck is free at once after a fade; after a dub it plays out to its end.
      const int outgoing = deck == 2 ? 3 : 2;
      const int kind = PreviewMode ? 2 : (ranKind == 0 ? 1 : ranKind);
      if (kind > 1 && Decks.status(outgoing) == dsPlaying) Decks.setStatus(outgoing, dsStopped);
      Decks.setFinished(true);
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("Updplay"), e);
  }
}

void frmCons::SetFade(int deck) {
  if (deck <= 1) return;
  try {
    int other = deck == 2 ? 3 : 2;
    if (Decks.status(other) < dsLoaded) other = deck;
    if (PreviewMode) {
      Decks.setGenInfo(deck, QStringLiteral("Preview Mode"));
      return;
    }
    const auto& t = Decks.deck(deck).timings;
    const QStringList l7 = t[0].split(','), l8 = t[1].split(','), l9 = t[2].split(',');
    int kind = 0;
    long point = 0;
    int speed = 0;
    QString message;
    const auto custom = wholeField(field(l7, 0));
    const auto customSpeed = wholeField(field(l9, 0));
    const auto customPoint = wholeField(field(l8, 0));
    // Fields that are no numbers give the default settings rather than a message in the
    // middle of automatic play.
    if (custom && *custom >= 1 && customSpeed && customPoint) {
      const QString k = field(l7, l7.size() > 1 ? 1 : 0).trimmed();
      kind = k == "1" ? 1 : k == "2" ? 2 : k == "3" ? 3 : 0;
      speed = *customSpeed;
      point = *customPoint;
      message = QStringLiteral("Custom - Track Start/Fade:");
    } else {
      const QString endText = Decks.deck(other).timings[4];
      const int e =
          endText.isEmpty() ? gDefaultEndStyle : static_cast<int>(std::nearbyint(Val(endText)));
      const double s = Val(t[3]);
      if (s == 1 && e == 1) {
        kind = 1, point = 2, speed = 39;
      } else if (s == 1 || (s == 0 && e == 1)) {
        kind = 1, point = 4, speed = 39;
      } else if (s == 0) {
        kind = 3, point = 8, speed = 9;
      }
      message = QStringLiteral("Default - Track Start:");
    }
    if (OptJukebox->Value()) {
      point = 1;
      kind = 2;
      message = QStringLiteral("Jukebox Mode:");
    }
    Decks.setGenInfo(deck, message);
    setClamped(SldDelta, static_cast<int>(std::clamp<long>(point, -100000, 100000)));
    setClamped(SldFadeSp, 50 - std::clamp(speed, -100000, 100000));
    TransitionPoint = point;
    NextTransitionKind = kind;
    DoEvents();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("SetFade"), e);
  }
}

void frmCons::FadeOver(int deck) {
  try {
    DoEvents();
    const int other = deck == 2 ? 3 : 2;
    const auto& t = Decks.deck(deck).timings;
    const QStringList l7 = t[0].split(','), l8 = t[1].split(','), l9 = t[2].split(',');
    if (l7.size() < 2 || l8.size() < 2 || l9.size() < 2) return;
    if (Decks.status(other) <= dsEmpty) return;
    if (Val(l7[0]) <= 0 || Val(l8[1]) <= double(TransitionPoint)) return;
    // Fields that are no numbers give no override.
    const auto kind = wholeField(l7[1]);
    const auto delta = wholeField(l8[1]);
    if (!kind || !delta) return;
    Decks.setGenInfo(deck, QStringLiteral("Fade Overide: New Value=") + l8[1]);
    setClamped(SldDelta, *delta);
    TransitionPoint = SldDelta->Value();
    setClamped(SldFadeSp, static_cast<int>(std::nearbyint(50 - std::clamp(Val(l9[1]), -1e6, 1e6))));
    NextTransitionKind = *kind;
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("FadeOver"), e);
  }
}

void frmCons::UpdRoyal(const QString& title) {
  try {
    const QDateTime now = services_.clocks->now();
    const QString path = DailySessionLogPath(now.date());
    const QString header = DailySessionLogHeader(path, now.date());
    // A group replay is played by the program as automatic play is.
    const QString entry = DailySessionLogEntry(gAutoPlayOn || gGroupPlayOn, now.time(), title);
    // The line is written in the background, after every line before it: the transition never
    // waits for the disk, and lines that wait for a slow disk go to it together.
    QPointer<frmCons> self(this);
    services_.writer->postLine(
        path, entry,
        [path, header](const QStringList& entries) {
          return AppendDailySessionLog(path, header, entries);
        },
        [self, title](const QString& warning, std::exception_ptr error) {
          if (self) self->dailyLogWritten(title, warning, error);
        });
  } catch (...) {
    dailyLogWritten(title, QString(), std::current_exception());
  }
}

// The end of a daily log line's write, on the event loop. A failure is said once, in a message
// that does not stop the music, until a line is written again; a warning (the log's write
// protection) once per different text.
void frmCons::dailyLogWritten(const QString& title, const QString& warning,
                              std::exception_ptr error) {
  if (!error) {
    dailyLogFailing_ = false;
    if (!warning.isEmpty() && !dailyLogErrorsShown_.contains(warning)) {
      dailyLogErrorsShown_ << warning;
      ShowNotice(QStringLiteral("The daily log took the line for \"") + title +
                 QStringLiteral("\", but ") + warning);
    }
    return;
  }
  if (dailyLogFailing_) return;
  dailyLogFailing_ = true;
  const QString reason = describeError(error);
  ShowNotice(QStringLiteral("The daily log could not take the line for \"") + title +
             QStringLiteral("\".\r\n") + reason +
             QStringLiteral("\r\n\r\nThe lines written before are kept and the music plays on. "
                            "Each next track's line is tried again; this is said once."));
}

// ---- The console's services for automatic play ----

void ConsoleAutomation::applyTrackTransitions(frmCons& console, int deck) {
  console.FadeOver(deck);
}
void ConsoleAutomation::updplay(frmCons& console, int deck) { console.Updplay(deck); }
void ConsoleAutomation::startAutomaticPlay(frmCons& console) { console.Option5_Click(); }
void ConsoleAutomation::automaticPlayTick(frmCons& console) { console.AutomaticPlayTick(); }

}  // namespace tarvo
