#include "library/LibraryJournal.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app/basHandleError.h"
#include "app/globals.h"
#include "platform/settings/App.h"

namespace tarvo {

namespace {

bool isHidden(const QString& path) { return QFileInfo(path).fileName().startsWith(u'.'); }

// What a change cut short was about, as the DJ knows it: "Track : "Old Song" To "New Song"",
// "Playlist : "Wedding Set(Grp)"". Tracks are named without their file's extension, as the
// library's other messages name them. Empty when the journal could not be read as a plan.
QString subjectOf(const JournalSettled& s) {
  if (s.steps.empty()) return {};
  const bool track = s.kind == kTrackRenameChange || s.kind == kTrackDeleteChange ||
                     s.kind == kLevellingChange || s.kind == kLibraryMoveChange;
  const QString noun = track                           ? QStringLiteral("Track")
                       : s.kind == kPlaylistSaveChange ? QStringLiteral("Playlist")
                       : s.kind == kReferenceRenameChange || s.kind == kReferenceDeleteChange
                           ? QStringLiteral("Reference")
                           : QStringLiteral("File");
  const auto name = [track](const QString& path) {
    const QFileInfo file(path);
    return u'"' + (track && !file.suffix().isEmpty() ? file.completeBaseName() : file.fileName()) +
           u'"';
  };
  QString named;
  // A playlist is the folder its commit step names: the playlist put in place, or the one whose
  // entries it adds.
  if (s.kind == kPlaylistSaveChange) {
    const JournalStep& commit = s.steps[size_t(s.commit)];
    named = name(commit.op == JournalStep::Op::Rename ? commit.to : QFileInfo(commit.path).path());
  }
  // A name the DJ gave (a rename), else what the change set aside (a delete, a levelling), else
  // what it put in place, else its first file (a track moved in).
  for (const JournalStep& step : s.steps)
    if (named.isEmpty() && step.op == JournalStep::Op::Rename && !isHidden(step.path) &&
        !isHidden(step.to))
      named = name(step.path) + QStringLiteral(" To ") + name(step.to);
  for (const JournalStep& step : s.steps)
    if (named.isEmpty() && step.op == JournalStep::Op::Rename && isHidden(step.to))
      named = name(step.path);
  for (const JournalStep& step : s.steps)
    if (named.isEmpty() && step.op == JournalStep::Op::Rename && isHidden(step.path))
      named = name(step.to);
  if (named.isEmpty()) named = name(s.steps.front().path);
  return noun + QStringLiteral(" : ") + named;
}

// A journal's path as the DJ is told it. The journals lie in a hidden folder (".Journal"), which
// a file manager shows only when asked to show hidden files: a path inside one says so.
QString shownJournalPath(const QString& path) {
  QString text = QDir::toNativeSeparators(path);
  for (QString at = QFileInfo(path).path(); at.size() > 1; at = QFileInfo(at).path())
    if (isHidden(at))
      return text + QStringLiteral(" ( The Folder \"%1\" Is Hidden: Show Hidden Files To See It )")
                        .arg(QFileInfo(at).fileName());
  return text;
}

}  // namespace

QString LibraryJournalFolder() {
  if (!gLibraryJournalFolder.isEmpty()) return gLibraryJournalFolder;
  if (gPaths[4].isEmpty()) return App::Path() + QStringLiteral("/Journal");
  return JournalPath(gFso.ResolvePath(gPaths[4])) + QStringLiteral("/.Journal");
}

QString EarlierJournalFolder() {
  if (!gLibraryJournalFolder.isEmpty()) return {};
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
  QStringList roots;
  for (const JournalFolder& folder : LibraryJournalFolders()) roots << folder.path;
  roots.removeDuplicates();
  return roots;
}

std::vector<JournalFolder> LibraryJournalFolders() {
  // Each folder as the disk spells it (where its files are), then as the settings name it.
  std::vector<JournalFolder> folders;
  for (int k = 1; k <= 8; ++k) {
    const QString& folder = gPaths[size_t(k)];
    if (folder.isEmpty()) continue;
    const QString resolved = JournalPath(gFso.ResolvePath(folder));
    folders.push_back({k, resolved});
    if (JournalPath(folder) != resolved) folders.push_back({k, JournalPath(folder)});
  }
  return folders;
}

QStringList PathsNamedByLibraryJournals() {
  QStringList paths = PathsNamedByJournals(LibraryJournalFolder());
  if (const QString earlier = EarlierJournalFolder();
      !earlier.isEmpty() && earlier != LibraryJournalFolder())
    paths << PathsNamedByJournals(earlier);
  return paths;
}

QString SettleUnfinishedLibraryChanges() {
  QStringList folders{LibraryJournalFolder()};
  if (const QString earlier = EarlierJournalFolder(); !earlier.isEmpty()) folders << earlier;
  folders.removeDuplicates();
  if (std::none_of(folders.begin(), folders.end(), HasJournals)) return {};
  using Outcome = JournalSettled::Outcome;
  QStringList told;
  const QStringList roots = LibraryJournalRoots();
  const std::vector<JournalFolder> now = LibraryJournalFolders();
  std::vector<JournalSettled> settled;
  for (const QString& folder : folders)
    for (JournalSettled& s : SettleJournals(folder, roots, now)) settled.push_back(std::move(s));
  for (const JournalSettled& s : settled) {
    const QString change = s.kind.isEmpty() ? QStringLiteral("Change") : s.kind;
    const QString reasons = s.problems.join(QStringLiteral("; "));
    const QString journal = shownJournalPath(s.file);
    const QString subject = subjectOf(s);
    const QString about = subject.isEmpty() ? QString() : QStringLiteral("\r\n") + subject;
    QString text;
    switch (s.outcome) {
      case Outcome::Completed:
      case Outcome::TakenBack: {
        const QString done = s.outcome == Outcome::Completed
                                 ? QStringLiteral("Completed")
                                 : QStringLiteral("Taken Back: Its Files Are As Before It");
        text = QStringLiteral("A %1 Cut Short Was %2.").arg(change, done) + about;
        if (!s.movedFrom.isEmpty())
          text += QStringLiteral(
                      "\r\nIt Was Begun In The Folder %1, Which Has Moved: It Was Settled In The "
                      "Library's Folders Where They Are Now.")
                      .arg(QDir::toNativeSeparators(s.movedFrom));
        if (!s.problems.isEmpty())
          text += QStringLiteral("\r\nExcept ( Left As They Are ): %1\r\nIts Journal Is Kept As %2")
                      .arg(reasons, shownJournalPath(s.keptAs));
        break;
      }
      case Outcome::SetAside:
        text =
            QStringLiteral("A Journal Of A %1 Cut Short Was Not Used ( %2 ). Nothing Was Changed.")
                .arg(change, reasons) +
            about + QStringLiteral("\r\nIt Is Kept As %1").arg(shownJournalPath(s.keptAs));
        break;
      case Outcome::LeftInPlace: {
        // What the DJ can do for it: connect the drive of a library folder that is not there,
        // point the settings at the folder it was made in, or, where that folder is gone for
        // good, remove the journal.
        const QString folder = QDir::toNativeSeparators(s.folder);
        const QString stays =
            QStringLiteral(" Nothing Was Changed: Its Journal Stays As %1").arg(journal);
        if (roots.contains(s.folder))
          text = QStringLiteral("A %1 Cut Short Names The Folder %2, Which Is Not There ( Is Its "
                                "Drive Connected? ).")
                     .arg(change, folder) +
                 stays + QStringLiteral(" And Is Settled At The First Load That Finds The Folder.");
        else if (QFileInfo(s.folder).isDir())
          text = QStringLiteral("A %1 Cut Short Names The Folder %2, Which Is Not One Of The "
                                "Library's Folders ( Were They Moved In The Settings? ).")
                     .arg(change, folder) +
                 stays + QStringLiteral(" And Is Settled Once The Folder Is The Library's Again.");
        else
          text = QStringLiteral("A %1 Cut Short Names The Folder %2, Which Is Not One Of The "
                                "Library's Folders And Is Not There.")
                     .arg(change, folder) +
                 stays +
                 QStringLiteral(". It Is Settled Once That Folder Is Back ( Its Drive Connected ) "
                                "And The Settings Name It; If The Folder Is Gone For Good, Delete "
                                "The Journal To End This Message.");
        text += about;
        break;
      }
      case Outcome::NotConfirmed:
        text = QStringLiteral(
                   "A %1 Cut Short Was Settled, But The Disk Did Not Confirm It ( %2 ). It Is "
                   "Settled Again At The Next Load From %3")
                   .arg(change, reasons, journal) +
               about;
        break;
    }
    LogError(text);
    told << text;
  }
  if (told.isEmpty()) return {};
  return QStringLiteral("Changes Cut Short Were Found :\r\n\r\n") +
         told.join(QStringLiteral("\r\n\r\n"));
}

LibraryChange::LibraryChange(const JournalPlan& plan) {
  JournalPlan kept = plan;
  kept.folders = LibraryJournalFolders();
  QString folder = LibraryJournalFolder();
  // A track information folder that cannot be written (read-only, not the DJ's) cannot take the
  // journal: the program folder's journal folder, which every load settles too, takes it. A
  // journal the disk refuses on the way (a full disk, an I/O error) stops the change.
  const QString earlier = EarlierJournalFolder();
  if (!earlier.isEmpty() &&
      (!QDir().mkpath(folder) || ::access(QFile::encodeName(folder).constData(), W_OK) != 0))
    folder = earlier;
  journal_.emplace(folder, kept);
}

}  // namespace tarvo
