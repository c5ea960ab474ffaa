/*
 * Scans each block whole, then overwrites it with a decaying held sample or passes it on, carrying
 * ramp progress across calls.
 */
#include "platform/audio/DamageCheck.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

bool DamageCheck::damaged(const float* samples, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!(std::fabs(samples[i]) <= kDamagedLevel)) return true;  // a NaN compares false
  return false;
}

void DamageCheck::pass(float* samples, int frames, int rate) {
  if (frames <= 0) return;
  const int ramp = std::max(1, int(rate * kRampSeconds));
  if (damaged(samples, 2 * size_t(frames))) {
    for (int i = 0; i < frames; ++i) {
      // At 48000 Hz ramp is 240: the first damaged frame gets 239/240 of held_, the 240th zero.
      const float g = fadeOut_ < ramp ? 1.0f - float(++fadeOut_) / float(ramp) : 0.0f;
      samples[2 * i] = held_[0] * g;
      samples[2 * i + 1] = held_[1] * g;
    }
    fadeIn_ = 0;
    return;
  }
  for (int i = 0; i < frames && fadeIn_ < ramp; ++i) {
    const float g = float(++fadeIn_) / float(ramp);
    samples[2 * i] *= g;
    samples[2 * i + 1] *= g;
  }
  // Saved after the fade-in gain, so renewed damage fades from the level last played.
  held_[0] = samples[2 * frames - 2];
  held_[1] = samples[2 * frames - 1];
  fadeOut_ = 0;
}

}  // namespace tarvo
