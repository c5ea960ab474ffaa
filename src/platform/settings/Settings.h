#pragma once

// The program's settings store: sections of keys with text values under the application name
// "TARVO 2007", kept in one INI file, $XDG_CONFIG_HOME/TARVO 2007.ini (~/.config when
// XDG_CONFIG_HOME is unset). The location is read from the environment at every call.
//
// Values read back exactly as written (commas, quotes, blanks at either end, backslashes,
// semicolons, any Unicode text, ""). Section and key names are matched without regard to case,
// as the program's settings always were.
//
// Every change is one write of the file (a temporary file renamed over it) and is on the disk
// when the call returns, with one exception. On the event loop's thread the write is made by a
// writer thread while the event loop turns (BackgroundWriter::waitForPath: the timers that keep
// the music going tick, the user's input waits, and a wait that lasts says the program is
// writing), so a slow disk never stops the console. On the event loop's thread, a change asked for
// while a background writer (platform/fso/BackgroundWriter) still has a save of the settings file
// to run (a setting the DJ moved on the console) does not wait for that save: it is handed to the
// same writer, behind it, and the call returns at once. GetSetting reads the change back
// meanwhile, and the end of the program writes it before the program ends (waitForAll). Should
// its write fail, the settings file keeps what it held, and the failure goes to the report set
// with setSettingsSaveFailedReport, on the event loop, when it happens.

#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace tarvo {

// The application name every setting is stored under.
inline constexpr const char* kSettingsAppName = "TARVO 2007";

// Full path of the settings file for the current environment.
QString settingsFilePath();

// The value of key in section, or defaultValue when the key is missing. An empty value that
// was saved is returned as "" (not the default).
QString GetSetting(const QString& section, const QString& key,
                   const QString& defaultValue = QString());

// Stores value and writes the file at once. Raises VbError 75 (path/file access error) when the
// file cannot be written, so a failure is never silent.
void SaveSetting(const QString& section, const QString& key, const QString& value);

// Stores several keys of one section with one write of the file: all of them or, when the file
// cannot be written, none (VbError 75 as SaveSetting).
void SaveSettings(const QString& section, const QList<std::pair<QString, QString>>& values);

// A key of a section and the text it takes.
struct SettingValue {
  QString section;
  QString key;
  QString value;
};

// The same for keys of any sections: the settings one action changes, with one write of the file
// and one flush of it (and one of its folder), however many keys they are.
void SaveSettings(const QList<SettingValue>& values);

// Deletes one key, or the whole section when key is empty. Deleting what is not there does
// nothing. Raises VbError 75 when the file cannot be written.
void DeleteSetting(const QString& section, const QString& key = {});

// Receives, on the event loop's thread, the error of a change that was handed to a background
// writer and could not be written (the settings file kept what it held before). The program shows
// and logs it as it does a failed save; with none set it goes to the debug log.
using SettingsSaveFailedReport = std::function<void(const QString& description)>;
void setSettingsSaveFailedReport(SettingsSaveFailedReport report);

}  // namespace tarvo
