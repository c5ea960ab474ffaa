#include "platform/audio/AudioDecoder.h"

#include <fcntl.h>
#include <mpg123.h>
#include <sndfile.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

const QString kSource = QStringLiteral("AudioDecoder");

[[noreturn]] void fail(int number, const QString& text) { throw VbError(number, kSource, text); }

[[noreturn]] void failFormat(const QString& path, const QString& why) {
  fail(kAudioErrInvalidFormat,
       QStringLiteral("Cannot play the file \"%1\": %2").arg(QDir::toNativeSeparators(path), why));
}

// Copies `frames` frames of `channels` interleaved samples into stereo.
void toStereo(const float* in, int channels, float* out, int frames) {
  if (channels == 2) {
    std::memcpy(out, in, sizeof(float) * 2 * size_t(frames));
  } else if (channels == 1) {
    for (int i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
  } else {
    for (int i = 0; i < frames; ++i) {
      out[2 * i] = in[size_t(i) * channels];
      out[2 * i + 1] = in[size_t(i) * channels + 1];
    }
  }
}

// ---------------------------------------------------------------------------------------------
// MPEG audio through libmpg123.

// mpg123 reads a file frame by frame; through stdio with a large buffer that costs one system
// call per 64 KiB instead of two per frame (a whole-file scan reads every frame header).
mpg123_ssize_t readFile(void* handle, void* buffer, size_t bytes) {
  FILE* f = static_cast<FILE*>(handle);
  const size_t n = std::fread(buffer, 1, bytes, f);
  if (n == 0 && std::ferror(f)) return -1;
  return mpg123_ssize_t(n);
}

off_t seekFile(void* handle, off_t offset, int whence) {
  FILE* f = static_cast<FILE*>(handle);
  if (fseeko(f, offset, whence) != 0) return -1;
  return ftello(f);
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

struct Mpg123Closer {
  void operator()(mpg123_handle* mh) const {
    mpg123_close(mh);
    mpg123_delete(mh);
  }
};

class Mp3Decoder final : public AudioDecoder {
 public:
  explicit Mp3Decoder(const QString& path) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int err = MPG123_OK;
    handle_.reset(mpg123_new(nullptr, &err));
    if (!handle_) failFormat(path, QStringLiteral("the MPEG decoder could not start"));
    mpg123_handle* mh = handle_.get();
    mpg123_param(mh, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
      mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    file_.reset(std::fopen(QFile::encodeName(path).constData(), "rbe"));
    if (!file_) failFormat(path, QStringLiteral("the file cannot be opened"));
    std::setvbuf(file_.get(), nullptr, _IOFBF, 64 * 1024);
    if (mpg123_replace_reader_handle(mh, &readFile, &seekFile, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, file_.get()) != MPG123_OK)
      failFormat(path, QStringLiteral("the file cannot be opened"));
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1)
      failFormat(path, QStringLiteral("it holds no MPEG audio"));
    // Scan the whole file: the exact sample count (gapless, from the Info header when present,
    // otherwise counted frame by frame) and an accurate seek index.
    if (mpg123_scan(mh) != MPG123_OK) failFormat(path, QStringLiteral("the stream is damaged"));
    const off_t length = mpg123_length(mh);
    if (length <= 0) failFormat(path, QStringLiteral("it holds no MPEG audio"));
    sampleRate_ = int(rate);
    channels_ = channels;
    lengthFrames_ = int64_t(length);
    if (mpg123_seek(mh, 0, SEEK_SET) < 0) failFormat(path, QStringLiteral("the stream is damaged"));
  }

  int readStereo(float* out, int frames) override {
    mpg123_handle* mh = handle_.get();
    if (atEnd_) return 0;
    const size_t want = size_t(frames) * size_t(channels_);
    if (scratch_.size() < want) scratch_.resize(want);
    int got = 0;
    while (got < frames) {
      size_t done = 0;
      const size_t bytes = size_t(frames - got) * size_t(channels_) * sizeof(float);
      const int rc =
          mpg123_read(mh, reinterpret_cast<unsigned char*>(scratch_.data()), bytes, &done);
      const int n = int(done / (sizeof(float) * size_t(channels_)));
      if (n > 0) {
        toStereo(scratch_.data(), channels_, out + 2 * got, n);
        got += n;
      }
      if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)) {
        atEnd_ = true;
        break;
      }
      if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        // A change of channel count inside a stream is followed; a change of rate is not
        // (the stream keeps the rate it started with).
        if (mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK && channels >= 1 &&
            channels != channels_) {
          channels_ = channels;
          break;
        }
      }
      if (n == 0 && rc == MPG123_OK && done == 0) {
        // No progress without an error: treat as the end rather than spin.
        if (++stalls_ > 64) {
          atEnd_ = true;
          break;
        }
      } else {
        stalls_ = 0;
      }
    }
    return got;
  }

  bool seek(int64_t frame) override {
    frame = std::clamp<int64_t>(frame, 0, lengthFrames_);
    atEnd_ = false;
    if (frame >= lengthFrames_) {
      atEnd_ = true;
      return true;
    }
    return mpg123_seek(handle_.get(), off_t(frame), SEEK_SET) >= 0;
  }

 private:
  // Owned through unique_ptrs so that a constructor that raises still frees them; the file is
  // declared first so that it closes after the decoder.
  std::unique_ptr<FILE, FileCloser> file_;
  std::unique_ptr<mpg123_handle, Mpg123Closer> handle_;
  bool atEnd_ = false;
  int stalls_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Everything libsndfile reads (WAV first of all).

// libsndfile reading a descriptor of ours (opened close-on-exec; libsndfile's own open is not).
struct SndfileHandle {
  int fd = -1;
  SNDFILE* file = nullptr;
  SF_INFO info{};

  explicit SndfileHandle(const QString& path) {
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  }
  ~SndfileHandle() { reset(); }
  SndfileHandle(SndfileHandle&& o) noexcept
      : fd(std::exchange(o.fd, -1)), file(std::exchange(o.file, nullptr)), info(o.info) {}
  SndfileHandle(const SndfileHandle&) = delete;
  SndfileHandle& operator=(const SndfileHandle&) = delete;
  void reset() {
    if (file) sf_close(file);
    file = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

class SndfileDecoder final : public AudioDecoder {
 public:
  SndfileDecoder(const QString& path, SndfileHandle handle) : handle_(std::move(handle)) {
    file_ = handle_.file;
    const SF_INFO& info = handle_.info;
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    lengthFrames_ = int64_t(info.frames);
    if (sampleRate_ <= 0 || channels_ < 1) {
      handle_.reset();
      failFormat(path, QStringLiteral("the format is not valid"));
    }
    if (lengthFrames_ <= 0) {
      handle_.reset();
      failFormat(path, QStringLiteral("it holds no sound"));
    }
  }

  int readStereo(float* out, int frames) override {
    const size_t want = size_t(frames) * size_t(channels_);
    if (scratch_.size() < want) scratch_.resize(want);
    int got = 0;
    while (got < frames) {
      const sf_count_t n = sf_readf_float(file_, scratch_.data(), frames - got);
      if (n <= 0) break;
      toStereo(scratch_.data(), channels_, out + 2 * got, int(n));
      got += int(n);
    }
    return got;
  }

  bool seek(int64_t frame) override {
    frame = std::clamp<int64_t>(frame, 0, lengthFrames_);
    return sf_seek(file_, sf_count_t(frame), SEEK_SET) >= 0;
  }

 private:
  SndfileHandle handle_;
  SNDFILE* file_ = nullptr;
};

bool hasMpegExtension(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  return ext == QLatin1String("mp3") || ext == QLatin1String("mp2") ||
         ext == QLatin1String("mpga") || ext == QLatin1String("mp1");
}

// An ID3v2 tag or an MPEG audio frame sync at the very start of the file.
bool looksLikeMpeg(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(4);
  if (head.size() < 4) return false;
  if (head.startsWith("ID3")) return true;
  const auto b0 = uchar(head[0]), b1 = uchar(head[1]);
  return b0 == 0xFF && (b1 & 0xE0) == 0xE0 && ((b1 >> 1) & 3) != 0;
}

// The decoder for a file, chosen by name and content; its length is the file's own claim.
std::unique_ptr<AudioDecoder> openDecoder(const QString& path) {
  if (hasMpegExtension(path)) return std::make_unique<Mp3Decoder>(path);

  SndfileHandle handle(path);
  if (handle.file) {
    if ((handle.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
      // MPEG audio under another name: mpg123 gives the exact gapless length.
      handle.reset();
      return std::make_unique<Mp3Decoder>(path);
    }
    return std::make_unique<SndfileDecoder>(path, std::move(handle));
  }
  const QString why = QString::fromLocal8Bit(sf_strerror(nullptr));
  handle.reset();
  if (looksLikeMpeg(path)) return std::make_unique<Mp3Decoder>(path);
  failFormat(path, why.isEmpty() ? QStringLiteral("the format is not recognised") : why);
}

// Frames read at the end to check that the file holds what it promises.
constexpr int64_t kTailCheckFrames = 4096;

}  // namespace

int64_t AudioDecoder::skipFrames(int64_t limit) {
  constexpr int kBlock = 4096;
  std::vector<float> block(size_t(kBlock) * 2);
  int64_t total = 0;
  while (total < limit) {
    const int n = readStereo(block.data(), int(std::min<int64_t>(kBlock, limit - total)));
    if (n <= 0) break;
    total += n;
  }
  return total;
}

std::unique_ptr<AudioDecoder> AudioDecoder::open(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists())
    fail(kAudioErrFileNotFound,
         QStringLiteral("File not found: \"%1\"").arg(QDir::toNativeSeparators(path)));
  if (!info.isFile() || !info.isReadable())
    fail(kAudioErrFileAccess,
         QStringLiteral("Cannot read the file \"%1\"").arg(QDir::toNativeSeparators(path)));
  if (info.size() == 0) failFormat(path, QStringLiteral("the file is empty"));

  std::unique_ptr<AudioDecoder> decoder = openDecoder(path);
  const int64_t promised = decoder->lengthFrames_;
  const int64_t from = std::max<int64_t>(0, promised - kTailCheckFrames);
  if (decoder->seek(from) && decoder->skipFrames(promised - from) == promised - from &&
      decoder->seek(0))
    return decoder;

  // The file does not hold what it promises (or cannot be read back to its start): decode it
  // once from the start, on a fresh decoder, and keep the length that really plays.
  decoder = openDecoder(path);
  const int64_t decodes = decoder->skipFrames(std::numeric_limits<int64_t>::max());
  if (decodes <= 0) failFormat(path, QStringLiteral("it holds no sound"));
  if (!decoder->seek(0)) decoder = openDecoder(path);
  decoder->lengthFrames_ = decodes;
  return decoder;
}

}  // namespace tarvo
