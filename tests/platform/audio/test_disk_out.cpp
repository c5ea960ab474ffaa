#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/FileReadAhead.h"

namespace tarvo::test {
namespace {

// The disk of one folder, as the players' reads meet it: it answers until stop(), and from then
// on every read of a file in the folder waits until release() (bounded, so that a fault fails
// its test instead of hanging it).
class HeldDisk {
 public:
  explicit HeldDisk(const QString& folder) : state_(std::make_shared<State>()) {
    state_->folder = QDir(folder).absolutePath() + QLatin1Char('/');
    FileReadAhead::setReadHold([state = state_](const QString& path, int64_t at, int64_t bytes) {
      state->onRead(path, at, bytes);
    });
  }
  ~HeldDisk() {
    release();
    FileReadAhead::setReadHold({});
  }
  HeldDisk(const HeldDisk&) = delete;
  HeldDisk& operator=(const HeldDisk&) = delete;

  void stop() {
    std::lock_guard lock(state_->mutex);
    state_->out = true;
  }
  void release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->out = false;
    }
    state_->cv.notify_all();
  }
  // Where the furthest read asked of the file at `path` ends.
  int64_t readTo(const QString& path) const {
    std::lock_guard lock(state_->mutex);
    return state_->path == QFileInfo(path).absoluteFilePath() ? state_->furthest : 0;
  }
  // Reads held now.
  int held() const {
    std::lock_guard lock(state_->mutex);
    return state_->held;
  }

 private:
  struct State {
    QString folder;
    mutable std::mutex mutex;
    std::condition_variable cv;
    bool out = false;
    int held = 0;
    QString path;  // the file of the furthest read
    int64_t furthest = 0;

    void onRead(const QString& file, int64_t at, int64_t bytes) {
      const QString absolute = QFileInfo(file).absoluteFilePath();
      if (!absolute.startsWith(folder)) return;
      std::unique_lock lock(mutex);
      if (absolute != path) furthest = 0;
      path = absolute;
      furthest = std::max(furthest, at + bytes);
      if (!out) return;
      ++held;
      cv.wait_for(lock, std::chrono::seconds(30), [&] { return !out; });
      --held;
    }
  };
  std::shared_ptr<State> state_;
};

using DiskOutTest = VirtualAudioTest;

// The track on air was read from the library's disk, which then stops answering (taken away with
// the file open, spinning up, busy with other work) while the other deck loads the next track
// from it: the track plays on without a gap, for as long as its file was read ahead.
TEST_F(DiskOutTest, TheTrackOnAirPlaysOnWhileItsDiskDoesNotAnswerAndTheNextTrackLoadsFromIt) {
  const int rate = 44100;
  for (const char* name : {"onair.mp3", "onair.wav"}) {
    SCOPED_TRACE(name);
    QDir(QString::fromStdString(dir.path())).mkpath(QStringLiteral("library"));
    const QString onAirFile = file(QStringLiteral("library/") + name);
    const QString nextFile = file(QStringLiteral("library/next.wav"));
    writeSound(onAirFile, musicLike(int64_t(30) * rate, rate, 3), 2, rate);
    writeToneWav(nextFile, int64_t(10) * rate);
    HeldDisk disk(file(QStringLiteral("library")));

    AudioPlayer onAir;
    onAir.load(onAirFile);
    onAir.setOutput(AudioEngine::instance().openOutput(QStringLiteral("Main")));
    onAir.play();
    backend->advance(rate / 2);
    // While the disk answers, the file is read ahead.
    const int64_t size = QFileInfo(onAirFile).size();
    EXPECT_TRUE(waitFor([&] { return disk.readTo(onAirFile) >= size; }, 5000))
        << "the file on air was read to byte " << disk.readTo(onAirFile) << " of " << size;

    disk.stop();
    // A decoder that cannot get ahead within a second waits for the disk: the clock goes on, as
    // a device does.
    backend->setDecoderWaitLimit(std::chrono::seconds(1));
    AudioPlayer next;
    next.load(nextFile);
    next.setOutput(onAir.output());
    backend->clearRecordings();
    OutputDevice& main = *onAir.output();
    const int64_t starvedBefore = main.bus().renderStats().starvedRenders;
    // Twenty seconds on air, a period at a time; a period that ran dry ends it.
    int64_t played = 0;
    while (played < int64_t(20) * rate &&
           main.bus().renderStats().starvedRenders == starvedBefore) {
      backend->advance(backend->periodFrames());
      played += backend->periodFrames();
    }
    EXPECT_EQ(main.bus().renderStats().starvedRenders, starvedBefore)
        << "the sound on air ran dry after " << double(played) / rate << " s without the disk";
    const std::vector<float> rec = backend->recording(QStringLiteral("Main"));
    const size_t window = size_t(rate) / 20;
    int silentWindows = 0;
    for (size_t from = 0; from + window <= rec.size() / 2; from += window)
      if (rms(rec, 0, from, from + window) < 0.01) ++silentWindows;
    EXPECT_EQ(silentWindows, 0) << "50 ms windows of silence in " << double(played) / rate << " s";
    EXPECT_TRUE(onAir.isPlaying());
    disk.release();
  }
}

// A player whose file's disk does not answer gets a new track (the DJ loads another file into
// that deck, automatic play moves on): the load returns at once, as the user-interface thread
// must, and the new track plays; the read of the old file is left to its disk.
TEST_F(DiskOutTest, ALoadIntoAPlayerWaitingForItsDiskReturnsAtOnceAndTheNewTrackPlays) {
  const int rate = 44100;
  QDir(QString::fromStdString(dir.path())).mkpath(QStringLiteral("gone"));
  const QString goneFile = file(QStringLiteral("gone/track.wav"));
  const QString hereFile = file(QStringLiteral("here.wav"));
  writeSound(goneFile, musicLike(int64_t(20) * rate, rate, 5), 2, rate);
  writeToneWav(hereFile, int64_t(10) * rate, 2, rate, 1000.0, 0.5);
  HeldDisk disk(file(QStringLiteral("gone")));
  disk.stop();

  AudioPlayer deck;
  deck.load(goneFile);
  deck.setOutput(AudioEngine::instance().openOutput(QStringLiteral("Main")));
  deck.play();
  // Its worker waits for bytes the disk does not give.
  ASSERT_TRUE(waitFor([&] { return disk.held() > 0 && FileReadAhead::waitingReads() > 0; }, 5000));

  auto load = std::async(std::launch::async, [&] { deck.load(hereFile); });
  const bool returned = load.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the load waited for the disk of the file it replaces";
  if (!returned) disk.release();
  load.get();
  deck.play();
  backend->clearRecordings();
  backend->advance(rate);
  const std::vector<float> rec = backend->recording(QStringLiteral("Main"));
  EXPECT_NEAR(toneLevel(rec, 0, 1000.0, rate, size_t(rate) / 2), 0.5, 0.05);
  EXPECT_GT(deck.position(), 0.9);
}

}  // namespace
}  // namespace tarvo::test
