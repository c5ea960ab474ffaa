#pragma once

// Saves the user asks for on the event loop's thread, handed to a writer thread so that the
// thread of the event loop never waits for the disk for them (a slow disk costs the music
// nothing): the call returns at once and the writer makes the save after every job handed to it
// before.
//
// What the program reads back meanwhile sees what is queued. Every save and job handed in here
// declares what it leaves on the disk (QueuedChanges: files written whole or rewritten from what
// they hold, folders made, files and folders removed or renamed), and the file layer's readers
// read that instead of the disk until it has run: ReadLines, ReadTextFile and ReadFileBytes
// (platform/fso/TextFile.h), FileExists, FolderExists, Files and SubFolders
// (platform/fso/FileSystemObject.h) and the shortcut reader. A change of a file that must come
// after a queued save of it is queued behind that save instead of waiting for it
// (ChangeNowOrQueue; a whole-file save through SaveAtomic on the event loop's thread does so by
// itself, and so do the file layer's deletes, moves, renames, copies and new folders,
// platform/fso/FileSystemObject.h). A writer's own thread reads the disk: the job it runs comes
// after everything handed in before it, and before everything handed in after it. A reader that
// needs the disk itself (a load of the whole library) waits (WaitForQueuedSaves). The end of the
// program writes everything queued (BackgroundWriter::waitForAll).
//
// A save that fails leaves the file as the file layer leaves it (the old file, whole) and gives
// its error to its report, which runs on the thread that made the writer once the save is over;
// its changes are no longer read back.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "platform/fso/BackgroundWriter.h"

namespace tarvo {

// The writer of the queued saves: one thread for the process, made on the first call (on the
// thread of the event loop, which then receives the reports). The program may hand its own
// background writes to the same writer, so that they keep their order with these saves (a
// rewrite of a file that a queued save writes comes after it, on the same thread). A process
// forked from this one gets a writer of its own, and nothing queued in its parent.
BackgroundWriter& QueuedSavesWriter();

// What a queued save or job leaves on the disk, change by change in the order it makes them.
// Paths are looked up as the file layer looks names up: letter case aside.
class QueuedChanges {
 public:
  // Gives the bytes the file holds once the change is made, from those it holds before it
  // (nullopt: there is no such file); nullopt leaves the file as it is. It may raise an error:
  // the change then fails, and readers read the file as it was. It must give the same bytes again
  // when it is given its own result: a reader may meet the file written while the job that
  // writes it is still running.
  using Edit = std::function<std::optional<QByteArray>(const std::optional<QByteArray>& bytes)>;

  enum class Kind { Write, Edit, MakeFolder, Remove, Rename, Copy };
  struct Change {
    Kind kind = Kind::Write;
    QString path;
    QString to;        // Rename, Copy
    QByteArray bytes;  // Write
    Edit edit;         // Edit
  };

  // The file is written whole with `bytes` (made when missing).
  QueuedChanges& write(const QString& path, const QByteArray& bytes);
  // The file is rewritten with what `edit` makes of it.
  QueuedChanges& edit(const QString& path, Edit edit);
  // The folder is made (its parent must be there); one that is there is kept as it is.
  QueuedChanges& makeFolder(const QString& path);
  // The file, or the folder with everything in it, is removed; one that is not there stays gone.
  QueuedChanges& remove(const QString& path);
  // The file or folder `from` takes the path `to`.
  QueuedChanges& rename(const QString& from, const QString& to);
  // The file `to` is written with the bytes the file `from` holds then (FileSystemObject's
  // CopyFile, replacing a file there).
  QueuedChanges& copy(const QString& from, const QString& to);

  const std::vector<Change>& changes() const { return changes_; }
  bool isEmpty() const { return changes_.empty(); }
  // Every path the changes name (a rename's and a copy's both).
  QStringList paths() const;

 private:
  std::vector<Change> changes_;
};

// Hands a whole-file save of `bytes` to `path` (SaveBytesAtomic, `source` naming the caller in
// its error) to the writer and returns at once. `report` runs once the save is over: nullptr when
// the file holds the bytes, else the error (the file keeps what it held). A save with no report
// that fails is said through SetQueuedSaveFailedReport. `check`, when given, runs on the writer
// just before the save, after every job handed in before it: an error it raises leaves the file
// as it is and goes to the report (a window's check that the file is still what it read,
// ChangedOnDisk.h).
void QueueSave(const QString& path, const QByteArray& bytes, const QString& source,
               BackgroundWriter::Report report = {}, BackgroundWriter::Job check = {});

// Hands `changes` to the writer, which makes them in their order (MakeChanges), and returns at
// once. The first change that fails ends the job with its error; `report` runs as QueueSave's.
void QueueChanges(const QueuedChanges& changes, const QString& source,
                  BackgroundWriter::Report report = {});

// Hands `job`, which makes `changes` (at least one) on the disk, to the writer and returns at
// once; until it has run readers see `changes`. `report` runs as QueueSave's.
void QueueSaveJob(BackgroundWriter::Job job, BackgroundWriter::Report report,
                  const QueuedChanges& changes);

// For a job the caller posts to a writer itself (BackgroundWriter::post(job, report, paths)):
// readers see `changes` from now until the job returned has run to its end, or is dropped unrun.
// The job runs `job`, or makes the changes (MakeChanges, `source` naming the caller in an error)
// when there is none.
struct DeclaredChanges {
  BackgroundWriter::Job job;
  QStringList paths;  // for post: the files and folders the job changes
};
DeclaredChanges DeclareQueuedChanges(const QueuedChanges& changes, const QString& source,
                                     BackgroundWriter::Job job = {});

// Makes the changes on the disk now, in their order, through the file layer; raises the first
// error (the changes before it stay made). An edit reads the file and writes what it gives.
void MakeChanges(const QueuedChanges& changes, const QString& source);

// A change the DJ asked for of files that queued saves may still write: made now (MakeChanges,
// its error raised here) when no queued save or job touches any of its paths, else handed to the
// writer behind them (QueueChanges, its error given to `report`), so that it never waits for the
// disk and nothing queued before it writes over it. True when it was made now.
bool ChangeNowOrQueue(const QueuedChanges& changes, const QString& source,
                      BackgroundWriter::Report report);

// What a queued save or job that failed with no report of its own says: `description` names the
// file and the reason. The program installs it once; without one it goes to the warnings.
void SetQueuedSaveFailedReport(std::function<void(const QString& description)> report);

// ---- What readers see -------------------------------------------------------------------------
// Each gives nullopt when no queued save or job concerns the path (the disk holds what a reader
// reads there), and on a writer's own thread.

// The file as the queued saves and jobs leave it: whether it is there, and its bytes.
struct QueuedFile {
  bool exists = false;
  QByteArray bytes;
};
std::optional<QueuedFile> QueuedFileAt(const QString& path);

// The bytes of the file as the queued saves and jobs leave it, when it is there.
std::optional<QByteArray> QueuedBytes(const QString& path);

// Whether a file, or a folder, is there once the queued saves and jobs have run.
std::optional<bool> QueuedIsFile(const QString& path);
std::optional<bool> QueuedIsFolder(const QString& path);

// The names of the files and of the subfolders of `folder` once the queued saves and jobs have
// run, sorted as the file layer sorts a listing; `exists` false when the folder is not there then.
struct QueuedListing {
  bool exists = false;
  QStringList files;
  QStringList folders;
};
std::optional<QueuedListing> QueuedFolderListing(const QString& folder);

// True while a queued save or job that changes `path`, or something inside it, has not run to its
// end.
bool IsSaveQueued(const QString& path);

// True while a queued save or job changes `path`, something inside it or a folder holding it: a
// change of it made now could be undone or overtaken by them.
bool QueuedSavesTouch(const QString& path);

// The files and folders that the queued saves and jobs make or write inside `folder` (at any
// depth, the folder itself included; letter case aside) and that are there once they have run.
QStringList QueuedSavesUnder(const QString& folder);

// Waits until no save or job queued here changes a path inside `folder` (any path when it is
// empty), as BackgroundWriter::waitForPath waits (on the event loop's thread the event loop turns
// and the user's input waits). For what must find those files on the disk.
void WaitForQueuedSaves(const QString& folder = QString());

// Waits until no save or job queued here changes `path`, something inside it or a folder holding
// it (QueuedSavesTouch), as WaitForQueuedSaves waits. True when there was one to wait for.
bool WaitForQueuedSavesTouching(const QString& path);

}  // namespace tarvo
