#pragma once

// The built program started as a process of its own on a virtual X display, in a temporary home
// of its own, and what an X client (the tests, in the window system's place) sees of its windows.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "support/TempDir.h"
#include "support/VirtualDisplay.h"

// Last: the X11 headers define macros that clash with names in Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tarvo::test {

// A top-level window on the screen.
struct ShownWindow {
  Window id = 0;
  QString name;
  int width = 0;
  int height = 0;
};

// The name a top-level window shows in its title bar (_NET_WM_NAME, else WM_NAME).
inline QString windowName(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  QString name;
  if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data && type == utf8) {
    name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
  }
  if (data) XFree(data);
  if (name.isEmpty()) {
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain) name = QString::fromLatin1(plain);
    if (plain) XFree(plain);
  }
  return name;
}

// The mapped top-level windows a window manager would frame (menus and tips are not), bottom
// first as the server stacks them.
inline std::vector<ShownWindow> shownWindows(Display* display) {
  std::vector<ShownWindow> shown;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return shown;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, children[i], &a)) continue;
    if (a.map_state != IsViewable || a.override_redirect) continue;
    shown.push_back({children[i], windowName(display, children[i]), a.width, a.height});
  }
  if (children) XFree(children);
  return shown;
}

inline QStringList shownWindowNames(Display* display) {
  QStringList names;
  for (const ShownWindow& w : shownWindows(display)) names << w.name;
  return names;
}

// The program on a display of its own, with its own settings and program folders under home();
// killed when the test ends (also when the test itself is killed).
class ProgramUnderX {
 public:
  ProgramUnderX() {
    if (display_.name().isEmpty()) {
      problem_ = display_.problem();
      return;
    }
    root_ = QString::fromStdString(home_.path());
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("DISPLAY"), display_.name());
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env_.insert(QStringLiteral("HOME"), root_);
    for (const char* key : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      const QString folder = root_ + QLatin1Char('/') + QLatin1String(key);
      QDir().mkpath(folder);
      env_.insert(QLatin1String(key), folder);
    }
    env_.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root_ + QStringLiteral("/Documents"));
    // The program is ended by a kill; a leak report of a killed run means nothing.
    env_.insert(QStringLiteral("ASAN_OPTIONS"),
                env_.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
  }
  ~ProgramUnderX() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
  }
  ProgramUnderX(const ProgramUnderX&) = delete;
  ProgramUnderX& operator=(const ProgramUnderX&) = delete;

  // False when there is no virtual display to be had (the test is then skipped).
  bool installed() const { return display_.installed(); }
  // Empty when the display is there; otherwise why the test cannot run.
  QString problem() const { return problem_; }
  QString home() const { return root_; }
  // The program's settings file.
  QString settingsFile() const { return root_ + QStringLiteral("/XDG_CONFIG_HOME/TARVO 2007.ini"); }

  bool start() {
    process_.setProcessEnvironment(env_);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(QStringLiteral(TARVO_PROGRAM), {});
    if (!process_.waitForStarted(10000)) return false;
    // A window of the program may go between two requests that name it: the request then fails,
    // which the default handler would answer by ending the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x_.reset(XOpenDisplay(display_.name().toLatin1().constData()));
    return x_ != nullptr;
  }
  // Whether the program still runs (its end is noticed here: no event loop runs in the test).
  bool running() {
    if (process_.state() == QProcess::Running) process_.waitForFinished(0);
    return process_.state() == QProcess::Running;
  }
  // True once the program has ended by itself with exit code 0 (not by a crash or a signal).
  bool endedCleanly() {
    return !running() && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
  }
  Display* x() const { return x_.get(); }

 private:
  VirtualDisplay display_;
  TempDir home_;
  QString root_;
  QString problem_;
  QProcessEnvironment env_;
  QProcess process_;
  std::unique_ptr<Display, int (*)(Display*)> x_{nullptr, XCloseDisplay};
};

}  // namespace tarvo::test
