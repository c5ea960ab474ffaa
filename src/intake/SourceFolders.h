#pragma once

// Where the intake windows take music from: the drives of the system, the folders on them and the
// files in those folders, and the tests that keep the program's own folders and the system's out
// of an import.
//
// Folders and files outside the library may carry any name the file system allows, including
// names that are not valid UTF-8 (files brought from other systems). Such a name is shown as every
// name of the program is read (DisplayFileName: its Windows-1252 reading where it reads as such a
// name, else with U+FFFD for each byte that is not UTF-8) but always reached by its real bytes, so
// it can be read, copied and deleted like any other. SourcePath carries both.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace tarvo {

// A path as the system names it (its bytes) with its display text.
class SourcePath {
 public:
  SourcePath() = default;
  // From the bytes of a path.
  explicit SourcePath(QByteArray native) : native_(std::move(native)) {}
  // From a path the program holds as text (the file system's encoding of it).
  static SourcePath fromDisplay(const QString& path);

  const QByteArray& native() const { return native_; }
  // The path as text, each part as DisplayFileName reads it.
  QString display() const;
  // True when the text names this very path (its bytes are valid in the file system's encoding),
  // so that what takes a path as text reaches it.
  bool isTextPath() const;
  // The last component's display text.
  QString name() const;
  // The extension of the last component (after its last "."), without the dot.
  QString extension() const;
  // The folder holding this path.
  SourcePath parent() const;
  // This folder's entry of that name (bytes).
  SourcePath child(const QByteArray& name) const;
  bool isEmpty() const { return native_.isEmpty(); }
  bool operator==(const SourcePath& o) const { return native_ == o.native_; }

 private:
  QByteArray native_;
};

// ---- Drives ----

enum class DriveKind { Removable, Fixed, Network, Skipped };

// One entry of the drive list: its caption ("Fixed Drive ( /home )") and its mount point.
struct DriveEntry {
  DriveKind kind = DriveKind::Fixed;
  QString caption;
  QString path;
};

// The kind of a mounted volume: Network for nfs, cifs, smb3, sshfs and gvfs mounts; Removable for a
// ready volume whose block device is removable or an optical drive; Skipped for RAM and pseudo
// file systems (tmpfs, ramfs, proc, ...) and for removable volumes that are not ready; Fixed
// otherwise (a fixed volume is listed even when it is not ready).
DriveKind classifyVolume(const QString& fileSystemType, const QString& device, bool removableDevice,
                         bool ready);

// The caption of a listed volume: "Removable Drive ( <mount point> )", "Fixed Drive ( ... )" or
// "Network Drive ( ... )".
QString driveCaption(DriveKind kind, const QString& mountPoint);

// The mounted volumes of the system in the order the system lists them, skipped kinds left out.
std::vector<DriveEntry> listDrives();

// ---- Folders ----

// The files of a folder (symbolic links to files included), sorted as every listing of the
// program (ListingLess on the display names); names beginning with "." are left out. Raises
// VbError 76 when the folder is missing and 70 when it cannot be read.
std::vector<SourcePath> listFiles(const SourcePath& folder);
// The subfolders of a folder in the same order; symbolic links to folders are left out, so that
// a walk never loops. Raises like listFiles.
std::vector<SourcePath> listSubfolders(const SourcePath& folder);

enum class WalkStep {
  Descend,    // go on below this folder
  SkipBelow,  // leave out everything below this folder
  Stop,       // end the whole walk
};

// Walks every folder below `root` depth first: each subfolder in listing order is handed to
// `visit` before the folders below it. The system's virtual file systems (IsVirtualSystemFolder:
// /proc, /sys, /dev, /run, a kernel file system mounted anywhere) are never entered nor handed to
// `visit`. A folder whose subfolders cannot be listed is handed to `failed` and the walk goes on
// beside it. Returns false when `visit` stopped the walk.
bool walkSubfolders(const SourcePath& root, const std::function<WalkStep(const SourcePath&)>& visit,
                    const std::function<void(const SourcePath&, const std::exception&)>& failed);

// Paths a long run could not work on, told in one message when it ends (one box per path would
// hold the run up at every such path): how many, the heading, then the first five errors one a
// line, then "... And <k> More" for the rest.
class PathFailures {
 public:
  explicit PathFailures(QString heading) : heading_(std::move(heading)) {}
  // Notes a path with the error it gave; a path noted already is not noted again.
  void add(const SourcePath& path, const std::exception& error);
  bool empty() const { return descriptions_.isEmpty(); }
  void clear();
  QString message() const;
  // Shows the message (exclamation icon, OK) when a path was noted, and forgets them.
  void tell();

 private:
  QString heading_;
  QStringList descriptions_;
  std::vector<QByteArray> paths_;
};

// The folders a search could not read: "<n> Folder/s Could Not Be Read And Were Not Searched :".
class UnreadableFolders : public PathFailures {
 public:
  UnreadableFolders()
      : PathFailures(QStringLiteral(" Folder/s Could Not Be Read And Were Not Searched :")) {}
};

// The files a Delete could not delete: "<n> File/s Could Not Be Deleted :".
class UndeletedFiles : public PathFailures {
 public:
  UndeletedFiles() : PathFailures(QStringLiteral(" File/s Could Not Be Deleted :")) {}
};

// ---- Folders the intake keeps out ----

// True when `folder` is `root` or lies below it: both are made absolute and their links resolved
// where they exist, then compared component by component without regard to case ("/srv/music2"
// does not lie in "/srv/music").
bool isInsideFolder(const SourcePath& folder, const QString& root);

// True when the folder lies inside one of the eight data folders (gPaths[1] to gPaths[8]).
bool isInsideDataFolder(const SourcePath& folder);
bool isInsideDataFolder(const QString& folder);

// True for a folder where a search finds nothing: inside a data folder, or in the system's
// virtual file systems.
bool isLeftOutOfSearches(const SourcePath& folder);

// True for a path the import never deletes from: one whose text, in capitals, contains "WINDOWS",
// and one under /usr, /etc, /bin, /sbin, /lib, /boot, /proc, /sys or /dev.
bool isSystemPath(const SourcePath& path);

// ---- Files ----

// The test the import makes of a source file before copying it (the file-name procedure
// DjCheckFile, on the file's real bytes): it exists, its extension in capitals is MP3 or WAV, and
// a WAV file holds at least 10240 bytes.
bool isUsableMusicFile(const SourcePath& file);

// The size of a file in bytes; -1 when it cannot be read.
qint64 sourceFileSize(const SourcePath& file);

// Deletes a source file for good, a read-only one too. Raises VbError (53 missing, 70 refused).
void deleteSourceFile(const SourcePath& file);

// The deletion a Delete's question was answered OK for: the files it named, from the last row
// up, the event loop running before each. A file's row is looked up again each time (`rowOf`,
// -1 when its row went meanwhile: the file is kept), since a search or an activation may change
// the rows while a box waits. `mayDelete` may ask about one file (false keeps it); `removeRow`
// takes a deleted file's row away. A file that cannot be deleted keeps its row and is returned,
// to be named in one message at the end (tell()); the others are deleted all the same.
UndeletedFiles deleteChosenFiles(const std::vector<SourcePath>& files,
                                 const std::function<int(const SourcePath&)>& rowOf,
                                 const std::function<bool(const SourcePath&, int row)>& mayDelete,
                                 const std::function<void(int row)>& removeRow);

// How many files, and where, for a question before they are deleted: "3 File/s In The Folder
// /home/dj/Sounds" when they share one folder, "12 File/s In 4 Folders Within /home/dj" otherwise
// (the deepest folder that holds them all, "/" at worst).
QString filesAndFolderText(const std::vector<SourcePath>& files);

// The question before files are deleted for good: the warning that programs may rely on them,
// `caution` (the form's own sentence of what to be sure of), the question itself, and how many
// files and where (filesAndFolderText). Every Delete asks it; only OK deletes.
QString permanentDeleteQuestion(const QString& caution, const std::vector<SourcePath>& files);

}  // namespace tarvo
