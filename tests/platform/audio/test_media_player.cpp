#include <gtest/gtest.h>
#include <mpg123.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/vb/VbError.h"

namespace tarvo::test {
namespace {

using MediaPlayerTest = VirtualAudioTest;

// Advances the virtual clock one period at a time until the player stops playing; returns the
// frames rendered meanwhile.
int64_t playToEnd(VirtualBackend& backend, MediaPlayer& p, int64_t limit = 44100 * 30) {
  int64_t frames = 0;
  while (p.PlayState() == MediaPlayer::mpPlaying && frames < limit) {
    backend.advance(backend.periodFrames());
    frames += backend.periodFrames();
  }
  return frames;
}

TEST_F(MediaPlayerTest, VolumeBalanceAndMuteFollowTheGainLaw) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 44100, 2, 44100, 1000.0, 0.5);
  MediaPlayer p;
  p.setFileName(wav);

  struct Case {
    long volume, balance;
    bool mute;
    double left, right;  // expected gain
  };
  const double m6 = std::pow(10.0, -0.3);
  const Case cases[] = {
      {0, 0, false, 1.0, 1.0},
      {-600, 0, false, m6, m6},
      {-2000, 0, false, 0.1, 0.1},
      {0, -600, false, 1.0, m6},  // negative balance lowers the right channel
      {0, 600, false, m6, 1.0},   // positive balance lowers the left channel
      {-600, -1000, false, m6, m6 * std::pow(10.0, -0.5)},
      {0, -10000, false, 1.0, 0.0},  // left only
      {0, 10000, false, 0.0, 1.0},   // right only
      {-10000, 0, false, 0.0, 0.0},  // silent
      {0, 0, true, 0.0, 0.0},        // muted
      {-600, 0, false, m6, m6},      // unmuted again
  };
  const double full = 0.5 * 32767.0 / 32768.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "volume " << c.volume << " balance " << c.balance << " mute " << c.mute);
    p.setVolume(c.volume);
    p.setBalance(c.balance);
    p.setMute(c.mute);
    p.setCurrentPosition(0.0);
    backend->clearRecordings();
    p.Play();
    backend->advance(22050);
    p.Stop();
    const auto rec = backend->recording("Main");
    ASSERT_EQ(rec.size(), 2u * 22050);
    EXPECT_NEAR(peak(rec, 0, 1024), full * c.left, 0.005 * full);
    EXPECT_NEAR(peak(rec, 1, 1024), full * c.right, 0.005 * full);
  }
  EXPECT_EQ(p.Volume(), -600);
  EXPECT_FALSE(p.Mute());
}

// A damaged file can decode to samples far above full scale (a broken MP3 frame to hundreds of
// millions): the deck holds them within full scale before its volume, so a deck faded down to
// -40 dB stays 40 dB down on air instead of reaching full scale. A sample that is no number
// plays as silence.
TEST_F(MediaPlayerTest, DecodedSamplesBeyondFullScaleStayUnderTheDecksVolume) {
  struct Case {
    const char* name;
    float value;
  };
  const Case cases[] = {{"a burst at 3.4e8", 3.4e8f},
                        {"a stretch at +14 dB", 5.0f},
                        {"a stretch below negative full scale", -4.0f},
                        {"infinity", std::numeric_limits<float>::infinity()},
                        {"not a number", std::numeric_limits<float>::quiet_NaN()}};
  const int64_t frames = 22050, from = 5000, to = 6632;  // 37 ms of damage
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> samples(2 * size_t(frames));
    for (int64_t i = 0; i < frames; ++i)
      samples[2 * size_t(i)] = samples[2 * size_t(i) + 1] =
          i >= from && i < to ? c.value : float(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 44100));
    const QString wav = file("damaged.wav");
    writeFloatWav(wav, samples, 2, 44100);
    backend->clearRecordings();
    MediaPlayer p;
    p.setFileName(wav);
    p.setVolume(-4000);
    p.Play();
    backend->advance(frames);
    const auto rec = backend->recording("Main");
    ASSERT_EQ(rec.size(), 2u * size_t(frames));
    EXPECT_TRUE(std::all_of(rec.begin(), rec.end(), [](float v) { return std::isfinite(v); }));
    for (int channel : {0, 1}) {
      EXPECT_LE(peak(rec, channel), 0.01 + 1e-6);
      EXPECT_NEAR(peak(rec, channel, size_t(to)), 0.005, 0.0002);  // the tone after the damage
    }
  }
}

QByteArray readFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What libmpg123 decodes from an MP3 read straight through as stereo floats: gapless, or every
// frame as the file holds it, passing over damage however long.
std::vector<float> mpg123Decode(const QString& path, bool gapless) {
  std::vector<float> all;
  int err = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return all;
  mpg123_param(mh, MPG123_FLAGS, (gapless ? MPG123_GAPLESS : 0) | MPG123_QUIET, 0.0);
  if (!gapless) mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0.0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open(mh, QFile::encodeName(path).constData()) == MPG123_OK) {
    std::vector<float> buf(8192);
    for (;;) {
      size_t done = 0;
      const int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(buf.data()),
                                 buf.size() * sizeof(float), &done);
      all.insert(all.end(), buf.begin(), buf.begin() + long(done / sizeof(float)));
      if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
    }
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return all;
}

// The loudest sample libmpg123 decodes from a file, frame by frame as the file holds them, passing
// over damage however long (infinity for a sample that is no number).
double mpg123Peak(const QString& path) {
  double loudest = 0.0;
  for (const float v : mpg123Decode(path, false))
    loudest = std::max(
        loudest, std::isfinite(v) ? double(std::fabs(v)) : std::numeric_limits<double>::infinity());
  return loudest;
}

// What a deck at full volume puts on Main from a file, played to its end.
std::vector<float> playedOnMain(VirtualBackend& backend, const QString& path) {
  backend.clearRecordings();
  MediaPlayer p;
  p.setFileName(path);
  p.Play();
  playToEnd(backend, p);
  return backend.recording("Main");
}

// Damaged MP3 frames that libmpg123 decodes to samples far past full scale (hundreds of millions,
// as bytes of 0xFF written over a file make them) go on air as silence that the sound fades into
// and out of, never as a burst at full scale: the deck at full volume stays within the music's own
// peak, no edge clicks, and the track keeps its length and plays on after the damage.
TEST_F(MediaPlayerTest, DamagedMp3FramesPlayAsSilenceWithAShortRampNeverAsABurst) {
  const int rate = 44100;
  struct Case {
    const char* name;
    int channels;
    bool vbr;
    unsigned seed;   // picks the damaged stretch: 4 KB from 2,000 bytes on
    bool overWhole;  // 0xFF over all of it, else over 64 bytes of it
  };
  const Case cases[] = {{"4 KB of 0xFF over a mono file", 1, true, 12, true},
                        {"bytes of 0xFF written into a VBR file", 2, true, 62, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString clean = file("clean.mp3"), damaged = file("damaged.mp3");
    const std::vector<int16_t> music =
        c.channels == 2 ? musicLike(10 * rate, rate, 1) : sineTone(10 * rate, 1, rate, 440.0, 0.5);
    if (c.vbr)
      writeVbrMp3(clean, music, c.channels, rate);
    else
      writeMp3(clean, music, c.channels, rate);
    QByteArray bytes = readFileBytes(clean);
    ASSERT_GT(bytes.size(), 20000);
    std::mt19937 rng(c.seed);
    const int at = 2000 + int(rng() % unsigned(bytes.size() - 10000));
    if (c.overWhole)
      bytes.replace(at, 4096, QByteArray(4096, '\xFF'));
    else
      for (int k = 0; k < 64; ++k) bytes[at + int(rng() % 4096)] = '\xFF';
    {
      QFile f(damaged);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(bytes), bytes.size());
    }
    ASSERT_GT(mpg123Peak(damaged), 1000.0) << "the damage makes no burst";

    const std::vector<float> before = playedOnMain(*backend, clean),
                             after = playedOnMain(*backend, damaged);
    ASSERT_FALSE(before.empty());
    for (int channel : {0, 1}) {
      SCOPED_TRACE(channel);
      EXPECT_LE(peak(after, channel), peak(before, channel) * 1.1);
      EXPECT_LE(maxStep(after, channel), maxStep(before, channel) * 1.5);
      // The last seconds, well after the damage, play as the file holds them.
      const size_t end = before.size() / 2;
      EXPECT_NEAR(rms(after, channel, end - 2 * rate, end - rate),
                  rms(before, channel, end - 2 * rate, end - rate), 0.02);
    }
    // Somewhere the damage went silent.
    double quietest = 1.0;
    for (size_t from = 0; from + 441 < after.size() / 2; from += 441)
      quietest = std::min(quietest, rms(after, 0, from, from + 441));
    EXPECT_LT(quietest, 0.01);
  }
}

// Music at a steady level (peaks about 0.6): two tones a side and some noise, swelling a little.
std::vector<int16_t> steadyMusic(int64_t frames, int rate, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  std::vector<int16_t> out(size_t(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate, g = 0.85 + 0.15 * std::sin(2 * M_PI * 0.3 * t);
    const double l = g * (0.35 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 660 * t));
    const double r = g * (0.35 * std::sin(2 * M_PI * 330 * t) + 0.2 * std::sin(2 * M_PI * 990 * t));
    out[2 * size_t(i)] = int16_t(std::lround((l + noise(rng)) * 32767));
    out[2 * size_t(i) + 1] = int16_t(std::lround((r + noise(rng)) * 32767));
  }
  return out;
}

// Damage is what the samples prove: MP3 frames whose side information says a far higher gain (a
// second of them, decoding past four times full scale), and stretches of a float WAV holding huge
// values, infinities, values that are no number or random bytes, go on air as silence faded into
// and out of; the sound on both sides of it plays exactly as the clean file's, and nothing on air
// is louder than the music or steps harder than it. Frames at a gain raised less (decoding at
// 1.2 to 2 times full scale) and a float WAV stretch at 3.5 times full scale are no proof: they
// play as the file decodes, held at full scale by the deck, as every other player plays them.
TEST_F(MediaPlayerTest, DamageThatTheSamplesProvePlaysAsSilenceAndLoudSoundPlaysClipped) {
  const int rate = 44100;
  const int64_t frames = 8 * rate;
  const std::vector<int16_t> music = steadyMusic(frames, rate, 4);
  writeMp3(file("clean.mp3"), music, 2, rate);
  const QByteArray cleanMp3 = readFileBytes(file("clean.mp3"));
  std::vector<float> cleanFloats(music.size());
  for (size_t i = 0; i < music.size(); ++i) cleanFloats[i] = float(music[i]) / 32768.0f;
  writeFloatWav(file("clean.wav"), cleanFloats, 2, rate);

  // The frames of the MP3 from its 150th on decode from output frame 149 * 1152 less the delay
  // of the encoder and decoder (1105); the float WAV's damage lies at 4.0 to 4.05 s.
  const int first = 150, count = 40;
  const int64_t mp3From = int64_t(first - 1) * 1152 - 1105;
  const int64_t mp3To = mp3From + int64_t(count + 1) * 1152;
  const int64_t wavFrom = 4 * rate, wavTo = wavFrom + rate / 20;
  std::mt19937 rng(9);
  auto wavWith = [&](const std::function<float(int64_t)>& damage) {
    std::vector<float> s = cleanFloats;
    for (int64_t i = wavFrom; i < wavTo; ++i)
      for (int c = 0; c < 2; ++c) s[2 * size_t(i) + size_t(c)] = damage(2 * i + c);
    return s;
  };
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    QByteArray mp3;          // the damaged MP3, or
    std::vector<float> wav;  // the damaged WAV's samples
    bool silent;             // the damage goes silent, else it plays as decoded
  };
  const Case cases[] = {
      {"MP3 frames 6 steps louder", withRaisedGain(cleanMp3, first, count, 6), {}, false},
      {"MP3 frames 16 steps louder", withRaisedGain(cleanMp3, first, count, 16), {}, true},
      {"1e9 in a float WAV", {}, wavWith([](int64_t) { return 1e9f; }), true},
      {"+-3.5 in a float WAV", {}, wavWith([](int64_t i) { return i % 7 < 3 ? 3.5f : -3.5f; }),
       false},
      {"+-infinity in a float WAV", {}, wavWith([&](int64_t i) { return i % 2 ? inf : -inf; }),
       true},
      {"no numbers in a float WAV", {}, wavWith([](int64_t) {
         return std::numeric_limits<float>::quiet_NaN();
       }),
       true},
      {"random bytes in a float WAV", {}, wavWith([&](int64_t) {
         const uint32_t bits = rng();
         float f;
         std::memcpy(&f, &bits, sizeof f);
         return f;
       }),
       true},
  };
  const std::vector<float> cleanMp3OnAir = playedOnMain(*backend, file("clean.mp3")),
                           cleanWavOnAir = playedOnMain(*backend, file("clean.wav"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool mp3 = !c.mp3.isEmpty();
    const QString damaged = file(mp3 ? "damaged.mp3" : "damaged.wav");
    std::vector<float> decoded = c.wav;
    if (mp3) {
      QFile f(damaged);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(c.mp3), c.mp3.size());
      f.close();
      decoded = mpg123Decode(damaged, true);
      const double loudest = mpg123Peak(damaged);
      if (c.silent)
        ASSERT_GT(loudest, 4.0) << "the damage stays within four times full scale";
      else
        ASSERT_TRUE(loudest > 1.2 && loudest < 4.0) << loudest;
    } else {
      writeFloatWav(damaged, c.wav, 2, rate);
    }
    const std::vector<float>& before = mp3 ? cleanMp3OnAir : cleanWavOnAir;
    const std::vector<float> after = playedOnMain(*backend, damaged);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return std::isfinite(v); }));
    if (!c.silent) {
      ASSERT_LE(decoded.size(), after.size());
      size_t differ = 0;
      for (size_t i = 0; i < after.size(); ++i)
        differ += std::fabs(after[i] - (i < decoded.size() ? std::clamp(decoded[i], -1.0f, 1.0f)
                                                           : 0.0f)) > 2e-6f;
      EXPECT_EQ(differ, 0u) << "the sound is not what the file decodes to, held at full scale";
      EXPECT_EQ(peak(after, 0), 1.0) << "nothing of it reached full scale";
      continue;
    }
    // The damage goes silent, and around it a frame of the MP3 (the frame its edges fall in)
    // or a block of the WAV that the decoder judges (25 ms) and the 5 ms ramps at most.
    const int64_t from = mp3 ? mp3From : wavFrom, to = mp3 ? mp3To : wavTo;
    const int64_t margin = mp3 ? 1152 : rate / 40 + rate / 200;
    const int64_t silentFrom = mp3 ? from + margin : from + rate / 200;
    const int64_t silentTo = mp3 ? to - margin : to;
    for (int channel : {0, 1}) {
      SCOPED_TRACE(channel);
      EXPECT_LE(peak(after, channel), peak(before, channel) * 1.05);
      EXPECT_LE(maxStep(after, channel), maxStep(before, channel) * 1.5);
      EXPECT_LT(rms(after, channel, size_t(silentFrom), size_t(silentTo)), 1e-4);
    }
    size_t differ = 0;
    for (int64_t i = 0; i < int64_t(after.size() / 2); ++i)
      if ((i < from - margin || i >= to + margin) &&
          (after[2 * size_t(i)] != before[2 * size_t(i)] ||
           after[2 * size_t(i) + 1] != before[2 * size_t(i) + 1]))
        ++differ;
    EXPECT_EQ(differ, 0u) << "sound outside the damage changed";
  }
}

// A timpani-like hit in a quiet passage that decodes past full scale, and a chorus past full
// scale before a quiet breakdown, play as libmpg123 decodes them, held at full scale by the deck:
// played through, and from a seek before the hit, into it, and into the chorus's last seconds
// (a cue or a wind lands anywhere).
TEST_F(MediaPlayerTest, ATimpaniHitAndAChorusPastFullScalePlayAsDecodedThroughAndFromASeek) {
  const int rate = 44100;
  writeMp3(file("music.mp3"), dynamicMusic(20 * rate, rate, 4), 2, rate, 192);
  const std::vector<float> reference = mpg123Decode(file("music.mp3"), true);
  ASSERT_EQ(reference.size(), 2u * 20 * rate);
  const auto hitFrom = size_t(kHitStart * rate), hitTo = size_t(kHitEnd * rate);
  ASSERT_GT(peak(reference, 0, hitFrom, hitTo), 1.2);
  ASSERT_LT(peak(reference, 0, hitFrom - 3 * size_t(rate), hitFrom), 0.4);
  ASSERT_LT(peak(reference, 0, hitTo + size_t(rate) / 10, hitTo + 3 * size_t(rate)), 0.4);
  ASSERT_GT(peak(reference, 0, size_t(kChorusEnd * rate) - size_t(rate), size_t(kChorusEnd * rate)),
            1.1);
  struct Play {
    double from, seconds;
  };
  for (const Play& play : {Play{0.0, 6.0}, Play{kHitStart - 0.5, 1.5}, Play{kHitStart + 0.05, 1.0},
                           Play{kChorusEnd - 1.5, 2.5}}) {
    SCOPED_TRACE(play.from);
    backend->clearRecordings();
    MediaPlayer p;
    p.setFileName(file("music.mp3"));
    if (play.from > 0) p.setCurrentPosition(play.from);
    p.Play();
    const auto start = size_t(std::llround(play.from * rate));
    const auto frames = size_t(std::llround(play.seconds * rate));
    backend->advance(int64_t(frames));
    const auto rec = backend->recording("Main");
    ASSERT_EQ(rec.size(), 2 * frames);
    for (size_t i = 0; i < rec.size(); ++i)
      ASSERT_NEAR(rec[i], std::clamp(reference[2 * start + i], -1.0f, 1.0f), 2e-6) << i;
  }
}

// Music with a loud noise floor (drums, cymbals) `gain` times as loud as it is made and clipped at
// full scale, as a loud master is; the left side alone for one channel.
std::vector<int16_t> loudMaster(int64_t frames, int rate, unsigned seed, double gain,
                                int channels = 2) {
  const std::vector<int16_t> music = musicLike(frames, rate, seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.2, 0.2);
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  for (size_t i = 0; i < out.size(); ++i) {
    const double v = (music[i * 2 / size_t(channels)] / 32767.0 + noise(rng)) * gain;
    out[i] = int16_t(std::clamp(std::lround(v * 32767), -32767L, 32767L));
  }
  return out;
}

// A master clipped at full scale decodes past it, to about 1.4 in every decoder, and so do
// hits at full scale between quiet stretches: the decoder gives them as the file holds them, sample
// for sample what a plain decoder gives, mono MPEG-2 at a low rate included, and a float WAV past
// full scale throughout plays as it is written.
TEST_F(MediaPlayerTest, AHotMasterPlaysAsTheFileHoldsIt) {
  const int rate = 44100;
  // Bursts of noise at full scale, 80 ms every second, over a pad 26 dB down.
  std::vector<int16_t> hits(size_t(12 * rate) * 2);
  std::mt19937 rng(3);
  for (size_t i = 0; i < hits.size() / 2; ++i) {
    const double pad = 0.05 * std::sin(2 * M_PI * 330.0 * double(i) / rate);
    const bool hit = i % size_t(rate) < size_t(rate) * 8 / 100;
    for (int c = 0; c < 2; ++c)
      hits[2 * i + size_t(c)] =
          int16_t(std::lround(32767 * (hit ? (rng() & 1 ? 1.0 : -1.0) * 0.999 : pad)));
  }
  // A quiet intro, then a drop clipped at full scale.
  std::vector<int16_t> drop = loudMaster(5 * rate, rate, 6, 0.1);
  const std::vector<int16_t> loud = loudMaster(7 * rate, rate, 7, 3.0);
  drop.insert(drop.end(), loud.begin(), loud.end());
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    int channels, rate;
  };
  const Case cases[] = {
      {"a master clipped throughout", loudMaster(12 * rate, rate, 5, 3.0), 2, rate},
      {"hits at full scale over a quiet pad", hits, 2, rate},
      {"a quiet intro, then a clipped drop", drop, 2, rate},
      {"mono MPEG-2 at 22.05 kHz clipped throughout", loudMaster(10 * 22050, 22050, 8, 3.0, 1), 1,
       22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file("hot.mp3");
    writeMp3(path, c.samples, c.channels, c.rate, c.rate == 44100 ? 192 : 64);
    const std::vector<float> reference = mpg123Decode(path, true);
    ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 1.2f);
    auto dec = AudioDecoder::open(path);
    std::vector<float> all, buf(2 * 4096);
    for (int n; (n = dec->readStereo(buf.data(), 4096)) > 0;)
      all.insert(all.end(), buf.begin(), buf.begin() + 2 * n);
    ASSERT_EQ(all.size(), reference.size());
    size_t differ = 0;
    for (size_t i = 0; i < all.size(); ++i) differ += std::fabs(all[i] - reference[i]) > 1e-6f;
    EXPECT_EQ(differ, 0u);
  }

  std::vector<float> hot(size_t(8 * rate) * 2);
  const std::vector<int16_t> base = musicLike(8 * rate, rate, 8);
  for (size_t i = 0; i < hot.size(); ++i) hot[i] = float(base[i]) / 32768.0f * 3.8f;
  ASSERT_GT(*std::max_element(hot.begin(), hot.end()), 1.3f);
  writeFloatWav(file("hot.wav"), hot, 2, rate);
  auto dec = AudioDecoder::open(file("hot.wav"));
  std::vector<float> all(hot.size());
  ASSERT_EQ(dec->readStereo(all.data(), int(hot.size() / 2)), int(hot.size() / 2));
  EXPECT_EQ(all, hot);
}

TEST_F(MediaPlayerTest, RateTwoPlaysInHalfTheTimeAtTwiceThePitch) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 44100, 1, 44100, 441.0, 0.5);  // mono: heard on both sides

  MediaPlayer p;
  p.setFileName(wav);
  p.Play();
  const int64_t normalFrames = playToEnd(*backend, p);
  const auto normal = backend->recording("Main");

  backend->clearRecordings();
  p.setRate(2.0);
  p.Play();  // at the end: starts again from the beginning
  const int64_t fastFrames = playToEnd(*backend, p);
  const auto fast = backend->recording("Main");

  EXPECT_DOUBLE_EQ(p.Rate(), 2.0);
  EXPECT_NEAR(double(normalFrames), 44100.0, 512.0);
  EXPECT_NEAR(double(fastFrames), 22050.0, 512.0);
  const int crossNormal = zeroCrossings(normal, 0, 0, 20000);
  const int crossFast = zeroCrossings(fast, 0, 0, 20000);
  EXPECT_NEAR(crossNormal, 2 * 441 * 20000 / 44100, 3);
  EXPECT_NEAR(double(crossFast) / crossNormal, 2.0, 0.02);
  EXPECT_NEAR(peak(fast, 1, 0, 20000), 0.5, 0.02);
  EXPECT_DOUBLE_EQ(p.CurrentPosition(), p.Duration());
}

TEST_F(MediaPlayerTest, PositionFollowsTheRenderedSound) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 2 * 44100, 2, 44100);
  MediaPlayer p;
  p.setFileName(wav);
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpStopped);
  EXPECT_DOUBLE_EQ(p.CurrentPosition(), 0.0);

  p.Play();
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpPlaying);
  backend->advance(22050);
  EXPECT_NEAR(p.CurrentPosition(), 0.5, 1e-4);

  p.Pause();
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpPaused);
  backend->advance(4410);
  EXPECT_NEAR(p.CurrentPosition(), 0.5, 1e-4);

  p.Stop();  // keeps the position
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpStopped);
  EXPECT_NEAR(p.CurrentPosition(), 0.5, 1e-4);
  p.Play();
  backend->advance(4410);
  EXPECT_NEAR(p.CurrentPosition(), 0.6, 1e-4);

  // A position set while stopped is where playback starts.
  p.Stop();
  p.setCurrentPosition(1.5);
  EXPECT_DOUBLE_EQ(p.CurrentPosition(), 1.5);
  p.Play();
  const int64_t rest = playToEnd(*backend, p);
  EXPECT_NEAR(double(rest), 22050.0, 512.0);
  EXPECT_GE(p.CurrentPosition(), p.Duration());
}

TEST_F(MediaPlayerTest, RateOneOnADeviceOfTheFileRateIsSampleExactFromAnyPosition) {
  const QString wav = file("tone.wav");
  const auto samples = sineTone(44100, 2, 44100, 441.0, 0.7);
  writeWav(wav, samples, 2, 44100);
  MediaPlayer p;
  p.setFileName(wav);
  p.setCurrentPosition(0.5);
  p.Play();
  backend->advance(4096);
  const auto rec = backend->recording("Main");
  ASSERT_EQ(rec.size(), 2u * 4096);
  for (size_t i = 0; i < rec.size(); ++i)
    ASSERT_EQ(rec[i], float(samples[2 * 22050 + i]) / 32768.0f) << i;
}

TEST_F(MediaPlayerTest, RateChangesWhilePlayingAreSeamless) {
  const QString wav = file("tone.wav");
  const double f = 441.0, a = 0.9;
  writeToneWav(wav, 5 * 44100, 2, 44100, f, a);
  MediaPlayer p;
  p.setFileName(wav);
  p.Play();
  // Rate steps as the deck's rate control makes them, each held for a while.
  const double rates[] = {1.0, 1.08, 0.92, 1.0, 1.3};
  const int64_t hold = 8820;
  std::vector<double> filePosAtStart;
  double pos = 0.0;
  for (double r : rates) {
    p.setRate(r);
    filePosAtStart.push_back(pos);
    backend->advance(hold);
    pos += hold * r;
  }
  EXPECT_NEAR(p.CurrentPosition() * 44100.0, pos, 2.0);
  // Each stretch is the tone at the file position it should have reached: no skipped or
  // repeated sound where the rate changed (one frame off would be an error of 0.056).
  const auto rec = backend->recording("Main");
  double worst = 0.0;
  for (size_t k = 0; k < std::size(rates); ++k) {
    for (int64_t n = 0; n < hold; ++n) {
      const double filePos = filePosAtStart[k] + double(n) * rates[k];
      const double ideal = a * std::sin(2.0 * M_PI * f * filePos / 44100.0);
      if (k == 0 && n < 64) continue;  // nothing to compare with before the start
      worst = std::max(worst, std::fabs(rec[2 * size_t(k * hold + n)] - ideal));
    }
    SCOPED_TRACE(k);
    EXPECT_LT(worst, 0.01);
  }
  EXPECT_LT(worst, 0.01);
}

TEST_F(MediaPlayerTest, PositionInFileSecondsOnADeviceOfAnotherRate) {
  auto b48 = std::make_shared<VirtualBackend>(QStringList{"Main"}, 48000, 480);
  AudioEngine::instance().setBackend(b48);
  const QString wav = file("tone.wav");
  writeToneWav(wav, 44100, 2, 44100, 1000.0, 0.5);
  MediaPlayer p;
  p.setFileName(wav);
  p.Play();
  b48->advance(24000);  // half a second of the device clock
  EXPECT_NEAR(p.CurrentPosition(), 0.5, 0.002);
  const auto rec = b48->recording("Main");
  // 1 kHz stays 1 kHz after conversion to 48 kHz.
  EXPECT_NEAR(zeroCrossings(rec, 0, 0, 24000), 1000, 3);
  EXPECT_NEAR(peak(rec, 0, 1000, 24000), 0.5, 0.01);
}

TEST_F(MediaPlayerTest, EndOfStreamFiresOnceAtTheNaturalEnd) {
  const QString wav = file("short.wav");
  writeToneWav(wav, 13230, 2, 44100);  // 0.3 s
  MediaPlayer p;
  int emitted = 0, callbacks = 0;
  QObject::connect(&p, &MediaPlayer::EndOfStream, [&](int result) {
    EXPECT_EQ(result, 0);
    ++emitted;
  });
  p.onEndOfStream = [&](int) { ++callbacks; };
  p.setFileName(wav);
  p.Play();
  backend->advance(44100);
  ASSERT_TRUE(waitFor([&] { return emitted > 0; }));
  backend->advance(44100);
  pumpEvents(50);
  EXPECT_EQ(emitted, 1);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpStopped);
  EXPECT_DOUBLE_EQ(p.CurrentPosition(), p.Duration());

  // Play at the end starts from the beginning; the next end is a new event.
  p.Play();
  backend->advance(4410);
  EXPECT_NEAR(p.CurrentPosition(), 0.1, 1e-4);
  backend->advance(44100);
  ASSERT_TRUE(waitFor([&] { return emitted > 1; }));
  pumpEvents(30);
  EXPECT_EQ(emitted, 2);
}

TEST_F(MediaPlayerTest, NoEndEventForStopOrANewFileName) {
  const QString a = file("a.wav"), b = file("b.wav");
  writeToneWav(a, 13230, 2, 44100);
  writeToneWav(b, 44100, 2, 44100);
  MediaPlayer p;
  int ends = 0;
  QObject::connect(&p, &MediaPlayer::EndOfStream, [&] { ++ends; });

  p.setFileName(a);
  p.Play();
  backend->advance(4410);
  p.Stop();
  backend->advance(44100);
  pumpEvents(50);
  EXPECT_EQ(ends, 0);

  // The end is reached in the engine, but a new file is set before the event is delivered.
  p.Play();
  backend->advance(44100);
  p.setFileName(b);
  pumpEvents(50);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(p.FileName(), b);
  EXPECT_DOUBLE_EQ(p.CurrentPosition(), 0.0);
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpStopped);

  // A new file while playing stops it without an event.
  p.Play();
  backend->advance(4410);
  p.setFileName(a);
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpStopped);
  backend->advance(44100);
  pumpEvents(50);
  EXPECT_EQ(ends, 0);
}

TEST_F(MediaPlayerTest, PositionSetAtOrBeyondTheEndEndsTheTrackOnce) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 44100, 2, 44100);
  MediaPlayer p;
  int ends = 0;
  QObject::connect(&p, &MediaPlayer::EndOfStream, [&] { ++ends; });
  p.setFileName(wav);
  p.Play();
  backend->advance(4410);

  p.setCurrentPosition(p.Duration() + 5.0);
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpStopped);
  EXPECT_DOUBLE_EQ(p.CurrentPosition(), p.Duration());
  ASSERT_TRUE(waitFor([&] { return ends > 0; }));
  p.setCurrentPosition(p.Duration());  // already at the end: nothing more
  backend->advance(4410);
  pumpEvents(50);
  EXPECT_EQ(ends, 1);

  // Set exactly to the duration on a stopped player, as the stop of an introduction does.
  p.setCurrentPosition(0.2);
  EXPECT_NEAR(p.CurrentPosition(), 0.2, 1e-9);
  p.setCurrentPosition(p.Duration());
  ASSERT_TRUE(waitFor([&] { return ends > 1; }));
  pumpEvents(30);
  EXPECT_EQ(ends, 2);
}

// The longest run of exact silence (both channels) between the first and the last sounding frame
// of a recording, in frames.
int64_t longestSilence(const std::vector<float>& rec) {
  const int64_t frames = int64_t(rec.size()) / 2;
  auto silent = [&](int64_t i) { return rec[size_t(2 * i)] == 0.0f && rec[size_t(2 * i + 1)] == 0.0f; };
  int64_t first = 0, last = frames - 1;
  while (first < frames && silent(first)) ++first;
  while (last > first && silent(last)) --last;
  int64_t run = 0, longest = 0;
  for (int64_t i = first; i <= last; ++i) {
    run = silent(i) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// A player armed to start after another one's end starts in the render period of that end (or the
// next), at the armed level, without the owner doing anything: the next track follows without
// silence.
TEST_F(MediaPlayerTest, APlayerArmedOnAnotherOnesEndFollowsItWithoutSilence) {
  const QString a = file("a.wav"), b = file("b.wav");
  writeToneWav(a, 13230, 2, 44100, 440.0, 0.5);  // 0.3 s
  writeToneWav(b, 44100, 2, 44100, 330.0, 0.5);
  MediaPlayer first, next;
  first.setFileName(a);
  next.setFileName(b);
  next.setOutputDevice(QString());  // routed to the default device, as the first one will be
  next.setVolume(-10000);  // waiting with the crossfader away from it
  first.Play();
  backend->advance(4410);
  ASSERT_TRUE(next.engine().startAfterEndOf(first.engine(), 0));
  EXPECT_TRUE(next.engine().startAfterEndArmed());
  EXPECT_EQ(next.PlayState(), MediaPlayer::mpStopped);
  backend->advance(13230);
  EXPECT_EQ(first.PlayState(), MediaPlayer::mpStopped);
  EXPECT_EQ(next.PlayState(), MediaPlayer::mpPlaying);
  EXPECT_EQ(next.Volume(), 0);
  EXPECT_FALSE(next.engine().startAfterEndArmed());
  backend->advance(8820);
  // At most the rest of the period of the end: the follower may be mixed before the leader.
  EXPECT_LE(longestSilence(backend->recording("Main")), backend->periodFrames());
  EXPECT_GT(next.CurrentPosition(), 0.2);

  // An end by a position set at the end starts it as well.
  next.Stop();
  next.setCurrentPosition(0);
  first.setCurrentPosition(0);
  first.Play();
  ASSERT_TRUE(next.engine().startAfterEndOf(first.engine(), -600));
  first.setCurrentPosition(first.Duration());
  EXPECT_EQ(next.PlayState(), MediaPlayer::mpPlaying);
  EXPECT_EQ(next.Volume(), -600);
}

// What the owner does to the armed player, or a new arming, takes the start back; a player on
// another device cannot be armed.
TEST_F(MediaPlayerTest, TheStartAfterAnEndIsTakenBackByWhatTheOwnerDoes) {
  const QString a = file("a.wav"), b = file("b.wav"), c = file("c.wav");
  writeToneWav(a, 13230, 2, 44100);
  writeToneWav(b, 44100, 2, 44100);
  writeToneWav(c, 44100, 2, 44100);
  struct Case {
    const char* what;
    std::function<void(MediaPlayer& first, MediaPlayer& next, MediaPlayer& other)> act;
    bool armed;  // still armed after it
  };
  const std::vector<Case> cases = {
      {"nothing", [](MediaPlayer&, MediaPlayer&, MediaPlayer&) {}, true},
      {"cancel", [](MediaPlayer&, MediaPlayer& n, MediaPlayer&) { n.engine().cancelStartAfterEnd(); }, false},
      {"stop", [](MediaPlayer&, MediaPlayer& n, MediaPlayer&) { n.Stop(); }, false},
      {"seek", [](MediaPlayer&, MediaPlayer& n, MediaPlayer&) { n.setCurrentPosition(0.5); }, false},
      {"new file", [&](MediaPlayer&, MediaPlayer& n, MediaPlayer&) { n.setFileName(c); }, false},
      {"another armed on the same end",
       [](MediaPlayer& f, MediaPlayer&, MediaPlayer& o) {
         ASSERT_TRUE(o.engine().startAfterEndOf(f.engine(), 0));
       },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MediaPlayer first, next, other;
    first.setFileName(a);
    next.setFileName(b);
    other.setFileName(c);
    next.setOutputDevice(QString());
    other.setOutputDevice(QString());
    first.Play();
    ASSERT_TRUE(next.engine().startAfterEndOf(first.engine(), 0));
    k.act(first, next, other);
    EXPECT_EQ(next.engine().startAfterEndArmed(), k.armed);
    backend->advance(44100);
    EXPECT_EQ(first.PlayState(), MediaPlayer::mpStopped);
    EXPECT_EQ(next.PlayState() == MediaPlayer::mpPlaying, k.armed);
  }

  MediaPlayer first, pfl;
  first.setFileName(a);
  pfl.setOutputDevice(QStringLiteral("PFL"));
  pfl.setFileName(b);
  first.Play();
  EXPECT_FALSE(pfl.engine().startAfterEndOf(first.engine(), 0));
  // A player that goes away leaves the one armed on its end waiting for nothing.
  auto gone = std::make_unique<MediaPlayer>();
  MediaPlayer after;
  gone->setFileName(a);
  after.setFileName(b);
  after.setOutputDevice(QString());
  gone->Play();
  ASSERT_TRUE(after.engine().startAfterEndOf(gone->engine(), 0));
  gone.reset();
  EXPECT_FALSE(after.engine().startAfterEndArmed());
  after.Stop();
}

// What the owner does to the player on air takes back the start armed on its end: a stop, a load
// or a move elsewhere, each of which makes that end another one than the start was armed for. A
// move to its end is an end: it makes the start.
TEST_F(MediaPlayerTest, TheStartAfterAnEndIsTakenBackByAStopALoadOrAMoveOfThePlayerOnAir) {
  const QString a = file("a.wav"), b = file("b.wav"), c = file("c.wav");
  writeToneWav(a, 13230, 2, 44100);  // 0.3 s
  writeToneWav(b, 44100, 2, 44100);
  writeToneWav(c, 13230, 2, 44100);
  struct Case {
    const char* what;
    std::function<void(MediaPlayer& first)> act;
    bool starts;  // the armed player plays once `first` has had the time to end
  };
  const Case cases[] = {
      {"stop", [](MediaPlayer& f) { f.Stop(); }, false},
      {"stop, then play again", [](MediaPlayer& f) { f.Stop(); f.Play(); }, false},
      {"new file, played", [&](MediaPlayer& f) { f.setFileName(c); f.Play(); }, false},
      {"moved back", [](MediaPlayer& f) { f.setCurrentPosition(0.05); }, false},
      {"moved to its end", [](MediaPlayer& f) { f.setCurrentPosition(f.Duration()); }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MediaPlayer first, next;
    first.setFileName(a);
    next.setFileName(b);
    next.setOutputDevice(QString());
    first.Play();
    backend->advance(4410);
    ASSERT_TRUE(next.engine().startAfterEndOf(first.engine(), 0));
    k.act(first);
    EXPECT_EQ(next.engine().startAfterEndArmed() || next.engine().startedAfterEnd(), k.starts);
    backend->advance(44100);
    EXPECT_EQ(first.PlayState(), MediaPlayer::mpStopped);
    EXPECT_EQ(next.PlayState() == MediaPlayer::mpPlaying, k.starts);
    // Taken back, it can be armed again on the end the player on air has now.
    if (k.starts) continue;
    first.setCurrentPosition(0);
    first.Play();
    ASSERT_TRUE(next.engine().startAfterEndOf(first.engine(), 0));
    backend->advance(44100);
    EXPECT_EQ(next.PlayState(), MediaPlayer::mpPlaying);
  }
}

// The level of an armed start follows what the owner sets for it up to the moment it starts, and
// after, until the owner takes the player over: it is what the player plays at, whatever the
// owner's own volume says meanwhile. Taken over, the player keeps it, and the owner's volume
// holds again.
TEST_F(MediaPlayerTest, AnArmedStartPlaysAtTheLevelSetForItUntilTheOwnerTakesItOver) {
  const QString a = file("a.wav"), b = file("b.wav");
  writeToneWav(a, 13230, 2, 44100, 440.0, 0.5);
  writeToneWav(b, 4 * 44100, 2, 44100, 330.0, 0.5);
  MediaPlayer first, next;
  first.setFileName(a);
  next.setFileName(b);
  next.setOutputDevice(QString());
  next.setVolume(-4000);
  first.Play();
  ASSERT_TRUE(next.engine().startAfterEndOf(first.engine(), 0));
  next.engine().setStartAfterEndVolume(-2000);  // changed after the arming
  // The loudest sample of the next `frames` on Main.
  const auto peak = [this](int64_t frames) {
    backend->clearRecordings();
    backend->advance(frames);
    float most = 0.0f;
    for (float v : backend->recording("Main")) most = std::max(most, std::abs(v));
    return most;
  };
  backend->advance(13230 + 2 * backend->periodFrames());
  ASSERT_EQ(next.PlayState(), MediaPlayer::mpPlaying);
  EXPECT_EQ(next.Volume(), -2000);
  EXPECT_NEAR(peak(4410), 0.05, 0.005);  // -20 dB
  // The owner's own level, set before it has taken the player over, does not reach it.
  next.setVolume(-4000);
  EXPECT_EQ(next.Volume(), -2000);
  next.engine().setStartAfterEndVolume(-600);
  EXPECT_EQ(next.Volume(), -600);
  EXPECT_NEAR(peak(4410), 0.5 * std::pow(10.0, -0.3), 0.01);
  // Taken over: the player keeps the level it has, and then follows its owner.
  next.engine().cancelStartAfterEnd();
  EXPECT_EQ(next.Volume(), -600);
  EXPECT_EQ(next.PlayState(), MediaPlayer::mpPlaying);
  next.setVolume(0);
  EXPECT_NEAR(peak(4410), 0.5, 0.01);
}

TEST_F(MediaPlayerTest, PflPlayerIsHeardOnlyOnPfl) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 44100, 2, 44100);
  MediaPlayer deck, pfl;
  deck.setFileName(wav);  // loaded but stopped, on the default device
  deck.setOutputDevice(kDefaultDeviceName);
  pfl.setOutputDevice("PFL");
  pfl.setFileName(wav);
  pfl.Play();
  backend->advance(22050);
  EXPECT_NEAR(peak(backend->recording("PFL"), 0), 0.5, 0.01);
  EXPECT_EQ(peak(backend->recording("Main"), 0), 0.0);
  EXPECT_EQ(pfl.activeOutputDevice(), QStringLiteral("PFL"));

  // Both devices together: each hears only its own player.
  backend->clearRecordings();
  deck.setVolume(-2000);
  deck.Play();
  pfl.setMute(true);
  backend->advance(22050);
  EXPECT_NEAR(peak(backend->recording("Main"), 0, 1024), 0.05, 0.001);
  EXPECT_EQ(peak(backend->recording("PFL"), 0, 1024), 0.0);
}

TEST_F(MediaPlayerTest, UnknownDeviceNameFallsBackToTheDefault) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 44100, 2, 44100);
  MediaPlayer p;
  p.setOutputDevice("No Such Device");
  EXPECT_EQ(p.outputDevice(), QStringLiteral("No Such Device"));
  p.setFileName(wav);
  p.Play();
  backend->advance(11025);
  EXPECT_NEAR(peak(backend->recording("Main"), 0), 0.5, 0.01);
  EXPECT_FALSE(backend->isOpen("PFL"));
}

// Sound for one listener only: a named device that is missing, or that goes away, is never
// replaced by the default output.
TEST_F(MediaPlayerTest, WithoutTheDefaultFallbackAMissingDeviceIsNeverReplaced) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 44100, 2, 44100);
  auto errorOf = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const VbError& e) {
      return e.number();
    }
    return 0;
  };
  MediaPlayer p;
  p.setDefaultFallback(false);
  p.setFileName(wav);
  EXPECT_EQ(errorOf([&] { p.setOutputDevice("No Such Device"); }), kAudioErrNoDevice);
  EXPECT_EQ(errorOf([&] { p.Play(); }), kAudioErrNoDevice);
  backend->advance(11025);
  EXPECT_EQ(peak(backend->recording("Main"), 0), 0.0);

  // Routed to a device that then goes away: the next Play raises instead of using the default.
  p.setOutputDevice("PFL");
  p.Play();
  backend->advance(4410);
  EXPECT_GT(peak(backend->recording("PFL"), 0), 0.4);
  p.Stop();
  backend->removeDevice("PFL");
  backend->clearRecordings();
  EXPECT_EQ(errorOf([&] { p.Play(); }), kAudioErrNoDevice);
  backend->advance(11025);
  EXPECT_EQ(peak(backend->recording("Main"), 0), 0.0);
  EXPECT_NE(p.PlayState(), MediaPlayer::mpPlaying);
}

TEST_F(MediaPlayerTest, GainChangesAreRampedWithoutClicks) {
  const QString wav = file("low.wav");
  writeToneWav(wav, 3 * 44100, 2, 44100, 100.0, 0.9);
  const double toneSlope = 2.0 * M_PI * 100.0 / 44100.0 * 0.9;

  MediaPlayer p;
  p.setFileName(wav);
  p.Play();
  backend->advance(8820);
  p.setVolume(-10000);  // full level to silence in one step
  backend->advance(8820);
  p.setVolume(0);
  backend->advance(8820);
  // A quiz-style fade: steps of 1 dB every 2 ms.
  for (long v = 0; v >= -2500; v -= 100) {
    p.setVolume(v);
    backend->advance(88);
  }
  for (long v = -2500; v <= 0; v += 100) {
    p.setVolume(v);
    backend->advance(88);
  }
  const auto rec = backend->recording("Main");
  // One step over a 512-frame period moves the gain by at most 0.9 / 512 per sample.
  const double bound = toneSlope + 0.9 / 512.0 + 1e-3;
  EXPECT_LT(maxStep(rec, 0), bound);
  EXPECT_LT(maxStep(rec, 1), bound);
  EXPECT_EQ(peak(rec, 0, 8820 + 512, 17640), 0.0);  // silent once the ramp is over
  EXPECT_NEAR(peak(rec, 0, 17640 + 512, 26460), 0.9, 0.01);
}

TEST_F(MediaPlayerTest, DurationIsExactForWavAndMp3) {
  struct Case {
    const char* name;
    bool mp3;
    int rate, channels;
    int64_t frames;
  };
  const Case cases[] = {
      {"a.wav", false, 44100, 2, 88323},  {"b.wav", false, 22050, 1, 12345},
      {"c.wav", false, 48000, 2, 144007}, {"a.mp3", true, 44100, 2, 88977},
      {"b.mp3", true, 48000, 1, 50000},   {"c.mp3", true, 22050, 2, 30001},
  };
  MediaPlayer p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file(c.name);
    if (c.mp3)
      writeToneMp3(path, c.frames, c.channels, c.rate);
    else
      writeToneWav(path, c.frames, c.channels, c.rate);
    p.setFileName(path);
    EXPECT_EQ(p.FileName(), path);
    EXPECT_NEAR(p.Duration() * c.rate, double(c.frames), 1e-6);
    EXPECT_EQ(p.engine().lengthFrames(), c.frames);
  }
}

TEST_F(MediaPlayerTest, Mp3PlaysToItsExactEnd) {
  const QString mp3 = file("tone.mp3");
  writeToneMp3(mp3, 30000, 2, 44100, 1000.0, 0.5);
  MediaPlayer p;
  int ends = 0;
  QObject::connect(&p, &MediaPlayer::EndOfStream, [&] { ++ends; });
  p.setFileName(mp3);
  p.Play();
  backend->advance(15000);
  EXPECT_NEAR(p.CurrentPosition(), 15000.0 / 44100.0, 1e-4);
  EXPECT_NEAR(peak(backend->recording("Main"), 0, 2000, 15000), 0.5, 0.03);
  backend->advance(20000);
  ASSERT_TRUE(waitFor([&] { return ends > 0; }));
  EXPECT_DOUBLE_EQ(p.CurrentPosition(), p.Duration());
  // Sound stops where the file's samples stop (30000 frames), give or take the converter's tail.
  const auto rec = backend->recording("Main");
  EXPECT_GT(peak(rec, 0, 29000, 29900), 0.3);
  EXPECT_EQ(peak(rec, 0, 30100), 0.0);
}

TEST_F(MediaPlayerTest, UndecodableFilesRaiseAndLeaveThePlayerUnloaded) {
  const QString good = file("good.wav");
  writeToneWav(good, 44100, 2, 44100);

  const QString text = file("text.mp3");
  const QString textWav = file("text.wav");
  for (const QString& t : {text, textWav}) {
    QFile f(t);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("This is not a sound file.\r\nJust some words of text, line after line.\r\n");
  }
  const QString cut = file("cut.wav");  // only the first 30 bytes of a WAV header
  {
    QFile in(good), out(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.read(30));
  }
  const QString empty = file("empty.wav");  // a valid header with no sample
  writeWav(empty, {}, 2, 44100);
  const QString zero = file("zero.mp3");  // zero bytes
  QFile(zero).open(QIODevice::WriteOnly);

  struct Case {
    QString path;
    int number;
  };
  const Case cases[] = {
      {text, 321}, {textWav, 321}, {cut, 321}, {empty, 321}, {zero, 321}, {file("missing.mp3"), 53},
  };
  MediaPlayer p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    p.setFileName(good);
    p.Play();
    backend->advance(512);
    try {
      p.setFileName(c.path);
      ADD_FAILURE() << "no error raised";
    } catch (const VbError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_FALSE(e.description().isEmpty());
    }
    EXPECT_EQ(p.FileName(), QString());
    EXPECT_EQ(p.Duration(), 0.0);
    EXPECT_EQ(p.CurrentPosition(), 0.0);
    EXPECT_EQ(p.PlayState(), MediaPlayer::mpStopped);
    p.Play();  // nothing loaded: nothing happens
    EXPECT_EQ(p.PlayState(), MediaPlayer::mpStopped);
  }
}

TEST_F(MediaPlayerTest, Mp3CutShortPlaysWhatIsThereAndStillEnds) {
  const QString good = file("good.mp3"), cut = file("cut.mp3");
  writeToneMp3(good, 3 * 44100, 2, 44100);
  {
    QFile in(good), out(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.read(in.size() / 2 + 77));  // ends inside a frame
  }
  MediaPlayer p;
  int ends = 0;
  QObject::connect(&p, &MediaPlayer::EndOfStream, [&] { ++ends; });
  p.setFileName(cut);
  EXPECT_GT(p.Duration(), 1.0);
  EXPECT_LE(p.Duration(), 3.0);
  p.Play();
  playToEnd(*backend, p);
  ASSERT_TRUE(waitFor([&] { return ends > 0; }));
  // However long the header said it was, the end leaves the position at the duration, so
  // loops that wait for position >= duration finish.
  EXPECT_GE(p.CurrentPosition(), p.Duration());
}

TEST_F(MediaPlayerTest, WithoutAnyOutputDeviceTheDefaultStillKeepsTime) {
  AudioEngine::instance().setBackend(std::make_shared<VirtualBackend>(QStringList{}));
  const QString wav = file("short.wav");
  writeToneWav(wav, 4410, 2, 44100);  // 0.1 s
  MediaPlayer p;
  int ends = 0;
  QObject::connect(&p, &MediaPlayer::EndOfStream, [&] { ++ends; });
  p.setFileName(wav);
  p.Play();
  EXPECT_EQ(p.activeOutputDevice(), kDefaultDeviceName);
  EXPECT_TRUE(waitFor([&] { return ends > 0; }));  // played in real time into nothing
  EXPECT_DOUBLE_EQ(p.CurrentPosition(), p.Duration());
}

TEST_F(MediaPlayerTest, WavCutInsideItsSamplesPlaysWhatIsThere) {
  const QString good = file("good.wav"), cut = file("cut.wav");
  writeToneWav(good, 44100, 2, 44100);
  {
    QFile in(good), out(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.read(44 + 4 * 10000));  // header and 10000 frames
  }
  MediaPlayer p;
  p.setFileName(cut);
  EXPECT_NEAR(p.Duration() * 44100.0, 10000.0, 1.0);
  p.Play();
  playToEnd(*backend, p);
  EXPECT_DOUBLE_EQ(p.CurrentPosition(), p.Duration());
}

// Files broken off part-way (a copy cut short). A FLAC header keeps the length of the whole
// stream; what counts is what decodes. The load does not wait for the decode of the whole file
// that tells it: the player gives a length never short of what plays, learns the length that
// decodes aside, or by reading the file to its end when it cannot be opened again (it went), and
// says so before the end. Either way the duration, the sound and the position at the end agree,
// and the end comes once.
TEST_F(MediaPlayerTest, ACutFileReportsAndPlaysTheLengthThatDecodes) {
  struct Case {
    const char* name;
    double keep;  // the share of the bytes left
  };
  const Case cases[] = {
      {"half.flac", 0.5}, {"fifth.flac", 0.2}, {"half.mp3", 0.5}, {"half.wav", 0.5}};
  constexpr int64_t kWhole = 4 * 44100;
  const auto tone = sineTone(kWhole, 2, 44100, 1000.0, 0.5);
  for (const Case& c : cases) {
    const QString whole = file(QStringLiteral("whole-") + c.name), cut = file(c.name);
    writeSound(whole, tone, 2, 44100);
    {
      QFile in(whole), out(cut);
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(in.read(qint64(double(in.size()) * c.keep)));
    }

    auto dec = AudioDecoder::open(cut);
    std::vector<float> buf(2 * 4096);
    int64_t decodes = 0;
    for (int n; (n = dec->readStereo(buf.data(), 4096)) > 0;) decodes += n;
    EXPECT_EQ(dec->lengthFrames(), decodes);
    EXPECT_GT(double(decodes), 0.6 * c.keep * double(kWhole));
    EXPECT_LT(double(decodes), 1.05 * c.keep * double(kWhole));

    for (const bool gone : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (gone ? ", gone after its open" : ""));
      MediaPlayer p;
      int ends = 0, changes = 0, changesAtTheEnd = -1;
      QObject::connect(&p, &MediaPlayer::DurationChanged, [&] { ++changes; });
      QObject::connect(&p, &MediaPlayer::EndOfStream, [&] {
        ++ends;
        changesAtTheEnd = changes;
      });
      const QString away = cut + QStringLiteral(".gone");
      // Whether the open tells the length, as the player opens the file: the length measured
      // aside may come before the load has returned, and is still a change after it.
      const bool toldAtTheOpen =
          AudioDecoder::open(cut, AudioDecoder::LengthCheck::Later)->lengthKnown();
      if (gone) {
        auto opened = AudioDecoder::open(cut, AudioDecoder::LengthCheck::Later);
        ASSERT_TRUE(QFile::rename(cut, away));
        p.setFileName(cut, std::move(opened));
      } else {
        p.setFileName(cut);
      }
      const bool knownAtTheLoad = p.DurationKnown();
      // A FLAC header promises the whole stream: only a decode tells what is left of it, which
      // the load does not wait for; the length that decodes reaches the player after it.
      if (QString::fromLatin1(c.name).endsWith(QLatin1String(".flac"))) {
        if (gone) {
          EXPECT_FALSE(knownAtTheLoad);
        } else {
          EXPECT_TRUE(waitFor([&] { return changes > 0; })) << "the load decoded the whole file";
        }
      }
      EXPECT_GE(p.Duration() * 44100.0, double(decodes) - 0.5);
      if (!gone) {
        ASSERT_TRUE(waitFor([&] { return changes > 0 || toldAtTheOpen; }));
        EXPECT_NEAR(p.Duration() * 44100.0, double(decodes), 0.5);
      }
      backend->clearRecordings();
      p.Play();
      playToEnd(*backend, p);
      ASSERT_TRUE(waitFor([&] { return ends > 0; }));
      pumpEvents(30);
      EXPECT_EQ(ends, 1);
      EXPECT_EQ(changesAtTheEnd, toldAtTheOpen ? 0 : 1);
      EXPECT_TRUE(p.DurationKnown());
      EXPECT_NEAR(p.Duration() * 44100.0, double(decodes), 0.5);
      EXPECT_DOUBLE_EQ(p.CurrentPosition(), p.Duration());
      // Sound up to the reported end, silence after it.
      const auto rec = backend->recording("Main");
      EXPECT_GT(peak(rec, 0, size_t(decodes) - 2000, size_t(decodes) - 100), 0.3);
      EXPECT_EQ(peak(rec, 0, size_t(decodes) + 100), 0.0);
      if (gone) {
        ASSERT_TRUE(QFile::rename(away, cut));
      }
    }
  }
}

TEST_F(MediaPlayerTest, EmptyFileNameUnloadsAndAutoStartPlays) {
  const QString wav = file("tone.wav");
  writeToneWav(wav, 44100, 2, 44100);
  MediaPlayer p;
  EXPECT_FALSE(p.AutoStart());
  p.setFileName(wav);
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpStopped);  // assigning a file never starts it
  p.setFileName("");
  EXPECT_EQ(p.FileName(), QString());
  EXPECT_EQ(p.Duration(), 0.0);
  EXPECT_TRUE(QFile::remove(wav));  // released: the file can go

  writeToneWav(wav, 44100, 2, 44100);
  p.setAutoStart(true);
  p.setFileName(wav);
  EXPECT_EQ(p.PlayState(), MediaPlayer::mpPlaying);
}

TEST_F(MediaPlayerTest, DeviceNamesComeFromTheActiveBackend) {
  EXPECT_EQ(outputDeviceNames(), (QStringList{"Main", "PFL"}));
  auto other = std::make_shared<VirtualBackend>(
      QStringList{"Speakers", kDefaultDeviceName, "Headphones", "Speakers"});
  AudioEngine::instance().setBackend(other);
  EXPECT_EQ(outputDeviceNames(), (QStringList{"Speakers", "Headphones"}));
}

}  // namespace
}  // namespace tarvo::test
