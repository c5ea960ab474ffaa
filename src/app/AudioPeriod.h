#pragma once

#include <QString>

namespace tarvo {

// The render period of the sound output devices, in frames, kept in the settings file under
// [Startup] AudioPeriodFrames until the configuration form gives it a place. A missing value, or
// one that is not a whole number, means the engine's default; others are held within the
// engine's limits.
inline const QString kAudioPeriodSection = QStringLiteral("Startup");
inline const QString kAudioPeriodKey = QStringLiteral("AudioPeriodFrames");

int AudioPeriodSetting();
// Raises VbError when the settings file cannot be written.
void SaveAudioPeriodSetting(int frames);
// Hands the stored period to the audio engine: devices opened afterwards use it.
void ApplyAudioPeriodSetting();

}  // namespace tarvo
