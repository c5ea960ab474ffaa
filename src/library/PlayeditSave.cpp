// "Save And Close" of the track data editor: hands the edited track's information file to the
// writer of the queued saves, brings the track table in step and turns new reference names into
// folders, name-table entries and browser-list entries.

#include <exception>
#include <map>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "library/Playedit.h"
#include "library/TrackInfoFile.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// The lines of the saves that the disk refused, by the upper-cased track name: the track's next
// Edit shows them, so that the DJ's edits are not lost with the editor's close.
std::map<QString, QStringList>& unsavedTrackData() {
  static std::map<QString, QStringList> unsaved;
  return unsaved;
}

// The end of a track's save, on the event loop: a save that failed is said (in a message that
// does not stop the music) and logged, and its lines are kept for the track's next Edit; a save
// that worked makes any kept lines of the track old.
void trackDataWritten(const QString& trackName, const QStringList& lines,
                      std::exception_ptr error) {
  const QString key = trackName.toUpper();
  if (!error) {
    unsavedTrackData().erase(key);
    return;
  }
  unsavedTrackData()[key] = lines;
  const QString reason = describeError(error);
  LogError(QStringLiteral("Track data not saved: ") + trackName + QStringLiteral(": ") + reason);
  ShowNotice(QStringLiteral("The track data of \"") + trackName +
             QStringLiteral("\" could not be saved in its information file.\r\n") + reason +
             QStringLiteral("\r\n\r\nThe file keeps what it held before, and the music plays on. "
                            "The edits are kept: the queue's Edit of the track shows them again, "
                            "to save them once the disk takes them."));
}

int selectedKind(OptionButton* dub, OptionButton* part, OptionButton* pan) {
  if (dub->Value()) return 1;
  if (part->Value()) return 2;
  if (pan->Value()) return 3;
  return 0;
}

}  // namespace

std::optional<QStringList> Playedit::takeUnsavedTrackData(const QString& trackName) {
  const auto it = unsavedTrackData().find(trackName.toUpper());
  if (it == unsavedTrackData().end()) return std::nullopt;
  QStringList lines = std::move(it->second);
  unsavedTrackData().erase(it);
  return lines;
}

void Playedit::Command1_Click() {
  // A save that must not be made now keeps the form open with the DJ's edits, to try again or
  // close without saving; one the disk refuses later is said then, its edits kept.
  if (save()) unload(*this);
}

bool Playedit::save() {
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  try {
    const int fadeOutKind = selectedKind(Option5[0], Option6[0], Option7[0]);
    const int fadeInKind = selectedKind(Option5[1], Option6[1], Option7[1]);
    const int startStyle = Option2->Value() ? 0 : 1;
    const int endStyle = Option4->Value() ? 0 : 1;
    const int mode = Check1->Value() == vbChecked ? 0 : 1;

    std::array<QString, 3> newLines;
    for (int k = 0; k < 3; ++k) {
      QString line = heads_[k];
      for (int i = 0; i < List1[k]->ListCount(); ++i) line += u',' + List1[k]->List(i);
      newLines[k] = line;
      holders()[k]->setCaption(line);
    }

    QString infoPath;
    if (!mayWriteInfoFile(infoPath)) {
      setEnabled(true);
      ScreenPointer::setMousePointer(ScreenPointer::kDefault);
      return false;
    }
    TrackInfoFile info;
    info.categories = newLines[0];
    info.artists = newLines[1];
    info.albums = newLines[2];
    info.releaseDate = Combo1->Text() + u'-' + Combo5->Text();
    info.bpm = Combo3->Text();
    info.hiPos = Combo2->Text();
    info.mixLine = QStringLiteral("%1,%2,%3").arg(mode).arg(fadeOutKind).arg(fadeInKind);
    info.positionsLine = QStringLiteral("%1,%2").arg(Slider1[0]->Value()).arg(Slider1[1]->Value());
    info.speedsLine = QStringLiteral("%1,%2").arg(Slider2[0]->Value()).arg(Slider2[1]->Value());
    info.startStyle = QString::number(startStyle);
    info.endStyle = QString::number(endStyle);
    info.gain = gain_;
    info.duration = editedDuration_;
    info.comments = QStringList{commentsFromBox(Text4->Text())};
    // The file is written by the writer of the queued saves: the editor closes at once whatever
    // the disk takes, and every reader of the file reads the new data meanwhile. A failure is
    // said when the writer meets it.
    info.queueWrite(infoPath,
                    [trackName = trackName_, lines = info.lines()](std::exception_ptr error) {
                      trackDataWritten(trackName, lines, error);
                    });
    DoEvents();

    // The table entry of the edited track: the id of the queue row when it still names this music
    // file, else the entry found by path; a file without an entry leaves the table alone.
    const int id = resolveTrackId(editedTrackId_, musicPath_);
    if (id > 0) {
      TrackEditorValues values;
      values.categories = newLines[0];
      values.artists = newLines[1];
      values.albums = newLines[2];
      values.date = info.releaseDate;
      values.hiPos = info.hiPos;
      values.bpm = info.bpm;
      values.gain = info.gain;
      values.duration = editedDuration_;
      values.styles = info.styles();
      setTrackEditorValues(id, values);
    }
    const ReferenceKind kinds[3] = {ReferenceKind::Categories, ReferenceKind::Artists,
                                    ReferenceKind::Albums};
    for (int k = 0; k < 3; ++k) {
      if (newLines[k] != readLines_[k]) AddNewReferenceNames(kinds[k], newLines[k]);
    }
    // What was saved is now what was read: a second save finds no new names.
    readLines_ = newLines;
    changedFileSaid_ = false;
    DoEvents();
    setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    return true;
  } catch (const std::exception& e) {
    setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    MsgBox(describe(e), vbOKOnly, App::Title());
    return false;
  }
}

bool Playedit::mayWriteInfoFile(QString& path) {
  path = findTrackInfoFile(gPaths[4], trackName_);
  QString what;
  if (path.isEmpty()) {
    what = QStringLiteral(
        " No Longer Exists !\r\nClick 'Save And Close' Again To Write A New One "
        "From This Window, Or 'Close' To Leave It.");
  } else {
    const TrackInfoReadResult read = TrackInfoFile::read(path);
    if (read.ok()) return true;
    what = QStringLiteral(" Can No Longer Be Read !\r\n") + read.message +
           QStringLiteral(
               "\r\nClick 'Save And Close' Again To Replace It With What This Window "
               "Shows, Or 'Close' To Leave It.");
  }
  // A file written for a track whose music file has gone would belong to no track.
  if (!gFso.FileExists(musicPath_)) {
    MsgBox(QStringLiteral("The Music File Of ") + trackName_ +
               QStringLiteral(" No Longer Exists !\r\nIts Track Data Cannot Be Saved; Click "
                              "'Close' To Leave This Window."),
           vbOKOnly + vbExclamation, App::Title());
    return false;
  }
  if (path.isEmpty()) path = trackInfoFileName(gPaths[4], trackName_);
  if (changedFileSaid_) return true;
  changedFileSaid_ = true;
  MsgBox(QStringLiteral("The Track Information File Of ") + trackName_ + what,
         vbOKOnly + vbExclamation, App::Title());
  return false;
}

void Playedit::AddNewReferenceNames(ReferenceKind kind, const QString& line) {
  try {
    const int folderIndex = kind == ReferenceKind::Categories ? 5
                            : kind == ReferenceKind::Artists  ? 6
                                                              : 7;
    const QString folder = gFso.ResolvePath(gPaths[folderIndex]);
    if (!gFso.FolderExists(folder))
      throw VbError(vbErrPathNotFound, QStringLiteral("Playedit:AddNewReferenceNames"),
                    QStringLiteral("Path not found: ") + gPaths[folderIndex]);
    DoEvents();
    const std::vector<QString>& table = referenceNames(kind);
    for (const QString& name : line.split(u',')) {
      bool found = false;
      for (const QString& known : table) {
        if (known.compare(name, Qt::CaseInsensitive) == 0) {
          found = true;
          break;
        }
      }
      if (found) continue;
      // A line edited behind the program's back never names a folder outside the kind's folder.
      if (!ValidateFileName(name)) continue;
      const QString path = gFso.BuildPath(folder, name);
      if (gFso.FolderExists(path)) continue;
      gFso.CreateFolder(path);
      addReferenceName(kind, name);
      if (gTrackEditorConsole.appendBrowserName)
        gTrackEditorConsole.appendBrowserName(kind, name.toUpper());
      DoEvents();
    }
  } catch (const std::exception& e) {
    MsgBox(describe(e), vbOKOnly, App::Title());
  }
}

}  // namespace tarvo
