#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvo {

// What a shortcut (.lnk) file says.
struct ShellLinkInfo {
  QString targetPath;
  QString arguments;
  QString workingDirectory;
  QString description;
};

// Shortcut files in the binary shell-link format.
//
// Written: the 76-byte header with the link class id; LinkInfo (header size 0x24) with a VolumeID
// of a fixed drive, the local base path in Windows-1252 ("?" for what it cannot hold) and again in
// UTF-16 so any path survives; StringData in UTF-16 (description, working folder, arguments, each
// only when not empty); an empty extra-data list.
//
// Read: the same, and what Windows itself writes: a target ID list before the LinkInfo (skipped by
// its size), a LinkInfo with local or network path and common path suffix (the Unicode forms are
// preferred), a link with only a relative path (returned as it stands), Unicode or ANSI strings
// (ANSI read as Windows-1252). Windows paths ("C:\Music\a.mp3") are returned as they stand.

// The bytes of a shortcut file. Raises VbError 5 when a text is longer than the format can hold.
QByteArray BuildShellLink(const ShellLinkInfo& info);
// Parses shortcut bytes; nullopt when they are not a shortcut or are damaged. Every read is
// bounds-checked: any byte sequence is safe.
std::optional<ShellLinkInfo> ParseShellLink(const QByteArray& bytes);

// Writes a shortcut file atomically (the old file stays when the write fails); raises VbError.
void WriteShellLink(const QString& lnkPath, const ShellLinkInfo& info);
// Reads a shortcut file; nullopt when it is missing, unreadable or damaged.
std::optional<ShellLinkInfo> ReadShellLink(const QString& lnkPath);

}  // namespace tarvo
