/*
 * Reads playlist folders from disk and turns their file names into numbered entries. Names flow
 * from filesOf through the pattern filter to parseEntryFileName, and those that parse are sorted
 * by number. No listing is kept between calls, so each call lists the folder again. TrackNameIndex
 * holds no data itself: making one syncs the shared gNameIndex, which find then reads.
 */
#include "playlists/PlaylistFolder.h"

#include "app/globals.h"
#include "library/NameIndex.h"
#include "library/TrackTable.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// "*" any run, "?" one character; both texts already case-folded.
bool globMatch(QStringView name, QStringView pattern) {
  qsizetype n = 0, p = 0, star = -1, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star >= 0) {
      // On a mismatch the latest star takes one more character and matching restarts just after
      // it. With "a.lx.lnk" and "*.lnk", "x" fails against "n" at n = 3, so n goes back to 2 and p
      // to 1.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

QStringList filesOf(const QString& folder) {
  if (folder.isEmpty() || !gFso.FolderExists(folder)) return {};
  try {
    return gFso.Files(folder);
  } catch (const VbError&) {
    return {};
  }
}

}  // namespace

bool matchesFilePattern(const QString& fileName, const QString& patterns) {
  const QString name = fileName.toCaseFolded();
  for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts)) {
    if (globMatch(name, pattern.trimmed().toCaseFolded())) return true;
  }
  return false;
}

QStringList filesMatching(const QString& folder, const QString& patterns) {
  QStringList matching;
  for (const QString& name : filesOf(folder)) {
    if (matchesFilePattern(name, patterns)) matching << name;
  }
  return matching;
}

QStringList playlistEntryList(const QString& folder) {
  return filesMatching(folder, kPlaylistEntryPattern);
}

int folderFileCount(const QString& folder) { return int(filesOf(folder).size()); }

bool isShortcutFile(const QString& path) {
  if (!path.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive)) return false;
  return ReadShellLink(path).has_value();
}

std::vector<PlaylistEntryFile> orderedPlaylistEntries(const QString& folder) {
  std::vector<PlaylistEntryFile> entries;
  for (const QString& name : playlistEntryList(folder)) {
    if (const auto entry = parseEntryFileName(name)) {
      entries.push_back({entry->number, entry->title, name});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.number != b.number) return a.number < b.number;
    return ListingLess(a.fileName, b.fileName);
  });
  return entries;
}

int nextEntryNumber(const QString& folder) {
  int highest = 0;
  // Goes through the unfiltered listing, so a file outside kPlaylistEntryPattern whose name still
  // parses keeps its number from being given out again.
  for (const QString& name : filesOf(folder)) {
    if (const auto entry = parseEntryFileName(name)) highest = std::max(highest, entry->number);
  }
  // Adding 1 to the largest int would overflow, so that value is returned as it is.
  return highest == 2147483647 ? highest : highest + 1;
}

QString withGroupMark(const QString& name) {
  return isGroupPlaylistName(name) ? closedGroupMarks(name) : name + kGroupMark;
}

TrackNameIndex::TrackNameIndex() { gNameIndex.syncTrackNames(); }

int TrackNameIndex::find(const QString& trackName) const {
  return gNameIndex.trackNamed(trackName);
}

}  // namespace tarvo
