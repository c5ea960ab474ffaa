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
#include <deque>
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

// What the header of a frame found by chance reads as once it is hidden: a byte that makes no
// valid frame header with the bytes around it, so that mpg123 passes the hidden bytes over and
// finds no new header in them or at their edges. mpg123 syncs on eleven set bits (0xFF and the
// top three bits of the next byte); 0xF0 is no 0xFF, after a 0xFF it gives the reserved layer 00,
// and as the third byte of a header the bit-rate index 15, which is no rate. Zeros would not do:
// inside a run of 0xFF (erased flash memory) the 0xFF 0xFF before them and two zeros make the
// header of a frame of free format, found by the next scan two bytes before the one hidden.
constexpr unsigned char kHiddenByte = 0xF0;

// The file as mpg123 reads it: through stdio with a large buffer, which costs one system call per
// 64 KiB instead of two per frame (a whole-file scan reads every frame header), with the headers
// of frames found by chance in damaged bytes hidden (read as kHiddenByte), so that they are
// passed over, and with damage that lies between frames whole cut out (a run of one frame header
// repeated, damaged bytes before the first frame), so that the frames on both sides follow one
// another as in the file before the damage. mpg123's offsets (`pos`, its index of frames) count
// the bytes it reads; the ranges are the file's own.
using ByteRanges = std::vector<std::pair<int64_t, int64_t>>;  // [begin, end), in order, apart

struct StreamSource {
  FILE* file = nullptr;
  int64_t size = 0;     // of the file
  int64_t pos = 0;      // mpg123's
  int64_t filePos = 0;  // the file's, where `file` stands
  ByteRanges hidden;
  ByteRanges cut;

  // The place in the file of the byte mpg123 reads at `at`.
  int64_t inFile(int64_t at) const {
    for (const auto& [begin, end] : cut) {
      if (begin > at) break;
      at += end - begin;
    }
    return at;
  }
  int64_t readableSize() const {
    int64_t n = size;
    for (const auto& [begin, end] : cut) n -= end - begin;
    return n;
  }
};

// Adds byte ranges to `ranges`, merging those that touch.
void addRanges(ByteRanges& ranges, const ByteRanges& more) {
  ranges.insert(ranges.end(), more.begin(), more.end());
  std::sort(ranges.begin(), ranges.end());
  ByteRanges merged;
  for (const auto& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  ranges = std::move(merged);
}

mpg123_ssize_t readFile(void* handle, void* buffer, size_t bytes) {
  auto* source = static_cast<StreamSource*>(handle);
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    const int64_t begin = source->inFile(source->pos);
    // Up to the next range cut out.
    const auto next = std::upper_bound(source->cut.begin(), source->cut.end(), begin,
                                       [](int64_t at, const auto& r) { return at < r.first; });
    const size_t want = next == source->cut.end()
                            ? bytes - done
                            : size_t(std::min<int64_t>(int64_t(bytes - done), next->first - begin));
    if (begin != source->filePos) {
      if (fseeko(source->file, off_t(begin), SEEK_SET) != 0)
        return done ? mpg123_ssize_t(done) : -1;
      source->filePos = begin;
    }
    const size_t n = std::fread(out + done, 1, want, source->file);
    if (n == 0 && std::ferror(source->file)) return done ? mpg123_ssize_t(done) : -1;
    const int64_t end = begin + int64_t(n);
    auto range = std::upper_bound(source->hidden.begin(), source->hidden.end(), begin,
                                  [](int64_t at, const auto& r) { return at < r.second; });
    for (; range != source->hidden.end() && range->first < end; ++range) {
      const int64_t from = std::max(begin, range->first), to = std::min(end, range->second);
      std::memset(out + done + (from - begin), kHiddenByte, size_t(to - from));
    }
    source->filePos = end;
    source->pos += int64_t(n);
    done += n;
    if (n < want) break;  // the end of the file
  }
  return mpg123_ssize_t(done);
}

off_t seekFile(void* handle, off_t offset, int whence) {
  auto* source = static_cast<StreamSource*>(handle);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? source->pos
                       : whence == SEEK_END ? source->readableSize()
                                            : -1;
  const int64_t at = base + int64_t(offset);
  if (base < 0 || at < 0) return -1;
  const int64_t inFile = source->inFile(at);
  if (fseeko(source->file, off_t(inFile), SEEK_SET) != 0) return -1;
  source->filePos = inFile;
  source->pos = at;
  return off_t(at);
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

struct ConverterCloser {
  void operator()(SRC_STATE* src) const { src_delete(src); }
};

// Reads a few bytes anywhere in a file through a window of its own, without moving the position
// mpg123 reads from.
class ByteWindow {
 public:
  explicit ByteWindow(int fd) : fd_(fd) {}

  // The `n` bytes at `offset`, or nullptr when the file does not hold them.
  const unsigned char* at(int64_t offset, size_t n) {
    if (offset < 0 || n > kSpan) return nullptr;
    if (offset < start_ || offset + int64_t(n) > start_ + int64_t(fill_)) {
      ssize_t got = 0;
      do {
        got = ::pread(fd_, buffer_.data(), kSpan, off_t(offset));
      } while (got < 0 && errno == EINTR);
      start_ = offset;
      fill_ = got > 0 ? size_t(got) : 0;
      if (fill_ < n) return nullptr;
    }
    return buffer_.data() + (offset - start_);
  }

 private:
  static constexpr size_t kSpan = 64 * 1024;
  int fd_;
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kSpan);
  int64_t start_ = 0;
  size_t fill_ = 0;
};

uint32_t littleEndian32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A WAVE file whose sound is not MPEG audio (PCM, most often, under an MPEG name). MPEG audio in
// a WAVE wrapper (format 0x50 or 0x55) is MPEG audio all the same: mpg123 passes the wrapper by.
bool isWaveOfAnotherFormat(ByteWindow& bytes) {
  const unsigned char* head = bytes.at(0, 12);
  if (!head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  int64_t at = 12;
  for (int chunk = 0; chunk < 64; ++chunk) {
    const unsigned char* c = bytes.at(at, 10);
    if (!c) return false;
    if (std::memcmp(c, "fmt ", 4) == 0) {
      const int format = c[8] | c[9] << 8;
      return format != 0x50 && format != 0x55;
    }
    const uint32_t size = littleEndian32(c + 4);
    at += 8 + int64_t(size) + (size & 1);
  }
  return false;
}

// An ID3v2 header (10 bytes): the bytes of the whole tag, footer included; 0 when it is none.
int64_t id3v2TagBytes(const unsigned char* h) {
  if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF ||
      ((h[6] | h[7] | h[8] | h[9]) & 0x80))
    return 0;
  const int64_t body = int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | h[9];
  return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

// The bytes of the ID3v2 tags that follow one another from `at` on and end by `to`; 0 when no
// tag begins at `at`.
int64_t id3v2TagsAt(ByteWindow& bytes, int64_t at, int64_t to) {
  int64_t total = 0;
  while (const unsigned char* h = bytes.at(at + total, 10)) {
    const int64_t tag = id3v2TagBytes(h);
    if (tag == 0 || tag > to - at - total) break;
    total += tag;
  }
  return total;
}

// The bytes of an APEv2 tag without a header that begins at `at` and ends by `to`: a footer (flag
// bit 29 clear) further on whose size, the items and the footer, reaches back exactly to `at`. 0
// when there is none.
int64_t apeTagByFooter(ByteWindow& bytes, int64_t at, int64_t to) {
  constexpr int64_t kStep = 32 * 1024;
  static const char kKey[] = "APETAGEX";
  for (int64_t pos = at; pos + 32 <= to;) {
    const int64_t n = std::min(kStep, to - pos);  // footers that begin in [pos, pos + n - 31)
    const unsigned char* w = bytes.at(pos, size_t(n));
    if (!w || n < 32) return 0;
    for (int64_t i = 0; i + 32 <= n; ++i) {
      const auto* hit =
          static_cast<const unsigned char*>(std::memchr(w + i, 'A', size_t(n - 31 - i)));
      if (!hit) break;
      i = hit - w;
      if (std::memcmp(hit, kKey, 8) != 0 || (littleEndian32(hit + 20) & 0x20000000u)) continue;
      if (int64_t(littleEndian32(hit + 12)) == pos + i + 32 - at) return pos + i + 32 - at;
    }
    pos += n - 31;
  }
  return 0;
}

// The bytes of the tags that follow one another from `at` on and end by `to`, of any kind a part
// of a joined file can bring along at its end or start: ID3v1 (128 bytes), APEv2 (with its header
// or only its footer), ID3v2. Parts joined as `cat` joins them put the first part's ID3v1 block
// (which every file an encoder tags has) and APE tag (which a gain tool writes) in front of the
// second part's ID3v2 tag. 0 when no tag begins at `at`.
int64_t innerTagsAt(ByteWindow& bytes, int64_t at, int64_t to) {
  int64_t total = 0;
  for (;;) {
    const int64_t here = at + total, room = to - here;
    if (const int64_t id3v2 = id3v2TagsAt(bytes, here, to); id3v2 > 0) {
      total += id3v2;
      continue;
    }
    if (room >= 128) {
      if (const unsigned char* t = bytes.at(here, 3); t && std::memcmp(t, "TAG", 3) == 0) {
        total += 128;
        continue;
      }
    }
    if (room >= 32) {
      const unsigned char* a = bytes.at(here, 32);
      // A header (flag bit 29) of a tag that says it has one (bit 31); its size counts the items
      // and the footer.
      if (a && std::memcmp(a, "APETAGEX", 8) == 0 &&
          (littleEndian32(a + 20) & 0xA0000000u) == 0xA0000000u) {
        const int64_t tag = int64_t(littleEndian32(a + 12)) + 32;
        if (tag >= 64 && tag <= room) {
          total += tag;
          continue;
        }
      }
      if (const int64_t tag = apeTagByFooter(bytes, here, to); tag > 0) {
        total += tag;
        continue;
      }
    }
    return total;
  }
}

// The bytes after the start of the last frame in which the header of an ID3v2 tag without a
// footer is looked for: the frame, and a little left over from a download after it. mpg123 reads
// up to such a tag and passes over it; when it stopped earlier, at damage, the tag is looked for
// again once the scan has passed the damage.
constexpr int64_t kTagSearchBytes = 8 * 1024;

// The start of an ID3v2 tag that ends at `end` and begins at or after `from`: a tag with a footer
// is found from the footer; one without (a version 2.3 tag added at the end by a tagger) by a
// header within kTagSearchBytes of `from` whose size reaches exactly to `end`. -1 when there is
// none.
int64_t trailingId3v2(ByteWindow& bytes, int64_t from, int64_t end) {
  if (end - from < 10) return -1;
  if (const unsigned char* f = bytes.at(end - 10, 10); f && std::memcmp(f, "3DI", 3) == 0 &&
                                                       f[3] != 0xFF && f[4] != 0xFF &&
                                                       !((f[6] | f[7] | f[8] | f[9]) & 0x80)) {
    const int64_t body = int64_t(f[6]) << 21 | int64_t(f[7]) << 14 | int64_t(f[8]) << 7 | f[9];
    const int64_t start = end - 20 - body;
    const unsigned char* h = start >= from ? bytes.at(start, 10) : nullptr;
    if (h && id3v2TagBytes(h) == end - start) return start;
  }
  const int64_t n = std::min(end - from, kTagSearchBytes + 10);
  const unsigned char* w = bytes.at(from, size_t(n));
  for (int64_t i = 0; w && i + 10 <= n; ++i) {
    const auto* hit = static_cast<const unsigned char*>(std::memchr(w + i, 'I', size_t(n - i - 9)));
    if (!hit) break;
    i = hit - w;
    if (id3v2TagBytes(hit) == end - (from + i)) return from + i;
  }
  return -1;
}

// Where the frames of an MPEG file lie: after its ID3v2 tags (a cover picture can be most of
// the file) and before its tags at the end (ID3v1, APEv2, ID3v2). A tag at the end without a
// footer is looked for from `lastFrame` (the start of the last frame found) on.
struct AudioSpan {
  int64_t begin = 0, end = 0;
};

AudioSpan audioSpan(ByteWindow& bytes, int64_t size, int64_t lastFrame) {
  const int64_t begin = std::min(id3v2TagsAt(bytes, 0, std::numeric_limits<int64_t>::max()), size);
  int64_t end = size;
  for (;;) {
    if (end - begin >= 128) {
      const unsigned char* t = bytes.at(end - 128, 3);
      if (t && std::memcmp(t, "TAG", 3) == 0) {
        end -= 128;
        continue;
      }
    }
    if (end - begin >= 32) {
      const unsigned char* a = bytes.at(end - 32, 32);
      if (a && std::memcmp(a, "APETAGEX", 8) == 0) {
        // The size counts the items and the footer; a header, when there is one, comes on top.
        const int64_t total =
            int64_t(littleEndian32(a + 12)) + ((littleEndian32(a + 20) & 0x80000000u) ? 32 : 0);
        if (total >= 32 && total <= end - begin) {
          end -= total;
          continue;
        }
      }
    }
    if (const int64_t tag = trailingId3v2(bytes, std::max(begin, lastFrame), end); tag >= 0) {
      end = tag;
      continue;
    }
    break;
  }
  return {begin, end};
}

// What an MPEG audio frame header says of its frame (rate 0: no header).
struct FrameKind {
  int rate = 0;
  int samples = 0;
  int bytes = 0;  // 0 for a frame of free format, whose length the header does not give
};

FrameKind frameKind(const unsigned char* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return {};
  const int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layer = (h[1] >> 1) & 3;    // 3 layer I, 2 layer II, 1 layer III
  const int bitrateIndex = h[2] >> 4;
  const int rateIndex = (h[2] >> 2) & 3;
  if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3) return {};
  static constexpr int kRates[3] = {44100, 48000, 32000};
  const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const int samples = layer == 3 ? 384 : (layer == 1 && version != 3) ? 576 : 1152;
  // Bit rates in kbit/s: MPEG-1 layers I, II, III, then MPEG-2 and 2.5 layer I, layers II and III.
  static constexpr int kBitrates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
  const int table = version == 3 ? 3 - layer : layer == 3 ? 3 : 4;
  const int kbps = kBitrates[table][bitrateIndex];
  const int padding = (h[2] >> 1) & 1;
  const int bytes =
      layer == 3 ? (12000 * kbps / rate + padding) * 4 : samples / 8 * 1000 * kbps / rate + padding;
  return {rate, samples, bytes};
}

// mpg123's index of frame places grows by this many frames at a time, so it keeps every frame.
constexpr long kIndexGrowth = 16384;
// The most bytes an MPEG audio frame takes (free format included).
constexpr int64_t kMaxFrameBytes = 3456;
// How far short of its measured length a file with stretches at other rates may end: the
// converter rounds the length of each stretch.
constexpr int64_t kPadLimit = 1152;
// Reads in a row that give nothing before the stream counts as ended.
constexpr int kMaxStalls = 64;
// Frames that follow one another, each beginning where the one before ends, as data holding
// frame headers only by chance never shows: a stream. A file whose frames stop short of its end
// after such a run is read on past the damage; frames outside such runs are taken for headers
// found by chance in damaged bytes, and skipped.
constexpr size_t kStreamRun = 4;
// Copies of a frame header in a row, each right after the one before, that mark a run of the
// header repeated as damage (a copy tool that wrote the same four bytes over and over). No frame
// holds its own header again after it: mpg123 would take every copy for a frame, and decode the
// run as seconds of silence.
constexpr int kRepeatedHeaders = 3;

// Whether `frames` frames follow one another from `at`, each beginning where the one before
// ends, of one MPEG version, layer and sample rate: with kStreamRun of them, the start of a
// stream, as bytes that are not MPEG audio never show.
bool streamAt(ByteWindow& bytes, int64_t at, size_t frames = kStreamRun) {
  int first = -1;
  for (size_t k = 0; k < frames; ++k) {
    const unsigned char* h = bytes.at(at, 4);
    if (!h) return false;
    const FrameKind kind = frameKind(h);
    if (kind.bytes <= 0) return false;
    const int what = (h[1] & 0x1E) << 2 | ((h[2] >> 2) & 3);  // version, layer, rate index
    if (first >= 0 && what != first) return false;
    first = what;
    at += kind.bytes;
  }
  return true;
}

// Where the first stream of frames (see streamAt) begins at or after `from`; -1 when there is
// none.
int64_t firstStream(ByteWindow& bytes, int64_t from, int64_t to) {
  constexpr int64_t kStep = 32 * 1024;
  for (int64_t pos = from; pos + 4 <= to;) {
    const int64_t n = std::min(kStep, to - pos);
    const unsigned char* w = bytes.at(pos, size_t(n));
    if (!w) return -1;
    const auto* hit = static_cast<const unsigned char*>(std::memchr(w, 0xFF, size_t(n)));
    if (!hit) {
      pos += n;
      continue;
    }
    const int64_t at = pos + (hit - w);
    if (streamAt(bytes, at)) return at;
    pos = at + 1;
  }
  return -1;
}

// Scans of a damaged file at most: the first, one past the damage, and more while hiding the
// frames found by chance brings others to light (the bytes a frame found by chance took for its
// own are looked through again once its header is hidden).
constexpr int kScanPasses = 8;

// Decoded sound on its way out, held back a few seconds so that every block of it (an MPEG frame,
// a slice of a float WAV) is judged against the music on both sides before it plays. A damaged
// MPEG frame (bytes written over a file, side information that is garbage, a raised gain) or a
// damaged float WAV decodes to a burst above the music: up to 1e9, or only a few times full scale,
// or to samples that are no number. A hot master goes past full scale too (the overshoot of a
// master limited at full scale reaches about 1.4 in every decoder), but throughout: its loud
// blocks come back, and so are never far above the loudest music around them.
//
// A block is damage when a sample of it is no number or past kDamagedLevel, or when it goes past
// full scale and more than kJump times as loud as the loudest music around it: kAroundSeconds
// before it (the blocks that played, damage left out) and the same after it, from kGapSeconds on,
// past any damage as long as that (a file that ends sooner is measured on its last seconds, the
// block itself left out). Blocks next to damage that are louder than all the music around are
// the same damage (a run of frames at a raised gain, the tail of a damaged frame in the next one).
// Damage plays as silence: the sound before it fades out from where it stood over
// kDamageRampSeconds, and the sound after it fades back in over as long, so neither edge clicks.
// The length stays what it was. After a seek the music before the place is not known: the blocks
// are judged against the music after them.
class DamageGate {
 public:
  static constexpr float kDamagedLevel = 4.0f;  // 12 dB past full scale: no music gets there
  static constexpr double kJump = 2.0;          // 6 dB above the loudest music around
  static constexpr double kAroundSeconds = 4.0;
  static constexpr double kGapSeconds = 2.0;
  static constexpr double kDamageRampSeconds = 0.005;

  // Stereo frames at one rate.
  struct Block {
    std::vector<float> samples;
    int rate = 0;
    int frames() const { return int(samples.size() / 2); }
  };

  // An empty block to fill (its storage reused).
  Block take() {
    Block b;
    if (!spare_.empty()) {
      b.samples = std::move(spare_.back());
      spare_.pop_back();
      b.samples.clear();
    }
    return b;
  }
  void giveBack(Block&& b) {
    if (spare_.size() < kSpareBlocks) spare_.push_back(std::move(b.samples));
  }

  void push(Block&& b) {
    if (b.frames() == 0 || b.rate <= 0) return giveBack(std::move(b));
    Held h;
    h.level = levelOf(b.samples);
    h.start = nextStart_;
    h.seconds = double(b.frames()) / b.rate;
    nextStart_ += h.seconds;
    h.block = std::move(b);
    held_.push_back(std::move(h));
  }

  bool empty() const { return held_.empty(); }
  // The rate of the first block held (0 when none).
  int firstRate() const { return held_.empty() ? 0 : held_.front().block.rate; }
  // Whether the first block can be judged before the source ends: the sound held after it
  // reaches as far as its judgement looks.
  bool ready() const {
    return !held_.empty() &&
           nextStart_ - held_.front().start - held_.front().seconds >= kAroundSeconds;
  }

  // The first block held, judged: silenced with its ramps when it is damage. `ended`: the source
  // gives no more blocks.
  Block pop(bool ended) {
    Held h = std::move(held_.front());
    const bool damaged = isDamage(h, ended);
    held_.pop_front();
    ramp(h.block, damaged);
    lastDamaged_ = damaged;
    if (!damaged) past_.push_back({h.level, h.start});
    while (!past_.empty() && past_.front().start < h.start - kAroundSeconds) past_.pop_front();
    return std::move(h.block);
  }

  // After a seek: nothing is held, and the sound starts where it lands, with nothing to fade.
  void reset() {
    for (Held& h : held_) giveBack(std::move(h.block));
    held_.clear();
    past_.clear();
    nextStart_ = 0.0;
    lastDamaged_ = false;
    held0_ = held1_ = 0.0f;
    fadeOut_ = 0;
    fadeIn_ = std::numeric_limits<int>::max();
  }

 private:
  static constexpr size_t kSpareBlocks = 8;

  struct Held {
    Block block;
    float level = 0.0f;  // the largest sample, infinite for one that is no number
    double start = 0.0;  // seconds since the last reset
    double seconds = 0.0;
  };
  struct Past {
    float level;
    double start;
  };

  static float levelOf(const std::vector<float>& samples) {
    float level = 0.0f;
    for (const float s : samples) {
      const float a = std::fabs(s);
      if (!(a <= level)) level = std::isnan(a) ? std::numeric_limits<float>::infinity() : a;
    }
    return level;
  }
  static bool beyondMusic(float level) { return !(level <= kDamagedLevel); }
  // A block that is damage as it stands, against `loudest` music around.
  static bool burst(float level, float loudest) {
    return beyondMusic(level) || (level > 1.0f && level > kJump * loudest);
  }

  // The loudest block of the music around the first one held (see the class).
  float loudestAround(const Held& h, bool ended) const {
    float loudest = 0.0f;
    for (const Past& p : past_)
      if (p.start >= h.start - kAroundSeconds) loudest = std::max(loudest, p.level);
    double from = h.start + kGapSeconds;
    const double to = h.start + kAroundSeconds;
    if (ended && nextStart_ < to)
      from = std::min(from, nextStart_ - (kAroundSeconds - kGapSeconds));
    for (size_t j = 1; j < held_.size() && held_[j].start < to; ++j)
      if (held_[j].start >= from && !beyondMusic(held_[j].level))
        loudest = std::max(loudest, held_[j].level);
    return loudest;
  }

  bool isDamage(const Held& h, bool ended) const {
    const float loudest = loudestAround(h, ended);
    if (burst(h.level, loudest)) return true;
    if (!(h.level > loudest)) return false;
    if (lastDamaged_) return true;
    for (size_t j = 1; j < held_.size() && held_[j].level > loudest; ++j)
      if (burst(held_[j].level, loudest)) return true;
    return false;
  }

  void ramp(Block& b, bool damaged) {
    const int frames = b.frames();
    float* samples = b.samples.data();
    const int ramp = std::max(1, int(b.rate * kDamageRampSeconds));
    if (damaged) {
      for (int i = 0; i < frames; ++i) {
        const float g = fadeOut_ < ramp ? 1.0f - float(++fadeOut_) / float(ramp) : 0.0f;
        samples[2 * i] = held0_ * g;
        samples[2 * i + 1] = held1_ * g;
      }
      fadeIn_ = 0;
      return;
    }
    for (int i = 0; i < frames && fadeIn_ < ramp; ++i) {
      const float g = float(++fadeIn_) / float(ramp);
      samples[2 * i] *= g;
      samples[2 * i + 1] *= g;
    }
    if (frames > 0) {
      held0_ = samples[2 * frames - 2];
      held1_ = samples[2 * frames - 1];
    }
    fadeOut_ = 0;
  }

  std::deque<Held> held_;
  std::deque<Past> past_;  // the blocks that played within kAroundSeconds, damage left out
  std::vector<std::vector<float>> spare_;
  double nextStart_ = 0.0;
  bool lastDamaged_ = false;
  float held0_ = 0.0f, held1_ = 0.0f;             // the last sample passed on
  int fadeOut_ = 0;                               // frames of damage passed on since the sound
  int fadeIn_ = std::numeric_limits<int>::max();  // frames passed on since the damage ended
};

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
// plays on to its end; a damaged frame that decodes far above the music around it and past full
// scale plays as silence. A file that holds no MPEG audio, or holds it in only a small part of its
// bytes (frame headers found by chance in other data, as in a WAV file under an MPEG name), is
// refused.
class Mp3Decoder final : public AudioDecoder {
 public:
  explicit Mp3Decoder(const QString& path) {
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
    std::vector<RateStretch> stretches = mapFrames(path, bytes);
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

  bool measuredByDecoding() const override { return !source_.cut.empty(); }

  bool seek(int64_t frame) override {
    frame = std::clamp<int64_t>(frame, 0, lengthFrames_);
    rate_ = decodeRate_ = sampleRate_;
    state_ = State::Decoding;
    sourceEnded_ = false;
    pending_ = pendingAt_ = 0;
    skip_ = 0;
    stalls_ = 0;
    drained_ = false;
    gate_.reset();
    if (converter_) src_reset(converter_.get());
    outPos_ = frame;
    if (frame >= lengthFrames_) return true;
    if (stretches_.empty()) return mpg123_seek(handle_.get(), off_t(frame), SEEK_SET) >= 0;
    return seekAcrossRates(frame);
  }

 private:
  enum class State { Decoding, NewRate, Ended };

  // Opens the stream from the file's start and scans it whole: the exact sample count (gapless,
  // from the Info header when present, otherwise counted frame by frame) and the place of every
  // frame. The first frame is looked for only as far as mpg123 looks by default; past that, a
  // stream of frames is looked for in the rest of the file, and a file of other data, which holds
  // none, is refused. mpg123 also gives up on a stream after a kilobyte without a
  // frame header: a file whose frames hold a stream and stop short of its end is scanned again
  // with no such limit, so damage in the middle is passed over and the length reaches the end.
  // Frames found outside the stream (headers that turn up by chance in damaged bytes) are hidden
  // and the file scanned again, so they neither count nor sound. Without `findDamage`, the file
  // is scanned once with the damage found before (the frames map the stretches at other rates,
  // so they must be the same).
  void openStream(const QString& path, ByteWindow& bytes, bool gapless, bool findDamage) {
    mpg123_handle* mh = handle_.get();
    long rate = 0;
    bool mono = false;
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
        // that began with a page of zeros, a disk's garbage) may take more. A file with no
        // stream in it holds no MPEG audio.
        if (pass != 0 || !source_.cut.empty() || !cutBeforeFirstStream(bytes))
          failFormat(path, QStringLiteral("it holds no MPEG audio"));
        continue;
      }
      mpg123_frameinfo2 first{};
      mono = mpg123_info2(mh, &first) == MPG123_OK && first.mode == MPG123_M_MONO;
      if (mpg123_scan(mh) != MPG123_OK) failFormat(path, QStringLiteral("the stream is damaged"));
      span_ = audioSpan(bytes, fileSize_, lastFrameOffset());
      runs_ = frameRuns(bytes);
      if (!findDamage || pass + 1 == kScanPasses) break;
      bool again = cutRepeatedHeaders(bytes, runs_);
      if (runs_.any()) {
        again = hideStrayFrames(runs_) || again;
      } else if (!again) {
        // None of the frames mpg123 found lies in a stream: it took frames found by chance in
        // damaged bytes before the first frame, and gave up in them.
        if (pass == 0 && source_.cut.empty() && cutBeforeFirstStream(bytes)) continue;
        break;
      }
      if (resyncLimit_ >= 0 && stopsShort()) {
        resyncLimit_ = -1;  // for the decoding too, which meets the same damage
        again = true;
      }
      if (!again) break;
    }
    const off_t length = mpg123_length(mh);
    if (length <= 0) failFormat(path, QStringLiteral("it holds no MPEG audio"));
    sampleRate_ = int(rate);
    rate_ = sampleRate_;
    channels_ = mono ? 1 : 2;
    lengthFrames_ = int64_t(length);
  }

  // Cuts out the bytes before the first stream of frames in the file (after the ID3v2 tags at
  // its start), with the frames found by chance in them, so that mpg123 begins at the stream;
  // they do not count as part of the file's sound. False when there is no stream, or nothing
  // before it.
  bool cutBeforeFirstStream(ByteWindow& bytes) {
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

  // Where the last frame the scan found starts; 0 when it found none.
  int64_t lastFrameOffset() const {
    const FrameIndex index = frameIndex();
    return index.fill() ? index.offsets.back() : 0;
  }

  // The scan stopped before the end of the audio span: more bytes follow the last frame found
  // than its frames can take.
  bool stopsShort() const {
    const FrameIndex index = frameIndex();
    return index.fill() && span_.end - index.offsets.back() > kMaxFrameBytes * index.step;
  }

  // The frames of the index, what their headers say, and which of them lie in a stream: in a run
  // of kStreamRun frames or more, each beginning where the one before ends (as mpg123 reads
  // them: across damage that is cut out).
  struct FrameRuns {
    std::vector<int64_t> begins;
    std::vector<FrameKind> kinds;
    std::vector<bool> inStream;
    bool any() const { return std::find(inStream.begin(), inStream.end(), true) != inStream.end(); }
  };

  // Empty when the index cannot tell (it keeps only every few frames' places). A frame of free
  // format, which does not say its length, is in no run.
  FrameRuns frameRuns(ByteWindow& bytes) const {
    const FrameIndex index = frameIndex();
    const size_t fill = index.fill();
    if (!fill || index.step != 1) return {};
    FrameRuns runs;
    runs.begins = index.offsets;
    runs.kinds.resize(fill);
    for (size_t i = 0; i < fill; ++i)
      if (const unsigned char* h = bytes.at(runs.begins[i], 4)) runs.kinds[i] = frameKind(h);
    runs.inStream.assign(fill, false);
    size_t start = 0;
    for (size_t i = 1; i <= fill; ++i) {
      // A frame of free format (0 bytes here) follows no other.
      if (i < fill && runs.kinds[i - 1].bytes > 0 &&
          index.read[i - 1] + runs.kinds[i - 1].bytes == index.read[i])
        continue;
      // The last frames of the file, after a tag or a few damaged bytes, or after a frame whose
      // header gives a wrong length, may be fewer than a stream's run; ending exactly where the
      // sound of the file ends, as frames found by chance never do, they are the stream's.
      const bool last = i == fill && runs.kinds[i - 1].bytes > 0 &&
                        runs.begins[i - 1] + runs.kinds[i - 1].bytes == span_.end;
      if (i - start >= kStreamRun || last)
        std::fill(runs.inStream.begin() + long(start), runs.inStream.begin() + long(i), true);
      start = i;
    }
    return runs;
  }

  // Hides the headers of the frames found outside the stream's runs, so that mpg123 finds no
  // header there and looks on for the next one, in the damage or at the stream's next frame;
  // false when there are none.
  bool hideStrayFrames(const FrameRuns& runs) {
    ByteRanges more;
    for (size_t i = 0; i < runs.inStream.size(); ++i)
      if (!runs.inStream[i]) more.emplace_back(runs.begins[i], runs.begins[i] + 4);
    addRanges(source_.hidden, more);
    return !more.empty();
  }

  // Cuts out the runs of a frame header repeated over and over (kRepeatedHeaders copies or more,
  // each right after the one before) that frames of the index begin in: the whole run, copies
  // cut short at its edges included, so that mpg123 takes no copy for a frame and the frames on
  // both sides follow one another with no gap. A run begins where the frame before it ends, and
  // ends where a frame that goes on into the stream begins (a run is most often of the file's
  // own header, so the run and the frame after it can share their first bytes). Frames of a run
  // follow one another when the frame's length is a multiple of four, so they are looked for in the
  // stream too. False when there are none.
  bool cutRepeatedHeaders(ByteWindow& bytes, const FrameRuns& runs) {
    ByteRanges more;
    for (size_t i = 0; i < runs.begins.size(); ++i) {
      const int64_t at = runs.begins[i];
      if (runs.kinds[i].rate == 0 || (!more.empty() && at < more.back().second)) continue;
      const unsigned char* h = bytes.at(at, 4 * kRepeatedHeaders);
      bool repeated = h != nullptr;
      for (int k = 1; repeated && k < kRepeatedHeaders; ++k)
        repeated = std::memcmp(h, h + 4 * k, 4) == 0;
      if (!repeated) continue;
      auto [begin, end] = periodicRun(bytes, at, at + 4 * kRepeatedHeaders);
      if (i > 0 && runs.kinds[i - 1].bytes > 0) {
        const int64_t before = runs.begins[i - 1] + runs.kinds[i - 1].bytes;
        if (before > begin && before <= at) begin = before;
      }
      // The run reaches into the header of the frame after it as far as that header is the same
      // as the run's: the frame begins at one of the last four bytes of the run.
      for (int64_t q = std::max(at + 4, end - 4); q < end; ++q) {
        const unsigned char* f = bytes.at(q, 4);
        const int frameBytes = f ? frameKind(f).bytes : 0;
        if (frameBytes > 0 && (streamAt(bytes, q, 2) || q + frameBytes >= fileSize_)) {
          end = q;
          break;
        }
      }
      more.emplace_back(begin, end);
    }
    addRanges(source_.cut, more);
    return !more.empty();
  }

  // The bytes around [begin, end) in which each byte is the one four before it, read a block at
  // a time.
  std::pair<int64_t, int64_t> periodicRun(ByteWindow& bytes, int64_t begin, int64_t end) const {
    constexpr int64_t kBlock = 32 * 1024;
    for (bool more = true; more && begin > 0;) {
      const int64_t from = std::max<int64_t>(0, begin - kBlock);
      const unsigned char* w = bytes.at(from, size_t(begin + 4 - from));  // [from, begin + 4)
      if (!w) break;
      int64_t b = begin;
      while (b > from && w[b - 1 - from] == w[b + 3 - from]) --b;
      more = b == from;
      begin = b;
    }
    for (bool more = true; more && end < fileSize_;) {
      const int64_t n = std::min(kBlock, fileSize_ - end);
      const unsigned char* w = bytes.at(end - 4, size_t(n + 4));  // [end - 4, end + n)
      if (!w) break;
      int64_t e = end;
      while (e < end + n && w[e - end + 4] == w[e - end]) ++e;
      more = e == end + n;
      end = e;
    }
    return {begin, end};
  }

  // What the header of the index's frame `i` (at `offset`) says; read by the last scan when it
  // could tell the runs.
  FrameKind kindOf(size_t i, int64_t offset, ByteWindow& bytes) const {
    if (i < runs_.kinds.size()) return runs_.kinds[i];
    const unsigned char* h = bytes.at(offset, 4);
    return h ? frameKind(h) : FrameKind{};
  }

  // Reads the places of the frames from mpg123's index. A file whose frames cover less than a
  // quarter of the bytes between its tags (after the damage cut out before its first stream) is
  // refused; tags inside the stream count as tags (MP3s joined with their own tags: mpg123
  // passes over a tag where a frame ends, and its cover picture can be larger than all the
  // sound). Gives the stretches of the file at one rate each when some frames have another rate
  // than the first; none otherwise.
  std::vector<RateStretch> mapFrames(const QString& path, ByteWindow& bytes) {
    const FrameIndex index = frameIndex();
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
    rate_ = decodeRate_ = s.rate;
    const int64_t into =
        std::clamp<int64_t>(std::llround((double(frame) - s.outStart) * s.rate / sampleRate_), 0,
                            s.frames * s.frameSamples);
    if (mpg123_seek_frame(handle_.get(), off_t(s.firstFrame + into / s.frameSamples), SEEK_SET) < 0)
      return false;
    skip_ = into % s.frameSamples;
    return true;
  }

  // Takes the next frame, judged, into decoded_ (the gate decodes ahead as far as it needs to
  // judge it); notes a change of rate and the end.
  void decode() {
    while (!sourceEnded_ && !gate_.ready()) decodeFrame();
    if (gate_.empty()) {
      state_ = State::Ended;
      return;
    }
    if (gate_.firstRate() != rate_) {
      nextRate_ = gate_.firstRate();
      state_ = State::NewRate;
      return;
    }
    DamageGate::Block block = gate_.pop(sourceEnded_);
    std::swap(decoded_, block.samples);
    gate_.giveBack(std::move(block));
    const auto n = int64_t(decoded_.size() / 2);
    const int64_t dropped = std::min(skip_, n);
    skip_ -= dropped;
    pendingAt_ = int(dropped);
    pending_ = int(n - dropped);
  }

  // Decodes the next MPEG frame into the gate; notes the rate it comes at and the end.
  void decodeFrame() {
    mpg123_handle* mh = handle_.get();
    off_t number = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int rc = mpg123_decode_frame(mh, &number, &audio, &bytes);
    const size_t n = bytes / (2 * sizeof(float));
    if (n > 0) {
      DamageGate::Block block = gate_.take();
      const auto* samples = reinterpret_cast<const float*>(audio);
      block.samples.assign(samples, samples + 2 * n);
      block.rate = decodeRate_;
      gate_.push(std::move(block));
      stalls_ = 0;
    } else if (++stalls_ > kMaxStalls) {
      sourceEnded_ = true;  // no progress without an error: the end rather than a spin
      return;
    }
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || channels != 2 ||
          rate <= 0)
        sourceEnded_ = true;
      else
        decodeRate_ = int(rate);
      return;
    }
    if (rc != MPG123_OK) sourceEnded_ = true;  // the end of the stream, or damage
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

  // Owned through unique_ptrs so that a constructor that raises still frees them; the file is
  // declared first so that it closes after the decoder.
  std::unique_ptr<FILE, FileCloser> file_;
  std::unique_ptr<mpg123_handle, Mpg123Closer> handle_;
  std::unique_ptr<SRC_STATE, ConverterCloser> converter_;
  StreamSource source_;
  int64_t fileSize_ = 0;
  long resyncLimit_ = 0;  // bytes mpg123 searches for the next frame header; -1: to the end
  AudioSpan span_;
  int64_t streamStart_ = 0;  // where the first stream begins, when damage before it is cut
  FrameRuns runs_;           // of the last scan
  std::vector<RateStretch> stretches_;  // empty while the whole file has one rate
  int64_t padLimit_ = 0;
  std::vector<float> decoded_;  // one MPEG frame's stereo frames at the rate mpg123 gives (rate_)
  DamageGate gate_;             // the frames decoded ahead, each at the rate mpg123 gave it
  int decodeRate_ = 0;          // the rate mpg123 decodes at
  bool sourceEnded_ = false;    // mpg123 gives no more frames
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

// libsndfile reading a descriptor of ours (opened close-on-exec; libsndfile's own open is not).
// The descriptor is handed over: libsndfile closes it with the file, and also when the open
// fails (whatever it is told), so it is never closed twice, which would close a descriptor
// another thread has opened under the same number meanwhile.
//
// Opens are made holding sndfileOpenLock(), so `error` is this open's own.
struct SndfileHandle {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  QString error;  // why the open failed

  explicit SndfileHandle(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = QStringLiteral("the file cannot be opened");
      return;
    }
    const std::lock_guard lock(sndfileOpenLock());
    file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file) error = QString::fromLocal8Bit(sf_strerror(nullptr));
  }
  ~SndfileHandle() { reset(); }
  SndfileHandle(SndfileHandle&& o) noexcept
      : file(std::exchange(o.file, nullptr)), info(o.info), error(std::move(o.error)) {}
  SndfileHandle(const SndfileHandle&) = delete;
  SndfileHandle& operator=(const SndfileHandle&) = delete;
  void reset() {
    if (file) sf_close(file);
    file = nullptr;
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
    gated_ = mayPassFullScale(info.format);
    blockFrames_ = std::max(64, sampleRate_ / 40);
  }

  int readStereo(float* out, int frames) override {
    if (!gated_) return readFile(out, frames);
    // Samples beyond full scale: the sound goes through the gate, a block at a time.
    int got = 0;
    while (got < frames) {
      if (at_ < block_.frames()) {
        const int n = std::min(frames - got, block_.frames() - at_);
        std::copy_n(block_.samples.data() + 2 * size_t(at_), 2 * size_t(n), out + 2 * size_t(got));
        at_ += n;
        got += n;
        continue;
      }
      while (!ended_ && !gate_.ready()) {
        DamageGate::Block next = gate_.take();
        next.samples.resize(2 * size_t(blockFrames_));
        next.rate = sampleRate_;
        const int n = readFile(next.samples.data(), blockFrames_);
        next.samples.resize(2 * size_t(n));
        ended_ = n < blockFrames_;
        gate_.push(std::move(next));
      }
      if (gate_.empty()) break;
      gate_.giveBack(std::move(block_));
      block_ = gate_.pop(ended_);
      at_ = 0;
    }
    return got;
  }

  bool seek(int64_t frame) override {
    frame = std::clamp<int64_t>(frame, 0, lengthFrames_);
    gate_.reset();
    block_.samples.clear();
    at_ = 0;
    ended_ = false;
    return sf_seek(file_, sf_count_t(frame), SEEK_SET) >= 0;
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
      got += int(n);
    }
    return got;
  }

  SndfileHandle handle_;
  SNDFILE* file_ = nullptr;
  bool gated_ = false;
  int blockFrames_ = 0;
  DamageGate gate_;
  DamageGate::Block block_;  // judged, being passed on from at_
  int at_ = 0;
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
std::unique_ptr<AudioDecoder> openDecoder(const QString& path) {
  if (hasMpegExtension(path)) return std::make_unique<Mp3Decoder>(path);

  SndfileHandle handle(path);
  if (handle.file) {
    const int sub = handle.info.format & SF_FORMAT_SUBMASK;
    if ((handle.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ||
        sub == SF_FORMAT_MPEG_LAYER_I || sub == SF_FORMAT_MPEG_LAYER_II ||
        sub == SF_FORMAT_MPEG_LAYER_III) {
      // MPEG audio under another name or in a WAV file: mpg123 gives the exact gapless length,
      // and passes over damaged frames where libsndfile's decoder stops at the first.
      handle.reset();
      return std::make_unique<Mp3Decoder>(path);
    }
    return std::make_unique<SndfileDecoder>(path, std::move(handle));
  }
  const QString why = handle.error;
  handle.reset();
  if (looksLikeMpeg(path)) return std::make_unique<Mp3Decoder>(path);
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

  const auto reopen = [&path] {
    std::unique_ptr<AudioDecoder> fresh = openDecoder(path);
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

  if (check == LengthCheck::Later) {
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
