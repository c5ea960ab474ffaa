// Decks: loading a queue row into a deck, transport, the end of a track and its duration
// correction.
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

int frmCons::deckState(int deck) const {
  return static_cast<int>(Val(LblDeckStat[deck - 1]->Caption()));
}

void frmCons::setDeckState(int deck, int state) {
  LblDeckStat[deck - 1]->setCaption(QString::number(state));
  if (ListView2) ListView2->viewport()->update();  // repaints the queue's marks
}

void frmCons::logEvent(int code, int deck, long position) {
  if (gGroupPlayOn || gAutoPlayOn || !logSessionEvent) return;
  logSessionEvent(code, ConsoleClock, deck, static_cast<long>(Val(LblMref[deck - 2]->Caption())), 0,
                  position);
}

void frmCons::mark(int deck, int kind) {
  if (markQueueRow) markQueueRow(static_cast<long>(Val(LblMref[deck - 2]->Caption())), kind);
}

void frmCons::SetConsoleEnabled(bool enabled) { setEnabled(enabled); }

void frmCons::Label8_Click() {
  if (!FadeRunning && CmdLoad2->isEnabled()) CmdLoad2_Click();
}
void frmCons::Label9_Click() {
  if (!FadeRunning && CmdLoad3->isEnabled()) CmdLoad3_Click();
}

void frmCons::loadButton(int deck) {
  if (FadeRunning) return;
  const int k = deck - 2;
  try {
    (k == 0 ? UpDown1 : UpDown2)->setValue(10);
    Label20[k]->hide();
    PictureBox* panel = Picture1[k == 0 ? 7 : 11];
    CautionLeft = layout.L(panel->objectName());
    CautionTop = layout.T(panel->objectName()) + layout.H(panel->objectName());
    QString rowText;
    if (!PreviewMode) {
      ListItem* row = nullptr;
      for (int i = 1; i <= ListView2->ListItems().Count(); ++i)
        if (ListView2->ListItems().Item(i)->Selected()) {
          row = ListView2->ListItems().Item(i);
          break;
        }
      if (!row) return;
      rowText = row->Text();
      if (rowText.compare(lbldisplay[k]->Caption(), Qt::CaseInsensitive) == 0) return;
    }
    if (gAutoPlayOn) {
      updload(deck);
      return;
    }
    const int threshold = k == 0 ? 200 : 300;
    Slider* fader = k == 0 ? SldVolLeft : SldVolRight;
    const QString deckName = k == 0 ? QStringLiteral("1") : QStringLiteral("2");
    const QString otherName = k == 0 ? QStringLiteral("2") : QStringLiteral("1");
    if (deckState(deck) == 2 && fader->Value() < threshold) {
      Label21[1]->setCaption("\n" + QStringLiteral("DECK %1 IS PLAYING LIVE !").arg(deckName));
      Command35->setCaption(QStringLiteral("LOAD NEW TRACK"));
      Label21[3]->setCaption(k == 0 ? QStringLiteral("2") : QStringLiteral("3"));
    } else if (!PreviewMode &&
               rowText.compare(lbldisplay[1 - k]->Caption(), Qt::CaseInsensitive) == 0) {
      Label21[1]->setCaption("\n" +
                             QStringLiteral("TRACK ALREADY LOADED IN DECK %1 !").arg(otherName));
      Command35->setCaption(QStringLiteral("LOAD SAME TRACK"));
      Label21[3]->setCaption(k == 0 ? QStringLiteral("5") : QStringLiteral("4"));
    } else {
      updload(deck);
      return;
    }
    ShowCautionPanel();
  } catch (const std::exception& e) {
    MsgBox(QString::fromStdString(e.what()) + (k == 0 ? " conc10" : " conc11"));
  }
}

namespace {

QString twoDigits(long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The names after the head of a comma list, at most four, each after ": "; "None" without any.
QString namesText(const QString& line) {
  const QStringList parts = line.split(QLatin1Char(','));
  QString out;
  for (int i = 1; i < parts.size() && i <= 4; ++i) out += QStringLiteral(": ") + parts[i];
  return out.isEmpty() ? QStringLiteral("None") : out;
}

}  // namespace

void frmCons::updload(int deck) {
  const int k = deck - 2;
  bool logLoad = true;
  DoEvents();
  SetConsoleEnabled(false);
  ScreenPointer::setMousePointer(11);
  try {
    TextBox* info = k == 0 ? Text16 : Text17;
    InfoLineChars = static_cast<long>(Int(twipsToPixels(info->Width()) * kTwipsPerPixel /
                                          std::max(1.0, info->font().pointSizeF()) / 10));
    LblGenInfo[k]->setCaption(QString());
    long trackId = 0;
    QString path, requestData;
    if (PreviewMode) {
      // A random library track not picked before in this round, whose file exists. The untried
      // tracks are tried once each in a random order, so the pick ends when every track has been
      // tried, whatever the library holds.
      const int top = trackCount();
      PreviewPick = PreviewPick >= top - 1 ? 0 : PreviewPick + 1;
      PreviewHistory.resize(PreviewPick + 1);
      const std::unordered_set<long> earlier(PreviewHistory.begin(), PreviewHistory.end() - 1);
      std::vector<long> untried;
      untried.reserve(static_cast<size_t>(std::max(top, 0)));
      for (long id = 1; id <= top; ++id)
        if (!earlier.count(id)) untried.push_back(id);
      std::shuffle(untried.begin(), untried.end(), *QRandomGenerator::global());
      for (long r : untried) {
        if (!gFso.FileExists(gTrackPath[r])) continue;
        PreviewHistory[PreviewPick] = r;
        trackId = r;
        path = gTrackPath[r];
        break;
      }
    } else {
      ListItem* row = nullptr;
      for (int i = 1; i <= ListView2->ListItems().Count() && !row; ++i)
        if (ListView2->ListItems().Item(i)->Selected()) row = ListView2->ListItems().Item(i);
      if (row) {
        QueueRow = row->Index();
        trackId = static_cast<long>(Val(row->SubItems(8)));
        path = row->SubItems(6);
        requestData = row->SubItems(7);
      }
    }
    // A track id that is not in the track table is refused like a bad file: its row of the
    // table would be read below.
    if (path.isEmpty() || !isValidTrackId(trackId) || !DjCheckFile(path)) {
      LblGenInfo[k]->setCaption(QStringLiteral("Bad File ") + path);
    } else {
      const long previousId = static_cast<long>(Val(LblMref[k]->Caption()));
      const double prevPos = DeckPosition[k], prevDur = DeckDuration[k];
      const QString name = QFileInfo(path).completeBaseName();
      QFont f = lbldisplay[k]->font();
      f.setPointSizeF(name.size() > 27 ? 8 : 10);
      lbldisplay[k]->setFont(f);
      lbldisplay[k]->setCaption(ProperCase(name));
      LblMref[k]->setCaption(QString::number(trackId));
      cProgressBar* bar = deckBar(deck);
      bar->setBarColor(0xFF0000u);
      bar->setBarForeColor(0x8000000Eu);
      MediaPlayer* player = deckPlayer(deck);
      player->setFileName(path);
      DeckTrackId[k] = trackId;
      DeckDuration[k] = gTrackDuration[trackId] > 0 ? gTrackDuration[trackId] : player->Duration();
      DeckPosition[k] = 0;
      bar->setMax(SaturatingCast<int>(nearestEven(DeckDuration[k] + 1)));
      bar->setValue(0);
      setDeckState(deck, 1);
      DoEvents();
      TempText[deck]->setText(path);
      DoEvents();
      const QString tvf = gPaths[4] + QStringLiteral("/") + name + QStringLiteral(".tvf");
      std::array<TextBox*, 5>& timing = TimingBox[k];
      if (!gFso.FileExists(tvf)) {
        info->setText(QStringLiteral("Undefined Media File"));
        LblGenInfo[k]->setCaption(QStringLiteral("Default - Track Start:"));
        timing[0]->setText(QString::number(gDefaultFade) + QStringLiteral(",1,1"));
        timing[1]->setText(QString::number(gDefaultDelta));
        timing[2]->setText(QString::number(gDefaultFadeSpeed));
        timing[3]->setText(QString::number(gDefaultStartStyle));
        timing[4]->setText(QString::number(gDefaultEndStyle));
      } else {
        const QStringList lines = ReadLines(tvf);
        if (lines.size() < 11)
          throw VbError(62, QStringLiteral("frmCons"), QStringLiteral("Input past end of file"));
        const long d = SaturatingCast<long>(nearestEven(gTrackDuration[trackId]));
        QString text = QStringLiteral("Date : ") + lines[3] + "   " + "Hi Pos : " + lines[5] +
                       "   " + "BPM : " + lines[4] + "   " + "Dur : " + twoDigits(d / 60) + ":" +
                       twoDigits(d % 60) + "\n";
        text += QStringLiteral("Genres  ") + namesText(lines[0]) + "\n";
        text += QStringLiteral("Artists   ") + namesText(lines[1]) + "\n";
        text += QStringLiteral("Albums  ") + namesText(lines[2]) + "\n";
        text += "\n";
        for (int i = 13; i < lines.size(); ++i)
          if (!lines[i].isEmpty()) text += lines[i] + "\n";
        info->setText(text);
        for (int j = 0; j < 5; ++j) timing[j]->setText(lines[6 + j]);
        if (AutoSetFadeSpeed) {
          const QStringList l7 = lines[6].split(','), l8 = lines[7].split(','),
                            l9 = lines[8].split(',');
          if (Val(l7.last()) > 1 && Val(l8.last()) > 3 && l9.size() > 1)
            SldFadeSp->setValue(SaturatingCast<int>(nearestEven(50 - Val(l9[1]))));
        }
        LblGenInfo[k]->setCaption(QStringLiteral("Starts: ") +
                                  (Val(lines[9]) == 0 ? "Soft" : "Strong") + " : " +
                                  "Ends: " + (Val(lines[10]) == 0 ? "Soft" : "Strong"));
      }
      if (!PreviewMode) {
        if (!requestData.isEmpty()) {
          const int n = static_cast<int>(nearestEven(InfoLineChars / 2.0 - 8));
          const QString stars = StringOf(std::max(0, n), QChar('*'));
          info->setText(info->Text() + stars + "REQUESTS" + stars + "\n" + requestData);
        }
        if (prevPos > 0 && prevPos < prevDur && markQueueRow) markQueueRow(previousId, 2);
      }
      if (gAutoPlayOn && !PreviewMode && applyTrackTransitions) applyTrackTransitions(deck);
    }
  } catch (const std::exception& e) {
    MsgBox(QString::fromStdString(e.what()) + QStringLiteral(" ConLoad"));
    logLoad = false;
  }
  ScreenPointer::setMousePointer(0);
  SetConsoleEnabled(true);
  if (logLoad) logEvent(1, deck, -1);
}

void frmCons::CorrectTrackDuration(long trackId, int deck, double position) {
  if (!gFixTrackDurErrors || !isValidTrackId(trackId)) return;
  try {
    const long seconds = SaturatingCast<long>(nearestEven(position));
    gTrackDuration[trackId] = seconds;
    const QString tvf =
        gPaths[4] + QStringLiteral("/") + gTrackName[trackId] + QStringLiteral(".tvf");
    if (gFso.FileExists(tvf)) {
      QStringList lines = ReadLines(tvf);
      if (lines.size() < 13)
        throw VbError(62, QStringLiteral("frmCons"), QStringLiteral("Input past end of file"));
      lines[12] = QString::number(seconds);
      WriteLines(tvf, lines);
    }
    lbldisplay[deck - 2]->setCaption(QStringLiteral("Track Time Was Adjusted!"));
    DoEvents();
  } catch (const std::exception& e) {
    MsgBox(QString::fromStdString(e.what()));
  }
}

void frmCons::StartDeck(int deck) {
  deckPlayer(deck)->Play();
  setDeckState(deck, 2);
  mark(deck, 3);
  logEvent(3, deck, -1);
}

void frmCons::StopDeck(int deck) {
  deckPlayer(deck)->Stop();
  setDeckState(deck, 3);
  mark(deck, 4);
  logEvent(13, deck, -1);
}

void frmCons::manualStart(int deck) {
  const int s = deckState(deck);
  if (s != 2 && s != 0) StartDeck(deck);
}

void frmCons::deckEnded(int deck) {
  const int k = deck - 2;
  // The player stands at its exact end now: that is the position the correction compares.
  DeckPosition[k] = deckPlayer(deck)->CurrentPosition();
  if (!gAutoPlayOn && !gGroupPlayOn) {
    if (std::abs(DeckPosition[k] - DeckDuration[k]) > 1.0)
      CorrectTrackDuration(DeckTrackId[k], deck, DeckPosition[k]);
    // The deck plays on with the corrected length.
    if (gFixTrackDurErrors && std::abs(DeckPosition[k] - DeckDuration[k]) > 1.0)
      DeckDuration[k] = nearestEven(DeckPosition[k]);
    logEvent(19, deck, SaturatingCast<long>(nearestEven(DeckDuration[k])));
  }
  cProgressBar* bar = deckBar(deck);
  bar->setBarColor(vbRgb(255, 200, 0));
  bar->setBarForeColor(0);
  mark(deck, 5);
  StatusText = AboutLine;
  DeckPosition[k] = DeckDuration[k];
  bar->setValue(SaturatingCast<int>(nearestEven(DeckDuration[k])));
  setDeckState(deck, 3);
  DeckFinished = true;
}

void frmCons::waiting() {
  DoEvents();
  if (CancelRequested) return;
  for (int deck : {2, 3}) {
    if (deckState(deck) != 2) continue;
    const int k = deck - 2;
    MediaPlayer* p = deckPlayer(deck);
    waitUntil(
        [&] {
          DeckPosition[k] = p->CurrentPosition();
          return DeckPosition[k] >= 0.5 || CancelRequested || p->PlayState() != 2;
        },
        waitingLimitMs);
  }
}

void frmCons::toggleMute(int deck) {
  MediaPlayer* p = deckPlayer(deck);
  CommandButton* b = deck == 2 ? Command26 : Command27;
  if (p->Mute()) {
    p->setMute(false);
    b->setCaption(QStringLiteral("Mute"));
  } else {
    p->setMute(true);
    b->setCaption(QStringLiteral("Play"));
  }
}

void frmCons::seekDown(int deck, int index) {
  if (FadeRunning || deckState(deck) == 0) return;
  if (gAutoPlayOn && deckState(deck) != 2) return;
  const int k = deck - 2;
  const double d = nearestEven(DeckDuration[k]);
  MediaPlayer* p = deckPlayer(deck);
  if (index == 2) {
    p->setCurrentPosition(1.0);
    DeckPosition[k] = 1.0;
  } else if (index == 3) {
    p->setCurrentPosition(d);
    DeckPosition[k] = d;
  } else {
    ScanDeck(deck, index, d);
  }
}

void frmCons::ScanDeck(int deck, int index, double d) {
  MediaPlayer* p = deckPlayer(deck);
  try {
    double step = gFFwFRev;
    const double limit = index == 0 ? 1.0 : d;
    ScanActive = true;
    // Each round moves from the player's own latest position, then pauses on the monotonic
    // clock so that the seek runs at the same speed on any machine; the release of the button
    // ends the loop through ScanActive.
    while (ScanActive && !appEnding()) {
      double pos = p->CurrentPosition() + (index == 0 ? -step : step);
      if (index == 0 && pos < limit) pos = limit;
      if (index == 1 && pos > limit) pos = limit;
      p->setCurrentPosition(Int(pos));
      if (index == 1 && pos >= limit) break;  // at the end: the track has ended
      waitAtLeast(scanRoundMs);
      step += 0.01;
    }
  } catch (const std::exception& e) {
    MsgBox(QString::fromStdString(e.what()));
  }
}

void frmCons::seekUp(int deck, int index) {
  if (FadeRunning || deckState(deck) == 0) return;
  ScanActive = false;
  const int code = (index == 1 || index == 3) ? 17 : 15;
  logEvent(code, deck, static_cast<long>(Int(deckPlayer(deck)->CurrentPosition())));
}

void frmCons::rateChanged(int deck) {
  UpDown* u = deck == 2 ? UpDown1 : UpDown2;
  Label* l = deck == 2 ? Label36 : Label37;
  const int v = u->Value();
  l->setForeColor(v < 10 ? 0xFF : v == 10 ? 0xFF00 : 0xFFFF00);
  l->setCaption(QString::number(v - 10));
  deckPlayer(deck)->setRate(v / 10.0);
  DoEvents();
}

void frmCons::Command4_Click() { UpDown1->setValue(10); }
void frmCons::Command23_Click() { UpDown2->setValue(10); }

}  // namespace tarvo
