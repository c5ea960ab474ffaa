#include <gtest/gtest.h>

#include <QDialog>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <vector>

#include "platform/forms/DoEvents.h"
#include "platform/forms/HeldSlider.h"
#include "support/HandOnMouse.h"

namespace tarvo {
namespace {

using Ends = std::vector<const char*>;

// A window with a slider and a second widget; the hold's ends are recorded in order.
struct SliderFixture {
  SliderFixture() {
    window.resize(300, 100);
    slider = new QSlider(Qt::Horizontal, &window);
    slider->setGeometry(10, 10, 200, 30);
    slider->setRange(-200, 200);
    other = new QWidget(&window);
    other->setGeometry(220, 10, 60, 30);
    watch = new HeldSlider(
        slider, [this] { ends.push_back("down"); }, [this] { ends.push_back("up"); });
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Where the hand takes hold of the slider.
  QPoint handle() const {
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider)
        .center();
  }
  // The events already queued have been handled.
  static void settle() {
    for (int i = 0; i < 3; ++i) DoEvents();
  }
  QWidget window;
  QSlider* slider;
  QWidget* other;
  HeldSlider* watch;
  Ends ends;
};

// What the program does under the hand, and other buttons going up meanwhile, end nothing: only
// the release of the button that took the handle ends the hold, wherever that release goes.
TEST(HeldSlider, OnlyTheReleaseOfTheHoldingButtonEndsTheHold) {
  struct Case {
    const char* name;
    std::function<void(SliderFixture&)> underTheHand;
  };
  const Case cases[] = {
      {"nothing", [](SliderFixture&) {}},
      {"slider disabled", [](SliderFixture& f) { f.slider->setEnabled(false); }},
      {"window disabled and enabled again",
       [](SliderFixture& f) {
         f.window.setEnabled(false);
         SliderFixture::settle();
         f.window.setEnabled(true);
       }},
      {"another button clicked elsewhere",
       [](SliderFixture& f) { QTest::mouseClick(f.other, Qt::RightButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SliderFixture f;
    QTest::mousePress(f.slider, Qt::LeftButton, {}, f.handle());
    ASSERT_TRUE(f.slider->isSliderDown());
    EXPECT_EQ(f.ends, Ends{"down"});
    c.underTheHand(f);
    SliderFixture::settle();
    EXPECT_TRUE(f.watch->held());
    EXPECT_EQ(f.ends, Ends{"down"}) << "the hold ended under the hand";
    QTest::mouseRelease(f.other, Qt::LeftButton);
    EXPECT_FALSE(f.watch->held());
    SliderFixture::settle();
    EXPECT_EQ(f.ends, (Ends{"down", "up"}));
  }
}

// The hand lets go where the release reaches no handler: a modal box blocks the slider's window
// (the box then answered by a key), another program's window took the release. No mouse event
// of the program follows. The hold lasts while the hand holds on, and ends when it lets go.
TEST(HeldSlider, AReleaseThatReachesNoHandlerStillEndsTheHold) {
  for (const bool box : {true, false}) {
    SCOPED_TRACE(box ? "a modal box" : "another program's window");
    test::HandOnMouse hand;
    SliderFixture f;
    hand.at = f.slider->mapTo(&f.window, f.handle());
    hand.down = Qt::LeftButton;
    QTest::mousePress(f.slider, Qt::LeftButton, {}, f.handle());
    ASSERT_TRUE(f.watch->held());
    QDialog dialog;
    QWindow program;
    if (box) {
      dialog.setModal(true);
      dialog.resize(100, 50);
      dialog.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    } else {
      program.show();
      program.requestActivate();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &program; }));
    }
    EXPECT_TRUE(hand.askedAgain());
    EXPECT_TRUE(f.watch->held());
    EXPECT_EQ(f.ends, Ends{"down"});
    hand.release(box ? f.window.windowHandle() : nullptr);
    EXPECT_FALSE(f.watch->held());
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.ends.size() == 2; }, 5000));
    EXPECT_EQ(f.ends, (Ends{"down", "up"}));
    if (box) QTest::keyClick(&dialog, Qt::Key_Escape);  // the box answered
  }
}

}  // namespace
}  // namespace tarvo
