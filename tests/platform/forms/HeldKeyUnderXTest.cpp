// A key held on a form under a real X server: the key events come from the server (XTest, as a
// hand on the keyboard), the form asks the server's own key map about them, and the keyboard goes
// to another window while the hand holds the key. Likewise a button held with the mouse while a
// modal box comes up. And a window of the program destroyed by another program. The program's side
// runs in a process of its own on the X platform (x11/HeldKeyProbe.cpp); the rest of the tests run
// off screen.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "support/VirtualDisplay.h"

// Last: the X11 headers define macros that clash with names in Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tarvo::test {
namespace {

// The program's side: its lines as they come, and lines for it.
class Probe {
 public:
  explicit Probe(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // What the X libraries keep until the end is theirs, not the key preview's.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(TARVO_HELD_KEY_PROBE), {});
  }
  ~Probe() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  void tell(const QByteArray& line) {
    process_.write(line + '\n');
    process_.waitForBytesWritten(10000);
  }
  // Reads lines until one equals `line`; false when none comes within `limitMs`.
  bool waitFor(const QByteArray& line, int limitMs = 30000) {
    return waitFor(limitMs, [&] { return lines_.contains(line); });
  }
  // Reads lines until one starts with `prefix`; the rest of that line, or nothing when none comes
  // within `limitMs`.
  std::optional<QByteArray> lineAfter(const QByteArray& prefix, int limitMs = 30000) {
    if (!waitFor(limitMs, [&] {
          return std::any_of(lines_.cbegin(), lines_.cend(),
                             [&](const QByteArray& l) { return l.startsWith(prefix); });
        }))
      return std::nullopt;
    for (const QByteArray& l : lines_)
      if (l.startsWith(prefix)) return l.mid(prefix.size());
    return std::nullopt;
  }
  // The lines read so far, after reading for `ms` milliseconds more.
  QList<QByteArray> linesAfter(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      process_.waitForReadyRead(50);
      readLines();
    }
    return lines_;
  }
  void forget() { lines_.clear(); }
  // Where the middle of the form's held button is on the screen, once the form has the keyboard;
  // nothing when it never gets it.
  std::optional<QPoint> heldButton() {
    if (!waitFor("form")) return std::nullopt;
    const std::optional<QByteArray> at = lineAfter("hold at ");
    const QList<QByteArray> xy = at ? at->split(' ') : QList<QByteArray>();
    if (xy.size() != 2) return std::nullopt;
    return QPoint(xy[0].toInt(), xy[1].toInt());
  }

 private:
  bool waitFor(int limitMs, const std::function<bool()>& read) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      readLines();
      if (read()) return true;
      if (clock.elapsed() >= limitMs || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(50);
    }
  }
  void readLines() {
    buffer_ += process_.readAllStandardOutput();
    for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0;) {
      lines_ << buffer_.left(end).trimmed();
      buffer_.remove(0, end + 1);
    }
  }
  QProcess process_;
  QByteArray buffer_;
  QList<QByteArray> lines_;
};

using XDisplay = std::unique_ptr<Display, int (*)(Display*)>;

// A display of the test's own, with XTest to act as the hand; skipped where there is none.
class UnderX : public testing::Test {
 protected:
  void SetUp() override {
    if (display.name().isEmpty()) GTEST_SKIP() << display.problem().toStdString();
    x.reset(XOpenDisplay(display.name().toLatin1().constData()));
    ASSERT_TRUE(x) << "cannot open " << display.name().toStdString();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x.get(), &event, &error, &major, &minor))
      GTEST_SKIP() << "the X server has no XTest";
  }
  VirtualDisplay display;
  XDisplay x{nullptr, XCloseDisplay};
};
class HeldKeyUnderX : public UnderX {};
class HeldMouseUnderX : public UnderX {};
class WindowsOverTheMainFormUnderX : public UnderX {};
class WindowDestroyedUnderX : public UnderX {};

// A window of another application that takes the keyboard. Without a window manager the server
// gives the keyboard to the window named.
void applicationTakesTheKeyboard(Display* x) {
  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 400, 200, 100, 0, 0, 0);
  XMapRaised(x, window);
  XSync(x, False);
  XWindowAttributes attributes{};
  for (int i = 0; i < 300 && XGetWindowAttributes(x, window, &attributes) &&
                  attributes.map_state != IsViewable;
       ++i) {
    QThread::msleep(10);
  }
  XSetInputFocus(x, window, RevertToParent, CurrentTime);
  XSync(x, False);
}

// The hand holds Space on the form while the keyboard goes elsewhere, for longer than the
// keyboard's auto-repeat delay: the form is told of one press and of no release until the hand
// lets go, then of the one release; the form asks the window system about the key by the key
// event's own code.
TEST_F(HeldKeyUnderX, TheHoldLastsUntilTheHandLetsGoWhereverTheKeyboardWent) {
  const unsigned int space = XKeysymToKeycode(x.get(), XK_space);
  ASSERT_NE(space, 0u);

  struct Way {
    const char* name;
    std::function<void(Probe&)> takeKeyboard;
  };
  const Way ways[] = {
      {"another window of the program takes the keyboard",
       [](Probe& probe) {
         probe.tell("other");
         EXPECT_TRUE(probe.waitFor("other"));
       }},
      {"another application takes the keyboard",
       [this](Probe&) { applicationTakesTheKeyboard(x.get()); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Probe probe(display.name());
    ASSERT_TRUE(probe.waitFor("form")) << "the form never had the keyboard";
    probe.forget();

    XTestFakeKeyEvent(x.get(), space, True, CurrentTime);
    XSync(x.get(), False);
    ASSERT_TRUE(probe.waitFor("down 32"));
    way.takeKeyboard(probe);
    ASSERT_TRUE(probe.waitFor("away")) << "the form kept the keyboard";
    // A second and a half under the hand, the server repeating the key meanwhile.
    EXPECT_FALSE(probe.linesAfter(1500).contains("up 32"))
        << "released while the hand holds the key";

    XTestFakeKeyEvent(x.get(), space, False, CurrentTime);
    XSync(x.get(), False);
    EXPECT_TRUE(probe.waitFor("up 32"));
    const QList<QByteArray> told = probe.linesAfter(500);
    EXPECT_EQ(told.count("down 32"), 1);
    EXPECT_EQ(told.count("up 32"), 1);
    EXPECT_FALSE(told.contains("clicked"));
  }
}

// The hand holds a button of the form with the mouse (XTest), a modal box of the program comes
// up, and the hand lets go while the box is up: the box blocks the release, and the hold ends
// all the same, when the hand lets go, by the server's word on the button.
TEST_F(HeldMouseUnderX, AHoldEndsWhenTheHandLetsGoWhileABoxIsUp) {
  Probe probe(display.name());
  const std::optional<QPoint> held = probe.heldButton();
  ASSERT_TRUE(held) << "the form never had the keyboard";

  XTestFakeMotionEvent(x.get(), -1, held->x(), held->y(), CurrentTime);
  XTestFakeButtonEvent(x.get(), 1, True, CurrentTime);
  XSync(x.get(), False);
  ASSERT_TRUE(probe.waitFor("hold down"));
  probe.tell("box");
  ASSERT_TRUE(probe.waitFor("box")) << "the box never came up";
  EXPECT_FALSE(probe.linesAfter(0).contains("hold up")) << "the box ended the hold";

  XTestFakeButtonEvent(x.get(), 1, False, CurrentTime);
  XSync(x.get(), False);
  EXPECT_TRUE(probe.waitFor("hold up")) << "the hold outlived the hand";
  probe.tell("close");
  EXPECT_EQ(probe.linesAfter(0).count("hold up"), 1);
}

// The top-level window on the screen whose title is `name`; 0 when there is none.
Window windowNamed(Display* x, const char* name) {
  Window root = 0, parent = 0, found = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* title = nullptr;
    if (XFetchName(x, children[i], &title) && title && QByteArray(title) == name)
      found = children[i];
    if (title) XFree(title);
  }
  if (children) XFree(children);
  return found;
}

// The top-level window titled `name` once it is on the screen, other than `other`; 0 when none
// comes within 30 s.
Window windowOnScreen(Display* x, const char* name, Window other = 0) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const Window window = windowNamed(x, name);
    if (window && window != other) return window;
    if (clock.elapsed() >= 30000) return 0;
    QThread::msleep(20);
  }
}

// Another form and a notice shown over the main form tell the window manager that they belong
// to it (WM_TRANSIENT_FOR), so that it keeps them above the main form until they are closed,
// also when the user clicks the main form.
TEST_F(WindowsOverTheMainFormUnderX, AFormAndANoticeStayAboveTheMainForm) {
  Probe probe(display.name());
  ASSERT_TRUE(probe.waitFor("form")) << "the form never had the keyboard";
  const Window main = windowNamed(x.get(), "form");
  ASSERT_NE(main, 0u);
  for (const char* name : {"tool", "notice"}) {
    SCOPED_TRACE(name);
    probe.tell(name);
    ASSERT_TRUE(probe.waitFor(name));
    Window window = 0, owner = 0;
    QElapsedTimer clock;
    clock.start();
    while ((!(window = windowNamed(x.get(), name)) ||
            !XGetTransientForHint(x.get(), window, &owner) || owner != main) &&
           clock.elapsed() < 30000)
      QThread::msleep(20);
    EXPECT_NE(window, 0u) << "not on the screen";
    EXPECT_EQ(owner, main);
  }
}

// A window of the program destroyed by another program (a desktop tool, a compositor that
// crashed), which asks the program nothing: the program closes it as it closes a window the
// window manager closes, and the main form answers a real click afterwards. A form opened as the
// console opens a tool form unloads and hands the main form back; a message box ends as one
// closed without a button (Cancel); a form that refuses to close comes back on the screen.
TEST_F(WindowDestroyedUnderX, TheProgramClosesItAndItsMainFormAnswersAClick) {
  struct Row {
    const char* command;  // what the probe shows, titled so
    const char* end;      // what the probe says when the program has closed it
    bool comesBack;
  };
  const Row rows[] = {{"modal", "unloaded modal", false},
                      {"ask", "answer 2", false},
                      {"stubborn", "kept stubborn", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    Probe probe(display.name());
    const std::optional<QPoint> held = probe.heldButton();
    ASSERT_TRUE(held) << "the form never had the keyboard";
    probe.tell(row.command);
    ASSERT_TRUE(probe.waitFor(row.command)) << "not shown";
    const Window window = windowOnScreen(x.get(), row.command);
    ASSERT_NE(window, 0u) << "not on the screen";

    XDestroyWindow(x.get(), window);
    XSync(x.get(), False);
    // The program hears of it at once; ten seconds leave room for a busy machine.
    if (!probe.waitFor(row.end, 10000)) {
      ADD_FAILURE() << "the program did not close the destroyed window";
      continue;
    }
    if (row.comesBack) {
      EXPECT_NE(windowOnScreen(x.get(), row.command, window), 0u) << "it did not come back";
    }

    XTestFakeMotionEvent(x.get(), -1, held->x(), held->y(), CurrentTime);
    XTestFakeButtonEvent(x.get(), 1, True, CurrentTime);
    XSync(x.get(), False);
    EXPECT_TRUE(probe.waitFor("hold down")) << "the main form took no click";
    XTestFakeButtonEvent(x.get(), 1, False, CurrentTime);
    XSync(x.get(), False);
    EXPECT_TRUE(probe.waitFor("hold up"));
  }
}

}  // namespace
}  // namespace tarvo::test
