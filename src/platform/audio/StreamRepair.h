#pragma once

// Finding the MPEG audio in a damaged file and repairing the stream mpg123 reads from it: where
// its frames and tags lie, which frames hold a stream and which turned up by chance in damaged
// bytes, and the byte ranges to hide or cut out so that mpg123 decodes the stream alone. Nothing
// here decodes: it reads bytes (a file, or bytes in memory) and frame places mpg123 found.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tarvo::mpeg {

// Byte ranges [begin, end) of a file, in order, apart.
using ByteRanges = std::vector<std::pair<int64_t, int64_t>>;

// Adds byte ranges to `ranges`, merging those that touch.
void addRanges(ByteRanges& ranges, const ByteRanges& more);

// What the header of a frame found by chance reads as once it is hidden: a byte that makes no
// valid frame header with the bytes around it, so that mpg123 passes the hidden bytes over and
// finds no new header in them or at their edges. mpg123 syncs on eleven set bits (0xFF and the
// top three bits of the next byte); 0xF0 is no 0xFF, after a 0xFF it gives the reserved layer 00,
// and as the third byte of a header the bit-rate index 15, which is no rate. Zeros would not do:
// inside a run of 0xFF (erased flash memory) the 0xFF 0xFF before them and two zeros make the
// header of a frame of free format, found by the next scan two bytes before the one hidden.
inline constexpr unsigned char kHiddenByte = 0xF0;

// The file as mpg123 reads it: through stdio (a large buffer costs one system call per 64 KiB
// instead of two per frame; a whole-file scan reads every frame header), with the headers of
// frames found by chance in damaged bytes hidden (read as kHiddenByte), so that they are passed
// over, and with damage that lies between frames whole cut out (a run of one frame header
// repeated, damaged bytes before the first frame), so that the frames on both sides follow one
// another as in the file before the damage. mpg123's offsets (`pos`, its index of frames) count
// the bytes it reads; the ranges are the file's own.
struct StreamSource {
  FILE* file = nullptr;
  int64_t size = 0;     // of the file
  int64_t pos = 0;      // mpg123's
  int64_t filePos = 0;  // the file's, where `file` stands
  ByteRanges hidden;
  ByteRanges cut;

  // The place in the file of the byte mpg123 reads at `at`.
  int64_t inFile(int64_t at) const;
  int64_t readableSize() const;
  // Reads up to `bytes` bytes at `pos` on: the count read (short only at the end), -1 on an
  // error before any byte.
  int64_t read(void* buffer, size_t bytes);
  // Moves `pos` as lseek does: the new place, -1 when it cannot.
  int64_t seek(int64_t offset, int whence);
};

// Reads a few bytes anywhere in a file through a window of its own, without moving the position
// mpg123 reads from; or reads them from bytes in memory.
class ByteWindow {
 public:
  explicit ByteWindow(int fd) : fd_(fd) {}
  explicit ByteWindow(std::span<const unsigned char> bytes) : memory_(bytes), inMemory_(true) {}

  // The `n` bytes at `offset`, or nullptr when the file does not hold them (n at most kSpan).
  const unsigned char* at(int64_t offset, size_t n);

  static constexpr size_t kSpan = 64 * 1024;

 private:
  int fd_ = -1;
  std::span<const unsigned char> memory_;
  bool inMemory_ = false;
  std::vector<unsigned char> buffer_;
  int64_t start_ = 0;
  size_t fill_ = 0;
};

// A WAVE file whose sound is not MPEG audio (PCM, most often, under an MPEG name). MPEG audio in
// a WAVE wrapper (format 0x50 or 0x55) is MPEG audio all the same: mpg123 passes the wrapper by.
bool isWaveOfAnotherFormat(ByteWindow& bytes);

// An ID3v2 header (10 bytes): the bytes of the whole tag, footer included; 0 when it is none.
int64_t id3v2TagBytes(const unsigned char* header);

// The bytes of the ID3v2 tags that follow one another from `at` on and end by `to`; 0 when no
// tag begins at `at`.
int64_t id3v2TagsAt(ByteWindow& bytes, int64_t at, int64_t to);

// The bytes of the tags that follow one another from `at` on and end by `to`, of any kind a part
// of a joined file can bring along at its end or start: ID3v1 (128 bytes), APEv2 (with its header
// or only its footer), ID3v2. Parts joined as `cat` joins them put the first part's ID3v1 block
// (which every file an encoder tags has) and APE tag (which a gain tool writes) in front of the
// second part's ID3v2 tag. 0 when no tag begins at `at`.
int64_t innerTagsAt(ByteWindow& bytes, int64_t at, int64_t to);

// Where the frames of an MPEG file lie: after its ID3v2 tags (a cover picture can be most of
// the file) and before its tags at the end (ID3v1, APEv2, ID3v2). A tag at the end without a
// footer is looked for from `lastFrame` (the start of the last frame found) on.
struct AudioSpan {
  int64_t begin = 0, end = 0;
};
AudioSpan audioSpan(ByteWindow& bytes, int64_t size, int64_t lastFrame);

// What an MPEG audio frame header (4 bytes) says of its frame (rate 0: no header).
struct FrameKind {
  int rate = 0;
  int samples = 0;
  int bytes = 0;  // 0 for a frame of free format, whose length the header does not give
};
FrameKind frameKind(const unsigned char* header);

// Whether mpg123 may take the four bytes at `header` for a frame header: the sync bits, a layer, a
// bit rate and a sample rate that are not reserved, whatever the version bits say (mpg123 reads
// the reserved version as MPEG 2.5). Every header frameKind() reads is one.
bool mayBeFrameHeader(const unsigned char* header);

// The most bytes an MPEG audio frame takes (free format included).
inline constexpr int64_t kMaxFrameBytes = 3456;
// Frames that follow one another, each beginning where the one before ends, as data holding
// frame headers only by chance never shows: a stream. A file whose frames stop short of its end
// after such a run is read on past the damage; frames outside such runs are taken for headers
// found by chance in damaged bytes, and skipped.
inline constexpr size_t kStreamRun = 4;
// Copies of a frame header in a row, each right after the one before, that mark a run of the
// header repeated as damage (a copy tool that wrote the same four bytes over and over). No frame
// holds its own header again after it: mpg123 would take every copy for a frame, and decode the
// run as seconds of silence.
inline constexpr int kRepeatedHeaders = 3;

// Whether `frames` frames follow one another from `at`, each beginning where the one before
// ends, of one MPEG version, layer and sample rate: with kStreamRun of them, the start of a
// stream, as bytes that are not MPEG audio never show.
bool streamAt(ByteWindow& bytes, int64_t at, size_t frames = kStreamRun);

// Where the first stream of frames (see streamAt) begins in [from, to); -1 when there is none.
int64_t firstStream(ByteWindow& bytes, int64_t from, int64_t to);

// The frames mpg123's index holds, what their headers say, and which of them lie in a stream: in
// a run of kStreamRun frames or more, each beginning where the one before ends (as mpg123 reads
// them: across damage that is cut out).
struct FrameRuns {
  std::vector<int64_t> begins;  // in the file
  std::vector<FrameKind> kinds;
  std::vector<bool> inStream;
  bool any() const;
};

// The runs of the frames that begin at `begins` in the file and at `read` in what mpg123 reads
// (the same places until damage is cut out), one entry for every frame. A frame of free format,
// which does not say its length, is in no run. The last frames of a file, after a tag or a few
// damaged bytes, or after a frame whose header gives a wrong length, may be fewer than a stream's
// run; ending exactly at `spanEnd`, where the sound of the file ends, as frames found by chance
// never do, they are the stream's.
FrameRuns frameRuns(ByteWindow& bytes, const std::vector<int64_t>& begins,
                    const std::vector<int64_t>& read, int64_t spanEnd);
// The same for frames whose headers were read before (`kinds`, one for every frame).
FrameRuns frameRuns(std::vector<int64_t> begins, std::vector<FrameKind> kinds,
                    const std::vector<int64_t>& read, int64_t spanEnd);

// The headers of the frames outside the stream's runs: hidden, mpg123 finds no header there and
// looks on for the next one, in the damage or at the stream's next frame.
ByteRanges strayFrameHeaders(const FrameRuns& runs);

// The runs of a frame header repeated over and over (kRepeatedHeaders copies or more, each right
// after the one before) that frames of `runs` begin in, to cut out: the whole run, copies cut
// short at its edges included, so that mpg123 takes no copy for a frame and the frames on both
// sides follow one another with no gap. A run begins where the frame before it ends, and ends
// where a frame that goes on into the stream begins (a run is most often of the file's own
// header, so the run and the frame after it can share their first bytes). Frames of a run follow
// one another when the frame's length is a multiple of four, so they are looked for in the
// stream too. `size` is the file's.
ByteRanges repeatedHeaderRuns(ByteWindow& bytes, const FrameRuns& runs, int64_t size);

// The file's bytes as mpg123 reads them through a StreamSource with `hidden` hidden and `cut`
// cut out: its places count the bytes it reads.
class MendedBytes {
 public:
  MendedBytes(ByteWindow& bytes, const ByteRanges& hidden, const ByteRanges& cut, int64_t size)
      : bytes_(bytes), hidden_(hidden), cut_(cut), size_(size) {}

  // The bytes mpg123 reads.
  int64_t size() const;
  // Where mpg123 reads the file's byte `at`: -1 for a byte cut out.
  int64_t readAt(int64_t at) const;
  // Up to `n` bytes that mpg123 reads from its place `at` on; fewer at the end.
  std::vector<unsigned char> read(int64_t at, size_t n);

 private:
  ByteWindow& bytes_;
  const ByteRanges& hidden_;
  const ByteRanges& cut_;
  int64_t size_;
};

// What mpg123 takes for frames in what it reads from `from` (where a frame ends) to `to` (where
// the next frame it knows of begins, or the end): the frames that follow one another from `from`
// on, each beginning where the one before ends and ending by `to` (their places as mpg123 reads
// them); after them, nothing it could take for a frame or a tag: nothing that may be a frame
// header (mayBeFrameHeader) and no ID3v2 tag begins in the bytes up to `to`. Nothing when it may
// take anything else.
std::optional<std::vector<int64_t>> framesBetween(MendedBytes& bytes, int64_t from, int64_t to);

}  // namespace tarvo::mpeg
