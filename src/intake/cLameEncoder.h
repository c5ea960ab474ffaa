#pragma once

// Converts one WAV file into an MP3 file through the encoder library's stream calls
// (platform/lame), reading through a cWavReader and writing through a cMp3Writer, one chunk (one
// MPEG frame of input) per library call, reporting its progress after every chunk.
//
// It takes every WAV file the reader takes (any sample format, mono or stereo, the first two
// channels of more): a mono file makes a mono MP3 file, any other a stereo one.
//
// Sample rates: the stream's input rate is the rate the reader hands out, the WAV file's own
// whenever the library takes it. SampleRate is the output rate of the manual settings
// (EncodingPreset -1) only; a preset picks its own output rate.
//
// Failures:
// - The stream cannot be started (settings the library refuses): Encode raises VbError 29770 +
//   the library's code with the source "<program>.lameInit", before any file is written.
// - The WAV file cannot be read (refused by the reader, missing, empty), the MP3 file cannot be
//   created, the library fails inside the chunk
//   loop or at the flush, the MP3 file cannot be written (a full disk) or its VBR header cannot
//   be written, or the disk cannot confirm the file (its flush or close fails): Encode returns
//   normally with EncodeCancel True and the reason in EncodeWMes; the MP3 file of the run is
//   deleted.
// - The Progress handler asks to stop: the MP3 file is deleted; EncodeCancel and EncodeWMes are
//   left as they were.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "intake/cLameEncoderVersion.h"
#include "intake/cMp3Writer.h"
#include "intake/cWavReader.h"
#include "platform/lame/LameEnc.h"

namespace tarvo {

class cLameEncoder {
 public:
  // Error numbers raised: 29770 + the library's result code (1 to 5), or + an own code: 1 "Lame
  // engine not initialised", 7 "Unable to allocate memory".
  static constexpr int32_t kErrBase = 29770;

  cLameEncoder() = default;
  cLameEncoder(const cLameEncoder&) = delete;
  cLameEncoder& operator=(const cLameEncoder&) = delete;
  // Closes a stream left open, ignoring any error.
  ~cLameEncoder();

  // The library's version, read the first time it is asked for.
  cLameEncoderVersion& LameVersion();

  int32_t EncodingPreset() const { return record_.preset; }
  void setEncodingPreset(int32_t preset) { record_.preset = preset; }
  int32_t BitRate() const { return static_cast<int32_t>(record_.bitRate); }
  void setBitRate(int32_t kbps) { record_.bitRate = static_cast<uint32_t>(kbps); }
  int32_t VbrEnabled() const { return record_.vbrEnabled; }
  void setVbrEnabled(int32_t on) { record_.vbrEnabled = on; }
  int32_t VbrQuality() const { return record_.vbrQuality; }
  void setVbrQuality(int32_t quality) { record_.vbrQuality = quality; }
  int32_t SampleRate() const { return sampleRate_; }
  void setSampleRate(int32_t hz) { sampleRate_ = hz; }
  int32_t OutputMode() const { return record_.mode; }
  void setOutputMode(int32_t mode) { record_.mode = mode; }

  // The MP3 file's name (Mp3File).
  const QString& FileName() const { return mp3File_; }
  // Half the output buffer size of the open stream; 0 with none.
  int32_t BufferSize() const { return static_cast<int32_t>(outBufferSize_ / 2); }

  // The WAV file to convert: kept when a file of exactly that name exists, otherwise cleared.
  const QString& WavFile() const { return wavFile_; }
  void setWavFile(const QString& path);
  // The MP3 file to write: kept when no file of that name (in any case spelling) exists,
  // otherwise cleared, so a conversion never writes over an earlier file.
  const QString& Mp3File() const { return mp3File_; }
  void setMp3File(const QString& path);

  bool EncodeCancel() const { return encodeCancel_; }
  void setEncodeCancel(bool cancel) { encodeCancel_ = cancel; }
  // Why the last failed conversion ended; not cleared by a later success.
  const QString& EncodeWMes() const { return encodeWMes_; }

  // Converts WavFile into Mp3File (see the failures above). The MP3 data goes to a hidden file
  // beside Mp3File (PartPathFor), every write, the VBR header, the flush to the disk and the
  // close checked; only then does it take Mp3File's name, never replacing a file there. Once
  // Encode returns without EncodeCancel, Mp3File is whole and on the disk; otherwise no file of
  // the run is left.
  void Encode();
  // The hidden file a conversion writes before it takes `mp3Path`'s name.
  static QString PartPathFor(const QString& mp3Path);

  // Block-by-block conversion: OpenFile starts a stream into a new file (deleting any file of
  // that name), WriteData encodes interleaved 16-bit samples given in bytes (at most one chunk),
  // CloseLameFile flushes and closes the file; the stream stays open until the next stream or the
  // encoder's end, when the VBR header is written. Library failures raise.
  void OpenFile(const QString& mp3Path);
  bool WriteData(const int16_t* samples, int32_t bytes);
  void CloseLameFile();
  // Opens a stream with the current settings and closes it again (raises when it cannot start).
  void Decode();

  // Raises the error of a failure code: nothing for library code 0; otherwise VbError 29770 +
  // code, source "<program>.<procedure>", the code's description.
  static void errHandler(const QString& procedure, int32_t code, bool library);
  // The description of a code ("" for one outside the table).
  static QString errDescription(int32_t code, bool library);

  // Progress after every chunk and after the flush: samples done and in all (16-bit samples, every
  // channel counted); setting cancel stops the conversion.
  std::function<void(int64_t done, int64_t total, bool& cancel)> onProgress;

  // The record the last stream was opened with.
  const BeConfig& Config() const { return record_; }

 private:
  void lameInit(uint32_t inputRate, uint32_t channels = 2);
  // Closes the open stream, then writes its VBR header into headerFile unless that is "".
  void lameClose(const QString& headerFile);
  void lameVbrHead(const QString& path);
  // Ends a conversion that could not be done: the reason is kept and the caller told.
  void failConversion(const QString& reason);
  // The chunk loop and the flush; gives "" or why it failed; `stop` tells whether the handler
  // asked to stop.
  QString convert(cWavReader& reader, cMp3Writer& writer, bool& stop);

  BeConfig record_;
  int32_t sampleRate_ = 44100;
  uint32_t stream_ = 0;
  uint32_t samplesPerChunk_ = 0;
  uint32_t outBufferSize_ = 0;
  QString wavFile_;
  QString mp3File_;
  // Block-by-block mode: the writer, the file and whether the stream was flushed into it.
  std::unique_ptr<cMp3Writer> writer_;
  QString blockFile_;
  bool blockFlushed_ = false;
  std::unique_ptr<cLameEncoderVersion> version_;
  bool encodeCancel_ = false;
  QString encodeWMes_;
};

}  // namespace tarvo
