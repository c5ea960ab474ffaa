#include "quiz/QuizFolders.h"

#include <QDir>

#include "app/basCommandOutput.h"

namespace tarvo {

namespace {
QString underAppFolder(const QString& name) {
  return QDir::cleanPath(
      QDir(gAppFolder.isEmpty() ? QDir::currentPath() : gAppFolder).filePath(name));
}
}  // namespace

QString QuizRootFolder() { return underAppFolder(kSavedQuizFolderName); }
QString QuizMixersFolder() { return underAppFolder(kQuizMixersFolderName); }
QString QuizIntrosFolder() { return underAppFolder(kQuizIntrosFolderName); }

}  // namespace tarvo
