#pragma once

// The notes and pictures of the information forms and the Info Centre, saved by the writer of the
// queued saves (platform/fso/QueuedSave.h): a save the DJ makes while the music plays never waits
// for the disk on the event loop's thread. What the forms read back meanwhile is what was handed
// in (ReadLines, LoadPicture and the look-ups below see the queued bytes), and a note the disk
// refuses is kept here for the next opening of its reference or title, so the DJ's text is not
// lost with the form's close.

#include <QImage>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/ChangedOnDisk.h"

namespace tarvo {

class Form;

// True when the file is on the disk or a save of it waits for the writer.
bool NoteFileExists(const QString& path);

// Hands the save of a picture's bytes (as a reader thread read them from the file the DJ chose or
// dropped, ReadDroppedFile) to `target` to the writer, after the saves handed in before; until
// then LoadPicture and FindPicture (datamanager/ReferenceInfoFile.h) see them at `target`. The
// writer first checks that `target` still holds what the window read there (`seen`,
// RequireUnchangedSince): a picture another program put there since is not written over.
// `report` runs as QueueSave's does.
void QueuePictureSave(const QByteArray& bytes, const QString& target, const FileContent& seen,
                      const QString& caller, BackgroundWriter::Report report);

// The report of a picture's copy for the note `name`: a copy the disk refused, or that met a
// picture another program put there since the window read it, is said (SayNotSaved).
BackgroundWriter::Report SayIfPictureNotSaved(const QString& name);

// Says a save the disk refused, when the writer meets it, in a message that does not stop the
// music, and writes it in the error log: `what` ("The note "A.txt" could not be saved") comes
// first, then the error (naming the file and the reason), then `after`, what the DJ is left with.
void SayNotSaved(const QString& what, std::exception_ptr error, const QString& after);

// The text of a note whose save the disk refused, kept under the note file's path (letter case
// aside) until the next opening takes it, or a later save of the file works. Until it is saved or
// the DJ discards it, the end of the program knows it as edits kept and not saved (app/KeptEdits.h,
// under the file's name), also once an opening has taken it back into its window.
void KeepUnsavedNote(const QString& path, const QString& text);
std::optional<QString> TakeUnsavedNote(const QString& path);
// A save of the file worked, or the DJ deleted it or discarded the text an opening took back: a
// note kept for it is old.
void ForgetUnsavedNote(const QString& path);
// The DJ deleted or renamed the file or folder `from` (to `to` when renamed): the notes kept for
// it, or for the files inside it, go with it.
void ForgetUnsavedNotesUnder(const QString& from);
void MoveUnsavedNotesUnder(const QString& from, const QString& to);

// ---- What a window read -----------------------------------------------------------------------
// A window that shows a note reads it (and its pictures) beside the event loop
// (library/EditorFields.h, ReadBesideTheEventLoop), never on its thread: a disk that takes seconds
// to answer (one that spins up, a network share) holds the reader, while the console goes on
// answering. The window says it waits meanwhile and fills when the read comes.

// The pictures of a note, as a window read them: every file of its folder named after it
// (<base>.<extension>, any extension but "txt", letter case aside) with what it held, and the
// picture shown for it (FindPicture's, datamanager/ReferenceInfoFile.h), decoded. A save of a
// picture goes by it: it writes only over what the window read there.
struct NotePictures {
  struct File {
    QString path;
    FileContent content;
  };
  std::vector<File> files;
  QString shown;   // "" when there is none
  QImage picture;  // the picture shown
  QString error;   // why it could not be decoded ("" when it could)

  // Where a picture of extension `suffix` is saved: the file of that name read there (in its own
  // spelling), else <base>.<suffix>.
  QString targetFor(const QString& base, const QString& suffix) const;
  // What the window read at `path` (missing when it found no such file).
  FileContent readAt(const QString& path) const;
};

// Reads the pictures of the note <folder>/<baseName>.txt, on a reader thread; `folderFiles` are
// the names of the folder's files (its listing). What saves still queued leave is read.
NotePictures ReadNotePictures(const QString& folder, const QStringList& folderFiles,
                              const QString& baseName);

// The file at `path` as a reader finds it (what saves still queued leave): missing, its bytes, or
// unreadable with the reason.
FileContent ReadNoteContent(const QString& path);

// A file the DJ dropped on a window or chose in its file dialog (a text file, a picture), as a
// reader thread found it: a disk that takes seconds to answer holds the reader, never the event
// loop. Only a regular file is read: a folder, or a FIFO or a device whose open may wait for a
// writer for ever, is none. What saves still queued leave is read.
struct DroppedFile {
  enum class Is { File, NotAFile, Unreadable };
  Is is = Is::Unreadable;
  QByteArray bytes;  // File: what it holds
  QImage picture;    // File, read as a picture: the picture decoded from the bytes
  QString error;     // NotAFile and Unreadable: why it could not be taken, as the DJ is told it
};

// Reads the file at `path` on a reader thread (see DroppedFile); `picture` decodes it too, and a
// file that is no picture is then Unreadable (error 481, "Invalid picture").
DroppedFile ReadDroppedFile(const QString& path, bool picture);

// The picture the DJ chose or dropped for a window, read beside the event loop
// (library/EditorFields.h): the window says it reads, or greys its save, until it comes. Only
// the latest picture the window asked for lands, and none once the window closed or the DJ
// selected something else.
class PictureRead {
 public:
  // Reads `path` for `form`, chosen in the file dialog or `dropped`. When the read comes (and is
  // still the latest), `ended` runs, then `landed` with what was read; a picture that cannot be
  // taken is said instead ("Only Graphics Can Be Dropped ! " for a drop that is no file, else why
  // it cannot be read).
  void start(Form* form, const QString& path, bool dropped, std::function<void()> ended,
             std::function<void(const DroppedFile&)> landed);
  // No read under way lands any more.
  void drop() {
    ++serial_;
    reading_ = false;
  }
  bool reading() const { return reading_; }

 private:
  int serial_ = 0;
  bool reading_ = false;
};

}  // namespace tarvo
