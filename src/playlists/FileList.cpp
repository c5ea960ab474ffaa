/*
 * Keeps a folder and a pattern and, whenever either is set, clears the list and fills it again
 * with the matching names.
 */
#include "playlists/FileList.h"

#include "playlists/PlaylistFolder.h"

namespace tarvo {

FileList::FileList(QWidget* parent, const QString& name) : ListBox(parent, name) {}

void FileList::setPath(const QString& path) {
  path_ = path;
  Refresh();
}

void FileList::setPattern(const QString& pattern) {
  pattern_ = pattern;
  Refresh();
}

void FileList::Refresh() {
  Clear();
  for (const QString& name : filesMatching(path_, pattern_)) AddItem(name);
}

}  // namespace tarvo
