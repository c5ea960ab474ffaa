#pragma once

// The release-date boxes that the track data editor and the track file editor share: the year list
// (this year down to 1950), the month list ("xxx" for no month, then "Jan" to "Dec") and line 4 of
// the track information file shown in the two boxes.

#include <QString>

#include "platform/forms/StdControls.h"

namespace tarvo {

// Fills the year box with this year down to 1950 and chooses this year.
void fillYearBox(ComboBox* year);
// Fills the month box with "xxx" and "Jan" to "Dec" and chooses "xxx".
void fillMonthBox(ComboBox* month);
// Shows a line 4: the text before the first "-" as the year and the text after it (up to a further
// "-") as the month; a line without "-" is all year, with the month "xxx". Texts outside the lists
// are shown as they stand.
void showReleaseDate(const QString& line, ComboBox* year, ComboBox* month);

}  // namespace tarvo
