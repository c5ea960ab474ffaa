#pragma once

// The repair of broken playlist entries. Music files moved (a library restored to another disk, a
// music folder renamed, playlists brought from Windows) leave entry shortcuts whose target names
// no file. The repair walks every playlist folder <playlists root>/<category>/<playlist> (files
// directly inside a category, such as the request counts, are not visited) and, for each entry
// shortcut whose target names no existing file, points it at the file of the same name (the text
// after the target's last "\" or "/") in the music folder, found letter case aside; every other
// field of the shortcut (its arguments above all) stays. An entry with no such file is deleted.
// The repair does not renumber and does not consult the track table.
//
// Only an absolute path can name an existing file: a Windows target ("D:\Music\Song.mp3") is
// always retargeted or deleted. A link with only a relative path names the file that path gives
// from the link's own folder; when that is missing, it is known by the relative path's file name,
// as the load knows it (MapEntryTarget).
//
// Each rewritten shortcut replaces the old one atomically; the rewrites and deletes of a run reach
// the disk together, with one sync of the file system before the counts are returned. The
// Playlist Manager runs it on the writer of the queued saves, beside the console. Files that
// are not shortcuts (group script files, a damaged .lnk) are counted as scanned and left alone.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vb/VbError.h"

namespace tarvo {

// The files of the music folder by name, letter case aside (the first in listing order wins),
// listed once per repair. The files are the ones the folder listing gives (names beginning with
// "." and names that are not usable skipped, links followed), read straight from the directory:
// no sort, no text per name until a name is asked for, and one buffer for all the names.
class MusicFolderIndex {
 public:
  // Raises VbError when the folder is missing, cannot be listed or holds no file.
  explicit MusicFolderIndex(const QString& musicFolder);
  const QString& folder() const { return folder_; }
  // The full path of the music file of that name, "" when there is none.
  QString find(const QString& fileName) const;

 private:
  struct Entry {
    uint32_t start = 0;   // in names_, where the name ends with a zero byte
    uint32_t length = 0;  // bytes
    uint32_t hash = 0;    // of the upper-cased name
    bool ascii = true;
  };
  void add(const char* name, size_t length, bool ascii);
  QString nameOf(const Entry& entry) const;
  // The upper-cased name of an entry equals `upper` (and hashes to `hash`).
  bool sameKey(const Entry& entry, const QString& upper, uint32_t hash) const;
  int slotOf(const QString& upper, uint32_t hash) const;

  QString folder_;
  std::string names_;
  std::vector<Entry> entries_;
  std::vector<int32_t> slots_;  // open addressing: entry index + 1, 0 free
};

// The message that refuses the repair when the music folder index cannot be made. The repair
// must never run against a music folder it cannot see: an unmounted disk, or the empty mount point
// it leaves, would make every entry look broken and delete it.
QString musicFolderRefusal(const VbError& error);

struct PlaylistRepairCounts {
  long long scanned = 0;
  long long repaired = 0;
  long long deleted = 0;
};

// What the repair reports while it runs.
struct PlaylistRepairProgress {
  // A playlist folder is about to be scanned; it holds fileCount files.
  std::function<void(const QString& folder, int fileCount)> folder;
  // File k (from 1) of the current folder is scanned.
  std::function<void(int k)> scanning;
  // The shortcut of that name is retargeted.
  std::function<void(const QString& shortcutName)> repairing;
};

// Runs the repair (see above). Raises VbError at the first failure in the order of the scan (a
// shortcut that cannot be saved or deleted, a folder that cannot be listed): every change before
// it is made and stays, and no change after it starts (changes already under way on other
// threads end).
PlaylistRepairCounts repairPlaylists(const QString& playlistsRoot, const MusicFolderIndex& music,
                                     const PlaylistRepairProgress& progress = {});

}  // namespace tarvo
