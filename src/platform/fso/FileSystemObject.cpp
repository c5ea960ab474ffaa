#include "platform/fso/FileSystemObject.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "platform/fso/VerifiedCopy.h"
#include "platform/vb/VbError.h"

namespace fs = std::filesystem;

namespace tarvo {

namespace {

fs::path toFs(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString fromFs(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString src(const char* member) {
  return QStringLiteral("FileSystemObject:") + QLatin1String(member);
}

// True when an entry of this name exists, a dangling symbolic link included.
bool lexists(const QString& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(toFs(path), ec));
}

bool isDir(const QString& path) {
  std::error_code ec;
  return fs::is_directory(toFs(path), ec);
}

bool isFile(const QString& path) {
  std::error_code ec;
  auto st = fs::status(toFs(path), ec);
  return fs::exists(st) && !fs::is_directory(st);
}

bool isRegularFile(const QString& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(toFs(path), ec));
}

bool isReadOnly(const QString& path) {
  std::error_code ec;
  auto st = fs::status(toFs(path), ec);
  if (ec) return false;
  return (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

bool sameEntry(const QString& a, const QString& b) {
  std::error_code ec;
  return fs::equivalent(toFs(a), toFs(b), ec) && !ec;
}

QString joinPath(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  if (folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

QString stripTrailingSlashes(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

QString parentOf(const QString& path) {
  QString p = stripTrailingSlashes(path);
  int idx = p.lastIndexOf(u'/');
  if (idx < 0) return QString();
  if (idx == 0) return QStringLiteral("/");
  return p.left(idx);
}

QString nameOf(const QString& path) {
  QString p = stripTrailingSlashes(path);
  if (p == QLatin1String("/")) return QString();
  return p.mid(p.lastIndexOf(u'/') + 1);
}

// The folder of a path for existence checks ("" means the current folder).
bool parentExists(const QString& path) {
  QString parent = parentOf(path);
  return parent.isEmpty() || isDir(parent);
}

bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(u'/') && !name.contains(QChar(0));
}

// Lists the entries of a folder (names only), unsorted; "." entries included.
QStringList rawEntries(const QString& folder) {
  QStringList names;
  std::error_code ec;
  fs::directory_iterator it(toFs(folder.isEmpty() ? QStringLiteral(".") : folder), ec);
  if (ec) return names;
  for (const auto& entry : it) names.append(fromFs(entry.path().filename()));
  return names;
}

// Resolves a destination of a move or rename: the path to rename to, raising 58 when a different
// entry of that name (any case) exists. A change of case of the same entry keeps the new spelling.
QString moveTarget(const QString& source, const QString& destination, const char* member) {
  QString resolved = ResolvePath(destination);
  if (lexists(resolved)) {
    if (!sameEntry(source, resolved)) raiseFsError(vbErrFileAlreadyExists, src(member), resolved);
    // Same entry: the destination names the source itself, perhaps in another case spelling.
    return joinPath(parentOf(resolved), nameOf(destination));
  }
  if (!parentExists(resolved)) raiseFsError(vbErrPathNotFound, src(member), parentOf(resolved));
  return resolved;
}

void renameEntry(const QString& from, const QString& to, const char* member) {
  if (from == to) return;
  std::error_code ec;
  fs::rename(toFs(from), toFs(to), ec);
  if (ec) raiseFsError(ec, vbErrPathNotFound, src(member), to);
}

// Refuses a new name that is not a plain name (error 5).
void requirePlainName(const QString& newName) {
  if (!isPlainName(newName))
    throw VbError(
        vbErrInvalidProcedureCall, src("Rename"),
        QStringLiteral("Invalid procedure call: \"%1\" cannot be used as a name").arg(newName));
}

void makeWritableTree(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  for (auto i = fs::begin(it); i != fs::end(it); i.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    if (i->is_directory(e2) && !i->is_symlink(e2))
      fs::permissions(i->path(), fs::perms::owner_all, fs::perm_options::add, e2);
  }
}

// ---- The order of a change behind the queued saves ----
//
// A change of a path (a delete, a move, a rename, a copy, a new folder) comes after every save and
// job queued for that path, for what lies inside it and for a folder holding it
// (platform/fso/QueuedSave.h): made now, it could find the file not there yet, or be undone or
// overtaken by them. The file layer orders it itself, so that no caller has to remember:
//  - on a writer's own thread, or when nothing queued touches its paths, it is made now;
//  - on the event loop's thread outside a change of several files (a DurableBatch), it is handed
//    to the writer behind them, declared so that every reader sees it at once, and the call
//    returns without waiting for the disk; what the change needs is checked first against the
//    files as the queued saves leave them (its errors raised at once), and a failure the writer
//    meets is said through the report of the queued saves (SetQueuedSaveFailedReport);
//  - inside a change of several files (whose steps must be made now, in their order), and on
//    any other thread, it waits for them (on the event loop's thread as every wait for the
//    writer waits, the user's input held), then is made now.

bool onEventLoopThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool touchedByQueuedSaves(std::initializer_list<QString> paths) {
  return std::any_of(paths.begin(), paths.end(),
                     [](const QString& path) { return QueuedSavesTouch(path); });
}

// Waits until no queued save or job touches any of `paths`.
void waitBehindSaves(std::initializer_list<QString> paths) {
  if (BackgroundWriter::onWriterThread()) return;
  for (bool again = true; again;) {
    again = false;
    for (const QString& path : paths)
      if (!path.isEmpty()) again = WaitForQueuedSavesTouching(path) || again;
  }
}

// True when the change of `paths` is to be handed to the writer behind the queued saves that
// touch them; false when it is to be made now (after waiting for them where that is the way).
bool queueBehindSaves(std::initializer_list<QString> paths) {
  if (BackgroundWriter::onWriterThread() || !touchedByQueuedSaves(paths)) return false;
  if (onEventLoopThread() && !DurableBatch::current()) return true;
  waitBehindSaves(paths);
  return false;
}

// True when the two paths name the same entry as the queued saves' readers compare them (letter
// case aside).
bool samePlace(const QString& a, const QString& b) {
  return BackgroundWriter::pathKey(a).compare(BackgroundWriter::pathKey(b), Qt::CaseInsensitive) ==
         0;
}

}  // namespace

bool IsUsableFileName(const char* rawName) {
  const auto* p = reinterpret_cast<const unsigned char*>(rawName);
  size_t n = 0;
  bool ascii = true;
  for (; p[n] != 0; ++n) ascii &= p[n] < 0x80;
  return ascii || IsValidUtf8(QByteArray::fromRawData(rawName, static_cast<qsizetype>(n)));
}

QString DescribeFileName(const char* rawName) {
  QString text;
  for (const auto* p = reinterpret_cast<const unsigned char*>(rawName); *p != 0; ++p) {
    if (*p >= 0x20 && *p < 0x7F && *p != '\\') {
      text += QLatin1Char(static_cast<char>(*p));
    } else {
      text += QStringLiteral("\\x") + QString::number(*p, 16).toUpper().rightJustified(2, u'0');
    }
  }
  return text;
}

std::optional<QString> WindowsNameOf(QByteArrayView rawName) {
  const QString name = DecodeWindows1252(rawName.toByteArray());
  int lettersOutside = 0;    // letters outside ASCII in the word so far
  bool asciiLetter = false;  // the word holds a letter of ASCII
  for (qsizetype k = 0; k <= name.size(); ++k) {
    const QChar c = k < name.size() ? name[k] : QChar(u' ');
    if (c.category() == QChar::Other_Control) return std::nullopt;
    if (c.isLetter()) {
      if (c.unicode() < 0x80)
        asciiLetter = true;
      else
        ++lettersOutside;
      continue;
    }
    if (lettersOutside >= 2 && !asciiLetter) return std::nullopt;
    lettersOutside = 0;
    asciiLetter = false;
  }
  return name;
}

QString DisplayFileName(QByteArrayView rawName) {
  const QByteArray bytes = rawName.toByteArray();
  if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes);
  if (std::optional<QString> windows = WindowsNameOf(rawName)) return *windows;
  return QString::fromUtf8(bytes);
}

bool ListingLess(const QString& a, const QString& b) {
  QString ua = a.toUpper();
  QString ub = b.toUpper();
  if (ua != ub) return ua < ub;
  return a < b;
}

QString ResolvePath(const QString& path) {
  if (path.isEmpty() || lexists(path)) return path;
  const bool absolute = path.startsWith(u'/');
  const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  QString current = absolute ? QStringLiteral("/") : QString();
  for (int i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    QString candidate = joinPath(current, part);
    if (part == QLatin1String(".") || part == QLatin1String("..") || lexists(candidate)) {
      current = candidate;
      continue;
    }
    QString best;
    if (current.isEmpty() || isDir(current)) {
      const QString upper = part.toUpper();
      for (const QString& name : rawEntries(current)) {
        if (name.toUpper() == upper && (best.isEmpty() || ListingLess(name, best))) best = name;
      }
    }
    if (best.isEmpty()) {
      // Nothing matches from here on: keep the rest as given.
      for (int j = i; j < parts.size(); ++j) current = joinPath(current, parts[j]);
      return current;
    }
    current = joinPath(current, best);
  }
  return current;
}

bool IsRegularFile(const QString& path) {
  return !path.isEmpty() && isRegularFile(ResolvePath(path));
}

bool FileSystemObject::FileExists(const QString& path) const {
  if (path.isEmpty()) return false;
  // What a queued save or job leaves there, before it has run.
  if (const std::optional<bool> queued = QueuedIsFile(path)) return *queued;
  return isFile(ResolvePath(path));
}

bool FileSystemObject::FolderExists(const QString& path) const {
  if (path.isEmpty()) return false;
  if (const std::optional<bool> queued = QueuedIsFolder(path)) return *queued;
  return isDir(ResolvePath(path));
}

namespace {

// The checks of a change handed to the writer behind the queued saves, made on the files as those
// saves leave them (FileExists and FolderExists read them so).

bool queuedEntryExists(const QString& path) {
  const FileSystemObject fso;
  return fso.FileExists(path) || fso.FolderExists(path);
}

bool queuedParentExists(const QString& path) {
  const QString parent = parentOf(path);
  return parent.isEmpty() || FileSystemObject().FolderExists(parent);
}

// A destination given as a folder ("into/"): the entry of `from`'s name in it.
QString queuedInto(const QString& destination, const QString& from, const char* member) {
  if (!FileSystemObject().FolderExists(destination))
    raiseFsError(vbErrPathNotFound, src(member), destination);
  return joinPath(stripTrailingSlashes(ResolvePath(destination)), nameOf(from));
}

// moveTarget for a change handed to the writer.
QString queuedMoveTarget(const QString& source, const QString& destination, const char* member) {
  const QString resolved = ResolvePath(destination);
  if (queuedEntryExists(resolved)) {
    if (!samePlace(source, resolved)) raiseFsError(vbErrFileAlreadyExists, src(member), resolved);
    return joinPath(parentOf(resolved), nameOf(destination));
  }
  if (!queuedParentExists(resolved))
    raiseFsError(vbErrPathNotFound, src(member), parentOf(resolved));
  return resolved;
}

// Raises error 70 when a file inside the folder (or the folder itself) is read-only, as a delete
// without force refuses it before anything is deleted.
void requireNothingReadOnly(const QString& resolved) {
  if (isReadOnly(resolved))
    raiseFsError(vbErrPermissionDenied, src("DeleteFolder"), resolved, QStringLiteral("read-only"));
  std::error_code ec;
  fs::recursive_directory_iterator it(toFs(resolved), ec);
  if (ec) raiseFsError(ec, vbErrPathNotFound, src("DeleteFolder"), resolved);
  for (auto i = fs::begin(it); i != fs::end(it); i.increment(ec)) {
    if (ec) raiseFsError(ec, vbErrPathNotFound, src("DeleteFolder"), resolved);
    std::error_code e2;
    if (i->is_symlink(e2)) continue;
    if ((i->status(e2).permissions() & fs::perms::owner_write) == fs::perms::none)
      raiseFsError(vbErrPermissionDenied, src("DeleteFolder"), fromFs(i->path()),
                   QStringLiteral("read-only"));
  }
}

}  // namespace

void FileSystemObject::CreateFolder(const QString& path) {
  if (path.isEmpty()) raiseFsError(vbErrPathNotFound, src("CreateFolder"), path);
  QString resolved = ResolvePath(path);
  if (queueBehindSaves({resolved})) {
    if (queuedEntryExists(resolved))
      raiseFsError(vbErrFileAlreadyExists, src("CreateFolder"), resolved);
    if (!queuedParentExists(resolved))
      raiseFsError(vbErrPathNotFound, src("CreateFolder"), parentOf(resolved));
    QueueChanges(QueuedChanges().makeFolder(resolved), src("CreateFolder"));
    return;
  }
  if (lexists(resolved)) raiseFsError(vbErrFileAlreadyExists, src("CreateFolder"), resolved);
  if (!parentExists(resolved))
    raiseFsError(vbErrPathNotFound, src("CreateFolder"), parentOf(resolved));
  std::error_code ec;
  if (!fs::create_directory(toFs(resolved), ec) || ec) {
    if (!ec) raiseFsError(vbErrFileAlreadyExists, src("CreateFolder"), resolved);
    raiseFsError(ec, vbErrPathNotFound, src("CreateFolder"), resolved);
  }
}

void FileSystemObject::CopyFile(const QString& source, const QString& destination, bool overwrite) {
  if (queueBehindSaves({source, destination})) {
    if (!FileExists(source)) raiseFsError(vbErrFileNotFound, src("CopyFile"), source);
    const QString from = ResolvePath(source);
    const QString to = ResolvePath(
        destination.endsWith(u'/') ? queuedInto(destination, from, "CopyFile") : destination);
    if (!queuedParentExists(to)) raiseFsError(vbErrPathNotFound, src("CopyFile"), parentOf(to));
    if (queuedEntryExists(to)) {
      if (FolderExists(to))
        raiseFsError(vbErrPermissionDenied, src("CopyFile"), to, QStringLiteral("a folder"));
      if (!overwrite) raiseFsError(vbErrFileAlreadyExists, src("CopyFile"), to);
      if (lexists(to) && isReadOnly(to))
        raiseFsError(vbErrPermissionDenied, src("CopyFile"), to, QStringLiteral("read-only"));
      if (samePlace(from, to))
        raiseFsError(vbErrPermissionDenied, src("CopyFile"), to,
                     QStringLiteral("a file cannot be copied onto itself"));
    }
    QueueChanges(QueuedChanges().copy(from, to), src("CopyFile"));
    return;
  }
  const QString from = ResolvePath(source);
  if (!isFile(from)) raiseFsError(vbErrFileNotFound, src("CopyFile"), source);
  QString to;
  if (destination.endsWith(u'/')) {
    QString folder = ResolvePath(destination);
    if (!isDir(folder)) raiseFsError(vbErrPathNotFound, src("CopyFile"), destination);
    to = ResolvePath(joinPath(folder, nameOf(from)));
  } else {
    to = ResolvePath(destination);
  }
  if (!parentExists(to)) raiseFsError(vbErrPathNotFound, src("CopyFile"), parentOf(to));
  if (lexists(to)) {
    if (isDir(to))
      raiseFsError(vbErrPermissionDenied, src("CopyFile"), to, QStringLiteral("a folder"));
    if (!overwrite) raiseFsError(vbErrFileAlreadyExists, src("CopyFile"), to);
    if (isReadOnly(to))
      raiseFsError(vbErrPermissionDenied, src("CopyFile"), to, QStringLiteral("read-only"));
    if (sameEntry(from, to))
      raiseFsError(vbErrPermissionDenied, src("CopyFile"), to,
                   QStringLiteral("a file cannot be copied onto itself"));
  }
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly))
    raiseFsError(vbErrPermissionDenied, src("CopyFile"), from, in.errorString());
  SaveAtomic(
      to,
      [&in](SaveStream& out) {
        QByteArray buffer;
        while (!in.atEnd()) {
          buffer = in.read(1 << 20);
          if (buffer.isEmpty() && in.error() != QFileDevice::NoError) return false;
          if (!out.write(buffer)) return false;
        }
        return in.error() == QFileDevice::NoError;
      },
      src("CopyFile"));
  // A copy keeps the source's modification time, as the program's copies always did.
  std::error_code ec;
  auto when = fs::last_write_time(toFs(from), ec);
  if (!ec) fs::last_write_time(toFs(to), when, ec);
}

namespace {

// Flushes a file, or a folder's entries, to the disk; raises the failure as `member`'s. With
// `unlessUnreadable` a file this user may not open is passed over: it was not written by it.
void flushToDisk(const QString& path, bool folder, const char* member,
                 bool unlessUnreadable = false) {
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : O_NOFOLLOW));
  if (fd < 0 && unlessUnreadable && (errno == EACCES || errno == EPERM || errno == ELOOP)) return;
  int err = fd < 0 ? errno : 0;
  if (fd >= 0 && saveSync(fd) != 0) err = errno;
  if (fd >= 0) ::close(fd);
  if (err != 0)
    raiseFsError(std::error_code(err, std::generic_category()), vbErrPathNotFound, src(member),
                 path);
}

void flushFolderQuietly(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

namespace {

// A move handed to the writer behind the queued saves, of a source that is there (`isThere`, as
// the saves leave it) or raises `notThere`.
void queueMove(const QString& source, const QString& destination, bool isThere, int notThere,
               const char* member) {
  if (!isThere) raiseFsError(notThere, src(member), source);
  const QString from = ResolvePath(source);
  const QString dest =
      destination.endsWith(u'/') ? queuedInto(destination, from, member) : destination;
  QueueChanges(QueuedChanges().rename(from, queuedMoveTarget(from, dest, member)), src(member));
}

}  // namespace

void FileSystemObject::MoveFile(const QString& source, const QString& destination) {
  if (queueBehindSaves({source, destination}))
    return queueMove(source, destination, FileExists(source), vbErrFileNotFound, "MoveFile");
  const QString from = ResolvePath(source);
  if (!isFile(from)) raiseFsError(vbErrFileNotFound, src("MoveFile"), source);
  QString dest = destination;
  if (dest.endsWith(u'/')) {
    QString folder = ResolvePath(dest);
    if (!isDir(folder)) raiseFsError(vbErrPathNotFound, src("MoveFile"), destination);
    dest = joinPath(folder, nameOf(from));
  }
  const QString to = moveTarget(from, dest, "MoveFile");
  const QString fromFolder = parentOf(from).isEmpty() ? QStringLiteral(".") : parentOf(from);
  const QString toFolder = parentOf(to).isEmpty() ? QStringLiteral(".") : parentOf(to);
  // The file's bytes are on the disk before it takes its new name (a file just written may not
  // be yet), and the new name is flushed too. Once the file has its new name a folder the disk
  // cannot flush is not raised: the file is under one of its two names whatever happens.
  flushToDisk(from, false, "MoveFile", true);
  std::error_code ec;
  fs::rename(toFs(from), toFs(to), ec);
  if (ec == std::errc::cross_device_link) {
    // Another disk: a copy, on the disk with its name, before the source goes.
    CopyFileVerified(from, to, false);
    flushToDisk(to, false, "MoveFile");
    flushToDisk(toFolder, true, "MoveFile");
    DeleteFile(from, true);
    flushFolderQuietly(fromFolder);
    return;
  }
  if (ec) raiseFsError(ec, vbErrPathNotFound, src("MoveFile"), to);
  flushFolderQuietly(toFolder);
  if (!sameEntry(fromFolder, toFolder)) flushFolderQuietly(fromFolder);
}

void FileSystemObject::DeleteFile(const QString& path, bool force) {
  const QString resolved = ResolvePath(path);
  if (queueBehindSaves({resolved})) {
    if (path.isEmpty() || !FileExists(resolved))
      raiseFsError(vbErrFileNotFound, src("DeleteFile"), path);
    if (!force && lexists(resolved) && isReadOnly(resolved))
      raiseFsError(vbErrPermissionDenied, src("DeleteFile"), resolved, QStringLiteral("read-only"));
    QueueChanges(QueuedChanges().remove(resolved), src("DeleteFile"));
    return;
  }
  if (path.isEmpty() || !lexists(resolved) || isDir(resolved))
    raiseFsError(vbErrFileNotFound, src("DeleteFile"), path);
  if (!force && isReadOnly(resolved))
    raiseFsError(vbErrPermissionDenied, src("DeleteFile"), resolved, QStringLiteral("read-only"));
  std::error_code ec;
  fs::remove(toFs(resolved), ec);
  if (ec) raiseFsError(ec, vbErrFileNotFound, src("DeleteFile"), resolved);
}

void FileSystemObject::DeleteFolder(const QString& path, bool force) {
  const QString resolved = ResolvePath(path);
  if (queueBehindSaves({resolved})) {
    if (path.isEmpty() || !FolderExists(resolved))
      raiseFsError(vbErrPathNotFound, src("DeleteFolder"), path);
    std::error_code ec;
    if (!force && isDir(resolved) && !fs::is_symlink(toFs(resolved), ec))
      requireNothingReadOnly(resolved);
    QueueChanges(QueuedChanges().remove(resolved), src("DeleteFolder"));
    return;
  }
  if (path.isEmpty() || !isDir(resolved))
    raiseFsError(vbErrPathNotFound, src("DeleteFolder"), path);
  const fs::path root = toFs(resolved);
  std::error_code ec;
  if (fs::is_symlink(root, ec)) {
    // A link to a folder: remove the link, never what it points to.
    fs::remove(root, ec);
    if (ec) raiseFsError(ec, vbErrPathNotFound, src("DeleteFolder"), resolved);
    return;
  }
  if (!force)
    requireNothingReadOnly(resolved);
  else
    makeWritableTree(root);
  fs::remove_all(root, ec);
  if (ec) raiseFsError(ec, vbErrPathNotFound, src("DeleteFolder"), resolved);
}

void FileSystemObject::CopyFolder(const QString& source, const QString& destination,
                                  bool overwrite) {
  if (queueBehindSaves({source, destination})) {
    if (source.isEmpty() || !FolderExists(source))
      raiseFsError(vbErrPathNotFound, src("CopyFolder"), source);
    const QString from = ResolvePath(source);
    const QString to = ResolvePath(
        destination.endsWith(u'/') ? queuedInto(destination, from, "CopyFolder") : destination);
    if (FileExists(to)) raiseFsError(vbErrFileAlreadyExists, src("CopyFolder"), to);
    if (samePlace(from, to) || BackgroundWriter::pathKey(to).startsWith(
                                   BackgroundWriter::pathKey(from) + u'/', Qt::CaseInsensitive))
      raiseFsError(vbErrPermissionDenied, src("CopyFolder"), to,
                   QStringLiteral("a folder cannot be copied into itself"));
    // What readers find meanwhile: the folders and files of the source as the queued saves leave
    // it, in the destination. The writer copies the source as it finds it then.
    QueuedChanges changes;
    const std::function<void(const QString&, const QString&)> plan = [&](const QString& in,
                                                                         const QString& out) {
      if (!FolderExists(out)) changes.makeFolder(out);
      for (const QString& name : Files(in)) {
        if (!overwrite && FileExists(joinPath(out, name)))
          raiseFsError(vbErrFileAlreadyExists, src("CopyFolder"), joinPath(out, name));
        changes.copy(joinPath(in, name), joinPath(out, name));
      }
      for (const QString& name : SubFolders(in)) plan(joinPath(in, name), joinPath(out, name));
    };
    plan(from, to);
    QueueSaveJob([from, to, overwrite] { FileSystemObject().CopyFolder(from, to, overwrite); }, {},
                 changes);
    return;
  }
  const QString from = ResolvePath(source);
  if (source.isEmpty() || !isDir(from)) raiseFsError(vbErrPathNotFound, src("CopyFolder"), source);
  QString to;
  if (destination.endsWith(u'/')) {
    QString folder = ResolvePath(destination);
    if (!isDir(folder)) raiseFsError(vbErrPathNotFound, src("CopyFolder"), destination);
    to = ResolvePath(joinPath(folder, nameOf(from)));
  } else {
    to = ResolvePath(destination);
  }
  if (lexists(to) && !isDir(to)) raiseFsError(vbErrFileAlreadyExists, src("CopyFolder"), to);
  {
    std::error_code e1, e2;
    auto a = fs::weakly_canonical(toFs(from), e1);
    auto b = fs::weakly_canonical(toFs(to), e2);
    QString ca = fromFs(a), cb = fromFs(b);
    if (!e1 && !e2 && (cb == ca || cb.startsWith(joinPath(ca, QString()))))
      raiseFsError(vbErrPermissionDenied, src("CopyFolder"), to,
                   QStringLiteral("a folder cannot be copied into itself"));
  }
  if (!isDir(to)) CreateFolder(to);
  // Collect first, then copy, so the copy never walks what it is writing.
  std::vector<std::pair<QString, bool>> entries;  // relative path, is folder
  std::error_code ec;
  const fs::path root = toFs(from);
  fs::recursive_directory_iterator it(root, ec);
  if (ec) raiseFsError(ec, vbErrPathNotFound, src("CopyFolder"), from);
  for (auto i = fs::begin(it); i != fs::end(it); i.increment(ec)) {
    if (ec) raiseFsError(ec, vbErrPathNotFound, src("CopyFolder"), from);
    std::error_code e2;
    bool dir = i->is_directory(e2);
    bool file = i->is_regular_file(e2);
    if (!dir && !file) continue;
    entries.emplace_back(fromFs(i->path().lexically_relative(root)), dir);
  }
  for (const auto& [rel, dir] : entries) {
    QString target = joinPath(to, rel);
    if (dir) {
      if (!isDir(target)) {
        std::error_code e3;
        fs::create_directories(toFs(target), e3);
        if (e3) raiseFsError(e3, vbErrPathNotFound, src("CopyFolder"), target);
      }
    } else {
      CopyFile(joinPath(from, rel), target, overwrite);
    }
  }
}

void FileSystemObject::MoveFolder(const QString& source, const QString& destination) {
  if (queueBehindSaves({source, destination}))
    return queueMove(source, destination, !source.isEmpty() && FolderExists(source),
                     vbErrPathNotFound, "MoveFolder");
  const QString from = ResolvePath(source);
  if (source.isEmpty() || !isDir(from)) raiseFsError(vbErrPathNotFound, src("MoveFolder"), source);
  QString dest = destination;
  if (dest.endsWith(u'/')) {
    QString folder = ResolvePath(dest);
    if (!isDir(folder)) raiseFsError(vbErrPathNotFound, src("MoveFolder"), destination);
    dest = joinPath(folder, nameOf(from));
  }
  const QString to = moveTarget(from, dest, "MoveFolder");
  std::error_code ec;
  fs::rename(toFs(from), toFs(to), ec);
  if (ec == std::errc::cross_device_link) {
    CopyFolder(from, to, false);
    DeleteFolder(from, true);
    return;
  }
  if (ec) raiseFsError(ec, vbErrPathNotFound, src("MoveFolder"), to);
}

void FileSystemObject::Rename(const QString& path, const QString& newName) {
  requirePlainName(newName);
  const QString from = ResolvePath(path);
  if (queueBehindSaves({from, joinPath(parentOf(from), newName)})) {
    if (path.isEmpty() || !queuedEntryExists(from))
      raiseFsError(vbErrFileNotFound, src("Rename"), path);
    QueueChanges(QueuedChanges().rename(
                     from, queuedMoveTarget(from, joinPath(parentOf(from), newName), "Rename")),
                 src("Rename"));
    return;
  }
  if (path.isEmpty() || !lexists(from)) raiseFsError(vbErrFileNotFound, src("Rename"), path);
  const QString to = moveTarget(from, joinPath(parentOf(from), newName), "Rename");
  renameEntry(from, to, "Rename");
}

void RenameExactly(const QString& path, const QString& newName) {
  requirePlainName(newName);
  const QString to = joinPath(parentOf(path), newName);
  if (queueBehindSaves({path, to})) {
    if (path.isEmpty() || !queuedEntryExists(path))
      raiseFsError(vbErrFileNotFound, src("Rename"), path);
    if (queuedEntryExists(to) && !samePlace(path, to))
      raiseFsError(vbErrFileAlreadyExists, src("Rename"), to);
    QueueChanges(QueuedChanges().rename(path, to), src("Rename"));
    return;
  }
  if (path.isEmpty() || !lexists(path)) raiseFsError(vbErrFileNotFound, src("Rename"), path);
  const int err = RenameNoReplace(QFile::encodeName(path), QFile::encodeName(to));
  if (err == 0) return;
  if (err == EEXIST) raiseFsError(vbErrFileAlreadyExists, src("Rename"), to);
  raiseFsError(std::error_code(err, std::generic_category()), vbErrPathNotFound, src("Rename"), to);
}

int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
  if (saveRenameNoReplace(from.constData(), to.constData()) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (::lstat(from.constData(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    // A file system without that rename: a second link fails on a name that is there just the
    // same, and the old name goes once the new one stands.
    if (::link(from.constData(), to.constData()) == 0) {
      ::unlink(from.constData());
      return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return errno;
  }
  // A folder (or a file on a file system without links) takes the place of an empty entry of its
  // own kind made under the new name, which fails on a name that is there: a rename replaces an
  // empty folder with a folder and a file with a file in one step.
  const bool folder = S_ISDIR(st.st_mode);
  if (folder) {
    if (::mkdir(to.constData(), 0700) != 0) return errno;
  } else {
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
  }
  if (::rename(from.constData(), to.constData()) == 0) return 0;
  const int err = errno;
  if (folder)
    ::rmdir(to.constData());
  else
    ::unlink(to.constData());
  return err;
}

QString FileSystemObject::GetBaseName(const QString& path) const {
  QString name = nameOf(path);
  int dot = name.lastIndexOf(u'.');
  return dot < 0 ? name : name.left(dot);
}

QString FileSystemObject::GetExtensionName(const QString& path) const {
  QString name = nameOf(path);
  int dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1);
}

QString FileSystemObject::GetFileName(const QString& path) const { return nameOf(path); }

QString FileSystemObject::GetParentFolderName(const QString& path) const { return parentOf(path); }

QString FileSystemObject::BuildPath(const QString& path, const QString& name) const {
  if (path.isEmpty()) return name;
  if (name.isEmpty()) return path;
  QString n = name;
  while (n.startsWith(u'/')) n.remove(0, 1);
  return joinPath(path, n);
}

QString FileSystemObject::GetAbsolutePathName(const QString& path) const {
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

qint64 FileSystemObject::FileSize(const QString& path) const {
  const QString resolved = ResolvePath(path);
  if (!isFile(resolved)) raiseFsError(vbErrFileNotFound, src("FileSize"), path);
  std::error_code ec;
  auto size = fs::file_size(toFs(resolved), ec);
  if (ec) raiseFsError(ec, vbErrFileNotFound, src("FileSize"), resolved);
  return static_cast<qint64>(size);
}

QDateTime FileSystemObject::DateLastModified(const QString& path) const {
  const QString resolved = ResolvePath(path);
  if (path.isEmpty() || !lexists(resolved))
    raiseFsError(vbErrFileNotFound, src("DateLastModified"), path);
  return QFileInfo(resolved).lastModified();
}

QDateTime FileSystemObject::DateCreated(const QString& path) const {
  const QString resolved = ResolvePath(path);
  if (path.isEmpty() || !lexists(resolved))
    raiseFsError(vbErrFileNotFound, src("DateCreated"), path);
  QFileInfo info(resolved);
  QDateTime born = info.birthTime();
  return born.isValid() ? born : info.lastModified();
}

int FileSystemObject::GetAttributes(const QString& path) const {
  const QString resolved = ResolvePath(path);
  std::error_code ec;
  auto st = fs::status(toFs(resolved), ec);
  if (path.isEmpty() || !fs::exists(st))
    raiseFsError(vbErrFileNotFound, src("GetAttributes"), path);
  int attributes = faNormal;
  if (fs::is_directory(st)) attributes |= faDirectory;
  if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) attributes |= faReadOnly;
  if (nameOf(resolved).startsWith(u'.')) attributes |= faHidden;
  return attributes;
}

void FileSystemObject::SetReadOnly(const QString& path, bool readOnly) {
  const QString resolved = ResolvePath(path);
  if (path.isEmpty() || !lexists(resolved))
    raiseFsError(vbErrFileNotFound, src("SetReadOnly"), path);
  std::error_code ec;
  if (readOnly) {
    fs::permissions(toFs(resolved),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  } else {
    fs::permissions(toFs(resolved), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  if (ec) raiseFsError(ec, vbErrFileNotFound, src("SetReadOnly"), resolved);
}

qint64 FileSystemObject::FolderSize(const QString& path) const {
  const QString resolved = ResolvePath(path);
  if (path.isEmpty() || !isDir(resolved)) raiseFsError(vbErrPathNotFound, src("FolderSize"), path);
  qint64 total = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(toFs(resolved), fs::directory_options::skip_permission_denied,
                                      ec);
  if (ec) raiseFsError(ec, vbErrPathNotFound, src("FolderSize"), resolved);
  for (auto i = fs::begin(it); i != fs::end(it); i.increment(ec)) {
    if (ec) raiseFsError(ec, vbErrPathNotFound, src("FolderSize"), resolved);
    std::error_code e2;
    if (i->is_regular_file(e2) && !i->is_symlink(e2)) {
      auto size = i->file_size(e2);
      if (!e2) total += static_cast<qint64>(size);
    }
  }
  return total;
}

qint64 FileSystemObject::FreeSpace(const QString& path) const {
  const QString resolved = ResolvePath(path);
  if (path.isEmpty() || !lexists(resolved)) raiseFsError(vbErrPathNotFound, src("FreeSpace"), path);
  if (const long long reported = FreeSpaceReported(); reported >= 0) return reported;
  std::error_code ec;
  auto info = fs::space(toFs(resolved), ec);
  if (ec) raiseFsError(ec, vbErrPathNotFound, src("FreeSpace"), resolved);
  return static_cast<qint64>(info.available);
}

QString FileSystemObject::GetDriveName(const QString& path) const {
  const QString resolved = ResolvePath(path);
  if (path.isEmpty() || !lexists(resolved))
    raiseFsError(vbErrPathNotFound, src("GetDriveName"), path);
  QStorageInfo info(resolved);
  return info.isValid() ? info.rootPath() : QStringLiteral("/");
}

namespace {

QStringList listing(const QString& folder, bool folders, const char* member) {
  const QString resolved = ResolvePath(folder);
  if (folder.isEmpty() || !isDir(resolved)) raiseFsError(vbErrPathNotFound, src(member), folder);
  std::error_code ec;
  fs::directory_iterator it(toFs(resolved), ec);
  if (ec) raiseFsError(ec, vbErrPathNotFound, src(member), resolved);
  // Sorted as ListingLess orders names, with each name's upper-case key made once: a large
  // music folder would otherwise upper-case both names at every comparison.
  std::vector<std::pair<QString, QString>> keyed;
  for (auto i = fs::begin(it); i != fs::end(it); i.increment(ec)) {
    if (ec) raiseFsError(ec, vbErrPathNotFound, src(member), resolved);
    const std::string raw = i->path().filename().native();
    if (raw.empty() || raw[0] == '.' || !IsUsableFileName(raw.c_str())) continue;
    QString name = fromFs(i->path().filename());
    std::error_code e2;
    bool dir = i->is_directory(e2);
    if (folders ? dir : (!dir && i->is_regular_file(e2))) {
      QString key = name.toUpper();
      keyed.emplace_back(std::move(key), std::move(name));
    }
  }
  std::sort(keyed.begin(), keyed.end());
  QStringList names;
  names.reserve(qsizetype(keyed.size()));
  for (auto& entry : keyed) names.append(std::move(entry.second));
  return names;
}

}  // namespace

bool HasFileWithOtherExtension(const QString& folder, const QString& extension) {
  const QString resolved = ResolvePath(folder);
  DIR* dir = folder.isEmpty() ? nullptr : ::opendir(QFile::encodeName(resolved).constData());
  if (!dir) raiseFsError(vbErrPathNotFound, src("HasFileWithOtherExtension"), folder);
  const QByteArray wanted = extension.toUtf8();
  bool found = false;
  while (dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.') continue;
    const char* dot = std::strrchr(name, '.');
    if (dot && ::strcasecmp(dot + 1, wanted.constData()) == 0) continue;
    bool file = e->d_type == DT_REG;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      file = ::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (file && IsUsableFileName(name)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

namespace {

bool isAscii(const char* text) {
  for (; *text; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  return true;
}

}  // namespace

QString FindEntryIgnoringCase(const QString& folder, const QString& name, const QString& except) {
  if (name.isEmpty()) return {};
  DIR* dir =
      ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
  if (!dir) return {};
  const QByteArray wanted = QFile::encodeName(name);
  const QByteArray skipped = QFile::encodeName(except);
  // A name in plain ASCII has only ASCII spellings in other cases, and only those of its length;
  // any other name is compared as the lookups compare names.
  const bool asciiWanted = isAscii(wanted.constData());
  const QString upper = name.toUpper();
  QString found;
  while (const dirent* e = ::readdir(dir)) {
    const char* entry = e->d_name;
    if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
    if (!skipped.isEmpty() && skipped == entry) continue;
    bool match;
    if (asciiWanted && isAscii(entry)) {
      match = std::strlen(entry) == size_t(wanted.size()) &&
              ::strcasecmp(entry, wanted.constData()) == 0;
    } else {
      match = IsUsableFileName(entry) && QFile::decodeName(entry).toUpper() == upper;
    }
    if (match) {
      found = QFile::decodeName(entry);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

QStringList FileSystemObject::Files(const QString& folder) const {
  // The folder as the queued saves and jobs leave it, before they have run.
  if (std::optional<QueuedListing> queued = QueuedFolderListing(folder)) {
    if (!queued->exists) raiseFsError(vbErrPathNotFound, src("Files"), folder);
    return std::move(queued->files);
  }
  return listing(folder, false, "Files");
}

QStringList FileSystemObject::SubFolders(const QString& folder) const {
  if (std::optional<QueuedListing> queued = QueuedFolderListing(folder)) {
    if (!queued->exists) raiseFsError(vbErrPathNotFound, src("SubFolders"), folder);
    return std::move(queued->folders);
  }
  return listing(folder, true, "SubFolders");
}

// ---- errors ---------------------------------------------------------------------------------

namespace {

// The mount point of the file system that holds `path` (or would hold it: its nearest existing
// folder), or "" when none is found.
QString driveOf(const QString& path) {
  QString existing = QFileInfo(path).absoluteFilePath();
  while (!QFileInfo::exists(existing)) {
    const QString up = QFileInfo(existing).path();
    if (up == existing) return {};
    existing = up;
  }
  const QStorageInfo storage(existing);
  return storage.isValid() ? storage.rootPath() : QString();
}

}  // namespace

QString fsReason(int number, int error) {
  if (number == vbErrDiskFull && error == ENOSPC) return {};
  if (number == vbErrPermissionDenied && (error == EACCES || error == EPERM)) return {};
  if ((number == vbErrPathNotFound || number == vbErrFileNotFound) && error == ENOENT) return {};
  return QString::fromLocal8Bit(std::strerror(error));
}

void raiseFsError(int number, const QString& source, const QString& path, const QString& detail,
                  const QString& kept) {
  QString text;
  switch (number) {
    case vbErrFileNotFound:
      text = QStringLiteral("File not found");
      break;
    case vbErrPathNotFound:
      text = QStringLiteral("Path not found");
      break;
    case vbErrFileAlreadyExists:
      text = QStringLiteral("File already exists");
      break;
    case vbErrPermissionDenied:
      text = QStringLiteral("Permission denied");
      break;
    case vbErrDiskFull:
      text = QStringLiteral("Disk full");
      break;
    default:
      text = QStringLiteral("Path/File access error");
      break;
  }
  // In brackets: the system's reason unless it is the standard text again ("Permission denied"),
  // what the failure left as it was, and for a full disk what to do.
  QStringList more;
  if (!detail.isEmpty() && detail.compare(text, Qt::CaseInsensitive) != 0) more << detail;
  if (!kept.isEmpty()) more << kept;
  if (number == vbErrDiskFull && !path.isEmpty()) {
    const QString drive = driveOf(path);
    if (!drive.isEmpty()) more << QStringLiteral("free space on the drive at ") + drive;
  }
  if (!path.isEmpty()) text += QStringLiteral(": ") + path;
  if (!more.isEmpty()) text += QStringLiteral(" (") + more.join(QStringLiteral("; ")) + u')';
  throw VbError(number, source, text);
}

int fsErrorNumber(const std::error_code& ec, int notFound) {
  switch (ec.value()) {
    case ENOENT:
    case ENOTDIR:
      return notFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case ENOTEMPTY:
    case EISDIR:
      return vbErrPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return vbErrDiskFull;
    case EEXIST:
      return vbErrFileAlreadyExists;
    default:
      return vbErrPathFileAccess;
  }
}

void raiseFsError(const std::error_code& ec, int notFound, const QString& source,
                  const QString& path) {
  const int number = fsErrorNumber(ec, notFound);
  raiseFsError(number, source, path,
               ec.category() == std::generic_category() || ec.category() == std::system_category()
                   ? fsReason(number, ec.value())
                   : QString::fromStdString(ec.message()));
}

}  // namespace tarvo
