#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarvo {

// Text files of the program's folders.
//
// Reading: UTF-8 (a byte-order mark is dropped); a UTF-16 file with its byte-order mark is read as
// such; any other file that is not valid UTF-8 is read as Windows-1252 (files brought from
// Windows). Lines end with CR LF or LF.
// Writing: UTF-8 without byte-order mark, every line ended by CR LF; a whole-file write is atomic
// (temporary file in the same folder, renamed over the old one), so a failure leaves the old file
// intact. Paths are looked up as ResolvePath does (exact spelling, then case-insensitively), so an
// existing file is rewritten under its own spelling.
// Failures raise VbError: 53 file not found, 76 folder missing, 70 permission denied, 61 disk full.

// Decodes file bytes as described above.
QString DecodeText(const QByteArray& bytes);
// Windows-1252 in both directions (the 0x80..0x9F block mapped by our own table; the five codes
// that Windows-1252 leaves undefined map to the control characters of the same value). Encoding
// writes "?" for a character that Windows-1252 cannot hold.
QString DecodeWindows1252(const QByteArray& bytes);
QByteArray EncodeWindows1252(const QString& text);
// True when the bytes are valid UTF-8.
bool IsValidUtf8(const QByteArray& bytes);

// Splits text into lines at CR LF or LF. A last line without an ending still counts; the empty
// line after a final line ending does not. "" gives no lines.
QStringList SplitLines(const QString& text);

// Reads a whole file as text.
QString ReadTextFile(const QString& path);
// Reads a file's lines (ReadTextFile then SplitLines).
QStringList ReadLines(const QString& path);

// Writes a whole file atomically. WriteTextFile writes the text with every line ending (LF or
// CR LF) written as CR LF; WriteLines ends every line, the last one included, with CR LF.
void WriteTextFile(const QString& path, const QString& text);
void WriteLines(const QString& path, const QStringList& lines);

// Appends lines (each ended by CR LF) to a file, creating it when missing; meant for logs. A file
// that is not UTF-8 yet is first rewritten as UTF-8 (atomically) so that it stays readable as one
// encoding.
void AppendLines(const QString& path, const QStringList& lines);
inline void AppendLine(const QString& path, const QString& line) {
  AppendLines(path, QStringList{line});
}

}  // namespace tarvo
