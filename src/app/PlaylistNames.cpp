#include "app/PlaylistNames.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <exception>

#include "app/globals.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"

namespace tarvo {

std::optional<EntryName> parseEntryFileName(const QString& fileName) {
  const qsizetype tilde = fileName.indexOf(u'~');
  if (tilde <= 0 || tilde > 10) return std::nullopt;
  if (!fileName.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive)) return std::nullopt;
  if (fileName.size() - 4 < tilde + 1) return std::nullopt;  // the "~" lies inside ".lnk"
  long long number = 0;
  for (qsizetype i = 0; i < tilde; ++i) {
    const QChar c = fileName[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c.unicode() - u'0');
  }
  if (number < 1 || number > 2147483647LL) return std::nullopt;
  return EntryName{int(number), fileName.mid(tilde + 1, fileName.size() - 4 - tilde - 1)};
}

QString entryFileName(int number, const QString& title) {
  return QString::number(number) + u'~' + title + QStringLiteral(".lnk");
}

QString groupScriptFileName(const QString& title, int number) {
  return title + QString::number(number) + QStringLiteral(".txt");
}

bool isGroupPlaylistName(const QString& name) {
  return name.contains(kGroupMark, Qt::CaseInsensitive);
}

QString closedGroupMarks(const QString& name) {
  QString closed;
  qsizetype from = 0;
  for (;;) {
    const qsizetype mark = name.indexOf(kGroupMark, from, Qt::CaseInsensitive);
    if (mark < 0) break;
    QString before = name.mid(from, mark - from);
    while (before.endsWith(u' ')) before.chop(1);
    closed += before + kGroupMark;
    from = mark + kGroupMark.size();
  }
  return closed + name.mid(from);
}

namespace {

// The name as existingPlaylistName compares it: closedGroupMarks without the blanks after each
// mark either, upper-cased.
QString comparedPlaylistName(const QString& name) {
  static const QRegularExpression blanksAfterMark(QStringLiteral("\\(Grp\\) +"));
  return closedGroupMarks(name).replace(blanksAfterMark, kGroupMark).toUpper();
}

}  // namespace

QString existingPlaylistName(const QString& categoryFolder, const QString& name) {
  if (categoryFolder.isEmpty() || !gFso.FolderExists(categoryFolder)) return {};
  // Where two folders differ only so (made before names were compared this way), the one
  // spelt exactly as asked is taken, else the first in listing order.
  const QString compared = comparedPlaylistName(name);
  QString found;
  for (const QString& playlist : playlistFolderNames(categoryFolder)) {
    if (playlist == name) return playlist;
    if (found.isEmpty() && comparedPlaylistName(playlist) == compared) found = playlist;
  }
  return found;
}

QString replaceSiblingPath(const QString& playlistFolder, const QString& suffix) {
  return gFso.GetParentFolderName(playlistFolder) + QStringLiteral("/.") +
         gFso.GetFileName(playlistFolder) + suffix;
}

namespace {

// Runs one step of the settling; a step that fails is left for the next listing.
template <class F>
void attempt(F&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

void settleInterruptedReplaces(const QString& categoryFolder) {
  if (categoryFolder.isEmpty() || !gFso.FolderExists(categoryFolder)) return;
  const QString category = gFso.ResolvePath(categoryFolder);
  // The playlist names that have a sibling left, in the spelling the replace gave them.
  QSet<QString> names;
  const QStringList hidden = QDir(category).entryList(
      {QStringLiteral(".*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QString& entry : hidden) {
    for (const QString& suffix : {kReplacingSuffix, kReplacedSuffix}) {
      if (entry.size() > 1 + suffix.size() && entry.endsWith(suffix))
        names.insert(entry.mid(1, entry.size() - 1 - suffix.size()));
    }
  }
  for (const QString& name : names) {
    const QString playlist = category + u'/' + name;
    // A save of the playlist handed to the writer and not yet made is under way there, or will
    // be: what stands beside the playlist is its own.
    if (IsSaveQueued(playlist)) continue;
    const QString fresh = replaceSiblingPath(playlist, kReplacingSuffix);
    const QString old = replaceSiblingPath(playlist, kReplacedSuffix);
    const bool hasFresh = gFso.FolderExists(fresh), hasOld = gFso.FolderExists(old);
    if (gFso.FolderExists(playlist)) {
      if (hasFresh) attempt([&] { gFso.DeleteFolder(fresh, true); });
      if (hasOld) attempt([&] { gFso.DeleteFolder(old, true); });
    } else if (hasFresh && hasOld) {
      attempt([&] {
        gFso.MoveFolder(fresh, playlist);
        gFso.DeleteFolder(old, true);
      });
    } else if (hasOld) {
      attempt([&] { gFso.MoveFolder(old, playlist); });
    }
  }
}

QStringList playlistFolderNames(const QString& categoryFolder) {
  settleInterruptedReplaces(categoryFolder);
  QStringList names = gFso.SubFolders(categoryFolder);
  // A playlist whose save is queued is listed before the writer has made its folder.
  const QString category = BackgroundWriter::pathKey(gFso.ResolvePath(categoryFolder));
  bool added = false;
  for (const QString& path : QueuedSavesUnder(category)) {
    const QString key = BackgroundWriter::pathKey(path);
    const qsizetype slash = key.lastIndexOf(u'/');
    const QString name = key.mid(slash + 1);
    if (key.left(slash).compare(category, Qt::CaseInsensitive) != 0 || name.isEmpty() ||
        name.startsWith(u'.') || names.contains(name, Qt::CaseInsensitive))
      continue;
    names << name;
    added = true;
  }
  if (added) std::sort(names.begin(), names.end(), ListingLess);
  return names;
}

}  // namespace tarvo
