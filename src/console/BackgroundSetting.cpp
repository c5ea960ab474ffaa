/*
 * Merges quick changes of one setting into a single queued write; a filled value slot means a job
 * is already pending.
 */
#include "console/BackgroundSetting.h"

#include "platform/settings/Settings.h"

namespace tarvo {

void BackgroundSetting::save(PlayWriter& writer, const QString& value,
                             BackgroundWriter::Report done) {
  {
    const std::lock_guard lock(waiting_->mutex);
    const bool saveWaiting = waiting_->value.has_value();
    waiting_->value = value;
    if (saveWaiting) return;
  }
  writer.post(
      [waiting = waiting_, section = section_, key = key_] {
        QString newest;
        {
          const std::lock_guard lock(waiting->mutex);
          newest = waiting->value.value_or(QString());
          // Emptying the slot before the disk write lets a value that arrives during SaveSetting
          // queue its own job.
          waiting->value.reset();
        }
        SaveSetting(section, key, newest);
      },
      std::move(done), {settingsFilePath()});
}

}  // namespace tarvo
