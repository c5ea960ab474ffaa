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
  // The target relative to the shortcut's own folder ("..\Music\a.mp3"), as Windows keeps it
  // beside the full path; "" when the link holds none.
  QString relativePath{};
  // True when the link holds no full path and targetPath was made from relativePath.
  bool targetFromRelativePath = false;
};

// How BuildShellLink lays a shortcut out. The defaults are the program's own shortcuts; the other
// layouts are those Windows writes, so that tests and tools can make such files.
struct ShellLinkLayout {
  // A target item list: the computer, the drive, then one item per folder and for the file, each
  // with its short name in the code page and its long name in UTF-16 in an extension block
  // (0xBEEF0004). Only for a drive path ("C:\Music\a.mp3"); another target raises VbError 5.
  bool itemList = false;
  // The LinkInfo block with the local base path.
  bool linkInfo = true;
  // The LinkInfo holds the base path in UTF-16 beside the code-page copy. Windows adds it only
  // when the path does not fit the machine's code page.
  bool unicodeBasePath = true;
  // The code-page bytes of the base path as the link's machine wrote them; empty: the path in
  // Windows-1252 ("?" for what that cannot hold).
  QByteArray codePagePath;
  // The file whose kind, times and size the header holds; empty: the target. For a shortcut
  // made before its target takes its name (a rename planned whole in advance).
  QString factsOf{};
};

// Shortcut files in the binary shell-link format.
//
// Written: the 76-byte header with the link class id; by default LinkInfo (header size 0x24)
// with a VolumeID of a fixed drive and the local base path in the code page and in UTF-16, so any
// path survives; StringData in UTF-16 (description, relative path, working folder, arguments, each
// only when not empty); an empty extra-data list. ShellLinkLayout gives the other layouts.
//
// Read: the same, and what Windows writes. The target is, in this order of preference:
//  1. a UTF-16 path of the LinkInfo (local base path or network share, with the common suffix);
//  2. its code-page path when that is plain ASCII;
//  3. the path the target item list spells (drive, then folder and file items by their UTF-16
//     long names), when every name in it is known exactly;
//  4. the code-page path, decoded as UTF-8 when it is valid UTF-8, else as Windows-1252 (the
//     code page is not stored in the link; Windows adds a UTF-16 copy only when the name does not
//     fit it, so these bytes are most often plain ASCII);
//  5. the item list's path with names of its own code page decoded the same way;
//  6. the relative path as it stands (ReadShellLink resolves it against the shortcut's folder).
// Strings stored in the code page are decoded as in 4. Windows paths ("C:\Music\a.mp3") are
// returned as they stand.

// The bytes of a shortcut file. Raises VbError 5 when a text is longer than the format can hold
// or the layout cannot be made for the target.
QByteArray BuildShellLink(const ShellLinkInfo& info, const ShellLinkLayout& layout = {});
// Parses shortcut bytes; nullopt when they are not a shortcut or are damaged. Every read is
// bounds-checked: any byte sequence is safe.
std::optional<ShellLinkInfo> ParseShellLink(const QByteArray& bytes);

// Writes a shortcut file atomically (the old file stays when the write fails); raises VbError.
void WriteShellLink(const QString& lnkPath, const ShellLinkInfo& info);
// Reads a shortcut file; nullopt when it is missing, unreadable or damaged. A link whose only
// target is a relative path gets that path resolved against the shortcut's own folder.
std::optional<ShellLinkInfo> ReadShellLink(const QString& lnkPath);

}  // namespace tarvo
