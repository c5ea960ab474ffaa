#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/MixBus.h"

namespace tarvo {

class AudioDecoder;

// One engine player: decodes one file ahead on its own worker thread and is mixed into the bus of
// the output device it is routed to. It knows nothing of backends or of the program's rules;
// MediaPlayer and the filter-graph layer build those on top.
//
// All members are called from the player's owner thread (normally the user-interface thread).
// The end handler runs on the player's worker thread.
//
// Units: positions and durations in seconds of the file (or frames at the file's rate); volume in
// hundredths of a decibel (0 full level, -10000 silent; linear gain 10^(v/2000)); balance
// -10000..10000 (negative lowers the right channel by |b|/100 dB, positive the left; the ends
// silence that side); rate a factor of normal speed applied as varispeed (speed and pitch
// together). Levels, mute and rate persist across loads. Decoded samples are held within full
// scale before the volume applies, so a damaged file plays no louder than the volume lets it.
class AudioPlayer {
 public:
  using EndHandler = std::function<void(uint64_t token)>;

  AudioPlayer();
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Stops, opens `path` and gives its length before returning; position 0. Raises VbError when
  // the file cannot be decoded; the player is then unloaded. The length is exact but for a file
  // whose length only a decode of the whole file can tell (see lengthKnown()).
  void load(const QString& path);
  // Stops and takes a decoder opened by the caller (a source that is no file, such as a disc);
  // path() reports `name`. Position 0. A null decoder unloads. A decoder whose length is not
  // known yet has it measured, as load(path) does.
  void load(std::unique_ptr<AudioDecoder> decoder, const QString& name);
  // Stops and releases the file.
  void unload();
  bool isLoaded() const;
  QString path() const;
  int64_t lengthFrames() const;
  int fileSampleRate() const;
  double duration() const;  // 0 while unloaded

  // Whether the length is the exact one. A file with damage cut out of it, or one that does not
  // hold what its header promises, loads with the most it can play as its length, never less
  // than what plays; its length that plays is measured on a thread of the audio layer's own (a
  // decode of the whole file, which can take seconds) or found when the worker reads the file to
  // its end, whichever comes first, and from then on lengthFrames(), duration(), the position at
  // the end and the holding of seeks follow it. The end comes where the sound ends either way.
  bool lengthKnown() const;
  // Called on another thread when the length of the loaded file has become known after its load.
  // A call the owner hands to its own thread may reach it after a later load: the owner reads the
  // length of what is loaded then.
  void setLengthHandler(std::function<void()> handler);

  // Routes the player to a device's bus (nullptr: to none). Decoding ahead starts once routed.
  void setOutput(std::shared_ptr<OutputDevice> device);
  const std::shared_ptr<OutputDevice>& output() const;

  // Plays from the current position; a player at the end starts again from the beginning.
  // Does nothing while unloaded or unrouted.
  void play();
  // Stops rendering; the position stays.
  void stop();
  bool isPlaying() const;
  // The track has ended (played to its end, or finish()); cleared by a seek or a load.
  bool atEnd() const;

  double position() const;  // seconds; the length once at the end
  int64_t positionFrames() const;
  // Moves to `seconds` (held within 0..duration). Playing continues from there.
  void seek(double seconds);
  void seekFrames(int64_t frame);
  // Ends the track now: playing stops, the position becomes the length and the end handler is
  // called as for a natural end. Nothing happens when already at the end or unloaded.
  void finish();

  void setVolume(int hundredthsDb);
  int volume() const;
  void setBalance(int balance);
  int balance() const;
  void setMute(bool mute);
  bool muted() const;
  void setRate(double rate);  // held within 0.1 .. 10
  double rate() const;

  // A start that does not wait for the owner thread: once `previous` (a player routed to the
  // same device) reaches its end, this player starts at `volume`, in the render period in which
  // `previous` ended (or the next one). What an owner that may be held up past the moment arms, so
  // that the next track follows the last one without silence. Any play, stop, load, seek, finish
  // or routing of this player disarms it, and so does a new arming; so does a stop, load, routing
  // or seek of `previous` (but a seek to its end, which ends it as finish() does). False (and
  // nothing armed) when this player is not loaded or playing, or the two are not routed to the
  // same device, or `previous` does not play towards its end. Armed already on `previous` (or
  // started by its end and not yet taken over), only the level changes, and it is true.
  bool startAfterEndOf(AudioPlayer& previous, int volume);
  // The level of the start armed on another player's end, from the moment it starts until the
  // owner takes the player over (any of the calls that disarm it): the player then keeps that
  // level as its own. Meanwhile volume() reports it, and it overrules setVolume().
  void setStartAfterEndVolume(int volume);
  void cancelStartAfterEnd();
  bool startAfterEndArmed() const;
  // The armed start has been made: `previous` ended and this player plays (or has played) from
  // then on. True until this player is played, stopped, loaded, moved, routed or disarmed, so
  // that its owner, however late, can tell a start the engine made from any other.
  bool startedAfterEnd() const;

  // Called on the worker thread once for each end (natural or finish()), with the token the
  // player had at that end. The handler compares it with token() on its own thread to drop ends
  // that a later load or seek made stale.
  void setEndHandler(EndHandler handler);
  uint64_t token() const;

  // The gain law: linear gains of the left and right channel.
  static void gainsFor(int volume, int balance, bool mute, float& left, float& right);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace tarvo
