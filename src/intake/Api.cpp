#include "intake/Api.h"

#include <QElapsedTimer>
#include <memory>
#include <vector>

#include "app/globals.h"
#include "platform/cd/CdDrive.h"
#include "platform/cd/MciCdDevice.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"

namespace tarvo {

namespace {

constexpr int64_t kReadyWaitMs = 5000;

class MonotonicClock final : public DriveScanClock {
 public:
  MonotonicClock() { timer_.start(); }
  int64_t nowMs() override { return timer_.elapsed(); }
  void idle() override { waitAtLeast(50); }

 private:
  QElapsedTimer timer_;
};

DriveScanClock* gClock = nullptr;

DriveScanClock& clock() {
  static MonotonicClock monotonic;
  return gClock ? *gClock : monotonic;
}

std::vector<std::shared_ptr<CdDrive>> drives() {
  return listCdDrives(App::Path() + QStringLiteral("/cdrip.ini"));
}

// The device path of the drive the last scan found holding audio ("" when none).
QString gAudioDrive;

// "open cdaudio" takes the drive the scan found holding audio, else the first drive.
class ScanDriveChooser final : public CdAudioDriveChooser {
 public:
  std::shared_ptr<CdDrive> cdAudioDrive() override {
    const auto all = drives();
    for (const auto& d : all)
      if (!gAudioDrive.isEmpty() && d->device() == gAudioDrive) return d;
    return all.empty() ? nullptr : all.front();
  }
};

void send(const QString& command) { SendCdCommand(command); }

}  // namespace

int SendCdCommand(const QString& command, QString* answer) {
  static ScanDriveChooser chooser;
  MciCdDevice::instance().setDriveChooser(&chooser);
  return mciSendString(command, answer);
}

namespace {
// The image drive whose tray the door command last opened ("" when none): the drive check closes
// the device while the tray is open, and the next door command must still close that tray.
QString gOpenedImageTray;
}  // namespace

void OpenCdDoor() {
  const MciCdDevice& device = MciCdDevice::instance();
  if (device.isOpen() && device.drive() && device.drive()->isImage())
    gOpenedImageTray = device.drive()->device();
  send(QStringLiteral("set cd door open"));
  gCdDoorOpen = true;
}

void CloseCdDoor() {
  if (!MciCdDevice::instance().isOpen() && !gOpenedImageTray.isEmpty())
    imageCdDrive(gOpenedImageTray)->closeTray();
  else
    send(QStringLiteral("set cd door closed"));
  gOpenedImageTray.clear();
  gCdDoorOpen = false;
}

void CloseOpenedImageTray() {
  if (!gOpenedImageTray.isEmpty()) CloseCdDoor();
}

void CloseAllMciDevices() { send(QStringLiteral("close all")); }

void OpenCdAudioDevice() { send(QStringLiteral("open cdaudio alias cd wait shareable")); }

void SetCdTimeFormatTmsf() { send(QStringLiteral("set cd time format tmsf wait")); }

void PrepareCdAudio() {
  CloseCdDoor();
  OpenCdAudioDevice();
  SetCdTimeFormatTmsf();
}

void setDriveScanClock(DriveScanClock* c) { gClock = c; }

QString GetCdDriveStatus() {
  bool audio = false;
  bool notReady = false;
  QString audioDrive;
  for (const auto& drive : drives()) {
    DriveScanClock& c = clock();
    const int64_t deadline = c.nowMs() + kReadyWaitMs;
    for (;;) {
      c.idle();
      const CdDriveState s = drive->state();
      // A drive the user may not open will not become ready by waiting.
      if (s == CdDriveState::Ready || s == CdDriveState::NoAccess || c.nowMs() > deadline) break;
    }
    if (drive->state() == CdDriveState::Ready) {
      const auto toc = drive->readToc();
      if (toc && toc->hasAudio()) {
        audio = true;
        if (audioDrive.isEmpty()) audioDrive = drive->device();
      }
    } else {
      notReady = true;
    }
  }
  gAudioDrive = audioDrive;
  if (audio) return QStringLiteral("Audio");
  return notReady ? QStringLiteral("Not Ready Or In Use") : QString();
}

}  // namespace tarvo
