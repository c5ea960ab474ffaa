#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/audio/AudioPlayer.h"

namespace tarvo {

class AudioDecoder;

// The media player control as the program uses it: one file at a time, played through the audio
// engine on a named output device.
//
// - FileName set: stops playback without an end event, releases the previous file, opens the new
//   one and gives its length, so Duration() is valid on the next statement; position 0.
//   FileName() returns the exact text set. The empty text unloads. A file that cannot be decoded
//   raises VbError and leaves the player unloaded (FileName() then reads ""). The length is exact
//   but for a file whose length only a decode of the whole file can tell (damage was cut out of
//   it): that decode is not waited for. Duration() is then the most the file can play, and
//   becomes the length that plays once it is measured aside or the file has been read to its
//   end; DurationChanged follows.
// - Play() starts at CurrentPosition (from the start when the track has ended); Stop() stops and
//   keeps the position; Pause() pauses. PlayState(): 0 stopped, 1 paused, 2 playing.
// - CurrentPosition: seconds of the file, what has been rendered. It may be set before Play and
//   while playing; a value at or beyond Duration() ends the track: playback stops, the position
//   stays at Duration() and the end event follows (once).
// - Volume in hundredths of a decibel (0 full, -10000 silent), Balance -10000..10000, Mute, Rate
//   (1.0 normal; speed and pitch together). Changes apply at once while playing, ramped over one
//   device period.
// - EndOfStream(result) is emitted once at the natural end of the track (or a position set at its
//   end), on this object's thread through its event loop; never for Stop or a new FileName.
//   onEndOfStream, when set, is called just before the signal.
// - AutoStart (default false): when true, a successful FileName set starts playback.
// - setOutputDevice(name) routes to the named device; an unknown name, the empty name and
//   kDefaultDeviceName use the system default. A sound server that does not answer within
//   kDeviceOpenTimeoutMs raises VbError (kAudioErrNoDevice) from setOutputDevice and Play; the
//   player stays unrouted and Play asks again. A device that went away is opened afresh by Play.
// - setDefaultFallback(false): a named device that cannot be opened is never replaced by the
//   system default: setOutputDevice and Play raise VbError (kAudioErrNoDevice) and the player
//   stays unrouted. For sound meant for one listener only (headphones), which must not reach the
//   main output when that device is missing.
class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  enum PlayStateValue { mpStopped = 0, mpPaused = 1, mpPlaying = 2 };

  explicit MediaPlayer(QObject* parent = nullptr);
  ~MediaPlayer() override;

  QString FileName() const { return fileName_; }
  void setFileName(const QString& path);
  // The same with a decoder already opened on the file (AudioDecoder::open): a caller that opens
  // it first learns that a file cannot be decoded while the player still holds its previous file.
  // A null decoder unloads.
  void setFileName(const QString& path, std::unique_ptr<AudioDecoder> opened);

  bool AutoStart() const { return autoStart_; }
  void setAutoStart(bool on) { autoStart_ = on; }

  double Duration() const;
  double CurrentPosition() const;
  void setCurrentPosition(double seconds);

  double Rate() const;
  void setRate(double rate);
  long Volume() const;
  void setVolume(long hundredthsDb);
  long Balance() const;
  void setBalance(long balance);
  bool Mute() const;
  void setMute(bool mute);

  int PlayState() const;
  void Play();
  void Stop();
  void Pause();

  // The device name as set ("" until set), and the name of the device actually used
  // (kDefaultDeviceName for the default, also after a fallback; "" until routed).
  QString outputDevice() const { return deviceName_; }
  QString activeOutputDevice() const;
  void setOutputDevice(const QString& name);
  bool defaultFallback() const { return defaultFallback_; }
  void setDefaultFallback(bool on) { defaultFallback_ = on; }

  std::function<void(int result)> onEndOfStream;

  // Whether Duration() is the exact length (see FileName).
  bool DurationKnown() const { return player_->lengthKnown(); }

  // The engine player underneath, for layers that need more than this control offers.
  AudioPlayer& engine() { return *player_; }

 signals:
  void EndOfStream(int result);
  // The length of the file loaded became known after its load: Duration() gives it. Emitted on
  // this object's thread through its event loop, before the file's end event.
  void DurationChanged();

 private:
  void route();
  void deliverEnd(uint64_t token);

  std::unique_ptr<AudioPlayer> player_;
  QString fileName_;
  QString deviceName_;
  bool paused_ = false;
  bool autoStart_ = false;
  bool defaultFallback_ = true;
};

}  // namespace tarvo
