#include "playlists/PlaylistRepair.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "app/PlaylistNames.h"
#include "app/globals.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/shell/ShellLink.h"
#include "platform/system/TaskQueue.h"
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

// The hash of an upper-cased name, as UTF-16 code units.
uint32_t keyHash(QStringView upper) {
  uint32_t hash = 2166136261u;
  for (const QChar c : upper) hash = (hash ^ c.unicode()) * 16777619u;
  return hash;
}

}  // namespace

MusicFolderIndex::MusicFolderIndex(const QString& musicFolder) {
  if (musicFolder.isEmpty()) {
    throw VbError(vbErrPathNotFound, QStringLiteral("MusicFolderIndex"),
                  QStringLiteral("Path not found: (no music folder set)"));
  }
  folder_ = QDir::cleanPath(gFso.ResolvePath(musicFolder));
  DIR* dir = ::opendir(QFile::encodeName(folder_).constData());
  if (!dir) {
    // The folder listing raises the error the user is shown; a folder it can list after all is
    // taken from it.
    for (const QString& name : gFso.Files(folder_)) {
      const QByteArray raw = QFile::encodeName(name);
      bool ascii = true;
      for (const char c : raw) ascii &= static_cast<unsigned char>(c) < 0x80;
      add(raw.constData(), size_t(raw.size()), ascii);
    }
  } else {
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(dir);
      if (!e) break;
      const char* name = e->d_name;
      if (name[0] == '.') continue;
      bool file = e->d_type == DT_REG;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        // A link counts as what it points at, as in the folder listing.
        struct stat st;
        file = ::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISREG(st.st_mode);
      }
      if (!file) continue;
      const size_t length = std::strlen(name);
      bool ascii = true;
      for (size_t k = 0; k < length; ++k) ascii &= static_cast<unsigned char>(name[k]) < 0x80;
      if (!ascii && !IsUsableFileName(name)) continue;
      add(name, length, ascii);
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) gFso.Files(folder_);  // raises the listing's error
  }
  // An unmounted disk leaves its mount point behind as an empty folder.
  if (entries_.empty()) {
    throw VbError(vbErrPathNotFound, QStringLiteral("MusicFolderIndex"),
                  QStringLiteral("No music files in ") + folder_);
  }
}

void MusicFolderIndex::add(const char* name, size_t length, bool ascii) {
  Entry entry;
  entry.start = uint32_t(names_.size());
  entry.length = uint32_t(length);
  entry.ascii = ascii;
  names_.append(name, length + 1);
  QString upper;
  if (ascii) {
    uint32_t hash = 2166136261u;
    for (size_t k = 0; k < length; ++k) {
      const char c = name[k];
      const char u = c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
      hash = (hash ^ static_cast<unsigned char>(u)) * 16777619u;
    }
    entry.hash = hash;
  } else {
    upper = QFile::decodeName(name).toUpper();
    entry.hash = keyHash(upper);
  }
  // At most half the slots in use.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    std::vector<int32_t> grown(std::max<size_t>(1024, slots_.size() * 2), 0);
    const size_t mask = grown.size() - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      size_t at = entries_[i].hash & mask;
      while (grown[at] != 0) at = (at + 1) & mask;
      grown[at] = int32_t(i + 1);
    }
    slots_.swap(grown);
  }
  const size_t mask = slots_.size() - 1;
  size_t at = entry.hash & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    Entry& other = entries_[size_t(slots_[at] - 1)];
    if (other.hash != entry.hash) continue;
    if (upper.isNull()) upper = QString::fromLatin1(name, qsizetype(length)).toUpper();
    if (!sameKey(other, upper, entry.hash)) continue;
    // Two names that differ only in case: the first in listing order is the one found.
    const QString mine = QFile::decodeName(name);
    if (ListingLess(mine, nameOf(other)))
      other = entry;  // the other's bytes stay in names_, unused
    else
      names_.resize(entry.start);
    return;
  }
  entries_.push_back(entry);
  slots_[at] = int32_t(entries_.size());
}

QString MusicFolderIndex::nameOf(const Entry& entry) const {
  const char* name = names_.data() + entry.start;
  return entry.ascii ? QString::fromLatin1(name, qsizetype(entry.length)) : QFile::decodeName(name);
}

bool MusicFolderIndex::sameKey(const Entry& entry, const QString& upper, uint32_t hash) const {
  if (entry.hash != hash) return false;
  if (!entry.ascii) return nameOf(entry).toUpper() == upper;
  if (qsizetype(entry.length) != upper.size()) return false;
  const char* name = names_.data() + entry.start;
  for (uint32_t k = 0; k < entry.length; ++k) {
    const char c = name[k];
    const char u = c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
    if (upper[k].unicode() != static_cast<unsigned char>(u)) return false;
  }
  return true;
}

int MusicFolderIndex::slotOf(const QString& upper, uint32_t hash) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    if (sameKey(entries_[size_t(slots_[at] - 1)], upper, hash)) return slots_[at] - 1;
  }
  return -1;
}

QString MusicFolderIndex::find(const QString& fileName) const {
  if (fileName.isEmpty()) return {};
  const QString upper = fileName.toUpper();
  const int found = slotOf(upper, keyHash(upper));
  return found < 0 ? QString() : folder_ + u'/' + nameOf(entries_[size_t(found)]);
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
  // Replacing or deleting a shortcut frees its old blocks, which the disk may take a while to
  // confirm, with the shortcut's folder locked. So the changes of each playlist folder are made
  // in order on one of a few threads while this one reads and decides, and the folders' waits
  // overlap. The first change that fails (in the order of the scan) stops the repair: every
  // change before it is made, none after it starts (but those under way on other threads end),
  // and its error is raised. On a writer's thread (the playlists' writer runs the repair the DJ
  // asks for) the changes are made on that thread itself: a save made on another thread waits
  // for the writer's jobs on its file, which may be queued behind the repair itself.
  struct Change {
    QString path;
    std::optional<ShellLinkInfo> repaired;  // none: the shortcut is deleted
  };
  std::vector<Change> folderChanges;
  size_t folderNumber = 0;
  std::atomic<size_t> firstFailedFolder{SIZE_MAX};
  std::set<std::pair<dev_t, ino_t>> visited;  // the playlist folders scanned
  TaskQueue changes(BackgroundWriter::onWriterThread() ? 0 : TaskQueue::threadsFor(4));
  const auto postFolderChanges = [&] {
    if (folderChanges.empty()) return;
    changes.post([&batch, &source, &firstFailedFolder, number = folderNumber++,
                  list = std::move(folderChanges)] {
      const DurableBatch joined(batch);
      for (const Change& change : list) {
        // A folder before this one failed: this one's changes come after the failure.
        if (firstFailedFolder.load() < number) return;
        try {
          if (change.repaired)
            SaveBytesAtomic(change.path, BuildShellLink(*change.repaired), source);
          else
            gFso.DeleteFile(change.path, true);
        } catch (...) {
          size_t failed = firstFailedFolder.load();
          while (number < failed && !firstFailedFolder.compare_exchange_weak(failed, number)) {
          }
          throw;
        }
      }
    });
    folderChanges.clear();
  };
  try {
    for (const QString& category : gFso.SubFolders(root)) {
      if (changes.failed()) break;
      const QString categoryFolder = root + u'/' + category;
      for (const QString& playlist : playlistFolderNames(categoryFolder)) {
        if (changes.failed()) break;
        const QString folder = categoryFolder + u'/' + playlist;
        // A folder reached again (through a link) is scanned once its first visit's changes are
        // made, so it is seen as they left it.
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0 &&
            !visited.insert({st.st_dev, st.st_ino}).second)
          changes.finish();
        const QStringList files = gFso.Files(folder);
        if (progress.folder) progress.folder(folder, int(files.size()));
        int k = 0;
        for (const QString& name : files) {
          ++k;
          ++counts.scanned;
          if (progress.scanning) progress.scanning(k);
          if (!name.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive)) continue;
          QString path = folder + u'/' + name;
          std::optional<ShellLinkInfo> link = ReadShellLink(path);
          if (!link) continue;  // damaged or no shortcut: not ours to delete
          if (targetExists(link->targetPath, music)) continue;
          // A link with only a relative path is known by the file name of that path, as the load
          // knows it.
          QString found = music.find(
              targetFileName(link->targetFromRelativePath ? link->relativePath : link->targetPath));
          if (!found.isEmpty()) {
            if (progress.repairing) progress.repairing(name);
            // Only the target changes: the fields the shortcut was read with are written back.
            ShellLinkInfo repaired;
            repaired.targetPath = std::move(found);
            repaired.arguments = std::move(link->arguments);
            repaired.workingDirectory = std::move(link->workingDirectory);
            repaired.description = std::move(link->description);
            folderChanges.push_back({std::move(path), std::move(repaired)});
            ++counts.repaired;
          } else {
            folderChanges.push_back({std::move(path), std::nullopt});
            ++counts.deleted;
          }
        }
        postFolderChanges();
      }
    }
  } catch (...) {
    // The changes decided before the failure are made (a failure among them is the earlier one).
    postFolderChanges();
    changes.finish();
    throw;
  }
  changes.finish();
  batch.commit();
  return counts;
}

}  // namespace tarvo
