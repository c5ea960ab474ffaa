#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace tarvo {

// Saves a window's own settings (its place on the screen, its choices) as it closes, every key
// in one save of the settings file, handed to a writer: the window never waits for the disk. A
// save the disk refuses is said when its write fails, in a message that waits for nobody (a box
// while the program ends), naming the window, the reason and that the window keeps its earlier
// settings; and it is said once, until a window's settings are saved again. Never throws.
// `window` is the window's caption ("Playlist Manager").
void SaveWindowSettings(const QString& window, const QString& section,
                        const QList<std::pair<QString, QString>>& values);

// Says that a change of the settings handed to a writer could not be written (the settings file
// kept what it held before): in the error log, and in a message
// that waits for nobody (a box while the program ends). The program's report for such a failure
// (setSettingsSaveFailedReport).
void SayQueuedSettingsNotSaved(const QString& description) noexcept;

}  // namespace tarvo
