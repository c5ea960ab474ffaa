// The input scope and its strip: what the traces draw for what the input hears, no input device,
// a device that goes away, and the strip's layout for its width.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>

#include "ConsolePanelsTest.h"
#include "console/InputScope.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/VbColor.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

class ScopeTest : public ConsolePanelsTest {
 protected:
  // 256 frames of the given left and right bytes, alternating between the two values of each.
  static QByteArray frames(uint8_t left0, uint8_t left1, uint8_t right0, uint8_t right1) {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) {
      bytes.append(char(i % 2 ? left1 : left0));
      bytes.append(char(i % 2 ? right1 : right0));
    }
    return bytes;
  }
  // The rows of a box's picture that hold a pixel of the trace's colour.
  static std::vector<int> tracedRows(PictureBox* box) {
    const QImage img = box->grab().toImage();
    const QColor trace = toQColor(box->ForeColor());
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) == trace) {
          rows.push_back(y);
          break;
        }
    return rows;
  }
  static bool blank(PictureBox* box) { return tracedRows(box).empty(); }
};

TEST_F(ScopeTest, SilenceLiesWhereTheGainPutsIt) {
  make();
  ASSERT_TRUE(cons->Scope->WaveInHandle());
  EXPECT_EQ(cons->layout.ScopeScaleHeight, 1024);
  struct Case {
    int gain;
    double y;
  };
  for (const Case& k : {Case{5, 640}, Case{4, 512}}) {
    gSpectralDisplay = k.gain;  // a new gain applies from the next tick
    backend->feedInput(frames(128, 128, 128, 128));
    cons->Scope->Scopetimer_Timer();
    for (PictureBox* box : cons->Scope->Scope3) {
      const std::vector<int> rows = tracedRows(box);
      ASSERT_FALSE(rows.empty()) << k.gain;
      // Apart from the first segment, which starts on the middle line, the trace is one row.
      const int expected = int(k.y * box->ScaleHeight() / 1024);
      EXPECT_NEAR(rows.back(), expected, 1) << k.gain;
      EXPECT_GE(rows.front(), int(512.0 * box->ScaleHeight() / 1024) - 1) << k.gain;
    }
  }
}

TEST_F(ScopeTest, AFullScaleLeftInputSpansZeroTo1275AndTheRightStaysApart) {
  uint8_t bytes[512];
  const QByteArray in = frames(0, 255, 128, 128);
  std::copy(in.begin(), in.end(), bytes);
  const InputScope::Trace left = InputScope::trace(bytes, 0, 5);
  const InputScope::Trace right = InputScope::trace(bytes, 1, 5);
  auto [lo, hi] = std::minmax_element(
      left.begin(), left.end(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
  EXPECT_EQ(lo->y(), 0.0);
  EXPECT_EQ(hi->y(), 1275.0);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(left[size_t(i)].x(), i);
    EXPECT_EQ(right[size_t(i)].y(), 640.0);
  }

  // Drawn: the left box is traced from its top to its bottom, the right on one row.
  make();
  backend->feedInput(in);
  cons->Scope->Scopetimer_Timer();
  const std::vector<int> rows = tracedRows(cons->Scope->Scope3[0]);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 0);
  EXPECT_EQ(rows.back(), cons->Scope->Scope3[0]->ScaleHeight() - 1);
}

TEST_F(ScopeTest, NoInputDeviceLeavesTheScopeBlankAndTheConsoleRunning) {
  backend->setInputAvailable(false);
  make();
  EXPECT_FALSE(cons->Scope->WaveInHandle());
  backend->feedInput(frames(0, 255, 0, 255));
  cons->Scope->Scopetimer_Timer();
  EXPECT_TRUE(blank(cons->Scope->Scope3[0]));
  EXPECT_TRUE(blank(cons->Scope->Scope3[1]));
}

TEST_F(ScopeTest, ADeviceThatGoesAwayKeepsTheLastPicture) {
  make();
  backend->feedInput(frames(128, 128, 128, 128));
  cons->Scope->Scopetimer_Timer();
  const QImage before = cons->Scope->Scope3[0]->grab().toImage();
  backend->removeInput();
  backend->feedInput(frames(0, 255, 0, 255));
  cons->Scope->Scopetimer_Timer();
  EXPECT_EQ(cons->Scope->Scope3[0]->grab().toImage(), before);
}

// A key of a box's picture that changes whenever anything is drawn into it.
qint64 drawnKey(PictureBox* box) { return box->image().cacheKey(); }

TEST_F(ScopeTest, AnUnchangedRecordingIsNotDrawnAgainAndEveryChangeIs) {
  make();
  PictureBox* left = cons->Scope->Scope3[0];
  PictureBox* right = cons->Scope->Scope3[1];
  auto tick = [&](const QByteArray& in) {
    backend->feedInput(in);
    cons->Scope->Scopetimer_Timer();
  };
  const QByteArray silence = frames(128, 128, 128, 128);
  tick(silence);
  ASSERT_FALSE(blank(left));
  tick(silence);  // after the first look at the hidden box, which gives it its size
  const QImage silent = left->grab().toImage();

  // Silence again and again: the boxes keep their picture and nothing is drawn into them.
  const qint64 leftKey = drawnKey(left), rightKey = drawnKey(right);
  for (int i = 0; i < 3; ++i) tick(silence);
  EXPECT_EQ(drawnKey(left), leftKey);
  EXPECT_EQ(drawnKey(right), rightKey);
  EXPECT_EQ(left->grab().toImage(), silent);

  // Anything the picture depends on changes it at the next tick, the recording being the same.
  struct Case {
    const char* what;
    std::function<void()> change;
    int row;  // the row silence lies on afterwards (scale units)
  };
  const Case cases[] = {
      {"a new gain", [] { gSpectralDisplay = 4; }, 512},
      {"the gain back", [] { gSpectralDisplay = 5; }, 640},
      {"the box cleared", [&] { left->Cls(); }, 640},
      {"a new colour", [&] { left->setForeColor(vbRgb(0, 128, 255)); }, 640},
  };
  for (const Case& k : cases) {
    k.change();
    const qint64 before = drawnKey(left);
    tick(silence);
    EXPECT_NE(drawnKey(left), before) << k.what;
    const std::vector<int> rows = tracedRows(left);
    ASSERT_FALSE(rows.empty()) << k.what;
    EXPECT_NEAR(rows.back(), k.row * left->ScaleHeight() / 1024, 1) << k.what;
  }

  // A new recording is drawn at once.
  tick(frames(0, 255, 0, 255));
  const std::vector<int> rows = tracedRows(right);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 0);
  EXPECT_EQ(rows.back(), right->ScaleHeight() - 1);
}

// ---- The strip's layout
// --------------------------------------------------------------------------

struct Strip {
  float label48L, label48W, scopeL, scopeLW, text4L, text4W, scopeR, scopeRW, label49L, label49W;
};

Strip stripOf(const ConsLayout& l) {
  return {l.L("Label48"), l.W("Label48"),   l.L("Scope3(0)"), l.W("Scope3(0)"), l.L("Text4"),
          l.W("Text4"),   l.L("Scope3(1)"), l.W("Scope3(1)"), l.L("Label49"),   l.W("Label49")};
}

TEST(ScopeStripLayout, TheFlexibleControlsShareTheChangeAndLineUp) {
  // The five design widths together: 260 + 3300 + 10770 + 3300 + 255.
  constexpr double kRow = 17885;
  struct Case {
    double strip;
    float scope, text;  // widths of each scope box and of the banner afterwards
  };
  const Case cases[] = {
      {kRow, 3300, 10770},        // exact: widths stay, the left edges line up
      {kRow + 300, 3400, 10870},  // each +100
      {kRow - 301, 3200, 10670},  // each -100, the odd twip stays
      {600, 15, 5008},            // very narrow: the scope boxes keep the smallest width
  };
  for (const Case& k : cases) {
    ConsLayout l;
    l.setW("Picture6", k.strip);  // the width change raises the strip's resize
    const Strip s = stripOf(l);
    EXPECT_EQ(s.scopeLW, k.scope) << k.strip;
    EXPECT_EQ(s.scopeRW, k.scope) << k.strip;
    EXPECT_EQ(s.text4W, k.text) << k.strip;
    EXPECT_EQ(s.label48L, 0);
    EXPECT_EQ(s.label48W, 260);
    EXPECT_EQ(s.label49W, 255);
    EXPECT_EQ(s.scopeL, s.label48L + s.label48W);
    EXPECT_EQ(s.text4L, s.scopeL + s.scopeLW);
    EXPECT_EQ(s.scopeR, s.text4L + s.text4W);
    EXPECT_EQ(s.label49L, s.scopeR + s.scopeRW) << k.strip;
    EXPECT_EQ(l.ScopeScaleHeight, 1024);
  }
  ConsLayout exact, wider;
  exact.setW("Picture6", kRow);
  wider.setW("Picture6", kRow + 300);
  EXPECT_EQ(wider.L("Label49") - exact.L("Label49"), 300);
}

TEST_F(ScopeTest, TheConsoleShowsTheStripAsLaidOut) {
  make();
  cons->Doresize(20000, 14000, 19500);
  const ConsLayout::Rect r = cons->layout.rect("Scope3(1)");
  EXPECT_EQ(cons->Scope->Scope3[1]->Left(), int(std::lround(r.l / 15)) * 15);
  EXPECT_EQ(cons->Scope->Scope3[1]->Width(), int(std::lround(r.w / 15)) * 15);
  EXPECT_EQ(cons->Scope->Label49->Caption(), QStringLiteral("R"));
  EXPECT_EQ(cons->Scope->Label48->Caption(), QStringLiteral("L"));
}

}  // namespace
}  // namespace tarvo::test
