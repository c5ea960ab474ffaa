// The library manager's tap-tempo counter: space-bar taps along with the preview become a tempo,
// a flash follows the beat, and the tempo is saved into the chosen track.

#include <QApplication>
#include <exception>

#include "app/globals.h"
#include "datamanager/frmdman.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kCountBpm = QStringLiteral("Count Bpm");

}  // namespace

void frmdman::setCountingCaption() {
  Command25->setCaption(CountingBeats ? QStringLiteral("See Result") : kCountBpm);
}

void frmdman::Command25_Click() {
  if (MediaPlayer1->PlayState() != 2) {
    MsgBox(QStringLiteral("Please Start The Track First !!"));
    return;
  }
  // The caption tells which half of the button this click is: anything but "Count Bpm" means a
  // count is running and this click ends it. CountingBeats is cleared first because ComputeBpm
  // writes the caption from it.
  if (Command25->Caption() != kCountBpm) {
    CountingBeats = false;
    ComputeBpm();
    return;
  }
  CountingBeats = true;
  if (Check2->Value() == 0) {
    Label15->setCaption(
        QStringLiteral("Please Tap the Space Bar In Time With The Music.\n\n"
                       "BPM Counting Starts With The First Tap Of The Space Bar !"));
    Picture3->show();
  }
  taps_.start();
  setCountingCaption();
  Text1->setText(QStringLiteral("Waiting !"));
  // The flag pairs this application-wide filter with its removal in ComputeBpm, so a count started
  // again does not install it twice.
  if (!keyPreview_) {
    keyPreview_ = true;
    qApp->installEventFilter(this);
  }
  // Takes the focus off the button, since a focused push button treats the space bar as a click
  // and would end the count.
  Picture2->SetFocus();
}

void frmdman::Form_KeyDown(int keyCode, int /*shift*/) {
  Text1->SetFocus();
  if (!CountingBeats || keyCode != 32) return;
  // Taps are stored as player positions, not clock times, so the tempo and the flash are both
  // measured along the track.
  taps_.tap(MediaPlayer1->CurrentPosition());
  Text1->setText(QStringLiteral("Beat= ") + QString::number(taps_.count()));
}

void frmdman::ComputeBpm() {
  setCountingCaption();
  if (keyPreview_) {
    keyPreview_ = false;
    qApp->removeEventFilter(this);
  }
  const std::optional<TapTempo::Result> result = taps_.result();
  if (!result) {
    // Too few taps, or taps whose positions do not increase (the player went back or stopped).
    MsgBox(QStringLiteral("More Beat Information Required\nPlease Tap the Space Bar More Times! "));
    Text1->setText(QStringLiteral("0"));
    return;
  }
  Text1->setText(QString::number(result->bpm));
  // The flash needs the first beat as well as the period, and BeatTimer_Timer checks it against
  // the same player position the taps were taken from.
  flash_.start(result->firstBeat, result->period);
}

void frmdman::BeatTimer_Timer() {
  if (!flash_.on()) {
    Shape16->hide();
    return;
  }
  Shape16->setVisible(flash_.tick(MediaPlayer1->CurrentPosition()));
}

void frmdman::StopBeatFlash() { flash_.stop(); }

void frmdman::Command26_Click() {
  const std::optional<double> value = parseTrackInfoNumber(Text1->Text().trimmed());
  // The "0" that ComputeBpm leaves after too few taps is no tempo, so it ends here without a
  // message.
  if (!value || *value == 0) return;
  if (!musicView()) {
    MsgBox(QStringLiteral("Cant Apply A Bpm Value To A Sound Bite !"));
    return;
  }
  SaveBpmToTrack();
}

void frmdman::SaveBpmToTrack() {
  try {
    ListItem* item = firstSelectedItem();
    const ManagerRow* selected = rowOf(item);
    if (!selected) {
      MsgBox(QStringLiteral("Please Select A Track To Save to !"));
      return;
    }
    // Copied before the question is shown, so the name and id used afterwards are those of the row
    // the user was asked about.
    const ManagerRow row = *selected;
    const QString trackName = rowTrackName(row);
    if (MsgBox(QStringLiteral("Save Bpm Value ") + Text1->Text() + QStringLiteral(" To Track ") +
                   trackName + QStringLiteral(" ?"),
               vbOKCancel | vbQuestion) != vbOK)
      return;
    const std::optional<double> value = parseTrackInfoNumber(Text1->Text().trimmed());
    if (!value) return;
    // The row, the table and the information file all get this one text, so they cannot differ in
    // how the number is written.
    const QString text = trackInfoNumberText(*value);
    if (ManagerRow* record = recordOf(item)) record->bpm = text;
    showRow(item);
    const int id = resolvedId(row);
    // A row without a live table entry resolves to 0 and skips the table; its information file is
    // still looked up by name below.
    if (id > 0 && size_t(id) < gTrackBpm.size()) gTrackBpm[size_t(id)] = text;
    gLibraryChanged = true;
    const QString file = findTrackInfoFile(gPaths[4], trackName);
    if (file.isEmpty()) return;
    TrackInfoFile::rewriteBpm(file, text);
  } catch (const std::exception& e) {
    reportError(e);
  }
}

void frmdman::Command27_Click() {
  Picture3->hide();
  Picture2->SetFocus();
}

}  // namespace tarvo
