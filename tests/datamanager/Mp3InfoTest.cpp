// The loudness values of one file: the step arithmetic, the values a new object holds, moving
// the values after a change, and when the gain tool's stored value can be taken.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>
#include <cmath>

#include "datamanager/Mp3GainTool.h"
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
  dialogs.answerMsgBox(vbOK, QStringLiteral("Overflow"));
  EXPECT_EQ(huge.RadioMp3Gain(), 0);

  // A global gain pushed beyond 16 bits: the values moved before the error stay moved.
  Mp3Info gains;
  gains.setRadiodBGain(0);
  gains.setCurrMaxGain(32767);
  gains.setCurrMinGain(100);
  dialogs.answerMsgBox(vbOK, QStringLiteral("Overflow"));
  gains.AlterDb(-2 * Mp3Info::kGainStepDb);
  EXPECT_NEAR(gains.RawRadiodBGain(), -2 * Mp3Info::kGainStepDb, 1e-12);
  EXPECT_EQ(gains.CurrMaxGain(), 32767);
  EXPECT_EQ(gains.CurrMinGain(), 100);
}

// An APE tag as the gain tool writes it at a file's end: the items, then the 32-byte footer.
QByteArray apeTag(const QList<std::pair<QByteArray, QByteArray>>& items, int sizeOverrun = 0) {
  QByteArray body;
  for (const auto& [key, value] : items) {
    char header[8];
    qToLittleEndian<quint32>(quint32(value.size()), header);
    qToLittleEndian<quint32>(0, header + 4);
    body += QByteArray(header, 8) + key + '\0' + value;
  }
  char footer[32] = {};
  memcpy(footer, "APETAGEX", 8);
  qToLittleEndian<quint32>(2000, footer + 8);
  qToLittleEndian<quint32>(quint32(body.size() + 32 + sizeOverrun), footer + 12);
  qToLittleEndian<quint32>(quint32(items.size()), footer + 16);
  return body + QByteArray(footer, 32);
}

TEST(Mp3GainTool, TheUndoRecordIsReadFromTheTagAtTheFilesEnd) {
  const QByteArray audio(600, '\xff');
  const QByteArray id3v1 = "TAG" + QByteArray(125, ' ');
  const auto tag = [](const QByteArray& undo) {
    return apeTag({{"MP3GAIN_MINMAX", "146,210"},
                   {"MP3GAIN_UNDO", undo},
                   {"REPLAYGAIN_TRACK_GAIN", "+9.999999 dB"}});
  };
  const struct {
    const char* what;
    QByteArray file;
    std::optional<GainUndoRecord> record;
  } cases[] = {
      {"no tag", audio, GainUndoRecord{0, 0}},
      {"a tag without the record", audio + apeTag({{"MP3GAIN_MINMAX", "146,210"}}),
       GainUndoRecord{0, 0}},
      {"lowered", audio + tag("-010,-010,N"), GainUndoRecord{-10, -10}},
      {"raised", audio + tag("+007,+007,N"), GainUndoRecord{7, 7}},
      {"before an ID3v1 tag", audio + tag("+003,-002,N") + id3v1, GainUndoRecord{3, -2}},
      {"a size past the file's start", tag("-010,-010,N").right(60), std::nullopt},
      {"a size larger than the items", audio + apeTag({{"MP3GAIN_UNDO", "-1,-1,N"}}, 4000),
       std::nullopt},
      {"a record that is no number", audio + tag("x,y,N"), std::nullopt},
      {"a short file", QByteArray("APETAG"), GainUndoRecord{0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<GainUndoRecord> got = Mp3GainTool::ParseUndoRecord(c.file);
    ASSERT_EQ(got.has_value(), c.record.has_value());
    if (got) {
      EXPECT_EQ(got->left, c.record->left);
      EXPECT_EQ(got->right, c.record->right);
    }
  }
}

TEST(Mp3GainTool, AStoredGainIsTakenOnlyWhenItIsExact) {
  const struct {
    double gain;
    std::optional<GainUndoRecord> undo;
    bool exact;
  } cases[] = {
      {-3.4, GainUndoRecord{0, 0}, true},          // analysed, never changed
      {9.999999, GainUndoRecord{0, 0}, false},     // held at the cap when analysed
      {-9.999999, GainUndoRecord{-7, -7}, false},  // held at the cap by a change
      {-5.05, GainUndoRecord{-10, -10}, false},    // 9.999999 when analysed, then 10 steps
      {1.0, GainUndoRecord{2, 2}, true},           // -2.01 when analysed
      {1.0, GainUndoRecord{2, 3}, false},          // the channels changed apart
      {1.0, std::nullopt, false},                  // a record that cannot be read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gain);
    EXPECT_EQ(Mp3GainTool::StoredGainIsExact(c.gain, c.undo), c.exact);
  }
}

}  // namespace
}  // namespace tarvo
