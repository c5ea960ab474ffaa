#pragma once

// The library's changes of several files (a track rename or delete, a reference rename or delete,
// a playlist save, the move of staged tracks into the library, a levelled music file with its
// information file) keep their plan in a journal on disk while they run
// (platform/fso/ChangeJournal.h says how). The journals lie in the library itself, in the hidden
// folder ".Journal" of the track information folder, so that whichever program next loads the
// library finds them, whatever its settings, and they move with the library's folders; a library
// load settles any it finds before it reads a folder, so a change cut short by a kill or a power
// cut is found whole or not at all. Journals left in the program folder's "Journal" folder (where
// earlier versions kept them) are settled too.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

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

// The folder of the journals: ".Journal" in the track information folder, or the folder a test
// sets.
QString LibraryJournalFolder();
inline QString gLibraryJournalFolder;  // a test's own folder; empty: the library's

// The program folder's "Journal" folder: where earlier versions kept the journals, and where a
// change keeps its journal when the library's journal folder cannot take it (a track information
// folder that cannot be written). Empty while a test sets its own folder.
QString EarlierJournalFolder();

// The folders a journal may change: the eight data folders.
QStringList LibraryJournalRoots();

// The eight data folders by their element of the folder table (1 to 8), each as the disk spells
// it, then as the settings name it where that differs.
std::vector<JournalFolder> LibraryJournalFolders();

// Every path named by a journal that is still there after a settling: of a change running, one
// left for a later load, or one set aside. A load never makes a track's information file anew
// where such a journal may hold its data.
QStringList PathsNamedByLibraryJournals();

// Settles every journal left by a change cut short, before the library is read (a journal of a
// change still running, in this program or another, is passed over); a journal whose folders
// moved with the library is settled in the library's folders where they are now. Returns what
// the DJ is told of it, one paragraph a journal, naming what the change was about (the track, the
// reference, the playlist): each change completed or taken back, each journal set aside with its
// reason and the name it is kept under, each journal left in place with the folder it waits for;
// empty when there was nothing to settle. Each paragraph is also written to the error log.
QString SettleUnfinishedLibraryChanges();

// A change of several files of the library while it runs: the plan goes to the journal when it is
// made (raising VbError when the journal cannot be written: the change must not start), and the
// journal is removed by finish() once the change is on the disk, whole or taken back. A change
// left unfinished (a step failed and could not be taken back) keeps its journal, so the next load
// tries again.
class LibraryChange {
 public:
  // The plan is kept with the library's folders as they are now (LibraryJournalFolders).
  explicit LibraryChange(const JournalPlan& plan);
  void finish() noexcept { journal_->finish(); }
  // Takes the change back now (ChangeJournal::takeBack); what could not be taken back.
  QStringList takeBack() noexcept { return journal_->takeBack(); }

 private:
  std::optional<ChangeJournal> journal_;
};

}  // namespace tarvo
