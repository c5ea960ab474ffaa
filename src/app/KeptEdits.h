#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// Edits the DJ made that a failed save did not write, held in memory by the form that kept them
// (a track's song data, an information file, a note) until a later save writes them or the DJ
// discards them. The forms that keep edits say so here under a key of their own, with the name
// the DJ knows the item by; the end of the program asks which are still kept, so that End
// Program can name them and offer to go back to them, and an end without questions (a signal,
// the end of the display, End Now) can log them as not saved.
//
// Any thread may call these; the forms call them on the event loop.

// Records (or renames) the kept edits under `key`; `name` is what a message shows ("SONG.mp3").
void NoteKeptEdits(const QString& key, const QString& name);
// The edits under `key` were written or discarded.
void ForgetKeptEdits(const QString& key);
// The names of the items whose edits are kept, in the order they were first kept.
QStringList KeptEditNames();

}  // namespace tarvo
