#pragma once

// The file a playlist shortcut points at on this machine, read one way by everything that follows
// a shortcut to a track: the playlist load, the request counts, the repair and the library's
// track rename and delete (which must find every shortcut the load takes for the track).
//
// Shortcut targets written on Windows ("D:\DJ\Music\Song.mp3", "\\Server\Share\Song.mp3", with
// "\" or "/") are mapped by MapShortcutTarget:
//  1. a target that exists as written (an absolute path) is used;
//  2. otherwise, for a Windows form (a drive letter and ":", or a leading "\\" or "//"), its file
//     name (the text after the last "\" or "/") is looked up in the music folder (gPaths[3]),
//     letter case aside; found, that file is used;
//  3. otherwise the entry is broken.
// A link that holds only a relative path (as Windows keeps one beside the full path) is read with
// that path resolved against the link's own folder; MapEntryTarget then applies the same rules,
// its file name in the music folder taking the place of step 2 when nothing is there.
// The shortcut itself is never rewritten by a read. A mapped file keeps the file name of the path
// it was mapped from, letter case aside.

#include <QString>

#include "platform/shell/ShellLink.h"

namespace tarvo {

// The file name of a target: the text after its last "\" or "/".
QString targetFileName(const QString& target);
// The base name (file name without its last extension) of a target, split at "\" and "/".
QString targetBaseName(const QString& target);
// True for a Windows form of a path: a drive letter and ":", or a leading "\\" (or "//").
bool isWindowsPath(const QString& path);
// The file a shortcut target names on this machine (rules above); "" when the entry is broken.
QString MapShortcutTarget(const QString& target);
// The same for a read shortcut, a link with only a relative path included (rules above).
QString MapEntryTarget(const ShellLinkInfo& link);
// The file of that name (the text after the last "\" or "/" of `target`) in the music folder,
// letter case aside; "" when there is none.
QString MusicFolderFileNamed(const QString& target);

}  // namespace tarvo
