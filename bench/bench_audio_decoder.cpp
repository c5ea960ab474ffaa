// The MPEG decoder of the audio layer against libmpg123 alone on the same files, measured in the
// same run:
//  1. a whole decode from the start to the end (processor time of the decoding thread);
//  2. the first read after a seek: a seek to a place picked at random and a read of 512 frames,
//     the median and the slowest of 400;
//  3. the memory a decoder holds once it plays: 16 decoders open at once, each having sought and
//     read a period, the heap they take, per decoder.
// The files: three minutes of music with dynamics (quiet passages, hits and choruses that decode
// past full scale), at 192 and at 320 kbit/s.

#include <malloc.h>
#include <mpg123.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "AudioFixtures.h"
#include "BenchClock.h"
#include "platform/audio/AudioDecoder.h"

using namespace tarvo;
using tarvo::bench::threadCpuSeconds;
using tarvo::bench::wallSeconds;

namespace {

size_t heapInUse() { return mallinfo2().uordblks; }

// libmpg123 alone, set up as a plain player sets it up: gapless, stereo float out, an index of
// frames for exact seeks.
struct PlainMpg123 {
  mpg123_handle* mh = nullptr;
  explicit PlainMpg123(const QString& path) {
    mh = mpg123_new(nullptr, nullptr);
    mpg123_param(mh, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(mh, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open(mh, QFile::encodeName(path).constData());
    mpg123_scan(mh);
  }
  ~PlainMpg123() {
    mpg123_close(mh);
    mpg123_delete(mh);
  }
  int64_t length() const { return int64_t(mpg123_length(mh)); }
  int read(float* out, int frames) {
    size_t got = 0;
    while (got < size_t(frames) * 8) {
      size_t done = 0;
      const int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(out) + got,
                                 size_t(frames) * 8 - got, &done);
      got += done;
      if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
    }
    return int(got / 8);
  }
  bool seek(int64_t frame) { return mpg123_seek(mh, off_t(frame), SEEK_SET) >= 0; }
};

struct Figures {
  double wholeCpu = 0.0;
  double seekMedianMs = 0.0, seekWorstMs = 0.0;
  double kbPerDecoder = 0.0;
};

// `open`, `read`, `seek` drive one kind of decoder.
template <class D, class Open>
Figures measure(const Open& open) {
  Figures f;
  std::vector<float> buf(2 * 4096);
  {
    std::unique_ptr<D> d = open();
    const double c0 = threadCpuSeconds();
    int64_t frames = 0;
    for (int n; (n = d->read(buf.data(), 4096)) > 0;) frames += n;
    f.wholeCpu = threadCpuSeconds() - c0;
    if (frames != d->length()) std::printf("  (read %lld of %lld frames)\n", (long long)frames,
                                           (long long)d->length());

    std::mt19937 rng(7);
    std::vector<double> ms;
    for (int k = 0; k < 400; ++k) {
      const int64_t at = int64_t(rng() % uint32_t(d->length() - 1000));
      const double t0 = wallSeconds();
      d->seek(at);
      d->read(buf.data(), 512);
      ms.push_back((wallSeconds() - t0) * 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    f.seekMedianMs = ms[ms.size() / 2];
    f.seekWorstMs = ms.back();
  }
  {
    constexpr int kDecoders = 16;
    const size_t before = heapInUse();
    std::vector<std::unique_ptr<D>> many;
    for (int k = 0; k < kDecoders; ++k) {
      many.push_back(open());
      many.back()->seek(many.back()->length() / 3);
      many.back()->read(buf.data(), 512);
    }
    f.kbPerDecoder = double(heapInUse() - before) / kDecoders / 1024.0;
  }
  return f;
}

// The audio layer's decoder with the calls above.
struct Layer {
  std::unique_ptr<AudioDecoder> d;
  explicit Layer(const QString& path) : d(AudioDecoder::open(path)) {}
  int64_t length() const { return d->lengthFrames(); }
  int read(float* out, int frames) { return d->readStereo(out, frames); }
  bool seek(int64_t frame) { return d->seek(frame); }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  mpg123_init();
  QTemporaryDir tmp;
  const int rate = 44100;
  const std::vector<int16_t> music = test::dynamicMusic(180 * rate, rate, 11);
  struct File {
    const char* name;
    QString path;
    int kbps;
  };
  const File files[] = {{"3 min, 192 kbit/s, hot", tmp.filePath("hot192.mp3"), 192},
                        {"3 min, 320 kbit/s, hot", tmp.filePath("hot320.mp3"), 320}};
  for (const File& file : files) {
    test::writeMp3(file.path, music, 2, rate, file.kbps);
    const Figures layer = measure<Layer>([&] { return std::make_unique<Layer>(file.path); });
    const Figures plain =
        measure<PlainMpg123>([&] { return std::make_unique<PlainMpg123>(file.path); });
    std::printf("\n%s\n", file.name);
    std::printf("  whole decode, thread CPU:  decoder %.3f s, libmpg123 %.3f s (x%.2f)\n",
                layer.wholeCpu, plain.wholeCpu, layer.wholeCpu / plain.wholeCpu);
    std::printf("  first read after a seek:   decoder median %.3f ms, slowest %.3f ms; "
                "libmpg123 median %.3f ms, slowest %.3f ms\n",
                layer.seekMedianMs, layer.seekWorstMs, plain.seekMedianMs, plain.seekWorstMs);
    std::printf("  heap per open decoder:     decoder %.0f KB, libmpg123 %.0f KB\n",
                layer.kbPerDecoder, plain.kbPerDecoder);
  }
  return 0;
}
