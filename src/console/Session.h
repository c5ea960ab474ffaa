#pragma once

// The session list form: the report list of every deck action the DJ took by hand in this run
// (ListView1) and its count line (Label1). The console loads it hidden at start and keeps it
// loaded for the whole run; closing its window only hides it. The console's session log writes
// its rows; the list's save and its own buttons come with the playlists.

#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

// Columns of the session list (SubItems indexes; the row text is the description).
enum SessionColumn : int {
  scTime = 1,       // "Time "
  scTrackId = 2,    // "Track Id"
  scDeck = 3,       // "Deck"
  scFadeType = 4,   // "Fade Type"
  scArguments = 5,  // "Arguments", filled by the save
  scFade = 6,       // "fade", the transition kind as a number
  scSpeed = 7,      // "Speed"
  scCode = 8,       // "Data1", the session event code
  scPos = 9,        // "Pos"
  scLength = 10,    // "length"
};

class Session : public Form {
  Q_OBJECT

 public:
  Session();

  ListView* ListView1;
  Label* Label1;

  // Closing the window hides it; the form stays loaded so that logging goes on.
  void Form_QueryUnload(int& cancel, int unloadMode) override;
};

}  // namespace tarvo
