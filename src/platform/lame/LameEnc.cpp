/*
 * Encodes 16-bit PCM to MP3 through the LAME library behind numbered stream handles.
 * beInitStreamChannels turns a configuration record into a configured library stream and files it
 * in a table under a new id; the later calls find it by that id. The order is init, encode chunks,
 * beDeinitStream to flush, beCloseStream, then beWriteVBRHeader once the output file holds the
 * encoded bytes. The last two are linked by one shared header frame: closing a stream replaces it,
 * and writing the header consumes it.
 */
#include "platform/lame/LameEnc.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/fso/SaveFaults.h"

namespace tarvo {

namespace {

// At most this many streams are open at once; a caller that leaks streams meets
// kBeErrNoMoreHandles instead of exhausting memory.
constexpr size_t kMaxStreams = 256;

// Owns one library handle, so dropping the owning pointer closes the encoder, also on the early
// returns of beInitStreamChannels.
struct Stream {
  lame_t lame = nullptr;
  uint32_t channels = 2;
  // The room the encode and flush calls tell the library it has. The caller's real buffer length
  // is never passed in, so its buffer must be at least this long.
  uint32_t outBufferSize = 0;
  bool flushed = false;
  ~Stream() {
    if (lame) lame_close(lame);
  }
};

// The mutex guards the table, the next id and the header frame; encoding itself runs outside it.
struct Streams {
  std::mutex mutex;
  std::unordered_map<uint32_t, std::unique_ptr<Stream>> open;
  uint32_t next = 1;
  // The header frame of the last stream closed after its flush, for beWriteVBRHeader.
  std::vector<uint8_t> headerFrame;
};

Streams& streams() {
  static Streams s;
  return s;
}

// The table keeps ownership: the pointer lasts only until beCloseStream is called for that id.
Stream* findStream(uint32_t id) {
  Streams& s = streams();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.open.find(id);
  return it == s.open.end() ? nullptr : it->second.get();
}

// The library's preset for the record's preset numbers that map onto one, else 0.
int libraryPreset(int32_t preset) {
  switch (preset) {
    case 4:
      return R3MIX;
    case 6:
      return STANDARD;
    case 7:
      return STANDARD_FAST;
    case 8:
      return EXTREME;
    case 9:
      return EXTREME_FAST;
    case 10:
      return INSANE;
    case 13:
      return MEDIUM;
    case 14:
      return MEDIUM_FAST;
    default:
      return 0;
  }
}

// Applies the record to a new library stream of `channels` input channels; false when a setting
// is refused.
bool applyConfig(lame_t lame, const BeConfig& c, uint32_t channels) {
  bool ok = true;
  // A refused setting is remembered and the remaining ones are still applied; the caller then
  // discards the stream.
  auto check = [&ok](int result) { ok = ok && result >= 0; };
  check(lame_set_in_samplerate(lame, static_cast<int>(c.sampleRate)));
  check(lame_set_num_channels(lame, static_cast<int>(channels)));
  // The cast relies on the 0 to 3 range check in beInitStreamChannels. Mono input overrides the
  // record's mode.
  check(lame_set_mode(lame, channels == 1 ? MONO : static_cast<MPEG_mode>(c.mode)));
  // With no tag put out by the library itself, the header placeholder can stand at offset 0, where
  // beWriteVBRHeader looks for it.
  lame_set_write_id3tag_automatic(lame, 0);
  check(lame_set_bWriteVbrTag(lame, c.writeVbrHeader ? 1 : 0));
  check(lame_set_original(lame, c.original ? 1 : 0));
  check(lame_set_copyright(lame, c.copyright ? 1 : 0));
  check(lame_set_extension(lame, c.privateBit ? 1 : 0));
  check(lame_set_error_protection(lame, c.crc ? 1 : 0));
  check(lame_set_emphasis(lame, static_cast<int>(c.emphasis)));
  check(lame_set_strict_ISO(lame, c.strictIso ? 1 : 0));

  // Limited while still unsigned, so a huge value becomes 320 instead of a negative int.
  const int bitRate = static_cast<int>(std::min<uint32_t>(c.bitRate, 320));
  switch (c.preset) {
    case 0:
    case 1:
    case 2:
    case 5: {
      // Normal, low, high and very high quality: the encoder's quality 5, 9, 2 and 0.
      const int quality = c.preset == 0 ? 5 : c.preset == 1 ? 9 : c.preset == 2 ? 2 : 0;
      check(lame_set_VBR(lame, vbr_off));
      check(lame_set_brate(lame, bitRate));
      check(lame_set_quality(lame, quality));
      break;
    }
    // The output rate is fixed at 32000, which is not below the 32 kHz limit, so a chunk here is
    // still 1152 frames.
    case 3:
      check(lame_set_VBR(lame, vbr_default));
      check(lame_set_VBR_q(lame, std::clamp(c.vbrQuality, 0, 9)));
      check(lame_set_out_samplerate(lame, 32000));
      break;
    case -1:
      check(lame_set_brate(lame, bitRate));
      check(lame_set_VBR(lame, c.vbrEnabled ? vbr_default : vbr_off));
      if (c.vbrEnabled) {
        check(lame_set_VBR_q(lame, std::clamp(c.vbrQuality, 0, 9)));
        // The bit rate is the least any frame of a variable bit rate gets.
        check(lame_set_VBR_min_bitrate_kbps(lame, bitRate));
      }
      // A rate of 0 leaves the choice of output rate to the library.
      check(lame_set_out_samplerate(lame, static_cast<int>(c.resampleRate)));
      break;
    default: {
      const int preset = libraryPreset(c.preset);
      // A number without a mapping, such as 11, makes the whole initialisation fail. The mapped
      // ones ignore the record's bit rate, quality and resample rate.
      if (preset == 0) return false;
      // Its result is the preset's typical bit rate, not a status.
      lame_set_preset(lame, preset);
      break;
    }
  }
  // After the preset, which may set the reservoir itself.
  check(lame_set_disable_reservoir(lame, c.noReservoir ? 1 : 0));
  return ok;
}

// Skips null pointers because the check for missing result pointers also returns through here.
uint32_t fail(uint32_t code, uint32_t* samplesPerChunk, uint32_t* outBufferSize, uint32_t* stream) {
  if (samplesPerChunk) *samplesPerChunk = 0;
  if (outBufferSize) *outBufferSize = 0;
  if (stream) *stream = 0;
  return code;
}

}  // namespace

uint32_t beInitStream(const BeConfig* config, uint32_t* samplesPerChunk, uint32_t* outBufferSize,
                      uint32_t* stream) {
  return beInitStreamChannels(config, 2, samplesPerChunk, outBufferSize, stream);
}

// The chunk size reported counts the samples of both channels together: 2 x 1152 = 2304 for
// stereo, 1152 for mono.
uint32_t beInitStreamChannels(const BeConfig* config, uint32_t channels, uint32_t* samplesPerChunk,
                              uint32_t* outBufferSize, uint32_t* stream) {
  if (!samplesPerChunk || !outBufferSize || !stream)
    return fail(kBeErrInvalidFormatParameters, samplesPerChunk, outBufferSize, stream);
  if (!config || config->configKind != kBeConfigLame || config->structSize != kBeConfigSize ||
      (channels != 1 && channels != 2))
    return fail(kBeErrInvalidFormat, samplesPerChunk, outBufferSize, stream);
  if (config->sampleRate < kBeMinInputRate || config->sampleRate > kBeMaxInputRate ||
      config->mode < 0 || config->mode > 3)
    return fail(kBeErrInvalidFormatParameters, samplesPerChunk, outBufferSize, stream);

  auto s = std::make_unique<Stream>();
  s->lame = lame_init();
  if (!s->lame) return fail(kBeErrNoMoreHandles, samplesPerChunk, outBufferSize, stream);
  s->channels = channels;
  // lame_init_params must follow the settings and precede the query below, since it settles the
  // output rate.
  if (!applyConfig(s->lame, *config, channels) || lame_init_params(s->lame) < 0)
    return fail(kBeErrInvalidFormatParameters, samplesPerChunk, outBufferSize, stream);

  // One chunk is one MPEG frame of input: 1152 frames, 576 below 32 kHz output.
  const uint32_t frames = lame_get_out_samplerate(s->lame) < 32000 ? 576 : 1152;
  // A quarter more than the frames plus 7200 bytes: 1152 gives 8640, 576 gives 7920.
  s->outBufferSize = frames * 5 / 4 + 7200;

  Streams& all = streams();
  std::lock_guard<std::mutex> lock(all.mutex);
  if (all.open.size() >= kMaxStreams)
    return fail(kBeErrNoMoreHandles, samplesPerChunk, outBufferSize, stream);
  // Id 0 is skipped because failures report it, and after the counter wraps, ids still open are
  // passed over.
  uint32_t id = all.next;
  while (id == 0 || all.open.count(id)) ++id;
  all.next = id + 1;
  *samplesPerChunk = channels * frames;
  *outBufferSize = s->outBufferSize;
  *stream = id;
  all.open.emplace(id, std::move(s));
  return kBeOk;
}

uint32_t beEncodeChunk(uint32_t stream, uint32_t samples, const int16_t* input, uint8_t* output,
                       uint32_t* produced) {
  if (produced) *produced = 0;
  Stream* s = findStream(stream);
  if (!s) return kBeErrInvalidHandle;
  // Samples are counted over all channels, so a stereo count must be even. The upper limit keeps
  // the casts to int positive.
  if (!produced || !output || (samples > 0 && !input) || samples % s->channels != 0 ||
      samples > 0x7FFFFFFFu)
    return kBeErrInvalidFormatParameters;
  if (samples == 0) return kBeOk;
  // The library reads the samples only; its declarations predate const.
  auto* pcm = const_cast<short*>(reinterpret_cast<const short*>(input));
  const int frames = static_cast<int>(samples / s->channels);
  const int capacity = static_cast<int>(s->outBufferSize);
  // A result of 0 is normal: the library may hold input back until it can complete a frame.
  const int result = s->channels == 1
                         ? lame_encode_buffer(s->lame, pcm, pcm, frames, output, capacity)
                         : lame_encode_buffer_interleaved(s->lame, pcm, frames, output, capacity);
  if (result == -1) return kBeErrBufferTooSmall;
  if (result < 0) return kBeErrInvalidFormatParameters;
  *produced = static_cast<uint32_t>(result);
  return kBeOk;
}

// Flushes what the library still holds but leaves the stream open; beCloseStream must still
// release it.
uint32_t beDeinitStream(uint32_t stream, uint8_t* output, uint32_t* produced) {
  if (produced) *produced = 0;
  Stream* s = findStream(stream);
  if (!s) return kBeErrInvalidHandle;
  if (!output || !produced) return kBeErrInvalidFormatParameters;
  const int result = lame_encode_flush(s->lame, output, static_cast<int>(s->outBufferSize));
  if (result == -1) return kBeErrBufferTooSmall;
  if (result < 0) return kBeErrInvalidFormatParameters;
  // Set only after a successful flush; without it beCloseStream keeps no header frame.
  s->flushed = true;
  *produced = static_cast<uint32_t>(result);
  return kBeOk;
}

uint32_t beCloseStream(uint32_t stream) {
  Streams& all = streams();
  std::unique_ptr<Stream> s;
  {
    std::lock_guard<std::mutex> lock(all.mutex);
    auto it = all.open.find(stream);
    if (it == all.open.end()) return kBeErrInvalidHandle;
    // Taken out of the table under the lock, so the header is built and the encoder closed without
    // holding up other streams.
    s = std::move(it->second);
    all.open.erase(it);
  }
  std::vector<uint8_t> frame;
  if (s->flushed && lame_get_bWriteVbrTag(s->lame)) {
    // No MPEG frame is larger than 2880 bytes.
    frame.resize(2880);
    const size_t size = lame_get_lametag_frame(s->lame, frame.data(), frame.size());
    // A size above the buffer means the frame was not delivered, so nothing is kept.
    frame.resize(size <= 2880 ? size : 0);
  }
  std::lock_guard<std::mutex> lock(all.mutex);
  // Replaced even by an empty frame, so a stream closed without a flush clears the header of the
  // one before.
  all.headerFrame = std::move(frame);
  return kBeOk;
}

uint32_t beWriteVBRHeader(const char* path) {
  std::vector<uint8_t> frame;
  {
    Streams& all = streams();
    std::lock_guard<std::mutex> lock(all.mutex);
    // Swapping empties the shared frame, so a second call has nothing to write and returns kBeOk.
    frame.swap(all.headerFrame);
  }
  if (frame.empty()) return kBeOk;
  if (!path) return kBeErrInvalidFormat;

  // The file must already exist and not be a symbolic link; read access is needed to check its
  // first bytes.
  const int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return kBeErrInvalidFormat;
  uint32_t result = kBeErrInvalidFormat;
  struct stat st {};
  uint8_t head[4] = {};
  // The placeholder the stream wrote first: a frame sync at offset 0 in a regular file long
  // enough to hold the frame.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size >= static_cast<off_t>(frame.size()) && ::pread(fd, head, 4, 0) == 4 &&
      head[0] == 0xFF && (head[1] & 0xE0) == 0xE0) {
    size_t written = 0;
    // A short write continues from where it stopped; an error leaves the result a failure.
    while (written < frame.size()) {
      const ssize_t n =
          ::pwrite(fd, frame.data() + written, frame.size() - written, static_cast<off_t>(written));
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    // Only a header the disk has taken counts: written, flushed and closed.
    if (written == frame.size() && saveSync(fd) == 0) result = kBeOk;
  }
  if (saveClose(fd) != 0) result = kBeErrInvalidFormat;
  return result;
}

// Lends the library handle, which the stream still owns and closes.
lame_global_struct* beLibraryStream(uint32_t stream) {
  Stream* s = findStream(stream);
  return s ? s->lame : nullptr;
}

void beVersion(BeVersion* version) {
  if (!version) return;
  *version = BeVersion{};
  lame_version_t v{};
  get_lame_version_numerical(&v);
  version->dllMajor = 1;
  version->dllMinor = 0;
  version->engineMajor = static_cast<uint8_t>(v.major);
  version->engineMinor = static_cast<uint8_t>(v.minor);
  version->alphaLevel = static_cast<uint8_t>(v.alpha);
  version->betaLevel = static_cast<uint8_t>(v.beta);
  // The record was zeroed above and one byte is held back, so a long address is cut but still
  // terminated.
  if (const char* url = get_lame_url())
    std::strncpy(version->homePage, url, sizeof(version->homePage) - 1);
}

}  // namespace tarvo
