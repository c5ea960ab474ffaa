#include "platform/fso/QueuedSave.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/fso/AtomicSave.h"

namespace tarvo {

namespace {

// A file or folder that saves queued here name, by the writers' key of its path.
struct Queued {
  QString path;                     // as handed in
  int jobs = 0;                     // queued saves and jobs naming it, not run to their end
  std::optional<QByteArray> bytes;  // the newest whole-file save's, until it has run
  quint64 bytesSave = 0;            // which save they are
};

std::mutex gMutex;
std::map<QString, Queued> gQueued;
quint64 gSaves = 0;
// Whether gQueued holds anything: a reader with nothing queued takes no lock and makes no key.
std::atomic<bool> gAny{false};

// The forked child of a process has none of its parent's writer threads: what was queued there
// never runs in the child. The lock is taken around a fork, so the child never inherits it taken.
void lockForFork() { gMutex.lock(); }
void unlockInParent() { gMutex.unlock(); }
void unlockInChild() {
  gQueued.clear();
  gAny = false;
  gMutex.unlock();
}

// Before anything of the program can take the lock.
[[maybe_unused]] const bool gForkHandlers =
    ::pthread_atfork(&lockForFork, &unlockInParent, &unlockInChild) == 0;

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The entry of the path (its exact key first, then one that differs only in letter case), or the
// end; with the lock held.
std::map<QString, Queued>::iterator find(const QString& key) {
  auto it = gQueued.find(key);
  if (it != gQueued.end()) return it;
  for (it = gQueued.begin(); it != gQueued.end(); ++it)
    if (sameName(it->first, key)) return it;
  return gQueued.end();
}

// Counts a queued save or job naming `path`; returns its entry. A path that differs only in
// letter case from one queued before is that one's file: the writer is handed that spelling, so
// that a wait for the file waits for both. With the lock held.
std::map<QString, Queued>::iterator note(const QString& path) {
  const QString key = BackgroundWriter::pathKey(path);
  auto it = find(key);
  if (it == gQueued.end()) it = gQueued.emplace(key, Queued{path, 0, std::nullopt, 0}).first;
  ++it->second.jobs;
  gAny = true;
  return it;
}

// A save or job naming the entry `key` has run to its end; `save` is its whole-file save's number
// (0 for a job).
void done(const QString& key, quint64 save) {
  const std::lock_guard lock(gMutex);
  const auto it = gQueued.find(key);
  if (it == gQueued.end()) return;
  if (save != 0 && it->second.bytesSave == save) it->second.bytes.reset();
  if (--it->second.jobs <= 0) gQueued.erase(it);
  gAny = !gQueued.empty();
}

}  // namespace

BackgroundWriter& QueuedSavesWriter() {
  static BackgroundWriter* writer = nullptr;
  static pid_t owner = 0;
  static std::mutex made;
  const std::lock_guard lock(made);
  if (!writer || owner != ::getpid()) {
    writer = new BackgroundWriter;  // lives as long as the process
    owner = ::getpid();
  }
  return *writer;
}

void QueueSave(const QString& path, const QByteArray& bytes, const QString& source,
               BackgroundWriter::Report report, BackgroundWriter::Job check) {
  BackgroundWriter& writer = QueuedSavesWriter();
  QString key, file;
  quint64 save = 0;
  {
    const std::lock_guard lock(gMutex);
    const auto it = note(path);
    key = it->first;
    file = it->second.path;
    it->second.bytes = bytes;
    it->second.bytesSave = save = ++gSaves;
  }
  writer.post(
      [file, bytes, source, key, save, check = std::move(check)] {
        // Counted down once the file holds the bytes, or the save failed: a reader then finds the
        // disk as the save left it.
        struct Done {
          QString key;
          quint64 save;
          ~Done() { done(key, save); }
        } finished{key, save};
        if (check) check();
        SaveBytesAtomic(file, bytes, source);
      },
      std::move(report), {file});
}

void QueueSaveJob(BackgroundWriter::Job job, BackgroundWriter::Report report,
                  const QStringList& paths) {
  BackgroundWriter& writer = QueuedSavesWriter();
  QStringList keys, files;
  {
    const std::lock_guard lock(gMutex);
    for (const QString& path : paths) {
      const auto it = note(path);
      keys << it->first;
      files << it->second.path;
    }
  }
  writer.post(
      [job = std::move(job), keys] {
        struct Done {
          QStringList keys;
          ~Done() {
            for (const QString& key : keys) done(key, 0);
          }
        } finished{keys};
        if (job) job();
      },
      std::move(report), files);
}

std::optional<QByteArray> QueuedBytes(const QString& path) {
  if (!gAny) return std::nullopt;
  const QString key = BackgroundWriter::pathKey(path);
  const std::lock_guard lock(gMutex);
  const auto it = find(key);
  if (it == gQueued.end()) return std::nullopt;
  return it->second.bytes;
}

bool IsSaveQueued(const QString& path) {
  if (!gAny) return false;
  const QString key = BackgroundWriter::pathKey(path);
  const std::lock_guard lock(gMutex);
  return find(key) != gQueued.end();
}

QStringList QueuedSavesUnder(const QString& folder) {
  const QString key = BackgroundWriter::pathKey(folder);
  const QString inside = key.endsWith(u'/') ? key : key + u'/';
  QStringList out;
  const std::lock_guard lock(gMutex);
  for (const auto& [queued, entry] : gQueued)
    if (sameName(queued, key) || queued.startsWith(inside, Qt::CaseInsensitive)) out << entry.path;
  return out;
}

void WaitForQueuedSaves(const QString& folder) {
  for (;;) {
    QStringList paths;
    if (folder.isEmpty()) {
      const std::lock_guard lock(gMutex);
      for (const auto& [key, entry] : gQueued) paths << entry.path;
    } else {
      paths = QueuedSavesUnder(folder);
    }
    bool waited = false;
    for (const QString& path : paths) waited = BackgroundWriter::waitForPath(path) || waited;
    // On a writer's own thread nothing is waited for; elsewhere a save queued meanwhile is
    // waited for too.
    if (!waited) return;
  }
}

}  // namespace tarvo
