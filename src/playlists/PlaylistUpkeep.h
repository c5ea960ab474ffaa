#pragma once

// Upkeep of the playlist store: the name rules of categories and playlists, the category list
// gPlaylistCategories kept in step with the category folders, and the delete of one entry with
// the renumbering of the entries after it.

#include <QString>

#include "platform/fso/QueuedSave.h"

namespace tarvo {

inline constexpr int kMaxCategoryNameLength = 20;
inline constexpr int kMaxPlaylistNameLength = 30;

// "Most Requested" in any letter case: the request counts live there, so no category may take
// the name.
bool isReservedCategoryName(const QString& name);

// gPlaylistCategories (elements from 1): a new category goes to the end; a rename replaces, and a
// delete removes, the first element equal to the old name, letter case aside. Unknown names
// change nothing.
void addPlaylistCategory(const QString& name);
void renamePlaylistCategory(const QString& oldName, const QString& newName);
void removePlaylistCategory(const QString& name);

// Deletes the entry file `fileName` of the playlist folder (read-only included) and gives every
// numbered entry shortcut whose number is greater than the deleted one's the number one lower,
// keeping the rest of its name ("7~Song.lnk" becomes "6~Song.lnk"). The renames run in ascending
// number order, so a lower number is always free before it is taken. A file without an entry
// number is deleted and nothing is renumbered. Raises VbError at the first failure; the renames
// made before it stay.
void deletePlaylistEntry(const QString& folder, const QString& fileName);
// The same delete as changes of the files, read from the playlist as the file layer shows it (the
// saves still queued included): for ChangeNowOrQueue.
QueuedChanges playlistEntryDeleteChanges(const QString& folder, const QString& fileName);

}  // namespace tarvo
