// The be* stream calls over libmp3lame: the record's layout, what each preset number hands the
// library, the result codes, and the VBR header written into a finished file.

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/audio/AudioDecoder.h"
#include "platform/lame/LameEnc.h"

namespace tarvo {
namespace {

// Closes a stream at the end of a test whatever happens.
struct StreamGuard {
  uint32_t id = 0;
  ~StreamGuard() {
    if (id) beCloseStream(id);
  }
};

TEST(LameEnc, RecordLayout) {
  // Offsets as the encoder's callers fill them.
  EXPECT_EQ(offsetof(BeConfig, sampleRate), 12u);
  EXPECT_EQ(offsetof(BeConfig, mode), 20u);
  EXPECT_EQ(offsetof(BeConfig, preset), 32u);
  EXPECT_EQ(offsetof(BeConfig, writeVbrHeader), 64u);
  EXPECT_EQ(offsetof(BeConfig, vbrQuality), 72u);
  EXPECT_EQ(offsetof(BeConfig, noReservoir), 84u);
  EXPECT_EQ(offsetof(BeConfig, quality), 92u);
  EXPECT_EQ(offsetof(BeConfig, reserved), 94u);
  EXPECT_EQ(offsetof(BeVersion, homePage), 8u);
  EXPECT_EQ(offsetof(BeVersion, alphaLevel), 137u);
  // A new record: the LAME layout, 128 kbit/s, joint stereo, preset 4, VBR header, no reservoir.
  const BeConfig c;
  EXPECT_EQ(c.configKind, 256u);
  EXPECT_EQ(c.structSize, 331u);
  EXPECT_EQ(c.noReservoir, 1);
}

TEST(LameEnc, WhatEachPresetHandsTheLibrary) {
  const struct {
    int32_t preset;
    uint32_t inRate;
    uint32_t resample;  // the record's output rate
    int32_t vbrEnabled;
    int vbr;  // lame_get_VBR
    int vbrQ;
    int brate;    // checked when not 0
    int quality;  // checked when not -1
    int outRate;
    uint32_t samplesPerChunk;
  } cases[] = {
      {4, 44100, 0, 1, vbr_mtrh, 3, 0, -1, 44100, 2304},         // R3MIX
      {6, 48000, 0, 1, vbr_mtrh, 2, 0, -1, 48000, 2304},         // STANDARD
      {7, 44100, 0, 1, vbr_mtrh, 2, 0, -1, 44100, 2304},         // STANDARD_FAST
      {8, 44100, 0, 1, vbr_mtrh, 0, 0, -1, 44100, 2304},         // EXTREME
      {9, 44100, 0, 1, vbr_mtrh, 0, 0, -1, 44100, 2304},         // EXTREME_FAST
      {10, 44100, 0, 1, vbr_off, -1, 320, -1, 44100, 2304},      // INSANE
      {13, 44100, 0, 1, vbr_mtrh, 4, 0, -1, 44100, 2304},        // MEDIUM
      {14, 44100, 0, 1, vbr_mtrh, 4, 0, -1, 44100, 2304},        // MEDIUM_FAST
      {0, 44100, 0, 1, vbr_off, -1, 160, 5, 44100, 2304},        // CBR, quality 5
      {1, 44100, 0, 1, vbr_off, -1, 160, 9, 44100, 2304},        // CBR, quality 9
      {2, 44100, 0, 1, vbr_off, -1, 160, 2, 44100, 2304},        // CBR, quality 2
      {5, 44100, 0, 1, vbr_off, -1, 160, 0, 44100, 2304},        // CBR, quality 0
      {3, 48000, 0, 1, vbr_mtrh, 6, 0, -1, 32000, 2304},         // VBR at 32 kHz
      {-1, 48000, 0, 0, vbr_off, -1, 160, -1, 48000, 2304},      // manual CBR, input rate kept
      {-1, 48000, 44100, 0, vbr_off, -1, 160, -1, 44100, 2304},  // manual output rate
      {-1, 44100, 22050, 1, vbr_mtrh, 6, 0, -1, 22050, 1152},    // below 32 kHz: 576 frames
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "preset " << c.preset << " in " << c.inRate << " out " << c.resample);
    BeConfig config;
    config.preset = c.preset;
    config.sampleRate = c.inRate;
    config.resampleRate = c.resample;
    config.bitRate = 160;
    config.vbrEnabled = c.vbrEnabled;
    config.vbrQuality = 6;
    uint32_t samples = 0, bufferSize = 0;
    StreamGuard s;
    ASSERT_EQ(beInitStream(&config, &samples, &bufferSize, &s.id), kBeOk);
    ASSERT_NE(s.id, 0u);
    lame_t lame = beLibraryStream(s.id);
    ASSERT_NE(lame, nullptr);
    EXPECT_EQ(lame_get_in_samplerate(lame), int(c.inRate));
    EXPECT_EQ(lame_get_out_samplerate(lame), c.outRate);
    EXPECT_EQ(lame_get_VBR(lame), c.vbr);
    if (c.vbrQ >= 0) {
      EXPECT_EQ(lame_get_VBR_q(lame), c.vbrQ);
    }
    if (c.brate) {
      EXPECT_EQ(lame_get_brate(lame), c.brate);
    }
    if (c.quality >= 0) {
      EXPECT_EQ(lame_get_quality(lame), c.quality);
    }
    EXPECT_EQ(lame_get_num_channels(lame), 2);
    EXPECT_EQ(lame_get_mode(lame), JOINT_STEREO);
    EXPECT_EQ(lame_get_disable_reservoir(lame), 1);
    EXPECT_EQ(lame_get_bWriteVbrTag(lame), 1);
    EXPECT_EQ(lame_get_original(lame), 1);
    EXPECT_EQ(samples, c.samplesPerChunk);
    EXPECT_EQ(bufferSize, samples / 2 * 5 / 4 + 7200);
  }
}

TEST(LameEnc, ResultCodes) {
  uint32_t samples = 1, bufferSize = 1, id = 1;
  BeConfig wrongKind;
  wrongKind.configKind = 0;
  EXPECT_EQ(beInitStream(&wrongKind, &samples, &bufferSize, &id), kBeErrInvalidFormat);
  EXPECT_EQ(samples + bufferSize + id, 0u);
  BeConfig wrongSize;
  wrongSize.structSize = 330;
  EXPECT_EQ(beInitStream(&wrongSize, &samples, &bufferSize, &id), kBeErrInvalidFormat);

  for (auto change : {+[](BeConfig& c) { c.preset = 11; }, +[](BeConfig& c) { c.preset = -2; },
                      +[](BeConfig& c) { c.mode = 4; }, +[](BeConfig& c) { c.sampleRate = 0; },
                      +[](BeConfig& c) { c.sampleRate = 1000000; }}) {
    BeConfig c;
    change(c);
    EXPECT_EQ(beInitStream(&c, &samples, &bufferSize, &id), kBeErrInvalidFormatParameters);
    EXPECT_EQ(id, 0u);
  }

  std::vector<uint8_t> out(16384);
  uint32_t produced = 7;
  EXPECT_EQ(beEncodeChunk(12345, 2, nullptr, out.data(), &produced), kBeErrInvalidHandle);
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(beDeinitStream(12345, out.data(), &produced), kBeErrInvalidHandle);
  EXPECT_EQ(beCloseStream(12345), kBeErrInvalidHandle);

  BeConfig cbr;
  cbr.preset = 10;
  StreamGuard s;
  ASSERT_EQ(beInitStream(&cbr, &samples, &bufferSize, &s.id), kBeOk);
  std::vector<int16_t> pcm(samples * 40);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * std::sin(double(i) * 0.05));
  EXPECT_EQ(beEncodeChunk(s.id, 3, pcm.data(), out.data(), &produced),
            kBeErrInvalidFormatParameters);  // half a frame
  // Forty chunks at 320 kbit/s do not fit one chunk's output buffer.
  EXPECT_EQ(beEncodeChunk(s.id, uint32_t(pcm.size()), pcm.data(), out.data(), &produced),
            kBeErrBufferTooSmall);
  EXPECT_EQ(beCloseStream(s.id), kBeOk);
  EXPECT_EQ(beCloseStream(s.id), kBeErrInvalidHandle);
  s.id = 0;
}

// A mono stream takes one sample per frame and makes mono MP3 whatever the record's channel mode;
// a channel count other than 1 or 2 is refused.
TEST(LameEnc, MonoStreams) {
  BeConfig config;  // joint stereo in the record
  config.preset = 10;
  config.writeVbrHeader = 0;
  uint32_t samples = 0, bufferSize = 0;
  StreamGuard s;
  ASSERT_EQ(beInitStreamChannels(&config, 1, &samples, &bufferSize, &s.id), kBeOk);
  lame_t lame = beLibraryStream(s.id);
  ASSERT_NE(lame, nullptr);
  EXPECT_EQ(lame_get_num_channels(lame), 1);
  EXPECT_EQ(lame_get_mode(lame), MONO);
  EXPECT_EQ(samples, 1152u);
  EXPECT_EQ(bufferSize, 1152u * 5 / 4 + 7200);

  std::vector<int16_t> pcm(44100);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = int16_t(16384 * std::sin(2 * M_PI * 440 * double(i) / 44100));
  QByteArray mp3;
  std::vector<uint8_t> out(bufferSize);
  for (size_t at = 0; at < pcm.size(); at += samples) {
    // An odd count is whole frames in mono.
    const auto n = uint32_t(std::min<size_t>(samples, pcm.size() - at));
    uint32_t produced = 0;
    ASSERT_EQ(beEncodeChunk(s.id, n, pcm.data() + at, out.data(), &produced), kBeOk);
    mp3.append(reinterpret_cast<const char*>(out.data()), qsizetype(produced));
  }
  uint32_t produced = 0;
  ASSERT_EQ(beDeinitStream(s.id, out.data(), &produced), kBeOk);
  mp3.append(reinterpret_cast<const char*>(out.data()), qsizetype(produced));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mono.mp3"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(mp3);
  f.close();
  auto decoder = AudioDecoder::open(path);
  EXPECT_EQ(decoder->channels(), 1);
  // Without a VBR header the encoder's delay and padding are decoded too: at most two frames.
  EXPECT_GE(decoder->duration(), 1.0);
  EXPECT_LT(decoder->duration(), 1.0 + 2 * 1152 / 44100.0);

  for (uint32_t channels : {0u, 3u, 6u}) {
    uint32_t id = 9;
    EXPECT_EQ(beInitStreamChannels(&config, channels, &samples, &bufferSize, &id),
              kBeErrInvalidFormat);
    EXPECT_EQ(id, 0u);
  }
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Encodes `frames` frames of a tone through the stream calls into `path`.
void encodeFile(const QString& path, int64_t frames, bool writeHeader) {
  BeConfig config;
  config.writeVbrHeader = writeHeader ? 1 : 0;
  uint32_t samples = 0, bufferSize = 0, id = 0;
  ASSERT_EQ(beInitStream(&config, &samples, &bufferSize, &id), kBeOk);
  std::vector<uint8_t> out(bufferSize);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  std::vector<int16_t> pcm(samples);
  int64_t done = 0;
  while (done < frames) {
    const int64_t n = std::min<int64_t>(samples / 2, frames - done);
    for (int64_t i = 0; i < n; ++i)
      pcm[size_t(2 * i)] = pcm[size_t(2 * i + 1)] =
          int16_t(10000 * std::sin(2 * M_PI * 1000 * double(done + i) / 44100));
    uint32_t produced = 0;
    ASSERT_EQ(beEncodeChunk(id, uint32_t(2 * n), pcm.data(), out.data(), &produced), kBeOk);
    ASSERT_LE(produced, bufferSize);
    f.write(reinterpret_cast<const char*>(out.data()), produced);
    done += n;
  }
  uint32_t produced = 0;
  ASSERT_EQ(beDeinitStream(id, out.data(), &produced), kBeOk);
  f.write(reinterpret_cast<const char*>(out.data()), produced);
  f.close();
  ASSERT_EQ(beCloseStream(id), kBeOk);
}

TEST(LameEnc, TheVbrHeaderMakesTheFileDecodeToItsExactLength) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tone.mp3"));
  encodeFile(path, 44100, true);
  const QByteArray before = readFile(path);
  ASSERT_EQ(beWriteVBRHeader(QFile::encodeName(path).constData()), kBeOk);
  const QByteArray after = readFile(path);
  EXPECT_NE(before.left(2000), after.left(2000));
  EXPECT_EQ(before.size(), after.size());
  // The first frame is the Xing/Info frame with the encoder's own tag.
  EXPECT_TRUE(after.left(200).contains("Xing") || after.left(200).contains("Info"));
  EXPECT_TRUE(after.left(300).contains("LAME"));
  // Gapless decoding reads the delay and padding from it: exactly the frames encoded.
  auto decoder = AudioDecoder::open(path);
  EXPECT_EQ(decoder->lengthFrames(), 44100);
  EXPECT_EQ(decoder->sampleRate(), 44100);

  // Once written, the frame is forgotten: a second call does nothing.
  EXPECT_EQ(beWriteVBRHeader(QFile::encodeName(path).constData()), kBeOk);
}

TEST(LameEnc, TheVbrHeaderIsNotWrittenIntoAFileThatDoesNotBeginWithAFrame) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tone.mp3"));
  encodeFile(path, 5000, true);
  const QString other = dir.filePath(QStringLiteral("other.txt"));
  QFile o(other);
  ASSERT_TRUE(o.open(QIODevice::WriteOnly));
  o.write(QByteArray(5000, 'x'));
  o.close();
  EXPECT_EQ(beWriteVBRHeader(QFile::encodeName(other).constData()), kBeErrInvalidFormat);
  EXPECT_EQ(readFile(other), QByteArray(5000, 'x'));
  // The kept frame was for that one attempt: nothing is left to write.
  EXPECT_EQ(beWriteVBRHeader(QFile::encodeName(dir.filePath("missing.mp3")).constData()), kBeOk);
}

TEST(LameEnc, NoHeaderKeptWhenTheStreamWritesNone) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("plain.mp3"));
  encodeFile(path, 5000, false);
  const QByteArray before = readFile(path);
  EXPECT_EQ(beWriteVBRHeader(QFile::encodeName(path).constData()), kBeOk);
  EXPECT_EQ(readFile(path), before);
}

TEST(LameEnc, Version) {
  BeVersion v;
  std::memset(static_cast<void*>(&v), 0xAB, sizeof v);
  beVersion(&v);
  EXPECT_EQ(v.dllMajor, 1);
  EXPECT_EQ(v.engineMajor, 3);
  EXPECT_GE(v.engineMinor, 98);
  EXPECT_EQ(v.day + v.month + v.year, 0);
  EXPECT_TRUE(QByteArray(v.homePage).startsWith("http"));
  EXPECT_EQ(v.mmxEnabled, 0);
}

}  // namespace
}  // namespace tarvo
