/*
 * Averages the spacing of taps into a tempo, and follows a beat grid from a first beat and a
 * period, the two values a tap result carries.
 */
#include "datamanager/TapTempo.h"

#include <cmath>

namespace tarvo {

void TapTempo::tap(double seconds) {
  if (count_ >= kMaxTaps) return;
  taps_[size_t(count_)] = seconds;
  ++count_;
}

std::optional<TapTempo::Result> TapTempo::result() const {
  if (count_ < kMinTaps) return std::nullopt;
  for (int k = 1; k < count_; ++k)
    if (!(taps_[size_t(k)] > taps_[size_t(k - 1)])) return std::nullopt;
  const double total = taps_[size_t(count_ - 1)] - taps_[0];
  Result r;
  // Five taps span four intervals: from 10.0 to 12.0 the period is 2.0 / 4 = 0.5, giving 120 bpm.
  r.period = total / (count_ - 1);
  const double bpm = std::round(60.0 / r.period);
  // A tempo beyond any whole number would be no tempo at all.
  if (!std::isfinite(bpm) || bpm > 1e6) return std::nullopt;
  r.bpm = int(bpm);
  r.firstBeat = taps_[0];
  return r;
}

void BeatFlash::start(double firstBeat, double period) {
  on_ = period > 0 && std::isfinite(period);
  first_ = firstBeat;
  period_ = period;
  next_ = firstBeat;
}

double BeatFlash::gridAtOrAfter(double position) const {
  const double steps = std::ceil((position - first_) / period_);
  return first_ + steps * period_;
}

bool BeatFlash::tick(double position) {
  if (!on_) return false;
  if (position < next_ - period_) next_ = gridAtOrAfter(position);
  // Taken before next_ moves on: afterwards the beat just passed would lie behind next_ and not
  // show.
  const bool lit = position >= next_;
  if (position > next_) next_ = gridAtOrAfter(position);
  return lit;
}

}  // namespace tarvo
