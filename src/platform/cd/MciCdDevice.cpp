/*
 * Carries out text commands for a single CD audio device and answers with a code and a text. send
 * splits the command and checks the alias, then handles it or passes it to status or setCommand.
 * Commands that need the disc call discReady first: it reads the table of contents and builds the
 * player once, and drops both when the drive is no longer ready. After it succeeds toc_ is set,
 * but player_ may still be null. Positions are held as sample frames from the start of the first
 * track, 588 to a sector; parsePosition and positionText convert them to and from the chosen time
 * format.
 */
#include "platform/cd/MciCdDevice.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/DeviceList.h"
#include "platform/cd/CdAudioDecoder.h"

namespace tarvo {

namespace {

QString two(int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Minutes, seconds and sectors, 75 sectors to a second: 4650 sectors are 62 seconds, so 01:02:00.
QString msf(int64_t sectors) {
  return two(sectors / kCdSectorsPerSecond / 60) + u':' +
         two((sectors / kCdSectorsPerSecond) % 60) + u':' + two(sectors % kCdSectorsPerSecond);
}

// Rounds down: the 588 frames of one sector give 13 ms.
int64_t msOfFrames(int64_t frames) { return frames * 1000 / kCdSampleRate; }

// Reads "a[:b[:c[:d]]]" of whole numbers; nullopt for anything else.
std::optional<QList<int64_t>> numberFields(const QString& text, int maxFields) {
  const QStringList parts = text.split(u':');
  if (parts.size() > maxFields) return std::nullopt;
  QList<int64_t> fields;
  for (const QString& p : parts) {
    bool ok = false;
    const qlonglong v = p.toLongLong(&ok);
    if (!ok || v < 0 || p.isEmpty()) return std::nullopt;
    fields.append(v);
  }
  return fields;
}

}  // namespace

MciCdDevice& MciCdDevice::instance() {
  // Never destroyed: a player still loaded at exit must not outlive the audio engine's own
  // objects in the order static objects go.
  static MciCdDevice* device = new MciCdDevice;
  return *device;
}

MciCdDevice::MciCdDevice() : outputName_(kDefaultDeviceName) {}

MciCdDevice::~MciCdDevice() = default;

int mciSendString(const QString& command, QString* answer) {
  return MciCdDevice::instance().send(command, answer);
}

// ---------------------------------------------------------------------------------------------
// The disc.

void MciCdDevice::dropDisc() {
  if (player_) player_->stop();
  player_.reset();
  toc_.reset();
  stoppedFrame_ = 0;
  paused_ = false;
}

// The table of contents is read once and kept until a call finds the drive in another state than
// Ready; the next disc is then read afresh. True means that toc_ is set, not that there is
// something to play.
bool MciCdDevice::discReady() {
  if (!drive_ || drive_->state() != CdDriveState::Ready) {
    dropDisc();
    return false;
  }
  if (!toc_) {
    toc_ = drive_->readToc();
    if (!toc_) return false;
    stoppedFrame_ = 0;
    if (toc_->hasAudio()) {
      try {
        auto decoder = std::make_unique<CdAudioDecoder>(drive_, *toc_);
        auto player = std::make_unique<AudioPlayer>();
        std::shared_ptr<OutputDevice> out = AudioEngine::instance().openOutput(outputName_);
        // The chosen output may not open; the default one is tried before giving the player its
        // output.
        if (!out) out = AudioEngine::instance().openOutput(kDefaultDeviceName);
        player->setOutput(out);
        player->load(std::move(decoder), drive_->name());
        // Handed over last, so player_ is not set before the output and the disc are loaded.
        player_ = std::move(player);
      } catch (...) {
        // The table of contents stays: the disc is there, it only cannot be played.
        player_.reset();
      }
    }
  }
  return true;
}

// Without a player, as on a disc with no audio tracks, the position is the one moveTo last stored.
int64_t MciCdDevice::frame() const { return player_ ? player_->positionFrames() : stoppedFrame_; }

int32_t MciCdDevice::firstLsn() const {
  return toc_ && !toc_->tracks.isEmpty() ? toc_->tracks.first().firstLsn : 0;
}

// Counted from the first track to the end of the last audio track, so data tracks after it are
// left out. A disc without audio is measured to the end of its last track.
int64_t MciCdDevice::lengthFrames() const {
  if (!toc_) return 0;
  const QList<CdTrack> audio = toc_->audioTracks();
  const CdTrack& last = audio.isEmpty() ? toc_->tracks.last() : audio.last();
  return int64_t(last.firstLsn + last.sectors - firstLsn()) * kCdFramesPerSector;
}

// Relies on the tracks being in ascending order: the last one that starts at or before the sector
// wins. A sector in a gap therefore belongs to the track before it.
const CdTrack* MciCdDevice::trackAt(int64_t frame) const {
  if (!toc_ || toc_->tracks.isEmpty()) return nullptr;
  const int32_t lsn = firstLsn() + int32_t(frame / kCdFramesPerSector);
  const CdTrack* found = &toc_->tracks.first();
  for (const CdTrack& t : toc_->tracks)
    if (t.firstLsn <= lsn) found = &t;
  return found;
}

QString MciCdDevice::positionText(int64_t frame) const {
  const int64_t sector = frame / kCdFramesPerSector;
  switch (format_) {
    case Format::Milliseconds:
      return QString::number(msOfFrames(frame));
    case Format::Msf:
      // Absolute disc time, with the 150 sectors of lead-in added: frame 0 of a disc that starts
      // at sector 0 reads 00:02:00.
      return msf(firstLsn() + sector + 150);
    case Format::Tmsf: {
      const CdTrack* t = trackAt(frame);
      const int64_t rel = t ? firstLsn() + sector - t->firstLsn : sector;
      return two(t ? t->number : 1) + u':' + msf(std::max<int64_t>(rel, 0));
    }
  }
  return QString();
}

// A length has no lead-in and no track number, so Tmsf is written like Msf here.
QString MciCdDevice::lengthText(int64_t frames) const {
  if (format_ == Format::Milliseconds) return QString::number(msOfFrames(frames));
  return msf(frames / kCdFramesPerSector);
}

// The reverse of positionText, with range checks. The end of the disc itself is refused, as the
// last valid frame is length - 1.
std::optional<int64_t> MciCdDevice::parsePosition(const QString& text) const {
  if (!toc_) return std::nullopt;
  const int64_t length = lengthFrames();
  std::optional<int64_t> frame;
  switch (format_) {
    case Format::Milliseconds: {
      const auto f = numberFields(text, 1);
      if (f) frame = f->first() * kCdSampleRate / 1000;
      break;
    }
    case Format::Msf: {
      const auto f = numberFields(text, 3);
      if (!f) break;
      const int64_t m = f->value(0), s = f->value(1), fr = f->value(2);
      if (s > 59 || fr > 74) break;
      // Takes off the lead-in and the first track's start, so 00:02:00 is frame 0 on a disc that
      // starts at sector 0. Earlier times come out negative and are left out of range.
      const int64_t sector = (m * 60 + s) * kCdSectorsPerSecond + fr - 150 - firstLsn();
      if (sector >= 0) frame = sector * kCdFramesPerSector;
      break;
    }
    case Format::Tmsf: {
      const auto f = numberFields(text, 4);
      if (!f) break;
      const CdTrack* t = toc_->track(int(f->value(0)));
      const int64_t m = f->value(1), s = f->value(2), fr = f->value(3);
      if (!t || s > 59 || fr > 74) break;
      // Time within the track, which must stay inside it. With the disc starting at 0 and track 3
      // at sector 20000, "3:0:10:0" is 750 sectors in, so frame 20750 * 588 = 12201000.
      const int64_t rel = (m * 60 + s) * kCdSectorsPerSecond + fr;
      if (rel >= std::max<int64_t>(t->sectors, 1)) break;
      frame = (t->firstLsn - firstLsn() + rel) * kCdFramesPerSector;
      break;
    }
  }
  if (!frame || *frame < 0 || *frame >= length) return std::nullopt;
  return frame;
}

// The stored frame is set even when there is a player, though frame() then asks the player.
void MciCdDevice::moveTo(int64_t frame) {
  stoppedFrame_ = frame;
  if (player_) player_->seekFrames(frame);
}

// The player goes before the drive that its decoder was given.
void MciCdDevice::close() {
  dropDisc();
  drive_.reset();
  open_ = false;
  alias_.clear();
}

// ---------------------------------------------------------------------------------------------
// Commands.

int MciCdDevice::send(const QString& command, QString* answer) {
  QString reply;
  QStringList words;
  // Everything is put in lower case, aliases included, so case makes no difference. The flag words
  // dropped below have no effect wherever they stand.
  for (const QString& w : command.trimmed().toLower().split(
           QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (w != u"wait" && w != u"notify" && w != u"shareable") words.append(w);
  }
  // The single way out of a command: after an error the answer is emptied, so no half-made reply
  // gets through.
  auto done = [&](int code) {
    if (answer) *answer = code == kMciOk ? reply : QString();
    return code;
  };
  if (words.size() < 2) return done(kMciErrUnrecognizedCommand);
  const QString verb = words[0];

  if (verb == u"open") {
    if (words[1] != u"cdaudio") return done(kMciErrCannotOpen);
    QString alias = QStringLiteral("cdaudio");
    if (words.size() >= 4 && words[2] == u"alias")
      alias = words[3];
    else if (words.size() > 2)
      return done(kMciErrUnrecognizedKeyword);
    // One device can be open at a time, whatever alias is asked for.
    if (open_) return done(kMciErrDuplicateAlias);
    std::shared_ptr<CdDrive> drive;
    if (chooser_) {
      drive = chooser_->cdAudioDrive();
    } else {
      const QStringList devices = systemCdDevices();
      if (!devices.isEmpty()) drive = systemCdDrive(devices.first());
    }
    if (!drive) return done(kMciErrCannotOpen);
    // The disc is not looked at yet, so open succeeds on an empty drive; the first command that
    // needs the disc reads it.
    drive_ = std::move(drive);
    open_ = true;
    alias_ = alias;
    format_ = Format::Msf;
    return done(kMciOk);
  }

  if (verb == u"close") {
    // "close all" succeeds even when nothing is open.
    if (words[1] == u"all" || (open_ && words[1] == alias_)) {
      close();
      return done(kMciOk);
    }
    return done(kMciErrInvalidDeviceName);
  }

  if (!open_ || words[1] != alias_) return done(kMciErrInvalidDeviceName);

  if (verb == u"status") return done(status(words, reply));
  if (verb == u"set") return done(setCommand(words));

  if (verb == u"play") {
    if (!discReady()) return done(kMciErrDeviceNotReady);
    // The disc is in but has no player, because it has no audio tracks or the player could not be
    // set up.
    if (!player_) return done(kMciErrHardware);
    std::optional<int64_t> from;
    for (int i = 2; i < words.size(); ++i) {
      if (words[i] == u"from" && i + 1 < words.size()) {
        from = parsePosition(words[++i]);
        if (!from) return done(kMciErrOutOfRange);
      } else {
        return done(kMciErrUnrecognizedKeyword);
      }
    }
    // Without "from", play goes on from the current position, or from the beginning once the end
    // is reached.
    if (from)
      moveTo(*from);
    else if (player_->atEnd())
      moveTo(0);
    paused_ = false;
    player_->play();
    return done(kMciOk);
  }

  if (verb == u"pause" || verb == u"stop") {
    if (words.size() > 2) return done(kMciErrUnrecognizedKeyword);
    if (!discReady()) return done(kMciErrDeviceNotReady);
    const bool wasPlaying = player_ && player_->isPlaying();
    if (player_) player_->stop();
    // A second pause keeps the disc paused, while pausing a stopped one leaves it stopped. Stop
    // clears the flag, so a later resume does nothing.
    paused_ = verb == u"pause" && (wasPlaying || paused_);
    return done(kMciOk);
  }

  if (verb == u"resume") {
    if (!discReady()) return done(kMciErrDeviceNotReady);
    if (paused_ && player_) {
      paused_ = false;
      player_->play();
    }
    return done(kMciOk);
  }

  if (verb == u"seek") {
    if (words.size() != 4 || words[2] != u"to") return done(kMciErrMissingParameter);
    if (!discReady()) return done(kMciErrDeviceNotReady);
    std::optional<int64_t> target;
    if (words[3] == u"start")
      target = 0;
    else if (words[3] == u"end")
      target = lengthFrames();
    else
      target = parsePosition(words[3]);
    if (!target) return done(kMciErrOutOfRange);
    if (player_) player_->stop();
    paused_ = false;
    moveTo(*target);
    return done(kMciOk);
  }

  return done(kMciErrUnrecognizedCommand);
}

int MciCdDevice::setCommand(const QStringList& words) {
  // set <alias> time format <f>  |  set <alias> door open|closed
  if (words.size() == 5 && words[2] == u"time" && words[3] == u"format") {
    const QString f = words[4];
    if (f == u"tmsf")
      format_ = Format::Tmsf;
    else if (f == u"msf")
      format_ = Format::Msf;
    else if (f == u"milliseconds" || f == u"ms")
      format_ = Format::Milliseconds;
    else
      return kMciErrBadTimeFormat;
    return kMciOk;
  }
  if (words.size() == 4 && words[2] == u"door") {
    if (words[3] == u"open") {
      // Playback stops and the disc is let go before the tray moves.
      dropDisc();
      return drive_->openTray() ? kMciOk : kMciErrHardware;
    }
    if (words[3] == u"closed") return drive_->closeTray() ? kMciOk : kMciErrHardware;
  }
  return kMciErrUnrecognizedKeyword;
}

int MciCdDevice::status(const QStringList& words, QString& answer) {
  const QStringList item = words.mid(2);
  const QString what = item.join(u' ');
  if (what == u"media present" || what == u"ready") {
    answer = discReady() ? QStringLiteral("true") : QStringLiteral("false");
    return kMciOk;
  }
  if (what == u"mode") {
    // Asked before discReady, which answers false for an open tray and an empty drive alike.
    if (drive_->state() == CdDriveState::TrayOpen) {
      dropDisc();
      answer = QStringLiteral("open");
    } else if (!discReady()) {
      answer = QStringLiteral("not ready");
    } else if (player_ && player_->isPlaying()) {
      answer = QStringLiteral("playing");
    } else {
      answer = paused_ ? QStringLiteral("paused") : QStringLiteral("stopped");
    }
    return kMciOk;
  }
  if (what == u"time format") {
    answer = format_ == Format::Tmsf  ? QStringLiteral("tmsf")
             : format_ == Format::Msf ? QStringLiteral("msf")
                                      : QStringLiteral("milliseconds");
    return kMciOk;
  }

  // The items above answer without a disc; those below need one and may use toc_ from here on.
  if (!discReady()) return kMciErrDeviceNotReady;
  // "track <n>" at the end of an item names one track.
  const CdTrack* track = nullptr;
  QStringList head = item;
  // "length track 3" becomes "length" with track 3 picked out. "current track" is not caught, as
  // it has two words and "track" stands last.
  if (head.size() >= 3 && head[head.size() - 2] == u"track") {
    bool ok = false;
    track = toc_->track(head.last().toInt(&ok));
    if (!ok || !track) return kMciErrOutOfRange;
    head = head.mid(0, head.size() - 2);
  }
  const QString base = head.join(u' ');
  if (base == u"number of tracks" && !track) {
    answer = QString::number(toc_->tracks.size());
  } else if (base == u"current track" && !track) {
    // After a seek to the end the frame lies one past the last; it is pulled back so that the last
    // audio track is named and not a data track behind it.
    const CdTrack* t = trackAt(std::min(frame(), std::max<int64_t>(lengthFrames() - 1, 0)));
    answer = QString::number(t ? t->number : 1);
  } else if (base == u"length") {
    answer = lengthText(track ? int64_t(track->sectors) * kCdFramesPerSector : lengthFrames());
  } else if (base == u"position") {
    answer =
        positionText(track ? int64_t(track->firstLsn - firstLsn()) * kCdFramesPerSector : frame());
  } else if (base == u"type" && track) {
    answer = track->audio ? QStringLiteral("audio") : QStringLiteral("other");
  } else {
    return kMciErrUnrecognizedKeyword;
  }
  return kMciOk;
}

}  // namespace tarvo
