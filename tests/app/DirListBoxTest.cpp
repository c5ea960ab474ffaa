#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTest>

#include "app/DirListBox.h"
#include "platform/forms/DoEvents.h"
#include "support/TempDir.h"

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

// A folder walk moves the list through every folder it visits. The list must not keep them all
// open (each one read, watched and sorted again with every listing that arrives, which made each
// step of a walk of "/" slower than the last): the folders visited long ago are let go, while the
// list still shows the folder it was moved to last.
TEST(DirListBoxTest, AWalkThroughManyFoldersDoesNotKeepThemAllOpen) {
  test::TempDir dir;
  const QString root = QString::fromStdString(dir.path());
  QStringList visited;
  for (int i = 0; i < 300; ++i) {
    const QString folder = root + QStringLiteral("/f%1").arg(i, 3, 10, QChar('0'));
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    visited << folder;
  }
  DirListBox list;
  list.resize(300, 400);
  list.show();
  for (const QString& folder : visited) {
    list.setPath(folder);
    DoEvents();
  }
  EXPECT_EQ(list.Path(), visited.last());
  auto* model = qobject_cast<QFileSystemModel*>(list.model());
  ASSERT_NE(model, nullptr);
  const QModelIndex shown = model->index(visited.last());
  // The tree follows a fast walk a little later.
  EXPECT_TRUE(waitUntil([&] { return list.currentIndex() == shown; }, 10000));
  EXPECT_TRUE(list.isExpanded(shown));
  int open = 0;
  for (const QString& folder : visited) open += list.isExpanded(model->index(folder)) ? 1 : 0;
  EXPECT_LT(open, 100) << "folders still held open by the list";
}

// On a slow or busy machine every redraw of the tree takes long, and a walk that moved the tree
// ten times a second would redraw it at nearly every step and crawl. The tree follows such a
// walk less often (its redraws take about a tenth of the walk's time) and still ends on the
// folder the walk ends in. The list's clock is the test's: each redraw of the tree takes 50 ms of
// it, each step of the walk 20 ms.
TEST(DirListBoxTest, ATreeSlowToRedrawFollowsAWalkLessOften) {
  test::TempDir dir;
  const QString root = QString::fromStdString(dir.path());
  QStringList visited;
  for (int i = 0; i < 40; ++i) {
    visited << root + QStringLiteral("/f%1").arg(i, 2, 10, QChar('0'));
    ASSERT_TRUE(QDir().mkpath(visited.last()));
  }
  qint64 now = 0;
  struct SlowList : DirListBox {
    qint64* clock = nullptr;
    int redraws = 0;
    void paintEvent(QPaintEvent* event) override {
      *clock += 50;
      ++redraws;
      DirListBox::paintEvent(event);
    }
  } list;
  list.clock = &now;
  list.setClock([&now] { return now; });
  list.resize(300, 400);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  auto* model = qobject_cast<QFileSystemModel*>(list.model());
  ASSERT_NE(model, nullptr);
  int moves = 0;
  QModelIndex shown = list.currentIndex();
  for (const QString& folder : visited) {
    list.setPath(folder);
    DoEvents();
    now += 20;  // the walk's own work on the folder
    if (list.currentIndex() != shown) ++moves;
    shown = list.currentIndex();
  }
  ASSERT_GT(list.redraws, 0) << "the tree was never redrawn";
  // Moved at every second or third step when it follows ten times a second.
  EXPECT_LE(moves, 6);
  now += 3000;  // the longest the tree waits
  EXPECT_TRUE(
      waitUntil([&] { return list.currentIndex() == model->index(visited.last()); }, 10000));
}

}  // namespace
}  // namespace tarvo
