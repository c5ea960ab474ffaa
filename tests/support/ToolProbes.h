#pragma once

#include <QString>
#include <QStringList>

#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"

namespace tarvo::test {

// A tool form standing in for a form of another part of the program: it counts how often it was
// made and ends its unload as every tool form does. `N` makes each name a class of its own.
template <int N>
class Probe : public Form {
 public:
  Probe() { ++made; }
  void Form_Unload(int&) override { ToolFormClosed(*this); }
  static inline int made = 0;
  int state = 0;  // something the DJ set in the form
};

// The tool-form globals and the manager as a run starts.
inline void resetToolForms() {
  ToolFormManager::instance().unlock();
  gToolFormOpen = false;
  gActiveToolForm = nullptr;
  gRequestedToolForm.clear();
  gRipping = false;
  gMinimizeRipDialog = false;
  gRipperCaller = 0;
  gPlaylistManagerMode = 0;
}

// Unloads the loaded forms registered under the names.
inline void unloadToolForms(const QStringList& names) {
  for (const QString& name : names)
    if (Form* f = loadedToolForm(name)) unload(*f);
  flushDeferredDeletes();
}

// The name of the active tool form, "" when none is.
inline QString activeToolFormName() {
  Form* f = ToolFormManager::activeForm();
  return f ? toolFormName(*f) : QString();
}

}  // namespace tarvo::test
