#include "platform/forms/Form.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHideEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QWindow>
#include <unordered_map>
#include <utility>

#include "platform/forms/AccessibleHold.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/InputHold.h"
#include "platform/forms/KeyPreview.h"
#include "platform/forms/KeyRepeat.h"

namespace tarvo {

namespace {

std::unordered_map<std::type_index, Form*>& defaults() {
  static std::unordered_map<std::type_index, Form*> map;
  return map;
}

QList<Form*>& loaded() {
  static QList<Form*> list;
  return list;
}

// Removes a form from the default instances and the loaded forms.
void detach(Form* f) {
  auto& map = defaults();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->second == f) {
      map.erase(it);
      break;
    }
  }
  loaded().removeAll(f);
}

// Drops the input still queued for the window of a form that has been unloaded: a click or a key
// given before the unload, delivered after it, moves nothing on the form (a button's press, a
// box's text) that what is left of the form might still read. A window of its own that the form
// owns (a message box still open) keeps its input: it must be answered. Made at the unload; a
// form loaded again takes input again.
class UnloadedFormInput : public QObject {
 public:
  static constexpr char kName[] = "UnloadedFormInput";

  static void refuse(Form& f) {
    if (find(f)) return;
    auto* filter = new UnloadedFormInput(&f);
    f.installEventFilter(filter);
    for (QWidget* w : f.findChildren<QWidget*>())
      if (w->window() == &f) w->installEventFilter(filter);
  }
  static void accept(Form& f) { delete find(f); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override { return isHandInput(event->type()); }

 private:
  explicit UnloadedFormInput(Form* f) : QObject(f) { setObjectName(QLatin1String(kName)); }
  static QObject* find(Form& f) {
    return f.findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
  }
};

// While a form's close runs its unload handlers (which may ask a question and wait for the
// answer), the window system may ask the same window to close again: the close box clicked twice,
// or every window of the program closed at once. The toolkit takes such a request, arriving while
// the window's close is under way, as agreed without asking the form, and takes the window off the
// screen: the form would stay loaded (and the program running) with no window. The request is
// refused at the window instead; the close under way decides, and the user may close again after.
class RepeatedCloseRefusal : public QObject {
 public:
  explicit RepeatedCloseRefusal(Form& f) : window_(f.windowHandle()) {
    if (window_) window_->installEventFilter(this);
  }
  ~RepeatedCloseRefusal() override {
    if (window_) window_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    event->ignore();
    return true;
  }

 private:
  QPointer<QWindow> window_;
};

}  // namespace

namespace detail {

Form* defaultInstance(std::type_index type) {
  auto it = defaults().find(type);
  return it == defaults().end() ? nullptr : it->second;
}

void setDefaultInstance(std::type_index type, Form* f) { defaults()[type] = f; }

}  // namespace detail

// A window of the program destroyed by another program (a desktop tool, a compositor that
// crashed) goes off the screen without the window system asking the program to close it, and the
// toolkit is told nothing of it: the widget would stay shown in a window that is no more, its form
// loaded, and the form waiting for it (the console behind a tool form) disabled for good. The
// watch reads the window system's word that the window is gone and closes the window as the
// window manager's close does, once no wait holds the program's input back (a close request waits
// then too): a form unloads as its close box unloads it, a box ends as one closed without a
// button, the help goes. A window whose close is refused (a form that stays loaded, a box that
// waits for a button) comes back on the screen in a new window, as a refused close leaves it. The
// toolkit forgets the window that is gone, so that the widget shown again later gets a new one.
class WindowGoneWatch : public QAbstractNativeEventFilter {
 public:
  // Installed once on the X window system (elsewhere no window is destroyed under the program).
  static void install() {
    static QPointer<QCoreApplication> installedOn;
    static WindowGoneWatch watch;
    if (installedOn == QCoreApplication::instance() || !qGuiApp ||
        !qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
      return;
    installedOn = QCoreApplication::instance();
    qGuiApp->installNativeEventFilter(&watch);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const WId gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // The toolkit's own destroy of a window leaves the widget without it (or with a new one).
      if (w->internalWinId() != gone) continue;
      // Handled outside the window system's event: the close may run handlers and waits.
      QMetaObject::invokeMethod(
          w, [w, gone] { afterWaits(w, [w, gone] { closeGone(*w, gone); }); },
          Qt::QueuedConnection);
      break;
    }
    return false;
  }

 private:
  static void closeGone(QWidget& w, WId gone) {
    if (w.internalWinId() != gone) return;  // shown again meanwhile, in a new window
    QPointer<QWidget> left(&w);
    if (w.isVisible()) {
      if (auto* f = qobject_cast<Form*>(&w)) {
        if (!inputHeldFrom(f)) f->closeAsTheWindowManagerAsks();
      } else {
        w.close();
      }
    }
    if (!left || left->internalWinId() != gone) return;
    QWindow* window = left->windowHandle();
    if (!window) return;
    const bool stays = left->isVisible();
    window->destroy();
    if (!stays) return;
    // Its close refused: back on the screen in a new window, as it was (a box goes on waiting
    // for its answer).
    window->setVisible(true);
    left->raise();
    left->activateWindow();
  }
};

Form::Form() : VbControl<QWidget>(nullptr, Qt::Window) {
  installKeyRepeatGuard();
  installAccessibleHolds();
  WindowGoneWatch::install();
}

Form::~Form() {
  detach(this);
  FormActivation::instance().forget(this);
}

void Form::Show() {
  show();
  if (!isVisible()) return;  // held back by the window lock
  raise();
  activateWindow();
}

void Form::setVisible(bool visible) {
  FormLock& lock = FormLock::instance();
  if (visible && !lock.mayShow(this)) {
    lock.wantShown(this);
    return;
  }
  if (!visible) lock.wantHidden(this);
  VbControl<QWidget>::setVisible(visible);
}

int Form::ScaleHeight() const {
  return pixelsToTwips(height() - property(kMenuBarHeightProperty).toInt());
}

QMenuBar* Form::MenuBar() {
  if (menuBar_) return menuBar_;
  // The controls placed so far keep their twips: they move down under the bar.
  const QList<QWidget*> placed = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  QList<QRect> twips;
  for (QWidget* w : placed) twips.append(twipsGeometry(w));
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("MenuBar"));
  // The bar's height as it stands with a menu in it (an empty bar reports less).
  QAction* probe = menuBar_->addAction(QStringLiteral("&M"));
  setProperty(kMenuBarHeightProperty, menuBar_->sizeHint().height());
  menuBar_->removeAction(probe);
  delete probe;
  for (int i = 0; i < placed.size(); ++i) {
    const QRect& r = twips[i];
    setTwipsGeometry(placed[i], r.x(), r.y(), r.width(), r.height());
  }
  placeMenuBar();
  menuBar_->show();
  return menuBar_;
}

void Form::placeMenuBar() {
  if (menuBar_) menuBar_->setGeometry(0, 0, width(), property(kMenuBarHeightProperty).toInt());
}

void Form::ZOrder(int position) {
  if (position != 0) {
    lower();
    return;
  }
  if (!isEnabled() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
    return;
  raise();
}

bool Form::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivation::instance().windowActivated(this);
  return VbControl<QWidget>::event(e);
}

void Form::closeEvent(QCloseEvent* e) {
  e->ignore();
  closeAsTheWindowManagerAsks();
}

void Form::closeAsTheWindowManagerAsks() {
  // The window's close button unloads through the handlers; the form hides only if they agree.
  // A disabled form ignores close requests, as a disabled window ignores every other input: it
  // is waiting for work that must end first (a modal tool form, the exit backup).
  if (!isEnabled()) return;
  if (loaded_) {
    const RepeatedCloseRefusal refusal(*this);
    runHandler(this, "Unload", [this] { unload(*this, vbFormControlMenu); });
  } else {
    hide();
  }
}

void Form::resizeEvent(QResizeEvent* e) {
  VbControl<QWidget>::resizeEvent(e);
  placeMenuBar();
  if (loaded_ && !unloading_) runHandler(this, "Resize", [this] { Form_Resize(); });
}

void Form::hideEvent(QHideEvent* e) {
  VbControl<QWidget>::hideEvent(e);
  if (!e->spontaneous()) FormActivation::instance().forget(this);
}

void loadForm(Form& f) {
  if (f.loaded_) return;
  if (!loaded().contains(&f)) loaded().append(&f);
  f.loaded_ = true;
  if (std::exchange(f.unloaded_, false)) UnloadedFormInput::accept(f);
  // A wait in Initialize or Load that comes back to the form unloaded ends the load there; an
  // error goes on to the code that loaded the form.
  detail::ProcedureFrame frame(&f);
  try {
    if (!f.initialized_) {
      f.initialized_ = true;
      f.Form_Initialize();
    }
    f.Form_Load();
  } catch (const FormUnloadedUnwind& unwind) {
    if (unwind.form != &f) throw;
  }
}

bool unload(Form& f, int unloadMode) {
  if (!f.loaded_) return true;
  if (f.unloading_) return false;  // Unload called again from its own handlers
  struct Guard {
    Form& f;
    ~Guard() { f.unloading_ = false; }
  } guard{f};
  f.unloading_ = true;
  int cancel = 0;
  f.Form_QueryUnload(cancel, unloadMode);
  if (cancel != 0) return false;
  f.Form_Unload(cancel);
  if (cancel != 0) return false;
  // From here on nothing queued for the form reaches it: runHandler refuses its handlers, and
  // the user's input to its windows is dropped.
  f.loaded_ = false;
  f.unloaded_ = true;
  UnloadedFormInput::refuse(f);
  detach(&f);
  FormActivation::instance().forget(&f);
  f.hide();
  emit f.formUnloaded();
  // Deleted once none of its procedures (nor any other) runs: the handler that unloaded it, or
  // one waiting further down the stack, still uses the object.
  detail::deleteWhenIdle(&f);
  return true;
}

QList<Form*> loadedForms() { return loaded(); }

// While the window lock is on, keeps every window of the program that is no form from showing
// (forms keep themselves hidden) and notes the ones the program closes meanwhile; and no input
// reaches a window held back, whoever sends it.
class WindowLockWatcher : public QObject {
 public:
  explicit WindowLockWatcher(FormLock& lock) : lock_(lock) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A close request a wait refuses closes nothing.
    if (inputHoldTakes(watched, event)) return false;
    switch (event->type()) {
      case QEvent::ShowToParent:
      case QEvent::Close:
        noteWindow(qobject_cast<QWidget*>(watched), event->type());
        return false;
      default: {
        if (!isHandInput(event->type())) return false;
        const auto* w = qobject_cast<QWidget*>(watched);
        return w && !lock_.mayShow(w);
      }
    }
  }

 private:
  void noteWindow(QWidget* w, QEvent::Type type) {
    if (!w || !w->isWindow() || qobject_cast<Form*>(w)) return;
    if (type == QEvent::Close)
      lock_.wantHidden(w);
    else if (!lock_.mayShow(w))  // shown completely by now: hidden again at once
      lock_.holdBack(w);
  }

  FormLock& lock_;
};

namespace {

// A menu, a drop-down list or a tool tip: it lives only while its window has the user's hand.
bool transient(const QWidget* w) {
  return w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip;
}

}  // namespace

FormLock& FormLock::instance() {
  static FormLock lock;
  return lock;
}

bool FormLock::mayShow(const QWidget* window) const {
  if (!locked_ || !window) return true;
  const QWidget* w = window->window();
  while (transient(w) && w->parentWidget()) w = w->parentWidget()->window();
  return w == holder_.data() || transient(w) || qobject_cast<const QDialog*>(w) != nullptr;
}

void FormLock::lock(Form* holder) {
  if (locked_) return;
  locked_ = true;
  holder_ = holder;
  // The forms in the order they were loaded (the order they come back in), then the rest.
  QList<QPointer<QWidget>> windows;
  for (Form* f : loaded()) windows.append(f);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (!qobject_cast<Form*>(w)) windows.append(w);
  for (const QPointer<QWidget>& w : windows)
    if (w && w->isVisible() && !mayShow(w)) holdBack(w);
  watcher_ = new WindowLockWatcher(*this);
  // Every form loses the keyboard to the lock (and its prompt): a key the hand still holds stays
  // held until it goes up.
  KeyPreview::loseKeyboardEverywhere();
}

void FormLock::unlock() {
  if (!locked_) return;
  locked_ = false;
  holder_ = nullptr;
  delete std::exchange(watcher_, nullptr);
  const QList<QPointer<QWidget>> waiting = std::exchange(shownAtUnlock_, {});
  for (const QPointer<QWidget>& w : waiting) {
    if (!w) continue;
    if (auto* f = qobject_cast<Form*>(w.data()); f && !f->isFormLoaded()) continue;
    w->show();
  }
}

void FormLock::holdBack(QWidget* w) {
  if (transient(w)) {  // its window is held back: it goes
    w->close();
    return;
  }
  hiding_ = true;
  w->hide();
  hiding_ = false;
  wantShown(w);
}

void FormLock::wantShown(QWidget* w) {
  if (!shownAtUnlock_.contains(w)) shownAtUnlock_.append(w);
}

void FormLock::wantHidden(QWidget* w) {
  if (!hiding_) shownAtUnlock_.removeAll(w);
}

FormActivation& FormActivation::instance() {
  static FormActivation tracker;
  return tracker;
}

void FormActivation::windowActivated(QWidget* window) {
  Form* f = qobject_cast<Form*>(window);
  if (!f || !f->isFormLoaded() || f == active_) return;
  QPointer<Form> previous = active_;
  QPointer<Form> current = f;
  active_ = f;
  if (previous) runHandler(previous, "Deactivate", [&previous] { previous->Form_Deactivate(); });
  if (current && current->isFormLoaded())
    runHandler(current, "Activate", [&current] { current->Form_Activate(); });
}

void FormActivation::forget(Form* f) {
  if (active_ == f) active_ = nullptr;
}

}  // namespace tarvo
