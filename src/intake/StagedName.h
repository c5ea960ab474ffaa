#pragma once

// Staged files: audio files brought in by the file import or by a CD rip that wait in the utility
// folder (gPaths[8]) until the transfer window moves them into the library. No track information
// file exists for them yet, so their artist, release date and album travel in the path:
//
//   <utility folder>/<artist folder>/<title field>#<date field>#<album field>#.<extension>
//
// Only files lying directly in a first-level subfolder of the utility folder are staged files;
// files in the utility folder itself or deeper down are ignored by every reader. A field never
// holds "#", "/", a control or a format character, so the name always splits back into its
// fields, and every name written here is one path component that is neither "." nor ".." nor
// hidden (a name beginning with "." is left out of every folder listing) and fits the file
// system's limit of 255 bytes.
//
// Writers: the file import writes all three "#" with a one-blank album field; a CD track writes
// only the fields it has (title, "#date" when given, "#album#" when given). Readers take back a
// date and an album only from names of exactly four "#"-separated parts.

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <vector>

namespace tarvo {

// The longest file or folder name the file systems take, in bytes of UTF-8.
inline constexpr int kMaxNameBytes = 255;

// The date field of a file import row without a date.
inline constexpr char kNoDate[] = "0000-xxx";

// The text cut (at a character boundary, never inside a surrogate pair) so that its UTF-8 form
// holds at most `maxBytes` bytes.
QString shortenToBytes(const QString& text, int maxBytes);

// A name that is already free of separators made fit to be a file or folder name of its own: a
// leading "." becomes "_" (a hidden name would never be listed) and the name is cut to 255 bytes,
// then trimmed of blanks.
QString fitNameComponent(const QString& name);

// CleanName (app/FsystemControl) followed by fitNameComponent: the folder name of an artist,
// album or genre taken from a tag or typed by the user.
QString cleanFolderName(const QString& name);

// A file name whose base name is cut so that the whole name, and the same base name followed by
// `reserveBytes` more bytes (room for a "_<number>" suffix or another extension), fit 255 bytes.
// The extension (from the last ".") is kept.
QString fitFileName(const QString& fileName, int reserveBytes = 0);

// ---- File import --------------------------------------------------------------------------------

// What the file import writes for one row.
struct ImportStagedName {
  QString artistFolder;  // the artist folder's name ("Unknown" for a row without artist)
  QString titleField;    // the name's text before its first "#" (its duplicate key)
  QString dateField;     // "0000-xxx" for a row without date
  QString fileName;      // title, "#", date, "#", " ", "#", ".", extension
};

// The staged name of an imported file: the row's artist, display name (the file name with its
// extension, perhaps edited) and date, and the source file's extension as the file system spells
// it (without the dot). Each text is cleaned with CleanName; the title field is the cleaned
// display name without its extension, trimmed ("Untitled" when nothing is left); an over-long
// name loses the end of its title field (the extension is always kept).
ImportStagedName importStagedName(const QString& artist, const QString& displayName,
                                  const QString& date, const QString& extension);

// ---- CD tracks ----------------------------------------------------------------------------------

// One text of a ripped track cleaned for its file name: every format character is left out, each
// of \ / : ? * < > | # and every control character becomes "_", a run of periods becomes one
// period, and a result of two or more characters loses a last period. Double quotes and commas
// stay.
QString cleanCdTrackPart(const QString& text);

// The staged path of a ripped track, relative to the utility folder and without extension:
// "<artist>/<name>", or the bare name when the artist is empty. The name is the title ("Track "
// and the two-digit track number when the title is empty; "<artist> - <title>" with name format
// 1), then "#<date>" when there is a date and "#<album>#" when there is an album, every part
// cleaned with cleanCdTrackPart and trimmed; a part of periods only becomes "_". The artist
// folder and the name are each one safe path component (see fitNameComponent); `extensionBytes`
// is the room the name leaves for ".<ext>".
QString cdTrackStagedPath(int trackNumber, const QString& artist, const QString& title,
                          const QString& date, const QString& album, int nameFormat = 0,
                          int extensionBytes = 16);

// ---- Readers ------------------------------------------------------------------------------------

// The values a reader takes from a staged file.
struct StagedFields {
  QString artist;       // the artist folder's name, trimmed
  QString displayName;  // title field and extension ("Title.mp3"), or the whole name
  QString date;         // "0000-xxx" when the name carries none
  QString album;        // "" for the import's one-blank album; "Unknown" when the name has none
};

// Takes a staged file's name apart: a name of exactly four "#"-separated parts gives display name
// (parts 1 and 4 joined), date (part 2) and album (part 3), each trimmed; any other name gives the
// whole trimmed name, "0000-xxx" and "Unknown".
StagedFields readStagedName(const QString& artistFolder, const QString& fileName);

// The duplicate key of a staged file's name: the text before its first "#"; a name without "#"
// gives the name less its last four characters.
QString stagedDuplicateKey(const QString& fileName);

// True when one of the names (the staged files of one artist folder) has `titleField` as its
// duplicate key, compared without regard to case.
bool isStagedDuplicate(const QStringList& fileNames, const QString& titleField);

// One staged file of the utility folder.
struct StagedFile {
  QString artistFolder;  // the subfolder's name as on disk
  QString fileName;      // as on disk
  QString path;          // utility folder, "/", artist folder, "/", file name
};

// Every staged file: each first-level subfolder of the utility folder in listing order, and each
// file in it in listing order. Raises VbError 76 when the utility folder is missing; a subfolder
// that cannot be read is left out and, when `unreadable` is given, handed to it with the error.
std::vector<StagedFile> listStagedFiles(
    const QString& utilityFolder,
    const std::function<void(const QString& folder, const std::exception& error)>& unreadable = {});

}  // namespace tarvo
