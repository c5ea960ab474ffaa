#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include "app/DirListBox.h"
#include "platform/forms/DoEvents.h"

namespace tarvo {
namespace {

// A folder walk shows every folder it passes in the list, /proc among them when it starts at "/".
// /proc/kmsg never answers a read: the list must not read files to draw them, or the program
// freezes there for good (this test then never ends and fails on the time limit).
TEST(DirListBoxTest, ShowingAFolderWithAFileThatNeverAnswersDoesNotFreeze) {
  if (geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/proc/kmsg")))
    GTEST_SKIP() << "needs /proc/kmsg readable (root)";
  DirListBox list;
  list.resize(300, 400);
  list.show();
  list.setPath(QStringLiteral("/proc"));
  QElapsedTimer clock;
  clock.start();
  waitAtLeast(1500);  // the model lists /proc and draws its entries meanwhile
  EXPECT_EQ(list.Path(), QStringLiteral("/proc"));
  EXPECT_LT(clock.elapsed(), 60000);
}

}  // namespace
}  // namespace tarvo
