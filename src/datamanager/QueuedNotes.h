#pragma once

// The notes and pictures of the information forms and the Info Centre, saved by the writer of the
// queued saves (platform/fso/QueuedSave.h): a save the DJ makes while the music plays never waits
// for the disk on the event loop's thread. What the forms read back meanwhile is what was handed
// in (ReadLines, LoadPicture and the look-ups below see the queued bytes), and a note the disk
// refuses is kept here for the next opening of its reference or title, so the DJ's text is not
// lost with the form's close.

#include <QString>
#include <exception>
#include <optional>

#include "platform/fso/BackgroundWriter.h"

namespace tarvo {

// True when the file is on the disk or a save of it waits for the writer.
bool NoteFileExists(const QString& path);

// Raises what a save into `folder` raises when the folder is missing (error 76 naming it), for
// `source`: a save is checked for it before it is handed in, so that a form whose folder has gone
// keeps its text open on the screen, as when it wrote the file itself.
void RequireSaveFolder(const QString& folder, const QString& source);

// Hands the copy of the picture `source` to `target` to the writer: its bytes are read now and
// written by the writer after the saves handed in before; until then LoadPicture and FindPicture
// (datamanager/ReferenceInfoFile.h) see them at `target`. False, handing in nothing, when the
// picture cannot be read. `report` runs as QueueSave's does.
bool QueuePictureCopy(const QString& source, const QString& target, const QString& caller,
                      BackgroundWriter::Report report);

// Says a save the disk refused, when the writer meets it, in a message that does not stop the
// music, and writes it in the error log: `what` ("The note "A.txt" could not be saved") comes
// first, then the error (naming the file and the reason), then `after`, what the DJ is left with.
void SayNotSaved(const QString& what, std::exception_ptr error, const QString& after);

// The text of a note whose save the disk refused, kept under the note file's path (letter case
// aside) until the next opening takes it, or a later save of the file works.
void KeepUnsavedNote(const QString& path, const QString& text);
std::optional<QString> TakeUnsavedNote(const QString& path);
// A save of the file worked, or the DJ deleted it: a note kept for it is old.
void ForgetUnsavedNote(const QString& path);
// The DJ deleted or renamed the file or folder `from` (to `to` when renamed): the notes kept for
// it, or for the files inside it, go with it.
void ForgetUnsavedNotesUnder(const QString& from);
void MoveUnsavedNotesUnder(const QString& from, const QString& to);

}  // namespace tarvo
