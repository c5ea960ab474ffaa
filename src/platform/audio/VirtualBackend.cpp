/*
 * Simulates audio outputs and inputs in memory, with a device clock that moves only when advance()
 * is called. Opening an output stores it in a map under its real name; advance() copies the
 * devices out under the mutex, then renders them period by period on the caller's thread without
 * holding it, so opens and removals can go on meanwhile. Capture runs the other way: feedInput()
 * pushes bytes into the streams openCapture() handed out, which are held only weakly here. Removal
 * marks a device or stream lost, and the mark is not taken back.
 */
#include "platform/audio/VirtualBackend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio/DeviceList.h"

namespace tarvo {

class VirtualOutputDevice final : public OutputDevice {
 public:
  VirtualOutputDevice(QString name, int rate, int period)
      : OutputDevice(std::move(name), rate, period) {
    buffer_.resize(size_t(period) * 2);
  }

  // One period of the device clock (the "callback").
  void renderPeriod(int frames, bool record, std::chrono::milliseconds decoderWait) {
    // Give the decoders time to get ahead of the clock; bounded so a stuck decoder cannot hang.
    const auto deadline = std::chrono::steady_clock::now() + decoderWait;
    // With a wait of 0 the body does not run, and the period renders at once with whatever is
    // decoded.
    while (!bus_.sourcesReady(frames) && std::chrono::steady_clock::now() < deadline) {
      bus_.wakeSources();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (buffer_.size() < size_t(frames) * 2) buffer_.resize(size_t(frames) * 2);
    bus_.render(buffer_.data(), frames);
    // The buffer can be longer than this period, so only its first 2 * frames floats are kept: 488
    // frames add 976 floats, not the 1024 of a full 512-frame buffer.
    if (record) recording_.insert(recording_.end(), buffer_.begin(), buffer_.begin() + 2 * frames);
  }

  bool lost() const override { return lost_.load(std::memory_order_acquire); }

  std::vector<float> recording_;
  std::atomic<bool> lost_{false};

 private:
  std::vector<float> buffer_;
};

namespace {
class VirtualCaptureStream final : public CaptureStream {
 public:
  // A stereo frame is two bytes, so an odd last byte is dropped, not kept for the next call: 5
  // bytes deliver 4.
  void feed(const QByteArray& bytes) {
    if (!lost_)
      deliver(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size() & ~1));
  }
  bool lost() const override { return lost_; }
  std::atomic<bool> lost_{false};
};
}  // namespace

VirtualBackend::VirtualBackend(QStringList names, int sampleRate, int periodFrames,
                               QString defaultName)
    : names_(std::move(names)),
      sampleRate_(sampleRate),
      periodFrames_(periodFrames),
      defaultName_(defaultName.isEmpty() && !names_.isEmpty() ? names_.first() : defaultName) {
  names_.removeDuplicates();
  // The default name is an alias that resolve() maps to a real device, so it must not be listed as
  // one.
  names_.removeAll(kDefaultDeviceName);
}

VirtualBackend::~VirtualBackend() = default;

QStringList VirtualBackend::outputDeviceNames() {
  std::lock_guard lock(mutex_);
  return names_;
}

QString VirtualBackend::resolve(const QString& name) const {
  return name == kDefaultDeviceName || name.isEmpty() ? defaultName_ : name;
}

std::shared_ptr<OutputDevice> VirtualBackend::openOutput(const QString& name) {
  const QString real = resolve(name);
  std::unique_lock lock(mutex_);
  // A hanging system holds the opener until released (bounded, so a faulty caller fails its
  // test instead of hanging it).
  ++opensStarted_;
  // Waiting gives up the mutex, so setOpensHang() and removeDevice() can run; names_ is checked
  // only afterwards, and a device removed during the hang yields nullptr.
  openCv_.wait_for(lock, std::chrono::seconds(20), [&] { return !opensHang_; });
  if (!names_.contains(real)) return nullptr;
  auto& device = devices_[real];
  if (!device) device = std::make_shared<VirtualOutputDevice>(real, sampleRate_, periodFrames_);
  return device;
}

std::shared_ptr<CaptureStream> VirtualBackend::openCapture() {
  std::lock_guard lock(mutex_);
  if (!inputAvailable_) return nullptr;
  auto stream = std::make_shared<VirtualCaptureStream>();
  captures_.push_back(stream);
  return stream;
}

void VirtualBackend::removeDevice(const QString& name) {
  std::lock_guard lock(mutex_);
  names_.removeAll(name);
  if (auto it = devices_.find(name); it != devices_.end()) {
    it->second->lost_.store(true, std::memory_order_release);
    lost_.push_back(it->second);
    // Without the entry, a device added again under this name opens as a new one with an empty
    // recording.
    devices_.erase(it);
  }
}

void VirtualBackend::addDevice(const QString& name) {
  std::lock_guard lock(mutex_);
  if (!names_.contains(name) && name != kDefaultDeviceName && !name.isEmpty()) names_ << name;
}

void VirtualBackend::setOpensHang(bool hang) {
  {
    // Set under the mutex, so an opener cannot check the old value and then miss the notification.
    std::lock_guard lock(mutex_);
    opensHang_ = hang;
  }
  openCv_.notify_all();
}

int VirtualBackend::opensStarted() const {
  std::lock_guard lock(mutex_);
  return opensStarted_;
}

void VirtualBackend::advance(int64_t frames) {
  std::vector<std::shared_ptr<VirtualOutputDevice>> devices;
  bool record = false;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, d] : devices_) devices.push_back(d);
    record = recordingEnabled_;
  }
  while (frames > 0) {
    // With a period of 512, 1200 frames render as 512, 512 and 176.
    const int n = int(std::min<int64_t>(frames, periodFrames_));
    for (auto& d : devices)
      d->renderPeriod(n, record, std::chrono::milliseconds(decoderWaitMs_.load()));
    frames -= n;
    clock_ += n;
  }
}

void VirtualBackend::setDecoderWaitLimit(std::chrono::milliseconds limit) {
  decoderWaitMs_.store(std::max<int64_t>(0, limit.count()));
}

bool VirtualBackend::isOpen(const QString& name) const {
  std::lock_guard lock(mutex_);
  return devices_.count(resolve(name)) > 0;
}

std::vector<float> VirtualBackend::recording(const QString& name) const {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(resolve(name));
  return it == devices_.end() ? std::vector<float>{} : it->second->recording_;
}

void VirtualBackend::clearRecordings() {
  std::lock_guard lock(mutex_);
  for (auto& [name, d] : devices_) d->recording_.clear();
}

void VirtualBackend::setRecordingEnabled(bool on) {
  std::lock_guard lock(mutex_);
  recordingEnabled_ = on;
}

void VirtualBackend::setInputAvailable(bool available) {
  std::lock_guard lock(mutex_);
  inputAvailable_ = available;
}

void VirtualBackend::removeInput() {
  std::lock_guard lock(mutex_);
  inputAvailable_ = false;
  for (auto& weak : captures_)
    if (auto s = weak.lock()) static_cast<VirtualCaptureStream*>(s.get())->lost_ = true;
}

void VirtualBackend::feedInput(const QByteArray& u8Stereo) {
  // The mutex stays held during delivery, so nothing called from there may enter a method of this
  // backend that locks it.
  std::lock_guard lock(mutex_);
  for (auto& weak : captures_)
    if (auto s = weak.lock()) static_cast<VirtualCaptureStream*>(s.get())->feed(u8Stereo);
}

}  // namespace tarvo
