#pragma once

#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "datamanager/DmanHooks.h"
#include "datamanager/LevellingControls.h"
#include "datamanager/LevellingHost.h"
#include "datamanager/Mp3GainTool.h"
#include "datamanager/Mp3Info.h"

namespace tarvo {

// The library manager's loudness levelling: brings the MP3 files of the track list to one target
// level with the gain tool. A run reads each chosen file's stored loudness values (or analyses the
// file in full when it has none), shows its present level ("Vol") and the change to the target
// ("+/-") in the track list, changes every file that needs it by whole gain steps, and keeps both
// values in line 12 of the track's information file and in gTrackGain. While a run lasts the
// "UNIFY VOLUME" button reads "CANCEL" and stops the run between two files.
//
// It has no widgets of its own: the host window gives its track list, progress strip and buttons
// through LevellingHost, and the target boxes and analysis panel are the LevellingControls it
// connects to. Everything runs on the user-interface thread; the run lets events through between
// files and while the tool changes or analyses a file.
class LoudnessLevelling {
 public:
  LoudnessLevelling(LevellingHost& host, LevellingControls& controls);
  LoudnessLevelling(const LoudnessLevelling&) = delete;
  LoudnessLevelling& operator=(const LoudnessLevelling&) = delete;
  // Disconnects the target boxes' handlers (the controls may outlive it).
  ~LoudnessLevelling();

  // The host's load: the target boxes from the settings "MpGain" "GainInt" (default 89) and
  // "GainDec" (default "0"), checked with the floor on, without asking about a level above 89
  // (it was confirmed when it was set).
  void LoadTarget();
  // The host's unload: the texts of the two target boxes into the same settings.
  void StoreTarget();

  // "UNIFY VOLUME": starts a run, or, while one runs ("CANCEL"), asks it to stop.
  void Command8_Click();
  // A whole run over the selected MP3 rows and those not levelled yet.
  void UnifyVolume();
  // Reads one file's stored values into a new entry of GainTable and shows them.
  void AddSingleFile(const QString& path, ListItem& row);
  // Changes every selected MP3 row's file by its gain steps.
  void ApplyGainChanges();
  // Full analysis of a file whose stored values could not be read.
  void ReanalyseFile(ListItem& row, Mp3Info& info);
  // Text the tool printed on its error stream during a full analysis: added to txtProgWatch,
  // whose lines are then read (txtProgWatch_Change).
  void ReceiveProgress(const QString& text);
  // Reads every complete progress line of txtProgWatch into the analysis bar and removes it.
  void txtProgWatch_Change();
  // Shows the row's "Vol" and "+/-" from its values and saves them (SaveGainLine).
  void DispJunk(ListItem& row, Mp3Info& info);
  // Line 12 of the row's track information file and gTrackGain of its track: "<vol>,<change>".
  void SaveGainLine(ListItem& row, const QString& vol, const QString& change);
  // The same line as a change of the information file that is written with the row's levelled
  // music file (Mp3GainTool::ChangeGain); nothing where the row keeps no line 12 or its file
  // cannot be read.
  std::optional<GainToolCompanion> GainLineChange(ListItem& row, const QString& vol,
                                                  const QString& change);
  // Shows the row's "Vol" and "+/-" and sets gTrackGain of its track, once its information file
  // holds them.
  void ShowGainLine(ListItem& row, const QString& vol, const QString& change);
  // Checks the target boxes (clamps and the question above 89) and sets TargetOffsetDb; every
  // selected analysed row is shown against the new target (GainAdjust).
  void CheckTargetLevel(bool applyFloor, bool askAboveRecommended = true);
  // Gives every selected row that has values the new offset and shows it again.
  void GainAdjust(double dB);
  // Disables (or enables) the host's controls and the target boxes around a run.
  void SetLevellingControls(bool enable);

  // The target boxes' handlers.
  void txtTargetInt_Change();
  void txtTargetDec_Change();
  void txtTargetInt_KeyPress(int& keyAscii);
  void txtTargetDec_KeyPress(int& keyAscii);
  void txtTargetInt_GotFocus();
  void txtTargetDec_GotFocus();
  void txtTargetInt_LostFocus();
  void txtTargetDec_LostFocus();

  // The values of the current run, one per analysed file, keyed by the file's exact path (two
  // files may differ only in case). Emptied at the start of a run and when a run is cancelled.
  std::map<QString, Mp3Info> GainTable;
  // Target level minus the tool's reference level (89), to one decimal.
  double TargetOffsetDb = 0;
  // A run is in progress: the host must refuse to close.
  bool Busy = false;
  // Set while the target boxes are written by the levelling itself, so their change handlers do
  // nothing meanwhile.
  bool SuppressTargetEvents = false;
  // Set while a read progress line is removed from txtProgWatch.
  bool ProgressLineGuard = false;

  // The tool's progress text not read yet (what txtProgWatch shows).
  const QString& ProgressText() const { return progressText_; }

 private:
  // True when the run must stop: a cancel, or a tool that cannot be started.
  bool Stopped() const;
  // The tool could not be started: says so once and stops the run.
  void ToolFailed(const GainToolRun& run);
  void SetBusyPointer(bool busy);
  // The target from the two boxes with the floor and ceiling applied, no question asked.
  void ApplyStoredTarget();
  // The row's track information file; empty for a jingle or a track without one.
  QString GainLineFile(ListItem& row) const;
  void SetTrackGain(ListItem& row, const QString& line);
  void showGainCells(ListItem& row, const QString& vol, const QString& change);

  LevellingHost& host_;
  LevellingControls& controls_;
  QString progressText_;
  // The target above the recommended level the DJ last said Yes to ("92.5"), or that was loaded;
  // empty when the target is not above it.
  QString confirmedTarget_;
  bool toolFailed_ = false;
};

// The library manager's levelling with the outside gain tool, installed by the program's start-up.
class GainToolLevelling final : public DmanLevelling {
 public:
  std::unique_ptr<LoudnessLevelling> attach(LevellingHost& host,
                                            LevellingControls& controls) override;
};

}  // namespace tarvo
