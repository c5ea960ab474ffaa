/*
 * Lists the modes of the primary display output over XRandR, switches that output to a requested
 * size, and holds the one layer object that displayModes() hands out for both jobs. The layer is
 * built on first use: XRandR when Qt runs on xcb, otherwise an object that answers with a fixed
 * status. An XRandR call sets up an X error trap, opens a new connection into a Session, and then
 * works on the output and its CRTC, or on the older screen size list when there is none. The trap
 * is declared before the session, so the connection closes while errors are still caught.
 */
#include "platform/system/DisplayModes.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

// The X11 headers define macros (None, Status, Bool...) that clash with Qt names: they come last.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tarvo {

QString describeDisplayModeStatus(DisplayModeStatus status) {
  switch (status) {
    case DisplayModeStatus::Ok:
      return QStringLiteral("display modes available");
    case DisplayModeStatus::NotX11:
      return QStringLiteral("display modes cannot be listed or switched on this windowing system");
    case DisplayModeStatus::NoDisplay:
      return QStringLiteral("no X server could be opened");
    case DisplayModeStatus::NoRandr:
      return QStringLiteral("the X server cannot list or switch display modes");
    case DisplayModeStatus::NoOutput:
      return QStringLiteral("no display output is active");
    case DisplayModeStatus::BadMode:
      return QStringLiteral("the display offers no mode of that size");
    case DisplayModeStatus::Failed:
      return QStringLiteral("the display refused the mode change");
  }
  // Reached by a value outside the enumerators. Without a default label, compilers can warn when a
  // new status has no text here.
  return {};
}

QSize primaryScreenSize() {
  // The cast gives null both when no application object exists and when it is a plain
  // QCoreApplication, which has no screens to ask for.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->size() : QSize();
}

// ---------------------------------------------------------------------------------------------
// Unavailable

UnavailableDisplayModes::UnavailableDisplayModes(DisplayModeStatus why, QString detail)
    : why_(why), detail_(std::move(detail)) {}

DisplayModeList UnavailableDisplayModes::listModes() {
  DisplayModeList list;
  list.status = why_;
  // A detail given at construction wins over the general text for the status.
  list.detail = detail_.isEmpty() ? describeDisplayModeStatus(why_) : detail_;
  list.current = primaryScreenSize();
  return list;
}

// The requested size plays no part: the reason stored at construction is the answer.
DisplayModeStatus UnavailableDisplayModes::setSize(int, int) { return why_; }

// ---------------------------------------------------------------------------------------------
// XRandR

namespace {

// Catches X protocol errors while it lives instead of letting Xlib's default handler end the
// program. Only used on the user-interface thread.
class XErrorTrap {
 public:
  // Xlib keeps one error handler for the whole process, so the previous one is saved here and put
  // back by the destructor. The code is zeroed so that an error from an earlier trap is not taken
  // for a new one. It is shared between traps, so a nested trap would wipe the outer one's result.
  XErrorTrap() : previous_(XSetErrorHandler(&XErrorTrap::handler)) { errorCode() = 0; }
  ~XErrorTrap() { XSetErrorHandler(previous_); }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Static because Xlib calls a plain function pointer and passes no user data that could lead
  // back to the trap object.
  static int& errorCode() {
    static int code = 0;
    return code;
  }

 private:
  // Runs when Xlib reads an error from the connection, which for requests without a reply can be
  // long after the call. Code that tests errorCode() therefore needs a round trip such as XSync
  // first. A later error overwrites an earlier one.
  static int handler(Display*, XErrorEvent* e) {
    errorCode() = e->error_code;
    return 0;
  }
  XErrorHandler previous_;
};

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// This deleter and the next three pair each RandR structure with its own free function; plain
// delete would be wrong for memory that the library allocated.
struct ResourcesFree {
  void operator()(XRRScreenResources* r) const {
    if (r) XRRFreeScreenResources(r);
  }
};
struct OutputFree {
  void operator()(XRROutputInfo* o) const {
    if (o) XRRFreeOutputInfo(o);
  }
};
struct CrtcFree {
  void operator()(XRRCrtcInfo* c) const {
    if (c) XRRFreeCrtcInfo(c);
  }
};
struct ConfigFree {
  void operator()(XRRScreenConfiguration* c) const {
    if (c) XRRFreeScreenConfigInfo(c);
  }
};
using ResourcesPtr = std::unique_ptr<XRRScreenResources, ResourcesFree>;
using OutputPtr = std::unique_ptr<XRROutputInfo, OutputFree>;
using CrtcPtr = std::unique_ptr<XRRCrtcInfo, CrtcFree>;
using ConfigPtr = std::unique_ptr<XRRScreenConfiguration, ConfigFree>;

// A rotation is a bit mask that may also carry reflection bits, so it is tested with a mask
// instead of being compared for equality.
bool rotatedQuarter(Rotation r) { return (r & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// Divides the dot clock by the dots in one full frame, blanking included: 148500000 / (2200 *
// 1125) gives 60 Hz. Doublescan sends each line twice and interlace sends half the lines per
// field, so the line count is adjusted first. It is a double so that an odd total keeps its half:
// 1125 interlaced counts as 562.5. A result of 0 means the rate is unknown.
double refreshOf(const XRRModeInfo& m) {
  double v = m.vTotal;
  if (m.modeFlags & RR_DoubleScan) v *= 2;
  if (m.modeFlags & RR_Interlace) v /= 2;
  if (m.hTotal == 0 || v <= 0) return 0;
  return static_cast<double>(m.dotClock) / (m.hTotal * v);
}

// The result points into `res` and is valid only as long as those resources are. Null means the id
// is not in the list.
const XRRModeInfo* findMode(const XRRScreenResources* res, RRMode id) {
  for (int i = 0; i < res->nmode; ++i) {
    if (res->modes[i].id == id) return &res->modes[i];
  }
  return nullptr;
}

// The connection, its RandR version and, for RandR 1.2 and later, the primary output with the
// CRTC that drives it.
struct Session {
  // Declared first so that it is destroyed last, after the RandR structures that were fetched over
  // it.
  DisplayPtr dpy;
  Window root = 0;
  int major = 0;
  int minor = 0;
  // Null when the server is older than RandR 1.2 or the resources could not be fetched; callers
  // then use the screen size list.
  ResourcesPtr res;
  RROutput output = 0;
  OutputPtr outputInfo;
  CrtcPtr crtcInfo;

  // openSession sets both pointers together, once it has found an output that shows a picture.
  bool hasOutputs() const { return outputInfo && crtcInfo; }
};

// Ok promises only an open connection and a usable RandR extension: `s.res` and the output may
// still be unset, so callers must check both. `detail` is written on failure only. The caller must
// already hold an XErrorTrap, because the requests made here can raise X errors.
DisplayModeStatus openSession(const QByteArray& name, Session& s, QString& detail) {
  if (name.isEmpty()) {
    detail = QStringLiteral("no X display is named (DISPLAY is not set)");
    return DisplayModeStatus::NoDisplay;
  }
  s.dpy.reset(XOpenDisplay(name.constData()));
  if (!s.dpy) {
    detail = QStringLiteral("the X display %1 cannot be opened").arg(QString::fromLocal8Bit(name));
    return DisplayModeStatus::NoDisplay;
  }
  Display* dpy = s.dpy.get();
  s.root = DefaultRootWindow(dpy);
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) ||
      !XRRQueryVersion(dpy, &s.major, &s.minor)) {
    detail = describeDisplayModeStatus(DisplayModeStatus::NoRandr);
    return DisplayModeStatus::NoRandr;
  }
  // Version 1.1 fails this test and leaves `s.res` null; 1.2 and 2.0 pass.
  if (s.major > 1 || (s.major == 1 && s.minor >= 2)) {
    s.res.reset(XRRGetScreenResources(dpy, s.root));
    if (!s.res) return DisplayModeStatus::Ok;
    RROutput primary = 0;
    // The primary output request exists since RandR 1.3. On 1.2, `primary` stays 0 and the
    // server's own order decides.
    if (s.major > 1 || s.minor >= 3) primary = XRRGetOutputPrimary(dpy, s.root);
    // The primary output when it shows a picture, else the first connected output that does.
    std::vector<RROutput> candidates;
    // The primary output is also in the server's list, so it can appear twice. That does no harm,
    // since the loop stops at the first match.
    if (primary) candidates.push_back(primary);
    for (int i = 0; i < s.res->noutput; ++i) candidates.push_back(s.res->outputs[i]);
    for (RROutput o : candidates) {
      OutputPtr info(XRRGetOutputInfo(dpy, s.res.get(), o));
      // An output without a CRTC shows nothing. Only a definite "disconnected" is refused, so an
      // output whose connection state is unknown can still be taken.
      if (!info || info->crtc == 0 || info->connection == RR_Disconnected) continue;
      CrtcPtr crtc(XRRGetCrtcInfo(dpy, s.res.get(), info->crtc));
      // A CRTC with mode 0 is switched off.
      if (!crtc || crtc->mode == 0) continue;
      s.output = o;
      s.outputInfo = std::move(info);
      s.crtcInfo = std::move(crtc);
      break;
    }
  }
  return DisplayModeStatus::Ok;
}

// RandR 1.0/1.1: the screen's size list stands in for the modes.
DisplayModeList listScreenSizes(Session& s) {
  DisplayModeList list;
  Display* dpy = s.dpy.get();
  ConfigPtr config(XRRGetScreenInfo(dpy, s.root));
  if (!config) {
    list.status = DisplayModeStatus::NoRandr;
    list.detail = describeDisplayModeStatus(list.status);
    list.current =
        QSize(DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
    return list;
  }
  int n = 0;
  // The array belongs to `config`: it must not be freed, nor used after `config` is gone.
  XRRScreenSize* sizes = XRRConfigSizes(config.get(), &n);
  Rotation rotation = 0;
  // Also fills `rotation`, which the loop below depends on.
  const SizeID cur = XRRConfigCurrentConfiguration(config.get(), &rotation);
  for (int i = 0; i < n; ++i) {
    DisplayMode m{sizes[i].width, sizes[i].height, 0};
    // The server lists unrotated sizes. On a screen turned by 90 degrees an entry of 1920x1080 is
    // reported as 1080x1920.
    if (rotatedQuarter(rotation)) std::swap(m.width, m.height);
    list.modes.push_back(m);
    if (i == cur) list.current = QSize(m.width, m.height);
  }
  // Still empty when the current index matched no entry; the size recorded when the connection was
  // opened is used instead.
  if (list.current.isEmpty())
    list.current =
        QSize(DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
  list.status = DisplayModeStatus::Ok;
  return list;
}

// Applies the same rotation swap as listScreenSizes, so a size listed there is found again here.
// With duplicate sizes the first entry wins.
DisplayModeStatus setScreenSize(Session& s, int width, int height) {
  Display* dpy = s.dpy.get();
  ConfigPtr config(XRRGetScreenInfo(dpy, s.root));
  if (!config) return DisplayModeStatus::NoRandr;
  int n = 0;
  XRRScreenSize* sizes = XRRConfigSizes(config.get(), &n);
  Rotation rotation = 0;
  const SizeID cur = XRRConfigCurrentConfiguration(config.get(), &rotation);
  for (int i = 0; i < n; ++i) {
    int w = sizes[i].width, h = sizes[i].height;
    if (rotatedQuarter(rotation)) std::swap(w, h);
    if (w != width || h != height) continue;
    // The size is already shown, so no request is sent.
    if (i == cur) return DisplayModeStatus::Ok;
    const Status st = XRRSetScreenConfig(dpy, config.get(), s.root, static_cast<SizeID>(i),
                                         rotation, CurrentTime);
    // Makes the server process everything sent so far, so that the error code read next is final.
    XSync(dpy, False);
    return st == RRSetConfigSuccess && XErrorTrap::errorCode() == 0 ? DisplayModeStatus::Ok
                                                                    : DisplayModeStatus::Failed;
  }
  return DisplayModeStatus::BadMode;
}

}  // namespace

XRandrDisplayModes::XRandrDisplayModes(QByteArray displayName)
    : displayName_(std::move(displayName)) {}

// Tries three sources in turn: the modes of the active output, the screen size list, and, when no
// X session can be opened, Qt's screen for the current size alone.
DisplayModeList XRandrDisplayModes::listModes() {
  XErrorTrap trap;
  Session s;
  DisplayModeList list;
  list.status = openSession(displayName_, s, list.detail);
  if (list.status != DisplayModeStatus::Ok) {
    list.current = primaryScreenSize();
    return list;
  }
  if (!s.res) return listScreenSizes(s);
  if (!s.hasOutputs()) {
    // RandR 1.2 without an active output (some virtual servers): try the screen size list.
    DisplayModeList old = listScreenSizes(s);
    // The old list is used only if it holds at least one size; otherwise the caller learns that no
    // output is active.
    if (old.status == DisplayModeStatus::Ok && !old.modes.empty()) return old;
    list.status = DisplayModeStatus::NoOutput;
    list.detail = describeDisplayModeStatus(list.status);
    Display* dpy = s.dpy.get();
    list.current =
        QSize(DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
    return list;
  }
  const bool rotated = rotatedQuarter(s.crtcInfo->rotation);
  list.outputName = QString::fromLocal8Bit(s.outputInfo->name, s.outputInfo->nameLen);
  // The CRTC size already includes the rotation, while the mode sizes below do not. That is why
  // only the modes are swapped.
  list.current = QSize(static_cast<int>(s.crtcInfo->width), static_cast<int>(s.crtcInfo->height));
  for (int i = 0; i < s.outputInfo->nmode; ++i) {
    const XRRModeInfo* m = findMode(s.res.get(), s.outputInfo->modes[i]);
    // An output can name a mode id that the fetched resources do not contain; such an entry is
    // left out.
    if (!m) continue;
    DisplayMode mode{static_cast<int>(m->width), static_cast<int>(m->height), refreshOf(*m)};
    if (rotated) std::swap(mode.width, mode.height);
    list.modes.push_back(mode);
  }
  // One error anywhere since the trap was set discards the whole list, because part of it may be
  // missing. The output name and current size are kept.
  if (XErrorTrap::errorCode() != 0) {
    list.modes.clear();
    list.status = DisplayModeStatus::Failed;
    list.detail = QStringLiteral("the X server reported error %1 while listing display modes")
                      .arg(XErrorTrap::errorCode());
  }
  return list;
}

// Works in stages: pick a mode, work out the screen size that holds all CRTCs, apply both under a
// server grab, undo on failure, then read the CRTC back. Nothing on the display changes before the
// grab, so the earlier returns leave it untouched.
DisplayModeStatus XRandrDisplayModes::setSize(int width, int height) {
  if (width <= 0 || height <= 0) return DisplayModeStatus::BadMode;
  XErrorTrap trap;
  Session s;
  QString detail;
  const DisplayModeStatus opened = openSession(displayName_, s, detail);
  if (opened != DisplayModeStatus::Ok) return opened;
  if (!s.res || !s.hasOutputs()) return setScreenSize(s, width, height);

  Display* dpy = s.dpy.get();
  XRRCrtcInfo* crtc = s.crtcInfo.get();
  const bool rotated = rotatedQuarter(crtc->rotation);
  const XRRModeInfo* currentMode = findMode(s.res.get(), crtc->mode);
  // With no known current mode the rate counts as 0, so the slowest mode of the requested size is
  // chosen.
  const double currentRefresh = currentMode ? refreshOf(*currentMode) : 0;

  // The mode of that size whose refresh rate is closest to the current one.
  RRMode chosen = 0;
  double bestDiff = 0;
  for (int i = 0; i < s.outputInfo->nmode; ++i) {
    const XRRModeInfo* m = findMode(s.res.get(), s.outputInfo->modes[i]);
    if (!m) continue;
    int w = static_cast<int>(m->width), h = static_cast<int>(m->height);
    if (rotated) std::swap(w, h);
    if (w != width || h != height) continue;
    const double diff = std::fabs(refreshOf(*m) - currentRefresh);
    // At a current rate of 60 Hz, candidates of 75 and 59.94 differ by 15 and 0.06, so the second
    // wins. On a tie the earlier mode in the output's order stays. `bestDiff` means nothing until
    // `chosen` is set.
    if (chosen == 0 || diff < bestDiff) {
      chosen = m->id;
      bestDiff = diff;
    }
  }
  if (chosen == 0) return DisplayModeStatus::BadMode;
  if (chosen == crtc->mode) return DisplayModeStatus::Ok;

  // The screen must hold every active CRTC: the others as they are, this one at its place with
  // the new size.
  int screenW = crtc->x + width, screenH = crtc->y + height;
  for (int i = 0; i < s.res->ncrtc; ++i) {
    // The old size of this CRTC must not count, or the screen could never shrink.
    if (s.res->crtcs[i] == s.outputInfo->crtc) continue;
    CrtcPtr other(XRRGetCrtcInfo(dpy, s.res.get(), s.res->crtcs[i]));
    if (!other || other->mode == 0) continue;
    // Example: this CRTC at 0,0 is to become 1280x1024, and another one sits at x 1920 with
    // 1920x1080. The screen must then be 3840 wide and 1080 high.
    screenW = std::max(screenW, other->x + static_cast<int>(other->width));
    screenH = std::max(screenH, other->y + static_cast<int>(other->height));
  }
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  if (XRRGetScreenSizeRange(dpy, s.root, &minW, &minH, &maxW, &maxH)) {
    // Too large for the server is reported before anything is changed. Too small is no failure:
    // the screen is just made larger than the CRTCs need.
    if (screenW > maxW || screenH > maxH) return DisplayModeStatus::BadMode;
    screenW = std::max(screenW, minW);
    screenH = std::max(screenH, minH);
  }

  const int scr = DefaultScreen(dpy);
  // Xlib recorded these figures when the connection was opened, so they stay the old ones during
  // the change and can serve for the rollback.
  const int oldW = DisplayWidth(dpy, scr), oldH = DisplayHeight(dpy, scr);
  const int oldMmW = DisplayWidthMM(dpy, scr), oldMmH = DisplayHeightMM(dpy, scr);
  // Keep the physical resolution: millimetres scale with the pixels.
  const int mmW =
      oldW > 0 ? static_cast<int>(std::lround(double(screenW) * oldMmW / oldW)) : oldMmW;
  // Example: 1080 pixels at 286 mm shrinking to 720 pixels gives 190.67, rounded to 191 mm. The
  // test for 0 avoids a division by zero.
  const int mmH =
      oldH > 0 ? static_cast<int>(std::lround(double(screenH) * oldMmH / oldH)) : oldMmH;

  // The request replaces the whole CRTC setup, so position, rotation and the full output list are
  // sent again with the mode. Mode 0 with no outputs switches the CRTC off.
  const auto setCrtc = [&](RRMode mode, bool withOutputs) {
    RROutput* outputs = withOutputs ? crtc->outputs : nullptr;
    const int n = withOutputs ? crtc->noutput : 0;
    return XRRSetCrtcConfig(dpy, s.res.get(), s.outputInfo->crtc, CurrentTime, crtc->x, crtc->y,
                            mode, crtc->rotation, outputs, n);
  };

  // Keeps other clients from acting on the half-changed state. There must be no return between
  // here and XUngrabServer.
  XGrabServer(dpy);
  bool ok = true;
  // The server refuses a screen size that cuts off an active CRTC. Going from 1920x1080 to
  // 1280x720 on a single display therefore switches the CRTC off first; going the other way does
  // not need to.
  const bool oldFits = crtc->x + static_cast<int>(crtc->width) <= screenW &&
                       crtc->y + static_cast<int>(crtc->height) <= screenH;
  const bool disabled = !oldFits;
  if (disabled) ok = setCrtc(0, false) == RRSetConfigSuccess;
  // Remembered so that the rollback resets the screen size only if it was changed.
  const bool resized = ok && (screenW != oldW || screenH != oldH);
  if (resized) XRRSetScreenSize(dpy, s.root, screenW, screenH, mmW, mmH);
  // The resize request has no reply, so its errors become visible only after this round trip.
  XSync(dpy, False);
  // Must follow the resize: a CRTC may not reach beyond the screen, so a larger mode would be
  // refused while the screen is still small.
  ok = ok && XErrorTrap::errorCode() == 0 && setCrtc(chosen, true) == RRSetConfigSuccess;
  XSync(dpy, False);
  ok = ok && XErrorTrap::errorCode() == 0;
  if (!ok) {
    // Put the old configuration back as well as the server allows.
    XErrorTrap::errorCode() = 0;
    // Screen first, then CRTC, because the old mode may not fit in the new screen size. The
    // outcome of the rollback is not checked; the caller gets Failed either way.
    if (resized) XRRSetScreenSize(dpy, s.root, oldW, oldH, oldMmW, oldMmH);
    setCrtc(crtc->mode, true);
    XSync(dpy, False);
  }
  XUngrabServer(dpy);
  // Sends the ungrab at once instead of leaving it in Xlib's output buffer.
  XSync(dpy, False);
  if (!ok) return DisplayModeStatus::Failed;

  // Confirm what the display shows now.
  CrtcPtr after(XRRGetCrtcInfo(dpy, s.res.get(), s.outputInfo->crtc));
  if (!after || static_cast<int>(after->width) != width ||
      static_cast<int>(after->height) != height)
    return DisplayModeStatus::Failed;
  return DisplayModeStatus::Ok;
}

// ---------------------------------------------------------------------------------------------
// The program's layer

std::unique_ptr<DisplayModes> makeSystemDisplayModes() {
  const QString platform = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                               ? QGuiApplication::platformName()
                               : QString();
  // An unset DISPLAY gives an empty name here, which openSession later reports as NoDisplay.
  if (platform == u"xcb") return std::make_unique<XRandrDisplayModes>(qgetenv("DISPLAY"));
  return std::make_unique<UnavailableDisplayModes>(
      DisplayModeStatus::NotX11,
      QStringLiteral("display modes cannot be listed or switched on the \"%1\" windowing system")
          .arg(platform.isEmpty() ? QStringLiteral("none") : platform));
}

namespace {
// A static inside a function is created on first use, so the layer does not depend on the
// initialisation order of other files.
std::unique_ptr<DisplayModes>& currentLayer() {
  static std::unique_ptr<DisplayModes> layer;
  return layer;
}
}  // namespace

// The reference ends when setDisplayModes replaces the layer, so it should be fetched again for
// each use and not stored.
DisplayModes& displayModes() {
  auto& layer = currentLayer();
  if (!layer) layer = makeSystemDisplayModes();
  return *layer;
}

// Destroys the previous layer. After a null pointer the next displayModes() call builds the
// system's layer again.
void setDisplayModes(std::unique_ptr<DisplayModes> modes) { currentLayer() = std::move(modes); }

}  // namespace tarvo
