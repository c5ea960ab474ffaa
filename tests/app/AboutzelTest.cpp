// The About box: its texts, the library credits read at run time, and the hand-back to the console
// however it is closed.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/Aboutzel.h"
#include "app/StartupForms.h"
#include "app/globals.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"

namespace tarvo {
namespace {

// Puts a counter in place of the global return-to-console hook, so that a test can see how often
// the form handed control back.
class AboutzelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gReturnToConsoleHook;
    gReturnToConsoleHook = [this] { ++consoleBack; };
  }
  void TearDown() override {
    // A test may already have closed the form, so it is unloaded only if still loaded. This comes
    // before the hook is restored, so a hand-back during the unload still reaches the counter and
    // not the saved hook.
    if (isLoaded<Aboutzel>()) unload(form<Aboutzel>());
    flushDeferredDeletes();
    gReturnToConsoleHook = saved_;
    gStopRequested = false;
  }
  int consoleBack = 0;

 private:
  std::function<void()> saved_;
};

TEST_F(AboutzelTest, ShowsTheProgramAndTheLibrariesItIsBuiltOn) {
  Aboutzel& a = form<Aboutzel>();
  EXPECT_EQ(a.Caption(), "About TARVO 2007");
  EXPECT_EQ(a.lblTitle->Caption(), "TARVO 2007");
  EXPECT_EQ(a.lblVersion->Caption(), "Version 1.1.4");
  EXPECT_EQ(a.lblDescription->Caption(), App::ProductName());
  EXPECT_EQ(a.lblDisclaimer->Caption(), App::LegalCopyright());
  const LibraryVersions v = libraryVersions();
  // Two or three numeric parts pass, such as 3.100 or 2.0.14; an empty version fails.
  const QRegularExpression number("^\\d+\\.\\d+(\\.\\d+)?$");
  for (const QString& version : {v.lame, v.sndfile, v.samplerate, v.sdl, v.pulse, v.qt})
    EXPECT_TRUE(number.match(version).hasMatch()) << version.toStdString();
  EXPECT_TRUE(a.Label3->Caption().contains("LAME " + v.lame));
  EXPECT_TRUE(a.Label6->Caption().contains("libsndfile " + v.sndfile));
  EXPECT_TRUE(a.Label6->Caption().contains("SDL " + v.sdl));
  EXPECT_TRUE(a.Label1->Caption().contains("Qt " + v.qt));
}

TEST_F(AboutzelTest, OkAndTheCloseBoxBothHandTheConsoleBack) {
  // Starts as true, so that the check below shows the closing form cleared it.
  gStopRequested = true;
  form<Aboutzel>().Command1->click();
  EXPECT_FALSE(isLoaded<Aboutzel>());
  EXPECT_EQ(consoleBack, 1);
  EXPECT_FALSE(gStopRequested);
  flushDeferredDeletes();

  Aboutzel& again = form<Aboutzel>();
  again.Show();
  again.close();
  EXPECT_FALSE(isLoaded<Aboutzel>());
  // The count runs on from the OK click: one plus one.
  EXPECT_EQ(consoleBack, 2);
}

}  // namespace
}  // namespace tarvo
