#pragma once

// Reads the audio of one RIFF/WAVE file of 16-bit stereo samples in fixed-size blocks through one
// read buffer. It never throws: every failure is recorded as an error number and message
// (cWaveError, cWaveErrorMsg) that the caller reads after each step.
//
// Counts are in sample frames (4 bytes: left then right, 16-bit little-endian), except
// BufferStartPosition, which is in bytes.
//
// The file is walked chunk by chunk (a pad byte follows every chunk of odd size): the RIFF chunk
// of form type "WAVE", then its "fmt " chunk and, after that, its "data" chunk. Positions are 64
// bits; files larger than 4 GiB are refused. The audio length is what the "data" chunk declares,
// limited to the bytes the file really holds after the data start and rounded down to whole
// frames, so a damaged header never makes Read hand out bytes the file does not have.

#include <QString>
#include <cstdint>
#include <vector>

namespace tarvo {

// The standard wave format header, as the start of the "fmt " chunk holds it.
struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

class cWavReader {
 public:
  // Error numbers.
  enum : int32_t {
    kErrFormat = 1,         // "Only stereo 16 bit wave files supported."
    kErrOpen = 2,           // "Unable to open file."
    kErrNotWave = 3,        // "Not a Wave file."
    kErrNoFormatChunk = 4,  // "Unable to retrieve format chunk"
    kErrReadFormat = 5,     // "Error reading format" (also: over 4 GiB, format under 16 bytes)
    kErrNoFile = 6,         // "No Wave File Open" (also: no "data" chunk)
    kErrMemory = 7,         // "Insufficient memory"
    kErrPosition = 8,       // "Position out of range"
    kErrBufferSize = 9,     // "Cannot change buffer size whilst a file is open."
  };
  static constexpr int32_t kDefaultBufferBytes = 131072;

  cWavReader() = default;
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

  // The read position in bytes from the start of the audio data (0 with no file open).
  int64_t BufferStartPosition() const;
  // The audio length in frames.
  int64_t AudioLength() const { return dataLength_ / 4; }
  void SeekAbsolute(int64_t frame);
  void SeekRelative(int64_t frames);

  // The block size in frames; it can change only while no file is open (error 9).
  int32_t ReadBufferSize() const { return static_cast<int32_t>(bufferBytes_ / 4); }
  void setReadBufferSize(int32_t frames);
  // The frames the last Read delivered.
  int32_t ReadSize() const { return lastRead_ / 4; }
  // The read buffer (ReadBufferSize frames); nullptr with no file open.
  const int16_t* ReadBufferPtr() const;
  // Zeros the buffer after the frames of the last Read.
  void ZeroUnusedBufferBytes();

  int32_t cWaveError() const { return error_; }
  const QString& cWaveErrorMsg() const { return errorMsg_; }

  // The format header of the open file (zeros with no file open).
  const WaveFormat& Format() const { return format_; }
  // The file offset of the first audio byte (0 with no file open).
  int64_t DataStart() const { return dataStart_; }

 private:
  bool AllocReadBuffer();
  void FreeReadBuffer();
  void SetWaveError(int32_t number);
  // Closes the file, records the error and gives false.
  bool failOpen(int32_t number);

  int fd_ = -1;
  WaveFormat format_;
  int64_t dataStart_ = 0;
  int64_t dataLength_ = 0;  // bytes, whole frames
  int64_t position_ = 0;    // file offset of the next read
  std::vector<int16_t> buffer_;
  bool hasBuffer_ = false;
  int64_t bufferBytes_ = kDefaultBufferBytes;  // frames x 4 as set; not positive: no buffer
  int32_t lastRead_ = 0;
  QString fileName_;
  int32_t error_ = 0;
  QString errorMsg_;
};

}  // namespace tarvo
