#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace tarvo {

class AudioDecoder;
class AudioPlayer;

// A playback graph for one audio file, played through the audio engine on an audio renderer
// chosen by name.
//
// Renderers: rendererNames() lists the audio renderers that can be added to a graph:
// kDefaultDeviceName ("Default WaveOut Device", the system's default output) first, then the
// engine's output device names in the backend's order. Names are compared exactly (case
// sensitive). Adding a renderer opens nothing: the device is opened when the graph first runs.
//
// Rendering: renderFile() opens the file with the decoder and gives its length; no sound device is
// opened and no decoding thread is started, so a graph used only to measure a file's length stays
// cheap. The length is exact but for a file whose length only a decode of the whole file can tell
// (damage was cut out of it): renderFile() does not wait for that decode, duration() is the most
// the file can play, and becomes the length that plays once the graph has played and the length
// is measured (as the engine player measures it); exactDuration() makes that decode at once. The
// engine player is made on the first run() and plays the file renderFile() opened; it always
// plays the path of the last successful renderFile(), which stays fixed until the next
// successful renderFile().
//
// Transport and state: run(), pause() and stop() set the graph's state (0 stopped, 1 paused,
// 2 running) at once; the state stays "running" when the file plays to its end (the graph then
// renders nothing), as a graph that has completed still runs. stop() does not move the position.
// run() continues from the current position; at the end of the file it plays nothing.
//
// Units: duration and positions in seconds (double); rate a factor of normal speed (varispeed);
// volume in hundredths of a decibel, 0 full level to -10000 silence; balance -10000 (left only) to
// 10000 (right only). Values outside these ranges are refused with VbError 5 and change nothing.
// A position is held within 0..duration.
//
// Errors are raised as tarvo::VbError with the graph's description: renderFile() on a file the
// decoder cannot read (the audio layer's numbers 53, 75, 321), run() when the renderer's device
// cannot be opened (68) or the file can no longer be opened.
//
// Every member is called from one owner thread. The members are virtual so a caller can be given
// another graph (one that cannot seek, for instance).
class FilterGraph {
 public:
  enum State { kStopped = 0, kPaused = 1, kRunning = 2 };

  FilterGraph();
  virtual ~FilterGraph();
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  // The audio renderers that can be added, by name.
  virtual QStringList rendererNames() const;
  // Adds the renderer of that name (replacing any renderer added before). Returns false, and
  // changes nothing, when no renderer has that exact name.
  virtual bool addRenderer(const QString& name);
  // The name of the renderer added; "" when none was added.
  QString renderer() const { return renderer_; }

  // Renders the file into the graph up to the renderer (the default renderer when none was added):
  // stops the graph, opens and measures the file, position 0. On failure raises VbError and keeps
  // what was rendered before.
  virtual void renderFile(const QString& path);
  bool isRendered() const { return rendered_; }
  // The path of the last successful renderFile(); "" before.
  QString file() const { return path_; }

  virtual void run();
  virtual void pause();
  virtual void stop();
  virtual State state() const { return state_; }

  virtual double duration() const;
  // The exact length: duration() when it is exact; otherwise the file is decoded whole here to
  // tell it (seconds for a long file), for a caller that keeps the length. Raises VbError when
  // the file can no longer be read.
  virtual double exactDuration();
  virtual double currentPosition() const;
  virtual void setCurrentPosition(double seconds);
  virtual bool canSeekForward() const;
  virtual bool canSeekBackward() const;

  virtual double rate() const { return rate_; }
  virtual void setRate(double rate);
  virtual long volume() const { return volume_; }
  virtual void setVolume(long hundredthsDb);
  virtual long balance() const { return balance_; }
  virtual void setBalance(long balance);

  // The engine player underneath, once the graph has had to play; nullptr before.
  const AudioPlayer* player() const { return player_.get(); }

 private:
  AudioPlayer& ensurePlayer();
  bool lengthKnown() const;

  QString renderer_;
  QString path_;
  bool rendered_ = false;
  double duration_ = 0.0;
  bool seekable_ = false;
  double pending_ = 0.0;  // the position while no player exists
  State state_ = kStopped;
  double rate_ = 1.0;
  long volume_ = 0;
  long balance_ = 0;
  std::unique_ptr<AudioDecoder> opened_;  // the file renderFile() opened, until the first run
  std::unique_ptr<AudioPlayer> player_;
};

}  // namespace tarvo
