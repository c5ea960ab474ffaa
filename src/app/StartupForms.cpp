/*
 * Runs the start-up window hooks, testing each first because calling an empty std::function
 * throws; an unset hook gives a warning and false.
 */
#include "app/StartupForms.h"

#include <QtGlobal>

namespace tarvo {

bool showUpgradeForm(const QString& label4) {
  if (!gShowUpgradeFormHook) {
    qWarning("The data upgrade window is not part of this build.");
    return false;
  }
  gShowUpgradeFormHook(label4);
  return true;
}

bool showSplash() {
  if (!gShowSplashHook) {
    qWarning("The splash window is not part of this build.");
    return false;
  }
  gShowSplashHook();
  return true;
}

}  // namespace tarvo
