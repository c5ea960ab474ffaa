// The console's services: the standard set fills every empty slot, and a service that is not
// built says so once instead of doing nothing silently.
#include <gtest/gtest.h>

#include <QStringList>

#include "console/ConsoleServices.h"
#include "console/frmCons.h"

namespace tarvo {
namespace {

QStringList* gCaught = nullptr;

void catchMessages(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (gCaught) *gCaught << text;
}

TEST(ConsoleServices, EmptySlotsTakeTheStandardOnesAndGivenOnesStay) {
  EventLoopMixClock mine;
  ConsoleServices given;
  given.mixClock = &mine;
  const ConsoleServices s = given.withStandardFallbacks();
  EXPECT_EQ(s.mixClock, &mine);
  EXPECT_EQ(s.queueMarks, nullptr);  // the console's own queue
  for (const void* slot :
       {static_cast<const void*>(s.sessionEvents), static_cast<const void*>(s.windows),
        static_cast<const void*>(s.extensions), static_cast<const void*>(s.colourScheme),
        static_cast<const void*>(s.soundBites), static_cast<const void*>(s.transitions),
        static_cast<const void*>(s.talkOver), static_cast<const void*>(s.automaticPlay),
        static_cast<const void*>(s.pfl), static_cast<const void*>(s.clocks)})
    EXPECT_NE(slot, nullptr);
  // What the composition root installs is what a console made afterwards gets.
  installConsoleServices(given);
  EXPECT_EQ(installedConsoleServices().mixClock, &mine);
  installConsoleServices(ConsoleServices());
  EXPECT_NE(installedConsoleServices().mixClock, &mine);
}

TEST(ConsoleServices, ANotBuiltServiceWritesOneLogLinePerRun) {
  NotBuiltConsoleServices notBuilt;
  frmCons console;
  QStringList caught;
  gCaught = &caught;
  const QtMessageHandler before = qInstallMessageHandler(catchMessages);
  notBuilt.updplay(console, 2);
  notBuilt.updplay(console, 3);
  notBuilt.startAutomaticPlay(console);
  notBuilt.automaticPlayTick(console);  // the same service as the start
  qInstallMessageHandler(before);
  gCaught = nullptr;
  EXPECT_EQ(caught,
            (QStringList{"Next transition settings and daily log: not built in this version",
                         "Automatic play: not built in this version"}));
  EXPECT_FALSE(notBuilt.report("Automatic play"));
  EXPECT_TRUE(NotBuiltConsoleServices().report("Automatic play"));  // another run's root
}

}  // namespace
}  // namespace tarvo
