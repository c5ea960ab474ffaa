#pragma once

// The CD burner service the burner form uses: whether the machine has a recorder and which, the
// staging folder whose files make the disc, and burning them as one appendable data session.
//
// - The staging folder is "CD Burning" in the program folder, made on first use and kept between
//   runs. The files lying directly in it (as the file layer lists them: no subfolders, no names
//   beginning with ".") are the disc's content.
// - The recorder is the setting "CDBurner" "Drive" when it is not empty (a device or a pseudo-drive
//   "stdio:<image file>"), otherwise the first drive of the system that writes CD media.
// - Burn checks the disc and the size first, then writes while a burn window shows the drive's
//   progress, and returns when the write is over. Every failure raises VbError with the reason.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace tarvo {

class BurnDrive;

inline constexpr int kCdBurnErrInitialise = 47601;  // the burning library could not start
inline constexpr int kCdBurnErrBurn = 47602;        // a burn was refused or failed

class cSimpleCDBurner {
 public:
  cSimpleCDBurner();
  ~cSimpleCDBurner();
  cSimpleCDBurner(const cSimpleCDBurner&) = delete;
  cSimpleCDBurner& operator=(const cSimpleCDBurner&) = delete;

  // The staging folder's full path, made when missing; "" when it cannot be made.
  QString BurnStagingAreaFolder() const;
  // Nothing here frees memory of a shell: the member stays for its callers and gives nothing.
  void* Allocator() const { return nullptr; }
  // True when a recorder can be used: the configured drive opens, or the scan found one.
  bool HasRecordableDrive();
  // The recorder's address ("/dev/sr0", "stdio:/path/disc.iso"); the configured one even when
  // it cannot be opened; "" when there is none.
  QString RecorderDriveLetter();
  // Burns the staging folder's files to the recorder (see above).
  void Burn();
  // Starts the burning library and keeps the owner window of the burn window. Raises error 47601
  // "Failed to instantiate CDBurn implementation" when the library cannot start.
  void Initialise(QWidget* owner);

 private:
  void requireInitialised(const char* member) const;
  // Finds the recorder once; true when one can be used.
  bool findRecorder();

  bool initialised_ = false;
  QPointer<QWidget> owner_;
  bool searched_ = false;
  bool usable_ = false;
  QString address_;
};

}  // namespace tarvo
