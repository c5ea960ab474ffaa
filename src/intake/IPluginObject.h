#pragma once

namespace tarvo {

// The base of every CD ripper writer plug-in. A plug-in is one object; the plug-in manager asks
// it for each of its parts (IWaveDataWriter, IPluginInfo, IPluginConfig) by dynamic_cast, so a
// plug-in offers exactly the parts it derives from.
class IPluginObject {
 public:
  virtual ~IPluginObject() = default;
};

}  // namespace tarvo
