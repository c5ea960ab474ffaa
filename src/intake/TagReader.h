#pragma once

// A tag reader: what the file import and the transfer window read of an audio file's tag. Each
// reader looks at one kind of tag (TagReaderA: ID3v2 on MP3 files, the RIFF INFO list or ID3
// chunk on WAV files; TagReaderB: ID3v1); the callers ask the second only when the first finds no
// tag. The operations are those of a tag reader object: set the file, ask whether it has a tag,
// read the texts.
//
// The tag is read once, when the file is set, with TagLib. A file that cannot be opened or holds
// no tag of the reader's kind has no tag; nothing here throws. Texts come back as tagText gives
// them (the Windows-1252 characters of 0x80..0x9F, every other control character a blank: a line
// break in an album name would otherwise end a line of a track information file; no format
// character, which would make a folder name read otherwise than it is), and a year of
// 0 reads as empty.

#include <QByteArray>
#include <QString>

namespace tarvo {

class SourcePath;

// The texts of one tag.
struct TagValues {
  bool present = false;  // the tag exists and is not empty
  QString artist;
  QString album;
  QString year;  // "" for none
  QString comment;
  int genreNumber = -1;  // an index of the genre table (0..255), -1 when none is given by number
  QString genreText;     // a genre given by a name that is in no table, passed on as it stands
};

class TagReader {
 public:
  virtual ~TagReader() = default;

  // Sets the file to read (by the bytes of its path, or by the program's text of it) and reads
  // its tag.
  void setFile(const QByteArray& nativePath);
  void setFile(const QString& path);
  void setFile(const SourcePath& path);

  bool HasTag() const { return values_.present; }
  QString Artist() const { return values_.artist; }
  QString Album() const { return values_.album; }
  QString Year() const { return values_.year; }
  QString Comment() const { return values_.comment; }
  // The genre as a table index (0..255), -1 when the tag names none by number or known name.
  int Genre() const { return values_.genreNumber; }
  // A genre the tag names by a text that no table genre has.
  QString GenreText() const { return values_.genreText; }

  // The genre for a list column: the table's name of the index (GetGenreName; "Unknown" outside
  // the table), else the tag's own genre text, else "".
  QString GenreName() const;

 protected:
  // Reads the tag of the reader's kind from the file (path as bytes); fills `out`.
  virtual void read(const QByteArray& nativePath, TagValues& out) = 0;

 private:
  TagValues values_;
};

// A genre as an ID3v2 frame or a RIFF INFO entry gives it: "(n)" or a plain number is the index
// n; a name found (case-insensitively) in the genre table (GetGenreName 0..131) is its index;
// "RX" and "CR" are "Remix" and "Cover"; any other text is kept as text. Fills genreNumber or
// genreText of `out`.
void parseGenre(const QString& text, TagValues& out);

// The text of a tag field as a row shows it. The codes 0x80..0x9F are read as Windows-1252 meant
// them (tools on Windows write its quotes, dashes and euro sign into fields that the formats
// declare Latin-1), so "Guns \x92n\x92 Roses" reads "Guns ’n’ Roses"; every control character left
// (codes below 32, 127, and the five codes Windows-1252 leaves undefined) becomes a blank, and
// every format character (IsFormatCharacter: direction controls, zero-width characters) is left
// out.
QString tagText(const QString& text);

}  // namespace tarvo
