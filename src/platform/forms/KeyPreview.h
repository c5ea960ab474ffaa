#pragma once

// A form's key preview: the form sees the keys it acts on before any of its controls gets them
// (a control the user types into keeps the characters typed there), and the forms layer keeps one
// promise for every key the form saw go down: its release reaches the form once, wherever the
// keyboard went in between.
//
// - A held key is one press and one release: its auto-repeats are neither a new press nor its
//   release, whichever window of the program they reach. A press of a key the form holds is a
//   repeat, also while the form is disabled. Under X a held key repeats its release as well, not
//   always marked as a repeat, and on a busy machine the repeat's press may come long after its
//   release. So a release counts only when the window system says the key is up (KeyboardState)
//   once no press of the same key has followed within the keyboard's auto-repeat interval; where
//   the window system cannot tell, the interval alone decides. A press carrying the time stamp of
//   the release that ended the key is that release's repeat, handled late: no new press.
// - The key's release arriving at another window of the program (a box, a menu, another form,
//   the help) means the keyboard went there: the form gets its release, by the same rule.
// - The form losing the keyboard with the key still down (another window or application becomes
//   active, the form is hidden, the window lock comes on) ends nothing while the window system
//   says the key is down: the key stays held, its repeats landing in another window of the
//   program are no presses there either, and the window system's key map is watched until it
//   says the key is up, which is the key's release, wherever the keyboard went (another
//   application's window gets the release itself). Once the keyboard is back on the form, the
//   key's own events tell its release again. Where the window system cannot tell, losing the
//   keyboard releases the key: its release would go elsewhere or nowhere.
// A form that does not take input (it is disabled while it works, or waits for a window it opened)
// gets no key presses, though its window may keep the keyboard meanwhile, but for the keys it
// names as taken while it is disabled (a key that only lowers the music, say). A key pressed on
// its window meanwhile is held from its press all the same: its repeats are no new press once the
// form takes input again, and the release of a key the form was not given is not given either.
// A key it holds stays held while it is disabled: its window keeps the keyboard, and the release,
// wherever it comes, is the key's one release (a form disabling itself for a moment under a held
// key ends nothing).
// A release the forms layer gives on the form's behalf runs once the event loop gets there, never
// inside the activation, hide or lock that caused it.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;

namespace tarvo {

class Form;

class KeyPreview : public QObject {
 public:
  // The form's code for a key; 0 for a key the form leaves to its controls.
  using KeyCode = std::function<int(const QKeyEvent&)>;
  // The form's KeyDown or KeyUp with its code for the key and the shift state (vbShift).
  using KeyHandler = std::function<void(int code, int shift)>;
  // True for a key (by the form's code) the form takes while it is disabled.
  using TakenWhileDisabled = std::function<bool(int code)>;

  // Sees the keys of the whole program from now on, for as long as the form lives.
  KeyPreview(Form& form, KeyCode code, KeyHandler keyDown, KeyHandler keyUp,
             TakenWhileDisabled takenWhileDisabled = {});
  ~KeyPreview() override;

  // True while the form saw the key go down and has not had its release.
  bool held(int code) const {
    const auto it = held_.constFind(code);
    return it != held_.constEnd() && it->given;
  }
  // The form lost the keyboard: every key it holds that the window system does not say is down
  // is released; the others are watched until they go up.
  void loseKeyboard();
  // Every form's preview loses the keyboard (the window lock takes it from all of them).
  static void loseKeyboardEverywhere();
  // How often the window system's key map is asked about a key held while the form does not
  // have the keyboard.
  static constexpr int kWatchIntervalMs = 20;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A key down on the form's window.
  struct Held {
    int shift = 0;
    int key = 0;  // the key as Qt names it, and the window system's code for it
    quint32 scanCode = 0;
    bool given = true;     // false: pressed while the form took no keys; nor is its release given
    bool watched = false;  // the form lost the keyboard with it down: the key map tells its end
  };

  bool keyEvent(QWidget* target, const QKeyEvent& key);
  // The window system's word on a held key: down, up, or nothing where it cannot tell.
  static std::optional<bool> isDown(const Held& h);
  // The form's window is the active one, shown: the keys' events come to it.
  bool hasKeyboard() const;
  // A release waiting out the repeat interval is carried out now, unless the window system says
  // the key is still down.
  void releasePending();
  void awaitRelease(const QKeyEvent& key, int code);
  // Asks the key map about the watched keys; those it says are up are released.
  void watchKeys();
  void postRelease(int code, int shift);
  void runRelease(int code, int shift);

  // The form, as a window (its events keep coming while it is destroyed, when it is no Form any
  // more).
  QPointer<QWidget> form_;
  KeyCode code_;
  KeyHandler keyDown_, keyUp_;
  TakenWhileDisabled takenWhileDisabled_;
  QHash<int, Held> held_;  // by the form's code
  QTimer pendingRelease_;
  QTimer watch_;
  bool pending_ = false;
  int pendingCode_ = 0;
  quint64 pendingTime_ = 0;
  // The last release taken while the window system said its key was up: a press of that key with
  // its time stamp is its auto-repeat's, handled after it.
  int endedCode_ = 0;
  quint64 endedTime_ = 0;
  int lateRepeatCode_ = 0;  // the key of such a press: its release is no release of the form's
};

}  // namespace tarvo
