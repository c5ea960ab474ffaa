#include "platform/fso/DurableBatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <system_error>

#include "platform/fso/FsoErrors.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

thread_local DurableBatch* tCurrent = nullptr;

// A descriptor of the folder of `path` (the path itself when it is a folder) and its file system.
// -1 when neither the path nor its folder can be opened.
int openFolderOf(const QString& path, dev_t* device) {
  QString folder = path;
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    folder = QFileInfo(path).absolutePath();
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  *device = st.st_dev;
  return fd;
}

}  // namespace

DurableBatch::DurableBatch() {
  if (tCurrent)
    outer_ = tCurrent;
  else
    tCurrent = this;
}

DurableBatch::~DurableBatch() {
  if (outer_) return;
  tCurrent = nullptr;
  flush(false);
}

DurableBatch* DurableBatch::current() { return tCurrent; }

void DurableBatch::add(const QString& path) {
  if (outer_) {
    outer_->add(path);
    return;
  }
  dev_t device = 0;
  const int fd = openFolderOf(path, &device);
  if (fd < 0) {
    // Nothing of the path can be opened: the whole system is flushed at the end instead.
    targets_.push_back({0, -1, path});
    return;
  }
  for (const Target& t : targets_) {
    if (t.fd >= 0 && t.device == device) {
      ::close(fd);
      return;
    }
  }
  targets_.push_back({device, fd, path});
}

void DurableBatch::commit() {
  if (outer_) return;
  flush(true);
}

void DurableBatch::flush(bool raise) {
  int error = 0;
  QString failed;
  bool wholeSystem = false;
  for (const Target& t : targets_) {
    if (t.fd < 0) {
      wholeSystem = true;
      continue;
    }
    if (::syncfs(t.fd) != 0 && error == 0) {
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
