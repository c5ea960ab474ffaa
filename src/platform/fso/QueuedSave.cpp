#include "platform/fso/QueuedSave.h"

#include <pthread.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/ChangedOnDisk.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/vb/VbError.h"

namespace tarvo {

QStringList QueuedChanges::paths() const {
  QStringList out;
  for (const Change& c : changes_) {
    if (!out.contains(c.path)) out << c.path;
    if ((c.kind == Kind::Rename || c.kind == Kind::Copy) && !out.contains(c.to)) out << c.to;
  }
  return out;
}

QueuedChanges& QueuedChanges::write(const QString& path, const QByteArray& bytes) {
  changes_.push_back({Kind::Write, path, QString(), bytes, {}});
  return *this;
}

QueuedChanges& QueuedChanges::edit(const QString& path, Edit edit) {
  changes_.push_back({Kind::Edit, path, QString(), QByteArray(), std::move(edit)});
  return *this;
}

QueuedChanges& QueuedChanges::makeFolder(const QString& path) {
  changes_.push_back({Kind::MakeFolder, path, QString(), QByteArray(), {}});
  return *this;
}

QueuedChanges& QueuedChanges::remove(const QString& path) {
  changes_.push_back({Kind::Remove, path, QString(), QByteArray(), {}});
  return *this;
}

QueuedChanges& QueuedChanges::rename(const QString& from, const QString& to) {
  changes_.push_back({Kind::Rename, from, to, QByteArray(), {}});
  return *this;
}

QueuedChanges& QueuedChanges::copy(const QString& from, const QString& to) {
  changes_.push_back({Kind::Copy, from, to, QByteArray(), {}});
  return *this;
}

namespace {

using Kind = QueuedChanges::Kind;
using Edit = QueuedChanges::Edit;

// One change of a save or job not run to its end, its paths by the writers' key.
struct Op {
  Kind kind = Kind::Write;
  QString path;
  QString to;
  QByteArray bytes;
  Edit edit;
  quint64 job = 0;  // the save or job it belongs to
  quint64 seq = 0;  // its own number
  // A rename the writer has begun: the disk may hold the entry under either name until the job
  // ends (the rename is made at once, and the job may go on for a while after it).
  bool begun = false;
};

// Every change still queued, in the order the saves and jobs were handed in (the order the one
// writer makes them), each job's changes in its own order.
std::mutex gMutex;
std::vector<Op> gOps;
quint64 gLastNumber = 0;
// Whether gOps holds anything: a reader with nothing queued takes no lock and makes no key.
std::atomic<bool> gAny{false};
// Counts every change of gOps, so that a reader that looked at the disk while a job ended (or
// while an edit became the bytes it writes) looks again.
std::atomic<quint64> gGeneration{0};

std::mutex gReportMutex;
std::function<void(const QString&)> gFailedReport;

// The forked child of a process has none of its parent's writer threads: what was queued there
// never runs in the child. The lock is taken around a fork, so the child never inherits it taken.
void lockForFork() { gMutex.lock(); }
void unlockInParent() { gMutex.unlock(); }
void unlockInChild() {
  gOps.clear();
  gAny = false;
  gMutex.unlock();
}

// Before anything of the program can take the lock.
[[maybe_unused]] const bool gForkHandlers =
    ::pthread_atfork(&lockForFork, &unlockInParent, &unlockInChild) == 0;

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// True when `p` lies inside the folder `q` (at any depth, not `q` itself); letter case aside.
bool inside(const QString& p, const QString& q) {
  if (q == QLatin1String("/")) return p.size() > 1 && p.startsWith(u'/');
  return p.size() > q.size() + 1 && p.at(q.size()) == u'/' && p.startsWith(q, Qt::CaseInsensitive);
}

bool atOrInside(const QString& p, const QString& q) { return same(p, q) || inside(p, q); }

// `p`, which lies at or inside `from`, at the same place under `to`.
QString rebased(const QString& p, const QString& from, const QString& to) {
  return to + p.mid(from.size());
}

// The paths a change names.
template <class F>
void forEachPath(const Op& op, F&& f) {
  f(op.path);
  if (op.kind == Kind::Rename || op.kind == Kind::Copy) f(op.to);
}

// The key of a path, spelt as a change queued before spells it when the two differ only in letter
// case: the writer is handed that spelling, so that a wait for the file waits for both. With the
// lock held.
QString keyOf(const QString& path) {
  const QString key = BackgroundWriter::pathKey(path);
  for (const Op& op : gOps) {
    QString found;
    forEachPath(op, [&](const QString& p) {
      if (found.isEmpty() && same(p, key)) found = p;
    });
    if (!found.isEmpty()) return found;
  }
  return key;
}

bool visible() { return gAny.load() && !BackgroundWriter::onWriterThread(); }

// What the queued changes make of one path.
struct Seen {
  enum class Is { Untouched, Disk, File, Folder, Missing } is = Is::Untouched;
  QString disk;             // Untouched and Disk: where the entry is on the disk now
  // Disk: where it is once the renames the writer has begun are made, the earliest first; the
  // disk holds it at `disk` or at one of these.
  QStringList later;
  QByteArray bytes;         // File: the bytes written last
  std::vector<Edit> edits;  // the edits made after that, in their order
};

// Walks the changes back from the newest: the first that decides what the path is gives it (a
// write, a folder made in or at it, a removal, a rename away), a rename or a copy to it sends the
// walk on under the name it came from, and the edits met on the way are made on what is found.
// With the lock held.
Seen resolve(const QString& key) {
  Seen seen;
  QString p = key;
  bool moved = false;
  std::vector<Edit> edits;  // newest first
  const auto decided = [&](Seen::Is is) {
    seen.is = is;
    std::reverse(edits.begin(), edits.end());
    seen.edits = std::move(edits);
    return seen;
  };
  for (auto it = gOps.rbegin(); it != gOps.rend(); ++it) {
    const Op& op = *it;
    switch (op.kind) {
      case Kind::Write:
        if (same(op.path, p)) {
          seen.bytes = op.bytes;
          return decided(Seen::Is::File);
        }
        if (inside(op.path, p)) return decided(Seen::Is::Folder);
        break;
      case Kind::Edit:
        if (same(op.path, p)) edits.push_back(op.edit);
        break;
      case Kind::MakeFolder:
        if (atOrInside(op.path, p)) return decided(Seen::Is::Folder);
        break;
      case Kind::Remove:
        if (atOrInside(p, op.path)) return decided(Seen::Is::Missing);
        break;
      case Kind::Rename:
        if (atOrInside(p, op.to)) {
          if (op.begun) seen.later.prepend(p);
          p = rebased(p, op.to, op.path);
          moved = true;
        } else if (atOrInside(p, op.path)) {
          return decided(Seen::Is::Missing);
        } else if (inside(op.to, p)) {
          return decided(Seen::Is::Folder);
        }
        break;
      case Kind::Copy:
        // The copy holds what its source held then: the walk goes on under the source's name.
        if (same(op.to, p)) {
          p = op.path;
          moved = true;
        } else if (inside(op.to, p)) {
          return decided(Seen::Is::Folder);
        }
        break;
    }
  }
  seen.disk = p;
  return decided(moved || !edits.empty() ? Seen::Is::Disk : Seen::Is::Untouched);
}

// The folder whose entries on the disk are the folder's own once the changes are made: the folder
// itself, or where a rename took it from, then where the renames the writer has begun take it
// (the disk holds it at the first of these that is there); none when the changes remove it or
// move it away (what stands there then is new). With the lock held.
std::optional<QStringList> listingOrigin(const QString& key) {
  QString p = key;
  QStringList later;
  for (auto it = gOps.rbegin(); it != gOps.rend(); ++it) {
    const Op& op = *it;
    if (op.kind == Kind::Remove && atOrInside(p, op.path)) return std::nullopt;
    if (op.kind != Kind::Rename) continue;
    if (atOrInside(p, op.to)) {
      if (op.begun) later.prepend(p);
      p = rebased(p, op.to, op.path);
    } else if (atOrInside(p, op.path)) {
      return std::nullopt;
    }
  }
  return QStringList{p} + later;
}

// The paths the changes make or write, where they are once the later changes are made (a rename
// of a folder holding one takes it along, a removal ends it). With the lock held.
QStringList madePaths() {
  QStringList out;
  for (size_t i = 0; i < gOps.size(); ++i) {
    const Op& op = gOps[i];
    QString t = op.kind == Kind::Rename || op.kind == Kind::Copy ? op.to : op.path;
    if (op.kind == Kind::Remove) continue;
    bool gone = false;
    for (size_t j = i + 1; j < gOps.size() && !gone; ++j) {
      const Op& later = gOps[j];
      if (later.kind == Kind::Rename && atOrInside(t, later.path))
        t = rebased(t, later.path, later.to);
      else if (later.kind == Kind::Remove && atOrInside(t, later.path))
        gone = true;
    }
    if (!gone && !out.contains(t, Qt::CaseInsensitive)) out << t;
  }
  return out;
}

// The bytes of a file on the disk (letter case aside); nullopt when there is no file there.
// Raises VbError when it is there and cannot be read.
std::optional<QByteArray> diskBytes(const QString& path, bool* folder = nullptr) {
  const QString resolved = ResolvePath(path);
  const QFileInfo info(resolved);
  if (folder) *folder = info.isDir();
  if (!info.exists() || info.isDir()) return std::nullopt;
  QFile file(resolved);
  if (!file.open(QIODevice::ReadOnly))
    throw VbError(vbErrPathFileAccess, QStringLiteral("QueuedSave"),
                  QStringLiteral("Path/File access error: ") + resolved + QStringLiteral(" (") +
                      file.errorString() + u')');
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw VbError(vbErrPathFileAccess, QStringLiteral("QueuedSave"),
                  QStringLiteral("Path/File access error: ") + resolved + QStringLiteral(" (") +
                      file.errorString() + u')');
  return bytes;
}

// Makes the edits on the bytes (nullopt: no file); an edit that fails leaves them as they are.
std::optional<QByteArray> edited(std::optional<QByteArray> bytes, const std::vector<Edit>& edits) {
  for (const Edit& edit : edits) {
    try {
      if (std::optional<QByteArray> after = edit(bytes)) bytes = std::move(after);
    } catch (...) {
    }
  }
  return bytes;
}

// What a path is once the queued changes are made, with its bytes when `withBytes` (and it is a
// file); nullopt when no change concerns it. Looked at again while the changes change under a
// look at the disk (a job ending, an edit becoming what its job writes).
struct Entry {
  bool file = false;
  bool folder = false;
  QByteArray bytes;
};

std::optional<Entry> entryAt(const QString& path, bool withBytes) {
  if (!visible() || path.isEmpty()) return std::nullopt;
  const QString key = BackgroundWriter::pathKey(path);
  for (int attempt = 0;; ++attempt) {
    const quint64 generation = gGeneration.load();
    Seen seen;
    {
      const std::lock_guard lock(gMutex);
      seen = resolve(key);
    }
    Entry entry;
    std::optional<QByteArray> bytes;
    switch (seen.is) {
      case Seen::Is::Untouched:
        return std::nullopt;
      case Seen::Is::File:
        bytes = seen.bytes;
        break;
      case Seen::Is::Folder:
        return Entry{false, true, {}};
      case Seen::Is::Missing:
        break;
      case Seen::Is::Disk:
        // Under the name it had before the renames, or where a rename the writer has begun put
        // it: the disk is looked at in the order the renames are made, so that a rename made
        // between two looks is found at its new name.
        for (const QString& place : QStringList{seen.disk} + seen.later) {
          if (!withBytes && seen.edits.empty()) {
            // Only moved along with a folder: what the disk holds under the old name.
            const QFileInfo info(ResolvePath(place));
            entry.folder = info.isDir();
            entry.file = info.exists() && !info.isDir();
            if (info.exists()) break;
          } else {
            bytes = diskBytes(place, &entry.folder);
            if (bytes || entry.folder) break;
          }
        }
        if (gGeneration.load() != generation && attempt < 8) continue;
        if (entry.folder || (!withBytes && seen.edits.empty())) return entry;
        break;
    }
    bytes = edited(std::move(bytes), seen.edits);
    entry.file = bytes.has_value();
    if (bytes) entry.bytes = std::move(*bytes);
    return entry;
  }
}

// Takes the changes in: they are read back from now on. Returns the job's number, the numbers of
// its changes and the keys the writer is handed.
struct Declared {
  quint64 job = 0;
  std::vector<quint64> seqs;
  QStringList keys;
};

Declared declare(const QueuedChanges& changes) {
  Declared d;
  const std::lock_guard lock(gMutex);
  d.job = ++gLastNumber;
  for (const QueuedChanges::Change& c : changes.changes()) {
    Op op;
    op.kind = c.kind;
    op.path = keyOf(c.path);
    if (c.kind == Kind::Rename || c.kind == Kind::Copy) op.to = keyOf(c.to);
    op.bytes = c.bytes;
    op.edit = c.edit;
    op.job = d.job;
    op.seq = ++gLastNumber;
    d.seqs.push_back(op.seq);
    forEachPath(op, [&](const QString& p) {
      if (!d.keys.contains(p)) d.keys << p;
    });
    gOps.push_back(std::move(op));
  }
  ++gGeneration;
  gAny = !gOps.empty();
  return d;
}

// The writer is about to make the rename `seq`: from now on readers look for the entry under its
// new name too when the old one is gone.
void beginRename(quint64 seq) {
  const std::lock_guard lock(gMutex);
  for (Op& op : gOps)
    if (op.seq == seq) op.begun = true;
  ++gGeneration;
}

// The job's changes have run (or failed, or never will): the disk says what they left.
void retire(quint64 job) {
  const std::lock_guard lock(gMutex);
  const auto end =
      std::remove_if(gOps.begin(), gOps.end(), [job](const Op& op) { return op.job == job; });
  if (end == gOps.end()) return;
  gOps.erase(end, gOps.end());
  ++gGeneration;
  gAny = !gOps.empty();
}

// The edit `seq` has made its bytes from the disk and is about to write them: readers read those
// bytes from now on, never the edit made again on what it writes.
void settleEdit(quint64 seq, const QByteArray& bytes) {
  const std::lock_guard lock(gMutex);
  for (Op& op : gOps) {
    if (op.seq != seq) continue;
    op.kind = Kind::Write;
    op.bytes = bytes;
    op.edit = nullptr;
    ++gGeneration;
    return;
  }
}

// The changes' keys inside `folder` (any when it is empty), or touching `path`.
QStringList keysWhere(const std::function<bool(const QString&)>& wanted) {
  QStringList keys;
  const std::lock_guard lock(gMutex);
  for (const Op& op : gOps)
    forEachPath(op, [&](const QString& p) {
      if (wanted(p) && !keys.contains(p)) keys << p;
    });
  return keys;
}

void waitForKeys(const std::function<QStringList()>& keys, bool* any = nullptr) {
  for (;;) {
    bool waited = false;
    for (const QString& key : keys()) waited = BackgroundWriter::waitForPath(key) || waited;
    // On a writer's own thread nothing is waited for; elsewhere a save queued meanwhile is
    // waited for too.
    if (!waited) return;
    if (any) *any = true;
  }
}

QString describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const VbError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("The file could not be saved");
  }
}

// A report for a save handed in without one: a failure is said all the same.
BackgroundWriter::Report orSaid(BackgroundWriter::Report report) {
  if (report) return report;
  return [](std::exception_ptr error) {
    if (!error) return;
    const QString description = describe(error);
    std::function<void(const QString&)> say;
    {
      const std::lock_guard lock(gReportMutex);
      say = gFailedReport;
    }
    if (say)
      say(description);
    else
      qWarning("%s", qPrintable(description));
  };
}

void makeChanges(const QueuedChanges& changes, const QString& source,
                 const std::vector<quint64>* seqs) {
  FileSystemObject fso;
  const auto& list = changes.changes();
  for (size_t i = 0; i < list.size(); ++i) {
    const QueuedChanges::Change& c = list[i];
    switch (c.kind) {
      case Kind::Write:
        SaveBytesAtomic(c.path, c.bytes, source);
        break;
      case Kind::Edit: {
        const std::optional<QByteArray> before = diskBytes(c.path);
        const std::optional<QByteArray> after = c.edit ? c.edit(before) : std::nullopt;
        if (!after || after == before) break;
        if (seqs) settleEdit((*seqs)[i], *after);
        SaveBytesAtomic(c.path, *after, source);
        break;
      }
      case Kind::MakeFolder:
        if (!fso.FolderExists(c.path)) fso.CreateFolder(c.path);
        break;
      case Kind::Remove:
        if (fso.FolderExists(c.path))
          fso.DeleteFolder(c.path, true);
        else if (fso.FileExists(c.path))
          fso.DeleteFile(c.path, true);
        break;
      case Kind::Rename: {
        if (seqs) beginRename((*seqs)[i]);
        const QString from = fso.ResolvePath(c.path);
        if (BackgroundWriter::pathKey(fso.GetParentFolderName(from))
                .compare(BackgroundWriter::pathKey(fso.GetParentFolderName(c.to)),
                         Qt::CaseInsensitive) == 0)
          fso.Rename(from, fso.GetFileName(c.to));
        else if (fso.FolderExists(from))
          fso.MoveFolder(from, c.to);
        else
          fso.MoveFile(from, c.to);
        break;
      }
      case Kind::Copy:
        fso.CopyFile(c.path, c.to, true);
        break;
    }
  }
}

}  // namespace

// Whether this process has made the writer of the queued saves.
std::atomic<bool> gWriterMade{false};

BackgroundWriter& QueuedSavesWriter() {
  static BackgroundWriter* writer = nullptr;
  static pid_t owner = 0;
  static std::mutex made;
  const std::lock_guard lock(made);
  if (!writer || owner != ::getpid()) {
    writer = new BackgroundWriter;  // lives as long as the process
    owner = ::getpid();
    gWriterMade = true;
  }
  return *writer;
}

DeclaredChanges DeclareQueuedChanges(const QueuedChanges& changes, const QString& source,
                                     BackgroundWriter::Job job) {
  // Read back from the moment the job is handed in until it has run to its end; a job dropped
  // unrun (its writer ended) takes its changes along.
  struct Held {
    Declared declared;
    ~Held() { retire(declared.job); }
  };
  auto held = std::make_shared<Held>();
  held->declared = declare(changes);
  DeclaredChanges out;
  out.paths = held->declared.keys;
  out.job = [held, changes, source, job = std::move(job)] {
    struct Done {
      quint64 job;
      ~Done() { retire(job); }
    } finished{held->declared.job};
    if (job)
      job();
    else
      makeChanges(changes, source, &held->declared.seqs);
  };
  return out;
}

void QueueSaveJob(BackgroundWriter::Job job, BackgroundWriter::Report report,
                  const QueuedChanges& changes) {
  BackgroundWriter& writer = QueuedSavesWriter();
  DeclaredChanges declared = DeclareQueuedChanges(changes, QString(), std::move(job));
  writer.post(std::move(declared.job), orSaid(std::move(report)), declared.paths);
}

void QueueChanges(const QueuedChanges& changes, const QString& source,
                  BackgroundWriter::Report report) {
  BackgroundWriter& writer = QueuedSavesWriter();
  DeclaredChanges declared = DeclareQueuedChanges(changes, source);
  writer.post(std::move(declared.job), orSaid(std::move(report)), declared.paths);
}

void QueueSave(const QString& path, const QByteArray& bytes, const QString& source,
               BackgroundWriter::Report report, BackgroundWriter::Job check) {
  const QueuedChanges changes = QueuedChanges().write(path, bytes);
  if (!check) return QueueChanges(changes, source, std::move(report));
  DeclaredChanges declared = DeclareQueuedChanges(
      changes, source, [path, bytes, changes, source, check = std::move(check)] {
        RunCheckedSave(path, bytes, check, [&] { MakeChanges(changes, source); });
      });
  QueuedSavesWriter().post(std::move(declared.job), orSaid(std::move(report)), declared.paths);
}

void MakeChanges(const QueuedChanges& changes, const QString& source) {
  makeChanges(changes, source, nullptr);
}

bool ChangeNowOrQueue(const QueuedChanges& changes, const QString& source,
                      BackgroundWriter::Report report) {
  const QStringList paths = changes.paths();
  if (std::none_of(paths.begin(), paths.end(),
                   [](const QString& path) { return QueuedSavesTouch(path); })) {
    MakeChanges(changes, source);
    return true;
  }
  QueueChanges(changes, source, std::move(report));
  return false;
}

void SetQueuedSaveFailedReport(std::function<void(const QString& description)> report) {
  const std::lock_guard lock(gReportMutex);
  gFailedReport = std::move(report);
}

std::optional<QueuedFile> QueuedFileAt(const QString& path) {
  const std::optional<Entry> entry = entryAt(path, true);
  if (!entry) return std::nullopt;
  return QueuedFile{entry->file, entry->bytes};
}

std::optional<QByteArray> QueuedBytes(const QString& path) {
  std::optional<Entry> entry = entryAt(path, true);
  if (!entry || !entry->file) return std::nullopt;
  return std::move(entry->bytes);
}

std::optional<bool> QueuedIsFile(const QString& path) {
  const std::optional<Entry> entry = entryAt(path, false);
  if (!entry) return std::nullopt;
  return entry->file;
}

std::optional<bool> QueuedIsFolder(const QString& path) {
  const std::optional<Entry> entry = entryAt(path, false);
  if (!entry) return std::nullopt;
  return entry->folder;
}

std::optional<QueuedListing> QueuedFolderListing(const QString& folder) {
  if (!visible() || folder.isEmpty()) return std::nullopt;
  const QString key = BackgroundWriter::pathKey(folder);
  for (int attempt = 0;; ++attempt) {
    const quint64 generation = gGeneration.load();
    std::optional<QStringList> origin;
    QStringList made;
    {
      const std::lock_guard lock(gMutex);
      const bool concerned = std::any_of(gOps.begin(), gOps.end(), [&key](const Op& op) {
        bool near = false;
        forEachPath(op,
                    [&](const QString& p) { near = near || atOrInside(p, key) || inside(key, p); });
        return near;
      });
      if (!concerned) return std::nullopt;
      origin = listingOrigin(key);
      for (const QString& t : madePaths()) {
        if (!inside(t, key)) continue;
        const QString name =
            t.mid(key == QLatin1String("/") ? 1 : key.size() + 1).section(u'/', 0, 0);
        if (!made.contains(name, Qt::CaseInsensitive)) made << name;
      }
    }
    QueuedListing listing;
    const std::optional<bool> isFolder = QueuedIsFolder(key);
    listing.exists = isFolder ? *isFolder : QFileInfo(ResolvePath(key)).isDir();
    if (!listing.exists) return listing;

    // The entries the disk holds, by their kind there, then those the changes make.
    std::vector<std::pair<QString, int>> candidates;  // name, 1 file / 2 folder / 0 unknown
    if (origin) {
      // The folder on the disk: under its old name, or where a rename the writer has begun put it.
      QString there;
      for (const QString& place : *origin) {
        there = ResolvePath(place);
        if (QFileInfo(there).isDir()) break;
      }
      std::error_code ec;
      std::filesystem::directory_iterator it(QFile::encodeName(there).toStdString(), ec);
      if (!ec) {
        for (auto i = std::filesystem::begin(it); i != std::filesystem::end(it); i.increment(ec)) {
          if (ec) break;
          const std::string raw = i->path().filename().native();
          if (raw.empty() || raw[0] == '.' || !IsUsableFileName(raw.c_str())) continue;
          std::error_code e2;
          const int kind = i->is_directory(e2) ? 2 : i->is_regular_file(e2) ? 1 : 0;
          if (kind != 0) candidates.emplace_back(QFile::decodeName(raw.c_str()), kind);
        }
      }
    }
    QSet<QString> seen;
    for (const auto& [name, kind] : candidates) seen.insert(name.toUpper());
    for (const QString& name : made)
      if (!name.startsWith(u'.') && !seen.contains(name.toUpper())) {
        seen.insert(name.toUpper());
        candidates.emplace_back(name, 0);
      }
    for (const auto& [name, kind] : candidates) {
      const QString child = key == QLatin1String("/") ? u'/' + name : key + u'/' + name;
      const std::optional<Entry> entry = entryAt(child, false);
      const bool isDir = entry ? entry->folder : kind == 2;
      const bool isFile = entry ? entry->file : kind == 1;
      if (isDir) listing.folders << name;
      if (isFile) listing.files << name;
    }
    std::sort(listing.files.begin(), listing.files.end(), ListingLess);
    std::sort(listing.folders.begin(), listing.folders.end(), ListingLess);
    if (gGeneration.load() == generation || attempt >= 8) return listing;
  }
}

bool IsSaveQueued(const QString& path) {
  if (!gAny || path.isEmpty()) return false;
  const QString key = BackgroundWriter::pathKey(path);
  return !keysWhere([&key](const QString& p) { return atOrInside(p, key); }).isEmpty();
}

bool QueuedSavesTouch(const QString& path) {
  if (!gAny || path.isEmpty()) return false;
  const QString key = BackgroundWriter::pathKey(path);
  return !keysWhere([&key](const QString& p) {
            return atOrInside(p, key) || inside(key, p);
          }).isEmpty();
}

QStringList QueuedSavesUnder(const QString& folder) {
  if (!gAny) return {};
  const QString key = BackgroundWriter::pathKey(folder);
  QStringList made;
  {
    const std::lock_guard lock(gMutex);
    made = madePaths();
  }
  QStringList out;
  for (const QString& t : made) {
    if (!atOrInside(t, key)) continue;
    const std::optional<Entry> entry = entryAt(t, false);
    if (!entry || entry->file || entry->folder) out << t;
  }
  return out;
}

// The files of the queued saves that `wanted` names: those read back in the saves' place, and
// those the writer has a job on that has not ended. A job's changes are no longer read back from
// the moment it has run, a little before its writer has queued its report: a wait that looked at
// the first alone could return with the report of a save not queued yet.
static QStringList waitedKeys(const std::function<bool(const QString&)>& wanted) {
  QStringList keys = keysWhere(wanted);
  if (!gWriterMade) return keys;
  for (const QString& p : QueuedSavesWriter().jobPaths())
    if (wanted(p) && !keys.contains(p)) keys << p;
  return keys;
}

void WaitForQueuedSaves(const QString& folder) {
  const QString key = folder.isEmpty() ? QString() : BackgroundWriter::pathKey(folder);
  waitForKeys([&key] {
    return waitedKeys([&key](const QString& p) { return key.isEmpty() || atOrInside(p, key); });
  });
}

bool WaitForQueuedSavesTouching(const QString& path) {
  const QString key = BackgroundWriter::pathKey(path);
  bool any = false;
  waitForKeys(
      [&key] {
        return waitedKeys([&key](const QString& p) { return atOrInside(p, key) || inside(key, p); });
      },
      &any);
  return any;
}

}  // namespace tarvo
