#pragma once
// The talk-over's duck: who holds the decks down (PRESS TO SPEAK, Space, a sound bite), how far
// (the depth), and the ramp that takes them there and back.
//
// The decks stay down while anything holds them and come back once, when nothing does: each
// holder takes and lets go of its own hold, so the release of one never ends another's. The ramp
// steps on the console's clock: one step for every 10 ms that clock has moved on since the last,
// whoever calls `advance` and however late, so the ramp takes its time on a busy machine as on an
// idle one, and a test that moves the clock by hand moves the ramp with it.

#include <QtGlobal>

namespace tarvo {

class TalkOverDuck {
 public:
  // Who holds the decks down.
  enum Holder : unsigned { Button = 1u, SpaceKey = 2u, Bite = 4u };
  // The ramp's step interval on the console's clock.
  static constexpr int kStepMs = 10;

  // ---- Holders ----
  // `who` takes hold of the decks; false when it held them already (a repeated Space).
  bool hold(Holder who);
  // `who` lets go; false when it did not hold them.
  bool release(Holder who);
  bool holds(Holder who) const { return (holders_ & who) != 0; }
  bool held() const { return holders_ != 0; }

  // ---- Depth and level (0 full .. 2000 quietest) ----
  // How far a hold takes the decks down.
  int depth() const { return depth_; }
  void setDepth(int depth) { depth_ = depth; }
  // Where the duck stands now.
  int level() const { return level_; }

  // ---- The ramp ----
  // Sets the ramp moving at `nowMs` when the duck does not stand where its holders want it: down
  // to the depth while anything holds it, back to 0 when nothing does; a duck on its way down
  // reaches the depth before it turns back. A ramp that takes the decks down makes its first
  // step at once; one that brings them back makes it a step later, so a hold handed on within
  // the same moment (a bank button choosing another bite while one plays) never lifts them.
  // False when nothing is to move or the ramp already moves (it follows the holders at its next
  // step).
  bool start(qint64 nowMs);
  // Moves the duck on by `step` units for every kStepMs since the last step, up to `nowMs`;
  // false once it stands where its holders want it (the ramp has stopped).
  bool advance(qint64 nowMs, int step);
  bool moving() const { return moving_; }
  // The ramp stops where it stands (a step failed); the next start moves it on.
  void stopShort();
  bool leftShort() const { return leftShort_; }

 private:
  // Whether the duck heads down now (and notes it: a duck on its way down keeps heading down
  // until it reaches the depth).
  bool headsDown();
  bool atRest() const;
  void stop();

  unsigned holders_ = 0;
  int depth_ = 0;
  int level_ = 0;
  bool goingDown_ = false;
  bool moving_ = false;
  bool leftShort_ = false;
  qint64 lastStepMs_ = 0;
};

}  // namespace tarvo
