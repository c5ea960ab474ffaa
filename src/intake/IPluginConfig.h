#pragma once

#include <QString>
#include <cstdint>

#include "intake/IPluginObject.h"

namespace tarvo {

// A plug-in's numbered settings (the MP3 writer's items 1 to 5 are the five encoder presets).
class IPluginConfig : public virtual IPluginObject {
 public:
  // Sets one item for a locale; false when the plug-in has no such item.
  virtual bool SetItem(int item, int32_t value, const QString& locale) = 0;
};

}  // namespace tarvo
