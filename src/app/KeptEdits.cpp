/*
 * Keeps one process-wide list of key and name pairs in memory, in which a key stands at most once;
 * gMutex is held for the whole of each public call.
 */
#include "app/KeptEdits.h"

#include <mutex>
#include <utility>
#include <vector>

namespace tarvo {

namespace {

struct Kept {
  QString key;
  QString name;
};

std::mutex gMutex;
std::vector<Kept>& kept() {
  static std::vector<Kept> list;
  return list;
}

}  // namespace

void NoteKeptEdits(const QString& key, const QString& name) {
  const std::lock_guard<std::mutex> lock(gMutex);
  for (Kept& k : kept()) {
    if (k.key == key) {
      // Renamed in place, so the item keeps its position in the order of first keeping.
      k.name = name;
      return;
    }
  }
  kept().push_back({key, name});
}

void ForgetKeptEdits(const QString& key) {
  const std::lock_guard<std::mutex> lock(gMutex);
  std::erase_if(kept(), [&key](const Kept& k) { return k.key == key; });
}

QStringList KeptEditNames() {
  const std::lock_guard<std::mutex> lock(gMutex);
  QStringList names;
  for (const Kept& k : kept()) names << k.name;
  return names;
}

}  // namespace tarvo
