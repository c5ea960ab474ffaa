// The memory status window with injected figures: bar colours and texts as drawn, figures beyond
// 32 bits, unknown figures, and the window closing itself on its sixth refresh.

#include <gtest/gtest.h>

#include <QImage>
#include <climits>

#include "app/FrmMemStat.h"
#include "app/globals.h"
#include "platform/forms/DoEvents.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

constexpr quint64 kGiB = quint64(1) << 30;

class ToolStandIn : public Form {};

class FrmMemStatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
  }
  void TearDown() override {
    if (isLoaded<FrmMemStat>()) unload(form<FrmMemStat>());
    if (isLoaded<ToolStandIn>()) unload(form<ToolStandIn>());
    flushDeferredDeletes();
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
  }

  // The window as the console's tool-form manager shows it, with the figures of `status` and its
  // own timer stopped so that the test drives the refreshes.
  FrmMemStat& open(const MemoryStatus& status) {
    FrmMemStat& f = form<FrmMemStat>();
    f.Timer1->setEnabled(false);
    f.memoryStatus = [status] { return status; };
    gToolFormOpen = true;
    gActiveToolForm = &f;
    f.Show();
    return f;
  }

  test::ScriptedDialogs dialogs;  // any message box fails the test
};

// The colour drawn at the left end of a bar (inside its border) and at its right end.
QColor leftEnd(PictureBox* p) {
  const QImage img = p->grab().toImage();
  return img.pixelColor(4, img.height() / 2);
}
QColor rightEnd(PictureBox* p) {
  const QImage img = p->grab().toImage();
  return img.pixelColor(img.width() - 5, img.height() / 2);
}

TEST_F(FrmMemStatTest, BarsShowTheFreeShareRedBelowTenPercent) {
  MemoryStatus s;
  s.valid = true;
  // Figures beyond 32 bits: 5 % of 100 GiB, exactly 10 % of 80 GiB, 75 % of a 47-bit space.
  s.totalPhys = 100 * kGiB;
  s.availPhys = 5 * kGiB;
  s.totalPageFile = 80 * kGiB;
  s.availPageFile = 8 * kGiB;
  s.totalVirtual = 128 * 1024 * kGiB;
  s.availVirtual = 96 * 1024 * kGiB;
  FrmMemStat& f = open(s);
  EXPECT_EQ(f.bar(0)->Text(), "") << "empty until the first refresh";
  f.Timer1_Timer();

  const struct {
    int bar;
    const char* text;
    QColor colour;
  } expected[] = {
      {0, "5.000%", Qt::red},
      {1, "10.000%", Qt::green},
      {2, "75.000%", Qt::green},
  };
  for (const auto& e : expected) {
    cProgressBar* b = f.bar(e.bar);
    EXPECT_EQ(b->Text(), e.text) << e.bar;
    EXPECT_EQ(b->BarColor(), e.colour == Qt::red ? vbRed : vbGreen) << e.bar;
    EXPECT_GT(b->Max(), 0) << e.bar;
    EXPECT_LE(b->Max(), INT_MAX) << e.bar;
    // What the DJ sees: the filled end in the bar's colour, the free part on the tooltip ground.
    EXPECT_EQ(leftEnd(f.Picture1[size_t(e.bar)]), e.colour) << e.bar;
    EXPECT_NE(rightEnd(f.Picture1[size_t(e.bar)]), e.colour) << e.bar;
  }
}

TEST_F(FrmMemStatTest, UnknownFiguresGiveEmptyBarsWithoutText) {
  MemoryStatus zeroTotal;
  zeroTotal.valid = true;
  zeroTotal.totalVirtual = 1000;
  zeroTotal.availVirtual = 500;
  MemoryStatus unreadable;  // valid stays false
  unreadable.totalPhys = 1000;
  unreadable.availPhys = 10;

  for (const MemoryStatus& s : {zeroTotal, unreadable}) {
    FrmMemStat& f = open(s);
    f.Timer1_Timer();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(f.bar(i)->Text(), "") << i;
      EXPECT_EQ(f.bar(i)->Max(), 0) << i;
      EXPECT_NE(leftEnd(f.Picture1[size_t(i)]), QColor(Qt::green)) << i;
      EXPECT_NE(leftEnd(f.Picture1[size_t(i)]), QColor(Qt::red)) << i;
    }
    unload(f);
    flushDeferredDeletes();
  }
}

TEST_F(FrmMemStatTest, SixthRefreshClosesTheWindowAndFreesTheToolSlot) {
  MemoryStatus s;
  s.valid = true;
  s.totalPhys = s.totalPageFile = s.totalVirtual = 100;
  s.availPhys = s.availPageFile = s.availVirtual = 50;
  FrmMemStat& f = open(s);
  for (int tick = 1; tick <= 5; ++tick) {
    f.Timer1_Timer();
    ASSERT_TRUE(isLoaded<FrmMemStat>()) << tick;
  }
  f.Timer1_Timer();
  EXPECT_FALSE(isLoaded<FrmMemStat>());
  EXPECT_FALSE(gToolFormOpen);
  EXPECT_EQ(gActiveToolForm, nullptr);
}

TEST_F(FrmMemStatTest, HiddenBehindAnotherToolFormItStillClosesButLeavesThatOneActive) {
  MemoryStatus s;
  s.valid = true;
  FrmMemStat& f = open(s);
  // The manager hides it and shows another tool form.
  f.Hide();
  ToolStandIn& other = form<ToolStandIn>();
  gActiveToolForm = &other;
  for (int tick = 1; tick <= 5; ++tick) f.Timer1_Timer();
  EXPECT_FALSE(f.isVisible()) << "a refresh never shows a hidden window";
  f.Timer1_Timer();
  EXPECT_FALSE(isLoaded<FrmMemStat>());
  EXPECT_TRUE(gToolFormOpen);
  EXPECT_EQ(gActiveToolForm, &other);
}

TEST_F(FrmMemStatTest, OkBeforeTheFirstRefreshClosesWithEmptyBars) {
  FrmMemStat& f = open(MemoryStatus{});
  EXPECT_EQ(f.ticks(), 0);
  EXPECT_EQ(f.bar(0)->Text(), "");
  f.Command1->click();
  EXPECT_FALSE(isLoaded<FrmMemStat>());
  EXPECT_FALSE(gToolFormOpen);
  // The next opening starts afresh.
  EXPECT_EQ(form<FrmMemStat>().ticks(), 0);
}

}  // namespace
}  // namespace tarvo
