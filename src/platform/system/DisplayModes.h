#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

namespace tarvo {

// How far the display modes of the primary output can be listed and switched.
enum class DisplayModeStatus {
  Ok,         // listed (or switched)
  NotX11,     // the program does not run on an X server (Wayland, offscreen, ...)
  NoDisplay,  // no X server could be opened
  NoRandr,    // the X server has no RandR extension
  NoOutput,   // no output shows a picture
  BadMode,    // the primary output offers no mode of the requested size
  Failed,     // the server refused the change; the display is as it was
};

QString describeDisplayModeStatus(DisplayModeStatus status);

struct DisplayMode {
  int width = 0;  // pixels, as the output shows it (rotation applied)
  int height = 0;
  double refreshHz = 0;
};

struct DisplayModeList {
  DisplayModeStatus status = DisplayModeStatus::NotX11;
  QString detail;      // why the modes could not be listed; empty when they were
  QString outputName;  // the primary output's name when known
  QSize current;       // the current size of the primary display, always filled when known
  std::vector<DisplayMode> modes;  // in the output's own order; empty unless status is Ok
};

// The display modes of the primary output. Nothing here ends the program: every failure is a
// status value.
class DisplayModes {
 public:
  virtual ~DisplayModes() = default;
  virtual DisplayModeList listModes() = 0;
  // Switches the primary output to a mode of exactly width x height. Returns Ok only when the
  // display shows that size afterwards (also when it already did).
  virtual DisplayModeStatus setSize(int width, int height) = 0;
};

// XRandR on the X server named `displayName` (as in the DISPLAY variable). The connection is
// opened for each call and closed after it; X protocol errors are caught and reported as status.
class XRandrDisplayModes : public DisplayModes {
 public:
  explicit XRandrDisplayModes(QByteArray displayName);
  DisplayModeList listModes() override;
  DisplayModeStatus setSize(int width, int height) override;

 private:
  QByteArray displayName_;
};

// For a system where modes cannot be listed or switched: reports the reason and the current size
// of the primary screen, and switches nothing.
class UnavailableDisplayModes : public DisplayModes {
 public:
  UnavailableDisplayModes(DisplayModeStatus why, QString detail);
  DisplayModeList listModes() override;
  DisplayModeStatus setSize(int width, int height) override;

 private:
  DisplayModeStatus why_;
  QString detail_;
};

// The layer that fits the running GUI: XRandR on the DISPLAY server when the GUI runs on X11
// (platform "xcb"), otherwise the unavailable layer.
std::unique_ptr<DisplayModes> makeSystemDisplayModes();

// The program's display-mode layer, made by makeSystemDisplayModes on first use. Tests put their
// own in with setDisplayModes; passing nullptr goes back to the system's.
DisplayModes& displayModes();
void setDisplayModes(std::unique_ptr<DisplayModes> modes);

// The primary screen's size in logical pixels, an empty size without a GUI.
QSize primaryScreenSize();

}  // namespace tarvo
