#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AudioFixtures.h"
#include "VirtualAudioTest.h"
#include "app/globals.h"
#include "console/ConsoleServices.h"
#include "console/PlayQueue.h"
#include "console/TrackFileReach.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/VbTimer.h"
#include "support/HandOnMouse.h"
#include "support/HeldDisk.h"
#include "support/ScriptedDialogs.h"
#include "support/XKeys.h"

namespace tarvo::test {

// Library track `id` named `name`, 30 s of a tone of `hz` at `path` (written the first time),
// queued as the last row.
inline void queueTrackOfLibrary(frmCons& c, long id, const QString& name, const QString& path,
                                double hz) {
  if (!QFile::exists(path)) writeToneWav(path, 30 * 44100, 2, 44100, hz, 0.4);
  growTrackTable(int(id));
  gTrackName[size_t(id)] = name;
  gTrackPath[size_t(id)] = path;
  gTrackDuration[size_t(id)] = 30;
  QueueEntry e;
  e.text = name;
  e.path = path;
  e.trackId = id;
  if (!c.Queue->appendRow(e)) throw std::runtime_error("the track could not be queued");
}

// Track 5 of the library (a long tone at `path`, written the first time), queued as the selected
// row: what a deck's Load loads.
inline void queueLibraryTrack(frmCons& c, const QString& path) {
  queueTrackOfLibrary(c, 5, QStringLiteral("c - d"), path, 330.0);
  c.ListView2->ListItems().Item(c.ListView2->ListItems().Count())->setSelected(true);
}

// Waits, the event loop running, until the deck's load has come: a load while a deck plays makes
// the track's files ready aside and the deck takes them when they come. False when it has not
// come within 20 s.
inline bool loadCame(frmCons& c, int deck) {
  return QTest::qWaitFor([&] { return !c.deckLoadUnderWay(deck); }, 20000);
}

// The program holds the file open (a decoder made ready for a deck, a deck's player).
inline bool fileOpenHere(const QString& path) {
  const QString wanted = QFileInfo(path).canonicalFilePath();
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
    if (QFileInfo(fds.filePath(fd)).symLinkTarget() == wanted) return true;
  return false;
}

// The disk of the tracks' files answers only once the test lets it go: every look-up, open or read
// of a track's files made on a thread of its own waits there (HeldDisk, which gives up and fails
// the test after a minute); one made on the console's thread is counted and let through, so that
// the test fails instead of the console hanging. `whileHeld`, when set, runs on the console's
// thread once the first of them waits.
class HeldTrackDisk {
 public:
  HeldTrackDisk() {
    SetTrackLookUpHold([hold = disk_.hold(), state = state_] {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        ++state->onTheConsolesThread;
        return;
      }
      if (state->asked++ == 0)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state] {
              if (state->whileHeld) std::exchange(state->whileHeld, {})();
            },
            Qt::QueuedConnection);
      hold();
    });
  }
  ~HeldTrackDisk() {
    SetTrackLookUpHold({});
    state_->whileHeld = {};
    disk_.letGo();
  }
  HeldTrackDisk(const HeldTrackDisk&) = delete;
  HeldTrackDisk& operator=(const HeldTrackDisk&) = delete;

  void whileHeld(std::function<void()> then) { state_->whileHeld = std::move(then); }
  void letGo() { disk_.letGo(); }
  // A look-up waits, or has waited, on a thread of its own.
  bool asked() const { return state_->asked > 0; }
  // Look-ups, opens and reads of a track's files made on the console's thread.
  int onTheConsolesThread() const { return state_->onTheConsolesThread; }

 private:
  struct State {
    std::atomic<int> asked{0}, onTheConsolesThread{0};
    std::function<void()> whileHeld;  // touched on the console's thread only
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  HeldDisk disk_;
};

// A file that holds less sound than its header promises, as a copy cut short leaves it: `seconds`
// of tone as FLAC, of which the first three quarters of the bytes are kept. Its open gives the
// promised length; the length that plays (about three quarters of it) is known only once a decode
// has read it to its end. Named ".wav", it passes the console's file check (the decoders go by
// what the file holds).
inline void writeCutShort(const QString& path, double seconds, double frequency = 440.0) {
  const QString whole = path + QStringLiteral(".whole.flac");
  writeFlac(whole, sineTone(int64_t(seconds * 44100), 2, 44100, frequency, 0.4), 2, 44100);
  QFile in(whole), out(path);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
      out.write(in.read(in.size() * 3 / 4)) <= 0)
    throw std::runtime_error("the cut file could not be written");
  in.remove();
}

// The mixing's wait for a console driven by hand: every wait advances the virtual audio clock by
// the time waited before `afterWait` runs. With `realTime` set it waits on the monotonic clock.
struct ByHandMixClock : MixClock {
  explicit ByHandMixClock(VirtualBackend& b) : backend(b) {}
  bool wait(int ms) override {
    if (realTime) return waitAtLeast(ms);
    backend.advance(int64_t(ms) * 441 / 10);
    if (afterWait) afterWait(ms);
    return true;
  }
  VirtualBackend& backend;
  std::function<void(int ms)> afterWait;
  bool realTime = false;
};

// The session events a console reports, kept in order; `failure` makes every report throw.
struct RecordedSessionEvents : SessionEvents {
  void log(const SessionEvent& e) override {
    if (!failure.empty()) throw std::runtime_error(failure);
    events.push_back(e);
  }
  std::vector<SessionEvent> events;
  std::string failure;
};

// The queue marks a console writes: (serial of the row, mark).
struct RecordedQueueMarks : QueueMarks {
  void markQueueRow(uint64_t queueRow, int mark) override { marks.emplace_back(queueRow, mark); }
  std::vector<std::pair<uint64_t, int>> marks;
};

// The transitions a console begins (updplay), by deck.
struct RecordedTransitions : TrackTransitions {
  void applyTrackTransitions(frmCons&, int deck) override { applied.push_back(deck); }
  void updplay(frmCons&, int deck) override { updplays.push_back(deck); }
  std::vector<int> applied, updplays;
};

// Counts the windows the console hands over to, showing none.
struct CountedWindows : ConsoleWindows {
  void showLibraryLoader(frmCons&) override { ++loaders; }
  void showExitBackup(frmCons&) override { ++backups; }
  int loaders = 0, backups = 0;
};

// The console's clocks for a console driven by hand: the wall clock is set by the test and the
// monotonic clock stands until the test moves it (passTime, or the mixing's waits), so the
// talk-over's duck ramps on virtual time.
struct ByHandClocks : ConsoleClocks {
  QDateTime now() override { return wall; }
  qint64 monotonicMs() override { return ms; }
  MemoryStatus memory() override {
    MemoryStatus m;
    m.valid = true;
    m.totalPhys = m.availPhys = 1u << 30;
    return m;
  }
  QDateTime wall{QDate(2026, 12, 14), QTime(9, 5, 0)};
  qint64 ms = 0;
};

// Lets `ms` milliseconds pass on the console's clock, a step of the duck's ramp at a time, the
// event loop running and the duck's timer ticking at every step as it does at run time (its real
// ticks move nothing while the clock stands).
inline void passTime(frmCons& c, ByHandClocks& clocks, int ms) {
  for (int left = ms; left > 0; left -= TalkOverDuck::kStepMs) {
    clocks.ms += std::min(left, TalkOverDuck::kStepMs);
    QCoreApplication::processEvents();
    c.DuckTimer->tick();
  }
}

// Lets the console's clock run until the duck's ramp has stopped; false when it still moves after
// 10 s.
inline bool duckSettles(frmCons& c, ByHandClocks& clocks) {
  for (int ms = 0; ms < 10000 && c.Duck.moving(); ms += TalkOverDuck::kStepMs)
    passTime(c, clocks, TalkOverDuck::kStepMs);
  return !c.Duck.moving();
}

// A click of the left button on the widget that the event loop delivers later, wherever it next
// turns (its press and release queued together, as a quick hand makes them).
inline void postClick(QWidget* w) {
  const QPoint at = w->rect().center();
  const QPoint global = w->mapToGlobal(at);
  QCoreApplication::postEvent(
      w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {}));
  QCoreApplication::postEvent(
      w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {}));
}

// The windows that take the keyboard from the console while the DJ holds a key.
enum class Away { Form, Box, Application };
struct AwayRow {
  const char* what;
  Away away;
};
inline constexpr AwayRow kAwayRows[] = {{"another form of the program", Away::Form},
                                        {"a message box", Away::Box},
                                        {"another application", Away::Application}};

// A window of another application: it takes the keyboard from the program.
struct OtherApplication {
  OtherApplication() { window.resize(200, 100); }
  bool takeKeyboard() {
    window.show();
    window.requestActivate();
    return QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == &window; }, 5000);
  }
  QWindow window;
};

// Message boxes that come up on the screen as at run time, taking the keyboard while they wait
// for their answer: `whileUp` runs with the box up, then the scripted answer is given.
struct BoxesOnScreen : ScriptedDialogs {
  int msgBox(const MsgBoxRequest& request) override {
    QMessageBox box(QMessageBox::Information, request.title, request.prompt, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    box.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    if (whileUp) whileUp(box);
    answeredByHand = answeredByHand || box.clickedButton() != nullptr;
    box.hide();
    return ScriptedDialogs::msgBox(request);
  }
  std::function<void(QMessageBox& box)> whileUp;
  bool answeredByHand = false;  // a button of a box was clicked
};

// Another window comes up over the console while the DJ's hand holds one of its buttons with the
// mouse, as the rows of kAwayRows name it: another form of the program; the program's own box
// (the queue's Clear clicked by the other hand: "Clear The Play Queue ?", answered Cancel; a row
// of the queue must be selected); another program's window. `whileUp` runs with the window up,
// and is given the window that the hand's release then goes to: the console's, which had the
// press (a box blocks it), or none of the program's (another program's window took it).
inline void whileAnotherWindowIsUp(frmCons& c, Away away, BoxesOnScreen& dialogs,
                                   const std::function<void(QWindow* releaseTo)>& whileUp) {
  switch (away) {
    case Away::Form: {
      Form* other = newForm<Form>();
      other->Show();
      EXPECT_TRUE(QTest::qWaitForWindowActive(other));
      whileUp(c.windowHandle());
      unload(*other);
      break;
    }
    case Away::Box: {
      auto* clear = c.findChild<CommandButton*>(QStringLiteral("CmdQueClear"));
      ASSERT_NE(clear, nullptr);
      bool up = false;
      dialogs.answerMsgBox(vbCancel, QStringLiteral("Clear The Play Queue ?"));
      dialogs.whileUp = [&](QMessageBox&) {
        up = true;
        whileUp(c.windowHandle());
      };
      clear->Click();
      dialogs.whileUp = nullptr;
      EXPECT_TRUE(up) << "no box came up";
      break;
    }
    case Away::Application: {
      OtherApplication application;
      EXPECT_TRUE(application.takeKeyboard());
      whileUp(nullptr);
      break;
    }
  }
}

// The PFL buttons in use and no PFL device chosen: a PFL button says so in a message box. For
// the consoles made while it lives.
struct NoPflDeviceChosen {
  NoPflDeviceChosen() {
    gPflEnabled = true;
    gPflDeviceName = QStringLiteral("None");
  }
  ~NoPflDeviceChosen() {
    gPflEnabled = enabled;
    gPflDeviceName = device;
  }
  NoPflDeviceChosen(const NoPflDeviceChosen&) = delete;
  NoPflDeviceChosen& operator=(const NoPflDeviceChosen&) = delete;
  const bool enabled = gPflEnabled;
  const QString device = gPflDeviceName;
};

// A console driven by hand, built with the services that record or count what it hands over,
// and shown with a deck on air: for a test of another window that the DJ uses beside the music.
// The mixing's waits move the virtual audio clock and the console's clock, and tick the
// talk-over's timer.
struct ConsoleOnAir {
  ConsoleOnAir(VirtualBackend& backend, ConsoleExtensions* extensions) : clock(backend) {
    clock.afterWait = [this](int ms) {
      clocks.ms += ms;
      console->DuckTimer->tick();
    };
    ConsoleServices services;
    services.sessionEvents = &events;
    services.mixClock = &clock;
    services.clocks = &clocks;
    services.windows = &windows;
    services.extensions = extensions;
    console = std::make_unique<frmCons>(services);
  }
  // Shows the console (showByHand) with deck 2 playing `tone` alone on air, the talk-over ducking
  // to 1000; false when the console does not become the active window.
  bool showOnAir(const QString& tone);
  // PRESS TO SPEAK.
  CommandButton* talk() const;
  // What deck 2's player plays at, in the volume controls' units (0 full .. 2000 quietest).
  int audible() const { return int(-console->deckPlayer(3)->Volume() / 2); }

  RecordedSessionEvents events;
  CountedWindows windows;
  ByHandClocks clocks;
  ByHandMixClock clock;
  std::unique_ptr<frmCons> console;
};

// Makes a loaded console's timers tick only when the test drives them.
inline void driveConsoleByHand(frmCons& c) {
  for (VbTimer* t : {c.VisualDisplayTimer, c.FrameUpdateTimer, c.Scopetimer}) t->setEnabled(false);
  c.PanTimer->setInterval(0);
  c.CancTimer->setInterval(0);
  c.waitingLimitMs = 0;
}

// Loads the console, drives it by hand and shows it, with no library load waiting at its
// activation; false when it does not become the active window.
inline bool showByHand(frmCons& c) {
  loadForm(c);
  driveConsoleByHand(c);
  gLibraryChanged = false;
  c.Show();
  return QTest::qWaitForWindowActive(&c);
}

inline bool ConsoleOnAir::showOnAir(const QString& tone) {
  if (!showByHand(*console)) return false;
  console->SldAfade->setValue(1000);
  if (!QFile::exists(tone)) writeToneWav(tone, 60 * 44100, 2, 44100, 440.0, 0.4);
  console->deckPlayer(3)->setFileName(tone);
  console->Decks.setStatus(3, dsLoaded);
  console->Decks.setTrackId(3, 13);
  console->Decks.setDuration(3, 60.0);
  frmCons::setClamped(console->SldCrossPan, 200);
  console->StartDeck(3);
  return talk() != nullptr;
}

inline CommandButton* ConsoleOnAir::talk() const {
  return console->findChild<CommandButton*>(QStringLiteral("Command10"));
}

// A test of the shown console driven by hand: the session events it reports, the windows it
// hands over to, its clocks and its PRESS TO SPEAK. Every wait of its mixing advances the audio
// clock, then the console's clock by the time waited (waited), the duck's timer ticking.
class ConsoleByHandTest : public VirtualAudioTest {
 public:  // the rows of a table reach the fixture through a reference
  // Makes the console (with `extensions` when given) and shows it, driven by hand.
  void showConsole(ConsoleExtensions* extensions = nullptr) {
    clock = std::make_unique<ByHandMixClock>(*backend);
    clock->afterWait = [this](int ms) { waited(ms); };
    ConsoleServices services;
    services.sessionEvents = &events;
    services.mixClock = clock.get();
    services.clocks = &clocks;
    services.windows = &windows;
    if (extensions) services.extensions = extensions;
    cons = std::make_unique<frmCons>(services);
    ASSERT_TRUE(showByHand(*cons));
    talk = cons->findChild<CommandButton*>(QStringLiteral("Command10"));
    ASSERT_NE(talk, nullptr);
  }
  // A wait of the mixing: the time passes on the console's clock, the duck's timer ticking.
  virtual void waited(int ms) {
    clocks.ms += ms;
    cons->DuckTimer->tick();
  }

  RecordedSessionEvents events;
  CountedWindows windows;
  ByHandClocks clocks;
  std::unique_ptr<ByHandMixClock> clock;
  std::unique_ptr<frmCons> cons;
  CommandButton* talk = nullptr;  // PRESS TO SPEAK
};

}  // namespace tarvo::test
