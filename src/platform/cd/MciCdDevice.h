#pragma once

// The CD audio device of the media control command strings: commands such as "open cdaudio alias
// cd wait shareable", "status cd position" or "play cd from 3" go in as text, and a code (0 for
// success) and an answer text come back, as the Windows command-string interface gives them. The
// disc plays digitally: its audio is read from the drive and played by an engine player on the
// program's main output device.
//
// Commands (words are matched without regard to case; "wait", "notify" and "shareable" are
// accepted anywhere and change nothing, as every command here completes before it returns):
//   open cdaudio [alias <name>]           close all | close <alias>
//   set <alias> time format tmsf|msf|milliseconds|ms
//   set <alias> door open|closed          (opening stops playback and releases the disc first)
//   status <alias> media present | ready | mode | number of tracks | current track
//   status <alias> length [track <n>] | position [track <n>] | type track <n> | time format
//   play <alias> [from <position>]        pause <alias>    resume <alias>    stop <alias>
//   seek <alias> to <position>|start|end  (seeking stops playback)
//
// Answers: "true"/"false"; modes "playing", "paused", "stopped", "open", "not ready"; positions
// "tt:mm:ss:ff" (track, then minutes, seconds and frames within it) in the TMSF format,
// "mm:ss:ff" of the disc (2-second lead-in included) in MSF, whole milliseconds from the start of
// track 1 in the millisecond format; lengths "mm:ss:ff" in TMSF and MSF, milliseconds otherwise.
// A position is given in the current format; in TMSF a bare number names a track's start. A
// target outside the disc gives kMciErrOutOfRange and nothing moves.
//
// User-interface thread only.

#include <QString>
#include <memory>
#include <optional>

#include "platform/cd/CdDrive.h"

namespace tarvo {

class AudioPlayer;

// Error codes of the command strings.
enum MciErrorCode : int {
  kMciOk = 0,
  kMciErrUnrecognizedKeyword = 259,
  kMciErrUnrecognizedCommand = 261,
  kMciErrHardware = 262,
  kMciErrInvalidDeviceName = 263,
  kMciErrCannotOpen = 266,
  kMciErrDeviceNotReady = 276,
  kMciErrMissingParameter = 278,
  kMciErrOutOfRange = 282,
  kMciErrDuplicateAlias = 289,
  kMciErrBadTimeFormat = 293,
};

// Chooses the drive that "open cdaudio" opens.
class CdAudioDriveChooser {
 public:
  virtual ~CdAudioDriveChooser() = default;
  // The drive to open, or nullptr when the system has none.
  virtual std::shared_ptr<CdDrive> cdAudioDrive() = 0;
};

class MciCdDevice {
 public:
  static MciCdDevice& instance();
  ~MciCdDevice();

  // Runs one command string; the answer (or "") goes to *answer. Returns 0 or an error code.
  int send(const QString& command, QString* answer = nullptr);

  // Who picks the drive at "open cdaudio" (not owned; nullptr: the first drive the system lists).
  void setDriveChooser(CdAudioDriveChooser* chooser) { chooser_ = chooser; }
  // The output device the disc plays on (the system default unless set).
  void setOutputDevice(const QString& name) { outputName_ = name; }

  bool isOpen() const { return open_; }
  std::shared_ptr<CdDrive> drive() const { return drive_; }
  // The engine player of the disc now loaded, or nullptr.
  AudioPlayer* player() const { return player_.get(); }

 private:
  enum class Format { Tmsf, Msf, Milliseconds };

  MciCdDevice();
  void close();
  // True when a disc is ready; reads its table of contents and loads the player on first sight,
  // and drops both when the disc has gone.
  bool discReady();
  void dropDisc();
  int64_t frame() const;
  int64_t lengthFrames() const;
  int32_t firstLsn() const;
  // The track holding the frame (the last one when at the end).
  const CdTrack* trackAt(int64_t frame) const;
  QString positionText(int64_t frame) const;
  QString lengthText(int64_t frames) const;
  // The frame a position text names in the current format; nullopt when it is outside the disc
  // or not a position.
  std::optional<int64_t> parsePosition(const QString& text) const;
  void moveTo(int64_t frame);

  int status(const QStringList& words, QString& answer);
  int setCommand(const QStringList& words);

  CdAudioDriveChooser* chooser_ = nullptr;
  QString outputName_;
  bool open_ = false;
  QString alias_;
  Format format_ = Format::Msf;
  std::shared_ptr<CdDrive> drive_;
  std::optional<CdToc> toc_;
  std::unique_ptr<AudioPlayer> player_;
  int64_t stoppedFrame_ = 0;  // the position while no player is loaded
  bool paused_ = false;
};

// The program's one call for command strings (the CD audio device is the only device).
int mciSendString(const QString& command, QString* answer = nullptr);

}  // namespace tarvo
