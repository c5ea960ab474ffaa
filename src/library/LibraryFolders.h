#pragma once

// Folder work of a library load, shaped for folders of many thousands of entries: one listing per
// folder, sort keys computed once per name, and the track information files opened by their exact
// name with one shared case-insensitive index for the rare file spelt in another case.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// A name of the library that is not UTF-8 (a library copied from a Windows disk keeps its code
// page's bytes, which no path of the program can spell), planned to take its Windows-1252 reading
// in UTF-8 (WindowsNameOf), as the library's files are read.
struct LibraryRename {
  QByteArray folder;  // the folder holding it, its path in the system's encoding
  QByteArray from;    // its name there
  QString to;         // the name it takes
  QString shown;      // its path as the error log spells it ("\xNN" for each byte not UTF-8)
  QString read;       // its path as the DJ reads it: each name not UTF-8 in its Windows reading
  // A music file's track information file of the same bytes, renamed with it (first, and put
  // back should the music file's rename fail); empty when it has none to rename.
  QByteArray infoFolder;
  QByteArray infoFrom;
  QString infoTo;
  QString infoShown;
};

// What FindForeignNames found.
struct ForeignNames {
  std::vector<LibraryRename> renames;  // in the order they are to be made: deeper names first
  QStringList unusable;  // one line for each name the library cannot use: its path, " - ", why
};

// The data folders whose names FindForeignNames looks at.
struct LibraryNameFolders {
  QStringList nameFolders;  // folders whose subfolders are names (categories, artists, albums)
  QString playlists;        // playlist categories, the playlists in them, the entries of each
  QStringList fileFolders;  // folders whose files are names (the sound bites)
  QString music;            // the music files, each with its track information file in `info`
  QString info;
};

// Every name of the library that is not UTF-8, at every level: each one that reads as a name in
// Windows-1252 (WindowsNameOf) and can take that name in UTF-8 is planned for renaming; every
// other one is named with why: it reads as no such name (another code page), its new name is
// there already in some spelling (or planned for another), or its folder cannot be written. A
// music file's information file is renamed with it, or left as it is with it. Reads the folders
// only; a folder that cannot be read gives nothing (its listing in the load says so).
ForeignNames FindForeignNames(const LibraryNameFolders& where);

// Makes the renames, in order, each without ever replacing anything (RenameNoReplace). Returns one
// line for each that could not be made (its path, " - ", why); `done`, when given, gets one line
// for each rename made ("<old path> to <new name>").
QStringList RenameForeignNames(const std::vector<LibraryRename>& renames,
                               QStringList* done = nullptr);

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
  friend class TrackInfoReadAhead;
  // A reader of the same folder for another thread: the folder opened again, nothing shared.
  struct SameFolder {};
  TrackInfoFolder(const TrackInfoFolder& other, SameFolder);
  // The name of a track's file in the folder, encoded for the system, into `out`.
  static void encodeFileName(QStringView trackName, QByteArray& out);
  // `path` is absolute, or a name in the folder.
  TrackInfoReadResult readFile(const QByteArray& path, bool* missing);
  // Opens a file for reading (`path` as for readFile): the descriptor, or -1 with errno set.
  int openFile(const QByteArray& path) const;
  // What readHead read into readBuffer_.
  struct Head {
    size_t used = 0;            // bytes read
    qsizetype fixedBytes = -1;  // the bytes of the 13 fixed lines; -1 when they are not all there
    bool utf16 = false;         // the file starts with a UTF-16 byte-order mark
    int error = 0;              // errno of a failed read
  };
  // Reads the start of an open file, as far as its fixed lines reach, and closes it.
  Head readHead(int fd);
  QString displayPath(const QByteArray& path) const;
  void buildIndex();

  QString folder_;
  int folderFd_ = -1;      // the folder, open for the names read in it
  QByteArray nameBuffer_;  // the encoded file name, reused for every file
  std::vector<char> readBuffer_;
  SharedLineTexts sharedTexts_;  // lines many files hold, one text for all of them
  bool indexed_ = false;
  QHash<QString, QString> byUpperName_;  // upper-cased name -> name on disk (first in order)
};

// Reads the information files of a load's tracks ahead of the loader, on a few threads of its
// own, so that the reading of the files and the filling of the track table overlap. The threads
// only read bytes: the lines are made on the loader's thread, with the loader's shared line texts,
// so no text is shared between threads. Only a plain file read whole and sound is handed back;
// for anything else (missing, unreadable, damaged, not plain ASCII) the loader reads the file
// again itself and takes the same steps as it would without reading ahead, so a file the loader
// writes or repairs during the load is never seen out of date. A few hundred files at most are
// held ahead of the loader.
class TrackInfoReadAhead {
 public:
  // `musicFiles`: the music files' names in track order (a track's name is the base name of its
  // file). The list must stay as it is while the object lives.
  TrackInfoReadAhead(const TrackInfoFolder& folder, const QStringList& musicFiles);
  // Stops the threads and waits for them (each finishes at most the file it is reading).
  ~TrackInfoReadAhead();
  TrackInfoReadAhead(const TrackInfoReadAhead&) = delete;
  TrackInfoReadAhead& operator=(const TrackInfoReadAhead&) = delete;

  // The contents of the information file of musicFiles[k] when it was read whole and sound,
  // as `folder` (the loader's) reads a plain file; nullopt otherwise (and when no thread could be
  // started). Called with k = 0, 1, 2, ... in turn, each once; waits for the file when it is not
  // read yet.
  std::optional<TrackInfoFile> take(qsizetype k, TrackInfoFolder& folder);

 private:
  static constexpr qsizetype kWindow = 512;  // files read ahead at most
  struct Slot {
    std::string bytes;   // the fixed lines of a plain file
    bool plain = false;  // `bytes` holds them
    bool ready = false;
  };
  void work(TrackInfoFolder& reader);

  const QStringList& files_;
  std::vector<Slot> slots_;
  std::string takenBytes_;  // the loader's buffer, swapped with a slot's
  std::mutex mutex_;
  std::condition_variable readyOrStop_;  // a file was read
  std::condition_variable roomOrStop_;   // the loader took files: room for more
  qsizetype next_ = 0;                   // the next file a thread takes up
  qsizetype taken_ = 0;                  // files the loader has taken
  bool loaderWaiting_ = false;
  int threadsWaiting_ = 0;
  bool stop_ = false;
  std::vector<std::unique_ptr<TrackInfoFolder>> readers_;
  std::vector<std::thread> threads_;
};

// Puts the folder `backup` in the place of the folder `live` (it takes live's name) and keeps the
// live folder beside it under `asideName`. What `backup` holds is flushed to the disk first (a
// disk that cannot confirm it stops the swap, nothing changed), and the new names after. When the
// second rename fails the live folder is put back, so an information folder always stays in
// place; the error is then raised. Returns the aside folder's path.
QString SwapInFolder(const QString& live, const QString& backup, const QString& asideName);

}  // namespace tarvo
