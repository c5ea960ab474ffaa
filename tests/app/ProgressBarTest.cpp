// The off-screen surface (growth, reuse, transfers) and the drawn progress bar: the pixels it
// leaves in a picture box for fills, segments, borders, pictures and text, and its redraws.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <functional>
#include <memory>
#include <vector>

#include "app/cProgressBar.h"
#include "app/pcMemDC.h"
#include "platform/forms/PictureBox.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

// ---------------------------------------------------------------- pcMemDC

QImage checker(int w, int h) {
  // At 16 x 16 the red and green channels reach 150 without wrapping, so every pixel has its own
  // colour and a copy that is off by one row or column cannot compare equal.
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 10 % 256, y * 10 % 256, (x + y) % 256));
  return img;
}

TEST(pcMemDC, GrowsOnDemandAndReusesWhatFits) {
  pcMemDC dc;
  // With no surface yet, a zero or negative side gives null and records no size.
  EXPECT_EQ(dc.hdc(0, 20), nullptr);
  EXPECT_EQ(dc.hdc(100, -1), nullptr);
  EXPECT_EQ(dc.Width(), 0);
  EXPECT_EQ(dc.Height(), 0);

  QImage* first = dc.hdc(100, 20);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size(), QSize(100, 20));
  // A marked pixel shows later whether the surface was kept or made anew.
  first->setPixel(5, 5, qRgb(1, 2, 3));

  QImage* again = dc.hdc(80, 20);  // fits: unchanged, contents kept
  EXPECT_EQ(again, first);
  EXPECT_EQ(dc.Width(), 100);
  EXPECT_EQ(again->pixel(5, 5), qRgb(1, 2, 3));
  EXPECT_EQ(dc.hdc(0, 0), first);  // asking for nothing returns the existing surface

  // The new size is the request itself, not the larger of old and new on each side: the height
  // drops from 20 to 10 although only the width was too small.
  QImage* grown = dc.hdc(120, 10);  // wider: re-created at exactly the request
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(dc.Width(), 120);
  EXPECT_EQ(dc.Height(), 10);
  EXPECT_EQ(grown->size(), QSize(120, 10));
}

TEST(pcMemDC, RefusedSizeLeavesNoSurface) {
  pcMemDC dc;
  ASSERT_NE(dc.hdc(10, 10), nullptr);
  // The refused request also gives up the 10 x 10 surface that existed, so a pointer obtained
  // earlier must not be used after it.
  EXPECT_EQ(dc.hdc(pcMemDC::kMaxSide + 1, 10), nullptr);
  EXPECT_EQ(dc.Width(), 0);
  EXPECT_EQ(dc.Height(), 0);
}

TEST(pcMemDC, TransfersWholeSurfaceOrARegion) {
  pcMemDC dc;
  dc.CreateFromPicture(checker(16, 16));
  EXPECT_EQ(dc.Width(), 16);
  EXPECT_EQ(dc.Height(), 16);
  ASSERT_NE(dc.hdc(0, 0), nullptr);
  EXPECT_EQ(*dc.hdc(0, 0), checker(16, 16));

  // Width and height 0 copy the whole surface.
  QImage whole(20, 20, QImage::Format_RGB32);
  whole.fill(Qt::white);
  // The arguments are the source position, the size and then the target position. The 16 x 16
  // surface lands on columns 2 to 17 and rows 3 to 18, so the two single pixels checked below lie
  // just outside it.
  dc.Draw(whole, 0, 0, 0, 0, 2, 3);
  EXPECT_EQ(whole.copy(2, 3, 16, 16), checker(16, 16));
  EXPECT_EQ(whole.pixel(1, 3), qRgb(255, 255, 255));
  EXPECT_EQ(whole.pixel(18, 19), qRgb(255, 255, 255));

  // A region lands at the target position; everything else stays.
  QImage part(20, 20, QImage::Format_RGB32);
  part.fill(Qt::white);
  dc.Draw(part, 4, 5, 3, 2, 10, 11);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 10 && x < 13 && y >= 11 && y < 13;
      // Maps a target pixel back to its source: (10, 11) comes from (4, 5) and (12, 12) from (6,
      // 6).
      const QRgb want =
          inside ? checker(16, 16).pixel(x - 10 + 4, y - 11 + 5) : qRgb(255, 255, 255);
      ASSERT_EQ(part.pixel(x, y), want) << x << "," << y;
    }
}

TEST(pcMemDC, TransferReplacesTranslucentTargetPixels) {
  pcMemDC dc;
  QImage* s = dc.hdc(2, 2);
  ASSERT_NE(s, nullptr);
  s->fill(qRgb(10, 20, 30));
  QImage target(4, 4, QImage::Format_ARGB32);
  // The target starts nearly transparent. Blending or keeping its alpha would leave something
  // other than the opaque source colour at (1, 1), so this pins down a plain copy.
  target.fill(QColor(255, 0, 0, 40));
  dc.Draw(target, 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(target.pixel(1, 1), qRgba(10, 20, 30, 255));
  EXPECT_EQ(target.pixel(0, 0), QColor(255, 0, 0, 40).rgba());
}

TEST(pcMemDC, SizeProperties) {
  pcMemDC dc;
  dc.setWidth(30);  // height still 0: nothing yet
  EXPECT_EQ(dc.hdc(0, 0), nullptr);
  EXPECT_EQ(dc.Width(), 30);
  dc.setHeight(7);
  ASSERT_NE(dc.hdc(0, 0), nullptr);
  EXPECT_EQ(dc.hdc(0, 0)->size(), QSize(30, 7));
  // On an existing surface the pixels follow the recorded size.
  dc.setWidth(12);
  ASSERT_NE(dc.hdc(0, 0), nullptr);
  EXPECT_EQ(dc.hdc(0, 0)->size(), QSize(12, 7));
  // A side of zero drops the surface, and the recorded width goes back to 0 with it.
  dc.setHeight(0);
  EXPECT_EQ(dc.hdc(0, 0), nullptr);
  EXPECT_EQ(dc.Width(), 0);
}

// ---------------------------------------------------------------- cProgressBar

constexpr VbColorValue kBack = 0x00F0E0D0u;     // BGR: red D0, green E0, blue F0
constexpr VbColorValue kBar = 0x00FF0000u;      // pure blue
constexpr VbColorValue kFore = 0x00000080u;     // dark red
constexpr VbColorValue kBarFore = 0x0000FF00u;  // green

// Gives the opaque form in which image pixels can be compared directly.
QRgb rgb(VbColorValue c) { return toQColor(c).rgb(); }

class BarTest : public ::testing::Test {
 protected:
  // Builds a new box and a new bar, so a test may call it again for another size without carrying
  // over settings. The box is attached last, when colours and font are already in place.
  void open(int w, int h) {
    pb = std::make_unique<PictureBox>(nullptr, QStringLiteral("Picture1"));
    pb->resize(w, h);
    pb->show();
    // Box and picture must match pixel for pixel, or the coordinates used in the tests would mean
    // something else.
    ASSERT_EQ(pb->image().size(), QSize(w, h));
    bar = std::make_unique<cProgressBar>();
    bar->setBackColor(kBack);
    bar->setBarColor(kBar);
    bar->setForeColor(kFore);
    bar->setBarForeColor(kBarFore);
    QFont f(QStringLiteral("DejaVu Sans"), 9, QFont::Bold);
    // Without antialiasing the glyph pixels have exactly the text colour. The text tests count
    // exact matches and would miss blended edge pixels.
    f.setStyleStrategy(QFont::NoAntialias);
    bar->setFont(f);
    bar->setDrawObject(pb.get());
  }
  QRgb px(int x, int y) const { return pb->image().pixel(x, y); }
  QRgb shadow() const { return systemColor(16, pb->palette()).rgb(); }
  QRgb highlight() const { return systemColor(20, pb->palette()).rgb(); }
  // The first column of row y (from x0) that is not in the bar colour.
  int fillEnd(int y, int x0) const {
    // The result is one past the last filled column: x0 itself means an empty bar, and 60 from
    // column 1 means 59 filled pixels.
    int x = x0;
    while (x < pb->image().width() && px(x, y) == rgb(kBar)) ++x;
    return x;
  }

  std::unique_ptr<PictureBox> pb;
  // Declared after the box, so it is destroyed first and its box is still alive at that moment.
  std::unique_ptr<cProgressBar> bar;
};

TEST_F(BarTest, DefaultsOfANewBar) {
  cProgressBar b;
  EXPECT_EQ(b.Min(), 0);
  EXPECT_EQ(b.Max(), 100);
  EXPECT_EQ(b.value(), 0);
  EXPECT_EQ(b.Appearance(), 1);
  EXPECT_EQ(b.BorderStyle(), 1);
  EXPECT_EQ(b.BackColor(), 0xFFFFFFFFu);
  EXPECT_EQ(b.ForeColor(), 0u);
  EXPECT_EQ(b.BarColor(), 0xFFFFFFFFu);
  EXPECT_EQ(b.BarForeColor(), 0xFFFFFFu);
  EXPECT_EQ(b.BarPictureMode(), 1);
  EXPECT_EQ(b.BackPictureMode(), 1);
  EXPECT_EQ(b.TextAlignX(), 1);
  EXPECT_EQ(b.TextAlignY(), 1);
  EXPECT_FALSE(b.ShowText());
  EXPECT_FALSE(b.Segments());
  EXPECT_FALSE(b.XpStyle());
  EXPECT_TRUE(b.Text().isEmpty());
  EXPECT_EQ(b.Font().family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(b.Font().pointSize(), 8);
  EXPECT_EQ(b.DrawObject(), nullptr);
  // The value is stored even though there is no surface, as the check after Draw shows.
  b.setValue(50);  // no surface to draw into: nothing happens
  b.Draw();
  EXPECT_EQ(b.value(), 50);
}

TEST_F(BarTest, ThirtyOfAHundredOnTwoHundredPixels) {
  open(200, 20);
  bar->setMax(100);
  bar->setValue(30);
  // Sunken thin border: the inner rectangle runs from 1 to 199; 1 + 198 x 0.3 = 60.4 -> 60.
  for (int y = 1; y < 19; ++y) {
    ASSERT_EQ(fillEnd(y, 1), 60) << y;
    for (int x = 60; x < 199; ++x) ASSERT_EQ(px(x, y), rgb(kBack)) << x << "," << y;
  }
  // Shadow on top and left, highlight on right and bottom.
  EXPECT_EQ(px(0, 0), shadow());
  EXPECT_EQ(px(0, 19), shadow());
  EXPECT_EQ(px(100, 0), shadow());
  EXPECT_EQ(px(199, 0), shadow());
  EXPECT_EQ(px(0, 10), shadow());
  EXPECT_EQ(px(199, 1), highlight());
  EXPECT_EQ(px(199, 19), highlight());
  EXPECT_EQ(px(100, 19), highlight());
  EXPECT_EQ(px(1, 19), highlight());
}

TEST_F(BarTest, FilledEdgeAndPercent) {
  struct Case {
    int width, min, max, value, fillEnd;
    double percent;
  };
  // Edge and percentage are both limited to the range, and the edge is rounded with halves to
  // even. A width of 102 leaves 100 inner pixels, so in the last case 0 lies halfway between -50
  // and 50 and the edge is 1 + 50 = 51.
  const std::vector<Case> cases = {
      {102, 0, 3, 1, 34, 100.0 / 3},  // 1 + 100/3 = 34.33: 33 pixels
      {7, 0, 100, 50, 4, 50},         // 1 + 2.5 = 3.5 rounds to 4: 3 pixels
      {9, 0, 100, 50, 4, 50},         // 1 + 3.5 = 4.5 rounds to the even 4
      {102, 0, 100, 250, 101, 100},   // above Max: full
      {102, 10, 20, 5, 1, 0},         // below Min: empty
      {102, -50, 50, 0, 51, 50},
  };
  for (const Case& c : cases) {
    // A fresh bar for each case keeps the previous Min and Max out of the next one.
    open(c.width, 5);
    bar->setMin(c.min);
    bar->setMax(c.max);
    bar->setValue(c.value);
    EXPECT_EQ(fillEnd(2, 1), c.fillEnd) << c.width << " " << c.value;
    EXPECT_DOUBLE_EQ(bar->Percent(), c.percent) << c.value;
    // Clamping concerns only the drawing and Percent; a value of 250 is still read back as 250.
    EXPECT_EQ(bar->value(), c.value);  // stored unchanged
  }
}

TEST_F(BarTest, EmptyRangeDrawsEmptyAndPercentRaises) {
  open(50, 6);
  // Min and Max are now both 0. Drawing has to cope with the empty range by itself, while Percent
  // passes the failure on as Visual Basic's error 11, division by zero.
  bar->setMax(0);
  bar->setValue(7);
  EXPECT_EQ(fillEnd(3, 1), 1);
  try {
    bar->Percent();
    FAIL() << "no error";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), 11);
  }
  // A value equal to both limits is no exception: 0 of 0 raises as well.
  bar->setValue(0);
  EXPECT_THROW(bar->Percent(), VbError);
  bar->setMin(5);  // Max below Min: empty bar
  EXPECT_EQ(fillEnd(3, 1), 1);
}

TEST_F(BarTest, HorizontalSegments) {
  open(102, 8);
  bar->setSegments(true);
  // Each block takes ten pixels, 8 in the bar colour and 2 of background. Only whole blocks are
  // shown, so the last 7 of the 37 pixels stay empty.
  bar->setValue(37);  // 37 pixels cut back to 30
  for (int i = 0; i < 100; ++i) {
    const bool block = i < 30 && i % 10 < 8;
    ASSERT_EQ(px(1 + i, 4), block ? rgb(kBar) : rgb(kBack)) << i;
  }
}

TEST_F(BarTest, VerticalBarFillsFromTheBottom) {
  // The direction follows the shape: a box taller than wide, or square, is filled upwards. The
  // inner rows are 1 to 100.
  open(12, 102);
  bar->setValue(30);  // rows 71..100 filled
  for (int y = 1; y < 101; ++y) ASSERT_EQ(px(5, y), y >= 71 ? rgb(kBar) : rgb(kBack)) << y;

  // Counted from the bottom, rows 91 to 92 and 81 to 82 are the gaps. The topmost block has no gap
  // cut out of it and so fills all ten rows, 71 to 80.
  bar->setSegments(true);  // blocks of 8, 8 and 10 from the bottom
  for (int y = 1; y < 101; ++y) {
    const bool block = (y >= 93 && y <= 100) || (y >= 83 && y <= 90) || (y >= 71 && y <= 80);
    ASSERT_EQ(px(5, y), block ? rgb(kBar) : rgb(kBack)) << y;
  }

  // A square is vertical too.
  open(40, 40);
  // The 38 inner rows run from 1 to 38. The edge falls at row 20, so rows 20 to 38 are filled and
  // row 19 is the last one of background.
  bar->setValue(50);  // 1 + 38 x 0.5 = 20
  EXPECT_EQ(px(20, 19), rgb(kBack));
  EXPECT_EQ(px(20, 20), rgb(kBar));
  EXPECT_EQ(px(1, 38), rgb(kBar));
}

TEST_F(BarTest, BorderLooks) {
  // One bar is used throughout and its settings add up, so each look below depends on the calls
  // before it.
  open(60, 10);
  bar->setValue(100);
  bar->setBorderStyle(0);  // no border: the bar covers the whole picture
  EXPECT_EQ(px(0, 0), rgb(kBar));
  EXPECT_EQ(px(59, 9), rgb(kBar));

  // Compared with the sunken look the colours swap but the corners do not follow: shadow still
  // owns top right and bottom left, so the highlight ends at row 8 on the left and at column 58 on
  // top.
  bar->setBorderStyle(2);  // raised thin lines
  EXPECT_EQ(px(0, 0), highlight());
  EXPECT_EQ(px(0, 8), highlight());
  EXPECT_EQ(px(58, 0), highlight());
  EXPECT_EQ(px(59, 0), shadow());
  EXPECT_EQ(px(59, 9), shadow());
  EXPECT_EQ(px(0, 9), shadow());
  EXPECT_EQ(px(1, 1), rgb(kBar));

  bar->setAppearance(0);  // flat: a black outline
  for (auto [x, y] : {std::pair{0, 0}, {59, 0}, {59, 9}, {0, 9}, {30, 0}, {30, 9}, {0, 5}})
    EXPECT_EQ(px(x, y), qRgb(0, 0, 0)) << x << "," << y;
  EXPECT_EQ(px(1, 1), rgb(kBar));

  bar->setAppearance(2);  // two-pixel edge: the bar starts 2 pixels in
  bar->setBorderStyle(1);
  // The edge has an outer and an inner line on each side: colours 21 and 16 on the left, 20 and 22
  // on the right. The bar keeps columns 2 to 57.
  EXPECT_EQ(px(1, 5), systemColor(16, pb->palette()).rgb());
  EXPECT_EQ(px(0, 5), systemColor(21, pb->palette()).rgb());
  EXPECT_EQ(px(59, 5), systemColor(20, pb->palette()).rgb());
  EXPECT_EQ(px(58, 5), systemColor(22, pb->palette()).rgb());
  EXPECT_EQ(px(2, 2), rgb(kBar));
  EXPECT_EQ(px(57, 7), rgb(kBar));

  // Column 0 shows the background colour, so the strip a border would occupy is still painted
  // rather than left with old pixels.
  bar->setAppearance(7);  // unknown look: no border, the inner rectangle still shrinks
  EXPECT_EQ(px(0, 5), rgb(kBack));
  EXPECT_EQ(px(1, 5), rgb(kBar));
}

// Counts pixels of a colour left of and from column `split` over the whole picture.
std::pair<int, int> countSplit(const QImage& img, int split, QRgb c) {
  // With split 0 every match falls into the second number, which turns this into a plain count.
  int left = 0, right = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == c) (x < split ? left : right)++;
  return {left, right};
}

TEST_F(BarTest, TextChangesColourAtTheEdgeOfTheFilledPart) {
  open(200, 24);
  // 1 + 198 x 0.5 = 100. The text is centred and wide enough to reach across that column, so both
  // text colours have to appear.
  bar->setValue(50);  // filled part ends at 100
  bar->setText(QStringLiteral("WWWWWWWWWW"));
  EXPECT_EQ(countSplit(pb->image(), 100, rgb(kFore)), std::make_pair(0, 0));  // ShowText off
  bar->setShowText(true);
  const auto fore = countSplit(pb->image(), 100, rgb(kFore));
  const auto barFore = countSplit(pb->image(), 100, rgb(kBarFore));
  // The filled side shows only BarForeColor and the other side only ForeColor, even where the edge
  // cuts through a letter.
  EXPECT_EQ(fore.first, 0);
  EXPECT_GT(fore.second, 10);
  EXPECT_GT(barFore.first, 10);
  EXPECT_EQ(barFore.second, 0);

  bar->setText(QString());  // shown but empty: nothing drawn
  EXPECT_EQ(countSplit(pb->image(), 100, rgb(kFore)), std::make_pair(0, 0));
  EXPECT_EQ(countSplit(pb->image(), 100, rgb(kBarFore)), std::make_pair(0, 0));
}

TEST_F(BarTest, TextAlignment) {
  open(300, 30);
  // With nothing filled the whole text is in ForeColor, the one colour that columns() looks for.
  bar->setValue(0);
  bar->setShowText(true);
  bar->setText(QStringLiteral("II"));
  // Gives the first and last column holding text pixels, or 300 and -1 when there are none.
  auto columns = [&] {
    int first = 300, last = -1;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 300; ++x)
        if (px(x, y) == rgb(kFore)) first = std::min(first, x), last = std::max(last, x);
    return std::pair{first, last};
  };
  const auto centre = columns();
  EXPECT_GT(centre.first, 120);
  EXPECT_LT(centre.second, 180);
  // 0 is left, 2 is right, and the default 1 was the centred case above.
  bar->setTextAlignX(0);
  EXPECT_LT(columns().second, 40);
  bar->setTextAlignX(2);
  EXPECT_GT(columns().first, 260);
  // Right-aligned text must stay clear of column 299, where the border is.
  EXPECT_LT(columns().second, 299);
}

TEST_F(BarTest, TheSameValueOrTextSetAgainDrawsNothingAndAChangeDraws) {
  open(80, 12);
  bar->setShowText(true);
  bar->setValue(40);
  bar->setText(QStringLiteral("40 of 100"));
  const QImage drawn = pb->image();
  // The key tells a skipped drawing from one that repeats the same pixels, which comparing images
  // alone cannot do.
  const qint64 key = pb->image().cacheKey();  // changes with every drawing into the box
  for (int i = 0; i < 3; ++i) {
    bar->setValue(40);
    bar->setText(QStringLiteral("40 of 100"));
  }
  EXPECT_EQ(pb->image().cacheKey(), key);
  EXPECT_EQ(pb->image(), drawn);
  // One step is enough to move the edge: 1 + 78 x 0.40 = 32.2 gives 32, and 1 + 78 x 0.41 = 32.98
  // gives 33.
  bar->setValue(41);
  EXPECT_NE(pb->image(), drawn);
  bar->setValue(40);
  EXPECT_EQ(pb->image(), drawn);
  bar->setText(QStringLiteral("41 of 100"));
  EXPECT_NE(pb->image(), drawn);
  // Another drawing over the box: the same value draws the bar again (see also below).
  bar->setText(QStringLiteral("40 of 100"));
  // Skipping an unchanged value is right only while the bar's own drawing is still in the box. Cls
  // wipes it, so the bar has to notice the foreign drawing and draw again.
  pb->Cls();
  bar->setValue(40);
  EXPECT_EQ(pb->image(), drawn);
}

TEST_F(BarTest, EveryPropertyChangeRedrawsButTag) {
  open(80, 12);
  bar->setValue(40);
  const QImage drawn = pb->image();
  // Each setter passes the value the bar already has, so a redraw must bring back exactly the
  // first picture. A setter that returned early on an equal value would leave the red fill of the
  // loop below.
  const std::vector<std::pair<const char*, std::function<void()>>> setters = {
      {"Segments", [&] { bar->setSegments(false); }},
      {"XpStyle", [&] { bar->setXpStyle(false); }},
      {"Text", [&] { bar->setText(QString()); }},
      {"TextAlignX", [&] { bar->setTextAlignX(1); }},
      {"TextAlignY", [&] { bar->setTextAlignY(1); }},
      {"ShowText", [&] { bar->setShowText(false); }},
      {"Min", [&] { bar->setMin(0); }},
      {"Max", [&] { bar->setMax(100); }},
      {"value", [&] { bar->setValue(40); }},
      {"BorderStyle", [&] { bar->setBorderStyle(1); }},
      {"Appearance", [&] { bar->setAppearance(1); }},
      {"DrawObject", [&] { bar->setDrawObject(pb.get()); }},
      {"Draw", [&] { bar->Draw(); }},
      {"BackColor", [&] { bar->setBackColor(kBack); }},
      {"ForeColor", [&] { bar->setForeColor(kFore); }},
      {"Font", [&] { bar->setFont(bar->Font()); }},
      {"BarColor", [&] { bar->setBarColor(kBar); }},
      {"BarForeColor", [&] { bar->setBarForeColor(kBarFore); }},
      {"BarPicture", [&] { bar->setBarPicture(QImage()); }},
      {"BarPictureMode", [&] { bar->setBarPictureMode(1); }},
      {"BackPictureMode", [&] { bar->setBackPictureMode(1); }},
      {"Picture", [&] { bar->setPicture(QImage()); }},
  };
  for (const auto& [name, set] : setters) {
    pb->draw([](QPainter& p) { p.fillRect(0, 0, 80, 12, Qt::red); });
    set();
    EXPECT_EQ(pb->image(), drawn) << name;
  }
  // Tag has no effect on the look, so here the red must survive.
  pb->draw([](QPainter& p) { p.fillRect(0, 0, 80, 12, Qt::red); });
  bar->setTag(QStringLiteral("x"));
  EXPECT_EQ(bar->Tag(), QStringLiteral("x"));
  EXPECT_EQ(px(40, 6), qRgb(255, 0, 0));
}

TEST_F(BarTest, ForgetsADestroyedPictureBox) {
  open(50, 10);
  // The box goes first while the bar lives on. The bar must drop its reference by itself, or the
  // next setValue would draw into a destroyed object.
  pb.reset();
  EXPECT_EQ(bar->DrawObject(), nullptr);
  bar->setValue(10);  // nothing to draw into, no crash
}

TEST_F(BarTest, PicturesTiledOrStretched) {
  open(40, 10);
  bar->setBorderStyle(0);
  bar->setValue(50);  // filled part: columns 0..19
  QImage tile(3, 2, QImage::Format_RGB32);
  // The six tile pixels all differ, so a shifted or swapped pattern is caught.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) tile.setPixel(x, y, qRgb(x * 80, y * 120, 7));
  bar->setBarPicture(tile);
  for (int y = 0; y < 10; ++y) {
    // Tiling starts at the top left of the bar and the last tile is cut off: column 19 shows tile
    // column 19 % 3 = 1.
    for (int x = 0; x < 20; ++x) ASSERT_EQ(px(x, y), tile.pixel(x % 3, y % 2)) << x << "," << y;
    for (int x = 20; x < 40; ++x) ASSERT_EQ(px(x, y), rgb(kBack)) << x << "," << y;
  }

  QImage two(2, 1, QImage::Format_RGB32);  // stretched background: left half, right half
  two.setPixel(0, 0, qRgb(1, 2, 3));
  two.setPixel(1, 0, qRgb(200, 201, 202));
  // A null picture switches the bar back to its flat colour.
  bar->setBarPicture(QImage());
  bar->setBackPictureMode(0);
  bar->setValue(25);  // filled part: columns 0..9
  bar->setPicture(two);
  EXPECT_EQ(px(5, 5), rgb(kBar));
  // The picture is stretched over all 40 columns, with the filled part on top, so its halves meet
  // at column 20. Stretched over the unfilled columns 10 to 39 alone, they would meet at 25 and
  // column 20 would show the first colour. The exact colours at 19 and 20 also rule out smoothing.
  EXPECT_EQ(px(10, 5), qRgb(1, 2, 3));
  EXPECT_EQ(px(19, 0), qRgb(1, 2, 3));
  EXPECT_EQ(px(20, 5), qRgb(200, 201, 202));
  EXPECT_EQ(px(30, 5), qRgb(200, 201, 202));
  EXPECT_EQ(px(39, 9), qRgb(200, 201, 202));
}

TEST_F(BarTest, ColourTranslations) {
  const QPalette pal = QGuiApplication::palette();
  EXPECT_EQ(cProgressBar::AreaColor(0x000000FFu, pal).rgb(), qRgb(255, 0, 0));
  EXPECT_EQ(cProgressBar::AreaColor(0x8000000Du, pal), systemColor(13, pal));
  // 0x20 + 13 is 45, and 45 And 31 is 13, so AreaColor wraps a large index round.
  EXPECT_EQ(cProgressBar::AreaColor(0x80000020u + 13, pal), systemColor(13, pal));  // index And 31
  EXPECT_EQ(cProgressBar::TranslateColor(0x00123456u, pal), 0x123456);
  EXPECT_EQ(cProgressBar::TranslateColor(0x80000008u, pal),
            int64_t(fromQColor(systemColor(8, pal))));
  // TranslateColor does not wrap: a value it cannot translate gives -1, which no plain colour can
  // equal because those are not negative.
  EXPECT_EQ(cProgressBar::TranslateColor(0x80000100u, pal), -1);
  EXPECT_EQ(cProgressBar::TranslateColor(0x05000000u, pal), -1);
}

TEST_F(BarTest, DrawToDCAtAnOffset) {
  cProgressBar b;
  b.setBackColor(kBack);
  b.setBarColor(kBar);
  b.setBorderStyle(0);
  b.setValue(25);
  QImage target(100, 50, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    // The inner scope ends the painter before the pixels of its image are read.
    QPainter p(&target);
    // The numbers are left, top, right and bottom, with right and bottom exclusive: column 49 and
    // row 29 still belong to the bar, column 50 and row 30 do not.
    b.DrawToDC(nullptr, p, 10, 20, 50, 30);  // 40 x 10, filled 10 pixels
  }
  EXPECT_EQ(target.pixel(9, 25), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(10, 20), rgb(kBar));
  EXPECT_EQ(target.pixel(19, 29), rgb(kBar));
  EXPECT_EQ(target.pixel(20, 25), rgb(kBack));
  EXPECT_EQ(target.pixel(49, 29), rgb(kBack));
  EXPECT_EQ(target.pixel(50, 25), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(30, 30), qRgb(255, 255, 255));
}

TEST_F(BarTest, StyleLookQuantisesToWholeChunks) {
  open(200, 20);
  bar->setValue(50);
  bar->setXpStyle(true);
  QStyleOptionProgressBar opt;
  opt.initFrom(pb.get());
  // The chunk width depends on the running style, so it is asked for in the same way a style is
  // queried for a real progress bar and not written down as a number.
  const int chunk = pb->style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, &opt, pb.get());
  ASSERT_GT(chunk, 0);
  // Inner rectangle 1..199; 1 + 99 = 100, cut back to whole chunks; the chunk is drawn 2 pixels in.
  const int end = 100 - (99 % chunk);
  const QRgb hl = pb->palette().color(QPalette::Highlight).rgb();
  EXPECT_EQ(px(end - 3, 10), hl);
  EXPECT_EQ(px(3, 10), hl);
  EXPECT_NE(px(end + 1, 10), hl);
  EXPECT_EQ(countSplit(pb->image(), 0, rgb(kBar)).second, 0);  // no flat bar colour
}

}  // namespace
}  // namespace tarvo
