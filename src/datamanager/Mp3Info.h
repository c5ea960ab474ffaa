#pragma once

#include <cstdint>

namespace tarvo {

// The loudness values of one MP3 file as the gain tool reports them, with the change in dB the
// user wants on top of the tool's recommendation, and the whole gain steps derived from them.
// It reads and writes nothing itself: callers fill it from the tool's output.
//
// The tool changes a file only in whole steps of kGainStepDb (a quarter of 20 x log10 2 dB: each
// step multiplies the samples by the fourth root of 2). A value not set holds NO_VALUE exactly.
// "Radio" names the track's own values, "Album" the values of the file's album.
class Mp3Info {
 public:
  static constexpr double NO_VALUE = -666.24601;
  static constexpr double kGainStepDb = 1.50514997831991;
  // The level the tool's recommended change brings a file to.
  static constexpr double kReferenceDb = 89;

  // Every analysis value unset, no change of the user's own.
  Mp3Info();

  double RawAlbumdBGain() const { return rawAlbumdBGain_; }
  double RawRadiodBGain() const { return rawRadiodBGain_; }

  void setCurrMaxAmp(double amplitude) { currMaxAmp_ = amplitude; }
  void setCurrMaxGain(int16_t gain) { currMaxGain_ = gain; }
  void setCurrMinGain(int16_t gain) { currMinGain_ = gain; }
  double CurrMaxAmp() const { return currMaxAmp_; }
  int16_t CurrMaxGain() const { return currMaxGain_; }
  int16_t CurrMinGain() const { return currMinGain_; }

  // Let stores the raw value; Get gives the raw value plus ModifydBGain (NO_VALUE while unset).
  void setAlbumdBGain(double dB) { rawAlbumdBGain_ = dB; }
  double AlbumdBGain() const;
  void setRadiodBGain(double dB) { rawRadiodBGain_ = dB; }
  double RadiodBGain() const;

  // The album's change in whole steps: (raw album gain + ModifydBGain) / kGainStepDb rounded to
  // the nearest step (halves to even); 0 while unset. Raises VbError 6 beyond 16 bits.
  int16_t AlbumMp3Gain() const;
  // The same for the track; an error is reported (HandleError "Get_RadioMp3Gain") and gives 0.
  int16_t RadioMp3Gain() const;
  // The most steps that keep the largest amplitude within full scale (32767), rounded down; 0
  // while the amplitude is unset, not above 0, or 1,000,000 or more. Errors as RadioMp3Gain
  // ("Get_MaxNoclipMp3Gain").
  int32_t MaxNoclipMp3Gain() const;

  // Moves the stored values after the file itself was made louder by -dB / kGainStepDb steps:
  // both raw gains by dB, the largest amplitude by 2^(steps / 4), both global gains by the steps
  // (16-bit arithmetic). Unset values stay unset; ModifydBGain is kept, so after a change by
  // RadioMp3Gain steps RadioMp3Gain reads 0. An error is reported (HandleError "AlterDb") and
  // leaves the values already moved as they are.
  void AlterDb(double dB);

  void setModifydBGain(double dB) { modifydBGain_ = dB; }
  double ModifydBGain() const { return modifydBGain_; }

  // Every analysis value unset (ModifydBGain is kept).
  void ResetVals();

 private:
  static double Log10(double x);
  static double Log2(double x);

  double rawRadiodBGain_ = NO_VALUE;
  double rawAlbumdBGain_ = NO_VALUE;
  double modifydBGain_ = 0;
  double currMaxAmp_ = NO_VALUE;
  int16_t currMaxGain_ = -1;
  int16_t currMinGain_ = -1;
};

}  // namespace tarvo
