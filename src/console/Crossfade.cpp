#include "console/Crossfade.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/ConsoleServices.h"
#include "console/DeckState.h"
#include "console/SessionEvents.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/InputHold.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) { return QString::fromStdString(e.what()); }

}  // namespace

Crossfade::Crossfade(DeckModel& decks, MixClock& clock, CrossfadeHost& host)
    : decks_(decks), clock_(clock), host_(host) {}

// ---- The law ----

void Crossfade::applyLaw() {
  const int x = decks_.crossfader();
  const int b = static_cast<int>(gPanFadeBias);
  int l, r;
  if (kind_ == PanFade && direction_ == 2) {
    l = 5 * (x + 200);
    r = x < 0 ? b * -x : 0;
  } else if (kind_ == PanFade) {
    l = x > 0 ? b * x : 0;
    r = 5 * (200 - x);
  } else {
    l = x > 0 ? 10 * x : 0;
    r = x < 0 ? 10 * -x : 0;
  }
  decks_.setVolume(3, r);
  decks_.setVolume(2, l);
}

void Crossfade::moveTo(int value) {
  const int before = decks_.crossfader();
  decks_.setCrossfader(value);
  if (decks_.crossfader() != before) applyLaw();
}

void Crossfade::follow(int value) {
  decks_.setCrossfader(value);
  applyLaw();
}

void Crossfade::setSpeed(int value) {
  speed_ = value;
  stepTime_ = std::max(0.001, value / 1000.0);
}

// ---- Fades ----

void Crossfade::slide(int from, int to, int step) {
  host_.throttleFrameUpdate(true);
  for (int v = from; step < 0 ? v >= to : v <= to; v += step) {
    if (!clock_.wait(1)) break;
    moveTo(v);
  }
  moveTo(to);
  host_.throttleFrameUpdate(false);
}

bool Crossfade::begin(int direction, int kind) {
  try {
    startTime_ = host_.sessionSeconds();
    DoEvents();
    if (cancelRequested_) {
      // A cancel that came before the fade could start: nothing moves. The request has been
      // acted on; the caller learns of it from the result.
      moveTo(startValue_);
      running_ = false;
      cancelRequested_ = false;
      DoEvents();
      return false;
    }
    // The DJ's hand on the crossfader wins over a fade: a fade and the hand pulling against each
    // other would swing the decks between their levels for as long as the hand holds on.
    if (host_.crossfaderInHand()) return false;
    startValue_ = decks_.crossfader();
    target_ = direction == 1 ? DeckModel::kCrossfaderMin : DeckModel::kCrossfaderMax;
    if (kind == PartFade) {
      // Part fade: the incoming deck jumps to full volume before the other one fades out.
      slide(startValue_, direction == 1 ? -1 : 1, direction == 1 ? -50 : 50);
    }
    running_ = true;
    kind_ = kind;
    host_.setFadeDisplayMode(false);
    host_.setFadeTicking(true);
    return true;
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conpan"), e);
    return false;
  }
}

void Crossfade::showTickError(const QString& description) {
  // Idle ticks come four times a second: a failure that repeats is shown once until a tick runs
  // cleanly.
  if (tickErrors_.report(description)) MsgBox(description);
}

void Crossfade::tick() {
  tickErrors_.begin();
  if (!running_) {
    try {
      host_.setFadeDisplayMode(true);
    } catch (const std::exception& e) {
      showTickError(describe(e));
    }
    tickErrors_.end();
    return;
  }
  // A fade set up by a mix action that is still under way (in the yields after its set-up, where
  // a busy machine may bring this tick) runs from the next tick, once the action is over: run
  // inside the action, it would end with the mix gate still closed by the action that began it,
  // and a mix pressed as the fade is heard to end would be refused. But not when the action is
  // held up by a wait for the disk begun inside it (a handler its yields let in saves a file a
  // writer has queued): the fade would stand still for as long as the disk takes. It runs now.
  if (actions_ > 0 && waitHoldDepth() <= actionWaitDepths_.back()) {
    tickErrors_.end();
    return;
  }
  const int incoming = direction_ == 2 ? 3 : 2;
  bool ran = false;
  try {
    runFade();
    ran = true;
  } catch (const std::exception& e) {
    showTickError(describe(e));
  }
  // The fade is over with its last step: it ends now, before the yield and the session log that
  // follow (the session list yields as it takes its rows), so a mix key or button pressed from
  // here on is taken, with a fade of its own, instead of being refused by a fade that no longer
  // moves anything. The log names the fade as it ran.
  const int kind = kind_;
  const double started = startTime_;
  end();
  if (ran) {
    try {
      DoEvents();
      if (!gGroupPlayOn && !gAutoPlayOn) {
        host_.logTransition(seFadeStarted, started, incoming, kind);
        host_.logTransition(seFadeEnded, host_.sessionSeconds(), incoming, kind);
      }
    } catch (const std::exception& e) {
      showTickError(describe(e));
    }
  }
  tickErrors_.end();
}

void Crossfade::runFade() {
  for (;;) {
    DoEvents();
    // false: the program ends
    if (!clock_.wait(static_cast<int>(std::lround(2000 * stepTime_)))) break;
    // The DJ's hand took the crossfader: the fade stops where the hand has it.
    if (host_.crossfaderInHand()) break;
    bool done;
    if (direction_ == 2) {
      moveTo(decks_.crossfader() + 3);
      done = decks_.crossfader() >= target_;
    } else {
      moveTo(decks_.crossfader() - 3);
      done = decks_.crossfader() <= target_;
    }
    if (done) break;
    if (cancelRequested_) {
      cancelRequested_ = false;
      DoEvents();
      moveTo(startValue_);
      break;
    }
  }
}

void Crossfade::end() {
  running_ = false;
  // A cancel that arrived after the last step has nothing left to stop.
  cancelRequested_ = false;
  try {
    host_.setFadeDisplayMode(true);
  } catch (const std::exception&) {
  }
  host_.setFadeTicking(false);
}

void Crossfade::setDubHeld(int deck, bool held) {
  bool& h = dubHeld_[size_t(deck == 3)];
  if (h == held) return;
  h = held;
  host_.dubHeldChanged();
}

void Crossfade::dubSlide(int deck) {
  // Both decks at (practically) full volume: the crossfader rests just on this deck's side.
  kind_ = Dub;
  const int x0 = decks_.crossfader();
  const int rest = deck == 2 ? -1 : 1;
  slide(x0, rest, x0 > rest ? -30 : 30);
}

void Crossfade::logDub(int deck) {
  const double now = host_.sessionSeconds();
  if (gGroupPlayOn || gAutoPlayOn || now - dubStartTime_ < 1.0) return;
  host_.logTransition(seDubStarted, dubStartTime_, deck, tkDub);
  host_.logTransition(seDubEnded, now, deck, tkDub);
}

Crossfade::Action::Action(Crossfade& fade) : fade_(fade) {
  fade_.actionWaitDepths_.push_back(waitHoldDepth());
  if (fade_.actions_++ == 0) fade_.host_.mixActionChanged();
}

Crossfade::Action::~Action() {
  fade_.actionWaitDepths_.pop_back();
  if (--fade_.actions_ == 0) fade_.host_.mixActionChanged();
}

// ---- Cancel ----

void Crossfade::requestCancel() {
  // Only a transition that is starting or running can be cancelled; a late click on a popup
  // that outlived its transition must not stop the next one.
  if (busy()) cancelRequested_ = true;
}

}  // namespace tarvo
