/*
 * Edits the category list in memory, and plans the delete of a playlist entry as a set of file
 * changes that deletePlaylistEntry then has made.
 */
#include "playlists/PlaylistUpkeep.h"

#include "app/globals.h"
#include "library/TrackTable.h"
#include "platform/fso/FileSystemObject.h"
#include "playlists/PlaylistFolder.h"

namespace tarvo {

namespace {

// Index of the first element equal to the name, letter case aside; 0 when none.
size_t categoryIndex(const QString& name) {
  // Element 0 is skipped as a placeholder, which leaves 0 free to mean "not found" in the callers'
  // tests.
  for (size_t i = 1; i < gPlaylistCategories.size(); ++i) {
    if (gPlaylistCategories[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return 0;
}

}  // namespace

bool isReservedCategoryName(const QString& name) {
  return name.trimmed().compare(kMostRequested, Qt::CaseInsensitive) == 0;
}

void addPlaylistCategory(const QString& name) {
  // Fills element 0 first: a category stored there would never be found by categoryIndex.
  if (gPlaylistCategories.empty()) gPlaylistCategories.emplace_back();
  gPlaylistCategories.push_back(name);
}

void renamePlaylistCategory(const QString& oldName, const QString& newName) {
  if (const size_t i = categoryIndex(oldName)) gPlaylistCategories[i] = newName;
}

void removePlaylistCategory(const QString& name) {
  if (const size_t i = categoryIndex(name)) {
    gPlaylistCategories.erase(gPlaylistCategories.begin() + std::ptrdiff_t(i));
  }
}

QueuedChanges playlistEntryDeleteChanges(const QString& folder, const QString& fileName) {
  QueuedChanges changes;
  const auto deleted = parseEntryFileName(fileName);
  // Goes ahead of the renames, since deleting 3~Song.lnk may let 4~Song.lnk take that very name.
  changes.remove(folder + u'/' + fileName);
  if (!deleted) return changes;
  for (const PlaylistEntryFile& entry : orderedPlaylistEntries(folder)) {
    // Another entry with the deleted number keeps it: deleting 3~A.lnk leaves 3~B.lnk alone and
    // turns 4~C.lnk into 3~C.lnk.
    if (entry.number <= deleted->number || entry.fileName == fileName) continue;
    // Cut at the first ~ only, so a title holding one survives: 7~A~B.lnk becomes 6~A~B.lnk.
    const QString rest = entry.fileName.mid(entry.fileName.indexOf(u'~') + 1);
    changes.rename(folder + u'/' + entry.fileName,
                   folder + u'/' + QString::number(entry.number - 1) + u'~' + rest);
  }
  return changes;
}

void deletePlaylistEntry(const QString& folder, const QString& fileName) {
  if (!gFso.FileExists(folder + u'/' + fileName))
    gFso.DeleteFile(folder + u'/' + fileName, true);  // says the file is missing
  MakeChanges(playlistEntryDeleteChanges(folder, fileName), QStringLiteral("deletePlaylistEntry"));
}

}  // namespace tarvo
