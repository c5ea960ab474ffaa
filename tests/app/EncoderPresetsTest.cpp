// Display names of the encoder's preset numbers, including the numbers outside the table.

#include <gtest/gtest.h>

#include "app/EncoderPresets.h"

namespace tarvo {
namespace {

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

}  // namespace
}  // namespace tarvo
