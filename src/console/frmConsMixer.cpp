// The mixer sliders: ranges, tool tips, and what each value change sets (player volumes, console
// fields, readouts). The crossfader's law is applied here; the engine that moves it is in
// frmConsFade.cpp.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/FsystemControl.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/HeldButton.h"
#include "platform/forms/HeldSlider.h"
#include "platform/forms/MouseHook.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// Whole-number text of the largest whole number not above value / divisor.
QString floorDiv(int value, int divisor) {
  return QString::number(static_cast<long>(std::floor(double(value) / divisor)));
}

}  // namespace

void frmCons::setClamped(Slider* slider, int value) {
  slider->setValue(std::clamp(value, slider->Min(), slider->Max()));
}

void frmCons::buildMixing() {
  buildMixingEngine();
  auto btn = [this](const char* n) { return findChild<CommandButton*>(QString::fromLatin1(n)); };
  CmdPFade2 = btn("CmdPFade2");
  CmdPFade3 = btn("CmdPFade3");
  CMdD2pan = btn("CMdD2pan");
  CMdD3Pan = btn("CMdD3Pan");
  CmdDub2 = btn("CmdDub2");
  CmdDub3 = btn("CmdDub3");
  Option5 = btn("Option5");
  if (!Option5) {
    Option5 = new CommandButton(Picture1[10], QStringLiteral("Option5"));
    Option5->setCaption(QStringLiteral("START"));
  }

  // Ranges, design values and tool tips. The ranges are set before the handlers are wired, so
  // nothing reaches the players here.
  struct Range {
    Slider* s;
    int lo, hi, design;
    const char* tip;
  };
  const Range ranges[] = {
      {SldCrossPan, -200, 200, 0, nullptr},
      {SldVolLeft, 0, 2000, 0, nullptr},
      {SldVolRight, 0, 2000, 0, nullptr},
      {SldFadeSp, 1, 50, 1, "Controls Decks 1 and 2 Auto Pan Speed"},
      {SldDelta, 1, 30, 1, "Default Fade Out Position"},
      {SldPflVol, 0, 10, 0, nullptr},
      {SldPflBal, -10000, 10000, 0, nullptr},
      {SldJingVol, 1, 3000, 1, "Jingle Volume"},
      {SldAfade, 0, 2000, 0, "Auto Fade Depth Over Decks 1 and 2 "},
      {SldAfSpd, 1, 10, 1, "Auto Fade Attack / Decay"},
  };
  for (const Range& r : ranges) {
    r.s->onChange = nullptr;
    r.s->onScroll = nullptr;
    r.s->setRange(r.lo, r.hi);
    r.s->setValue(r.design);
    r.s->setSmallChange(1);
    r.s->setLargeChange(5);
    r.s->setOrientation(r.s == SldCrossPan ? sldHorizontal : sldVertical);
    if (r.tip) r.s->setToolTipText(QString::fromLatin1(r.tip));
  }

  // Readouts: Label11(3) beside the sound-bite volume, the others on the settings panel.
  for (int i = 0; i < 7; ++i) {
    const QString name = QStringLiteral("Label11(%1)").arg(i);
    Label* l = findChild<Label*>(name);
    if (!l) l = new Label(Picture1[i == 3 ? 5 : 10], name);
    Label11.push_back(l);
  }

  // The cancel popup: a small panel with one button, hidden until a mix button shows it.
  Pic10 = new PictureBox(this, QStringLiteral("Pic10"));
  Pic10->Move(0, 0, 1200, 480);
  CmdConfirm = new CommandButton(Pic10, QStringLiteral("CmdConfirm"));
  CmdConfirm->setCaption(QStringLiteral("Cancel"));
  CmdConfirm->Move(60, 60, 1080, 360);
  CmdConfirm->onClick = [this] { CmdConfirm_Click(); };
  Pic10->hide();
  CancTimer = new VbTimer(this, QStringLiteral("CancTimer"));
  CancTimer->setHandler([this] { CancTimer_Timer(); });
  PanTimer->setHandler([this] { PanTimer_Timer(); });
  connect(&Decks, &DeckModel::crossfaderChanged, this, [this](int value) {
    if (SldCrossPan->Value() != value) SldCrossPan->setValue(value);
  });

  // Slider events: the scroll event runs the change handler.
  auto wire = [](Slider* s, std::function<void()> handler) {
    s->onChange = handler;
    s->onScroll = std::move(handler);
  };
  wire(SldCrossPan, [this] { SldCrossPan_Change(); });
  wire(SldVolLeft, [this] { SldVolLeft_Change(); });
  wire(SldVolRight, [this] { SldVolRight_Change(); });
  wire(SldFadeSp, [this] { SldFadeSp_Change(); });
  wire(SldDelta, [this] { SldDelta_Change(); });
  wire(SldJingVol, [this] { SldJingVol_Change(); });
  wire(SldAfade, [this] { SldAfade_Change(); });
  wire(SldAfSpd, [this] { SldAfSpd_Change(); });
  wire(SldPflVol, [this] { SldPflVol_Change(); });
  wire(SldPflBal, [this] { SldPflBal_Change(); });
  for (Slider* s : {SldJingVol, SldAfade, SldAfSpd})
    saveWhenTheDJMoves(s, &frmCons::saveJingleSettings);
  for (Slider* s : {SldFadeSp, SldDelta, SldPflVol})
    saveWhenTheDJMoves(s, &frmCons::savePlaySettings);
  // A click on the crossfader (the button's release) hands the crossfader to the DJ.
  (new MouseHook(SldCrossPan))->onMouseUp = [this] { SldCrossPan_Click(); };
  // The hand on the crossfader closes the mix actions' gate while it holds it, also while the
  // console disables itself under the hand (a deck load, the daily log): what the gate refuses
  // is drawn again as the hand takes hold and lets go, and a dub that ended under the still hand
  // gets what its release left once the hand is off (after the release's own handlers, which
  // hand the crossfader to the DJ).
  crossfaderHand_ = new HeldSlider(
      SldCrossPan, [this] { ShowCautionRefusal(); },
      [this] {
        ShowCautionRefusal();
        Mix->crossfaderLetGo();
      });

  // Mix buttons: press, the dub's hold (only the hand's release ends a dub, not the console
  // disabling itself under it while it starts the deck), and the fade-time tool tips.
  struct MixButton {
    CommandButton* b;
    std::function<void()> down, up, move;
    const char* tip;
  };
  const MixButton buttons[] = {
      {CmdPFade2, [this] { CmdPFade2_MouseDown(); }, nullptr, [this] { CmdPFade2_MouseMove(); },
       "Partial fade Play (F7)"},
      {CmdPFade3, [this] { CmdPFade3_MouseDown(); }, nullptr, [this] { CmdPFade3_MouseMove(); },
       "Part Fade Play (F11)"},
      {CMdD2pan, [this] { CMdD2pan_MouseDown(); }, nullptr, [this] { CMdD2pan_MouseMove(); },
       "Auto Pan left (F6)"},
      {CMdD3Pan, [this] { CMdD3Pan_MouseDown(); }, nullptr, [this] { CMdD3Pan_MouseMove(); },
       "Auto Pan Right (F10)"},
      {CmdDub2, [this] { CmdDub2_MouseDown(); }, [this] { CmdDub2_MouseUp(); }, nullptr,
       "Deck 1 No Fade(Dub (F8)),Hold Down to Maintain Dub"},
      {CmdDub3, [this] { CmdDub3_MouseDown(); }, [this] { CmdDub3_MouseUp(); }, nullptr,
       "Deck 2 No Fade(Dub)(F12),Hold Down to Maintain Dub"},
  };
  for (const MixButton& m : buttons) {
    if (!m.b) continue;
    m.b->setToolTipText(QString::fromLatin1(m.tip));
    if (m.up)
      connectHold(m.b, m.down, m.up);
    else
      connectHandler(m.b, &QPushButton::pressed, m.b, "MouseDown", m.down);
    if (m.move) (new MouseHook(m.b))->onMouseMove = m.move;
  }
  keepHeldDubsDrawnDown();
}

void frmCons::saveWhenTheDJMoves(Slider* slider, void (frmCons::*save)()) {
  // A click, a key or the wheel moves the slider by an action of the DJ's, which has the new
  // position and is followed by the value's change; a drag is saved once, where it ends, not at
  // every step. A value set by the program (a track's fade settings) is not saved here.
  connect(slider, &QAbstractSlider::actionTriggered, this, [this, slider, save](int) {
    if (slider->isSliderDown() || slider->sliderPosition() == slider->value()) return;
    singleShotHandler(0, slider, "Change", [this, save] { (this->*save)(); });
  });
  connectHandler(slider, &QAbstractSlider::sliderReleased, slider, "Change",
                 [this, save] { (this->*save)(); });
}

void frmCons::loadMixing() {
  // Every slider's handler runs once, so the players, the readouts and the fields agree with
  // the restored values also where a value equals the design value (no change event then).
  for (void (frmCons::*h)() :
       {&frmCons::SldPflVol_Change, &frmCons::SldPflBal_Change, &frmCons::SldJingVol_Change,
        &frmCons::SldAfade_Change, &frmCons::SldAfSpd_Change, &frmCons::SldDelta_Change,
        &frmCons::SldFadeSp_Change}) {
    try {
      (this->*h)();
    } catch (const std::exception&) {
    }
  }
  PanTimer->setInterval(250);
  PanTimer->setEnabled(true);
  CancTimer->setInterval(2000);
  CancTimer->setEnabled(true);
}

// The crossfader and the deck volume controls are views of the deck model: a move of one sets
// the model, and the model's changes set the controls and the players.
void frmCons::SldCrossPan_Change() { Fade->follow(SldCrossPan->Value()); }

void frmCons::SldCrossPan_Click() { Fade->setKind(Crossfade::Manual); }

void frmCons::SldVolLeft_Change() {
  Decks.setVolume(2, SldVolLeft->Value());
  DoEvents();
}

void frmCons::SldVolRight_Change() {
  Decks.setVolume(3, SldVolRight->Value());
  DoEvents();
}

void frmCons::SldFadeSp_Change() {
  const int v = SldFadeSp->Value();
  const long n = 51 - v;
  FadeSpeedReadout = n;
  Label11[1]->setCaption(QString::number(n));
  // The bar fills n fiftieths of the strip.
  const int scale = layout.Picture5ScaleWidth > 0 ? int(layout.Picture5ScaleWidth) : 50;
  Label24->setGeometry(0, 0, static_cast<int>(std::lround(double(Picture5->width()) * n / scale)),
                       Picture5->height());
  Label24->setCaption(QString::number(n) + QStringLiteral(" "));
  Label24->repaint();
  Fade->setSpeed(v);
  SldCrossPan->setToolTipText(QStringLiteral("Fade Speed = ") + QString::number(n));
}

void frmCons::SldDelta_Change() {
  TransitionPoint = SldDelta->Value();
  Label11[0]->setCaption(QString::number(TransitionPoint));
}

void frmCons::SldJingVol_Change() {
  const int v = SldJingVol->Value();
  Label11[3]->setCaption(floorDiv(3000 - v, 100));
  MediaPlayer1->setVolume(-2L * v);
}

void frmCons::SldAfade_Change() {
  // While a sound bite plays, the duck in progress keeps the level it began with.
  if (Decks.status(1) == dsPlaying) return;
  const int v = SldAfade->Value();
  Label11[4]->setCaption(floorDiv(2000 - v, 100));
  Duck.setDepth(std::abs(v - 2000));
}

void frmCons::SldAfSpd_Change() { Label11[6]->setCaption(QString::number(11 - SldAfSpd->Value())); }

void frmCons::SldPflVol_Change() {
  const QString text = QString::number(10 - SldPflVol->Value());
  Label11[2]->setCaption(text);
  SldPflVol->setToolTipText(text);
}

void frmCons::SldPflBal_Change() {
  const QString text = floorDiv(SldPflBal->Value(), 1000);
  Label11[5]->setCaption(text);
  SldPflBal->setToolTipText(text);
}

void frmCons::fadeTimeTip(CommandButton* button, int kind) {
  button->setToolTipText(QStringLiteral("Fade Time Approx ") +
                         QString::number(Gfade(SldFadeSp->Value(), kind)) +
                         QStringLiteral(" Second/s"));
}

}  // namespace tarvo
