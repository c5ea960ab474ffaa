/*
 * Checks that the quiz, mixer and introduction folders are fixed names placed directly under the
 * path that App::Path() returns.
 */
#include <gtest/gtest.h>

#include "platform/settings/App.h"
#include "quiz/QuizFolders.h"

namespace tarvo {
namespace {

TEST(QuizFolders, LieUnderTheProgramFolder) {
  EXPECT_EQ(QuizRootFolder(), App::Path() + QStringLiteral("/Pop Quizes"));
  EXPECT_EQ(QuizMixersFolder(), App::Path() + QStringLiteral("/Quiz Mixers"));
  EXPECT_EQ(QuizIntrosFolder(), App::Path() + QStringLiteral("/Quiz Intros"));
}

}  // namespace
}  // namespace tarvo
