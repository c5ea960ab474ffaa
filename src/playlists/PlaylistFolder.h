#pragma once

// The playlist store on disk. Under the playlists folder (gPaths[1]) every folder is a category,
// every folder inside a category is a playlist, and every entry of a playlist is a shortcut file
// "<n>~<title>.lnk" to the track's music file; n is the entry number (decimal digits, from 1) and
// the numbers give the play order. A group playlist's name ends in "(Grp)" and each of its entries
// has the script file "<title><n>.txt" beside the shortcut, holding the entry's group script on its
// first line. The category "Most Requested" is reserved for the request counts.
//
// An entry's target is read by MapEntryTarget (app/ShortcutTarget.h), the one rule the load, the
// request counts, the repair and the library's track rename and delete share.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "app/PlaylistNames.h"
#include "app/ShortcutTarget.h"
#include "platform/shell/ShellLink.h"

namespace tarvo {

inline const QString kPlaylistEntryPattern = QStringLiteral("*.Mp3;*.wav;*.lnk");
inline const QString kMostRequested = QStringLiteral("Most Requested");
inline const QString kStandardEntryArguments = QStringLiteral("Std");
inline constexpr int kMaxPlaylistEntries = 50;

// True when the file name matches one of the patterns of a ";"-separated list ("*" and "?"
// wildcards, any letter case).
bool matchesFilePattern(const QString& fileName, const QString& patterns);

// The names of a folder's files that match the patterns, in listing order; a missing or
// unreadable folder gives an empty list.
QStringList filesMatching(const QString& folder, const QString& patterns);

// The entry list of a playlist folder: the names of its files that match kPlaylistEntryPattern,
// in listing order. A missing folder gives an empty list.
QStringList playlistEntryList(const QString& folder);

// The number of files in a folder (0 when it is missing).
int folderFileCount(const QString& folder);

// A file counts as a shortcut when its extension is ".lnk" (any case) and it reads as a shell
// link.
bool isShortcutFile(const QString& path);

// The numbered entries of a playlist folder's entry list, ordered by number (ties by file name).
// Files without a number (a plain .mp3, "x~y.wav", "A~B.lnk") are left out.
struct PlaylistEntryFile {
  int number = 0;
  QString title;
  QString fileName;
};
std::vector<PlaylistEntryFile> orderedPlaylistEntries(const QString& folder);

// The number a save gives its first new entry: the highest entry number in the folder plus 1 (1
// for an empty or missing folder).
int nextEntryNumber(const QString& folder);

// The name of a group playlist: a mark the name holds, in any letter case (the proper case of a
// typed "(Grp)" is "(grp)"), is spelt "(Grp)" right after the text before it (the blanks between
// are dropped: "Replay Three (grp)" gives "Replay Three(Grp)"); a name without one gets it
// appended. A name is never marked twice, so a save under an existing group playlist's name finds
// that playlist.
QString withGroupMark(const QString& name);

// Case-insensitive track name -> first live track id (ascending): the track names of the
// program's name index, brought in step with the track table when this is made (once per
// operation).
class TrackNameIndex {
 public:
  TrackNameIndex();
  // 0 when no live track has that name.
  int find(const QString& trackName) const;
};

}  // namespace tarvo
