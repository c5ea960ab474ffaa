#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/audio/FilterGraph.h"

namespace tarvo {

// Plays one audio file through a filter graph whose audio renderer is chosen by name, so that a
// file can be heard on a sound device other than the system default. The console keeps one as
// its pre-fade-listen player; the library and the intake use others only to measure a file's
// length (GraphFile, then GraphDuration), which opens no sound device.
//
// A new graph is built for every file. The members that reach the graph (transport, level, rate,
// position, state and duration) do nothing while nothing is loaded, and their reads then give 0.
// Graph failures (a file that cannot be rendered, a refused rate, volume or balance, a renderer
// whose device cannot be opened when playing) reach the caller as VbError.
//
// Units: volume in hundredths of a decibel (0 full, -10000 silence); balance -10000 (left only)
// to 10000 (right only); duration and positions in seconds; rate a factor of normal speed; play
// state 0 stopped, 1 paused, 2 running.
class cDshow {
 public:
  using GraphFactory = std::function<std::unique_ptr<FilterGraph>()>;

  // Builds no graph. `factory` makes the graph for each file (the engine's graph by default).
  cDshow();
  explicit cDshow(GraphFactory factory);
  ~cDshow();
  cDshow(const cDshow&) = delete;
  cDshow& operator=(const cDshow&) = delete;

  // Set when a seek asked to go beyond the end and was held at the duration; GraphPlay clears
  // it after rewinding, a successful load clears it.
  bool AtEnd = false;

  // Loads a file: drops the old graph, builds a new one with the renderer named by
  // OutPutDevice and renders the file into it. Raises when the file cannot be rendered; the
  // object is then unloaded and GraphFile still reads the previous successfully rendered path.
  void setGraphFile(const QString& path);
  QString GraphFile() const { return fileName_; }

  // The renderer name used by the next load; "" or a name no renderer has means "Default WaveOut
  // Device", which the object then keeps.
  void setOutPutDevice(const QString& name) { deviceName_ = name; }

  void setGraphVolume(long hundredthsDb);
  long GraphVolume() const;
  void setGraphBalance(long balance);
  double GraphRate() const;
  void setGraphRate(double rate);
  double GraphPosition() const;
  // Seeks: beyond the end lands on the end and sets AtEnd; before 0 lands on 0; only in a
  // direction the graph can seek.
  void setGraphPosition(double seconds);
  long GraphPlayState() const;
  // The length of the file loaded. For a file whose length only a decode of the whole file can
  // tell (damage was cut out of it), the most it can play until that length is known.
  double GraphDuration() const;
  // The exact length, for a caller that keeps it (a meter): GraphDuration when it is exact,
  // otherwise told here by a decode of the whole file, which can take seconds.
  double GraphExactDuration();

  bool GraphMuted() const { return muted_; }
  // True keeps the current volume and silences the graph; False restores the kept volume.
  void setGraphMute(bool mute);

  // Starts or resumes playback; after a seek beyond the end starts from 0.
  void GraphPlay();
  // Pauses, or resumes after its own pause.
  void GraphPause();
  // Stops the graph without moving the position.
  void GraphStop();

 private:
  void BuildGraph();
  bool CanSeekForward() const;
  bool CanSeekBackward() const;
  void ReleaseGraph();
  bool findRenderer();

  GraphFactory factory_;
  std::unique_ptr<FilterGraph> graph_;
  QString renderer_;  // the renderer added to the current graph; "" when none
  bool loaded_ = false;
  bool paused_ = false;
  bool muted_ = false;
  long savedVolume_ = 0;
  QString deviceName_;
  QString fileName_;
};

}  // namespace tarvo
