#include "console/TrackFileReach.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

#include "app/FsystemControl.h"
#include "app/globals.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/ErrorText.h"

namespace tarvo {

namespace {

QString quoted(const QString& path) {
  return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// The errors of a disk that does not answer any more (pulled out, powered down, a share or its
// network gone): what it holds may come back with it.
bool diskGone(int error) {
  switch (error) {
    case EIO:
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ETIMEDOUT:
    case ENOMEDIUM:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNRESET:
    case ECONNABORTED:
    case EREMOTEIO:
      return true;
    default:
      return false;
  }
}

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What stands in a regular file's place, for a message.
QString kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("a folder stands in its place");
  if (S_ISFIFO(mode)) return QStringLiteral("a pipe stands in its place");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device stands in its place");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket stands in its place");
  return QStringLiteral("it is no regular file");
}

std::mutex gHoldMutex;
std::function<void()> gHold;

TrackFileReach outOfReachFolder(const QString& folder) {
  return {FileReach::OutOfReach,
          QStringLiteral("its folder ") + quoted(folder) + QStringLiteral(" cannot be reached")};
}

TrackFileReach lookUp(const QString& path) {
  const QString folder = gFso.GetParentFolderName(path);
  if (!folder.isEmpty()) {
    const QByteArray place = QFile::encodeName(ResolvePath(folder));
    struct stat st {};
    if (::stat(place.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(place.constData(), R_OK | X_OK) != 0)
      return outOfReachFolder(folder);
  }
  // A delete of the file handed to the writer: it is gone once that has run.
  if (QueuedIsFile(path) == std::optional<bool>(false))
    return {FileReach::Missing,
            QStringLiteral("its file ") + quoted(path) + QStringLiteral(" is not there")};
  const QByteArray name = QFile::encodeName(ResolvePath(path));
  const auto failed = [&path](int error) -> TrackFileReach {
    if (diskGone(error))
      return {FileReach::OutOfReach, QStringLiteral("its file ") + quoted(path) +
                                         QStringLiteral(" cannot be reached (") + reason(error) +
                                         QLatin1Char(')')};
    if (error == ENOENT || error == ENOTDIR)
      return {FileReach::Missing,
              QStringLiteral("its file ") + quoted(path) + QStringLiteral(" is not there")};
    return {FileReach::Unreadable, QStringLiteral("its file ") + quoted(path) +
                                       QStringLiteral(" cannot be read (") + reason(error) +
                                       QLatin1Char(')')};
  };
  const auto noMusicFile = [&path](mode_t mode) -> TrackFileReach {
    return {FileReach::Unreadable, QStringLiteral("its file ") + quoted(path) +
                                       QStringLiteral(" is no music file (") + kindOf(mode) +
                                       QLatin1Char(')')};
  };
  // The entry first: a FIFO or a device is never opened, so no open waits for a writer.
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return noMusicFile(st.st_mode);
  // Opened without waiting, in case something else took the file's place since.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed(errno);
  TrackFileReach result;
  char first[4096];
  if (::fstat(fd, &st) != 0)
    result = failed(errno);
  else if (!S_ISREG(st.st_mode))
    result = noMusicFile(st.st_mode);
  else if (::pread(fd, first, sizeof first, 0) < 0)
    result = failed(errno);  // a disk gone may still answer for its entries from memory
  ::close(fd);
  return result;
}

}  // namespace

void RunTrackLookUpHold() {
  std::function<void()> hold;
  {
    const std::lock_guard lock(gHoldMutex);
    hold = gHold;
  }
  if (hold) hold();
}

TrackFileReach trackFileReach(const QString& path) {
  if (path.isEmpty()) return {};
  RunTrackLookUpHold();
  try {
    return lookUp(path);
  } catch (const std::exception& e) {
    // The look-up itself failed (the disk does not answer): nothing says the file is gone.
    return {FileReach::OutOfReach, QStringLiteral("its file ") + quoted(path) +
                                       QStringLiteral(" cannot be reached (") + describeError(e) +
                                       QLatin1Char(')')};
  }
}

QString deckInfoFile(long trackId, const QString& path) {
  if (trackId == 0 || path.isEmpty()) return {};
  return gPaths[4] + QStringLiteral("/") + QFileInfo(path).completeBaseName() +
         QStringLiteral(".tvf");
}

TrackInfoLines readTrackInfoLines(const QString& infoFile) {
  TrackInfoLines info;
  if (infoFile.isEmpty()) return info;
  RunTrackLookUpHold();
  try {
    // A save of the file still queued (the track editor's) is what the file holds.
    const FileSystemObject fso;
    info.present = fso.FileExists(infoFile) || QueuedBytes(infoFile);
    if (info.present) info.lines = ReadLines(infoFile);
  } catch (...) {
    info.present = true;
    info.failure = std::current_exception();
  }
  return info;
}

std::unique_ptr<AudioDecoder> openDeckFile(const QString& path) {
  RunTrackLookUpHold();
  return AudioDecoder::open(path, AudioDecoder::LengthCheck::Later);
}

PreparedTrackFile::PreparedTrackFile() = default;
PreparedTrackFile::PreparedTrackFile(PreparedTrackFile&&) noexcept = default;
PreparedTrackFile& PreparedTrackFile::operator=(PreparedTrackFile&&) noexcept = default;
PreparedTrackFile::~PreparedTrackFile() = default;

PreparedTrackFile prepareTrackFile(const QString& path, const QString& infoFile) {
  PreparedTrackFile prepared;
  if (path.isEmpty()) {
    prepared.reach.state = FileReach::Unreadable;
    prepared.failure = QStringLiteral("it names no file");
    return prepared;
  }
  prepared.reach = trackFileReach(path);
  if (prepared.reach.state != FileReach::Readable) {
    prepared.failure = prepared.reach.part;
    return prepared;
  }
  const QString resolved = ResolvePath(path);
  struct stat st {};
  const bool sized = ::stat(QFile::encodeName(resolved).constData(), &st) == 0;
  if (!sized || !IsDeckMusicFile(path, st.st_size)) {
    prepared.reach.state = FileReach::Unreadable;
    prepared.failure = QStringLiteral("it is not a music file the decks play");
    return prepared;
  }
  try {
    prepared.decoder = openDeckFile(resolved);
  } catch (const std::exception& e) {
    // The disk may have gone while the file was read: that is no fault of the file.
    const TrackFileReach again = trackFileReach(path);
    prepared.openFailed = again.state == FileReach::Readable;
    prepared.reach = prepared.openFailed ? TrackFileReach{FileReach::Unreadable, QString()} : again;
    prepared.failure = prepared.openFailed ? describeError(e) : again.part;
    return prepared;
  }
  prepared.info = readTrackInfoLines(infoFile);
  return prepared;
}

void prepareTrackFileAside(const QString& path, const QString& infoFile, QObject* receiver,
                           std::function<void(std::shared_ptr<PreparedTrackFile>)> done) {
  runAside<PreparedTrackFile>(
      receiver, [path, infoFile] { return prepareTrackFile(path, infoFile); }, std::move(done));
}

void SetTrackLookUpHold(std::function<void()> hold) {
  const std::lock_guard lock(gHoldMutex);
  gHold = std::move(hold);
}

}  // namespace tarvo
