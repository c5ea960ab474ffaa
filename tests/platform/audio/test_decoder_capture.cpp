#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/Capture.h"
#include "platform/vb/VbError.h"

namespace tarvo::test {
namespace {

using DecoderTest = VirtualAudioTest;
using CaptureTest = VirtualAudioTest;

// Decodes to the end and counts the frames; also checks seeking lands on the right sample.
TEST_F(DecoderTest, DecodersDeliverExactlyTheMeasuredLengthAndSeekToTheSample) {
  struct Case {
    const char* name;
    bool mp3;
    int rate, channels;
    int64_t frames;
  };
  const Case cases[] = {{"t.wav", false, 44100, 2, 70001},
                        {"t.mp3", true, 44100, 2, 70001},
                        {"m.mp3", true, 32000, 1, 40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file(c.name);
    if (c.mp3)
      writeToneMp3(path, c.frames, c.channels, c.rate, 441.0, 0.5);
    else
      writeToneWav(path, c.frames, c.channels, c.rate, 441.0, 0.5);
    auto dec = AudioDecoder::open(path);
    EXPECT_EQ(dec->sampleRate(), c.rate);
    EXPECT_EQ(dec->channels(), c.channels);
    ASSERT_EQ(dec->lengthFrames(), c.frames);
    std::vector<float> all;
    std::vector<float> buf(2 * 1000);
    for (int n; (n = dec->readStereo(buf.data(), 1000)) > 0;)
      all.insert(all.end(), buf.begin(), buf.begin() + 2 * n);
    EXPECT_EQ(int64_t(all.size() / 2), c.frames);

    // Seeking: what follows a seek is what a plain read gave at that frame.
    const int64_t at = c.frames / 3;
    ASSERT_TRUE(dec->seek(at));
    ASSERT_EQ(dec->readStereo(buf.data(), 100), 100);
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(buf[2 * i], all[2 * size_t(at + i)], 1e-4) << i;
    ASSERT_TRUE(dec->seek(c.frames));
    EXPECT_EQ(dec->readStereo(buf.data(), 100), 0);
  }
}

// MP3s joined as `cat` joins them: a mono voice-over before stereo music, a stereo song with a
// mono stretch, files of different sample rates one after the other (a 22.05 kHz voice-over's
// frames also hold half the samples of a 44.1 kHz frame). The decoder plays every part whole, at
// its own pitch and with its whole band, at the highest rate in the file (a 15 kHz tone after a
// low-rate intro is there at its level), delivers exactly the length it measured, seeks into
// every part, and a read gives 0 only at the end.
TEST_F(DecoderTest, JoinedMp3sWhoseChannelsOrRateChangePlayEveryPartAtItsPitch) {
  struct Case {
    const char* name;
    std::vector<Mp3Part> parts;
  };
  const std::vector<Case> cases = {
      {"mono then stereo", {{44100, 1, 44100, 300.0}, {66150, 2, 44100, 500.0}}},
      {"stereo, mono, stereo",
       {{44100, 2, 44100, 300.0}, {33075, 1, 44100, 500.0}, {44100, 2, 44100, 700.0}}},
      {"44.1 kHz then 48 kHz", {{44100, 2, 44100, 300.0}, {72000, 2, 48000, 600.0}}},
      {"48 kHz then 44.1 kHz", {{48000, 2, 48000, 300.0}, {66150, 2, 44100, 600.0}}},
      {"22.05 kHz mono then 44.1 kHz stereo", {{22050, 1, 22050, 300.0}, {44100, 2, 44100, 600.0}}},
      {"22.05 kHz voice-over then treble at 44.1 kHz",
       {{22050, 1, 22050, 300.0}, {66150, 2, 44100, 15000.0}}},
      {"8 kHz voice-over then treble at 44.1 kHz",
       {{8000, 1, 8000, 300.0}, {66150, 2, 44100, 15000.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file("joined.mp3");
    writeJoinedMp3(path, c.parts);
    auto dec = AudioDecoder::open(path);
    int rate = 0;
    for (const Mp3Part& p : c.parts) rate = std::max(rate, p.sampleRate);
    ASSERT_EQ(dec->sampleRate(), rate);
    EXPECT_EQ(dec->channels(), c.parts[0].channels);

    // Each part's length at the file's rate, and up to three frames a part on top: a part may
    // bring its encoder delay, padding and Info frame along.
    std::vector<int64_t> starts, slacks;
    int64_t expected = 0, slack = 0;
    for (const Mp3Part& p : c.parts) {
      slack += 3 * 1152 * rate / p.sampleRate;
      starts.push_back(expected);
      slacks.push_back(slack);
      expected += p.frames * rate / p.sampleRate;
    }
    EXPECT_GE(dec->lengthFrames(), expected);
    EXPECT_LE(dec->lengthFrames(), expected + slack);
    EXPECT_NEAR(dec->duration(), double(dec->lengthFrames()) / rate, 1e-9);

    std::vector<float> all;
    std::vector<float> buf(2 * 1000);
    for (int n; (n = dec->readStereo(buf.data(), 1000)) > 0;)
      all.insert(all.end(), buf.begin(), buf.begin() + 2 * n);
    ASSERT_EQ(int64_t(all.size() / 2), dec->lengthFrames());

    // The middle half of every part sounds on both sides at the part's own pitch and level; a
    // mono part the same on both. A seek into the part plays it from there.
    auto frequencyAt = [&](const std::vector<float>& rec, size_t from, size_t to) {
      return zeroCrossings(rec, 0, from, to) / 2.0 / (double(to - from) / rate);
    };
    for (size_t k = 0; k < c.parts.size(); ++k) {
      SCOPED_TRACE(k);
      const Mp3Part& p = c.parts[k];
      const int64_t length = p.frames * rate / p.sampleRate;
      const auto from = size_t(starts[k] + slacks[k] + length / 4);
      const auto to = size_t(starts[k] + length * 3 / 4);
      ASSERT_LT(from, to);
      EXPECT_GT(toneLevel(all, 0, p.frequency, rate, from, to), 0.4);
      EXPECT_GT(toneLevel(all, 1, p.frequency, rate, from, to), 0.4);
      EXPECT_NEAR(frequencyAt(all, from, to), p.frequency, p.frequency * 0.01);
      if (p.channels == 1) {
        float widest = 0.0f;
        for (size_t i = from; i < to; ++i)
          widest = std::max(widest, std::fabs(all[2 * i] - all[2 * i + 1]));
        EXPECT_LT(widest, 1e-6f);
      }

      ASSERT_TRUE(dec->seek(int64_t(from)));
      std::vector<float> after(2 * (to - from));
      ASSERT_EQ(dec->readStereo(after.data(), int(to - from)), int(to - from));
      EXPECT_GT(toneLevel(after, 0, p.frequency, rate), 0.4);
      EXPECT_NEAR(frequencyAt(after, 0, to - from), p.frequency, p.frequency * 0.01);
    }

    // A seek to the end reads nothing.
    ASSERT_TRUE(dec->seek(dec->lengthFrames()));
    EXPECT_EQ(dec->readStereo(buf.data(), 100), 0);
  }
}

QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray randomBytes(int size, unsigned seed) {
  std::mt19937 rng(seed);
  QByteArray bytes(size, '\0');
  for (char& b : bytes) b = char(rng() & 0xFF);
  return bytes;
}

// Damaged bytes inside an MP3 (a broken download, a copy from a failing disk), more than a
// kilobyte: the file is measured and read to its end, the part after the damage sounds at its
// pitch and level, and a seek into it lands on the sample a plain read gives there. Frame headers
// that turn up by chance in the damage neither count nor sound.
TEST_F(DecoderTest, DamagedBytesInsideAnMp3AreSkippedAndTheFilePlaysToItsEnd) {
  const int rate = 44100;
  const int64_t frames = 313110;  // 7.1 s: 4.0 s at 440 Hz, then 660 Hz
  const int64_t split = 4 * rate;
  std::vector<int16_t> samples = sineTone(split, 2, rate, 440.0);
  const std::vector<int16_t> rest = sineTone(frames - split, 2, rate, 660.0);
  samples.insert(samples.end(), rest.begin(), rest.end());
  writeMp3(file("whole.mp3"), samples, 2, rate);
  const QByteArray whole = readBytes(file("whole.mp3"));
  ASSERT_FALSE(whole.isEmpty());
  // The frame that starts after the first 4.0 s: frames of 128 kbit/s at 44.1 kHz hold 417 bytes,
  // and one more when their padding bit is set.
  int at = 0;
  while (at < whole.size() && int64_t(at) * frames < int64_t(whole.size()) * split)
    at += 417 + ((uchar(whole[at + 2]) >> 1) & 1);
  ASSERT_EQ(uchar(whole[at]), 0xFF);

  struct Case {
    const char* name;
    QByteArray damage;
  };
  const Case cases[] = {{"1,100 random bytes", randomBytes(1100, 1)},
                        {"4 KB of zeros", QByteArray(4096, '\0')},
                        {"4 KB of random bytes", randomBytes(4096, 2)},
                        {"100 KB of random bytes", randomBytes(100 * 1024, 3)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file("damaged.mp3");
    writeFileBytes(path, whole.left(at) + c.damage + whole.mid(at));
    auto dec = AudioDecoder::open(path);
    ASSERT_EQ(dec->sampleRate(), rate);
    EXPECT_GE(dec->lengthFrames(), frames);
    EXPECT_LE(dec->lengthFrames(), frames + 1152);

    std::vector<float> all;
    std::vector<float> buf(2 * 4096);
    for (int n; (n = dec->readStereo(buf.data(), 4096)) > 0;)
      all.insert(all.end(), buf.begin(), buf.begin() + 2 * n);
    ASSERT_EQ(int64_t(all.size() / 2), dec->lengthFrames());
    const auto end = size_t(dec->lengthFrames());
    EXPECT_GT(toneLevel(all, 0, 440.0, rate, size_t(split / 4), size_t(split * 3 / 4)), 0.4);
    const size_t from = end - size_t(frames - split) * 3 / 4, to = end - size_t(frames - split) / 4;
    EXPECT_GT(toneLevel(all, 0, 660.0, rate, from, to), 0.4);
    EXPECT_GT(toneLevel(all, 1, 660.0, rate, from, to), 0.4);

    ASSERT_TRUE(dec->seek(int64_t(from)));
    ASSERT_EQ(dec->readStereo(buf.data(), 1000), 1000);
    for (size_t i = 0; i < 1000; ++i) EXPECT_NEAR(buf[2 * i], all[2 * (from + i)], 1e-4) << i;
  }
}

// `bytes` with runs of 0xFF written over them (as erased flash memory reads), or put in between
// them: `runs` pairs of place and length.
QByteArray withRunsOfFF(QByteArray bytes, const std::vector<std::pair<int, int>>& runs,
                        bool inserted) {
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    const auto [at, length] = *it;
    if (inserted)
      bytes.insert(at, QByteArray(length, '\xFF'));
    else
      bytes.replace(at, length, QByteArray(length, '\xFF'));
  }
  return bytes;
}

// Twenty runs of 20 to 620 bytes at places picked at random after the first kilobyte, in order.
std::vector<std::pair<int, int>> randomRuns(int size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::pair<int, int>> runs;
  for (int k = 0; k < 20; ++k) {
    const int at = 1000 + int(rng() % unsigned(size - 3000));
    runs.emplace_back(at, 20 + int(rng() % 600));
  }
  std::sort(runs.begin(), runs.end());
  return runs;
}

// The frames a decoder gives from where it stands to the end.
std::vector<float> readToEnd(AudioDecoder& dec) {
  std::vector<float> all, buf(2 * 4096);
  for (int n; (n = dec.readStereo(buf.data(), 4096)) > 0;)
    all.insert(all.end(), buf.begin(), buf.begin() + 2 * n);
  return all;
}

// Runs of 0xFF in an MP3, over its frames or between them. Frame headers turn up at their edges;
// hidden, they must not bring new ones to light (inside a run, bytes that read as zeros make a
// header with the 0xFF bytes before them), so no frame found by chance sounds: nothing plays
// above full scale, the length measured is what decodes, and a seek anywhere in it, right after
// the open too, plays on to the end with what a plain read gives there.
TEST_F(DecoderTest, RunsOf0xFFInAnMp3NeitherSoundNorCountAndSeeksLandAnywhere) {
  const int rate = 44100;
  writeMp3(file("short.mp3"), musicLike(18432, rate, 1), 2, rate);  // 0.418 s
  writeMp3(file("long.mp3"), musicLike(295470, rate, 2), 2, rate);  // 6.7 s
  const QByteArray shortMp3 = readBytes(file("short.mp3")), longMp3 = readBytes(file("long.mp3"));
  ASSERT_FALSE(shortMp3.isEmpty());
  ASSERT_FALSE(longMp3.isEmpty());
  struct Case {
    const char* name;
    QByteArray bytes;
    double atLeast;  // seconds that play at least
  };
  const Case cases[] = {{"two runs over the frames of a short file",
                         withRunsOfFF(shortMp3, {{1500, 700}, {4000, 300}}, false), 0.25},
                        {"random runs over the frames",
                         withRunsOfFF(longMp3, randomRuns(longMp3.size(), 1), false), 5.5},
                        {"random runs between the frames",
                         withRunsOfFF(longMp3, randomRuns(longMp3.size(), 6), true), 5.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file("damaged.mp3");
    writeFileBytes(path, c.bytes);
    auto dec = AudioDecoder::open(path);
    ASSERT_EQ(dec->sampleRate(), rate);
    EXPECT_GE(dec->duration(), c.atLeast);
    const std::vector<float> all = readToEnd(*dec);
    ASSERT_EQ(int64_t(all.size() / 2), dec->lengthFrames());
    // Nothing plays past full scale: no frame found by chance sounds, and a frame of the stream
    // that holds a run and decodes far past full scale plays as silence.
    EXPECT_LE(peak(all, 0), 1.0);
    EXPECT_LE(peak(all, 1), 1.0);

    std::vector<int64_t> seeks = {rate / 10};
    for (double at : {2.6, 4.0, 6.0})
      if (at * rate < double(dec->lengthFrames())) seeks.push_back(int64_t(at * rate));
    seeks.push_back(dec->lengthFrames() - 100);
    for (int64_t at : seeks) {
      SCOPED_TRACE(at);
      auto fresh = AudioDecoder::open(path);
      ASSERT_TRUE(fresh->seek(at));
      const std::vector<float> rest = readToEnd(*fresh);
      ASSERT_EQ(int64_t(rest.size() / 2), dec->lengthFrames() - at);
      for (size_t i = 0; i < 1000 && i < rest.size(); ++i)
        ASSERT_NEAR(rest[i], all[2 * size_t(at) + i], 1e-4) << i;
    }
  }
}

// Two tagged MP3s joined (`cat intro.mp3 song.mp3`): the second part's tag lies inside the
// stream, behind the tags the first part ends with, and a cover picture in it can be larger than
// all the sound. They count as tags, as the one at the start does, and the file plays both parts
// whole; a seek into the second lands.
TEST_F(DecoderTest, JoinedMp3sWithTheirOwnTagsPlayWholeHoweverLargeTheTagBetween) {
  const int rate = 44100;
  const int64_t first = 3 * rate, second = 4 * rate;
  writeMp3(file("intro.mp3"), sineTone(first, 2, rate, 440.0), 2, rate);
  writeMp3(file("song.mp3"), sineTone(second, 2, rate, 660.0), 2, rate);
  const QByteArray intro = readBytes(file("intro.mp3")), song = readBytes(file("song.mp3"));
  // A cover picture: a JPEG's first bytes, then noise (which holds frame headers by chance).
  QByteArray cover = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + randomBytes(2 << 20, 7);
  const QByteArray picture = QByteArray("\x00image/jpeg\x00\x03\x00", 14) + cover;
  const QByteArray title = id3v2Tag(id3v2Frame("TIT2", QByteArray("\x00Song", 5)));
  const QByteArray covered =
      id3v2Tag(id3v2Frame("TIT2", QByteArray("\x00Song", 5)) + id3v2Frame("APIC", picture));
  struct Case {
    const char* name;
    QByteArray between;  // the first part's tags at its end, then the second part's at its start
  };
  const Case cases[] = {
      {"a title", title},
      {"a title and a 2 MB cover", covered},
      // Every file an encoder tags ends with its ID3v1 block; a gain tool adds an APE tag.
      {"an ID3v1 block, then a title and a 2 MB cover", id3v1Block("Intro") + covered},
      {"an APE tag and an ID3v1 block, then a title and a 2 MB cover",
       apeTag("Intro") + id3v1Block("Intro") + covered},
      {"an APE tag with only its footer, then a title and a 2 MB cover",
       apeTag("Intro", false) + covered}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file("joined.mp3");
    writeFileBytes(path, id3v2Tag(id3v2Frame("TIT2", QByteArray("\x00Intro", 6))) + intro + c.between +
                         song + id3v1Block("Song"));
    auto dec = AudioDecoder::open(path);
    ASSERT_EQ(dec->sampleRate(), rate);
    // The second part's Info frame and encoder delay and padding may play, a frame or three.
    EXPECT_GE(dec->lengthFrames(), first + second);
    EXPECT_LE(dec->lengthFrames(), first + second + 3 * 1152);
    const std::vector<float> all = readToEnd(*dec);
    ASSERT_EQ(int64_t(all.size() / 2), dec->lengthFrames());
    EXPECT_GT(toneLevel(all, 0, 440.0, rate, size_t(first / 4), size_t(first * 3 / 4)), 0.4);
    const auto end = size_t(dec->lengthFrames());
    const size_t from = end - size_t(second) * 3 / 4, to = end - size_t(second) / 4;
    EXPECT_GT(toneLevel(all, 1, 660.0, rate, from, to), 0.4);

    ASSERT_TRUE(dec->seek(int64_t(from)));
    std::vector<float> after(2 * (to - from));
    ASSERT_EQ(dec->readStereo(after.data(), int(to - from)), int(to - from));
    EXPECT_GT(toneLevel(after, 0, 660.0, rate), 0.4);
  }
}

// `bytes` with the header of an MPEG-1 layer III frame (128 kbit/s, 44.1 kHz: 417 bytes) written at
// each of `places` and 417 bytes after it, as random bytes hold a frame and the header of the next
// one by chance now and then: mpg123 takes such a frame for the start of a stream.
QByteArray withChanceFrames(QByteArray bytes, const std::vector<int>& places) {
  const QByteArray header("\xFF\xFB\x90\x64", 4);
  for (int at : places) {
    bytes.replace(at, 4, header);
    bytes.replace(at + 417, 4, header);
  }
  return bytes;
}

// Damaged bytes before the first frame of an MP3 (a download that began with a page of zeros or a
// megabyte of garbage, a disk's garbage in which frames turn up by chance, pieces of another
// stream), more than mpg123 looks through for a first frame: the file plays whole, exactly as it
// did before the damage, and the damage does not count against it. A file whose frames are too
// small a part of what follows the damage is still refused.
TEST_F(DecoderTest, DamagedBytesBeforeTheFirstFrameAreSkipped) {
  const int rate = 44100;
  writeMp3(file("song.mp3"), musicLike(5 * rate, rate, 3), 2, rate);
  const QByteArray song = readBytes(file("song.mp3"));
  const std::vector<float> whole = readToEnd(*AudioDecoder::open(file("song.mp3")));
  const QByteArray tag = id3v2Tag(id3v2Frame("TIT2", QByteArray("\x00Song", 5)));
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"100 KB of zeros", QByteArray(100 * 1024, '\0') + song},
      {"100 KB of random bytes", randomBytes(100 * 1024, 4) + song},
      {"an ID3v2 tag, then 100 KB of zeros", tag + QByteArray(100 * 1024, '\0') + song},
      {"100 KB of random bytes holding frames by chance",
       withChanceFrames(randomBytes(100 * 1024, 4), {16779, 40000}) + song},
      {"a megabyte of random bytes", randomBytes(1 << 20, 5) + song}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(file("damaged.mp3"), c.bytes);
    auto dec = AudioDecoder::open(file("damaged.mp3"));
    ASSERT_EQ(dec->sampleRate(), rate);
    ASSERT_EQ(dec->lengthFrames(), 5 * rate);
    const std::vector<float> all = readToEnd(*dec);
    ASSERT_EQ(all.size(), whole.size());
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], whole[i]) << i;
  }

  // Pieces of a 48 kHz stream, 300 bytes to 3 KB each, with damaged bytes between them: the
  // frames of the pieces that hold a stream play too, and the song after them whole, at its pitch.
  writeToneMp3(file("other.mp3"), 10 * 48000, 2, 48000, 880.0);
  writeToneMp3(file("tone.mp3"), 5 * rate, 2, rate, 440.0);
  const QByteArray other = readBytes(file("other.mp3"));
  std::mt19937 rng(4);
  QByteArray pieces;
  int64_t pieceBytes = 0;
  for (int k = 0; k < 4; ++k) {
    const int n = 300 + int(rng() % 2700);
    pieceBytes += n;
    pieces += other.mid(1000 + int(rng() % unsigned(other.size() - 4000)), n);
    pieces += randomBytes(100 + int(rng() % 20000), unsigned(k));
  }
  writeFileBytes(file("damaged.mp3"), pieces + readBytes(file("tone.mp3")));
  auto dec = AudioDecoder::open(file("damaged.mp3"));
  ASSERT_EQ(dec->sampleRate(), 48000);
  const std::vector<float> all = readToEnd(*dec);
  ASSERT_EQ(int64_t(all.size() / 2), dec->lengthFrames());
  EXPECT_GE(dec->lengthFrames(), 5 * 48000);
  // Frames of 128 kbit/s at 48 kHz hold 384 bytes.
  EXPECT_LE(dec->lengthFrames(), 5 * 48000 + (pieceBytes / 384 + 2) * 1152);
  const size_t end = all.size() / 2;
  EXPECT_GT(toneLevel(all, 0, 440.0, 48000, end - 4 * 48000, end - 48000), 0.4);

  // Pieces of three frames each of a 48 kHz stream, fewer than make a stream, each followed by up
  // to a kilobyte of damaged bytes (so mpg123 scans on from one to the next into the song, and
  // takes frames found by chance in them once the pieces' are hidden): the pieces cannot be told
  // from frames found by chance, and the song after them plays whole, exactly as it does alone.
  const std::vector<int> otherStarts = frameStarts(other);
  ASSERT_GT(otherStarts.size(), 300u);
  for (const int count : {20, 40}) {
    SCOPED_TRACE(count);
    QByteArray threes;
    for (int k = 0; k < count; ++k) {
      const int f = 5 + 7 * k;
      threes += other.mid(otherStarts[size_t(f)], otherStarts[size_t(f + 3)] - otherStarts[size_t(f)]);
      threes += randomBytes(10 + int(rng() % 900), unsigned(100 + k));
    }
    writeFileBytes(file("threes.mp3"), threes + song);
    auto threesDec = AudioDecoder::open(file("threes.mp3"));
    ASSERT_EQ(threesDec->sampleRate(), rate);
    ASSERT_EQ(threesDec->lengthFrames(), 5 * rate);
    const std::vector<float> played = readToEnd(*threesDec);
    ASSERT_EQ(played.size(), whole.size());
    for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], whole[i]) << i;
  }

  writeFileBytes(file("mostly.mp3"), randomBytes(1 << 20, 5) + song + randomBytes(1 << 20, 6));
  try {
    AudioDecoder::open(file("mostly.mp3"));
    ADD_FAILURE() << "90 KB of sound among two megabytes of damage was taken";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), kAudioErrInvalidFormat);
    EXPECT_TRUE(e.description().contains(QLatin1String("most of it is not MPEG audio")));
  }
}

// A run of one frame header repeated over and over (16 to 32 KB of the same four bytes) in the
// middle of an MP3: no copy plays as a frame. Put in between two frames, the file plays exactly as
// before, with no gap, whatever header the run repeats: the file's own, another version's, one
// with a checksum, one whose frames would follow one another. Written over the frames, the sound
// on both sides joins; the length is what decodes and a seek lands on what a plain read gives.
TEST_F(DecoderTest, RunsOfARepeatedFrameHeaderAreSkipped) {
  const int rate = 44100;
  writeMp3(file("song.mp3"), musicLike(7 * rate, rate, 5), 2, rate);
  const QByteArray song = readBytes(file("song.mp3"));
  const std::vector<float> whole = readToEnd(*AudioDecoder::open(file("song.mp3")));
  const std::vector<int> starts = frameStarts(song);
  ASSERT_GT(starts.size(), 200u);
  const int middle = starts[starts.size() / 2];
  auto run = [](const QByteArray& header, int bytes) {
    QByteArray r;
    while (r.size() < bytes) r += header;
    return r;
  };
  struct Case {
    const char* name;
    QByteArray header;
    int bytes;
  };
  const Case cases[] = {
      {"the file's own header", song.mid(middle, 4), 24 * 1024},
      {"FF FB 90 64", QByteArray("\xFF\xFB\x90\x64", 4), 16 * 1024},
      {"FF F3 C0 00", QByteArray("\xFF\xF3\xC0\x00", 4), 32 * 1024},
      {"FF FA 90 64", QByteArray("\xFF\xFA\x90\x64", 4), 24 * 1024},
      {"FF FB E0 64 (frames of 1,044 bytes)", QByteArray("\xFF\xFB\xE0\x64", 4), 24 * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(file("damaged.mp3"), song.left(middle) + run(c.header, c.bytes) + song.mid(middle));
    auto dec = AudioDecoder::open(file("damaged.mp3"));
    ASSERT_EQ(dec->lengthFrames(), 7 * rate);
    const std::vector<float> all = readToEnd(*dec);
    ASSERT_EQ(all.size(), whole.size());
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], whole[i]) << i;
  }

  // Over the frames: 24 KB (1.5 s) of the file's sound is gone, and the rest joins.
  QByteArray over = song;
  over.replace(middle, 24 * 1024, run(song.mid(middle, 4), 24 * 1024));
  writeFileBytes(file("over.mp3"), over);
  auto dec = AudioDecoder::open(file("over.mp3"));
  EXPECT_LT(dec->duration(), 7.0 - 1.4);
  EXPECT_GT(dec->duration(), 7.0 - 1.6);
  const std::vector<float> all = readToEnd(*dec);
  ASSERT_EQ(int64_t(all.size() / 2), dec->lengthFrames());
  // No silence longer than the frame or two mpg123 mutes where it picks the stream up again.
  size_t silent = 0, longest = 0;
  for (size_t i = 0; i < all.size() / 2; ++i) {
    silent = std::fabs(all[2 * i]) < 1e-3f && std::fabs(all[2 * i + 1]) < 1e-3f ? silent + 1 : 0;
    longest = std::max(longest, silent);
  }
  EXPECT_LT(longest, size_t(rate / 20));
  const int64_t at = dec->lengthFrames() - 2 * rate;
  ASSERT_TRUE(dec->seek(at));
  std::vector<float> buf(2 * 1000);
  ASSERT_EQ(dec->readStereo(buf.data(), 1000), 1000);
  for (size_t i = 0; i < buf.size(); ++i) EXPECT_NEAR(buf[i], all[2 * size_t(at) + i], 1e-4) << i;
}

// The last frames of an MP3 after a break in its stream: a tag put in before the last frame, a
// few damaged bytes before the last three, a frame whose header gives a length one byte off
// before the last. mpg123 plays them; they are fewer than make a stream, but they end exactly
// where the file ends, as frames found by chance never do: they play, and count. (A file of
// sixteen frames of 1,152 samples, without an Info frame, is 0.418 s long.)
TEST_F(DecoderTest, TheLastFramesAfterABreakInTheStreamPlay) {
  const int rate = 44100;
  writeMp3(file("long.mp3"), musicLike(18432 + 2000, rate, 4), 2, rate);
  const QByteArray encoded = readBytes(file("long.mp3"));
  const std::vector<int> starts = frameStarts(encoded);
  ASSERT_GE(starts.size(), 18u);
  // Sixteen frames after the Info frame.
  const QByteArray plain = encoded.mid(starts[1], starts[17] - starts[1]);
  const int last = starts[16] - starts[1], third = starts[14] - starts[1];
  writeFileBytes(file("plain.mp3"), plain);
  const std::vector<float> whole = readToEnd(*AudioDecoder::open(file("plain.mp3")));
  ASSERT_EQ(whole.size(), 2u * 18432);
  QByteArray padding = plain;
  padding[starts[15] - starts[1] + 2] = char(uchar(padding[starts[15] - starts[1] + 2]) ^ 0x02);
  struct Case {
    const char* name;
    QByteArray bytes;
    bool same;  // plays exactly as the frames without the break (mpg123 passes over a tag whole)
  };
  const Case cases[] = {
      {"an ID3v1 block before the last frame",
       plain.left(last) + id3v1Block("Song") + plain.mid(last), true},
      {"an APE tag and an ID3v1 block before the last frame",
       plain.left(last) + apeTag("Song") + id3v1Block("Song") + plain.mid(last), false},
      {"ten damaged bytes before the last three frames",
       plain.left(third) + QByteArray(10, '\0') + plain.mid(third), false},
      {"a wrong padding bit in the frame before the last", padding, false},
      {"an ID3v1 block before the last frame and one at the end",
       plain.left(last) + id3v1Block("Song") + plain.mid(last) + id3v1Block("Song"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(file("broken.mp3"), c.bytes);
    auto dec = AudioDecoder::open(file("broken.mp3"));
    ASSERT_EQ(dec->lengthFrames(), 18432);
    const std::vector<float> all = readToEnd(*dec);
    ASSERT_EQ(all.size(), whole.size());
    EXPECT_GT(rms(all, 0, 17280, 18432), 0.1);  // the last frame sounds
    if (c.same) {
      for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], whole[i]) << i;
    }
  }
}

// An input the decoder's fuzz target found: an Info frame and a few frames, then runs of one frame
// header repeated, broken by a few other bytes, cut out with the bytes left between them joined.
// mpg123 decodes such a stream to its end the first time further than from then on, and the
// frame counts of its scan do not follow the joins; the length measured is what every read after
// the open gives.
TEST_F(DecoderTest, AStreamJoinedAcrossRepeatedHeadersMeasuresWhatItDecodes) {
  const QByteArray input = QByteArray::fromBase64(
      "AP/7kGQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAEluZm8AAAAPAAAABQAACcoAMzMzMzMzMzMzMzMzMzMz"
      "MzMzM2ZmZmZmZmZmZmZmZmZmZmZmZmZmmZmZmZmZmZmZmZmZmZmZmZmZmZnMzMzMzMzMzMzMzMzMzMzMzMzMzP//////"
      "////////////////////AAAANUxBTUUzLjEwMAGqAAAAAAAAAAAUgCQCQEwAAIAAAAnKsUb4kgAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAP/7kGQAAALhFdCFaeAAAAANIKAAARwtoSYZ+oAAAADNfP///8/fTAgTAgzBgzBgwMDR/YeX/MIAXqYMuadmb2Gc"
      "WGb1qas6Aj4tCkG4GoEMFwJwdCgV6vT6Hoer1e/vSjx48eRDiwfB8/ghu5fpDHAb9IIagGf0ghwGf0hjl/d0mByg0Bg4"
      "oQsvFcu1VTC3Q9wwt4RZQ5GCXjJlswTcRJNOGMxjC/w7Iwlc9BMAUBYjTxSvgwp8FjA15WQOieMVFJEHwOCR0DJaUA0m"
      "iCCkNLXA0SmgMRFMDKxTAyoYS8ZHzHwMIjIDG40AxuQAMCCEDEgjRZJT/AxILQAQoBhcLAYZDwBgLAwcD0V1K/gYOCYC"
      "4EAwSBgMEgoLEQMBAMDAQFX//DAwNlA2UHQg3CDcIfsFwwXDf//ibQxSGWRjg1cILDkiCooEdQoL///xmiGi5SClIc4n"
      "jEip5ReTo/////nEZRXWWU2FgAYwLIBFMDABfzBvgYMwVACrMEGCKzDnBoEyVAmLMly9qTkZkwwxgUJ/MLEBUzBUAbUw"
      "PIB+NMjDrUj/+5JkH4/y8wvEh39gAAAADSDgAAEJxC8UCn+EwAAANIAAAAQyEmLR8fqd1HLL+v/+/zd2zfQ37//1v7dH"
      "10ypyrmNfSBoaA/h0wB0AoMAyARTAUwFIwIcCUMDCA/TBgwmQxYS1LPlYG7DC6AYc4OojOg/CCEIgSYLBgGAquv6vs7f"
      "//v9f9/6/9n1+3T0fnfatf/dwkcPZ8wAMAsMASAQzAMwEIwG8BiMC8AjzBjwUYxdBh/PyEDsjDFAMM42QANDTHILAIZF"
      "QgXla13////u////u/b9f//7/q1nAigBNGVQC4QAIJgCoBoYC2AZGBcADYsGfGMPBOR/3QCOYaAADHLwaaYDBk0VmExK"
      "CAsOgF6Mur7f//u////v////79Zz6ExBTUUzLjEwMFVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVV//uSZIgP8kQLxYM/4TAAAA0gAAABCPAvFgp/hMAAADSAAAAEVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVXqCE4B"
      "uz5gAQBQYAGAalUAcKAHIwJwBWMF9BQTFumiY+94P1MMMA3jj5pNKEYyqPzEIrMHBQs+1jXv///93+v///7P3dn/9309"
      "wqTgjAGjAiQCMwHEElMF1A7zAWQLUwRYCgMJMFejHQBgYxhLDQPn+OozCghiQxDYJwMJ4CQjBCgA4wCaPqnDUkgaSOO/"
      "rZbZ1/6zGv6vZXzv3cvt/OK2aOjej+1WpUxBTUUzLjEwMFVVVVVVVVVVVVVVxVPFi9pg4IOOYOyDT0RhFo0cHAAYFGoT"
      "A9wBkwzoA3NAxPnzB1QRwzZFBeMHpBuzYkCk0wicFXxBhFwOwRIDdC86C0wM9CIDFo/AyOOfTdBABgbghAAGDgMKL9k3"
      "dQIgYJ3FaAFB8Vv+zLd1Bv/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmRk//+S+/uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Kd//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmRk//+S+/uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Kd//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//tVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVQ==");
  // Two parts at 22.05 and 44.1 kHz with such runs in them.
  const QByteArray twoRates = QByteArray::fromBase64(
      "AP/zwMQAAAAAAAAAAABJbmZvAAAADwAAAAoAABH0ABkZGRkZGRkZGTMzMzMzMzMzMzNMTExMTExMTExMZmZmZmZmZmZm"
      "ZoCAgICAgICAgICZmZmZmZmZmZmZs7Ozs7Ozs7Ozs8zMzMzMzMzMzMzm5ubm5ubm5ubm/////////////wAAADVMQU1F"
      "My4xMDABbgAAAAAAAAAAFIAkAkAgAACAAAAR9E1GPloAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAP/zwMQAWewWVAFc4AAxKJTEolMSiUxOJzE4lMSiMw+GzC4VMJgswsFDDAcMRCYxQKjFgqMVCYxEHjDAUMIAgwqG"
      "zFI7MklMyqTzH4nMBgIxgXjSDQOKR487izv9dOVvU1+jzMpHMYiUw6GTC4RAwTQULqGAAIYGAxgYCGAgAW0Tofinfdc6"
      "Y6Y6x2vxepG78Qdh3Icll2Nv5LMa9AD/+5Bk//////////8AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABJbmZvAAAADwAA"
      "AAUAAAnKADMzMzMzMzMzMzMzMzMzMzMzMzNmZmZmZmZmZmZmZmZmZmZmZmZmZpmZmZmZmZmZmZmZmZmZmZmZmZmZzMzM"
      "zMzMzMzMzMzMzMzMzMzMzMz//////////////////////////wAAADVMQU1FMy4xMDABqgAAAAAAAAAAFIA9JAJATAAA"
      "gAAACcqxRviSAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA//uQZAAAAuEV0IVp4AAAAA0goAABHC2hJhn6gAAAADSDAAAAMCBMCBMC"
      "DMGDMGDAwNH9h5f8wgBepgy5p2ZvYZxYZvWpqzoCPi0KQbgagQwXAnB0KBXq9Poeh6vV7+9KPHjx5EOLB8Hz+CG7l+kM"
      "cBv0ghqAZ/SCHAZ/SGOX93SYHKDQGDihCy8Vy7VVMLdD3DC3hFlDkYJeMmWzBNxEk04YzGML/DsjCVz0EwBQFiNPFK+D"
      "CnwWMDXlZA6JFRSRB8DgkdAyWlANJoggpDS1wNEpoDERTAysUwMqGEvGR8x8DCIyAxuNAMbkADAghAxII0WSU/wMSC0A"
      "EKAYXCwGGY8AYCwMHA9FdSv4GDgmAuBAMEgYDBIKCxEDAQDAwEBV//wwMDZQNlB0INwg3CH7BcMFw3//4m0MUhlkY4NX"
      "CCw5IgqKBHUKC///8ZohouUgpSHOJ4xIqeUXk6P////5xGUV1llNhYAGMCyARTAwAX8wb4GDMFQAqzBBgisw5waBMlQJ"
      "izJcvak5GZMMMYFCfzCxAVMwVAG1MDyAfjTIw61I//uSZB+P8vMLxId/YAAAAA0g4AABCcQvFAp/hMAAADSAAAAEMhJi"
      "0fH6ndRyy/r//v83ds30N+//9b+3R9dMqcq5jX0gaGgP4dMAdJJk//uSZP/7kmT/+5Jk//uSZP/7EmT/+5Jk//sCgwDI"
      "BFMBTAUjAhwJQwMID9MGDCZDFhLUs+VgbsMLoBhzg6iM6D8IIQiBJgsGAYCq6/q+zt//+/1/3/r/2fX7dPR+d9q1/93C"
      "Rw9nzAAwCwwBIBDMAzAQjAbwGIwLwCPMGPBRjF0GH8/IQOyMMUAwzjZAA0NMcgsAhkVCBeVrXf///+7///+79v1///v+"
      "rWcCKH4BNGVQC4QAIJgCoBoYC2AZGBcADYsGfGMPBOR/3QCOYaAADHLwaaYDBk0VmExKCAsOgF6Mur7f//u////v////"
      "79Zz6ExBTUUzLjEwMFVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV//uSZIgP"
      "8kQLxYM/4TAAAA0gAAABCPAvFgp/hMAAADSAAAAEVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVXqCE4Buz5gAQBQYAGAalUAcKAHIwJw"
      "BWMF9BQTFumiY+94P1MMMA3jj5pNKEYyqPzEIrMHBQs+1jXv///93+v///7P3dn/9309wqTgjAGjAiQCMwHEElMF1A7z"
      "AWQLUwRYCgMJMFejHQBgYxhLDQPn+OozCghiQxDYJwMJ4CQjBCgA4wCaPqnDUkgaSOO/rZbZ1/6zGv6vZXzv3cvt/OK2"
      "aOjej+1WpUxBTUUzLjEwMFVVVVVVVVVVVVVVxVPFi9pg4IOOYOyDT0RhFo0cHAAYFGoTA9wBkwzoA3NAxPnzB1QRwzZF"
      "BeMHpBuzYkCk0wicFXxBhFwOwRIDdC86C0wM9CIDFo/AyOOfTdBABgbghAAGDgMKL9k3dQIgYJ3FaAFB8Vv+zLd1Bv/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jc//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT//5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP//kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+9Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7bICygDBoDBssLKwMFAIGzAWmf/fb+BgkAg2bC+4GCAAD"
      "YMC+gGBwCDYPC+4AQIBsGf////hjAAIDg2zDGYAQEBuAMYADAMG4wxmAMAAbgDpAbBYWR/////////4dODbALIA6R0kh"
      "kAxcotkAQDFGMsozTjEHBQrTASMabRvwHC4bKRnmGAoCCXhSJVKsVdq7WGtacpynKf5/n+f5/ozGYzGYzGYzGYzTU1NT"
      "+epQ/jvw/T57zp42/7uP5LKSkpJRDD+O+/8bl9PK43Db/u4/kYjEYjEYhh/Hff+H43G43G3/f93H8hyMRiMRiGH8f9/4"
      "fjcbjcbhuH38fyHIxGIxGIYhx/3/jcbjcbjcbh9/H8jEYjEYjEYjEPxuNxuNxuNxuNw5GIxGIxGIxGIxD8bjcbjcbjcb"
      "jcYjEYjEYjEYjEYjcbjcbjcbjcbl8YjEYjEYjEYjEsjcbjcbjcbjdPTxiMRiMRiWUlJSS+nlcbl9PT09PSUlJSUlJSUl"
      "JT09PT09PT09OjExIeMj0lhCaiL/mWec8YtRSoXAERC/zLcMvNBBWcHAFAwBPXmFSiLhiZZH//PCxCxl424sAZ74AEGw"
      "5hbBgC4M4YJmMymEEZlJgbQDIYXmDNmyCNJBqE5+YYt2IMGIPiJRt1QmsYd4B/mB5gAhiPR0WYQ+DmGBBANZgnARuYRs"
      "EGmECBG5gWIKclU0NdrSf//MFdBTDBUQXYwHIDlMD0A7zA8gQ+Dnahqjhn///MBRAqDAuQLQwLkDOMA4AgTAjgI0wJAC"
      "hMApAZJTelVa/S1f////MBxAcDAcwH4wBwBPMBaAWzAXAFNTU1NTUtLS0tLS0tLVyCgoKCgUFBQUGCgoKCgUFBQUkFBQ"
      "U/+ilUxBTUUzLjEwMFVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVf/7kmT1"
      "gAfchEkGfqAAAAANIMAAAA24gUgdnAAIAAA0g4AABFVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+9Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7bICygDBoDBssLKwMFAIGzAWmf/fb+BgkAg2b"
      "C+4GCAADYMC+gGBwCDYPC+4AQIBsGf////hjAAIDg2zDGYAQEBuAMYADAMG4wxmAMAAbgDpAbBYWR/////////4dODbA"
      "LIA6R0khkAxcotkAQDFGMsozTjEHBQrTASMabRvwHC4bKRnmGAoCCXhSJVKsVdq7WGtacpynKf5/n+f5/ozGYzGYzGYz"
      "GYzTU1NTU1NTU1NS0tLS0tLS0tXIKCgoKBQUFBQYKCgoKBQUFBSQUFBT/6KVTEFNRTMuMTAwVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV//uSZPWAB9yESQZ+oAAAAA0gwAAADbiBSB2cAAgAADSD"
      "gAAEVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVf/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//sSZP/7kmT/+5JkZTAEwD4wEsBKMBJATjACgDHlbLuO+a1//+v//AD/"
      "+5BkAAAAAAAAAAAAAAAAAAAAAAD/+5BkAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABJbmZvAAAADwAAAAUA"
      "AAnKADMzMzMzMzMzMzMzMzMzMzMzMzNmZmZmZmZmZmZmZmZmZmZmZmZmZpmZmZmZmZmZmZmZmZmZmZmZmZmZzMzMzMzM"
      "zMzMzMzMzMzMzMzMzMz//////////////////////////wAAADVMQU1FMy4xMDABqgAAAAAAAAAAFIA9JAJATAAAgAAA"
      "CcqxRviSAAEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABJbmZvAAAADwAAAAUAwDoA7MA6APTABQCY"
      "wC8AuMAvALgAANmASAEpgEQBCCQBIwB0AcMAZAFgoAGmAAAAAAAAAAAAAAAA+/////uSZP/7kmT/+5JkkmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//8AAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA//uQZAAAAuEV0IVp4AAAAA0goAABHC2hJhn6gAAA"
      "ADSDAAAAMCBMCBMCDMGDMGDAwNH9h5f8wgBepgy5p2ZvYZxYZvWpqzoCPi0KQbgagQwXAnB0KBXq9Poeh6vV7+9KPHjx"
      "5EOLB8Hz+CG7l+kMcBv0ghqAZ/SCHAZ/SGOX93SYHKDQGDihCy/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk/xXLtVUwt0Pc"
      "MLeEWUORgl4yZbME3ESTThjMYwv8OyMJXPQTAFAWI08Ur4MKfBYwNeVkDon7kmT/+5Jk//uSZP/7kmT/+5IVFJEHwOCR"
      "0DJaUA0miCCkNLXAZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/"
      "+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7"
      "kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk"
      "//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/70SmgMRFMDKxTAyoYS8ZHzHwMIjIDG40AxuQA"
      "MCCEDJJk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uS"
      "ZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZP/7kmT/+5Jk//uSZJQPSCNFklP8DEgtAKAQGFwsBhkP"
      "AGAsDBwPRXUr+PJDGDgmAKAC4AvFgp/hMAAADSAAAAELQMQvEhU=");
  // Another the fuzz target found: damage between runs of a repeated header, where an earlier
  // measure of the length missed what decodes.
  const QByteArray damagedMiddle = QByteArray::fromBase64(
      "AP/zwMQAAABAIAAAgAAAEfRNAQAAAAAAAAAAAAAAAAAAAP/zwMQAWewWVAFc4AAxKJTEolMSiUxOJzE4lMSiMw+GzC4V"
      "MJgswsFDDAcMRCYxQKjFgqMVCYxEHjDAUMIAgwqGzFI7MklMyqTzH4nMBgIxgXjSDQOKR487izv9dOVvU1+jzMpHMYiU"
      "w6GTC4RAwTQULqGAAIYGAxgYCGAgAW0Tofinfdc6Y6Y6x2vxepG78Qdh3Icll2Nv5LMa9PnqUP478P0+e86eNv+7j+Sy"
      "kpKSUQw/jvv/G5fTyuNw2/7uP5GIxGIxGIYfx33/h+NxuNxt/3/dx/IcjEYjEYhh/H/f+H43G43G4bh9/H8hyMRiMRiG"
      "Icf9/43G43G43G4ffx/IxGIxGIxGIxD8bjcbjcbjcbjcORiMRiMRiMRiMQ/G43G43G43G43GIxGIxGIxGIxGI3G43G43"
      "G43G5fGIxGIxGIxGIxLI3G43G43G43T08YjEYjEYllJSUkvp5XG5fT09PT0lJSUlJSUlJSU9PT09PT09PToxMSHjI9JY"
      "Qmoi/5lnnPGLUUqFwBEQv8y3DLzQQVnBwBQMAT15hUoi4YmWR//zwsQsZeNuLAGe+ABBsOYWwYAuDOGCZjMphBGZSYG0"
      "AyGF5gzZsgjSQahOfmGLdiDBiD4iUbdUJrGHeAf5geYAIYj0dFmEPg5hgQQDWYJwEbmEbBBphAgRuYFiCnJVNDXa0n//"
      "zBXQUwwVEF2MByA5TA9AO8wPIEPg52oao4Z///zAUQKgwLkC0MC5AzjAOAIEwI4CNMCQAoTAKQGSU3pVWv0tX////zBU"
      "QUcwHMB+MAcATzAWgFswFwBlMATAPjASwEowEkBOMAKAMeVsu475rX//6//8wDoA7MA6APTABQCYwC8AuMAvALgAANmA"
      "SAEpgEQBCCQBIwB0AcMAZAFgoAGmAKACv47/9f////////////5gCAAaIQAQwA0AMMAJAAkEJgAgAOCgAFQ4skjkzFAK"
      "0GDFTO//e/3n/3//XO//P/n///////TuS1SW0yhrtRpCcylrIWAAVblTA0AETlSFAgAOjcgGAIAUYYPJBQe1T0Mv7la6"
      "TEFNRTMuMTAwqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqr/88LEABpQpiAB3/AA/////+///7YQAAArpjDt"
      "gAAfMCQBGTBJgJEwAkCyMKFFHjGrxtQyn2NwPrNSMTH3kfNbstAxsSRjJvGcMKsFQwNwKzB4BdAwHIXAeGgFVzJ1W/rZ"
      "/0f/+7Z9v3/R9Hv//P3/7fT+7/1E0xBTUUzLjEwMKqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqTEFN"
      "RTMuMTAwqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqpTdDl0eXBlX2luZm+qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqUklGRqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqBgAAAKqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq//PCxAAV2KIoAAa+TP//+gbuoYp2gSMu"
      "BNkYOyzMCSAWDBAQJcwhQEUMdvF+T6+RDgxGgaVMB5CkjAYgP8wC0B8MAUAQzABwCIEAB6CJn8LeWRc9/+z///////6f"
      "/0f///7/4umIKaimZcYmBhVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VUxBTUUzLjEwMFVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVQAAAAAAAAAAAAAA"
      "AAAAVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVQAZKJ4gAA7+TP5/QCAAAAAAAAAAAAAAAAAAAAAA"
      "AJHPg9PRjFsBP0x74H8MFFAsTAigEowD8AfMAcACjACwAEFAABeNd7uU7qG/AP/zwMQAAAAAAAAAAABJbmZv/////wAA"
      "AAoAABH0ABkZGRkZGRkZGTOLiD5Rt1QmsYd4B/mB5gAhiPR0WYQ+DmGBBANZgnARuYRsEGmECBG5gWIKclU0NdrSf//M"
      "FdBTDBUQXYwHIDlMD0A7zA8gQ+Dnahqjhn///MBRAqDAuQLQwLkDOMA4AgTAjgI0wJAChMApAZJTelVa/S1f////MBxA"
      "cDAcwH4wBwBPMBaAWzAXAGUwBMA+MBLASjASQE4wAoAx5Wy7jvmtf//r//zAOgDswDoA9MAFAJjALwC4wC8AuAAA2YBI"
      "ASmARAEIJAEjAHQBwwBkAWCgAaYAoAK/jgAAViL//////////mAIABohABDADQAwwAkACQQmACAA4KAAVDiySOTMUArQ"
      "YMVM7/9rtRpCcylrIWAAVblTA0AETlSFAgAOjcgGAIAUYYPJBQe1T0Mv7la6TEFNRTMuMTAwqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqr/88LEABpQpiAB3/AA/////+///7YQAAArpjDtgAAfMCQBGTBJgJEwAkCyMKFFHjGrxtQy"
      "n6qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqv/zwsQAFdiiKAAGvkz///oG7qGKdoEjLgTZ"
      "GDsszAkgFgwQECXMIUBFDHbxfk+vkQ4MRoGlTAeQpIwGID/MAtAfDAFAEMwAcAiBAAegiZ/C3lkXPf/s///////+n/9H"
      "///+/+LpiCmopmXGJgYVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVklVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVM"
      "QU1FMy4xMDBVVVVVVVVVVVVVVVVVVVVVVQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAqqqqqqqqqgAA"
      "AAAAAAAAVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVaqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqpMQU1FMy4xMDCqqqqq"
      "qqqqqqqqqqqqqqoAAAAAAAAAAKqqqqqqqqoAAAAAAAAAAKqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqr/AAAANUxBTUUzLjEwMAFuAAAAAAAAAAAUgCQCQCAAAIAAABH0TUY+WgAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACtRAAAAAAAAAD/88DE"
      "AFnsFlQBXOAAMSiUxKJTEolMTicxOJTEojMPhswuFTCYLMLBQwwHDEQmMUCoxYKjFQmMRB4wwFDCAIMKhsxSOzJJTMqk"
      "8x+JzAYCMYF40g0DikePO4s7/XTlb1Nfo8zKRzGIlMOhkwuEQME0FC6hgACGBgMYGAhgIAFtE6H4p33XOmOmOsdr8XqR"
      "u/EHYdyHJZdjb+SzGvT56lD+O/D9PnvOnjb/u4/kspKSklEMP477/xuX08rjcNv+7j+RiMRiMRiGH8d9/4fjcbjcbf9/"
      "3cfyHIxGIxGIYfx/3/h+NxuNxuG4ffx/IcjEYjEYhiHH/f+NxuNxuNxuH38fyMRiMRiMRiMQ/G43G43G43G43DkYjEYj"
      "EYjEYjEPxuNxuNxuNxuNxiMRiMRiMRiMRiNxuNxuNxuNxuXxiMRiMRiMRiMSyNxuNxuNxuN09PGIxGIxGJZSUlJL6eVx"
      "uX09PT09JSUlJSUlJSUlPT09PT09PT06MTEh4yPSWEJqIv+ZZ5zxi1FKhcAREL/Mtwy80EFZwcAUDAE9eYVKIuGJlkf/"
      "88LELGXjbiwBnvgAQbDmFsGALgzhgmYzKYQRmUmBtAMhheYM2bII0kGoTn5hi3YgwYg+IlG3VCaxh3gH+YHmACGI9HRZ"
      "hD4OYYEEA1mCcBG5hGwQaYQIEbmBYgpyVTQ12tJ//8wV0FMMFRBdjAcgOUwPQDvMDyBD4OdqGqOGf//8wFECoMC5AtDA"
      "uQM4wDgCBMCOAjTAkAKEwCkBklN6VVr9LV////8wHEBwMBzAfjAHAE8wFoBbMBcAZTAEwD4wEsBKMBJATjACgDHlbLuO"
      "+a1//+v//MA6AOzAOgD0wAUAmMAvALjALwC4AADZgEgBKYBEAQgkASMAdAHDAGQBYKABpgCgAr+O//X////////////+"
      "YAgAGiEAEMANADDACQAJBCYAIADgoABUOLJI5MxQCtBgxUzv/3v95/9//1zv/z/5///////07ktUltMoa7UaQnMpayFg"
      "AFW5UwNABE5UhQIADo3IBgCAFGGDyQUHtU9DL+5WukxBTUUzLjEwMKqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqq//PCxAAaUKYgAd/wAP/////v//+2EAAAK6Yw7YAAHzAkARkwSYCRMAJAsjChRR4xq8bUMp9jcD6zUjEx95HzW7LQ"
      "MbEkYybxnDCrBUMDcCsweAXQMByFwHhoBVcydVv62f9H//u2fb9/0fR7//z9/+30/u/9RNMQU1FMy4xMDCqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqkxBTUUzLjEwMKqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqU3Q5dHlw"
      "ZV9pbmZvqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqv/zwsQAFdiiKAAGvkz///oG7qGKdoEjLgTZGDsszAkgFowGID/MAtAfDAFAEMwAcAiBAAegiZ/C3lkXPf/s"
      "///////+n/9H///+/+LpiCmopmXGJgYVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVUxBTUUzLjEwMFVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVQAA"
      "AAAAAAAAAAAAAAAAVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV//PC"
      "xAAZKJ4gAA7NEXjdZswLwD6ME7BuzCXhAAx5upHPg9PRjFsBP0x74H8MFFAsTAigEowD8AfMAcACjACwAEFAABeNd7uU"
      "7qG/31/7f79v2fds/0+7s1/bd//T7+hP1UJiCmopmXGJgYKqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "AP/zwMQAAAAAAACzs7PMzMzMzMzMzMzM5ubm5ubm5ubm5v///////////+VvU1+jDD+O+/8bl9PK43Db/u4/kYjEYjEY"
      "hh/Hff+H43G43G3/f93H8hyMRiMRiGH8f98bjcbhuH38fyHIxGIxGIYhx/3/jcbjcbjcbh9/H8jEYjEYjEYjEPxuNxuN"
      "xuNxuNw5GIxGIxGIxGIxD8bjcbjcbjcbjcYjEYjEYjEYjEYjcbjcbqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqgAAAAAA"
      "9f///wAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAKqqqqqqqqoAAAAAAAAA"
      "AA==");
  for (const QByteArray& in : {input, twoRates, damagedMiddle}) {
    writeFileBytes(file("fuzzed.mp3"), in.mid(1));  // the first byte picked the name
    auto dec = AudioDecoder::open(file("fuzzed.mp3"));
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(dec->seek(0));
      EXPECT_EQ(int64_t(readToEnd(*dec).size() / 2), dec->lengthFrames()) << k;
    }
  }
}

// The bytes this process has read from files so far.
int64_t bytesRead() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return -1;
}

// A player's open of a long MP3 with a run of one frame header repeated in its middle reads the
// file no more than the open of the same file without it: it scans it once, where the open that
// decodes the whole file scans it again with the run cut out. What a player's open plays is what
// that open plays, sample for sample, to the same end and from seeks: for that file, for frames
// found by chance in damaged bytes in the middle of a long file, and for a song with its Info
// header (its frame count, the encoder's delay and padding) with frames written over by one
// header repeated.
TEST_F(DecoderTest, APlayersOpenOfADamagedMp3ScansItOnceAndPlaysWhatTheWholeOpenPlays) {
  writeLongMp3(file("clean.mp3"), 120);
  writeLongMp3(file("header run.mp3"), 120, 16 * 1024);
  const QByteArray clean = readBytes(file("clean.mp3"));
  const std::vector<int> starts = frameStarts(clean);
  ASSERT_GT(starts.size(), 4000u);
  const int middle = starts[starts.size() / 2];
  writeFileBytes(file("chance frames.mp3"),
                 clean.left(middle) + withChanceFrames(randomBytes(30000, 8), {5000, 20000}) +
                     clean.mid(middle));
  writeMp3(file("song.mp3"), musicLike(20 * 44100, 44100, 5), 2, 44100);
  QByteArray over = readBytes(file("song.mp3"));
  const int overAt = frameStarts(over)[300];
  for (int k = 0; k < 6 * 1024; ++k) over.replace(overAt + 4 * k, 4, over.mid(overAt, 4));
  writeFileBytes(file("written over.mp3"), over);
  const auto readByOpen = [](const QString& path) {
    const int64_t before = bytesRead();
    AudioDecoder::open(path, AudioDecoder::LengthCheck::Later);
    return bytesRead() - before;
  };
  const int64_t cleanOpen = readByOpen(file("clean.mp3"));
  ASSERT_GT(cleanOpen, clean.size());
  EXPECT_LT(double(readByOpen(file("header run.mp3"))), 1.1 * double(cleanOpen));
  for (const char* name : {"header run.mp3", "chance frames.mp3", "written over.mp3"}) {
    SCOPED_TRACE(name);
    const QString path = file(name);
    auto whole = AudioDecoder::open(path);
    auto played = AudioDecoder::open(path, AudioDecoder::LengthCheck::Later);
    EXPECT_FALSE(played->lengthKnown());
    EXPECT_GE(played->lengthFrames(), whole->lengthFrames());
    const std::vector<float> reference = readToEnd(*whole), all = readToEnd(*played);
    ASSERT_EQ(int64_t(reference.size() / 2), whole->lengthFrames());
    ASSERT_EQ(all.size(), reference.size());
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], reference[i]) << i;
    std::vector<float> buf(2 * 2000);
    for (const int64_t at : {int64_t(0), whole->lengthFrames() / 2 - 7000,
                             whole->lengthFrames() / 2 + 3000, whole->lengthFrames() - 2000}) {
      ASSERT_TRUE(played->seek(at));
      ASSERT_EQ(played->readStereo(buf.data(), 2000), 2000);
      for (size_t i = 0; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], reference[2 * size_t(at) + i]) << at << ", " << i;
    }
  }
}

// An input the decoder's fuzz target found: an Info frame and frames, among them frames found by
// chance whose headers, once hidden, bring others to light, and damaged bytes after them longer
// than mpg123 looks through. A player's open gives the length the open that decodes the whole
// file measures, or, where it does not know it yet, no less.
TEST_F(DecoderTest, APlayersOpenOfAStreamMendedInPassesGivesTheLengthMeasured) {
  const QByteArray input = QByteArray::fromBase64(
      "AP/zwMQAAAAAAAAAAABJbmZvAAAADwAAAAoAABH0ABkZGRkZGRkZGTMzMzMzMzMzMzNMTExMTExMTExMZmZmZmZmZmZmZo"
      "CAgICAgICAgICZmZmZmZmZmZmZs7Ozs7Ozs7Ozs8zMzMzMzMzMzMzm5ubm5ubm5ubm/////////////wAAADVMQU1FMy4x"
      "MDABbgAAAAAAAAAAFIAkAkAgAACAAAAR9E1GPloAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAP/zwMQA"
      "WewWVAFc4AAxKJTEolMSiUxOJzE4lMSiMw+GzC4VMJgswsFDDAcMRCYxQKjFgqMVCYxEHjDAUMIAgwqGzFI7MklMyqTzH4"
      "nMBgIxgXjSDQOKR487izv9dOVvU1+jzMpHMYiUw6GTC4RAwTQULqGAAIYGAxgYCGAgAW0Tofinfdc6Y6Y6x2vxepG78Qdh"
      "3Icll2Nv5LMa9PnqUP478P0+e86eNv+7j+SykpKSUQw/jvv/G5fTyuNw2/7uP5GIxGIxGIYfx33/h+NxuNxt/3/dx/IcjE"
      "YjEYhh/H/f+H43G43G4bh9/H8hyMRiMRiGIcf9/43G43G43G4ffx/IxGIxGIxGIxD8bjcbjcbjcbjcORiMRiMRiMRiMQ/G"
      "43G43G43G43GIxGIxGIxGIxGI3G43G43G43G5fGIxGIxGIxGIxLI3G43G43G43T08YjEYjEYllJSUkvp5XG5fT09PT0lJS"
      "UlJSUlJSU9PT09PT09PToxMSHjI9JYQmoi/5lnnPGLUUqFwBEQv8y3DLzQQVnBwBQMAT15hUoi4YmWR//zwsQsZeNuLAGe"
      "+ABBsOYWwYAuDOGCZjMphBGZSYG0AyGF5gzZsgjSQahOfmGLdiDBiD4iUbdUJrGHeAf5geYAIYj0dFmEPg5hgQQDWYJwEb"
      "mEbBBphAgRuYFiCnJVNDXa0n//zBXQUwwVEF2MByA5TA9AO8wPIEPg52oao4Z///zAUQKgwLkC0MC5AzjAOAIEwI4CNMCQ"
      "AoTAKQGSU3pVWv0tX////zAcQHAwHMB+MAcATzAWgFswFwBlMATAPjASwEowEkBOMAKAMeVsu475rX//6//8wDoA7MA6AP"
      "TABQCYwC8AuMAvALgAANmASAEpgEQBCCQBIwB0AcMAZAFgoAGmAKACv47/9f////////////5gCAAaIQAQwA0AMMAJAAkE"
      "JgAgAOCgAFQ4skjkzFAK0GDFTO//e/3n/3//XO//P/n///////TuS1SW0yhrtRpCcylrIWAAVblTA0AETlSFAgAOjcgGAI"
      "AUYYPJBQe1T0Mv7la6TEFNRTMuMTAwqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqr/88LEABpQpiAB3/AA////"
      "/+///7YQAAArpjDtgAAfMCQBGTBJgJEwAkCyMKFFHjGrxtQyn2NwPrNSMTH3kfNbstAxsSRjJvGcMKsFQwNwKzB4BdAwHI"
      "XAeGgFVzJ1W/rZ/0f/+7Z9v3/R9Hv//P3/7fT+7/1E0xBTUUzLjEwMKqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqTEFNRTMuMTAwqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq//PCxAAV2KIoAAa+TP//+gbuoYp2"
      "gSMuBNkYOyzMCSAWDBAQJcwhQEUMdvF+T6+RDgxGgaVMB5CkjAYgP8wC0B8MAUAQzABwCIEAB6CJn8LeWRc9/+z///////"
      "6f/0f///7/4umIKaimZcYmBhVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VUxBTUUzLjEwMFVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVf/zwsQAGSieIAAO/kz+f///lC5y7iXYiCDG"
      "zM0ReN1mzAvAPowTsG7MJeEADHm6kc+D09GMWwE/THvgfwwUUCxMCKASjAPwB8wBwAKMALAAQUAAF413u5Tuob/fX/t/v2"
      "/Z92z/T7uzX9t3/9Pv6E/VQmIKaimZcYmBgqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqpMQU1F"
      "My4xMDCqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqr/88LEABqAnhwADv5M/1///4OOkwGBwBGhCgmKNxmt"
      "eYC0CPGBHhCJgbQpMYIH3XmRNJ1hhrAesZfQCvmEqgThgjACqYEyAYGAsAC5gGYAELAGIkADqrsyhljU0fuaU/TZ3ft+z7"
      "6GfopX3dn9B72aWfpR/tR7qUxBTUUzLjEwMKqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqTEFNRTMuMTAw"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
      "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq//PCxAAYeKIgAA5+TP9f//+L7JylsjJKNBU3Yjy9MBdAdDAt"
      "AP8wbML0McQnbT8bC4QwscgAMh+DGTB1wUIwOICpMB9AYDASADcwCcAaMAOAA1YnRYk/Nrdf9br//p6P9X/7/v6f/0U//7"
      "/p/04smIKaimZcYmBhVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVUxBTUUzLjEwMFVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVf/zwsQAGcCiJAFf8AD/////5///ysQAAxgAwAEXFMACADTALwGMwLcC"
      "bMBWBAjBDgZIwsQLMMCDDIzAZi4c/oocBOTUZYxryUTDTDVMSsN8wUQBQqAQYFwEwYAQXwXI7Dif/////q/+j////6f//9"
      "FPc/8UTEFNRTMuMTAwVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVX/ij6HIUjHKEZf7TIYNrisN6Yr"
      "/0lwgCzl2PzXESzA5wIQwpgJTNihtPzArAd4w50chNkUivzB9AjAwmITIMri4VDMeD5ww4AIXMDlAbDdci3cwjoD0MB9AW"
      "zOLQGIwhgNaMIKAbP1/1XLgeBwaBDmBkgUY8BDGBCgB///7diKRSG4uYA8AGGAGgC5gTQCMYAgALGAaAEH9///4vEJyKSu"
      "fi5gTtkUivzB9AjAwmITIMri4VDMeD5ww4AIXMDlAbDdci3cwjoD0MB9AWzOLQGIwhgNaMIKAbP1/1XLgeBwaBDmBkgUY8"
      "BDGBCgB///7diKRSG4uYA8AGGAGgC5gTQCMYAgALGAaAEH9///4vEJyKSufi5gToC2YBmAZmAggEZgTADAYCAAgGAjAERg"
      "SYDH//++//yiclk3bn6liWGAjgI5gJIBCYEUAwGAlAJBgJAA8YEKAvmAlgJJgI4A6YD8Auf/P/X6///69ufqWKSvbt3/88"
      "LE/31kFigBnfgASxYumAlAJBgIgA4YDyAsmAlgI5gIYAyYDkArGAkAIhgIAAsYDaApmAjgIpgHoAuYDMAoGAiAIXf/+f//"
      "//rv/bt65Yu27euYb7b1gYB0AKGAwgJpgIYCCYByAJmAuAJBgIAB4YBoAIGArgI5gH4B2YBmAHmApAIRgHQBwYBgAGGAmg"
      "H5gHIBuYBaAF/////////+///1+G+5/zDefdc5/7/mH5mAkAHhgGwBoYBUAEGAigHJgGoBiYBSADmAgAGxgGQBcYBIADGA"
      "dgGZgF4BaYBGACmAbAFxgFgBUYBAABGAZgFpgFYBOYA6AAmAWAFBgEwBIAgDRRADmJDZjxCZARmREZkhOZQWmXGJmR2ZWZ"
      "GZmBmJkZmaGbnRnqAaKkGnqhrbQaYumvNJvEWc5VnXVJyzqaMEmLpBsr8a4ymwMpuD6cJDnBPZuDKa4pmmI5oSOZebGZlx"
      "lpQZOSGRkBkI8Y6OGNjBi40YcJmICJhweYYGmGBphQWYUEmEA5gwSYCCGBgRgYEYGAGAgBgIAAgIs0WWLuly//PCxJ5aLB"
      "ZYAdvYAEuSXJLklyUAqDqElIZIpFZFZFZIpMZQZQJYVUqpVSqlVKsVdq7WtM6Ycu5dy7mdM6a07LktZZyzlnLkuS7L/P85"
      "TlOU5TvP9DUZhl/X9f1/X9jMZlUajUNP9D0al1NS0sZjMZjMtpaXKmpqampqa1ljjS0tLS2cf/WVamtZfv/xxxx5rLHn6y"
      "7+OOWXf/9ZU1XHHn7xq0tNayyyyypqalpccccatLS01NTZZVqamlVLS0tLS0tLSxmmpqampqamlUalNLS0tLS0sf//////"
      "//////////////////////////////////////////////////////////////////////////////////////////////"
      "////////////////////8UExbpomPveD9TDDAN44+aTShGMqj8xCKzBwULPtY17////d/r///+z93Z//d9PcKk4IwBowIk"
      "AjMBxBJTBdQO8wFkC1MEWAoDCTBXox0AYGMYSw0D5/jqMwoIYkMQ2CcDCeAkIwQoAOMAmj6pw1JIGkjjv62W2df+sxr+r2"
      "V8793L7fzitmjo3o/tVqVMQU1FMy4xMDBVVVVUQUdVVVVVVVVVVcVTxYvaYOCDjmDsg09EYRaNHBwAGBRqEwPcAZMM6ANz"
      "QMT58wdUEcM2RQXjB6Qbs2JApNMInBV8QYRcDsESA3QvOgtMDPQiAxaPwMjjn03QQAYG4IQABg4DCi/ZN3UCIGCdxWgBQf"
      "Fb/sy3dQb/+5JklA/yQwvFgp/hMAAADSAAAAELxC8SFf2AAAAANIKAAAQnAwgAAuEC2AGEQGDcf9mW7qhZWBhABA2DAsoA"
      "weBQbNhZX/2W72bAwYAgbICygDBoDBssLKwMFAIGzAWmf/fb+BgkAg2bC+4GCAADYMC+gGBwCDYPC+4AQIBsGf////hjAA"
      "IDg2zDGYAQEBuAMYADAMG4wxmAMAAbgDpAbBYWR/////////4dODbALIA6R0khkAxcotkAQDFGMsozTjEHBQrTASMabRvw"
      "HC4bKRnmGAoCCXhSJVKsVdq7WGtacpynKf5/n+f5/ozGYzGYzGYzGYzTU1NTU1NTU1NS0tLS0tLS0tXIKCgoKBQUFBQYKC"
      "goKBQUFBSQUFBT/6KVTEFNRTMuMTAwVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VV//uSZPWAB9yESQZ+////////////////////////////////////////////////////////////////////////////"
      "//////////////////////////////////////////////////////////////////////////////////////////////"
      "//////////////////////////////////////////////////////////////////////////////////////////////"
      "//9VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"
      "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVQ==");
  writeFileBytes(file("fuzzed.mp3"), input.mid(1));  // the first byte picked the name
  auto whole = AudioDecoder::open(file("fuzzed.mp3"));
  auto played = AudioDecoder::open(file("fuzzed.mp3"), AudioDecoder::LengthCheck::Later);
  if (played->lengthKnown()) {
    EXPECT_EQ(played->lengthFrames(), whole->lengthFrames());
  } else {
    EXPECT_GE(played->lengthFrames(), whole->lengthFrames());
  }
  EXPECT_EQ(readToEnd(*played), readToEnd(*whole));
}

// Reading from a seek gives what reading through gives there, sample for sample (within a float's
// rounding: libmpg123 itself rounds frames of MPEG-2 a little otherwise after a seek), for music
// with dynamics (a timpani hit above a quiet passage, a chorus past full scale before a quiet
// breakdown) in hot masters at three rates, and for damaged files (frames at a raised gain, one
// run of them past four times full scale, one within it; a float WAV holding huge values, no
// numbers and a stretch at 1.5), at places picked at random, in the chorus's last two seconds,
// and around the hit and the damage.
TEST_F(DecoderTest, ReadingFromASeekGivesWhatReadingThroughGivesThere) {
  struct Case {
    const char* name;
    QString path;
    std::vector<double> around;  // seconds around which seeks land closely
  };
  const std::vector<double> music = {kHitStart, kHitEnd, kChorusEnd - 2.0, kChorusEnd - 0.5,
                                     kChorusEnd};
  std::vector<Case> cases;
  const std::vector<int16_t> at44 = dynamicMusic(20 * 44100, 44100, 1);
  writeMp3(file("hot44.mp3"), at44, 2, 44100, 320);
  cases.push_back({"44.1 kHz, 320 kbit/s", file("hot44.mp3"), music});
  writeVbrMp3(file("hot48.mp3"), dynamicMusic(20 * 48000, 48000, 2), 2, 48000);
  cases.push_back({"48 kHz, VBR", file("hot48.mp3"), music});
  std::vector<int16_t> mono;
  const std::vector<int16_t> at22 = dynamicMusic(20 * 22050, 22050, 3);
  for (size_t i = 0; i < at22.size(); i += 2) mono.push_back(at22[i]);
  writeMp3(file("hot22.mp3"), mono, 1, 22050, 64);
  cases.push_back({"mono MPEG-2 at 22.05 kHz", file("hot22.mp3"), music});

  // The frames of the 44.1 kHz MP3 from its `f`th on decode from output frame (f - 1) * 1152 less
  // the delay of the encoder and decoder (1105).
  const auto frameAt = [](int f) { return (double(f - 1) * 1152 - 1105) / 44100; };
  writeFileBytes(file("raised.mp3"),
                 withRaisedGain(withRaisedGain(readBytes(file("hot44.mp3")), 100, 3, 16), 300, 10, 6));
  cases.push_back(
      {"frames at a raised gain", file("raised.mp3"), {frameAt(100), frameAt(103), frameAt(300)}});

  std::vector<float> floats(at44.size());
  for (size_t i = 0; i < at44.size(); ++i) floats[i] = float(at44[i]) / 32768.0f;
  const auto damage = [&](double from, double seconds, float value) {
    for (auto i = size_t(from * 44100); i < size_t((from + seconds) * 44100); ++i)
      floats[2 * i] = floats[2 * i + 1] = value * (i % 2 ? 1.0f : -1.0f);
  };
  damage(3.0, 0.05, 1e9f);
  damage(7.0, 0.001, std::numeric_limits<float>::quiet_NaN());
  damage(8.0, 0.3, 1.5f);
  writeFloatWav(file("damaged.wav"), floats, 2, 44100);
  cases.push_back({"a damaged float WAV", file("damaged.wav"), {3.0, 3.05, 7.0, 8.0, 8.3}});

  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dec = AudioDecoder::open(c.path);
    const std::vector<float> through = readToEnd(*dec);
    ASSERT_EQ(int64_t(through.size() / 2), dec->lengthFrames());
    const int rate = dec->sampleRate();
    std::vector<int64_t> places;
    for (int k = 0; k < 40; ++k) places.push_back(int64_t(rng() % uint32_t(dec->lengthFrames())));
    for (const double seconds : c.around)
      for (const int64_t off : {-2500, -1153, -300, -1, 0, 1, 200, 1151, 1152, 3000})
        places.push_back(std::clamp<int64_t>(std::llround(seconds * rate) + off, 0,
                                             dec->lengthFrames()));
    std::vector<float> buf(2 * 3000);
    for (const int64_t at : places) {
      ASSERT_TRUE(dec->seek(at));
      const int n = dec->readStereo(buf.data(), 3000);
      ASSERT_EQ(n, std::min<int64_t>(3000, dec->lengthFrames() - at)) << at;
      for (size_t i = 0; i < 2 * size_t(n); ++i)
        ASSERT_NEAR(buf[i], through[2 * size_t(at) + i], 2e-6) << "from " << at << ", sample " << i;
    }
  }
}

// A seek decodes nothing ahead of its place: from the seek to the end of its first block (a
// player's read of 1024 frames) the decoder takes from the file the block, the lead-in before the
// place that its damage check needs (two MPEG frames, or a float WAV's check block) and the rest
// of the frame or block the read ends in, together under a tenth of a second past the block
// (a look-ahead of seconds is far past it), wherever the seek lands: in an MP3, in an MP3 of two
// rates (each stretch converted), in a WAV and in a float WAV (whose blocks go through the damage
// check). The samples of a seek against reading through are checked above; this is its cost.
TEST_F(DecoderTest, ASeekDecodesNothingAheadOfItsFirstBlock) {
  const std::vector<int16_t> music = musicLike(20 * 44100, 44100, 4);
  writeMp3(file("song.mp3"), music, 2, 44100);
  writeJoinedMp3(file("rates.mp3"), {{10 * 22050, 1, 22050, 330.0}, {10 * 44100, 2, 44100, 440.0}});
  writeWav(file("song.wav"), music, 2, 44100);
  std::vector<float> floats(music.size());
  for (size_t i = 0; i < music.size(); ++i) floats[i] = float(music[i]) / 32768.0f;
  writeFloatWav(file("float.wav"), floats, 2, 44100);

  constexpr int kBlock = 1024;
  std::vector<float> buf(2 * kBlock);
  for (const char* name : {"song.mp3", "rates.mp3", "song.wav", "float.wav"}) {
    SCOPED_TRACE(name);
    auto dec = AudioDecoder::open(file(name));
    const int64_t length = dec->lengthFrames();
    const int rate = dec->sampleRate();
    ASSERT_GT(length, 15 * int64_t(rate));
    for (const int64_t at : {int64_t(0), int64_t(rate / 2 + 1), length / 3, length / 2 + 577,
                             length - 6 * int64_t(rate)}) {
      const int64_t before = dec->framesDecoded();
      ASSERT_TRUE(dec->seek(at));
      ASSERT_EQ(dec->readStereo(buf.data(), kBlock), kBlock) << at;
      const int64_t decoded = dec->framesDecoded() - before;
      EXPECT_GE(decoded, kBlock / 2) << "from " << at;  // half: a stretch at half the rate
      EXPECT_LE(decoded, kBlock + rate / 10) << "from " << at;
    }
  }
}

// The descriptors of this process that are open on `path`.
std::vector<int> descriptorsOn(const QString& path) {
  std::vector<int> fds;
  const QByteArray target = QFile::encodeName(QFileInfo(path).canonicalFilePath());
  const QStringList names = QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    char link[4096];
    const QByteArray at = QFile::encodeName(QStringLiteral("/proc/self/fd/") + name);
    const ssize_t n = ::readlink(at.constData(), link, sizeof link);
    if (n > 0 && QByteArray(link, int(n)) == target) fds.push_back(name.toInt());
  }
  return fds;
}

// A program the program starts (the gain tool, a burner) must not inherit the playing track.
TEST_F(DecoderTest, TheOpenFileOfATrackIsClosedOnExec) {
  for (const char* name : {"t.mp3", "t.wav", "t.flac"}) {
    SCOPED_TRACE(name);
    const QString path = file(name);
    writeSound(path, sineTone(44100, 2, 44100, 441.0), 2, 44100);
    auto dec = AudioDecoder::open(path);
    const std::vector<int> fds = descriptorsOn(path);
    ASSERT_FALSE(fds.empty());
    for (int fd : fds) EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
  }
}

TEST_F(CaptureTest, ReadGivesTheNewest256FramesOldestFirst) {
  Capture capture;
  ASSERT_TRUE(capture.open());
  EXPECT_EQ(capture.status(), QString());

  uint8_t out[Capture::kBytes];
  // Nothing recorded yet: silence.
  EXPECT_TRUE(capture.read(out));
  for (uint8_t b : out) ASSERT_EQ(b, 128);

  // 100 frames: left = frame number, right = 255 - frame number.
  auto frames = [](int from, int count) {
    QByteArray bytes;
    for (int i = from; i < from + count; ++i) {
      bytes.append(char(uint8_t(i & 0xFF)));
      bytes.append(char(uint8_t(255 - (i & 0xFF))));
    }
    return bytes;
  };
  backend->feedInput(frames(0, 100));
  ASSERT_TRUE(capture.read(out));
  for (int i = 0; i < 156; ++i) ASSERT_EQ(out[2 * i], 128) << i;  // not yet recorded
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(out[2 * (156 + i)], uint8_t(i)) << i;
    ASSERT_EQ(out[2 * (156 + i) + 1], uint8_t(255 - i)) << i;
  }

  // Much more than fits: only the newest 256 frames, in recording order.
  backend->feedInput(frames(100, 5000));
  ASSERT_TRUE(capture.read(out));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[2 * i], uint8_t((5100 - 256 + i) & 0xFF)) << i;
}

TEST_F(CaptureTest, AnInputThatGoesAwayAnswersFalseAtOnce) {
  Capture capture;
  ASSERT_TRUE(capture.open());
  backend->feedInput(QByteArray(512, char(200)));
  backend->removeInput();
  backend->feedInput(QByteArray(512, char(7)));  // nothing arrives from a removed device
  uint8_t out[Capture::kBytes];
  EXPECT_FALSE(capture.read(out));
  for (uint8_t b : out) ASSERT_EQ(b, 128);
  EXPECT_FALSE(Capture().open());  // and no new stream opens
}

TEST_F(CaptureTest, NoInputDeviceIsANormalCase) {
  backend->setInputAvailable(false);
  Capture capture;
  EXPECT_FALSE(capture.open());
  EXPECT_FALSE(capture.isOpen());
  EXPECT_EQ(capture.status(), QStringLiteral("no input"));
  uint8_t out[Capture::kBytes];
  std::fill(std::begin(out), std::end(out), uint8_t(7));
  EXPECT_FALSE(capture.read(out));
  for (uint8_t b : out) ASSERT_EQ(b, 128);
}

}  // namespace
}  // namespace tarvo::test
