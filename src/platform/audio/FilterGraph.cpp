#include "platform/audio/FilterGraph.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/DeviceList.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kSource = QStringLiteral("FilterGraph");

[[noreturn]] void refuse(const QString& what) {
  throw VbError(vbErrInvalidProcedureCall, kSource, what);
}

}  // namespace

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph() = default;

QStringList FilterGraph::rendererNames() const {
  QStringList names{kDefaultDeviceName};
  names << outputDeviceNames();
  return names;
}

bool FilterGraph::addRenderer(const QString& name) {
  if (name.isEmpty() || !rendererNames().contains(name, Qt::CaseSensitive)) return false;
  renderer_ = name;
  return true;
}

void FilterGraph::renderFile(const QString& path) {
  // Open first: a file that cannot be read leaves the graph as it was.
  std::unique_ptr<AudioDecoder> decoder =
      AudioDecoder::open(path, AudioDecoder::LengthCheck::Later);
  const double length = decoder->duration();
  const bool seekable = decoder->seek(0);

  if (player_) player_->stop();
  player_.reset();
  opened_ = std::move(decoder);
  state_ = kStopped;
  if (renderer_.isEmpty()) renderer_ = kDefaultDeviceName;
  path_ = path;
  rendered_ = true;
  duration_ = length;
  seekable_ = seekable;
  pending_ = 0.0;
}

AudioPlayer& FilterGraph::ensurePlayer() {
  if (!player_) {
    auto player = std::make_unique<AudioPlayer>();
    // The file renderFile() opened; a player made again after it (a graph whose first player
    // could not be made) opens it again, and raises when it can no longer be opened.
    if (opened_)
      player->load(std::move(opened_), path_);
    else
      player->load(path_);
    player->setVolume(int(volume_));
    player->setBalance(int(balance_));
    player->setRate(rate_);
    duration_ = player->duration();
    if (pending_ > 0.0) player->seek(std::min(pending_, duration_));
    player_ = std::move(player);
  }
  return *player_;
}

void FilterGraph::run() {
  if (!rendered_) return;
  AudioPlayer& player = ensurePlayer();
  // A device that went away (unplugged, dropped by the server) is opened afresh by its name.
  if (!player.output() || player.output()->lost()) {
    OutputOpening opened = AudioEngine::instance().openOutputWithin(renderer_);
    if (opened.status == OutputOpening::Status::NoAnswer)
      throw VbError(kAudioErrNoDevice, kSource,
                    QStringLiteral("The sound server did not answer: the audio device \"%1\" "
                                   "could not be opened.")
                        .arg(renderer_));
    if (!opened.device)
      throw VbError(kAudioErrNoDevice, kSource,
                    QStringLiteral("The audio device \"%1\" cannot be opened.").arg(renderer_));
    player.setOutput(std::move(opened.device));
  }
  // A graph run at the end of its file renders nothing; the player would start again instead.
  if (!player.atEnd()) player.play();
  state_ = kRunning;
}

void FilterGraph::pause() {
  if (!rendered_) return;
  if (player_) player_->stop();
  state_ = kPaused;
}

void FilterGraph::stop() {
  if (!rendered_) return;
  if (player_) player_->stop();
  state_ = kStopped;
}

double FilterGraph::duration() const {
  if (!rendered_) return 0.0;
  return player_ ? player_->duration() : duration_;
}

bool FilterGraph::lengthKnown() const {
  return player_ ? player_->lengthKnown() : !opened_ || opened_->lengthKnown();
}

double FilterGraph::exactDuration() {
  if (!rendered_) return 0.0;
  if (lengthKnown()) return duration();
  const std::atomic<bool> never{false};
  const int64_t frames = AudioDecoder::measureLength(path_, never);
  if (opened_) {
    opened_->setLength(frames);
    duration_ = opened_->duration();
    return duration_;
  }
  return double(frames) / double(player_->fileSampleRate());
}

double FilterGraph::currentPosition() const {
  if (!rendered_) return 0.0;
  return player_ ? player_->position() : pending_;
}

void FilterGraph::setCurrentPosition(double seconds) {
  if (!rendered_ || std::isnan(seconds)) return;
  const double length = duration();
  seconds = std::clamp(seconds, 0.0, length);
  if (!player_) {
    pending_ = seconds;
    return;
  }
  player_->seek(seconds);
  // A running graph keeps rendering from the new position, also after it had reached the end.
  if (state_ == kRunning && seconds < length && player_->output()) player_->play();
}

bool FilterGraph::canSeekForward() const { return rendered_ && seekable_; }

bool FilterGraph::canSeekBackward() const { return rendered_ && seekable_; }

void FilterGraph::setRate(double rate) {
  if (!(rate >= 0.1 && rate <= 10.0)) refuse(QStringLiteral("The playback rate is not supported."));
  rate_ = rate;
  if (player_) player_->setRate(rate);
}

void FilterGraph::setVolume(long hundredthsDb) {
  if (hundredthsDb < -10000 || hundredthsDb > 0)
    refuse(QStringLiteral("The volume must lie between -10000 and 0."));
  volume_ = hundredthsDb;
  if (player_) player_->setVolume(int(hundredthsDb));
}

void FilterGraph::setBalance(long balance) {
  if (balance < -10000 || balance > 10000)
    refuse(QStringLiteral("The balance must lie between -10000 and 10000."));
  balance_ = balance;
  if (player_) player_->setBalance(int(balance));
}

}  // namespace tarvo
