/*
 * Builds the track editor's window and brings one queue row's information file into its controls.
 * An activation after an edit request starts LoadTrack, which reads the files beside the event
 * loop and hands the result to showTrack; from there the controls are filled with kept edits, with
 * defaults or with the file's own lines. The filled controls are then turned back into lines, so
 * that shownLines_ holds the state before the DJ's changes. The flags reading_, dataComplete_ and
 * panelOpen_ together decide what can be clicked, and dataComplete_ has to be false while the
 * controls are only partly filled.
 */
#include "library/Playedit.h"

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <cmath>
#include <exception>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "library/EditorFields.h"
#include "library/TrackInfoFile.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

Label* label(QWidget* parent, const QString& name, const QString& caption, int left, int top,
             int width, int height = 255) {
  auto* l = new Label(parent, name);
  l->setCaption(caption);
  l->Move(left, top, width, height);
  return l;
}

CommandButton* button(QWidget* parent, const QString& name, const QString& caption, int left,
                      int top, int width, int height = 330) {
  auto* b = new CommandButton(parent, name);
  b->setCaption(caption);
  b->Move(left, top, width, height);
  return b;
}

// Object name of one element of a control array: indexed("List1", 2) gives "List1(2)".
QString indexed(const char* name, int index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// Declared noreturn because wholeNumber ends a path with this call and has no value to return
// there.
[[noreturn]] void damaged(int line, const QString& why) {
  throw VbError(vbErrTypeMismatch, QStringLiteral("Playedit:ShowTrackData"),
                QStringLiteral("Damaged track information file: line %1 %2").arg(line).arg(why));
}

// The lines of a track information file as the editor uses them: every access names the line
// (1-based), and a line the editor cannot use raises VbError with a description of it.
class LineReader {
 public:
  explicit LineReader(const QStringList& lines) : lines_(lines) {}

  const QString& line(int n) const {
    if (n > lines_.size())
      throw VbError(62, QStringLiteral("Playedit:ShowTrackData"),
                    QStringLiteral("Damaged track information file: it holds %1 of the %2 lines")
                        .arg(lines_.size())
                        .arg(TrackInfoFile::kFixedLines));
    return lines_[n - 1];
  }
  const QString& requiredLine(int n) const {
    const QString& text = line(n);
    if (text.isEmpty()) damaged(n, QStringLiteral("is empty"));
    return text;
  }
  // The text is passed in beside its line number because the caller has already stored the line; n
  // serves the message alone.
  double number(int n, const QString& text) const {
    if (!IsNumeric(text)) damaged(n, QStringLiteral("\"%1\" is not a number").arg(text));
    return CDbl(text);
  }
  int32_t wholeNumber(int n) const {
    const QString& text = line(n);
    if (!IsNumeric(text)) damaged(n, QStringLiteral("\"%1\" is not a number").arg(text));
    // Text can be numeric and still too large for a 32-bit whole number. CLng's own error would
    // not say which line is at fault, so it is replaced by one that does.
    try {
      return CLng(text);
    } catch (const VbError&) {
      damaged(n, QStringLiteral("\"%1\" is out of range").arg(text));
    }
  }

 private:
  // A reference, not a copy: the list must outlive the reader. ShowTrackData's reader is a local
  // over its own parameter, which meets this.
  const QStringList& lines_;
};

}  // namespace

QString DurationText(int32_t seconds) {
  // Floor rounds down while % keeps the sign of the number. 245 gives floor(4.08) = 4 and 245 % 60
  // = 5; -1 gives floor(-0.017) = -1 and -1 % 60 = -1.
  const double minutes = std::floor(seconds / 60.0);
  return Format(minutes, QStringLiteral("00")) + u':' +
         Format(double(seconds % 60), QStringLiteral("00"));
}

// Creates each container before the controls inside it, and attaches a handler once the controls
// it works on exist. The values shown here are placeholders until Form_Load and a track load fill
// them.
Playedit::Playedit() {
  setObjectName(QStringLiteral("Playedit"));
  setCaption(QStringLiteral("Edit Track Data"));
  Move(0, 0, 11400, 8400);

  tools0 =
      MakeEditorMenu(this, menuBar, QStringLiteral("&Tools"), QStringLiteral("tools(0)"), 11400);
  Rsetd = AddEditorMenuItem(tools0, QStringLiteral("&Edit Track Duration"), QStringLiteral("Rsetd"),
                            [this] { Rsetd_Click(); });
  ImpTrack = AddEditorMenuItem(tools0, QStringLiteral("&Import Track Info File"),
                               QStringLiteral("ImpTrack"), [this] { ImpTrack_Click(); });

  // ---- Track data panel ----
  Picture7 = new PictureBox(this, QStringLiteral("Picture7"));
  Picture7->Move(120, 420, 5520, 4560);
  Labtit = label(Picture7, "Labtit", "Artist And Song Title :       Size :", 120, 60, 5200);
  Label2 = label(Picture7, "Label2", QString(), 120, 330, 4200);
  Label11 = label(Picture7, "Label11", QString(), 4400, 330, 1000);
  Label28 = label(Picture7, "Label28", "Duration", 120, 660, 900);
  Label25 = label(Picture7, "Label25", QString(), 1080, 660, 1200);
  Label3 = label(Picture7, "Label3", "Year           Month      Hi Pos    BPM", 120, 990, 5200);
  Combo1 = new ComboBox(Picture7, QStringLiteral("Combo1"));
  Combo1->Move(120, 1260, 1200, 315);
  Combo5 = new ComboBox(Picture7, QStringLiteral("Combo5"));
  Combo5->Move(1380, 1260, 1000, 315);
  Combo2 = new ComboBox(Picture7, QStringLiteral("Combo2"));
  Combo2->Move(2440, 1260, 900, 315);
  Combo3 = new ComboBox(Picture7, QStringLiteral("Combo3"));
  Combo3->Move(3400, 1260, 900, 315);
  Label12 = label(Picture7, "Label12", "Track Starts Like This", 120, 1680, 2500);
  // Each pair of option buttons has a picture box of its own as parent, so that the start and the
  // end style are separate groups: showDefaults ticks Option1 and Option4 at the same time.
  Picture2 = new PictureBox(Picture7, QStringLiteral("Picture2"));
  Picture2->Move(120, 1950, 2500, 600);
  Option1 = new OptionButton(Picture2, QStringLiteral("Option1"));
  Option1->setCaption(QStringLiteral("Strong/Sharp"));
  Option1->Move(60, 30, 2300, 255);
  Option2 = new OptionButton(Picture2, QStringLiteral("Option2"));
  Option2->setCaption(QStringLiteral("Fades in/Soft"));
  Option2->Move(60, 300, 2300, 255);
  Label13 = label(Picture7, "Label13", "Track Ends Like This", 2800, 1680, 2500);
  Picture3 = new PictureBox(Picture7, QStringLiteral("Picture3"));
  Picture3->Move(2800, 1950, 2500, 600);
  Option3 = new OptionButton(Picture3, QStringLiteral("Option3"));
  Option3->setCaption(QStringLiteral("Strong/Sharp"));
  Option3->Move(60, 30, 2300, 255);
  Option4 = new OptionButton(Picture3, QStringLiteral("Option4"));
  Option4->setCaption(QStringLiteral("Fades Out/Soft"));
  Option4->Move(60, 300, 2300, 255);
  Label7 = label(Picture7, "Label7", "Comments", 120, 2640, 2000);
  Text4 = new TextBox(Picture7, QStringLiteral("Text4"), true);
  Text4->Move(120, 2910, 5280, 1560);
  Text4->plainTextEdit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  // ---- Reference panel ----
  Picture5 = new PictureBox(this, QStringLiteral("Picture5"));
  // The track data panel ends at 120 + 5520 = 5640, so this one starts 120 to the right of it and
  // ends at 11280, 120 short of the form's width.
  Picture5->Move(5760, 420, 5520, 4560);
  Label18 = label(Picture5, "Label18", "Genres", 120, 60, 1700);
  Label22 = label(Picture5, "Label22", "Artists", 1920, 60, 1700);
  Label23 = label(Picture5, "Label23", "Albums", 3720, 60, 1700);
  const char* addCaptions[3] = {"Add Genre", "Add Artist", "Add Album"};
  // k is the kind used for the reference lists throughout: 0 genres, 1 artists, 2 albums. The same
  // number picks the file line (k + 1), the head in heads_ and the label in holders(). The columns
  // start at 120, 1920 and 3720.
  for (int k = 0; k < 3; ++k) {
    const int left = 120 + k * 1800;
    List1[k] = new ListBox(Picture5, indexed("List1", k));
    List1[k]->Move(left, 330, 1700, 2400);
    Command8[k] =
        button(Picture5, indexed("Command8", k), QStringLiteral("\u25B2"), left, 2760, 420);
    Command9[k] =
        button(Picture5, indexed("Command9", k), QStringLiteral("\u25BC"), left + 440, 2760, 420);
    Command3[k] =
        button(Picture5, indexed("Command3", k), QStringLiteral("Del"), left + 880, 2760, 820);
    Combo4[k] = new ComboBox(Picture5, indexed("Combo4", k));
    // Sorted, unlike the list above it, whose order belongs to the DJ and is changed with the up
    // and down buttons.
    Combo4[k]->setSorted(true);
    Combo4[k]->Move(left, 3180, 1700, 315);
    Command4[k] =
        button(Picture5, indexed("Command4", k), QLatin1String(addCaptions[k]), left, 3560, 1700);
  }

  // ---- Automatic-play panel ----
  Picture6 = new PictureBox(this, QStringLiteral("Picture6"));
  Picture6->Move(120, 5040, 11160, 2300);
  Label4 = label(Picture6, "Label4", "AUTOPLAY SETTINGS", 120, 60, 3000);
  Check1 = new CheckBox(Picture6, QStringLiteral("Check1"));
  Check1->Move(3240, 60, 7600, 255);
  // In these arrays, and in the side argument of the handlers, 0 is the fade out and 1 the fade
  // in.
  const char* rowHeads[2] = {"FADE OUT", "FADE IN"};
  const char* positionCaptions[2] = {"Fade Out Position", "Fade In Position"};
  const char* speedCaptions[2] = {"Fade Out Speed", "Fade In Speed"};
  for (int side = 0; side < 2; ++side) {
    // The fade-in row (side 1) stands above the fade-out row (side 0).
    const int top = side == 1 ? 420 : 1320;
    Label24[side] = label(Picture6, indexed("Label24", side), QLatin1String(rowHeads[side]), 120,
                          top + 240, 1000);
    Picture1[side] = new PictureBox(Picture6, indexed("Picture1", side));
    Picture1[side]->Move(1140, top, 1500, 840);
    Option5[side] = new OptionButton(Picture1[side], indexed("Option5", side));
    Option5[side]->setCaption(QStringLiteral("Dub"));
    Option5[side]->Move(60, 30, 1380, 255);
    Option6[side] = new OptionButton(Picture1[side], indexed("Option6", side));
    Option6[side]->setCaption(QStringLiteral("Part Fade"));
    Option6[side]->Move(60, 290, 1380, 255);
    Option7[side] = new OptionButton(Picture1[side], indexed("Option7", side));
    Option7[side]->setCaption(QStringLiteral("Pan Fade"));
    Option7[side]->Move(60, 550, 1380, 255);
    Label5[side] = label(Picture6, indexed("Label5", side), QLatin1String(positionCaptions[side]),
                         2760, top, 2200);
    Slider1[side] = new Slider(Picture6, indexed("Slider1", side));
    Slider1[side]->setMin(0);
    Slider1[side]->setMax(30);
    Slider1[side]->setSmallChange(1);
    Slider1[side]->setLargeChange(5);
    Slider1[side]->Move(2760, top + 270, 2600, 400);
    Label20[side] = label(Picture6, indexed("Label20", side), QString(), 5400, top + 330, 500);
    Label6[side] = label(Picture6, indexed("Label6", side), QLatin1String(speedCaptions[side]),
                         6000, top, 2200);
    Slider2[side] = new Slider(Picture6, indexed("Slider2", side));
    Slider2[side]->setMin(1);
    Slider2[side]->setMax(50);
    Slider2[side]->setSmallChange(1);
    Slider2[side]->setLargeChange(5);
    Slider2[side]->Move(6000, top + 270, 2600, 400);
    Label21[side] = label(Picture6, indexed("Label21", side), QString(), 8640, top + 330, 500);
    // Change and scroll share one handler, so the number beside the slider follows the thumb
    // during a drag as well as after it. The side is captured by value because the loop variable
    // is gone when the handler runs.
    Slider1[side]->onChange = [this, side] { Slider1_Change(side); };
    Slider1[side]->onScroll = [this, side] { Slider1_Change(side); };
    Slider2[side]->onChange = [this, side] { Slider2_Change(side); };
    Slider2[side]->onScroll = [this, side] { Slider2_Change(side); };
    // Switching between the three kinds can make the speed slider usable or not, so each of them
    // has to report its click.
    for (OptionButton* o : {Option5[side], Option6[side], Option7[side]})
      o->onClick = [this, side] { Option_Click(side); };
  }
  Label1 = label(Picture6, "Label1", "Cancels Playing Track Fade Out Position (If Greater)", 9240,
                 420, 1800, 840);
  Label1->setWordWrap(true);

  Command1 = button(this, "Command1", "Save And Close", 6960, 7500, 2000, 400);
  Command2 = button(this, "Command2", "Close", 9120, 7500, 2000, 400);

  // ---- Duration panel, over the track data panel while it is open ----
  Picture4 = new PictureBox(this, QStringLiteral("Picture4"));
  Picture4->Move(240, 1500, 5280, 2200);
  Label27 = label(Picture4, "Label27", "Current Duration (Seconds)", 120, 120, 3000);
  Label26 = label(Picture4, "Label26", QString(), 3240, 120, 1500);
  Slider3 = new Slider(Picture4, QStringLiteral("Slider3"));
  Slider3->setSmallChange(1);
  Slider3->setLargeChange(5);
  Slider3->Move(120, 480, 5000, 420);
  Command5 = button(Picture4, "Command5", "Apply", 120, 1080, 1500);
  Command6 = button(Picture4, "Command6", "Cancel", 1740, 1080, 1500);
  Command7 = button(Picture4, "Command7", "Re-Scan Mp3 Track Duration", 120, 1560, 5000);
  // Starts hidden, in step with panelOpen_, which starts false.
  Picture4->hide();

  // ---- Hidden holders ----
  Label15 = label(this, "Label15", QString(), 0, 0, 100);
  Label16 = label(this, "Label16", QString(), 0, 0, 100);
  Label17 = label(this, "Label17", QString(), 0, 0, 100);
  Label8 = label(this, "Label8", QString(), 0, 0, 100);
  Label9 = label(this, "Label9", QString(), 0, 0, 100);
  Label10 = label(this, "Label10", QString(), 0, 0, 100);
  Label19 = label(this, "Label19", QString(), 0, 0, 100);
  // Label15 to Label17 are what holders() returns: each keeps a whole reference line as its tag
  // and the head of that line as its caption.
  for (Label* l : {Label15, Label16, Label17, Label8, Label9, Label10, Label19}) l->hide();

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });

  // Attached after all panels are built: ShowPlayMode behind it reaches the controls of both sides
  // and Label1, none of which existed when Check1 was created.
  Check1->onClick = [this] { Check1_Click(); };
  for (int k = 0; k < 3; ++k) {
    Command4[k]->onClick = [this, k] { Command4_Click(k); };
    Command3[k]->onClick = [this, k] { Command3_Click(k); };
    Command8[k]->onClick = [this, k] { Command8_Click(k); };
    Command9[k]->onClick = [this, k] { Command9_Click(k); };
  }
  Command1->onClick = [this] { Command1_Click(); };
  Command2->onClick = [this] { Command2_Click(); };
  Slider3->onChange = [this] { Slider3_Change(); };
  Slider3->onScroll = [this] { Slider3_Change(); };
  Command5->onClick = [this] { Command5_Click(); };
  Command6->onClick = [this] { Command6_Click(); };
  Command7->onClick = [this] { Command7_Click(); };
}

Playedit::~Playedit() = default;

void Playedit::Form_Load() {
  // Failures are shown here and go no further, because an exception must not unwind through Qt's
  // event loop. The other handlers with such a block do it for the same reason.
  try {
    Picture2->setBackColor(vbWhite);
    Picture3->setBackColor(vbWhite);
    for (OptionButton* o : {Option1, Option2, Option3, Option4}) o->setBackColor(vbWhite);
    fillYearBox(Combo1);
    // Each entry's text equals its index, so list index 0 below selects "0" in both boxes.
    for (int n = 0; n <= 100; ++n) Combo2->AddItem(QString::number(n));
    for (int n = 0; n <= 200; ++n) Combo3->AddItem(QString::number(n));
    Combo2->setListIndex(0);
    Combo3->setListIndex(0);
    fillMonthBox(Combo5);
    FillNameBoxes();
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
}

void Playedit::Form_Activate() {
  // The console may have become busy or idle since the editor was last in front, so the menu is
  // set again at each activation.
  setToolsEnabled();
  update();
  // A library load since the last activation refilled the name tables.
  FillNameBoxes();
  // Without a request an activation is a mere switch between windows; loading then would overwrite
  // what the DJ has typed.
  if (loadRequested_) LoadTrack();
}

void Playedit::setToolsEnabled() {
  // The same three conditions as in SetEditorEnabled when it is called with !panelOpen_; the two
  // have to stay alike.
  tools0->menuAction()->setEnabled(gConsoleIdle && !panelOpen_ && !reading_);
}

// Runs every 2000 ms and brings the editor to the front again.
void Playedit::Timer1_Timer() { ZOrder(0); }

void Playedit::Form_Unload(int& cancel) {
  try {
    // A callback that was never set counts as a disabled console, and the form then really
    // unloads.
    const bool consoleEnabled =
        gTrackEditorConsole.consoleEnabled && gTrackEditorConsole.consoleEnabled();
    if (consoleEnabled) {
      // The editor stays loaded: it hides, and the queue row it was opened for is selected again.
      cancel = 1;
      const int rows = gTrackEditorConsole.queueRowCount ? gTrackEditorConsole.queueRowCount() : 0;
      // gLastQueueIndex may be older than the queue: index 5 in a queue of 4 rows selects nothing,
      // and neither does an index below 1.
      if (rows > 0 && gLastQueueIndex >= 1 && gLastQueueIndex <= rows &&
          gTrackEditorConsole.selectQueueRow) {
        gTrackEditorConsole.selectQueueRow(gLastQueueIndex);
      }
      if (gTrackEditorConsole.focusConsole) gTrackEditorConsole.focusConsole();
      hide();
    }
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
  // Reached whether the form hides, unloads or failed on the way, so the stop request is withdrawn
  // and the closing reported in each case.
  gStopRequested = false;
  ToolFormClosed(*this);
}

// ---- Loading ----

void Playedit::LoadTrack() {
  // Cleared before DoEvents, which may deliver another activation; with the request still
  // standing, that one would start the same load a second time.
  loadRequested_ = false;
  DoEvents();
  const int rows = gTrackEditorConsole.queueRowCount ? gTrackEditorConsole.queueRowCount() : 0;
  if (rows < 1) return;
  // An unset callback gives 0, the same answer as no selected row, so no row is fetched below.
  const int selected =
      gTrackEditorConsole.selectedQueueRow ? gTrackEditorConsole.selectedQueueRow() : 0;
  std::optional<QueueRowInfo> row;
  if (selected >= 1 && gTrackEditorConsole.queueRow) row = gTrackEditorConsole.queueRow(selected);
  // A queue with rows but none selected: the editor keeps what it shows.
  if (!row) return;
  // The music file and the information file are looked at on a thread of their own: the disk may
  // take seconds to answer, and the console goes on meanwhile. Until the read comes the editor
  // says it waits and nothing of it can be saved; a later load makes this one's read old.
  const quint64 load = ++loadNumber_;
  // Set before the read starts, because both places that enable the Tools menu test it and would
  // otherwise switch it on in the middle of the wait.
  reading_ = true;
  // Close stays usable during the read, and infoPath_ still names the previous track. Clearing
  // this keeps Command2_Click from offering to discard that track's edits.
  showingKept_ = false;
  showReading(QFileInfo(row->path).completeBaseName());
  // The first function works from the row's path and the folder copied into it and a result of its
  // own, and touches no control or member. The second one brings the result back to the form.
  ReadBesideTheEventLoop<TrackRead>(
      this,
      [rowPath = row->path, folder = gPaths[4]] {
        TrackRead read;
        // A failure travels back as text in the result, and showTrack raises it again where the
        // editor can show it.
        try {
          const FileSystemObject fso;
          // The music file comes first: when it cannot be looked at, the information file is not
          // read at all.
          read.musicPath = fso.ResolvePath(rowPath);
          read.size = fso.FileSize(read.musicPath);  // raises when the music file is gone
          read.info = ReadTrackInfo(folder, fso.GetBaseName(read.musicPath));
        } catch (const VbError& e) {
          read.failure = e.description();
        } catch (const std::exception& e) {
          read.failure = QString::fromLocal8Bit(e.what());
        }
        return read;
      },
      [this, load, trackId = row->trackId](const TrackRead& read) {
        // If row A is loaded and then row B before A's read is back, A carries load 1 while
        // loadNumber_ is 2. A's result is dropped, and reading_ stays set until B's arrives.
        if (load == loadNumber_) showTrack(trackId, read);
      });
}

void Playedit::showReading(const QString& name) {
  for (QWidget* w : std::initializer_list<QWidget*>{Picture5, Picture6, Picture7})
    w->setEnabled(false);
  Command1->setEnabled(false);
  // Close is left on, so that a slow disk does not keep the DJ in the editor.
  Command2->setEnabled(true);
  tools0->menuAction()->setEnabled(false);
  Label2->setCaption(QStringLiteral("Reading ") + name + QStringLiteral("..."));
}

void Playedit::showTrack(int trackId, const TrackRead& read) {
  // Cleared before anything can raise, since both ways out call SetEditorEnabled, which keeps Save
  // and the Tools menu off while it is set.
  reading_ = false;
  try {
    // A music file that has gone leaves the editor as it was.
    if (!read.failure.isEmpty())
      throw VbError(vbErrFileNotFound, QStringLiteral("Playedit:LoadTrack"), read.failure);
    const QString& path = read.musicPath;
    // From here on the editor belongs to the new track. The fields change only after the failure
    // check above, so a missing music file leaves the old track's id, path and lines together.
    editedTrackId_ = trackId;
    musicPath_ = path;
    // Bytes to megabytes of 1024 * 1024: 3670016 / 1048576 = 3.5, shown as "3.50 Mb".
    Label11->setCaption(Format(double(read.size) / 1048576.0, QStringLiteral("#0.00")) +
                        QStringLiteral(" Mb"));
    trackName_ = gFso.GetBaseName(path);
    Label2->setCaption(trackName_);
    // The name boxes start empty for each track: a name typed for another track and not added is
    // not offered to this one.
    for (ComboBox* box : Combo4) box->setText(QString());
    // Emptied first, so that a fill that fails below does not leave the previous track's lines
    // here.
    shownLines_.clear();
    const QString& info = read.info.path;
    // Without an information file, this is the path a new one would get.
    infoPath_ = info.isEmpty() ? trackInfoFileName(gPaths[4], trackName_) : info;
    // What the file held when it was read (a save of it still queued read in its place): the save
    // writes only over this, or over what the program itself writes there meanwhile.
    read_ = read.info.content;
    // Asked before the file's state is looked at, so kept edits are taken up even when the file
    // itself cannot be read now.
    const std::optional<KeptTrackEdits> kept = KeptInfoEdits(infoPath_);
    if (kept) {
      showKeptEdits(*kept, read_);
    } else {
      // Until the file is shown whole, the controls may hold another track's data: nothing of
      // them is saved under this track.
      dataComplete_ = false;
      if (read_.state == FileContent::State::Unreadable)
        throw VbError(vbErrPathFileAccess, QStringLiteral("Playedit:LoadTrack"), read_.reason);
      if (info.isEmpty()) {
        showDefaults();
      } else {
        // A damaged line raises out of this call and skips the next statement, which leaves
        // dataComplete_ false and Save disabled.
        ShowTrackData(DecodeLines(read_.bytes), false);
        dataComplete_ = true;
      }
      // Taken from the controls and not from the file's bytes, so that a difference in mere
      // notation between the file and the editor does not look like a change by the DJ.
      shownLines_ = editedFile().lines();
    }
  } catch (const std::exception& e) {
    // What the editor showed before stays, under its own name.
    Label2->setCaption(trackName_);
    // Undoes showReading after a failure too. Save then follows dataComplete_: still the earlier
    // track's value when the music file was gone, false when the fill stopped midway.
    SetEditorEnabled(!panelOpen_);
    ShowEditorFailure(e);
    return;
  }
  SetEditorEnabled(!panelOpen_);
}

// Fills the controls up to twice: first with the file as it is, to learn its lines in the editor's
// own form, then with the kept edits merged into them.
void Playedit::showKeptEdits(const KeptTrackEdits& kept, const FileContent& current) {
  // The file as it is now, as the editor would write it when nothing is changed; none when it
  // cannot be shown.
  QStringList now;
  if (current.isBytes()) {
    try {
      dataComplete_ = false;
      ShowTrackData(DecodeLines(current.bytes), false);
      dataComplete_ = true;
      now = editedFile().lines();
    } catch (const VbError&) {
      // A file the editor cannot show counts as having no lines, the same as one whose content was
      // not read.
      now.clear();
    }
  }
  const std::optional<QStringList> merged = MergedKeptEdits(kept, now);
  if (!merged) {
    // Nothing is left to put over the file. If it could be shown, the first fill already stands in
    // the controls, and showingKept_ stays false.
    DiscardKeptInfoEdits(infoPath_);
    shownLines_ = now;
    return;
  }
  // The second fill clears the lists again and can raise as well, so the data counts as incomplete
  // until it is through.
  dataComplete_ = false;
  ShowTrackData(*merged, false);
  dataComplete_ = true;
  // The file's lines and not the merged ones, so that the kept edits still stand out as changes
  // that were not saved.
  shownLines_ = now;
  showingKept_ = true;
}

void Playedit::showDefaults() {
  for (ListBox* l : List1) l->Clear();
  heads_ = {QString::fromLatin1(kAllCategories), QString::fromLatin1(kAllArtists),
            QString::fromLatin1(kAllAlbums)};
  // The captions follow heads_ here as in ShowTrackData, but the tags are left alone because no
  // line was read.
  for (int k = 0; k < 3; ++k) holders()[k]->setCaption(heads_[k]);
  Combo1->setText(QStringLiteral("0000"));
  Combo2->setText(QStringLiteral("0"));
  Combo3->setText(QStringLiteral("0"));
  Combo5->setText(QStringLiteral("xxx"));
  gain_ = QStringLiteral("?");
  Label19->setCaption(gain_);
  Label25->setCaption(QStringLiteral("-1"));
  Check1->setValue(vbChecked);
  // A default fade of 5 gives "5,1,1".
  mixLine_ = QString::number(gDefaultFade) + QStringLiteral(",1,1");
  Label8->setCaption(mixLine_);
  Option1->setValue(true);
  Option4->setValue(true);
  // These match the two buttons ticked above: ShowTrackData reads 0 as the soft style and any
  // other number as the strong one.
  startStyle_ = QStringLiteral("1");
  endStyle_ = QStringLiteral("0");
  Option5[0]->setValue(true);
  Option5[1]->setValue(true);
  // The program's defaults may lie outside the slider's range: with 0 to 30, a default of 45 is
  // set as 30.
  Slider1[0]->setValue(std::clamp(gDefaultDelta, Slider1[0]->Min(), Slider1[0]->Max()));
  Slider1[1]->setValue(0);
  for (Slider* s : Slider2) s->setValue(std::clamp(gDefaultFadeSpeed, s->Min(), s->Max()));
  for (int side = 0; side < 2; ++side) {
    // Called directly, so that the numbers are right even if setting a slider to the value it
    // already had raised no change event.
    Slider1_Change(side);
    Slider2_Change(side);
  }
  // Comes after the check box and the option buttons are set, because it derives from them what is
  // enabled.
  ShowPlayMode();
  Text4->setText(QStringLiteral("Defaults Loaded !"));
  // The defaults are a full set of values, so a track without an information file can be saved at
  // once.
  dataComplete_ = true;
}

void Playedit::ShowTrackData(const QStringList& lines, bool keepComments) {
  const LineReader read(lines);
  for (ListBox* l : List1) l->Clear();
  for (int k = 0; k < 3; ++k) {
    const QString line = read.requiredLine(k + 1);
    readLines_[k] = line;
    holders()[k]->setTag(line);
    // The first part is the head and the rest are names, of which those with a leading "~" are not
    // listed. "~ALL,Rock,~X,Pop" gives the head "~ALL" and the entries "Rock" and "Pop"; the full
    // line stays in readLines_ and in the tag.
    const QStringList parts = line.split(u',');
    for (int i = 1; i < parts.size(); ++i)
      if (!parts[i].startsWith(u'~')) List1[k]->AddItem(parts[i]);
    heads_[k] = parts[0];
    holders()[k]->setCaption(heads_[k]);
  }
  showReleaseDate(read.requiredLine(4), Combo1, Combo5);
  Combo2->setText(read.line(6));
  Combo3->setText(read.line(5));
  // Lines 7 to 9 as every reader takes them: a value that is missing, no number or out of its
  // range shows as its default.
  TrackInfoFile mix;
  // Only these three lines are put into the record, which serves here just to interpret them.
  mix.mixLine = read.line(7);
  mix.positionsLine = read.line(8);
  mix.speedsLine = read.line(9);
  mixLine_ = mix.mixLine;
  Label8->setCaption(mixLine_);
  const TrackInfoDefaults defaults = currentTrackInfoDefaults();
  const TrackMixPair positions = mix.mixPositions(defaults);
  const TrackMixPair speeds = mix.fadeSpeeds(defaults);
  for (int side = 0; side < 2; ++side) {
    const double position = side == 0 ? positions.fadeOut : positions.fadeIn;
    const double speed = side == 0 ? speeds.fadeOut : speeds.fadeIn;
    // The slider takes whole numbers, so its label is set after it: the change handler writes the
    // rounded value, and the next line puts the exact one back. For 2.6 the slider stands at 3
    // while the label is given 2.6.
    Slider1[side]->setValue(CLng(position));
    Label20[side]->setCaption(trackInfoNumberText(position));
    Slider2[side]->setValue(CLng(speed));
    Label21[side]->setCaption(trackInfoNumberText(speed));
  }
  // With keepComments the text already in the box stays, and the file's comments are added behind
  // it further down.
  if (!keepComments) Text4->setText(QString());
  startStyle_ = read.line(10);
  endStyle_ = read.line(11);
  gain_ = read.line(12);
  Label9->setCaption(startStyle_);
  Label10->setCaption(endStyle_);
  Label19->setCaption(gain_);
  editedDuration_ = read.wholeNumber(13);
  workingDuration_ = editedDuration_;
  Label25->setCaption(DurationText(editedDuration_));
  QString comments = Text4->Text();
  for (qsizetype i = TrackInfoFile::kFixedLines; i < lines.size(); ++i)
    comments += lines[i] + u'\n';
  Text4->setText(comments);

  mixLine_ = mix.completedMixLine();
  Label8->setCaption(mixLine_);
  const TrackMixModes modes = mix.mixModes();
  Check1->setValue(modes.mode == 0 ? vbChecked : vbUnchecked);
  for (int side = 0; side < 2; ++side) {
    // Kind 1 is Dub, 2 Part Fade and any other Pan Fade. The kind picks the array and the side its
    // element: kind 2 for the fade in ticks Option6[1].
    const int kind = side == 0 ? modes.fadeOutKind : modes.fadeInKind;
    (kind == 1 ? Option5 : kind == 2 ? Option6 : Option7)[side]->setValue(true);
    SetSpeedControls(side);
  }
  ShowPlayMode();
  if (read.number(10, startStyle_) == 0)
    Option2->setValue(true);
  else
    Option1->setValue(true);
  if (read.number(11, endStyle_) == 0)
    Option4->setValue(true);
  else
    Option3->setValue(true);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
}

void Playedit::FillNameBoxes() {
  try {
    // Form_Activate calls this every time, so the tables are gone through only when a refill was
    // asked for.
    if (!gRefillEditorLists) return;
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    const ReferenceKind kinds[3] = {ReferenceKind::Categories, ReferenceKind::Artists,
                                    ReferenceKind::Albums};
    for (int k = 0; k < 3; ++k) {
      Combo4[k]->Clear();
      const std::vector<QString>& table = referenceNames(kinds[k]);
      // Entry 0 is passed over, and so are empty names and those that begin with "~".
      for (size_t i = 1; i < table.size(); ++i)
        if (!table[i].startsWith(u'~') && !table[i].isEmpty()) Combo4[k]->AddItem(table[i]);
      // An empty box has no entry 0 to select.
      if (Combo4[k]->ListCount() > 0) Combo4[k]->setListIndex(0);
    }
    // Lowered only once all three boxes are filled: after a failure midway the next activation
    // tries again.
    gRefillEditorLists = false;
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  } catch (const std::exception& e) {
    // The pointer goes back before the message, so the DJ does not answer it under an hourglass.
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    ShowEditorFailure(e);
  }
}

// ---- Automatic-play controls ----

void Playedit::Check1_Click() { ShowPlayMode(); }

void Playedit::Option_Click(int side) { SetSpeedControls(side); }

void Playedit::Slider1_Change(int side) {
  Label20[side]->setCaption(QString::number(Slider1[side]->Value()));
  // Paints at once and does not wait for the event loop, so the number keeps up while the slider
  // is dragged.
  Label20[side]->repaint();
}

void Playedit::Slider2_Change(int side) {
  Label21[side]->setCaption(QString::number(Slider2[side]->Value()));
  Label21[side]->repaint();
}

void Playedit::ShowPlayMode() {
  try {
    const bool custom = Check1->Value() != vbChecked;
    Check1->setCaption(custom
                           ? QStringLiteral("This Track Will Play Using Custom Settings As Below")
                           : QStringLiteral("This Track Will Play Using ") + App::Title() +
                                 QStringLiteral(" Default Settings"));
    for (int side = 0; side < 2; ++side) {
      for (QWidget* w : std::initializer_list<QWidget*>{
               Picture1[side], Option5[side], Option6[side], Option7[side], Slider1[side],
               Slider2[side], Label5[side], Label6[side], Label21[side], Label20[side], Label1})
        w->setEnabled(custom);
      // Has to follow the loop above, which sets the speed controls by the check box alone. With
      // the defaults ticked and Part Fade chosen, the position slider ends disabled and the speed
      // slider enabled.
      SetSpeedControls(side);
    }
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
}

void Playedit::SetSpeedControls(int side) {
  // The speed matters for a fade only; it stays usable for a fading side even with the defaults.
  const bool fade = !Option5[side]->Value();
  // Any kind but Dub counts as a fade.
  for (QWidget* w : std::initializer_list<QWidget*>{Label6[side], Slider2[side], Label21[side]})
    w->setEnabled(fade);
}

void Playedit::SetEditorEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{Picture5, Picture6, Picture7, Command2})
    w->setEnabled(enabled);
  // Save needs more than the panels do: after a damaged file the DJ can still look around and
  // close, but cannot write half-filled controls over the file.
  Command1->setEnabled(enabled && dataComplete_ && !reading_);
  tools0->menuAction()->setEnabled(enabled && gConsoleIdle && !reading_);
}

// ---- Reference lists ----

void Playedit::Command4_Click(int kind) {
  try {
    const QString typed = Combo4[kind]->Text();
    if (Trim(typed).isEmpty()) return;
    // A name of dots only names a folder itself or its parent; cleaning would turn it into
    // underscores, so it is refused as typed.
    if (Trim(typed).count(QLatin1Char('.')) == Trim(typed).size()) {
      // The answer is not used, since the text is refused either way. ".." has two dots in two
      // characters and ends here, while "A.B" has one in three and goes on.
      ValidateFileName(Trim(typed));
      return;
    }
    const QString cleaned = CleanName(typed);
    // Compared both as typed and as cleaned, because names that came from a file were listed
    // without cleaning. Letter case is ignored: "rock" is not added beside "Rock".
    for (int i = 0; i < List1[kind]->ListCount(); ++i) {
      const QString listed = List1[kind]->List(i);
      if (listed.compare(typed, Qt::CaseInsensitive) == 0 ||
          listed.compare(cleaned, Qt::CaseInsensitive) == 0)
        return;
    }
    // The name becomes a reference folder when the track is saved.
    if (!ValidateFileName(cleaned)) return;
    List1[kind]->AddItem(cleaned);
    // Shows the DJ the spelling that was really added.
    Combo4[kind]->setText(cleaned);
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
}

void Playedit::Command3_Click(int kind) {
  try {
    ListBox* list = List1[kind];
    // A track keeps at least one listed artist once it has one.
    if (kind == 1 && list->ListCount() < 2) return;
    // With nothing selected the index is negative and nothing is removed. The genre and album
    // lists may be emptied completely.
    if (list->ListCount() > 0 && list->ListIndex() >= 0) list->RemoveItem(list->ListIndex());
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
}

void Playedit::Command8_Click(int kind) {
  try {
    ListBox* list = List1[kind];
    const int i = list->ListIndex();
    // Covers both no selection (-1) and the first row (0), which has nowhere to go.
    if (i < 1) return;
    const QString above = list->List(i - 1);
    list->setList(i - 1, list->List(i));
    list->setList(i, above);
    // The selection moves with the name, so repeated clicks carry it on. With A, B, C and B
    // selected, the list becomes B, A, C and row 0 is selected.
    list->setListIndex(i - 1);
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
}

void Playedit::Command9_Click(int kind) {
  try {
    ListBox* list = List1[kind];
    const int i = list->ListIndex();
    // Covers no selection, an empty list and the last row: with 3 names, index 2 is not below 3 -
    // 1 and stays.
    if (i < 0 || i >= list->ListCount() - 1) return;
    const QString below = list->List(i + 1);
    list->setList(i + 1, list->List(i));
    list->setList(i, below);
    list->setListIndex(i + 1);
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
}

void Playedit::Command2_Click() {
  // Edits the disk did not take are dropped only when the DJ says so.
  if (showingKept_)
    OfferToDiscardKeptEdits(infoPath_, trackName_, QStringLiteral("The Track's Next Edit"));
  // Form_Unload has the last word: while the console is enabled it cancels the unloading and hides
  // the editor.
  unload(*this);
}

}  // namespace tarvo
