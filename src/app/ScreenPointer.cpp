/*
 * Keeps the program's pointer value and mirrors it onto Qt's override-cursor stack with at most
 * one entry of its own.
 */
#include "app/ScreenPointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace tarvo {

namespace {
int current = ScreenPointer::kDefault;
bool overridden = false;  // our wait cursor is on Qt's override stack
}  // namespace

int ScreenPointer::MousePointer() { return current; }

void ScreenPointer::setMousePointer(int pointer) {
  current = pointer == kHourglass ? kHourglass : kDefault;
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  // Without a GUI application only the value is recorded; overridden stays false, so a later
  // hourglass call can still push the cursor.
  if (current == kHourglass && !overridden && gui) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    overridden = true;
  } else if (current == kDefault && overridden) {
    if (gui) QGuiApplication::restoreOverrideCursor();
    overridden = false;
  }
}

}  // namespace tarvo
