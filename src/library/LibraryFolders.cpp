#include "library/LibraryFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/globals.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QString src(const char* member) {
  return QStringLiteral("LibraryFolders:") + QLatin1String(member);
}

std::error_code lastError() { return std::error_code(errno, std::system_category()); }

// Lists a folder once and sorts it as ListingLess does (upper-cased names, then the exact
// spelling). Each sort key is computed once. When every name is plain ASCII, by far the most common
// case, the key is the upper-cased name, a zero byte and the name itself, compared as bytes: the
// same order, found much faster.
QStringList sortedListing(const QString& folder, bool folders, const char* member,
                          QStringList* unusable) {
  const QString resolved = ResolvePath(folder);
  const QByteArray path = QFile::encodeName(resolved);
  DIR* dir = folder.isEmpty() ? nullptr : ::opendir(path.constData());
  if (!dir) raiseFsError(vbErrPathNotFound, src(member), folder);

  // Every name back to back in one buffer (no allocation per name), each ended by a zero byte.
  std::string arena;
  std::vector<std::pair<size_t, size_t>> raw;  // (start in arena, length)
  bool ascii = true;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    bool isDir = false;
    bool isFile = false;
    if (e->d_type == DT_DIR) {
      isDir = true;
    } else if (e->d_type == DT_REG) {
      isFile = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      // Follow a link (or ask when the file system gives no type), as the listing always does.
      struct stat st;
      if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0) {
        isDir = S_ISDIR(st.st_mode);
        isFile = S_ISREG(st.st_mode);
      }
    }
    if ((folders ? isDir : isFile) && !IsUsableFileName(e->d_name)) {
      // A name the program cannot spell back to the system (not valid UTF-8, say from an old
      // Windows disk): it would become an entry that points nowhere.
      if (unusable) unusable->append(DescribeFileName(e->d_name));
    } else if (folders ? isDir : isFile) {
      const size_t length = std::strlen(e->d_name);
      raw.emplace_back(arena.size(), length);
      arena.append(e->d_name, length + 1);
      for (size_t k = 0; k < length; ++k) ascii &= static_cast<unsigned char>(e->d_name[k]) < 0x80;
    }
    errno = 0;
  }
  const int readError = errno;
  ::closedir(dir);
  if (readError != 0) {
    raiseFsError(std::error_code(readError, std::system_category()), vbErrPathNotFound, src(member),
                 resolved);
  }

  QStringList names;
  names.reserve(static_cast<qsizetype>(raw.size()));
  if (ascii) {
    // Each key is the upper-cased name, a zero byte and the name itself, all keys in one buffer.
    std::string keys(2 * arena.size(), '\0');
    std::vector<std::string_view> sorted;
    sorted.reserve(raw.size());
    size_t at = 0;
    for (const auto& [start, length] : raw) {
      char* key = keys.data() + at;
      const char* name = arena.data() + start;
      for (size_t k = 0; k < length; ++k) {
        const char c = name[k];
        key[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
      }
      key[length] = '\0';
      std::memcpy(key + length + 1, name, length);
      sorted.emplace_back(key, 2 * length + 1);
      at += 2 * length + 2;
    }
    std::sort(sorted.begin(), sorted.end());
    for (const std::string_view key : sorted) {
      const size_t length = key.size() / 2;
      names.append(QString::fromLatin1(key.data() + length + 1, static_cast<qsizetype>(length)));
    }
    return names;
  }
  std::vector<std::pair<QString, QString>> entries;  // (upper-cased, name)
  entries.reserve(raw.size());
  for (const auto& [start, length] : raw) {
    QString decoded = QFile::decodeName(arena.data() + start);
    QString upper = decoded.toUpper();
    entries.emplace_back(std::move(upper), std::move(decoded));
  }
  std::sort(entries.begin(), entries.end());
  for (auto& entry : entries) names.append(std::move(entry.second));
  return names;
}

QByteArray encodeLines(const QStringList& lines) {
  QByteArray out;
  for (const QString& line : lines) {
    out += line.toUtf8();
    out += "\r\n";
  }
  return out;
}

}  // namespace

QStringList SortedFiles(const QString& folder, QStringList* unusableNames) {
  return sortedListing(folder, false, "Files", unusableNames);
}

QStringList SortedSubFolders(const QString& folder, QStringList* unusableNames) {
  return sortedListing(folder, true, "SubFolders", unusableNames);
}

namespace {

// A name as the messages and the error log spell it: printable ASCII as it stands, every other
// byte of a name that is not UTF-8 as "\xNN"; a name in UTF-8 as it reads.
QString shownName(const QByteArray& raw) {
  return IsUsableFileName(raw.constData()) ? QString::fromUtf8(raw)
                                           : DescribeFileName(raw.constData());
}

// A path as shown: each part as shownName spells it.
QString shownPath(const QByteArray& path) {
  QStringList parts;
  for (const QByteArray& part : path.split('/')) parts << shownName(part);
  return parts.join(u'/');
}

// A path as the DJ reads it: each part not in UTF-8 as Windows showed it, where it reads as a
// Windows name, else as shownName spells it.
QString readPath(const QByteArray& path) {
  QStringList parts;
  for (const QByteArray& part : path.split('/')) {
    const std::optional<QString> windows =
        IsUsableFileName(part.constData()) ? std::nullopt : WindowsNameOf(part);
    parts << (windows ? *windows : shownName(part));
  }
  return parts.join(u'/');
}

// One entry of a folder as the scan sees it.
struct RawEntry {
  QByteArray name;
  bool folder = false;
};

// The entries of a folder (names beginning with "." left out), links taken as what they point
// at, in the order of their bytes: all of them with `all`, else only those whose names are not
// UTF-8 (a folder of many thousands of plain names then costs one pass and no copy of a name).
// Nothing when the folder cannot be read (its listing in the load says so).
std::vector<RawEntry> rawEntries(const QByteArray& folder, bool all) {
  std::vector<RawEntry> entries;
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return entries;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.' || (!all && IsUsableFileName(e->d_name))) continue;
    bool isDir = e->d_type == DT_DIR;
    bool isFile = e->d_type == DT_REG;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0) {
        isDir = S_ISDIR(st.st_mode);
        isFile = S_ISREG(st.st_mode);
      }
    }
    if (isDir || isFile) entries.push_back({QByteArray(e->d_name), isDir});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const RawEntry& a, const RawEntry& b) { return a.name < b.name; });
  return entries;
}

class ForeignNameScan {
 public:
  ForeignNames result;

  // The entries of `folder` whose names are not UTF-8, of the kind asked (folders or files), each
  // planned for renaming or named as unusable. `depth` orders the renames: deeper ones first, so
  // every rename finds its folder under the name it was listed by. Returns the folder's entries:
  // all of them with `all`, else those whose names are not UTF-8.
  std::vector<RawEntry> scan(const QByteArray& folder, bool folders, int depth, bool all) {
    std::vector<RawEntry> entries = rawEntries(folder, all);
    QHash<QString, QString> taken;  // upper-cased names in UTF-8 (the planned ones too) -> name
    bool listedTaken = false;
    for (const RawEntry& entry : entries) {
      if (entry.folder != folders || IsUsableFileName(entry.name.constData())) continue;
      if (!listedTaken) {
        // Only a folder holding such a name is listed whole.
        listedTaken = true;
        for (const RawEntry& other : all ? entries : rawEntries(folder, true))
          if (IsUsableFileName(other.name.constData())) {
            const QString name = QString::fromUtf8(other.name);
            taken.insert(name.toUpper(), name);
          }
      }
      const QString shown = shownPath(folder + '/' + entry.name);
      const std::optional<QString> windows = WindowsNameOf(entry.name);
      if (!windows) {
        unusable(shown, QStringLiteral("its name is neither UTF-8 nor a name in Windows-1252"));
        continue;
      }
      if (const QString other = taken.value(windows->toUpper()); !other.isEmpty()) {
        unusable(shown, QStringLiteral("its name in UTF-8, ") + *windows +
                            QStringLiteral(", is there already") +
                            (other == *windows ? QString() : QStringLiteral(" as ") + other));
        continue;
      }
      if (const QString why = unwritable(folder); !why.isEmpty()) {
        unusable(shown, QStringLiteral("it cannot be renamed there: ") + why);
        continue;
      }
      taken.insert(windows->toUpper(), *windows);
      LibraryRename rename;
      rename.folder = folder;
      rename.from = entry.name;
      rename.to = *windows;
      rename.shown = shown;
      rename.read = readPath(folder + '/' + entry.name);
      planned_.push_back({depth, std::move(rename)});
    }
    return entries;
  }

  // The renames, deepest first.
  void finish() {
    std::stable_sort(planned_.begin(), planned_.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [depth, rename] : planned_) result.renames.push_back(std::move(rename));
  }

  std::vector<std::pair<int, LibraryRename>>& planned() { return planned_; }

 private:
  void unusable(const QString& shown, const QString& why) {
    result.unusable << shown + QStringLiteral(" - ") + why;
  }
  // Why nothing can be renamed in `folder` ("" when it can be): a read-only disk or share, a
  // folder this user may not change.
  QString unwritable(const QByteArray& folder) {
    auto known = writable_.constFind(folder);
    if (known == writable_.cend()) {
      const int err =
          ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
      known = writable_.insert(folder,
                               err == 0 ? QString() : QString::fromLocal8Bit(std::strerror(err)));
    }
    return known.value();
  }

  std::vector<std::pair<int, LibraryRename>> planned_;
  QHash<QByteArray, QString> writable_;
};

}  // namespace

ForeignNames FindForeignNames(const LibraryNameFolders& where) {
  ForeignNameScan scan;
  const auto native = [](const QString& folder) {
    return folder.isEmpty() ? QByteArray() : QFile::encodeName(ResolvePath(folder));
  };
  for (const QString& names : where.nameFolders) {
    if (!names.isEmpty()) scan.scan(native(names), true, 1, false);
  }
  // Playlist categories, the playlists in them and the entries of each playlist.
  if (!where.playlists.isEmpty()) {
    const QByteArray root = native(where.playlists);
    for (const RawEntry& category : scan.scan(root, true, 1, true)) {
      if (!category.folder) continue;
      const QByteArray categoryPath = root + '/' + category.name;
      for (const RawEntry& playlist : scan.scan(categoryPath, true, 2, true)) {
        if (playlist.folder) scan.scan(categoryPath + '/' + playlist.name, false, 3, false);
      }
    }
  }
  for (const QString& files : where.fileFolders) {
    if (!files.isEmpty()) scan.scan(native(files), false, 1, false);
  }
  // The music files, each with its track information file: the two take their new names
  // together (the information file first, so that a rename cut short leaves the track's data
  // under the name the music file is about to take).
  if (!where.music.isEmpty() && !where.info.isEmpty()) {
    const QByteArray info = native(where.info);
    const size_t infoFrom = scan.planned().size();
    scan.scan(info, false, 1, false);
    const size_t musicFrom = scan.planned().size();
    const std::vector<RawEntry> musicFiles = scan.scan(native(where.music), false, 1, false);
    auto& planned = scan.planned();
    // A track's name is its music file's name up to the last "."; its information file is that
    // name and ".tvf" in any case.
    const auto trackOfMusic = [](const QByteArray& name) {
      const qsizetype dot = name.lastIndexOf('.');
      return dot < 0 ? name : name.left(dot);
    };
    const auto trackOfInfo = [](const QByteArray& name) {
      return name.size() > 4 && name.right(4).toLower() == ".tvf" ? name.chopped(4) : QByteArray();
    };
    QSet<QByteArray> foreignTracks;
    for (const RawEntry& file : musicFiles) {
      if (!file.folder && !IsUsableFileName(file.name.constData()))
        foreignTracks.insert(trackOfMusic(file.name));
    }
    QHash<QByteArray, size_t> infoByTrack;
    for (size_t k = infoFrom; k < musicFrom; ++k)
      infoByTrack.insert(trackOfInfo(planned[k].second.from), k);
    for (size_t k = musicFrom; k < planned.size(); ++k) {
      LibraryRename& music = planned[k].second;
      const auto found = infoByTrack.constFind(trackOfMusic(music.from));
      if (found == infoByTrack.cend()) continue;
      const LibraryRename& file = planned[found.value()].second;
      music.infoFolder = file.folder;
      music.infoFrom = file.from;
      music.infoTo = file.to;
      music.infoShown = file.shown;
    }
    // An information file goes with its music file: renamed with it, or left as it is with it.
    for (size_t k = musicFrom; k-- > infoFrom;) {
      if (foreignTracks.contains(trackOfInfo(planned[k].second.from)))
        planned.erase(planned.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  scan.finish();
  return std::move(scan.result);
}

QStringList RenameForeignNames(const std::vector<LibraryRename>& renames, QStringList* done) {
  QStringList failed;
  const auto why = [](int err) {
    return err == EEXIST ? QStringLiteral("something of that name is there")
                         : QString::fromLocal8Bit(std::strerror(err));
  };
  for (const LibraryRename& rename : renames) {
    const QByteArray to = rename.folder + '/' + rename.to.toUtf8();
    QByteArray infoTo;
    if (!rename.infoFrom.isEmpty()) {
      infoTo = rename.infoFolder + '/' + rename.infoTo.toUtf8();
      const QByteArray infoFrom = rename.infoFolder + '/' + rename.infoFrom;
      if (const int err = RenameNoReplace(infoFrom, infoTo)) {
        failed << rename.shown +
                      QStringLiteral(
                          " - its track information file could not be "
                          "renamed: ") +
                      why(err);
        continue;
      }
      if (done) *done << rename.infoShown + QStringLiteral(" to ") + rename.infoTo;
    }
    if (const int err = RenameNoReplace(rename.folder + '/' + rename.from, to)) {
      failed << rename.shown + QStringLiteral(" - it could not be renamed: ") + why(err);
      // Its information file goes back to the name the music file still has.
      if (!infoTo.isEmpty() &&
          RenameNoReplace(infoTo, rename.infoFolder + '/' + rename.infoFrom) == 0 && done)
        done->removeLast();
      continue;
    }
    if (done) *done << rename.shown + QStringLiteral(" to ") + rename.to;
  }
  return failed;
}

QString BaseNameOf(const QString& fileName) {
  const QChar* data = fileName.constData();
  for (qsizetype k = fileName.size() - 1; k >= 0; --k) {
    if (data[k] == u'.') return fileName.left(k);
  }
  return fileName;
}

bool IsShortcutFileName(const QString& fileName) {
  return fileName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

TrackInfoFolder::TrackInfoFolder(const QString& folder) : folder_(ResolvePath(folder)) {
  while (folder_.size() > 1 && folder_.endsWith(u'/')) folder_.chop(1);
  folderFd_ = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TrackInfoFolder::TrackInfoFolder(const TrackInfoFolder& other, SameFolder)
    : folder_(other.folder_) {
  if (other.folderFd_ >= 0) folderFd_ = ::fcntl(other.folderFd_, F_DUPFD_CLOEXEC, 0);
}

TrackInfoFolder::~TrackInfoFolder() {
  if (folderFd_ >= 0) ::close(folderFd_);
}

QString TrackInfoFolder::displayPath(const QByteArray& path) const {
  const QString decoded = QFile::decodeName(path);
  return path.startsWith('/') ? decoded : folder_ + u'/' + decoded;
}

QString TrackInfoFolder::fileFor(const QString& trackName) const {
  return trackInfoFileName(folder_, trackName);
}

void TrackInfoFolder::buildIndex() {
  indexed_ = true;
  byUpperName_.clear();
  DIR* dir = ::opendir(QFile::encodeName(folder_).constData());
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    if (!IsUsableFileName(e->d_name)) continue;
    const QString name = QFile::decodeName(e->d_name);
    if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
    const QString upper = name.toUpper();
    auto it = byUpperName_.find(upper);
    if (it == byUpperName_.end()) {
      byUpperName_.insert(upper, name);
    } else if (ListingLess(name, it.value())) {
      it.value() = name;
    }
  }
  ::closedir(dir);
}

QString TrackInfoFolder::existingFileFor(const QString& trackName) {
  const QString exact = fileFor(trackName);
  struct stat st;
  if (::stat(QFile::encodeName(exact).constData(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? QString() : exact;
  }
  if (!indexed_) buildIndex();
  const QString onDisk = byUpperName_.value(exact.mid(folder_.size() + 1).toUpper());
  if (onDisk.isEmpty()) return QString();
  const QString path = folder_ + u'/' + onDisk;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode)) {
    return QString();
  }
  return path;
}

namespace {

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace

int TrackInfoFolder::openFile(const QByteArray& path) const {
  // A name relative to the folder is opened through the folder's own descriptor, so the folder's
  // path is not walked again for every file.
  return folderFd_ >= 0 && !path.startsWith('/')
             ? ::openat(folderFd_, path.constData(), O_RDONLY | O_CLOEXEC)
             : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
}

TrackInfoFolder::Head TrackInfoFolder::readHead(int fd) {
  // Reads no further than the 13 fixed lines reach, so a file of any size costs only what its
  // first lines take; the first read (16 KiB) holds the whole of a normal file. A short read of a
  // regular file is its end.
  if (readBuffer_.size() < 16384) readBuffer_.resize(16384);
  Head head;
  for (;;) {
    const size_t asked = readBuffer_.size() - head.used;
    const ssize_t n = ::read(fd, readBuffer_.data() + head.used, asked);
    if (n < 0) {
      if (errno == EINTR) continue;
      head.error = errno;
      break;
    }
    head.used += static_cast<size_t>(n);
    const QByteArrayView bytes(readBuffer_.data(), static_cast<qsizetype>(head.used));
    head.utf16 = head.utf16 ||
                 (head.used >= 2 && (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")));
    if (!head.utf16) head.fixedBytes = BytesOfLines(bytes, TrackInfoFile::kFixedLines);
    if (head.fixedBytes >= 0 || n == 0 || static_cast<size_t>(n) < asked) break;
    if (head.used > static_cast<size_t>(kMaxTrackInfoBytes)) break;
    readBuffer_.resize(readBuffer_.size() * 2);
  }
  ::close(fd);
  return head;
}

TrackInfoReadResult TrackInfoFolder::readFile(const QByteArray& path, bool* missing) {
  TrackInfoReadResult result;
  *missing = false;
  const int fd = openFile(path);
  if (fd < 0) {
    const int err = errno;
    *missing = err == ENOENT;
    result.status = *missing ? TrackInfoStatus::Missing : TrackInfoStatus::Unreadable;
    result.accessDenied = err == EACCES || err == EPERM;
    result.message = QStringLiteral("Cannot open ") + displayPath(path) + QStringLiteral(": ") +
                     systemReason(err);
    return result;
  }
  const Head head = readHead(fd);
  const size_t used = head.used;
  const qsizetype fixedBytes = head.fixedBytes;
  const int err = head.error;
  const bool utf16 = head.utf16;
  if (err != 0) {
    result.status = TrackInfoStatus::Unreadable;
    result.accessDenied = err == EACCES || err == EPERM;
    result.message = QStringLiteral("Cannot read ") + displayPath(path) + QStringLiteral(": ") +
                     systemReason(err);
    return result;
  }
  if (fixedBytes < 0 && used > static_cast<size_t>(kMaxTrackInfoBytes)) {
    result.status = TrackInfoStatus::Unreadable;
    result.message = QStringLiteral("Cannot read ") + displayPath(path) +
                     QStringLiteral(": larger than a track information file can be (%1 bytes)")
                         .arg(kMaxTrackInfoBytes);
    return result;
  }
  const QByteArrayView fixedPart(readBuffer_.data(),
                                 fixedBytes >= 0 ? fixedBytes : static_cast<qsizetype>(used));
  // A plain file (nearly every one) is taken from its bytes, its short lines shared with the
  // files read before it.
  if (fixedBytes >= 0 && !utf16) {
    if (std::optional<TrackInfoFile> file =
            TrackInfoFile::fromPlainFixedLines(fixedPart, sharedTexts_)) {
      result.status = TrackInfoStatus::Ok;
      result.file = std::move(*file);
      return result;
    }
  }
  QString why;
  std::optional<TrackInfoFile> file =
      TrackInfoFile::fromLines(DecodeLines(fixedPart, TrackInfoFile::kFixedLines), &why);
  if (!file) {
    result.status = TrackInfoStatus::Damaged;
    result.message =
        QStringLiteral("Damaged track information file: %1 %2").arg(displayPath(path), why);
    return result;
  }
  result.status = TrackInfoStatus::Ok;
  result.file = std::move(*file);
  return result;
}

void TrackInfoFolder::encodeFileName(QStringView trackName, QByteArray& out) {
  const qsizetype length = trackName.size();
  bool ascii = true;
  for (const QChar c : trackName) ascii &= c.unicode() < 0x80;
  if (ascii) {
    // Written into the same buffer every time: no allocation per file.
    out.resize(length + 4);
    char* to = out.data();
    const QChar* in = trackName.data();
    for (qsizetype k = 0; k < length; ++k) to[k] = static_cast<char>(in[k].unicode());
    std::memcpy(to + length, ".tvf", 4);
  } else {
    out = QFile::encodeName(trackName.toString()) + ".tvf";
  }
}

TrackInfoReadResult TrackInfoFolder::readFixedLines(const QString& trackName) {
  bool missing = false;
  // The exact spelling first, by its name in the folder.
  encodeFileName(trackName, nameBuffer_);
  TrackInfoReadResult result =
      readFile(folderFd_ >= 0 ? nameBuffer_ : QFile::encodeName(fileFor(trackName)), &missing);
  if (!missing) return result;
  // No file of the exact spelling: look for one spelt in another case.
  const QString other = existingFileFor(trackName);
  if (other.isEmpty()) return result;
  return readFile(QFile::encodeName(other), &missing);
}

void TrackInfoFolder::writeNew(const QString& trackName, const TrackInfoFile& info) {
  const QString target = fileFor(trackName);
  const QByteArray bytes = encodeLines(info.lines());
  const QByteArray folder8 = QFile::encodeName(folder_);

  // A hidden temporary name in the same folder, so the rename is atomic and a crash leaves nothing
  // that a listing shows.
  int fd = -1;
  QByteArray temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // The temporary name every save of the program makes, so that a leftover of a load cut short
    // is found and removed at the next start like any other.
    temp = folder8 + '/' + TemporaryNameFor(QFile::encodeName(target.mid(folder_.size() + 1)));
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) raiseFsError(lastError(), vbErrPathNotFound, src("writeNew"), target);

  auto fail = [&](std::error_code ec) {
    ::close(fd);
    ::unlink(temp.constData());
    raiseFsError(ec, vbErrPathNotFound, src("writeNew"), target);
  };
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(lastError());
    }
    done += n;
  }
  if (::fdatasync(fd) != 0) fail(lastError());
  if (::close(fd) != 0) {
    const std::error_code ec = lastError();
    ::unlink(temp.constData());
    raiseFsError(ec, vbErrPathNotFound, src("writeNew"), target);
  }
  if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
    const std::error_code ec = lastError();
    ::unlink(temp.constData());
    raiseFsError(ec, vbErrPathNotFound, src("writeNew"), target);
  }
  if (indexed_) {
    const QString name = target.mid(folder_.size() + 1);
    byUpperName_.insert(name.toUpper(), name);
  }
}

TrackInfoReadAhead::TrackInfoReadAhead(const TrackInfoFolder& folder, const QStringList& musicFiles)
    : files_(musicFiles), slots_(static_cast<size_t>(kWindow)) {
  // Files are read through the folder's descriptor only; without one the loader reads them all.
  if (folder.folderFd_ < 0 || musicFiles.isEmpty()) return;
  // A few threads: the reading is mostly the system's work on small cached files, and the machine
  // has other work (the sound engine) to do meanwhile.
  const unsigned cores = std::thread::hardware_concurrency();
  const int count = std::clamp(static_cast<int>(cores) - 1, 1, 3);
  for (int k = 0; k < count; ++k) {
    std::unique_ptr<TrackInfoFolder> reader(
        new TrackInfoFolder(folder, TrackInfoFolder::SameFolder{}));
    if (reader->folderFd_ < 0) break;
    try {
      threads_.emplace_back([this, r = reader.get()] { work(*r); });
    } catch (const std::exception&) {
      break;  // no thread to be had: the threads that started (or the loader alone) do the work
    }
    readers_.push_back(std::move(reader));
  }
}

TrackInfoReadAhead::~TrackInfoReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  roomOrStop_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void TrackInfoReadAhead::work(TrackInfoFolder& reader) {
  QByteArray name;
  std::string bytes;  // swapped with a slot's buffer: no allocation per file
  for (;;) {
    qsizetype k = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++threadsWaiting_;
      roomOrStop_.wait(lock,
                       [&] { return stop_ || next_ >= files_.size() || next_ < taken_ + kWindow; });
      --threadsWaiting_;
      if (stop_ || next_ >= files_.size()) return;
      k = next_++;
    }
    bool plain = false;
    try {
      // The track name is the file name up to its last ".", as BaseNameOf gives it.
      const QString& music = files_[k];
      const qsizetype dot = music.lastIndexOf(u'.');
      TrackInfoFolder::encodeFileName(QStringView(music).left(dot < 0 ? music.size() : dot), name);
      const int fd = reader.openFile(name);
      if (fd >= 0) {
        const TrackInfoFolder::Head head = reader.readHead(fd);
        plain = head.error == 0 && head.fixedBytes >= 0 && !head.utf16;
        if (plain) bytes.assign(reader.readBuffer_.data(), static_cast<size_t>(head.fixedBytes));
      }
    } catch (...) {
      plain = false;  // left to the loader, which reads the file itself
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[static_cast<size_t>(k % kWindow)];
    slot.bytes.swap(bytes);
    slot.plain = plain;
    slot.ready = true;
    if (loaderWaiting_) readyOrStop_.notify_one();
  }
}

std::optional<TrackInfoFile> TrackInfoReadAhead::take(qsizetype k, TrackInfoFolder& folder) {
  if (threads_.empty() || k < 0 || k >= files_.size()) return std::nullopt;
  bool plain = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (k != taken_) return std::nullopt;  // asked out of turn: the loader reads it itself
    Slot& slot = slots_[static_cast<size_t>(k % kWindow)];
    if (!slot.ready) {
      loaderWaiting_ = true;
      readyOrStop_.wait(lock, [&] { return slot.ready; });
      loaderWaiting_ = false;
    }
    plain = slot.plain;
    if (plain) takenBytes_.swap(slot.bytes);
    slot.plain = slot.ready = false;
    taken_ = k + 1;
    // The threads are woken in batches, not for every file taken.
    if (threadsWaiting_ > 0 && taken_ % (kWindow / 8) == 0) roomOrStop_.notify_all();
  }
  if (!plain) return std::nullopt;
  return TrackInfoFile::fromPlainFixedLines(
      QByteArrayView(takenBytes_.data(), static_cast<qsizetype>(takenBytes_.size())),
      folder.sharedTexts_);
}

namespace {

// Flushes `path` (a folder) to the disk: with `wholeSystem` every file written on its file system,
// otherwise only its own entries. Raises the failure for `member`.
void flushFolder(const QString& path, bool wholeSystem, const char* member) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raiseFsError(lastError(), vbErrPathNotFound, src(member), path);
  const int rc = wholeSystem ? saveSyncFs(fd) : saveSync(fd);
  const std::error_code ec = lastError();
  ::close(fd);
  if (rc != 0) raiseFsError(ec, vbErrPathNotFound, src(member), path);
}

}  // namespace

QString SwapInFolder(const QString& live, const QString& backup, const QString& asideName) {
  const QString liveName = gFso.GetFileName(live);
  const QString parent = gFso.GetParentFolderName(live);
  const QString aside = gFso.BuildPath(parent, asideName);
  if (gFso.FolderExists(aside) || gFso.FileExists(aside)) {
    raiseFsError(vbErrFileAlreadyExists, src("SwapInFolder"), gFso.ResolvePath(aside));
  }
  // What the folder taking the live one's place holds is on the disk before it takes the name;
  // a disk that cannot confirm it stops the swap with nothing changed.
  flushFolder(gFso.ResolvePath(backup), true, "SwapInFolder");
  const QByteArray live8 = QFile::encodeName(gFso.ResolvePath(live));
  const QByteArray backup8 = QFile::encodeName(gFso.ResolvePath(backup));
  const QByteArray aside8 = QFile::encodeName(aside);
  // Where the file system can, the two folders change places in one step, so a program killed at
  // any moment still finds an information folder under its name; the old one then moves aside.
  if (::renameat2(AT_FDCWD, live8.constData(), AT_FDCWD, backup8.constData(), RENAME_EXCHANGE) ==
      0) {
    DoEvents();
    if (const int err = RenameNoReplace(backup8, aside8)) {
      const std::error_code ec(err, std::system_category());
      ::renameat2(AT_FDCWD, live8.constData(), AT_FDCWD, backup8.constData(), RENAME_EXCHANGE);
      raiseFsError(ec, vbErrPathNotFound, src("SwapInFolder"), aside);
    }
    // The new names on the disk.
    flushFolder(gFso.ResolvePath(parent), false, "SwapInFolder");
    DoEvents();
    return aside;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    raiseFsError(lastError(), vbErrPathNotFound, src("SwapInFolder"), live);
  }
  // A file system without the exchange: two renames, the live folder put back when the second
  // fails.
  gFso.Rename(live, asideName);
  DoEvents();
  try {
    gFso.Rename(backup, liveName);
  } catch (...) {
    try {
      gFso.Rename(aside, liveName);
    } catch (...) {
    }
    throw;
  }
  flushFolder(gFso.ResolvePath(parent), false, "SwapInFolder");
  DoEvents();
  return aside;
}

}  // namespace tarvo
