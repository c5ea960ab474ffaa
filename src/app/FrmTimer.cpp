/*
 * Carries a time of day between two pairs of arrows and the app-wide auto play globals. Loading
 * fills the arrows from the armed time, or from the clock when nothing is armed. Each arrow step
 * first wraps a value past its end, then ClampTimerToNow lifts a time already gone by and
 * refreshes the labels. Ticking the box copies the shown time into the globals, which closing the
 * window leaves alone, so an armed timer outlives it.
 */
#include "app/FrmTimer.h"

#include <exception>

#include "app/ToolForms.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"

namespace tarvo {

namespace {

void showError(const std::exception& e) { MsgBox(QString::fromStdString(e.what())); }

}  // namespace

FrmTimer::FrmTimer() {
  setObjectName(QStringLiteral("FrmTimer"));
  setCaption(QStringLiteral("Auto Play Timer"));
  setFixedSize(260, 150);
  auto label = [this](const char* name, const QString& caption, int x, int y, int w) {
    auto* l = new Label(this, QString::fromLatin1(name));
    l->setCaption(caption);
    l->setGeometry(x, y, w, 22);
    return l;
  };
  Label3 = label("Label3", QStringLiteral("Hour"), 16, 12, 60);
  Label4 = label("Label4", QStringLiteral("Min"), 136, 12, 60);
  Label1 = label("Label1", QString(), 16, 40, 40);
  Label2 = label("Label2", QString(), 136, 40, 40);
  Label1->setAlignment(vbRightJustify);
  Label2->setAlignment(vbRightJustify);
  UpDown1 = new UpDown(this, QStringLiteral("UpDown1"));
  UpDown2 = new UpDown(this, QStringLiteral("UpDown2"));
  UpDown1->setGeometry(60, 38, 20, 26);
  UpDown2->setGeometry(180, 38, 20, 26);
  for (UpDown* u : {UpDown1, UpDown2}) {
    u->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    u->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));  // the label shows it
    // Only the arrows move the time, so every change goes through the wrap and the clamp.
    u->setTypingAllowed(false);
  }
  // Each range reaches one step past the real hours and minutes at both ends, so that a step over
  // an end gives a value the click handlers can recognise and wrap.
  UpDown1->setMin(-1);
  UpDown1->setMax(24);
  UpDown2->setMin(-1);
  UpDown2->setMax(60);
  UpDown1->onUpClick = [this] { UpDown1_UpClick(); };
  UpDown1->onDownClick = [this] { UpDown1_DownClick(); };
  UpDown2->onUpClick = [this] { UpDown2_UpClick(); };
  UpDown2->onDownClick = [this] { UpDown2_DownClick(); };
  UpDown1->onChange = [this] { showValues(); };
  UpDown2->onChange = [this] { showValues(); };
  Check1 = new CheckBox(this, QStringLiteral("Check1"));
  Check1->setCaption(QStringLiteral("Timer Set"));
  Check1->setGeometry(16, 80, 120, 24);
  Check1->onClick = [this] { Check1_Click(); };
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Exit"));
  Command1->setGeometry(160, 110, 84, 28);
  Command1->onClick = [this] { Command1_Click(); };
}

void FrmTimer::showValues() {
  Label1->setCaption(QString::number(UpDown1->Value()));
  // The minute is padded to two digits, so 5 shows as "05"; the hour is not.
  Label2->setCaption(QStringLiteral("%1").arg(UpDown2->Value(), 2, 10, QLatin1Char('0')));
}

void FrmTimer::Form_Load() {
  try {
    if (!gAutoPlayTimerOn) {
      const QTime t = now().time();
      UpDown1->setValue(t.hour());
      UpDown2->setValue(t.minute());
      Check1->setValue(vbUnchecked);
    } else {
      // Both values must be in place before the box is ticked, because Check1_Click copies them
      // back over the armed hour and minute.
      UpDown1->setValue(gAutoPlayHour);
      UpDown2->setValue(gAutoPlayMinute);
      Check1->setValue(vbChecked);  // its click arms again with these values
    }
    showValues();
    ClampTimerToNow();
  } catch (const std::exception& e) {
    showError(e);
  }
}

void FrmTimer::Check1_Click() {
  if (Check1->Value() == vbChecked) {
    gAutoPlayTimerOn = true;
    gAutoPlayHour = UpDown1->Value();
    gAutoPlayMinute = UpDown2->Value();
  } else {
    // Only the flag is cleared; the stored hour and minute stay but are not read back at the next
    // load.
    gAutoPlayTimerOn = false;
  }
}

void FrmTimer::UpDown1_DownClick() {
  try {
    // The wrap has to precede the clamp, which would raise -1 to the current hour, so 23 could not
    // be reached from 0.
    if (UpDown1->Value() < 0) UpDown1->setValue(23);
    ClampTimerToNow();
  } catch (const std::exception& e) {
    showError(e);
  }
}

void FrmTimer::UpDown1_UpClick() {
  if (UpDown1->Value() >= 24) UpDown1->setValue(0);
  ClampTimerToNow();
}

void FrmTimer::UpDown2_DownClick() {
  if (UpDown2->Value() < 0) UpDown2->setValue(59);
  ClampTimerToNow();
}

void FrmTimer::UpDown2_UpClick() {
  // The hour is not carried: 15:59 steps to 15:00.
  if (UpDown2->Value() >= 60) UpDown2->setValue(0);
  ClampTimerToNow();
}

// The hour is settled first, since the minute matters only within the current hour. At 14:35,
// 13:50 becomes 14:50 and 14:10 becomes 14:35, while 15:10 stays.
void FrmTimer::ClampTimerToNow() {
  try {
    if (UpDown1->Value() < now().time().hour()) UpDown1->setValue(now().time().hour());
    if (UpDown1->Value() == now().time().hour() && UpDown2->Value() < now().time().minute())
      UpDown2->setValue(now().time().minute());
    showValues();
  } catch (const std::exception& e) {
    showError(e);
  }
}

void FrmTimer::Command1_Click() { unload(*this); }

void FrmTimer::Form_Unload(int&) {
  gToolFormOpen = false;
  ToolFormClosed(*this);
}

}  // namespace tarvo
