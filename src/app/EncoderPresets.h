#pragma once
// The MP3 encoder's preset numbers and their display names, shared by the configuration form, the
// WAV-to-MP3 encoder and the CD ripper's MP3 settings.

#include <QString>
#include <cstdint>

namespace tarvo {

// The display name of an encoder preset number: -1 is the manual settings, 0 to 14 the encoder
// library's presets; any other number gives "".
QString GetPresetName(int32_t preset);

}  // namespace tarvo
