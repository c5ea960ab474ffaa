#pragma once

// The output side of one MP3 conversion: a buffer the encoder library writes MP3 data into, and
// the output file each filled block is appended to. It never throws: failures are recorded as an
// error number and message (cMp3Error, cMp3ErrorMsg) that the caller reads after each step.

#include <QString>
#include <cstdint>
#include <vector>

namespace tarvo {

class cMp3Writer {
 public:
  // Error numbers.
  enum : int32_t {
    kErrAllocate = 1,  // "Unable to allocate output buffer for writing"
    kErrOpen = 2,      // "Unable to open file for writing"
    kErrTooMuch = 3,   // "Cannot write more data than is available in the buffer"
    kErrNotOpen = 4,   // "File not open for writing"
    kErrWrite = 5,     // "Failed to write buffer to file"
    kErrSave = 6,      // "Failed to save the file to the disk" and the system's reason
  };
  static constexpr int32_t kDefaultBufferSize = 8192;

  cMp3Writer() = default;
  cMp3Writer(const cMp3Writer&) = delete;
  cMp3Writer& operator=(const cMp3Writer&) = delete;
  ~cMp3Writer();

  // Closes the output file when one is open. False (kErrSave) when the system reports that what
  // was written could not be kept; true otherwise, also when no file was open.
  bool CloseMp3File();
  // Flushes what was written to the disk. False (kErrSave) when the disk cannot confirm it, or
  // kErrNotOpen when no file is open.
  bool FlushMp3File();
  // Closes any open file, keeps the name (also when what follows fails), makes sure a buffer
  // exists and creates the file, emptying an existing one.
  void setFileName(const QString& name);
  const QString& FileName() const { return fileName_; }

  // The buffer size in bytes; setting it replaces the buffer (0 after a failed allocation). An
  // open file stays open.
  int32_t BufferSize() const { return bufferSize_; }
  void setBufferSize(int32_t bytes);
  // The output buffer (BufferSize bytes); nullptr when there is none.
  uint8_t* BufferPointer();

  int32_t cMp3Error() const { return error_; }
  const QString& cMp3ErrorMsg() const { return errorMsg_; }
  // True while an output file is open.
  bool isOpen() const { return fd_ >= 0; }

  // Appends `count` bytes from the start of the buffer to the file; gives the count written.
  int32_t WriteBufferToFile(int32_t count);

 private:
  bool OpenFile();
  bool AllocateBuffer(int32_t size);
  void FreeBuffer();
  // `systemError`: the errno of a failed write, flush or close, added to the message.
  void SetMp3Error(int32_t number, int systemError = 0);

  std::vector<uint8_t> buffer_;
  bool hasBuffer_ = false;
  QString fileName_;
  int32_t bufferSize_ = kDefaultBufferSize;
  int fd_ = -1;
  int32_t error_ = 0;
  QString errorMsg_;
};

}  // namespace tarvo
