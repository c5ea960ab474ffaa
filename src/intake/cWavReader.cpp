#include "intake/cWavReader.h"

#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "intake/IntakeHelpers.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/lame/LameEnc.h"

namespace tarvo {

namespace {

// The largest read buffer the reader allocates.
constexpr int64_t kMaxBufferBytes = 1ll << 28;
// Frames read or converted through the float path at a time, so that its work buffers stay small
// whatever the block size and the file's channel count.
constexpr int kPieceFrames = 4096;

// MPEG audio in a WAV file (format 0x50 or 0x55, as some Windows tools wrote MP3s).
bool isMpegSound(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return true;
    default:
      return false;
  }
}

// Sample formats that libsndfile reads as 16-bit samples at their true level.
bool readsAsShorts(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The open file, and what the float path and the rate conversion work with.
struct cWavReader::Source {
  SNDFILE* file = nullptr;
  // MPEG audio in the WAV file, read by the program's MPEG decoder as the player plays it (it
  // passes over damaged frames and reads on to the end, where libsndfile's decoder stops at the
  // first); `file` is then closed. It hands out stereo frames.
  std::unique_ptr<AudioDecoder> mpeg;
  SF_INFO info{};       // of the file as read: channels, rate and length in frames
  int channels = 0;     // handed out: 1 or 2
  bool direct = false;  // read as 16-bit samples straight into the read buffer
  SRC_STATE* converter = nullptr;
  double ratio = 1.0;             // rate handed out / the file's rate
  std::vector<float> fileFrames;  // one piece of the file as floats, in all its channels
  std::vector<float> frames;      // the same piece in the channels handed out
  std::vector<float> converted;   // one piece at the new rate

  ~Source() {
    if (converter) src_delete(converter);
    if (file) sf_close(file);
  }

  // The channels of the frames the file is read in.
  int readChannels() const { return mpeg ? 2 : info.channels; }

  // Reads up to `n` frames of readChannels() floats; the count read.
  long readFloats(float* out, long n) {
    if (mpeg) return std::max(0, mpeg->readStereo(out, int(n)));
    return long(std::max<sf_count_t>(0, sf_readf_float(file, out, n)));
  }

  bool seekFile(int64_t frame) {
    return mpeg ? mpeg->seek(frame) : sf_seek(file, frame, SEEK_SET) >= 0;
  }

  // Reads up to `want` frames (at most one piece) as floats into `frames`; the count read.
  long readPiece(long want) {
    const long n = std::min<long>(want, kPieceFrames);
    const int fileChannels = readChannels();
    if (fileChannels == channels) {
      frames.resize(size_t(n) * size_t(channels));
      return readFloats(frames.data(), n);
    }
    fileFrames.resize(size_t(n) * size_t(fileChannels));
    const long got = readFloats(fileFrames.data(), n);
    frames.resize(size_t(got) * size_t(channels));
    for (long i = 0; i < got; ++i)
      for (int c = 0; c < channels; ++c)
        frames[size_t(i) * size_t(channels) + size_t(c)] =
            fileFrames[size_t(i) * size_t(fileChannels) + size_t(c)];
    return got;
  }

  // libsamplerate's supply of input: the next piece of the file; 0 at its end.
  static long feed(void* data, float** out) {
    auto* self = static_cast<Source*>(data);
    const long got = self->readPiece(kPieceFrames);
    *out = self->frames.data();
    return got;
  }

  // Fills `out` with up to `want` frames of 16-bit samples; the count delivered (fewer only at the
  // end of the file's audio).
  int64_t fill(int16_t* out, int64_t want) {
    int64_t got = 0;
    while (got < want) {
      long n = 0;
      if (direct) {
        n = long(std::max<sf_count_t>(0, sf_readf_short(file, out + got * channels, want - got)));
      } else if (converter) {
        const long piece = long(std::min<int64_t>(want - got, kPieceFrames));
        converted.resize(size_t(piece) * size_t(channels));
        n = src_callback_read(converter, ratio, piece, converted.data());
        if (n > 0)
          src_float_to_short_array(converted.data(), out + got * channels, int(n * channels));
      } else {
        n = readPiece(long(std::min<int64_t>(want - got, kPieceFrames)));
        if (n > 0) src_float_to_short_array(frames.data(), out + got * channels, int(n * channels));
      }
      if (n <= 0) break;
      got += n;
    }
    return got;
  }
};

cWavReader::cWavReader() = default;

cWavReader::~cWavReader() { CloseWaveFile(); }

void cWavReader::setFileName(const QString& name) {
  if (OpenFile(name)) fileName_ = name;
}

void cWavReader::CloseWaveFile() {
  source_.reset();
  FreeReadBuffer();
  channels_ = 0;
  rate_ = 0;
  fileRate_ = 0;
  fileChannels_ = 0;
  length_ = 0;
  position_ = 0;
  ended_ = false;
  lastRead_ = 0;
}

bool cWavReader::failOpen(int32_t number, const QString& message) {
  CloseWaveFile();
  SetWaveError(number, message);
  return false;
}

bool cWavReader::OpenFile(const QString& name) {
  CloseWaveFile();
  if (name.isEmpty()) return false;

  // Non-blocking, so that a name that turns out to be a pipe never hangs the open.
  const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    return failOpen(kErrOpen);
  }

  auto source = std::make_unique<Source>();
  {
    // The descriptor is libsndfile's from here: it closes it with the file, or at once when the
    // open fails.
    const std::lock_guard lock(sndfileOpenLock());
    source->file = sf_open_fd(fd, SFM_READ, &source->info, SF_TRUE);
  }
  SF_INFO& info = source->info;
  if (!source->file || info.channels < 1 || info.samplerate < 1) return failOpen(kErrNotWave);
  if (isMpegSound(info.format)) {
    sf_close(source->file);
    source->file = nullptr;
    try {
      source->mpeg = AudioDecoder::open(name);
    } catch (const std::exception& e) {
      return failOpen(kErrFormat, errorDescription(e));
    }
    info.channels = source->mpeg->channels();
    info.samplerate = source->mpeg->sampleRate();
    info.frames = source->mpeg->lengthFrames();
  }

  fileChannels_ = info.channels;
  fileRate_ = info.samplerate;
  channels_ = std::min(info.channels, 2);
  source->channels = channels_;
  rate_ = std::clamp<int>(fileRate_, int(kBeMinInputRate), int(kBeMaxInputRate));
  const int64_t fileFrames = std::max<sf_count_t>(info.frames, 0);
  if (rate_ != fileRate_) {
    source->ratio = double(rate_) / double(fileRate_);
    if (!src_is_valid_ratio(source->ratio))
      return failOpen(kErrFormat,
                      QStringLiteral("Sample rate of %1 Hz not supported.").arg(fileRate_));
    int err = 0;
    source->converter =
        src_callback_new(&Source::feed, SRC_SINC_MEDIUM_QUALITY, channels_, &err, source.get());
    if (!source->converter) return failOpen(kErrMemory);
    // Frames of the new rate; far below the range of 64 bits, whatever the file claims.
    length_ = std::llround(std::min(double(fileFrames) * source->ratio, 0x1p60));
  } else {
    source->direct = !source->mpeg && info.channels <= 2 && readsAsShorts(info.format);
    length_ = fileFrames;
  }
  source_ = std::move(source);
  position_ = 0;

  if (!AllocReadBuffer()) return failOpen(kErrMemory);
  return true;
}

bool cWavReader::Read() {
  if (!source_) {
    SetWaveError(kErrNoFile);
    return false;
  }
  const int64_t remaining = length_ - position_;
  const int64_t want = std::min<int64_t>(bufferFrames_, remaining);
  if (want <= 0 || ended_) {
    lastRead_ = 0;
    return false;
  }
  const int64_t got = source_->fill(buffer_.data(), want);
  position_ += got;
  lastRead_ = int32_t(got);
  // A short block (a damaged file holding less than it claims) has met the file's real end: the
  // reading ends there as at the end of the audio, and nothing is read after it until a seek.
  ended_ = got < want;
  return !ended_ && position_ < length_;
}

int64_t cWavReader::BufferStartPosition() const { return source_ ? position_ * channels_ * 2 : 0; }

bool cWavReader::moveTo(int64_t frame) {
  Source& s = *source_;
  if (!s.converter) return s.seekFile(frame);
  const int64_t fileFrame = std::clamp<int64_t>(std::llround(double(frame) / s.ratio), 0,
                                                std::max<sf_count_t>(s.info.frames, 0));
  if (!s.seekFile(fileFrame)) return false;
  src_reset(s.converter);
  return true;
}

void cWavReader::SeekAbsolute(int64_t frame) {
  if (!source_ || frame < 0 || frame > length_ || !moveTo(frame)) {
    SetWaveError(kErrPosition);
    return;
  }
  position_ = frame;
  ended_ = false;
}

void cWavReader::SeekRelative(int64_t frames) {
  // 128 bits, so that no frame count can overflow.
  const __int128 target = static_cast<__int128>(position_) + frames;
  if (!source_ || target < 0 || target > length_ || !moveTo(int64_t(target))) {
    SetWaveError(kErrPosition);
    return;
  }
  position_ = int64_t(target);
  ended_ = false;
}

void cWavReader::setReadBufferSize(int32_t frames) {
  if (source_) {
    SetWaveError(kErrBufferSize);
    return;
  }
  bufferFrames_ = frames;
}

const int16_t* cWavReader::ReadBufferPtr() const {
  return source_ && hasBuffer_ ? buffer_.data() : nullptr;
}

void cWavReader::ZeroUnusedBufferBytes() {
  if (!hasBuffer_ || lastRead_ >= bufferFrames_) return;
  std::fill(buffer_.begin() + ptrdiff_t(lastRead_) * channels_, buffer_.end(), int16_t{0});
}

QString cWavReader::WhyRefused(const QString& path) {
  cWavReader reader;
  if (reader.OpenFile(path)) return QString();
  return reader.cWaveError() > 0 ? reader.cWaveErrorMsg() : QStringLiteral("Unable to open file.");
}

bool cWavReader::AllocReadBuffer() {
  FreeReadBuffer();
  const int64_t samples = int64_t(bufferFrames_) * channels_;
  if (samples <= 0 || samples * 2 > kMaxBufferBytes) return false;
  try {
    buffer_.assign(size_t(samples), 0);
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

void cWavReader::SetWaveError(int32_t number, const QString& message) {
  error_ = number;
  switch (number) {
    case kErrFormat:
      errorMsg_ = message;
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
