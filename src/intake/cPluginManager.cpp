/*
 * Turns a ProgID into a live writer object and hands out its interfaces by position. AddPlugin
 * looks up the factory, checks the object it makes and appends to two lists; the lookups then cast
 * the stored object to the wanted interface. The factory map is shared by the whole program, while
 * the lists and the selection belong to one manager.
 */
#include "intake/cPluginManager.h"

#include <QHash>

#include "intake/cMp3FileDataWriter.h"
#include "intake/cWavFileDataWriter.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QHash<QString, PluginFactory>& factories() {
  // Built on the first call, so a factory can be registered even during static initialisation.
  static QHash<QString, PluginFactory> map{
      {kWavWriterProgId, [] { return std::make_shared<cWavFileDataWriter>(); }},
      {kMp3WriterProgId, [] { return std::make_shared<cMp3FileDataWriter>(); }}};
  return map;
}

[[noreturn]] void subscriptOutOfRange(const char* member) {
  throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("cPluginManager.") + QLatin1String(member),
                QStringLiteral("Subscript out of range"));
}

}  // namespace

void registerPluginFactory(const QString& progId, PluginFactory factory) {
  factories().insert(progId, std::move(factory));
}

void unregisterPluginFactory(const QString& progId) { factories().remove(progId); }

cPluginManager::cPluginManager() = default;

void cPluginManager::setFile(const QString& path) {
  file_ = path;
  Load();
}

// WaveWriter raises after this until a plug-in is added again.
void cPluginManager::Load() { plugins_.clear(); }

bool cPluginManager::AddPlugin(const QString& progId) {
  std::shared_ptr<IPluginObject> object;
  try {
    const auto it = factories().constFind(progId);
    // An unknown ProgID, an empty factory, a null result and an exception all leave the object
    // null and end in the same message.
    if (it != factories().constEnd() && *it) object = (*it)();
  } catch (...) {
    object.reset();
  }
  if (!object) {
    MsgBox(QStringLiteral("Could not create an instance of the object '") + progId +
               QStringLiteral("'\r\n\r\nThe object may not be registered"),
           vbOKOnly + vbInformation);
    return false;
  }
  if (!std::dynamic_pointer_cast<IWaveDataWriter>(object)) {
    MsgBox(QStringLiteral("The specified object does not appear to be a valid plugin [does not "
                          "implement the IWaveDataWriter interface]"),
           vbOKOnly + vbExclamation);
    return false;
  }
  progIds_.append({QStringLiteral("C") + QString::number(progIds_.size() + 1), progId});
  // The ProgID is already listed here, so adding A, A, B gives three ProgIDs but two objects: B is
  // ProgID 3 and object 2.
  for (const auto& p : plugins_)
    if (p.first == progId) return true;  // the earlier instance stays
  plugins_.append({progId, std::move(object)});
  return true;
}

QString cPluginManager::PluginProgId(int index) const {
  if (index < 1 || index > progIds_.size()) subscriptOutOfRange("PluginProgId");
  return progIds_[index - 1].second;
}

std::shared_ptr<IPluginObject> cPluginManager::at(int index) const {
  if (index < 1 || index > plugins_.size()) return nullptr;
  return plugins_[index - 1].second;
}

std::shared_ptr<IPluginInfo> cPluginManager::PluginInformationByIndex(int index) const {
  return std::dynamic_pointer_cast<IPluginInfo>(at(index));
}

std::shared_ptr<IPluginConfig> cPluginManager::PluginConfigByIndex(int index) const {
  return std::dynamic_pointer_cast<IPluginConfig>(at(index));
}

std::shared_ptr<IWaveDataWriter> cPluginManager::WaveWriter() const {
  // The selection starts at 0, below the first position, so a plug-in must be selected before this
  // is called.
  auto writer = std::dynamic_pointer_cast<IWaveDataWriter>(at(selected_));
  if (!writer) subscriptOutOfRange("WaveWriter");
  return writer;
}

cPluginManager& GetPluginManager() {
  if (!gPluginManager) gPluginManager = std::make_unique<cPluginManager>();
  return *gPluginManager;
}

}  // namespace tarvo
