#pragma once

// The quiz's three folders under the program folder: saved quizzes, snippet mixers and
// introductions. Every part of the quiz takes the folder names from here.

#include <QString>

namespace tarvo {

inline const QString kSavedQuizFolderName = QStringLiteral("Pop Quizes");
inline const QString kQuizMixersFolderName = QStringLiteral("Quiz Mixers");
inline const QString kQuizIntrosFolderName = QStringLiteral("Quiz Intros");

// The folder under the program folder (App::Path()), without a trailing "/".
QString QuizRootFolder();
QString QuizMixersFolder();
QString QuizIntrosFolder();

}  // namespace tarvo
