#pragma once

// The reference information file and the reference picture of a category, artist or album, both
// kept in the reference's own folder <kind folder>/<name>:
// - <name>.txt: free text of at most kMaxInfoLines lines, written as UTF-8 with CR LF, read as
//   UTF-8 or Windows-1252;
// - <name>.<ext>: the picture, under the extension of the file it was copied from; looked up as
//   .bmp, then .jpg, then .gif.
// Names are matched without regard to case: a name that arrives upper-cased finds the folder and
// the files in their own spelling, and a file created for it goes into the existing folder.

#include <QString>
#include <QStringList>

namespace tarvo {

inline constexpr int kMaxInfoLines = 101;
// The picture extensions in the order they are looked up.
inline const QStringList kPictureTypes = {QStringLiteral("bmp"), QStringLiteral("jpg"),
                                          QStringLiteral("gif")};

// Why a reference name handed over by another window cannot name a reference folder ("" when it
// can): an empty name, "." or "..", a name holding "/" or beginning with "." would point outside
// the kind folder or at a hidden entry. The text is "Name ( <name> ) Not Allowed !".
QString ReferenceNameProblem(const QString& name);

// <kind folder>/<name>, in the folder's own spelling when it exists.
QString ReferenceFolderPath(const QString& kindFolder, const QString& name);
// <kind folder>/<name>/<name>.txt, in the existing file's spelling when there is one.
QString ReferenceInfoFilePath(const QString& kindFolder, const QString& name);
// The picture shown for a base path (folder and base name, no extension): the first of
// <base>.bmp, .jpg and .gif that exists, in its own spelling, or whose copy waits for the writer
// of the queued saves (LoadPicture reads it from the bytes queued); "" when there is none.
QString FindPicture(const QString& basePath);

// The text a file's lines show as: every line followed by a line end ("\n"), so that it ends
// with one.
QString InfoTextFromLines(const QStringList& lines);
// The lines of a text to save: split at every line end; a final line end ends the last line and
// adds no empty line of its own.
QStringList InfoLinesFromText(const QString& text);

}  // namespace tarvo
