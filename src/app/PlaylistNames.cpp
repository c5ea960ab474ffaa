#include "app/PlaylistNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <exception>
#include <vector>

#include "app/globals.h"
#include "platform/fso/AtomicSave.h"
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

namespace {

// True for a name the program gives a file inside a playlist's folder: an entry shortcut, a group
// script ("<title><n>.txt") or the temporary file of one of its saves.
bool isPlaylistFileName(const QByteArray& name) {
  const QString text = QFile::decodeName(name);
  if (parseEntryFileName(text)) return true;
  if (text.size() > 5 && text.endsWith(QStringLiteral(".txt")) && text[text.size() - 5].isDigit())
    return true;
  return IsLeftoverTemporaryName(name);
}

// The names of the entries of an open folder (the descriptor stays open), "." and ".." left out;
// nullopt when it cannot be read.
std::optional<std::vector<QByteArray>> entriesOf(int folderFd) {
  const int listing = ::dup(folderFd);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (!dir) {
    if (listing >= 0) ::close(listing);
    return std::nullopt;
  }
  std::vector<QByteArray> names;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes the hidden folder `name` of the open category folder when it is a real folder holding
// only the program's playlist files; true when it is gone.
bool removeOwnFolder(int categoryFd, const QByteArray& name) {
  struct stat st {};
  if (::fstatat(categoryFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode))
    return false;
  const int fd =
      ::openat(categoryFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool own = true;
  const auto entries = entriesOf(fd);
  if (!entries) own = false;
  for (const QByteArray& entry : entries ? *entries : std::vector<QByteArray>{}) {
    struct stat es {};
    if (::fstatat(fd, entry.constData(), &es, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(es.st_mode) ||
        !isPlaylistFileName(entry)) {
      own = false;
      break;
    }
  }
  if (own)
    for (const QByteArray& entry : *entries)
      if (::unlinkat(fd, entry.constData(), 0) != 0) own = false;
  ::close(fd);
  return own && ::unlinkat(categoryFd, name.constData(), AT_REMOVEDIR) == 0;
}

}  // namespace

QStringList removeLeftoverNewPlaylists(const QString& categoryFolder,
                                       const QSet<QString>& journalNames) {
  QStringList removed;
  if (categoryFolder.isEmpty() || !gFso.FolderExists(categoryFolder)) return removed;
  const QString category = gFso.ResolvePath(categoryFolder);
  const int fd = ::open(QFile::encodeName(category).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return removed;
  const auto entries = entriesOf(fd);
  for (const QByteArray& entry : entries ? *entries : std::vector<QByteArray>{}) {
    // The program names its folders in UTF-8: a name that is not is none of its own.
    const QString hidden = QFile::decodeName(entry);
    if (QFile::encodeName(hidden) != entry || !hidden.startsWith(u'.') ||
        !hidden.endsWith(kReplacingSuffix) || hidden.size() <= 1 + kReplacingSuffix.size())
      continue;
    const QString playlist =
        category + u'/' + hidden.mid(1, hidden.size() - 1 - kReplacingSuffix.size());
    // A replace's siblings, a save under way and a change a journal still names are not
    // leftovers of this kind.
    if (gFso.FolderExists(playlist) ||
        QFileInfo::exists(replaceSiblingPath(playlist, kReplacedSuffix)) ||
        IsSaveQueued(playlist) || journalNames.contains(hidden.toUpper()))
      continue;
    if (removeOwnFolder(fd, entry)) removed << category + u'/' + hidden;
  }
  ::close(fd);
  return removed;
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
