// The whole program driven at random, the way a careless user at the booth would: clicks on
// buttons, menu items, list rows and column headers, random text in edit boxes, slider and key
// presses, forms closed (also while one of their waits runs), message boxes answered with any of
// their buttons, and time passing so timers and waits run. Seeded and repeatable.
//
// It fails on a sanitizer report (the process dies with the seed and the last actions printed), an
// error that ends the program, a step that does not come back within a bound (a hang), or a
// console that is no longer loaded. Only ending the program is left out: the "Quit" question is
// always declined.
//
//   MONKEY_SEED     the seed (default 1)
//   MONKEY_STEPS    the number of actions (default 250)
//   MONKEY_SECONDS  stop after this many seconds instead, whatever the step count (default off)
//   MONKEY_VERBOSE  print every action as it runs
//
// scripts/monkey runs it for a while across seeds.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "AudioFixtures.h"
#include "CdImageFixture.h"
#include "CompositionRoot.h"
#include "app/DeclairStart.h"
#include "app/DjNewInst.h"
#include "app/EndProgram.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"

namespace tarvo::test {
namespace {

int envInt(const char* name, int fallback) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(name, &ok);
  return ok ? v : fallback;
}

// The last actions, printed when the run dies (sanitizer report, terminate, hang).
class ActionLog {
 public:
  static ActionLog& instance() {
    static ActionLog log;
    return log;
  }
  void add(const std::string& action) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    last_.push_back(std::to_string(count_) + ": " + action);
    if (last_.size() > 40) last_.pop_front();
    if (verbose_) std::fprintf(stderr, "monkey %s\n", last_.back().c_str());
  }
  void dump(const char* why) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "\nmonkey: %s; seed %u; the last actions:\n", why, seed_);
    for (const std::string& a : last_) std::fprintf(stderr, "  %s\n", a.c_str());
    std::fprintf(stderr, "monkey: repeat with MONKEY_SEED=%u MONKEY_STEPS=%d\n", seed_, count_);
    std::fflush(stderr);
  }
  void setSeed(unsigned seed) { seed_ = seed; }
  void setVerbose(bool v) { verbose_ = v; }
  int count() const { return count_; }

 private:
  std::mutex mutex_;
  std::deque<std::string> last_;
  unsigned seed_ = 0;
  int count_ = 0;
  bool verbose_ = false;
};

void dumpOnDeath() { ActionLog::instance().dump("the process is dying"); }

// Answers every box and dialog at random among what a user could do with it. The "Quit" question
// of the console is always declined: ending the program is not part of the walk.
class RandomDialogs : public DialogDriver {
 public:
  RandomDialogs(std::mt19937& rng, QStringList files) : rng_(rng), files_(std::move(files)) {}

  int msgBox(const MsgBoxRequest& r) override {
    if (r.prompt.startsWith(QStringLiteral("Quit "))) return note(r.prompt, vbCancel);
    static const std::vector<std::vector<int>> kButtons = {
        {vbOK},        {vbOK, vbCancel},   {vbAbort, vbRetry, vbIgnore}, {vbYes, vbNo, vbCancel},
        {vbYes, vbNo}, {vbRetry, vbCancel}};
    const int style = r.buttons & 7;
    const auto& choices = kButtons[size_t(style < 6 ? style : 0)];
    int answer = choices[pick(choices.size())];
    // A retry loop answered Retry forever would be the monkey's own hang, not the program's.
    if (answer == vbRetry && ++retries_ > 3) answer = choices.back();
    if (answer != vbRetry) retries_ = 0;
    return note(r.prompt, answer);
  }
  std::optional<QString> inputBox(const InputBoxRequest& r) override {
    ActionLog::instance().add("  input box: " + r.prompt.left(60).toStdString());
    if (pick(4) == 0) return std::nullopt;
    return randomText();
  }
  FileDialogAnswer fileDialog(const FileDialogRequest& r) override {
    ActionLog::instance().add("  file dialog: " + r.title.toStdString());
    FileDialogAnswer a;
    a.filterIndex = r.filterIndex;
    if (pick(3) == 0 || files_.isEmpty()) return a;
    a.accepted = true;
    const QString f = files_[int(pick(size_t(files_.size())))];
    a.files << (r.kind == FileDialogRequest::Kind::Folder ? QFileInfo(f).absolutePath() : f);
    return a;
  }
  std::optional<uint32_t> colorDialog(uint32_t) override {
    if (pick(2) == 0) return std::nullopt;
    return uint32_t(rng_() & 0xFFFFFF);
  }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }

  QString randomText() {
    static const QStringList kTexts = {QString(),
                                       QStringLiteral(".."),
                                       QStringLiteral("/"),
                                       QStringLiteral("0"),
                                       QStringLiteral("-1"),
                                       QStringLiteral("99999999999"),
                                       QStringLiteral("3:61"),
                                       QStringLiteral("(Grp)"),
                                       QStringLiteral("a,b"),
                                       QStringLiteral("Rock"),
                                       QString(300, QLatin1Char('x')),
                                       QStringLiteral("Ünïcødé ☃ 日本語"),
                                       QStringLiteral("\"quoted\""),
                                       QStringLiteral("  "),
                                       QStringLiteral("92")};
    return kTexts[int(pick(size_t(kTexts.size())))];
  }
  size_t pick(size_t n) { return n == 0 ? 0 : size_t(rng_() % n); }

 private:
  int note(const QString& prompt, int answer) {
    ActionLog::instance().add("  message box \"" + prompt.left(70).simplified().toStdString() +
                              "\" -> " + std::to_string(answer));
    return answer;
  }
  std::mt19937& rng_;
  QStringList files_;
  int retries_ = 0;
};

// Turns the virtual devices' clock in real time, as a sound card would.
class DeviceClock {
 public:
  explicit DeviceClock(VirtualBackend& backend) : backend_(backend) {
    thread_ = std::thread([this] {
      while (!stop_) {
        backend_.advance(441);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~DeviceClock() {
    stop_ = true;
    thread_.join();
  }

 private:
  VirtualBackend& backend_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Fails the run when the user-interface thread stops running its event loop for longer than the
// bound (the program froze), or when a step has not ended long after the monkey closed the
// windows it runs in. A heartbeat timer on the user-interface thread beats inside every wait too,
// so long work that keeps the program responsive is no freeze.
class Watchdog {
 public:
  Watchdog(int freezeSeconds, int stepSeconds)
      : freeze_(freezeSeconds), stepLimit_(stepSeconds), ui_(pthread_self()) {
    beat();
    heartbeat_.setInterval(100);
    QObject::connect(&heartbeat_, &QTimer::timeout, [this] { beat(); });
    heartbeat_.start();
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stop_) {
        cv_.wait_for(lock, std::chrono::seconds(1));
        if (stop_) break;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastBeat_.load() > std::chrono::seconds(freeze_)) {
          ActionLog::instance().dump("the user interface froze");
          // The sanitizer prints the stack of the thread an abort signal reaches: the frozen one.
          pthread_kill(ui_, SIGABRT);
          std::this_thread::sleep_for(std::chrono::seconds(10));
          std::abort();
        }
        if (inStep_ && now - stepStart_ > std::chrono::seconds(stepLimit_)) {
          ActionLog::instance().dump("a step never ended, though its windows were closed");
          std::abort();
        }
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void stepStarts() {
    std::lock_guard<std::mutex> lock(mutex_);
    stepStart_ = std::chrono::steady_clock::now();
    inStep_ = true;
  }
  void stepEnds() {
    std::lock_guard<std::mutex> lock(mutex_);
    inStep_ = false;
  }

 private:
  void beat() { lastBeat_ = std::chrono::steady_clock::now(); }

  int freeze_;
  int stepLimit_;
  pthread_t ui_;
  QTimer heartbeat_;
  std::atomic<std::chrono::steady_clock::time_point> lastBeat_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool inStep_ = false;
  std::chrono::steady_clock::time_point stepStart_ = std::chrono::steady_clock::now();
  std::thread thread_;
};

std::string describe(const QWidget* w) {
  const QWidget* top = w->window();
  return top->metaObject()->className() + std::string(".") +
         (w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                    : w->objectName().toStdString());
}

// A widget a user can reach: shown, enabled, in a shown and enabled window.
bool reachable(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && w->window()->isVisible() && w->window()->isEnabled() &&
         w->width() > 0 && w->height() > 0;
}

class Monkey {
 public:
  Monkey(unsigned seed, QStringList files) : rng_(seed), dialogs_(rng_, std::move(files)) {
    interrupter_.setInterval(250);
    QObject::connect(&interrupter_, &QTimer::timeout, [this] { duringWait(); });
    interrupter_.start();
  }

  RandomDialogs& dialogs() { return dialogs_; }

  // One random action on the program. While the action runs a wait of the program (a load, a
  // search, a fade), the user goes on: more actions run inside that wait, at most one level
  // deep; a step still running after 20 s gets every window but the console closed under it.
  void step() {
    ++depth_;
    stepClock_.start();
    closedUnder_ = false;
    act();
    --depth_;
  }

 private:
  void duringWait() {
    if (depth_ != 1) return;
    if (stepClock_.elapsed() > 20000 && !closedUnder_) {
      closedUnder_ = true;
      ActionLog::instance().add("(the step runs long: every window but the console is closed)");
      for (Form* f : loadedForms())
        if (f->isVisible() && !qobject_cast<frmCons*>(f)) f->close();
      return;
    }
    if (stepClock_.elapsed() < 150 || dialogs_.pick(3) != 0) return;
    ++depth_;
    ActionLog::instance().add("(during the step's waits)");
    // Closing a window while it waits is what most often goes wrong: it gets a good share.
    if (dialogs_.pick(10) < 4)
      closeForm();
    else
      act();
    --depth_;
  }

  void act() {
    const size_t kind = dialogs_.pick(100);
    if (kind < 45) {
      clickSomething();
    } else if (kind < 60) {
      clickList();
    } else if (kind < 68) {
      typeText();
    } else if (kind < 74) {
      triggerMenu();
    } else if (kind < 82) {
      pressKey();
    } else if (kind < 86) {
      closeForm();
    } else {
      const int ms = 20 + int(dialogs_.pick(1500));
      ActionLog::instance().add("time passes " + std::to_string(ms) + " ms");
      waitAtLeast(ms);
    }
  }

  template <class T>
  QList<T*> reachableOf() {
    QList<T*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible() || !top->isEnabled()) continue;
      if (auto* self = qobject_cast<T*>(top)) out << self;
      for (T* w : top->findChildren<T*>())
        if (reachable(w)) out << w;
    }
    return out;
  }

  template <class T>
  T* any(const QList<T*>& list) {
    return list.isEmpty() ? nullptr : list[int(dialogs_.pick(size_t(list.size())))];
  }

  void clickSomething() {
    QList<QWidget*> targets;
    for (QAbstractButton* b : reachableOf<QAbstractButton>()) targets << b;
    // Labels and picture boxes carry click handlers too; sliders and spin boxes are clicked on.
    if (dialogs_.pick(3) == 0) {
      for (QWidget* w : reachableOf<QWidget>()) {
        const QByteArray cls = w->metaObject()->className();
        if (cls.contains("Label") || cls.contains("Picture") || cls.contains("Slider") ||
            cls.contains("UpDown") || cls.contains("ScrollBar") || cls.contains("Image"))
          targets << w;
      }
    }
    QWidget* w = any(targets);
    if (!w) return;
    const QPoint at(int(dialogs_.pick(size_t(w->width()))),
                    int(dialogs_.pick(size_t(w->height()))));
    const bool twice = dialogs_.pick(8) == 0;
    ActionLog::instance().add(std::string(twice ? "double-click " : "click ") + describe(w) + " " +
                              (qobject_cast<QAbstractButton*>(w)
                                   ? static_cast<QAbstractButton*>(w)->text().toStdString()
                                   : std::string()));
    QPointer<QWidget> guard = w;
    if (twice && !qobject_cast<QAbstractButton*>(w)) {
      QTest::mouseDClick(w, Qt::LeftButton, {}, at);
      return;
    }
    // The button comes up a moment later, from the event queue, as a real one does: a handler
    // that holds a loop while the button is down (the decks' seek buttons) sees the release.
    const QPoint where = qobject_cast<QAbstractButton*>(w) ? w->rect().center() : at;
    QTest::mousePress(w, Qt::LeftButton, {}, where);
    QTimer::singleShot(int(dialogs_.pick(150)), qApp, [guard, where] {
      if (guard) QTest::mouseRelease(guard, Qt::LeftButton, {}, where);
    });
  }

  void clickList() {
    QAbstractItemView* view = any(reachableOf<QAbstractItemView>());
    if (!view || !view->model()) return;
    QAbstractItemModel* model = view->model();
    const int rows = model->rowCount(view->rootIndex());
    auto* tree = qobject_cast<QTreeView*>(view);
    QHeaderView* header = tree ? tree->header() : nullptr;
    if (header && header->isVisible() && header->count() > 0 && dialogs_.pick(5) == 0) {
      const int section = int(dialogs_.pick(size_t(header->count())));
      const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
      ActionLog::instance().add("click header " + std::to_string(section) + " of " +
                                describe(view));
      if (x >= 0 && x < header->viewport()->width())
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
      return;
    }
    if (rows == 0) return;
    const QModelIndex index = model->index(int(dialogs_.pick(size_t(rows))), 0, view->rootIndex());
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    if (!rect.isValid() || !view->viewport()->rect().intersects(rect)) return;
    const Qt::KeyboardModifiers mods = dialogs_.pick(5) == 0   ? Qt::ControlModifier
                                       : dialogs_.pick(8) == 0 ? Qt::ShiftModifier
                                                               : Qt::NoModifier;
    const bool twice = dialogs_.pick(5) == 0;
    ActionLog::instance().add(std::string(twice ? "double-click row " : "click row ") +
                              std::to_string(index.row()) + " of " + describe(view));
    const QPoint at = rect.center();
    if (twice)
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, mods, at);
    else
      QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, at);
  }

  void typeText() {
    QList<QWidget*> edits;
    for (QLineEdit* e : reachableOf<QLineEdit>())
      if (!e->isReadOnly()) edits << e;
    for (QPlainTextEdit* e : reachableOf<QPlainTextEdit>())
      if (!e->isReadOnly()) edits << e;
    for (QTextEdit* e : reachableOf<QTextEdit>())
      if (!e->isReadOnly()) edits << e;
    QWidget* w = any(edits);
    if (!w) return;
    const QString text = dialogs_.randomText();
    ActionLog::instance().add("type \"" + text.left(20).toStdString() + "\" into " + describe(w));
    QPointer<QWidget> guard = w;
    w->activateWindow();
    w->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
      if (!guard) break;
      if (c.unicode() < 0x80)
        QTest::keyClick(w, char(c.unicode()));
      else
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    if (guard && dialogs_.pick(2) == 0) QTest::keyClick(w, Qt::Key_Return);
    if (guard && dialogs_.pick(2) == 0) QTest::keyClick(w, Qt::Key_Tab);  // focus leaves
  }

  void triggerMenu() {
    QList<QAction*> actions;
    for (QMenuBar* bar : reachableOf<QMenuBar>()) collect(bar->actions(), actions);
    QAction* a = any(actions);
    if (!a) return;
    ActionLog::instance().add("menu " + a->text().toStdString());
    a->trigger();
  }

  static void collect(const QList<QAction*>& list, QList<QAction*>& out) {
    for (QAction* a : list) {
      if (!a->isVisible() || !a->isEnabled() || a->isSeparator()) continue;
      if (a->menu())
        collect(a->menu()->actions(), out);
      else
        out << a;
    }
  }

  void pressKey() {
    static const std::vector<Qt::Key> kKeys = {
        Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Delete, Qt::Key_Up,
        Qt::Key_Down,  Qt::Key_Left,   Qt::Key_Right,  Qt::Key_PageUp, Qt::Key_PageDown,
        Qt::Key_Home,  Qt::Key_End,    Qt::Key_Tab,    Qt::Key_F1,     Qt::Key_F2,
        Qt::Key_F5,    Qt::Key_F9,     Qt::Key_F12,    Qt::Key_A,      Qt::Key_P,
        Qt::Key_1,     Qt::Key_2,      Qt::Key_Plus,   Qt::Key_Minus};
    QWidget* target = QApplication::focusWidget();
    if (!target || !reachable(target)) {
      QList<QWidget*> windows;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isEnabled()) windows << top;
      target = any(windows);
    }
    if (!target) return;
    const Qt::Key key = kKeys[dialogs_.pick(kKeys.size())];
    const Qt::KeyboardModifiers mods = dialogs_.pick(6) == 0   ? Qt::ControlModifier
                                       : dialogs_.pick(6) == 0 ? Qt::AltModifier
                                                               : Qt::NoModifier;
    ActionLog::instance().add("key " + QKeySequence(key | mods).toString().toStdString() + " on " +
                              describe(target));
    QTest::keyClick(target, key, mods);
  }

  void closeForm() {
    QList<Form*> shown;
    for (Form* f : loadedForms())
      if (f->isVisible()) shown << f;
    Form* f = any(shown);
    if (!f) return;
    ActionLog::instance().add(std::string("close ") + f->metaObject()->className());
    f->close();
  }

  std::mt19937 rng_;
  RandomDialogs dialogs_;
  QTimer interrupter_;
  QElapsedTimer stepClock_;
  int depth_ = 0;
  bool closedUnder_ = false;
};

QString makeFolder(const QString& path) {
  QDir().mkpath(path);
  return path;
}

// Answers whatever the first installation and the first start ask with the harmless choice.
class SetupDialogs : public DialogDriver {
 public:
  int msgBox(const MsgBoxRequest& r) override {
    const int style = r.buttons & 7;
    return style == vbYesNo || style == vbYesNoCancel ? vbNo : style == vbOKCancel ? vbOK : vbOK;
  }
  std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
  FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
};

TEST(MonkeyTest, RandomUseNeverEndsFreezesOrKillsTheConsole) {
  const unsigned seed = unsigned(envInt("MONKEY_SEED", 1));
  const int steps = envInt("MONKEY_STEPS", 250);
  const int seconds = envInt("MONKEY_SECONDS", 0);
  ActionLog::instance().setSeed(seed);
  ActionLog::instance().setVerbose(!qEnvironmentVariableIsEmpty("MONKEY_VERBOSE"));
  __sanitizer_set_death_callback(dumpOnDeath);
  std::set_terminate([] {
    ActionLog::instance().dump("an error ended the program");
    std::abort();
  });
  std::fprintf(stderr, "monkey: seed %u, %d steps%s\n", seed, steps,
               seconds > 0 ? (", at most " + std::to_string(seconds) + " s").c_str() : "");

  // A home of its own: settings, program folder, music folder.
  QTemporaryDir sandbox;
  ASSERT_TRUE(sandbox.isValid());
  const QString root = sandbox.path();
  qputenv("HOME", makeFolder(root + QStringLiteral("/home")).toUtf8());
  qputenv("XDG_CONFIG_HOME", makeFolder(root + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", makeFolder(root + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_MUSIC_DIR", makeFolder(root + QStringLiteral("/home/Music")).toUtf8());
  qputenv("XDG_DOCUMENTS_DIR", makeFolder(root + QStringLiteral("/home/Documents")).toUtf8());

  auto backend = std::make_shared<VirtualBackend>(
      QStringList{QStringLiteral("Main"), QStringLiteral("PFL")}, 44100, 441);
  backend->setRecordingEnabled(false);
  AudioEngine::instance().setBackend(backend);
  DeviceClock deviceClock(*backend);

  bool programEnded = false;
  setEndProgramHandler([&](int code) {
    programEnded = true;
    ActionLog::instance().add("the program ended with " + std::to_string(code));
  });

  CompositionRootPtr program = buildCompositionRoot();

  // The first installation, as a DJ makes it: the defaults, "Continue".
  {
    SetupDialogs setup;
    DialogDriver* previous = &dialogDriver();
    setDialogDriver(&setup);
    Main();
    ASSERT_TRUE(isLoaded<DjNewInst>());
    form<DjNewInst>().Command1->Click();
    waitUntil([] { return !isLoaded<DjNewInst>(); }, 10000);
    setDialogDriver(previous);
  }
  // A small library: a few short tracks, a jingle, files to import, a disc image, a recorder.
  const QString music = gPaths[3];
  ASSERT_FALSE(music.isEmpty());
  QStringList files;
  for (int i = 1; i <= 5; ++i) {
    const QString path = music + QStringLiteral("/Artist %1 - Song %1.mp3").arg(i);
    writeMp3(path, musicLike(44100 * (4 + i), 44100, unsigned(i)), 2, 44100);
    files << path;
  }
  writeMp3(gPaths[2] + QStringLiteral("/Jingle.mp3"), sineTone(44100, 2, 44100, 880.0), 2, 44100);
  const QString source = makeFolder(root + QStringLiteral("/home/Music/To import"));
  writeMp3(source + QStringLiteral("/_.mp3"), musicLike(44100 * 3, 44100, 77), 2, 44100);
  writeToneWav(source + QStringLiteral("/Tone.wav"), 44100 * 2);
  files << source + QStringLiteral("/_.mp3") << source + QStringLiteral("/Tone.wav");
  QFile broken(source + QStringLiteral("/Broken.mp3"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(QByteArray(4000, '\xff'));
  broken.close();
  files << broken.fileName() << root + QStringLiteral("/missing.mp3");
  const CdImage disc =
      writeCdImage(makeFolder(root + QStringLiteral("/disc")), QStringLiteral("Disc"),
                   {ImageTrack{150, 440.0}, ImageTrack{150, 660.0}});
  writeCdripIni(App::Path() + QStringLiteral("/cdrip.ini"), {disc.cue});
  SaveSetting(QStringLiteral("CDBurner"), QStringLiteral("Drive"),
              QStringLiteral("stdio:") + root + QStringLiteral("/burned.iso"));

  Monkey monkey(seed, files);
  setDialogDriver(&monkey.dialogs());

  // The start a DJ makes every evening: the splash, the library load, the console.
  Main();
  ASSERT_TRUE(waitUntil([] { return isLoaded<frmCons>() && form<frmCons>().isVisible(); }, 120000))
      << "the console did not come up";

  Watchdog watchdog(envInt("MONKEY_FREEZE_LIMIT", 60), 200);
  QElapsedTimer clock;
  clock.start();
  int done = 0;
  for (; seconds > 0 ? clock.elapsed() < seconds * 1000LL : done < steps; ++done) {
    watchdog.stepStarts();
    monkey.step();
    watchdog.stepEnds();
    DoEvents();
    ASSERT_FALSE(programEnded) << "the program ended; seed " << seed;
    if (!isLoaded<frmCons>()) {
      ActionLog::instance().dump("the console is gone");
      FAIL() << "the console was unloaded; seed " << seed;
    }
  }
  std::fprintf(stderr, "monkey: %d steps done (seed %u)\n", done, seed);

  // Let what the last steps started settle; the console must still be there.
  waitAtLeast(200);
  EXPECT_TRUE(isLoaded<frmCons>());
  // The program ends as it always does, without running the windows' destructors (EndProgram):
  // what its forms still hold at that moment is no leak of a running program.
  const bool failed = ::testing::Test::HasFailure();
  std::fprintf(stderr, "monkey: %s\n", failed ? "FAILED" : "passed");
  sandbox.remove();
  std::fflush(nullptr);
  std::_Exit(failed ? 1 : 0);
}

}  // namespace
}  // namespace tarvo::test

// An abort prints its stack (the watchdog aborts a frozen user-interface thread to show where).
extern "C" const char* __asan_default_options() { return "handle_abort=1"; }

// The program wants a screen of at least 1024 x 768; the offscreen platform is given a
// 1280 x 1024 one before the application starts.
int main(int argc, char** argv) {
  QTemporaryDir config;
  const QString screen = config.path() + QStringLiteral("/screen.json");
  QFile file(screen);
  if (file.open(QIODevice::WriteOnly))
    file.write(R"({"screens": [{"name": "monkey", "x": 0, "y": 0, "width": 1280, "height": 1024,
                   "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toLocal8Bit());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
