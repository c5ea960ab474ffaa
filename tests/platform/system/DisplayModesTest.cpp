// The display-mode layer: on the offscreen platform and without an X server it says it cannot
// list or switch, and reports the current size; on an X server it lists (and, where the server
// allows, switches) through XRandR.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <algorithm>

#include "platform/system/DisplayModes.h"

// The X11 headers define macros (None, Status, Bool...) that clash with Qt and GoogleTest names:
// they come last.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tarvo {
namespace {

bool hasMode(const DisplayModeList& list, int w, int h) {
  return std::any_of(list.modes.begin(), list.modes.end(),
                     [&](const DisplayMode& m) { return m.width == w && m.height == h; });
}

TEST(DisplayModes, OffscreenPlatformCannotListOrSwitch) {
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  auto layer = makeSystemDisplayModes();
  const DisplayModeList list = layer->listModes();
  EXPECT_EQ(list.status, DisplayModeStatus::NotX11);
  EXPECT_FALSE(list.detail.isEmpty());
  EXPECT_TRUE(list.modes.empty());
  EXPECT_EQ(list.current, QGuiApplication::primaryScreen()->size());
  EXPECT_EQ(layer->setSize(1280, 1024), DisplayModeStatus::NotX11);
  EXPECT_EQ(layer->listModes().current, QGuiApplication::primaryScreen()->size());
}

TEST(DisplayModes, NoXServerIsAStatusNotAnEnd) {
  for (const QByteArray& name :
       {QByteArray(), QByteArray(":4711"), QByteArray("nohost.invalid:0")}) {
    XRandrDisplayModes layer(name);
    const DisplayModeList list = layer.listModes();
    EXPECT_EQ(list.status, DisplayModeStatus::NoDisplay) << name.constData();
    EXPECT_FALSE(list.detail.isEmpty());
    EXPECT_TRUE(list.modes.empty());
    EXPECT_EQ(list.current, QGuiApplication::primaryScreen()->size());
    EXPECT_EQ(layer.setSize(1280, 1024), DisplayModeStatus::NoDisplay);
  }
}

TEST(DisplayModes, ProgramLayerCanBeReplacedAndReset) {
  class Fixed : public DisplayModes {
   public:
    DisplayModeList listModes() override {
      DisplayModeList l;
      l.status = DisplayModeStatus::Ok;
      l.current = QSize(640, 480);
      l.modes = {{640, 480, 60}};
      return l;
    }
    DisplayModeStatus setSize(int, int) override { return DisplayModeStatus::BadMode; }
  };
  setDisplayModes(std::make_unique<Fixed>());
  EXPECT_EQ(displayModes().listModes().current, QSize(640, 480));
  setDisplayModes(nullptr);
  EXPECT_EQ(displayModes().listModes().status, DisplayModeStatus::NotX11);
}

// An Xvfb server of our own for one test, on a display number it picks itself.
class XvfbServer {
 public:
  bool start() {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (exe.isEmpty()) return false;
    proc_.setProgram(exe);
    proc_.setArguments(
        {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start();
    if (!proc_.waitForStarted(10000)) return false;
    QByteArray out;
    while (!out.contains('\n') && proc_.state() == QProcess::Running) {
      proc_.waitForReadyRead(200);
      out += proc_.readAllStandardOutput();
      if (++polls_ > 150) break;  // 30 s at most
    }
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    if (!ok) return false;
    name_ = ":" + QByteArray::number(n);
    return true;
  }
  ~XvfbServer() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.terminate();
      if (!proc_.waitForFinished(5000)) {
        proc_.kill();
        proc_.waitForFinished(5000);
      }
    }
  }
  const QByteArray& name() const { return name_; }

 private:
  QProcess proc_;
  QByteArray name_;
  int polls_ = 0;
};

// Adds a mode of the given size to the server's first output, as an administrator would with a
// mode line; false when the server does not take it.
bool addModeToServer(const QByteArray& display, int w, int h) {
  Display* dpy = XOpenDisplay(display.constData());
  if (!dpy) return false;
  Window root = DefaultRootWindow(dpy);
  XRRScreenResources* res = XRRGetScreenResources(dpy, root);
  bool ok = false;
  if (res && res->noutput > 0) {
    XRRModeInfo info{};
    const QByteArray modeName = QByteArray::number(w) + "x" + QByteArray::number(h) + "_test";
    info.width = static_cast<unsigned>(w);
    info.height = static_cast<unsigned>(h);
    info.hTotal = static_cast<unsigned>(w) + 160;
    info.vTotal = static_cast<unsigned>(h) + 30;
    info.dotClock = static_cast<unsigned long>(info.hTotal) * info.vTotal * 60;
    info.name = const_cast<char*>(modeName.constData());
    info.nameLength = static_cast<unsigned>(modeName.size());
    const RRMode mode = XRRCreateMode(dpy, root, &info);
    if (mode) {
      XRRAddOutputMode(dpy, res->outputs[0], mode);
      XSync(dpy, False);
      ok = true;
    }
  }
  if (res) XRRFreeScreenResources(res);
  XCloseDisplay(dpy);
  return ok;
}

TEST(DisplayModes, XvfbListsItsModesThroughXRandR) {
  XvfbServer server;
  if (!server.start()) GTEST_SKIP() << "Xvfb is not available";
  XRandrDisplayModes layer(server.name());
  const DisplayModeList list = layer.listModes();
  ASSERT_EQ(list.status, DisplayModeStatus::Ok) << list.detail.toStdString();
  EXPECT_EQ(list.current, QSize(1280, 1024));
  EXPECT_TRUE(hasMode(list, 1280, 1024));
  EXPECT_FALSE(list.outputName.isEmpty());

  // The size it already shows switches to itself; a size it does not offer is refused and the
  // display stays as it was.
  EXPECT_EQ(layer.setSize(1280, 1024), DisplayModeStatus::Ok);
  EXPECT_EQ(layer.setSize(2048, 768), DisplayModeStatus::BadMode);
  EXPECT_EQ(layer.listModes().current, QSize(1280, 1024));

  // Switching, where the server supports it: add a smaller mode, go there and come back.
  if (!addModeToServer(server.name(), 1024, 768)) GTEST_SKIP() << "Xvfb takes no new mode";
  const DisplayModeList withSmall = layer.listModes();
  ASSERT_TRUE(hasMode(withSmall, 1024, 768));
  const DisplayModeStatus down = layer.setSize(1024, 768);
  if (down != DisplayModeStatus::Ok) {
    EXPECT_EQ(down, DisplayModeStatus::Failed);
    EXPECT_EQ(layer.listModes().current, QSize(1280, 1024));
    GTEST_SKIP() << "this Xvfb cannot switch modes";
  }
  EXPECT_EQ(layer.listModes().current, QSize(1024, 768));
  EXPECT_EQ(layer.setSize(1280, 1024), DisplayModeStatus::Ok);
  EXPECT_EQ(layer.listModes().current, QSize(1280, 1024));
}

}  // namespace
}  // namespace tarvo
