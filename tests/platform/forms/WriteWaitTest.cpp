#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/TextFile.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// A save the DJ asks for while the background writer still has a job on the same file waits for
// that job with the event loop turning (a timer goes on ticking) and a notice naming the file; the
// form may be closed meanwhile, and the save is still made, after the job, once the job is done.
TEST(WriteWaitTest, ASaveWaitingForItsFileKeepsTheEventLoopTurningAndSaysWhatItWaitsFor) {
  installWriteWaits();
  test::TempDir tmp;
  const QString info = QString::fromStdString(tmp.path()) + "/band - song.tvf";
  WriteLines(info, {"old"});
  BackgroundWriter writer;
  // The job holds the disk until the test lets it go on (or, should the wait hold the event
  // loop, five seconds have passed: the test then fails instead of hanging).
  auto goOn = std::make_shared<std::atomic<bool>>(false);
  writer.post(
      [info, goOn] {
        const QStringList seen = ReadLines(info);
        const auto start = std::chrono::steady_clock::now();
        while (!*goOn && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
  int ticks = 0;
  QString said;
  QTimer clock;
  clock.setInterval(20);
  QObject::connect(&clock, &QTimer::timeout, [&] {
    ++ticks;
    QWidget* notice = writeWaitNotice();
    if (!said.isEmpty() || !notice || !notice->isVisible()) return;
    said = notice->findChild<QLabel*>()->text();
    unload(*editor);  // the DJ closes the window
    *goOn = true;
  });
  clock.start();
  QTest::mouseClick(save, Qt::LeftButton);
  clock.stop();
  writer.waitUntilWritten();

  EXPECT_TRUE(saved);
  EXPECT_GE(ticks, 10);
  EXPECT_TRUE(said.startsWith("Writing to the disk")) << said.toStdString();
  EXPECT_TRUE(said.contains("band - song.tvf")) << said.toStdString();
  EXPECT_EQ(writeWaitNotice(), nullptr);
  EXPECT_EQ(ReadLines(info), QStringList{"saved by the DJ"});
  BackgroundWriter::setEventLoopWait({});
  flushDeferredDeletes();
}

}  // namespace
}  // namespace tarvo
