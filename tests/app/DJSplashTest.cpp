// The splash's start-up checks over a fake display, a fixed list of sound output devices and a
// fresh program folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include "StuckBackend.h"
#include "app/AudioPeriod.h"
#include "app/DJSplash.h"
#include "app/EndProgram.h"
#include "app/StartupForms.h"
#include "app/globals.h"
#include "app/mMixer.h"
#include "platform/audio/AudioEngine.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/system/DisplayModes.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsWritten.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;

// A display offering a fixed list of modes; a switch changes the current size to a listed one.
class FakeDisplay : public DisplayModes {
 public:
  // The sizes on offer. setSize() accepts a size only when both width and height equal an entry;
  // the third member of a mode is not compared.
  std::vector<DisplayMode> modes;
  // The size now shown. It starts at the optimum 1280 x 1024, so a case that leaves it alone meets
  // no question about the resolution.
  QSize current{1280, 1024};
  // Each size asked for, refused ones included, so an empty list proves that no switch was even
  // tried.
  std::vector<QSize> requests;

  DisplayModeList listModes() override {
    DisplayModeList l;
    l.status = DisplayModeStatus::Ok;
    l.current = current;
    l.modes = modes;
    return l;
  }
  // Records the request before looking it up, then changes the current size only on a match. An
  // unlisted size gives BadMode and leaves the current size as it was.
  DisplayModeStatus setSize(int w, int h) override {
    requests.emplace_back(w, h);
    for (const DisplayMode& m : modes) {
      if (m.width == w && m.height == h) {
        current = QSize(w, h);
        return DisplayModeStatus::Ok;
      }
    }
    return DisplayModeStatus::BadMode;
  }
};

// Builds modes from bare sizes, each with 60 as the third member: {{800, 600}} becomes one mode
// {800, 600, 60}. The order of the list is kept.
std::vector<DisplayMode> sizes(std::initializer_list<QSize> list) {
  std::vector<DisplayMode> out;
  for (const QSize& s : list) out.push_back({s.width(), s.height(), 60});
  return out;
}

// A fixed system record, so the expected texts do not depend on the computer the tests run on. Its
// fields come back in kPlatformLine as name, build (0), major (6), minor (1) and csdVersion.
OSVersionRecord linuxRecord() {
  OSVersionRecord r;
  r.platformId = OSVersionRecord::kLinux;
  r.majorVersion = 6;
  r.minorVersion = 1;
  r.buildNumber = 0;
  r.csdVersion = QStringLiteral("6.1.0-18-amd64");
  r.systemName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
  return r;
}

// What Label3 holds once the platform check has passed. It ends in a line break and the sound
// report begins with another, so an empty line stands between them; with no usable device the
// caption is exactly this text.
const QString kPlatformLine =
    QStringLiteral("Platform Debian GNU/Linux 12 (bookworm) : 0 : 6 : 1 : 6.1.0-18-amd64\r\n");

// Gives "<missing>" for a file that cannot be opened, so that a missing file and an empty one (an
// empty array) compare differently.
QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

// A failed ASSERT_TRUE leaves only this function, which is why it returns void; the calling case
// is marked as failed but runs on. The file is closed on return, so the splash then reads the full
// content.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// Puts a replacement behind each thing the splash asks or changes: environment, display, system
// record, device list, end of the program and console. Several of these hooks capture the fixture,
// so TearDown() has to take them out again before it is destroyed.
class DJSplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment is redirected before App::Path() is asked below, so that a path built on the
    // data home falls in this case's temporary folder.
    saveEnv("XDG_DATA_HOME", QString::fromStdString(dataHome.path()));
    saveEnv("XDG_CONFIG_HOME", QString::fromStdString(configHome.path()));
    // A socket that does not exist keeps the PulseAudio client library away from a sound server
    // running on the computer.
    saveEnv("PULSE_SERVER", QStringLiteral("unix:/nonexistent-tarvo-folder/native"));
    appFolder = App::Path();
    // The jingle folder is made here and entered as gPaths[2] below. The quiz folders are left to
    // the splash, which makes them itself.
    jingles = QString::fromStdString(dataHome.file("Jingles"));
    QDir().mkpath(jingles);

    auto fake = std::make_unique<FakeDisplay>();
    // The plain pointer is taken before the move, as `fake` is null afterwards. It lets a case
    // change the modes and the current size while setDisplayModes() holds the object.
    display = fake.get();
    display->modes = sizes({{800, 600}, {1024, 768}, {1280, 1024}});
    setDisplayModes(std::move(fake));
    // The screen metrics read the fake display at each call, so after a switch they give the new
    // size; any other metric is 0.
    DJSplash::setSystemSources(linuxRecord, [this](SystemMetric m) {
      if (m == SystemMetric::CxScreen) return display->current.width();
      if (m == SystemMetric::CyScreen) return display->current.height();
      return 0;
    });
    // Ending the program is only noted, so the test process lives on and a case can count the
    // calls. Code that follows such an end in the splash must therefore stop by itself, which the
    // cases check.
    setEndProgramHandler([this](int code) { endCodes.push_back(code); });
    gShowConsoleHook = [this] { ++consoleShown; };
    devices({QStringLiteral("Main Out")});

    gPaths = {};
    gPaths[2] = jingles;
    gPflEnabled = false;
    gPflDevice = 0;
    gPflDeviceName.clear();
    gScreenWidth.clear();
    gScreenHeight.clear();
    gDisplayModeChanged = false;
    // Starts as true so that the hand-over to the console can be seen to clear it.
    gStopRequested = true;
  }

  // Runs in a fixed order: unload the splash while the hooks still work, let the pending work
  // finish, then remove the hooks and restore the environment.
  void TearDown() override {
    if (isLoaded<DJSplash>()) {
      DJSplash& s = form<DJSplash>();
      // Unloading a splash that found no mixer shows the close-down message. If the case has not
      // gone through that already, the box needs an answer here.
      if (s.noMixer() && endCodes.empty()) {
        ScriptedDialogs close;
        close.answerMsgBox(vbOK);
        unload(s);
      } else {
        unload(s);
      }
    }
    flushDeferredDeletes();
    // What the case's windows handed to the settings' writer reaches its folder before it goes.
    test::settingsWritten();
    if (stuck) {
      // The hanging device list is let go and waited for before the backend is dropped, so no
      // listing from this case is still running when the next one starts.
      stuck->release();
      test::waitForListingToEnd();
      AudioEngine::instance().setBackend(nullptr);
    }
    // The engine is one object for the whole process and the splash sets its period from the
    // settings, so the default is put back for later tests.
    AudioEngine::instance().setPeriodFrames(kDefaultPeriodFrames);
    // These hooks refer to this fixture or to objects of the case; left in place, they would be
    // called after those are gone.
    gShowConsoleHook = nullptr;
    setEndProgramHandler({});
    setMixerDeviceNameProvider({});
    DJSplash::setSystemSources({}, {});
    setDisplayModes(nullptr);
    // Goes backwards so that a variable saved twice ends with its first value: with "1" replaced
    // by "2" and then by "3", the entries hold "1" and "2", and undoing them last to first leaves
    // "1".
    for (auto it = env.rbegin(); it != env.rend(); ++it) {
      if (it->had)
        qputenv(it->name, it->value);
      else
        qunsetenv(it->name);
    }
    gPaths = {};
  }

  // Notes the old state before overwriting it. Only the pointer to the name is kept, so the name
  // must live until TearDown(), as a string literal does.
  void saveEnv(const char* name, const QString& value) {
    env.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv(name, value.toUtf8());
  }

  // Replaces the device list the splash will see, so call it before start(). The names are
  // captured by copy, as the provider is called after this function has returned.
  void devices(QStringList names) {
    setMixerDeviceNameProvider([names] { return names; });
  }

  // Loads the splash and activates it as the window system does: the whole check sequence runs.
  DJSplash& start() {
    DJSplash& s = form<DJSplash>();
    // The checks, message boxes included, run inside this call. A case must therefore queue its
    // answers before start(), and finds the results ready when it returns.
    FormActivation::instance().windowActivated(&s);
    return s;
  }

  QString app(const QString& name) const { return appFolder + QLatin1Char('/') + name; }

  struct SavedEnv {
    const char* name;
    // Tells a variable that was not set from one set to an empty text: the first is removed again
    // in TearDown(), the second is written back.
    bool had;
    QByteArray value;
  };
  std::vector<SavedEnv> env;
  // Both folders are members, so they are deleted only after TearDown(), when the settings have
  // been written.
  test::TempDir dataHome;
  test::TempDir configHome;
  QString appFolder;
  QString jingles;
  // Not owned; set in SetUp() and valid while the fake is installed as the display.
  FakeDisplay* display = nullptr;
  // Null except in the case with the hanging sound server; TearDown() uses it to decide whether
  // there is a listing to release.
  std::shared_ptr<test::StuckBackend> stuck;
  std::vector<int> endCodes;
  int consoleShown = 0;
};

// ---- Sound devices and the hand-over -----------------------------------------------------------

TEST_F(DJSplashTest, OneDeviceLeavesPflOffAndHandsOverToTheConsole) {
  // No answers are queued, as this path must show no message box; the empty list of prompts below
  // confirms it.
  ScriptedDialogs dialogs;
  DJSplash& s = start();

  EXPECT_EQ(s.Label3->Caption(),
            kPlatformLine + QStringLiteral("\r\nDefault Output Device is Main Out\r\n"
                                           "Single Sound Output Device Installed : PFL Was Not "
                                           "Enabled !"));
  EXPECT_FALSE(gPflEnabled);
  EXPECT_FALSE(s.noMixer());
  // The interval is set when the sequence gets to its end, so the cases use 10000 as the sign of a
  // complete run and 0 as the sign of one that stopped early.
  EXPECT_EQ(s.Timer1->Interval(), 10000);
  EXPECT_TRUE(dialogs.prompts().isEmpty());
  EXPECT_EQ(s.Caption(), QStringLiteral("TARVO 2007"));
  EXPECT_EQ(s.lblProductName->Caption(), QStringLiteral("TARVO 2007 Version 1.1.4 - Build 6"));
  EXPECT_TRUE(s.lblCompany->Caption().startsWith(QStringLiteral("Source Owner ")));
  EXPECT_EQ(s.lblPlatform->Caption(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
  // The checks alone do not show the console; that waits for the timer.
  EXPECT_EQ(consoleShown, 0);

  // The handler is called directly, which spares the case the ten seconds of the timer.
  s.Timer1_Timer();
  EXPECT_FALSE(isLoaded<DJSplash>());
  EXPECT_EQ(consoleShown, 1);
  EXPECT_FALSE(gStopRequested);
  EXPECT_TRUE(endCodes.empty());
}

// With two devices the report names the first as the default output and ends with the stored PFL
// choice. The name and the number are read separately: "Gone Card" with "x" keeps the name but
// gives device -1.
TEST_F(DJSplashTest, TwoDevicesEnablePflAndReportTheStoredDevice) {
  struct Case {
    const char* storedName;  // nullptr: nothing stored
    const char* storedNumber;
    const char* tail;
    int device;
    const char* deviceName;
  };
  const Case cases[] = {
      {nullptr, nullptr, "(Please Select PFL Device In Configuration)", -1, "None"},
      {"Headphones", "1", " Current PFL Device is Headphones", 1, "Headphones"},
      // A stored name that no longer exists is reported all the same; a number that is not one
      // counts as none.
      {"Gone Card", "x", " Current PFL Device is Gone Card", -1, "Gone Card"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    // Clears the section so that the name and number stored by one row do not reach the next.
    DeleteSetting(QStringLiteral("Startup"));
    if (c.storedName) {
      SaveSetting(QStringLiteral("Startup"), QStringLiteral("PFLDeviceName"),
                  QString::fromUtf8(c.storedName));
      SaveSetting(QStringLiteral("Startup"), QStringLiteral("PFLDevice"),
                  QString::fromUtf8(c.storedNumber));
    }
    devices({QStringLiteral("Main Out"), QStringLiteral("Headphones")});
    // The row before turned this on; it must be off again for the check below to prove anything.
    gPflEnabled = false;
    ScriptedDialogs dialogs;
    DJSplash& s = start();

    EXPECT_EQ(s.Label3->Caption(), kPlatformLine +
                                       QStringLiteral("\r\nDefault Output Device is Main Out\r\n"
                                                      "2 Sound Output Devices Installed: PFL Was "
                                                      "Enabled. \r\n") +
                                       QString::fromUtf8(c.tail));
    EXPECT_TRUE(gPflEnabled);
    EXPECT_EQ(gPflDevice, c.device);
    EXPECT_EQ(gPflDeviceName, QString::fromUtf8(c.deviceName));
    // Unloading the splash hands over to the console just as the timer does, hence one call for
    // each row and the counter set back to 0.
    unload(s);
    EXPECT_EQ(consoleShown, 1);
    consoleShown = 0;
    flushDeferredDeletes();
  }
}

TEST_F(DJSplashTest, NoDeviceWarnsGoesOnAndClosesDownWhenTheSplashUnloads) {
  devices({});
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("No Audio Mixers Were Detected! "));
  DJSplash& s = start();

  // An ASSERT, since the lines below index the first box and must not run without one.
  ASSERT_EQ(dialogs.msgBoxes().size(), 1);
  EXPECT_EQ(dialogs.msgBoxes()[0].prompt, QStringLiteral("No Audio Mixers Were Detected! "));
  EXPECT_EQ(dialogs.msgBoxes()[0].buttons, vbCritical);
  EXPECT_TRUE(s.noMixer());
  EXPECT_EQ(s.Label3->Caption(), kPlatformLine);
  // The rest of the sequence still ran.
  EXPECT_TRUE(QFileInfo(app(QStringLiteral("RequestFiles/Messages.txt"))).isFile());
  EXPECT_EQ(s.Timer1->Interval(), 10000);
  // The warning by itself ends nothing: noMixer() is remembered, and the program closes down only
  // when the splash unloads.
  EXPECT_TRUE(endCodes.empty());

  // The second answer is for the close-down message, which appears during the unload that the
  // timer starts.
  dialogs.answerMsgBox(vbOK);
  s.Timer1_Timer();
  EXPECT_EQ(dialogs.prompts().last(),
            QStringLiteral("A Critical Error Occured While Evaluating Audio Capabilities\r\n"
                           "TARVO 2007 Needs To Close Down !"));
  // Only the number of ends is checked, not the code passed.
  EXPECT_EQ(endCodes.size(), 1u);
  EXPECT_EQ(consoleShown, 0);
  EXPECT_TRUE(display->requests.empty());  // nothing was switched, so nothing is put back
}

// Follows one switch there and back: 1024 x 768 is measured, OK changes it to 1280 x 1024, and the
// close-down returns it to 1024 x 768 and clears the flag.
TEST_F(DJSplashTest, NoDeviceCloseDownPutsASwitchedDisplayBack) {
  display->current = QSize(1024, 768);
  devices({});
  ScriptedDialogs dialogs;
  // The answers are queued in the order of the checks: the display comes before the sound devices.
  dialogs.answerMsgBox(vbOK, QStringLiteral("Your Current Screen Resolution Is Set To 1024 x 768"));
  dialogs.answerMsgBox(vbOK, QStringLiteral("No Audio Mixers Were Detected!"));
  DJSplash& s = start();
  EXPECT_EQ(display->current, QSize(1280, 1024));
  EXPECT_TRUE(gDisplayModeChanged);

  dialogs.answerMsgBox(vbOK, QStringLiteral("Needs To Close Down !"));
  s.Timer1_Timer();
  EXPECT_EQ(display->current, QSize(1024, 768));
  EXPECT_FALSE(gDisplayModeChanged);
  EXPECT_EQ(endCodes.size(), 1u);
}

// A sound server that accepts the connection and never answers held the splash for about 30 s,
// then left a device list naming a device that does not exist.
TEST_F(DJSplashTest, ASoundServerThatDoesNotAnswerIsSaidWithoutFreezingTheSplash) {
  setMixerDeviceNameProvider({});  // the audio engine's own list
  stuck = std::make_shared<test::StuckBackend>(QStringList{QStringLiteral("Main Out")});
  AudioEngine::instance().setBackend(stuck);
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  // Counts turns of the event loop while start() waits. Ten ticks of 50 ms, as asked for below,
  // mean that the loop was served for about half a second or more.
  tick.start(50);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("The Sound Server Does Not Answer! "));
  DJSplash& s = start();

  ASSERT_EQ(dialogs.msgBoxes().size(), 1);
  EXPECT_EQ(dialogs.msgBoxes()[0].prompt, QStringLiteral("The Sound Server Does Not Answer! "));
  EXPECT_EQ(dialogs.msgBoxes()[0].buttons, vbCritical);
  EXPECT_TRUE(stuck->stuck());  // it gave up while the server still hung
  EXPECT_GE(ticks, 10);         // and the event loop ran meanwhile: the splash kept drawing
  EXPECT_TRUE(s.noMixer());
  EXPECT_FALSE(gPflEnabled);
  EXPECT_EQ(s.Label3->Caption(), kPlatformLine);  // no device is named
  EXPECT_EQ(s.Timer1->Interval(), 10000);

  // As with no device at all, the hand-over closes the program down.
  dialogs.answerMsgBox(vbOK, QStringLiteral("Needs To Close Down !"));
  s.Timer1_Timer();
  EXPECT_EQ(endCodes.size(), 1u);
  EXPECT_EQ(consoleShown, 0);
}

// Covers how a stored period is read: blanks around a number are ignored (" 1024 " gives 1024),
// text gives the default, and a number out of range is brought to the nearer limit ("16" to the
// minimum, "1000000" to the maximum).
TEST_F(DJSplashTest, TheSoundCheckTakesTheAudioPeriodFromTheSettings) {
  struct Case {
    const char* stored;  // nullptr: nothing stored
    int period;
  };
  const Case cases[] = {
      {nullptr, kDefaultPeriodFrames}, {"2048", 2048},           {" 1024 ", 1024},
      {"fast", kDefaultPeriodFrames},  {"16", kMinPeriodFrames}, {"1000000", kMaxPeriodFrames}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    DeleteSetting(kAudioPeriodSection, kAudioPeriodKey);
    if (c.stored) SaveSetting(kAudioPeriodSection, kAudioPeriodKey, QString::fromUtf8(c.stored));
    // Moves the engine off the result of the row before, so that the expected value must come from
    // this start.
    AudioEngine::instance().setPeriodFrames(333);
    ScriptedDialogs dialogs;
    DJSplash& s = start();
    EXPECT_EQ(AudioEngine::instance().periodFrames(), c.period);
    EXPECT_EQ(AudioPeriodSetting(), c.period);
    unload(s);
    flushDeferredDeletes();
  }
  // Saving writes the plain decimal text under the same section and key that the rows above read
  // from.
  SaveAudioPeriodSetting(4096);
  EXPECT_EQ(GetSetting(kAudioPeriodSection, kAudioPeriodKey), QStringLiteral("4096"));
}

// ---- Operating system and display ------------------------------------------------------------

TEST_F(DJSplashTest, AnotherPlatformEndsTheProgramBeforeAnyOtherCheck) {
  // Replaces the record from SetUp() with one of another platform. The screen source is left
  // empty, as this start must stop before it measures the screen.
  DJSplash::setSystemSources(
      [] {
        OSVersionRecord r;
        r.platformId = 1;  // the 95/98/Me family
        r.majorVersion = 4;
        r.minorVersion = 10;
        r.buildNumber = 1998;
        return r;
      },
      {});
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("TARVO 2007Cannot be Run On "));
  start();
  ASSERT_EQ(dialogs.msgBoxes().size(), 1);
  EXPECT_TRUE(dialogs.msgBoxes()[0].prompt.endsWith(QStringLiteral(" Platform")));
  EXPECT_EQ(dialogs.msgBoxes()[0].title, QStringLiteral("TARVO 2007"));
  EXPECT_EQ(endCodes.size(), 1u);
  // An empty width shows that the screen was not measured, and the absent folder below that the
  // file steps did not run either.
  EXPECT_TRUE(gScreenWidth.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(app(QStringLiteral("RequestFiles"))));
}

TEST_F(DJSplashTest, DisplayBelow1024x768SwitchesOnOk) {
  display->current = QSize(800, 600);
  ScriptedDialogs dialogs;
  // Queued without a text to match; the whole prompt is compared further down instead.
  dialogs.answerMsgBox(vbOK);
  DJSplash& s = start();

  ASSERT_GE(dialogs.msgBoxes().size(), 1);
  const MsgBoxRequest& q = dialogs.msgBoxes()[0];
  EXPECT_EQ(q.buttons, vbOKCancel + vbExclamation);
  EXPECT_EQ(
      q.prompt,
      QStringLiteral("Your Current Screen Resolution Is Set To 800 x 600\r\n"
                     "For Optimum Display, TARVO 2007 Requires A Resolution Of 1280 x 1024 !\r\n"
                     "Would You Like TARVO 2007 to Change The Resolution ?\r\n"
                     "( Your Origenal Settings Will Be Restored After You Exit TARVO 2007 ) !\r\n"
                     "-- CRITICAL WARNING -- \r\n"
                     "Although your video card is capable of displaying at this resolution, your "
                     "MONITOR may not be !!\r\n"
                     "To Avoid SERIOUS MONITOR DAMAGE, Ensure That Your MONITOR Is Capable of "
                     "Displaying at 1280 x 1024 Resolution ! !"));
  // OK leads to a real request to the display, and the flag is set so that the old size can be put
  // back later.
  EXPECT_EQ(display->current, QSize(1280, 1024));
  EXPECT_TRUE(gDisplayModeChanged);
  // The size measured before the switch is what the console puts back.
  EXPECT_EQ(gScreenWidth, QStringLiteral("800"));
  EXPECT_EQ(gScreenHeight, QStringLiteral("600"));
  EXPECT_TRUE(s.Label3->Caption().contains(QStringLiteral("Default Output Device is Main Out")));
  EXPECT_TRUE(endCodes.empty());
}

// 800 x 600 is below the minimum, so refusing the switch leaves nothing to go on with: a second
// message follows and the program ends.
TEST_F(DJSplashTest, DisplayBelow1024x768EndsTheProgramOnCancel) {
  display->current = QSize(800, 600);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbCancel, QStringLiteral("Your Current Screen Resolution"));
  dialogs.answerMsgBox(vbOK);
  DJSplash& s = start();

  EXPECT_EQ(dialogs.prompts().last(),
            QStringLiteral("TARVO 2007 Cannot Continue at The Current Display Settings !"));
  EXPECT_EQ(endCodes.size(), 1u);
  EXPECT_FALSE(gDisplayModeChanged);
  EXPECT_EQ(display->current, QSize(800, 600));
  // Nothing after the display check ran.
  EXPECT_FALSE(s.Label3->Caption().contains(QStringLiteral("Default Output Device")));
  EXPECT_FALSE(QFileInfo::exists(app(QStringLiteral("RequestFiles"))));
  // The timer was never set, so a stopped sequence cannot hand over to the console later.
  EXPECT_EQ(s.Timer1->Interval(), 0);
}

// 1152 x 864 lies between the minimum 1024 x 768 and the optimum 1280 x 1024. The question is
// still asked, but Cancel is accepted and the start goes on at that size.
TEST_F(DJSplashTest, CancelAtAUsableSizeGoesOnUnchanged) {
  display->modes = sizes({{1024, 768}, {1152, 864}, {1280, 1024}});
  display->current = QSize(1152, 864);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbCancel, QStringLiteral("Is Set To 1152 x 864"));
  DJSplash& s = start();
  EXPECT_FALSE(gDisplayModeChanged);
  // Cancel must not reach the display at all, not even with a request for the same size.
  EXPECT_TRUE(display->requests.empty());
  EXPECT_EQ(s.Timer1->Interval(), 10000);
  EXPECT_TRUE(endCodes.empty());
}

TEST_F(DJSplashTest, DisplayWithoutTheOptimumModeWarnsAndGoesOn) {
  // The minimum is listed but the optimum is not, so there is nothing to switch to: the splash
  // shows a notice in place of the question.
  display->modes = sizes({{800, 600}, {1024, 768}});
  display->current = QSize(1024, 768);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK,
                       QStringLiteral("Your P.C. Cannot Display At The Optimum Resolution of "
                                      "1280 x 1024!\r\nTo Get the full benefit of TARVO 2007's "
                                      "display, your video card may require upgrading."));
  DJSplash& s = start();
  EXPECT_EQ(dialogs.msgBoxes().size(), 1);  // no question follows
  EXPECT_EQ(s.Timer1->Interval(), 10000);
  EXPECT_TRUE(endCodes.empty());
}

TEST_F(DJSplashTest, DisplayWithoutTheMinimumModeEndsTheProgram) {
  // Without 1024 x 768 in the list no switch could help, so the program ends without asking,
  // before the sound devices are looked at.
  display->modes = sizes({{800, 600}});
  display->current = QSize(800, 600);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(
      vbOK, QStringLiteral("Your Pc Cannot Display At The Minimum Display Resolution of "
                           "1024 x 768 Required By TARVO 2007 To Function Correctly !\r\n"
                           "The video card on this p.c. may require upgrading!"));
  DJSplash& s = start();
  EXPECT_EQ(endCodes.size(), 1u);
  EXPECT_FALSE(s.Label3->Caption().contains(QStringLiteral("Default Output Device")));
}

// ---- Files and folders of the program folder ---------------------------------------------------

TEST_F(DJSplashTest, MakesTheRequestFilesAndTheInfoBank) {
  ScriptedDialogs dialogs;
  start();
  EXPECT_EQ(readAll(app(QStringLiteral("RequestFiles/Messages.txt"))),
            QByteArray("Happy Birthday\r\nHappy Anniversary\r\nCongratulations On New Baby\r\n"));
  const QByteArray male = readAll(app(QStringLiteral("RequestFiles/NamesMale.txt")));
  const QByteArray female = readAll(app(QStringLiteral("RequestFiles/NamesFem.txt")));
  // The last entry has its line break too, so the count of breaks equals the count of names.
  EXPECT_EQ(male.count("\r\n"), 7);
  EXPECT_EQ(female.count("\r\n"), 6);
  // join() puts breaks only between the entries, six for seven names; the one added at the end
  // makes up the seventh.
  EXPECT_EQ(male, DJSplash::defaultRequestEntries(QStringLiteral("NamesMale.txt"))
                          .join(QStringLiteral("\r\n"))
                          .toUtf8() +
                      "\r\n");
  EXPECT_TRUE(QFileInfo(app(QStringLiteral("Info Bank"))).isDir());
  EXPECT_TRUE(QFileInfo(app(QStringLiteral("Quiz Mixers"))).isDir());
  EXPECT_TRUE(QFileInfo(app(QStringLiteral("Quiz Intros"))).isDir());
}

// Whether a file exists decides, not what is in it: the empty NamesFem.txt stays empty, while
// NamesMale.txt, which is not there, is still made with its seven names.
TEST_F(DJSplashTest, ExistingRequestFilesStayAsTheyAre) {
  QDir().mkpath(app(QStringLiteral("RequestFiles")));
  writeFile(app(QStringLiteral("RequestFiles/Messages.txt")), "Get Well Soon\r\n");
  writeFile(app(QStringLiteral("RequestFiles/NamesFem.txt")), "");
  ScriptedDialogs dialogs;
  start();
  EXPECT_EQ(readAll(app(QStringLiteral("RequestFiles/Messages.txt"))),
            QByteArray("Get Well Soon\r\n"));
  EXPECT_EQ(readAll(app(QStringLiteral("RequestFiles/NamesFem.txt"))), QByteArray());
  EXPECT_EQ(readAll(app(QStringLiteral("RequestFiles/NamesMale.txt"))).count("\r\n"), 7);
}

TEST_F(DJSplashTest, ARequestFileFailureIsShownAndEndsThatStepOnly) {
  // A plain file under the folder's name makes it impossible to create the folder, even for a user
  // who may write anywhere.
  writeFile(app(QStringLiteral("RequestFiles")), "a file in the folder's place");
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK);
  DJSplash& s = start();
  ASSERT_EQ(dialogs.msgBoxes().size(), 1);
  EXPECT_FALSE(dialogs.msgBoxes()[0].prompt.isEmpty());
  // The Info Bank belongs to the step that failed and comes after the request files in it, so it
  // is not made; the later steps still run.
  EXPECT_FALSE(QFileInfo::exists(app(QStringLiteral("Info Bank"))));
  EXPECT_EQ(s.Timer1->Interval(), 10000);  // the sequence still ends normally
  s.Timer1_Timer();
  EXPECT_EQ(consoleShown, 1);
}

// The prefix chooses the target folder and is cut off: "ROZEROD-Mix One.mp3" becomes "Quiz
// Mixers/Mix One.mp3". Prefix and extension match in any case, and the rest of the name keeps its
// own, as "tarvoin-Welcome.MP3" shows.
TEST_F(DJSplashTest, FirstStartMovesPrefixedMp3FilesWhereTheyBelong) {
  writeFile(app(QStringLiteral("ROZEROD-Mix One.mp3")), "mixer");
  writeFile(app(QStringLiteral("tarvoin-Welcome.MP3")), "intro");
  writeFile(app(QStringLiteral("TARVOJG-Air Horn.mp3")), "jingle");
  writeFile(app(QStringLiteral("TARVOJG-Taken.mp3")), "new jingle");
  // Differs from "Taken.mp3" only in case. On a file system that tells cases apart both names
  // could exist, so the splash has to compare them itself.
  writeFile(jingles + QStringLiteral("/taken.mp3"), "old jingle");
  // This file has a known prefix but the wrong extension, and the next one the right extension but
  // no prefix; both must stay.
  writeFile(app(QStringLiteral("ROZEROD-Notes.txt")), "not an mp3");
  writeFile(app(QStringLiteral("Other.mp3")), "no prefix");
  ScriptedDialogs dialogs;
  start();

  EXPECT_EQ(readAll(app(QStringLiteral("Quiz Mixers/Mix One.mp3"))), QByteArray("mixer"));
  EXPECT_EQ(readAll(app(QStringLiteral("Quiz Intros/Welcome.MP3"))), QByteArray("intro"));
  EXPECT_EQ(readAll(jingles + QStringLiteral("/Air Horn.mp3")), QByteArray("jingle"));
  EXPECT_FALSE(QFileInfo::exists(app(QStringLiteral("ROZEROD-Mix One.mp3"))));
  // A target name that exists already (in any case) leaves the file where it is.
  EXPECT_EQ(readAll(app(QStringLiteral("TARVOJG-Taken.mp3"))), QByteArray("new jingle"));
  EXPECT_EQ(readAll(jingles + QStringLiteral("/taken.mp3")), QByteArray("old jingle"));
  EXPECT_TRUE(QFileInfo::exists(app(QStringLiteral("ROZEROD-Notes.txt"))));
  EXPECT_TRUE(QFileInfo::exists(app(QStringLiteral("Other.mp3"))));
}

// Having nothing to move is no error: the folders are made and stay empty, and no message appears.
TEST_F(DJSplashTest, QuizMediaStepWithoutSampleFilesOnlyMakesTheFolders) {
  ScriptedDialogs dialogs;
  start();
  EXPECT_TRUE(QDir(app(QStringLiteral("Quiz Mixers"))).isEmpty());
  EXPECT_TRUE(QDir(app(QStringLiteral("Quiz Intros"))).isEmpty());
  EXPECT_TRUE(QDir(jingles).isEmpty());
  EXPECT_TRUE(dialogs.prompts().isEmpty());
}

TEST_F(DJSplashTest, LaterStartsMoveNothing) {
  // An existing "Quiz Mixers" folder is what marks a later start. The whole step is then skipped,
  // so the prefixed file stays and "Quiz Intros" is not made either.
  QDir().mkpath(app(QStringLiteral("Quiz Mixers")));
  writeFile(app(QStringLiteral("ROZEROD-Late.mp3")), "late");
  ScriptedDialogs dialogs;
  start();
  EXPECT_TRUE(QFileInfo::exists(app(QStringLiteral("ROZEROD-Late.mp3"))));
  EXPECT_TRUE(QDir(app(QStringLiteral("Quiz Mixers"))).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(app(QStringLiteral("Quiz Intros"))));
}

TEST_F(DJSplashTest, TheSequenceRunsOnceAlthoughTheSplashIsActivatedAgain) {
  // A size that raises the question makes a second run visible: it would ask again, and only one
  // answer is queued.
  display->current = QSize(1024, 768);
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbCancel, QStringLiteral("Your Current Screen Resolution"));
  DJSplash& s = start();
  // Drops what is remembered of the splash's activation, so that the next call counts as a new
  // one; the splash itself must then refuse to repeat its checks.
  FormActivation::instance().forget(&s);
  FormActivation::instance().windowActivated(&s);
  EXPECT_EQ(dialogs.msgBoxes().size(), 1);
}

}  // namespace
}  // namespace tarvo
