/*
 * Builds the paths of a reference's folder, note and picture through gFso, and turns a note's
 * lines into one text and back. It yields paths and strings only; reading and writing the files is
 * left to the callers.
 */
#include "datamanager/ReferenceInfoFile.h"

#include "app/globals.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"

namespace tarvo {

QString ReferenceNameProblem(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
    return QStringLiteral("Name ( ") + name + QStringLiteral(" ) Not Allowed !");
  return QString();
}

QString ReferenceFolderPath(const QString& kindFolder, const QString& name) {
  return gFso.ResolvePath(gFso.BuildPath(kindFolder, name));
}

QString ReferenceInfoFilePath(const QString& kindFolder, const QString& name) {
  return gFso.ResolvePath(
      gFso.BuildPath(ReferenceFolderPath(kindFolder, name), name + QStringLiteral(".txt")));
}

// The order of kPictureTypes decides: with both a .jpg and a .gif there, the .jpg is returned.
QString FindPicture(const QString& basePath) {
  for (const QString& type : kPictureTypes) {
    const QString candidate = basePath + QLatin1Char('.') + type;
    if (gFso.FileExists(candidate) || QueuedBytes(candidate)) return gFso.ResolvePath(candidate);
  }
  return QString();
}

// The lines "a" and "b" become "a\nb\n", while an empty list gives an empty text.
QString InfoTextFromLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) {
    text += line;
    text += QLatin1Char('\n');
  }
  return text;
}

QStringList InfoLinesFromText(const QString& text) { return SplitLines(text); }

}  // namespace tarvo
