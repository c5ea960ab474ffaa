// The loudness values of one file: the step arithmetic, the values a new object holds, and moving
// the values after a change.

#include <gtest/gtest.h>

#include <cmath>

#include "datamanager/Mp3Info.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

TEST(Mp3Info, ANewObjectHoldsNoValues) {
  Mp3Info info;
  EXPECT_EQ(info.RadiodBGain(), -666.24601);
  EXPECT_EQ(info.AlbumdBGain(), Mp3Info::NO_VALUE);
  EXPECT_EQ(info.RadioMp3Gain(), 0);
  EXPECT_EQ(info.AlbumMp3Gain(), 0);
  EXPECT_EQ(info.MaxNoclipMp3Gain(), 0);
  EXPECT_EQ(info.CurrMaxGain(), -1);
  EXPECT_EQ(info.CurrMinGain(), -1);
  EXPECT_EQ(info.ModifydBGain(), 0);

  // The user's change alone gives no value and no steps.
  info.setModifydBGain(3.0);
  EXPECT_EQ(info.RadiodBGain(), Mp3Info::NO_VALUE);
  EXPECT_EQ(info.RadioMp3Gain(), 0);
}

TEST(Mp3Info, StepsRoundToTheNearestStepHalvesToEven) {
  struct Case {
    double raw, modify;
    int steps;
  } cases[] = {
      {3.2, 3.0, 4},               // 6.2 dB is 4.119 steps
      {0.752574989159955, 0, 0},   // exactly half a step
      {2.257724967479865, 0, 2},   // one and a half steps
      {-0.752574989159955, 0, 0},  // minus half a step
      {-1.2, 3.5, 2},              // 2.3 dB is 1.53 steps
      {-3.91, 0, -3},
  };
  for (const Case& c : cases) {
    Mp3Info info;
    info.setRadiodBGain(c.raw);
    info.setAlbumdBGain(c.raw);
    info.setModifydBGain(c.modify);
    EXPECT_EQ(info.RadioMp3Gain(), c.steps) << c.raw << " + " << c.modify;
    EXPECT_EQ(info.AlbumMp3Gain(), c.steps) << c.raw << " + " << c.modify;
    EXPECT_EQ(info.RawRadiodBGain(), c.raw);
    EXPECT_DOUBLE_EQ(info.RadiodBGain(), c.raw + c.modify);
  }
}

TEST(Mp3Info, NoClipStepsFromTheLargestAmplitude) {
  struct Case {
    double amplitude;
    int steps;
  } cases[] = {{32767, 0}, {40000, -2},  {16383.5, 4},  {0, 0},
               {-5, 0},    {1000000, 0}, {999999, -20}, {Mp3Info::NO_VALUE, 0}};
  for (const Case& c : cases) {
    Mp3Info info;
    info.setCurrMaxAmp(c.amplitude);
    EXPECT_EQ(info.MaxNoclipMp3Gain(), c.steps) << c.amplitude;
  }
}

TEST(Mp3Info, AlterDbMovesEveryValueThatIsSet) {
  Mp3Info info;
  info.setRadiodBGain(3.5);
  info.setCurrMaxAmp(10000);
  info.setCurrMaxGain(180);
  info.setCurrMinGain(150);
  info.setModifydBGain(1.0);
  info.AlterDb(-3.01029995663982);
  EXPECT_NEAR(info.RawRadiodBGain(), 0.48970004336018, 1e-12);
  EXPECT_NEAR(info.CurrMaxAmp(), 14142.1356237, 1e-6);
  EXPECT_EQ(info.CurrMaxGain(), 182);
  EXPECT_EQ(info.CurrMinGain(), 152);
  EXPECT_EQ(info.AlbumdBGain(), Mp3Info::NO_VALUE);  // unset stays unset
  EXPECT_EQ(info.ModifydBGain(), 1.0);

  // After a change by the recommended steps the recommendation is 0.
  Mp3Info levelled;
  levelled.setRadiodBGain(-1.2);
  levelled.setModifydBGain(3.5);
  const int steps = levelled.RadioMp3Gain();
  levelled.AlterDb(-steps * Mp3Info::kGainStepDb);
  EXPECT_EQ(levelled.RadioMp3Gain(), 0);

  // Nothing to move after ResetVals.
  Mp3Info reset = info;
  reset.ResetVals();
  reset.AlterDb(-3.01029995663982);
  EXPECT_EQ(reset.RawRadiodBGain(), Mp3Info::NO_VALUE);
  EXPECT_EQ(reset.CurrMaxAmp(), Mp3Info::NO_VALUE);
  EXPECT_EQ(reset.CurrMaxGain(), -1);
  EXPECT_EQ(reset.CurrMinGain(), -1);
  EXPECT_EQ(reset.ModifydBGain(), 1.0);
}

TEST(Mp3Info, OverflowsAreReportedAndGiveNothingWorse) {
  test::ScriptedDialogs dialogs;
  Mp3Info huge;
  huge.setRadiodBGain(1e9);
  dialogs.answerMsgBox(vbOK, QStringLiteral("Get_RadioMp3Gain"));
  EXPECT_EQ(huge.RadioMp3Gain(), 0);

  // A global gain pushed beyond 16 bits: the values moved before the error stay moved.
  Mp3Info gains;
  gains.setRadiodBGain(0);
  gains.setCurrMaxGain(32767);
  gains.setCurrMinGain(100);
  dialogs.answerMsgBox(vbOK, QStringLiteral("AlterDb"));
  gains.AlterDb(-2 * Mp3Info::kGainStepDb);
  EXPECT_NEAR(gains.RawRadiodBGain(), -2 * Mp3Info::kGainStepDb, 1e-12);
  EXPECT_EQ(gains.CurrMaxGain(), 32767);
  EXPECT_EQ(gains.CurrMinGain(), 100);
}

}  // namespace
}  // namespace tarvo
