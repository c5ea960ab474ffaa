// WAV-to-MP3 encoding speed: a generated five-minute 44.1 kHz stereo WAV of music-like sound
// encoded through cLameEncoder::Encode, with the default "Presets" setting and with the manual
// settings at 192 kbit/s CBR, each against the lame command line given the same options in the
// same run. Prints seconds, times real time and the ratio (goal: at most 1.05), and the frame
// count each output decodes to (gapless) beside the WAV's. Argument: the rounds per side
// (default 3).

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "AudioFixtures.h"
#include "intake/cLameEncoder.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/vb/VbError.h"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t(kRate) * 300;

// Chords that change every two seconds, a decaying kick every half second, noise hats on the
// off-beats and a slow pan: enough movement that the encoder works as it would on music.
std::vector<int16_t> musicLike() {
  std::vector<int16_t> out(size_t(kFrames) * 2);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  const double roots[] = {110.0, 146.83, 98.0, 130.81};
  for (int64_t i = 0; i < kFrames; ++i) {
    const double t = double(i) / kRate;
    const double root = roots[int64_t(t / 2) % 4];
    double chord = 0;
    for (double ratio : {1.0, 1.26, 1.5, 2.0})
      for (int h = 1; h <= 4; ++h) chord += std::sin(2 * M_PI * root * ratio * h * t) / (h * 6.0);
    const double beat = std::fmod(t, 0.5);
    const double kick =
        std::sin(2 * M_PI * (50 + 80 * std::exp(-beat * 30)) * beat) * std::exp(-beat * 8) * 0.6;
    const double offBeat = std::fmod(t + 0.25, 0.5);
    const double hat = noise(rng) * std::exp(-offBeat * 60) * 0.25;
    const double pan = 0.5 + 0.4 * std::sin(2 * M_PI * t / 16);
    const double left = 0.35 * (chord * (1 - pan) + kick + hat);
    const double right = 0.35 * (chord * pan + kick + hat * 0.8);
    out[size_t(2 * i)] = int16_t(std::clamp(left, -1.0, 1.0) * 32767);
    out[size_t(2 * i + 1)] = int16_t(std::clamp(right, -1.0, 1.0) * 32767);
  }
  return out;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int64_t decodedFrames(const QString& path) {
  try {
    return AudioDecoder::open(path)->lengthFrames();
  } catch (const VbError& e) {
    std::printf("  cannot decode %s: %s\n", qPrintable(path), qPrintable(e.description()));
    return -1;
  }
}

struct Settings {
  const char* name;
  int32_t preset, bitRate, sampleRate, vbrQuality, vbrEnabled;
  QStringList cli;  // the same settings for the lame command line
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString wav = dir.filePath(QStringLiteral("music.wav"));
  test::writeWav(wav, musicLike(), 2, kRate);
  std::printf("source: %s, %lld frames (%.0f s at %d Hz, 16-bit stereo)\n", "generated music",
              static_cast<long long>(kFrames), double(kFrames) / kRate, kRate);

  // Both sides: joint stereo, no bit reservoir, original bit, a VBR/Info header, no ID3 tag, no
  // ReplayGain analysis (the library's default; the command line's must be switched off).
  const QStringList common = {QStringLiteral("-m"), QStringLiteral("j"), QStringLiteral("--nores"),
                              QStringLiteral("--noreplaygain"), QStringLiteral("--quiet")};
  const Settings runs[] = {
      {"default \"Presets\" 4,128,44100,4,1 (preset 4)", 4, 128, 44100, 4, 1,
       QStringList{QStringLiteral("--r3mix")} + common},
      {"manual -1,192,44100,2,0 (192 kbit/s CBR)", -1, 192, 44100, 2, 0,
       QStringList{QStringLiteral("-b"), QStringLiteral("192"), QStringLiteral("--cbr"),
                   QStringLiteral("--resample"), QStringLiteral("44.1")} +
           common},
  };

  // The machine may be shared: every side runs `rounds` times, interleaved, and the best time
  // of each is compared (the median is printed beside it).
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const double audio = double(kFrames) / kRate;
  bool ok = true;
  for (const Settings& s : runs) {
    std::printf("\n%s\n", s.name);
    std::printf("  lame %s\n", qPrintable(s.cli.join(QLatin1Char(' '))));
    const QString ours = dir.filePath(QStringLiteral("ours.mp3"));
    const QString theirs = dir.filePath(QStringLiteral("cli.mp3"));
    std::vector<double> oursTimes, cliTimes;
    for (int round = 0; round < rounds; ++round) {
      QFile::remove(ours);
      QFile::remove(theirs);
      cLameEncoder encoder;
      encoder.setEncodingPreset(s.preset);
      encoder.setBitRate(s.bitRate);
      encoder.setSampleRate(s.sampleRate);
      encoder.setVbrQuality(s.vbrQuality);
      encoder.setVbrEnabled(s.vbrEnabled);
      encoder.setWavFile(wav);
      encoder.setMp3File(ours);
      auto start = Clock::now();
      try {
        encoder.Encode();
      } catch (const VbError& e) {
        std::printf("  encoder raised %d %s\n", e.number(), qPrintable(e.description()));
        return 1;
      }
      oursTimes.push_back(secondsSince(start));
      if (encoder.EncodeCancel()) {
        std::printf("  encoder failed: %s\n", qPrintable(encoder.EncodeWMes()));
        return 1;
      }

      QProcess lame;
      start = Clock::now();
      lame.start(QStringLiteral("lame"), s.cli + QStringList{wav, theirs});
      if (!lame.waitForStarted(10000) || !lame.waitForFinished(-1) || lame.exitCode() != 0) {
        std::printf("  the lame command line did not run (Debian package \"lame\")\n");
        return 1;
      }
      cliTimes.push_back(secondsSince(start));
    }
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(cliTimes.begin(), cliTimes.end());
    const double oursBest = oursTimes.front(), cliBest = cliTimes.front();
    std::printf("  %d rounds, best (median)\n", rounds);
    std::printf("  cLameEncoder::Encode  %7.3f s (%7.3f)  %6.1f x real time  %9lld bytes\n",
                oursBest, oursTimes[oursTimes.size() / 2], audio / oursBest,
                static_cast<long long>(QFile(ours).size()));
    std::printf("  lame command line     %7.3f s (%7.3f)  %6.1f x real time  %9lld bytes\n",
                cliBest, cliTimes[cliTimes.size() / 2], audio / cliBest,
                static_cast<long long>(QFile(theirs).size()));
    std::printf("  ratio ours / lame     %7.3f  (goal <= 1.05)\n", oursBest / cliBest);
    QFile a(ours), b(theirs);
    const bool same =
        a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
    std::printf("  outputs byte for byte the same: %s\n", same ? "yes" : "no");
    const int64_t oursFrames = decodedFrames(ours), cliFrames = decodedFrames(theirs);
    std::printf("  decoded frames: ours %lld, lame %lld, WAV %lld\n",
                static_cast<long long>(oursFrames), static_cast<long long>(cliFrames),
                static_cast<long long>(kFrames));
    ok = ok && oursFrames == kFrames && cliFrames == kFrames;
  }
  return ok ? 0 : 1;
}
