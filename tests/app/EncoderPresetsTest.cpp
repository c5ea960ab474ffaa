// Display names of the encoder's preset numbers, and the encoding preset string: reading a damaged
// one, writing it back, and the lines the encoder and the ripper show for it.

#include <gtest/gtest.h>

#include "app/EncoderPresets.h"
#include "app/FsystemControl.h"

namespace tarvo {
namespace {

// Numbers 11 and 12 lie inside the table and have a text of their own; only numbers outside it,
// such as 15 and -2, give an empty name. The two INT32 limits catch an index calculation that
// overflows before its range check.
TEST(EncoderPresets, NamesOfTheTableAndNothingOutsideIt) {
  const struct {
    int32_t preset;
    const char* name;
  } cases[] = {
      {-1, "No Preset, Using Manual Settings"},
      {0, "Normal Quality (CBR 44.1kHz, 128kbps)"},
      {4, "R3 Mix Quality (VBR 44.1kHz, 190-200kbps)"},
      {10, "Insane (CBR 44.1kHz 320kbps)"},
      {11, "Not In Use"},
      {12, "Not In Use"},
      {14, "Medium Fast (CBR 44.1kHz, 128kbps)"},
      {15, ""},
      {-2, ""},
      {INT32_MIN, ""},
      {INT32_MAX, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetPresetName(c.preset), c.name) << c.preset;
}

// Fields fall back one by one: "2,,22050,9.5," keeps 2 and 22050 and takes 128, 4 and 1 for the
// empty, fractional and last fields. Blanks around a number are ignored, and a sixth field is
// dropped.
TEST(EncoderPresets, ParseTakesTheDefaultForEveryMissingOrDamagedField) {
  const struct {
    const char* text;
    EncoderPresetValues values;
  } cases[] = {
      {"4,128,44100,4,1", {4, 128, 44100, 4, 1}},
      {"-1,192,44100,2,0", {-1, 192, 44100, 2, 0}},
      {" 5 , 160 ,48000,0,0", {5, 160, 48000, 0, 0}},
      {"x,y", {4, 128, 44100, 4, 1}},
      {"", {4, 128, 44100, 4, 1}},
      {"11,100", {11, 100, 44100, 4, 1}},
      {"2,,22050,9.5,", {2, 128, 22050, 4, 1}},
      {"1,2,3,4,5,6", {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePresets(c.text), c.values) << c.text;
}

TEST(EncoderPresets, FormatWritesFiveFieldsAndEmptyOnesForNoRate) {
  // Fails if the struct's member defaults and the default string drift apart.
  EXPECT_EQ(formatPresets(EncoderPresetValues{}), kDefaultPresets);
  EXPECT_EQ(formatPresets(parsePresets("-1,192,44100,2,0")), "-1,192,44100,2,0");
  // A rate that is not set keeps its comma, so later fields hold their places; parsePresets would
  // read the empty bitrate back as 128.
  EncoderPresetValues none{13, std::nullopt, std::nullopt, -1, 0};
  EXPECT_EQ(formatPresets(none), "13,,,-1,0");
}

TEST(EncoderPresets, DescriptionMarksTheManualLinesActiveOnlyWithoutAPreset) {
  // With preset -1 the caller's suffix is ignored and the lines say "(Active)".
  EXPECT_EQ(describePresets(parsePresets("-1,192,44100,2,0"), " (Not Active)"),
            " Current Preset : \r\n No Preset, Using Manual Settings\r\n Bitrate : 192 (Active)\r\n"
            " Sample Rate 44100 (Active)\r\n Vbr Quality " +
                GetVbrQualityName(2) + " (Active)\r\n Vbr Enabled No (Active)");
  const QString preset = describePresets(parsePresets(kDefaultPresets), " (Preset)");
  EXPECT_TRUE(
      preset.startsWith(" Current Preset : \r\n R3 Mix Quality (VBR 44.1kHz, 190-200kbps)\r\n"
                        " Bitrate : 128 (Preset)\r\n"));
  // The text ends without a line break.
  EXPECT_TRUE(preset.endsWith(" Vbr Enabled Yes (Preset)"));
}

}  // namespace
}  // namespace tarvo
