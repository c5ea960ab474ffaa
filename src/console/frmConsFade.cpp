// The cross-fade engine (conpan and the fade loop of PanTimer, the part-fade jump, the cancel
// popup, the fade display mode) and the mix actions behind the play-and-fade, pan and dub
// buttons of both decks.
//
// Every wait runs on the monotonic clock through mixWait, so a fade that crosses midnight or a
// change of the system clock ends like any other. A cancel request is cleared by whatever acts on
// it, and a click on Cancel when nothing is being mixed is ignored, so no stale request can stop
// a later transition after it has started a deck.
#include <algorithm>
#include <cmath>

#include "app/ScreenPointer.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// Counts a running mix action for as long as it lives.
struct Busy {
  explicit Busy(int& n) : n_(n) { ++n_; }
  ~Busy() { --n_; }
  int& n_;
};

QString describe(const std::exception& e) { return QString::fromStdString(e.what()); }

}  // namespace

// ---- Cross-fade engine ----

bool frmCons::conpan(int direction, int kind) {
  try {
    FadeStartTime = ConsoleClock;
    DoEvents();
    if (CancelRequested) {
      // A cancel that came before the fade could start: nothing moves. The request has been
      // acted on; the caller learns of it from the result.
      setClamped(SldCrossPan, static_cast<int>(FadeStartValue));
      FadeRunning = false;
      CancelRequested = false;
      DoEvents();
      return false;
    }
    FadeStartValue = SldCrossPan->Value();
    FadeTarget = direction == 1 ? SldCrossPan->Min() : SldCrossPan->Max();
    if (kind == 2) {
      // Part fade: the incoming deck jumps to full volume before the other one fades out.
      ThrottleFrameUpdate(true);
      const int end = direction == 1 ? -1 : 1;
      const int step = direction == 1 ? -50 : 50;
      for (long v = FadeStartValue; step < 0 ? v >= end : v <= end; v += step) {
        if (!services_.mixClock->wait(1)) break;
        setClamped(SldCrossPan, static_cast<int>(v));
      }
      setClamped(SldCrossPan, end);
      ThrottleFrameUpdate(false);
    }
    FadeRunning = true;
    MixKind = kind;
    SetFadeDisplayMode(false);
    PanTimer->setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    return true;
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" conpan"));
    return false;
  }
}

void frmCons::PanTimer_Timer() {
  if (!FadeRunning) {
    try {
      SetFadeDisplayMode(true);
      panTickErrorShown_.clear();
    } catch (const std::exception& e) {
      // Idle ticks come four times a second: a failure that repeats is shown once.
      const QString d = describe(e);
      if (d != panTickErrorShown_) {
        panTickErrorShown_ = d;
        MsgBox(d);
      }
    }
    return;
  }
  bool clean = true;
  try {
    const int incoming = FadeDirection == 2 ? 3 : 2;
    for (;;) {
      DoEvents();
      // false: the program ends
      if (!services_.mixClock->wait(static_cast<int>(std::lround(2000 * FadeStepTime)))) break;
      bool done;
      if (FadeDirection == 2) {
        setClamped(SldCrossPan, SldCrossPan->Value() + 3);
        done = SldCrossPan->Value() >= FadeTarget;
      } else {
        setClamped(SldCrossPan, SldCrossPan->Value() - 3);
        done = SldCrossPan->Value() <= FadeTarget;
      }
      if (done) break;
      if (CancelRequested) {
        CancelRequested = false;
        DoEvents();
        setClamped(SldCrossPan, static_cast<int>(FadeStartValue));
        break;
      }
    }
    DoEvents();
    if (!gGroupPlayOn && !gAutoPlayOn) {
      logSession(seFadeStarted, FadeStartTime, incoming, static_cast<int>(MixKind), -1);
      logSession(seFadeEnded, ConsoleClock, incoming, static_cast<int>(MixKind), -1);
    }
  } catch (const std::exception& e) {
    clean = false;
    const QString d = describe(e);
    if (d != panTickErrorShown_) {
      panTickErrorShown_ = d;
      MsgBox(d);
    }
  }
  if (clean) panTickErrorShown_.clear();
  endFade();
}

void frmCons::endFade() {
  FadeRunning = false;
  // A cancel that arrived after the last step has nothing left to stop.
  CancelRequested = false;
  try {
    SetFadeDisplayMode(true);
  } catch (const std::exception&) {
  }
  PanTimer->setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
}

void frmCons::ShowCancelPopup(const QString& buttonName, float buttonLeft, float buttonTop,
                              int host) {
  Q_UNUSED(buttonName);
  const double w = Pic10->Width(), h = Pic10->Height();
  double left, top;
  if (host == 100 || host == 200) {
    CommandButton* b = host == 100 ? CMdD2pan : CMdD3Pan;
    left = b->Left() - w / 2;
    top = b->Top() - h / 2;
  } else {
    PictureBox* panel = Picture1.at(host);
    left = panel->Left() + buttonLeft - w / 2;
    top = panel->Top() + buttonTop - h / 2;
  }
  Pic10->Move(left, top);
  Pic10->raise();
  Pic10->show();
  CancTimer->setEnabled(true);
  DoEvents();
}

void frmCons::CancTimer_Timer() {
  Pic10->hide();
  CancTimer->setEnabled(false);
}

bool frmCons::mixBusy() const {
  return FadeRunning || mixActions_ > 0 || dubHeld_[0] || dubHeld_[1];
}

void frmCons::CmdConfirm_Click() {
  // Only a transition that is starting or running can be cancelled; a late click on a popup
  // that outlived its transition must not stop the next one.
  if (mixBusy()) CancelRequested = true;
  Pic10->hide();
}

void frmCons::ClearCancelRequest() { CancelRequested = false; }

void frmCons::ThrottleFrameUpdate(bool on) {
  FrameUpdateTimer->setInterval(FrameTickInterval(on));
  DoEvents();
}

void frmCons::SetFadeDisplayMode(bool on) {
  VisualDisplayTimer->setInterval(on ? 1000 : 2000);
  FrameUpdateTimer->setInterval(FrameTickInterval(!on));
  Scopetimer->setInterval(on ? 50 : 500);
  if (!on || (!PreviewMode && !gGroupPlayOn))
    for (QWidget* w : {static_cast<QWidget*>(Picture1[4]), static_cast<QWidget*>(Picture1[7]),
                       static_cast<QWidget*>(Picture1[11]), static_cast<QWidget*>(CMdD2pan),
                       static_cast<QWidget*>(CMdD3Pan)})
      w->setEnabled(on);
  Option5->setEnabled(on);
  DoEvents();
}

void frmCons::SetMixControlsEnabled(bool on) {
  for (int i : {4, 5, 7, 8, 11, 13, 14, 15}) Picture1[i]->setEnabled(on);
  CMdD2pan->setEnabled(on);
  CMdD3Pan->setEnabled(on);
}

// ---- Mix actions ----

void frmCons::mixMouseDown(int deck, int button) {
  // button: 0 play-and-fade, 1 pan, 2 dub.
  const bool one = deck == 2;
  const int k = deck - 2;
  static const char* const kTags[3][2] = {
      {"", " Play3"}, {" conc4", " conc3"}, {" conc18", " conc19"}};
  const int state = Decks.status(deck);
  const bool playing = state == 2;
  const int x = SldCrossPan->Value();
  if (state == 0 || FadeRunning) return;
  if (button < 2 && playing && (one ? x < -195 : x > 195)) return;  // already on air
  if (button == 2 && playing && (one ? SldVolLeft : SldVolRight)->Value() < 10) return;
  Busy busy(mixActions_);
  try {
    CommandButton* b = button == 0   ? (one ? CmdPFade2 : CmdPFade3)
                       : button == 1 ? (one ? CMdD2pan : CMdD3Pan)
                                     : (one ? CmdDub2 : CmdDub3);
    const QString anchor = button == 1 ? b->objectName() : Picture1[one ? 7 : 11]->objectName();
    CautionLeft = layout.L(anchor);
    CautionTop = layout.T(anchor) + layout.H(anchor);
    auto run = [&] {
      if (button == 2) dubHeld_[k] = true;  // its release ends the dub
      if (button == 0)
        playAndFade(deck);
      else if (button == 1)
        panProc(deck);
      else
        dubProc(deck);
    };
    if (gAutoPlayOn) {
      run();
      return;
    }
    if (Queue->IsRecentlyPlayed(deck)) {
      static const int kCodes[3][2] = {{CautionRequest::PlayAndFade1, CautionRequest::PlayAndFade2},
                                       {CautionRequest::Pan1, CautionRequest::Pan2},
                                       {CautionRequest::Dub1, CautionRequest::Dub2}};
      Picture1[one ? 7 : 11]->setEnabled(false);
      const bool spaced = button == 0 && !one;
      CautionRequest ask;
      ask.kind = CautionRequest::PlayAgain;
      ask.mixCode = kCodes[button][k];
      ask.message =
          QStringLiteral("\n") + (spaced ? "TRACK RECENTLY PLAYED !" : "TRACK RECENTLY PLAYED!");
      ask.action = QStringLiteral("PLAY IT AGAIN");
      PrepareCaution(ask);
      ShowCautionPanel();
      return;
    }
    const bool popup = button == 2 ? !playing : (!playing || (one ? x > -200 : x < 200));
    if (popup) {
      const int host = button == 1 ? (one ? 100 : 200) : (one ? 7 : 11);
      ShowCancelPopup(b->objectName(), b->Left(), b->Top(), host);
      DoEvents();
      if (CancelRequested) {
        CancelRequested = false;
        DoEvents();
        return;
      }
    } else if (button < 2) {
      return;
    }
    run();
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QString::fromLatin1(kTags[button][k]));
  }
}

bool frmCons::startOrResume(int deck) {
  MediaPlayer* p = deckPlayer(deck);
  if (p->PlayState() == MediaPlayer::mpPlaying) return false;
  if (p->CurrentPosition() >= p->Duration()) p->setCurrentPosition(0);  // rewind a finished track
  StartDeck(deck);
  return true;
}

void frmCons::playAndFade(int deck) {
  Busy busy(mixActions_);
  const bool one = deck == 2;
  const int direction = one ? 1 : 2;
  try {
    Decks.setFinished(false);
    FadeDirection = direction;
    const int state = Decks.status(deck);
    if (state == 1) {
      StartDeck(deck);
      waiting();
      DoEvents();
      if (CancelRequested) {
        // Stopped before the fade: the deck plays on; the request has done its work.
        CancelRequested = false;
        return;
      }
      if (!conpan(direction, 2)) return;
      DoEvents();
      if (CancelRequested) return;  // the fade loop returns the crossfader and clears it
      services_.transitions->updplay(*this, deck);
    } else if (state == 2 || state == 3) {
      startOrResume(deck);
      const int x = SldCrossPan->Value();
      if (one ? x > -195 : x < 195) {
        conpan(direction, 2);
        DoEvents();
      }
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + (one ? QString() : QStringLiteral(" Play3")));
  }
}

void frmCons::panProc(int deck) {
  Busy busy(mixActions_);
  const bool one = deck == 2;
  const int direction = one ? 1 : 2;
  try {
    Decks.setFinished(false);
    FadeDirection = direction;
    const int state = Decks.status(deck);
    if (state == 1) {
      // The deck starts silent at the other deck's end of the crossfader.
      setClamped(SldCrossPan, one ? SldCrossPan->Max() : SldCrossPan->Min());
      const int kind = Decks.status(one ? 3 : 2) == 1 ? 2 : 3;
      StartDeck(deck);
      waiting();
      DoEvents();
      if (CancelRequested) {
        CancelRequested = false;
        return;
      }
      if (!conpan(direction, kind)) return;
      DoEvents();
      if (CancelRequested) return;
      services_.transitions->updplay(*this, deck);
    } else if (state == 2 || state == 3) {
      startOrResume(deck);
      const int x = SldCrossPan->Value();
      if (one ? x > SldCrossPan->Min() : x < 195) {
        conpan(direction, 3);
        DoEvents();
      }
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e) + (one ? QStringLiteral(" conc4") : QStringLiteral(" conc3")));
  }
}

void frmCons::dubProc(int deck) {
  Busy busy(mixActions_);
  const bool one = deck == 2;
  const int k = deck - 2;
  try {
    Decks.setFinished(false);
    if (CancelRequested) {
      CancelRequested = false;
      dubHeld_[k] = false;
      return;
    }
    const int state = Decks.status(deck);
    if (state == 1) {
      StartDeck(deck);
      DubStartTime = ConsoleClock;
      services_.transitions->updplay(*this, deck);
    } else if (state == 2 || state == 3) {
      startOrResume(deck);
      DubStartTime = ConsoleClock;
    } else {
      dubHeld_[k] = false;
      return;
    }
    // Both decks at (practically) full volume: the crossfader rests just on this deck's side.
    MixKind = 1;
    const int x0 = SldCrossPan->Value();
    const int rest = one ? -1 : 1;
    const int step = x0 > rest ? -30 : 30;
    ThrottleFrameUpdate(true);
    for (int i = x0; step < 0 ? i >= rest : i <= rest; i += step) {
      if (!services_.mixClock->wait(1)) break;
      setClamped(SldCrossPan, i);
    }
    setClamped(SldCrossPan, rest);
    ThrottleFrameUpdate(false);
  } catch (const std::exception& e) {
    MsgBox(describe(e) + (one ? QStringLiteral(" conc18") : QStringLiteral(" conc19")));
  }
}

void frmCons::dubRelease(int deck) {
  const int k = deck - 2;
  // Only the release of a press that started a dub ends one: a refused press, or one that
  // opened the caution panel, leaves nothing to end.
  const bool held = dubHeld_[k];
  dubHeld_[k] = false;
  if (!held || FadeRunning || Decks.status(deck) == 0) return;
  Busy busy(mixActions_);
  DoEvents();
  if (!gGroupPlayOn && !gAutoPlayOn && ConsoleClock - DubStartTime >= 1.0) {
    logSession(seDubStarted, DubStartTime, deck, tkDub, -1);
    logSession(seDubEnded, ConsoleClock, deck, tkDub, -1);
  }
  if (!CancelRequested) {
    if (Decks.status(deck) > 0) playAndFade(deck);
  } else {
    CancelRequested = false;
    DoEvents();
  }
}

}  // namespace tarvo
