#include "app/WindowSettings.h"

#include "app/basHandleError.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/settings/Settings.h"

namespace tarvo {

namespace {

bool gFailureSaid = false;  // a failure was said; no window's settings saved since

}  // namespace

void SaveWindowSettings(const QString& window, const QString& section,
                        const QList<std::pair<QString, QString>>& values) {
  try {
    SaveSettings(section, values);
    gFailureSaid = false;
    return;
  } catch (const std::exception& e) {
    const QString reason = QString::fromStdString(e.what());
    LogError(window + QStringLiteral(": settings not saved: ") + reason);
    if (gFailureSaid) return;
    gFailureSaid = true;
    try {
      ShowNotice(QStringLiteral("The settings of the ") + window +
                 QStringLiteral(" window could not be saved.\r\n") + reason +
                 QStringLiteral("\r\n\r\nThe window closes and opens next time as it was "
                                "saved before. Windows closed meanwhile are not said again."));
    } catch (...) {
    }
  } catch (...) {
  }
}

void SayQueuedSettingsNotSaved(const QString& description) noexcept {
  LogError(QStringLiteral("Settings not saved: ") + description);
  try {
    ShowNotice(description + QStringLiteral("\r\n\r\nThe settings file keeps what it held "
                                            "before this change."));
  } catch (...) {
  }
}

}  // namespace tarvo
