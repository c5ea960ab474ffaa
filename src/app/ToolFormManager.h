#pragma once

// The console's tool-form manager. The console opens its secondary windows (its tool forms: the
// timer, the quiz, the ripper, the utility-folder player, the track search, the configuration,
// the playlist manager, the session list, the memory status, the information forms and the
// request form) one at a time: a launcher names the form it wants in gRequestedToolForm (the name
// the form is registered under, app/ToolForms.h) and calls ShowToolForm.
//
// ShowToolForm refuses the form already shown and the pair CD player and ripper (which share the
// drive), hides the tool form shown so far (it stays loaded and comes back as it was) and shows
// the requested one. Forms are compared by their names. The requested form is created only when it
// is shown, so a refused request never loads one. Each tool form ends its unload with
// ToolFormClosed (app/ToolForms.h), which frees the active slot when it held that form.
//
// While the console's screen is locked (the forms layer's FormLock) every request is refused; the
// lock itself keeps every window of the program but the console and its boxes hidden until the
// screen is unlocked.

#include <QPointer>
#include <QString>

#include "app/ToolForms.h"
#include "platform/forms/Form.h"

namespace tarvo {

inline const QString kCdPlayerForm = QStringLiteral("frmCdPlayer");
inline const QString kRipperForm = QStringLiteral("frmVBCDRip");

class ToolFormManager {
 public:
  // The program's one manager.
  static ToolFormManager& instance();

  // Shows the form named in gRequestedToolForm; true when it was shown. Refused (false, nothing
  // shown, the active form kept) while locked, for a name no form is registered under, for the
  // form already shown, and for the CD player while the ripper is shown and the other way round.
  // A request for the active form while it is hidden shows it again. During a rip the rip progress
  // window is told to minimise itself (gMinimizeRipDialog). An unexpected error shows its
  // description and gives false.
  bool showRequested();

  // The screen lock (FormLock, held by `holder`): every window shown but the holder and its boxes
  // is hidden (a form stays loaded) and every request refused until unlock, which shows the hidden
  // windows again.
  void lock(Form* holder = nullptr);
  void unlock();
  bool locked() const;

  // The active tool form when the slot holds one that is still loaded; nullptr otherwise (an
  // active slot whose form has gone counts as empty).
  static Form* activeForm();
};

}  // namespace tarvo
