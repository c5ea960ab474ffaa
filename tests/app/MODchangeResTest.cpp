// The display-mode procedures over a display-mode layer the tests control.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <limits>

#include "app/MODchangeRes.h"
#include "platform/system/DisplayModes.h"

namespace tarvo {
namespace {

// A display with a fixed mode list that switches only to listed sizes, or cannot list at all.
class FakeDisplay : public DisplayModes {
 public:
  // Any value but Ok makes listModes report no modes and makes setSize answer with this same
  // value, whatever size is asked for.
  DisplayModeStatus status = DisplayModeStatus::Ok;
  std::vector<DisplayMode> modes;
  // A successful setSize moves this, so a test can read it afterwards to see whether the display
  // really switched. Tests also assign it directly to pose as a screen of another size.
  QSize current{1024, 768};
  bool refuse = false;
  // Holds each size that reached the layer, refused ones included, so an empty list proves that
  // ChangeRes turned the size down before asking.
  std::vector<QSize> requests;
  int lists = 0;

  DisplayModeList listModes() override {
    ++lists;
    DisplayModeList l;
    l.status = status;
    l.current = current;
    // The current size is filled in whatever the status, which leaves the caller something to
    // judge by when there are no modes.
    if (status == DisplayModeStatus::Ok) l.modes = modes;
    return l;
  }
  DisplayModeStatus setSize(int w, int h) override {
    requests.emplace_back(w, h);
    if (status != DisplayModeStatus::Ok) return status;
    if (refuse) return DisplayModeStatus::Failed;
    for (const DisplayMode& m : modes) {
      // The refresh rate plays no part in the match; width and height must both be equal, not
      // merely large enough.
      if (m.width == w && m.height == h) {
        current = QSize(w, h);
        return DisplayModeStatus::Ok;
      }
    }
    return DisplayModeStatus::BadMode;
  }
};

class MODchangeResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakeDisplay>();
    // The raw pointer is taken before the move, because fake is null afterwards. It is the tests'
    // only way to steer the installed layer.
    display = fake.get();
    setDisplayModes(std::move(fake));
  }
  // Passing null takes the fake out again, so no later test runs against it.
  void TearDown() override { setDisplayModes(nullptr); }
  FakeDisplay* display = nullptr;
};

TEST_F(MODchangeResTest, EveryModeIsReadUntilOneFits) {
  struct Case {
    const char* what;
    std::vector<DisplayMode> modes;
    bool fits1024, fits1280;
  };
  // A size fits when one single mode is at least as wide and as tall. For 1280 x 768 with 1024 x
  // 1024, the first has the width and the second the height, so 1280 x 1024 does not fit, while
  // 1280 x 768 alone covers 1024 x 768.
  const Case cases[] = {
      {"large modes last",
       {{640, 480, 60}, {800, 600, 60}, {1024, 768, 60}, {1280, 1024, 60}},
       true,
       true},
      {"large modes first", {{1920, 1200, 60}, {640, 480, 60}}, true, true},
      {"nothing big enough", {{640, 480, 60}, {800, 600, 75}, {1000, 768, 60}}, false, false},
      {"wide but not tall", {{1280, 800, 60}, {1600, 900, 60}}, true, false},
      {"tall but not wide", {{1000, 1200, 60}}, false, false},
      {"separate modes do not add up", {{1280, 768, 60}, {1024, 1024, 60}}, true, false},
      {"empty list", {}, true, false},  // falls back to the current size, 1024 x 768
  };
  for (const Case& c : cases) {
    // Only the modes change between cases; the current size stays 1024 x 768, and it decides the
    // outcome just for the empty list.
    display->modes = c.modes;
    EXPECT_EQ(SupportsScreen1024x768(), c.fits1024) << c.what;
    EXPECT_EQ(SupportsScreen1280x1024(), c.fits1280) << c.what;
  }
}

TEST_F(MODchangeResTest, WithoutAModeListTheCurrentSizeCounts) {
  display->status = DisplayModeStatus::NotX11;
  display->modes = {{1920, 1200, 60}};  // not reported: the layer cannot list
  display->current = QSize(1920, 1080);
  EXPECT_TRUE(SupportsScreen1024x768());
  // A height of 1080 covers the 1024 needed; the 800 rows of the next size do not.
  EXPECT_TRUE(SupportsScreen1280x1024());
  display->current = QSize(1280, 800);
  EXPECT_TRUE(SupportsScreen1024x768());
  EXPECT_FALSE(SupportsScreen1280x1024());
  display->current = QSize(800, 600);
  EXPECT_FALSE(SupportsScreen1024x768());

  // The fake answers NotX11 before it looks at its modes, so ChangeRes reports false and the size
  // stays.
  EXPECT_FALSE(ChangeRes(1280, 1024));
  EXPECT_EQ(display->current, QSize(800, 600));
}

TEST_F(MODchangeResTest, ChangeResSwitchesToAnOfferedSizeAndReportsIt) {
  display->modes = {{1024, 768, 60}, {1280, 1024, 60}};
  EXPECT_TRUE(ChangeRes(1280, 1024));
  EXPECT_EQ(display->current, QSize(1280, 1024));
  // The console's restore of the size measured at start.
  EXPECT_TRUE(ChangeRes(QString("1024").toFloat(), QString("768").toFloat()));
  EXPECT_EQ(display->current, QSize(1024, 768));
}

TEST_F(MODchangeResTest, RefusedSizesLeaveTheDisplayAsItWas) {
  display->modes = {{1024, 768, 60}, {1280, 1024, 60}};
  // Two monitors side by side measure 2048 x 768, a size the primary display does not offer.
  EXPECT_FALSE(ChangeRes(2048, 768));
  EXPECT_EQ(display->current, QSize(1024, 768));
  // Here the size is on the list but the switch itself fails, which must also come back as false.
  display->refuse = true;
  EXPECT_FALSE(ChangeRes(1280, 1024));
  EXPECT_EQ(display->current, QSize(1024, 768));
}

TEST_F(MODchangeResTest, SizesAreRoundedToWholePixelsHalvesToEven) {
  display->modes = {{1280, 1024, 60}};
  // Ties go to the even neighbour: 1279.5 becomes 1280 and 1024.5 becomes 1024, while in the last
  // call 1280.5 falls to 1280 and 1023.5 rises to 1024. Rounding halves upwards would give 1025
  // and 1281 instead.
  ChangeRes(1279.5f, 1024.5f);
  ChangeRes(1280.4f, 1023.6f);
  ChangeRes(1280.5f, 1023.5f);
  const std::vector<QSize> expected = {{1280, 1024}, {1280, 1024}, {1280, 1024}};
  EXPECT_EQ(display->requests, expected);
}

TEST_F(MODchangeResTest, NonsenseSizesAskForNothing) {
  display->modes = {{1280, 1024, 60}};
  // NaN, infinity and 1e30 have no int value, and converting them would be undefined behaviour in
  // C++, so they have to be rejected before the rounding result is used.
  EXPECT_FALSE(ChangeRes(std::numeric_limits<float>::quiet_NaN(), 1024));
  EXPECT_FALSE(ChangeRes(1280, std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(ChangeRes(0, 0));  // "" measured as a number
  EXPECT_FALSE(ChangeRes(-1280, 1024));
  EXPECT_FALSE(ChangeRes(1e30f, 1024));
  EXPECT_TRUE(display->requests.empty());
}

TEST(MODchangeResOffscreen, SystemLayerReportsTheScreenAndSwitchesNothing) {
  setDisplayModes(nullptr);
  // The expected answers are worked out from the real primary screen, so the test holds for
  // whatever size the platform plugin offers.
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(SupportsScreen1024x768(), screen.width() >= 1024 && screen.height() >= 768);
  EXPECT_EQ(SupportsScreen1280x1024(), screen.width() >= 1280 && screen.height() >= 1024);
  EXPECT_FALSE(ChangeRes(1280, 1024));
  EXPECT_EQ(QGuiApplication::primaryScreen()->size(), screen);
}

}  // namespace
}  // namespace tarvo
