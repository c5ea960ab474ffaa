#pragma once

#include <QString>

#include "intake/IPluginObject.h"

namespace tarvo {

// What a writer plug-in tells about itself.
class IPluginInfo : public virtual IPluginObject {
 public:
  // The plug-in's information text for a locale ("en-us").
  virtual QString Information(const QString& locale) = 0;
};

}  // namespace tarvo
