/*
 * Gives the intake its view of the file system: drives, sorted folder listings, a depth-first
 * walk, tests for folders to keep out, and the deletion of chosen files. Paths are kept as native
 * bytes, which go to the system calls, while users see the display() text; so a file whose name is
 * no valid text can still be listed and deleted. Listing and deleting a single file throw on
 * failure. The walk passes listing failures to its callback, and deleteChosenFiles() collects its
 * failures and returns them to the caller.
 */
#include "intake/SourceFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "app/FsystemControl.h"
#include "app/globals.h"
#include "intake/IntakeHelpers.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/VirtualFolders.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kListSource = QStringLiteral("SourceFolders");

// "/music//" gives "/music"; the size test keeps the root "/" from becoming an empty path.
QByteArray withoutTrailingSlashes(QByteArray path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

// The entries of a folder: (name bytes, is a folder). Links to folders count as neither kind
// when `folders` is asked for; links to files count as files.
std::vector<SourcePath> listEntries(const SourcePath& folder, bool folders) {
  const QByteArray base = withoutTrailingSlashes(folder.native());
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.constData()), ::closedir);
  if (!dir) {
    // Saved at once, since the calls that build the arguments below may change errno.
    const int err = errno;
    raiseFsError(std::error_code(err, std::generic_category()), vbErrPathNotFound, kListSource,
                 folder.display());
  }
  // The decoded name is kept beside each path, so that the sort does not decode it again for every
  // comparison.
  std::vector<std::pair<QString, SourcePath>> found;
  errno = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const QByteArray name(e->d_name);
    if (name.startsWith('.')) continue;  // ".", ".." and hidden entries
    const SourcePath entry = folder.child(name);
    // Looked at relative to the open folder, so that an entry whose full path is too long for
    // the system is still seen (and reported when it is opened).
    const int at = ::dirfd(dir.get());
    struct stat link {};
    // An entry that has vanished since it was read, or cannot be looked at, is left out; it does
    // not fail the whole listing.
    if (::fstatat(at, e->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool isFolder = S_ISDIR(link.st_mode);
    bool isFile = S_ISREG(link.st_mode);
    if (S_ISLNK(link.st_mode)) {
      struct stat target {};
      // A link to a file is read as the file; a link to a folder is never followed.
      isFile = ::fstatat(at, e->d_name, &target, 0) == 0 && S_ISREG(target.st_mode);
      isFolder = false;
    }
    if (folders ? isFolder : isFile) found.emplace_back(QFile::decodeName(name), entry);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return ListingLess(a.first, b.first);
    return a.second.native() < b.second.native();  // two names shown alike keep one order
  });
  std::vector<SourcePath> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

// The folder made absolute, its links resolved as far as it exists, as components.
QStringList resolvedComponents(const QByteArray& native) {
  QByteArray path = native;
  // realpath would resolve a relative path too, but a part that does not exist must also end up
  // absolute to be compared with a root.
  if (!path.startsWith('/')) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) path = QByteArray(cwd) + '/' + path;
  }
  // Resolve the longest leading part that exists; the rest is kept as given.
  QByteArray head = withoutTrailingSlashes(path);
  QByteArray rest;
  // Drops one trailing part per round until realpath succeeds. With "/music/new/cd1", where only
  // "/music" exists and links to "/data/m", `head` shrinks to "/music" while `rest` grows to
  // "/new/cd1", and the path becomes "/data/m/new/cd1".
  for (;;) {
    std::unique_ptr<char, void (*)(void*)> real(::realpath(head.constData(), nullptr), std::free);
    if (real) {
      path = QByteArray(real.get()) + rest;
      break;
    }
    const qsizetype slash = head.lastIndexOf('/');
    // Not even the first component exists, so nothing can be resolved and `path` stays as it was
    // given, made absolute.
    if (slash <= 0) break;
    rest.prepend(head.mid(slash));
    head = head.left(slash);
  }
  // cleanPath folds any "." and ".." left in the unresolved rest. The root folder gives an empty
  // list.
  return QDir::cleanPath(QFile::decodeName(path)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Whole components are compared, so "/data/music2" does not lie inside "/data/music". Case is
// ignored, so "/Data/Music" does count as that folder. An empty `root`, which is what "/" gives,
// matches every path.
bool startsWithComponents(const QStringList& path, const QStringList& root) {
  if (root.size() > path.size()) return false;
  for (qsizetype i = 0; i < root.size(); ++i)
    if (path[i].compare(root[i], Qt::CaseInsensitive) != 0) return false;
  return true;
}

// "1" in /sys/block/<disk>/removable for the disk that holds `device` (/dev/sdb1 -> sdb).
bool blockDeviceRemovable(const QString& device) {
  // Network shares and virtual file systems have device names without "/dev/", and so no entry to
  // look up.
  if (!device.startsWith(QLatin1String("/dev/"))) return false;
  // Follows links such as those under /dev/disk to the real node, whose name is the one /sys uses.
  // When the node cannot be resolved, the given name is tried.
  QString name = QFileInfo(device).canonicalFilePath();
  if (name.isEmpty()) name = device;
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  // A partition's own folder lies inside its disk's folder under /sys/class/block.
  QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
  // Climbs from the partition to its disk: ".../block/sdb/sdb1" has no "removable" file, its
  // parent ".../block/sdb" has one, and the first one found decides. Reaching "/sys" means that
  // there was none.
  while (!sys.isEmpty() && sys != QLatin1String("/sys")) {
    QFile flag(sys + QStringLiteral("/removable"));
    if (flag.open(QIODevice::ReadOnly)) return flag.readAll().trimmed() == "1";
    sys = QFileInfo(sys).path();
  }
  return false;
}

}  // namespace

// ---- SourcePath ----

SourcePath SourcePath::fromDisplay(const QString& path) {
  return SourcePath(QFile::encodeName(path));
}

QString SourcePath::display() const {
  if (IsUsableFileName(native_.constData())) return QFile::decodeName(native_);
  // Each part read as every name of the program is read (DisplayFileName): a name brought from
  // Windows shows the letters it was given there.
  QStringList parts;
  for (const QByteArray& part : native_.split('/')) parts << DisplayFileName(part);
  return parts.join(u'/');
}

// True when the shown text encodes back to exactly the same bytes, so that functions taking a
// QString reach this very file. Where display() had to show other letters, the text would name a
// different file or none, and callers must use native().
bool SourcePath::isTextPath() const { return QFile::encodeName(display()) == native_; }

QString SourcePath::name() const {
  const QByteArray p = withoutTrailingSlashes(native_);
  return DisplayFileName(p.mid(p.lastIndexOf('/') + 1));
}

// Only the last name is searched, so a dot in a folder's name does not count. "a.b.mp3" gives
// "mp3"; a name without a dot, or ending in one, gives "".
QString SourcePath::extension() const {
  const QString n = name();
  const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : n.mid(dot + 1);
}

// "/song.mp3" gives "/" and a bare "song.mp3" gives ".". The parent of "/" is "/" again, so a loop
// that climbs must test for it.
SourcePath SourcePath::parent() const {
  const QByteArray p = withoutTrailingSlashes(native_);
  const qsizetype slash = p.lastIndexOf('/');
  if (slash < 0) return SourcePath(QByteArray("."));
  return SourcePath(slash == 0 ? QByteArray("/") : p.left(slash));
}

SourcePath SourcePath::child(const QByteArray& name) const {
  const QByteArray base = withoutTrailingSlashes(native_);
  // Only the root still ends in a slash here; adding another would give "//name".
  return SourcePath(base.endsWith('/') ? base + name : base + '/' + name);
}

// ---- Drives ----

DriveKind classifyVolume(const QString& fileSystemType, const QString& device, bool removableDevice,
                         bool ready) {
  const QString type = fileSystemType.toLower();
  static const QStringList kNetwork = {QStringLiteral("nfs"),   QStringLiteral("nfs4"),
                                       QStringLiteral("cifs"),  QStringLiteral("smb3"),
                                       QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs"),
                                       QStringLiteral("sshfs"), QStringLiteral("fuse.gvfsd-fuse"),
                                       QStringLiteral("gvfs")};
  // The file system type decides before the device does, so a network share is never taken for a
  // removable or fixed drive.
  if (kNetwork.contains(type)) return DriveKind::Network;
  static const QStringList kSkipped = {
      QStringLiteral("tmpfs"),   QStringLiteral("ramfs"),       QStringLiteral("devtmpfs"),
      QStringLiteral("proc"),    QStringLiteral("sysfs"),       QStringLiteral("devpts"),
      QStringLiteral("cgroup"),  QStringLiteral("cgroup2"),     QStringLiteral("securityfs"),
      QStringLiteral("pstore"),  QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
      QStringLiteral("mqueue"),  QStringLiteral("hugetlbfs"),   QStringLiteral("configfs"),
      QStringLiteral("fusectl"), QStringLiteral("binfmt_misc"), QStringLiteral("autofs"),
      QStringLiteral("bpf"),     QStringLiteral("efivarfs"),    QStringLiteral("nsfs"),
      QStringLiteral("squashfs")};  // squashfs: read-only system images (snaps)
  if (kSkipped.contains(type)) return DriveKind::Skipped;
  const QString dev = device.mid(device.lastIndexOf(QLatin1Char('/')) + 1);
  // A disc is known by its device name ("sr0") or by its file system, so a mounted ISO image
  // counts as optical too.
  const bool optical = dev.startsWith(QLatin1String("sr")) ||
                       dev.startsWith(QLatin1String("cdrom")) || type == QLatin1String("iso9660") ||
                       type == QLatin1String("udf");
  // A removable or optical drive that is not ready is left out; a fixed volume is listed whether
  // ready or not.
  if (removableDevice || optical) return ready ? DriveKind::Removable : DriveKind::Skipped;
  return DriveKind::Fixed;
}

QString driveCaption(DriveKind kind, const QString& mountPoint) {
  switch (kind) {
    case DriveKind::Removable:
      return QStringLiteral("Removable Drive (") + mountPoint + QStringLiteral(" )");
    case DriveKind::Network:
      return QStringLiteral("Network Drive (") + mountPoint + QStringLiteral(" )");
    default:
      return QStringLiteral("Fixed Drive (") + mountPoint + QStringLiteral(" )");
  }
}

std::vector<DriveEntry> listDrives() {
  std::vector<DriveEntry> out;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString device = QString::fromLocal8Bit(volume.device());
    const DriveKind kind = classifyVolume(QString::fromLatin1(volume.fileSystemType()), device,
                                          blockDeviceRemovable(device), volume.isReady());
    if (kind == DriveKind::Skipped) continue;
    out.push_back({kind, driveCaption(kind, volume.rootPath()), volume.rootPath()});
  }
  return out;
}

// ---- Folders ----

std::vector<SourcePath> listFiles(const SourcePath& folder) { return listEntries(folder, false); }

std::vector<SourcePath> listSubfolders(const SourcePath& folder) {
  return listEntries(folder, true);
}

// Visits each folder before those below it; `root` itself is not visited. The result is false only
// when `visit` answered Stop, and that false passes up through every level to end the whole walk.
// Links to folders are not listed, so a link cannot lead the walk round in a circle.
bool walkSubfolders(const SourcePath& root, const std::function<WalkStep(const SourcePath&)>& visit,
                    const std::function<void(const SourcePath&, const std::exception&)>& failed) {
  std::vector<SourcePath> subfolders;
  // Only the listing is guarded: an exception thrown by `visit` goes through to the caller.
  try {
    subfolders = listSubfolders(root);
  } catch (const std::exception& e) {
    if (failed) failed(root, e);
    // A folder that cannot be listed counts as walked, so that its siblings are still visited.
    return true;
  }
  for (const SourcePath& sub : subfolders) {
    // Tested before the visit, so the callback never sees such a folder and cannot descend into
    // it.
    if (IsVirtualSystemFolder(sub.native())) continue;
    switch (visit(sub)) {
      case WalkStep::Stop:
        return false;
      case WalkStep::SkipBelow:
        // Goes on with the next folder of the loop, not merely out of the switch.
        continue;
      case WalkStep::Descend:
        if (!walkSubfolders(sub, visit, failed)) return false;
        break;
    }
  }
  return true;
}

void PathFailures::add(const SourcePath& path, const std::exception& error) {
  // Each path is kept once, with its first error, so the count in message() is a count of paths
  // and not of attempts.
  if (std::find(paths_.begin(), paths_.end(), path.native()) != paths_.end()) return;
  paths_.push_back(path.native());
  descriptions_.append(errorDescription(error));
}

void PathFailures::clear() {
  paths_.clear();
  descriptions_.clear();
}

// Shows at most five descriptions: with 7 failures come the count and heading, five lines, then
// "... And 2 More".
QString PathFailures::message() const {
  constexpr qsizetype kShown = 5;
  const QString crLf = QStringLiteral("\r\n");
  QString text = QString::number(descriptions_.size()) + heading_;
  for (const QString& line : descriptions_.mid(0, kShown)) text += crLf + line;
  if (descriptions_.size() > kShown)
    text += crLf + QStringLiteral("... And ") + QString::number(descriptions_.size() - kShown) +
            QStringLiteral(" More");
  return text;
}

void PathFailures::tell() {
  if (empty()) return;
  const QString text = message();
  // Cleared before the box opens, so that a failure added while it is shown is kept for the next
  // message.
  clear();
  MsgBox(text, vbExclamation + vbOKOnly);
}

// ---- Folders the intake keeps out ----

bool isInsideFolder(const SourcePath& folder, const QString& root) {
  // An empty root must stop here: resolvedComponents() would turn it into the current directory,
  // and everything below that would count as inside.
  if (folder.isEmpty() || root.trimmed().isEmpty()) return false;
  const QStringList rootParts = resolvedComponents(QFile::encodeName(root));
  return startsWithComponents(resolvedComponents(folder.native()), rootParts);
}

// Entries of gPaths that are empty match nothing, because isInsideFolder() refuses an empty root.
bool isInsideDataFolder(const SourcePath& folder) {
  for (int k = 1; k <= 8; ++k)
    if (isInsideFolder(folder, gPaths[k])) return true;
  return false;
}

bool isInsideDataFolder(const QString& folder) {
  return isInsideDataFolder(SourcePath::fromDisplay(folder));
}

bool isLeftOutOfSearches(const SourcePath& folder) {
  return isInsideDataFolder(folder) || IsVirtualSystemFolder(folder.native());
}

bool isSystemPath(const SourcePath& path) {
  // The word counts anywhere in the path and in any case, so "/media/disk/Windows/Media" is a
  // system path on a mounted disk as well.
  if (path.display().toUpper().contains(QLatin1String("WINDOWS"))) return true;
  static const QStringList kSystemRoots = {
      QStringLiteral("/usr"),  QStringLiteral("/etc"), QStringLiteral("/bin"),
      QStringLiteral("/sbin"), QStringLiteral("/lib"), QStringLiteral("/boot"),
      QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")};
  const QStringList given =
      QDir::cleanPath(path.display()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const QStringList resolved = resolvedComponents(path.native());
  // Only the first component is compared, as a whole: "/usr/share" matches, "/usrdata" does not.
  // Both forms of the path are needed. The given one catches "/bin" where that is a link to
  // "/usr/bin"; the resolved one catches a link in a home folder that leads to "/etc".
  for (const QString& root : kSystemRoots) {
    const QStringList parts = root.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.display().startsWith(QLatin1Char('/')) && given.size() >= 1 &&
        given.first() == parts.first())
      return true;
    if (!resolved.isEmpty() && resolved.first() == parts.first()) return true;
  }
  return false;
}

// ---- Files ----

bool isUsableMusicFile(const SourcePath& file) {
  // A name the program can hold as text goes through the program's own test.
  if (file.isTextPath()) return DjCheckFile(file.display());
  // The name cannot be passed on as text, so the file is tested here through its bytes: a WAV
  // needs at least 10240 bytes, an MP3 may have any size.
  struct stat st {};
  if (::stat(file.native().constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const QString ext = file.extension().toUpper();
  if (ext == QLatin1String("WAV")) return st.st_size >= 10240;
  return ext == QLatin1String("MP3");
}

// -1 means that the file could not be looked at, which keeps it apart from an empty file with size
// 0.
qint64 sourceFileSize(const SourcePath& file) {
  struct stat st {};
  if (::stat(file.native().constData(), &st) != 0) return -1;
  return static_cast<qint64>(st.st_size);
}

void deleteSourceFile(const SourcePath& file) {
  // unlink takes away the name itself: for a link to a file, which the listings show as a file,
  // the link goes and its target stays.
  if (::unlink(file.native().constData()) != 0) {
    const int err = errno;
    raiseFsError(std::error_code(err, std::generic_category()), vbErrFileNotFound,
                 QStringLiteral("SourceFolders:DeleteFile"), file.display());
  }
}

UndeletedFiles deleteChosenFiles(const std::vector<SourcePath>& files,
                                 const std::function<int(const SourcePath&)>& rowOf,
                                 const std::function<bool(const SourcePath&, int row)>& mayDelete,
                                 const std::function<void(int row)>& removeRow) {
  UndeletedFiles undeleted;
  // Goes from last to first, so that with files in row order a removed row does not move the rows
  // still to come.
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    DoEvents();
    // Looked up after DoEvents(), since the events it runs may have changed the rows. A negative
    // row means that the file is no longer listed, and it is left alone.
    const int row = rowOf(*file);
    if (row < 0 || (mayDelete && !mayDelete(*file, row))) continue;
    // A question lets events in: a Delete clicked meanwhile may have taken the file already.
    if (mayDelete && rowOf(*file) < 0) continue;
    try {
      deleteSourceFile(*file);
    } catch (const std::exception& e) {
      // The row stays in the list for a file that could not be deleted, and the remaining files
      // are still tried.
      undeleted.add(*file, e);
      continue;
    }
    // Looked up again: a question may have let the rows change.
    if (const int now = rowOf(*file); now >= 0) removeRow(now);
  }
  return undeleted;
}

QString filesAndFolderText(const std::vector<SourcePath>& files) {
  std::vector<QByteArray> folders;
  for (const SourcePath& file : files) {
    const QByteArray folder = file.parent().native();
    // A linear search keeps the folders in the order they were met, each one once.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  const QString count = QString::number(files.size()) + QStringLiteral(" File/s In ");
  if (folders.empty()) return count + QStringLiteral("No Folder");
  if (folders.size() == 1)
    return count + QStringLiteral("The Folder ") + SourcePath(folders.front()).display();
  // The deepest folder above them all, component by component.
  QList<QByteArray> common = folders.front().split('/');
  // Cuts `common` down to the leading parts it shares with each folder. "/music/ab" and
  // "/music/ac/x" leave "" and "music", which join to "/music"; a comparison by characters would
  // have given "/music/a", which need not exist.
  for (const QByteArray& folder : folders) {
    const QList<QByteArray> parts = folder.split('/');
    qsizetype same = 0;
    while (same < common.size() && same < parts.size() && common[same] == parts[same]) ++same;
    common.resize(same);
  }
  QByteArray below = common.join('/');
  // "/a" and "/b" share only the empty part before the first slash, which joins to an empty text
  // and stands for the root.
  if (below.isEmpty()) below = "/";
  return count + QString::number(folders.size()) + QStringLiteral(" Folders Within ") +
         SourcePath(below).display();
}

// Only builds the text; asking the question and acting on the answer are left to the caller. The
// last line gives the number of files and their folder, or the deepest folder above them all.
QString permanentDeleteQuestion(const QString& caution, const std::vector<SourcePath>& files) {
  return QStringLiteral(
             "File deletions may cause programs which rely on the files to mal "
             "function !") +
         QStringLiteral("\r\n") + caution + QStringLiteral("\r\n") +
         QStringLiteral(
             "Select OK to PERMANENTLY Delete (Not Sent To the Recycle Bin !) "
             "Selected Files From Hard drive ?") +
         QStringLiteral("\r\nTo Be Deleted : ") + filesAndFolderText(files);
}

}  // namespace tarvo
