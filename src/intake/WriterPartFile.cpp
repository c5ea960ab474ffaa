#include "intake/WriterPartFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <exception>

#include "app/globals.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/ErrorText.h"

namespace tarvo {

bool WriterPartFile::open(const QString& path, QString& error) {
  discard();
  path_ = path;
  const QFileInfo target(path);
  auto file = std::make_unique<QFile>(target.absolutePath() + QStringLiteral("/.") +
                                      target.fileName() + QStringLiteral(".part"));
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    error = QStringLiteral("Cannot create %1: %2").arg(file->fileName(), file->errorString());
    return false;
  }
  file_ = std::move(file);
  return true;
}

void WriterPartFile::discard() {
  if (!file_) return;
  file_->close();
  file_->remove();
  file_.reset();
}

bool WriterPartFile::putInPlace(QString& error) {
  if (!file_) return false;
  // Every byte on the disk before the track takes its name: a full disk at the flush, or a power
  // cut after the move, must not leave a track cut short under its name.
  // A writer may have closed the file to finish it by its path (an MP3's header and tags): it is
  // then opened again to be flushed.
  QString reason;
  if (file_->isOpen()) {
    if (!file_->flush())
      reason = file_->errorString();
    else if (saveSync(file_->handle()) != 0)
      reason = QString::fromLocal8Bit(std::strerror(errno));
  } else {
    const int fd = ::open(QFile::encodeName(file_->fileName()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || saveSync(fd) != 0) reason = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) ::close(fd);
  }
  file_->close();
  if (reason.isEmpty() && file_->error() != QFileDevice::NoError) reason = file_->errorString();
  if (!reason.isEmpty()) {
    error = QStringLiteral("Cannot write %1: %2").arg(file_->fileName(), reason);
    discard();
    return false;
  }
  try {
    gFso.MoveFile(file_->fileName(), path_);  // never replaces a file of that name (any case)
  } catch (const std::exception& e) {
    error = describeError(e);
    discard();
    return false;
  }
  file_.reset();
  return true;
}

}  // namespace tarvo
