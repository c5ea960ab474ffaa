#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tarvo {

// The bytes of a player's file, read from the disk ahead of its decoder into memory on a thread
// of their own, so that the decoder (and so the sound on air) never waits for the disk while the
// disk answers late or not at all: a disk busy with other work, one spinning up, one taken away
// with the file still open. A file of up to kCapacity bytes is held whole once read (a track of
// 128 kbit/s MP3 for half an hour, of CD-quality WAV for three minutes); a longer one is read up
// to kCapacity ahead of the decoder, keeping kKeepBehind behind it for the short moves back a
// decoder makes. A move of the decoder outside what is held reads from there on, at once.
//
// The read-ahead reads a descriptor of its own (a duplicate of the caller's). Its thread ends
// with cancel() or the destruction of the read-ahead as soon as a read under way returns; no
// thread ever waits for it, and memory and descriptor go with the thread.
class FileReadAhead {
 public:
  static constexpr int64_t kCapacity = int64_t(32) << 20;
  static constexpr int64_t kKeepBehind = int64_t(1) << 20;

  // Starts reading the file open on `fd` (`size` bytes) from `from` on. nullptr when it cannot
  // (no descriptor to spare, no thread): the caller then reads the file itself.
  static std::shared_ptr<FileReadAhead> start(int fd, int64_t size, int64_t from,
                                               const QString& path);

  FileReadAhead(const FileReadAhead&) = delete;
  FileReadAhead& operator=(const FileReadAhead&) = delete;
  ~FileReadAhead();

  // The decoder's thread (one thread at a time): copies up to `bytes` bytes of the file at `at`
  // into `out` and returns the count (fewer where what is held ends), waiting for the first of
  // them while the disk reads them. 0 at the end of the file; -1 where the disk failed, and from
  // a cancel on.
  int64_t read(int64_t at, void* out, size_t bytes);

  // Any thread: a read waiting for the disk returns -1 at once, and so does every later one; the
  // thread stops reading. For a decoder that is let go while the disk does not answer.
  void cancel();

  // The reads of decoders in this process that wait for the disk now (for tests and
  // measurements).
  static int waitingReads();

  // Runs `hold` on the reading thread before each read from the disk, with the file's path, the
  // place and the size of the read: a disk that answers as late as a test decides. An empty
  // function takes it away.
  static void setReadHold(std::function<void(const QString& path, int64_t at, int64_t bytes)> hold);

  struct State;

 private:
  explicit FileReadAhead(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tarvo
