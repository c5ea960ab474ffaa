#include <gtest/gtest.h>

#include <atomic>

#include "app/EndProgram.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/VbTimer.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/TextFile.h"
#include "support/TempDir.h"
#include "support/WriteWaitWatch.h"

namespace tarvo {
namespace {

// The end of the program waits for what the background writer still has to write, on a disk
// that is slow to answer: the event loop turns meanwhile and a notice names what is being
// written, but no window runs any more code. The lines waiting go to the disk in one write, and
// every one of them is there when the program ends.
TEST(EndProgramTest, TheLastWritesReachTheDiskWithTheEventLoopTurningAndNoWindowRunning) {
  installWriteWaits();
  test::TempDir tmp;
  const QString folder = QString::fromStdString(tmp.path());
  const QString log = folder + "/Session Log.txt";
  BackgroundWriter writer;
  test::HeldDisk disk;
  writer.post(disk.hold(), {}, {folder + "/band - song.tvf"});
  auto writes = std::make_shared<std::atomic<int>>(0);
  QStringList lines;
  for (int i = 1; i <= 50; ++i) {
    lines << QStringLiteral("Auto Play : 21 : %1 ~ track").arg(i);
    writer.postLine(log, lines.last(), [log, writes](const QStringList& batch) {
      ++*writes;
      AppendLines(log, batch);
      return QString();
    });
  }

  Form* console = newForm<Form>();
  auto* display = new VbTimer(console, QStringLiteral("Timer1"));
  int displayTicks = 0;
  display->setHandler([&] { ++displayTicks; });
  display->setInterval(5);
  ASSERT_TRUE(waitUntil([&] { return displayTicks > 0; }, 5000));

  int displayTicksAtTheEnd = -1;
  int ended = -1;
  setEndProgramHandler([&](int code) {
    ended = code;
    displayTicksAtTheEnd = displayTicks;
  });
  const int displayTicksBefore = displayTicks;
  test::WriteWaitWatch watch([&disk] { disk.letGo(); });
  EndProgram(0);
  setEndProgramHandler({});
  BackgroundWriter::setEventLoopWait({});

  EXPECT_EQ(ended, 0);
  EXPECT_GE(watch.ticks, 10);
  EXPECT_TRUE(watch.said.contains("Session Log.txt (50 lines)")) << watch.said.toStdString();
  EXPECT_TRUE(watch.said.contains("band - song.tvf")) << watch.said.toStdString();
  EXPECT_EQ(displayTicksAtTheEnd, displayTicksBefore);  // the window's timer ran nothing
  EXPECT_EQ(ReadLines(log), lines);
  EXPECT_EQ(*writes, 1);
  unload(*console);
  flushDeferredDeletes();
}

}  // namespace
}  // namespace tarvo
