#pragma once

// A form's key preview: the form sees the keys it acts on before any of its controls gets them
// (a control the user types into keeps the characters typed there), and the forms layer keeps one
// promise for every key the form saw go down: its release reaches the form once, wherever the
// keyboard went in between.
//
// - A held key is one press and one release: its auto-repeats are neither a new press nor its
//   release, whichever window of the program they reach. A press of a key the form holds is a
//   repeat. Under X a held key repeats its release as well, not always marked as a repeat, so a
//   release counts only when no press of the same key follows within the keyboard's auto-repeat
//   interval.
// - The key's release arriving at another window of the program (a box, a menu, another form,
//   the help) means the keyboard went there: the form gets its release, by the same rule.
// - The form losing the keyboard with the key still down (another window or application becomes
//   active, the form is hidden, the window lock comes on) releases the key as well: its release
//   would go elsewhere or nowhere.
// A form that does not take input (it is disabled while it works, or waits for a window it opened)
// gets no key presses, though its window may keep the keyboard meanwhile; a key it holds stays
// held (the form disabling itself for a moment under the hand ends nothing) until the hand lets
// it go or the keyboard goes elsewhere.
// A release the forms layer gives on the form's behalf runs once the event loop gets there, never
// inside the activation, hide or lock that caused it.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QKeyEvent;

namespace tarvo {

class Form;

class KeyPreview : public QObject {
 public:
  // The form's code for a key; 0 for a key the form leaves to its controls.
  using KeyCode = std::function<int(const QKeyEvent&)>;
  // The form's KeyDown or KeyUp with its code for the key and the shift state (vbShift).
  using KeyHandler = std::function<void(int code, int shift)>;

  // Sees the keys of the whole program from now on, for as long as the form lives.
  KeyPreview(Form& form, KeyCode code, KeyHandler keyDown, KeyHandler keyUp);
  ~KeyPreview() override;

  // True while the form saw the key go down and has not had its release.
  bool held(int code) const { return held_.contains(code); }
  // The form lost the keyboard: every key it holds is released.
  void loseKeyboard();
  // Every form's preview loses the keyboard (the window lock takes it from all of them).
  static void releaseAllHeldKeys();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool keyEvent(QWidget* target, const QKeyEvent& key);
  // The release of `code` went to another window, or is not awaited any more: the form gets it.
  void endKey(int code);
  // A release waiting out the repeat interval is carried out now.
  void releasePending();
  void postRelease(int code, int shift);

  // The form, as a window (its events keep coming while it is destroyed, when it is no Form any
  // more).
  QPointer<QWidget> form_;
  KeyCode code_;
  KeyHandler keyDown_, keyUp_;
  QHash<int, int> held_;  // code -> shift state when it went down
  QTimer pendingRelease_;
  int pendingCode_ = 0;
  int pendingShift_ = 0;
};

}  // namespace tarvo
