#pragma once

// The small procedures of the CD drive: the command strings sent to the CD audio device, and the
// scan that tells whether an audio CD is ready. gCdDoorOpen (app/globals.h) records what the
// program last asked of the tray.
//
// The drives are those of the ripper's drive list (the system's CD drives, then the images of
// "cdrip.ini" in the program folder). The CD audio device opens the drive the last scan found
// holding an audio disc, else the first drive.

#include <QString>
#include <cstdint>

namespace tarvo {

// "set cd door open" and gCdDoorOpen = True; "set cd door closed" and gCdDoorOpen = False. The
// flag is set whether the device took the command or not.
void OpenCdDoor();
void CloseCdDoor();
// Closes the tray of the image drive the door command opened, if one is still open (an image
// has no tray a hand can push back: whoever opened it puts the disc back). Real drives are left
// as they are.
void CloseOpenedImageTray();
// "close all".
void CloseAllMciDevices();
// "open cdaudio alias cd wait shareable".
void OpenCdAudioDevice();
// "set cd time format tmsf wait".
void SetCdTimeFormatTmsf();
// CloseCdDoor, OpenCdAudioDevice, SetCdTimeFormatTmsf.
void PrepareCdAudio();

// "Audio" when a drive holds a disc with an audio track; otherwise "Not Ready Or In Use" when a
// drive is not ready (each drive gets up to 5 seconds to become ready, while the program's events
// run); otherwise "" (no drive, or only data discs).
QString GetCdDriveStatus();

// Sends one command string to the CD audio device (with the drive choice above); returns the
// device's code, the answer goes to *answer.
int SendCdCommand(const QString& command, QString* answer = nullptr);

// The clock of the scan's wait. The program's own is the monotonic clock, and waiting runs the
// event loop; tests install one whose time they move.
class DriveScanClock {
 public:
  virtual ~DriveScanClock() = default;
  virtual int64_t nowMs() = 0;
  // Lets a moment pass.
  virtual void idle() = 0;
};
// nullptr restores the program's own clock. Not owned.
void setDriveScanClock(DriveScanClock* clock);

}  // namespace tarvo
