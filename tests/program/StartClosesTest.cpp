// A hasty hand at the start: the one-time upgrade is offered and the start has boxes to show, and
// the window manager's close is sent to every window of the program again and again, as a DJ who
// clicks the close box of each window the start shows. The program runs as a process of its own on
// a virtual X display, and the closes reach it as the window manager sends them.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <optional>

#include "ProgramUnderX.h"
#include "platform/fso/ChangeJournal.h"

// Last: the X11 headers define macros that clash with names in Qt's headers.
#include <X11/extensions/XTest.h>

namespace tarvo::test {
namespace {

// The window manager's close of a window (its close box).
void sendWindowManagerClose(Display* display, Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
}

// A click of the left button at (x, y) of a window, as the hand gives it.
void clickAt(Display* display, Window window, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A track information file of the layout before the upgrade (no length line).
const QByteArray kOldInfo =
    "~ALL CATEGORIES,Pop\r\n~ALL ARTISTS,Someone\r\n~ALL ALBUMS,Hits\r\n1999-Mar\r\n120\r\n4\r\n"
    "0\r\n5\r\n30\r\n1\r\n0\r\n?\r\n";

// A music file named in Windows-1252, which is no UTF-8: made and removed by its bytes.
QByteArray foreignName(const QString& home) {
  return QFile::encodeName(home) + "/lib/Music/Caf\xe9 - Song.mp3";
}

// The library of the start: four tracks waiting for the upgrade, and what makes the start show
// its boxes: changes cut short to settle (a rename, a damaged journal, one naming a folder that
// is not the library's) and a music file named in Windows-1252, whose rename is asked.
void makeLibrary(const QString& home, const QString& settingsFile) {
  QStringList folders;
  for (const char* name :
       {"Playlists", "Jingles", "Music", "Info", "Categories", "Artists", "Albums", "Utility"}) {
    folders << home + QStringLiteral("/lib/") + QLatin1String(name);
    ASSERT_TRUE(QDir().mkpath(folders.last()));
  }
  writeFile(settingsFile, "[Startup]\nPaths=\"" + folders.join(u',').toUtf8() + "\"\n");
  const QString music = folders[2], info = folders[3],
                journals = info + QStringLiteral("/.Journal");
  for (int k = 1; k <= 4; ++k) {
    writeFile(music + QStringLiteral("/t%1.mp3").arg(k), "");
    writeFile(info + QStringLiteral("/t%1.txt").arg(k), kOldInfo);
  }
  const int fd = ::open(foreignName(home).constData(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // A rename cut short after its first step.
  writeFile(music + QStringLiteral("/r2.mp3"), "");
  writeFile(
      info + QStringLiteral("/r1.tvf"),
      "~ALL CATEGORIES\r\n~ALL ARTISTS\r\n~ALL ALBUMS\r\n0000-xxx\r\n?\r\n?\r\n0\r\n3\r\n25\r\n"
      "1\r\n0\r\n?\r\n-1\r\n");
  ChangeJournal rename(journals, {QStringLiteral("Track Rename"),
                                  {},
                                  {JournalStep::rename(music + "/r1.mp3", music + "/r2.mp3"),
                                   JournalStep::rename(info + "/r1.tvf", info + "/r2.tvf")},
                                  1,
                                  {}});
  const QString elsewhere = home + QStringLiteral("/elsewhere");
  ChangeJournal outside(journals,
                        {QStringLiteral("Track Delete"),
                         {},
                         {JournalStep::rename(elsewhere + "/a.mp3", elsewhere + "/.a.mp3")},
                         0,
                         {}});
  writeFile(journals + QStringLiteral("/change-1-1-000001.jnl"), "not a journal");
}

// Whether the program still shows its console (the window that fills the screen).
bool consoleShown(Display* display) {
  const std::vector<ShownWindow> shown = shownWindows(display);
  return std::any_of(shown.begin(), shown.end(), [](const ShownWindow& w) {
    return w.name.startsWith(QStringLiteral("TARVO 2007 Console"));
  });
}

// Whichever order the closes land in, and whether the upgrade's Start was pressed first: the
// program ends, or it shows its console. It never lives on with no window (holding the library,
// so that a new start is refused). No track's information waiting for the upgrade is lost or
// written over: each track's file is converted, or its old file is there as it was, alone.
TEST(StartClosesTest, EveryWindowClosedAgainAndAgainEndsTheProgramOrLeavesTheConsole) {
  struct Case {
    const char* what;
    bool pressStart;
    bool topFirst;  // the closes reach the window on top first (a box before its owner)
  };
  for (const Case& c : {Case{"Start pressed, the closes bottom first", true, false},
                        Case{"the upgrade closed unstarted, the closes top first", false, true}}) {
    SCOPED_TRACE(c.what);
    ProgramUnderX program;
    if (!program.installed()) GTEST_SKIP() << program.problem().toStdString();
    ASSERT_TRUE(program.problem().isEmpty()) << program.problem().toStdString();
    makeLibrary(program.home(), program.settingsFile());
    struct RemoveForeignName {
      QByteArray path;
      ~RemoveForeignName() { ::unlink(path.constData()); }
    } removeForeignName{foreignName(program.home())};
    ASSERT_TRUE(program.start());
    Display* x = program.x();

    QElapsedTimer clock;
    clock.start();
    std::optional<ShownWindow> upgrade;
    while (!upgrade && clock.elapsed() < 60000 && program.running()) {
      for (const ShownWindow& w : shownWindows(x))
        if (w.name == QStringLiteral("Version Convertion 1.1.4")) upgrade = w;
      if (!upgrade) QThread::msleep(20);
    }
    ASSERT_TRUE(upgrade) << "the upgrade was not offered";
    // Its Start button's middle, in pixels of the window; the hand goes for the close boxes 70 ms
    // later.
    if (c.pressStart) clickAt(x, upgrade->id, (2880 + 720) / 15, (5000 + 240) / 15);
    QThread::msleep(70);

    // Every window closed every 50 ms, until the console has stood a while (its close asks to
    // quit, and that question's close says No), the program has ended, or no window is left.
    int roundsWithConsole = 0;
    int roundsWithNoWindow = 0;
    clock.restart();
    while (program.running() && roundsWithConsole < 100 && roundsWithNoWindow < 100 &&
           clock.elapsed() < 180000) {
      std::vector<ShownWindow> shown = shownWindows(x);
      roundsWithNoWindow = shown.empty() ? roundsWithNoWindow + 1 : 0;
      if (c.topFirst) std::reverse(shown.begin(), shown.end());
      for (const ShownWindow& w : shown) sendWindowManagerClose(x, w.id);
      XFlush(x);
      if (roundsWithConsole > 0 || consoleShown(x)) ++roundsWithConsole;
      QThread::msleep(50);
    }
    EXPECT_LT(clock.elapsed(), 180000) << "no console came";
    // Nothing is closed any more: what the program shows now stays.
    clock.restart();
    while (program.running() && !consoleShown(x) && clock.elapsed() < 20000) QThread::msleep(50);
    if (program.running())
      EXPECT_TRUE(consoleShown(x)) << "the program runs without its console: "
                                   << shownWindowNames(x).join(u'|').toStdString();
    else
      EXPECT_TRUE(program.endedCleanly());

    const QString info = program.home() + QStringLiteral("/lib/Info/");
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      const QString old = info + QStringLiteral("t%1.txt").arg(k);
      const QString current = info + QStringLiteral("t%1.tvf").arg(k);
      if (QFile::exists(old)) {
        EXPECT_EQ(readFile(old), kOldInfo);
        EXPECT_FALSE(QFile::exists(current)) << readFile(current).toStdString();
      } else {
        const QByteArray converted = readFile(current);
        EXPECT_TRUE(
            converted.startsWith("~ALL CATEGORIES,Pop\r\n~ALL ARTISTS,Someone\r\n"
                                 "~ALL ALBUMS,Hits\r\n1999-Mar\r\n"))
            << converted.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace tarvo::test
