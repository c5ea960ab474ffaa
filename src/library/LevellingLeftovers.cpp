#include "library/LevellingLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fso/FileSystemObject.h"
#include "platform/fso/SaveFaults.h"

namespace tarvo {

namespace {

const QByteArray kCopySuffix = QByteArrayLiteral(".level-mp3");
const QByteArray kCopyWorkSuffix = QByteArrayLiteral(".level-TMP");
const QByteArray kOldWorkSuffix = QByteArrayLiteral(".TMP");

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// True when the file starts as an MP3 file does: an ID3v2 tag or an MPEG frame sync.
bool looksLikeMp3(int folderFd, const char* name) {
  const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  unsigned char head[3] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 2) return false;
  if (n == 3 && std::memcmp(head, "ID3", 3) == 0) return true;
  return head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}

// Flushes a file of the folder to the disk; 0 or the errno.
int flushFile(int folderFd, const char* name) {
  const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  const int err = saveSync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// ".<file name><suffix>" beside the file.
QString hiddenBeside(const QString& musicFile, const QByteArray& suffix) {
  const qsizetype slash = musicFile.lastIndexOf(u'/');
  return musicFile.left(slash + 1) + u'.' + musicFile.mid(slash + 1) + QString::fromLatin1(suffix);
}

}  // namespace

QString LevellingCopyPath(const QString& musicFile) { return hiddenBeside(musicFile, kCopySuffix); }

QString LevellingAsidePath(const QString& musicFile) {
  return hiddenBeside(musicFile, QByteArrayLiteral(".level-old"));
}

QString GainToolWorkPath(const QString& path) {
  return path.left(std::max<qsizetype>(path.size() - 3, 0)) + QStringLiteral("TMP");
}

QStringList PutRightLevellingLeftovers(const QString& folder) {
  QStringList done;
  const QByteArray folder8 = QFile::encodeName(folder);
  const int folderFd = ::open(folder8.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return done;  // the load's own listing says what is wrong with the folder
  std::vector<QByteArray> names;
  QSet<QByteArray> upperNames;
  if (DIR* dir = ::fdopendir(::dup(folderFd))) {
    while (const dirent* e = ::readdir(dir)) {
      const QByteArray name(e->d_name);
      if (name == "." || name == "..") continue;
      upperNames.insert(name.toUpper());
      if (name.endsWith(kOldWorkSuffix) ||
          (name.startsWith('.') && (name.endsWith(kCopySuffix) || name.endsWith(kCopyWorkSuffix))))
        names.push_back(name);
    }
    ::closedir(dir);
  }
  const auto shown = [&folder](const QByteArray& name) {
    return folder + u'/' + QFile::decodeName(name);
  };
  bool changed = false;
  for (const QByteArray& name : names) {
    struct stat st {};
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (name.startsWith('.') && (name.endsWith(kCopySuffix) || name.endsWith(kCopyWorkSuffix))) {
      // The library file was never touched by that levelling.
      if (::unlinkat(folderFd, name.constData(), 0) == 0) {
        changed = true;
        done << QStringLiteral("deleted the copy of an unfinished levelling ") + shown(name);
      } else {
        done << QStringLiteral("cannot delete the copy of an unfinished levelling ") +
                    shown(name) + QStringLiteral(": ") + reason(errno);
      }
      continue;
    }
    // "<name>.TMP" of a levelling of an earlier version.
    const QByteArray base = name.left(name.size() - kOldWorkSuffix.size());
    const QByteArray mp3 = base + ".mp3";
    if (base.isEmpty() || !looksLikeMp3(folderFd, name.constData())) continue;
    if (upperNames.contains(mp3.toUpper())) {
      // The tool had not replaced the MP3 file yet: the file is whole, the work file is not
      // needed.
      if (::unlinkat(folderFd, name.constData(), 0) == 0) {
        changed = true;
        done << QStringLiteral("deleted the work file of an unfinished levelling ") + shown(name);
      }
      continue;
    }
    // The tool had deleted the MP3 file: its finished work file is the track's music.
    int err = flushFile(folderFd, name.constData());
    if (err == 0) err = RenameNoReplace(folder8 + '/' + name, folder8 + '/' + mp3);
    if (err == 0) {
      changed = true;
      upperNames.insert(mp3.toUpper());
      done << QStringLiteral("gave the levelled music of an unfinished levelling its name back: ") +
                  shown(name) + QStringLiteral(" is ") + shown(mp3) + QStringLiteral(" again");
    } else {
      done << QStringLiteral("cannot give ") + shown(name) + QStringLiteral(" its name ") +
                  shown(mp3) + QStringLiteral(" back: ") + reason(err);
    }
  }
  // The new names on the disk before the load lists them.
  if (changed) saveSync(folderFd);
  ::close(folderFd);
  return done;
}

}  // namespace tarvo
