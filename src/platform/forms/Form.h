#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <typeindex>
#include <typeinfo>

#include "platform/forms/VbControl.h"

class QMenuBar;

namespace tarvo {

// Why a form is being unloaded, as Form_QueryUnload receives it.
enum VbUnloadMode : int {
  vbFormControlMenu = 0,  // the user closed the window (title-bar X)
  vbFormCode = 1,         // unload() from the program
  vbAppWindows = 2,       // the desktop session is ending
  vbAppTaskManager = 3,
  vbFormMDIForm = 4,
  vbFormOwner = 5,
};

// The base of every form: a top-level window with no Qt parent, so that disabling one form never
// disables another. Derived forms create their controls in the constructor and override the
// handlers they need. Use form<F>() for the default instance, newForm<F>() for another one, and
// unload() to unload either.
class Form : public VbControl<QWidget> {
  Q_OBJECT

 public:
  Form();
  ~Form() override;

  // Event handlers, in the order they can fire.
  virtual void Form_Initialize() {}
  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_Deactivate() {}
  virtual void Form_Resize() {}
  virtual void Form_QueryUnload(int& cancel, int unloadMode) {}
  virtual void Form_Unload(int& cancel) {}

  // Shows the form and makes it the active window.
  void Show();
  void Hide() { hide(); }
  bool Visible() const { return isVisible(); }
  QString Caption() const { return windowTitle(); }
  void setCaption(const QString& caption) { setWindowTitle(caption); }
  // The client area in twips (under the menu bar, when the form has one).
  int ScaleWidth() const { return pixelsToTwips(width()); }
  int ScaleHeight() const;
  // The form's menu bar, made on first use: a strip across the top of the window that counts as
  // part of the frame. The controls placed on the form in twips lie under it, and the form's
  // outer size (Width, Height) includes it.
  QMenuBar* MenuBar();
  // 0 brings the form to the front, 1 sends it to the back. A form comes to the front only while
  // it is enabled and no message box, menu or file dialog of the program is showing: the forms
  // that bring themselves to the front every few seconds must not cover the box a user has to
  // answer (or the tool form a disabled form is waiting for), which would look like a freeze.
  void ZOrder(int position = 0);

  // True from the end of construction by form()/newForm() until the form is unloaded.
  bool isFormLoaded() const { return loaded_; }
  // True from the unload of the form on (until it is loaded again): none of its handlers runs
  // any more, and the user's input still queued for its windows is dropped.
  bool wasUnloaded() const { return unloaded_; }

  // Every way of showing a form ends here; while the window lock (FormLock) is on, a form other
  // than the lock's holder stays hidden and is shown when the lock comes off.
  void setVisible(bool visible) override;

 signals:
  // Emitted once the form has been unloaded (its handlers agreed and it is hidden and detached),
  // before its object is deleted.
  void formUnloaded();

 protected:
  bool event(QEvent* e) override;
  // The close box unloads with vbFormControlMenu; a disabled form ignores it.
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  friend void loadForm(Form& f);
  friend bool unload(Form& f, int unloadMode);
  friend class WindowGoneWatch;
  // What the window manager's close asks of the form: it unloads as its close box unloads it.
  void closeAsTheWindowManagerAsks();
  void placeMenuBar();
  bool loaded_ = false;
  bool unloaded_ = false;
  bool unloading_ = false;
  bool initialized_ = false;
  QMenuBar* menuBar_ = nullptr;
};

// The program's window lock (the console's screen lock). While it is on, no window of the program
// but the one holding it takes input, whoever asks and whatever the window is (a form, the help,
// a window of the program's own that is no form): those shown when it comes on are hidden, and
// one asked to show itself during the lock stays hidden; all of them that are still there and
// still wanted (not hidden, closed or unloaded by the program meanwhile) are shown again when the
// lock comes off. Message and input boxes (dialogs) stay: the unlock prompt and the answers the
// program asks for meanwhile must be answered. Coming on, the lock also takes the keyboard from
// every form: the keys they hold down are released once the hand lets go of them (KeyPreview).
class FormLock {
 public:
  static FormLock& instance();

  void lock(Form* holder);
  void unlock();
  bool locked() const { return locked_; }
  // False while locked for every window but the holder and the boxes (a menu, drop-down list or
  // tip follows the window it belongs to).
  bool mayShow(const QWidget* window) const;

 private:
  friend class Form;
  friend class WindowLockWatcher;
  void wantShown(QWidget* w);
  void wantHidden(QWidget* w);
  // Hides a window to show it again at the unlock (a menu or tip of it is closed for good).
  void holdBack(QWidget* w);

  bool locked_ = false;
  bool hiding_ = false;
  QPointer<Form> holder_;
  QList<QPointer<QWidget>> shownAtUnlock_;
  QObject* watcher_ = nullptr;
};

// Runs Initialize and then Load for a form made outside form<F>() (newForm does this).
void loadForm(Form& f);

// Unloads a form: Form_QueryUnload (mode as given), then Form_Unload; either can cancel by setting
// cancel to a non-zero value. An unloaded form is hidden and detached at once (the next form<F>()
// makes a new default instance); its object is deleted only when no handler and no wait runs any
// more (or at flushDeferredDeletes()), so every procedure of it still on the stack can finish
// safely. A procedure of it that comes back from a wait ends there quietly (see EventBoundary.h).
// What was queued for it before (a click, a key, a timer's tick) reaches none of its handlers.
// Returns true when the form was unloaded.
bool unload(Form& f, int unloadMode = vbFormCode);

// Every loaded form, default instances and others, in the order they were loaded.
QList<Form*> loadedForms();

namespace detail {
Form* defaultInstance(std::type_index type);
void setDefaultInstance(std::type_index type, Form* f);
}  // namespace detail

// The default instance of a form class, created on first reference (Initialize, then Load).
template <class F>
F& form() {
  if (Form* f = detail::defaultInstance(typeid(F))) return static_cast<F&>(*f);
  F* f = new F();
  detail::setDefaultInstance(typeid(F), f);
  loadForm(*f);
  return *f;
}

// True when the default instance of F exists; never creates it.
template <class F>
bool isLoaded() {
  return detail::defaultInstance(typeid(F)) != nullptr;
}

// A new, separate instance of a form class (not the default instance), loaded.
template <class F>
F* newForm() {
  F* f = new F();
  loadForm(*f);
  return f;
}

// Which form of the program is the active one, and the Activate/Deactivate rule:
// Activate fires when a form becomes the active window after ANOTHER form of the program was
// active (or when no form was active yet). The program coming back from another application, or a
// message box, input box or file dialog of the program closing, gives the activation back to the
// same form, so nothing fires. Deactivate fires on the previous form when another form becomes
// active. A form that hides or unloads stops being the active form, so showing it again
// activates it again.
class FormActivation {
 public:
  static FormActivation& instance();

  // Called for every window of the program that becomes active: forms do so themselves on
  // activation; tests can call it to stand for the window system. A window that is not a form
  // (a dialog) or nullptr (another application) changes nothing.
  void windowActivated(QWidget* window);
  // The form that is the program's active form, or nullptr.
  Form* activeForm() const { return active_.data(); }
  // The form stops being the active form without any handler firing (hidden or unloaded).
  void forget(Form* f);

 private:
  QPointer<Form> active_;
};

}  // namespace tarvo
