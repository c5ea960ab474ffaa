#include "platform/audio/AudioDecoder.h"

#include <fcntl.h>
#include <mpg123.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/audio/DamageCheck.h"
#include "platform/audio/FileReadAhead.h"
#include "platform/audio/StreamRepair.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

using mpeg::addRanges;
using mpeg::AudioSpan;
using mpeg::ByteRanges;
using mpeg::ByteWindow;
using mpeg::FrameKind;
using mpeg::frameKind;
using mpeg::FrameRuns;
using mpeg::kMaxFrameBytes;
using mpeg::StreamSource;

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

// mpg123 reads the file through the stream repair's source.
mpg123_ssize_t readFile(void* handle, void* buffer, size_t bytes) {
  return mpg123_ssize_t(static_cast<mpeg::StreamSource*>(handle)->read(buffer, bytes));
}

off_t seekFile(void* handle, off_t offset, int whence) {
  return off_t(static_cast<mpeg::StreamSource*>(handle)->seek(int64_t(offset), whence));
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// A stream of stdio over a file's read-ahead, for mpg123's reads once a player took the decoder.
struct AheadCookie {
  std::shared_ptr<FileReadAhead> ahead;
  int64_t size = 0;
  int64_t pos = 0;
};

ssize_t aheadRead(void* cookie, char* buffer, size_t bytes) {
  auto* c = static_cast<AheadCookie*>(cookie);
  const int64_t got = c->ahead->read(c->pos, buffer, bytes);
  if (got < 0) {
    errno = EIO;
    return -1;
  }
  c->pos += got;
  return ssize_t(got);
}

int aheadSeek(void* cookie, off64_t* offset, int whence) {
  auto* c = static_cast<AheadCookie*>(cookie);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? c->pos
                       : whence == SEEK_END ? c->size
                                            : -1;
  if (base < 0 || base + int64_t(*offset) < 0) {
    errno = EINVAL;
    return -1;
  }
  c->pos = base + int64_t(*offset);
  *offset = off64_t(c->pos);
  return 0;
}

int aheadClose(void* cookie) {
  delete static_cast<AheadCookie*>(cookie);
  return 0;
}

struct Mpg123Closer {
  void operator()(mpg123_handle* mh) const {
    mpg123_close(mh);
    mpg123_delete(mh);
  }
};

struct ConverterCloser {
  void operator()(SRC_STATE* src) const { src_delete(src); }
};

// mpg123's index of frame places grows by this many frames at a time, so it keeps every frame.
constexpr long kIndexGrowth = 16384;
// How far short of its measured length a file with stretches at other rates may end: the
// converter rounds the length of each stretch.
constexpr int64_t kPadLimit = 1152;
// Reads in a row that give nothing before the stream counts as ended.
constexpr int kMaxStalls = 64;
// Frames found that follow on from the stream's where damage was mended, at most, for the stream
// mended to be told without a scan (see Mp3Decoder::mendedStreamIsKnown).
constexpr size_t kMostFollowingOn = 64;
// The most samples an MPEG audio frame holds.
constexpr int64_t kMaxFrameSamples = 1152;
// Scans of a damaged file at most: the first, one past the damage, and more while hiding the
// frames found by chance brings others to light (the bytes a frame found by chance took for its
// own are looked through again once its header is hidden).
constexpr int kScanPasses = 8;

// A stretch of an MPEG file at one sample rate: its frames in mpg123's count, and its place in
// the decoder's output, at the highest rate of the file.
struct RateStretch {
  int rate = 0;
  int frameSamples = 0;
  int64_t firstFrame = 0;
  int64_t frames = 0;
  double outStart = 0.0;  // output frames before it
};

// Reads MPEG audio as stereo. A file joined from others (`cat intro.mp3 song.mp3`) can change
// between mono and stereo, and its sample rate, from one frame to the next: mono frames come on
// both sides, and every stretch is converted to the highest rate in the file, so every part
// plays at its own pitch with its whole band (a song after a 22.05 kHz voice-over keeps its
// treble) and the length is the sum of the parts'. Damaged bytes between frames (a stretch of
// zeros or noise in a file copied from a failing disk) are skipped, however many, and the file
// plays on to its end; a frame that decodes to samples no master holds plays as silence
// (DamageCheck), and every other frame as libmpg123 decodes it. A file that holds no MPEG audio,
// or holds it in only a small part of its bytes (frame headers found by chance in other data, as
// in a WAV file under an MPEG name), is refused.
class Mp3Decoder final : public AudioDecoder {
 public:
  // With `oneScan`, the file is scanned once, damage or not, wherever the damage found can bring
  // no other frame to light (see openStream): the length is then the most the file can play,
  // told by decoding it (measuredByDecoding()).
  Mp3Decoder(const QString& path, bool oneScan) : oneScan_(oneScan) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int err = MPG123_OK;
    handle_.reset(mpg123_new(nullptr, &err));
    if (!handle_) failFormat(path, QStringLiteral("the MPEG decoder could not start"));
    mpg123_handle* mh = handle_.get();
    // Every frame's place: seeks land on their frame, and the stretches at other rates are found.
    mpg123_param(mh, MPG123_INDEX_SIZE, -kIndexGrowth, 0.0);
    // Stereo out whatever the frames hold, at whatever rate they come.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
      mpg123_format(mh, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);

    file_.reset(std::fopen(QFile::encodeName(path).constData(), "rbe"));
    if (!file_) failFormat(path, QStringLiteral("the file cannot be opened"));
    source_.file = file_.get();
    ByteWindow bytes(::fileno(file_.get()));
    if (isWaveOfAnotherFormat(bytes))
      failFormat(path, QStringLiteral("it is a WAV file, not MPEG audio"));
    std::setvbuf(file_.get(), nullptr, _IOFBF, 64 * 1024);
    if (mpg123_replace_reader_handle(mh, &readFile, &seekFile, nullptr) != MPG123_OK)
      failFormat(path, QStringLiteral("the file cannot be opened"));
    struct stat st {};
    if (::fstat(::fileno(file_.get()), &st) != 0)
      failFormat(path, QStringLiteral("the file cannot be opened"));
    fileSize_ = source_.size = int64_t(st.st_size);
    double limit = 0.0;
    mpg123_getparam(mh, MPG123_RESYNC_LIMIT, &resyncLimit_, &limit);
    openStream(path, bytes, true, true);
    std::vector<RateStretch> stretches =
        unscanned_ ? mapFrames(path, bytes, streamFrames_) : mapFrames(path, bytes, frameIndex());
    streamFrames_ = {};
    streamKinds_ = {};
    if (!stretches.empty()) {
      // Gapless decoding trims and seeks by samples counted as if every frame held as many as
      // the current one, which a change of rate breaks: such a file is read with every frame
      // whole (the encoder's delay and padding stay, a few milliseconds of near silence).
      openStream(path, bytes, false, false);
      for (const RateStretch& s : stretches) sampleRate_ = std::max(sampleRate_, s.rate);
      double out = 0.0;
      for (RateStretch& s : stretches) {
        s.outStart = out;
        out += double(s.frames * s.frameSamples) * sampleRate_ / s.rate;
      }
      stretches_ = std::move(stretches);
      lengthFrames_ = std::llround(out);
      padLimit_ = kPadLimit;
    }
    runs_ = {};  // only the open needs it
    if (!seek(0)) failFormat(path, QStringLiteral("the stream is damaged"));
  }

  int readStereo(float* out, int frames) override {
    int got = 0;
    while (got < frames && outPos_ < lengthFrames_) {
      const int room = int(std::min<int64_t>(frames - got, lengthFrames_ - outPos_));
      float* to = out + 2 * size_t(got);
      int made = 0;
      if (pending_ > 0) {
        made = convert(to, room);
      } else if (state_ == State::Decoding) {
        decode();
        continue;
      } else if (rate_ != sampleRate_ && !drained_) {
        made = drain(to, room);  // the converter's last frames of the stretch
      } else if (state_ == State::NewRate) {
        rate_ = nextRate_;
        state_ = State::Decoding;
        drained_ = false;
        if (converter_) src_reset(converter_.get());
        continue;
      } else {
        // The end of the stream. A little short of the length measured (the rounding of the
        // stretches at other rates) is made up with silence.
        if (lengthFrames_ - outPos_ > padLimit_) break;
        std::fill(to, to + 2 * size_t(room), 0.0f);
        made = room;
      }
      got += made;
      outPos_ += made;
    }
    return got;
  }

  bool measuredByDecoding() const override { return !source_.cut.empty() || unscanned_; }

  // mpg123 reads on through a stream over the read-ahead, from where it stands in the file.
  std::shared_ptr<FileReadAhead> readAhead() override {
    if (readAhead_) return readAhead_;
    const off_t at = ftello(file_.get());
    auto ahead = FileReadAhead::start(::fileno(file_.get()), fileSize_,
                                      std::max<int64_t>(int64_t(at), 0), path());
    if (!ahead) return nullptr;
    auto* cookie = new AheadCookie{ahead, fileSize_, 0};
    FILE* stream = fopencookie(cookie, "rb", {&aheadRead, nullptr, &aheadSeek, &aheadClose});
    if (!stream) {
      delete cookie;
      return nullptr;
    }
    std::setvbuf(stream, nullptr, _IOFBF, 64 * 1024);
    ahead_.reset(stream);
    readAhead_ = std::move(ahead);
    source_.file = stream;
    source_.filePos = -1;  // the next read places the stream first
    return readAhead_;
  }

  // The damage check starts two frames before the place (the frame before the one the place
  // lies in, whole), and what it gives before the place is dropped: the sound from the place on is
  // what playing through gives there. mpg123 itself decodes a few frames before the one it seeks
  // to, so this costs it one or two frames more, and nothing is decoded past the place.
  bool seek(int64_t frame) override {
    frame = std::clamp<int64_t>(frame, 0, lengthFrames_);
    if (state_ == State::NewRate) rate_ = nextRate_;  // mpg123 already gives the new rate
    state_ = State::Decoding;
    pending_ = pendingAt_ = 0;
    skip_ = 0;
    stalls_ = 0;
    drained_ = false;
    damage_.reset();
    if (converter_) src_reset(converter_.get());
    outPos_ = frame;
    if (frame >= lengthFrames_) return true;
    if (!stretches_.empty()) return seekAcrossRates(frame);
    const int64_t from = std::max<int64_t>(0, frame - 2 * kMaxFrameSamples);
    if (mpg123_seek(handle_.get(), off_t(from), SEEK_SET) < 0) return false;
    skip_ = frame - from;
    return true;
  }

 private:
  enum class State { Decoding, NewRate, Ended };

  // Opens the stream from the file's start and scans it whole: the exact sample count (gapless,
  // from the Info header when present, otherwise counted frame by frame) and the place of every
  // frame. Bytes at the start of the sound that begin no stream are cut out up to the first
  // stream before mpg123 looks at them. The first frame is looked for only as far as mpg123
  // looks by default; past that, a stream of frames is looked for in the rest of the file, and a
  // file of other data, which holds none, is refused. mpg123 also gives up on a stream after a
  // kilobyte without a
  // frame header: a file whose frames hold a stream and stop short of its end is scanned again
  // with no such limit, so damage in the middle is passed over and the length reaches the end.
  // Frames found outside the stream (headers that turn up by chance in damaged bytes) are hidden
  // and the file scanned again, so they neither count nor sound. Without `findDamage`, the file
  // is scanned once with the damage found before (the frames map the stretches at other rates,
  // so they must be the same).
  // With oneScan_, the scan again is left out where it would only find the stream's frames of
  // the scan before (those the damage found leaves): mpg123 opens the stream mended without a
  // scan and indexes its frames as it reads them; the length of the scan before, with the
  // frames found by chance, is the most it can play.
  void openStream(const QString& path, ByteWindow& bytes, bool gapless, bool findDamage) {
    mpg123_handle* mh = handle_.get();
    long rate = 0;
    bool mono = false;
    off_t bound = 0;  // the length of the last scan, when the stream mended is not scanned
    unscanned_ = false;
    // Bytes at the start that begin no stream (a run of one header repeated, damaged bytes) are
    // cut out before mpg123 looks for the first frame in them, which it does a header at a time.
    if (findDamage) {
      const int64_t start = std::min(id3v2TagsAt(bytes, 0, fileSize_), fileSize_);
      if (!mpeg::streamAt(bytes, start, 2)) cutBeforeFirstStream(bytes);
    }
    for (int pass = 0; pass < kScanPasses; ++pass) {
      mpg123_close(mh);
      mpg123_param(mh, MPG123_FLAGS, (gapless ? MPG123_GAPLESS : 0) | MPG123_QUIET, 0.0);
      mpg123_param(mh, MPG123_RESYNC_LIMIT, resyncLimit_, 0.0);
      source_.pos = source_.filePos = 0;
      if (fseeko(file_.get(), 0, SEEK_SET) != 0 || mpg123_open_handle(mh, &source_) != MPG123_OK)
        failFormat(path, QStringLiteral("the file cannot be opened"));
      int channels = 0, encoding = 0;
      if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
          channels < 1) {
        // mpg123 looks for the first frame only so far. Damaged bytes before it (a download
        // that began with a page of zeros, a disk's garbage, frames hidden by the pass before)
        // may take more. A file with no stream in it holds no MPEG audio.
        if (!cutBeforeFirstStream(bytes)) failFormat(path, QStringLiteral("it holds no MPEG audio"));
        continue;
      }
      mpg123_frameinfo2 first{};
      mono = mpg123_info2(mh, &first) == MPG123_OK && first.mode == MPG123_M_MONO;
      if (mpg123_scan(mh) != MPG123_OK) failFormat(path, QStringLiteral("the stream is damaged"));
      span_ = audioSpan(bytes, fileSize_, lastFrameOffset());
      runs_ = frameRuns(bytes);
      if (!findDamage || pass + 1 == kScanPasses) break;
      const ByteRanges repeated = mpeg::repeatedHeaderRuns(bytes, runs_, fileSize_);
      addRanges(source_.cut, repeated);
      bool again = !repeated.empty();
      if (runs_.any()) {
        const ByteRanges stray = mpeg::strayFrameHeaders(runs_);
        addRanges(source_.hidden, stray);
        again = again || !stray.empty();
      } else if (!again) {
        // None of the frames mpg123 found lies in a stream: it took frames found by chance in
        // damaged bytes before the first frame (or, once the frames of pieces too short for a
        // stream are hidden, in the damaged bytes between them), and gave up in them.
        if (cutBeforeFirstStream(bytes)) continue;
        break;
      }
      if (resyncLimit_ >= 0 && stopsShort()) {
        resyncLimit_ = -1;  // for the decoding too, which meets the same damage
        again = true;
      } else if (again && oneScan_ && mendedStreamIsKnown(bytes)) {
        bound = mpg123_length(mh);
        break;
      }
      if (!again) break;
    }
    if (bound > 0) {
      // The stream mended, opened without a scan (see above).
      mpg123_close(mh);
      mpg123_param(mh, MPG123_FLAGS, (gapless ? MPG123_GAPLESS : 0) | MPG123_QUIET, 0.0);
      mpg123_param(mh, MPG123_RESYNC_LIMIT, resyncLimit_, 0.0);
      source_.pos = source_.filePos = 0;
      int channels = 0, encoding = 0;
      if (fseeko(file_.get(), 0, SEEK_SET) != 0 || mpg123_open_handle(mh, &source_) != MPG123_OK ||
          mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        failFormat(path, QStringLiteral("the stream is damaged"));
      unscanned_ = true;
    }
    const off_t length = bound > 0 ? bound : mpg123_length(mh);
    if (length <= 0) failFormat(path, QStringLiteral("it holds no MPEG audio"));
    sampleRate_ = int(rate);
    rate_ = sampleRate_;
    channels_ = mono ? 1 : 2;
    lengthFrames_ = int64_t(length);
  }

  // Cuts out the bytes before the first stream of frames in the file (after the ID3v2 tags at
  // its start), with the frames found by chance in them, so that mpg123 begins at the stream;
  // they do not count as part of the file's sound. False when there is no stream, nothing
  // before it, or they were cut before.
  bool cutBeforeFirstStream(ByteWindow& bytes) {
    if (streamStart_ > 0) return false;
    const int64_t begin = std::min(id3v2TagsAt(bytes, 0, fileSize_), fileSize_);
    const int64_t start = firstStream(bytes, begin, fileSize_);
    if (start <= begin) return false;
    addRanges(source_.cut, {{begin, start}});
    streamStart_ = start;
    return true;
  }

  // mpg123's index of frame places (every `step`th frame's, from the first after an Info frame),
  // where they lie in the file and where mpg123 reads them (the same until damage is cut out);
  // empty when it holds none.
  struct FrameIndex {
    std::vector<int64_t> offsets, read;
    off_t step = 0;
    size_t fill() const { return offsets.size(); }
  };
  FrameIndex frameIndex() const {
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    if (mpg123_index(handle_.get(), &offsets, &step, &fill) != MPG123_OK || !offsets || fill == 0 ||
        step < 1)
      return {};
    FrameIndex index;
    index.step = step;
    index.read.assign(offsets, offsets + fill);
    index.offsets.resize(fill);
    for (size_t i = 0; i < fill; ++i) index.offsets[i] = source_.inFile(index.read[i]);
    return index;
  }

  // Where the last frame of mpg123's index starts in the file, and every how many frames the
  // index holds one; -1 when it holds none.
  std::pair<int64_t, off_t> lastIndexed() const {
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    if (mpg123_index(handle_.get(), &offsets, &step, &fill) != MPG123_OK || !offsets || fill == 0 ||
        step < 1)
      return {-1, 0};
    return {source_.inFile(offsets[fill - 1]), step};
  }

  // Where the last frame the scan found starts; 0 when it found none.
  int64_t lastFrameOffset() const { return std::max<int64_t>(0, lastIndexed().first); }

  // The scan stopped before the end of the audio span: more bytes follow the last frame found
  // than its frames can take.
  bool stopsShort() const {
    const auto [last, step] = lastIndexed();
    return last >= 0 && span_.end - last > kMaxFrameBytes * step;
  }

  // Whether a scan of the stream as mpg123 reads it with the damage found hidden and cut out can
  // be told without it: it would find the frames of the last scan that lie in the stream, less
  // those cut out, the first of them first (after an Info frame), and between them and after the
  // last one nothing but frames that follow on from one of them (mpeg::framesBetween), all of
  // them in the stream, of one rate, with gaps between them that mpg123 looks through before it
  // gives up. When so, streamFrames_ holds those frames, and the stream needs no scan.
  bool mendedStreamIsKnown(ByteWindow& bytes) {
    FrameRuns& runs = runs_;
    const ByteRanges& cuts = source_.cut;
    mpeg::MendedBytes mended(bytes, source_.hidden, cuts, fileSize_);
    // Walks the frames in the stream that are not cut out, in order, with where mpg123 reads
    // them; false when one is cut in part.
    size_t i = 0;
    auto cut = cuts.begin();
    int64_t cutBefore = 0;  // bytes cut out before the frame
    const auto nextKept = [&](int64_t& read) -> std::optional<bool> {
      for (; i < runs.begins.size(); ++i) {
        // A frame found by chance is hidden or cut out: what mpg123 may find in it is looked
        // for below, between the stream's frames.
        if (!runs.inStream[i]) continue;
        const int64_t begin = runs.begins[i], end = begin + runs.kinds[i].bytes;
        if (end <= begin) return false;
        for (; cut != cuts.end() && cut->second <= begin; ++cut) cutBefore += cut->second - cut->first;
        if (cut != cuts.end() && cut->first < end) {
          if (cut->first <= begin && end <= cut->second) continue;  // cut out whole
          return false;
        }
        read = begin - cutBefore;
        return true;
      }
      return std::nullopt;
    };
    int64_t read = 0;
    std::optional<bool> found = nextKept(read);
    if (!found || !*found || i != 0) return false;
    // Before the first frame: the Info frame, when there is one, ending where that one begins.
    if (const int64_t start = mended.readAt(std::max(span_.begin, streamStart_)); start != read) {
      const std::vector<unsigned char> h = mended.read(start, 4);
      const FrameKind info = h.size() == 4 ? frameKind(h.data()) : FrameKind{};
      if (start < 0 || info.bytes <= 0 || start + info.bytes != read) return false;
    }
    // Between them and after the last one, mpg123 may take frames that follow on from one of
    // them; every run of frames that follow one another must be a stream's (see frameRuns).
    std::vector<std::pair<size_t, int64_t>> more;  // a frame that follows on after frame i
    size_t chain = 0;
    for (;;) {
      const size_t k = i;
      const int64_t end = read + runs.kinds[k].bytes;
      ++i;
      found = nextKept(read);
      if (found && !*found) return false;
      ++chain;
      // One rate and frame size throughout (a file of stretches at other rates is scanned).
      if (runs.kinds[k].rate != runs.kinds[0].rate ||
          runs.kinds[k].samples != runs.kinds[0].samples)
        return false;
      if (found && end == read) continue;
      const std::optional<std::vector<int64_t>> between =
          mpeg::framesBetween(mended, end, found ? read : mended.size());
      if (!between) return false;
      // mpg123 looks through the bytes after the frames that follow on for so many at most
      // before it gives up on the stream.
      const int64_t lastEnd =
          between->empty() ? end
                           : between->back() + frameKind(mended.read(between->back(), 4).data()).bytes;
      if (found && resyncLimit_ >= 0 && read - lastEnd >= resyncLimit_) return false;
      for (const int64_t at : *between) {
        const FrameKind kind = frameKind(mended.read(at, 4).data());
        if (kind.rate != runs.kinds[0].rate || kind.samples != runs.kinds[0].samples) return false;
        more.emplace_back(k, at);
      }
      chain += between->size();
      const int64_t last =
          between->empty() ? runs.begins[k] + runs.kinds[k].bytes
                           : source_.inFile(between->back()) +
                                 frameKind(mended.read(between->back(), 4).data()).bytes;
      if (chain < mpeg::kStreamRun && last != span_.end) return false;
      chain = 0;
      if (!found) break;
    }
    // The frames of the stream mended, in order, in place of the runs' (the frames that follow
    // on are few; where there are many, the stream is scanned).
    if (more.size() > kMostFollowingOn) return false;
    std::vector<int64_t>& offsets = runs.begins;
    std::vector<FrameKind>& kinds = runs.kinds;
    std::vector<size_t> placeOf(more.size());  // where the frame each one follows goes
    size_t w = 0, m = 0;
    cut = cuts.begin();
    for (size_t r = 0; r < offsets.size(); ++r) {
      const int64_t begin = offsets[r], end = begin + kinds[r].bytes;
      for (; cut != cuts.end() && cut->second <= begin; ++cut) {
      }
      if (!runs.inStream[r] || (cut != cuts.end() && cut->first < end)) continue;
      for (; m < more.size() && more[m].first == r; ++m) placeOf[m] = w;
      offsets[w] = begin;
      kinds[w] = kinds[r];
      ++w;
    }
    offsets.resize(w);
    kinds.resize(w);
    for (size_t e = more.size(); e-- > 0;) {
      const int64_t at = more[e].second;
      offsets.insert(offsets.begin() + long(placeOf[e] + 1), source_.inFile(at));
      kinds.insert(kinds.begin() + long(placeOf[e] + 1), frameKind(mended.read(at, 4).data()));
    }
    streamFrames_ = FrameIndex{};
    streamFrames_.step = 1;
    streamFrames_.offsets = std::move(offsets);
    streamKinds_ = std::move(kinds);
    runs_ = {};
    return true;
  }

  // The runs of the index's frames (see mpeg::frameRuns); empty when the index cannot tell (it
  // keeps only every few frames' places).
  FrameRuns frameRuns(ByteWindow& bytes) const {
    const FrameIndex index = frameIndex();
    if (!index.fill() || index.step != 1) return {};
    return mpeg::frameRuns(bytes, index.offsets, index.read, span_.end);
  }

  // What the header of the index's frame `i` (at `offset`) says; read by the last scan when it
  // could tell the runs.
  FrameKind kindOf(size_t i, int64_t offset, ByteWindow& bytes) const {
    const std::vector<FrameKind>& kinds = unscanned_ ? streamKinds_ : runs_.kinds;
    if (i < kinds.size()) return kinds[i];
    const unsigned char* h = bytes.at(offset, 4);
    return h ? frameKind(h) : FrameKind{};
  }

  // Reads the places of the frames from mpg123's index (`index`). A file whose frames cover less than a
  // quarter of the bytes between its tags (after the damage cut out before its first stream) is
  // refused; tags inside the stream count as tags (MP3s joined with their own tags: mpg123
  // passes over a tag where a frame ends, and its cover picture can be larger than all the
  // sound). Gives the stretches of the file at one rate each when some frames have another rate
  // than the first; none otherwise.
  std::vector<RateStretch> mapFrames(const QString& path, ByteWindow& bytes,
                                     const FrameIndex& index) {
    const std::vector<int64_t>& offsets = index.offsets;
    const off_t step = index.step;
    const size_t fill = index.fill();
    if (!fill) return {};
    // Damaged bytes cut out before the first stream are no part of the sound.
    const AudioSpan span{std::max(span_.begin, streamStart_), span_.end};
    // Before the first frame of the index: the Info frame, when there is one.
    int64_t covered = std::clamp<int64_t>(int64_t(offsets[0]) - span.begin, 0, kMaxFrameBytes);
    int64_t innerTags = 0;
    for (size_t i = 0; i < fill; ++i) {
      const int64_t next = i + 1 < fill ? int64_t(offsets[i + 1]) : span.end;
      const int64_t gap = next - int64_t(offsets[i]);
      covered += std::clamp<int64_t>(gap, 0, kMaxFrameBytes * step);
      if (step == 1 && gap > kMaxFrameBytes) {
        const int frameBytes = kindOf(i, int64_t(offsets[i]), bytes).bytes;
        if (frameBytes > 0) innerTags += innerTagsAt(bytes, int64_t(offsets[i]) + frameBytes, next);
      }
    }
    if (covered * 4 < span.end - span.begin - innerTags)
      failFormat(path, QStringLiteral("most of it is not MPEG audio"));

    std::vector<RateStretch> stretches;
    for (size_t i = 0; i < fill; ++i) {
      FrameKind kind = kindOf(i, int64_t(offsets[i]), bytes);
      if (kind.rate == 0) {
        if (stretches.empty()) continue;
        kind = {stretches.back().rate, stretches.back().frameSamples};
      }
      if (stretches.empty() || stretches.back().rate != kind.rate ||
          stretches.back().frameSamples != kind.samples) {
        RateStretch s;
        s.rate = kind.rate;
        s.frameSamples = kind.samples;
        s.firstFrame = int64_t(i) * step;
        stretches.push_back(s);
      }
      stretches.back().frames += step;
    }
    if (std::none_of(stretches.begin(), stretches.end(),
                     [this](const RateStretch& s) { return s.rate != sampleRate_; }))
      return {};
    return stretches;
  }

  // Seeks by frame (mpg123 counts samples as if every frame held as many as the current one)
  // and drops the samples before the one asked for.
  bool seekAcrossRates(int64_t frame) {
    size_t k = stretches_.size() - 1;
    while (k > 0 && stretches_[k].outStart > double(frame)) --k;
    const RateStretch& s = stretches_[k];
    rate_ = s.rate;
    const int64_t into =
        std::clamp<int64_t>(std::llround((double(frame) - s.outStart) * s.rate / sampleRate_), 0,
                            s.frames * s.frameSamples);
    // The frame before the one the place lies in goes through the damage check too.
    const int64_t before = std::min<int64_t>(1, into / s.frameSamples);
    if (mpg123_seek_frame(handle_.get(), off_t(s.firstFrame + into / s.frameSamples - before),
                          SEEK_SET) < 0)
      return false;
    skip_ = into % s.frameSamples + before * s.frameSamples;
    return true;
  }

  // Decodes the next frame into decoded_, silenced when it is damaged; notes a change of rate and
  // the end.
  void decode() {
    mpg123_handle* mh = handle_.get();
    off_t number = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int rc = mpg123_decode_frame(mh, &number, &audio, &bytes);
    const auto n = int64_t(bytes / (2 * sizeof(float)));
    framesDecoded_ += n;
    if (n > 0) {
      decoded_.resize(2 * size_t(n));
      std::memcpy(decoded_.data(), audio, 2 * sizeof(float) * size_t(n));
      damage_.pass(decoded_.data(), int(n), rate_);
    }
    const int64_t dropped = std::min(skip_, n);
    skip_ -= dropped;
    pendingAt_ = int(dropped);
    pending_ = int(n - dropped);
    if (n > 0) {
      stalls_ = 0;
    } else if (++stalls_ > kMaxStalls) {
      state_ = State::Ended;  // no progress without an error: the end rather than a spin
      return;
    }
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || channels != 2 ||
          rate <= 0) {
        state_ = State::Ended;
      } else if (rate != rate_) {
        nextRate_ = int(rate);
        state_ = State::NewRate;
      }
      return;
    }
    if (rc != MPG123_OK) state_ = State::Ended;  // the end of the stream, or damage
  }

  SRC_STATE* converter() {
    if (!converter_) {
      int err = 0;
      converter_.reset(src_new(SRC_SINC_MEDIUM_QUALITY, 2, &err));
    }
    return converter_.get();
  }

  // Passes decoded frames on, converted to the file's highest rate when their stretch has another.
  int convert(float* to, int room) {
    const float* in = decoded_.data() + 2 * size_t(pendingAt_);
    if (rate_ == sampleRate_) {
      const int n = std::min(pending_, room);
      std::copy(in, in + 2 * size_t(n), to);
      pendingAt_ += n;
      pending_ -= n;
      return n;
    }
    SRC_STATE* src = converter();
    SRC_DATA d{};
    d.data_in = in;
    d.input_frames = pending_;
    d.data_out = to;
    d.output_frames = room;
    d.src_ratio = double(sampleRate_) / double(rate_);
    if (!src || src_process(src, &d) != 0 ||
        (d.input_frames_used == 0 && d.output_frames_gen == 0)) {
      pending_ = 0;
      state_ = State::Ended;
      drained_ = true;
      return 0;
    }
    pendingAt_ += int(d.input_frames_used);
    pending_ -= int(d.input_frames_used);
    return int(d.output_frames_gen);
  }

  // The frames the converter still holds at the end of a stretch; 0 once it is empty.
  int drain(float* to, int room) {
    SRC_STATE* src = converter();
    SRC_DATA d{};
    d.data_in = decoded_.data();
    d.input_frames = 0;
    d.data_out = to;
    d.output_frames = room;
    d.end_of_input = 1;
    d.src_ratio = double(sampleRate_) / double(rate_);
    if (!src || src_process(src, &d) != 0 || d.output_frames_gen == 0) {
      drained_ = true;
      return 0;
    }
    return int(d.output_frames_gen);
  }

  // Owned through unique_ptrs so that a constructor that raises still frees them; the files are
  // declared first so that they close after the decoder.
  std::unique_ptr<FILE, FileCloser> file_;
  std::unique_ptr<FILE, FileCloser> ahead_;  // over readAhead_, once a player took the decoder
  std::shared_ptr<FileReadAhead> readAhead_;
  std::unique_ptr<mpg123_handle, Mpg123Closer> handle_;
  std::unique_ptr<SRC_STATE, ConverterCloser> converter_;
  StreamSource source_;
  int64_t fileSize_ = 0;
  long resyncLimit_ = 0;  // bytes mpg123 searches for the next frame header; -1: to the end
  AudioSpan span_;
  int64_t streamStart_ = 0;  // where the first stream begins, when damage before it is cut
  FrameRuns runs_;           // of the last scan
  bool oneScan_ = false;
  bool unscanned_ = false;  // the stream mended is opened without a scan
  // The frames of that stream, and what their headers say, until the open has mapped them.
  FrameIndex streamFrames_;
  std::vector<FrameKind> streamKinds_;
  std::vector<RateStretch> stretches_;  // empty while the whole file has one rate
  int64_t padLimit_ = 0;
  std::vector<float> decoded_;  // one MPEG frame's stereo frames at the rate mpg123 gives (rate_)
  DamageCheck damage_;
  int pendingAt_ = 0;
  int pending_ = 0;   // decoded frames not yet passed on
  int64_t skip_ = 0;  // decoded frames to drop after a seek
  int rate_ = 0;
  int nextRate_ = 0;
  State state_ = State::Decoding;
  bool drained_ = false;
  int64_t outPos_ = 0;
  int stalls_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Everything libsndfile reads (WAV first of all).

// The file as libsndfile reads it: a descriptor of ours (opened close-on-exec; libsndfile's own
// open is not), read at libsndfile's place, from the disk until a player took the decoder and
// from the read-ahead after.
struct SndfileBytes {
  int fd = -1;
  int64_t size = 0;
  int64_t pos = 0;
  std::shared_ptr<FileReadAhead> ahead;

  SndfileBytes() = default;
  SndfileBytes(const SndfileBytes&) = delete;
  SndfileBytes& operator=(const SndfileBytes&) = delete;
  ~SndfileBytes() {
    if (fd >= 0) ::close(fd);
  }

  // Up to `bytes` bytes at `pos` (fewer only at the end of the file or where it cannot be read).
  int64_t read(void* out, int64_t bytes) {
    auto* to = static_cast<char*>(out);
    int64_t done = 0;
    while (done < bytes) {
      int64_t got = 0;
      if (ahead) {
        got = ahead->read(pos + done, to + done, size_t(bytes - done));
      } else {
        do {
          got = ::pread(fd, to + done, size_t(bytes - done), off_t(pos + done));
        } while (got < 0 && errno == EINTR);
      }
      if (got <= 0) break;
      done += got;
    }
    pos += done;
    return done;
  }
};

sf_count_t sndfileLength(void* user) { return static_cast<SndfileBytes*>(user)->size; }

sf_count_t sndfileSeek(sf_count_t offset, int whence, void* user) {
  auto* b = static_cast<SndfileBytes*>(user);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? b->pos
                       : whence == SEEK_END ? b->size
                                            : -1;
  if (base < 0 || base + offset < 0) return -1;
  b->pos = base + offset;
  return b->pos;
}

sf_count_t sndfileRead(void* out, sf_count_t bytes, void* user) {
  return static_cast<SndfileBytes*>(user)->read(out, bytes);
}

sf_count_t sndfileWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t sndfileTell(void* user) { return static_cast<SndfileBytes*>(user)->pos; }

SF_VIRTUAL_IO sndfileIo{&sndfileLength, &sndfileSeek, &sndfileRead, &sndfileWrite, &sndfileTell};

// libsndfile reading a file through SndfileBytes. Opens are made holding sndfileOpenLock(), so
// `error` is this open's own.
struct SndfileHandle {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  QString error;  // why the open failed
  std::unique_ptr<SndfileBytes> bytes;

  explicit SndfileHandle(const QString& path) {
    bytes = std::make_unique<SndfileBytes>();
    bytes->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (bytes->fd < 0 || ::fstat(bytes->fd, &st) != 0) {
      error = QStringLiteral("the file cannot be opened");
      return;
    }
    bytes->size = int64_t(st.st_size);
    const std::lock_guard lock(sndfileOpenLock());
    file = sf_open_virtual(&sndfileIo, SFM_READ, &info, bytes.get());
    if (!file) error = QString::fromLocal8Bit(sf_strerror(nullptr));
  }
  ~SndfileHandle() { reset(); }
  SndfileHandle(SndfileHandle&& o) noexcept
      : file(std::exchange(o.file, nullptr)),
        info(o.info),
        error(std::move(o.error)),
        bytes(std::move(o.bytes)) {}
  SndfileHandle(const SndfileHandle&) = delete;
  SndfileHandle& operator=(const SndfileHandle&) = delete;
  // Closes the file (libsndfile first, then the descriptor it read).
  void reset() {
    if (file) sf_close(file);
    file = nullptr;
    bytes.reset();
  }
};

// Whether a libsndfile format can hold samples beyond full scale (integer samples cannot).
bool mayPassFullScale(int format) {
  const int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE || sub == SF_FORMAT_VORBIS ||
         sub == SF_FORMAT_OPUS;
}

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
    checked_ = mayPassFullScale(info.format);
    blockFrames_ = std::max(64, sampleRate_ / 40);
    if (checked_) block_.resize(2 * size_t(blockFrames_));
  }

  int readStereo(float* out, int frames) override {
    if (!checked_) return readFile(out, frames);
    // Samples that may lie past full scale: the sound goes through the damage check a block at a
    // time, the blocks on a grid from the file's start, so that a seek judges the blocks that
    // playing through judges.
    int got = 0;
    while (got < frames) {
      if (at_ < blockFill_) {
        const int n = std::min(frames - got, blockFill_ - at_);
        std::copy_n(block_.data() + 2 * size_t(at_), 2 * size_t(n), out + 2 * size_t(got));
        at_ += n;
        got += n;
        continue;
      }
      if (ended_) break;
      const int n = readFile(block_.data(), blockFrames_);
      ended_ = n < blockFrames_;
      damage_.pass(block_.data(), n, sampleRate_);
      blockFill_ = n;
      at_ = int(std::min<int64_t>(skip_, n));
      skip_ -= at_;
    }
    return got;
  }

  std::shared_ptr<FileReadAhead> readAhead() override {
    SndfileBytes& b = *handle_.bytes;
    if (!b.ahead) b.ahead = FileReadAhead::start(b.fd, b.size, b.pos, path());
    return b.ahead;
  }

  // With the damage check, reading starts a whole block before the block the place lies in, and
  // what comes before the place is dropped (see DamageCheck).
  bool seek(int64_t frame) override {
    frame = std::clamp<int64_t>(frame, 0, lengthFrames_);
    damage_.reset();
    blockFill_ = at_ = 0;
    skip_ = 0;
    ended_ = false;
    if (!checked_) return sf_seek(file_, sf_count_t(frame), SEEK_SET) >= 0;
    const int64_t from = std::max<int64_t>(0, (frame / blockFrames_ - 1) * blockFrames_);
    if (sf_seek(file_, sf_count_t(from), SEEK_SET) < 0) return false;
    skip_ = frame - from;
    return true;
  }

 private:
  // Reads frames from the file as stereo.
  int readFile(float* out, int frames) {
    const size_t want = size_t(frames) * size_t(channels_);
    if (scratch_.size() < want) scratch_.resize(want);
    int got = 0;
    while (got < frames) {
      const sf_count_t n = sf_readf_float(file_, scratch_.data(), frames - got);
      if (n <= 0) break;
      toStereo(scratch_.data(), channels_, out + 2 * got, int(n));
      framesDecoded_ += n;
      got += int(n);
    }
    return got;
  }

  SndfileHandle handle_;
  SNDFILE* file_ = nullptr;
  bool checked_ = false;  // the samples may lie past full scale: they go through damage_
  int blockFrames_ = 0;
  DamageCheck damage_;
  std::vector<float> block_;  // checked, being passed on from at_
  int blockFill_ = 0;
  int at_ = 0;
  int64_t skip_ = 0;    // frames to drop after a seek
  bool ended_ = false;  // the file gives no more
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
std::unique_ptr<AudioDecoder> openDecoder(const QString& path, bool oneScan = false) {
  if (hasMpegExtension(path)) return std::make_unique<Mp3Decoder>(path, oneScan);

  SndfileHandle handle(path);
  if (handle.file) {
    const int sub = handle.info.format & SF_FORMAT_SUBMASK;
    if ((handle.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ||
        sub == SF_FORMAT_MPEG_LAYER_I || sub == SF_FORMAT_MPEG_LAYER_II ||
        sub == SF_FORMAT_MPEG_LAYER_III) {
      // MPEG audio under another name or in a WAV file: mpg123 gives the exact gapless length,
      // and passes over damaged frames where libsndfile's decoder stops at the first.
      handle.reset();
      return std::make_unique<Mp3Decoder>(path, oneScan);
    }
    return std::make_unique<SndfileDecoder>(path, std::move(handle));
  }
  const QString why = handle.error;
  handle.reset();
  if (looksLikeMpeg(path)) return std::make_unique<Mp3Decoder>(path, oneScan);
  failFormat(path, why.isEmpty() ? QStringLiteral("the format is not recognised") : why);
}

// Frames read at the end to check that the file holds what it promises.
constexpr int64_t kTailCheckFrames = 4096;

}  // namespace

int64_t AudioDecoder::skipFrames(int64_t limit, const std::atomic<bool>* stop) {
  constexpr int kBlock = 4096;
  std::vector<float> block(size_t(kBlock) * 2);
  int64_t total = 0;
  while (total < limit && !(stop && stop->load(std::memory_order_relaxed))) {
    const int n = readStereo(block.data(), int(std::min<int64_t>(kBlock, limit - total)));
    if (n <= 0) break;
    total += n;
  }
  return total;
}

std::mutex& sndfileOpenLock() {
  static std::mutex lock;
  return lock;
}

void AudioDecoder::setLength(int64_t frames) {
  lengthFrames_ = std::max<int64_t>(0, frames);
  lengthKnown_ = true;
}

int64_t AudioDecoder::decodeWhole(const std::atomic<bool>* stop) {
  const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  int64_t decodes = skipFrames(std::numeric_limits<int64_t>::max(), stop);
  if (!stopped() && seek(0)) decodes = skipFrames(std::numeric_limits<int64_t>::max(), stop);
  return stopped() ? -1 : decodes;
}

std::unique_ptr<AudioDecoder> AudioDecoder::open(const QString& path, LengthCheck check) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists())
    fail(kAudioErrFileNotFound,
         QStringLiteral("File not found: \"%1\"").arg(QDir::toNativeSeparators(path)));
  if (!info.isFile() || !info.isReadable())
    fail(kAudioErrFileAccess,
         QStringLiteral("Cannot read the file \"%1\"").arg(QDir::toNativeSeparators(path)));
  if (info.size() == 0) failFormat(path, QStringLiteral("the file is empty"));

  // A player's open scans an MPEG file once, damage or not, where the damage found can bring
  // nothing else to light: the length is measured later anyway.
  const bool later = check == LengthCheck::Later;
  const auto reopen = [&path, later] {
    std::unique_ptr<AudioDecoder> fresh = openDecoder(path, later);
    fresh->path_ = path;
    return fresh;
  };
  std::unique_ptr<AudioDecoder> decoder = reopen();
  const int64_t promised = decoder->lengthFrames_;
  const int64_t from = std::max<int64_t>(0, promised - kTailCheckFrames);
  // The end is read twice: mpg123, the first time it decodes a damaged stream to its end, can
  // find it ends elsewhere than its scan said, and reads it so from then on.
  auto endHolds = [&] {
    return decoder->seek(from) && decoder->skipFrames(promised - from) == promised - from;
  };
  if (!decoder->measuredByDecoding() && endHolds() && endHolds() && decoder->seek(0))
    return decoder;

  if (later) {
    // The file does not hold what it promises, or damage was cut out of it: it plays as far as
    // it holds sound, up to what it promises, and the length that plays is measured later. A
    // file that gives no sound at all is refused now, as the decode would refuse it.
    if (!decoder->seek(0)) decoder = reopen();
    float first[2];
    if (decoder->readStereo(first, 1) <= 0) failFormat(path, QStringLiteral("it holds no sound"));
    if (!decoder->seek(0)) decoder = reopen();
    decoder->lengthKnown_ = false;
    return decoder;
  }

  // The file does not hold what it promises (or cannot be read back to its start), or damage was
  // cut out of it: decode it from the start, on a fresh decoder, to its end and once more, and
  // keep the length that really plays.
  decoder = reopen();
  const int64_t decodes = decoder->decodeWhole(nullptr);
  if (decodes <= 0) failFormat(path, QStringLiteral("it holds no sound"));
  if (!decoder->seek(0)) decoder = reopen();
  decoder->lengthFrames_ = decodes;
  return decoder;
}

int64_t AudioDecoder::measureLength(const QString& path, const std::atomic<bool>& stop) {
  if (stop.load(std::memory_order_relaxed)) return -1;
  const int64_t decodes = openDecoder(path)->decodeWhole(&stop);
  if (decodes == 0) failFormat(path, QStringLiteral("it holds no sound"));
  return decodes;
}

}  // namespace tarvo
