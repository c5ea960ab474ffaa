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

QString SetAsideName(const QString& path) {
  const QFileInfo file(path);
  const QString base =
      file.path() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".deleted");
  QString name = base;
  for (int n = 2; QFileInfo(name).exists() || QFileInfo(name).isSymLink(); ++n)
    name = base + QString::number(n);
  return name;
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

QString SettleUnfinishedLibraryChanges() {
  const QString folder = LibraryJournalFolder();
  if (!HasJournals(folder)) return {};
  using Outcome = JournalSettled::Outcome;
  QStringList told;
  const QStringList roots = LibraryJournalRoots();
  for (const JournalSettled& s : SettleJournals(folder, roots)) {
    const QString change = s.kind.isEmpty() ? QStringLiteral("Change") : s.kind;
    const QString reasons = s.problems.join(QStringLiteral("; "));
    const QString journal = QDir::toNativeSeparators(s.file);
    QString text;
    switch (s.outcome) {
      case Outcome::Completed:
      case Outcome::TakenBack: {
        const QString done = s.outcome == Outcome::Completed
                                 ? QStringLiteral("Completed")
                                 : QStringLiteral("Taken Back: Its Files Are As Before It");
        text = QStringLiteral("A %1 Cut Short Was %2.").arg(change, done);
        if (!s.problems.isEmpty())
          text += QStringLiteral("\r\nExcept ( Left As They Are ): %1\r\nIts Journal Is Kept As %2")
                      .arg(reasons, QDir::toNativeSeparators(s.keptAs));
        break;
      }
      case Outcome::SetAside:
        text = QStringLiteral(
                   "A Journal Of A %1 Cut Short Was Not Used ( %2 ). Nothing Was Changed.\r\nIt "
                   "Is Kept As %3")
                   .arg(change, reasons, QDir::toNativeSeparators(s.keptAs));
        break;
      case Outcome::LeftInPlace:
        text = QStringLiteral(
                   "A %1 Cut Short Names The Folder %2, Which Is %3. Nothing Was Changed: Its "
                   "Journal Stays As %4 And Is Settled Once The Folder Is The Library's Again.")
                   .arg(change, QDir::toNativeSeparators(s.folder),
                        roots.contains(s.folder)
                            ? QStringLiteral("Not There ( Is Its Drive Connected? )")
                            : QStringLiteral("Not One Of The Library's Folders ( Were They Moved "
                                             "In The Settings? )"),
                        journal);
        break;
      case Outcome::NotConfirmed:
        text = QStringLiteral(
                   "A %1 Cut Short Was Settled, But The Disk Did Not Confirm It ( %2 ). It Is "
                   "Settled Again At The Next Load From %3")
                   .arg(change, reasons, journal);
        break;
    }
    LogError(text);
    told << text;
  }
  if (told.isEmpty()) return {};
  return QStringLiteral("Changes Cut Short Were Found :\r\n\r\n") +
         told.join(QStringLiteral("\r\n\r\n"));
}

LibraryChange::LibraryChange(const JournalPlan& plan) : journal_(LibraryJournalFolder(), plan) {}

}  // namespace tarvo
