/*
 * Pairs one block of memory with one file descriptor. setFileName makes sure the memory exists and
 * opens the file, the caller fills the memory through BufferPointer, and WriteBufferToFile appends
 * its leading bytes. Naming another file or destroying the object closes the current one. A
 * success does not clear an earlier error, so the error number alone does not tell whether the
 * latest call worked.
 */
#include "intake/cMp3Writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/fso/SaveFaults.h"

namespace tarvo {

namespace {
// The largest output buffer the writer allocates (one chunk needs a few kilobytes).
constexpr int32_t kMaxBufferSize = 1 << 28;
}  // namespace

cMp3Writer::~cMp3Writer() {
  CloseMp3File();
  FreeBuffer();
}

bool cMp3Writer::CloseMp3File() {
  if (fd_ < 0) return true;
  const int closed = saveClose(fd_);
  // The descriptor is forgotten even when closing fails, so a second call cannot close a number
  // the system has since given to another file.
  fd_ = -1;
  if (closed == 0) return true;
  SetMp3Error(kErrSave, errno);
  return false;
}

bool cMp3Writer::FlushMp3File() {
  if (fd_ < 0) {
    SetMp3Error(kErrNotOpen);
    return false;
  }
  if (saveSync(fd_) == 0) return true;
  SetMp3Error(kErrSave, errno);
  return false;
}

void cMp3Writer::setFileName(const QString& name) {
  CloseMp3File();
  fileName_ = name;
  // Without a buffer the file is not opened, so an existing file of that name keeps its content.
  if (!hasBuffer_ && !AllocateBuffer(bufferSize_)) return;
  OpenFile();
}

void cMp3Writer::setBufferSize(int32_t bytes) {
  FreeBuffer();
  // After a failure the size is 0, so a positive count is then refused with kErrTooMuch.
  bufferSize_ = AllocateBuffer(bytes) ? bytes : 0;
}

uint8_t* cMp3Writer::BufferPointer() { return hasBuffer_ ? buffer_.data() : nullptr; }

int32_t cMp3Writer::WriteBufferToFile(int32_t count) {
  if (count > bufferSize_) {
    SetMp3Error(kErrTooMuch);
    return 0;
  }
  if (fd_ < 0 || !hasBuffer_) {
    SetMp3Error(kErrNotOpen);
    return 0;
  }
  if (count <= 0) return 0;
  int32_t written = 0;
  // A write may take only a part: of 4096 bytes the first may take 1000, and the next starts at
  // offset 1000 for the remaining 3096. An interrupted write is repeated; another failure ends the
  // loop with the shorter count.
  while (written < count) {
    const ssize_t n =
        saveWrite(fd_, buffer_.data() + written, static_cast<size_t>(count - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<int32_t>(n);
  }
  if (written < count) SetMp3Error(kErrWrite);
  return written;
}

bool cMp3Writer::OpenFile() {
  // An existing file is replaced and emptied; the file is ours alone while it is written.
  fd_ = fileName_.isEmpty() ? -1
                            : ::open(QFile::encodeName(fileName_).constData(),
                                     O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    SetMp3Error(kErrOpen);
    return false;
  }
  return true;
}

bool cMp3Writer::AllocateBuffer(int32_t size) {
  FreeBuffer();
  if (size < 0 || size > kMaxBufferSize) {
    SetMp3Error(kErrAllocate);
    return false;
  }
  try {
    buffer_.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    SetMp3Error(kErrAllocate);
    return false;
  }
  // Kept apart from the vector's size because a size of 0 is accepted too.
  hasBuffer_ = true;
  return true;
}

void cMp3Writer::FreeBuffer() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(buffer_);
  hasBuffer_ = false;
}

void cMp3Writer::SetMp3Error(int32_t number, int systemError) {
  error_ = number;
  switch (number) {
    case kErrAllocate:
      errorMsg_ = QStringLiteral("Unable to allocate output buffer for writing");
      break;
    case kErrOpen:
      errorMsg_ = QStringLiteral("Unable to open file for writing");
      break;
    case kErrTooMuch:
      errorMsg_ = QStringLiteral("Cannot write more data than is available in the buffer");
      break;
    case kErrNotOpen:
      errorMsg_ = QStringLiteral("File not open for writing");
      break;
    case kErrWrite:
      errorMsg_ = QStringLiteral("Failed to write buffer to file");
      break;
    case kErrSave:
      errorMsg_ = QStringLiteral("Failed to save the file to the disk");
      break;
    default:
      errorMsg_.clear();
      break;
  }
  // Why the disk could not keep the file is said in the system's words too.
  if (systemError != 0 && number == kErrSave)
    errorMsg_ += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(systemError)) +
                 QLatin1Char(')');
}

}  // namespace tarvo
