#include "console/TalkOverDuck.h"

#include <algorithm>

namespace tarvo {

bool TalkOverDuck::hold(Holder who) {
  if (holds(who)) return false;
  holders_ |= who;
  return true;
}

bool TalkOverDuck::release(Holder who) {
  if (!holds(who)) return false;
  holders_ &= ~unsigned(who);
  return true;
}

bool TalkOverDuck::headsDown() {
  if (held())
    goingDown_ = true;  // a hold takes the decks down, also from a restore under way
  else if (level_ >= depth_)
    goingDown_ = false;  // let go: a duck on its way down came to its depth first
  return goingDown_;
}

bool TalkOverDuck::atRest() const {
  const bool down = held() || (goingDown_ && level_ < depth_);
  return level_ == (down ? depth_ : 0);
}

bool TalkOverDuck::start(qint64 nowMs) {
  if (moving_) return false;
  leftShort_ = false;
  if (atRest()) return false;
  moving_ = true;
  lastStepMs_ = held() || goingDown_ ? nowMs - kStepMs : nowMs;
  return true;
}

bool TalkOverDuck::advance(qint64 nowMs, int step) {
  if (!moving_) return false;
  while (nowMs - lastStepMs_ >= kStepMs) {
    lastStepMs_ += kStepMs;
    const int target = headsDown() ? depth_ : 0;
    if (level_ < target)
      level_ = std::min(level_ + step, target);
    else if (level_ > target)
      level_ = std::max(level_ - step, target);
    if (atRest()) {
      stop();
      return false;
    }
  }
  return true;
}

void TalkOverDuck::stop() {
  moving_ = false;
  goingDown_ = false;  // a duck at rest turns back as soon as nothing holds it
}

void TalkOverDuck::stopShort() {
  moving_ = false;
  leftShort_ = true;
}

}  // namespace tarvo
