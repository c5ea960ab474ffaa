#include "platform/audio/AudioPlayer.h"

#include <pthread.h>
#include <samplerate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/Doorbell.h"
#include "platform/audio/FileReadAhead.h"
#include "platform/audio/LengthMeasurement.h"
#include "platform/audio/SpscQueue.h"

namespace tarvo {
namespace {

constexpr int kChunkFrames = 1024;
constexpr int kChunkCount = 64;  // about 1.5 s decoded ahead at 44.1 kHz
constexpr size_t kWakeFree = kChunkCount / 4;
// The longest sleep of a worker that no ring reached.
constexpr std::chrono::milliseconds kWorkerSleep{200};

// A play target: the frame playback starts from, tagged with an epoch that changes with every
// load, seek and finish. Packed in one word so every thread reads both consistently.
constexpr int kEpochBits = 24;
constexpr uint64_t kEpochMask = (uint64_t(1) << kEpochBits) - 1;
constexpr uint64_t kNoTarget = ~uint64_t(0);

uint64_t pack(int64_t frame, uint32_t epoch) {
  return (uint64_t(frame) << kEpochBits) | (epoch & kEpochMask);
}
int64_t frameOf(uint64_t t) { return int64_t(t >> kEpochBits); }
uint64_t epochOf(uint64_t t) { return t & kEpochMask; }

struct Chunk {
  uint64_t target = kNoTarget;  // the target it was decoded for
  int frames = 0;               // stereo frames in data
  int rate = 0;                 // the file's sample rate
  bool eof = false;             // the end-of-stream marker (no frames)
  int64_t endFrame = 0;         // for the marker: the position at the end
  std::array<float, kChunkFrames * 2> data{};
};

double clampRatio(double r) { return std::clamp(r, 1.0 / 200.0, 200.0); }

// Holds decoded samples within full scale before the player's volume applies: a file can hold
// samples above it (a float WAV; the MPEG decoder itself silences a damaged frame that decodes far
// past it), which the clip of the device's sum alone would let through at full scale however low
// the player's volume. A sample that is no number becomes silence.
void limitToFullScale(float* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const float s = samples[i];
    samples[i] = s >= 1.0f ? 1.0f : s <= -1.0f ? -1.0f : s == s ? s : 0.0f;
  }
}

}  // namespace

void AudioPlayer::gainsFor(int volume, int balance, bool mute, float& left, float& right) {
  if (mute || volume <= -10000) {
    left = right = 0.0f;
    return;
  }
  const double g = std::pow(10.0, std::min(volume, 0) / 2000.0);
  double l = g, r = g;
  if (balance <= -10000)
    r = 0.0;
  else if (balance < 0)
    r *= std::pow(10.0, balance / 2000.0);
  else if (balance >= 10000)
    l = 0.0;
  else if (balance > 0)
    l *= std::pow(10.0, -balance / 2000.0);
  left = float(l);
  right = float(r);
}

struct AudioPlayer::Impl final : AudioSource {
  // ---- owner thread ----
  QString path;
  bool loaded = false;
  int fileRate = 0;
  uint32_t epoch = 0;
  std::function<void()> lengthHandler;
  std::shared_ptr<OutputDevice> device;
  bool attached = false;
  std::thread worker;
  // The read-ahead of the file loaded (the decoder reads through it): cancelled when the player
  // lets the file go, so that a worker waiting for bytes the disk does not give lets go at once.
  std::shared_ptr<FileReadAhead> reading;

  // ---- owner and worker (under mutex) ----
  std::mutex mutex;
  // Wakes the worker: rung by the owner after every change, by the render thread when it has
  // freed a quarter of the pool or marked an end, and by clocks that wait for sound.
  Doorbell bell;
  std::unique_ptr<AudioDecoder> decoder;
  // The measurement of the length of the file loaded, while its open could not tell it.
  std::shared_ptr<LengthMeasurement> measuring;
  EndHandler endHandler;
  bool quit = false;

  // ---- shared through atomics ----
  // The length in frames: set by the owner at a load, and by the thread that learns it where the
  // open could not tell it.
  std::atomic<int64_t> length{0};
  std::atomic<uint64_t> target{pack(0, 0)};
  std::atomic<bool> playing{false};
  std::atomic<bool> routed{false};
  std::atomic<uint64_t> endedTarget{kNoTarget};
  std::atomic<uint64_t> endToken{kNoTarget};
  std::atomic<uint64_t> published{pack(0, 0)};
  std::atomic<uint64_t> eofTarget{kNoTarget};
  std::atomic<int64_t> queuedFrames{0};
  std::atomic<int> volume{0};
  std::atomic<int> balance{0};
  std::atomic<bool> mute{false};
  std::atomic<double> rate{1.0};
  std::atomic<int> rateOfFile{44100};

  // ---- decoded sound: worker -> render thread and back ----
  std::vector<Chunk> chunks;
  SpscQueue<int, kChunkCount> filled;  // produced by the worker, consumed by the render thread
  SpscQueue<int, kChunkCount> free;    // produced by the render thread, consumed by the worker

  // ---- worker only ----
  uint64_t producedTarget = kNoTarget;
  bool eofSent = false;
  bool seekFailed = false;
  int64_t nextStart = 0;
  uint64_t relayed = kNoTarget;

  // ---- the start after another player's end ----
  // The player armed to start when this one ends; taken (and started) by the render thread at
  // the end, or by the owner at a finish().
  std::atomic<Impl*> follower{nullptr};
  // Owner thread: the player whose end this one waits for (until disarmed, also after the start
  // was taken), and the one armed on this player's end (the owner's own record of `follower`).
  Impl* leader = nullptr;
  Impl* armedFollower = nullptr;
  // The level of the armed start, which the owner may change until the owner takes the player
  // over again; `followLevel` while the start has been made and the player plays at it.
  std::atomic<int> followVolume{0};
  std::atomic<bool> followLevel{false};

  // Render thread (or owner at a finish): the leader ended; this player plays from here.
  void startAsFollower() {
    followLevel.store(true, std::memory_order_release);
    playing.store(true, std::memory_order_release);
  }

  // The level the render plays at.
  int level() const {
    return followLevel.load(std::memory_order_acquire)
               ? followVolume.load(std::memory_order_relaxed)
               : volume.load(std::memory_order_relaxed);
  }

  // Owner thread, once a start after the leader's end is no longer armed: a player that it
  // started keeps the level it plays at as its own.
  void keepFollowLevel() {
    if (!followLevel.load(std::memory_order_acquire)) return;
    volume.store(followVolume.load(std::memory_order_relaxed), std::memory_order_relaxed);
    followLevel.store(false, std::memory_order_release);
  }

  // Owner thread: disarms a start after the leader's end. A render that took the start already
  // has finished with it when this returns, so what the owner does next is not undone by it.
  void disarm() {
    if (!leader) return;
    Impl* self = this;
    const bool taken =
        !leader->follower.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    if (leader->armedFollower == this) leader->armedFollower = nullptr;
    leader = nullptr;
    if (taken && device) device->bus().waitForRenderPass();
    keepFollowLevel();
  }

  // Owner thread: this player's end is no longer the one the start armed on it was for (it
  // stops, loads, moves or is routed elsewhere): the start is taken back. One that this
  // player's end has made already stays made.
  void dropFollower() {
    Impl* next = armedFollower;
    if (!next) return;
    Impl* expected = next;
    if (!follower.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) return;
    armedFollower = nullptr;
    next->leader = nullptr;
  }

  // Owner thread: this player goes away; the player armed on its end waits for nothing.
  void releaseFollower() {
    if (!armedFollower) return;
    follower.store(nullptr, std::memory_order_release);
    Impl* next = armedFollower;
    armedFollower = nullptr;
    if (device) device->bus().waitForRenderPass();
    next->leader = nullptr;
    next->keepFollowLevel();
  }

  // ---- render thread only ----
  uint64_t cbTarget = kNoTarget;
  int cbChunk = -1;
  int cbOffset = 0;
  double cbPos = 0.0;
  float gainL = 0.0f, gainR = 0.0f;
  bool gainValid = false;
  SRC_STATE* src = nullptr;
  std::vector<float> scratch;
  // While the conversion ratio is exactly 1 (device at the file's rate, rate 1.0) the sound is
  // copied untouched. The last frames copied are kept so that the converter, when the rate
  // moves, can be primed with them and continue without a seam.
  bool bypass = true;
  std::vector<float> history;  // kHistory stereo frames, oldest first
  int historyCount = 0;
  std::vector<float> primeOut;
  int64_t discard = 0;  // converter output frames still to drop after priming
  double lastRatio = 0.0;

  static constexpr int kHistory = 256;
  static constexpr int kPrimeFrames = 4096;

  Impl() {
    int err = 0;
    src = src_new(SRC_SINC_FASTEST, 2, &err);
    scratch.assign(size_t(MixBus::kMaxBlock) * 2, 0.0f);
    history.assign(size_t(kHistory) * 2, 0.0f);
    primeOut.assign(size_t(kPrimeFrames) * 2, 0.0f);
  }

  ~Impl() override {
    if (src) src_delete(src);
  }

  void startWorker() {
    if (worker.joinable()) return;
    chunks.resize(kChunkCount);
    for (int i = 0; i < kChunkCount; ++i) free.push(i);
    worker = std::thread([this] {
      // Named so that measurements can tell it from the other threads.
      pthread_setname_np(pthread_self(), "tarvo-decoder");
      workerLoop();
    });
  }

  // Owner thread, after a change of target or of playing: the worker decodes for it, and the
  // device, asleep while nothing plays, wakes to take in the change.
  void changed() {
    bell.ring();
    if (device && attached) device->bus().notifyActivity();
  }

  // Owner thread: measures the length of the file of `decoder` when its open could not tell it.
  // Whoever learns it first (the measurement, or the worker reading to the end) sets it here; the
  // worker then takes it into its decoder, and the owner hears of it.
  std::shared_ptr<LengthMeasurement> startMeasuring(const AudioDecoder& opened) {
    if (opened.lengthKnown()) return nullptr;
    return LengthMeasurement::start(opened.path(),
                                    [this, handler = lengthHandler](int64_t frames) {
                                      length.store(frames, std::memory_order_release);
                                      bell.ring();
                                      if (handler) handler();
                                    });
  }

  // Owner thread: no length measured for the file loaded reaches the player from now on.
  void stopMeasuring() {
    if (measuring) measuring->cancel();
  }

  // Owner thread, once the length measurement of the file loaded is stopped: the file is let go.
  // Its reads end, a read waiting for the disk included, so that the worker, which holds the
  // mutex while it decodes, gives it up within a decode and the owner never waits for the disk.
  void letGoOfFile() {
    if (reading) reading->cancel();
    reading.reset();
  }

  // Worker thread, under the mutex: the decoder reads to the length that plays once it is known.
  void takeMeasuredLength() {
    if (decoder && measuring && measuring->known() && !decoder->lengthKnown())
      decoder->setLength(measuring->frames());
  }

  void stopWorker() {
    if (!worker.joinable()) return;
    {
      std::lock_guard lock(mutex);
      quit = true;
    }
    bell.ring();
    worker.join();
  }

  // ---------------------------------------------------------------------------------------
  // Worker thread: decode ahead, relay ends.

  void workerLoop() {
    std::unique_lock lock(mutex);
    while (!quit) {
      // Taken before looking for work: a ring from now on ends the sleep below at once.
      const uint32_t ticket = bell.ticket();
      const uint64_t end = endToken.load(std::memory_order_acquire);
      if (end != relayed) {
        relayed = end;
        EndHandler handler = endHandler;
        if (handler) {
          lock.unlock();
          handler(end);
          lock.lock();
        }
        continue;
      }
      takeMeasuredLength();
      if (decoder && routed.load(std::memory_order_acquire)) {
        const uint64_t t = target.load(std::memory_order_acquire);
        if (t != producedTarget) {
          producedTarget = t;
          nextStart = frameOf(t);
          eofSent = false;
          // A decoder that cannot seek ends the stream there.
          seekFailed = !decoder->seek(nextStart);
        }
        int idx = -1;
        if (!eofSent && free.pop(idx)) {
          Chunk& c = chunks[size_t(idx)];
          c.target = t;
          c.rate = decoder->sampleRate();
          c.frames = seekFailed ? 0 : decoder->readStereo(c.data.data(), kChunkFrames);
          if (c.frames > 0) {
            limitToFullScale(c.data.data(), 2 * size_t(c.frames));
            c.eof = false;
            nextStart += c.frames;
            queuedFrames.fetch_add(c.frames, std::memory_order_relaxed);
            filled.push(idx);
          } else {
            // Read to the end from where reading began: where the length is still measured,
            // this is it.
            if (measuring && !seekFailed && nextStart > frameOf(t)) {
              measuring->settle(nextStart);
              takeMeasuredLength();
            }
            c.eof = true;
            c.endFrame = std::max(nextStart, decoder->lengthFrames());
            eofSent = true;
            filled.push(idx);
            eofTarget.store(t, std::memory_order_release);
          }
          continue;
        }
      }
      // Nothing to do until a ring: the pool is full (the render thread rings once a quarter
      // of it is free again, about every 0.4 s while a track plays), the stream has ended, or
      // the player waits for a file or a device. The limit only bounds a ring that never comes.
      lock.unlock();
      bell.wait(ticket, kWorkerSleep);
      lock.lock();
    }
  }

  // ---------------------------------------------------------------------------------------
  // Render thread.

  // Hands a chunk back to the worker, and wakes it once a quarter of the pool is free: it sleeps
  // while the pool is full, so the count passes that mark one by one.
  void recycle(int idx) {
    free.push(idx);
    if (free.size() == kWakeFree) bell.ring();
  }

  void releaseChunk() {
    if (cbChunk >= 0) recycle(cbChunk);
    cbChunk = -1;
    cbOffset = 0;
  }

  void publish() {
    const int64_t frame = int64_t(std::floor(cbPos + 1e-6));
    published.store(pack(std::max<int64_t>(frame, 0), uint32_t(epochOf(cbTarget))),
                    std::memory_order_release);
  }

  // Follows a new target and drops chunks decoded for an old one.
  void syncTarget() {
    const uint64_t t = target.load(std::memory_order_acquire);
    if (t != cbTarget) {
      cbTarget = t;
      releaseChunk();
      if (src) src_reset(src);
      lastRatio = 0.0;
      bypass = true;
      historyCount = 0;
      discard = 0;
      cbPos = double(frameOf(t));
      publish();
    }
    while (const int* front = filled.front()) {
      if (chunks[size_t(*front)].target == cbTarget) break;
      int idx = -1;
      filled.pop(idx);
      queuedFrames.fetch_sub(chunks[size_t(idx)].frames, std::memory_order_relaxed);
      recycle(idx);
    }
  }

  bool takeChunk() {
    int idx = -1;
    while (filled.pop(idx)) {
      Chunk& c = chunks[size_t(idx)];
      queuedFrames.fetch_sub(c.frames, std::memory_order_relaxed);
      if (c.target == cbTarget) {
        cbChunk = idx;
        cbOffset = 0;
        return true;
      }
      recycle(idx);
    }
    return false;
  }

  // Keeps the last kHistory frames copied in bypass.
  void remember(const float* in, int n) {
    if (n >= kHistory) {
      std::copy(in + 2 * size_t(n - kHistory), in + 2 * size_t(n), history.data());
      historyCount = kHistory;
      return;
    }
    const int keep = std::min(historyCount, kHistory - n);
    std::copy(history.data() + 2 * size_t(historyCount - keep),
              history.data() + 2 * size_t(historyCount), history.data());
    std::copy(in, in + 2 * size_t(n), history.data() + 2 * size_t(keep));
    historyCount = keep + n;
  }

  // Leaves bypass: the converter starts on the frames already heard, and the output it makes
  // for them is dropped, so its first kept output continues exactly where the copy stopped.
  void prime(double ratio) {
    bypass = false;
    src_reset(src);
    src_set_ratio(src, ratio);
    lastRatio = ratio;
    int64_t made = 0;
    int fed = 0;
    while (fed < historyCount) {
      SRC_DATA d{};
      d.data_in = history.data() + 2 * size_t(fed);
      d.input_frames = historyCount - fed;
      d.data_out = primeOut.data();
      d.output_frames = kPrimeFrames;
      d.src_ratio = ratio;
      if (src_process(src, &d) != 0 || (d.input_frames_used == 0 && d.output_frames_gen == 0))
        break;
      fed += int(d.input_frames_used);
      made += d.output_frames_gen;
    }
    discard = std::max<int64_t>(0, std::llround(historyCount * ratio) - made);
  }

  bool activeNow() const {
    return playing.load(std::memory_order_acquire) &&
           endedTarget.load(std::memory_order_acquire) != cbTarget;
  }

  bool mixInto(float* mix, int frames, int deviceRate) override {
    syncTarget();
    if (!activeNow() || !src) {
      gainValid = false;
      return true;
    }
    const double speed = rate.load(std::memory_order_relaxed);
    int produced = 0;
    bool ended = false;
    bool dry = false;
    while (produced < frames) {
      if (cbChunk < 0 && !takeChunk()) {
        dry = true;  // ran dry: the rest of the period is silence
        break;
      }
      Chunk& c = chunks[size_t(cbChunk)];
      const double ratio = clampRatio(double(deviceRate) / (double(c.rate) * speed));
      if (bypass) {
        if (c.eof) {
          cbPos = std::max(cbPos, double(c.endFrame));
          ended = true;
          releaseChunk();
          break;
        }
        if (ratio == 1.0) {
          const int n = std::min(c.frames - cbOffset, frames - produced);
          const float* in = c.data.data() + 2 * size_t(cbOffset);
          std::copy(in, in + 2 * n, scratch.data() + 2 * size_t(produced));
          remember(in, n);
          cbOffset += n;
          produced += n;
          cbPos += n;
          if (cbOffset >= c.frames) releaseChunk();
          continue;
        }
        prime(ratio);
      }
      if (ratio != lastRatio) {
        // A step, not a glide: the position stays exact (output frames / ratio).
        src_set_ratio(src, ratio);
        lastRatio = ratio;
      }
      SRC_DATA d{};
      d.data_in = c.data.data() + 2 * size_t(cbOffset);
      d.input_frames = c.frames - cbOffset;
      d.data_out = scratch.data() + 2 * size_t(produced);
      d.output_frames = frames - produced;
      d.end_of_input = c.eof ? 1 : 0;
      d.src_ratio = ratio;
      if (src_process(src, &d) != 0) {
        // Cannot convert: end the track rather than stall.
        cbPos = std::max(cbPos, double(frameOf(cbTarget)));
        ended = true;
        releaseChunk();
        break;
      }
      cbOffset += int(d.input_frames_used);
      int gen = int(d.output_frames_gen);
      if (discard > 0 && gen > 0) {
        // Output that still belongs to the priming frames (already heard): drop it.
        const int drop = int(std::min<int64_t>(discard, gen));
        float* out = scratch.data() + 2 * size_t(produced);
        std::copy(out + 2 * drop, out + 2 * gen, out);
        discard -= drop;
        gen -= drop;
      }
      produced += gen;
      cbPos += double(gen) / ratio;
      if (c.eof) {
        if (d.output_frames_gen == 0) {
          cbPos = std::max(cbPos, double(c.endFrame));
          ended = true;
          releaseChunk();
          break;
        }
        continue;
      }
      if (cbOffset >= c.frames)
        releaseChunk();
      else if (d.output_frames_gen == 0 && d.input_frames_used == 0)
        break;
    }

    float tl = 0.0f, tr = 0.0f;
    gainsFor(level(), balance.load(std::memory_order_relaxed),
             mute.load(std::memory_order_relaxed), tl, tr);
    if (!gainValid) {
      gainL = tl;
      gainR = tr;
      gainValid = true;
    }
    // Ramp linearly from the last gains to the new ones over this period.
    const float stepL = (tl - gainL) / float(frames);
    const float stepR = (tr - gainR) / float(frames);
    const float* s = scratch.data();
    for (int i = 0; i < produced; ++i) {
      const float gl = gainL + stepL * float(i + 1);
      const float gr = gainR + stepR * float(i + 1);
      mix[2 * i] += s[2 * i] * gl;
      mix[2 * i + 1] += s[2 * i + 1] * gr;
    }
    gainL = tl;
    gainR = tr;

    publish();
    if (ended) {
      endToken.store(cbTarget, std::memory_order_release);
      endedTarget.store(cbTarget, std::memory_order_release);
      gainValid = false;
      // The player armed to follow this one starts now (a follower mixed after this one in the
      // same period already sounds in it).
      if (Impl* next = follower.exchange(nullptr, std::memory_order_acq_rel)) next->startAsFollower();
      bell.ring();  // the worker relays the end
    }
    return !dry || ended;
  }

  bool readyFor(int frames, int deviceRate) override {
    syncTarget();
    if (!activeNow()) return true;
    if (eofTarget.load(std::memory_order_acquire) == cbTarget) return true;
    if (free.size() == 0) return true;  // decoded as far ahead as the pool allows
    int64_t available = queuedFrames.load(std::memory_order_relaxed);
    if (cbChunk >= 0) available += chunks[size_t(cbChunk)].frames - cbOffset;
    const double speed = rate.load(std::memory_order_relaxed);
    const double need =
        double(frames) * rateOfFile.load(std::memory_order_relaxed) * speed / double(deviceRate) +
        8192.0;
    return double(available) >= need;
  }

  void wake() override { bell.ring(); }

  bool active() override {
    return playing.load(std::memory_order_acquire) &&
           endedTarget.load(std::memory_order_acquire) != target.load(std::memory_order_acquire);
  }

  void idle() override {
    // What a render would do first: drop sound decoded for an old position or file, so the
    // worker decodes ahead from the new one while the device sleeps.
    syncTarget();
    bell.ring();
  }
};

// -------------------------------------------------------------------------------------------

AudioPlayer::AudioPlayer() : d_(std::make_unique<Impl>()) {}

AudioPlayer::~AudioPlayer() {
  d_->stopMeasuring();
  d_->letGoOfFile();
  d_->disarm();
  d_->releaseFollower();
  setOutput(nullptr);
  d_->stopWorker();
}

bool AudioPlayer::startAfterEndOf(AudioPlayer& previous, int volume) {
  Impl& lead = *previous.d_;
  if (d_->leader == &lead) {
    // Armed already, or made and not yet taken over: only the level may change.
    setStartAfterEndVolume(volume);
    return true;
  }
  d_->disarm();
  if (&lead == d_.get() || !d_->loaded || isPlaying() || !d_->attached || !lead.attached ||
      d_->device != lead.device || !lead.loaded || !lead.playing.load() || previous.atEnd())
    return false;
  d_->followVolume.store(std::clamp(volume, -10000, 0), std::memory_order_relaxed);
  // One follower per player: a player armed on it before gives way.
  if (lead.armedFollower) lead.armedFollower->disarm();
  lead.follower.store(d_.get(), std::memory_order_release);
  lead.armedFollower = d_.get();
  d_->leader = &lead;
  return true;
}

void AudioPlayer::setStartAfterEndVolume(int volume) {
  d_->followVolume.store(std::clamp(volume, -10000, 0), std::memory_order_relaxed);
}

void AudioPlayer::cancelStartAfterEnd() { d_->disarm(); }

bool AudioPlayer::startedAfterEnd() const {
  return d_->leader && d_->leader->follower.load(std::memory_order_acquire) != d_.get();
}

bool AudioPlayer::startAfterEndArmed() const {
  return d_->leader && d_->leader->follower.load(std::memory_order_acquire) == d_.get();
}

void AudioPlayer::load(const QString& path) {
  stop();
  std::unique_ptr<AudioDecoder> decoder;
  try {
    decoder = AudioDecoder::open(path, AudioDecoder::LengthCheck::Later);
  } catch (...) {
    unload();
    throw;
  }
  load(std::move(decoder), path);
}

void AudioPlayer::load(std::unique_ptr<AudioDecoder> decoder, const QString& name) {
  stop();  // disarms a start after another player's end
  if (!decoder) {
    unload();
    return;
  }
  d_->startWorker();
  d_->stopMeasuring();  // the previous file's length reaches this one nowhere
  d_->letGoOfFile();
  // The worker reads the file from memory, read ahead on a thread of its own.
  d_->reading = decoder->readAhead();
  d_->path = name;
  d_->loaded = true;
  d_->fileRate = decoder->sampleRate();
  d_->length = decoder->lengthFrames();
  d_->rateOfFile.store(d_->fileRate, std::memory_order_relaxed);
  std::shared_ptr<LengthMeasurement> measuring = d_->startMeasuring(*decoder);
  {
    std::lock_guard lock(d_->mutex);
    decoder.swap(d_->decoder);
    d_->measuring.swap(measuring);
    d_->target.store(pack(0, ++d_->epoch), std::memory_order_release);
  }
  d_->changed();
  // The previous decoder (if any) closes here, outside the lock.
}

void AudioPlayer::unload() {
  stop();
  d_->stopMeasuring();
  d_->letGoOfFile();
  std::unique_ptr<AudioDecoder> old;
  std::shared_ptr<LengthMeasurement> measured;
  {
    std::lock_guard lock(d_->mutex);
    old.swap(d_->decoder);
    measured.swap(d_->measuring);
    d_->target.store(pack(0, ++d_->epoch), std::memory_order_release);
  }
  d_->loaded = false;
  d_->path.clear();
  d_->fileRate = 0;
  d_->length = 0;
  d_->changed();
}

bool AudioPlayer::isLoaded() const { return d_->loaded; }
QString AudioPlayer::path() const { return d_->path; }
int64_t AudioPlayer::lengthFrames() const { return d_->length; }
int AudioPlayer::fileSampleRate() const { return d_->fileRate; }
double AudioPlayer::duration() const {
  return d_->loaded ? double(d_->length) / double(d_->fileRate) : 0.0;
}
bool AudioPlayer::lengthKnown() const { return !d_->measuring || d_->measuring->known(); }
void AudioPlayer::setLengthHandler(std::function<void()> handler) {
  d_->lengthHandler = std::move(handler);
}

void AudioPlayer::setOutput(std::shared_ptr<OutputDevice> device) {
  if (device == d_->device) return;
  d_->disarm();
  d_->dropFollower();
  if (d_->device && d_->attached) d_->device->bus().detach(d_.get());
  d_->attached = false;
  d_->device = std::move(device);
  d_->routed.store(d_->device != nullptr, std::memory_order_release);
  if (d_->device) {
    d_->startWorker();  // the chunk pool exists before the render thread can see the player
    d_->attached = d_->device->bus().attach(d_.get());
  }
  d_->bell.ring();
}

const std::shared_ptr<OutputDevice>& AudioPlayer::output() const { return d_->device; }

void AudioPlayer::play() {
  d_->disarm();
  if (!d_->loaded || !d_->attached) return;
  if (atEnd()) seekFrames(0);
  d_->playing.store(true, std::memory_order_release);
  d_->changed();
}

void AudioPlayer::stop() {
  d_->disarm();
  d_->dropFollower();
  d_->playing.store(false, std::memory_order_release);
}

bool AudioPlayer::isPlaying() const {
  return d_->loaded && d_->playing.load(std::memory_order_acquire) && !atEnd();
}

bool AudioPlayer::atEnd() const {
  return d_->loaded && d_->endedTarget.load(std::memory_order_acquire) ==
                           d_->target.load(std::memory_order_acquire);
}

int64_t AudioPlayer::positionFrames() const {
  if (!d_->loaded) return 0;
  const uint64_t t = d_->target.load(std::memory_order_acquire);
  if (d_->endedTarget.load(std::memory_order_acquire) == t) {
    const uint64_t p = d_->published.load(std::memory_order_acquire);
    const int64_t played = epochOf(p) == epochOf(t) ? frameOf(p) : 0;
    return std::max<int64_t>(played, d_->length);
  }
  const uint64_t p = d_->published.load(std::memory_order_acquire);
  return epochOf(p) == epochOf(t) ? frameOf(p) : frameOf(t);
}

double AudioPlayer::position() const {
  return d_->loaded ? double(positionFrames()) / double(d_->fileRate) : 0.0;
}

void AudioPlayer::seek(double seconds) {
  if (!d_->loaded) return;
  if (!(seconds > 0.0)) seconds = 0.0;  // also NaN
  seekFrames(int64_t(std::llround(std::min(seconds * d_->fileRate, double(d_->length)))));
}

void AudioPlayer::seekFrames(int64_t frame) {
  d_->disarm();
  if (!d_->loaded) return;
  frame = std::clamp<int64_t>(frame, 0, d_->length);
  // A move to the end is an end: it makes the start armed on it, as finish() does.
  if (frame < d_->length) d_->dropFollower();
  // A track that has ended does not start again by being moved; play() starts it.
  if (atEnd()) d_->playing.store(false, std::memory_order_release);
  d_->target.store(pack(frame, ++d_->epoch), std::memory_order_release);
  d_->changed();
}

void AudioPlayer::finish() {
  d_->disarm();
  if (!d_->loaded || atEnd()) return;
  d_->playing.store(false, std::memory_order_release);
  const uint64_t t = pack(d_->length, ++d_->epoch);
  d_->endedTarget.store(t, std::memory_order_release);
  d_->target.store(t, std::memory_order_release);
  d_->endToken.store(t, std::memory_order_release);
  d_->changed();
  // An end by a finish starts the follower as a natural end does.
  if (Impl* next = d_->follower.exchange(nullptr, std::memory_order_acq_rel)) {
    next->startAsFollower();
    next->changed();
  }
}

void AudioPlayer::setVolume(int v) { d_->volume.store(std::clamp(v, -10000, 0)); }
int AudioPlayer::volume() const { return d_->level(); }
void AudioPlayer::setBalance(int b) { d_->balance.store(std::clamp(b, -10000, 10000)); }
int AudioPlayer::balance() const { return d_->balance.load(); }
void AudioPlayer::setMute(bool m) { d_->mute.store(m); }
bool AudioPlayer::muted() const { return d_->mute.load(); }
void AudioPlayer::setRate(double r) {
  if (!(r > 0.0)) r = 1.0;
  d_->rate.store(std::clamp(r, 0.1, 10.0));
}
double AudioPlayer::rate() const { return d_->rate.load(); }

void AudioPlayer::setEndHandler(EndHandler handler) {
  std::lock_guard lock(d_->mutex);
  d_->endHandler = std::move(handler);
}

uint64_t AudioPlayer::token() const { return d_->target.load(std::memory_order_acquire); }

}  // namespace tarvo
