/*
 * Loads, stores and applies the audio render period; clamping on both reading and saving means
 * that even a hand-edited number in the settings file reaches the engine within its limits.
 */
#include "app/AudioPeriod.h"

#include "platform/audio/AudioEngine.h"
#include "platform/settings/Settings.h"

namespace tarvo {

int AudioPeriodSetting() {
  bool ok = false;
  const int frames = GetSetting(kAudioPeriodSection, kAudioPeriodKey).trimmed().toInt(&ok);
  return ok ? clampPeriodFrames(frames) : kDefaultPeriodFrames;
}

void SaveAudioPeriodSetting(int frames) {
  SaveSetting(kAudioPeriodSection, kAudioPeriodKey, QString::number(clampPeriodFrames(frames)));
}

void ApplyAudioPeriodSetting() { AudioEngine::instance().setPeriodFrames(AudioPeriodSetting()); }

}  // namespace tarvo
