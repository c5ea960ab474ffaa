/*
 * Joins each folder name to the program folder anew on every call; the path is only built, so the
 * folder need not exist.
 */
#include "quiz/QuizFolders.h"

#include <QDir>

#include "platform/settings/App.h"

namespace tarvo {

namespace {
QString underAppFolder(const QString& name) { return QDir(App::Path()).filePath(name); }
}  // namespace

QString QuizRootFolder() { return underAppFolder(kSavedQuizFolderName); }
QString QuizMixersFolder() { return underAppFolder(kQuizMixersFolderName); }
QString QuizIntrosFolder() { return underAppFolder(kQuizIntrosFolderName); }

}  // namespace tarvo
