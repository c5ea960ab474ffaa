#pragma once

// The disc-burning service: finds recorders, looks at the disc in one, and writes a data session
// of files onto it. Backed by libburn, libisofs and libisoburn.
//
// A drive is named by its address: a device ("/dev/sr0") or a pseudo-drive "stdio:<path>", which
// writes the disc into an image file (used by tests and by machines without a recorder).
//
// A session is an ISO 9660 tree with Rock Ridge and Joliet (long Joliet names) holding the given
// files at its root under their own file names. Blank media get a new disc; appendable media get a
// new session that keeps the files of the earlier ones (a name already on the disc, in any case
// spelling, is replaced by the new file). The disc is left appendable.
//
// Every member is called from one thread (the user-interface thread); the library writes on its
// own thread while startWrite() runs, and progress() and finishWrite() follow it from the caller's
// thread.

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace tarvo {

// A failure of the burning library, with its own message.
class BurnFailure : public std::runtime_error {
 public:
  explicit BurnFailure(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// What lies in a recorder.
enum class DiscState {
  NoDisc,      // the tray is empty
  Blank,       // a blank writable disc
  Appendable,  // a written disc that takes further sessions
  Closed,      // a written disc that takes nothing more (a closed or pressed disc, a DVD-ROM)
  Unsuitable,  // media the recorder cannot write
};

struct DiscMedia {
  DiscState state = DiscState::NoDisc;
  QString profile;  // the media type as the drive reports it ("CD-R", "CD-ROM", "stdio file")
  // Bytes a new session can still take (0 when nothing can be written).
  qint64 freeBytes = 0;
};

struct BurnProgress {
  bool done = false;  // the write has ended (well or not); call finishWrite()
  QString phase;      // what the drive does now ("Writing", "Closing session", ...)
  qint64 sectorsDone = 0;
  qint64 sectorsTotal = 0;
};

// One grabbed drive; released when destroyed.
class BurnDrive {
 public:
  virtual ~BurnDrive() = default;

  virtual QString address() const = 0;
  virtual DiscMedia media() = 0;

  // Builds the next session from the files (each put at the root under its file name) with the
  // volume id given, and returns the number of bytes it will take on the disc. Nothing is written
  // yet. Throws BurnFailure.
  virtual qint64 prepare(const QStringList& files, const QString& volumeId) = 0;
  // Drops a prepared session without writing anything.
  virtual void cancelPrepared() = 0;

  // Starts writing the prepared session; the write runs on the library's own thread.
  virtual void startWrite() = 0;
  // The state of the running write.
  virtual BurnProgress progress() = 0;
  // Once progress() reports done: completes the session (the disc stays appendable). Throws
  // BurnFailure with the library's message when the write failed.
  virtual void finishWrite() = 0;
};

// The burning library of the process.
class BurnSystem {
 public:
  virtual ~BurnSystem() = default;

  // Starts the library (once per process; later calls do nothing). Throws BurnFailure.
  virtual void start() = 0;
  // The addresses of the drives that can write CD media, in the order the scan finds them.
  virtual QStringList recorders() = 0;
  // Grabs the drive of that address. Throws BurnFailure with the library's message when the drive
  // cannot be opened (no such device or folder, no permission, in use).
  virtual std::unique_ptr<BurnDrive> open(const QString& address) = 0;
};

// The burning system in use: libburn unless a test installed another.
BurnSystem& burnSystem();
// Installs a burning system; nullptr restores the libburn one.
void setBurnSystem(std::shared_ptr<BurnSystem> system);

}  // namespace tarvo
