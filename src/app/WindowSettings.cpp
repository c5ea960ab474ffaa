#include "app/WindowSettings.h"

#include "app/EndProgram.h"
#include "app/basHandleError.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/settings/Settings.h"

namespace tarvo {

namespace {

bool gFailureSaid = false;  // a failure was said; no window's settings saved since

// A message that waits for nobody; at the end of the program a box, which the end would otherwise
// take away before the DJ saw it.
void say(const QString& text) {
  if (EndProgramUnderWay())
    MsgBox(text);
  else
    ShowNotice(text);
}

// Says, once until a window's settings are saved again, that the window's settings were not saved.
void sayWindowSettingsNotSaved(const QString& window, const QString& reason) {
  LogError(window + QStringLiteral(": settings not saved: ") + reason);
  if (gFailureSaid) return;
  gFailureSaid = true;
  try {
    say(QStringLiteral("The settings of the ") + window +
        QStringLiteral(" window could not be saved.\r\n") + reason +
        QStringLiteral("\r\n\r\nThe window closes and opens next time as it was saved before. "
                       "Windows closed meanwhile are not said again."));
  } catch (...) {
  }
}

}  // namespace

void SaveWindowSettings(const QString& window, const QString& section,
                        const QList<std::pair<QString, QString>>& values) {
  QList<SettingValue> all;
  for (const auto& [key, value] : values) all.append({section, key, value});
  try {
    // Handed to a writer: the window closes at once, also on a slow disk, and the write's end is
    // said when it comes.
    SaveSettings(all, [window](std::exception_ptr error) {
      if (!error) {
        gFailureSaid = false;
        return;
      }
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        sayWindowSettingsNotSaved(window, QString::fromStdString(e.what()));
      } catch (...) {
      }
    });
  } catch (const std::exception& e) {
    sayWindowSettingsNotSaved(window, QString::fromStdString(e.what()));
  } catch (...) {
  }
}

void SayQueuedSettingsNotSaved(const QString& description) noexcept {
  LogError(QStringLiteral("Settings not saved: ") + description);
  try {
    say(description + QStringLiteral("\r\n\r\nThe settings file keeps what it held before this "
                                     "change."));
  } catch (...) {
  }
}

}  // namespace tarvo
