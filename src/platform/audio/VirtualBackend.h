#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace tarvo {

class VirtualOutputDevice;

// A backend for tests and benchmarks: named output devices that exist only in memory, a clock
// that the caller advances, and a recording of everything each device renders.
//
// advance(frames) renders that many frames on every opened device, period by period, on the
// calling thread, through the same MixBus::render the SDL callback uses. Before each period it
// waits until every playing player routed to the device has decoded far enough ahead, so a
// render never runs dry and the result does not depend on thread timing.
//
// kDefaultDeviceName opens the device named `defaultName` (the first name when not given), so
// a player on the default device is heard in that device's recording.
//
// Input: setInputAvailable(false) makes openCapture() find no device; feedInput() delivers bytes
// (8-bit unsigned stereo at 11025 Hz) to every open capture stream; removeInput() takes the input
// device away while streams are open (they report lost() and receive nothing more).
//
// Devices that come and go: removeDevice() takes a device away (an open one reports lost() and
// renders nothing more), addDevice() plugs one in (it opens as a new device). setOpensHang(true)
// makes every open wait until setOpensHang(false), as SDL's does while the sound server hangs.
class VirtualBackend final : public AudioBackend {
 public:
  explicit VirtualBackend(QStringList names, int sampleRate = 44100, int periodFrames = 512,
                          QString defaultName = {});
  ~VirtualBackend() override;

  QStringList outputDeviceNames() override;
  std::shared_ptr<OutputDevice> openOutput(const QString& name) override;
  std::shared_ptr<CaptureStream> openCapture() override;

  int sampleRate() const { return sampleRate_; }
  int periodFrames() const { return periodFrames_; }

  // Renders `frames` frames on every opened device.
  void advance(int64_t frames);
  // How long each period waits at most for the decoders to get ahead (10 s until set). A decoder
  // that does not get there meanwhile is taken to be held up by something other than work (its
  // disk does not answer), which a real device does not wait for: the period renders what there
  // is. Tests of such a decoder set it short.
  void setDecoderWaitLimit(std::chrono::milliseconds limit);
  // Frames rendered by advance() so far.
  int64_t clock() const { return clock_; }

  bool isOpen(const QString& name) const;
  // The recording of a device since it was opened (or last cleared): interleaved stereo floats.
  // Empty for a device never opened.
  std::vector<float> recording(const QString& name) const;
  void clearRecordings();
  // Recording costs memory; benchmarks switch it off.
  void setRecordingEnabled(bool on);

  void removeDevice(const QString& name);
  void addDevice(const QString& name);
  void setOpensHang(bool hang);
  // Opens asked of the backend so far (hanging ones included).
  int opensStarted() const;

  void setInputAvailable(bool available);
  void feedInput(const QByteArray& u8Stereo);
  void removeInput();

 private:
  QString resolve(const QString& name) const;

  QStringList names_;
  int sampleRate_;
  int periodFrames_;
  QString defaultName_;
  int64_t clock_ = 0;
  std::atomic<int64_t> decoderWaitMs_{10000};
  bool recordingEnabled_ = true;
  bool inputAvailable_ = true;
  mutable std::mutex mutex_;
  std::map<QString, std::shared_ptr<VirtualOutputDevice>> devices_;
  std::vector<std::shared_ptr<VirtualOutputDevice>> lost_;  // removed while open
  std::condition_variable openCv_;
  bool opensHang_ = false;
  int opensStarted_ = 0;
  std::vector<std::weak_ptr<CaptureStream>> captures_;
};

}  // namespace tarvo
