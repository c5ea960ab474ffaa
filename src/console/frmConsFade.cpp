// The console's side of the mixing: the cancel popup, the fade display mode, the throttle of the
// frame tick, and the console as the host of the cross-fade engine (console/Crossfade.h) and the
// mix actions (console/MixActions.h), which hold the mixing itself.
#include <QAbstractButton>
#include <QEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "app/ScreenPointer.h"
#include "app/cDshow.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/InputScope.h"
#include "console/PflPanel.h"
#include "console/PlayQueue.h"
#include "console/SoundBitePanel.h"
#include "console/frmCons.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/HeldSlider.h"
#include "platform/vb/Vb.h"

namespace tarvo {

class frmCons::MixingHost : public CrossfadeHost, public MixHost {
 public:
  explicit MixingHost(frmCons& c) : c_(c) {}

  // ---- CrossfadeHost ----
  double sessionSeconds() const override { return c_.Display.sessionSeconds(); }
  void throttleFrameUpdate(bool on) override { c_.ThrottleFrameUpdate(on); }
  void setFadeDisplayMode(bool on) override { c_.SetFadeDisplayMode(on); }
  void setFadeTicking(bool on) override {
    c_.PanTimer->setEnabled(on);
    ScreenPointer::setMousePointer(on ? ScreenPointer::kHourglass : ScreenPointer::kDefault);
  }
  void logTransition(int code, double time, int deck, int kind) override {
    c_.logSession(code, time, deck, kind, -1);
  }
  void dubHeldChanged() override { c_.ShowDubHold(); }
  bool crossfaderInHand() const override {
    return c_.crossfaderHand_ && c_.crossfaderHand_->held();
  }
  void mixActionChanged() noexcept override { c_.ShowCautionRefusal(); }

  // ---- MixHost ----
  void startDeck(int deck) override { c_.StartDeck(deck); }
  bool startOrResume(int deck) override {
    MediaPlayer* p = c_.deckPlayer(deck);
    if (p->PlayState() == MediaPlayer::mpPlaying) return false;
    if (p->CurrentPosition() >= p->Duration()) p->setCurrentPosition(0);  // rewind a finished track
    c_.StartDeck(deck);
    return true;
  }
  void waitForStart() override { c_.waiting(); }
  bool recentlyPlayed(int deck) override { return c_.Queue->IsRecentlyPlayed(deck); }
  void placeCaution(int deck, int button) override {
    const bool one = deck == 2;
    const QString anchor = button == MixActions::Pan
                               ? (one ? c_.CMdD2pan : c_.CMdD3Pan)->objectName()
                               : c_.Picture1[one ? 7 : 11]->objectName();
    c_.placeCautionBelow(anchor);
  }
  void askPlayAgain(int deck, const CautionRequest& request) override {
    c_.setLockableEnabled(c_.Picture1[deck == 2 ? 7 : 11], false);
    c_.PrepareCaution(request);
    c_.ShowCautionPanel();
  }
  void offerCancel(int deck, int button) override {
    const bool one = deck == 2;
    CommandButton* b = button == MixActions::PlayAndFade ? (one ? c_.CmdPFade2 : c_.CmdPFade3)
                       : button == MixActions::Pan       ? (one ? c_.CMdD2pan : c_.CMdD3Pan)
                                                         : (one ? c_.CmdDub2 : c_.CmdDub3);
    const int host = button == MixActions::Pan ? (one ? 100 : 200) : (one ? 7 : 11);
    c_.ShowCancelPopup(b->objectName(), b->Left(), b->Top(), host);
  }
  void transitionBegun(int deck) override { c_.services_.transitions->updplay(c_, deck); }

 private:
  frmCons& c_;
};

namespace {

// Keeps a held dub's button drawn down. The button loses its drawn press whenever the console
// disables itself under it (a load, the daily log line of a dub's start) and at a click of the
// other hand; it is drawn down again at once.
class HeldDubDrawnDown : public QObject {
 public:
  HeldDubDrawnDown(QAbstractButton* button, std::function<bool()> held)
      : QObject(button), button_(button), held_(std::move(held)) {
    button->installEventFilter(this);
    connect(button, &QAbstractButton::released, this, [this] { redraw(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) redraw();
    return false;
  }

 private:
  void redraw() {
    if (button_->isEnabled() && !button_->isDown() && held_()) button_->setDown(true);
  }
  QAbstractButton* button_;
  std::function<bool()> held_;
};

}  // namespace

void frmCons::keepHeldDubsDrawnDown() {
  new HeldDubDrawnDown(CmdDub2, [this] { return Fade && Fade->dubHeld(2); });
  new HeldDubDrawnDown(CmdDub3, [this] { return Fade && Fade->dubHeld(3); });
}

// Out of line: PlayQueue, cDshow and the bars are complete here.
frmCons::~frmCons() = default;

void frmCons::MixingHostDeleter::operator()(MixingHost* host) const { delete host; }

void frmCons::buildMixingEngine() {
  mixingHost_.reset(new MixingHost(*this));
  Fade = std::make_unique<Crossfade>(Decks, *services_.mixClock, *mixingHost_);
  Mix = std::make_unique<MixActions>(Decks, *Fade, *mixingHost_);
}

void frmCons::ShowCancelPopup(const QString& buttonName, float buttonLeft, float buttonTop,
                              int host) {
  // The button in the form's pixels: a pan button lies on the form, the others in their deck's
  // panel.
  const auto inForm = [this](const QWidget* w) {
    return QRect(w->mapTo(this, QPoint()), w->size());
  };
  QWidget* anchor = host == 100   ? static_cast<QWidget*>(CMdD2pan)
                    : host == 200 ? static_cast<QWidget*>(CMdD3Pan)
                                  : static_cast<QWidget*>(Picture1.at(host));
  QRect button;
  if (auto* b = findChild<CommandButton*>(buttonName))
    button = inForm(b);
  else
    button = QRect(
        inForm(anchor).topLeft() + QPoint(twipsToPixels(buttonLeft), twipsToPixels(buttonTop)),
        QSize(1, 1));
  Pic10->move(cancelPopupPlace(button, inForm(anchor)));
  raiseUnderCaution(Pic10);
  Pic10->show();
  CancTimer->setEnabled(true);
  DoEvents();
}

QPoint frmCons::cancelPopupPlace(const QRect& button, const QRect& anchor) const {
  // The popup must leave every deck control free (the DJ may need the deck's stop, its other mix
  // buttons or the talk-over within the popup's 2 seconds), so it opens beside the button's deck
  // panel (or the pan button): below it, else above it, as near the button as the controls let
  // it.
  const auto inForm = [this](const QWidget* w) {
    return QRect(w->mapTo(this, QPoint()), w->size());
  };
  std::vector<QRect> keepFree;
  for (QWidget* w : {static_cast<QWidget*>(Picture1[7]), static_cast<QWidget*>(Picture1[11]),
                     static_cast<QWidget*>(SldCrossPan), static_cast<QWidget*>(Picture5),
                     static_cast<QWidget*>(CMdD2pan), static_cast<QWidget*>(CMdD3Pan),
                     findChild<QWidget*>(QStringLiteral("Command10"))})
    if (w) keepFree.push_back(inForm(w));
  // Nor does it hide the library's total, or an open panel of the mix: the caution panel and
  // the PFL panel.
  for (QWidget* w : {static_cast<QWidget*>(Label45), static_cast<QWidget*>(Picture3),
                     static_cast<QWidget*>(Picture4)})
    if (w && w->isVisible()) keepFree.push_back(inForm(w));
  const QSize size = Pic10->size();
  const int top = menuBarOffset(Pic10);
  const int maxX = std::max(0, width() - size.width());
  const int maxY = height() - size.height();
  const auto free = [&](const QRect& r) {
    return std::none_of(keepFree.begin(), keepFree.end(),
                        [&](const QRect& k) { return k.intersects(r); });
  };
  const int centred = std::clamp(button.center().x() - size.width() / 2, 0, maxX);
  for (int y : {anchor.bottom() + 2, anchor.top() - size.height() - 1}) {
    if (y < top || y > maxY) continue;
    // Outwards from under the button, one pixel at a time to either side.
    for (int d = 0; d <= maxX; ++d)
      for (int x : {centred - d, centred + d})
        if (x >= 0 && x <= maxX && free(QRect(QPoint(x, y), size))) return {x, y};
  }
  // A form too small for any free place: centred on the button.
  return {centred, std::clamp(button.center().y() - size.height() / 2, top, std::max(top, maxY))};
}

void frmCons::CancTimer_Timer() {
  Pic10->hide();
  CancTimer->setEnabled(false);
}

void frmCons::CmdConfirm_Click() {
  Fade->requestCancel();
  Pic10->hide();
}

void frmCons::ClearCancelRequest() { Fade->clearCancel(); }

void frmCons::ThrottleFrameUpdate(bool on) {
  FrameUpdateTimer->setInterval(FrameTickInterval(on));
  DoEvents();
}

void frmCons::SetFadeDisplayMode(bool on) {
  VisualDisplayTimer->setInterval(on ? 1000 : 2000);
  FrameUpdateTimer->setInterval(FrameTickInterval(!on));
  Scopetimer->setInterval(on ? 50 : 500);
  // A held dub keeps refusing what it refuses (ShowDubHold) when no fade runs.
  const bool dub = Fade->anyDubHeld();
  if (!on || (!PreviewMode && !gGroupPlayOn)) {
    for (QWidget* w : {static_cast<QWidget*>(Picture1[4]), static_cast<QWidget*>(Picture1[7]),
                       static_cast<QWidget*>(Picture1[11])})
      setLockableEnabled(w, on);
    for (QWidget* w : {static_cast<QWidget*>(CMdD2pan), static_cast<QWidget*>(CMdD3Pan)})
      setLockableEnabled(w, on && !dub);
  }
  Option5->setEnabled(on && !dub);
  if (Pfl) Pfl->SyncStart->setEnabled(on && !dub);
  ShowCautionRefusal();
  // No yield: the fade timer's tick sets the mode when it is idle and when its fade has ended,
  // and a click run inside that tick (START, a mix button, both unlocked just now) would start
  // its transitions, or a whole group replay, where the fade timer cannot tick for them.
  // A deck's track that came during the fade is loaded once the tick is over.
  if (on)
    for (int deck : {2, 3})
      if (const auto& load = deckLoads_[size_t(deck - 2)]; load && load->ready)
        singleShotHandler(0, this, "DeckLoad", [this, deck] { takeDeckLoad(deck); });
}

void frmCons::ShowDubHold() {
  // While a dub is held, what it refuses is drawn disabled, as during a fade: the other mix
  // buttons of both decks, the pan buttons, START and the PFL panel's Synchro + Start (and the
  // caution panel's PLAY IT AGAIN). The decks' Load and Stop stay: they work under a held dub. The
  // held dub's own button stays drawn down whichever hand holds it, which shows that a dub is
  // held. No yield: the press and the release that change the hold run on.
  const bool dub = Fade->anyDubHeld();
  const bool fade = Fade->running();
  const bool byHand = !gAutoPlayOn && !gGroupPlayOn;
  for (CommandButton* b : {CmdPFade2, CmdPFade3}) b->setEnabled(byHand && !dub);
  for (int deck : {2, 3}) {
    CommandButton* b = deck == 2 ? CmdDub2 : CmdDub3;
    const bool held = Fade->dubHeld(deck);
    b->setEnabled(byHand && (held || !dub));
    b->setDown(held);
  }
  if (!fade && !PreviewMode && !gGroupPlayOn)
    for (QWidget* w : {static_cast<QWidget*>(CMdD2pan), static_cast<QWidget*>(CMdD3Pan)})
      setLockableEnabled(w, !dub);
  Option5->setEnabled(!fade && !dub);
  if (Pfl) Pfl->SyncStart->setEnabled(!fade && !dub);
  ShowCautionRefusal();
}

void frmCons::SetMixControlsEnabled(bool on) {
  for (int i : {4, 5, 7, 8, 11, 13, 14, 15}) setLockableEnabled(Picture1[i], on);
  setLockableEnabled(CMdD2pan, on);
  setLockableEnabled(CMdD3Pan, on);
}

}  // namespace tarvo
