#pragma once

// Folder work of a library load, shaped for folders of many thousands of entries: one listing per
// folder, sort keys computed once per name, and the track information files opened by their exact
// name with one shared case-insensitive index for the rare file spelt in another case.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "library/TrackInfoFile.h"

namespace tarvo {

// The names (not paths) of the files, or of the subfolders, of a folder in the program's listing
// order (the same order and the same entries as FileSystemObject::Files and SubFolders: sorted by
// ListingLess, names beginning with "." skipped). The folder is looked up as every path is (exact
// spelling, then case-insensitively). Entries whose names are not usable (IsUsableFileName) are
// left out and, when `unusableNames` is given, appended to it as DescribeFileName spells them.
// Raises VbError 76 when the folder is missing or unreadable.
QStringList SortedFiles(const QString& folder, QStringList* unusableNames = nullptr);
QStringList SortedSubFolders(const QString& folder, QStringList* unusableNames = nullptr);

// The base name of a file name: everything before its last ".", the whole name when it has none.
QString BaseNameOf(const QString& fileName);
// True when a file name ends in ".lnk", in any case: a shortcut file.
bool IsShortcutFileName(const QString& fileName);

// The track information folder as one load sees it.
class TrackInfoFolder {
 public:
  // `folder` is the track information folder (looked up once, exact spelling first).
  explicit TrackInfoFolder(const QString& folder);
  ~TrackInfoFolder();
  TrackInfoFolder(const TrackInfoFolder&) = delete;
  TrackInfoFolder& operator=(const TrackInfoFolder&) = delete;

  const QString& path() const { return folder_; }
  // The file name the track's information file is written under: folder, "/", name, ".tvf".
  QString fileFor(const QString& trackName) const;
  // The existing information file of a track, whatever the case of its spelling on disk (the exact
  // spelling first); empty when there is none.
  QString existingFileFor(const QString& trackName);

  // Reads lines 1 to 13 of a track's information file, all that the track table takes (the
  // comment lines are not read: `comments` stays empty). Ok with the contents, Missing when the
  // track has none, Unreadable or Damaged (with a message) otherwise. Never throws. The file is
  // decoded as every reader decodes it (UTF-8, or Windows-1252 when it is not valid UTF-8; CR LF
  // or LF) and its lines are checked by TrackInfoFile::fromLines.
  TrackInfoReadResult readFixedLines(const QString& trackName);

  // Writes the information file of a track that has none, under fileFor(trackName), atomically
  // (a temporary file in the folder renamed into place) and without searching the folder for
  // other spellings: read() has just found none. Raises VbError (76, 70, 61, 75) when it cannot be
  // written; nothing is left behind then.
  void writeNew(const QString& trackName, const TrackInfoFile& info);

 private:
  // `path` is absolute, or a name in the folder.
  TrackInfoReadResult readFile(const QByteArray& path, bool* missing);
  QString displayPath(const QByteArray& path) const;
  void buildIndex();

  QString folder_;
  int folderFd_ = -1;      // the folder, open for the names read in it
  QByteArray nameBuffer_;  // the encoded file name, reused for every file
  std::vector<char> readBuffer_;
  SharedLineTexts sharedTexts_;  // lines many files hold, one text for all of them
  bool indexed_ = false;
  QHash<QString, QString> byUpperName_;  // upper-cased name -> name on disk (first in order)
  unsigned tempCounter_ = 0;
};

// Puts the folder `backup` in the place of the folder `live` (it takes live's name) and keeps the
// live folder beside it under `asideName`. When the second rename fails the live folder is put
// back, so an information folder always stays in place; the error is then raised. Returns the
// aside folder's path.
QString SwapInFolder(const QString& live, const QString& backup, const QString& asideName);

}  // namespace tarvo
