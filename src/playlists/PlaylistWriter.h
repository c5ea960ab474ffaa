#pragma once

// Writing the entries of a playlist folder (the playlist manager's save): one shortcut
// "<n>~<title>.lnk" per row, targeted at the row's music file, with the arguments "Std" in a
// standard playlist; in a group playlist a script file "<title><n>.txt" beside each shortcut.
//
// Numbering: the first new entry takes the highest entry number in the folder plus 1 (1 after a
// replace), so an append never leaves a gap or repeats a number, whatever was deleted by hand.
// Refused rows (reported by name, the save then counts as failed, the other rows are written):
//  - a title that is empty, "." or "..", or holds "/" or a control character;
//  - a title whose entry or script file name would be too long for the file system;
//  - in a group playlist, a script file name that another entry's script already has
//    ("X2" + 3 and "X" + 23 both give "X23.txt").
// A new playlist and a replace are written into a hidden sibling folder, which takes the
// playlist's name only when every write succeeded; a failure leaves the old playlist whole (or no
// playlist at all), and so does a save whose every row is refused. An append that fails takes its
// new files back. No rows at all is a failure that touches nothing, whether appending or
// replacing. The standard session save's rewrites of information files belong to the save: a save
// that fails puts them back. The save's plan goes to the library's journal on disk before its
// first step, so a save cut short (a kill, a power cut) is taken back whole by the next library
// load.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/fso/QueuedSave.h"

namespace tarvo {

struct PlaylistSaveRow {
  QString title;       // the row text
  QString target;      // the music file
  QString script;      // group playlists: the entry's group script
  QString transition;  // standard session saves: "kind,speed,delta" for the track's file
};

struct PlaylistWriteOptions {
  bool replace = false;
  bool group = false;
  // Standard session save: write each track's transition values (first row of a title only).
  bool applyTransitions = false;
  // Called before each row is written with the row's index (0-based) and the row count.
  std::function<void(int row, int rows)> progress;
};

struct PlaylistWriteResult {
  int written = 0;
  QStringList problems;  // one line per refused row or failure
  bool failed = false;   // something was not written; problems says what
};

PlaylistWriteResult writePlaylistEntries(const QString& folder,
                                         const std::vector<PlaylistSaveRow>& rows,
                                         const PlaylistWriteOptions& options);

// A save worked out before it is made: the entries it writes, each with its file's bytes, read
// from the playlist as the file layer shows it (the saves still queued included), so that a save
// handed to the writer declares what it leaves before it runs, and a second save of the playlist
// queued behind the first numbers its entries after the first one's.
struct PlaylistSavePlan {
  struct Entry {
    int row = 0;
    QString title;
    QString shortcutName;
    QByteArray shortcut;
    QString shortcutError;  // why the shortcut cannot be made (raised when it is written)
    int shortcutErrorNumber = 0;
    QString scriptName;  // group playlists
    QByteArray script;
    QString transitionFile;  // standard session saves: the track's information file
    QString transition;      // its "kind,speed,delta"
  };
  QString playlist;  // the playlist's folder as the disk spells it
  int rows = 0;      // the rows asked for
  bool existed = false;
  bool append = false;
  std::vector<Entry> entries;
  PlaylistWriteResult refused;  // the rows refused, and a save that writes nothing
  bool writesNothing = false;   // the save fails before it touches the disk
};

PlaylistSavePlan planPlaylistSave(const QString& folder, const std::vector<PlaylistSaveRow>& rows,
                                  const PlaylistWriteOptions& options);

// Makes a planned save (on the writer's thread, from the disk as the saves before it left it).
PlaylistWriteResult writePlaylistSave(const PlaylistSavePlan& plan,
                                      const std::function<void(int row, int rows)>& progress = {});

// What a planned save leaves on the disk, for the readers of the files while it waits.
QueuedChanges playlistSaveChanges(const PlaylistSavePlan& plan);

// The name a save gives the playlist typed as `typed`: proper case (the first letter of every
// blank-separated word upper case, the rest lower case), blanks at both ends removed, and for a
// group save the group mark as withGroupMark gives it.
QString savedPlaylistName(const QString& typed, bool group);

// What is wrong with a title as part of a file name ("" when it can be used).
QString entryTitleProblem(const QString& title, int number, bool group);

// The refusal of a save that would take the playlist beyond 50 entries ("" when it fits):
// `existing` files already in the folder (0 for a replace), `additions` rows to save.
QString playlistSizeProblem(int existing, int additions, bool folderExisted);

// The standard session save's update of a track's information file: line 7 gets mode 1 and the in
// kind, line 8 and line 9 the in delta and speed (the out values kept). Values below their floors
// are raised (kind 1, speed 5 unless it is 0, delta 3). Arguments without three numbers (a track
// that was not faded) change nothing; a missing file changes nothing. Returns "" or what went
// wrong (a damaged or unwritable file, which is kept as it was).
QString ApplySessionTransition(const QString& trackName, const QString& arguments);

// The same update as an edit of the file's bytes (QueuedChanges::Edit): nullopt for arguments that
// change nothing or a missing file; VbError, naming `path`, for a damaged file.
QueuedChanges::Edit SessionTransitionEdit(const QString& path, const QString& arguments);

// The information file ApplySessionTransition rewrites for a track ("" when it has none).
QString sessionTransitionFile(const QString& trackName);

}  // namespace tarvo
