#pragma once
// The cross-fade engine: the crossfader's law for each kind of transition, the fade that moves the
// crossfader step by step to the incoming deck's end (conpan and the fade loop of PanTimer), the
// part fade's jump, the dub's slide, and the cancel with its clearing. It writes the crossfader
// and the decks' volumes through the deck model and waits through a MixClock, so it runs without
// any widget and a test drives it with a clock of its own.
//
// Every wait runs on the monotonic clock, so a fade that crosses midnight or a change of the system
// clock ends like any other. A cancel request is cleared by whatever acts on it, and a cancel when
// nothing is being mixed is ignored, so no stale request can stop a later transition.
//
// Directions: 1 deck 1 comes in (the crossfader goes to -200), 2 deck 2 comes in (to 200).

#include <QString>
#include <array>
#include <vector>

#include "console/TickErrors.h"

namespace tarvo {

class DeckModel;
class MixClock;

// What the engine needs of the console around it.
class CrossfadeHost {
 public:
  virtual ~CrossfadeHost() = default;
  // The session clock in seconds (ConsoleClock).
  virtual double sessionSeconds() const = 0;
  // The frame tick slows down while the crossfader moves in a quick loop.
  virtual void throttleFrameUpdate(bool on) = 0;
  // Off while a fade runs: slower ticks, locked panels. It must not yield: the fade tick calls
  // it outside its fade loop, where nothing the DJ starts may run inside the tick.
  virtual void setFadeDisplayMode(bool on) = 0;
  // The fade ticks (PanTimer) and the busy pointer while a fade is set up.
  virtual void setFadeTicking(bool on) = 0;
  // A session event of a transition of the deck (fade or dub start and end).
  virtual void logTransition(int code, double time, int deck, int kind) = 0;
  // A dub is now held, or no longer held: what a held dub refuses is drawn disabled meanwhile.
  virtual void dubHeldChanged() {}
  // True while the DJ's hand holds the crossfader's handle.
  virtual bool crossfaderInHand() const { return false; }
  // A mix action has begun, or the last one running has ended: what it refuses meanwhile may be
  // drawn again. It must not yield or throw (an action's end calls it while unwinding).
  virtual void mixActionChanged() noexcept {}
};

class Crossfade {
 public:
  // Kinds of crossfader law (MixKind): manual, dub, part fade, pan fade.
  enum Kind : int { Manual = 0, Dub = 1, PartFade = 2, PanFade = 3 };

  Crossfade(DeckModel& decks, MixClock& clock, CrossfadeHost& host);

  // ---- The law ----
  // The decks' volumes from the crossfader's position, by the kind and direction of the mix: a
  // pan fade lowers the outgoing deck evenly and raises the incoming one steeply near the middle
  // (steepness gPanFadeBias); every other kind keeps both decks full in the middle and lowers one
  // by 10 units per step beyond it.
  void applyLaw();
  // Moves the crossfader (clamped); the law follows when it moved.
  void moveTo(int value);
  // The crossfader control stands at `value` (SldCrossPan_Change): the model follows and the law
  // is applied.
  void follow(int value);

  // ---- Fades ----
  // conpan: sets up a fade of the kind towards the direction's end and starts its ticks. A part
  // fade first jumps the crossfader to just inside the incoming deck's side. False when a cancel
  // came first (the request is then cleared and the crossfader put back), the DJ's hand holds the
  // crossfader (the hand has it: nothing moves) or the set-up failed.
  bool begin(int direction, int kind);
  // PanTimer_Timer: with a fade set up, runs it to its end (or to a cancel, which puts the
  // crossfader back, or to the DJ's hand taking the crossfader, which keeps it where the hand
  // has it), ends it with its last step, then logs its start and end; without one, restores the
  // display mode. A fade set up by a mix action still under way waits for the next tick.
  void tick();
  // Ends the fade: not running, no cancel pending, display mode back, ticks stopped.
  void end();
  // The dub's slide: the crossfader moves to rest just on the deck's side (both decks practically
  // full), law Dub.
  void dubSlide(int deck);
  // The end of the deck's dub: logs its start and end when it lasted a second or more (never
  // during automatic play or group replay).
  void logDub(int deck);

  // ---- Cancel ----
  // The cancel button: only a transition that is starting or running can be cancelled.
  void requestCancel();
  void clearCancel() { cancelRequested_ = false; }
  bool cancelRequested() const { return cancelRequested_; }

  // ---- State ----
  bool running() const { return running_; }
  void setRunning(bool running) { running_ = running; }
  int kind() const { return kind_; }
  void setKind(int kind) { kind_ = kind; }
  int direction() const { return direction_; }
  void setDirection(int direction) { direction_ = direction; }
  int startValue() const { return startValue_; }
  int target() const { return target_; }
  double startTime() const { return startTime_; }
  // The fade speed control's value (1 fast to 50 slow) and the step time it gives: each fade step
  // of 3 units waits twice the step time.
  int speed() const { return speed_; }
  double stepTime() const { return stepTime_; }
  void setSpeed(int value);
  // When the dub now held began (session seconds).
  double dubStartTime() const { return dubStartTime_; }
  void markDubStart() { dubStartTime_ = host_.sessionSeconds(); }
  // A press of the deck's dub button started a dub that its release ends (deck 2 or 3).
  bool dubHeld(int deck) const { return dubHeld_[size_t(deck == 3)]; }
  bool anyDubHeld() const { return dubHeld_[0] || dubHeld_[1]; }
  void setDubHeld(int deck, bool held);
  // True while the DJ's hand holds the crossfader.
  bool crossfaderInHand() const { return host_.crossfaderInHand(); }
  // True while a fade runs or a mix action runs (its start wait and its other short waits
  // included): a transition is under way.
  bool mixing() const { return running_ || actions_ > 0; }
  // True while a fade runs, a mix action runs or a dub is held.
  bool busy() const { return mixing() || dubHeld_[0] || dubHeld_[1]; }

  // Counts a running mix action for as long as it lives.
  class Action {
   public:
    explicit Action(Crossfade& fade);
    ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

   private:
    Crossfade& fade_;
  };

 private:
  // Moves the crossfader from `from` by `step` while not past `to`, a wait of 1 ms before each
  // move, then to `to` itself; the frame tick is throttled meanwhile.
  void slide(int from, int to, int step);
  void runFade();
  void showTickError(const QString& description);

  DeckModel& decks_;
  MixClock& clock_;
  CrossfadeHost& host_;
  bool running_ = false;
  bool cancelRequested_ = false;
  int kind_ = Manual;
  int direction_ = 0;
  int target_ = 0;
  int startValue_ = 0;
  double startTime_ = 0;
  double dubStartTime_ = 0;
  int speed_ = 1;
  double stepTime_ = 0.001;
  int actions_ = 0;
  // For each running mix action, innermost last: the waits for the disk that held the input when
  // it began. A deeper wait now was begun inside it and holds it up.
  std::vector<int> actionWaitDepths_;
  std::array<bool, 2> dubHeld_{false, false};
  TickErrors tickErrors_;  // what the fade tick has reported
};

}  // namespace tarvo
