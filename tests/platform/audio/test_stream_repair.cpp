#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "AudioFixtures.h"
#include "platform/audio/StreamRepair.h"

namespace tarvo::test {
namespace {

using namespace tarvo::mpeg;

// MPEG-1 layer III frame headers at 128 kbit/s: 44.1 kHz (417 bytes a frame) and 48 kHz (384).
const QByteArray k44("\xFF\xFB\x90\x64", 4);
const QByteArray k48("\xFF\xFB\x94\x64", 4);

// `count` frames of the header's kind one after the other, their bodies zeros.
QByteArray frames(const QByteArray& header, int count) {
  const int bytes = frameKind(reinterpret_cast<const unsigned char*>(header.constData())).bytes;
  QByteArray out;
  for (int k = 0; k < count; ++k) out += header + QByteArray(bytes - 4, '\0');
  return out;
}

// Bytes that hold no frame header (no 0xFF).
QByteArray junk(int n) { return QByteArray(n, '\x55'); }

ByteWindow windowOn(const QByteArray& bytes) {
  return ByteWindow(std::span(reinterpret_cast<const unsigned char*>(bytes.constData()),
                              size_t(bytes.size())));
}

TEST(StreamRepairTest, AFrameHeaderSaysItsRateSamplesAndLength) {
  struct Case {
    const char* name;
    QByteArray header;
    FrameKind kind;
  };
  const Case cases[] = {
      {"MPEG-1 layer III, 128 kbit/s, 44.1 kHz", k44, {44100, 1152, 417}},
      {"the same with padding", QByteArray("\xFF\xFB\x92\x64", 4), {44100, 1152, 418}},
      {"MPEG-1 layer III, 128 kbit/s, 48 kHz", k48, {48000, 1152, 384}},
      {"MPEG-2 layer III, 64 kbit/s, 22.05 kHz", QByteArray("\xFF\xF3\x80\xC4", 4), {22050, 576, 208}},
      {"MPEG-1 layer I, 288 kbit/s, 44.1 kHz", QByteArray("\xFF\xFF\x90\x00", 4), {44100, 384, 312}},
      {"free format: no length", QByteArray("\xFF\xFB\x00\x64", 4), {44100, 1152, 0}},
      {"bit-rate index 15", QByteArray("\xFF\xFB\xF0\x64", 4), {}},
      {"rate index 3", QByteArray("\xFF\xFB\x9C\x64", 4), {}},
      {"the reserved version", QByteArray("\xFF\xEB\x90\x64", 4), {}},
      {"the reserved layer", QByteArray("\xFF\xF9\x90\x64", 4), {}},
      {"no sync", QByteArray("\xFE\xFB\x90\x64", 4), {}},
      {"a hidden header", QByteArray(4, char(kHiddenByte)), {}},
      {"0xFF, then hidden bytes", QByteArray("\xFF", 1) + QByteArray(3, char(kHiddenByte)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameKind k = frameKind(reinterpret_cast<const unsigned char*>(c.header.constData()));
    EXPECT_EQ(k.rate, c.kind.rate);
    EXPECT_EQ(k.samples, c.kind.samples);
    EXPECT_EQ(k.bytes, c.kind.bytes);
  }
}

// A stream begins where four frames of one kind follow one another; fewer, or frames of two
// rates taking turns, are no stream (headers found by chance make one or two such frames).
TEST(StreamRepairTest, TheFirstStreamIsFourFramesOfOneKindInARow) {
  const QByteArray mixed = frames(k44, 1) + frames(k48, 1) + frames(k44, 1) + frames(k48, 1);
  const QByteArray bytes = junk(300) + frames(k44, 3) + junk(50) + mixed + junk(20) +
                           frames(k48, 5) + junk(10);
  ByteWindow w = windowOn(bytes);
  EXPECT_FALSE(streamAt(w, 300));
  EXPECT_TRUE(streamAt(w, 300, 3));
  const int64_t mixedAt = 300 + 3 * 417 + 50;
  EXPECT_FALSE(streamAt(w, mixedAt));
  const int64_t stream = mixedAt + mixed.size() + 20;
  EXPECT_TRUE(streamAt(w, stream));
  EXPECT_EQ(firstStream(w, 0, bytes.size()), stream);
  EXPECT_EQ(firstStream(w, stream + 1, bytes.size()), stream + 384);
  EXPECT_EQ(firstStream(w, 0, stream), -1);
}

// The frames mpg123 found: those in runs of four or more lie in the stream, and so do the last
// few that end exactly where the sound of the file ends; the others are frames found by chance,
// whose headers are hidden. Frames that follow one another across bytes cut out (their places
// as mpg123 reads them) make one run.
TEST(StreamRepairTest, FramesOutsideTheRunsOfTheStreamAreStray) {
  const QByteArray bytes = junk(100) + frames(k44, 1) + junk(500) + frames(k44, 5) + junk(40) +
                           frames(k44, 3) + junk(7) + frames(k44, 2) + junk(3) + frames(k44, 2);
  std::vector<int64_t> begins;
  const auto add = [&](int64_t from, int count) {
    for (int k = 0; k < count; ++k) begins.push_back(from + 417 * k);
  };
  add(100, 1);
  add(1017, 5);
  add(1017 + 5 * 417 + 40, 3);
  const int64_t lastPair = 1017 + 5 * 417 + 40 + 3 * 417 + 7;
  add(lastPair, 2);
  add(lastPair + 2 * 417 + 3, 2);
  ByteWindow w = windowOn(bytes);
  const FrameRuns runs = frameRuns(w, begins, begins, bytes.size());
  const std::vector<bool> expected = {false, true,  true,  true,  true, true, false,
                                      false, false, false, false, true, true};
  EXPECT_EQ(runs.inStream, expected);
  EXPECT_TRUE(runs.any());
  ByteRanges stray;
  for (size_t i = 0; i < begins.size(); ++i)
    if (!expected[i]) stray.emplace_back(begins[i], begins[i] + 4);
  EXPECT_EQ(strayFrameHeaders(runs), stray);

  // The three frames and the two after the seven bytes, read with those bytes cut out: a run of
  // five.
  std::vector<int64_t> read = begins;
  for (size_t i = 9; i < read.size(); ++i) read[i] -= 7;
  EXPECT_EQ(frameRuns(w, begins, read, bytes.size()).inStream,
            (std::vector<bool>{false, true, true, true, true, true, true, true, true, true, true,
                               true, true}));
}

// A run of one frame header repeated (a copy tool that wrote the same four bytes over and over)
// is cut out whole, from where the frame before it ends to where the stream goes on, whatever
// header it repeats: the file's own (whose copies run on into the next frame's header) or
// another. One header twice is no such run.
TEST(StreamRepairTest, ARunOfOneFrameHeaderRepeatedIsCutOutWhole) {
  struct Case {
    const char* name;
    QByteArray copy;
    int copies;
    bool cut;
  };
  const Case cases[] = {{"the stream's own header", k44, 2000, true},
                        {"another rate's header", k48, 600, true},
                        {"a header of free format", QByteArray("\xFF\xFB\x00\x64", 4), 100, true},
                        {"a header twice", k48, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray run;
    for (int k = 0; k < c.copies; ++k) run += c.copy;
    const QByteArray bytes = frames(k44, 5) + run + frames(k44, 5);
    const int64_t runAt = 5 * 417, after = runAt + run.size();
    // mpg123 takes copies of the run for frames: the first one here.
    std::vector<int64_t> begins = {0, 417, 834, 1251, 1668, runAt};
    for (int k = 0; k < 5; ++k) begins.push_back(after + 417 * k);
    ByteWindow w = windowOn(bytes);
    const FrameRuns runs = frameRuns(w, begins, begins, bytes.size());
    const ByteRanges found = repeatedHeaderRuns(w, runs, bytes.size());
    if (c.cut)
      EXPECT_EQ(found, (ByteRanges{{runAt, after}}));
    else
      EXPECT_TRUE(found.empty());
  }
}

// What mpg123 takes for frames between two frames of the stream, told from the bytes as it reads
// them: the frames that follow on from the first one, then nothing it could take for a frame or a
// tag. A header of the reserved version is one it takes (it reads it as MPEG 2.5); hidden, or cut
// out, it is gone.
TEST(StreamRepairTest, WhatMpg123TakesBetweenTheStreamsFramesIsToldFromTheBytes) {
  const QByteArray reserved("\xFF\xEB\x90\x64", 4);
  EXPECT_TRUE(mayBeFrameHeader(reinterpret_cast<const unsigned char*>(reserved.constData())));
  EXPECT_EQ(frameKind(reinterpret_cast<const unsigned char*>(reserved.constData())).rate, 0);
  struct Case {
    const char* name;
    QByteArray between;
    ByteRanges hidden, cut;  // in the file
    std::optional<std::vector<int64_t>> frames;  // where mpg123 reads them
  };
  const int64_t at = 3 * 417;  // where the bytes between begin
  const Case cases[] = {
      {"damaged bytes", junk(700), {}, {}, std::vector<int64_t>{}},
      {"a header of the reserved version in them", junk(200) + reserved + junk(300), {}, {},
       std::nullopt},
      {"the same hidden", junk(200) + reserved + junk(300), {{at + 200, at + 204}}, {},
       std::vector<int64_t>{}},
      {"the same cut out with the bytes around it", junk(200) + reserved + junk(300), {},
       {{at + 100, at + 300}}, std::vector<int64_t>{}},
      {"an ID3v2 tag", junk(20) + id3v2Tag(id3v2Frame("TIT2", QByteArray("\x00Song", 5))), {}, {},
       std::nullopt},
      {"two frames that follow on, then damaged bytes", frames(k44, 2) + junk(90), {}, {},
       std::vector<int64_t>{at, at + 417}},
      {"a frame that would reach into the next one", frames(k44, 1).left(300), {}, {},
       std::nullopt},
      {"a header three bytes before the next frame", junk(50) + QByteArray("\xFF\xFB\x90", 3), {},
       {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = frames(k44, 3) + c.between + frames(k44, 3);
    ByteWindow w = windowOn(file);
    MendedBytes mended(w, c.hidden, c.cut, file.size());
    int64_t cutOut = 0;
    for (const auto& [b, e] : c.cut) cutOut += e - b;
    EXPECT_EQ(mended.size(), file.size() - cutOut);
    const int64_t next = at + c.between.size();
    EXPECT_EQ(mended.readAt(next), next - cutOut);
    EXPECT_EQ(framesBetween(mended, at, next - cutOut), c.frames);
  }

  // The bytes read: the hidden ones as kHiddenByte, the cut ones left out.
  QByteArray file;
  for (int i = 0; i < 40; ++i) file += char(i);
  ByteWindow w = windowOn(file);
  const ByteRanges hidden = {{2, 4}, {12, 14}}, cut = {{10, 13}, {20, 30}};
  MendedBytes mended(w, hidden, cut, file.size());
  EXPECT_EQ(mended.readAt(12), -1);
  EXPECT_EQ(mended.readAt(30), 17);
  const std::vector<unsigned char> read = mended.read(0, 100);
  std::vector<unsigned char> expected;
  for (int i = 0; i < 40; ++i)
    if (!((i >= 10 && i < 13) || (i >= 20 && i < 30)))
      expected.push_back((i >= 2 && i < 4) || i == 13 ? kHiddenByte : (unsigned char)i);
  EXPECT_EQ(read, expected);
  EXPECT_EQ(mended.read(8, 4), (std::vector<unsigned char>{8, 9, kHiddenByte, 14}));
}

// Tags found where parts of a joined file meet and at a file's ends: ID3v1 blocks, APEv2 tags with
// or without their header, ID3v2 tags; and what is a WAV file that holds no MPEG audio.
TEST(StreamRepairTest, TagsBetweenAndAroundTheFramesAreFound) {
  const QByteArray v2 = id3v2Tag(id3v2Frame("TIT2", QByteArray("\x00Song", 5)));
  const QByteArray v1 = id3v1Block("Song"), ape = apeTag("Song"), apeFooterOnly = apeTag("Song", false);

  const QByteArray between = frames(k44, 4) + v1 + apeFooterOnly + v2 + frames(k44, 4);
  ByteWindow inner = windowOn(between);
  const int64_t tagsAt = 4 * 417, tags = v1.size() + apeFooterOnly.size() + v2.size();
  EXPECT_EQ(innerTagsAt(inner, tagsAt, between.size()), tags);
  EXPECT_EQ(innerTagsAt(inner, tagsAt + 1, between.size()), 0);
  EXPECT_EQ(innerTagsAt(inner, tagsAt, tagsAt + tags - 1), v1.size() + apeFooterOnly.size())
      << "a tag that goes past the end given";
  EXPECT_EQ(id3v2TagsAt(inner, tagsAt + v1.size() + apeFooterOnly.size(), between.size()),
            v2.size());

  struct Case {
    const char* name;
    QByteArray before, after;
  };
  const Case cases[] = {{"ID3v2 in front, APEv2 and ID3v1 at the end", v2 + v2, ape + v1},
                        {"an ID3v2 tag without a footer at the end", QByteArray(), v2},
                        {"none", QByteArray(), QByteArray()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = c.before + frames(k44, 6) + c.after;
    ByteWindow w = windowOn(file);
    const AudioSpan span = audioSpan(w, file.size(), c.before.size() + 5 * 417);
    EXPECT_EQ(span.begin, c.before.size());
    EXPECT_EQ(span.end, c.before.size() + 6 * 417);
  }

  auto wave = [](int format) {
    QByteArray fmt("fmt \x10\x00\x00\x00", 8);
    fmt += char(format & 0xFF);
    fmt += char(format >> 8);
    fmt += QByteArray(14, '\0');
    return QByteArray("RIFF\x00\x00\x00\x00WAVE", 12) + QByteArray("LIST\x02\x00\x00\x00"
                                                                       "ab",
                                                                       10) +
           fmt + frames(k44, 2);
  };
  struct Wave {
    int format;
    bool other;  // holds no MPEG audio
  };
  for (const Wave& c : {Wave{1, true}, Wave{3, true}, Wave{0x55, false}, Wave{0x50, false}}) {
    SCOPED_TRACE(c.format);
    const QByteArray file = wave(c.format);
    ByteWindow w = windowOn(file);
    EXPECT_EQ(isWaveOfAnotherFormat(w), c.other);
  }
  const QByteArray mp3 = frames(k44, 2);
  ByteWindow w = windowOn(mp3);
  EXPECT_FALSE(isWaveOfAnotherFormat(w));
}

// mpg123 reads the file with the hidden bytes as kHiddenByte and the ranges cut out gone, its
// places counting what it reads, in reads of any size and after seeks from any end.
TEST(StreamRepairTest, TheStreamReadLeavesOutTheCutsAndHidesTheHidden) {
  QByteArray bytes;
  for (int i = 0; i < 100; ++i) bytes += char(i);
  std::unique_ptr<FILE, int (*)(FILE*)> file(fmemopen(bytes.data(), size_t(bytes.size()), "rb"),
                                             &std::fclose);
  ASSERT_TRUE(file);
  StreamSource source;
  source.file = file.get();
  source.size = bytes.size();
  addRanges(source.hidden, {{10, 14}, {52, 56}});
  addRanges(source.cut, {{20, 30}, {50, 55}});
  addRanges(source.cut, {{54, 60}});  // touches the one before: one range
  ASSERT_EQ(source.cut, (ByteRanges{{20, 30}, {50, 60}}));

  QByteArray expected;
  for (int i = 0; i < 100; ++i) {
    if ((i >= 20 && i < 30) || (i >= 50 && i < 60)) continue;
    expected += i >= 10 && i < 14 ? char(kHiddenByte) : char(i);
  }
  ASSERT_EQ(source.readableSize(), expected.size());
  for (const size_t step : {size_t(1), size_t(7), size_t(64), size_t(200)}) {
    SCOPED_TRACE(step);
    ASSERT_EQ(source.seek(0, SEEK_SET), 0);
    QByteArray read;
    char buffer[200];
    for (int64_t n; (n = source.read(buffer, step)) > 0;) read += QByteArray(buffer, int(n));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(source.pos, expected.size());
  }
  EXPECT_EQ(source.inFile(25), 35);
  EXPECT_EQ(source.seek(25, SEEK_SET), 25);
  char byte = 0;
  ASSERT_EQ(source.read(&byte, 1), 1);
  EXPECT_EQ(byte, char(35));
  EXPECT_EQ(source.seek(-1, SEEK_END), expected.size() - 1);
  ASSERT_EQ(source.read(&byte, 1), 1);
  EXPECT_EQ(byte, char(99));
  EXPECT_EQ(source.seek(-5, SEEK_CUR), expected.size() - 5);
  EXPECT_EQ(source.seek(-1, SEEK_SET), -1);
}

}  // namespace
}  // namespace tarvo::test
