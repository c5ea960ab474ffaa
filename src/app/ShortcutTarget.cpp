/*
 * Resolves a playlist shortcut to a local file: MapEntryTarget tries the full target through
 * MapShortcutTarget, then the relative path, and both can end in the music folder lookup, with an
 * empty string meaning that nothing was found.
 */
#include "app/ShortcutTarget.h"

#include <algorithm>

#include "app/globals.h"
#include "platform/fso/FileSystemObject.h"

namespace tarvo {

QString targetFileName(const QString& target) {
  // lastIndexOf gives -1 for a separator that is absent, so "Song.mp3" is cut from 0 and returned
  // whole, while "D:\DJ/Song.mp3" is cut after the later "/".
  const qsizetype slash = std::max(target.lastIndexOf(u'\\'), target.lastIndexOf(u'/'));
  return target.mid(slash + 1);
}

QString targetBaseName(const QString& target) {
  QString name = targetFileName(target);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  return name;
}

bool isWindowsPath(const QString& path) {
  if (path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128) {
    return true;
  }
  return path.startsWith(QStringLiteral("\\\\")) || path.startsWith(QStringLiteral("//"));
}

QString MapShortcutTarget(const QString& target) {
  if (target.isEmpty()) return {};
  // Only an absolute path can exist as written: a Windows path would read as a name in the
  // working folder.
  if (target.startsWith(u'/') && gFso.FileExists(target)) return gFso.ResolvePath(target);
  if (!isWindowsPath(target)) return {};
  return MusicFolderFileNamed(target);
}

QString MusicFolderFileNamed(const QString& target) {
  if (gPaths[3].isEmpty()) return {};
  const QString fileName = targetFileName(target);
  // A target ending in a separator leaves no name, and "." or ".." would point at a folder instead
  // of a track.
  if (fileName.isEmpty() || fileName == u'.' || fileName == QStringLiteral("..")) return {};
  const QString inMusic = gPaths[3] + u'/' + fileName;
  if (!gFso.FileExists(inMusic)) return {};
  return gFso.ResolvePath(inMusic);
}

QString MapEntryTarget(const ShellLinkInfo& link) {
  const QString mapped = MapShortcutTarget(link.targetPath);
  if (!mapped.isEmpty() || !link.targetFromRelativePath) return mapped;
  return MusicFolderFileNamed(link.relativePath);
}

}  // namespace tarvo
