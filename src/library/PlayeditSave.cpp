// "Save And Close" of the track data editor: hands the edited track's information file to the
// writer of the queued saves, brings the track table in step and, once the file is written, turns
// new reference names into folders, name-table entries and browser-list entries.

#include <QFileInfo>
#include <exception>
#include <memory>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "library/EditorFields.h"
#include "library/Playedit.h"
#include "library/TrackInfoFile.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kSource = QStringLiteral("Playedit:Save");

// What the writer found when it came to the save; read by the report once the save is over.
struct SongDataCheck {
  FileContent found;         // the file on the disk just before the save
  bool musicGone = false;    // the music file had gone too: nothing was written
  bool writtenAnew = false;  // the information file had gone: it was written anew
};

// Everything the end of a save needs, on the event loop.
struct SongDataSave {
  QString trackName;
  QString musicPath;
  QString infoPath;
  int id = 0;  // the table entry the save wrote; 0 when none
  quint64 number = 0;
  KeptTrackEdits edits;
  TrackEditorValues before;                                   // the table entry before the save
  std::array<std::pair<ReferenceKind, QString>, 3> newNames;  // lines 1 to 3 that changed
  std::shared_ptr<SongDataCheck> check;
};

TrackEditorValues tableValues(int id) {
  const auto i = static_cast<size_t>(id);
  TrackEditorValues v;
  v.categories = gTrackCategories[i];
  v.artists = gTrackArtists[i];
  v.albums = gTrackAlbums[i];
  v.date = gTrackDate[i];
  v.hiPos = gTrackHiPos[i];
  v.bpm = gTrackBpm[i];
  v.gain = gTrackGain[i];
  v.duration = gTrackDuration[i];
  v.styles = gTrackStyles[i];
  return v;
}

TrackEditorValues valuesOf(const TrackInfoFile& info) {
  TrackEditorValues v;
  v.categories = info.categories;
  v.artists = info.artists;
  v.albums = info.albums;
  v.date = info.releaseDate;
  v.hiPos = info.hiPos;
  v.bpm = info.bpm;
  v.gain = info.gain;
  v.duration = info.duration;
  v.styles = info.styles();
  return v;
}

void tellConsole(int id, const QString& musicPath) {
  if (gTrackEditorConsole.trackValuesChanged) gTrackEditorConsole.trackValuesChanged(id, musicPath);
}

// A save that failed or was refused, and the latest of its file: the table entry shows what the
// disk holds again, and the console's rows of the track follow.
void putTableBack(const SongDataSave& s) {
  const int id = resolveTrackId(s.id, s.musicPath);
  if (id <= 0) return;
  TrackEditorValues values = s.before;
  if (s.check->found.isBytes()) {
    if (std::optional<TrackInfoFile> file =
            TrackInfoFile::fromLines(DecodeLines(s.check->found.bytes)))
      values = valuesOf(*file);
  }
  setTrackEditorValues(id, values);
  tellConsole(id, s.musicPath);
}

// The end of a track's save, on the event loop. A save that worked makes kept edits of the track
// old and turns its new reference names into references. One that failed, or that found the file
// changed by another program, is said (in a message that does not stop the music) and logged; when
// it was the latest save of the file the table shows the disk again and the edits are kept for the
// track's next Edit, else the later save, still queued, is what the DJ saved last.
void songDataWritten(const SongDataSave& s, std::exception_ptr error) {
  if (!error) {
    NoteInfoSaveWritten(s.infoPath, s.number);
    if (s.check->writtenAnew) {
      NoticeAndLog(QStringLiteral("The Track Information File Of ") + s.trackName +
                   QStringLiteral(" Had Gone From The Disk: It Was Written Anew From The Edit "
                                  "Window."));
    }
    for (const auto& [kind, line] : s.newNames)
      if (!line.isEmpty()) Playedit::AddNewReferenceNames(kind, line);
    return;
  }
  const QString reason = describeError(error);
  if (s.check->musicGone) {
    if (NoteInfoSaveFailed(s.infoPath, s.number, s.trackName, std::nullopt).latest) putTableBack(s);
    LogError(QStringLiteral("Track data not saved: ") + s.trackName + QStringLiteral(": ") +
             reason);
    ShowNotice(QStringLiteral("The Music File Of ") + s.trackName +
               QStringLiteral(" No Longer Exists !\r\nIts Track Data Could Not Be Saved."));
    return;
  }
  const InfoSaveEnd end =
      NoteInfoSaveFailed(s.infoPath, s.number, QFileInfo(s.musicPath).fileName(), s.edits);
  if (end.latest) putTableBack(s);
  const bool changed = FoundChangedOnDisk(error).has_value();
  LogError(QStringLiteral("Track data not saved: ") + s.trackName + QStringLiteral(": ") + reason);
  const QString kept =
      end.kept ? QStringLiteral(
                     "The edits are kept: the queue's Edit of the track shows them again, over "
                     "what the file holds now, to save them or to discard them with Close.")
               : QStringLiteral(
                     "A later save of the track, made after this one, is on its way to the disk "
                     "and is what the file will hold.");
  if (changed) {
    const QString what =
        s.check->found.state == FileContent::State::Unreadable
            ? QStringLiteral("\" was not saved: its information file can no longer be read.\r\n")
            : QStringLiteral("\" was not saved: its information file changed on the disk after "
                             "the Edit window read it (") +
                  ChangedOnDiskWriter(ChangedByThisProgram(error)) +
                  QStringLiteral("), and the edits were not written over that.\r\n");
    ShowNotice(QStringLiteral("The track data of \"") + s.trackName + what + reason +
               QStringLiteral("\r\n\r\nThe music plays on. ") + kept);
    return;
  }
  ShowNotice(QStringLiteral("The track data of \"") + s.trackName +
             QStringLiteral("\" could not be saved in its information file.\r\n") + reason +
             QStringLiteral("\r\n\r\nThe file keeps what it held before, and the music plays "
                            "on. ") +
             kept);
}

int selectedKind(OptionButton* dub, OptionButton* part, OptionButton* pan) {
  if (dub->Value()) return 1;
  if (part->Value()) return 2;
  if (pan->Value()) return 3;
  return 0;
}

}  // namespace

std::optional<KeptTrackEdits> Playedit::keptTrackEdits(const QString& trackName) {
  return KeptInfoEdits(trackInfoFileName(gPaths[4], trackName));
}

void Playedit::discardKeptTrackEdits(const QString& trackName) {
  DiscardKeptInfoEdits(trackInfoFileName(gPaths[4], trackName));
}

void Playedit::Command1_Click() {
  // Before the track's file has been read the controls hold nothing of it: nothing is saved.
  if (reading_) return;
  // The save is handed to the writer and the form closes at once; a save the writer cannot make is
  // said then, its edits kept for the track's next Edit.
  if (save()) unload(*this);
}

TrackInfoFile Playedit::editedFile() const {
  const int fadeOutKind = selectedKind(Option5[0], Option6[0], Option7[0]);
  const int fadeInKind = selectedKind(Option5[1], Option6[1], Option7[1]);
  const int startStyle = Option2->Value() ? 0 : 1;
  const int endStyle = Option4->Value() ? 0 : 1;
  const int mode = Check1->Value() == vbChecked ? 0 : 1;
  std::array<QString, 3> lists;
  for (int k = 0; k < 3; ++k) {
    QString line = heads_[k];
    for (int i = 0; i < List1[k]->ListCount(); ++i) line += u',' + List1[k]->List(i);
    lists[k] = line;
  }
  TrackInfoFile info;
  info.categories = lists[0];
  info.artists = lists[1];
  info.albums = lists[2];
  // An empty year box is no year.
  info.releaseDate =
      (Combo1->Text().isEmpty() ? QStringLiteral("0000") : Combo1->Text()) + u'-' + Combo5->Text();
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
  return info;
}

bool Playedit::save() {
  // A box whose text its line of the file cannot hold is named, and nothing is saved: the editor
  // stays open on it.
  const std::pair<ComboBox*, QString> checks[] = {
      {Combo1, YearProblem(Combo1->Text())},
      {Combo5, MonthProblem(Combo5->Text())},
      {Combo2, TrackNumberProblem(QStringLiteral("Hi Pos"), Combo2->Text())},
      {Combo3, TrackNumberProblem(QStringLiteral("BPM"), Combo3->Text())}};
  for (const auto& [box, problem] : checks) {
    if (problem.isEmpty()) continue;
    MsgBox(problem, vbOKOnly + vbExclamation, App::Title());
    box->setFocus();
    return false;
  }
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  try {
    const TrackInfoFile info = editedFile();
    const std::array<QString, 3> newLines{info.categories, info.artists, info.albums};
    for (int k = 0; k < 3; ++k) holders()[k]->setCaption(newLines[k]);

    auto s = std::make_shared<SongDataSave>();
    s->trackName = trackName_;
    s->musicPath = musicPath_;
    s->infoPath = infoPath_;
    s->edits = {shownLines_, info.lines()};
    s->check = std::make_shared<SongDataCheck>();
    const ReferenceKind kinds[3] = {ReferenceKind::Categories, ReferenceKind::Artists,
                                    ReferenceKind::Albums};
    for (int k = 0; k < 3; ++k)
      if (newLines[k] != readLines_[k]) s->newNames[size_t(k)] = {kinds[k], newLines[k]};

    // The table entry of the edited track: the id of the queue row when it still names this music
    // file, else the entry found by path; a file without an entry leaves the table alone. It shows
    // the saved values at once, as every reader of the file reads them while the save waits for
    // the writer; a save that fails puts it back.
    const int id = resolveTrackId(editedTrackId_, musicPath_);
    if (id > 0) {
      s->id = id;
      s->before = tableValues(id);
      setTrackEditorValues(id, valuesOf(info));
      tellConsole(id, musicPath_);
    }

    // The file is written by the writer of the queued saves: the editor closes at once whatever
    // the disk takes, and every reader of the file reads the new data meanwhile. The writer looks
    // at the file first, after the saves handed in before: a file that another program changed
    // since the editor read it is not written over, and a file that has gone is written anew only
    // while the track's music file is there. What it meets is said when it meets it.
    const QString path = infoPath_;
    s->number = NoteInfoSaveHandedIn(path);
    const FileContent read = read_;
    const QString musicPath = musicPath_;
    const std::shared_ptr<SongDataCheck> check = s->check;
    QueueSave(
        path, EncodeLines(info.lines()), kSource,
        [s](std::exception_ptr error) { songDataWritten(*s, error); },
        [path, read, musicPath, check] {
          const auto musicGone = [&] {
            check->musicGone = true;
            throw VbError(vbErrFileNotFound, kSource,
                          QStringLiteral("File not found: ") + musicPath);
          };
          try {
            check->found = RequireUnchangedSince(path, read, kSource);
          } catch (const ChangedOnDiskError& e) {
            check->found = e.found();
            if (!QFileInfo::exists(musicPath)) musicGone();
            throw;
          }
          if (check->found.isMissing()) {
            if (!QFileInfo::exists(musicPath)) musicGone();
            check->writtenAnew = !read.isMissing();
          }
        });

    // What was saved is now what was read: a second save finds no new names.
    readLines_ = newLines;
    setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    return true;
  } catch (const std::exception& e) {
    setEnabled(true);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    ShowEditorFailure(e);
    return false;
  }
}

void Playedit::AddNewReferenceNames(ReferenceKind kind, const QString& line) {
  // The names the table does not know are looked for and made on the disk by the writer of the
  // queued saves, after the saves handed in before; the table and the console's browser list take
  // each name once its folder is made. A name that is already a folder is not added.
  const int folderIndex = kind == ReferenceKind::Categories ? 5
                          : kind == ReferenceKind::Artists  ? 6
                                                            : 7;
  const QString folder = gPaths[folderIndex];
  QStringList names;
  const std::vector<QString>& table = referenceNames(kind);
  for (const QString& name : line.split(u',')) {
    bool found = false;
    for (const QString& known : table) {
      if (known.compare(name, Qt::CaseInsensitive) == 0) {
        found = true;
        break;
      }
    }
    if (found || names.contains(name, Qt::CaseInsensitive)) continue;
    // A line edited behind the program's back never names a folder outside the kind's folder.
    if (!FileNameProblem(name).isEmpty()) {
      LogError(QStringLiteral("Reference name not made: \"") + name + QStringLiteral("\": ") +
               FileNameProblem(name));
      continue;
    }
    names << name;
  }
  if (names.isEmpty()) return;
  auto made = std::make_shared<QStringList>();
  QueuedChanges folders;
  for (const QString& name : names) folders.makeFolder(folder + u'/' + name);
  QueueSaveJob(
      [folder, names, made] {
        FileSystemObject fso;
        const QString resolved = fso.ResolvePath(folder);
        if (!fso.FolderExists(resolved))
          throw VbError(vbErrPathNotFound, QStringLiteral("Playedit:AddNewReferenceNames"),
                        QStringLiteral("Path not found: ") + folder);
        for (const QString& name : names) {
          const QString path = fso.BuildPath(resolved, name);
          if (fso.FolderExists(path)) continue;
          fso.CreateFolder(path);
          *made << name;
        }
      },
      [kind, made](std::exception_ptr error) {
        for (const QString& name : *made) {
          if (findReferenceName(kind, name) > 0) continue;
          addReferenceName(kind, name);
          if (gTrackEditorConsole.appendBrowserName)
            gTrackEditorConsole.appendBrowserName(kind, name.toUpper());
        }
        if (error) NoticeAndLog(describeError(error));
      },
      folders);
}

}  // namespace tarvo
