/*
 * Keeps the position and size of the console form's panels and controls as a table of named
 * rectangles, and recomputes them when the form changes size. The constructor fills in the
 * starting layout; Doresize then shares the difference between the form and the current layout
 * among the panels. When the stored size of a panel changes, setW, setH or a sizing move calls
 * panelSizeChanged, which runs that panel's own layout pass before control returns to the caller.
 * The passes read and write the same table, so many lines depend on a rectangle placed just before
 * them. Sizes that are negative or numbers that overflow raise VbError, which Doresize and
 * Picture1_Resize each catch and report.
 */
#include "console/frmConsLayout.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "platform/dialogs/Dialogs.h"
#include "platform/forms/Twips.h"
#include "platform/vb/VbError.h"

namespace tarvo {

// Under the default rounding mode a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// std::round would give 3 for the first and shift some positions by one.
double nearestEven(double v) { return std::nearbyint(v); }

namespace {

// The range is checked after rounding, so 2147483647.4 still fits while 2147483647.5 rounds up and
// raises Overflow. Infinity and NaN raise it too, which keeps the cast below defined.
int32_t toInt32(double v) {
  const double r = nearestEven(v);
  if (!std::isfinite(r) || r < std::numeric_limits<int32_t>::min() ||
      r > std::numeric_limits<int32_t>::max())
    throw VbError(6, QStringLiteral("frmCons"), QStringLiteral("Overflow"));
  return static_cast<int32_t>(r);
}

// Same rule as toInt32 with the 16-bit range: 32767.5 rounds to 32768 and is refused, while
// -32768.5 rounds to the even -32768 and passes.
int16_t toInt16(double v) {
  const double r = nearestEven(v);
  if (!std::isfinite(r) || r < -32768 || r > 32767)
    throw VbError(6, QStringLiteral("frmCons"), QStringLiteral("Overflow"));
  return static_cast<int16_t>(r);
}

}  // namespace

// Writes the table directly rather than through setW and setH, so no layout pass runs while
// rectangles are still being added. The sizes matter beyond the first display: Doresize and
// layoutBites add differences to them, and a size that no pass sets stays as given here. Controls
// inside a panel are placed relative to that panel.
ConsLayout::ConsLayout() {
  auto d = [this](const QString& n, float l, float t, float w, float h) {
    rects_[n] = {l, t, w, h};
  };
  // Panels of the form.
  d(P(7), 180, 720, 5580, 4710);
  d(P(4), 5760, 720, 6885, 4710);
  d(P(11), 12645, 720, 5520, 4710);
  d(P(15), 180, 6255, 2745, 3645);
  d(P(16), 3000, 6255, 3525, 3645);
  d(P(13), 6615, 6255, 3660, 3645);
  d(P(14), 10350, 6255, 7965, 3645);
  d(P(10), 180, 10260, 5745, 2955);
  d(P(5), 5985, 10170, 7380, 3060);
  d(P(8), 13350, 10395, 2730, 2730);
  d(P(9), 16170, 10350, 2115, 2820);
  d(P(6), 13005, 9945, 3120, 1515);
  // Other controls of the form.
  d("Picture6", 180, 45, 17985, 525);
  d("SldCrossPan", 6690, 5715, 5115, 450);
  d("Picture5", 6705, 5490, 5100, 285);
  d("Shape46", 3465, 6570, 12105, 735);
  d("CMdD2pan", 5400, 5625, 1000, 390);
  d("CMdD3Pan", 12105, 5625, 1000, 390);
  d("Shape31", 15255, 5535, 2220, 555);
  d("Command10", 15435, 5625, 1860, 375);
  d("Shape3", 1215, 630, 16155, 5280);
  d("Label45", 2115, 5940, 1860, 285);
  d("Picture3", 4185, 6165, 4035, 2100);
  d("Picture2", 6840, 7425, 3255, 1560);
  d("Picture7", 7200, 5580, 4425, 465);
  d("Picture4", 1665, 6570, 3855, 2115);
  // The caution panel Picture3 (its own coordinates): the title across the top, the message under
  // it (its text starts on the label's second line), the action button in the middle and the
  // copyright line at the foot. The request kind Label21(3) and the repeat's mix code Label21(2)
  // are data the DJ does not see; they lie hidden under the foot, left and right.
  d("Label21(0)", 60, 45, 3915, 345);
  d("Label21(1)", 60, 390, 3915, 600);
  d("Command35", 810, 1080, 2415, 450);
  d("Label23", 60, 1665, 3915, 255);
  d("Label21(2)", 60, 1920, 600, 135);
  d("Label21(3)", 3375, 1920, 600, 135);
  // Panel 4, play queue.
  d("Shape5(8)", 0, 0, 5295, 4695);
  d("ListView2", 120, 720, 6635, 3410);
  d("Label2(1)", 135, 90, 1500, 195);
  d("Label2(8)", 135, 450, 1500, 240);
  d("Label2(9)", 1665, 90, 1680, 240);
  d("Label2(10)", 4680, 405, 420, 285);
  d("Text5", 1665, 405, 2580, 285);
  d("Command11", 5400, 60, 900, 285);
  d("Shape8", 4545, 3960, 570, 465);
  d("Shape26", 135, 3960, 810, 465);
  d("Shape27", 2070, 3960, 1140, 465);
  d("CmdQueUp", 180, 4005, 350, 345);
  d("CmdQueDown", 540, 4005, 350, 345);
  d("CmdQueCut", 2115, 4005, 500, 345);
  d("CmdQueClear", 2655, 4005, 500, 345);
  d("CmdClEdit", 4590, 4005, 500, 345);
  // Panel 5, sound bites and jingle bank.
  d("Shape47", 60, 60, 7245, 2940);
  d("Shape28", 135, 150, 3960, 2760);
  d("Shape2", 4140, 150, 3045, 2760);
  d("Shape18", 4320, 270, 2715, 315);
  d("Label2(0)", 4320, 300, 2715, 255);
  // Five buttons, 360 apart and 300 high: the last runs from 2070 to 2370 and so ends above the
  // row that starts at 2430.
  for (int i = 0; i < 5; ++i)
    d(QStringLiteral("Command28(%1)").arg(i), 4320, 630 + 360 * i, 2745, 300);
  d("Command2", 4365, 2430, 450, 330);
  d("Command12", 5535, 2430, 390, 330);
  d("PFL3", 6570, 2430, 450, 330);
  d(P(1), 855, 315, 3045, 285);
  d("Sbites", 855, 720, 3075, 1620);
  d("Command22", 900, 2430, 795, 330);
  d("Command29", 3195, 2430, 690, 330);
  d("SldJingVol", 225, 315, 555, 2040);
  // Panels 7 and 11, the decks (deck 1 first, deck 2 second).
  d("Shape1", 4545, 90, 990, 4610);
  d("Shape14", 0, 90, 990, 4610);
  d("Shape23", 4635, 1710, 810, 2900);
  d("Shape25", 90, 1710, 810, 2900);
  d("SldVolLeft", 4725, 2205, 615, 2290);
  d("SldVolRight", 180, 2205, 615, 2290);
  d("Shape7(0)", 0, 90, 4500, 2220);
  d("Shape12(0)", 1035, 90, 4480, 2220);
  d("Text16", 165, 480, 4170, 1670);
  d("Text17", 1205, 495, 4170, 1670);
  d("Shape4", 0, 2445, 4485, 2250);
  d("Shape5(0)", 1035, 2445, 4485, 2250);
  d("Shape6(0)", 0, 2520, 1275, 1320);
  d("Shape10(0)", 295, 2835, 675, 675);
  d("Label8", 450, 2880, 345, 540);
  d("Label20(0)", 90, 4185, 1230, 330);
  d("Shape6(1)", 1035, 2520, 1275, 1320);
  d("Shape10(1)", 1440, 2775, 675, 675);
  d("Label9", 1620, 2835, 405, 495);
  d("Label20(1)", 1080, 4230, 1230, 330);
  // Deck controls whose horizontal places are free: chosen inside the lower frame, right of the
  // deck number frame (deck 1's ends at 1275, deck 2's at 2310).
  const float deckX[2] = {1335, 2370};
  const char* shStream[2] = {"Shape36", "Shape17"};
  const char* lbStream[2] = {"Label2(3)", "Label2(2)"};
  const char* timeBox[2] = {"Text8", "Text9"};
  const char* transport[2] = {"Shape13", "Shape11"};
  const char* load[2] = {"CmdLoad2", "CmdLoad3"};
  const char* rf[2] = {"CmdRF2", "CmdRF3"};
  const char* man[2] = {"CmdMan2", "CmdMan3"};
  const char* pfade[2] = {"CmdPFade2", "CmdPFade3"};
  const char* dub[2] = {"CmdDub2", "CmdDub3"};
  const char* stop[2] = {"Command5", "Command6"};
  const char* pfl[2] = {"PFL1", "PFL2"};
  // The rate, its reset and the mute button sit at the top of the volume column, above the
  // volume slider's frame (deck 1's column starts at 4545, deck 2's at 0).
  const float column[2] = {4545, 0};
  const char* rate[2] = {"UpDown1", "UpDown2"};
  const char* rateLabel[2] = {"Label36", "Label37"};
  const char* reset[2] = {"Command4", "Command23"};
  const char* mute[2] = {"Command26", "Command27"};
  const char* editFlag[2] = {"Label16", "Label17"};
  for (int k = 0; k < 2; ++k) {
    const float x = deckX[k];
    // Left edge of the deck's lower frame, Shape4 at 0 or Shape5(0) at 1035. The transport row is
    // measured from it, and the fields above that row from x.
    const float base = k == 0 ? 0 : 1035;
    d(shStream[k], x, 2545, 3100, 300);
    d(lbStream[k], x + 100, 2565, 2900, 255);
    // The bar and the time box share the 3100 width of the title above them: 2100, a gap of 50,
    // then 950.
    d(P(2 + k), x, 2845, 2100, 285);
    d(timeBox[k], x + 2150, 2845, 950, 285);
    d(QStringLiteral("lbldisplay(%1)").arg(k), x, 3295, 3100, 375);
    d(transport[k], base, 3945, 4485, 450);
    // One row of captioned buttons: load, the four seek buttons, start, play-and-fade, dub,
    // stop and pre-fade listen.
    d(load[k], base + 45, 3995, 480, 345);
    // The index is not the order on screen: from left to right the seek buttons are 2, 0, 1, 3.
    d(QStringLiteral("%1(2)").arg(rf[k]), base + 555, 4025, 315, 285);
    d(QStringLiteral("%1(0)").arg(rf[k]), base + 885, 4025, 315, 285);
    d(QStringLiteral("%1(1)").arg(rf[k]), base + 1215, 4025, 315, 285);
    d(QStringLiteral("%1(3)").arg(rf[k]), base + 1545, 4025, 315, 285);
    d(man[k], base + 1905, 4025, 510, 285);
    d(pfade[k], base + 2445, 4025, 570, 285);
    d(dub[k], base + 3045, 4025, 420, 285);
    d(stop[k], base + 3495, 4025, 480, 285);
    // The last button ends at base + 4440, which leaves 45 of the 4485 wide frame free, the same
    // margin as before the load button.
    d(pfl[k], base + 4005, 3995, 435, 345);
    const float c = column[k];
    d(rate[k], c + 60, 180, 570, 300);
    d(rateLabel[k], c + 660, 210, 270, 255);
    d(reset[k], c + 60, 560, 870, 300);
    d(mute[k], c + 60, 920, 870, 300);
    d(editFlag[k], c + 60, 1300, 300, 255);
    // The deck's message line, above its information box.
    d(QStringLiteral("LblGenInfo(%1)").arg(k), k == 0 ? 165 : 1205, 150, 4170, 255);
  }
  // Panel 10, automatic play and the mixer settings: automatic play on the left, and six
  // vertical sliders in three captioned pairs on the right (pan speed and transition point,
  // monitor volume and balance, talk-over depth and speed), each with its readout under it.
  d("Label32(3)", 120, 60, 2000, 255);
  d("Option5", 120, 360, 1900, 375);
  d("CmdRoboPause", 2160, 360, 495, 375);
  d("OptTarvo", 120, 840, 1300, 255);
  d("OptJukebox", 120, 1110, 1300, 255);
  d("OptPreview", 120, 1380, 1300, 255);
  const char* mixSlider[6] = {"SldFadeSp", "SldDelta", "SldPflVol",
                              "SldPflBal", "SldAfade", "SldAfSpd"};
  // Index of the readout under each slider, in the order of mixSlider: SldFadeSp has Label11(1),
  // SldDelta has Label11(0), SldPflBal has Label11(5). Number 3 is left out because it is placed
  // separately below.
  const int readout[6] = {1, 0, 2, 5, 4, 6};
  for (int i = 0; i < 6; ++i) {
    // Columns of 480: the first starts at 2790 and the sixth at 5190, ending at 5670 inside the
    // 5745 wide panel.
    const float x = 2790 + 480 * i;
    d(mixSlider[i], x + 30, 560, 420, 1900);
    d(QStringLiteral("Label11(%1)").arg(readout[i]), x, 2500, 480, 255);
  }
  // Each heading spans two slider columns (960). In the row below it, captions 3 and 4 cover one
  // slider each, while 5 and 6 cover a pair.
  for (int i = 0; i < 3; ++i)
    d(QStringLiteral("LblMixCaption(%1)").arg(i), 2790 + 960 * i, 60, 960, 255);
  d("LblMixCaption(3)", 2790, 300, 480, 225);
  d("LblMixCaption(4)", 3270, 300, 480, 225);
  d("LblMixCaption(5)", 3750, 300, 960, 225);
  d("LblMixCaption(6)", 4710, 300, 960, 225);
  d("Label11(3)", 225, 2400, 555, 255);  // the sound-bite volume's readout, under its slider
  // The strip across the top of the form: the input scope boxes and the banner text between them.
  d("Label48", 0, 60, 260, 390);
  d("Scope3(0)", 240, 60, 3300, 390);
  d("Text4", 3555, 90, 10770, 345);
  d("Scope3(1)", 14355, 60, 3300, 390);
  d("Label49", 17685, 60, 255, 390);
  // Panels 15, 16 and 13, the browser lists.
  d("Shape19", 0, 0, 2745, 3645);
  d("Shape21", 0, 0, 3525, 3645);
  d("Shape43", 0, 0, 3660, 3645);
  d("Lbn1(0)", 100, 180, 675, 255);
  d("Lbn2(0)", 100, 180, 975, 255);
  d("Lbn3(0)", 100, 180, 1035, 255);
  d("Lbn1(1)", 795, 180, 1795, 255);
  d("Lbn2(1)", 1095, 180, 2125, 255);
  d("Lbn3(1)", 1155, 180, 2260, 255);
  d("Lbn2(2)", 1557, 435, 1200, 255);
  d("Lbn3(2)", 1685, 435, 1200, 255);
  d("Lstcatname", 150, 635, 2445, 2645);
  d("Lstartname", 90, 635, 3225, 2645);
  d("Lstalbname", 135, 635, 3360, 2645);
  d("Combo1(0)", 1745, 3300, 660, 315);
  d("Combo1(1)", 2525, 3300, 660, 315);
  d("Combo1(2)", 2660, 3300, 660, 315);
  d("Image2", 135, 3290, 480, 480);
  d("Image3", 135, 3290, 480, 480);
  d("Image4", 225, 3290, 480, 480);
  d("Command20", 665, 3320, 1000, 285);
  d("Command25", 755, 3320, 1000, 285);
  // Panel 14, library tracks.
  d("Label2(5)", 200, 182, 1035, 195);
  d("Picture9", 2645, 1005, 3075, 1635);
  d("ListView1", 180, 577, 7665, 2645);
  d("Command30", 210, 3272, 1600, 315);
  d("Command31", 1935, 3272, 1500, 315);
  d("Command9", 3510, 3272, 1600, 315);
  d("Command34", 6845, 3272, 900, 315);
  d("Label13", 1435, 182, 5665, 255);
  d("Label7", 7150, 182, 700, 255);
}

// A name that is not in the table is not refused: the lookup adds an entry for it. Names must
// therefore match those of the constructor exactly.
ConsLayout::Rect& ConsLayout::at(const QString& n) { return rects_[n]; }

// A changed position runs no layout pass, since a panel's contents are placed relative to it.
// Negative positions are accepted, unlike negative sizes.
void ConsLayout::setL(const QString& n, double v) { at(n).l = static_cast<float>(v); }
void ConsLayout::setT(const QString& n, double v) { at(n).t = static_cast<float>(v); }

// A negative width is refused before anything is changed. The comparison is made on the float that
// is stored, so setting a width that is already there runs no pass. The new width is stored before
// panelSizeChanged, because the pass reads it from the table.
void ConsLayout::setW(const QString& n, double v) {
  if (v < 0)
    throw VbError(380, QStringLiteral("frmCons"), QStringLiteral("Invalid property value"));
  Rect& r = at(n);
  const float nv = static_cast<float>(v);
  if (r.w == nv) return;
  r.w = nv;
  panelSizeChanged(n);
}

// Follows the rules of setW. Setting width and height of a panel one after the other can run its
// pass twice, the first time with the old height; the four-number move runs it once.
void ConsLayout::setH(const QString& n, double v) {
  if (v < 0)
    throw VbError(380, QStringLiteral("frmCons"), QStringLiteral("Invalid property value"));
  Rect& r = at(n);
  const float nv = static_cast<float>(v);
  if (r.h == nv) return;
  r.h = nv;
  panelSizeChanged(n);
}

void ConsLayout::move(const QString& n, double l, double t) {
  at(n).l = static_cast<float>(l);
  at(n).t = static_cast<float>(t);
}

// Keeps the height. A panel's pass runs only if the width differs, so a move that merely shifts
// the panel leaves its contents alone.
void ConsLayout::move(const QString& n, double l, double t, double w) {
  if (w < 0)
    throw VbError(380, QStringLiteral("frmCons"), QStringLiteral("Invalid property value"));
  Rect& r = at(n);
  const float nw = static_cast<float>(w);
  const bool changed = r.w != nw;
  r = {static_cast<float>(l), static_cast<float>(t), nw, r.h};
  if (changed) panelSizeChanged(n);
}

// Both sizes are checked before either is stored, and both are in the table when the single pass
// runs.
void ConsLayout::move(const QString& n, double l, double t, double w, double h) {
  if (w < 0 || h < 0)
    throw VbError(380, QStringLiteral("frmCons"), QStringLiteral("Invalid property value"));
  Rect& r = at(n);
  const float nw = static_cast<float>(w), nh = static_cast<float>(h);
  const bool changed = r.w != nw || r.h != nh;
  r = {static_cast<float>(l), static_cast<float>(t), nw, nh};
  if (changed) panelSizeChanged(n);
}

// Picture6 and the members of Picture1 have layout passes; a new size for another control ends
// here without one.
void ConsLayout::panelSizeChanged(const QString& n) {
  static const QString prefix = QStringLiteral("Picture1(");
  if (n == QLatin1String("Picture6")) return Picture6_Resize();
  if (!n.startsWith(prefix)) return;
  // Takes the digits between the brackets: "Picture1(11)" has 12 characters and the prefix 9, so
  // 12 - 9 - 1 = 2 characters are read, giving 11.
  const int index = n.mid(prefix.size(), n.size() - prefix.size() - 1).toInt();
  Picture1_Resize(index);
}

// Works from differences to the current layout, not from fixed proportions, so a second call with
// the same form size finds next to nothing left to share out. Returns false after reporting an
// error; rectangles changed before the error keep their new values. With the starting sizes a form
// narrower than 11700 ends this way, since panel 4 would get a negative width.
bool ConsLayout::Doresize(double formWidth, double formHeight, double scaleWidth) {
  try {
    // The height the current layout takes up: 4710 + 525 + 735 + 3645 + 3060 + 1200 = 13875 with
    // the starting sizes. The needed width is likewise 6885 + 5580 + 5520 + 600 = 18585.
    const int32_t neededH =
        toInt32(double(H(P(7))) + H("Picture6") + H("Shape46") + H(P(15)) + H(P(5)) + 1200);
    const int32_t neededW = toInt32(double(W(P(4))) + W(P(7)) + W(P(11)) + 600);
    setL("Picture6", 0);
    setW("Picture6", scaleWidth);
    const bool taller = formHeight > neededH;
    // dh and dw hold the size of the difference without its sign; sh and sw below say whether to
    // add or take it away.
    const int32_t dh = taller ? toInt32(formHeight - neededH) : toInt32(neededH - formHeight);
    const bool wider = formWidth > neededW;
    const int32_t dw = wider ? toInt32(formWidth - neededW) : toInt32(neededW - formWidth);
    // The browser row has four panels, each taking a quarter of the width change. The height
    // change is halved because two rows stretch, the deck row and the browser row: 1000 more gives
    // each of them 500.
    const int32_t quarter = toInt32(dw / 4.0);
    const int32_t half = toInt32(dh / 2.0);
    setL(P(4), double(L(P(7))) + W(P(7)) + 10);
    const double sw = wider ? 1 : -1, sh = taller ? 1 : -1;
    // In the top row panel 4 takes the whole width change, as the decks beside it keep their
    // widths. Panel 5 does the same for the bottom row.
    setW(P(4), W(P(4)) + sw * dw);
    setW(P(5), W(P(5)) + sw * dw);
    for (int i : {15, 16, 13, 14}) setW(P(i), W(P(i)) + sw * quarter);
    // From here each left edge is taken from the right edge of its neighbour, so the widths must
    // be final and the lines must stay in screen order: 15, 16, 13, 14, then 10, 5, 8, 9. Panel 10
    // is the fixed start of the bottom row.
    setL(P(11), double(L(P(4))) + W(P(4)) + 50);
    setL(P(16), double(L(P(15))) + W(P(15)) + 50);
    setL(P(13), double(L(P(16))) + W(P(16)) + 50);
    setL(P(14), double(L(P(13))) + W(P(13)) + 50);
    setL(P(5), double(L(P(10))) + W(P(10)));
    setL(P(8), double(L(P(5))) + W(P(5)) + 50);
    setL(P(9), double(L(P(8))) + W(P(8)) + 50);
    // Both stretching rows get their new heights before anything under them is placed, because the
    // tops below are worked out from these heights. Each change also runs the panel's pass.
    for (int i : {7, 4, 11, 13, 14, 15, 16}) setH(P(i), H(P(i)) + sh * half);
    // The crossfader lies under panel 4 and is as wide as it. The controls that follow are placed
    // from the crossfader or from each other, so it has to come first.
    move("SldCrossPan", L(P(4)), double(T(P(4))) + H(P(4)) + 300, W(P(4)));
    move("Picture5", L("SldCrossPan"), T("SldCrossPan") - H("Picture5") / 2.0, W("SldCrossPan"));
    // Reaches 1200 beyond the crossfader on both sides. That holds the two pan buttons, each 1000
    // wide, with 100 between button and slider and 100 to the frame's edge.
    move("Shape46", L("SldCrossPan") - 1200.0, T("SldCrossPan") - 200.0,
         double(W("SldCrossPan")) + 2400);
    move("CMdD2pan", L("SldCrossPan") - 1100.0, T("Shape46") + 160.0);
    move("CMdD3Pan", double(L("SldCrossPan")) + W("SldCrossPan") + 100, T("CMdD2pan"));
    move("Shape31", double(L("Shape46")) + W("Shape46") + 1000, T("Shape46"), W("Shape31"),
         H("Shape46"));
    move("Command10", L("Shape31") + 100.0, T("Shape31") + 100.0, W("Shape31") - 200.0,
         H("Shape31") - 200.0);
    move("Shape3", L("Shape3"), T("Shape3"), double(W(P(4))) + W(P(7)) + W(P(11)) - 2000,
         double(H(P(4))) + 600);
    Picture5ScaleWidth = 50;
    setT(P(13), double(T("Shape46")) + H("Shape46") + 100);
    for (int i : {14, 15, 16}) setT(P(i), T(P(13)));
    // Bottom edge of the browser row, from which the tops of the bottom row are set. At the
    // starting heights panel 13 goes to 5530 + 735 + 100 = 6365, so B is 10010 and panel 5 starts
    // at 10060.
    const double B = double(T(P(13))) + H(P(13));
    setT(P(5), B + 50);
    setT(P(10), B + 150);
    setT(P(8), B + 270);
    setT(P(9), B + 220);
    const double pw = W("Picture4"), ph = H("Picture4");
    // Works out three places for Picture4 without moving it: centred above panel 5 and centred
    // below each deck, 100 away from the panel. For deck 1 at the starting sizes the left edge is
    // 180 + 2790 - 1927.5 = 1042.5, which rounds to 1042.
    PflBitesLeft = toInt32(double(L(P(5))) + W(P(5)) / 2.0 - pw / 2);
    PflBitesTop = toInt32(double(T(P(5))) - ph - 100);
    PflDeck1Left = toInt32(double(L(P(7))) + W(P(7)) / 2.0 - pw / 2);
    PflDeck1Top = toInt32(double(T(P(7))) + H(P(7)) + 100);
    PflDeck2Left = toInt32(double(L(P(11))) + W(P(11)) / 2.0 - pw / 2);
    PflDeck2Top = toInt32(double(T(P(11))) + H(P(11)) + 100);
    // Picture3 is centred on panel 4 and Picture2 on panel 13; Picture7 hangs centred from the
    // lower edge of Shape46. All three need the final panel positions from above.
    setL("Picture3", double(L(P(4))) + W(P(4)) / 2.0 - W("Picture3") / 2.0);
    setT("Picture3", double(T(P(4))) + H(P(4)) / 2.0 - H("Picture3") / 2.0);
    setL("Picture2", double(L(P(13))) + W(P(13)) / 2.0 - W("Picture2") / 2.0);
    setT("Picture2", double(T(P(13))) + H(P(13)) / 2.0 - H("Picture2") / 2.0);
    setL("Picture7", double(L("Shape46")) + W("Shape46") / 2.0 - W("Picture7") / 2.0);
    setT("Picture7", double(T("Shape46")) + H("Shape46"));
    move("Label45", L(P(15)) + 2000.0, T(P(15)) - 700.0);
    return true;
  } catch (const VbError& e) {
    MsgBox(e.description() + QStringLiteral(" Doresize"), vbOKOnly);
    return false;
  }
}

// Runs the pass of one panel; an index without a case gets the common step alone. An error is
// reported and ends here, so a Doresize that caused the pass carries on with the other panels. The
// controls that the pass had not reached keep their old places.
void ConsLayout::Picture1_Resize(int index) {
  try {
    // A copy, so the pass works with one fixed size even while it writes to the table.
    const Rect p = rect(P(index));
    switch (index) {
      case 4:
        layoutQueue(p.w, p.h);
        break;
      case 5:
        layoutBites(p.w);
        break;
      case 7:
        layoutDeck(0, p.h);
        break;
      case 11:
        layoutDeck(1, p.h);
        break;
      case 13:
      case 15:
      case 16:
        layoutBrowser(index, p.w, p.h);
        break;
      case 14:
        layoutTracks(p.w, p.h);
        break;
      default:
        break;
    }
    // Has to follow the panel's pass: layoutTracks sets the width of Label13, which this step
    // reads.
    commonStep();
  } catch (const VbError& e) {
    MsgBox(e.description(), vbOKOnly);
  }
  // Outside the try block, so the callback is told of the panel even when its pass failed. For
  // nested passes the inner panel is reported first: 1 before 5.
  if (onPanelResized) onPanelResized(index);
}

void ConsLayout::commonStep() {
  // A font size of zero makes the quotient infinite, which toInt16 turns into an Overflow error
  // that Picture1_Resize reports.
  SelectionCaptionChars = toInt16(W("Label13") / (Label13FontSize / double(TwipsPerPixelX())));
}

// Places the queue panel's contents from its frame, which fills the panel. The list comes first
// since the heading fields, the buttons and their frames are measured from it.
void ConsLayout::layoutQueue(float W_, float H_) {
  const QString s = QStringLiteral("Shape5(8)");
  setL(s, 0);
  setH(s, H_);
  setW(s, W_);
  // Leaves 720 above the list for the headings and 580 below it for the buttons. A panel of 6885
  // by 4710 gives a list of 6635 by 3410.
  move("ListView2", L(s) + 120.0, T(s) + 720.0, W(s) - 250.0, H(s) - 1300.0);
  // The entry field takes what its label and Label2(10) leave free: 6635 - 1500 - 420 - 100 =
  // 4615. Label2(10) is then put at its right end.
  setW("Text5", double(W("ListView2")) - W("Label2(8)") - W("Label2(10)") - 100);
  move("Label2(10)", double(L("Text5")) + W("Text5") + 20, T("Text5"));
  move("Label2(9)", double(L("Label2(1)")) + W("Label2(1)") + 20, T("Label2(9)"),
       double(W("ListView2")) - W("Label2(1)") - 1200);
  setL("Command11", double(L("Label2(9)")) + W("Label2(9)") + 250);
  move("Shape8", double(L("ListView2")) + W("ListView2") - 150 - W("Shape8"),
       double(T("ListView2")) + H("ListView2") + 20);
  move("CmdClEdit", L("Shape8") + 30.0, T("Shape8") + 50.0);
  move("Shape26", double(L("ListView2")) + W("ListView2") / 40.0,
       double(T("ListView2")) + H("ListView2") + 20);
  move("CmdQueUp", L("Shape26") + 50.0, T("Shape26") + 50.0);
  move("CmdQueDown", double(L("CmdQueUp")) + W("CmdQueUp") + 30, T("Shape26") + 50.0);
  move("Shape27", double(L(s)) + W(s) / 2.0 - 500, T("Shape26"));
  move("CmdQueCut", L("Shape27") + 50.0, T("Shape27") + 50.0);
  move("CmdQueClear", double(L("CmdQueCut")) + W("CmdQueCut") + 50, T("CmdQueCut"));
}

// Shares a change of width equally between the two frames of the panel. The width of Shape47
// serves as the memory of the last pass, so a further pass at the same width changes nothing.
void ConsLayout::layoutBites(float W_) {
  // The panel width the contents were last laid out for. Starting from Shape47 at 7245 this is
  // 7345; a panel now 8345 wide gives D = 1000, so Shape28 and Shape2 grow by 500 each.
  const int32_t B = toInt32(W("Shape47") + 100.0);
  const bool shrink = W_ < B;
  const int32_t D = shrink ? toInt32(B - double(W_)) : toInt32(double(W_) - B);
  // Must come after B is read, as it overwrites the width B is taken from.
  setW("Shape47", W_ - 100.0);
  const double half = (shrink ? -D : D) / 2.0;
  setW("Shape28", W("Shape28") + half);
  setW("Shape2", W("Shape2") + half);
  setL("Shape2", double(L("Shape28")) + W("Shape28") + 50);
  setL("Shape18", L("Shape2") + 200.0);
  setW("Shape18", W("Shape2") - 400.0);
  setL("Label2(0)", L("Shape18"));
  setW("Label2(0)", W("Shape18"));
  for (int i = 0; i < 5; ++i) {
    const QString c = QStringLiteral("Command28(%1)").arg(i);
    setL(c, L("Shape18") - 100.0);
    setW(c, W("Shape18") + 200.0);
  }
  const QString c0 = QStringLiteral("Command28(0)");
  setL("Command2", L(c0));
  setL("Command12", double(L(c0)) + W(c0) / 2.0 - W("Command12") / 2.0 - 20);
  setL("PFL3", double(L(c0)) + W(c0) - W("PFL3"));
  setW(P(1), W("Shape28") - 850.0);  // raises panel 1's (common) pass
  setW("Sbites", W(P(1)));
  setL("Command29", double(L("Sbites")) + W("Sbites") - W("Command29") - 50);
  setL("Command22", L("Sbites") + 50.0);
}

// Sets mostly heights and tops, because Doresize leaves the widths of the deck panels as they are.
// k is 0 for panel 7 and 1 for panel 11. The volume column is worked out from the outside in, the
// information box next, and the lower frame hangs below that box.
void ConsLayout::layoutDeck(int k, float H_) {
  const bool one = k == 0;
  const QString col = one ? "Shape1" : "Shape14", sld = one ? "Shape23" : "Shape25",
                vol = one ? "SldVolLeft" : "SldVolRight", info = one ? "Shape7(0)" : "Shape12(0)",
                box = one ? "Text16" : "Text17", low = one ? "Shape4" : "Shape5(0)",
                num = one ? "Shape6(0)" : "Shape6(1)", inner = one ? "Shape10(0)" : "Shape10(1)",
                lbl = one ? "Label8" : "Label9", fail = one ? "Label20(0)" : "Label20(1)",
                stream = one ? "Shape36" : "Shape17", title = one ? "Label2(3)" : "Label2(2)",
                bar = one ? P(2) : P(3), time = one ? "Text8" : "Text9",
                disp = one ? "lbldisplay(0)" : "lbldisplay(1)", tr = one ? "Shape13" : "Shape11",
                load = one ? "CmdLoad2" : "CmdLoad3", rf = one ? "CmdRF2" : "CmdRF3",
                man = one ? "CmdMan2" : "CmdMan3", pf = one ? "CmdPFade2" : "CmdPFade3",
                dub = one ? "CmdDub2" : "CmdDub3", stop = one ? "Command5" : "Command6",
                pfl = one ? "PFL1" : "PFL2";
  setH(col, H_ - 100.0);
  setH(sld, H(col) - 1710.0);
  setH(vol, H(sld) - 610.0);
  setH(info, H_ - 2490.0);
  // With a column under 3635 high the text box gives up 100 less, to stay readable. Below a panel
  // height of 2940 its height would be negative, and the error ends the pass before the lower
  // frame is moved.
  setH(box, H(col) < 3635 ? H(info) - 450.0 : H(info) - 550.0);
  setT(low, H(info) + 200.0);
  setT(num, T(low) + 100.0);
  move(inner, double(L(num)) + W(num) / 2.0 - W(inner) / 2.0,
       double(T(num)) + H(num) / 2.0 - H(inner) / 2.0);
  // Small shifts from the exact centre for the deck number, different for the two decks.
  const double dx = one ? -10 : 10, dy = one ? -20 : -50;
  move(lbl, double(L(inner)) + W(inner) / 2.0 - W(lbl) / 2.0 + dx,
       double(T(inner)) + H(inner) / 2.0 - H(lbl) / 2.0 + dy);
  move(fail, double(L(num)) + W(num) / 2.0 - W(fail) / 2.0,
       double(T(num)) + H(num) / 2.0 - H(fail) / 2.0);
  setT(stream, T(low) + 100.0);
  setT(title, T(low) + 100.0);
  setT(bar, T(low) + 400.0);
  setT(time, T(low) + 400.0);
  setT(disp, T(low) + 850.0);
  setT(tr, T(low) + 1500.0);
  setT(load, T(tr) + 50.0);
  for (const QString& c : {rf + "(2)", rf + "(0)", rf + "(3)", rf + "(1)", man, pf, dub, stop})
    setT(c, T(tr) + 80.0);
  setT(pfl, T(tr) + 50.0);
}

// One pass for the three browser panels: 15 gives k = 0, 16 gives 1 and 13 gives 2, and k picks
// the controls by name. The title sets the list's top, the list sets the combo box, and the
// captions use the title and the list's width.
void ConsLayout::layoutBrowser(int index, float W_, float H_) {
  const int k = index == 15 ? 0 : index == 16 ? 1 : 2;
  const QString frame[3] = {"Shape19", "Shape21", "Shape43"};
  const QString title = QStringLiteral("Lbn%1(0)").arg(k + 1);
  const QString filter = QStringLiteral("Lbn%1(1)").arg(k + 1);
  const QString filtered = QStringLiteral("Lbn%1(2)").arg(k + 1);
  const QString list[3] = {"Lstcatname", "Lstartname", "Lstalbname"};
  const QString combo = QStringLiteral("Combo1(%1)").arg(k);
  const QString pic[3] = {"Image2", "Image3", "Image4"};
  // The first entry is not read, because the pass for k = 0 returns before the button is placed.
  const QString all[3] = {"", "Command20", "Command25"};
  const double filterCut = k == 0 ? 650 : 1100;
  const QString& lst = list[k];
  move(frame[k], 0, 0, W_, H_);
  move(title, 100, H_ / 20.0);
  // The list leaves room under it for the combo box and the information icon beside it.
  move(lst, L(lst), double(T(title)) + H(title) + 200, W_ - 300.0, H_ - 1120.0);
  move(combo, W(lst) - 700.0, double(T(lst)) + H(lst) + 20);
  // Called on both paths below, after the title and the list have been placed. In a panel 2745
  // wide the list is 2445, so the caption gets 2445 - 650 = 1795.
  auto captionStep = [&] {
    move(filter, double(L(title)) + W(title) + 20, T(title), W(lst) - filterCut);
  };
  // The information icon beside the combo box, kept inside the panel.
  const double picTop = std::min(double(T(combo)) - 10.0, double(H_) - H(pic[k]));
  if (k == 0) {
    captionStep();
    setT(pic[k], picTop);
    return;
  }
  setT(pic[k], picTop);
  move(all[k], double(L(pic[k])) + W(pic[k]) + 50, T(combo) + 20.0);
  captionStep();
  move(filtered, double(L(filter)) + W(filter) / 2.0 - W(filtered) / 2.0,
       double(T(filter)) + H(filter));
}

// Places the track list under its heading and the rest from the list's edges. A panel 3645 high
// puts the list at 577.25 with a height of 2645, and the buttons at 3272.25.
void ConsLayout::layoutTracks(float W_, float H_) {
  move("Label2(5)", 200, H_ / 20.0);
  move("Picture9", W_ / 2.0 - W("Picture9") / 2.0 + 200, H_ / 2.0 - H("Picture9") / 2.0,
       W("Picture9"), H_ - 1500.0);
  move("ListView1", L("ListView1"), double(T("Label2(5)")) + H("Label2(5)") + 200, W_ - 300.0,
       H_ - 1000.0);
  // Gives the track column what is left after 4200 for the rest of the list: 3465 when the list is
  // 7665 wide.
  ListView1TrackColumn = W("ListView1") - 4200.0f;
  setT("Command30", double(T("ListView1")) + H("ListView1") + 50);
  setT("Command31", T("Command30"));
  setT("Command9", T("Command30"));
  move("Command34", double(L("ListView1")) + W("ListView1") - 1000, T("Command30"));
  // The caption fills the heading line between Label2(5) and Label7. Its width, 5665 for a list of
  // 7665, is what commonStep uses afterwards.
  move("Label13", double(L("Label2(5)")) + W("Label2(5)") + 200, T("Label2(5)"),
       W("ListView1") - 2000.0);
  move("Label7", double(L("Label13")) + W("Label13") + 50, T("Label13"));
}

}  // namespace tarvo
