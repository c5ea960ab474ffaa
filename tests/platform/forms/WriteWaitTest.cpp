#include <gtest/gtest.h>

#include <QTest>

#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/TextFile.h"
#include "support/TempDir.h"
#include "support/WriteWaitWatch.h"

namespace tarvo {
namespace {

// A save the DJ asks for while the background writer still has a job on the same file waits for
// that job with the event loop turning (a timer goes on ticking) and a notice naming the file; the
// form may be closed meanwhile, and the save is still made, after the job, once the job is done.
// A track's information file holding "old", and a background writer whose jobs on it can be held.
class WriteWaitTest : public ::testing::Test {
protected:
  void SetUp() override {
    installWriteWaits();
    WriteLines(info, {"old"});
  }
  void TearDown() override {
    BackgroundWriter::setEventLoopWait({});
    flushDeferredDeletes();
  }

  test::TempDir tmp;
  const QString info = QString::fromStdString(tmp.path()) + "/band - song.tvf";
  BackgroundWriter writer;
  test::HeldDisk disk;
};

TEST_F(WriteWaitTest, ASaveWaitingForItsFileKeepsTheEventLoopTurningAndSaysWhatItWaitsFor) {
  writer.post(
      [info = info, hold = disk.hold()] {
        const QStringList seen = ReadLines(info);
        hold();
        WriteLines(info, seen + QStringList{"length"});
      },
      {}, {info});

  Form* editor = newForm<Form>();
  auto* save = new CommandButton(editor, QStringLiteral("Command1"));
  bool saved = false;
  save->onClick = [&] {
    WriteLines(info, {"saved by the DJ"});
    saved = true;  // the procedure goes on after the wait, its form closed or not
  };
  editor->Show();
  test::WriteWaitWatch watch([&] {
    unload(*editor);  // the DJ closes the window
    disk.letGo();
  });
  QTest::mouseClick(save, Qt::LeftButton);
  writer.waitUntilWritten();

  EXPECT_TRUE(saved);
  EXPECT_GE(watch.ticks, 10);
  EXPECT_TRUE(watch.said.startsWith("Writing to the disk")) << watch.said.toStdString();
  EXPECT_TRUE(watch.said.contains("band - song.tvf")) << watch.said.toStdString();
  EXPECT_EQ(writeWaitNotice(), nullptr);
  EXPECT_EQ(ReadLines(info), QStringList{"saved by the DJ"});
}

// The same Save clicked again, and another window opened, while the first click's save waits for
// the background writer: the window opens, the second click's save (the DJ's later one) is made,
// and the first, older one is not written over it when its wait ends.
TEST_F(WriteWaitTest, ASecondClickDuringTheWaitIsTheSaveThatStays) {
  writer.post(
      [info = info, hold = disk.hold()] {
        hold();
        WriteLines(info, {"length"});
      },
      {}, {info});

  Form* editor = newForm<Form>();
  auto* save = new CommandButton(editor, QStringLiteral("Command1"));
  int clicks = 0;
  QStringList finished;
  save->onClick = [&] {
    const QString edit = QStringLiteral("edit %1").arg(++clicks);
    WriteLines(info, {edit});
    finished << edit;
  };
  editor->Show();
  Form* other = nullptr;
  test::WriteWaitWatch watch([&] {
    other = newForm<Form>();
    other->Show();
    disk.letGo();
    QTest::mouseClick(save, Qt::LeftButton);  // made while the first click's save still waits
  });
  QTest::mouseClick(save, Qt::LeftButton);
  writer.waitUntilWritten();

  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->isVisible());
  EXPECT_EQ(finished, (QStringList{"edit 2", "edit 1"}));
  EXPECT_EQ(ReadLines(info), QStringList{"edit 2"});
  EXPECT_EQ(writeWaitNotice(), nullptr);
  unload(*other);
  unload(*editor);
}

}  // namespace
}  // namespace tarvo
