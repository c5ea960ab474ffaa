#pragma once

// A key held down repeats: the window system sends its press again and again (under X also a
// release before each, not always marked as a repeat, and on a busy machine handled long after
// it). What a hand does once with a key it does once however long it holds it: a held key's
// repeats type on in a box the user types into, but press no button, choose no default button
// and fire no shortcut again.

class QKeyEvent;

namespace tarvo {

// True when a key's release is the hand's own: not marked as a repeat, and the window system
// (where it can tell, KeyboardState) does not say the key is still down. The release of an
// unmarked repeat is followed by the repeat's press with the same time stamp.
bool releasedByHand(const QKeyEvent& release);

// Keeps the repeats of a held key from every widget of the program that a key press activates:
// Space and Select reach buttons, lists and boxes only once (a box the user types into gets
// their repeats), Return and Enter reach only a box of several lines again (elsewhere they press
// the default button, or choose a row), and a held key combination fires its shortcut (a
// button's or a menu item's key) once. Installed once for the application (the first form does
// it); the program's own filters, installed later, see the repeats first.
void installKeyRepeatGuard();

}  // namespace tarvo
