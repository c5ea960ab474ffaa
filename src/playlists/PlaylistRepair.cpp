#include "playlists/PlaylistRepair.h"

#include <QDir>

#include "app/globals.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// The text after the last "\" or "/" of a target.
QString targetFileName(const QString& target) {
  const qsizetype slash = std::max(target.lastIndexOf(u'\\'), target.lastIndexOf(u'/'));
  return target.mid(slash + 1);
}

// True when the target names an existing file. Only an absolute path can; a file of the music
// folder is looked up in the index (a missing one would otherwise list the whole folder again),
// any other path through the file-system object, letter case aside as everywhere.
bool targetExists(const QString& target, const MusicFolderIndex& music) {
  if (!target.startsWith(u'/')) return false;
  const QString clean = QDir::cleanPath(target);
  if (gFso.GetParentFolderName(clean) == music.folder()) {
    return !music.find(targetFileName(clean)).isEmpty();
  }
  return gFso.FileExists(clean);
}

}  // namespace

MusicFolderIndex::MusicFolderIndex(const QString& musicFolder) {
  if (musicFolder.isEmpty()) {
    throw VbError(vbErrPathNotFound, QStringLiteral("MusicFolderIndex"),
                  QStringLiteral("Path not found: (no music folder set)"));
  }
  folder_ = QDir::cleanPath(gFso.ResolvePath(musicFolder));
  const QStringList names = gFso.Files(folder_);  // raises when missing or unreadable
  // An unmounted disk leaves its mount point behind as an empty folder.
  if (names.isEmpty()) {
    throw VbError(vbErrPathNotFound, QStringLiteral("MusicFolderIndex"),
                  QStringLiteral("No music files in ") + folder_);
  }
  names_.reserve(names.size());
  for (const QString& name : names) {
    const QString key = name.toUpper();
    if (!names_.contains(key)) names_.insert(key, name);
  }
}

QString MusicFolderIndex::find(const QString& fileName) const {
  if (fileName.isEmpty()) return {};
  const auto it = names_.constFind(fileName.toUpper());
  return it == names_.cend() ? QString() : folder_ + u'/' + it.value();
}

QString musicFolderRefusal(const VbError& error) {
  return QStringLiteral("The Music Folder Cannot Be Found Or Read\r\n") + error.description() +
         QStringLiteral("\r\nRepair Cancelled - No Playlist Entry Was Changed !");
}

PlaylistRepairCounts repairPlaylists(const QString& playlistsRoot, const MusicFolderIndex& music,
                                     const PlaylistRepairProgress& progress) {
  PlaylistRepairCounts counts;
  const QString root = gFso.ResolvePath(playlistsRoot);
  const QString source = QStringLiteral("PlaylistRepair");
  // Each rewritten shortcut is replaced atomically but not flushed on its own; the whole batch
  // (rewrites and deletes) reaches the disk with one flush before the counts are reported. A
  // failure on the way still flushes what was done (the batch's end), since those changes stay.
  DurableBatch batch;
  batch.add(root);
  for (const QString& category : gFso.SubFolders(root)) {
    const QString categoryFolder = root + u'/' + category;
    for (const QString& playlist : gFso.SubFolders(categoryFolder)) {
      const QString folder = categoryFolder + u'/' + playlist;
      const QStringList files = gFso.Files(folder);
      if (progress.folder) progress.folder(folder, int(files.size()));
      int k = 0;
      for (const QString& name : files) {
        ++k;
        ++counts.scanned;
        if (progress.scanning) progress.scanning(k);
        if (!name.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive)) continue;
        const QString path = folder + u'/' + name;
        const std::optional<ShellLinkInfo> link = ReadShellLink(path);
        if (!link) continue;  // damaged or no shortcut: not ours to delete
        if (targetExists(link->targetPath, music)) continue;
        // A link with only a relative path is known by the file name of that path, as the load
        // knows it.
        const QString found = music.find(
            targetFileName(link->targetFromRelativePath ? link->relativePath : link->targetPath));
        if (!found.isEmpty()) {
          if (progress.repairing) progress.repairing(name);
          // Only the target changes: the fields the shortcut was read with are written back.
          ShellLinkInfo repaired;
          repaired.targetPath = found;
          repaired.arguments = link->arguments;
          repaired.workingDirectory = link->workingDirectory;
          repaired.description = link->description;
          SaveBytesAtomic(path, BuildShellLink(repaired), source);
          ++counts.repaired;
        } else {
          gFso.DeleteFile(path, true);
          ++counts.deleted;
        }
      }
    }
  }
  batch.commit();
  return counts;
}

}  // namespace tarvo
