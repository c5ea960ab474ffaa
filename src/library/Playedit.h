#pragma once

// The track data editor: edits the track information file of the track the DJ picked in the
// console's play queue (its category, artist and album lists, release date, tempo, chart
// position, start and end style, comments and automatic-play settings), lets the duration be
// shortened or measured again, and can fill itself from another information file. "Save And
// Close" hands the file's save to a writer thread (the music never waits for the disk), brings
// the track table in step and turns new reference names into reference folders, name-table
// entries and entries of the console's browser lists.
//
// The editor is a tool form of the console. The library loader loads it hidden after every load;
// the console's edit command shows it. Closing it while the console is enabled only hides it.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "library/EditorFields.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"
#include "platform/fso/ChangedOnDisk.h"

class QMenu;
class QMenuBar;
class QAction;

namespace tarvo {

// A row of the console's play queue as the editor reads it.
struct QueueRowInfo {
  QString path;     // the full path of the track's music file
  int trackId = 0;  // the track id
};

// What the track data editor uses of the console. The program sets these when it wires the
// console; an empty one answers "no rows", "disabled" or does nothing.
struct TrackEditorConsole {
  std::function<int()> queueRowCount;
  // The selected queue row (1-based); 0 when none is selected.
  std::function<int()> selectedQueueRow;
  // A queue row by its 1-based index; nullopt outside the queue.
  std::function<std::optional<QueueRowInfo>(int index)> queueRow;
  // Makes the row (1-based) the queue's selected row.
  std::function<void(int index)> selectQueueRow;
  // Whether the console window is enabled, and giving it the focus.
  std::function<bool()> consoleEnabled;
  std::function<void()> focusConsole;
  // Appends a new reference name (upper case) to the console's browser list of its kind.
  std::function<void(ReferenceKind kind, const QString& upperName)> appendBrowserName;
  // The track table entry `trackId` of the music file `path` has new values (a save, or a failed
  // save put back): the console's rows of the track show them.
  std::function<void(int trackId, const QString& path)> trackValuesChanged;
};
inline TrackEditorConsole gTrackEditorConsole;

// The time text of a number of seconds: whole minutes (floored) "00", ":", the seconds (the
// remainder, with the sign of the number) "00". 245 gives "04:05", -1 "-01:-01", 6000 "100:00".
QString DurationText(int32_t seconds);

// The edits of a track's save that the disk did not take (library/EditorFields.h).
using KeptTrackEdits = KeptFileEdits;

// The check of a file offered to the editor's import: the 0-based index of the first line that
// refuses it (0 also for a path whose extension is not exactly "tvf" and for a file of fewer than
// 13 lines), or -1 when it is accepted. Lines 1 to 3 must begin with "~ALL"; line 4 is a year, or a
// year, "-" and a month word ("1999", "2003-Mar", "0000-xxx"); lines 5 and 6 are numbers or "?";
// lines 10 and 11 numbers. No comment line is required.
int ImportRefusalIndex(const QString& path, const QStringList& lines);

class Playedit : public Form {
  Q_OBJECT

 public:
  Playedit();
  ~Playedit() override;

  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;
  void Timer1_Timer();

  // The console's edit command opened the editor for a queue row: its next activation loads that
  // row's track. Other activations (switching between windows) keep what the editor shows.
  void requestLoad() { loadRequested_ = true; }
  bool loadRequested() const { return loadRequested_; }

  // ---- Handlers ----
  void Check1_Click();
  void Option_Click(int side);  // Option5, Option6 or Option7 of a side
  void Slider1_Change(int side);
  void Slider2_Change(int side);
  void Command4_Click(int kind);  // add the name box's text to reference list `kind`
  void Command3_Click(int kind);  // remove the selected name
  void Command8_Click(int kind);  // move it up
  void Command9_Click(int kind);  // move it down
  void Command2_Click();          // "Close"
  void Command1_Click();          // "Save And Close"
  void Rsetd_Click();             // "&Edit Track Duration"
  void Slider3_Change();
  void Command5_Click();  // duration panel "Apply"
  void Command6_Click();  // duration panel "Cancel"
  void Command7_Click();  // duration panel "Re-Scan Mp3 Track Duration"
  void ImpTrack_Click();  // "&Import Track Info File"

  // ---- Procedures ----
  void LoadTrack();
  // Fills every control from the lines of a track information file (element 0 = line 1). Raises
  // VbError at the first line it cannot use, leaving the controls filled up to that line.
  void ShowTrackData(const QStringList& lines, bool keepComments);
  void FillNameBoxes();
  void ShowPlayMode();
  void SetSpeedControls(int side);
  void SetEditorEnabled(bool enabled);
  static void AddNewReferenceNames(ReferenceKind kind, const QString& line);
  void ImportInfoFile();

  // ---- State ----
  int32_t EditedTrackId() const { return editedTrackId_; }
  int32_t EditedDuration() const { return editedDuration_; }
  int32_t WorkingDuration() const { return workingDuration_; }
  const QString& trackName() const { return trackName_; }
  // False after a load or import that stopped on a bad line: "Save And Close" stays disabled.
  bool dataComplete() const { return dataComplete_; }
  // True while the editor shows edits of an earlier save that the disk did not take.
  bool showingKeptEdits() const { return showingKept_; }
  // True from the edit command's load until the track's files have been read: the editor says it
  // waits, and nothing of it can be saved.
  bool reading() const { return reading_; }

  // The edits kept for a track (its name, letter case aside), and the DJ's discarding of them.
  static std::optional<KeptTrackEdits> keptTrackEdits(const QString& trackName);
  static void discardKeptTrackEdits(const QString& trackName);

  // ---- Controls ----
  PictureBox* Picture7;  // track data panel
  Label* Labtit;
  Label* Label2;     // track name
  Label* Label11;    // file size
  Label* Label28;    // "Duration"
  Label* Label25;    // the duration as a time text
  Label* Label3;     // column headings
  ComboBox* Combo1;  // year
  ComboBox* Combo5;  // month
  ComboBox* Combo2;  // chart position
  ComboBox* Combo3;  // tempo
  Label* Label12;
  PictureBox* Picture2;
  OptionButton* Option1;  // starts "Strong/Sharp"
  OptionButton* Option2;  // starts "Fades in/Soft"
  Label* Label13;
  PictureBox* Picture3;
  OptionButton* Option3;  // ends "Strong/Sharp"
  OptionButton* Option4;  // ends "Fades Out/Soft"
  Label* Label7;
  TextBox* Text4;  // comments

  PictureBox* Picture6;  // automatic-play panel
  Label* Label4;
  CheckBox* Check1;  // ticked: default settings
  std::array<PictureBox*, 2> Picture1;
  std::array<OptionButton*, 2> Option5;  // Dub
  std::array<OptionButton*, 2> Option6;  // Part Fade
  std::array<OptionButton*, 2> Option7;  // Pan Fade
  std::array<Slider*, 2> Slider1;        // positions 0..30
  std::array<Slider*, 2> Slider2;        // speeds 1..50
  std::array<Label*, 2> Label5;
  std::array<Label*, 2> Label6;
  std::array<Label*, 2> Label20;  // position values
  std::array<Label*, 2> Label21;  // speed values
  std::array<Label*, 2> Label24;  // "FADE OUT", "FADE IN"
  Label* Label1;

  PictureBox* Picture5;  // reference panel
  Label* Label18;
  Label* Label22;
  Label* Label23;
  std::array<ListBox*, 3> List1;
  std::array<ComboBox*, 3> Combo4;
  std::array<CommandButton*, 3> Command4;
  std::array<CommandButton*, 3> Command3;
  std::array<CommandButton*, 3> Command8;
  std::array<CommandButton*, 3> Command9;

  CommandButton* Command1;  // "Save And Close"
  CommandButton* Command2;  // "Close"
  VbTimer* Timer1;

  QMenuBar* menuBar;
  QMenu* tools0;  // "&Tools"
  QAction* Rsetd;
  QAction* ImpTrack;

  PictureBox* Picture4;  // duration panel
  Label* Label27;
  Label* Label26;
  Slider* Slider3;
  CommandButton* Command5;
  CommandButton* Command6;
  CommandButton* Command7;

  // Hidden holders of the lines the editor does not show (their captions mirror the values).
  Label* Label15;
  Label* Label16;
  Label* Label17;
  Label* Label8;
  Label* Label9;
  Label* Label10;
  Label* Label19;

 private:
  // What the load of a queue row found on the disk, read beside the event loop.
  struct TrackRead {
    QString musicPath;  // the row's music file, resolved
    qint64 size = 0;
    QString failure;  // why the music file could not be looked at; empty when it could
    TrackInfoRead info;
  };
  // The editor while the row's files are read: it names the track and waits.
  void showReading(const QString& name);
  // Shows what the load of queue row track `trackId` read.
  void showTrack(int trackId, const TrackRead& read);
  void showDefaults();
  // Hands the file's save to the writer of the queued saves and writes the table entry; false
  // when it could not be handed in (the DJ was told). The writer looks at the file before it
  // writes: a file changed by another program since the load is not written over, one that has
  // gone is written anew while the music file is there. A save the writer does not make is said
  // then, the table shows the disk again, and its edits come back at the track's next Edit.
  bool save();
  // The information file as the controls make it.
  TrackInfoFile editedFile() const;
  // Shows the kept edits of the loaded track over the file as it is now (`current`, as read):
  // the lines the DJ changed, the others as the file holds them now. Edits that change nothing of
  // it are dropped.
  void showKeptEdits(const KeptTrackEdits& kept, const FileContent& current);
  void applyDuration();
  QString musicFileForRescan() const;
  void setToolsEnabled();
  std::array<Label*, 3> holders() const { return {Label15, Label16, Label17}; }

  int32_t editedTrackId_ = 0;
  int32_t editedDuration_ = 0;
  int32_t workingDuration_ = 0;
  QString musicPath_;                 // the music file of the loaded queue row
  QString trackName_;                 // its base name
  std::array<QString, 3> heads_;      // the heads of lines 1 to 3
  std::array<QString, 3> readLines_;  // lines 1 to 3 as read
  QString mixLine_;                   // line 7, completed to three values
  QString startStyle_;                // line 10
  QString endStyle_;                  // line 11
  QString gain_;                      // line 12
  QString infoPath_;                  // the information file of the loaded track
  FileContent read_;                  // what the load found of it
  QStringList shownLines_;            // the file as the editor made it right after the load
  bool loadRequested_ = false;
  bool reading_ = false;
  quint64 loadNumber_ = 0;  // the latest load: only its read is shown
  bool dataComplete_ = true;
  bool showingKept_ = false;
  bool panelOpen_ = false;
};

}  // namespace tarvo
