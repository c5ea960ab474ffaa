#pragma once

// The program's settings store: sections of keys with text values under the application name
// "TARVO 2007", kept in one INI file, $XDG_CONFIG_HOME/TARVO 2007.ini (~/.config when
// XDG_CONFIG_HOME is unset). The location is read from the environment at every call.
//
// Values read back exactly as written (commas, quotes, blanks at either end, backslashes,
// semicolons, any Unicode text, ""). Section and key names are matched without regard to case,
// as the program's settings always were.
//
// Every change is one write of the file (a temporary file renamed over it), made by one writer
// thread, the settings' own, in the order the changes were asked for: each change reads the whole
// file, changes it and writes it back, so no other thread writes the file. On the event loop's
// thread a change never waits for the disk: it is handed to that writer and the call returns at
// once, so a slow disk never stops the console; changes asked for while the writer has not begun
// the last one join it, and go to the disk in one write. GetSetting reads the change back
// meanwhile, and the end of the program, which waits for every writer, writes it before the
// program ends. Should its write fail, the settings file keeps what it held, and
// the failure is said on the event loop when it happens: to the `saved` given with the change, or
// else to the report set with setSettingsSaveFailedReport. On any other thread a change takes its
// turn on the writer as well and is on the disk when the call returns, and its failure is raised.

#include <QList>
#include <QString>
#include <exception>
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

// Stores value in one write of the file. Off the event loop's thread raises VbError 75
// (path/file access error) when the file cannot be written; on it the failure goes to the report.
void SaveSetting(const QString& section, const QString& key, const QString& value);

// Stores several keys of one section with one write of the file: all of them or, when the file
// cannot be written, none (said as SaveSetting says it).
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

// The end of a change handed to a writer, on the event loop's thread: nullptr once it is on the
// disk, else the error its write raised (the settings file kept what it held before).
using SettingsSaved = std::function<void(std::exception_ptr error)>;

// The same, with its end said to `saved` (on the event loop's thread; in place of the report of
// setSettingsSaveFailedReport) instead of to the program's report. Off the event loop's thread
// the change is written before the call returns, its failure raised, and `saved` is not called.
void SaveSettings(const QList<SettingValue>& values, SettingsSaved saved);

// Deletes one key, or the whole section when key is empty. Deleting what is not there does
// nothing. A failure is said as SaveSetting says it.
void DeleteSetting(const QString& section, const QString& key = {});

// Receives, on the event loop's thread, the error of a change made there that could not be
// written (the settings file kept what it held before), unless the change came with its own
// `saved`. The program shows and logs it as it does a failed save; with none set it goes to the
// debug log.
using SettingsSaveFailedReport = std::function<void(const QString& description)>;
void setSettingsSaveFailedReport(SettingsSaveFailedReport report);

}  // namespace tarvo
