#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace tarvo {

// Text files of the program's folders.
//
// Reading: a line ends with CR LF, LF or a lone CR. Each line is read as UTF-8 when its bytes are
// valid UTF-8 and as Windows-1252 otherwise (files brought from Windows), so a file that mixes the
// two (a Windows file with lines added later) reads right line by line. Byte-order marks at the
// start of a line (the file's own, or one left where two files were joined) mark the encoding and
// are dropped. A file that starts with a UTF-16 byte-order mark is read as UTF-16 (an odd last
// byte dropped).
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

// Splits text into lines at CR LF, LF or a lone CR. A last line without an ending still counts;
// the empty line after a final line ending does not. "" gives no lines. Byte-order marks
// (U+FEFF) at the start of a line are dropped.
QStringList SplitLines(const QString& text);

// Decodes file bytes into lines as ReadLines does, in one pass. With `maxLines` >= 0 it stops after
// that many lines and looks at no byte after them: the cost depends only on the lines returned.
// `used`, when given, receives the number of bytes those lines and their line ends take (the
// whole input for a UTF-16 file).
QStringList DecodeLines(QByteArrayView bytes, qsizetype maxLines = -1, qsizetype* used = nullptr);
// The number of bytes from the start of `bytes` that hold `lines` complete lines, each with its
// line end, or -1 when the bytes hold fewer (a last line without its end is not complete). For
// UTF-8 and Windows-1252 text; lets a reader stop reading a file once it has what it needs.
qsizetype BytesOfLines(QByteArrayView bytes, qsizetype lines);

// Reads a whole file as text. What the saves and jobs still queued (platform/fso/QueuedSave.h)
// leave in it is read in place of the disk: what the program saved last is what it reads back.
QString ReadTextFile(const QString& path);
// Reads a file's lines (ReadTextFile then SplitLines).
QStringList ReadLines(const QString& path);
// Reads a whole file's bytes as they are, a queued save of it read as ReadTextFile reads it; the
// errors are ReadTextFile's.
QByteArray ReadFileBytes(const QString& path);

// The bytes WriteLines writes for the lines.
QByteArray EncodeLines(const QStringList& lines);
// The bytes WriteTextFile writes for the text.
QByteArray EncodeText(const QString& text);

// Writes a whole file atomically. WriteTextFile writes the text with every line ending (LF, CR LF
// or a lone CR) written as CR LF; WriteLines ends every line, the last one included, with CR LF.
void WriteTextFile(const QString& path, const QString& text);
void WriteLines(const QString& path, const QStringList& lines);

// Appends lines (each ended by CR LF) to a file, creating it when missing; meant for logs. A file
// whose last line has no line end gets one first, so the new line never joins it. A file that is
// not UTF-8 yet is first rewritten as UTF-8 (atomically) so that it stays readable as one
// encoding. The lines are on the disk when the call returns (in a DurableBatch: at its end); an
// append that fails is taken back, so the file keeps its old bytes (a file it made is removed).
void AppendLines(const QString& path, const QStringList& lines);
inline void AppendLine(const QString& path, const QString& line) {
  AppendLines(path, QStringList{line});
}

}  // namespace tarvo
