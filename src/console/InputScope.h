#pragma once
// The input scope in the strip across the top of the console (Picture6): the waveform of what the
// recording input hears, the left channel in Scope3(0) and the right in Scope3(1), redrawn from the
// newest 256 recorded frames at every tick of Scopetimer.
//
// The recording device (the default input, stereo 8-bit unsigned at 11025 Hz) is opened when the
// console loads and closed when it unloads. Having no input is a normal case: the tick then does
// nothing and the boxes stay as they were. The tick never waits for the device: the capture layer
// keeps the newest sound, and a device that goes away mid-run ends the tick at once.
//
// Drawing: each box is 255 units wide and ScopeScaleHeight (1024) units high, y growing down;
// the byte of sample i (silence 128) times the gain gSpectralDisplay is the trace's y at x = i.
// With the default gain 5 silence lies at 640, with gain 4 on the middle line.
//
// A tick that would show nothing does not run: while there is no input, or the strip is not on
// the screen (hidden, or the console minimised or hidden), Scopetimer sleeps (VbTimer::
// setSleeping) and costs no wake-ups; it wakes when the input opens or the strip shows again.
// A tick that would draw the very picture the boxes already show (the same recording, gain,
// scale and colours, nothing drawn over them since: an input that hears silence) leaves them
// as they are.

#include <QPointF>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/Capture.h"

class QObject;

namespace tarvo {

class frmCons;
class Label;
class PictureBox;

class InputScope {
 public:
  static constexpr int kScaleWidth = 255;
  using Trace = std::array<QPointF, Capture::kFrames>;

  explicit InputScope(frmCons& console);
  ~InputScope();

  // Console load and unload: opens and closes the recording device.
  void open();
  void close();
  // "Capture is open": the console's wave-input handle.
  bool WaveInHandle() const { return capture_.isOpen(); }

  // One reading and one redraw; error tag " Vis".
  void Scopetimer_Timer();

  // The trace of one channel (0 left, 1 right) of 256 recorded frames, in scale units.
  static Trace trace(const uint8_t* bytes, int channel, int gain);
  // Draws a trace into a scope box whose drawing scale is 255 x scaleHeight units: one connected
  // line from (-1, scaleHeight / 2) through every point, in the box's ForeColor.
  static void draw(PictureBox* box, const Trace& points, int scaleHeight);

  // Puts Scopetimer to sleep while a tick would show nothing, wakes it otherwise.
  void updateSleep();

  std::array<PictureBox*, 2> Scope3{};
  Label *Label48 = nullptr, *Label49 = nullptr;

 private:
  // What the boxes show since the last drawing: the recording and everything else the picture
  // depends on. Valid while `shownValid_`.
  struct Shown {
    std::array<uint8_t, Capture::kBytes> bytes{};
    int gain = 0;
    int height = 0;
    std::array<uint64_t, 2> revision{};
    std::array<int64_t, 2> foreColor{};
    bool operator==(const Shown&) const = default;
  };
  Shown shownKey(const uint8_t* bytes, int gain, int height) const;

  frmCons& c_;
  Capture capture_;
  Shown shown_;
  bool shownValid_ = false;
  std::unique_ptr<QObject> watcher_;  // follows the strip and the console being shown
};

}  // namespace tarvo
