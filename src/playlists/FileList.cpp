#include "playlists/FileList.h"

#include "app/globals.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/vb/VbError.h"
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
  if (path_.isEmpty() || !gFso.FolderExists(path_)) return;
  QStringList names;
  try {
    names = gFso.Files(path_);
  } catch (const VbError&) {
    return;
  }
  for (const QString& name : names) {
    if (matchesFilePattern(name, pattern_)) AddItem(name);
  }
}

}  // namespace tarvo
