#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tarvo {

// File attribute bits as the program tests them.
enum FileAttribute : int {
  faNormal = 0,
  faReadOnly = 1,
  faHidden = 2,  // a name beginning with "."
  faDirectory = 16,
};

// Looks a path up: the exact path when it exists, otherwise each component matched
// case-insensitively against the entries of its folder (the first match in listing order). The
// part from the first component that matches nothing on is kept as given, so the result names
// what would be created. Paths use "/" as the separator.
QString ResolvePath(const QString& path);

// True when the path, looked up as ResolvePath does, names a regular file (or a link to one).
// Only a regular file holds a track, a picture or a text: a FIFO, a device or a socket in a
// file's place is none, and an open of one for reading may wait for a writer for ever. Nothing
// is opened to tell.
bool IsRegularFile(const QString& path);

// Renames a file or folder in its own folder to exactly `newName`, without looking for other
// spellings of that name: for a caller that has already checked the name against what it knows of
// the folder (the library's music folder of many thousands of files, whose names the track table
// indexes), so the folder is not listed. An entry of exactly that name is never replaced (error
// 58, checked by the rename itself); otherwise the errors of FileSystemObject::Rename.
void RenameExactly(const QString& path, const QString& newName);

// Gives the file or folder `from` the name `to` (both paths in the system's encoding, in any
// folders of one file system) unless something is named `to` already, exactly as spelt: 0 when it
// was renamed, EEXIST when the name is taken (nothing changed then), otherwise the system's error
// number. Where the file system has no rename that refuses to replace (NFS and others answer
// EINVAL or ENOSYS), a file first takes its new name as a second link and then loses the old one
// (a name that is there fails the link just the same), and a folder takes the place of an empty
// folder made under its new name (a name that is there fails the making); a file system without
// links gets an empty file made under the new name the same way. The one rename of the program
// that may never replace anything.
int RenameNoReplace(const QByteArray& from, const QByteArray& to);

// True when a name read from a folder (its bytes as the system gives them) is usable as a name in
// the program: valid UTF-8, the encoding every path is handed back to the system in. A name in
// another encoding (a file copied from an old Windows disk keeps its code page's bytes) would
// decode to replacement characters naming no file, and two such names could read as one, so
// listings leave such entries out.
bool IsUsableFileName(const char* rawName);
// A raw name for a message or the error log: printable ASCII as it stands, every other byte as
// "\xNN" (so the name can be found and renamed by hand).
QString DescribeFileName(const char* rawName);

// The name that a name that is not UTF-8 stands for, when it can be told: the same bytes read as
// Windows-1252 (the code page that libraries and disks brought from Windows in Western languages
// keep), when they read so as such a name does. Nothing when a byte is one that Windows-1252 leaves
// undefined or a control character, and nothing when a word of two letters or more is made only
// of letters outside ASCII: that is how a name written in another code page (Cyrillic, Greek,
// Hebrew, ...) reads as Windows-1252, and taking it so would garble it for good.
std::optional<QString> WindowsNameOf(QByteArrayView rawName);
// The text a name read from a folder is shown by: the name itself when it is UTF-8, else
// WindowsNameOf, else the name with every byte that is not UTF-8 shown as U+FFFD.
QString DisplayFileName(QByteArrayView rawName);

// True when the folder holds a file that Files() would list whose extension (the text after the
// name's last ".", compared without regard to case) is not `extension`; a name without "." counts.
// Reads the folder's entries once, in the order the system gives them, and stops at the first such
// file: no sorting and no text conversion of the names, so a start-up check of a folder of many
// thousands of files costs one pass over its entries. Error 76 when the folder is missing.
bool HasFileWithOtherExtension(const QString& folder, const QString& extension);

// The name of an entry of `folder` (a file, a folder or anything else, names beginning with "."
// included) that equals `name` without regard to letter case as every lookup compares names
// (upper-cased), other than the entry named exactly `except`; empty when there is none, or when
// the folder cannot be read. Reads the folder's entries once, in the order the system gives them,
// and stops at the first match: no sorting and no file information per entry, and names in plain
// ASCII are compared as bytes, so a look-up in a folder of many thousands of files costs one pass
// over its entries.
QString FindEntryIgnoringCase(const QString& folder, const QString& name,
                              const QString& except = QString());

// Sort order of every folder listing: names compared upper-cased, by UTF-16 code unit; names that
// differ only in case are ordered by their exact spelling so the order is always the same.
bool ListingLess(const QString& a, const QString& b);

// The program's file-system object. Every call that names an existing file or folder looks it up
// through ResolvePath (exact spelling first, then case-insensitively); creating a name whose case
// variant already exists counts as "already exists". Failures raise VbError with the run-time error
// numbers: 53 file not found, 76 path not found, 58 file already exists, 70 permission denied,
// 61 disk full, 75 other access errors, 5 a name that cannot be used. The object keeps no state.
//
// Every change it makes (CreateFolder, the copies, moves, deletes and renames, RenameExactly
// too) comes after the saves and jobs still queued (platform/fso/QueuedSave.h) for its paths,
// what lies inside them and the folders holding them, so that no caller has to wait for them or
// remember them. On the event loop's thread, outside a change of several files (a DurableBatch),
// a change they touch is checked against the files as they leave them (its errors raised at
// once) and handed to their writer behind them: every reader of the file layer sees it made from
// then on, the call returns without waiting for the disk, and a failure the writer meets is said
// through the queued saves' report (SetQueuedSaveFailedReport). Inside such a change, and on any
// other thread, the change waits for them and is made now; on a writer's own thread it is made
// now (the job comes after everything handed in before it).
class FileSystemObject {
 public:
  QString ResolvePath(const QString& path) const { return tarvo::ResolvePath(path); }

  // Whether the file, or the folder, is there as the saves and jobs still queued
  // (platform/fso/QueuedSave.h) leave it: what the program saved last is what it finds.
  bool FileExists(const QString& path) const;
  bool FolderExists(const QString& path) const;

  // Creates one folder (its parent must exist). Error 58 when a file or folder of this name, in
  // any case spelling, exists; 76 when the parent folder is missing.
  void CreateFolder(const QString& path);

  // Copies a file. A destination ending in "/" means "into that folder under the same name". The
  // copy is written to a temporary file beside the destination and renamed over it, so a failed
  // copy leaves an existing destination intact. Error 58 when it exists and overwrite is false, 70
  // when it is read-only or a folder.
  void CopyFile(const QString& source, const QString& destination, bool overwrite = true);
  // Moves a file; error 58 when the destination exists (a change of case only is allowed). The
  // file is flushed to the disk before it takes its new name, and the new name before the call
  // returns; to another disk it is copied (a temporary file, checked, flushed, then renamed) and
  // the source is deleted only once the copy is on the disk. A failure leaves the source.
  void MoveFile(const QString& source, const QString& destination);
  // Deletes a file; a read-only file only with force (error 70 otherwise).
  void DeleteFile(const QString& path, bool force = false);

  // Deletes a folder with everything in it. Without force a read-only file anywhere inside makes
  // it refuse (error 70) before anything is deleted.
  void DeleteFolder(const QString& path, bool force = false);
  // Copies a folder tree into destination (created when missing; merged when it exists). Error 58
  // when a file to be copied exists there and overwrite is false.
  void CopyFolder(const QString& source, const QString& destination, bool overwrite = true);
  // Moves a folder; error 58 when the destination exists (a change of case only is allowed).
  void MoveFolder(const QString& source, const QString& destination);

  // Renames a file or folder in its own folder. newName must be a plain name (not empty, ".",
  // "..", nor containing "/"): error 5 otherwise; 58 when another entry of that name (any case)
  // exists. A change of case only is allowed.
  void Rename(const QString& path, const QString& newName);

  // Name parts of a path (no file-system access). "/music/a.b.mp3": base name "a.b", extension
  // "mp3", file name "a.b.mp3", parent "/music".
  QString GetBaseName(const QString& path) const;
  QString GetExtensionName(const QString& path) const;
  QString GetFileName(const QString& path) const;
  QString GetParentFolderName(const QString& path) const;
  // Joins with exactly one "/" between the parts.
  QString BuildPath(const QString& path, const QString& name) const;
  // The absolute, cleaned path (relative to the current folder); no file-system lookup.
  QString GetAbsolutePathName(const QString& path) const;

  // File facts; error 53 when the file does not exist.
  qint64 FileSize(const QString& path) const;
  QDateTime DateLastModified(const QString& path) const;
  // The birth time where the file system records it, otherwise the last modification time.
  QDateTime DateCreated(const QString& path) const;
  // faReadOnly, faHidden and faDirectory bits of a file or folder; error 53 when missing.
  int GetAttributes(const QString& path) const;
  // Sets or clears the read-only attribute (the owner's write permission).
  void SetReadOnly(const QString& path, bool readOnly);

  // Total size in bytes of every file under a folder; error 76 when missing.
  qint64 FolderSize(const QString& path) const;
  // Bytes available to this user on the drive (mounted file system) that holds the path; error 76
  // when the path does not exist.
  qint64 FreeSpace(const QString& path) const;
  // The mount point of the drive that holds the path (what the program calls the drive name).
  QString GetDriveName(const QString& path) const;

  // Folder listings: the NAMES (not full paths) of the files, or of the subfolders, of a folder,
  // sorted by ListingLess; names beginning with "." and names that are not usable
  // (IsUsableFileName) are skipped. Error 76 when the folder is missing. The folder is listed as
  // the saves and jobs still queued leave it, as FileExists finds its entries.
  QStringList Files(const QString& folder) const;
  QStringList SubFolders(const QString& folder) const;
};

}  // namespace tarvo
