#include <gtest/gtest.h>

#include "app/basCommandOutput.h"
#include "quiz/QuizFolders.h"

namespace tarvo {
namespace {

TEST(QuizFolders, LieUnderTheProgramFolder) {
  const QString saved = gAppFolder;
  gAppFolder = QStringLiteral("/opt/tarvo/");
  EXPECT_EQ(QuizRootFolder(), QStringLiteral("/opt/tarvo/Pop Quizes"));
  EXPECT_EQ(QuizMixersFolder(), QStringLiteral("/opt/tarvo/Quiz Mixers"));
  EXPECT_EQ(QuizIntrosFolder(), QStringLiteral("/opt/tarvo/Quiz Intros"));
  gAppFolder = saved;
}

}  // namespace
}  // namespace tarvo
