#pragma once

// Reads the audio of one WAV file for the MP3 encoder, in fixed-size blocks of 16-bit samples
// through one read buffer. It never throws: every failure is recorded as an error number and
// message (cWaveError, cWaveErrorMsg) that the caller reads after each step.
//
// It takes every file the player plays through libsndfile (WAV in all its sample formats, and
// whatever else libsndfile reads under a WAV name), and hands the encoder what it takes:
// - channels: a mono file is read as mono, a stereo file as stereo, a file of more channels as
//   its first two (as the player plays it);
// - sample format: 16-bit samples as they stand; 8, 24 and 32-bit integer samples reduced to 16
//   bits by libsndfile's own conversion; float, double and compressed samples read as
//   libsndfile's normalised floats and brought to 16 bits (clipped), because libsndfile's direct
//   float-to-16-bit read does not scale them;
// - sample rate: kept when the encoder takes it (kBeMinInputRate to kBeMaxInputRate); any other
//   rate is converted with libsamplerate to the nearest rate the encoder takes. A rate too far
//   from that range for libsamplerate (a ratio beyond 256: below 32 Hz or above 98,304 kHz) is
//   refused with error 1, so the import can refuse the file before it waits to be converted.
//
// Counts are in sample frames of the audio handed out (Channels() 16-bit samples each, at
// SampleRate()), except BufferStartPosition, which is in bytes of that audio. The audio length is
// the file's own length (converted to the new rate when the rate changes); a damaged file that
// holds less ends its reading early, and nothing is read after that end.
//
// MPEG audio in a WAV file (format 0x50 or 0x55) is read by the program's MPEG decoder, as the
// player plays it: damaged frames are passed over and the reading goes on to the end, and the
// audio length is the exact length of the sound.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo {

class cWavReader {
 public:
  // Error numbers.
  enum : int32_t {
    kErrFormat = 1,         // a format the encoder cannot take; the message says why
    kErrOpen = 2,           // "Unable to open file."
    kErrNotWave = 3,        // "Not a Wave file."
    kErrNoFormatChunk = 4,  // "Unable to retrieve format chunk" (not given: libsndfile reads)
    kErrReadFormat = 5,     // "Error reading format" (not given: libsndfile reads)
    kErrNoFile = 6,         // "No Wave File Open"
    kErrMemory = 7,         // "Insufficient memory"
    kErrPosition = 8,       // "Position out of range"
    kErrBufferSize = 9,     // "Cannot change buffer size whilst a file is open."
  };
  static constexpr int32_t kDefaultBufferFrames = 32768;

  cWavReader();
  cWavReader(const cWavReader&) = delete;
  cWavReader& operator=(const cWavReader&) = delete;
  ~cWavReader();

  // The name of the last file that opened successfully.
  const QString& FileName() const { return fileName_; }
  // Opens the file; the name is kept only when the open succeeds.
  void setFileName(const QString& name);

  // Closes the file and frees the read buffer.
  void CloseWaveFile();
  // Opens and checks the file; true when it is ready for reading. An empty name gives false
  // without recording an error.
  bool OpenFile(const QString& name);
  // Reads the next block into the read buffer; true when audio remains after this block.
  bool Read();

  // The read position in bytes from the start of the audio (0 with no file open).
  int64_t BufferStartPosition() const;
  // The audio length in frames.
  int64_t AudioLength() const { return length_; }
  void SeekAbsolute(int64_t frame);
  void SeekRelative(int64_t frames);

  // The block size in frames; it can change only while no file is open (error 9).
  int32_t ReadBufferSize() const { return bufferFrames_; }
  void setReadBufferSize(int32_t frames);
  // The frames the last Read delivered.
  int32_t ReadSize() const { return lastRead_; }
  // The read buffer (ReadBufferSize frames of Channels() samples); nullptr with no file open.
  const int16_t* ReadBufferPtr() const;
  // Zeros the buffer after the frames of the last Read.
  void ZeroUnusedBufferBytes();

  int32_t cWaveError() const { return error_; }
  const QString& cWaveErrorMsg() const { return errorMsg_; }

  // The audio handed out: its channels (1 or 2) and sample rate; 0 with no file open.
  int Channels() const { return channels_; }
  int SampleRate() const { return rate_; }
  // The file's own sample rate and channels (0 with no file open).
  int FileSampleRate() const { return fileRate_; }
  int FileChannels() const { return fileChannels_; }

  // Why the encoder cannot take the file at `path` ("" when it can): the message of the error
  // an open records.
  static QString WhyRefused(const QString& path);

 private:
  struct Source;

  bool AllocReadBuffer();
  void FreeReadBuffer();
  void SetWaveError(int32_t number, const QString& message = QString());
  // Closes the file, records the error and gives false.
  bool failOpen(int32_t number, const QString& message = QString());
  // Moves the reading to frame `frame` of the audio handed out; false when the file cannot.
  bool moveTo(int64_t frame);

  std::unique_ptr<Source> source_;
  int channels_ = 0;
  int rate_ = 0;
  int fileRate_ = 0;
  int fileChannels_ = 0;
  int64_t length_ = 0;    // frames
  int64_t position_ = 0;  // frame of the next read
  bool ended_ = false;    // the file ended before its length: nothing more until a seek
  std::vector<int16_t> buffer_;
  bool hasBuffer_ = false;
  int32_t bufferFrames_ = kDefaultBufferFrames;
  int32_t lastRead_ = 0;
  QString fileName_;
  int32_t error_ = 0;
  QString errorMsg_;
};

}  // namespace tarvo
