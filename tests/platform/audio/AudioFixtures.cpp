/*
 * Builds repeatable test audio in memory, writes it as WAV, FLAC or MP3, and measures what comes
 * back from playing it. Generators return interleaved 16-bit samples, which go through one
 * libsndfile writer or one LAME encoder; both throw std::runtime_error on failure. The MP3 helpers
 * then rework encoded bytes at frame or bit level to make joined, loud or very long streams.
 * Measuring functions take interleaved stereo float recordings and frame ranges. The rest waits on
 * the Qt event loop, counts thread wakeups on Linux and assembles tag bytes by hand.
 */
#include "AudioFixtures.h"

#include <lame/lame.h>
#include <sndfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <type_traits>

namespace tarvo::test {

// Every channel gets the same sample. An amplitude above 1 flattens the peaks instead of wrapping;
// an amplitude of 0.5 peaks near 16384.
std::vector<int16_t> sineTone(int64_t frames, int channels, int sampleRate, double frequency,
                              double amplitude) {
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  for (int64_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * M_PI * frequency * double(i) / sampleRate);
    const auto s = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    for (int c = 0; c < channels; ++c) out[size_t(i) * channels + c] = s;
  }
  return out;
}

// Stereo with different partials per side, so swapped or mixed channels can be told apart. The
// tremolo stays within 0.2 to 1.0 and the partials plus noise within 0.5, so the conversion needs
// no clamp. Left draws its noise before right; changing that order changes the samples a seed
// gives.
std::vector<int16_t> musicLike(int64_t frames, int rate, unsigned seed, double base) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  std::vector<int16_t> out(size_t(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    const double trem = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
    const double l =
        trem * (0.3 * std::sin(2 * M_PI * base * t) + 0.15 * std::sin(2 * M_PI * 3 * base * t)) +
        noise(rng);
    const double r = trem * (0.3 * std::sin(2 * M_PI * 1.5 * base * t) +
                             0.15 * std::sin(2 * M_PI * 4.5 * base * t)) +
                     noise(rng);
    out[2 * size_t(i)] = int16_t(std::lround(l * 32767));
    out[2 * size_t(i) + 1] = int16_t(std::lround(r * 32767));
  }
  return out;
}

std::vector<int16_t> dynamicMusic(int64_t frames, int rate, unsigned seed) {
  std::vector<int16_t> out = musicLike(frames, rate, seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (int64_t i = 0; i < frames; ++i) {
    const double t = std::fmod(double(i) / rate, 20.0);
    const bool chorus = t >= kChorusStart && t < kChorusEnd;
    const double gain = t < kChorusStart ? 0.6 : chorus ? 3.0 : 0.25;
    const double intoHit = t - kHitStart;
    const bool hit = intoHit >= 0.0 && t < kHitEnd;
    for (int c = 0; c < 2; ++c) {
      const size_t k = 2 * size_t(i) + size_t(c);
      // Noise is drawn per channel, and only inside the chorus or the hit, so moving those bounds
      // shifts the random sequence for the samples that follow.
      double v = (out[k] / 32767.0 + (chorus ? 0.25 * noise(rng) : 0.0)) * gain;
      if (hit)
        v += std::exp(-8.0 * intoHit) *
             (2.5 * std::sin(2 * M_PI * 70.0 * intoHit) + 1.5 * noise(rng));
      // The clamp has to come before the narrowing to int16_t, which would otherwise wrap loud
      // samples to the opposite sign.
      out[k] = int16_t(std::clamp(std::lround(v * 32767), -32767L, 32767L));
    }
  }
  return out;
}

namespace {

template <class Sample>
void writeSndfile(const QString& path, const std::vector<Sample>& samples, int channels,
                  int sampleRate, int format) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + path.toStdString());
  // Counts whole frames; samples left over from an incomplete last frame are not written.
  const sf_count_t frames = sf_count_t(samples.size() / size_t(channels));
  sf_count_t written = 0;
  if constexpr (std::is_same_v<Sample, float>) {
    written = frames ? sf_writef_float(f, samples.data(), frames) : 0;
  } else {
    // Into float formats the 16-bit samples go divided by 32768 (libsndfile writes them as they
    // are otherwise).
    sf_command(f, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    written = frames ? sf_writef_short(f, samples.data(), frames) : 0;
  }
  // Closed before the length check, so the handle is released even when the short write throws.
  sf_close(f);
  if (written != frames) throw std::runtime_error("short write " + path.toStdString());
}

}  // namespace

void writeWav(const QString& path, const std::vector<int16_t>& samples, int channels,
              int sampleRate) {
  writeSndfile(path, samples, channels, sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

// sampleFormat is a libsndfile subtype such as SF_FORMAT_PCM_24; it is combined with the WAV
// container here.
void writeWavAs(const QString& path, const std::vector<int16_t>& samples, int channels,
                int sampleRate, int sampleFormat) {
  writeSndfile(path, samples, channels, sampleRate, SF_FORMAT_WAV | sampleFormat);
}

// Float samples are stored unscaled and unclipped, so values beyond 1.0 survive in the file.
void writeFloatWav(const QString& path, const std::vector<float>& samples, int channels,
                   int sampleRate) {
  writeSndfile(path, samples, channels, sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

void writeFlac(const QString& path, const std::vector<int16_t>& samples, int channels,
               int sampleRate) {
  writeSndfile(path, samples, channels, sampleRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

namespace {

// kbps 0: variable bit rate.
QByteArray encodeMp3(const std::vector<int16_t>& samples, int channels, int sampleRate, int kbps) {
  // The handle is closed by hand on each path that throws after this point, so a new early exit
  // needs its own lame_close.
  lame_t gf = lame_init();
  if (!gf) throw std::runtime_error("lame_init failed");
  // Equal input and output rates keep LAME from choosing a lower output rate to suit the bit rate.
  lame_set_in_samplerate(gf, sampleRate);
  lame_set_out_samplerate(gf, sampleRate);
  lame_set_num_channels(gf, channels);
  lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
  if (kbps > 0) {
    lame_set_brate(gf, kbps);
  } else {
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_quality(gf, 2.0f);
  }
  lame_set_quality(gf, 7);
  // Makes LAME reserve a first frame for the Info header, which is filled in after the flush.
  // Automatic ID3 tags are off so that this frame sits at byte 0, where the header is copied.
  lame_set_bWriteVbrTag(gf, 1);
  lame_set_write_id3tag_automatic(gf, 0);
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    throw std::runtime_error("lame_init_params failed");
  }
  const int64_t frames = int64_t(samples.size()) / channels;
  std::vector<unsigned char> out;
  // LAME's worst case for n samples per channel is 1.25 * n + 7200 bytes, here 17440 for a block
  // of 8192.
  std::vector<unsigned char> buf(size_t(1.25 * 8192 + 7200));
  std::vector<short> left(8192), right(8192);
  for (int64_t done = 0; done < frames;) {
    const int n = int(std::min<int64_t>(8192, frames - done));
    int bytes = 0;
    if (channels == 2) {
      bytes =
          lame_encode_buffer_interleaved(gf, const_cast<short*>(samples.data() + size_t(done) * 2),
                                         n, buf.data(), int(buf.size()));
    } else {
      std::copy_n(samples.data() + done, n, left.data());
      bytes = lame_encode_buffer(gf, left.data(), left.data(), n, buf.data(), int(buf.size()));
    }
    // Zero bytes is a normal result, as LAME holds samples back until it can finish a frame; a
    // negative value is an error.
    if (bytes < 0) {
      lame_close(gf);
      throw std::runtime_error("lame_encode_buffer failed");
    }
    out.insert(out.end(), buf.begin(), buf.begin() + bytes);
    done += n;
  }
  const int tail = lame_encode_flush(gf, buf.data(), int(buf.size()));
  if (tail > 0) out.insert(out.end(), buf.begin(), buf.begin() + tail);
  // The Info header (with encoder delay and padding) replaces the placeholder first frame.
  std::vector<unsigned char> tag(4096);
  // Has to follow the flush, when the totals are final, and precede lame_close, which frees the
  // encoder.
  const size_t tagBytes = lame_get_lametag_frame(gf, tag.data(), tag.size());
  lame_close(gf);
  if (tagBytes > 0 && tagBytes <= out.size()) std::copy_n(tag.begin(), tagBytes, out.begin());
  return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace

void writeMp3(const QString& path, const std::vector<int16_t>& samples, int channels,
              int sampleRate, int kbps) {
  writeBytes(path, encodeMp3(samples, channels, sampleRate, kbps));
}

void writeVbrMp3(const QString& path, const std::vector<int16_t>& samples, int channels,
                 int sampleRate) {
  writeBytes(path, encodeMp3(samples, channels, sampleRate, 0));
}

// Each part is a complete encode with its own Info frame, so the stream carries such headers in
// its middle and may change rate or channel count there.
void writeJoinedMp3(const QString& path, const std::vector<Mp3Part>& parts) {
  QByteArray joined;
  for (const Mp3Part& p : parts)
    joined += encodeMp3(sineTone(p.frames, p.channels, p.sampleRate, p.frequency), p.channels,
                        p.sampleRate, 128);
  writeBytes(path, joined);
}

// Walks from byte 0, each header giving the distance to the next. The tables and the factor 144000
// hold for MPEG-1 layer III. A third byte of 0x90 means 128 kbit/s at 44100 Hz without padding:
// 144000 * 128 / 44100 = 417 bytes; 0x92 sets the padding bit and gives 418. The Info frame counts
// as frame 0.
std::vector<int> frameStarts(const QByteArray& mp3) {
  static const int kKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int kRates[3] = {44100, 48000, 32000};
  std::vector<int> starts;
  for (int at = 0; at + 4 <= mp3.size();) {
    const auto b2 = uchar(mp3[at + 2]);
    const int bytes = 144000 * kKbps[b2 >> 4] / kRates[(b2 >> 2) & 3] + ((b2 >> 1) & 1);
    if (uchar(mp3[at]) != 0xFF || bytes <= 0) break;
    starts.push_back(at);
    at += bytes;
  }
  return starts;
}

// Makes decoded audio louder without re-encoding: a global gain step is a factor of 2^(1/4), so 4
// steps double the amplitude. The array is taken by value, so the caller's bytes stay as they
// were. Frames past the end are ignored.
QByteArray withRaisedGain(QByteArray mp3, int first, int count, int steps) {
  const std::vector<int> starts = frameStarts(mp3);
  // Bits counted from the start of the file.
  auto bit = [&](int at) { return (uchar(mp3[at / 8]) >> (7 - at % 8)) & 1; };
  auto setBit = [&](int at, int one) {
    // The highest bit of a byte comes first: bit 73 is in byte 9 with mask 0x40.
    const int mask = 1 << (7 - at % 8);
    mp3[at / 8] = char(one ? uchar(mp3[at / 8]) | mask : uchar(mp3[at / 8]) & ~mask);
  };
  for (int f = first; f < first + count && f < int(starts.size()); ++f) {
    const int at = starts[size_t(f)];
    const int channels = (uchar(mp3[at + 3]) >> 6) == 3 ? 1 : 2;
    // The side information follows the header (and its checksum): main_data_begin (9 bits), the
    // private bits (5 mono, 3 stereo), scfsi (4 a channel), then per granule and channel 59 bits
    // of which the global gain is bits 21 to 28.
    const int side = 8 * (at + 4 + ((uchar(mp3[at + 1]) & 1) ? 0 : 2));
    // For a stereo frame at byte 0 without checksum, side is 32 and base is 32 + 9 + 3 + 8 = 52,
    // so the first gain starts at bit 73 and the next at 132.
    const int base = side + 9 + (channels == 1 ? 5 : 3) + 4 * channels;
    for (int k = 0; k < 2 * channels; ++k) {
      const int gain = base + 59 * k + 21;
      int value = 0;
      for (int i = 0; i < 8; ++i) value = value << 1 | bit(gain + i);
      // Saturates at the largest 8-bit value. There is no lower limit, so steps must not take a
      // gain below 0.
      value = std::min(255, value + steps);
      for (int i = 0; i < 8; ++i) setBit(gain + i, (value >> (7 - i)) & 1);
    }
  }
  return mp3;
}

// Encodes 20 seconds once and repeats those frames, which is far quicker than encoding the full
// length. The length rounds up to whole pieces: 50 seconds gives 3 copies.
void writeLongMp3(const QString& path, double seconds, int headerRun, bool runInFront) {
  constexpr int kRate = 44100, kPieceSeconds = 20;
  const QByteArray piece =
      encodeMp3(musicLike(int64_t(kPieceSeconds) * kRate, kRate, 7), 2, kRate, 128);
  // MPEG-1 layer III at 128 kbit/s and 44.1 kHz: 417 bytes a frame, 418 with the padding bit.
  auto frameBytes = [&](qsizetype at) {
    // A frame starts with eleven set bits: 0xFF and the top three bits of the next byte.
    if (at + 4 > piece.size() || uchar(piece[at]) != 0xFF || (uchar(piece[at + 1]) & 0xE0) != 0xE0)
      throw std::runtime_error("no frame header in the encoded piece");
    return 417 + ((uchar(piece[at + 2]) >> 1) & 1);
  };
  // The frames after the Info frame; the first holds no bits of a frame before it, so the
  // piece follows itself without a seam.
  const int info = frameBytes(0);
  frameBytes(info);  // the next frame begins where the size above says
  const QByteArray frames = piece.mid(info);
  const QByteArray header = frames.left(4);
  QByteArray run;
  while (run.size() < headerRun) run += header;
  // Trims to the exact byte count: a headerRun of 10 takes three headers, 12 bytes, and cuts the
  // last one short. A header in the run announces 417 or 418 bytes, no multiple of 4, so within a
  // long run no other header lies where it points.
  run.truncate(headerRun);
  const qsizetype copies = std::max<qsizetype>(1, qsizetype(std::ceil(seconds / kPieceSeconds)));
  QByteArray out;
  out.reserve(frames.size() * copies + run.size());
  if (runInFront) out += run;
  for (qsizetype k = 0; k < copies; ++k) {
    // With a single copy the middle is index 0, so the run lands in front even when runInFront is
    // false.
    if (!runInFront && k == copies / 2) out += run;
    out += frames;
  }
  writeBytes(path, out);
}

void writeSound(const QString& path, const std::vector<int16_t>& samples, int channels,
                int sampleRate) {
  if (path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
    writeMp3(path, samples, channels, sampleRate);
  else if (path.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive))
    writeFlac(path, samples, channels, sampleRate);
  else
    writeWav(path, samples, channels, sampleRate);
}

void writeToneWav(const QString& path, int64_t frames, int channels, int sampleRate,
                  double frequency, double amplitude) {
  writeWav(path, sineTone(frames, channels, sampleRate, frequency, amplitude), channels,
           sampleRate);
}

void writeToneMp3(const QString& path, int64_t frames, int channels, int sampleRate,
                  double frequency, double amplitude) {
  writeMp3(path, sineTone(frames, channels, sampleRate, frequency, amplitude), channels,
           sampleRate);
}

namespace {
// Turns a sample count into stereo frames and limits the range end to it, so callers may pass a to
// beyond the recording.
size_t clipTo(const std::vector<float>& rec, size_t to) { return std::min(to, rec.size() / 2); }
}  // namespace

double peak(const std::vector<float>& rec, int channel, size_t from, size_t to) {
  double p = 0.0;
  for (size_t i = from; i < clipTo(rec, to); ++i)
    p = std::max(p, double(std::fabs(rec[2 * i + channel])));
  return p;
}

// An empty range gives 0 rather than a division by zero. A sine of amplitude 0.5 gives about
// 0.354.
double rms(const std::vector<float>& rec, int channel, size_t from, size_t to) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = from; i < clipTo(rec, to); ++i, ++n)
    sum += double(rec[2 * i + channel]) * rec[2 * i + channel];
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Zero counts as positive, so -0.1, 0, 0.1 is one crossing. A pure tone crosses twice a period:
// 1000 Hz over half a second gives about 1000.
int zeroCrossings(const std::vector<float>& rec, int channel, size_t from, size_t to) {
  int count = 0;
  const size_t end = clipTo(rec, to);
  for (size_t i = from + 1; i < end; ++i) {
    const float a = rec[2 * (i - 1) + channel], b = rec[2 * i + channel];
    if ((a < 0.0f && b >= 0.0f) || (a >= 0.0f && b < 0.0f)) ++count;
  }
  return count;
}

// Finds clicks and gaps: a smooth 1000 Hz sine of amplitude 0.5 at 48000 Hz moves at most about
// 0.065 between frames, so a seam with a larger jump stands out.
double maxStep(const std::vector<float>& rec, int channel, size_t from, size_t to) {
  double m = 0.0;
  const size_t end = clipTo(rec, to);
  for (size_t i = from + 1; i < end; ++i)
    m = std::max(m, double(std::fabs(rec[2 * i + channel] - rec[2 * (i - 1) + channel])));
  return m;
}

// Measures the amplitude of one frequency with the Goertzel recurrence, under a Hann window that
// limits leakage from other tones. Dividing by the window sum and doubling makes a sine of
// amplitude 0.5 read about 0.5, whatever its phase.
double toneLevel(const std::vector<float>& rec, int channel, double frequency, int sampleRate,
                 size_t from, size_t to) {
  const size_t end = clipTo(rec, to);
  // One frame would make n - 1 zero in the window, and a start past the end would wrap the
  // unsigned difference.
  if (end <= from + 1) return 0.0;
  const double n = double(end - from);
  const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / sampleRate);
  double s1 = 0.0, s2 = 0.0, windowSum = 0.0;
  for (size_t i = from; i < end; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i - from) / (n - 1.0));
    windowSum += w;
    const double s = w * rec[2 * i + channel] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2.0 * std::sqrt(std::max(0.0, power)) / windowSum;
}

// Runs the calling thread's events between checks, so a condition set by queued signals or timers
// can come true. It is tested before any event is processed, and once more at the timeout.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

void pumpEvents(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

// Sums voluntary context switches, the times a thread gave up the CPU to wait, over this process's
// threads whose name starts with prefix. The totals run from each thread's start, so compare two
// readings. Linux keeps 15 characters of a thread name, so a longer prefix matches nothing.
long long wakeupsOfThreads(const QString& prefix) {
  long long sum = 0;
  for (const QString& tid :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString base = QStringLiteral("/proc/self/task/") + tid;
    QFile comm(base + QStringLiteral("/comm"));
    // A thread may end between the listing and this open; it is then left out.
    if (!comm.open(QIODevice::ReadOnly) || !QString::fromUtf8(comm.readAll()).startsWith(prefix))
      continue;
    QFile status(base + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) continue;
    // The match is at the line start, which keeps out the nonvoluntary count; 24 is the length of
    // the label with its colon.
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:")) sum += line.mid(24).trimmed().toLongLong();
  }
  return sum;
}

// Big-endian with 7 bits a byte, so no size byte looks like an MPEG sync: 300 becomes 00 00 02 2C.
// Sizes must fit in 28 bits.
QByteArray syncsafe(int64_t n) {
  QByteArray b(4, '\0');
  for (int i = 3; i >= 0; --i, n >>= 7) b[i] = char(n & 0x7F);
  return b;
}

// id must have at least four characters, as exactly four are copied. ID3v2.3 frame sizes are plain
// big-endian, unlike the tag size: 300 is 00 00 01 2C. Two zero flag bytes follow.
QByteArray id3v2Frame(const char* id, const QByteArray& body) {
  QByteArray size(4, '\0');
  for (int i = 3, n = int(body.size()); i >= 0; --i, n >>= 8) size[i] = char(n & 0xFF);
  return QByteArray(id, 4) + size + QByteArray(2, '\0') + body;
}
QByteArray id3v2Tag(const QByteArray& frames) {
  // The explicit length 6 keeps the zero bytes, at which a plain C string would end. The size
  // leaves out the 10-byte tag header.
  return QByteArray("ID3\x03\x00\x00", 6) + syncsafe(frames.size()) + frames;
}

// The title must fit in 30 bytes: leftJustified pads here but does not cut.
QByteArray id3v1Block(const char* title) {
  QByteArray block = QByteArray("TAG") + QByteArray(title).leftJustified(30, '\0');
  return block.leftJustified(128, '\0');
}

QByteArray apeTag(const char* title, bool header) {
  auto le32 = [](quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
  };
  const QByteArray value(title);
  const QByteArray item = le32(quint32(value.size())) + le32(0) + "Title" + '\0' + value;
  // The optional header is not counted. A two-byte title makes an item of 4 + 4 + 5 + 1 + 2 = 16
  // bytes, so the size is 48.
  const quint32 size = quint32(item.size() + 32);  // the items and the footer
  auto block = [&](quint32 flags) {
    return QByteArray("APETAGEX") + le32(2000) + le32(size) + le32(1) + le32(flags) +
           QByteArray(8, '\0');
  };
  // Bit 31 says the tag has a header and bit 29 marks the block that is the header, so both blocks
  // carry bit 31 and the first adds bit 29.
  return header ? block(0xA0000000u) + item + block(0x80000000u) : item + block(0);
}

}  // namespace tarvo::test
