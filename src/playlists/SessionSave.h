#pragma once

// The session list's save ("Group" and "Standard"): checks the selection, writes the group scripts
// or the transition values into the "Arguments" column of the selected load rows, leaves only the
// load rows selected, and opens the playlist manager in mode 3 (group) or 4 (standard) with a copy
// of those rows and the proposed name "Session <date and time>". The rows are copied before
// anything yields, so a row the console logs meanwhile cannot shift what is saved.

#include <QDateTime>
#include <QString>

namespace tarvo {

class Session;

void SaveSessionRows(Session& session, bool group);

// "Session " and the date and time in the system's short format, "/" and ":" replaced by "-".
QString proposedSessionPlaylistName(const QDateTime& now = QDateTime::currentDateTime());

}  // namespace tarvo
