#pragma once

// The library's changes of several files (a track rename or delete, a reference rename or delete,
// a playlist save, the move of staged tracks into the library, a levelled music file with its
// information file) keep their plan in a journal on disk while they run
// (platform/fso/ChangeJournal.h says how). The journals lie in the program folder's "Journal"
// folder; a library load settles any it finds before it reads a folder, so a change cut short by
// a kill or a power cut is found whole or not at all.

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/fso/ChangeJournal.h"

namespace tarvo {

// The kinds of change, as the error log names one that was cut short.
inline const QString kTrackRenameChange = QStringLiteral("Track Rename");
inline const QString kTrackDeleteChange = QStringLiteral("Track Delete");
inline const QString kReferenceRenameChange = QStringLiteral("Reference Rename");
inline const QString kReferenceDeleteChange = QStringLiteral("Reference Delete");
inline const QString kPlaylistSaveChange = QStringLiteral("Playlist Save");
inline const QString kLibraryMoveChange = QStringLiteral("Move Into The Library");
inline const QString kLevellingChange = QStringLiteral("Loudness Levelling");

// A path as a journal names it: absolute and clean.
QString JournalPath(const QString& path);

// A hidden name beside `path` for it to take while a delete runs, so that the delete leaves a
// mark until its end: ".<name>.deleted" (".deleted2" and on while that is taken). The library's
// listings pass hidden names over.
QString SetAsideName(const QString& path);

// The folder of the journals: the program folder's "Journal" folder, or the folder a test sets.
QString LibraryJournalFolder();
inline QString gLibraryJournalFolder;  // a test's own folder; empty: the program folder's

// The folders a journal may change: the eight data folders.
QStringList LibraryJournalRoots();

// Settles every journal left by a change cut short, before the library is read (a journal of a
// change still running, in this program or another, is passed over). Returns what the DJ is told
// of it, one paragraph a journal: each change completed or taken back, each journal set aside with
// its reason and the name it is kept under, each journal left in place with the folder it waits
// for; empty when there was nothing to settle. Each paragraph is also written to the error log.
QString SettleUnfinishedLibraryChanges();

// A change of several files of the library while it runs: the plan goes to the journal when it is
// made (raising VbError when the journal cannot be written: the change must not start), and the
// journal is removed by finish() once the change is on the disk, whole or taken back. A change
// left unfinished (a step failed and could not be taken back) keeps its journal, so the next load
// tries again.
class LibraryChange {
 public:
  explicit LibraryChange(const JournalPlan& plan);
  void finish() noexcept { journal_.finish(); }
  // Takes the change back now (ChangeJournal::takeBack); what could not be taken back.
  QStringList takeBack() noexcept { return journal_.takeBack(); }

 private:
  ChangeJournal journal_;
};

}  // namespace tarvo
