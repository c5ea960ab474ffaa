#pragma once

// The names of a playlist folder's files, read and made the one way every reader and writer of
// the store uses: an entry shortcut "<n>~<title>.lnk" (n the entry number, decimal digits from 1)
// and, in a group playlist (a folder whose name holds "(Grp)"), the entry's script file
// "<title><n>.txt" beside it. The playlist subsystem keeps the store; the library's track delete
// and rename change the entries of one track by these names too.

#include <QString>
#include <optional>

namespace tarvo {

inline const QString kGroupMark = QStringLiteral("(Grp)");

// The number and title of an entry shortcut's file name: the decimal digits before the first "~"
// and the text after it without the last four characters (".lnk"). nullopt for a name without
// "~", with anything but digits before it, a number of 0 or above 2^31-1, or no ".lnk" ending (any
// case).
struct EntryName {
  int number = 0;
  QString title;
};
std::optional<EntryName> parseEntryFileName(const QString& fileName);

// "<n>~<title>.lnk" and "<title><n>.txt".
QString entryFileName(int number, const QString& title);
QString groupScriptFileName(const QString& title, int number);

// A group playlist as the load recognises it: the name holds "(Grp)" anywhere, any case.
bool isGroupPlaylistName(const QString& name);

}  // namespace tarvo
