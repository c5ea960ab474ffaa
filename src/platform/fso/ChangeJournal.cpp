#include "platform/fso/ChangeJournal.h"

#include <fcntl.h>
#include <stdio.h>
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

// The bytes of a file no larger than kLargestCompared; nullopt when it is missing, larger, or
// cannot be read.
std::optional<QByteArray> smallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestCompared) return std::nullopt;
  return file.readAll();
}

// True when the file at `path` is in the state `bytes` describes: absent (nullopt) or holding
// exactly those bytes.
bool holds(const QString& path, const std::optional<QByteArray>& bytes) {
  if (!bytes) return !exists(path);
  const std::optional<QByteArray> now = smallFile(path);
  return now && *now == *bytes;
}

[[noreturn]] void raiseErrno(int err, const QString& path, const QString& kept = QString()) {
  const int number =
      fsErrorNumber(std::error_code(err, std::generic_category()), vbErrPathNotFound);
  raiseFsError(number, kSource, path, fsReason(number, err), kept);
}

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

void renameNoReplace(const QString& from, const QString& to) {
  if (const int err = RenameNoReplace(encoded(from), encoded(to))) raiseErrno(err, to);
}

// Removes a file, a link or a folder with everything in it (links inside are removed, never
// followed).
void removeEntry(const QString& path) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(encoded(path).toStdString()), ec);
  if (ec) raiseFsError(ec, vbErrPathNotFound, kSource, path);
}

void writeFile(const QString& path, const std::optional<QByteArray>& bytes) {
  if (bytes)
    SaveBytesAtomic(path, *bytes, kSource);
  else if (exists(path))
    removeEntry(path);
}

void beforeStep(const char* step, const QString& path) {
  if (gBeforeJournalStep) gBeforeJournalStep(QString::fromLatin1(step), path);
}

// ---- Settling ----

bool isMade(const JournalStep& s) {
  switch (s.op) {
    case JournalStep::Op::Rename:
      return !exists(s.path) && exists(s.to);
    case JournalStep::Op::Save:
      if (s.after) return holds(s.path, s.after);
      return s.before ? !holds(s.path, s.before) : exists(s.path);
    case JournalStep::Op::Remove:
      return !exists(s.path);
    case JournalStep::Op::Scratch:
      return true;
  }
  return false;
}

// Makes a step that is not made yet, where the disk is still as before it.
void make(const JournalStep& s) {
  if (isMade(s)) return;
  switch (s.op) {
    case JournalStep::Op::Rename:
      if (!exists(s.path) || exists(s.to))
        throw VbError(vbErrPathFileAccess, kSource,
                      QStringLiteral("Cannot rename %1 to %2: neither is as the change left it")
                          .arg(s.path, s.to));
      beforeStep("rename", s.path);
      renameNoReplace(s.path, s.to);
      return;
    case JournalStep::Op::Save:
      if (!s.after || !holds(s.path, s.before))
        throw VbError(vbErrPathFileAccess, kSource,
                      QStringLiteral("Cannot write %1: it was changed since").arg(s.path));
      beforeStep("save", s.path);
      writeFile(s.path, s.after);
      return;
    case JournalStep::Op::Remove:
    case JournalStep::Op::Scratch:
      beforeStep("remove", s.path);
      removeEntry(s.path);
      return;
  }
}

// Takes a step back where it was made.
void takeBack(const JournalStep& s) {
  switch (s.op) {
    case JournalStep::Op::Rename:
      if (exists(s.path) && !exists(s.to)) return;  // never made
      if (!exists(s.to) || exists(s.path))
        throw VbError(vbErrPathFileAccess, kSource,
                      QStringLiteral("Cannot rename %1 back to %2: neither is as the change left "
                                     "it")
                          .arg(s.to, s.path));
      beforeStep("rename", s.to);
      renameNoReplace(s.to, s.path);
      return;
    case JournalStep::Op::Save:
      if (holds(s.path, s.before)) return;
      if (s.after && !holds(s.path, s.after))
        throw VbError(vbErrPathFileAccess, kSource,
                      QStringLiteral("Cannot put %1 back: it was changed since").arg(s.path));
      beforeStep("save", s.path);
      writeFile(s.path, s.before);
      return;
    case JournalStep::Op::Remove:
      if (exists(s.path)) return;
      throw VbError(vbErrPathFileAccess, kSource,
                    QStringLiteral("Cannot bring back %1: it was removed").arg(s.path));
    case JournalStep::Op::Scratch:
      return;
  }
}

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// The folder a path lies in after every link above it is followed: its nearest existing folder,
// made canonical, with the rest of the path after it.
QString followedPath(const QString& path) {
  QString existing = QFileInfo(path).path();
  QString rest = QFileInfo(path).fileName();
  while (!QFileInfo(existing).exists() && existing != QStringLiteral("/")) {
    rest = QFileInfo(existing).fileName() + u'/' + rest;
    existing = QFileInfo(existing).path();
  }
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  if (canonical.isEmpty()) return {};
  return QDir::cleanPath(canonical + u'/' + rest);
}

bool strictlyInside(const QString& path, const QString& root) {
  const QString prefix = root.endsWith(u'/') ? root : root + u'/';
  return path.size() > prefix.size() && path.startsWith(prefix);
}

std::atomic<int> gJournalCounter{0};

// The journal files of the changes running in this process.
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
QStringList settleSteps(const JournalPlan& plan, bool completed) {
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
      attempt([&] { make(steps[i]); });
  } else {
    for (int i = plan.commit - 1; i >= 0; --i) attempt([&] { takeBack(steps[size_t(i)]); });
  }
  for (const JournalStep& s : steps)
    if (s.op == JournalStep::Op::Scratch && exists(s.path))
      attempt([&] {
        beforeStep("remove", s.path);
        removeEntry(s.path);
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

}  // namespace

QByteArray EncodeJournal(const JournalPlan& plan) {
  QByteArray out = kHeader + '\n';
  out += "kind " + field(plan.kind) + '\n';
  for (const QString& note : plan.notes) out += "note " + field(note) + '\n';
  out += "commit " + QByteArray::number(plan.commit) + '\n';
  for (const JournalStep& s : plan.steps) {
    out += QByteArray("step ") + opName(s.op) + ' ' + field(s.path);
    if (s.op == JournalStep::Op::Rename) out += ' ' + field(s.to);
    if (s.op == JournalStep::Op::Save) out += ' ' + field(s.before) + ' ' + field(s.after);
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
      } else if (t[1] == "remove" && t.size() == 3) {
        s.op = JournalStep::Op::Remove;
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
  for (int i = 0; i < int(plan.steps.size()); ++i) {
    const JournalStep::Op op = plan.steps[size_t(i)].op;
    // A step before the commit is taken back when the change is undone: a removal cannot be.
    if ((op == JournalStep::Op::Remove && i < plan.commit) ||
        (op == JournalStep::Op::Scratch && i == plan.commit))
      return refuse(QStringLiteral("its steps cannot be settled"));
  }
  return plan;
}

bool JournalPathsAllowed(const JournalPlan& plan, const QStringList& roots, QString* why) {
  QStringList cleanRoots, followedRoots;
  for (const QString& root : roots) {
    if (root.isEmpty() || !root.startsWith(u'/')) continue;
    cleanRoots << QDir::cleanPath(root);
    const QString canonical = QFileInfo(root).canonicalFilePath();
    followedRoots << (canonical.isEmpty() ? QDir::cleanPath(root) : canonical);
  }
  const auto allowed = [&](const QString& path) {
    const QString followed = followedPath(path);
    for (qsizetype r = 0; r < cleanRoots.size(); ++r)
      if (strictlyInside(path, cleanRoots[r]) && strictlyInside(followed, followedRoots[r]))
        return true;
    return false;
  };
  for (const JournalStep& s : plan.steps) {
    QStringList paths{s.path};
    if (s.op == JournalStep::Op::Rename) paths << s.to;
    for (const QString& path : paths) {
      if (!isCleanAbsolute(path) || !allowed(path)) {
        if (why) *why = QStringLiteral("it names %1, outside the library's folders").arg(path);
        return false;
      }
    }
  }
  return true;
}

ChangeJournal::ChangeJournal(const QString& folder, const JournalPlan& plan) {
  // A rewrite handed to a background writer of a file the change renames or removes is done
  // first: it would otherwise write the file back under its old name.
  for (const JournalStep& step : plan.steps) BackgroundWriter::waitForPath(step.path);
  if (!QDir().mkpath(folder)) raiseFsError(vbErrPathNotFound, kSource, folder);
  const QString name =
      QStringLiteral("change-%1-%2-%3")
          .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz")))
          .arg(::getpid())
          .arg(gJournalCounter.fetch_add(1), 6, 10, QChar(u'0')) +
      kExtension;
  const QString path = QDir(folder).filePath(name);
  const QString temp = QDir(folder).filePath(u'.' + name + QStringLiteral(".tmp"));
  const QByteArray bytes = EncodeJournal(plan);
  // A journal the disk does not take stops the change before its first step: the message names
  // the folder the journals are kept in (the drive to free), and that nothing was changed.
  const QString unchanged = QStringLiteral("the change was not begun: nothing was changed");
  int fd = ::open(encoded(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) raiseErrno(errno, folder, unchanged);
  const auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(encoded(temp).constData());
    raiseErrno(err, folder, unchanged);
  };
  if (!saveWriteAll(fd, bytes.constData(), size_t(bytes.size()))) fail(errno);
  if (saveSync(fd) != 0) fail(errno);
  const int closed = saveClose(fd);
  fd = -1;
  if (closed != 0) fail(errno);
  if (::rename(encoded(temp).constData(), encoded(path).constData()) != 0) fail(errno);
  if (syncFolder(folder) != 0) {
    const int err = errno;
    ::unlink(encoded(path).constData());
    raiseErrno(err, folder, unchanged);
  }
  path_ = path;
  plan_ = plan;
  setRunning(path_, true);
}

ChangeJournal::~ChangeJournal() {
  if (!path_.isEmpty()) setRunning(path_, false);
}

QStringList ChangeJournal::takeBack() noexcept {
  try {
    DurableBatch batch;
    QStringList problems = settleSteps(plan_, false);
    flushPlan(batch, plan_);
    return problems;
  } catch (const std::exception& e) {
    return {describe(e)};
  }
}

void ChangeJournal::finish() noexcept {
  if (finished_ || path_.isEmpty()) return;
  finished_ = true;
  if (::unlink(encoded(path_).constData()) == 0) syncFolder(QFileInfo(path_).path());
}

bool HasJournals(const QString& folder) {
  if (folder.isEmpty()) return false;
  return !QDir(folder)
              .entryList(
                  {u'*' + kExtension, QStringLiteral(".*") + kExtension + QStringLiteral(".tmp")},
                  QDir::Files | QDir::Hidden)
              .isEmpty();
}

std::vector<JournalSettled> SettleJournals(const QString& folder, const QStringList& roots) {
  std::vector<JournalSettled> settled;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return settled;
  QDir dir(folder);
  // A journal whose writing was cut short was never acted on.
  for (const QString& temp :
       dir.entryList({QStringLiteral(".*") + kExtension + QStringLiteral(".tmp")},
                     QDir::Files | QDir::Hidden))
    ::unlink(encoded(dir.filePath(temp)).constData());
  QStringList names = dir.entryList({u'*' + kExtension}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    JournalSettled result;
    result.file = dir.filePath(name);
    if (isRunning(result.file)) continue;
    QString why;
    std::optional<JournalPlan> plan;
    QFile file(result.file);
    if (!file.open(QIODevice::ReadOnly))
      why = file.errorString();
    else if (file.size() > kLargestJournal)
      why = QStringLiteral("the file is too large");
    else
      plan = DecodeJournal(file.readAll(), &why);
    file.close();
    if (plan && !JournalPathsAllowed(*plan, roots, &why)) plan.reset();
    if (!plan) {
      result.refused = true;
      result.problems << why;
      // Kept beside, under a name no later start takes for a journal.
      QString aside = result.file + kDamaged;
      for (int n = 2; exists(aside) && n < 1000; ++n)
        aside = result.file + kDamaged + QString::number(n);
      ::rename(encoded(result.file).constData(), encoded(aside).constData());
      syncFolder(folder);
      settled.push_back(result);
      continue;
    }
    result.kind = plan->kind;
    try {
      DurableBatch batch;
      result.completed = isMade(plan->steps[size_t(plan->commit)]);
      result.problems << settleSteps(*plan, result.completed);
      flushPlan(batch, *plan);
    } catch (const VbError& e) {
      // The disk did not confirm the settling: the journal stays for the next start.
      result.problems << describe(e);
      settled.push_back(result);
      continue;
    }
    if (::unlink(encoded(result.file).constData()) == 0) syncFolder(folder);
    settled.push_back(result);
  }
  return settled;
}

}  // namespace tarvo
