/*
 * Keeps the note texts the disk refused, and reads and saves the pictures that go with a note. The
 * texts sit in one list in memory, found by clean path, each with a kept-edits entry for the end
 * of the program; keeping, forgetting and moving a note update both, while taking one leaves the
 * entry in place. A file still waiting in the save queue counts as present. What a window read is
 * remembered as content, and a picture save carries it along to check that its target has not
 * changed since.
 */
#include "datamanager/QueuedNotes.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/KeptEdits.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "datamanager/ReferenceInfoFile.h"
#include "library/EditorFields.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/Picture.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// A note the disk refused: its file's clean absolute path and the text.
struct KeptNote {
  QString path;
  QString text;
};

// On the event loop's thread only: the saves' reports run there. A handful at most.
std::vector<KeptNote>& unsavedNotes() {
  static std::vector<KeptNote> notes;
  return notes;
}

bool samePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// True when `path` is `folder` or lies inside it (clean paths, letter case aside).
bool isUnder(const QString& path, const QString& folder) {
  // The slash test keeps a neighbour out: with the folder "/m/a", "/m/a/x.txt" is inside but
  // "/m/ab/x.txt" is not, though both begin with the same characters.
  return samePath(path, folder) || (path.size() > folder.size() && path[folder.size()] == u'/' &&
                                    samePath(path.left(folder.size()), folder));
}

// The key under which the end of the program knows a kept note.
QString keptEditsKey(const QString& path) {
  // Case is folded here because the list compares paths without regard to case; two spellings of
  // one path must give one entry.
  return QStringLiteral("note:") + BackgroundWriter::pathKey(path).toCaseFolded();
}

void noteKept(const QString& path) {
  NoteKeptEdits(keptEditsKey(path), QFileInfo(path).fileName());
}

// Gives end() when there is no such note. The iterator holds only until the list is next added to
// or erased from.
std::vector<KeptNote>::iterator findNote(const QString& path) {
  const QString key = BackgroundWriter::pathKey(path);
  return std::find_if(unsavedNotes().begin(), unsavedNotes().end(),
                      [&](const KeptNote& note) { return samePath(note.path, key); });
}

}  // namespace

bool NoteFileExists(const QString& path) { return gFso.FileExists(path) || QueuedBytes(path); }

void QueuePictureSave(const QByteArray& bytes, const QString& target, const FileContent& seen,
                      const QString& caller, BackgroundWriter::Report report) {
  // The check travels with the save instead of being made here, and holds its own copies of the
  // path and the content seen, so it does not depend on the window still being open.
  QueueSave(target, bytes, caller, std::move(report),
            [target, seen, caller] { RequireUnchangedSince(target, seen, caller); });
}

BackgroundWriter::Report SayIfPictureNotSaved(const QString& name) {
  return [name](std::exception_ptr error) {
    if (!error) return;
    const QString picture = QStringLiteral("The picture of \"") + name;
    if (FoundChangedOnDisk(error)) {
      SayNotSaved(picture + QStringLiteral("\" was not saved: its file changed on the disk after "
                                           "this window read it"),
                  error,
                  QStringLiteral("The file keeps what it holds, and the music plays on. Choose "
                                 "the picture again to put it in its place."));
      return;
    }
    SayNotSaved(picture + QStringLiteral("\" could not be saved"), error,
                QStringLiteral("The picture it had before stays, and the music plays on. Choose "
                               "the picture again once the disk takes it."));
  };
}

void SayNotSaved(const QString& what, std::exception_ptr error, const QString& after) {
  const QString reason = describeError(error);
  LogError(what + QStringLiteral(": ") + reason);
  ShowNotice(what + QStringLiteral(".\r\n") + reason + QStringLiteral("\r\n\r\n") + after);
}

// One path has at most one note: a second refusal replaces the text, so the newest one is kept.
void KeepUnsavedNote(const QString& path, const QString& text) {
  const auto it = findNote(path);
  if (it != unsavedNotes().end())
    it->text = text;
  else
    unsavedNotes().push_back({BackgroundWriter::pathKey(path), text});
  noteKept(path);
}

// Only the text leaves the list. The kept-edits entry stays, so the end of the program still knows
// of the note until ForgetUnsavedNote is called for the path or the entry is noted again.
std::optional<QString> TakeUnsavedNote(const QString& path) {
  const auto it = findNote(path);
  if (it == unsavedNotes().end()) return std::nullopt;
  QString text = std::move(it->text);
  unsavedNotes().erase(it);
  return text;
}

void ForgetUnsavedNote(const QString& path) {
  const auto it = findNote(path);
  if (it != unsavedNotes().end()) unsavedNotes().erase(it);
  // Done even when the list holds no such note, since TakeUnsavedNote may have removed the text
  // and left this entry behind.
  ForgetKeptEdits(keptEditsKey(path));
}

void ForgetUnsavedNotesUnder(const QString& from) {
  const QString folder = BackgroundWriter::pathKey(from);
  std::erase_if(unsavedNotes(), [&](const KeptNote& note) {
    if (!isUnder(note.path, folder)) return false;
    ForgetKeptEdits(keptEditsKey(note.path));
    return true;
  });
}

void MoveUnsavedNotesUnder(const QString& from, const QString& to) {
  const QString folder = BackgroundWriter::pathKey(from);
  const QString target = BackgroundWriter::pathKey(to);
  for (KeptNote& note : unsavedNotes()) {
    if (!isUnder(note.path, folder)) continue;
    // The old entry must go before the path changes, as its key is made from the path. Moving
    // "/m/a" to "/m/b" then turns "/m/a/x.txt" into "/m/b" plus "/x.txt"; a note at the folder
    // path itself gets the target path alone.
    ForgetKeptEdits(keptEditsKey(note.path));
    note.path = target + note.path.mid(folder.size());
    noteKept(note.path);
  }
}

// ---- What a window read -----------------------------------------------------------------------

QString NotePictures::targetFor(const QString& base, const QString& suffix) const {
  // A file already read keeps its own spelling: for "/m/Song" and "jpg" a known "/m/song.JPG" is
  // returned, so the save replaces that file instead of putting a second one beside it where
  // letter case counts.
  const QString target = base + QLatin1Char('.') + suffix;
  for (const File& file : files)
    if (file.path.compare(target, Qt::CaseInsensitive) == 0) return file.path;
  return target;
}

// A path the window did not read counts as missing, so a file that turns up there later differs
// from what was seen.
FileContent NotePictures::readAt(const QString& path) const {
  for (const File& file : files)
    if (file.path.compare(path, Qt::CaseInsensitive) == 0) return file.content;
  return FileContent::missing();
}

FileContent ReadNoteContent(const QString& path) {
  if (!NoteFileExists(path)) return FileContent::missing();
  try {
    return FileContent::of(ReadFileBytes(path));
  } catch (const std::exception& e) {
    // Kept apart from a missing file, so that a file that is there but cannot be read is not taken
    // for a free name.
    return FileContent::unreadable(describeError(e));
  }
}

NotePictures ReadNotePictures(const QString& folder, const QStringList& folderFiles,
                              const QString& baseName) {
  NotePictures read;
  for (const QString& name : folderFiles) {
    const QFileInfo named(name);
    // Only the last suffix is cut off: "a.b.jpg" belongs to the base name "a.b", not to "a". The
    // text file is left out because it is the note, not a picture.
    if (named.completeBaseName().compare(baseName, Qt::CaseInsensitive) != 0 ||
        named.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
      continue;
    const QString path = folder + QLatin1Char('/') + name;
    read.files.push_back({path, ReadNoteContent(path)});
  }
  read.shown = FindPicture(folder + QLatin1Char('/') + baseName);
  if (!read.shown.isEmpty()) {
    try {
      read.picture = LoadPicture(read.shown);
    } catch (const std::exception& e) {
      // The shown path stays set, so the caller can tell a picture that failed to load from no
      // picture at all.
      read.error = describeError(e);
    }
  }
  return read;
}

DroppedFile ReadDroppedFile(const QString& path, bool picture) {
  DroppedFile read;
  try {
    // The queue is asked first and the disk only when the queue has no answer for the path.
    const std::optional<bool> queued = QueuedIsFile(path);
    if (!(queued ? *queued : IsRegularFile(path))) {
      // Nothing is opened: a FIFO's open would wait for a writer.
      const bool there = QueuedIsFolder(path).value_or(QFileInfo::exists(path));
      read.is = there ? DroppedFile::Is::NotAFile : DroppedFile::Is::Unreadable;
      // Caught below, where it becomes the error text; the kind set just before is kept.
      raiseFsError(vbErrFileNotFound, QStringLiteral("ReadDroppedFile"), path);
    }
    read.bytes = ReadFileBytes(path);
    if (picture) read.picture = DecodePicture(read.bytes);
    // Set last, so a file whose bytes cannot be read or decoded does not count as File and carries
    // an error instead.
    read.is = DroppedFile::Is::File;
  } catch (const std::exception& e) {
    read.error = describeError(e);
  }
  return read;
}

void PictureRead::start(Form* form, const QString& path, bool dropped,
                        std::function<void()> ended,
                        std::function<void(const DroppedFile&)> landed) {
  // Each start makes the reads before it stale. If a second starts while the first runs, the first
  // returns without calling either callback and reading_ stays true until the second ends.
  const int serial = ++serial_;
  reading_ = true;
  ReadBesideTheEventLoop<DroppedFile>(
      form, [path] { return ReadDroppedFile(path, true); },
      [this, serial, dropped, ended = std::move(ended),
       landed = std::move(landed)](const DroppedFile& read) {
        // A picture chosen or dropped since, or another selection, is what the DJ wants.
        if (serial != serial_) return;
        reading_ = false;
        // Runs for failures as well, and before the picture is handed over or the message box is
        // shown.
        ended();
        if (read.is == DroppedFile::Is::File) {
          landed(read);
          return;
        }
        // A folder (or a FIFO, a device) dropped is no graphic.
        MsgBox(dropped && read.is == DroppedFile::Is::NotAFile
                   ? QStringLiteral("Only Graphics Can Be Dropped ! ")
                   : read.error);
      });
}

}  // namespace tarvo
