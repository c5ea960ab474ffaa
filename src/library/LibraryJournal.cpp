#include "library/LibraryJournal.h"

#include <QDir>
#include <QFileInfo>

#include "app/basHandleError.h"
#include "app/globals.h"
#include "library/ReferencePass.h"
#include "library/TrackInfoFile.h"
#include "platform/settings/App.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// The reference kinds whose names stand in the information files, by their data folder.
std::optional<ReferenceKind> kindOfPathIndex(const QString& index) {
  if (index == QLatin1String("5")) return ReferenceKind::Categories;
  if (index == QLatin1String("6")) return ReferenceKind::Artists;
  if (index == QLatin1String("7")) return ReferenceKind::Albums;
  return std::nullopt;
}

int lineOf(ReferenceKind kind) {
  return kind == ReferenceKind::Categories ? 0 : kind == ReferenceKind::Artists ? 1 : 2;
}

// The last part of a reference rename or delete, once its folder was renamed or removed: the name
// is replaced in (or removed from) the list line of every information file of the track
// information folder that holds it. Done from the files alone, as no table is loaded yet; a file
// that already has the new line is left as it is.
QStringList finishReferencePass(const JournalPlan& plan) {
  const bool rename = plan.kind == kReferenceRenameChange;
  if (plan.notes.size() != (rename ? 3 : 2)) return {QStringLiteral("the change names no reference")};
  const std::optional<ReferenceKind> kind = kindOfPathIndex(plan.notes[0]);
  if (!kind) return {};  // playlist categories: no information file names them
  const QString head = referenceHead(*kind);
  const QString oldName = plan.notes[1].trimmed();
  const std::optional<QString> newName =
      rename ? std::optional<QString>(plan.notes[2].trimmed()) : std::nullopt;
  QStringList problems;
  const QString folder = gPaths[4];
  if (folder.isEmpty()) return problems;
  const QStringList files = QDir(folder).entryList(
      {QStringLiteral("*.") + QLatin1String(kTrackInfoExtension)}, QDir::Files);
  // A file the rename already reached holds the new name: it is left, so that a second element
  // of the old name (a line may hold one twice) is not taken too.
  const bool newSpelling = newName && newName->toUpper() != oldName.toUpper();
  const auto edit = [&](const QString& line) {
    if (newSpelling && line.toUpper().split(u',').contains(newName->toUpper())) return line;
    return EditReferenceLine(line, head, oldName, newName);
  };
  for (const QString& name : files) {
    try {
      TrackInfoFile::rewriteListLine(folder + u'/' + name, lineOf(*kind), edit);
    } catch (const std::exception& e) {
      problems << describe(e);
    }
  }
  return problems;
}

}  // namespace

QString LibraryJournalFolder() {
  if (!gLibraryJournalFolder.isEmpty()) return gLibraryJournalFolder;
  return App::Path() + QStringLiteral("/Journal");
}

QString JournalPath(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QStringList LibraryJournalRoots() {
  // Each folder as the settings name it and as the disk spells it.
  QStringList roots;
  for (int k = 1; k <= 8; ++k) {
    const QString& folder = gPaths[size_t(k)];
    if (folder.isEmpty()) continue;
    roots << JournalPath(folder) << JournalPath(gFso.ResolvePath(folder));
  }
  roots.removeDuplicates();
  return roots;
}

QStringList SettleUnfinishedLibraryChanges() {
  QStringList logged;
  const QString folder = LibraryJournalFolder();
  if (!HasJournals(folder)) return logged;
  const std::vector<JournalSettled> settled = SettleJournals(
      folder, LibraryJournalRoots(), [](const JournalPlan& plan, bool completed) -> QStringList {
        if (!completed) return {};
        if (plan.kind == kReferenceRenameChange || plan.kind == kReferenceDeleteChange)
          return finishReferencePass(plan);
        return {};
      });
  for (const JournalSettled& s : settled) {
    QString line;
    if (s.refused) {
      line = QStringLiteral(
                 "A Journal Of A Change Cut Short Is Damaged And Was Not Used ( %1 ): %2. Nothing "
                 "Was Changed; The File Is Kept Beside It As %3")
                 .arg(QDir::toNativeSeparators(s.file), s.problems.join(QStringLiteral("; ")),
                      QDir::toNativeSeparators(s.file) + QStringLiteral(".damaged"));
    } else if (!s.problems.isEmpty()) {
      line = QStringLiteral("A %1 Cut Short Was %2, Except: %3")
                 .arg(s.kind,
                      s.completed ? QStringLiteral("Completed") : QStringLiteral("Taken Back"),
                      s.problems.join(QStringLiteral("; ")));
    }
    if (line.isEmpty()) continue;
    LogError(line);
    logged << line;
  }
  return logged;
}

LibraryChange::LibraryChange(const JournalPlan& plan) : journal_(LibraryJournalFolder(), plan) {}

}  // namespace tarvo
