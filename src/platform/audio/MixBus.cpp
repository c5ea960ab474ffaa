#include "platform/audio/MixBus.h"

#include <algorithm>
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
  const uint64_t seq = renderSeq_.load(std::memory_order_seq_cst);
  if (seq & 1) {
    while (renderSeq_.load(std::memory_order_seq_cst) == seq) std::this_thread::yield();
  }
}

void MixBus::render(float* out, int frames) {
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
  int done = 0;
  while (done < frames) {
    const int n = std::min(kMaxBlock, frames - done);
    float* mix = mix_.data();
    std::memset(mix, 0, sizeof(float) * 2 * size_t(n));
    for (auto& s : slots_) {
      AudioSource* src = s.load(std::memory_order_seq_cst);
      if (src) src->mixInto(mix, n, sampleRate_);
    }
    float* o = out + 2 * size_t(done);
    for (int i = 0; i < 2 * n; ++i) o[i] = std::clamp(mix[i], -1.0f, 1.0f);
    done += n;
  }
  rendered_.fetch_add(frames, std::memory_order_release);
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
}

bool MixBus::sourcesReady(int frames) {
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
  bool ready = true;
  for (auto& s : slots_) {
    AudioSource* src = s.load(std::memory_order_seq_cst);
    if (src && !src->readyFor(frames, sampleRate_)) {
      ready = false;
      break;
    }
  }
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
  return ready;
}

void MixBus::wakeSources() {
  // Same render-thread rule as render(): mark the pass so detach() waits for it.
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
  for (auto& s : slots_) {
    AudioSource* src = s.load(std::memory_order_seq_cst);
    if (src) src->wake();
  }
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
}

}  // namespace tarvo
