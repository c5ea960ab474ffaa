#pragma once

// The program's help: the help file (gHelpFile, set at start) opened in the desktop's viewer for
// it. Every help menu and every message box with a Help button goes through ShowHelp.

namespace tarvo {

// Opens the help file; a topic number above 0 is passed on as the address's fragment ("#9100"),
// which a viewer of a help page uses to jump to that topic. A missing help file gives the message
// "Help File Not Found : " followed by the path; a file that no viewer opens, "Unable To Open Help
// File : " followed by the path.
void ShowHelp(int context = 0);

}  // namespace tarvo
