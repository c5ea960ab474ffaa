#include "platform/audio/StreamRepair.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tarvo::mpeg {
namespace {

uint32_t littleEndian32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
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

// The bytes around [begin, end) in which each byte is the one four before it, read a block at a
// time; `size` is the file's.
std::pair<int64_t, int64_t> periodicRun(ByteWindow& bytes, int64_t begin, int64_t end,
                                        int64_t size) {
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
  for (bool more = true; more && end < size;) {
    const int64_t n = std::min(kBlock, size - end);
    const unsigned char* w = bytes.at(end - 4, size_t(n + 4));  // [end - 4, end + n)
    if (!w) break;
    int64_t e = end;
    while (e < end + n && w[e - end + 4] == w[e - end]) ++e;
    more = e == end + n;
    end = e;
  }
  return {begin, end};
}

}  // namespace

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

int64_t StreamSource::inFile(int64_t at) const {
  for (const auto& [begin, end] : cut) {
    if (begin > at) break;
    at += end - begin;
  }
  return at;
}

int64_t StreamSource::readableSize() const {
  int64_t n = size;
  for (const auto& [begin, end] : cut) n -= end - begin;
  return n;
}

int64_t StreamSource::read(void* buffer, size_t bytes) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    const int64_t begin = inFile(pos);
    // Up to the next range cut out.
    const auto next = std::upper_bound(cut.begin(), cut.end(), begin,
                                       [](int64_t at, const auto& r) { return at < r.first; });
    const size_t want = next == cut.end()
                            ? bytes - done
                            : size_t(std::min<int64_t>(int64_t(bytes - done), next->first - begin));
    if (begin != filePos) {
      if (fseeko(file, off_t(begin), SEEK_SET) != 0) return done ? int64_t(done) : -1;
      filePos = begin;
    }
    const size_t n = std::fread(out + done, 1, want, file);
    if (n == 0 && std::ferror(file)) return done ? int64_t(done) : -1;
    const int64_t end = begin + int64_t(n);
    auto range = std::upper_bound(hidden.begin(), hidden.end(), begin,
                                  [](int64_t at, const auto& r) { return at < r.second; });
    for (; range != hidden.end() && range->first < end; ++range) {
      const int64_t from = std::max(begin, range->first), to = std::min(end, range->second);
      std::memset(out + done + (from - begin), kHiddenByte, size_t(to - from));
    }
    filePos = end;
    pos += int64_t(n);
    done += n;
    if (n < want) break;  // the end of the file
  }
  return int64_t(done);
}

int64_t StreamSource::seek(int64_t offset, int whence) {
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? pos
                       : whence == SEEK_END ? readableSize()
                                            : -1;
  const int64_t at = base + offset;
  if (base < 0 || at < 0) return -1;
  const int64_t there = inFile(at);
  if (fseeko(file, off_t(there), SEEK_SET) != 0) return -1;
  filePos = there;
  pos = at;
  return at;
}

const unsigned char* ByteWindow::at(int64_t offset, size_t n) {
  if (offset < 0 || n > kSpan) return nullptr;
  if (inMemory_) {
    if (offset > int64_t(memory_.size()) || int64_t(n) > int64_t(memory_.size()) - offset)
      return nullptr;
    return memory_.data() + offset;
  }
  if (offset < start_ || offset + int64_t(n) > start_ + int64_t(fill_)) {
    if (buffer_.empty()) buffer_.resize(kSpan);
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

int64_t id3v2TagBytes(const unsigned char* h) {
  if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF ||
      ((h[6] | h[7] | h[8] | h[9]) & 0x80))
    return 0;
  const int64_t body = int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | h[9];
  return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

int64_t id3v2TagsAt(ByteWindow& bytes, int64_t at, int64_t to) {
  int64_t total = 0;
  while (const unsigned char* h = bytes.at(at + total, 10)) {
    const int64_t tag = id3v2TagBytes(h);
    if (tag == 0 || tag > to - at - total) break;
    total += tag;
  }
  return total;
}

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

bool mayBeFrameHeader(const unsigned char* h) {
  return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 1) & 3) != 0 && (h[2] >> 4) != 15 &&
         ((h[2] >> 2) & 3) != 3;
}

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

bool streamAt(ByteWindow& bytes, int64_t at, size_t frames) {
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

bool FrameRuns::any() const {
  return std::find(inStream.begin(), inStream.end(), true) != inStream.end();
}

FrameRuns frameRuns(ByteWindow& bytes, const std::vector<int64_t>& begins,
                    const std::vector<int64_t>& read, int64_t spanEnd) {
  std::vector<FrameKind> kinds(begins.size());
  for (size_t i = 0; i < begins.size(); ++i)
    if (const unsigned char* h = bytes.at(begins[i], 4)) kinds[i] = frameKind(h);
  return frameRuns(begins, std::move(kinds), read, spanEnd);
}

FrameRuns frameRuns(std::vector<int64_t> begins, std::vector<FrameKind> kinds,
                    const std::vector<int64_t>& read, int64_t spanEnd) {
  const size_t fill = begins.size();
  FrameRuns runs;
  runs.inStream.assign(fill, false);
  size_t start = 0;
  for (size_t i = 1; i <= fill; ++i) {
    // A frame of free format (0 bytes here) follows no other.
    if (i < fill && kinds[i - 1].bytes > 0 && read[i - 1] + kinds[i - 1].bytes == read[i])
      continue;
    const bool last = i == fill && kinds[i - 1].bytes > 0 &&
                      begins[i - 1] + kinds[i - 1].bytes == spanEnd;
    if (i - start >= kStreamRun || last)
      std::fill(runs.inStream.begin() + long(start), runs.inStream.begin() + long(i), true);
    start = i;
  }
  runs.begins = std::move(begins);
  runs.kinds = std::move(kinds);
  return runs;
}

ByteRanges strayFrameHeaders(const FrameRuns& runs) {
  ByteRanges stray;
  for (size_t i = 0; i < runs.inStream.size(); ++i)
    if (!runs.inStream[i]) stray.emplace_back(runs.begins[i], runs.begins[i] + 4);
  return stray;
}

ByteRanges repeatedHeaderRuns(ByteWindow& bytes, const FrameRuns& runs, int64_t size) {
  ByteRanges found;
  for (size_t i = 0; i < runs.begins.size(); ++i) {
    const int64_t at = runs.begins[i];
    if (runs.kinds[i].rate == 0 || (!found.empty() && at < found.back().second)) continue;
    const unsigned char* h = bytes.at(at, 4 * kRepeatedHeaders);
    bool repeated = h != nullptr;
    for (int k = 1; repeated && k < kRepeatedHeaders; ++k)
      repeated = std::memcmp(h, h + 4 * k, 4) == 0;
    if (!repeated) continue;
    auto [begin, end] = periodicRun(bytes, at, at + 4 * kRepeatedHeaders, size);
    if (i > 0 && runs.kinds[i - 1].bytes > 0) {
      const int64_t before = runs.begins[i - 1] + runs.kinds[i - 1].bytes;
      if (before > begin && before <= at) begin = before;
    }
    // The run reaches into the header of the frame after it as far as that header is the same
    // as the run's: the frame begins at one of the last four bytes of the run.
    for (int64_t q = std::max(at + 4, end - 4); q < end; ++q) {
      const unsigned char* f = bytes.at(q, 4);
      const int frameBytes = f ? frameKind(f).bytes : 0;
      if (frameBytes > 0 && (streamAt(bytes, q, 2) || q + frameBytes >= size)) {
        end = q;
        break;
      }
    }
    found.emplace_back(begin, end);
  }
  return found;
}

int64_t MendedBytes::size() const {
  int64_t n = size_;
  for (const auto& [begin, end] : cut_) n -= std::min(end, size_) - std::min(begin, size_);
  return n;
}

int64_t MendedBytes::readAt(int64_t at) const {
  int64_t read = at;
  for (const auto& [begin, end] : cut_) {
    if (begin > at) break;
    if (at < end) return -1;
    read -= end - begin;
  }
  return read;
}

std::vector<unsigned char> MendedBytes::read(int64_t at, size_t n) {
  std::vector<unsigned char> out;
  // The file's place of the byte read at `at`.
  int64_t pos = at;
  auto c = cut_.begin();
  for (; c != cut_.end() && c->first <= pos; ++c) pos += c->second - c->first;
  while (out.size() < n && pos < size_) {
    const int64_t end = std::min({size_, c != cut_.end() ? c->first : size_,
                                  pos + int64_t(std::min(n - out.size(), ByteWindow::kSpan))});
    const unsigned char* b = bytes_.at(pos, size_t(end - pos));
    if (!b) break;
    const size_t base = out.size();
    out.insert(out.end(), b, b + (end - pos));
    auto h = std::upper_bound(hidden_.begin(), hidden_.end(), pos,
                              [](int64_t v, const auto& r) { return v < r.second; });
    for (; h != hidden_.end() && h->first < end; ++h)
      for (int64_t k = std::max(pos, h->first); k < std::min(end, h->second); ++k)
        out[base + size_t(k - pos)] = kHiddenByte;
    pos = end;
    if (c != cut_.end() && pos == c->first) pos = (c++)->second;
  }
  return out;
}

std::optional<std::vector<int64_t>> framesBetween(MendedBytes& bytes, int64_t from, int64_t to) {
  if (from > to) return std::nullopt;
  std::vector<int64_t> frames;
  int64_t at = from;
  for (;;) {
    const std::vector<unsigned char> h = bytes.read(at, 4);
    const FrameKind kind = h.size() == 4 ? frameKind(h.data()) : FrameKind{};
    if (kind.rate == 0 || kind.bytes <= 0 || at + kind.bytes > to) break;
    frames.push_back(at);
    at += kind.bytes;
  }
  // The rest, and the three bytes after it that a header beginning in it reads on into.
  while (at < to) {
    const int64_t n = std::min<int64_t>(to - at, int64_t(ByteWindow::kSpan) - 3);
    std::vector<unsigned char> b = bytes.read(at, size_t(n + 3));
    b.resize(size_t(n + 3), 0);
    for (int64_t i = 0; i < n; ++i)
      if (mayBeFrameHeader(b.data() + i) || std::memcmp(b.data() + i, "ID3", 3) == 0)
        return std::nullopt;
    at += n;
  }
  return frames;
}

}  // namespace tarvo::mpeg
