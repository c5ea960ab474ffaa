#include "platform/forms/InputHold.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/forms/AccessibleHold.h"
#include "platform/forms/Form.h"
#include "platform/forms/KeyRepeat.h"
#include "platform/forms/KeyboardState.h"
#include "platform/forms/PointerState.h"

namespace tarvo {

namespace {

struct Hold {
  int id = 0;
  InputHold::Kind kind = InputHold::Kind::Wait;
  QList<QPointer<QWidget>> shownAtStart;  // the windows on the screen when it began
};

std::vector<Hold>& holds() {
  static std::vector<Hold> living;
  return living;
}

int gNextId = 0;
int gWaitHolds = 0;
Qt::MouseButtons gButtonsDown;  // down when the holds began, their release not yet seen
bool gActivationHeld = false;   // a window became active or inactive meanwhile
bool gFlushQueued = false;

// A release kept until the holds are over.
struct KeptRelease {
  QPointer<QObject> receiver;
  std::unique_ptr<QEvent> event;
};
std::vector<KeptRelease>& keptReleases() {
  static std::vector<KeptRelease> kept;
  return kept;
}

// A press a wait kept from the program: it reaches its widget once the holds are over if the hand
// still holds its button or key then. One a mouse button and one a key, the latest.
struct KeptPress {
  QPointer<QObject> receiver;
  std::unique_ptr<QEvent> event;  // the press
  bool key = false;
  int id = 0;            // the mouse button, or the key as Qt names it
  quint32 scanCode = 0;  // the window system's code of the key
  bool letGo = false;    // its release came after it
};
std::vector<KeptPress>& keptPresses() {
  static std::vector<KeptPress> kept;
  return kept;
}

struct Step {
  QPointer<QObject> context;
  std::function<void()> run;
};
std::vector<Step>& stepsAfterWaits() {
  static std::vector<Step> steps;
  return steps;
}

bool guiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

// The window whose input an event is: the receiver's own window (a shortcut's, the window of the
// widget it belongs to); a menu, drop-down list or tip counts as the window it came from. None
// for a menu item, which no hold lets through.
QWidget* inputWindow(QObject* receiver) {
  auto* w = qobject_cast<QWidget*>(receiver);
  if (!w && receiver && !qobject_cast<QAction*>(receiver))
    w = qobject_cast<QWidget*>(receiver->parent());
  if (!w) return nullptr;
  w = w->window();
  while ((w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) && w->parentWidget())
    w = w->parentWidget()->window();
  return w;
}

// True when every living hold lets the window take input.
bool admitted(QObject* receiver) {
  QWidget* w = inputWindow(receiver);
  if (!w) return false;
  for (const Hold& hold : holds()) {
    if (hold.shownAtStart.contains(w)) return false;
    if (hold.kind == InputHold::Kind::Wait && !qobject_cast<QDialog*>(w)) return false;
  }
  return true;
}

bool focusFromTheHand(const QEvent* event) {
  const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason != Qt::OtherFocusReason && reason != Qt::NoFocusReason;
}

// True when the event is the user's input (or its consequence, an activation or a focus the
// hand moved) for a widget, or a shortcut.
bool isInput(const QObject* receiver, const QEvent* event) {
  switch (event->type()) {
    case QEvent::Shortcut:
      return true;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      return receiver->isWidgetType();
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      return receiver->isWidgetType() && focusFromTheHand(event);
    case QEvent::Close:
      // The window system's close request; the program closes its windows as it needs to.
      return receiver->isWidgetType() && event->spontaneous();
    default:
      return receiver->isWidgetType() && isHandInput(event->type());
  }
}

bool endHoldLives() {
  return std::any_of(holds().begin(), holds().end(),
                     [](const Hold& h) { return h.kind == InputHold::Kind::End; });
}

KeptPress* keptPress(bool key, int id) {
  for (KeptPress& p : keptPresses())
    if (p.key == key && p.id == id) return &p;
  return nullptr;
}

// Keeps a press a hold takes, unless the end of the program holds the input (nothing the hand
// does reaches the program then). A repeat of a key does not begin a press of its own: it says
// the key is still down.
void keepPress(QObject* receiver, QEvent* event) {
  if (endHoldLives()) return;
  KeptPress press;
  press.receiver = receiver;
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    press.key = true;
    press.id = key->key();
    press.scanCode = key->nativeScanCode();
    KeptPress* kept = keptPress(true, press.id);
    if (key->isAutoRepeat()) {
      if (kept) kept->letGo = false;
      return;
    }
    press.event.reset(event->clone());
    if (kept) {
      *kept = std::move(press);
      return;
    }
  } else {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    press.id = mouse->button();
    if (event->type() == QEvent::MouseButtonPress) {
      press.event.reset(event->clone());
    } else {
      // A double click's second press is a press.
      press.event = std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, mouse->position(),
                                                  mouse->scenePosition(), mouse->globalPosition(),
                                                  mouse->button(), mouse->buttons(),
                                                  mouse->modifiers(), mouse->pointingDevice());
    }
    if (KeptPress* kept = keptPress(false, press.id)) {
      *kept = std::move(press);
      return;
    }
  }
  keptPresses().push_back(std::move(press));
}

// True when the hand still holds the press's button or key: no release of it came after the
// press, and the window system (where it can tell) says it is down. A button or key down now
// after its release came is another press, made elsewhere (the title bar, another program): the
// kept press ended with its release.
bool stillHeld(const KeptPress& press) {
  if (press.letGo) return false;
  const std::optional<bool> down =
      press.key ? keyboardState().keyDown(press.id, press.scanCode)
                : pointerState().buttonDown(static_cast<Qt::MouseButton>(press.id));
  return down.value_or(true);
}

// True when the press may reach its widget now: it is on the screen, and no box that waits for
// its answer blocks its window.
bool mayTake(QObject* receiver) {
  auto* w = qobject_cast<QWidget*>(receiver);
  if (!w || !w->isVisible()) return false;
  const QWidget* modal = QApplication::activeModalWidget();
  return !modal || modal == w->window() || modal->isAncestorOf(w);
}

// Gives the kept presses that the hand still holds to their widgets, in the order they came; a
// hold begun by one of them keeps the rest until it is over.
void givePresses() {
  auto& kept = keptPresses();
  while (!kept.empty() && holds().empty()) {
    KeptPress press = std::move(kept.front());
    kept.erase(kept.begin());
    if (press.receiver && stillHeld(press) && mayTake(press.receiver))
      QCoreApplication::sendEvent(press.receiver, press.event.get());
  }
}

void flushAfterHolds();

void queueFlush() {
  if (gFlushQueued || !QCoreApplication::instance()) return;
  gFlushQueued = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    gFlushQueued = false;
    flushAfterHolds();
  });
}

// What the holds put off: the timers' ticks once no wait holds them; the releases, the active
// form and then the presses the hand still holds once no hold lives.
void flushAfterHolds() {
  if (gWaitHolds == 0) {
    std::vector<Step> steps = std::exchange(stepsAfterWaits(), {});
    for (Step& step : steps)
      if (step.context) step.run();
  }
  if (!holds().empty()) return;
  std::vector<KeptRelease> releases = std::exchange(keptReleases(), {});
  for (KeptRelease& kept : releases)
    if (kept.receiver) QCoreApplication::sendEvent(kept.receiver, kept.event.get());
  if (std::exchange(gActivationHeld, false) && guiApplication())
    FormActivation::instance().windowActivated(QApplication::activeWindow());
  givePresses();
}

// Takes what a hold keeps from the program: a press is kept for when the holds are over, a
// release too when its press reached the program (else it marks its kept press let go), a close
// request is refused, an activation is noted.
void take(QObject* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
      keepPress(receiver, event);
      return;
    case QEvent::MouseButtonRelease: {
      const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
      if (KeptPress* kept = keptPress(false, button)) kept->letGo = true;
      if (!(gButtonsDown & button)) return;
      gButtonsDown &= ~button;
      keptReleases().push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
      return;
    }
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->isAutoRepeat()) return;
      // Under X a held key repeats as a release and a press, the release not always marked as a
      // repeat: a release while the window system says the key is still down is a repeat's.
      if (KeptPress* kept = keptPress(true, key->key())) kept->letGo = releasedByHand(*key);
      keptReleases().push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
      return;
    }
    case QEvent::Close:
      event->ignore();
      return;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      gActivationHeld = true;
      return;
    default:
      return;
  }
}

class HoldWatch : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!inputHoldTakes(watched, event)) return false;
    take(watched, event);
    return true;
  }
};

QPointer<HoldWatch> gWatch;

}  // namespace

bool isHandInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::StatusTip:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
      return true;
    default:
      return false;
  }
}

void installInputHolds() {
  if (gWatch || !guiApplication()) return;
  installAccessibleHolds();
  gWatch = new HoldWatch;
  gWatch->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(gWatch);
}

InputHold::InputHold(Kind kind) : id_(++gNextId) {
  Hold hold;
  hold.id = id_;
  hold.kind = kind;
  if (guiApplication()) {
    installInputHolds();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) hold.shownAtStart.append(w);
    if (holds().empty()) gButtonsDown = QGuiApplication::mouseButtons();
  }
  holds().push_back(std::move(hold));
  if (kind == Kind::Wait) ++gWaitHolds;
}

InputHold::~InputHold() {
  auto& living = holds();
  const auto it =
      std::find_if(living.begin(), living.end(), [this](const Hold& h) { return h.id == id_; });
  if (it == living.end()) return;
  if (it->kind == Kind::Wait) --gWaitHolds;
  living.erase(it);
  if (living.empty()) gButtonsDown = Qt::NoButton;
  queueFlush();
}

bool inputHeld() { return !holds().empty(); }

bool endOfProgramHeld() { return endHoldLives(); }

bool waitingForWork() { return gWaitHolds > 0; }

int waitHoldDepth() { return gWaitHolds; }

bool inputHoldTakes(QObject* receiver, QEvent* event) {
  if (holds().empty() || !receiver || !event) return false;
  return isInput(receiver, event) && !admitted(receiver);
}

bool inputHeldFrom(QObject* receiver) { return !holds().empty() && !admitted(receiver); }

void afterWaits(QObject* context, std::function<void()> step) {
  if (!context || !step) return;
  stepsAfterWaits().push_back({context, std::move(step)});
  if (gWaitHolds == 0) queueFlush();
}

}  // namespace tarvo
