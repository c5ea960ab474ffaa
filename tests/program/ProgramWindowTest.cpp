#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <memory>

#include "support/TempDir.h"
#include "support/VirtualDisplay.h"

// Last: the X11 headers define macros that clash with names in Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The name a top-level window shows in its title bar (_NET_WM_NAME, else WM_NAME).
QString windowName(Display* display, Window window) {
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

// The names of the mapped top-level windows of a display.
QStringList shownWindowNames(Display* display) {
  QStringList names;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return names;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      names << windowName(display, children[i]);
  }
  if (children) XFree(children);
  return names;
}

struct Stop {
  QProcess& process;
  ~Stop() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(10000);
  }
};

// The program started with no settings, as on a first installation, on a virtual display: the
// window the window system shows is titled with the form's caption exactly, nothing appended.
TEST(ProgramWindowTest, TitleBarShowsTheCaptionExactly) {
  tarvo::test::VirtualDisplay x11;
  if (!x11.installed()) GTEST_SKIP() << x11.problem().toStdString();
  ASSERT_FALSE(x11.name().isEmpty()) << x11.problem().toStdString();
  const QString display = x11.name();

  tarvo::test::TempDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString root = QString::fromStdString(home.path());
  env.insert(QStringLiteral("DISPLAY"), display);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("HOME"), root);
  for (const char* key : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const QString folder = root + QLatin1Char('/') + QLatin1String(key);
    QDir().mkpath(folder);
    env.insert(QLatin1String(key), folder);
  }
  env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root + QStringLiteral("/Documents"));
  // The program is ended by a kill; a leak report of a killed run means nothing.
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));

  QProcess program;
  Stop stopProgram{program};
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QStringLiteral(TARVO_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(10000));

  std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(display.toLatin1().constData()),
                                                XCloseDisplay);
  ASSERT_TRUE(x) << "cannot open " << display.toStdString();
  // No settings yet: the first window is the new installation's.
  const QString caption = QStringLiteral("TARVO 2007 New Installation Settings");
  QStringList names;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 60000 && program.state() == QProcess::Running) {
    names = shownWindowNames(x.get());
    if (names.filter(caption).size() > 0) break;
    QThread::msleep(100);
  }
  ASSERT_EQ(names.filter(caption).size(), 1) << names.join(u'|').toStdString();
  EXPECT_EQ(names.filter(caption).first().toStdString(), caption.toStdString());
}

}  // namespace
