#pragma once

// The on-screen keyboard of the track file editor and the reference editor: the key array
// Command1(0..37) in three rows and a backspace key at the end of the third row. The keys take no
// focus, so the text box being typed into keeps it.

#include <QString>
#include <vector>

#include "platform/forms/StdControls.h"

namespace tarvo {

inline constexpr int kOnScreenKeyCount = 38;

// What a key types: 0-25 "A" to "Z", 26 ".", 27 a space, 28-36 "1" to "9", 37 "0".
QString onScreenKeyText(int index);

// Creates the keys on `parent` (objectNames "Command1(0)" to "Command1(37)"), laid out from
// (left, top) in twips, each key `keyWidth` by `keyHeight`: "A".."M" and "." in the first row,
// "N".."Z" and the space in the second, the digits in the third, followed by `backspace`.
std::vector<CommandButton*> makeOnScreenKeys(QWidget* parent, int left, int top, int keyWidth,
                                             int keyHeight, CommandButton* backspace);

}  // namespace tarvo
