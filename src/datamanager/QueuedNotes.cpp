#include "datamanager/QueuedNotes.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/basHandleError.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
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
  return samePath(path, folder) || (path.size() > folder.size() && path[folder.size()] == u'/' &&
                                    samePath(path.left(folder.size()), folder));
}

std::vector<KeptNote>::iterator findNote(const QString& path) {
  const QString key = BackgroundWriter::pathKey(path);
  return std::find_if(unsavedNotes().begin(), unsavedNotes().end(),
                      [&](const KeptNote& note) { return samePath(note.path, key); });
}

}  // namespace

bool NoteFileExists(const QString& path) { return gFso.FileExists(path) || QueuedBytes(path); }

void RequireSaveFolder(const QString& folder, const QString& source) {
  if (!gFso.FolderExists(folder)) raiseFsError(vbErrPathNotFound, source, folder);
}

bool QueuePictureCopy(const QString& source, const QString& target, const QString& caller,
                      BackgroundWriter::Report report) {
  QByteArray bytes;
  try {
    bytes = ReadFileBytes(source);
  } catch (const VbError&) {
    return false;
  }
  QueueSave(target, bytes, caller, std::move(report));
  return true;
}

void SayNotSaved(const QString& what, std::exception_ptr error, const QString& after) {
  const QString reason = describeError(error);
  LogError(what + QStringLiteral(": ") + reason);
  ShowNotice(what + QStringLiteral(".\r\n") + reason + QStringLiteral("\r\n\r\n") + after);
}

void KeepUnsavedNote(const QString& path, const QString& text) {
  const auto it = findNote(path);
  if (it != unsavedNotes().end())
    it->text = text;
  else
    unsavedNotes().push_back({BackgroundWriter::pathKey(path), text});
}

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
}

void ForgetUnsavedNotesUnder(const QString& from) {
  const QString folder = BackgroundWriter::pathKey(from);
  std::erase_if(unsavedNotes(), [&](const KeptNote& note) { return isUnder(note.path, folder); });
}

void MoveUnsavedNotesUnder(const QString& from, const QString& to) {
  const QString folder = BackgroundWriter::pathKey(from);
  const QString target = BackgroundWriter::pathKey(to);
  for (KeptNote& note : unsavedNotes())
    if (isUnder(note.path, folder)) note.path = target + note.path.mid(folder.size());
}

}  // namespace tarvo
