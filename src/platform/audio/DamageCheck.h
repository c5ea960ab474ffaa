#pragma once

#include <cstddef>
#include <limits>

namespace tarvo {

// Decoded sound on its way out, a block at a time (an MPEG frame, a block of a float WAV), with
// the damage the samples themselves prove made silent. A damaged MPEG frame (bytes written over a
// file, side information that is garbage) can decode to samples up to 1e9 or to samples that are
// no number, and a damaged float WAV can hold them; no master decodes past kDamagedLevel (a hot
// master's overshoot reaches about 1.5). A block with a sample that is no number, infinite or
// past kDamagedLevel plays as silence: the sound before it fades out from where it stood over
// kRampSeconds, and the sound after it fades back in over as long, so neither edge clicks. Every
// other block passes exactly as it came, however loud: how loud the music around it is says
// nothing, since a timpani hit and a damaged frame look alike there. The length stays what it
// was.
//
// What a block becomes depends on that block and the one before it only, as long as the one
// before is no shorter than a ramp: the check nowhere looks ahead. A seek that starts the check
// a whole block before its place (two blocks when it may land inside one), and drops what comes
// before the place, gives the samples that playing through gives there.
class DamageCheck {
 public:
  static constexpr float kDamagedLevel = 4.0f;  // 12 dB past full scale: no master gets there
  static constexpr double kRampSeconds = 0.005;

  // Whether `count` samples hold one that is no number, infinite or past kDamagedLevel.
  static bool damaged(const float* samples, size_t count);

  // Passes one block of `frames` stereo frames at `rate` on, in place.
  void pass(float* samples, int frames, int rate);

  // Forgets the sound passed: the next block starts with nothing before it to fade.
  void reset() { *this = DamageCheck(); }

 private:
  float held_[2] = {0.0f, 0.0f};                  // the last sample passed on
  int fadeOut_ = 0;                               // frames of damage passed on since the sound
  int fadeIn_ = std::numeric_limits<int>::max();  // frames passed on since the damage ended
};

}  // namespace tarvo
