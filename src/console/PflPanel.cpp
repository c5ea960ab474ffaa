#include "console/PflPanel.h"

#include <QAbstractItemView>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ScreenPointer.h"
#include "app/basHandleError.h"
#include "app/cDshow.h"
#include "app/globals.h"
#include "console/SoundBitePanel.h"
#include "console/frmCons.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/FontFit.h"
#include "platform/forms/HeldButton.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/Twips.h"
#include "platform/settings/Settings.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"

namespace tarvo {

PflPanel::PflPanel(frmCons& console) : c_(console) {
  QWidget* host = c_.Picture4;
  auto button = [host](const QString& name, const char* caption, const char* tip, double l,
                       double t, double w) {
    auto* b = new CommandButton(host, name);
    b->setCaption(QString::fromUtf8(caption));
    if (tip) b->setToolTipText(QString::fromLatin1(tip));
    b->Move(l, t, w, 345);
    return b;
  };
  auto label = [host](const QString& name, const char* caption, double l, double t, double w) {
    auto* x = new Label(host, name);
    x->setCaption(QString::fromLatin1(caption));
    x->Move(l, t, w, 240);
    return x;
  };
  // The panel is 3855 x 2115 twips: title, readouts, seek bar, transport row, synchronise row.
  // Each readout has a row of its own, the rows below moved down into the room the panel has
  // under its last row. Should a font still be too wide, its letters are narrowed until the
  // longest number fits.
  Label40 = {label(QStringLiteral("Label40(0)"), "", 960, 270, 2835),
             label(QStringLiteral("Label40(1)"), "", 960, 510, 2835),
             label(QStringLiteral("Label40(2)"), "", 60, 30, 3735)};
  Label41 = label(QStringLiteral("Label41"), "Duration", 60, 270, 900);
  Label42 = label(QStringLiteral("Label42"), "Position", 60, 510, 900);
  for (Label* l : {Label41, Label42}) narrowFontToFit(l, l->Caption(), l->width());
  for (Label* l : {Label40[0], Label40[1]}) narrowFontToFit(l, widestSecondsText(), l->width());
  HScroll1 = new ScrollBar(Qt::Horizontal, host, QStringLiteral("HScroll1"));
  HScroll1->Move(60, 800, 3735, 255);
  HScroll1->setMin(0);
  HScroll1->setMax(0);
  pflbackstart = button(QStringLiteral("pflbackstart"), "I<", nullptr, 60, 1140, 450);
  pflinch.push_back(
      button(QStringLiteral("pflinch(0)"), "..<", "Nudge Backwards", 1020, 1140, 450));
  pflinch.push_back(button(QStringLiteral("pflinch(1)"), ">..", "Nudge Forward", 2460, 1140, 450));
  pflinch.push_back(
      button(QStringLiteral("pflinch(2)"), "<", "Rewind by 2 Seconds", 540, 1140, 450));
  pflinch.push_back(
      button(QStringLiteral("pflinch(3)"), ">", "Advance By 2 Seconds", 2940, 1140, 450));
  PflRun = button(QStringLiteral("PflRun"), "\u25B6", nullptr, 1500, 1140, 450);
  pflpause = button(QStringLiteral("pflpause"), "II", "Pause", 1980, 1140, 450);
  PflSyncButton =
      button(QStringLiteral("PflSync"), "Synchronize", "Synchronises deck", 60, 1590, 1200);
  SyncStart = button(QStringLiteral("SyncStart"), "Synchro + Start", "Synchonizes then fades in",
                     1290, 1590, 1500);
  Command1 = button(QStringLiteral("Command1"), "Close", nullptr, 2850, 1590, 945);

  // Wiring. The inch buttons run their loop from the press; the hand's release ends it.
  c_.PFL1->onClick = [this] { PFL1_Click(); };
  c_.PFL2->onClick = [this] { PFL2_Click(); };
  c_.PFL3->onClick = [this] { PFL3_Click(); };
  PflRun->onClick = [this] { PflRun_Click(); };
  pflpause->onClick = [this] { pflpause_Click(); };
  pflbackstart->onClick = [this] { pflbackstart_Click(); };
  Command1->onClick = [this] { Command1_Click(); };
  PflSyncButton->onClick = [this] { PflSync_Click(); };
  SyncStart->onClick = [this] { SyncStart_Click(); };
  // An inch button moves while held: only the hand's release stops it, not the console
  // disabling itself under it (a deck loading meanwhile).
  for (int i = 0; i < 4; ++i)
    connectHold(
        pflinch[i], [this, i] { pflinch_MouseDown(i); }, [this, i] { pflinch_MouseUp(i); });
  // Only the user's moves seek; a value set by the refresh does not.
  connectHandler(HScroll1, &QAbstractSlider::actionTriggered, HScroll1, "Scroll",
                 [this] { HScroll1_Scroll(); });
}

QString PflPanel::secondsText(double seconds) {
  // Every decimal the player knows ("1755.49768707483") cannot be read at a glance while cueing.
  QString text = QString::number(seconds, 'f', 2);
  const QString point = QLocale().decimalPoint();
  if (point != QLatin1String(".")) text.replace(QLatin1Char('.'), point);
  return text;
}

QString PflPanel::widestSecondsText() {
  // The longest number the readouts show: the length of a recording of ten hours.
  return secondsText(35999.99);
}

void PflPanel::fail(const std::exception& e, const QString& tag) {
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  MsgBox(describeError(e) + tag);
}

// ---- Opening ----------------------------------------------------------------------------------

void PflPanel::open(int source, const QString& path, const QString& title, const QString& tag) {
  if (!c_.PflPlayer) return;
  try {
    PflSource = source;
    Label40[2]->setCaption(title);
    OpPFL(path);
  } catch (const std::exception& e) {
    fail(e, tag);
  }
}

void PflPanel::PFL1_Click() {
  if (c_.Decks.status(2) > dsEmpty)
    open(kDeck1, c_.Decks.deck(2).path, QStringLiteral("PFL DECK 1"), QStringLiteral(" Pfl1"));
}

void PflPanel::PFL2_Click() {
  if (c_.Decks.status(3) > dsEmpty)
    open(kDeck2, c_.Decks.deck(3).path, QStringLiteral("PFL 2"), QStringLiteral(" Pfl2"));
}

void PflPanel::PFL3_Click() {
  ListBox* list = c_.Bites->List2;
  if (list->ListIndex() >= 0 && c_.Decks.status(1) > dsEmpty)
    open(kBites, list->List(list->ListIndex()), QStringLiteral("PFL Sound Bites"),
         QStringLiteral(" Pfl3"));
}

void PflPanel::OpPFL(const QString& path) {
  QPointer<frmCons> alive(&c_);
  try {
    // The cue must never reach the audience: a device that is not there is refused here instead
    // of the player falling back to the default output.
    if (!outputDeviceListed(gPflDeviceName)) {
      // A device chosen in the configuration since the start is taken at the next start; say so
      // instead of reporting the one this run started with as missing.
      const QString saved = StoredPflDeviceName();
      if (saved != gPflDeviceName && PflDeviceChosen(saved))
        MsgBox(QStringLiteral("PFL Device ") + saved +
               QStringLiteral(" Will Be Used From The Next Start !"));
      else if (!PflDeviceChosen(gPflDeviceName))  // "None" is no device: say where one is chosen
        MsgBox(QStringLiteral(
            "No PFL Device Chosen - Choose One In Configuration, PFL Device Setting !"));
      else
        MsgBox(QStringLiteral("PFL Device ") + gPflDeviceName + QStringLiteral(" Not Found !"));
      return;
    }
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    cDshow& player = *c_.PflPlayer;
    // The device is opened now, so one that exists but cannot be opened fails before the
    // panel shows, as a file that cannot be rendered does.
    const OutputOpening opened = AudioEngine::instance().openOutputWithin(gPflDeviceName);
    if (opened.status == OutputOpening::Status::NoAnswer)
      throw VbError(kAudioErrNoDevice, QStringLiteral("cDshow"),
                    QStringLiteral("The sound server did not answer: the audio device \"%1\" "
                                   "could not be opened.")
                        .arg(gPflDeviceName));
    if (!opened.device)
      throw VbError(
          kAudioErrNoDevice, QStringLiteral("cDshow"),
          QStringLiteral("The audio device \"%1\" cannot be opened.").arg(gPflDeviceName));
    player.setOutPutDevice(gPflDeviceName);
    player.setGraphFile(path);
    DoEvents();
    if (!alive) return;
    const double duration = player.GraphDuration();
    HScroll1->setMax(CLng(duration));
    Label40[0]->setCaption(secondsText(duration));
    const QPoint at = place(PflSource);
    c_.layout.move(QStringLiteral("Picture4"), at.x(), at.y());
    c_.Picture4->Move(at.x(), at.y());
    c_.Picture4->show();
    c_.raiseUnderCaution(c_.Picture4);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    Pfupd();
  } catch (const std::exception& e) {
    if (alive) fail(e, QStringLiteral(" OpPFL"));
  }
}

QPoint PflPanel::place(int source) const {
  int32_t left = c_.layout.PflBitesLeft, top = c_.layout.PflBitesTop;
  if (source == kDeck1) {
    left = c_.layout.PflDeck1Left;
    top = c_.layout.PflDeck1Top;
  } else if (source == kDeck2) {
    left = c_.layout.PflDeck2Left;
    top = c_.layout.PflDeck2Top;
  }
  // The rows every library list shows, in the console's pixels.
  int rowsTop = std::numeric_limits<int>::min(), rowsBottom = std::numeric_limits<int>::max();
  for (const char* name : {"Lstcatname", "Lstartname", "Lstalbname", "ListView1"}) {
    const auto* list = c_.findChild<QAbstractItemView*>(QLatin1String(name));
    if (!list || !list->isVisibleTo(&c_)) continue;
    const QWidget* rows = list->viewport();
    rowsTop = std::max(rowsTop, rows->mapTo(&c_, QPoint(0, 0)).y());
    rowsBottom = std::min(rowsBottom, rows->mapTo(&c_, QPoint(0, rows->height())).y());
  }
  if (rowsTop == std::numeric_limits<int>::min()) return {left, top};
  const int bar = menuBarOffset(c_.Picture4);
  const int lowest = rowsBottom - c_.Picture4->height();
  const int y =
      std::clamp(twipsToPixels(top) + bar, std::min(rowsTop, lowest), std::max(rowsTop, lowest));
  return {left, pixelsToTwips(y - bar)};
}

// ---- Refresh ----------------------------------------------------------------------------------

void PflPanel::close() {
  c_.Picture4->hide();
  if (c_.PflPlayer) c_.PflPlayer->GraphStop();
}

void PflPanel::Pfupd() {
  if (!c_.PflPlayer) return;
  try {
    cDshow& player = *c_.PflPlayer;
    // The length becomes exact while the file plays when its open could not tell it.
    const double duration = player.GraphDuration();
    if (HScroll1->Max() != CLng(duration)) {
      HScroll1->setMax(CLng(duration));
      Label40[0]->setCaption(secondsText(duration));
    }
    const double position = player.GraphPosition();
    const int whole =
        static_cast<int>(std::clamp(std::floor(position), 0.0, double(HScroll1->Max())));
    if (HScroll1->Value() != whole) HScroll1->setValue(whole);
    Label40[1]->setCaption(secondsText(position));
    player.setGraphVolume(-1000L * c_.SldPflVol->Value());
    player.setGraphBalance(c_.SldPflBal->Value());
    // The bar's maximum is the duration to the nearest second, its value the position with the
    // fraction dropped: a file whose length has a fraction of half a second or more keeps the
    // panel open after its end.
    if (std::floor(position) >= HScroll1->Max()) {
      close();
      PflInchHeld = false;
    }
    DoEvents();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("Pfupd"), e);
  }
}

// ---- Transport --------------------------------------------------------------------------------

void PflPanel::PflRun_Click() {
  if (c_.PflPlayer) c_.PflPlayer->GraphPlay();
}

void PflPanel::pflpause_Click() {
  if (!c_.PflPlayer) return;
  cDshow& player = *c_.PflPlayer;
  if (player.GraphPlayState() >= 2)
    player.GraphPause();
  else
    player.GraphPlay();
}

void PflPanel::pflbackstart_Click() {
  if (!c_.PflPlayer) return;
  c_.PflPlayer->setGraphPosition(0);
  c_.PflPlayer->GraphStop();
}

void PflPanel::Command1_Click() { close(); }

void PflPanel::HScroll1_Scroll() {
  if (c_.PflPlayer) c_.PflPlayer->setGraphPosition(HScroll1->sliderPosition());
}

void PflPanel::PflInchLoop(int index) {
  if (index < 0 || index > 3 || !c_.PflPlayer) return;
  if (c_.PflPlayer->GraphPlayState() != 2) return;
  QPointer<frmCons> alive(&c_);
  const bool backward = index == 0 || index == 2;
  const bool nudge = index <= 1;
  double step = nudge ? 0.5 : 1.0;
  PflInchHeld = true;
  while (PflInchHeld) {
    DoEvents();
    if (!alive || !PflInchHeld || appEnding()) break;
    cDshow& player = *c_.PflPlayer;
    const double target = backward
                              ? std::max(0.0, player.GraphPosition() - step)
                              : std::min(player.GraphDuration(), player.GraphPosition() + step);
    // A fixed round on the monotonic clock; false when the program is ending.
    if (!c_.services().mixClock->wait(inchRoundMs) || !alive) break;
    if (!PflInchHeld || !c_.PflPlayer) break;
    c_.PflPlayer->setGraphPosition(target);
    if (nudge) step += 0.05;
  }
  if (alive) PflInchHeld = false;
}

// ---- Synchronising ----------------------------------------------------------------------------

bool PflPanel::PflSync() {
  bool gone = true;
  if (!c_.PflPlayer) return gone;
  try {
    cDshow& player = *c_.PflPlayer;
    MediaPlayer* source = PflSource == kBites   ? c_.MediaPlayer1
                          : PflSource == kDeck1 ? c_.MediaPlayer2
                          : PflSource == kDeck2 ? c_.MediaPlayer3
                                                : nullptr;
    gone = !source || player.GraphFile() != source->FileName();
    if (!gone) {
      // The listened position as the player holds it (the label's text would lose its fraction
      // under a decimal comma); under one second the source starts from 0.
      source->setCurrentPosition(std::max(0.0, player.GraphPosition() - 1.0));
      if (PflSource != kBites) {
        c_.Decks.refreshPosition(PflSource);
        c_.deckMoved();
      }
    }
    player.GraphStop();
    PflInchHeld = false;
    if (gone) {
      Label40[2]->setCaption(QStringLiteral("Track No Longer In Deck !"));
    } else {
      c_.Picture4->hide();
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("PflSync"), e);
  }
  return gone;
}

// A locked console moves no deck: both synchronising buttons refuse until it is unlocked.
void PflPanel::PflSync_Click() {
  if (c_.screenLocked()) return;
  PflSync();
}

void ConsolePflDisplay::updatePfl(frmCons& console) { console.Pfl->Pfupd(); }

void PflPanel::SyncStart_Click() {
  if (c_.screenLocked()) return;
  try {
    const int source = PflSource;
    // A deck's play-and-fade passes the mix actions' gate like its button: while a fade runs or
    // a dub is held the button is disabled, and a click already on its way neither moves the
    // deck nor starts it.
    const bool deck = source == kDeck1 || source == kDeck2;
    if (deck && !c_.Mix->mayMix()) return;
    if (PflSync()) return;
    if (deck) c_.Mix->request(source, MixActions::PlayAndFade);
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("PflSync"), e);
  }
}

}  // namespace tarvo
