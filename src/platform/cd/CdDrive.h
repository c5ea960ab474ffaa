#pragma once

// CD drives: the system's CD drives and disc images that act as drives. Backed by libcdio.
//
// An image drive is a CUE sheet with its BIN file(s). A sheet naming several files (one file per
// track, say) is one disc of all its files one after the other, each INDEX counted from the start
// of its own file. Its disc is present while the CUE and every file it names can be read and its
// tray is closed; the tray is a flag kept in memory for the
// whole process (opening it takes the disc out), so tray and "disc removed" paths behave as with a
// real drive. Audio in a BIN file is 16-bit little-endian stereo at 44.1 kHz, 2352 bytes a sector.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

typedef struct _CdIo CdIo_t;

namespace tarvo {

inline constexpr int kCdSectorBytes = 2352;     // bytes of audio in one sector
inline constexpr int kCdFramesPerSector = 588;  // stereo sample frames in one sector
inline constexpr int kCdSectorsPerSecond = 75;
inline constexpr int kCdSampleRate = 44100;

struct CdTrack {
  int number = 0;        // the track's number on the disc
  int32_t firstLsn = 0;  // its first sector
  int32_t sectors = 0;   // its length in sectors
  bool audio = true;     // an audio track (false: a data track)
};

// A disc's table of contents: every track in disc order, and where the lead-out begins.
struct CdToc {
  QList<CdTrack> tracks;
  int32_t leadoutLsn = 0;

  // The audio tracks, in disc order.
  QList<CdTrack> audioTracks() const;
  bool hasAudio() const;
  // The track with that number, or nullptr.
  const CdTrack* track(int number) const;
  // The disc id of the CDDB protocol: 8 lower-case hexadecimal digits.
  QString discId() const;
  // The standard CDDB query line: the disc id, the track count, each track's start in frames
  // (with the 2-second lead-in), and the disc's length in seconds, separated by blanks.
  QString cddbQuery() const;
};

enum class CdDriveState {
  Ready,     // a disc is in and can be read
  NoDisc,    // the tray is closed and empty (or the image's files cannot be read)
  TrayOpen,  // the tray is open
  NotReady,  // the drive is busy or still reading the disc
  NoAccess,  // the device may not be opened (permissions)
};

class CdDrive {
 public:
  virtual ~CdDrive() = default;

  // The name the user sees: "Image: <CUE file name>" or the device path.
  virtual QString name() const = 0;
  // The device path ("/dev/sr0") or the CUE file's path.
  virtual QString device() const = 0;
  virtual bool isImage() const = 0;

  // What is in the drive now; never waits.
  virtual CdDriveState state() = 0;
  // The disc's table of contents; nullopt, with the reason in *why, when no disc can be read.
  std::optional<CdToc> readToc(QString* why = nullptr);
  virtual bool openTray(QString* why = nullptr) = 0;
  virtual bool closeTray(QString* why = nullptr) = 0;

  // A libcdio handle on the disc for reading sectors, owned by the caller (cdio_destroy); nullptr
  // with the reason in *why when no disc can be read.
  virtual CdIo_t* openDisc(QString* why = nullptr) = 0;
  // Sectors from the disc's start that can really be read: an image whose BIN file is shorter
  // than its CUE sheet says ends early. A real drive gives INT32_MAX.
  virtual int32_t readableSectors() const = 0;
  // True when audio sectors come in little-endian byte order without asking the drive.
  virtual bool knownLittleEndian() const = 0;
  // True when the audio sectors of the disc last opened with openDisc come from readAudio rather
  // than from the libcdio handle (an image whose sheet names several files).
  virtual bool readsAudioItself() const { return false; }
  // Reads `sectors` audio sectors from `lsn` into `buffer` (2352 bytes each, as stored); false
  // when one lies outside the disc. Only for a drive that reads its audio itself.
  virtual bool readAudio(void* buffer, int32_t lsn, uint32_t sectors);
};

// The drives of the system: the CD devices the system lists, then the image drives named in the
// settings file (section "[Images]", keys "1", "2", ... in number order, each the path of a CUE
// file). A missing settings file lists no images.
std::vector<std::shared_ptr<CdDrive>> listCdDrives(const QString& settingsFile);

// The paths of the image drives named in the settings file, in key order.
QStringList imageDrivePaths(const QString& settingsFile);

// The system's CD devices ("/dev/sr0", ...), whatever the switch below says.
QStringList systemCdDevices();
// Whether listCdDrives includes the system's devices (true by default). Tests switch it off so
// that what they see does not depend on the machine.
void setSystemCdDrivesListed(bool listed);

// One drive of each kind.
std::shared_ptr<CdDrive> systemCdDrive(const QString& device);
std::shared_ptr<CdDrive> imageCdDrive(const QString& cuePath);

// Closes the tray of every image drive (tests start from a known state).
void resetImageTrays();

}  // namespace tarvo
