#include "intake/cWavReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace tarvo {

namespace {

// Files above this size are refused: the RIFF sizes are 32-bit.
constexpr int64_t kMaxFileSize = 0xFFFFFFFFll;
// The largest read buffer the reader allocates.
constexpr int64_t kMaxBufferBytes = 1ll << 28;
// The format chunk is read into a buffer of this many bytes; the rest of a longer chunk is
// skipped.
constexpr int64_t kFormatBufferBytes = 50;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads up to `count` bytes at `offset`; gives the count read (short only at the end of the file
// or on an error).
int64_t readAt(int fd, int64_t offset, void* into, int64_t count) {
  auto* out = static_cast<uint8_t*>(into);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out + done, static_cast<size_t>(count - done),
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

struct Chunk {
  int64_t start = 0;  // offset of the contents
  int64_t size = 0;   // as declared
};

// Looks for the chunk `id` among the chunks from `pos` up to `end`, skipping the others (and the
// pad byte after a chunk of odd size).
bool findChunk(int fd, const char* id, int64_t pos, int64_t end, Chunk& found) {
  uint8_t header[8];
  while (pos + 8 <= end) {
    if (readAt(fd, pos, header, 8) != 8) return false;
    const int64_t size = le32(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      found = {pos + 8, size};
      return true;
    }
    pos += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace

cWavReader::~cWavReader() { CloseWaveFile(); }

void cWavReader::setFileName(const QString& name) {
  if (OpenFile(name)) fileName_ = name;
}

void cWavReader::CloseWaveFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  FreeReadBuffer();
  format_ = WaveFormat{};
  dataStart_ = 0;
  dataLength_ = 0;
  position_ = 0;
  lastRead_ = 0;
}

bool cWavReader::failOpen(int32_t number) {
  CloseWaveFile();
  SetWaveError(number);
  return false;
}

bool cWavReader::OpenFile(const QString& name) {
  CloseWaveFile();
  if (name.isEmpty()) return false;

  // Non-blocking, so that a name that turns out to be a pipe never hangs the open.
  fd_ = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return failOpen(kErrOpen);
  const int64_t fileSize = st.st_size;

  // The RIFF chunk of form type "WAVE". A RIFF size that is too small to hold the form type or
  // runs past the end of the file (streamed files write 0 or 0xFFFFFFFF) means the whole file.
  uint8_t riff[12];
  if (readAt(fd_, 0, riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return failOpen(kErrNotWave);
  const int64_t riffSize = le32(riff + 4);
  const int64_t riffEnd = (riffSize < 4 || 8 + riffSize > fileSize) ? fileSize : 8 + riffSize;

  Chunk fmt;
  if (!findChunk(fd_, "fmt ", 12, riffEnd, fmt)) return failOpen(kErrNoFormatChunk);
  if (fileSize > kMaxFileSize || fmt.size < 16) return failOpen(kErrReadFormat);
  uint8_t f[kFormatBufferBytes] = {};
  const int64_t want = std::min({fmt.size, kFormatBufferBytes, fileSize - fmt.start});
  if (want < 16 || readAt(fd_, fmt.start, f, want) != want) return failOpen(kErrReadFormat);
  format_.formatTag = le16(f);
  format_.channels = le16(f + 2);
  format_.samplesPerSec = le32(f + 4);
  format_.avgBytesPerSec = le32(f + 8);
  format_.blockAlign = le16(f + 12);
  format_.bitsPerSample = le16(f + 14);
  format_.extraSize = le16(f + 16);

  if (format_.bitsPerSample != 16 || format_.channels != 2) return failOpen(kErrFormat);

  // The "data" chunk after the format chunk.
  Chunk data;
  if (!findChunk(fd_, "data", fmt.start + fmt.size + (fmt.size & 1), riffEnd, data))
    return failOpen(kErrNoFile);
  dataStart_ = data.start;
  dataLength_ = std::max<int64_t>(0, std::min(data.size, fileSize - data.start));
  dataLength_ -= dataLength_ % 4;
  position_ = dataStart_;

  if (!AllocReadBuffer()) return failOpen(kErrMemory);
  return true;
}

bool cWavReader::Read() {
  if (fd_ < 0) {
    SetWaveError(kErrNoFile);
    return false;
  }
  const int64_t remaining = dataStart_ + dataLength_ - position_;
  const int64_t want = std::min(bufferBytes_, remaining);
  if (want <= 0) {
    lastRead_ = 0;
    return false;
  }
  const int64_t got = readAt(fd_, position_, buffer_.data(), want);
  position_ += got;
  lastRead_ = static_cast<int32_t>(got - got % 4);
  // A short read (the file shrank under us) ends the reading as the end of the audio does.
  return got == bufferBytes_ && bufferBytes_ < remaining;
}

int64_t cWavReader::BufferStartPosition() const { return fd_ >= 0 ? position_ - dataStart_ : 0; }

void cWavReader::SeekAbsolute(int64_t frame) {
  if (frame < 0 || frame > dataLength_ / 4) {
    SetWaveError(kErrPosition);
    return;
  }
  position_ = dataStart_ + frame * 4;
}

void cWavReader::SeekRelative(int64_t frames) {
  // 128 bits, so that no frame count can overflow.
  const __int128 target = static_cast<__int128>(position_ - dataStart_) + __int128{frames} * 4;
  if (target < 0 || target > dataLength_) {
    SetWaveError(kErrPosition);
    return;
  }
  position_ += frames * 4;
}

void cWavReader::setReadBufferSize(int32_t frames) {
  if (fd_ >= 0) {
    SetWaveError(kErrBufferSize);
    return;
  }
  bufferBytes_ = static_cast<int64_t>(frames) * 4;
}

const int16_t* cWavReader::ReadBufferPtr() const {
  return fd_ >= 0 && hasBuffer_ ? buffer_.data() : nullptr;
}

void cWavReader::ZeroUnusedBufferBytes() {
  if (!hasBuffer_ || lastRead_ >= bufferBytes_) return;
  auto* bytes = reinterpret_cast<uint8_t*>(buffer_.data());
  std::fill(bytes + lastRead_, bytes + bufferBytes_, uint8_t{0});
}

bool cWavReader::AllocReadBuffer() {
  FreeReadBuffer();
  if (bufferBytes_ <= 0 || bufferBytes_ > kMaxBufferBytes) return false;
  try {
    buffer_.assign(static_cast<size_t>(bufferBytes_ / 2), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  hasBuffer_ = true;
  return true;
}

void cWavReader::FreeReadBuffer() {
  std::vector<int16_t>().swap(buffer_);
  hasBuffer_ = false;
}

void cWavReader::SetWaveError(int32_t number) {
  error_ = number;
  switch (number) {
    case kErrFormat:
      errorMsg_ = QStringLiteral("Only stereo 16 bit wave files supported.");
      break;
    case kErrOpen:
      errorMsg_ = QStringLiteral("Unable to open file.");
      break;
    case kErrNotWave:
      errorMsg_ = QStringLiteral("Not a Wave file.");
      break;
    case kErrNoFormatChunk:
      errorMsg_ = QStringLiteral("Unable to retrieve format chunk");
      break;
    case kErrReadFormat:
      errorMsg_ = QStringLiteral("Error reading format");
      break;
    case kErrNoFile:
      errorMsg_ = QStringLiteral("No Wave File Open");
      break;
    case kErrMemory:
      errorMsg_ = QStringLiteral("Insufficient memory");
      break;
    case kErrPosition:
      errorMsg_ = QStringLiteral("Position out of range");
      break;
    case kErrBufferSize:
      errorMsg_ = QStringLiteral("Cannot change buffer size whilst a file is open.");
      break;
    default:
      errorMsg_.clear();
      break;
  }
}

}  // namespace tarvo
