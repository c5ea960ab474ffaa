#pragma once

// The names of a playlist folder's files, read and made the one way every reader and writer of
// the store uses: an entry shortcut "<n>~<title>.lnk" (n the entry number, decimal digits from 1)
// and, in a group playlist (a folder whose name holds "(Grp)"), the entry's script file
// "<title><n>.txt" beside it. The playlist subsystem keeps the store; the library's track delete
// and rename change the entries of one track by these names too.

#include <QSet>
#include <QString>
#include <QStringList>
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

// The name with each group mark it holds, in any letter case, spelt "(Grp)" right after the text
// before it, the blanks between dropped ("Replay Three (grp)" gives "Replay Three(Grp)"); a name
// without a mark comes back as it is.
QString closedGroupMarks(const QString& name);

// The playlist of a category folder that `name` names, as it is spelt on disk; "" when the
// category holds none or is missing. Two names name one playlist when they differ only in letter
// case (as the lookups of a name on disk take it) and in the blanks around a group mark: "Replay
// Three(Grp)" and "Replay Three (grp)" are the same. Lists the category as playlistFolderNames
// does.
QString existingPlaylistName(const QString& categoryFolder, const QString& name);

// ---- Replacing a playlist ----
// A replace writes the new entries into the hidden sibling ".<name>.new"; then the playlist is
// moved aside as ".<name>.old" and the new one moved into its place. Whatever is left beside the
// playlist is removed at the end.
inline const QString kReplacingSuffix = QStringLiteral(".new");
inline const QString kReplacedSuffix = QStringLiteral(".old");

// The sibling of a playlist folder: ".<name><suffix>" in the same category folder.
QString replaceSiblingPath(const QString& playlistFolder, const QString& suffix);

// Settles what a replace cut short (a crash, a power cut, a kill) left in a category folder:
//  - the playlist is there: its leftover siblings are removed, since the playlist under its name
//    is whole (the old one when the replace never swapped, else the new one);
//  - the playlist is missing, both siblings are there: the replace was cut short between its two
//    moves, after the new entries were all written; ".new" takes the playlist's place, ".old"
//    goes;
//  - the playlist is missing, only ".old" is there: it takes the playlist's place.
// A lone ".new" without its playlist is no replace and is left as it is here (the next library
// load removes it when it is a leftover of the program's own: removeLeftoverNewPlaylists). A
// playlist with a save queued (platform/fso/QueuedSave.h) is passed over: its save is still to come
// or under way. Never raises: what cannot be settled now is tried again at the next listing.
void settleInterruptedReplaces(const QString& categoryFolder);

// Removes what a save of a new playlist cut short (a kill, a power cut) between making its hidden
// folder ".<name>.new" and writing its journal left in a category folder: such a folder beside
// no playlist and no ".<name>.old", with no save of the playlist queued, whose upper-cased name
// `journalNames` does not hold (the file names the journals kept after a settling name). Only the
// program's own is removed: a real folder (not a link) holding nothing but regular files named as
// the program names a playlist's files (entry shortcuts, group scripts, the temporary files of its
// saves); a category folder that is a link is not looked into. Returns the folders removed.
// Never raises: what cannot be removed is left for the next load.
QStringList removeLeftoverNewPlaylists(const QString& categoryFolder,
                                       const QSet<QString>& journalNames);

// The playlists of a category folder as every listing shows them: its subfolders, in listing
// order, after settleInterruptedReplaces, with the playlists whose save into the category is
// queued and not on the disk yet. Error 76 when the folder is missing. A playlist's files are
// read as its queued save leaves them (platform/fso/QueuedSave.h).
QStringList playlistFolderNames(const QString& categoryFolder);

}  // namespace tarvo
