/*
 * Draws the sound input as two traces, left and right, in the console's scope strip. Each timer
 * tick reads the newest recording, turns each channel into points and draws them, unless the
 * picture would be the same as the last one. updateSleep() alone decides whether the timer may
 * run, from the capture and the strip's visibility, so whatever changes either must call it. The
 * tick lets other events run, so it checks afterwards that the console still exists.
 */
#include "console/InputScope.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbColor.h"
#include "platform/vb/ErrorText.h"

namespace tarvo {

namespace {
constexpr VbColorValue kStripGrey = vbRgb(64, 64, 64);
constexpr VbColorValue kLeftColour = vbGreen;
constexpr VbColorValue kRightColour = vbRgb(255, 192, 128);
constexpr VbColorValue kRightLabelColour = vbRgb(255, 128, 128);

// Calls `changed` after the watched widgets are shown, hidden, minimised or restored.
class ShownWatcher final : public QObject {
 public:
  explicit ShownWatcher(std::function<void()> changed) : changed_(std::move(changed)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowStateChange:
        changed_();
        break;
      default:
        break;
    }
    // The event is only observed; the widget still receives it.
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> changed_;
};
}  // namespace

InputScope::InputScope(frmCons& console) : c_(console) {
  QWidget* strip = c_.Picture6;
  c_.Picture6->setBackColor(kStripGrey);
  auto label = [strip](const char* name, const char* caption, VbColorValue colour) {
    auto* l = new Label(strip, QString::fromLatin1(name));
    l->setCaption(QString::fromLatin1(caption));
    l->setForeColor(colour);
    l->setBackColor(kStripGrey);
    l->setAlignment(vbCenter);
    QFont f(QStringLiteral("Arial Black"));
    f.setBold(true);
    l->setFont(f);
    return l;
  };
  Label48 = label("Label48", "L", kLeftColour);
  for (int i = 0; i < 2; ++i) {
    Scope3[i] = new PictureBox(strip, QStringLiteral("Scope3(%1)").arg(i));
    Scope3[i]->setBackColor(kStripGrey);
    Scope3[i]->setForeColor(i == 0 ? kLeftColour : kRightColour);
  }
  Label49 = label("Label49", "R", kRightLabelColour);
  // The banner between the scope boxes: its text and colour are the display tick's.
  c_.Text4->setBackColor(kStripGrey);
  c_.Text4->setFont(QFont(QStringLiteral("Arial")));
  c_.Scopetimer->setHandler([this] { Scopetimer_Timer(); });
  // Both widgets are watched because updateSleep() asks whether the strip is visible and whether
  // the console is minimised.
  watcher_ = std::make_unique<ShownWatcher>([this] { updateSleep(); });
  c_.installEventFilter(watcher_.get());
  c_.Picture6->installEventFilter(watcher_.get());
  updateSleep();
}

InputScope::~InputScope() {
  // The console's widgets may already be gone: the filter object goes with this one.
  watcher_.reset();
}

void InputScope::open() {
  capture_.open();
  updateSleep();
}

void InputScope::close() {
  capture_.close();
  updateSleep();
}

void InputScope::updateSleep() {
  const bool shown = c_.Picture6->isVisible() && !c_.isMinimized();
  // Without an open capture or a visible strip the timer would only do needless work.
  c_.Scopetimer->setSleeping(!capture_.isOpen() || !shown);
}

// The two channels alternate byte by byte, channel 0 first. With a gain of 2, frame 10 of channel
// 1 is byte 21, and a value of 128 there becomes the point (10, 256).
InputScope::Trace InputScope::trace(const uint8_t* bytes, int channel, int gain) {
  Trace points;
  for (int i = 0; i < Capture::kFrames; ++i)
    points[size_t(i)] = QPointF(i, double(bytes[2 * i + channel]) * gain);
  return points;
}

void InputScope::draw(PictureBox* box, const Trace& points, int scaleHeight) {
  box->Cls();
  // The height is a divisor below; with none the box stays cleared.
  if (scaleHeight <= 0) return;
  const double sx = double(box->ScaleWidth()) / kScaleWidth;
  // Points are in trace units and are scaled to the box: a box height of 100 with scaleHeight 200
  // gives 0.5, so a y of 128 lands at 64.
  const double sy = double(box->ScaleHeight()) / scaleHeight;
  box->draw([&](QPainter& p) {
    p.setPen(QPen(toQColor(box->ForeColor()), 1));
    // The line starts one frame left of the trace at mid-height, so the first sample has something
    // to join to.
    QPointF from(-1 * sx, scaleHeight / 2 * sy);
    for (const QPointF& pt : points) {
      const QPointF to(pt.x() * sx, pt.y() * sy);
      p.drawLine(from, to);
      from = to;
    }
  });
  // The current position is kept in trace units, not scaled as the drawn lines are.
  box->setCurrentX(points.back().x());
  box->setCurrentY(points.back().y());
}

// Gathers what the picture depends on: samples, gain, height, and each box's revision and colour.
// Anything new that affects the drawing must be added here, or the tick would skip a redraw it
// needs.
InputScope::Shown InputScope::shownKey(const uint8_t* bytes, int gain, int height) const {
  Shown k;
  std::copy(bytes, bytes + Capture::kBytes, k.bytes.begin());
  k.gain = gain;
  k.height = height;
  for (size_t i = 0; i < 2; ++i) {
    k.revision[i] = Scope3[i]->revision();
    k.foreColor[i] = int64_t(Scope3[i]->ForeColor());
  }
  return k;
}

void InputScope::Scopetimer_Timer() {
  if (!WaveInHandle()) return;
  // DoEvents can run code that destroys the console, and this object refers to it, so no member
  // may be touched until alive has been checked.
  QPointer<frmCons> alive(&c_);
  try {
    DoEvents();
    if (!alive || !WaveInHandle()) return;
    uint8_t bytes[Capture::kBytes];
    // The newest recording, at once; false when the device has gone (the boxes keep their
    // last picture).
    if (!capture_.read(bytes)) {
      if (alive) c_.Scopetimer->setSleeping(true);  // the input has gone: nothing more to draw
      return;
    }
    const int height = c_.layout.ScopeScaleHeight;
    DoEvents();
    // The samples are already in a local array, so a capture closed during these events does not
    // disturb the drawing.
    if (!alive) return;
    const int gain = gSpectralDisplay;
    if (shownValid_ && shownKey(bytes, gain, height) == shown_) return;  // the same picture
    draw(Scope3[1], trace(bytes, 1, gain), height);
    draw(Scope3[0], trace(bytes, 0, gain), height);
    // The key is taken again after drawing, so it holds the revisions the boxes have now; a later
    // change to either makes the next tick draw again.
    shown_ = shownKey(bytes, gain, height);
    shownValid_ = true;
  } catch (const std::exception& e) {
    if (alive) HandleError(QStringLiteral("Vis"), e);
  }
}

}  // namespace tarvo
