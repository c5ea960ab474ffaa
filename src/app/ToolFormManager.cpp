#include "app/ToolFormManager.h"

#include <exception>

#include "app/ToolForms.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Shows a form that may have been hidden or minimised, without changing its size.
void showAgain(Form& f) {
  if (f.windowState() & Qt::WindowMinimized)
    f.setWindowState(f.windowState() & ~Qt::WindowMinimized);
  f.Show();
}

}  // namespace

ToolFormManager& ToolFormManager::instance() {
  static ToolFormManager manager;
  return manager;
}

Form* ToolFormManager::activeForm() {
  Form* active = gActiveToolForm.data();
  if (!gToolFormOpen || !active || !active->isFormLoaded()) return nullptr;
  return active;
}

bool ToolFormManager::showRequested() {
  try {
    if (locked()) return false;
    const QString requested = gRequestedToolForm;
    if (!isRegistered(requested)) return false;
    Form* active = activeForm();
    if (active) {
      const QString activeName = toolFormName(*active);
      if (requested == activeName) {
        // The form asked for is the one in the slot: shown already, or back from hiding.
        if (active->isVisible() && !(active->windowState() & Qt::WindowMinimized)) return false;
        showAgain(*active);
        if (gRipping) gMinimizeRipDialog = true;
        return true;
      }
      if ((requested == kCdPlayerForm && activeName == kRipperForm) ||
          (requested == kRipperForm && activeName == kCdPlayerForm))
        return false;
      active->Hide();  // it stays loaded and comes back as it was
      DoEvents();
    }
    Form* shown = toolForm(requested);
    if (!shown) return false;
    gToolFormOpen = true;
    gActiveToolForm = shown;
    if (gRipping) gMinimizeRipDialog = true;
    showAgain(*shown);
    return true;
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
    return false;
  }
}

void ToolFormManager::lock(Form* holder) { FormLock::instance().lock(holder); }

void ToolFormManager::unlock() { FormLock::instance().unlock(); }

bool ToolFormManager::locked() const { return FormLock::instance().locked(); }

bool ShowToolForm() { return ToolFormManager::instance().showRequested(); }

}  // namespace tarvo
