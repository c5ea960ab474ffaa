/*
 * Lists the files staged under gPaths[8] and plays the chosen one as a sample. Form_Load restores
 * the window position and the volume and then fills the list; Form_Unload stops the player and
 * stores both again. list_ holds a UtilRow for every line of ListView1, and Command2_Click uses
 * the line's index to get from the selection to the path it plays. The slider runs backwards, with
 * 0 as full volume, and the stored volume is this raw slider value.
 */
#include "intake/frmUtil.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "app/ScreenPointer.h"
#include "app/StartupForms.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "intake/IntakeHelpers.h"
#include "intake/StagedName.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Twips.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

const QString kSection = QStringLiteral("Startup");
const QString kPosX = QStringLiteral("UtilPosx");
const QString kPosY = QStringLiteral("UtilPosy");
const QString kVolume = QStringLiteral("UtilMediaVol");

// True when some screen shows the point (logical pixels).
bool onSomeScreen(const QPoint& point) {
  // Asked anew on every call, since screens can be added or removed while the program runs.
  const QList<QScreen*> screens = QGuiApplication::screens();
  return std::any_of(screens.begin(), screens.end(),
                     [&point](const QScreen* s) { return s->geometry().contains(point); });
}

}  // namespace

frmUtil::frmUtil() {
  setObjectName(QStringLiteral("frmUtil"));
  setCaption(QStringLiteral("Utility Folder"));
  setFixedSize(720, 420);

  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->setGeometry(10, 10, 620, 330);
  ListView1->setFullRowSelect(true);
  ListView1->setHideSelection(false);
  // The order must match showRow, which writes the name as the item's text, the artist as sub-item
  // 1 and the path as sub-item 2.
  const struct {
    const char* heading;
    int twips;
  } columns[] = {{"File Name", 4200}, {"Artist", 2400}, {"Path", 6000}};
  for (const auto& c : columns)
    ListView1->ColumnHeaders().Add(0, QString(), QString::fromLatin1(c.heading), c.twips);
  // showRow is handed over as the function that writes a UtilRow into its line.
  list_ = std::make_unique<ListedRows<UtilRow>>(ListView1, &frmUtil::showRow);
  ListView1->onItemClick = [this](ListItem* item) { ListView1_ItemClick(item); };

  Slider1 = new Slider(this, QStringLiteral("Slider1"));
  Slider1->setOrientation(sldVertical);  // the top (0) is full volume
  Slider1->setMin(0);
  Slider1->setMax(kSliderMax);
  Slider1->setSmallChange(50);
  Slider1->setLargeChange(500);
  Slider1->setTickFrequency(500);
  Slider1->setGeometry(650, 10, 50, 300);
  Slider1->setToolTipText(QStringLiteral("Volume"));
  // Both events lead to ApplyVolume, so the player and the label follow the slider whichever of
  // them it raises.
  Slider1->onChange = [this] { ApplyVolume(); };
  Slider1->onScroll = [this] { ApplyVolume(); };
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setGeometry(640, 316, 70, 20);
  Label2->setAlignment(vbCenter);

  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setGeometry(10, 348, 620, 20);
  Command2 = makeButton(this, "Command2", QStringLiteral("\u25B6"), 10, 374, 60, 34);  // play
  Command2->setToolTipText(QStringLiteral("Play"));
  // Stays off until a row is clicked; FillList turns it off again whenever it rebuilds the list.
  Command2->setEnabled(false);
  Command2->onClick = [this] { Command2_Click(); };
  Command1 = makeButton(this, "Command1", QStringLiteral("\u25A0"), 76, 374, 60, 34);  // stop
  Command1->setToolTipText(QStringLiteral("Stop"));
  Command1->onClick = [this] { Command1_Click(); };
  Command3 = makeButton(this, "Command3", QStringLiteral("Exit"), 610, 374, 100, 34);
  Command3->onClick = [this] { Command3_Click(); };

  MediaPlayer1 = new MediaPlayer(this);
  MediaPlayer1->setOutputDevice(kDefaultDeviceName);

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setHandler([this] { Timer1_Timer(); });
  Timer1->setInterval(2000);
}

frmUtil::~frmUtil() = default;

// Turns a stored setting into a valid slider position: "12.6" gives 13, "-40" gives 0, and text
// that is not a number gives 0, which is full volume. The clamp is done on the double, because
// converting a value beyond the range of int would be undefined.
int frmUtil::SliderValueOf(const QString& stored) {
  if (!IsNumeric(stored)) return 0;
  const double value = std::round(Val(stored));
  return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(kSliderMax)));
}

void frmUtil::Form_Load() {
  placeWindow();
  Slider1->setValue(SliderValueOf(GetSetting(kSection, kVolume, QStringLiteral("0"))));
  // Called outright, so the player and the label are set whether or not setValue raises onChange.
  ApplyVolume();
  FillList();
}

void frmUtil::placeWindow() {
  auto twips = [](const QString& key) {
    const QString stored = GetSetting(kSection, key, QStringLiteral("0"));
    return IsNumeric(stored) ? Val(stored) : 0.0;
  };
  // Only the top left corner is tested. If either coordinate is unusable both go back to 0, and
  // the test for finite values comes first because the conversion to pixels needs real numbers.
  double left = twips(kPosX), top = twips(kPosY);
  // A position saved on a screen that is no longer there would put the window out of reach.
  if (!std::isfinite(left) || !std::isfinite(top) ||
      !onSomeScreen(QPoint(twipsToPixels(left), twipsToPixels(top))))
    left = top = 0;
  Move(left, top);
}

void frmUtil::Form_Unload(int&) {
  Timer1->setEnabled(false);
  stopPlayer();  // the sample ends with the window, also when it is closed by its close box
  try {
    // A failed save is reported but does not keep the window open; the steps after it run all the
    // same.
    SaveSettings(kSection, {{kVolume, QString::number(Slider1->Value())},
                            {kPosX, QString::number(Left())},
                            {kPosY, QString::number(Top())}});
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
  }
  ToolFormClosed(*this);
  // The hook is optional and may be empty, and calling an empty std::function would throw.
  if (gReturnToConsoleHook) gReturnToConsoleHook();
}

void frmUtil::showRow(ListItem& item, const UtilRow& row) {
  item.setText(row.displayName);
  item.setSubItems(1, row.artist);
  item.setSubItems(2, row.path);
}

void frmUtil::FillList() {
  // DoEvents runs inside the loop below, so the window is disabled to keep clicks and keys away
  // from a half-filled list.
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  list_->clear();
  Command2->setEnabled(false);
  QStringList unreadable;
  try {
    // Failures the listing reports through this callback are collected, so the files it does
    // return are still shown.
    const std::vector<StagedFile> files =
        listStagedFiles(gPaths[8], [&unreadable](const QString& folder, const std::exception& e) {
          unreadable.append(errorDescription(e) + QStringLiteral(" : ") + folder);
        });
    for (const StagedFile& file : files) {
      const StagedFields fields = readStagedName(file.artistFolder, file.fileName);
      list_->add(UtilRow{fields.displayName, fields.artist, file.path});
      // Leaves the new row unselected, so that nothing counts as chosen until the user clicks.
      list_->setSelected(list_->size() - 1, false);
      DoEvents();
    }
  } catch (const std::exception& e) {
    // A failure of the listing as a whole goes to the top of the message; rows already added stay
    // in the list.
    unreadable.prepend(errorDescription(e) + QStringLiteral(" : ") + gPaths[8]);
  }
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  setEnabled(true);
  // One message for all failures, shown after the pointer and the window are back to normal.
  if (!unreadable.isEmpty()) MsgBox(unreadable.join(QStringLiteral("\r\n")));
}

void frmUtil::ApplyVolume() {
  const int value = Slider1->Value();
  // The slider value is negated for the player: at 500 it gets -500, and the label reads 5 less
  // than at the top.
  MediaPlayer1->setVolume(-value);
  Label2->setCaption(CStr(static_cast<double>(kSliderMax - value) / 100.0));
}

void frmUtil::ListView1_ItemClick(ListItem* item) {
  if (item) Command2->setEnabled(true);
}

void frmUtil::Command1_Click() { MediaPlayer1->Stop(); }

void frmUtil::Command2_Click() {
  ListItem* item = ListView1->SelectedItem();
  // The list can report a current item that is not selected, so both are checked.
  if (!item || !item->Selected()) return;  // nothing chosen: nothing to play
  // List items count from 1 and list_ from 0: the first line has Index 1 and is row 0.
  const int index = item->Index() - 1;
  if (index < 0 || index >= list_->size()) return;
  const UtilRow& row = (*list_)[index];
  try {
    MediaPlayer1->setFileName(row.path);
    MediaPlayer1->Play();
    Label1->setCaption(QStringLiteral("Currently Playing Sample ") + row.displayName);
  } catch (const std::exception& e) {
    // Clears the name of the previous sample, which would otherwise still be shown as playing.
    Label1->setCaption(QString());
    MsgBox(errorDescription(e) + QStringLiteral(" : ") + row.path);
  }
}

void frmUtil::Command3_Click() {
  if (MediaPlayer1->PlayState() == MediaPlayer::mpPlaying) MediaPlayer1->Stop();
  unload(*this);
}

void frmUtil::Timer1_Timer() {
  // A hidden window is left alone; a visible one is raised again every two seconds.
  if (isVisible()) ZOrder(0);
}

// Form_Unload calls this before it saves, so an exception must not get out: it would skip the
// settings and the return to the console.
void frmUtil::stopPlayer() {
  try {
    MediaPlayer1->Stop();
    MediaPlayer1->setFileName(QString());
  } catch (const std::exception&) {
    // Releasing the sample cannot fail in a way the user could act on.
  }
}

}  // namespace tarvo
