#pragma once
// The MP3 encoder's preset numbers and their display names, and the encoding preset string (the
// setting "Presets" of section "Mp3Encoding"), shared by the configuration form, the WAV-to-MP3
// encoder and the CD ripper's MP3 settings.

#include <QString>
#include <cstdint>
#include <optional>

namespace tarvo {

// The display name of an encoder preset number: -1 is the manual settings, 0 to 14 the encoder
// library's presets; any other number gives "".
QString GetPresetName(int32_t preset);

// The settings section and key of the encoding preset string, and its default.
inline const QString kPresetsSection = QStringLiteral("Mp3Encoding");
inline const QString kPresetsKey = QStringLiteral("Presets");
inline const QString kDefaultPresets = QStringLiteral("4,128,44100,4,1");

// The five fields of the encoding preset string, in their order: the preset number (-1 manual
// settings, 0 to 14 a preset of the encoder library), the bit rate in kbit/s, the sample rate in
// Hz, the VBR quality (0 highest to 9 lowest) and the VBR switch (1 on, 0 off). The bit rate, the
// sample rate, the VBR quality and the switch are the manual settings; they are kept while a
// preset is in use.
struct EncoderPresetValues {
  int32_t preset = 4;
  // Empty only when the configuration form's list has no row chosen; parsePresets always fills
  // them.
  std::optional<int32_t> bitRate = 128;
  std::optional<int32_t> sampleRate = 44100;
  int32_t vbrQuality = 4;
  int32_t vbrEnabled = 1;

  bool operator==(const EncoderPresetValues&) const = default;
};

// Reads an encoding preset string. Every field that is missing or not a whole number (blanks
// around it allowed) takes its value from the default string, so a damaged setting never stops
// an encoder; the numbers are not checked against the encoder's ranges.
EncoderPresetValues parsePresets(const QString& text);

// The encoding preset string of the values: five decimal fields joined by ","; an empty bit rate
// or sample rate gives an empty field.
QString formatPresets(const EncoderPresetValues& values);

// The lines the encoder and the ripper show for the values, joined by CR LF (no line end after the
// last): " Current Preset : ", the preset's name after a blank, then " Bitrate : ", " Sample Rate
// ", " Vbr Quality " (its name) and " Vbr Enabled " ("Yes" or "No"), each followed by its value and
// a mark. The mark is " (Active)" when the preset number is -1 or lower (the manual values are
// used), else `presetMark` (the encoder's " (Not Active)", the ripper's " (Preset)").
QString describePresets(const EncoderPresetValues& values, const QString& presetMark);

}  // namespace tarvo
