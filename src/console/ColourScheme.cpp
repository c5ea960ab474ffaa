#include "console/ColourScheme.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "console/frmCons.h"
#include "console/frmConsDisplay.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// The name of the shape a frame of the scheme is painted by.
const QString kSchemeShape = QStringLiteral("ColourSchemeShape");

std::optional<int> colourPart(const QString& text) {
  if (!IsNumeric(text)) return std::nullopt;
  const double v = std::nearbyint(CDbl(text));
  return int(std::clamp(v, 0.0, 255.0));
}

// The shape that paints the frame of that name in the console (made on first use).
ShapeControl* schemeShape(frmCons& console, const char* frameName) {
  QWidget* frame = console.findChild<QWidget*>(QString::fromLatin1(frameName));
  if (!frame) return nullptr;
  if (QObject* existing = frame->findChild<QObject*>(kSchemeShape, Qt::FindDirectChildrenOnly))
    return static_cast<ShapeControl*>(existing);
  auto* shape = new ShapeControl(frame, ShapeControl::Rectangle);
  shape->setObjectName(kSchemeShape);
  return shape;
}

// A frame filled with the colour's fill and bordered with its border.
void paintFrame(frmCons& console, const char* frameName, const SchemeColour& c) {
  if (ShapeControl* s = schemeShape(console, frameName)) {
    s->setBackColor(c.fill);
    s->setBackStyle(1);
    s->setBorderColor(c.border);
  }
}

}  // namespace

std::optional<SchemeColour> parseSchemeColour(const QString& stored) {
  const QStringList parts = stored.split(QLatin1Char(','));
  if (parts.size() != 3) return std::nullopt;
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    const std::optional<int> v = colourPart(parts[i]);
    if (!v) return std::nullopt;
    rgb[i] = *v;
  }
  return SchemeColour{vbRgb(rgb[0], rgb[1], rgb[2]), vbRgb(0, 255 - rgb[1], 0)};
}

SchemeColour readSchemeColour(const SchemeSetting& setting) {
  const QString stored = GetSetting(QStringLiteral("Startup"), QString::fromLatin1(setting.key),
                                    QString::fromLatin1(setting.defaultText));
  if (const std::optional<SchemeColour> c = parseSchemeColour(stored)) return *c;
  return *parseSchemeColour(QString::fromLatin1(setting.defaultText));
}

void ConsoleColourScheme::applyColourScheme(frmCons& console) {
  // The form and its panels (the position bars 1 to 3 keep their own colours).
  const SchemeColour back = readSchemeColour(kConsoleColour);
  applyBackColor(&console, back.fill);
  for (int i : {4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16})
    if (PictureBox* p = console.Picture1.at(size_t(i)); p && p->BackColor() != back.fill)
      p->setBackColor(back.fill);
  if (ShapeControl* s = schemeShape(console, "Shape3")) s->setBorderColor(back.border);
  if (console.Label45) console.Label45->setForeColor(back.border);

  const SchemeColour deck = readSchemeColour(kDeckColour);
  for (const char* frame : {"Shape7(0)", "Shape12(0)", "Shape5(8)"})
    paintFrame(console, frame, deck);

  const SchemeColour lists = readSchemeColour(kListsColour);
  for (const char* frame : {"Shape19", "Shape21", "Shape43"}) paintFrame(console, frame, lists);

  paintFrame(console, "Shape47", readSchemeColour(kBitesColour));
}

}  // namespace tarvo
