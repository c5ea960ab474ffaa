#include "platform/fso/ChangeJournal.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QByteArray kHeader = QByteArrayLiteral("TARVO CHANGE JOURNAL 1");
const QString kExtension = QStringLiteral(".jnl");
const QString kDamaged = QStringLiteral(".damaged");
// A journal holds paths and the bytes of small files (shortcuts, information files, scripts): a
// larger file is no journal of ours.
constexpr qint64 kLargestJournal = 64LL * 1024 * 1024;
// Files compared with the bytes a step holds are small; a larger one differs.
constexpr qint64 kLargestCompared = 16LL * 1024 * 1024;

const QString kSource = QStringLiteral("ChangeJournal");

// ---- Encoding ----
// One record per line: a word, then fields separated by one blank. A field is ":" followed by the
// Base64 of its bytes (UTF-8 for texts), or "-" for a file that is absent or bytes not known. The
// last line is "end" with the SHA-256 of every byte before it, so a file cut short or changed is
// refused whole.

QByteArray field(const QByteArray& bytes) { return ':' + bytes.toBase64(); }
QByteArray field(const QString& text) { return field(text.toUtf8()); }
QByteArray field(const std::optional<QByteArray>& bytes) { return bytes ? field(*bytes) : "-"; }

const char* opName(JournalStep::Op op) {
  switch (op) {
    case JournalStep::Op::Rename:
      return "rename";
    case JournalStep::Op::Save:
      return "save";
    case JournalStep::Op::Remove:
      return "remove";
    case JournalStep::Op::Scratch:
      return "scratch";
  }
  return "";
}

// A step as a message names it: "rename <path> to <to>", "save <path>".
QString stepText(const JournalStep& s) {
  QString text = QLatin1String(opName(s.op)) + u' ' + s.path;
  if (s.op == JournalStep::Op::Rename) text += QStringLiteral(" to ") + s.to;
  return text;
}

std::optional<QByteArray> bytesOf(const QByteArray& token, bool& ok) {
  if (token == "-") return std::nullopt;
  if (!token.startsWith(':')) {
    ok = false;
    return std::nullopt;
  }
  const auto decoded =
      QByteArray::fromBase64Encoding(token.mid(1), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    ok = false;
    return std::nullopt;
  }
  return *decoded;
}

std::optional<QString> textOf(const QByteArray& token) {
  bool ok = true;
  const std::optional<QByteArray> bytes = bytesOf(token, ok);
  if (!ok || !bytes) return std::nullopt;
  QString text = QString::fromUtf8(*bytes);
  if (text.toUtf8() != *bytes) return std::nullopt;  // not UTF-8: no text of ours
  return text;
}

bool isCleanAbsolute(const QString& path) {
  return path.size() > 1 && path.startsWith(u'/') && QDir::cleanPath(path) == path &&
         !path.contains(QChar(0));
}

// ---- The disk ----

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

bool exists(const QString& path) {
  struct stat st {};
  return ::lstat(encoded(path).constData(), &st) == 0;
}

[[noreturn]] void raiseErrno(int err, const QString& path, const QString& kept = QString()) {
  const int number =
      fsErrorNumber(std::error_code(err, std::generic_category()), vbErrPathNotFound);
  raiseFsError(number, kSource, path, fsReason(number, err), kept);
}

bool isHiddenName(const QString& path) { return QFileInfo(path).fileName().startsWith(u'.'); }

// How a settling treats the disk. A journal read at a start is untrusted: every path must lie in
// one of `roots` with no link at any component below it, is read and written as it stands (a
// link there is not followed), and is checked again just before each step. A change of this
// process taking itself back (`roots` null) acts as the change did.
struct Disk {
  const QStringList* roots = nullptr;

  bool untrusted() const { return roots != nullptr; }

  // The bytes of a file no larger than kLargestCompared; nullopt when it is missing, larger, not a
  // plain file, or cannot be read.
  //
  // For an untrusted journal a link at `path` is not followed (O_NOFOLLOW), though nothing rests
  // on that alone: a settling reads a step's file only once placeOf has refused every plan with a
  // link at or above one of its paths (allowed() looks at each component with lstat, the last
  // one included), and a link put there after that check is met by check(), which every write,
  // rename and removal of a step makes just before it: nothing is written or removed through a
  // link whatever a read through one found. That is why no test tells this flag's loss; it is
  // kept so that a read never leaves the library either.
  std::optional<QByteArray> smallFile(const QString& path) const {
    const int fd = ::open(encoded(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | (untrusted() ? O_NOFOLLOW : 0));
    if (fd < 0) return std::nullopt;
    QFile file;
    struct stat st {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestCompared &&
        file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
      bytes = file.readAll();
      if (file.error() != QFileDevice::NoError) bytes.reset();
    }
    ::close(fd);
    return bytes;
  }

  // True when the file at `path` is in the state `bytes` describes: absent (nullopt) or holding
  // exactly those bytes.
  bool holds(const QString& path, const std::optional<QByteArray>& bytes) const {
    if (!bytes) return !exists(path);
    const std::optional<QByteArray> now = smallFile(path);
    return now && *now == *bytes;
  }

  // True when a file (not a link, for an untrusted journal) is at `path`.
  bool isFile(const QString& path) const {
    struct stat st {};
    const QByteArray name = encoded(path);
    return (untrusted() ? ::lstat(name.constData(), &st) : ::stat(name.constData(), &st)) == 0 &&
           S_ISREG(st.st_mode);
  }

  // Raises unless `path` may be changed: inside a root, no link at any component below it.
  void check(const QString& path) const {
    if (!untrusted()) return;
    QString why;
    if (!allowed(path, &why)) throw VbError(vbErrPathFileAccess, kSource, why);
  }

  // The root `path` lies strictly inside (the longest one), or an empty text.
  QString rootOf(const QString& path) const {
    QString found;
    for (const QString& root : *roots) {
      const QString prefix = root.endsWith(u'/') ? root : root + u'/';
      if (path.size() > prefix.size() && path.startsWith(prefix) && root.size() > found.size())
        found = root;
    }
    return found;
  }

  // True when `path` lies in a root and no component of it below the root is a link; otherwise
  // false, with `why` naming the link (a path outside every root is the caller's to look at).
  bool allowed(const QString& path, QString* why) const {
    const QString root = rootOf(path);
    if (root.isEmpty() || !isCleanAbsolute(path)) {
      if (why) *why = QStringLiteral("it names %1, outside the library's folders").arg(path);
      return false;
    }
    QString at = QDir::cleanPath(root);
    for (const QString& name : path.mid(root.size()).split(u'/', Qt::SkipEmptyParts)) {
      at += u'/' + name;
      struct stat st {};
      if (::lstat(encoded(at).constData(), &st) != 0) return true;  // nothing further exists
      if (S_ISLNK(st.st_mode)) {
        if (why) *why = QStringLiteral("it reaches through the link %1").arg(at);
        return false;
      }
    }
    return true;
  }

  void write(const QString& path, const std::optional<QByteArray>& bytes) const {
    check(path);
    if (bytes) {
      if (untrusted())
        SaveBytesAtomicExactly(path, *bytes, kSource);
      else
        SaveBytesAtomic(path, *bytes, kSource);
    } else if (exists(path)) {
      removeEntry(path);
    }
  }

  void rename(const QString& from, const QString& to) const {
    check(from);
    check(to);
    if (const int err = RenameNoReplace(encoded(from), encoded(to))) raiseErrno(err, to);
  }

  // Removes a file, a link or a folder with everything in it (links inside are removed, never
  // followed).
  void removeEntry(const QString& path) const {
    check(path);
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(encoded(path).toStdString()), ec);
    if (ec) raiseFsError(ec, vbErrPathNotFound, kSource, path);
  }
};

// Flushes a folder's entries (a file named into it, or removed from it) to the disk.
int syncFolder(const QString& folder) {
  const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  errno = err;
  return result;
}

void beforeStep(const char* step, const QString& path) {
  if (gBeforeJournalStep) gBeforeJournalStep(QString::fromLatin1(step), path);
}

// ---- Settling ----
//
// Each step is looked at on the disk just before it is settled, after the steps settled before
// it, so that steps that depend on each other (a file rewritten and then renamed, a file renamed
// twice) are judged as the disk stands for them. A step is acted on only where the disk is as the
// change left it; anything else is left as it stands and reported.

[[noreturn]] void notAsLeft(const char* what, const JournalStep& s) {
  const QString names = s.op == JournalStep::Op::Rename
                            ? QStringLiteral("%1 and %2 are not").arg(s.path, s.to)
                            : QStringLiteral("%1 is not").arg(s.path);
  throw VbError(
      vbErrPathFileAccess, kSource,
      QStringLiteral("Cannot %1: %2 as the change left it").arg(QLatin1String(what), names));
}

// True when a step before step `i` makes `path` (so it is not there before that step is made).
bool madeBefore(const JournalPlan& plan, size_t i, const QString& path) {
  for (size_t j = 0; j < i; ++j) {
    const JournalStep& s = plan.steps[j];
    if ((s.op == JournalStep::Op::Rename ? s.to : s.path) == path &&
        s.op != JournalStep::Op::Remove)
      return true;
  }
  return false;
}

// True when a step after step `i` takes `path` away (so it is gone once that step is made).
bool takenAfter(const JournalPlan& plan, size_t i, const QString& path) {
  for (size_t j = i + 1; j < plan.steps.size(); ++j) {
    const JournalStep& s = plan.steps[j];
    if (s.path == path && (s.op == JournalStep::Op::Rename || s.op == JournalStep::Op::Remove))
      return true;
  }
  return false;
}

// True when the step is made as the disk stands (for the commit step, and for a change that
// ended whole).
bool isMade(const Disk& disk, const JournalStep& s) {
  switch (s.op) {
    case JournalStep::Op::Rename:
      return !exists(s.path) && exists(s.to);
    case JournalStep::Op::Save:
      if (s.after) return disk.holds(s.path, s.after);
      return !disk.holds(s.path, s.before) && disk.isFile(s.path);
    case JournalStep::Op::Remove:
    case JournalStep::Op::Scratch:
      return !exists(s.path);
  }
  return false;
}

// Makes step `i`, after the commit step, where it is not made yet. The steps before it are made.
void make(const Disk& disk, const JournalPlan& plan, size_t i) {
  const JournalStep& s = plan.steps[i];
  // What the step made is gone where a later step, made already, took it on.
  const bool movedOn = [&] {
    const QString& made = s.op == JournalStep::Op::Rename ? s.to : s.path;
    return !exists(made) && takenAfter(plan, i, made);
  }();
  switch (s.op) {
    case JournalStep::Op::Rename:
      if (exists(s.to) || (!exists(s.path) && movedOn)) return;
      if (!exists(s.path)) notAsLeft("complete", s);
      beforeStep("rename", s.path);
      disk.rename(s.path, s.to);
      return;
    case JournalStep::Op::Save:
      if (movedOn) return;
      if (s.after ? disk.holds(s.path, s.after) : !disk.holds(s.path, s.before)) return;
      if (!s.after)
        throw VbError(vbErrPathFileAccess, kSource,
                      QStringLiteral("Cannot write %1: its new content is not known").arg(s.path));
      if (!disk.holds(s.path, s.before)) notAsLeft("complete", s);
      beforeStep("save", s.path);
      disk.write(s.path, s.after);
      return;
    case JournalStep::Op::Remove:
      if (!exists(s.path)) return;
      if (s.before && !disk.holds(s.path, s.before)) notAsLeft("complete", s);
      beforeStep("remove", s.path);
      disk.removeEntry(s.path);
      return;
    case JournalStep::Op::Scratch:
      return;
  }
}

// Takes back step `i`, before the commit step, where it was made. The steps after it are taken
// back already.
void takeBack(const Disk& disk, const JournalPlan& plan, size_t i) {
  const JournalStep& s = plan.steps[i];
  switch (s.op) {
    case JournalStep::Op::Rename:
      // The old name there: never made (or taken again, and then not replaced).
      if (exists(s.path)) return;
      if (!exists(s.to)) {
        // What it renames is made by an earlier step, which was not made either.
        if (madeBefore(plan, i, s.path)) return;
        notAsLeft("take back", s);
      }
      beforeStep("rename", s.to);
      disk.rename(s.to, s.path);
      return;
    case JournalStep::Op::Save:
      if (disk.holds(s.path, s.before)) return;
      // What the change wrote, and only that, is put back: its bytes where they are known, else
      // a file (never a link) where it wrote one.
      if (s.after ? !disk.holds(s.path, s.after) : !disk.isFile(s.path)) notAsLeft("take back", s);
      beforeStep("save", s.path);
      disk.write(s.path, s.before);
      return;
    case JournalStep::Op::Remove:  // never before the commit step
    case JournalStep::Op::Scratch:
      return;
  }
}

// The first file of the plan that is no longer where and as the plan found it, or an empty text:
// a file a step renames or rewrites from the bytes it read must still be there (with those
// bytes), and a name a step gives must still be free. Steps that depend on an earlier step of the
// plan are not looked at: that step makes what they start from.
QString changedSincePlanned(const JournalPlan& plan) {
  const Disk disk;
  const auto touchedBefore = [&plan](size_t i, const QString& path) {
    for (size_t j = 0; j < i; ++j) {
      const JournalStep& s = plan.steps[j];
      if (s.path == path || s.to == path) return true;
    }
    return false;
  };
  // Where a path of step `i` is before the plan's first step: a path inside a folder that an
  // earlier step renames is inside that folder's old name (a file planned in a folder the change
  // renames first).
  const auto beforeSteps = [&plan](size_t i, QString path) {
    for (size_t j = i; j-- > 0;) {
      const JournalStep& s = plan.steps[j];
      const QString folder = s.to + u'/';
      if (s.op == JournalStep::Op::Rename && path.startsWith(folder))
        path = s.path + u'/' + path.mid(folder.size());
    }
    return path;
  };
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const JournalStep& s = plan.steps[i];
    if (touchedBefore(i, s.path)) continue;
    const QString path = beforeSteps(i, s.path);
    switch (s.op) {
      case JournalStep::Op::Rename:
        if (!exists(path)) return s.path;
        if (!touchedBefore(i, s.to) && exists(beforeSteps(i, s.to)) &&
            s.to.compare(s.path, Qt::CaseInsensitive) != 0)
          return s.to;
        break;
      case JournalStep::Op::Save:
        if (!disk.holds(path, s.before)) return s.path;
        break;
      case JournalStep::Op::Remove:
        if (s.before && !disk.holds(path, s.before)) return s.path;
        break;
      case JournalStep::Op::Scratch:
        break;
    }
  }
  return QString();
}

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

std::atomic<int> gJournalCounter{0};

// The journal files of the changes running in this process. The lock keeps every other settling
// off them; this also keeps this process's own off them where the file system's locks are those
// of the whole process (a network drive).
std::mutex gRunningMutex;
QSet<QString>& running() {
  static QSet<QString> paths;
  return paths;
}
void setRunning(const QString& path, bool on) {
  const std::lock_guard lock(gRunningMutex);
  if (on)
    running().insert(path);
  else
    running().remove(path);
}
bool isRunning(const QString& path) {
  const std::lock_guard lock(gRunningMutex);
  return running().contains(path);
}

// Settles a plan's steps in one direction (see the header); returns what could not be settled.
// The caller flushes the disk.
QStringList settleSteps(const Disk& disk, const JournalPlan& plan, bool completed) {
  QStringList problems;
  const std::vector<JournalStep>& steps = plan.steps;
  const auto attempt = [&](const auto& step) {
    try {
      step();
    } catch (const std::exception& e) {
      problems << describe(e);
    }
  };
  if (completed) {
    for (size_t i = size_t(plan.commit) + 1; i < steps.size(); ++i)
      attempt([&] { make(disk, plan, i); });
  } else {
    for (int i = plan.commit - 1; i >= 0; --i) attempt([&] { takeBack(disk, plan, size_t(i)); });
  }
  for (const JournalStep& s : steps)
    if (s.op == JournalStep::Op::Scratch && exists(s.path))
      attempt([&] {
        beforeStep("remove", s.path);
        disk.removeEntry(s.path);
      });
  return problems;
}

// Flushes every file system the plan's paths lie on.
void flushPlan(DurableBatch& batch, const JournalPlan& plan) {
  for (const JournalStep& s : plan.steps) {
    batch.add(s.path);
    if (!s.to.isEmpty()) batch.add(s.to);
  }
  batch.commit();
}

// Locks a journal file (or the leftover of one being written) for this settling, without waiting:
// a descriptor holding the lock, or -1 when the file is locked by a running change or is gone.
// `error` is set to the system's reason when it cannot be opened or is not a plain file. On a file
// system without locks the file is taken unlocked, as the change wrote it.
int lockForSettling(const QString& path, int* error = nullptr) {
  const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (error && errno != ENOENT) *error = errno;
    return -1;
  }
  struct stat held {};
  struct stat named {};
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool running = !locked && errno == EWOULDBLOCK;
  // The name must still be the file locked: a change that ended removed it meanwhile.
  if (running || ::fstat(fd, &held) != 0 || ::lstat(encoded(path).constData(), &named) != 0 ||
      named.st_ino != held.st_ino || named.st_dev != held.st_dev || !S_ISREG(held.st_mode)) {
    if (error && !running && named.st_ino == held.st_ino && !S_ISREG(held.st_mode)) *error = EINVAL;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Why a journal that names `path` is left for a later start: the folder it names that is not one
// of `roots`, or the root it lies in when that is not there; empty when neither.
QString missingFolder(const Disk& disk, const QString& path) {
  const QString root = disk.rootOf(path);
  if (root.isEmpty()) return QFileInfo(path).path();
  if (!QFileInfo(root).isDir()) return root;
  return {};
}

// Where a plan stands against the folders a settling may change.
enum class Place { Here, Waits, Refused };

// Whether every path of `plan` lies in a root that is there, with no link below it. `folder` is
// set to the folder a plan that waits names, `why` to the reason of one refused.
Place placeOf(const Disk& disk, const JournalPlan& plan, QString& folder, QString& why) {
  for (const JournalStep& s : plan.steps)
    for (const QString& path : {s.path, s.to}) {
      if (path.isEmpty()) continue;
      folder = missingFolder(disk, path);
      if (!folder.isEmpty()) return Place::Waits;
      if (!disk.allowed(path, &why)) return Place::Refused;
    }
  return Place::Here;
}

// True when `path` lies strictly inside `folder`.
bool isInside(const QString& path, const QString& folder) {
  const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
  return path.size() > prefix.size() && path.startsWith(prefix);
}

// The folders a plan of an earlier version was made in, as far as their names tell: each folder
// above one of its paths named as one role's folder of `now` is, where no other role's folder
// has that name.
std::vector<JournalFolder> foldersByName(const JournalPlan& plan,
                                         const std::vector<JournalFolder>& now) {
  std::vector<JournalFolder> found;
  for (const JournalStep& s : plan.steps)
    for (const QString& path : {s.path, s.to})
      for (QString at = QFileInfo(path).path(); at.size() > 1; at = QFileInfo(at).path()) {
        const QString name = QFileInfo(at).fileName();
        std::optional<int> role;
        bool several = false;
        for (const JournalFolder& f : now)
          if (QFileInfo(f.path).fileName() == name) {
            several = several || (role && *role != f.role);
            role = f.role;
          }
        const JournalFolder folder{role.value_or(0), at};
        if (role && !several && std::find(found.begin(), found.end(), folder) == found.end())
          found.push_back(folder);
      }
  return found;
}

// True when neither name of the commit step is there, and what it renames was there before the
// change (no step of the plan makes it): the change either ended whole or is in doubt.
bool commitNamesGone(const JournalPlan& plan) {
  const JournalStep& commit = plan.steps[size_t(plan.commit)];
  return commit.op == JournalStep::Op::Rename && !exists(commit.path) && !exists(commit.to) &&
         !madeBefore(plan, size_t(plan.commit), commit.path);
}

// True when the change ended whole and only its journal was left: its commit step's names are
// gone (the last step took what it set aside) and every other step is made.
bool endedWhole(const Disk& disk, const JournalPlan& plan) {
  if (!commitNamesGone(plan)) return false;
  for (size_t i = 0; i < plan.steps.size(); ++i)
    if (int(i) != plan.commit && !isMade(disk, plan.steps[i])) return false;
  return true;
}

// True when the disk shows the commit step as the change left it: made, or not begun (the
// files it changes as they were before it).
bool commitAsLeft(const Disk& disk, const JournalStep& commit) {
  if (isMade(disk, commit)) return true;
  switch (commit.op) {
    case JournalStep::Op::Rename:
      return exists(commit.path) && !exists(commit.to);
    case JournalStep::Op::Save:
      return disk.holds(commit.path, commit.before);
    case JournalStep::Op::Remove:
    case JournalStep::Op::Scratch:
      break;
  }
  return false;
}

// A plan whose folders moved: its paths in the folders of the same roles that `now` names, and
// the first folder it was planned in. Only where the folders it was planned in are gone (a copy
// left behind is another library), every path then lies in the folders a settling may change,
// and the disk shows the change's files there as it left them: its commit step made or not
// begun, or, for a journal kept in the moved folders themselves (`ownJournal`: it moved with
// them, so it is theirs), every step made; nullopt otherwise. A change that only removed files
// leaves nothing to tell its folders from any others, so that last test is only made where the
// journal itself says whose folders they are.
std::optional<std::pair<JournalPlan, QString>> movedPlan(const Disk& disk, const JournalPlan& plan,
                                                         const std::vector<JournalFolder>& now,
                                                         bool ownJournal) {
  const std::vector<JournalFolder> then =
      plan.folders.empty() ? foldersByName(plan, now) : plan.folders;
  JournalPlan moved = plan;
  QString from;
  bool refused = false;
  const auto move = [&](QString& path) {
    if (path.isEmpty()) return;
    const JournalFolder* was = nullptr;
    for (const JournalFolder& f : then)
      if (isInside(path, f.path) && (!was || f.path.size() > was->path.size())) was = &f;
    if (!was) return;
    const auto is = std::find_if(now.begin(), now.end(),
                                 [&](const JournalFolder& f) { return f.role == was->role; });
    if (is == now.end() || is->path == was->path) return;
    if (exists(was->path)) {
      refused = true;
      return;
    }
    // Clean absolute paths: "/" is the only one that ends in "/".
    path = QDir::cleanPath(is->path + (was->path == u'/' ? path : path.mid(was->path.size())));
    if (from.isEmpty()) from = was->path;
  };
  for (JournalStep& s : moved.steps) {
    move(s.path);
    move(s.to);
  }
  if (refused || from.isEmpty()) return std::nullopt;
  QString folder, why;
  if (placeOf(disk, moved, folder, why) != Place::Here ||
      !(commitAsLeft(disk, moved.steps[size_t(moved.commit)]) ||
        (ownJournal && endedWhole(disk, moved))))
    return std::nullopt;
  return std::pair{std::move(moved), from};
}

// The steps of a plan without the bytes they hold, for a report.
std::vector<JournalStep> stepsWithoutBytes(const JournalPlan& plan) {
  std::vector<JournalStep> steps;
  for (const JournalStep& s : plan.steps) steps.push_back({s.op, s.path, s.to, {}, {}});
  return steps;
}

}  // namespace

QByteArray EncodeJournal(const JournalPlan& plan) {
  QByteArray out = kHeader + '\n';
  out += "kind " + field(plan.kind) + '\n';
  for (const QString& note : plan.notes) out += "note " + field(note) + '\n';
  out += "commit " + QByteArray::number(plan.commit) + '\n';
  for (const JournalFolder& f : plan.folders)
    out += "folder " + QByteArray::number(f.role) + ' ' + field(f.path) + '\n';
  for (const JournalStep& s : plan.steps) {
    out += QByteArray("step ") + opName(s.op) + ' ' + field(s.path);
    if (s.op == JournalStep::Op::Rename) out += ' ' + field(s.to);
    if (s.op == JournalStep::Op::Save) out += ' ' + field(s.before) + ' ' + field(s.after);
    if (s.op == JournalStep::Op::Remove && s.before) out += ' ' + field(*s.before);
    out += '\n';
  }
  out += "end " + QCryptographicHash::hash(out, QCryptographicHash::Sha256).toHex() + '\n';
  return out;
}

std::optional<JournalPlan> DecodeJournal(const QByteArray& bytes, QString* why) {
  const auto refuse = [why](const QString& reason) -> std::optional<JournalPlan> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (bytes.size() > kLargestJournal) return refuse(QStringLiteral("the file is too large"));
  if (!bytes.startsWith(kHeader + '\n')) return refuse(QStringLiteral("it is not a journal"));
  const qsizetype endAt = bytes.lastIndexOf("\nend ");
  if (endAt < 0 || !bytes.endsWith('\n'))
    return refuse(QStringLiteral("it is cut short (no end mark)"));
  const QByteArray body = bytes.left(endAt + 1);
  const QByteArray sum = bytes.mid(endAt + 5, bytes.size() - endAt - 6);
  if (sum != QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())
    return refuse(QStringLiteral("its check sum does not match (changed or cut short)"));

  JournalPlan plan;
  bool haveKind = false, haveCommit = false;
  const QList<QByteArray> lines = body.split('\n');
  for (qsizetype n = 1; n < lines.size(); ++n) {
    const QByteArray& line = lines[n];
    if (line.isEmpty()) {
      if (n == lines.size() - 1) break;  // after the last line end
      return refuse(QStringLiteral("line %1 is empty").arg(n + 1));
    }
    const QList<QByteArray> t = line.split(' ');
    const auto bad = [&] { return refuse(QStringLiteral("line %1 cannot be read").arg(n + 1)); };
    if (t[0] == "kind" && t.size() == 2 && !haveKind) {
      const auto kind = textOf(t[1]);
      if (!kind) return bad();
      plan.kind = *kind;
      haveKind = true;
    } else if (t[0] == "note" && t.size() == 2) {
      const auto note = textOf(t[1]);
      if (!note) return bad();
      plan.notes << *note;
    } else if (t[0] == "commit" && t.size() == 2 && !haveCommit) {
      bool ok = false;
      plan.commit = t[1].toInt(&ok);
      if (!ok || t[1] != QByteArray::number(plan.commit)) return bad();
      haveCommit = true;
    } else if (t[0] == "folder" && t.size() == 3) {
      bool ok = false;
      JournalFolder f;
      f.role = t[1].toInt(&ok);
      const auto path = textOf(t[2]);
      if (!ok || f.role < 0 || t[1] != QByteArray::number(f.role) || !path ||
          !isCleanAbsolute(*path))
        return bad();
      f.path = *path;
      plan.folders.push_back(std::move(f));
    } else if (t[0] == "step" && t.size() >= 3) {
      JournalStep s;
      const auto path = textOf(t[2]);
      if (!path || !isCleanAbsolute(*path))
        return refuse(QStringLiteral("line %1 names no clean absolute path").arg(n + 1));
      s.path = *path;
      if (t[1] == "rename" && t.size() == 4) {
        s.op = JournalStep::Op::Rename;
        const auto to = textOf(t[3]);
        if (!to || !isCleanAbsolute(*to) || *to == s.path)
          return refuse(QStringLiteral("line %1 names no clean absolute path").arg(n + 1));
        s.to = *to;
      } else if (t[1] == "save" && t.size() == 5) {
        s.op = JournalStep::Op::Save;
        bool ok = true;
        s.before = bytesOf(t[3], ok);
        s.after = bytesOf(t[4], ok);
        if (!ok) return bad();
      } else if (t[1] == "remove" && (t.size() == 3 || t.size() == 4)) {
        s.op = JournalStep::Op::Remove;
        if (t.size() == 4) {
          bool ok = true;
          s.before = bytesOf(t[3], ok);
          if (!ok || !s.before) return bad();
        }
      } else if (t[1] == "scratch" && t.size() == 3) {
        s.op = JournalStep::Op::Scratch;
      } else {
        return refuse(QStringLiteral("line %1 holds an unknown step").arg(n + 1));
      }
      plan.steps.push_back(std::move(s));
    } else {
      return bad();
    }
  }
  if (!haveKind || !haveCommit) return refuse(QStringLiteral("it names no change"));
  if (plan.commit < 0 || plan.commit >= int(plan.steps.size()))
    return refuse(QStringLiteral("its commit step is not one of its steps"));
  // Refused with the step named, and why the disk could not settle it.
  const auto unsettled = [&](int i, const QString& why) {
    return refuse(QStringLiteral("its steps cannot be settled: step %1 (%2) %3")
                      .arg(i + 1)
                      .arg(stepText(plan.steps[size_t(i)]), why));
  };
  for (int i = 0; i < int(plan.steps.size()); ++i) {
    const JournalStep& s = plan.steps[size_t(i)];
    // A step before the commit is taken back when the change is undone: a removal cannot be. The
    // commit step must leave a mark: a missing file may never have been there.
    if (s.op == JournalStep::Op::Remove && i < plan.commit)
      return unsettled(i, QStringLiteral("comes before the commit step, and a removal cannot be "
                                         "taken back"));
    if ((s.op == JournalStep::Op::Remove || s.op == JournalStep::Op::Scratch) && i == plan.commit)
      return unsettled(i, QStringLiteral("is the commit step, and leaves no mark that shows it "
                                         "was made"));
    // What a change removes unseen is its own: a hidden name.
    if ((s.op == JournalStep::Op::Scratch || (s.op == JournalStep::Op::Remove && !s.before)) &&
        !isHiddenName(s.path))
      return refuse(QStringLiteral("it would remove %1 unchecked").arg(s.path));
    // A name given up by a step is not taken again by a later one (but for the commit step: a
    // folder put in the place of the one it replaces): the disk could not tell which of the two
    // steps is made.
    if (s.op == JournalStep::Op::Rename && i != plan.commit)
      for (int j = 0; j < i; ++j) {
        const JournalStep& earlier = plan.steps[size_t(j)];
        if (earlier.path == s.to &&
            (earlier.op == JournalStep::Op::Rename || earlier.op == JournalStep::Op::Remove))
          return unsettled(i, QStringLiteral("takes the name %1, which step %2 gives up: the "
                                             "disk cannot tell which of the two is made")
                                  .arg(s.to)
                                  .arg(j + 1));
      }
    // Whether the change is made is read from its commit step's names: no later step may change
    // them (beyond removing the file the commit step set aside).
    const JournalStep& commit = plan.steps[size_t(plan.commit)];
    if (i > plan.commit && !(s.op == JournalStep::Op::Scratch && s.path == commit.to)) {
      for (const QString& mine : {s.path, s.to})
        for (const QString& its : {commit.path, commit.to})
          if (!mine.isEmpty() && !its.isEmpty() && (its == mine || its.startsWith(mine + u'/')))
            return unsettled(i, QStringLiteral("changes %1, which the commit step (step %2) "
                                               "names: the disk could no longer tell whether the "
                                               "change was made")
                                    .arg(mine)
                                    .arg(plan.commit + 1));
    }
  }
  return plan;
}

ChangeJournal::ChangeJournal(const QString& folder, const JournalPlan& plan) {
  const QString unchanged = QStringLiteral("the change was not begun: nothing was changed");
  // A rewrite handed to a background writer of a file the change names (or of a folder that holds
  // it, or of a file inside a folder it names) is done first: it would otherwise write the file
  // back under its old name, or over what the change wrote. The caller plans from what the queued
  // saves leave in the files (the file layer's readers see them), so the disk matches the plan
  // once they have run. On the event loop's thread the wait runs the event loop, so whatever ran
  // meanwhile (the same files changed by another change), or a queued save that failed, may have
  // left the files other than the plan has them: a plan the disk no longer matches is refused
  // before anything is changed.
  bool waited = false;
  for (bool again = true; again;) {
    again = false;
    for (const JournalStep& step : plan.steps) {
      for (const QString& path : {step.path, step.to}) {
        if (path.isEmpty()) continue;
        again = BackgroundWriter::waitForPath(path) || again;
        again = WaitForQueuedSavesTouching(path) || again;
      }
    }
    waited = waited || again;
  }
  if (waited) {
    if (const QString changed = changedSincePlanned(plan); !changed.isEmpty())
      throw VbError(vbErrPathFileAccess, kSource,
                    changed + QStringLiteral(" changed while the change waited for the disk; ") +
                        unchanged + QStringLiteral(". Try it again."));
  }
  if (!QDir().mkpath(folder)) raiseFsError(vbErrPathNotFound, kSource, folder);
  // A journal the disk does not take stops the change before its first step: the message names
  // the folder the journals are kept in (the drive to free), and that nothing was changed.
  QString path, temp;
  int fd = -1;
  // The journal is locked from its first byte, so that no settling takes it for the leftover of
  // a program that ended. A settling that removed the new file before the lock was taken leaves
  // the name naming no file, and the journal is begun again under a new name.
  for (int attempt = 0; fd < 0; ++attempt) {
    const QString name =
        QStringLiteral("change-%1-%2-%3")
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz")))
            .arg(::getpid())
            .arg(gJournalCounter.fetch_add(1), 6, 10, QChar(u'0')) +
        kExtension;
    path = QDir(folder).filePath(name);
    temp = QDir(folder).filePath(u'.' + name + QStringLiteral(".tmp"));
    fd = ::open(encoded(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 100) continue;
      raiseErrno(errno, folder, unchanged);
    }
    // A file system without locks (flock fails) still takes the journal: only this process then
    // knows the change runs.
    struct stat opened {};
    struct stat named {};
    if (::flock(fd, LOCK_EX) == 0 &&
        (::fstat(fd, &opened) != 0 || ::lstat(encoded(temp).constData(), &named) != 0 ||
         opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)) {
      ::close(fd);
      fd = -1;
      if (attempt >= 100) raiseErrno(EBUSY, folder, unchanged);
    }
  }
  // Holds the lock once the written descriptor is closed.
  int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const QByteArray bytes = EncodeJournal(plan);
  const auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(encoded(temp).constData());
    if (lock >= 0) ::close(lock);
    raiseErrno(err, folder, unchanged);
  };
  if (lock < 0) fail(errno);
  if (!saveWriteAll(fd, bytes.constData(), size_t(bytes.size()))) fail(errno);
  if (saveSync(fd) != 0) fail(errno);
  const int closed = saveClose(fd);
  fd = -1;
  if (closed != 0) fail(errno);
  if (::rename(encoded(temp).constData(), encoded(path).constData()) != 0) fail(errno);
  if (syncFolder(folder) != 0) {
    const int err = errno;
    ::unlink(encoded(path).constData());
    ::close(lock);
    raiseErrno(err, folder, unchanged);
  }
  path_ = path;
  plan_ = plan;
  lock_ = lock;
  setRunning(path_, true);
}

ChangeJournal::~ChangeJournal() {
  if (!path_.isEmpty()) setRunning(path_, false);
  if (lock_ >= 0) ::close(lock_);
}

QStringList ChangeJournal::takeBack() noexcept {
  try {
    DurableBatch batch;
    QStringList problems = settleSteps(Disk{}, plan_, false);
    flushPlan(batch, plan_);
    return problems;
  } catch (const std::exception& e) {
    return {describe(e)};
  }
}

void ChangeJournal::finish() noexcept {
  if (finished_ || path_.isEmpty()) return;
  finished_ = true;
  // Removed while it is still locked: no settling can take it up between.
  if (::unlink(encoded(path_).constData()) == 0) syncFolder(QFileInfo(path_).path());
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

bool HasJournals(const QString& folder) {
  if (folder.isEmpty()) return false;
  return !QDir(folder)
              .entryList(
                  {u'*' + kExtension, QStringLiteral(".*") + kExtension + QStringLiteral(".tmp")},
                  QDir::Files | QDir::Hidden)
              .isEmpty();
}

std::vector<JournalSettled> SettleJournals(const QString& folder, const QStringList& roots,
                                           const std::vector<JournalFolder>& now) {
  std::vector<JournalSettled> settled;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return settled;
  QDir dir(folder);
  // A journal whose writing was cut short was never acted on; one being written is locked.
  for (const QString& temp :
       dir.entryList({QStringLiteral(".*") + kExtension + QStringLiteral(".tmp")},
                     QDir::Files | QDir::Hidden | QDir::System)) {
    const QString path = dir.filePath(temp);
    if (const int fd = lockForSettling(path); fd >= 0) {
      ::unlink(encoded(path).constData());
      ::close(fd);
    }
  }
  QStringList cleanRoots;
  for (const QString& root : roots)
    if (root.startsWith(u'/')) cleanRoots << QDir::cleanPath(root);
  const Disk disk{&cleanRoots};
  // Journals kept in one of the caller's folders moved with them.
  const QString here = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const bool ownJournals = std::any_of(now.begin(), now.end(), [&](const JournalFolder& f) {
    return isInside(here, f.path);
  });
  const QStringList names =
      dir.entryList({u'*' + kExtension}, QDir::Files | QDir::System, QDir::Name);
  for (const QString& name : names) {
    JournalSettled result;
    result.file = dir.filePath(name);
    if (isRunning(result.file)) continue;
    int error = 0;
    const int fd = lockForSettling(result.file, &error);
    if (fd < 0 && error == 0) continue;  // a running change's, or gone
    struct Unlock {
      int fd;
      ~Unlock() {
        if (fd >= 0) ::close(fd);
      }
    } unlock{fd};

    QString why;
    std::optional<JournalPlan> plan;
    QFile file;
    if (fd < 0)
      why = QString::fromLocal8Bit(std::strerror(error));
    else if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
      why = file.errorString();
    else if (file.size() > kLargestJournal)
      why = QStringLiteral("the file is too large");
    else
      plan = DecodeJournal(file.readAll(), &why);
    file.close();

    // Kept beside, under a name no later start takes for a journal.
    const auto setAside = [&](const QStringList& reasons) {
      result.problems << reasons;
      result.keptAs = result.file;
      for (int n = 1; n < 1000; ++n) {
        const QString aside = result.file + kDamaged + (n > 1 ? QString::number(n) : QString());
        const int err = RenameNoReplace(encoded(result.file), encoded(aside));
        if (err == 0) {
          result.keptAs = aside;
          syncFolder(folder);
          break;
        }
        if (err != EEXIST) break;
      }
      settled.push_back(result);
    };
    if (!plan) {
      setAside({why});
      continue;
    }
    result.kind = plan->kind;

    // A plan naming folders that are not the library's now (moved in the settings, a drive not
    // there) waits for them, unless the library's folders moved with its files, which are then
    // settled where they are now; one reaching through a link is no plan of ours.
    Place place = placeOf(disk, *plan, result.folder, why);
    if (place == Place::Waits && !now.empty()) {
      if (auto moved = movedPlan(disk, *plan, now, ownJournals)) {
        plan = std::move(moved->first);
        result.movedFrom = moved->second;
        result.folder.clear();
        place = Place::Here;
      }
    }
    result.steps = stepsWithoutBytes(*plan);
    result.commit = plan->commit;
    if (place == Place::Waits) {
      result.outcome = JournalSettled::Outcome::LeftInPlace;
      settled.push_back(result);
      continue;
    }
    if (place == Place::Refused) {
      setAside({why});
      continue;
    }

    const JournalStep& commit = plan->steps[size_t(plan->commit)];
    bool completed = isMade(disk, commit);
    if (!completed && commitNamesGone(*plan)) {
      completed = endedWhole(disk, *plan);
      if (!completed) {
        setAside({QStringLiteral("nothing was changed: neither %1 nor %2 is there")
                      .arg(commit.path, commit.to)});
        continue;
      }
    }
    result.outcome =
        completed ? JournalSettled::Outcome::Completed : JournalSettled::Outcome::TakenBack;
    QStringList left;
    try {
      DurableBatch batch;
      left = settleSteps(disk, *plan, completed);
      flushPlan(batch, *plan);
    } catch (const VbError& e) {
      // The disk did not confirm the settling: the journal stays for the next start.
      result.outcome = JournalSettled::Outcome::NotConfirmed;
      result.problems << left << describe(e);
      settled.push_back(result);
      continue;
    }
    if (!left.isEmpty()) {
      setAside(left);
      continue;
    }
    if (::unlink(encoded(result.file).constData()) == 0) syncFolder(folder);
    settled.push_back(result);
  }
  return settled;
}

QStringList PathsNamedByJournals(const QString& folder) {
  QStringList paths;
  if (folder.isEmpty()) return paths;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({u'*' + kExtension, u'*' + kExtension + kDamaged + u'*'},
                                           QDir::Files | QDir::System, QDir::Name)) {
    const QString path = dir.filePath(name);
    const int fd =
        ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    QFile file;
    struct stat st {};
    std::optional<JournalPlan> plan;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestJournal &&
        file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
      plan = DecodeJournal(file.readAll());
    file.close();
    ::close(fd);
    if (!plan) continue;
    for (const JournalStep& s : plan->steps)
      for (const QString& named : {s.path, s.to})
        if (!named.isEmpty()) paths << named;
  }
  paths.removeDuplicates();
  return paths;
}

}  // namespace tarvo
