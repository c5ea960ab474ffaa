#pragma once

// The library loader: the window the console shows whenever the library has changed. Its load
// rebuilds the track table and the name tables from the data folders (Getdb), cleans the reference
// folders and the utility folder on the way, writes an information file for every music file that
// has none, repairs information files it cannot read, and, when the information folder proves to
// be badly damaged, restores the track data backup folder and ends the program. When the load is
// done the window unloads and hands control back to the console.
//
// A track whose information still waits for the one-time upgrade, in a file of the layout before
// it (the upgrade declined, or closed before it began), gets no new file and no repair: it is
// listed with what that file holds, until the upgrade has converted it.
//
// A folder that cannot be written (read-only, or a full disk) is no damaged library: every track
// that can be read is loaded, new tracks and damaged files are listed with what can be known
// without writing anything, an information file that exists but cannot be read is never replaced,
// and the load says once, at its end, which folder could not be used and why.
//
// Names in the data folders that are not UTF-8 (a library brought from Windows) are settled first:
// the load asks once whether those that read as Windows-1252 names may take that name in UTF-8,
// and names once, with what to do, those it cannot use; what stays so is left out of the tables.

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "library/LengthMeter.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class cDshow;
class cProgressBar;
class TrackInfoFile;
class TrackInfoFolder;
struct TrackInfoReadResult;

// What the rest of the program does around a load. The console sets these; empty ones do nothing.
struct LibraryLoaderHooks {
  // Last finishing step: load the track data editor without showing it.
  std::function<void()> loadTrackEditor;
  // The hand-back when the loader window unloads: enable the console and give it the focus.
  std::function<void()> handBackToConsole;
  // True while music is on air (a deck or a sound bite plays): a load then shows no box it may
  // leave to a later load.
  std::function<bool()> musicOnAir;
};
inline LibraryLoaderHooks gLibraryLoaderHooks;

// How a load ended.
enum class LoadOutcome {
  Completed,      // the tables are filled (perhaps partly, after a reported failure)
  ProgramEnded,   // the information folder was restored from the backup and the program ended
  RestoreFailed,  // the restore could not be done; the window stays open and enabled
};

class FrmMap : public Form {
  Q_OBJECT

 public:
  FrmMap();
  ~FrmMap() override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
  // Closing the window is refused until its load has run (from its showing to the end of Getdb):
  // the console gets the hand back only with the library loaded and the changes cut short
  // settled, or with what went wrong said. The load ends by itself.
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;
  void Timer1_Timer();

  // Getdb, then the finishing steps: the track data editor is loaded and the window unloads.
  void LoadLibrary();
  // Rebuilds every table from the data folders in gPaths.
  LoadOutcome Getdb();
  // Deletes the shortcut files (".lnk", any case) lying directly in a folder, read-only ones too;
  // a file that cannot be deleted is left and the next one is tried.
  void DeleteShortcutFiles(const QString& folder);

  // How the last Getdb ended.
  LoadOutcome lastOutcome() const { return outcome_; }
  // The number of track information files that failed during the last Getdb.
  int32_t failureCount() const { return failures_; }
  // What the last Getdb could not do for lack of access, said once at its end: the tracks listed
  // without writing their new information files, the damaged files left unrepaired (the folder
  // cannot be written), and the files that exist but cannot be read (left as they are).
  int32_t unwrittenCount() const { return notWritten_; }
  int32_t unrepairedCount() const { return notRepaired_; }
  int32_t unreadableCount() const { return unreadable_; }

  Label* Label1;         // status line
  PictureBox* Picture1;  // surface of bar 1 (references and playlists)
  PictureBox* Picture2;  // surface of bar 2 (sound bites and tracks)
  VbTimer* Timer1;       // brings the window to the front every 2 seconds

  cProgressBar* bar1() const { return bar1_.get(); }
  cProgressBar* bar2() const { return bar2_.get(); }

 protected:
  // The load also starts once the window is shown when the window system does not activate it
  // (no focus given), so the program never waits on a load that did not begin.
  void showEvent(QShowEvent* e) override;

 private:
  class Step;
  void loadNameTable(const QString& folder, std::vector<QString>& table, const QString& text,
                     bool cleanShortcuts);
  void loadSoundBites();
  void cleanUtilityFolder();
  LoadOutcome loadTracks();
  // `readAhead`: the track's file as read ahead of the loop, when it was read whole and sound.
  bool loadTrack(int id, TrackInfoFolder& infoFolder, const TrackInfoFile* readAhead);
  // Ends a load that met more than three damaged information files: when the track data backup
  // is whole, it puts the backup's copy in place of every damaged file (restoreDamagedFiles);
  // then it says the program must close and ends it.
  LoadOutcome restoreBackupAndEnd();
  // Replaces every information file of `live` that is damaged, or that this load repaired (its
  // contents lost), by its copy in `backup` when that copy is sound. A sound file, and one that
  // cannot be read for lack of access, is never replaced. Raises VbError when a copy fails.
  void restoreDamagedFiles(const QString& live, const QString& backup);

  std::unique_ptr<cProgressBar> bar1_;
  std::unique_ptr<cProgressBar> bar2_;
  std::unique_ptr<cDshow> meter_;  // the length meter
  void listInMemory(int id, const TrackInfoFile& info, int32_t& count);
  void noteUnwritable(const QString& reason);
  void reportAccessProblems();
  // True when a journal kept after the settling (keptJournalNames_) names the track's music file
  // or information file.
  bool namedByKeptJournal(int id) const;
  // Names the tracks the load listed without writing their information file because a change cut
  // short names them, with what the DJ then sees, in one box and in the error log.
  void reportHeldBack();
  // The information files of the layout before the one-time upgrade (any file of the information
  // folder without the extension "tvf"), by the upper-cased name of their track.
  void findEarlierLayoutFiles(const QString& infoFolder);
  // What a track whose file of the earlier layout waits for the upgrade is listed with: that file
  // as the upgrade converts it, with the length of its music file (`fromFile` set); when it cannot
  // be read, what a new file (or, the current file being damaged, its repair) would give. Nothing
  // is written.
  TrackInfoFile waitingForUpgrade(int id, const TrackInfoReadResult& read,
                                  TrackInfoFolder& infoFolder, cDshow& meter, bool& fromFile);
  // Names, once in a run of the program, the tracks listed from their files of the earlier layout,
  // with what the DJ then sees, in one box and in one entry of the error log.
  void reportWaitingForUpgrade();
  // Removes, in every playlist category, the hidden new folder that a save of a new playlist cut
  // short before its journal was written left beside no playlist (removeLeftoverNewPlaylists),
  // unless a journal kept after the settling names it.
  void clearLeftoverPlaylistFolders();
  // Names of the library that are not UTF-8 (FindForeignNames), before anything is listed: asks
  // once whether to rename those that read as Windows-1252 names, listing old and new names,
  // writes each rename in the error log, and names the ones that cannot be used.
  void settleForeignNames();
  // Names the names that cannot be used, with what to do, in one box and in the error log; the
  // same names are not named again (not at the next load, nor at the next start).
  void tellUnusableNames(const QStringList& lines);

  LoadOutcome outcome_ = LoadOutcome::Completed;
  int32_t failures_ = 0;
  QSet<QString> repairedThisLoad_;  // upper-cased file names of the files this load repaired
  // The failures of repairs met while the information folder is open, said once it is closed.
  QStringList repairErrors_;
  QString unwritable_;     // why the information folder cannot be written, once a write failed
  QString unreadableWhy_;  // the first file that could not be read, and why
  int32_t notWritten_ = 0;
  int32_t notRepaired_ = 0;
  int32_t unreadable_ = 0;
  QSet<QString> keptJournalNames_;  // upper-cased file names the journals left after settling name
  int32_t heldBack_ = 0;            // tracks listed unwritten as such a journal names them
  QStringList heldBackNames_;
  QHash<QString, QString> earlierLayoutFiles_;  // upper-cased track name -> file of the old layout
  int32_t waitingForUpgrade_ = 0;  // tracks listed from such a file, nothing written for them
  QStringList waitingForUpgradeNames_;
  bool loadStarted_ = false;
  bool loading_ = false;
  bool loadRan_ = false;      // Getdb has returned, whatever its outcome
  bool musicListed_ = false;  // the last Getdb listed the music folder
};

// True when the last library load could not list the music folder (a folder that cannot be read,
// a drive not there): the track table holds no track until a load lists it.
bool LastLoadMissedMusicFolder();
// What a load says when it cannot list the music folder `folder`, in plain words: which folder,
// why when that can be told (`detail`: the system's description otherwise), and how to load the
// library again.
QString MusicFolderUnreadMessage(const QString& folder, const QString& detail);

// Rewrites the information file of a track of the table in place of a damaged one: the bare list
// heads, the defaults, the length of the track's music file measured anew ("-1" when it cannot be
// measured) and the comment "File Was Repaired On " with the date and time. Does nothing when the
// track has no information file. A failure is shown in a message box.
void RepairInfoFile(int32_t trackId);
// The same, raising the failure (VbError) instead of showing it.
void RepairInfoFileOrThrow(int32_t trackId);

}  // namespace tarvo
