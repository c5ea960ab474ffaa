#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include "ProgramUnderX.h"

namespace tarvo::test {
namespace {

// The program started with no settings, as on a first installation, on a virtual display: the
// window the window system shows is titled with the form's caption exactly, nothing appended.
TEST(ProgramWindowTest, TitleBarShowsTheCaptionExactly) {
  ProgramUnderX program;
  if (!program.installed()) GTEST_SKIP() << program.problem().toStdString();
  ASSERT_TRUE(program.problem().isEmpty()) << program.problem().toStdString();
  ASSERT_TRUE(program.start());
  // No settings yet: the first window is the new installation's.
  const QString caption = QStringLiteral("TARVO 2007 New Installation Settings");
  QStringList names;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 60000 && program.running()) {
    names = shownWindowNames(program.x());
    if (names.filter(caption).size() > 0) break;
    QThread::msleep(100);
  }
  ASSERT_EQ(names.filter(caption).size(), 1) << names.join(u'|').toStdString();
  EXPECT_EQ(names.filter(caption).first().toStdString(), caption.toStdString());
}

}  // namespace
}  // namespace tarvo::test
