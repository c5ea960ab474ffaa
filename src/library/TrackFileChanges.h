#pragma once

// Renaming and deleting a library file together with everything that refers to it by name: its
// track information file, the playlist shortcuts that point at it (request counts directly in a
// playlist category, entries in the playlists below it) and the group script files beside those
// entries. The track file editor runs these; the tables and its lists are its own business.
//
// A rename is all-or-nothing: everything is checked before the first change, every change is
// recorded in a journal, and a failing step undoes the journal in reverse order.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tarvo {

// A shortcut of the playlists folder that points at a music file.
struct ShortcutRef {
  QString path;      // the shortcut file
  QString folder;    // the folder it lies in
  QString fileName;  // its name, ".lnk" included
  // True for a request count shortcut directly in a playlist category; false for a playlist entry
  // "<n>~<title>.lnk" in a playlist folder.
  bool inCategory = false;
};

// Reports how far a scan of the playlist categories is: categories done, categories in all.
using ScanProgress = std::function<void(int done, int total)>;

// The shortcuts (".lnk" in any case) directly in each folder of `playlistsRoot` and directly in
// the folders below those that point at the music file `musicPath` as the playlist load reads
// them (MapEntryTarget): its own path in any letter case, or a Windows path or a relative path
// whose file name the load finds in the music folder. Deeper folders are not visited and symbolic
// links to folders are not followed. Each shortcut is read once. A folder that cannot be listed
// is passed over.
std::vector<ShortcutRef> FindReferringShortcuts(const QString& playlistsRoot,
                                                const QString& musicPath,
                                                const ScanProgress& progress = {});

// Called before every change a rename or delete makes to the disk, with the step ("rename",
// "write" or "delete") and the path it works on; a test makes a step fail by throwing here.
inline std::function<void(const QString& step, const QString& path)> gBeforeFileChange;

// The changes made so far, with what is needed to take each back.
class FileJournal {
 public:
  // Renames a file in its folder (the case-insensitive lookup of the file-system object applies;
  // with `nameChecked` the caller has checked the new name in every spelling, and only an entry of
  // exactly that name refuses it). Raises VbError when it fails; nothing is recorded then.
  void rename(const QString& path, const QString& newName, bool nameChecked = false);
  // Writes a shortcut's new bytes (made in advance, so that the journal holds them); its old
  // bytes are kept for the undo. Raises VbError when it fails.
  void rewrite(const QString& lnkPath, const QByteArray& bytes);
  // Takes back every recorded change, the last one first. Returns the paths that could not be put
  // back (empty when everything was restored).
  QStringList undo();
  bool empty() const { return steps_.empty(); }

 private:
  struct Step {
    enum Kind { Rename, Rewrite } kind;
    QString from;       // Rename: the old path; Rewrite: the shortcut
    QString to;         // Rename: the new path
    QByteArray before;  // Rewrite: the bytes before
  };
  std::vector<Step> steps_;
};

// Everything a track rename changes, worked out before anything is changed.
struct TrackRenamePlan {
  QString musicPath;     // the music file now
  QString newMusicName;  // its new name (extension included)
  QString newMusicPath;
  QString infoPath;  // its track information file now; empty when it has none
  QString newInfoName;
  struct Shortcut {
    ShortcutRef ref;
    QString newName;
  };
  std::vector<Shortcut> shortcuts;
  struct Script {
    QString path;  // "<old title><n>.txt" beside a playlist entry
    QString newName;
  };
  std::vector<Script> scripts;
};

// The outcome of planning: a plan, or the reason nothing may change.
struct TrackRenamePlanResult {
  std::optional<TrackRenamePlan> plan;
  QString refusal;           // the message when there is no plan
  bool missingFile = false;  // the refusal is that the music file is gone
};

// Plans the rename of `musicPath` to `newFileName` (a plain name with its extension) in its own
// folder. The track information file is looked up in `infoFolder` under the music file's base
// name; the shortcuts come from FindReferringShortcuts over `playlistsRoot` (empty: none). Refused
// when the music file is missing, or any new name (music file, information file, shortcut, group
// script) is taken, in any spelling, or cannot be used as a name. In the music folder and the
// information folder each new name is looked up once, letter case aside, and checked against the
// track table's name index; a playlist folder is listed once for all its names.
TrackRenamePlanResult PlanTrackRename(const QString& musicPath, const QString& newFileName,
                                      const QString& infoFolder, const QString& playlistsRoot,
                                      const ScanProgress& progress = {});

// The outcome of carrying a plan out.
struct TrackRenameResult {
  bool done = false;       // every step was made
  QString failure;         // the description of the step that failed
  QStringList leftBehind;  // files the undo could not put back
  // A step was made before the failure (and was then undone, but for `leftBehind`); false when
  // nothing was changed at all (the first step failed, or the journal could not be written).
  bool begun = false;
};

// Carries a plan out in the order music file, information file, shortcuts (each pointed at the
// new music file, then renamed), group scripts. `step` is called after each change. Each file is
// replaced or renamed whole, and the disk is flushed once, at the end (DurableBatch). When a step
// or that flush fails, every change made is taken back in reverse order.
TrackRenameResult RunTrackRename(const TrackRenamePlan& plan,
                                 const std::function<void(int done, int total)>& step = {});

// The outcome of a delete.
struct TrackDeleteResult {
  bool deleted = false;  // the music file is gone
  QString failure;       // why the music file could not be deleted (nothing else was touched)
  QStringList problems;  // the later steps that failed, one description each
};

// Deletes a music file (read-only too), then its track information file in `infoFolder` when it
// has one, then the given shortcuts. A deleted entry of a group playlist (a folder whose name
// holds "(Grp)") takes its group script file "<title><n>.txt" along, so that no script is left to
// replay a file that is gone; the other entries keep their numbers and scripts, and a repeat
// element the deleted script held moves to the script left that ends last. When the music file
// cannot be deleted nothing else is touched; a later failure is listed and the next step is tried.
// Everything reaches the disk with one flush at the end (a flush that fails is listed too).
TrackDeleteResult DeleteTrackFiles(const QString& musicPath, const QString& infoFolder,
                                   const std::vector<ShortcutRef>& shortcuts);

}  // namespace tarvo
