/*
 * Builds and drives the window that edits the elements of a queued group playlist. Loading copies
 * the queue's folder and script texts, feeds the scripts to the editor object and lists its rows;
 * a click in the edit panel changes that object first and then redraws the panel from it. The list
 * and the panel take turns: opening the panel disables the list and its buttons, and applying or
 * cancelling enables them again. Saving compares the queue with the copies taken at load, puts the
 * new scripts into the queue, and then hands them over for storing on disk.
 */
#include "playlists/Spedit.h"

#include "app/GroupScript.h"
#include "app/ToolForms.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/ErrorText.h"

namespace tarvo {

namespace {

// The headers and widths (twips) of the element list; a width of 0 hides the column.
struct ColumnLayout {
  const char* header;
  int twips;
};
// The position in this table is the column number passed to SpeditRow::column and the index into
// Label1, so entries must not be reordered on their own. An entry left out would compile and
// become a column with a null header and width 0.
constexpr ColumnLayout kColumns[kSpeditColumnCount] = {
    {"Ind", 0},      {"Time", 1000},  {"Command Details", 3300},
    {"Track", 700},  {"Deck", 600},   {"Fade", 700},
    {"Speed", 700},  {"fade(lg)", 0}, {"Op(lg)", 0},
    {"Length", 800}, {"Pos", 700},    {"Len(lg)", 0},
    {"spd(lg)", 0},  {"Spd(lg)", 0},
};

// The panel labels that show a value of the edited row; the others stay hidden.
constexpr bool kShownValue[14] = {true,  true,  true, true, true,  true,  true,
                                  false, false, true, true, false, false, false};

// 0 is a real value and is shown as 0; a negative number such as -1 becomes the dash.
QString valueOrDash(int value) {
  return value > -1 ? QString::number(value) : QStringLiteral(" - ");
}

}  // namespace

// Creates and wires the controls only. The queue is first read in Form_Load, so a form that has
// been constructed but not loaded shows an empty list.
Spedit::Spedit() {
  setObjectName(kGroupEditorForm);
  setCaption(QStringLiteral("Grp Playlist "));
  setFixedSize(660, 560);

  auto label = [](QWidget* parent, const QString& name, const QString& caption, int x, int y,
                  int w) {
    auto* l = new Label(parent, name);
    l->setCaption(caption);
    l->setGeometry(x, y, w, 20);
    return l;
  };
  auto button = [](QWidget* parent, const char* name, const char* caption, int x, int y, int w) {
    auto* b = new CommandButton(parent, QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    b->setGeometry(x, y, w, 26);
    return b;
  };

  Label10 = label(this, QStringLiteral("Label10"), QStringLiteral("Elements"), 8, 4, 200);
  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->setGeometry(8, 26, 644, 284);
  ListView1->setFullRowSelect(true);
  ListView1->setHideSelection(false);
  for (const ColumnLayout& c : kColumns)
    ListView1->ColumnHeaders().Add(0, QString(), QString::fromLatin1(c.header), c.twips);
  // A double-click follows the Edit button's state, so it cannot start a second edit while the
  // panel keeps that button disabled.
  ListView1->onDblClick = [this] {
    if (Command4->isEnabled()) Command4_Click();
  };

  Check1 = new CheckBox(this, QStringLiteral("Check1"));
  Check1->setCaption(QStringLiteral("Repeat Play List"));
  Check1->setGeometry(8, 320, 200, 24);
  Command4 = button(this, "Command4", "Edit", 292, 318, 90);
  Command2 = button(this, "Command2", "Save Changes", 390, 318, 130);
  Command1 = button(this, "Command1", "Exit", 528, 318, 124);
  Command4->onClick = [this] { Command4_Click(); };
  Command2->onClick = [this] { Command2_Click(); };
  Command1->onClick = [this] { Command1_Click(); };

  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->setGeometry(8, 354, 644, 198);
  // The form's own face colour, so that the captions of disabled options stay readable.
  Picture1->setBackColor(vbButtonFace);
  Picture1->setVisible(false);

  // RefreshEditPanel writes a caption into these labels by column number, hidden ones included, so
  // all 14 must exist. They start at 0, 0, and the ones that are shown get their place further
  // down.
  for (int j = 0; j < 14; ++j) {
    Label1[size_t(j)] = label(Picture1, QStringLiteral("Label1_%1").arg(j), QString(), 0, 0, 60);
    Label1[size_t(j)]->setVisible(kShownValue[j]);
  }
  Label4 = label(Picture1, QStringLiteral("Label4"), QStringLiteral("Command"), 8, 8, 74);
  // The label number is the column number of the element list: 2 is the command text, 3 the track,
  // 4 the deck, 9 the length. Label 0 shows the row number instead of its column text.
  Label1[2]->setGeometry(86, 8, 420, 20);
  Label1[0]->setGeometry(560, 8, 70, 20);
  Label2 = label(Picture1, QStringLiteral("Label2"), QStringLiteral("Track   Deck  Length"), 86, 32,
                 220);
  Label1[3]->setGeometry(86, 52, 50, 20);
  Label1[4]->setGeometry(140, 52, 40, 20);
  Label1[9]->setGeometry(184, 52, 70, 20);

  Label3 = label(Picture1, QStringLiteral("Label3"), QStringLiteral("Minimum"), 8, 84, 74);
  Label1[1]->setGeometry(86, 84, 80, 20);
  Label8 = label(Picture1, QStringLiteral("Label8"), QStringLiteral("Time"), 180, 84, 40);
  LblTm2 = label(Picture1, QStringLiteral("LblTm2"), QString(), 222, 84, 80);
  Label7 = label(Picture1, QStringLiteral("Label7"), QStringLiteral("Span"), 390, 84, 40);
  LblDif = label(Picture1, QStringLiteral("LblDif"), QString(), 432, 84, 80);
  Label11 = label(Picture1, QStringLiteral("Label11"), QString(), 0, 0, 80);
  Label11->setVisible(false);

  Label5 = label(Picture1, QStringLiteral("Label5"), QStringLiteral("Fade Type"), 8, 118, 74);
  Label1[5]->setGeometry(86, 118, 50, 20);
  // The order counts: button i stands for kind i + 1, both when Option1_Click passes a choice on
  // and when RefreshEditPanel marks the current one, so "Pan" is kind 3.
  const char* options[] = {"Dub", "PFade", "Pan"};
  for (int i = 0; i < 3; ++i) {
    auto* o = new OptionButton(Picture1, QStringLiteral("Option1_%1").arg(i));
    o->setCaption(QString::fromLatin1(options[i]));
    o->setGeometry(150 + i * 76, 116, 72, 24);
    // RefreshEditPanel also sets these buttons; the flag keeps a click reported during that
    // refresh from being taken for the user's choice.
    o->onClick = [this, i] {
      if (!rendering_) Option1_Click(i);
    };
    Option1[size_t(i)] = o;
  }
  Command3 = button(Picture1, "Command3", "Man", 390, 114, 70);
  Command3->setVisible(false);
  Command3->onClick = [this] { Command3_Click(); };

  Label6 = label(Picture1, QStringLiteral("Label6"), QStringLiteral("Speed"), 8, 154, 74);
  Label1[6]->setGeometry(86, 154, 40, 20);
  Label9 = label(Picture1, QStringLiteral("Label9"), QStringLiteral("Position"), 200, 154, 64);
  Label1[10]->setGeometry(266, 154, 50, 20);

  // UpDown1(1) the time (its value shows the seconds of the new time), (2) the speed, (3) the
  // position; (0) is never used.
  const QRect spinners[4] = {
      {590, 36, 48, 24}, {306, 82, 56, 24}, {130, 152, 56, 24}, {320, 152, 64, 24}};
  for (int i = 0; i < 4; ++i) {
    auto* u = new UpDown(Picture1, QStringLiteral("UpDown1_%1").arg(i));
    u->setGeometry(spinners[i]);
    // Disabled until RefreshEditPanel enables the spinners that suit the element being edited.
    u->setEnabled(false);
    u->onUpClick = [this, i] {
      if (!rendering_) UpDown1_Click(i, true);
    };
    u->onDownClick = [this, i] {
      if (!rendering_) UpDown1_Click(i, false);
    };
    UpDown1[size_t(i)] = u;
  }
  UpDown1[0]->setVisible(false);
  UpDown1[1]->setRange(0, 59);
  UpDown1[1]->setWrap(true);
  UpDown1[2]->setRange(1, 49);

  Command5 = button(Picture1, "Command5", "Apply", 450, 160, 90);
  Command6 = button(Picture1, "Command6", "Cancel", 546, 160, 90);
  Command5->onClick = [this] { Command5_Click(); };
  Command6->onClick = [this] { Command6_Click(); };

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

// A playQueue function that is set decides alone, even when it returns null. The queue is looked
// up again for each load and save instead of being kept, so callers must test for null each time,
// as the console may have been unloaded since.
PlayQueue* Spedit::targetQueue() const {
  if (playQueue) return playQueue();
  if (isLoaded<frmCons>()) return form<frmCons>().Queue.get();
  return nullptr;
}

void Spedit::Form_Load() {
  for (OptionButton* o : Option1) o->setBackColor(Picture1->BackColor());
  LoadGroupScripts();
}

// Reached from Exit and from a completed save, as both call unload. The console is enabled before
// it is activated, because a disabled window cannot take the focus; a hidden console is enabled
// but not brought up. `cancel` stays untouched, so nothing here holds the unload back.
void Spedit::Form_Unload(int& cancel) {
  (void)cancel;
  gStopRequested = false;
  ToolFormClosed(*this);
  if (isLoaded<frmCons>()) {
    frmCons& console = form<frmCons>();
    console.setEnabled(true);
    if (console.isVisible()) {
      console.activateWindow();
      console.setFocus();
    }
  }
}

// Without a queue the folder, the script copy and the playlist name are empty. The folder and the
// scripts are kept exactly as read, because Command2_Click compares them with the queue before it
// saves. The editor must be loaded before the list, the repeat box and the buttons are set, since
// all of them ask it for their state.
void Spedit::LoadGroupScripts() {
  const PlayQueue* queue = targetQueue();
  folder_ = queue ? queue->listFolder() : QString();
  setCaption(QStringLiteral("Grp Playlist ") + (queue ? queue->listName() : QString()));
  loadedScripts_ = queue ? queue->groupScripts() : QStringList();
  const QStringList problems = editor_.load(loadedScripts_);
  fillList();
  rendering_ = true;
  Check1->setValue(editor_.hasRepeat() ? vbChecked : vbUnchecked);
  rendering_ = false;
  EnableEditorControls(true);
  if (!problems.isEmpty()) {
    // What was refused is not listed; saving would lose it, so Save Changes stays disabled.
    Command2->setToolTip(QStringLiteral("A script of this playlist could not be read"));
    MsgBox(kGroupEditorLoadError + QStringLiteral("\r\n") + problems.join(QStringLiteral("\r\n")),
           vbOKOnly);
  }
}

// Rebuilds the whole list and restores the selection by position, not by element: if row 5 was
// selected, row 5 is selected again, whatever now stands there. The row number is taken before
// Clear, which would lose it. Editor rows, like list rows, count from 1.
void Spedit::fillList() {
  const int selected = selectedRow();
  ListView1->ListItems().Clear();
  QList<ListItem*> rows;
  rows.reserve(editor_.count());
  for (int i = 1; i <= editor_.count(); ++i) {
    QStringList texts;
    const SpeditRow& row = editor_.row(i);
    for (int c = 0; c < kSpeditColumnCount; ++c) texts << row.column(c);
    rows << ListView1->ListItems().NewRow(texts);
  }
  ListView1->ListItems().AddRows(rows);
  if (selected >= 1 && selected <= editor_.count()) {
    ListItem* item = ListView1->ListItems().Item(selected);
    ListView1->setSelectedItem(item);
    item->setSelected(true);
    item->EnsureVisible();
  }
}

// Gives 0 when there is no current item or when the current item is not marked as selected;
// fillList then restores no selection.
int Spedit::selectedRow() const {
  const ListItem* item = ListView1->SelectedItem();
  return item && item->Selected() ? item->Index() : 0;
}

// With false, Exit is disabled along with the list, so an open panel is finished with Apply or
// Cancel. Enabling does not by itself allow a save: Command2 also needs a complete set of scripts.
void Spedit::EnableEditorControls(bool enable) {
  Command1->setEnabled(enable);
  Command2->setEnabled(enable && editor_.complete());
  Command4->setEnabled(enable);
  ListView1->setEnabled(enable);
}

void Spedit::RefreshEditPanel() {
  const GroupScriptEditor::Panel& p = editor_.panel();
  rendering_ = true;
  Label1[0]->setCaption(QString::number(p.row));
  for (int j = 1; j < kSpeditColumnCount; ++j) Label1[size_t(j)]->setCaption(p.values.column(j));
  // The loop above has already put plain column texts into labels 1, 6 and 10, so these lines must
  // follow it; a speed of -1, for example, ends up as a dash.
  Label1[1]->setCaption(clockText(p.time1));
  Label1[6]->setCaption(valueOrDash(p.values.element.speed));
  Label1[10]->setCaption(valueOrDash(p.values.element.position));
  Label11->setCaption(clockText(p.oldTime));
  LblTm2->setCaption(clockText(p.time2));
  LblDif->setCaption(clockText(p.span()));

  for (int i = 0; i < 3; ++i) {
    OptionButton* o = Option1[size_t(i)];
    // Qt does not let the checked button of an auto-exclusive group be unchecked by itself.
    // Lifting the exclusivity while the value is set allows all three buttons to end up clear when
    // p.option is none of 1 to 3.
    o->setAutoExclusive(false);
    o->setValue(p.option == i + 1);
    o->setAutoExclusive(true);
    o->setEnabled(i == 0 ? p.dubOptionEnabled : p.fadeOptionsEnabled);
  }
  UpDown1[0]->setEnabled(false);
  UpDown1[1]->setEnabled(p.timeSpinner);
  // The spinner holds only the part within the minute: a new time of 125 gives 125 % 60 = 5.
  UpDown1[1]->setValue(p.time2 % 60);
  UpDown1[2]->setEnabled(p.speedSpinner);
  UpDown1[2]->setValue(p.values.element.speed);
  UpDown1[3]->setEnabled(p.positionSpinner);
  // The upper limit depends on the element, so it is set before the value. A negative limit is
  // raised to 0, which keeps the range from running backwards.
  UpDown1[3]->setRange(0, std::max(0, p.positionMax));
  UpDown1[3]->setValue(p.values.element.position);
  Command3->setVisible(p.manVisible);
  Command3->setEnabled(!editor_.manual());
  rendering_ = false;
}

// The panel is filled while still hidden, so the values of the element edited before do not show
// up first.
void Spedit::showPanel() {
  RefreshEditPanel();
  EnableEditorControls(false);
  Picture1->setVisible(true);
}

void Spedit::Command4_Click() {
  try {
    if (editor_.count() == 0) return;
    switch (editor_.edit(selectedRow())) {
      case GroupScriptEditor::EditOutcome::FirstRow:
        MsgBox(kCantEditFirst, vbOKOnly);
        return;
      case GroupScriptEditor::EditOutcome::Opened:
        showPanel();
        return;
      default:
        return;
    }
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

void Spedit::Option1_Click(int index) {
  editor_.chooseKind(index + 1);
  RefreshEditPanel();
}

// Only the direction of the click goes to the editor; the spinner's own number is not read. The
// refresh then writes the editor's result back, so where the editor stops, the spinner stops too.
void Spedit::UpDown1_Click(int index, bool up) {
  switch (index) {
    case 1:
      editor_.timeStep(up);
      break;
    case 2:
      editor_.speedStep(up);
      break;
    case 3:
      editor_.positionStep(up);
      break;
    default:
      return;
  }
  RefreshEditPanel();
}

// Any answer but Yes leaves the editor as it was. After Yes the refresh disables this button,
// because the editor then reports manual mode.
void Spedit::Command3_Click() {
  if (MsgBox(kManualFadeQuestion, vbYesNo | vbExclamation) != vbYes) return;
  editor_.setManual();
  RefreshEditPanel();
}

// If apply throws, the lines after it are skipped: the panel stays open and the list stays
// disabled, so the user can change the values or cancel.
void Spedit::Command5_Click() {
  try {
    editor_.apply();
    fillList();
    EnableEditorControls(true);
    Picture1->setVisible(false);
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

// The list needs no refill, because the steps taken in the panel redraw the panel alone.
void Spedit::Command6_Click() {
  editor_.cancel();
  EnableEditorControls(true);
  Picture1->setVisible(false);
}

void Spedit::Command2_Click() {
  try {
    if (!editor_.complete()) return;
    PlayQueue* queue = targetQueue();
    // The queue must still hold the playlist read at load; otherwise these scripts would
    // overwrite another playlist's.
    if (!queue || !queue->holdsGroupPlaylist() || queue->listFolder() != folder_ ||
        queue->groupScripts() != loadedScripts_) {
      MsgBox(kGroupQueueChanged, vbOKOnly | vbExclamation);
      return;
    }
    // Ticking the box has no handler of its own, so its state reaches the editor here. This must
    // come before scripts() builds the lines to be saved.
    editor_.setRepeat(Check1->Value() == vbChecked);
    fillList();
    const std::vector<GroupScriptEditor::Script> scripts = editor_.scripts();
    QStringList lines;
    for (const GroupScriptEditor::Script& s : scripts) lines << s.line;
    // The queue takes the complete new list in one step.
    queue->setGroupScripts(lines);
    // Follows the queue's new content, so that a second save from this window, still open after a
    // refused store, is not mistaken for a changed queue.
    loadedScripts_ = lines;
    // The script files are written by the writer of the queued saves: the editor closes at once
    // whatever the disk takes. A file the disk refuses is said when the writer meets it; the
    // queue keeps the edited scripts, which the editor opened again shows to save once more.
    const QStringList problems = storeGroupScripts(folder_, scripts, [](const QStringList& failed) {
      // This may run after the form has closed, so it captures nothing and works from its argument
      // and namespace constants alone.
      if (failed.isEmpty()) return;
      const QString told = kGroupScriptsNotSaved + QStringLiteral("\r\n") +
                           failed.join(QStringLiteral("\r\n")) +
                           QStringLiteral(
                               "\r\n\r\nThe play queue keeps the edited scripts: open the group "
                               "editor again and save them once the disk takes them.");
      NoticeAndLog(told);
    });
    // Problems returned at once keep the window open with the edits in it; those met later reach
    // the user through the callback above.
    if (!problems.isEmpty()) {
      MsgBox(kGroupScriptsNotSaved + QStringLiteral("\r\n") + problems.join(QStringLiteral("\r\n")),
             vbOKOnly | vbExclamation);
      return;
    }
    unload(*this);
  } catch (const std::exception& e) {
    EnableEditorControls(true);
    MsgBox(describeError(e));
  }
}

void Spedit::Command1_Click() { unload(*this); }

// Puts the window back on top of the stacking order each time the timer fires.
void Spedit::Timer1_Timer() { ZOrder(0); }

}  // namespace tarvo
