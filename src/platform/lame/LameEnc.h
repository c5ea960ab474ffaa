#pragma once

// The MP3 encoder's stream calls (be*) over libmp3lame's own API. A caller fills a configuration
// record, opens a stream with it, hands in chunks of interleaved 16-bit samples and gets
// MP3 bytes back in a buffer of its own, flushes, closes, and finally has the library's VBR
// header (the Xing/Info frame with the encoder delay and padding) written over the first frame of
// the finished file.
//
// Every call but beVersion returns one of the result codes below; 0 is success. Streams are
// named by small non-zero numbers; the calls may be made from any thread, one thread per stream
// at a time.
//
// How the record's preset number reaches the library:
//   4 R3MIX, 6 STANDARD, 7 STANDARD_FAST, 8 EXTREME, 9 EXTREME_FAST, 10 INSANE, 13 MEDIUM,
//   14 MEDIUM_FAST                  lame_set_preset with that preset
//   0, 1, 2, 5                      CBR at the record's bit rate, encoder quality 5, 9, 2, 0
//   3                               VBR at the record's VBR quality, 32 kHz output
//   -1                              the record's bit rate, VBR switch and quality, channel mode
//                                   and output rate (0: the library picks the output rate)
//   any other number                refused with kBeErrInvalidFormatParameters
// For every preset: the input rate is the record's input rate; the input is two interleaved
// channels (channel mode 3 makes mono output from them), or one for a stream opened with
// beInitStreamChannels for mono input, which always makes mono output; and the record's channel
// mode, VBR-header switch, original, copyright, private and CRC bits, emphasis, bit-reservoir
// switch and strict-ISO switch go to lame_set_mode, lame_set_bWriteVbrTag, lame_set_original,
// lame_set_copyright, lame_set_extension, lame_set_error_protection, lame_set_emphasis,
// lame_set_disable_reservoir and lame_set_strict_ISO. No ID3 tag is written, so the VBR header
// frame is the first thing in the stream. The record's maximum bit rate, MPEG version,
// psychoacoustic model, ABR rate, VBR method and quality word are not used.

#include <cstdint>

struct lame_global_struct;  // libmp3lame's stream object

namespace tarvo {

// Result codes of the stream calls.
enum BeResult : uint32_t {
  kBeOk = 0,
  kBeErrInvalidFormat = 1,            // the record is not a LAME record of this layout
  kBeErrInvalidFormatParameters = 2,  // the library refused the settings
  kBeErrNoMoreHandles = 3,            // no stream could be made
  kBeErrInvalidHandle = 4,            // the stream number names no open stream
  kBeErrBufferTooSmall = 5,           // the output does not fit the stream's output buffer
};

// The record's configuration kind for the LAME layout, its version and its size.
inline constexpr uint32_t kBeConfigLame = 256;
inline constexpr uint32_t kBeConfigVersion = 1;
inline constexpr uint32_t kBeConfigSize = 331;

// Input sample rates the streams accept (the range real recordings use).
inline constexpr uint32_t kBeMinInputRate = 8000;
inline constexpr uint32_t kBeMaxInputRate = 384000;

#pragma pack(push, 1)

// The configuration record: byte-packed, little-endian, 331 bytes.
struct BeConfig {
  uint32_t configKind = kBeConfigLame;        //   0
  uint32_t structVersion = kBeConfigVersion;  //   4
  uint32_t structSize = kBeConfigSize;        //   8
  uint32_t sampleRate = 44100;                //  12 input rate, Hz
  uint32_t resampleRate = 0;                  //  16 output rate, Hz; 0 none
  int32_t mode = 1;                           //  20 0 stereo, 1 joint stereo, 2 dual, 3 mono
  uint32_t bitRate = 128;                     //  24 kbit/s
  uint32_t maxBitRate = 0;                    //  28 kbit/s
  int32_t preset = 4;                         //  32 -1 none
  uint32_t mpegVersion = 1;                   //  36
  uint32_t psyModel = 0;                      //  40
  uint32_t emphasis = 0;                      //  44
  int32_t privateBit = 0;                     //  48
  int32_t crc = 0;                            //  52
  int32_t copyright = 0;                      //  56
  int32_t original = 1;                       //  60
  int32_t writeVbrHeader = 1;                 //  64
  int32_t vbrEnabled = 0;                     //  68
  int32_t vbrQuality = 0;                     //  72 0 best .. 9
  uint32_t abrBitRate = 0;                    //  76
  int32_t vbrMethod = 0;                      //  80
  int32_t noReservoir = 1;                    //  84
  int32_t strictIso = 0;                      //  88
  uint16_t quality = 0;                       //  92
  uint8_t reserved[237] = {};                 //  94
};

// The version record: byte-packed, 265 bytes.
struct BeVersion {
  uint8_t dllMajor = 0;        //   0 version of this layer
  uint8_t dllMinor = 0;        //   1
  uint8_t engineMajor = 0;     //   2 version of libmp3lame
  uint8_t engineMinor = 0;     //   3
  uint8_t day = 0;             //   4 release date (libmp3lame gives none: 0)
  uint8_t month = 0;           //   5
  uint16_t year = 0;           //   6
  char homePage[129] = {};     //   8 NUL-terminated
  uint8_t alphaLevel = 0;      // 137
  uint8_t betaLevel = 0;       // 138
  uint8_t mmxEnabled = 0;      // 139
  uint8_t reserved[125] = {};  // 140
};

#pragma pack(pop)

static_assert(sizeof(BeConfig) == 331, "the configuration record is 331 bytes");
static_assert(sizeof(BeVersion) == 265, "the version record is 265 bytes");

// Opens a stream for two-channel input. On success gives the stream number, the number of 16-bit
// samples (both channels counted) one chunk holds (2 x 1152, or 2 x 576 below 32 kHz output) and
// the output buffer size one chunk (or the flush) needs in bytes (1.25 x frames + 7200). On
// failure the outputs are 0.
uint32_t beInitStream(const BeConfig* config, uint32_t* samplesPerChunk, uint32_t* outBufferSize,
                      uint32_t* stream);

// The same for input of `channels` channels, 1 or 2 (any other count: kBeErrInvalidFormat). A
// mono stream's chunk holds 1152 (or 576) samples, one per frame.
uint32_t beInitStreamChannels(const BeConfig* config, uint32_t channels, uint32_t* samplesPerChunk,
                              uint32_t* outBufferSize, uint32_t* stream);

// Encodes `samples` 16-bit samples (interleaved left, right for a two-channel stream, an even
// count; at most one chunk's worth) into `output`, which holds the stream's output buffer size;
// `produced` gets the count of MP3 bytes written there.
uint32_t beEncodeChunk(uint32_t stream, uint32_t samples, const int16_t* input, uint8_t* output,
                       uint32_t* produced);

// Flushes the encoder's remaining MP3 data into `output` (the stream's output buffer size).
uint32_t beDeinitStream(uint32_t stream, uint8_t* output, uint32_t* produced);

// Closes the stream. When it was flushed and writes a VBR header, the final header frame is kept
// for the next beWriteVBRHeader.
uint32_t beCloseStream(uint32_t stream);

// Writes the kept header frame over the first frame of the file `path` (a path in the file
// system's encoding), flushes the file to the disk, and forgets the frame. Nothing kept: nothing
// to do, kBeOk. A file that cannot be opened, or whose first frame is not the placeholder of the
// kept frame's size, gives kBeErrInvalidFormat and is left as it is; so does a write, flush or
// close that fails. The header is written in place: callers write it into a file that has not
// taken its final name yet.
uint32_t beWriteVBRHeader(const char* path);

// The library's own object behind an open stream, for reading back the settings it was given;
// nullptr when the number names no open stream.
lame_global_struct* beLibraryStream(uint32_t stream);

// Fills the version record: this layer 1.0, libmp3lame's version, its home page and its alpha and
// beta levels; no release date (day, month, year 0) and no MMX flag.
void beVersion(BeVersion* version);

}  // namespace tarvo
