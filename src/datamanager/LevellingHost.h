#pragma once

#include <QString>

#include "platform/forms/ListView.h"
#include "platform/vb/Vb.h"

namespace tarvo {

class cProgressBar;

// What the loudness levelling (LoudnessLevelling) needs of the window that hosts it, the library
// manager: its track list, its progress strip and the buttons and lists it disables around a run.
//
// The track list holds one row per file of the current view. A row's values are asked through the
// Row* functions (and shown through SetRowGain); the defaults read the cells the library manager's
// list keeps them in (4 "path", 3 "+/-", 11 "mref"), and a host that keeps its rows in a model of
// its own overrides them.
class LevellingHost {
 public:
  virtual ~LevellingHost() = default;

  // The track list (ListView1): rows in list order; the levelling selects and deselects rows,
  // writes cells 2 "Vol" and 3 "+/-" and the row's text colour, and scrolls rows into view.
  virtual ListView& TrackList() = 0;
  // The general progress strip and showing or hiding its picture box (Picture1).
  virtual cProgressBar& ProgressStrip() = 0;
  virtual void ShowProgressStrip(bool visible) = 0;
  // Enables or disables everything a run must keep still: the host's buttons, lists, check box
  // and menu (every control but "UNIFY VOLUME", which stays enabled to cancel), and its timers.
  virtual void SetLevellingControls(bool enable) = 0;
  // The "UNIFY VOLUME" button (Command8): its caption, and whether it is the default button.
  virtual void SetUnifyCaption(const QString& caption) = 0;
  virtual void SetUnifyDefault(bool isDefault) = 0;
  // The caption of the track list's "Select All" / "Clear All" button (Command14).
  virtual void SetSelectCaption(const QString& caption) = 0;
  // Stops the preview player and makes it release its file, before the tool changes files.
  virtual void ReleasePreview() = 0;
  // Enables the host window again after an error message.
  virtual void EnableForm() = 0;
  // The current view: the music files of the track table (a run that changes them makes the
  // console reload the library) or the jingles (whose rows write no track information file).
  virtual bool IsMusicView() const = 0;
  virtual bool IsJingleView() const = 0;

  // The row's music file, its "+/-" value as shown ("0.0" once levelled, "?" when not analysed),
  // and its track id (0 when it has none).
  virtual QString RowPath(const ListItem& row) const { return row.SubItems(4); }
  // Shows the row's new "Vol" and "+/-" (cells 2 and 3); a host with a row model of its own
  // takes them into it as well.
  virtual void SetRowGain(ListItem& row, const QString& vol, const QString& change) {
    row.setSubItems(2, vol);
    row.setSubItems(3, change);
  }
  virtual QString RowGainChange(const ListItem& row) const { return row.SubItems(3); }
  virtual int RowTrackId(const ListItem& row) const {
    return IsNumeric(row.SubItems(11)) ? SaturatingCast<int>(Val(row.SubItems(11))) : 0;
  }
};

}  // namespace tarvo
