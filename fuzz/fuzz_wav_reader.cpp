// libFuzzer target: the WAV reader over arbitrary file contents (in practice: mutated WAV
// headers). The input becomes an in-memory file; the reader opens it, reads every block, and
// seeks. Beside the sanitizers' checks, it stops on any broken promise of the reader:
// - only the reader's own error numbers, and a failed open leaves no file and no buffer;
// - an opened file hands out one or two channels at a rate the encoder takes;
// - every block fits the buffer, the blocks add up to no more than the audio length, and
//   reading ends.

#include <sys/mman.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "intake/cWavReader.h"
#include "platform/lame/LameEnc.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "wav reader: %s\n", what);
    std::abort();
  }
}

// One in-memory file for every input, reopened by the reader through /proc.
int memoryFile() {
  static const int fd = memfd_create("fuzz-wav", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
    if (n <= 0) return 0;
    written += static_cast<size_t>(n);
  }
  const QString path = QStringLiteral("/proc/self/fd/") + QString::number(fd);

  tarvo::cWavReader reader;
  // Small blocks, chosen by the input, so that reading takes several blocks.
  const int32_t blockFrames = size > 0 ? 1 + data[size - 1] % 64 : 16;
  reader.setReadBufferSize(blockFrames);
  check(reader.cWaveError() == 0, "buffer size refused with no file open");

  if (!reader.OpenFile(path)) {
    const int32_t e = reader.cWaveError();
    check(e == 1 || e == 2 || e == 3 || e == 7,
          "open failed with an error number outside the table");
    check(!reader.cWaveErrorMsg().isEmpty(), "open failed without a message");
    check(reader.ReadBufferPtr() == nullptr, "a failed open left a buffer");
    check(reader.AudioLength() == 0, "a failed open left an audio length");
    check(!reader.Read() && reader.cWaveError() == 6, "Read with no file open");
    return 0;
  }

  check(reader.cWaveError() == 0, "an error recorded by a successful open");
  const int channels = reader.Channels();
  check(channels == 1 || channels == 2, "audio handed out in neither one nor two channels");
  check(channels == std::min(reader.FileChannels(), 2), "channels other than the file's");
  check(reader.SampleRate() >= int(tarvo::kBeMinInputRate) &&
            reader.SampleRate() <= int(tarvo::kBeMaxInputRate),
        "a rate the encoder does not take");
  check(reader.AudioLength() >= 0, "a negative audio length");

  // Every block, bounded: one more pass than the blocks the audio needs must end the reading (a
  // damaged file may end it sooner).
  const int64_t passes = reader.AudioLength() / blockFrames + 2;
  int64_t frames = 0;
  uint32_t sum = 0;
  bool more = true;
  for (int64_t pass = 0; more; ++pass) {
    check(pass < passes, "reading does not end");
    more = reader.Read();
    const int32_t n = reader.ReadSize();
    check(n >= 0 && n <= blockFrames, "a block larger than the buffer");
    const int16_t* samples = reader.ReadBufferPtr();
    check(samples != nullptr, "no buffer while a file is open");
    for (int32_t i = 0; i < n * channels; ++i) sum += static_cast<uint16_t>(samples[i]);
    frames += n;
  }
  check(frames <= reader.AudioLength(), "the blocks add up to more than the audio length");
  const int64_t bytesPerFrame = 2 * channels;
  check(reader.BufferStartPosition() == frames * bytesPerFrame, "the position is not the end");
  check(!reader.Read() && reader.ReadSize() == 0, "a read after the end delivered audio");
  reader.ZeroUnusedBufferBytes();

  // Seeks outside the audio are refused and leave the position; a seek inside moves it (or, where
  // the file cannot seek, is refused).
  const int64_t before = reader.BufferStartPosition();
  reader.SeekRelative(reader.AudioLength() + 1);
  check(reader.cWaveError() == 8, "seek past the end accepted");
  check(reader.BufferStartPosition() == before, "refused seek moved");
  reader.SeekAbsolute(-1);
  check(reader.cWaveError() == 8, "seek before the start accepted");
  reader.SeekAbsolute(reader.AudioLength() / 2);
  check(reader.BufferStartPosition() == reader.AudioLength() / 2 * bytesPerFrame ||
            reader.BufferStartPosition() == before,
        "a seek inside moved elsewhere");
  reader.Read();
  check(reader.ReadSize() >= 0 && reader.ReadSize() <= blockFrames, "a block after a seek");

  reader.setReadBufferSize(blockFrames + 1);
  check(reader.cWaveError() == 9 && reader.ReadBufferSize() == blockFrames,
        "buffer size changed while a file is open");
  reader.CloseWaveFile();
  check(reader.ReadBufferPtr() == nullptr && reader.AudioLength() == 0, "close left the file");
  // Keeps the sum, so that every sample delivered is really read.
  [[maybe_unused]] static volatile uint32_t sink;
  sink = sum;
  return 0;
}
