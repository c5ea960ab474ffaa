#pragma once

#include <QString>

// The files the installation puts in the program folder beside the data folders: the help file
// and the default end-of-track warning sound.

namespace tarvo {

// Writes the help file (the program's built-in help) to `path`, replacing it atomically.
bool WriteHelpFile(const QString& path);

// Encodes the default warning sound, three short 1 kHz beeps (about 0.7 s), as an MP3 file at
// `path`, with the program's own encoder. False when the encoder or the file fails; nothing
// half-written is left.
bool WriteWarningSound(const QString& path);

// Writes whichever of the two files is missing from the program folder `folder`: the help as
// "tarvo2007.hlp" and the warning sound as "ello.Mp3".
void InstallProgramFiles(const QString& folder);

}  // namespace tarvo
