#include "library/LibraryJournal.h"

#include <QDir>
#include <QFileInfo>

#include "app/basHandleError.h"
#include "app/globals.h"
#include "platform/settings/App.h"

namespace tarvo {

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
  const std::vector<JournalSettled> settled = SettleJournals(folder, LibraryJournalRoots());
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
