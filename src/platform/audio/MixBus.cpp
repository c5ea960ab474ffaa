#include "platform/audio/MixBus.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace tarvo {

MixBus::MixBus(int sampleRate) : sampleRate_(sampleRate), mix_(size_t(kMaxBlock) * 2, 0.0f) {
  for (auto& s : slots_) s.store(nullptr, std::memory_order_relaxed);
}

bool MixBus::attach(AudioSource* source) {
  std::lock_guard lock(attachMutex_);
  for (auto& s : slots_)
    if (s.load() == source) return false;
  for (auto& s : slots_) {
    if (s.load() == nullptr) {
      s.store(source, std::memory_order_seq_cst);
      notifyActivity();  // it may be playing already
      return true;
    }
  }
  return false;
}

void MixBus::detach(AudioSource* source) {
  std::lock_guard lock(attachMutex_);
  bool found = false;
  for (auto& s : slots_) {
    if (s.load() == source) {
      s.store(nullptr, std::memory_order_seq_cst);
      found = true;
    }
  }
  if (!found) return;
  // A render that began before the store may still use the source: wait for it to finish. A
  // render that begins after the store cannot see the source. The wait is bounded by one render.
  waitForRenderPass();
}

void MixBus::waitForRenderPass() {
  const uint64_t seq = renderSeq_.load(std::memory_order_seq_cst);
  if (seq & 1) {
    while (renderSeq_.load(std::memory_order_seq_cst) == seq) std::this_thread::yield();
  }
}

namespace {
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void MixBus::render(float* out, int frames) {
  const int64_t start = nowNs();
  if (lastRenderStartNs_ != 0) {
    const int64_t gapUs = (start - lastRenderStartNs_) / 1000;
    if (gapUs > longestGapUs_.load(std::memory_order_relaxed))
      longestGapUs_.store(gapUs, std::memory_order_relaxed);
    if (gapUs * 2 * sampleRate_ > int64_t(3) * frames * 1000000)
      lateRenders_.fetch_add(1, std::memory_order_relaxed);
  }
  lastRenderStartNs_ = start;
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
  bool starved = false;
  int done = 0;
  while (done < frames) {
    const int n = std::min(kMaxBlock, frames - done);
    float* mix = mix_.data();
    std::memset(mix, 0, sizeof(float) * 2 * size_t(n));
    for (auto& s : slots_) {
      AudioSource* src = s.load(std::memory_order_seq_cst);
      if (src && !src->mixInto(mix, n, sampleRate_)) starved = true;
    }
    float* o = out + 2 * size_t(done);
    for (int i = 0; i < 2 * n; ++i) o[i] = std::clamp(mix[i], -1.0f, 1.0f);
    done += n;
  }
  rendered_.fetch_add(frames, std::memory_order_release);
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
  renders_.fetch_add(1, std::memory_order_relaxed);
  if (starved) starvedRenders_.fetch_add(1, std::memory_order_relaxed);
  const int64_t tookUs = (nowNs() - start) / 1000;
  if (tookUs > longestRenderUs_.load(std::memory_order_relaxed))
    longestRenderUs_.store(tookUs, std::memory_order_relaxed);
}

MixBus::RenderStats MixBus::renderStats() const {
  RenderStats s;
  s.renders = renders_.load(std::memory_order_relaxed);
  s.lateRenders = lateRenders_.load(std::memory_order_relaxed);
  s.longestGapUs = longestGapUs_.load(std::memory_order_relaxed);
  s.longestRenderUs = longestRenderUs_.load(std::memory_order_relaxed);
  s.starvedRenders = starvedRenders_.load(std::memory_order_relaxed);
  return s;
}

bool MixBus::sourcesReady(int frames) {
  return visitSources([&](AudioSource& s) { return s.readyFor(frames, sampleRate_); });
}

void MixBus::wakeSources() {
  visitSources([](AudioSource& s) {
    s.wake();
    return true;
  });
}

bool MixBus::anySourceActive() {
  return !visitSources([](AudioSource& s) { return !s.active(); });
}

void MixBus::idleSources() {
  visitSources([](AudioSource& s) {
    s.idle();
    return true;
  });
}

std::optional<ThreadPriority> OutputDevice::renderPriority() const {
  const int kind = priorityKind_.load(std::memory_order_acquire);
  if (kind < 0) return std::nullopt;
  return ThreadPriority{ThreadPriority::Kind(kind), priorityValue_.load(std::memory_order_relaxed)};
}

bool MixBus::waitForActivity(std::chrono::milliseconds limit) {
  // The counter is read before the sources are looked at: a start that lands after the look
  // changes it, so the wait below sees the change and does not sleep. While something plays,
  // no lock is taken.
  const uint64_t seen = activitySeq_.load(std::memory_order_acquire);
  if (anySourceActive()) return true;
  if (interrupted_.load(std::memory_order_acquire)) return false;
  // A cue or a new file while asleep: its sound is decoded before the start comes.
  idleSources();
  {
    std::unique_lock lock(gateMutex_);
    idleWaits_.fetch_add(1, std::memory_order_relaxed);
    lastRenderStartNs_ = 0;  // the next period does not follow the last one
    gate_.wait_for(lock, limit, [&] {
      return interrupted_.load(std::memory_order_relaxed) ||
             activitySeq_.load(std::memory_order_relaxed) != seen;
    });
  }
  return anySourceActive();
}

void MixBus::notifyActivity() {
  {
    std::lock_guard lock(gateMutex_);
    activitySeq_.fetch_add(1, std::memory_order_acq_rel);
  }
  gate_.notify_all();
}

void MixBus::interrupt() {
  {
    std::lock_guard lock(gateMutex_);
    interrupted_.store(true, std::memory_order_release);
  }
  gate_.notify_all();
}

}  // namespace tarvo
