#pragma once

// The tap-tempo counter of the library manager: the positions of the preview player at which the
// user tapped the space bar become beats per minute, and a beat grid that a flash follows while the
// track plays on.

#include <array>
#include <optional>

namespace tarvo {

class TapTempo {
 public:
  static constexpr int kMaxTaps = 59;  // taps after these are not recorded
  static constexpr int kMinTaps = 5;   // fewer give no result

  // Starts a new count (the taps of the last one are forgotten).
  void start() { count_ = 0; }
  // Records a tap at the player position `seconds`; taps past kMaxTaps are ignored.
  void tap(double seconds);
  int count() const { return count_; }
  // The position of tap n (1 to count()).
  double tapAt(int n) const { return taps_[size_t(n - 1)]; }

  struct Result {
    int bpm = 0;           // 60 / mean interval, rounded to the nearest whole number
    double period = 0;     // the mean interval in seconds: the distance of two flashes
    double firstBeat = 0;  // the position of the first tap: the flash's first beat
  };
  // The tempo of the recorded taps: nullopt with fewer than kMinTaps taps, or when their
  // positions do not keep increasing (the player was moved back or stopped while counting).
  std::optional<Result> result() const;

 private:
  std::array<double, kMaxTaps> taps_{};
  int count_ = 0;
};

// The beat flash: on while a result is shown; tick() says, for each timer tick, whether the flash
// is lit, which it is for the one tick at which the position reaches or passes a beat.
class BeatFlash {
 public:
  void start(double firstBeat, double period);
  void stop() { on_ = false; }
  bool on() const { return on_; }
  double nextBeat() const { return next_; }
  double period() const { return period_; }

  // The player's position now. Moves the next beat to the first beat of the grid at or after the
  // position once the position has passed it (one step, however far it passed), and back onto the
  // grid when the position went back by more than a beat.
  bool tick(double position);

 private:
  double gridAtOrAfter(double position) const;
  bool on_ = false;
  double first_ = 0;
  double period_ = 0;
  double next_ = 0;
};

}  // namespace tarvo
