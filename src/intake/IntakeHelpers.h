#pragma once

// Small pieces the file import and the transfer window share.

#include <QString>
#include <exception>

#include "platform/forms/VbColor.h"

namespace tarvo {

class cProgressBar;
class ListItem;

// The description of an error as a message box shows it (a VbError's own description).
QString errorDescription(const std::exception& e);
// The run-time error number of an error (0 for one that is no VbError).
int errorNumber(const std::exception& e);

// The bar's percentage formatted "#0"; "0" while its maximum equals its minimum.
QString percentText(const cProgressBar& bar);

// Paints the texts of a row (every column) in a colour.
void paintRow(ListItem* row, VbColorValue color);

// A file name typed into a label edit, completed with the extension the label had: when its last
// four characters differ (case ignored) from `extension`, a name ending in "." first loses every
// ".", then `extension` is appended. "Song" -> "Song.mp3", "Mr. Song." -> "Mr Song.mp3",
// "Song.MP3" stays.
QString KeepExtensionOf(const QString& text, const QString& extension);

}  // namespace tarvo
