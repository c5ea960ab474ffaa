#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/Form.h"
#include "platform/forms/HeldButton.h"
#include "platform/forms/InputHold.h"
#include "platform/forms/KeyPreview.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"
#include "platform/forms/WriteWait.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/TextFile.h"
#include "support/HandOnMouse.h"
#include "support/TempDir.h"
#include "support/WindowSystem.h"
#include "support/WriteWaitWatch.h"
#include "support/XKeys.h"

namespace tarvo {
namespace {

// A save the DJ asks for while the background writer still has a job on the same file waits for
// that job with the event loop turning (a timer goes on ticking) and a notice naming the file; the
// program may close the form meanwhile, and the save is still made, after the job, once the job
// is done.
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
  // The notice's clock moves with the watch's ticks: it shows only once the event loop has
  // turned a few times inside the wait, however busy the machine.
  const int ticksBefore = watch.ticks;
  setWriteWaitClock([&watch, ticksBefore] { return qint64(watch.ticks - ticksBefore) * 100; });
  QTest::mouseClick(save, Qt::LeftButton);
  setWriteWaitClock({});
  writer.waitUntilWritten();

  EXPECT_TRUE(saved);
  EXPECT_GE(watch.ticks - ticksBefore, 3);  // 300 ms on the notice's clock
  EXPECT_TRUE(watch.said.startsWith("Writing to the disk")) << watch.said.toStdString();
  EXPECT_TRUE(watch.said.contains("band - song.tvf")) << watch.said.toStdString();
  EXPECT_EQ(writeWaitNotice(), nullptr);
  EXPECT_EQ(ReadLines(info), QStringList{"saved by the DJ"});
}

// A save that waits for a playlist whose name is 200 characters long: the notice fits the screen,
// the name shortened in its middle (its start and its end still read), and every line of its text
// drawn inside it.
TEST_F(WriteWaitTest, ANoticeForALongNameFitsTheScreen) {
  const QString name = "Wedding " + QString(184, u'x') + " End.lnk";
  ASSERT_EQ(name.size(), 200);
  const QString playlist = QString::fromStdString(tmp.path()) + "/" + name;
  writer.post(disk.hold(), {}, {playlist});

  Form* manager = newForm<Form>();
  auto* save = new CommandButton(manager, QStringLiteral("Cmdsave"));
  save->onClick = [&] { WriteLines(playlist, {"1~a - b.lnk"}); };
  manager->Show();
  QRect shown, screen, text;
  QStringList lines;
  int widestLine = 0;
  test::WriteWaitWatch watch([&] {
    QWidget* notice = writeWaitNotice();
    auto* label = notice->findChild<QLabel*>();
    shown = notice->frameGeometry();
    screen = notice->screen()->availableGeometry();
    text = label->contentsRect();
    lines = label->text().split('\n');
    for (const QString& line : lines)
      widestLine = std::max(widestLine, label->fontMetrics().horizontalAdvance(line));
    disk.letGo();
  });
  QTest::mouseClick(save, Qt::LeftButton);
  writer.waitUntilWritten();
  unload(*manager);

  ASSERT_FALSE(lines.isEmpty());
  EXPECT_LE(shown.width(), screen.width());
  EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.width();
  EXPECT_LE(widestLine, text.width());
  const QStringList named = lines.filter("Wedding");
  ASSERT_EQ(named.size(), 1) << lines.join('|').toStdString();
  EXPECT_TRUE(named.front().endsWith("End.lnk")) << named.front().toStdString();
  EXPECT_TRUE(named.front().contains(QChar(0x2026))) << named.front().toStdString();
}

// The same file saved again by the program (a tick that keeps the music going), and another
// window opened, while a click's save waits for the background writer: the window opens, the
// later save is made, and the first, older one is not written over it when its wait ends.
TEST_F(WriteWaitTest, ASecondSaveDuringTheWaitIsTheSaveThatStays) {
  writer.post(
      [info = info, hold = disk.hold()] {
        hold();
        WriteLines(info, {"length"});
      },
      {}, {info});

  Form* editor = newForm<Form>();
  auto* save = new CommandButton(editor, QStringLiteral("Command1"));
  QStringList finished;
  save->onClick = [&] {
    WriteLines(info, {"edit 1"});
    finished << "edit 1";
  };
  editor->Show();
  Form* other = nullptr;
  test::WriteWaitWatch watch([&] {
    other = newForm<Form>();
    other->Show();
    disk.letGo();
    WriteLines(info, {"edit 2"});  // made while the click's save still waits
    finished << "edit 2";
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

// A form that counts what reaches its own handlers.
class CountingForm : public Form {
 public:
  void Form_Activate() override { ++activations; }
  void Form_QueryUnload(int&, int) override { ++closeRequests; }
  int activations = 0;
  int closeRequests = 0;
};

// While a save waits for the disk, the user clicks a button, types into a box, closes the window
// through the window system and gives another window the keyboard: none of it reaches a handler,
// the window stays. A timer that keeps the music going ticks throughout; another timer does not,
// and ticks once the wait is over. The other window, the active one by then, gets its Activate
// after the wait.
TEST_F(WriteWaitTest, WhileASaveWaitsTheHandReachesNoHandlerAndOnlyTheMusicTicks) {
  writer.post([hold = disk.hold()] { hold(); }, {}, {info});
  auto* other = newForm<CountingForm>();
  other->Show();
  // The window the hand closes: should the close reach it, it goes (not at once: its save is
  // still on the stack), and the test says so instead of using it after it went.
  QPointer<CountingForm> editor = newForm<CountingForm>();
  auto* save = new CommandButton(editor, QStringLiteral("Command1"));
  save->setGeometry(0, 0, 80, 30);
  auto* play = new CommandButton(editor, QStringLiteral("Command2"));
  play->setGeometry(0, 40, 80, 30);
  QPointer<TextBox> text = new TextBox(editor, QStringLiteral("Text1"));
  text->setGeometry(0, 80, 120, 30);
  int plays = 0, changes = 0;
  play->onClick = [&] { ++plays; };
  text->onChange = [&] { ++changes; };
  auto* music = new VbTimer(editor, QStringLiteral("Timer1"));
  auto* display = new VbTimer(editor, QStringLiteral("Timer2"));
  int musicTicks = 0, displayTicks = 0;
  music->setKeepsMusicGoing(true);
  music->setHandler([&] { ++musicTicks; });
  display->setHandler([&] { ++displayTicks; });
  music->setInterval(5);
  display->setInterval(5);
  editor->Show();
  ASSERT_TRUE(test::giveKeyboard(editor));
  ASSERT_TRUE(QTest::qWaitFor([&] { return displayTicks > 0 && musicTicks > 0; }, 5000));

  const int otherActivationsBefore = other->activations;
  int displayTicksBefore = -1, displayTicksAfter = -1, otherActivations = -1;
  save->onClick = [&] {
    displayTicksBefore = displayTicks;
    WriteLines(info, {"saved"});
  };
  test::WriteWaitWatch watch([&] {
    QTest::mouseClick(play, Qt::LeftButton);
    QTest::keyClicks(text->findChild<QLineEdit*>(), QStringLiteral("abc"));
    test::closeByWindowManager(editor);
    EXPECT_TRUE(test::giveKeyboard(other));
    otherActivations = other->activations;
    const int ticks = musicTicks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return musicTicks >= ticks + 3; }, 5000));
    displayTicksAfter = displayTicks;
    disk.letGo();
  });
  const int ticksBefore = watch.ticks;
  setWriteWaitClock([&watch, ticksBefore] { return qint64(watch.ticks - ticksBefore) * 100; });
  QTest::mouseClick(save, Qt::LeftButton);
  setWriteWaitClock({});

  EXPECT_GE(watch.ticks - ticksBefore, 3);
  EXPECT_EQ(plays, 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(otherActivations, otherActivationsBefore);
  EXPECT_EQ(displayTicksAfter, displayTicksBefore);
  EXPECT_EQ(ReadLines(info), QStringList{"saved"});
  EXPECT_TRUE(editor && text) << "the window manager's close took the window";
  if (editor && text) {
    EXPECT_EQ(text->Text(), QString());
    EXPECT_EQ(editor->closeRequests, 0);
    EXPECT_TRUE(editor->isFormLoaded());
    EXPECT_TRUE(editor->isVisible());
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return displayTicks > displayTicksAfter; }, 5000));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return other->activations == otherActivationsBefore + 1; }, 5000));
  if (editor) unload(*editor);
  unload(*other);
}

// What the hand began before the wait, it ends: a button held down when its press handler's
// save began to wait, let go during the wait, lets go once the wait is over (its up handler runs
// then, not inside the save). A message box shown during the wait takes the user's answer.
TEST_F(WriteWaitTest, AHoldLetGoDuringTheWaitEndsAfterItAndABoxShownMeanwhileIsAnswered) {
  writer.post([hold = disk.hold()] { hold(); }, {}, {info});
  Form* console = newForm<Form>();
  auto* talk = new CommandButton(console, QStringLiteral("Command10"));
  talk->setGeometry(0, 0, 80, 30);
  int ups = 0, upsDuringTheWait = -1;
  bool answeredByHand = false;
  connectHold(
      talk, [&] { WriteLines(info, {"held"}); }, [&] { ++ups; });
  console->Show();
  test::WriteWaitWatch watch([&] {
    QTest::mouseRelease(talk, Qt::LeftButton);
    QMessageBox box(QMessageBox::Information, QStringLiteral("TARVO 2007"),
                    QStringLiteral("A message while the disk works"), QMessageBox::Ok);
    QTimer::singleShot(0, &box,
                       [&box] { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
    QTimer::singleShot(5000, &box, [&box] { box.reject(); });  // never a box left up for good
    box.exec();
    answeredByHand = box.clickedButton() == box.button(QMessageBox::Ok);
    upsDuringTheWait = ups;
    disk.letGo();
  });
  QTest::mousePress(talk, Qt::LeftButton);

  EXPECT_TRUE(answeredByHand);
  EXPECT_EQ(upsDuringTheWait, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ups == 1; }, 5000));
  unload(*console);
}

// Lets the event loop run until what the holds put off (releases, presses) has been given.
void untilTheHoldsAreFlushed() {
  ASSERT_TRUE(QTest::qWaitFor([] { return !inputHeld(); }, 5000));
  bool flushed = false;
  QTimer::singleShot(0, [&flushed] { flushed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&flushed] { return flushed; }, 5000));
}

// An assistive technology (a screen reader) works the controls by their accessibility interfaces,
// not by the window system's events: a press of a button, a box checked, a slider's value or a
// box's text set, a menu item chosen. While a save waits for the disk none of them reaches a
// handler, nor afterwards (a click given and let go of meanwhile); once the wait is over they work
// again.
TEST_F(WriteWaitTest, WhileASaveWaitsAnAssistiveTechnologyReachesNoHandler) {
  Form* form = newForm<Form>();
  auto* save = new CommandButton(form, QStringLiteral("Command1"));
  save->setGeometry(0, 0, 80, 30);
  auto* button = new CommandButton(form, QStringLiteral("Command2"));
  button->setGeometry(0, 40, 80, 30);
  auto* box = new CheckBox(form, QStringLiteral("Check1"));
  box->setGeometry(0, 80, 80, 30);
  auto* slider = new Slider(form, QStringLiteral("Slider1"));
  slider->setGeometry(0, 120, 120, 30);
  slider->setRange(0, 100);
  auto* text = new TextBox(form, QStringLiteral("Text1"));
  text->setGeometry(0, 160, 120, 30);
  auto* menu = new QMenu(form);
  QAction* item = menu->addAction(QStringLiteral("&New"));
  int handled = 0;
  button->onClick = [&] { ++handled; };
  box->onClick = [&] { ++handled; };
  slider->onChange = [&] { ++handled; };
  text->onChange = [&] { ++handled; };
  onMenuClick(item, [&] { ++handled; });
  form->Show();

  struct Row {
    const char* what;
    std::function<void()> act;
  };
  const Row rows[] = {
      {"a button pressed",
       [&] {
         QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
             QAccessibleActionInterface::pressAction());
       }},
      {"a box checked",
       [&] {
         QAccessible::queryAccessibleInterface(box)->actionInterface()->doAction(
             QAccessibleActionInterface::toggleAction());
       }},
      {"a slider's value set",
       [&] {
         QAccessible::queryAccessibleInterface(slider)->valueInterface()->setCurrentValue(
             slider->value() + 10);
       }},
      {"a box's text typed",
       [&] {
         QAccessible::queryAccessibleInterface(text->lineEdit())
             ->editableTextInterface()
             ->insertText(0, QStringLiteral("x"));
       }},
      {"a menu item chosen",
       [&] {
         QAccessibleInterface* items = QAccessible::queryAccessibleInterface(menu);
         ASSERT_EQ(items->childCount(), 1);
         items->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BackgroundWriter slowWriter;
    test::HeldDisk slowDisk;
    slowWriter.post([hold = slowDisk.hold()] { hold(); }, {}, {info});
    save->onClick = [&] { WriteLines(info, {"saved"}); };
    handled = 0;
    int handledDuringTheWait = -1;
    bool pressedDuringTheWait = true;
    test::WriteWaitWatch watch([&] {
      r.act();
      handledDuringTheWait = handled;
      // A press is shown down for a moment before its click.
      pressedDuringTheWait = button->isDown();
      slowDisk.letGo();
    });
    QTest::mouseClick(save, Qt::LeftButton);
    untilTheHoldsAreFlushed();
    EXPECT_EQ(handledDuringTheWait, 0);
    EXPECT_FALSE(pressedDuringTheWait);
    EXPECT_EQ(handled, 0);
    // Without a wait the same way reaches the handler.
    r.act();
    EXPECT_TRUE(QTest::qWaitFor([&] { return handled == 1; }, 5000));
  }
  unload(*form);
}

// No press is thrown away by a wait: a button that holds (a talk-over) pressed with the mouse, and
// a key of the form's own (a dub key) pressed, while a save waits for the disk, reach no handler
// meanwhile; once the wait is over, the one the hand still holds takes effect (and ends when the
// hand lets go), and the one the hand let go of during the wait reaches nothing, also when the
// hand holds the button or key down again elsewhere (the console's title bar, another program)
// as the wait ends.
TEST_F(WriteWaitTest, APressTheHandStillHoldsWhenTheWaitEndsTakesEffectThen) {
  struct Row {
    const char* what;
    bool mouse;
    bool letGo;
    bool downElsewhere;
    bool repeating = false;
  };
  const Row rows[] = {{"the button held", true, false, false},
                      {"the button pressed and let go", true, true, false},
                      {"the button let go, then held on the title bar", true, true, true},
                      {"the key held", false, false, false},
                      // Under X: the release of a repeat, its press not handled yet.
                      {"the key held, repeating", false, false, false, true},
                      {"the key pressed and let go", false, true, false},
                      {"the key let go, then held in another program", false, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BackgroundWriter slowWriter;
    test::HeldDisk slowDisk;
    slowWriter.post([hold = slowDisk.hold()] { hold(); }, {}, {info});
    Form* console = newForm<Form>();
    auto* talk = new CommandButton(console, QStringLiteral("Command10"));
    talk->setGeometry(0, 0, 80, 30);
    auto* save = new CommandButton(console, QStringLiteral("Command1"));
    save->setGeometry(0, 40, 80, 30);
    save->onClick = [&] { WriteLines(info, {"saved"}); };
    int downs = 0, ups = 0;
    connectHold(
        talk, [&] { ++downs; }, [&] { ++ups; });
    new KeyPreview(
        *console, [](const QKeyEvent& e) { return e.key() == Qt::Key_F12 ? 1 : 0; },
        [&](int, int) { ++downs; }, [&](int, int) { ++ups; });
    console->Show();
    ASSERT_TRUE(test::giveKeyboard(console));
    test::HandOnMouse mouse;
    test::HandOnKeys keys;
    int downsDuringTheWait = -1;
    test::WriteWaitWatch watch([&] {
      if (r.mouse) {
        mouse.press(talk);
        if (r.letGo) mouse.release(talk);
        // A press the window system gives to no window of the program.
        if (r.downElsewhere) mouse.down |= Qt::LeftButton;
      } else {
        keys.press(console, Qt::Key_F12);
        if (r.letGo) keys.release(console, Qt::Key_F12);
        if (r.repeating) test::sendXKey(console, QEvent::KeyRelease, Qt::Key_F12);
        if (r.downElsewhere) keys.down.insert(Qt::Key_F12);
      }
      downsDuringTheWait = downs;
      slowDisk.letGo();
    });
    QTest::mouseClick(save, Qt::LeftButton);
    untilTheHoldsAreFlushed();

    EXPECT_EQ(downsDuringTheWait, 0);
    EXPECT_EQ(downs, r.letGo ? 0 : 1);
    if (!r.letGo) {
      if (r.mouse)
        mouse.release(talk);
      else
        keys.release(console, Qt::Key_F12);
      EXPECT_TRUE(QTest::qWaitFor([&] { return ups == 1; }, 5000));
    }
    untilTheHoldsAreFlushed();
    EXPECT_EQ(ups, r.letGo ? 0 : 1);
    mouse.down = Qt::NoButton;
    keys.down.clear();
    unload(*console);
    flushDeferredDeletes();
  }
}

}  // namespace
}  // namespace tarvo
