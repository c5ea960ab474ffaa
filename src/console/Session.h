#pragma once

// The session list form: the report list of every deck action the DJ took by hand in this run
// (ListView1) and its count line (Label1). The console loads it hidden at start and keeps it
// loaded for the whole run; Close and the window's close box only hide it. The console's session
// log writes its rows. From a selection of rows the DJ saves a group playlist ("Group") or a
// standard playlist ("Standard"); the save itself is the playlist subsystem's, reached through
// saveRowsHook, which the program's start-up sets (without it both save buttons stay disabled).

#include <functional>

#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class TrackIdMap;

// Columns of the session list (SubItems indexes; the row text is the description).
enum SessionColumn : int {
  scTime = 1,       // "Time "
  scTrackId = 2,    // "Track Id"
  scDeck = 3,       // "Deck": 1 or 2, as the DJ knows the decks (sessionDeckText)
  scFadeType = 4,   // "Fade Type"
  scArguments = 5,  // "Arguments", filled by the save
  scFade = 6,       // "fade", the transition kind as a number
  scSpeed = 7,      // "Speed"
  scCode = 8,       // "Data1", the session event code
  scPos = 9,        // "Pos"
  scLength = 10,    // "length"
};

// The Deck column's text of a console deck (2 for deck 1, 3 for deck 2): "1" or "2", as the
// console names its decks.
QString sessionDeckText(int deck);
// The console deck (2 or 3, as group scripts record it) of a Deck column's text; the text as it
// is when it names no deck.
QString sessionDeckOfText(const QString& text);

class Session : public Form {
  Q_OBJECT

 public:
  Session();

  // The save of the selected rows (group or standard); set by the program's start-up.
  static inline std::function<void(Session&, bool group)> saveRowsHook;

  ListView* ListView1;
  Label* Label1;
  Label* Label2;
  CommandButton *Command1, *Command2, *Command3, *Command4, *Command5;
  VbTimer* Timer1;

  // The save button pressed last: true "Group", false "Standard".
  bool groupSave = false;

  void Form_Load() override;
  void Form_Activate() override;
  // Closing the window hides it; the form stays loaded so that logging goes on.
  void Form_QueryUnload(int& cancel, int unloadMode) override;

  void ListView1_ItemClick();
  void Command1_Click();  // Close
  void Command2_Click();  // Group
  void Command3_Click();  // Select All / Clear Selects
  void Command4_Click();  // Clear Entries
  void Command5_Click();  // Standard
  void Timer1_Timer();
  void ClearSessionList();
  void EnableSessionControls(bool enable);
  // The save of the selection, by groupSave (saveRowsHook).
  void SaveSessionRows();
  // A library load numbered the tracks anew: each row's track id follows the map; a track that
  // is gone gets 0, as a file of no library track (its row keeps its description).
  void followTrackIds(const TrackIdMap& map);
  // A track (id above 0) was renamed: its load rows show its new name.
  void followTrackRename(long long trackId, const QString& newName);

  // "Session List " and the date and time now.
  static QString captionNow();

 private:
  void enableSaveButtons(bool enable);
};

}  // namespace tarvo
