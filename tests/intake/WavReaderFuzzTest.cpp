// A bounded, seeded run of the WAV reader's fuzz target: a few thousand deterministic mutations
// of WAV headers (bit flips, interesting sizes in the size fields, truncations, repeated and
// reordered chunks) through the same function the fuzzer calls. The target aborts on any broken
// promise of the reader, and the sanitizers of the test build catch any read past a buffer.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <random>
#include <vector>

#include "AudioFixtures.h"
#include "WavBytes.h"
#include "intake/cWavReader.h"
#include "support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace tarvo {
namespace {

using namespace tarvo::test;

std::vector<QByteArray> seeds() {
  const QByteArray fmt = chunk("fmt ", fmtBody());
  const QByteArray data = chunk("data", countingFrames(300));
  return {
      plainWav(300),
      riff({chunk("LIST", "INFOabc"), fmt, chunk("junk", "x"), data}),
      riff({chunk("fmt ", fmtBody(2, 48000, 16, 0xFFFE, 40)), data}),
      riff({data, fmt}),
      riff({fmt, chunk("data", countingFrames(7) + "z", 1000)}),
      riff({chunk("fmt ", fmtBody(1, 22050, 8)), data}),
  };
}

// The offsets of the 32-bit size fields of a seed: the RIFF size and each chunk's size.
std::vector<int> sizeFields(const QByteArray& b) {
  std::vector<int> out{4};
  for (int pos = 12; pos + 8 <= b.size();) {
    out.push_back(pos + 4);
    const uint32_t size = uint8_t(b[pos + 4]) | uint8_t(b[pos + 5]) << 8 |
                          uint8_t(b[pos + 6]) << 16 | uint32_t(uint8_t(b[pos + 7])) << 24;
    pos += 8 + int(std::min<uint32_t>(size + (size & 1), uint32_t(b.size())));
  }
  return out;
}

QByteArray mutate(const QByteArray& seed, std::mt19937& rng) {
  static const uint32_t kSizes[] = {
      0, 1, 2, 3, 4, 15, 16, 17, 18, 49, 50, 51, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  QByteArray b = seed;
  const int steps = 1 + int(rng() % 4);
  for (int s = 0; s < steps && !b.isEmpty(); ++s) {
    switch (rng() % 6) {
      case 0: {  // flip a bit in the headers
        const int at = int(rng() % uint32_t(std::min<qsizetype>(b.size(), 80)));
        b[at] = char(b[at] ^ (1 << (rng() % 8)));
        break;
      }
      case 1: {  // an interesting value in a size field
        const std::vector<int> fields = sizeFields(b);
        const int at = fields[rng() % fields.size()];
        if (at + 4 > b.size()) break;
        uint32_t v = kSizes[rng() % std::size(kSizes)];
        if (rng() % 3 == 0) v = uint32_t(b.size()) + (rng() % 9) - 4;
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
        break;
      }
      case 2:  // cut the file short
        b.truncate(int(rng() % uint32_t(b.size())));
        break;
      case 3: {  // a random byte anywhere in the first bytes of a format field
        const int at = int(rng() % uint32_t(std::min<qsizetype>(b.size(), 64)));
        b[at] = char(rng() & 0xFF);
        break;
      }
      case 4:  // a chunk of odd size inserted after "WAVE"
        if (b.size() >= 12) b.insert(12, chunk("odd!", QByteArray(int(rng() % 7), 'o')));
        break;
      case 5: {  // a piece of the file repeated (chunks twice, or out of order)
        const int from = int(rng() % uint32_t(b.size()));
        const int len = int(rng() % uint32_t(std::min<qsizetype>(b.size() - from, 64)) + 1);
        b.insert(int(rng() % uint32_t(b.size())), b.mid(from, len));
        break;
      }
    }
  }
  return b;
}

TEST(WavReaderFuzz, SeededMutationsOfWavHeaders) {
  std::mt19937 rng(2007);
  std::vector<QByteArray> base = seeds();
  {
    // MPEG audio in a WAV file, with damaged bytes in its middle.
    TempDir mpegDir;
    const QString mp3 = QString::fromStdString(mpegDir.file("tone.mp3"));
    writeToneMp3(mp3, 4608, 2, 44100);
    QFile f(mp3);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray mpeg = f.readAll();
    for (qsizetype i = mpeg.size() / 2; i < mpeg.size() / 2 + 600; ++i) mpeg[i] = char(rng());
    base.push_back(waveAroundMp3(mpeg));
  }
  for (const QByteArray& s : base)
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.constData()), size_t(s.size()));
  TempDir dir;
  const QString sample = QString::fromStdString(dir.file("sample.wav"));
  int opened = 0, refused = 0;
  for (int i = 0; i < 4000; ++i) {
    const QByteArray input = mutate(base[size_t(i) % base.size()], rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()),
                           size_t(input.size()));
    // Every tenth input is also opened here, to see that the mutations reach both the reading
    // and the refusals.
    if (i % 10 == 0) {
      ASSERT_TRUE(writeBytes(sample, input));
      cWavReader r;
      (r.OpenFile(sample) ? opened : refused)++;
    }
  }
  EXPECT_GT(opened, 40);
  EXPECT_GT(refused, 40);
}

}  // namespace
}  // namespace tarvo
