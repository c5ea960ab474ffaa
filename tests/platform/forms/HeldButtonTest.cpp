#include <gtest/gtest.h>

#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/forms/DoEvents.h"
#include "platform/forms/HeldButton.h"
#include "platform/forms/Image.h"
#include "support/HandOnMouse.h"

namespace tarvo {
namespace {

// A window with the held button and a second button; the hold's ends are recorded in order.
struct HoldFixture {
  HoldFixture() {
    window.resize(200, 100);
    held = new QPushButton(QStringLiteral("Hold"), &window);
    held->setGeometry(10, 10, 80, 30);
    other = new QPushButton(QStringLiteral("Other"), &window);
    other->setGeometry(100, 10, 80, 30);
    watch = connectHold(
        held, [this] { ends.push_back("down"); }, [this] { ends.push_back("up"); });
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  QPushButton* held;
  QPushButton* other;
  HeldButton* watch;
  std::vector<const char*> ends;
};

using Ends = std::vector<const char*>;

// What the program does to the button under the hand: none of it ends the hold.
TEST(HeldButton, OnlyTheHandsReleaseEndsAMouseHold) {
  struct Case {
    const char* name;
    void (*underTheHand)(HoldFixture&);
    void (*afterwards)(HoldFixture&);
  };
  const Case cases[] = {
      {"nothing", [](HoldFixture&) {}, [](HoldFixture&) {}},
      {"disabled", [](HoldFixture& f) { f.held->setEnabled(false); },
       [](HoldFixture& f) { f.held->setEnabled(true); }},
      {"window disabled", [](HoldFixture& f) { f.window.setEnabled(false); },
       [](HoldFixture& f) { f.window.setEnabled(true); }},
      {"disabled and enabled again",
       [](HoldFixture& f) {
         f.held->setEnabled(false);
         waitAtLeast(50);
         f.held->setEnabled(true);
       },
       [](HoldFixture&) {}},
      {"hidden", [](HoldFixture& f) { f.held->hide(); }, [](HoldFixture& f) { f.held->show(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::HandOnMouse hand;
    HoldFixture f;
    hand.press(f.held);
    EXPECT_EQ(f.ends, Ends{"down"});
    c.underTheHand(f);
    // The hold's watch has asked the window system about the hand meanwhile.
    EXPECT_TRUE(hand.askedAgain());
    EXPECT_EQ(f.ends, Ends{"down"}) << "the hold ended under the hand";
    EXPECT_TRUE(f.watch->held());
    // The release reaches the widget the press went to, disabled or hidden as it may be.
    hand.release(f.held);
    EXPECT_EQ(f.ends, (Ends{"down", "up"}));
    EXPECT_FALSE(f.watch->held());
    c.afterwards(f);
    // The next hold is a hold of its own.
    QTest::mousePress(f.held, Qt::LeftButton, {}, QPoint(20, 15));
    QTest::mouseRelease(f.held, Qt::LeftButton, {}, QPoint(20, 15));
    waitAtLeast(20);
    EXPECT_EQ(f.ends, (Ends{"down", "up", "down", "up"}));
  }
}

TEST(HeldButton, AReleaseThatReachesAnotherWidgetEndsTheHold) {
  HoldFixture f;
  QTest::mousePress(f.held, Qt::LeftButton, {}, QPoint(20, 15));
  f.held->setEnabled(false);
  // Another mouse button going up is not the hand that holds.
  QTest::mouseRelease(f.other, Qt::RightButton, {}, QPoint(20, 15));
  waitAtLeast(20);
  EXPECT_EQ(f.ends, Ends{"down"});
  QTest::mouseRelease(f.other, Qt::LeftButton, {}, QPoint(20, 15));
  waitAtLeast(20);
  EXPECT_EQ(f.ends, (Ends{"down", "up"}));
}

// The hand holds the button while another window comes up, and lets go there. The hold lasts
// while the hand holds on, and ends when it lets go, also where the release reaches no handler:
// a modal box blocks the window that had the press, another program's window took the release.
TEST(HeldButton, AMouseHoldEndsWhenTheHandLetsGoWhereverTheReleaseWent) {
  enum class Up { Box, OtherWindow, OtherProgram };
  struct Case {
    const char* name;
    Up up;
  };
  const Case cases[] = {{"a modal box of the program", Up::Box},
                        {"another window of the program", Up::OtherWindow},
                        {"another program's window", Up::OtherProgram}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::HandOnMouse hand;
    HoldFixture f;
    hand.press(f.held);
    ASSERT_EQ(f.ends, Ends{"down"});
    QDialog box;
    QWidget other;
    QWindow program;
    // The window system gives the release to the window that had the press.
    QWindow* releaseTo = f.window.windowHandle();
    switch (c.up) {
      case Up::Box:
        box.setModal(true);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        break;
      case Up::OtherWindow:
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        break;
      case Up::OtherProgram:
        program.show();
        program.requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &program; }));
        releaseTo = nullptr;
        break;
    }
    EXPECT_TRUE(hand.askedAgain());
    EXPECT_EQ(f.ends, Ends{"down"}) << "the window that came up ended the hold";
    EXPECT_TRUE(f.watch->held());
    hand.release(releaseTo);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.ends.size() == 2; }, 5000));
    EXPECT_EQ(f.ends, (Ends{"down", "up"}));
    EXPECT_FALSE(f.watch->held());
  }
}

TEST(HeldButton, AKeyboardHoldEndsAtTheKeysRelease) {
  HoldFixture f;
  f.held->setFocus();
  QTest::keyPress(f.held, Qt::Key_Space);
  waitAtLeast(20);
  EXPECT_EQ(f.ends, Ends{"down"});
  f.held->setEnabled(false);  // the focus leaves it; the key is still down
  waitAtLeast(50);
  EXPECT_EQ(f.ends, Ends{"down"});
  QTest::keyRelease(&f.window, Qt::Key_Space);
  waitAtLeast(20);
  EXPECT_EQ(f.ends, (Ends{"down", "up"}));
}

// A quick tap: the release is already queued behind the press, and the press handler, which
// disables the button and waits, runs it inside its wait. The tap still ends the hold, once.
TEST(HeldButton, ATapWhoseReleaseRunsInsideThePressHandlersWaitEndsTheHold) {
  QWidget window;
  auto* held = new QPushButton(QStringLiteral("Hold"), &window);
  held->setGeometry(10, 10, 80, 30);
  Ends ends;
  HeldButton* watch = connectHold(
      held,
      [&] {
        ends.push_back("down");
        held->setEnabled(false);
        waitAtLeast(100);
        held->setEnabled(true);
      },
      [&] { ends.push_back("up"); });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QPoint at(20, 15);
  const QPoint global = held->mapToGlobal(at);
  QCoreApplication::postEvent(held, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                    Qt::LeftButton, Qt::LeftButton, {}));
  QCoreApplication::postEvent(held, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                    Qt::LeftButton, Qt::NoButton, {}));
  waitAtLeast(200);
  EXPECT_EQ(ends, (Ends{"down", "up"}));
  EXPECT_FALSE(watch->held());
}

// A mouse event of the left button at the widget's centre, queued as the window system hands it
// over, with the time stamp the window system gave it.
void queueMouse(QWidget* w, QEvent::Type type, ulong timestamp) {
  const QPoint at = w->rect().center();
  auto* e = new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
  e->setTimestamp(timestamp);
  QCoreApplication::postEvent(w, e);
}

// The hand clicks an image whose Click runs the events queued meanwhile (as a form loading in
// it does), and presses the held button at once: the press reaches the button inside that Click.
// When the Click returns, the image's release goes on to the window under it; it is the end of
// the earlier click, older than the hold, and the hold lasts until the hand lets go.
TEST(HeldButton, AnEarlierClicksReleaseDeliveredLateLeavesTheHold) {
  test::HandOnMouse hand;
  HoldFixture f;
  auto* image = new Image(&f.window, QStringLiteral("Image1"));
  image->setGeometry(10, 50, 40, 40);
  image->show();
  bool clickReturned = false;
  image->onClick = [&] {
    DoEvents();
    clickReturned = true;
  };
  hand.down = Qt::LeftButton;  // on the held button by the time the program gets there
  queueMouse(image, QEvent::MouseButtonPress, 1000);
  queueMouse(image, QEvent::MouseButtonRelease, 1080);
  queueMouse(f.held, QEvent::MouseButtonPress, 1150);
  ASSERT_TRUE(QTest::qWaitFor([&] { return clickReturned; }, 5000));
  EXPECT_TRUE(hand.askedAgain());
  EXPECT_EQ(f.ends, Ends{"down"}) << "the earlier click's release ended the hold";
  EXPECT_TRUE(f.watch->held());
  hand.down = Qt::NoButton;
  queueMouse(f.held, QEvent::MouseButtonRelease, 4000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.ends.size() == 2; }, 5000));
  EXPECT_EQ(f.ends, (Ends{"down", "up"}));
}

}  // namespace
}  // namespace tarvo
