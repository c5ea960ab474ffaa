/*
 * Drives one AudioPlayer as a media player control: loading a file, transport, levels and the
 * choice of output device. The engine keeps the position and the sound; this layer adds the file
 * name, the device name and paused_, which tells a pause from a stop. Setting a file name stops
 * the engine before loading, and Play() calls route() when there is no usable output. End and
 * length notices arrive on other threads and are queued to this object's thread before anything
 * here reacts.
 */
#include "platform/audio/MediaPlayer.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/DeviceList.h"
#include "platform/vb/VbError.h"

namespace tarvo {

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent), player_(std::make_unique<AudioPlayer>()) {
  player_->setEndHandler([this](uint64_t token) {
    // Worker thread: hand the end to this object's thread.
    QMetaObject::invokeMethod(
        this, [this, token] { deliverEnd(token); }, Qt::QueuedConnection);
  });
  player_->setLengthHandler([this] {
    // Another thread: the length is read on this object's thread.
    QMetaObject::invokeMethod(
        this, [this] { emit DurationChanged(); }, Qt::QueuedConnection);
  });
}

MediaPlayer::~MediaPlayer() {
  // The engine player goes first: its worker (which may post ends to this object) stops here.
  player_.reset();
}

void MediaPlayer::deliverEnd(uint64_t token) {
  // The end waited in the event loop, so another file may have been loaded meanwhile; its token
  // then no longer matches and the notice is dropped.
  if (!player_ || !player_->isLoaded() || player_->token() != token) return;  // stale
  paused_ = false;
  if (onEndOfStream) onEndOfStream(0);
  emit EndOfStream(0);
}

void MediaPlayer::setFileName(const QString& path) {
  player_->stop();
  paused_ = false;
  if (path.isEmpty()) {
    player_->unload();
    fileName_.clear();
    return;
  }
  try {
    player_->load(path);
  } catch (...) {
    fileName_.clear();
    throw;
  }
  fileName_ = path;
  // Play() can throw from route(); by then the file is loaded and named, so a later Play() can
  // still start it.
  if (autoStart_) Play();
}

void MediaPlayer::setFileName(const QString& path, std::unique_ptr<AudioDecoder> opened) {
  if (!opened || path.isEmpty()) {
    setFileName(QString());
    return;
  }
  player_->stop();
  paused_ = false;
  player_->load(std::move(opened), path);
  fileName_ = path;
  if (autoStart_) Play();
}

double MediaPlayer::Duration() const { return player_->duration(); }

double MediaPlayer::CurrentPosition() const { return player_->position(); }

void MediaPlayer::setCurrentPosition(double seconds) {
  if (!player_->isLoaded()) return;
  // NaN fails every comparison, so it would slip past the end check into seek().
  if (std::isnan(seconds)) seconds = 0.0;
  // With a 180 second file, setting 200 finishes the track, and setting 200 again does nothing
  // because atEnd() already holds.
  if (seconds >= player_->duration()) {
    if (!player_->atEnd()) {
      paused_ = false;
      player_->finish();
    }
    return;
  }
  player_->seek(seconds);
}

double MediaPlayer::Rate() const { return player_->rate(); }
void MediaPlayer::setRate(double rate) { player_->setRate(rate); }
long MediaPlayer::Volume() const { return player_->volume(); }
// Clamped while still a long, so a value too big for int cannot wrap: 500 becomes 0, -20000
// becomes -10000.
void MediaPlayer::setVolume(long v) { player_->setVolume(int(std::clamp(v, -10000L, 0L))); }
long MediaPlayer::Balance() const { return player_->balance(); }
void MediaPlayer::setBalance(long b) { player_->setBalance(int(std::clamp(b, -10000L, 10000L))); }
bool MediaPlayer::Mute() const { return player_->muted(); }
void MediaPlayer::setMute(bool mute) { player_->setMute(mute); }

int MediaPlayer::PlayState() const {
  if (player_->isPlaying()) return mpPlaying;
  return paused_ && player_->isLoaded() ? mpPaused : mpStopped;
}

void MediaPlayer::route() {
  auto& engine = AudioEngine::instance();
  OutputOpening opened;
  if (!deviceName_.isEmpty()) opened = engine.openOutputWithin(deviceName_);
  // No second open is tried after NoAnswer, as it could mean another wait on the same server.
  if (!opened.device && opened.status != OutputOpening::Status::NoAnswer) {
    if (!defaultFallback_ && !deviceName_.isEmpty() && deviceName_ != kDefaultDeviceName) {
      player_->setOutput(nullptr);
      throw VbError(kAudioErrNoDevice, QStringLiteral("MediaPlayer"),
                    QStringLiteral("The audio device \"%1\" cannot be opened.").arg(deviceName_));
    }
    opened = engine.openOutputWithin(kDefaultDeviceName);
  }
  if (opened.status == OutputOpening::Status::NoAnswer) {
    // A sound server that hangs: the player stays unrouted (Play tries again) and the caller
    // shows the error instead of the program waiting for the server.
    player_->setOutput(nullptr);
    throw VbError(kAudioErrNoDevice, QStringLiteral("MediaPlayer"),
                  QStringLiteral("The sound server did not answer: the audio device \"%1\" "
                                 "could not be opened.")
                      .arg(deviceName_.isEmpty() ? kDefaultDeviceName : deviceName_));
  }
  player_->setOutput(std::move(opened.device));
}

void MediaPlayer::setOutputDevice(const QString& name) {
  // Stored before routing, so that when route() throws, the next Play() tries this same name.
  deviceName_ = name;
  route();
}

QString MediaPlayer::activeOutputDevice() const {
  const auto& d = player_->output();
  return d ? d->name() : QString();
}

void MediaPlayer::Play() {
  if (!player_->isLoaded()) return;
  // A device that went away (unplugged, dropped by the server) is opened afresh by its name.
  if (!player_->output() || player_->output()->lost()) route();
  // Reached only if route() did not throw; otherwise paused_ keeps its value and a paused track
  // still reads as paused.
  player_->play();
  paused_ = false;
}

void MediaPlayer::Stop() {
  player_->stop();
  paused_ = false;
}

void MediaPlayer::Pause() {
  // Pausing a stopped track leaves it stopped.
  if (!player_->isPlaying()) return;
  player_->stop();
  paused_ = true;
}

}  // namespace tarvo
