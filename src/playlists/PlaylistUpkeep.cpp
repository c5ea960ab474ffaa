#include "playlists/PlaylistUpkeep.h"

#include "app/globals.h"
#include "library/TrackTable.h"
#include "platform/fso/FileSystemObject.h"
#include "playlists/PlaylistFolder.h"

namespace tarvo {

namespace {

// Index of the first element equal to the name, letter case aside; 0 when none.
size_t categoryIndex(const QString& name) {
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

void deletePlaylistEntry(const QString& folder, const QString& fileName) {
  const auto deleted = parseEntryFileName(fileName);
  gFso.DeleteFile(folder + u'/' + fileName, true);
  if (!deleted) return;
  for (const PlaylistEntryFile& entry : orderedPlaylistEntries(folder)) {
    if (entry.number <= deleted->number) continue;
    const QString rest = entry.fileName.mid(entry.fileName.indexOf(u'~') + 1);
    gFso.Rename(folder + u'/' + entry.fileName, QString::number(entry.number - 1) + u'~' + rest);
  }
}

}  // namespace tarvo
