#pragma once

// Small stateless file, name and date procedures that many windows share: tests on music files
// and paths, deleting a file, the free-space check, cleaning and validating names that become file
// or folder names, release dates, the approximate fade time, and sorting the event rows of a
// recorded group playlist. File-system work goes through gFso.

#include <QString>
#include <cstdint>
#include <vector>

#include "app/GroupScript.h"

namespace tarvo {

// A usable music file: it exists as a regular file (a FIFO or a device is none), its attributes
// can be read, its extension is MP3 or WAV (any case) and a WAV file holds at least 10240 bytes.
// An unexpected error shows "<description> DjCheck File" and gives false.
bool DjCheckFile(const QString& path);
// DjCheckFile's rule on a file already found to be a regular file of `bytes` bytes: its extension
// is MP3 or WAV (any case), and a WAV file holds at least 10240 bytes. Reads nothing.
bool IsDeckMusicFile(const QString& path, qint64 bytes);

// True when the path names a normal (not hidden: its name does not begin with ".") file; the file
// name may hold the wildcards "*" and "?" (true when some file matches). Never reports anything.
bool IsExistingFile(const QString& path);

// True when the file exists, the path has a folder part (before the last "/") that exists, and
// the file name has at least three characters. Never reports anything.
bool IsValidFilePath(const QString& path);

// Deletes a file; every error (missing, read-only, in use) is ignored and nothing is reported.
void KillFile(const QString& path);

// True when the drive (mounted file system) that holds the path has at least bytesNeeded bytes
// free; otherwise shows " Cannot Continue...Not Enough Free Disc Space on Drive <drive>" (critical,
// titled "Free Disc Space : <free bytes>") and gives false. For a path that does not exist yet the
// drive of its nearest existing folder is used. An error shows "<description> FDSpace".
bool FDSpace(double bytesNeeded, const QString& path);

// A control character: codes below 32, 127 (delete) and the C1 block 128..159 (what a Windows
// quote or dash byte becomes when its text is read as Latin-1). None may stand in a file or folder
// name, nor in a line of a text file.
inline bool IsControlCharacter(QChar c) { return c.category() == QChar::Other_Control; }

// A format character (Unicode category Cf): the direction marks, embeddings, overrides and
// isolates (U+200E/F, U+061C, U+202A..E, U+2066..9), the zero-width characters (U+200B..D,
// U+2060, U+FEFF), the soft hyphen and the like. They draw nothing, or turn the text after them
// around: a name holding one reads otherwise than it is (an override hides the real end of a
// name), so none may stand in a file or folder name.
inline bool IsFormatCharacter(char32_t codePoint) {
  return QChar::category(codePoint) == QChar::Other_Format;
}

// True when the text holds a format character (a pair of surrogates counts as its one character).
bool HoldsFormatCharacter(QStringView text);

// Outside text (a tag, a name typed or read from another system) made fit to stand in a name:
// every format character left out, every control character replaced by `controlStandIn`. Each
// cleaning of such text uses it (CleanName, the tag readers, the CD track's names), so no name
// made from outside text holds either kind.
QString CleanHiddenCharacters(const QString& text, QChar controlStandIn);

// The automatic form of a name that becomes a file or folder name: leaves out the format
// characters, trims blanks, then replaces each of " * , / : < > ? \ | # and every control
// character by "_"; a result made only of dots becomes one "_" per dot. An empty (or blank) name
// gives "". Never shows a message.
QString CleanName(const QString& name);

// After trimming blanks: a name holding one of " * , / : < > ? \ | shows "Character ( c ) Not
// Allowed in Names !" for the first of them in that order and gives false; an empty name shows
// "Empty Names Not Allowed !" and "." or ".." shows "Name ( .. ) Not Allowed !", giving false.
bool ValidateName(const QString& name);

// The check for every name that becomes a file or folder name: after trimming blanks, what
// ValidateName refuses, then a name beginning with "." (the listings would hide it), a control
// character (IsControlCharacter), a format character (IsFormatCharacter) and a name longer than
// 255 bytes in UTF-8. FileNameProblem
// gives the message for a refused name ("" when it passes) without showing it; ValidateFileName
// shows it (exclamation icon) and gives false.
QString FileNameProblem(const QString& name);
bool ValidateFileName(const QString& name);

// A release date "YYYY-mmm": 8 characters, the first four numeric, the fifth "-". Otherwise
// shows "Dates Must Be Entered in the form YYYY-mmm (Eg: 2005-Dec)" and gives false.
bool ValidateDate(const QString& dateText);

// Approximate fade time in whole seconds: floor(speed * 0.0034 * k), k = 55 for kind 2, else 111.
int32_t Gfade(int32_t fadeSpeed, int32_t kind);

// Orders the event rows by time (column 2, read as a script time: its seconds, so "9:00:00" comes
// before "10:00:00" and "24:00:05" after "23:59:59"). Rows of one track (column 3) at the same
// time keep the order of their element numbers (column 1; "Repeat" after every number, a number
// that does not read before them); rows of other tracks keep their places. Then calls resetT.
// A time that does not read leaves the rows unchanged and shows "<description> Sort".
void Sort(EventRows& rows);

// Shifts every row's time so that row 1 starts at 00:00:00; times are written "HH:mm:ss", hours
// not wrapped at 24, whatever the locale. An error (a time that cannot be read) shows
// "<description>,<row> resetT" and changes nothing.
void resetT(EventRows& rows);

// VBR quality names, 0 "Highest" to 9 "Lowest"; "" outside.
QString GetVbrQualityName(int32_t quality);

}  // namespace tarvo
