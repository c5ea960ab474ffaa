#include "platform/fso/DurableBatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <system_error>

#include "platform/fso/FsoErrors.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

thread_local DurableBatch* tCurrent = nullptr;

// Opens `path` (a file or a folder) for reading, as a handle on its file system; -1 when it cannot.
int openOnSystem(const QByteArray& path) {
  return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

}  // namespace

DurableBatch::DurableBatch() {
  if (tCurrent)
    outer_ = tCurrent;
  else
    tCurrent = this;
}

DurableBatch::DurableBatch(DurableBatch& shared)
    : outer_(shared.outer_ ? shared.outer_ : &shared), shared_(true), previous_(tCurrent) {
  tCurrent = outer_;
}

DurableBatch::~DurableBatch() {
  if (shared_) {
    tCurrent = previous_;
    return;
  }
  if (outer_) return;
  tCurrent = nullptr;
  flush(false);
}

DurableBatch* DurableBatch::current() { return tCurrent; }

DurableBatch::SetAside::SetAside() : batch_(tCurrent) { tCurrent = nullptr; }

DurableBatch::SetAside::~SetAside() { tCurrent = batch_; }

void DurableBatch::add(const QString& path) {
  if (outer_) {
    outer_->add(path);
    return;
  }
  // The path itself when it exists (a link counts as what it points at, which may be on another
  // file system), else its folder.
  const QByteArray target = QFile::encodeName(path);
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const std::lock_guard lock(mutex_);
  struct stat st {};
  const bool plain =
      ::stat(target.constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
  if (!plain && ::stat(folder.constData(), &st) != 0) {
    // Nothing of the path can be found: the whole system is flushed at the end instead.
    targets_.push_back({0, -1, path});
    return;
  }
  if (knows(st.st_dev)) return;
  int fd = plain ? openOnSystem(target) : -1;
  if (fd < 0) fd = openOnSystem(folder);  // an unreadable file: its folder's system
  addOpened(fd, path);
}

void DurableBatch::addWritten(dev_t device, const QByteArray& folder) {
  if (outer_) {
    outer_->addWritten(device, folder);
    return;
  }
  const std::lock_guard lock(mutex_);
  if (knows(device)) return;
  addOpened(openOnSystem(folder), QFile::decodeName(folder));
}

bool DurableBatch::knows(dev_t device) const {
  for (const Target& t : targets_)
    if (t.fd >= 0 && t.device == device) return true;
  return false;
}

// Keeps `fd` (or, when it is -1, the whole system) to be flushed at the end.
void DurableBatch::addOpened(int fd, const QString& path) {
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) != 0) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    targets_.push_back({0, -1, path});
    return;
  }
  // The handle tells its own file system: the path may have changed since it was looked at.
  if (knows(st.st_dev)) {
    ::close(fd);
    return;
  }
  targets_.push_back({st.st_dev, fd, path});
}

std::vector<dev_t> DurableBatch::devices() const {
  if (outer_) return outer_->devices();
  const std::lock_guard lock(mutex_);
  std::vector<dev_t> out;
  for (const Target& t : targets_)
    if (t.fd >= 0) out.push_back(t.device);
  return out;
}

void DurableBatch::commit() {
  if (outer_) return;
  flush(true);
}

void DurableBatch::flush(bool raise) {
  const std::lock_guard lock(mutex_);
  int error = 0;
  QString failed;
  bool wholeSystem = false;
  for (const Target& t : targets_) {
    if (t.fd < 0) {
      wholeSystem = true;
      continue;
    }
    if (saveSyncFs(t.fd) != 0 && error == 0) {
      error = errno;
      failed = t.path;
    }
    ::close(t.fd);
  }
  targets_.clear();
  if (wholeSystem) ::sync();
  if (error != 0 && raise)
    raiseFsError(std::error_code(error, std::generic_category()), vbErrPathFileAccess,
                 QStringLiteral("DurableBatch:commit"), failed);
}

}  // namespace tarvo
