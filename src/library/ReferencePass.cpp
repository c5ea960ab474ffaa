#include "library/ReferencePass.h"

#include <QElapsedTimer>
#include <QFile>

#include "app/basHandleError.h"
#include "app/globals.h"
#include "library/LibraryFolders.h"
#include "library/TrackFileChanges.h"
#include "library/TrackInfoFile.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/ChangedOnDisk.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

int lineIndex(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Categories:
      return 0;
    case ReferenceKind::Artists:
      return 1;
    case ReferenceKind::Albums:
      return 2;
    default:
      return -1;
  }
}

// The list line `index` (0 to 2) of a read file.
const QString& listLine(const TrackInfoFile& file, int index) {
  return index == 0 ? file.categories : index == 1 ? file.artists : file.albums;
}

const std::vector<QString>& tableColumn(ReferenceKind kind) {
  return kind == ReferenceKind::Categories ? gTrackCategories
         : kind == ReferenceKind::Artists  ? gTrackArtists
                                           : gTrackAlbums;
}

// The element index of the first element equal to `name` in upper case; -1 when none is.
qsizetype findElement(const QStringList& elements, const QString& upperName) {
  for (qsizetype i = 0; i < elements.size(); ++i)
    if (elements[i].toUpper() == upperName) return i;
  return -1;
}

// Lets pending events run now and then while a long pass works.
class Pacer {
 public:
  Pacer() { clock_.start(); }
  bool due() {
    if (clock_.elapsed() < 10) return false;
    DoEvents();
    clock_.restart();
    return true;
  }

 private:
  QElapsedTimer clock_;
};

}  // namespace

QString referenceHead(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Categories:
      return QString::fromLatin1(kAllCategories);
    case ReferenceKind::Artists:
      return QString::fromLatin1(kAllArtists);
    case ReferenceKind::Albums:
      return QString::fromLatin1(kAllAlbums);
    default:
      return QString();
  }
}

QString EditReferenceLine(const QString& line, const QString& head, const QString& oldName,
                          const std::optional<QString>& newName, bool* matched) {
  QStringList elements = (line.isEmpty() ? head : line).split(u',');
  const qsizetype at = findElement(elements, oldName.toUpper());
  if (matched) *matched = at >= 0;
  if (at < 0) return line.isEmpty() ? head : line;
  if (newName)
    elements[at] = *newName;
  else
    elements.removeAt(at);
  return elements.join(u',');
}

bool LosesLastArtist(const QString& line, const QString& name) {
  const QStringList elements = line.split(u',');
  return elements.size() < 3 && findElement(elements, name.toUpper()) >= 0;
}

QStringList TracksLosingLastArtist(const QString& name) {
  QStringList names;
  Pacer pacer;
  TrackInfoFolder folder(gPaths[4]);
  const int tracks = trackCount();
  for (int id = 1; id <= tracks; ++id) {
    pacer.due();
    if (!isLiveTrack(id)) continue;
    const auto i = static_cast<size_t>(id);
    bool loses = LosesLastArtist(gTrackArtists[i], name);
    if (!loses) {
      const TrackInfoReadResult read = folder.readFixedLines(gTrackName[i]);
      if (read.ok()) {
        loses = LosesLastArtist(read.file.artists, name);
      } else if (read.status == TrackInfoStatus::Damaged) {
        // A short file still has its own artist line.
        const QString path = folder.existingFileFor(gTrackName[i]);
        try {
          if (!path.isEmpty()) loses = LosesLastArtist(ReadLines(path).value(1), name);
        } catch (const std::exception&) {
          // An unreadable file is reported by the pass itself.
        }
      }
    }
    if (loses) names << gTrackName[i];
  }
  return names;
}

namespace {

// The bytes of an information file with one list line edited, written as every text file of the
// program is (UTF-8, each line ended by CR LF, a line too short to hold it padded with empty
// lines); nullopt when the line does not change.
std::optional<QByteArray> withListLine(const QByteArray& bytes, int index,
                                       const std::function<QString(const QString&)>& edit) {
  QStringList lines = DecodeLines(bytes);
  const QString before = index < lines.size() ? lines[index] : QString();
  QString after = edit(before);
  after.replace(u'\r', u' ').replace(u'\n', u' ');  // a list line stays one line
  if (after == before) return std::nullopt;
  while (lines.size() <= index) lines << QString();
  lines[index] = after;
  QByteArray out;
  for (const QString& line : lines) out += line.toUtf8() + "\r\n";
  return out;
}

}  // namespace

ReferencePassPlan PlanReferencePass(ReferenceKind kind, const QString& oldName,
                                    const std::optional<QString>& newName,
                                    const std::function<void(int done, int total)>& progress) {
  ReferencePassPlan plan;
  const int index = lineIndex(kind);
  if (index < 0) return plan;
  const QString head = referenceHead(kind);
  const QString old = oldName.trimmed();
  const std::optional<QString> renamed = newName ? std::optional(newName->trimmed()) : std::nullopt;
  const auto edit = [&](const QString& line) {
    return EditReferenceLine(line, head, old, renamed);
  };
  Pacer pacer;
  TrackInfoFolder folder(gPaths[4]);
  const int tracks = trackCount();
  for (int id = 1; id <= tracks; ++id) {
    if (pacer.due() && progress) progress(id - 1, tracks);
    if (!isLiveTrack(id)) continue;
    const auto i = static_cast<size_t>(id);
    // A file that a save or job still queued writes is planned from what that leaves in it (the
    // change waits for it before its first step); the rest is read from the disk.
    const QString queuedPath = folder.fileFor(gTrackName[i]);
    QByteArray before;
    QString path;
    std::optional<QueuedFile> queued;
    try {
      queued = QueuedFileAt(queuedPath);
    } catch (const std::exception& e) {
      plan.failures << describe(e);
      continue;
    }
    if (queued) {
      if (!queued->exists) continue;
      path = queuedPath;
      before = queued->bytes;
    } else {
      // Most files do not hold the name: they are read with the loader's quick reader of the
      // fixed lines and left alone; a file whose line changes (or that reader cannot take) is read
      // whole.
      const TrackInfoReadResult read = folder.readFixedLines(gTrackName[i]);
      if (read.status == TrackInfoStatus::Missing) continue;
      if (read.ok() && edit(listLine(read.file, index)) == listLine(read.file, index)) continue;
      path = folder.existingFileFor(gTrackName[i]);
      if (path.isEmpty()) continue;
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) {
        plan.failures << QStringLiteral("Permission denied: ") + path + QStringLiteral(" (") +
                             file.errorString() + u')';
        continue;
      }
      before = file.readAll();
      if (file.error() != QFileDevice::NoError) {
        plan.failures << QStringLiteral("Path/File access error: ") + path + QStringLiteral(" (") +
                             file.errorString() + u')';
        continue;
      }
    }
    if (std::optional<QByteArray> after = withListLine(before, index, edit))
      plan.files.push_back({path, before, *after});
  }
  if (progress) progress(tracks, tracks);
  return plan;
}

ReferencePassResult RunReferencePass(ReferenceKind kind, const QString& oldName,
                                     const std::optional<QString>& newName,
                                     const std::function<void(int done, int total)>& progress,
                                     const ReferencePassPlan* plan) {
  ReferencePassResult result;
  const int index = lineIndex(kind);
  if (index < 0) return result;
  std::optional<ReferencePassPlan> own;
  if (!plan) {
    own = PlanReferencePass(kind, oldName, newName, progress);
    plan = &*own;
  }
  const QString head = referenceHead(kind);
  const QString old = oldName.trimmed();
  const std::optional<QString> renamed = newName ? std::optional(newName->trimmed()) : std::nullopt;
  const int tracks = trackCount();
  for (int id = 1; id <= tracks; ++id) {
    if (!isLiveTrack(id)) continue;
    const QString& tableLine = tableColumn(kind)[static_cast<size_t>(id)];
    const QString edited = EditReferenceLine(tableLine, head, old, renamed);
    if (edited != tableLine) {
      setTrackReferenceLine(id, kind, edited);
      ++result.tablesChanged;
    }
  }
  result.failures = plan->failures;
  // The files reach the disk with one flush at the end, in the batch of the change the pass is
  // part of, or in one of its own: a file a save still queued writes is then written after that
  // save has run, when it is compared with the plan.
  std::optional<DurableBatch> ownBatch;
  if (!DurableBatch::current()) ownBatch.emplace();
  Pacer pacer;
  const int files = int(plan->files.size());
  for (int n = 0; n < files; ++n) {
    if (pacer.due() && progress) progress(n, files);
    const ReferenceFileChange& change = plan->files[size_t(n)];
    // A file changed on the disk since the plan read it is not written over: its change would be
    // lost without a word. It is compared with exactly what the plan read, byte for byte (another
    // writer may keep a file's size and set its times back), and not only with what the program
    // wrote there: a measured length the program wrote since is such a change too. The comparison
    // is made again as the file is written, after any save of it still queued, which a save here
    // comes after.
    const auto requireAsPlanned = [&change] {
      FileContent now = ReadDiskContent(change.path);
      if (!(now.isBytes() && now.bytes == change.before))
        throw ChangedOnDiskError(QStringLiteral("ReferencePass"), ResolvePath(change.path),
                                 std::move(now), IsOwnVersion(change.path));
    };
    try {
      requireAsPlanned();
      if (gBeforeFileChange) gBeforeFileChange(QStringLiteral("write"), change.path);
      if (SaveAtomic(
              change.path,
              [&](SaveStream& out) {
                requireAsPlanned();
                return out.write(change.after);
              },
              QStringLiteral("ReferencePass")))
        ++result.filesRewritten;
    } catch (const ChangedOnDiskError& e) {
      const QString said =
          e.path() + QStringLiteral(" changed on the disk since the change read it (") +
          ChangedOnDiskWriter(e.ownWrite()) +
          QStringLiteral("); it was not written over");
      LogError(QStringLiteral("Reference change: ") + said);
      result.failures << said;
    } catch (const std::exception& e) {
      result.failures << describe(e);
    }
  }
  if (ownBatch) {
    try {
      ownBatch->commit();
    } catch (const std::exception& e) {
      result.failures << describe(e);
    }
  }
  if (progress) progress(tracks, tracks);
  return result;
}

}  // namespace tarvo
