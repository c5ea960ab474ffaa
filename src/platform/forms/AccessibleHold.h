#pragma once

// An assistive technology (a screen reader, a switch) works the program's controls through their
// accessibility interfaces, not through the window system's events: it presses a button, toggles
// a box, chooses a menu item, sets a slider's value or a box's text by calling the control. While
// an InputHold keeps the user's input from a window (a wait for the disk), such a call on a
// control of that window does nothing either, as a click the hand gives and lets go of meanwhile
// reaches nothing. Reading the controls (names, values, texts) goes on.

namespace tarvo {

// Puts the holds in front of the accessibility interfaces of every widget made from now on
// (once; the first form does it).
void installAccessibleHolds();

}  // namespace tarvo
