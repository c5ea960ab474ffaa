// The audio decoders (platform/audio: libmpg123 for MPEG audio, libsndfile for WAV and the rest),
// as the program opens them: from a file. The first byte of the input picks the file's
// extension; the decoder is opened, read for a while (a file read to its end gives the length
// measured), moved to the middle and read again; every sample it gives is a number (damage the
// samples prove plays as silence). Then as a player opens it, without decoding the whole file:
// the length it gives is never short of the one measured, and the length measured aside is the
// one the first open measured.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "FuzzSupport.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/vb/VbError.h"

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const extensions[] = {"t.mp3", "t.wav", "t.bin", "t.MP3"};
  const QString name = QString::fromLatin1(extensions[data[0] % 4]);
  const QString path = fuzz::writeInput(name, data + 1, size - 1);
  std::unique_ptr<AudioDecoder> decoder;
  try {
    decoder = AudioDecoder::open(path);
  } catch (const VbError&) {
    return 0;
  }
  if (decoder->lengthFrames() < 0 || decoder->sampleRate() <= 0) fuzz::fail("impossible format");
  std::vector<float> buffer(2 * 4096);
  const auto allNumbers = [&](int n) {
    for (int i = 0; i < 2 * n; ++i)
      if (!std::isfinite(buffer[size_t(i)])) return false;
    return true;
  };
  int64_t total = 0;
  for (int k = 0; k < 256; ++k) {
    const int n = decoder->readStereo(buffer.data(), 4096);
    if (n < 0 || n > 4096) fuzz::fail("read returned an impossible count");
    if (n == 0) break;
    if (!allNumbers(n)) fuzz::fail("a sample that is no number was read");
    total += n;
  }
  // A file read to its end gave exactly the length measured at the open.
  if (total < int64_t(256) * 4096 && total != decoder->lengthFrames())
    fuzz::fail("the length measured is not what decodes");
  if (decoder->seek(decoder->lengthFrames() / 2) &&
      !allNumbers(decoder->readStereo(buffer.data(), 4096)))
    fuzz::fail("a sample that is no number was read after a seek");
  (void)decoder->seek(decoder->lengthFrames());
  (void)decoder->readStereo(buffer.data(), 4096);

  std::unique_ptr<AudioDecoder> played;
  try {
    played = AudioDecoder::open(path, AudioDecoder::LengthCheck::Later);
  } catch (const VbError&) {
    fuzz::fail("a file the first open took was refused to a player");
  }
  // As a player reads it: from the bytes read ahead into memory, the same samples as from the
  // file.
  {
    std::unique_ptr<AudioDecoder> direct, ahead;
    try {
      direct = AudioDecoder::open(path, AudioDecoder::LengthCheck::Later);
      ahead = AudioDecoder::open(path, AudioDecoder::LengthCheck::Later);
    } catch (const VbError&) {
      fuzz::fail("a file the first open took was refused to a player");
    }
    const auto reading = ahead->readAhead();
    const auto firstFrames = [&buffer](AudioDecoder& d) {
      std::vector<float> out;
      for (int k = 0; k < 8; ++k) {
        const int n = d.readStereo(buffer.data(), 4096);
        if (n <= 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * n);
      }
      return out;
    };
    const std::vector<float> fromFile = firstFrames(*direct);
    const std::vector<float> fromMemory = firstFrames(*ahead);
    if (fromMemory.size() != fromFile.size() ||
        !std::equal(fromFile.begin(), fromFile.end(), fromMemory.begin(),
                    [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }))
      fuzz::fail("the bytes read ahead decode to other samples than the file");
  }
  if (played->lengthKnown()) {
    if (played->lengthFrames() != decoder->lengthFrames())
      fuzz::fail("a player was given another length than the one measured");
    return 0;
  }
  if (played->lengthFrames() < decoder->lengthFrames())
    fuzz::fail("a player was given less than the length measured");
  const std::atomic<bool> wanted{false};
  if (AudioDecoder::measureLength(path, wanted) != decoder->lengthFrames())
    fuzz::fail("the length measured aside is not the one the first open measured");
  played->setLength(decoder->lengthFrames());
  int64_t read = 0;
  for (int k = 0; k < 256; ++k) {
    const int n = played->readStereo(buffer.data(), 4096);
    if (n <= 0) break;
    read += n;
  }
  if (read > played->lengthFrames()) fuzz::fail("a player read past the length measured");
  return 0;
}
