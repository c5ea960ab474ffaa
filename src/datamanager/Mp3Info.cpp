/*
 * Turns the analysed dB values of a file into whole gain steps and keeps those values in line
 * after a change. The raw gains stay apart from the user's extra dB, which is added only when a
 * gain or a step count is read, so that extra can change without a new analysis. NO_VALUE and -1
 * mark what is unset and are tested before any arithmetic, which would otherwise turn them into
 * plausible numbers.
 */
#include "datamanager/Mp3Info.h"

#include <cmath>

#include "app/basHandleError.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// A 16-bit sum, as the tool's global gain fields hold it; error 6 outside the range.
int16_t add16(int16_t a, int16_t b) {
  const int sum = int(a) + int(b);
  if (sum < -32768 || sum > 32767)
    throw VbError(vbErrOverflow, QStringLiteral("Mp3Info"), QStringLiteral("Overflow"));
  return int16_t(sum);
}

int16_t steps(double rawdB, double modifydB) {
  if (rawdB == Mp3Info::NO_VALUE) return 0;
  return int16_t(CInt((rawdB + modifydB) / Mp3Info::kGainStepDb));
}

}  // namespace

Mp3Info::Mp3Info() {
  ResetVals();
  modifydBGain_ = 0;
}

double Mp3Info::AlbumdBGain() const {
  return rawAlbumdBGain_ == NO_VALUE ? NO_VALUE : rawAlbumdBGain_ + modifydBGain_;
}

double Mp3Info::RadiodBGain() const {
  return rawRadiodBGain_ == NO_VALUE ? NO_VALUE : rawRadiodBGain_ + modifydBGain_;
}

int16_t Mp3Info::AlbumMp3Gain() const { return steps(rawAlbumdBGain_, modifydBGain_); }

int16_t Mp3Info::RadioMp3Gain() const {
  try {
    return steps(rawRadiodBGain_, modifydBGain_);
  } catch (...) {
    HandleError(QStringLiteral("Get_RadioMp3Gain"));
    return 0;
  }
}

int32_t Mp3Info::MaxNoclipMp3Gain() const {
  try {
    if (currMaxAmp_ <= 0 || currMaxAmp_ == NO_VALUE || currMaxAmp_ >= 1000000) return 0;
    // Int rounds down for negative results too: a peak of 40000 gives 4 x log2(0.819) = -1.15 and
    // so -2 steps, because one step down would still leave it at about 33636.
    return CLng(Int(4 * Log2(32767 / currMaxAmp_)));
  } catch (...) {
    HandleError(QStringLiteral("Get_MaxNoclipMp3Gain"));
    return 0;
  }
}

void Mp3Info::AlterDb(double dB) {
  try {
    if (rawRadiodBGain_ != NO_VALUE) rawRadiodBGain_ += dB;
    if (rawAlbumdBGain_ != NO_VALUE) rawAlbumdBGain_ += dB;
    // A dB of -3.01 means 2 steps louder: the raw gains fall by 3.01 while the amplitude grows by
    // 2^(2/4), about 1.41.
    const auto moved = int16_t(CInt(-dB / kGainStepDb));
    if (currMaxAmp_ != NO_VALUE) currMaxAmp_ = std::pow(2.0, moved / 4.0) * currMaxAmp_;
    if (currMaxGain_ != -1) currMaxGain_ = add16(currMaxGain_, moved);
    if (currMinGain_ != -1) currMinGain_ = add16(currMinGain_, moved);
  } catch (...) {
    HandleError(QStringLiteral("AlterDb"));
  }
}

void Mp3Info::ResetVals() {
  rawRadiodBGain_ = NO_VALUE;
  rawAlbumdBGain_ = NO_VALUE;
  currMaxAmp_ = NO_VALUE;
  currMaxGain_ = -1;
  currMinGain_ = -1;
}

double Mp3Info::Log10(double x) { return std::log(x) / 2.30258509299405; }

double Mp3Info::Log2(double x) { return std::log(x) / 0.693147180559945; }

}  // namespace tarvo
