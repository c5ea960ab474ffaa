#pragma once

// The files a loudness levelling leaves in a music folder when it is cut short, and how a library
// load puts them right.
//
// A levelling never runs the gain tool on a library file itself: the tool changes a hidden copy
// beside it, ".<file name>.level-mp3", and only that finished copy, flushed to the disk, replaces
// the file by a rename. The tool writes its own work file beside what it changes, the name with
// its last three characters made "TMP": ".<file name>.level-TMP" for the copy. Until the rename the
// library file is untouched, so either of the two hidden files, found later, is only a levelling
// that never finished and is deleted. A levelling that writes the track's information file with
// the music file moves the file aside as ".<file name>.level-old" for the rename, within a change
// whose journal the load settles before it looks at these files (library/LibraryJournal.h): that
// name is left to the journal, which also removes the copy of a change it takes back.
//
// Neither name ends in ".tmp" in any case (the character before "TMP" is "-"), so a sweep of the
// program's own temporary files ("*.tmp") leaves them alone; deleting them would do no harm.
//
// A levelling of an earlier version ran the tool on the library file itself: a run killed after
// the tool deleted "<name>.mp3" but before it renamed "<name>.TMP" left only "<name>.TMP".

#include <QString>
#include <QStringList>

namespace tarvo {

// The hidden copy a levelling changes in place of `musicFile`, in the same folder.
QString LevellingCopyPath(const QString& musicFile);
// The name a levelling moves `musicFile` aside to while its levelled copy takes its name.
QString LevellingAsidePath(const QString& musicFile);
// The gain tool's own work file for `path` (its name's last three characters made "TMP").
QString GainToolWorkPath(const QString& path);

// Puts right what levellings cut short left in `folder`: deletes the hidden copies and the tool's
// work files of them; gives a "<name>.TMP" holding MP3 data its track's name back as "<name>.mp3"
// (flushed to the disk first) when no "<name>.mp3" (any case) is there, and deletes it when the
// MP3 file is there (the tool had not replaced it: the file is whole). Reads the folder's entries
// once. Returns one line for each file put right, for the error log; a file that cannot be put
// right is left as it is and named there too. Never throws.
QStringList PutRightLevellingLeftovers(const QString& folder);

}  // namespace tarvo
