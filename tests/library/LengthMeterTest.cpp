// Lengths measured ahead on many threads are the lengths the meter measures, one file at a time.

#include <gtest/gtest.h>

#include <QFile>
#include <thread>

#include "AudioFixtures.h"
#include "app/cDshow.h"
#include "library/LengthMeter.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

class LengthBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { gLengthMeasurement = nullptr; }
  void TearDown() override { gLengthMeasurement = nullptr; }
  QString at(const QString& name) const { return QString::fromStdString(dir_.path()) + '/' + name; }
  void writeBytes(const QString& name, const QByteArray& bytes) {
    QFile f(at(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  test::TempDir dir_;
};

TEST_F(LengthBatchTest, EveryFileGetsTheLengthTheMeterMeasures) {
  QStringList paths;
  for (int k = 0; k < 12; ++k) {
    // Lengths that are no whole number of MP3 frames, in stereo and mono, at two rates.
    const QString name = QStringLiteral("tone %1.mp3").arg(k);
    test::writeToneMp3(at(name), 22050 + 3001 * k, k % 3 == 0 ? 1 : 2, k % 2 ? 44100 : 32000);
    paths << at(name);
  }
  test::writeToneWav(at("tone.wav"), 12345);
  writeBytes("empty.mp3", "");
  writeBytes("words.mp3", "no sound in here at all");
  paths << at("tone.wav") << at("empty.mp3") << at("words.mp3") << at("missing.mp3")
        << at("tone 3.mp3");  // twice

  cDshow meter;
  std::vector<MusicLength> expected;
  for (const QString& path : paths) expected.push_back(measureMusicFile(meter, path));
  ASSERT_TRUE(expected[0].seconds.has_value());
  ASSERT_TRUE(expected[12].seconds.has_value());
  for (size_t k = 13; k < 16; ++k) EXPECT_FALSE(expected[k].seconds.has_value()) << k;
  // Why each has no length, without the path.
  EXPECT_EQ(expected[13].problem, "the file is empty");
  EXPECT_FALSE(expected[14].problem.isEmpty());
  EXPECT_FALSE(expected[14].problem.contains(paths[14]));
  EXPECT_EQ(expected[15].problem, "the file is missing");
  EXPECT_EQ(measureMusicLength(meter, paths[0]), expected[0].seconds);

  LengthBatch batch(meter, paths);
  // Asked out of order, and for a file the batch was not given.
  for (int k = int(paths.size()) - 1; k >= 0; --k)
    EXPECT_EQ(batch.lengthOf(paths[k]), expected[size_t(k)]) << paths[k].toStdString();
  test::writeToneWav(at("later.wav"), 4410);
  EXPECT_EQ(batch.lengthOf(at("later.wav")).seconds, std::optional<double>(0.1));
}

TEST_F(LengthBatchTest, AReplacedMeasurementRunsOnlyWhenAskedOnTheCallersThread) {
  std::vector<std::thread::id> callers;
  gLengthMeasurement = [&](const QString& path) {
    callers.push_back(std::this_thread::get_id());
    return path.endsWith("b") ? -1.0 : 42.5;
  };
  cDshow meter;
  {
    LengthBatch batch(meter, {"a", "b", "c"});
    EXPECT_TRUE(callers.empty());
    EXPECT_EQ(batch.lengthOf("a").seconds, std::optional<double>(42.5));
    EXPECT_EQ(batch.lengthOf("b").seconds, std::nullopt);
  }
  ASSERT_EQ(callers.size(), 2u);
  EXPECT_EQ(callers[0], std::this_thread::get_id());
  EXPECT_EQ(callers[1], std::this_thread::get_id());
}

// A WAVE file's bytes: the RIFF header around `chunks`.
QByteArray riffWave(const QByteArray& chunks) {
  QByteArray bytes("RIFF");
  const quint32 size = quint32(chunks.size() + 4);
  for (int shift : {0, 8, 16, 24}) bytes.append(char((size >> shift) & 0xFF));
  return bytes + "WAVE" + chunks;
}

// A "fmt " chunk of 16 bytes with the given format tag and channel count, and 8 bytes of data.
QByteArray fmtAndData(quint16 format, quint16 channels) {
  auto le = [](quint32 v, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xFF));
    return out;
  };
  return "fmt " + le(16, 4) + le(format, 2) + le(channels, 2) + le(44100, 4) + le(176400, 4) +
         le(4, 2) + le(16, 2) + "data" + le(8, 4) + QByteArray(8, '\0');
}

// libsndfile keeps the error of a failed open in one place for the whole process, and every open
// clears it as it starts: broken WAV files measured on many threads at once, among good ones,
// each get the reason of their own open, never another file's and never "No Error.".
TEST_F(LengthBatchTest, BrokenWavFilesMeasuredOnManyThreadsAtOnceEachGiveTheirOwnReason) {
  const QByteArray kinds[] = {riffWave(fmtAndData(0x7777, 2)), riffWave(fmtAndData(1, 0)),
                              QByteArray(2000, 'x')};
  QStringList paths;
  std::vector<int> kindOf;
  for (int k = 0; k < 150; ++k) {
    if (k % 2) {
      test::writeToneWav(at(QStringLiteral("good %1.wav").arg(k)), 441);
      paths << at(QStringLiteral("good %1.wav").arg(k));
      kindOf.push_back(-1);
    } else {
      writeBytes(QStringLiteral("broken %1.wav").arg(k), kinds[(k / 2) % 3]);
      paths << at(QStringLiteral("broken %1.wav").arg(k));
      kindOf.push_back((k / 2) % 3);
    }
  }
  // Each kind's reason, measured alone.
  QStringList reasons;
  for (int kind = 0; kind < 3; ++kind) {
    const MusicLength alone = measureMusicFile(paths[2 * kind]);
    ASSERT_FALSE(alone.seconds.has_value());
    ASSERT_FALSE(alone.problem.contains(QLatin1String("No Error"))) << alone.problem.toStdString();
    reasons << alone.problem;
  }
  ASSERT_EQ(reasons.removeDuplicates(), 0) << reasons.join(" | ").toStdString();

  constexpr int kThreads = 8;
  std::vector<std::vector<MusicLength>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round)
        for (const QString& path : paths) results[size_t(t)].push_back(measureMusicFile(path));
    });
  for (std::thread& t : threads) t.join();
  for (const std::vector<MusicLength>& measured : results)
    for (size_t i = 0; i < measured.size(); ++i) {
      const int kind = kindOf[i % kindOf.size()];
      if (kind < 0)
        EXPECT_EQ(measured[i].seconds, std::optional<double>(0.01))
            << i << ": " << measured[i].problem.toStdString();
      else
        EXPECT_EQ(measured[i].problem.toStdString(), reasons[kind].toStdString()) << i;
    }
}

}  // namespace
}  // namespace tarvo
