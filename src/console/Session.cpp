/*
 * Builds the session list window, restores and saves its position, and turns button presses into
 * selecting, clearing or saving rows. Both save buttons pass through one function that needs the
 * save hook and a reason to enable them, usually a selected row. Saving records which button was
 * pressed and then hands the form to the hook. Two further methods walk the rows to keep track ids
 * and names in step with the library.
 */
#include "console/Session.h"

#include <QDateTime>
#include <QLocale>

#include "app/GroupScript.h"
#include "app/ToolForms.h"
#include "app/WindowSettings.h"
#include "console/SessionEvents.h"
#include "library/TrackHolders.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

const QString kSection = QStringLiteral("SesionStartup");

// A missing entry and text that is no whole number both give -1, which Form_Load takes as no
// stored position.
int position(const QString& key) {
  bool ok = false;
  const int value = GetSetting(kSection, key, QStringLiteral("-1")).trimmed().toInt(&ok);
  return ok ? value : -1;
}

}  // namespace

// Console deck 2 gives "1" and 3 gives "2"; any other number is shown unchanged.
QString sessionDeckText(int deck) {
  return deck == 2 || deck == 3 ? QString::number(deck - 1) : QString::number(deck);
}

// Reverses sessionDeckText: "1" gives "2" and "2" gives "3". Spaces are ignored for the match, but
// unmatched text is returned with them.
QString sessionDeckOfText(const QString& text) {
  const QString shown = text.trimmed();
  if (shown == u'1') return QStringLiteral("2");
  if (shown == u'2') return QStringLiteral("3");
  return text;
}

Session::Session() {
  setObjectName(QStringLiteral("Session"));
  setCaption(QStringLiteral("Session"));
  resize(664, 440);
  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->Move(120, 60, 6000, 255);
  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->Move(120, 360, 9600, 5400);
  ListView1->setFullRowSelect(true);
  ListView1->setMultiSelect(true);
  ListView1->onItemClick = [this](ListItem*) { ListView1_ItemClick(); };

  struct Column {
    const char* text;
    int width;
    int alignment;
  };
  // The order must match the SessionColumn numbers, counting from 0: "Time " stands at 1 and
  // "Data1" at 8. Columns of width 0 hold values that the code reads but the DJ doesn't see.
  static const Column kColumns[] = {
      {"Description", 3500, lvwColumnLeft}, {"Time ", 1000, lvwColumnCenter},
      {"Track Id", 800, lvwColumnCenter},   {"Deck", 600, lvwColumnCenter},
      {"Fade Type", 1000, lvwColumnCenter}, {"Arguments", 0, lvwColumnCenter},
      {"fade", 0, lvwColumnLeft},           {"Speed", 700, lvwColumnCenter},
      {"Data1", 0, lvwColumnLeft},          {"Pos", 700, lvwColumnCenter},
      {"length", 0, lvwColumnLeft},
  };
  auto headers = ListView1->ColumnHeaders();
  for (const Column& c : kColumns)
    headers.Add(0, QString(), QString::fromLatin1(c.text), c.width, c.alignment);

  auto button = [this](const char* name, const char* caption, int left) {
    auto* b = new CommandButton(this, QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    b->Move(left, 5880, 1300, 375);
    return b;
  };
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setCaption(QStringLiteral("Save Play List As"));
  Label2->Move(120, 5940, 1500, 255);
  Command2 = button("Command2", "Group", 1680);
  Command5 = button("Command5", "Standard", 3060);
  Command3 = button("Command3", "Select All", 4980);
  Command4 = button("Command4", "Clear Entries", 6360);
  Command1 = button("Command1", "Close", 8420);
  Command1->onClick = [this] { Command1_Click(); };
  Command2->onClick = [this] { Command2_Click(); };
  Command3->onClick = [this] { Command3_Click(); };
  Command4->onClick = [this] { Command4_Click(); };
  Command5->onClick = [this] { Command5_Click(); };
  enableSaveButtons(false);

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

QString Session::captionNow() {
  return QStringLiteral("Session List ") +
         QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

// The hook is tested on every call, so one set after the form was built takes effect the next time
// the buttons are updated.
void Session::enableSaveButtons(bool enable) {
  const bool available = bool(saveRowsHook);
  for (CommandButton* b : {Command2, Command5}) {
    b->setEnabled(enable && available);
    b->setToolTipText(available ? QString() : kNotAvailableTip);
  }
}

void Session::Form_Load() {
  setCaption(captionNow());
  const int left = position(QStringLiteral("SessionPosx"));
  const int top = position(QStringLiteral("SessionPosy"));
  // Both coordinates are needed; if either is -1 the window stays where it is.
  if (left != -1 && top != -1) Move(left, top);
}

void Session::Form_Activate() { enableSaveButtons(ListView1->ListItems().Count() > 0); }

void Session::Form_QueryUnload(int& cancel, int unloadMode) {
  // Only the window's own close box is turned into a hide; other unload modes are not cancelled
  // here.
  if (unloadMode == vbFormControlMenu) {
    cancel = 1;
    Command1_Click();
  }
}

void Session::ListView1_ItemClick() {
  const int count = ListView1->ListItems().Count();
  bool any = false;
  // Stops at the first selected row, as one is enough to allow a save.
  for (int i = 1; i <= count && !any; ++i) any = ListView1->ListItems().Item(i)->Selected();
  enableSaveButtons(any);
}

void Session::Command1_Click() {
  // Settings the disk refuses are said once; the list closes all the same.
  SaveWindowSettings(QStringLiteral("Session List"), kSection,
                     {{QStringLiteral("SessionPosx"), CStr(Left())},
                      {QStringLiteral("SessionPosy"), CStr(Top())}});
  ToolFormClosed(*this);
  Hide();
}

void Session::Command2_Click() {
  // Must be set before the call, which passes it on to the hook.
  groupSave = true;
  SaveSessionRows();
}

void Session::Command5_Click() {
  groupSave = false;
  SaveSessionRows();
}

void Session::Command3_Click() {
  const int count = ListView1->ListItems().Count();
  if (count == 0) return;
  // The caption itself holds the toggle's state, so its wording here, in the constructor and in
  // ClearSessionList must stay the same.
  const bool select = Command3->Caption() == QStringLiteral("Select All");
  for (int i = 1; i <= count; ++i) ListView1->ListItems().Item(i)->setSelected(select);
  enableSaveButtons(select);
  Command3->setCaption(select ? QStringLiteral("Clear Selects") : QStringLiteral("Select All"));
  ListView1->SetFocus();
}

void Session::Command4_Click() { ClearSessionList(); }

// Runs every 2000 ms and brings the window to the front again.
void Session::Timer1_Timer() { ZOrder(0); }

void Session::followTrackIds(const TrackIdMap& map) {
  if (map.identity()) return;
  ListItemCollection rows = ListView1->ListItems();
  for (int i = 1; i <= rows.Count(); ++i) {
    ListItem* row = rows.Item(i);
    const std::optional<long long> id = scriptTrackId(row->SubItems(scTrackId));
    // A cell that yields no track id is left as it is.
    if (!id) continue;
    // Each row is mapped once from its old id, so with 5 to 7 and 7 to 9 a row holding 5 ends at
    // 7, not 9.
    const long long now = map.newId(*id);
    if (now != *id) row->setSubItems(scTrackId, QString::number(now));
  }
}

void Session::followTrackRename(long long trackId, const QString& newName) {
  // Id 0 is shared by files outside the library, so following it would rename unrelated rows.
  if (trackId < 1) return;
  ListItemCollection rows = ListView1->ListItems();
  for (int i = 1; i <= rows.Count(); ++i) {
    ListItem* row = rows.Item(i);
    // Only load rows have the track's name as their text; the others describe an event, such as
    // "Fade Started".
    if (Val(row->SubItems(scCode)) != double(seLoad)) continue;
    if (scriptTrackId(row->SubItems(scTrackId)) == trackId) row->setText(newName);
  }
}

void Session::ClearSessionList() {
  if (ListView1->ListItems().Count() == 0) return;
  if (MsgBox(QStringLiteral("Clear The Session List ?"), vbYesNo | vbQuestion) != vbYes) return;
  EnableSessionControls(false);
  ListView1->ListItems().Clear();
  enableSaveButtons(false);
  // No row is left selected, so the next press has to select again.
  Command3->setCaption(QStringLiteral("Select All"));
  Label1->setForeColor(vbBlack);
  Label1->setCaption(QString());
  setCaption(captionNow());
  EnableSessionControls(true);
  enableSaveButtons(false);
  ListView1->SetFocus();
}

void Session::EnableSessionControls(bool enable) {
  for (CommandButton* b : {Command1, Command3, Command4}) b->setEnabled(enable);
  if (enable) {
    // The save buttons are worked out from the selection rather than simply enabled with the rest.
    ListView1_ItemClick();
  } else {
    enableSaveButtons(false);
  }
  ListView1->setEnabled(enable);
}

void Session::SaveSessionRows() {
  // Without a hook the call does nothing.
  if (saveRowsHook) saveRowsHook(*this, groupSave);
}

}  // namespace tarvo
