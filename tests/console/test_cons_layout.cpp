/*
 * Checks the arithmetic that sizes and places the console's panels, in twips. Each test builds a
 * fresh ConsLayout and reads positions and sizes back by control name. Doresize spreads a form's
 * difference from 18585 x 13875 over the panels and reports success, while Picture1_Resize lays
 * out the controls inside one panel. After setH or setW the tests read the panel's inner controls
 * straight away, with no Picture1_Resize in between.
 */
#include <gtest/gtest.h>

#include "console/frmConsLayout.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

QString P(int i) { return QStringLiteral("Picture1(%1)").arg(i); }

TEST(ConsLayoutTest, NeededSizeChangesNoSizeButPlacesThePanels) {
  ConsLayout l;
  ASSERT_TRUE(l.Doresize(18585, 13875, 18465));
  EXPECT_EQ(l.W(P(4)), 6885);
  EXPECT_EQ(l.H(P(7)), 4710);
  EXPECT_EQ(l.L(P(4)), 5770);
  EXPECT_EQ(l.L(P(11)), 12705);
  EXPECT_EQ(l.L(P(16)), 2975);
  EXPECT_EQ(l.L(P(13)), 6550);
  EXPECT_EQ(l.L(P(14)), 10260);
  EXPECT_EQ(l.L(P(5)), 5925);
  EXPECT_EQ(l.L(P(8)), 13355);
  EXPECT_EQ(l.L(P(9)), 16135);
  EXPECT_EQ(l.L("SldCrossPan"), 5770);
  EXPECT_EQ(l.T("SldCrossPan"), 5730);
  EXPECT_EQ(l.W("SldCrossPan"), 6885);
  EXPECT_EQ(l.L("Shape46"), 4570);
  EXPECT_EQ(l.T("Shape46"), 5530);
  EXPECT_EQ(l.W("Shape46"), 9285);
  EXPECT_EQ(l.T(P(13)), 6365);
  // Picture6 takes the third argument whole; the tests pass the form's width less 120.
  EXPECT_EQ(l.W("Picture6"), 18465);
}

TEST(ConsLayoutTest, Screen1024x768) {
  ConsLayout l;
  ASSERT_TRUE(l.Doresize(15360, 11520, 15240));
  // The form is 18585 - 15360 = 3225 narrower, and this panel bears all of it: 6885 - 3225 = 3660.
  EXPECT_EQ(l.W(P(4)), 3660);
  EXPECT_EQ(l.W(P(5)), 4155);
  // This panel bears only a quarter of the change: 3225 / 4 = 806.25, and 2745 - 806.25 rounds to
  // 1939.
  EXPECT_EQ(l.W(P(15)), 1939);
  EXPECT_EQ(l.W(P(16)), 2719);
  EXPECT_EQ(l.W(P(13)), 2854);
  EXPECT_EQ(l.W(P(14)), 7159);
  // Half of the height change goes here: 4710 - 2355 / 2 = 3532.5, which must come out as 3532.
  EXPECT_EQ(l.H(P(7)), 3532);
  EXPECT_EQ(l.H(P(4)), 3532);
  EXPECT_EQ(l.H(P(11)), 3532);
  EXPECT_EQ(l.H(P(15)), 2467);
  // Follows from its neighbour: left 5770, plus width 3660, plus a gap of 50.
  EXPECT_EQ(l.L(P(11)), 9480);
  EXPECT_EQ(l.L("SldCrossPan"), 5770);
  EXPECT_EQ(l.T("SldCrossPan"), 4552);
  EXPECT_EQ(l.W("SldCrossPan"), 3660);
  EXPECT_EQ(l.L("Shape46"), 4570);
  EXPECT_EQ(l.T("Shape46"), 4352);
  EXPECT_EQ(l.W("Shape46"), 6060);
  EXPECT_EQ(l.T(P(13)), 5187);
  EXPECT_EQ(l.T(P(5)), 7704);
  EXPECT_EQ(l.PflBitesLeft, 6075);
  EXPECT_EQ(l.PflBitesTop, 5489);
  EXPECT_EQ(l.PflDeck1Left, 1042);
  EXPECT_EQ(l.PflDeck1Top, 4352);
  EXPECT_EQ(l.PflDeck2Left, 10312);
  EXPECT_EQ(l.PflDeck2Top, 4352);
  // A second run at the same size changes no size.
  ASSERT_TRUE(l.Doresize(15360, 11520, 15240));
  // Were the 3225 taken off again, this width would fall to 435.
  EXPECT_EQ(l.W(P(4)), 3660);
  EXPECT_EQ(l.H(P(7)), 3532);
}

TEST(ConsLayoutTest, Screen1280x1024AndOneTwipTaller) {
  ConsLayout l;
  ASSERT_TRUE(l.Doresize(19200, 15360, 19080));
  EXPECT_EQ(l.W(P(4)), 7500);
  EXPECT_EQ(l.H(P(7)), 5452);
  EXPECT_EQ(l.W(P(15)), 2745 + 154);
  ConsLayout m;
  ASSERT_TRUE(m.Doresize(18585, 13876, 18465));
  // One extra twip gives 4710.5, and the half is dropped.
  EXPECT_EQ(m.H(P(7)), 4710);
}

TEST(ConsLayoutTest, TooSmallFormShowsTheErrorAndStops) {
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, " Doresize");
  ConsLayout l;
  // The height is one that works above, so the width alone fails: 6885 - 12585 would be negative.
  EXPECT_FALSE(l.Doresize(6000, 11520, 5880));
}

TEST(ConsLayoutTest, PanelsLayOutTheirControls) {
  ConsLayout l;
  // Deck 1 at its design height.
  l.Picture1_Resize(7);
  EXPECT_EQ(l.H("Shape1"), 4610);
  EXPECT_EQ(l.H("Shape23"), 2900);
  EXPECT_EQ(l.H("SldVolLeft"), 2290);
  EXPECT_EQ(l.H("Shape7(0)"), 2220);
  EXPECT_EQ(l.H("Text16"), 1670);
  EXPECT_EQ(l.T("Shape4"), 2420);
  EXPECT_EQ(l.L("Label8"), 455);
  EXPECT_EQ(l.T("Label8"), 2890);
  EXPECT_EQ(l.T(P(2)), 2820);
  EXPECT_EQ(l.T("lbldisplay(0)"), 3270);
  EXPECT_EQ(l.T("Shape13"), 3920);
  EXPECT_EQ(l.T("CmdLoad2"), 3970);
  EXPECT_EQ(l.T("PFL1"), 3970);
  EXPECT_EQ(l.T("CmdRF2(3)"), 4000);
  // The information box's margin switches at a volume frame of 3635.
  l.setH(P(11), 3734);
  EXPECT_EQ(l.H("Text17"), 794);
  l.setH(P(11), 3735);
  // One twip more of panel makes the box 99 smaller, because the margin grows from 2840 to 2940.
  EXPECT_EQ(l.H("Text17"), 695);
  // The play queue.
  l.Picture1_Resize(4);
  EXPECT_EQ(l.L("ListView2"), 120);
  EXPECT_EQ(l.T("ListView2"), 720);
  EXPECT_EQ(l.W("ListView2"), 6635);
  EXPECT_EQ(l.H("ListView2"), 3410);
  EXPECT_EQ(l.W("Text5"), 4615);
  EXPECT_EQ(l.L("Label2(10)"), 6300);
  EXPECT_EQ(l.L("Label2(9)"), 1655);
  EXPECT_EQ(l.W("Label2(9)"), 3935);
  EXPECT_EQ(l.L("Command11"), 5840);
  EXPECT_FLOAT_EQ(l.L("Shape26"), 285.875f);
  EXPECT_FLOAT_EQ(l.L("Shape27"), 2942.5f);
  EXPECT_EQ(l.L("Shape8"), 6035);
  EXPECT_EQ(l.T("Shape8"), 4150);
  // Library tracks and the selection caption.
  l.Picture1_Resize(14);
  EXPECT_EQ(l.W("Label13"), 5665);
  EXPECT_EQ(l.SelectionCaptionChars, 10300);
  l.Picture1_Resize(14);
  EXPECT_EQ(l.T("Picture9"), 750);
}

TEST(ConsLayoutTest, SoundBitePanelSplitsTheChangeAndGivesItBack) {
  ConsLayout l;
  l.Picture1_Resize(5);
  // Read only after the panel has been laid out, since these widths are the baseline for what
  // follows.
  const float a = l.W("Shape28"), b = l.W("Shape2");
  l.setW(P(5), 7380 + 1000);
  EXPECT_EQ(l.W("Shape28"), a + 500);
  l.setW(P(5), 7380);
  EXPECT_EQ(l.W("Shape28"), a);
  EXPECT_EQ(l.W("Shape2"), b);
  l.setW(P(5), 7381);
  // Half a twip is kept, not rounded.
  EXPECT_FLOAT_EQ(l.W("Shape28"), a + 0.5f);
  EXPECT_EQ(l.W(P(1)), l.W("Shape28") - 850);
  EXPECT_EQ(l.W("Sbites"), l.W("Shape28") - 850);
  EXPECT_EQ(l.L("Command28(2)"), l.L("Shape18") - 100);
}

TEST(ConsLayoutTest, BrowserPanelsAtEqualSizeGiveEqualLists) {
  ConsLayout l;
  // One common size, so a difference between the lists can come only from their own margins.
  for (int i : {15, 16, 13}) l.move(P(i), 0, 0, 3000, 3645);
  EXPECT_EQ(l.W("Lstcatname"), l.W("Lstartname"));
  EXPECT_EQ(l.H("Lstcatname"), l.H("Lstalbname"));
  EXPECT_EQ(l.W("Lbn1(1)") - l.W("Lbn2(1)"), 450);
}

}  // namespace
}  // namespace tarvo::test
