#include "app/EncoderPresets.h"

#include <array>

namespace tarvo {

QString GetPresetName(int32_t preset) {
  static const std::array<const char*, 16> kNames = {
      "No Preset, Using Manual Settings",
      "Normal Quality (CBR 44.1kHz, 128kbps)",
      "Low Quality (CBR 44.1kHz, 128kbps)",
      "High Quality (CBR 44.1kHz, 128kbps)",
      "Voice Quality (VBR 32kHz, 100-140kbps)",
      "R3 Mix Quality (VBR 44.1kHz, 190-200kbps)",
      "Very High Quality (CBR 44.1kHz, 128kbps,Slow)",
      "Standard (VBR 44.1kHz, 170-210kbps)",
      "Standard Fast (VBR 44.1kHz, 170-210kbps)",
      "Extreme (VBR 44.1kHz 200-240kbps)",
      "Extreme Fast (VBR 44.1kHz 200-240kbps)",
      "Insane (CBR 44.1kHz 320kbps)",
      "Not In Use",
      "Not In Use",
      "Medium Quality (CBR 44.1kHz, 128kbps)",
      "Medium Fast (CBR 44.1kHz, 128kbps)",
  };
  if (preset < -1 || preset > 14) return QString();
  return QString::fromLatin1(kNames[static_cast<size_t>(preset + 1)]);
}

}  // namespace tarvo
