#pragma once

// The program's settings store: sections of keys with text values under the application name
// "TARVO 2007", kept in one INI file, $XDG_CONFIG_HOME/TARVO 2007.ini (~/.config when
// XDG_CONFIG_HOME is unset). The location is read from the environment at every call.
//
// Values read back exactly as written (commas, quotes, blanks at either end, backslashes,
// semicolons, any Unicode text, ""). Section and key names are matched without regard to case,
// as the program's settings always were. Every write is on disk when the call returns.

#include <QList>
#include <QString>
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

// Deletes one key, or the whole section when key is empty. Deleting what is not there does
// nothing. Raises VbError 75 when the file cannot be written.
void DeleteSetting(const QString& section, const QString& key = {});

}  // namespace tarvo
