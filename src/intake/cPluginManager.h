#pragma once

// The registry of the CD ripper's writer plug-ins: it creates plug-ins by ProgID from the factory
// map, keeps them in registration order (positions from 1), remembers the selected one and hands
// it to the rip as its IWaveDataWriter. The program has one, gPluginManager, made by
// GetPluginManager on first use.
//
// The factory map knows the WAV and the MP3 writer from the start; other plug-ins are added with
// registerPluginFactory by the code that builds them.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

#include "intake/IPluginConfig.h"
#include "intake/IPluginInfo.h"
#include "intake/IWaveDataWriter.h"

namespace tarvo {

// Makes one plug-in object.
using PluginFactory = std::function<std::shared_ptr<IPluginObject>()>;

// Adds (or replaces) the factory of a ProgID.
void registerPluginFactory(const QString& progId, PluginFactory factory);
// Takes a ProgID out of the factory map (tests).
void unregisterPluginFactory(const QString& progId);

class cPluginManager {
 public:
  cPluginManager();

  // A settings-file path; setting it runs Load. No file is read or written with it.
  const QString& file() const { return file_; }
  void setFile(const QString& path);

  // Creates the plug-in of the ProgID and registers it (see the messages below); no error escapes.
  // A ProgID registered before adds its name to the ProgID list again but keeps the first object.
  bool AddPlugin(const QString& progId);
  int PluginCount() const { return int(plugins_.size()); }
  // The index-th entry of the ProgID list; raises error 9 outside it.
  QString PluginProgId(int index) const;
  // The index-th plug-in's parts; nullptr outside the list or when the plug-in lacks the part.
  std::shared_ptr<IPluginInfo> PluginInformationByIndex(int index) const;
  std::shared_ptr<IPluginConfig> PluginConfigByIndex(int index) const;
  int SelectedPluginIndex() const { return selected_; }
  void setSelectedPluginIndex(int index) { selected_ = index; }
  // The selected plug-in's writer; raises error 9 when the index is no registered position.
  std::shared_ptr<IWaveDataWriter> WaveWriter() const;
  std::shared_ptr<IPluginInfo> PluginInformation() const {
    return PluginInformationByIndex(selected_);
  }
  std::shared_ptr<IPluginConfig> PluginConfig() const { return PluginConfigByIndex(selected_); }
  void Save() {}
  // Empties the plug-in object list (the ProgID list and the selection stay).
  void Load();

 private:
  std::shared_ptr<IPluginObject> at(int index) const;

  QString file_;
  QList<std::pair<QString, QString>> progIds_;                         // key "C<n>", ProgID
  QList<std::pair<QString, std::shared_ptr<IPluginObject>>> plugins_;  // ProgID, object
  int selected_ = 0;
};

// The program's plug-in manager, created by GetPluginManager on first use.
inline std::unique_ptr<cPluginManager> gPluginManager;
cPluginManager& GetPluginManager();

}  // namespace tarvo
