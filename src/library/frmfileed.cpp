#include "library/frmfileed.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>
#include <exception>
#include <memory>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/ToolForms.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "library/EditorFields.h"
#include "library/LibraryManagerLink.h"
#include "library/OnScreenKeys.h"
#include "library/Playedit.h"
#include "library/TrackFileChanges.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QString cleanFolder(const QString& folder) {
  if (folder.isEmpty()) return folder;
  return QDir::cleanPath(gFso.ResolvePath(folder));
}

QString baseOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? fileName : fileName.left(dot);
}

struct TableDetails {
  QString date, bpm, hiPos;
};

// Everything the end of a save needs, on the event loop.
struct FileEditorSave {
  QString path;       // the information file
  QString musicPath;  // the track's music file
  int id = 0;         // the table entry the save wrote; 0 when none
  quint64 number = 0;
  KeptFileEdits edits;  // as lines of the file
  std::optional<ManagerFileRow> rowBefore;
  TableDetails tableBefore;
  std::shared_ptr<FileContent> check;  // what the writer found on the disk before the save
};

// The end of a save, on the event loop. One that was not made is said in a message that waits for
// nobody and logged. When it was the latest save of the file the manager's row and the table show
// the disk again and the fields typed are kept for the next opening of the editor on the file
// (unless the file has gone); else the later save, still queued, is what the DJ saved last.
void fileEditorSaved(const FileEditorSave& s, std::exception_ptr error) {
  if (!error) {
    NoteInfoSaveWritten(s.path, s.number);
    return;
  }
  const QString name = QFileInfo(s.musicPath).fileName();
  const InfoSaveEnd end = NoteInfoSaveFailed(
      s.path, s.number, name, s.check->isMissing() ? std::nullopt : std::optional(s.edits));
  if (end.latest) {
    TableDetails disk = s.tableBefore;
    std::optional<ManagerFileRow> row = s.rowBefore;
    if (s.check->isBytes()) {
      if (std::optional<TrackInfoFile> file =
              TrackInfoFile::fromLines(DecodeLines(s.check->bytes))) {
        disk = {file->releaseDate, file->bpm, file->hiPos};
        if (row) {
          row->date = disk.date;
          row->bpm = disk.bpm;
          row->hiPos = disk.hiPos;
        }
      }
    }
    const int id = resolveTrackId(s.id, s.musicPath);
    if (id > 0) {
      setTrackDetails(id, disk.date, disk.bpm, disk.hiPos);
      if (gTrackEditorConsole.trackValuesChanged)
        gTrackEditorConsole.trackValuesChanged(id, s.musicPath);
    }
    if (LibraryManagerLink* link = gLibraryManagerLink; link && row) {
      for (int i = 1;; ++i) {
        std::optional<ManagerFileRow> listed = link->fileRow(i);
        if (!listed) break;
        if (listed->path.compare(s.musicPath, Qt::CaseInsensitive) != 0) continue;
        listed->date = row->date;
        listed->bpm = row->bpm;
        listed->hiPos = row->hiPos;
        link->updateFileRow(i, *listed);
        link->refreshFileList();
        break;
      }
    }
  }
  const QString reason = describeError(error);
  LogError(QStringLiteral("Track file data not saved: ") + name + QStringLiteral(": ") + reason);
  if (s.check->isMissing()) {
    ShowNotice(QStringLiteral("Could Not Save info File !\r\n") + reason);
    return;
  }
  const bool changed = FoundChangedOnDisk(error).has_value();
  const QString kept =
      end.kept ? QStringLiteral(
                     "The fields typed are kept: the next Edit of the file shows them again, over "
                     "what the file holds now, to save them or to discard them with Close.")
               : QStringLiteral(
                     "A later save of the file, made after this one, is on its way to the disk "
                     "and is what the file will hold.");
  const QString what =
      !changed ? QStringLiteral("\" could not be saved in its information file.\r\n")
      : s.check->state == FileContent::State::Unreadable
          ? QStringLiteral("\" was not saved: its information file can no longer be read.\r\n")
          : QStringLiteral("\" was not saved: its information file changed on the disk after "
                           "the Edit File window read it (") +
                ChangedOnDiskWriter(ChangedByThisProgram(error)) +
                QStringLiteral("), and the fields were not written over that.\r\n");
  ShowNotice(QStringLiteral("The data of \"") + name + what + reason +
             QStringLiteral("\r\n\r\nThe file keeps what it holds. ") + kept);
}

}  // namespace

frmfileed::frmfileed() {
  setObjectName(QStringLiteral("frmfileed"));
  setCaption(QStringLiteral("Edit File"));
  Move(0, 0, 8100, 7200);

  ftool = MakeEditorMenu(this, menuBar, QStringLiteral("Tools"), QStringLiteral("ftool"), 8100);
  Cmp3 = AddEditorMenuItem(ftool, QStringLiteral("Convert to Mp3"), QStringLiteral("Cmp3"),
                           [this] { Cmp3_Click(); });

  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->Move(120, 420, 7800, 285);
  Text1 = new TextBox(this, QStringLiteral("Text1"));
  Text1->setBackColor(0xFFFF80);
  Text1->Move(120, 750, 5800, 330);
  Text1->setSelectsDefault(true);  // the file's current name, to type the new one over
  Command5 = new CommandButton(this, QStringLiteral("Command5"));
  Command5->setCaption(QStringLiteral("Rename As >"));
  Command5->Move(6000, 750, 1900, 330);
  Command2 = new CommandButton(this, QStringLiteral("Command2"));
  Command2->setCaption(QStringLiteral("Delete This File"));
  Command2->Move(6000, 1140, 1900, 330);
  Label3 = new Label(this, QStringLiteral("Label3"));
  Label3->setCaption(QStringLiteral("Year         Month            Hi Pos     BPM"));
  Label3->Move(120, 1200, 5800, 255);
  Combo1 = new ComboBox(this, QStringLiteral("Combo1"));
  Combo1->Move(120, 1500, 1300, 315);
  Combo2 = new ComboBox(this, QStringLiteral("Combo2"));
  Combo2->Move(1500, 1500, 1100, 315);
  Text3 = new TextBox(this, QStringLiteral("Text3"));
  Text3->Move(2700, 1500, 900, 315);
  Text4 = new TextBox(this, QStringLiteral("Text4"));
  Text4->Move(3700, 1500, 900, 315);
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setCaption(QStringLiteral("Track Starts Like this          Track Ends Like this"));
  Label2->Move(120, 1920, 5800, 255);
  Picture2 = new PictureBox(this, QStringLiteral("Picture2"));
  Picture2->Move(120, 2200, 2400, 330);
  Option1 = new OptionButton(Picture2, QStringLiteral("Option1"));
  Option1->setCaption(QStringLiteral("Strong"));
  Option1->Move(30, 30, 1100, 255);
  Option2 = new OptionButton(Picture2, QStringLiteral("Option2"));
  Option2->setCaption(QStringLiteral("Soft"));
  Option2->Move(1200, 30, 1100, 255);
  Picture3 = new PictureBox(this, QStringLiteral("Picture3"));
  Picture3->Move(2700, 2200, 2400, 330);
  Option3 = new OptionButton(Picture3, QStringLiteral("Option3"));
  Option3->setCaption(QStringLiteral("Strong"));
  Option3->Move(30, 30, 1100, 255);
  Option4 = new OptionButton(Picture3, QStringLiteral("Option4"));
  Option4->setCaption(QStringLiteral("Soft"));
  Option4->Move(1200, 30, 1100, 255);
  Text2 = new TextBox(this, QStringLiteral("Text2"), true);
  Text2->setBackColor(vbInfoBackground);
  Text2->Move(120, 2640, 7800, 1500);
  Text2->plainTextEdit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Command4 = new CommandButton(this, QStringLiteral("Command4"));
  Command4->setCaption(QStringLiteral("\u2190"));
  Command1 = makeOnScreenKeys(this, 120, 4260, 540, 420, Command4);
  for (int i = 0; i < kOnScreenKeyCount; ++i)
    Command1[static_cast<size_t>(i)]->onClick = [this, i] { Command1_Click(i); };
  Command4->onClick = [this] { Command4_Click(); };

  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->Move(120, 5640, 7800, 360);
  Command6 = new CommandButton(this, QStringLiteral("Command6"));
  Command6->setCaption(QStringLiteral("Save And Close"));
  Command6->Move(3840, 6150, 2000, 420);
  Cmdclose = new CommandButton(this, QStringLiteral("Cmdclose"));
  Cmdclose->setCaption(QStringLiteral("Close"));
  Cmdclose->Move(5940, 6150, 2000, 420);
  // The buttons take no focus: the box being typed in keeps it, and its check runs when a button
  // acts on it.
  for (CommandButton* b : {Command5, Command2, Command6, Cmdclose}) b->setFocusPolicy(Qt::NoFocus);
  Command5->onClick = [this] { Command5_Click(); };
  Command2->onClick = [this] { Command2_Click(); };
  Command6->onClick = [this] { Command6_Click(); };
  Cmdclose->onClick = [this] { Cmdclose_Click(); };

  for (TextBox* box : {Text1, Text2, Text3, Text4}) {
    QWidget* editor = box->lineEdit() ? static_cast<QWidget*>(box->lineEdit())
                                      : static_cast<QWidget*>(box->plainTextEdit());
    editor->installEventFilter(this);
  }

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

frmfileed::~frmfileed() = default;

void frmfileed::setVisible(bool visible) {
  // An editor that refused to open closes without being shown.
  if (visible && closing_) return;
  Form::setVisible(visible);
}

void frmfileed::Form_Initialize() {
  bar_ = std::make_unique<cProgressBar>();
  bar_->setBackColor(vbInfoBackground);
  bar_->setForeColor(vbWindowText);
  bar_->setBarColor(0xFF0000);
  bar_->setBarForeColor(vbHighlightText);
  bar_->setShowText(true);
}

void frmfileed::Form_Load() {
  try {
    LibraryManagerLink* link = gLibraryManagerLink;
    if (!link) {
      refuseOpening(QStringLiteral("The Library Manager Is Not Open !"));
      return;
    }
    viewFolder_ = cleanFolder(link->viewFolder());
    rowIndex_ = link->selectedFileRow();
    const std::optional<ManagerFileRow> row = link->fileRow(rowIndex_);
    if (!row) {
      refuseOpening(QStringLiteral("No File Selected !"));
      return;
    }
    fileName_ = ProperCase(row->text);
    rowRef_ = row->ref;
    filePath_ = QDir::cleanPath(gFso.ResolvePath(row->path));
    // The editor renames and deletes: it works only on a file directly in the view's folder.
    if (viewFolder_.isEmpty() || gFso.GetParentFolderName(filePath_) != viewFolder_) {
      refuseOpening(QStringLiteral("The File ") + row->path + QStringLiteral(" Is Not In ") +
                    viewFolder_ + QStringLiteral(" !"));
      return;
    }
    PrepareFields();
    musicView_ = viewFolder_ == cleanFolder(gPaths[3]);
    const bool encoder = isRegistered(QStringLiteral("frmMp3"));
    Cmp3->setEnabled(encoder);
    if (!encoder) Cmp3->setToolTip(kNotAvailableTip);
    if (!musicView_) {
      for (QWidget* w : std::initializer_list<QWidget*>{Combo1, Combo2, Text2, Text3, Text4,
                                                        Option1, Option2, Option3, Option4})
        w->setEnabled(false);
      Text2->setText(QStringLiteral("N/A"));
    } else {
      LoadInfoFields();
    }
    bar_->setDrawObject(Picture1);
  } catch (const std::exception& e) {
    setEnabled(true);
    ShowEditorFailure(e);
  }
}

void frmfileed::refuseOpening(const QString& message) {
  MsgBox(message, vbOKOnly);
  closing_ = true;
  singleShotHandler(0, this, "Load", [this] { unload(*this); });
}

void frmfileed::Form_Activate() { Timer1->setEnabled(true); }

void frmfileed::Timer1_Timer() { ZOrder(0); }

void frmfileed::PrepareFields() {
  const QString extension = gFso.GetExtensionName(filePath_);
  fileExtension_ = extension.isEmpty() ? QString() : u'.' + extension;
  Label1->setCaption(fileName_);
  Text1->setText(fileName_);
  fillYearBox(Combo1);
  fillMonthBox(Combo2);
}

void frmfileed::LoadInfoFields() {
  infoLoaded_ = false;
  const QString base = baseOf(gFso.GetFileName(filePath_));
  infoFileBase_ = gFso.BuildPath(gPaths[4], base);
  // The information file is read on a thread of its own: the disk may take seconds to answer, and
  // the console goes on meanwhile. Until the read comes the fields wait and nothing is saved;
  // Close closes.
  showReading(true);
  ReadBesideTheEventLoop<TrackInfoRead>(
      this, [folder = gPaths[4], base] { return ReadTrackInfo(folder, base); },
      [this](const TrackInfoRead& read) { showInfoRead(read); });
}

void frmfileed::showReading(bool reading) {
  reading_ = reading;
  for (QWidget* w :
       std::initializer_list<QWidget*>{Combo1, Combo2, Text1, Text2, Text3, Text4, Picture2,
                                       Picture3, Command5, Command2, Command6})
    w->setEnabled(!reading);
  menuBar->setEnabled(!reading);
  if (reading) Text2->setText(QStringLiteral("Reading The Track Information File..."));
}

void frmfileed::showInfoRead(const TrackInfoRead& found) {
  showReading(false);
  Text2->setText(QString());
  const QString& path = found.path;
  if (path.isEmpty()) {
    refuseOpening(QStringLiteral("Requested File Dousn't Exist !"));
    return;
  }
  // What the file holds now (a save of it still queued read in its place): the save writes only
  // over this, or over what the program itself writes there meanwhile.
  std::optional<TrackInfoFile> read;
  QString problem;
  read_ = found.content;
  if (read_.isBytes()) {
    QString why;
    read = TrackInfoFile::fromLines(DecodeLines(read_.bytes), &why);
    if (!read) problem = QStringLiteral("Damaged track information file: %1 %2").arg(path, why);
  } else {
    problem = read_.reason;
  }
  for (const auto& [line, text] : {std::pair{10, read ? read->startStyle : QString()},
                                   std::pair{11, read ? read->endStyle : QString()}}) {
    if (problem.isEmpty() && !IsNumeric(text))
      problem = QStringLiteral("Damaged track information file: line %1 \"%2\" is not a number")
                    .arg(line)
                    .arg(text);
  }
  if (!problem.isEmpty()) {
    // A damaged file is left as it is: the fields stay empty and nothing is saved.
    MsgBox(problem, vbOKOnly, App::Title());
    return;
  }
  info_ = *read;
  showInfo(info_);
  shownInfo_ = editedInfo();
  if (const std::optional<KeptFileEdits> kept = KeptInfoEdits(path)) {
    // The fields of a save that was not made, over the file as it is now: a line the DJ did not
    // change shows what the file holds now.
    const std::optional<QStringList> merged = MergedKeptEdits(*kept, shownInfo_.lines());
    const std::optional<TrackInfoFile> file =
        merged ? TrackInfoFile::fromLines(*merged) : std::nullopt;
    if (!merged) {
      DiscardKeptInfoEdits(path);
    } else if (file) {
      info_ = *file;
      showInfo(info_);
      showingKept_ = true;
    }
  }
  infoLoaded_ = true;
}

void frmfileed::showInfo(const TrackInfoFile& info) {
  showReleaseDate(info.releaseDate, Combo1, Combo2);
  Text3->setText(info.hiPos);
  Text4->setText(info.bpm);
  (Val(info.startStyle) == 1 ? Option1 : Option2)->setValue(true);
  (Val(info.endStyle) == 1 ? Option3 : Option4)->setValue(true);
  QString comments;
  for (const QString& line : info.comments) comments += line + u'\n';
  Text2->setText(Trim(comments));
}

TrackInfoFile frmfileed::editedInfo() const {
  const auto orDefault = [](const QString& text, const char* fallback) {
    return Trim(text).isEmpty() ? QString::fromLatin1(fallback) : text;
  };
  TrackInfoFile info = info_;
  info.releaseDate = orDefault(Combo1->Text(), "0000") + u'-' + orDefault(Combo2->Text(), "xxx");
  info.hiPos = orDefault(Text3->Text(), "0");
  info.bpm = orDefault(Text4->Text(), "0");
  info.startStyle = Option2->Value() ? QStringLiteral("0") : QStringLiteral("1");
  info.endStyle = Option4->Value() ? QStringLiteral("0") : QStringLiteral("1");
  info.comments = QStringList{commentsFromBox(orDefault(Text2->Text(), "No Comments"))};
  return info;
}

// ---- Focus and checks ----

bool frmfileed::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
    return Form::eventFilter(watched, event);
  TextBox* box = nullptr;
  for (TextBox* t : {Text1, Text2, Text3, Text4})
    if (watched == t->lineEdit() || watched == t->plainTextEdit()) box = t;
  if (!box) return Form::eventFilter(watched, event);
  auto* focus = static_cast<QFocusEvent*>(event);
  if (event->type() == QEvent::FocusIn) {
    targetBox_ = box;
  } else if ((box == Text3 || box == Text4) &&
             (focus->reason() == Qt::TabFocusReason || focus->reason() == Qt::BacktabFocusReason ||
              focus->reason() == Qt::MouseFocusReason)) {
    // The focus moves to another control of this window: the box's check runs, and a box that
    // fails it takes the focus back.
    singleShotHandler(0, box, "Validate", [this, box] {
      if (!isFormLoaded()) return;
      if (box == Text3) Text3_Validate();
      if (box == Text4) Text4_Validate();
    });
  }
  return Form::eventFilter(watched, event);
}

bool frmfileed::validateNumber(TextBox* box, const QString& message) {
  targetBox_ = box;
  if (IsNumeric(box->Text())) return false;
  MsgBox(message, vbOKOnly);
  box->SetFocus();
  return true;
}

bool frmfileed::Text3_Validate() {
  return validateNumber(Text3, QStringLiteral("Hi Pos Must Be A Number !"));
}

bool frmfileed::Text4_Validate() {
  return validateNumber(Text4, QStringLiteral("Bpm Must Be A Number"));
}

bool frmfileed::validateFocusBox() {
  if (!Text3->isEnabled()) return true;
  QWidget* focus = focusWidget();
  if (focus && focus == Text3->lineEdit()) return !Text3_Validate();
  if (focus && focus == Text4->lineEdit()) return !Text4_Validate();
  return true;
}

// ---- Keys ----

void frmfileed::Command1_Click(int index) {
  try {
    if (!validateFocusBox()) return;
    TextBox* target = targetBox_;
    if (!target || !target->isEnabled()) return;
    const QString key = onScreenKeyText(index);
    if (target == Text1) {
      QString text = Text1->Text();
      if (!fileExtension_.isEmpty() && text.endsWith(fileExtension_, Qt::CaseInsensitive))
        text.chop(fileExtension_.size());
      Text1->setText(ProperCase(text + key + fileExtension_));
    } else {
      target->setText(target->Text() + key);
    }
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
}

void frmfileed::Command4_Click() {
  try {
    if (!validateFocusBox()) return;
    TextBox* target = targetBox_;
    if (!target || !target->isEnabled()) return;
    QString text = target->Text();
    if (target == Text1) {
      if (!fileExtension_.isEmpty() && text.endsWith(fileExtension_, Qt::CaseInsensitive))
        text.chop(fileExtension_.size());
      if (text.isEmpty()) return;
      text.chop(1);
      Text1->setText(ProperCase(text + fileExtension_));
    } else {
      if (text.isEmpty()) return;
      text.chop(1);
      target->setText(text);
    }
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
}

// ---- Save and close ----

int frmfileed::tableId() const {
  bool ok = false;
  const long long id = rowRef_.trimmed().toLongLong(&ok);
  return resolveTrackId(ok ? id : 0, filePath_);
}

bool frmfileed::SaveInfoFields() {
  try {
    if (!infoLoaded_) return true;
    LibraryManagerLink* link = gLibraryManagerLink;
    if (Trim(Combo1->Text()).isEmpty()) Combo1->setText(QStringLiteral("0000"));
    if (Trim(Combo2->Text()).isEmpty()) Combo2->setText(QStringLiteral("xxx"));
    if (Trim(Text3->Text()).isEmpty()) Text3->setText(QStringLiteral("0"));
    if (Trim(Text4->Text()).isEmpty()) Text4->setText(QStringLiteral("0"));
    if (Trim(Text2->Text()).isEmpty()) Text2->setText(QStringLiteral("No Comments"));
    // A date its line of the file cannot hold is named, and nothing is saved.
    for (const auto& [box, problem] : {std::pair{Combo1, YearProblem(Combo1->Text())},
                                       std::pair{Combo2, MonthProblem(Combo2->Text())}}) {
      if (problem.isEmpty()) continue;
      MsgBox(problem, vbOKOnly + vbExclamation, App::Title());
      box->setFocus();
      return false;
    }
    TrackInfoFile info = editedInfo();
    if (encodeRequested_) {
      // The encoded file's loudness data is not known yet.
      info.gain = QStringLiteral("?");
      encodeRequested_ = false;
    }
    auto s = std::make_shared<FileEditorSave>();
    s->path = trackInfoFileName(gPaths[4], gFso.GetFileName(infoFileBase_));
    s->musicPath = filePath_;
    s->edits = {shownInfo_.lines(), info.lines()};
    s->check = std::make_shared<FileContent>();
    // The manager's row and the table entry show the saved values at once, as every reader of the
    // file reads them while the save waits for the writer; a save that is not made puts them
    // back.
    if (link) {
      if (std::optional<ManagerFileRow> row = link->fileRow(rowIndex_)) {
        s->rowBefore = *row;
        row->bpm = info.bpm;
        row->date = info.releaseDate;
        row->hiPos = info.hiPos;
        link->updateFileRow(rowIndex_, *row);
      }
    }
    const int id = tableId();
    if (id > 0) {
      s->id = id;
      s->tableBefore = {gTrackDate[size_t(id)], gTrackBpm[size_t(id)], gTrackHiPos[size_t(id)]};
      setTrackDetails(id, info.releaseDate, info.bpm, info.hiPos);
      if (gTrackEditorConsole.trackValuesChanged)
        gTrackEditorConsole.trackValuesChanged(id, filePath_);
    }
    // The writer looks at the file first, after the saves handed in before: a file that another
    // program changed since the editor read it is not written over, and one that has gone is not
    // written again.
    const QString path = s->path;
    s->number = NoteInfoSaveHandedIn(path);
    const FileContent read = read_;
    const std::shared_ptr<FileContent> found = s->check;
    QueueSave(
        path, EncodeLines(info.lines()), QStringLiteral("frmfileed:SaveInfoFields"),
        [s](std::exception_ptr error) { fileEditorSaved(*s, error); },
        [path, read, found] {
          const QString source = QStringLiteral("frmfileed:SaveInfoFields");
          try {
            *found = RequireUnchangedSince(path, read, source);
          } catch (const ChangedOnDiskError& e) {
            *found = e.found();
            throw;
          }
          if (found->isMissing())
            throw VbError(vbErrFileNotFound, source,
                          QStringLiteral("Could Not Save info File ! (") + path +
                              QStringLiteral(" is no longer there)"));
        });
    info_ = info;
    read_ = FileContent::of(EncodeLines(info.lines()));
    if (link) link->refreshFileList();
    gLibraryChanged = true;
    close();
    return true;
  } catch (const std::exception& e) {
    setEnabled(true);
    ShowEditorFailure(e);
    return false;
  }
}

void frmfileed::close() { unload(*this); }

void frmfileed::Command6_Click() {
  // Before the information file has been read the fields hold nothing of it: nothing is saved.
  if (reading_) return;
  if (!validateFocusBox()) return;
  // A save that failed (a full disk) keeps the editor open with what the DJ typed, to save again.
  if (musicView_ && !fileDeleted_ && !SaveInfoFields()) return;
  close();
}

void frmfileed::Cmdclose_Click() {
  if (!validateFocusBox()) return;
  // Fields of a save that was not made are dropped only when the DJ says so.
  const QString path = trackInfoFileName(gPaths[4], gFso.GetFileName(infoFileBase_));
  if (showingKept_)
    OfferToDiscardKeptEdits(path, fileName_, QStringLiteral("The Next Edit Of The File"));
  close();
}

void frmfileed::Form_Unload(int& cancel) {
  try {
    DoEvents();
    if (encodeRequested_ && musicView_ && !fileDeleted_) SaveInfoFields();
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
  bar_.reset();
  if (LibraryManagerLink* link = gLibraryManagerLink) {
    link->refreshFileList();
    link->enableAndFocus();
  }
}

void frmfileed::Cmp3_Click() {
  if (!isRegistered(QStringLiteral("frmMp3"))) return;
  setEnabled(false);
  // The encoder's window stays in front while it works.
  Timer1->setEnabled(false);
  gEncodeSource = gLibraryManagerLink ? gLibraryManagerLink->fileListView() : nullptr;
  gEncodeFolder = viewFolder_;
  encodeRequested_ = true;
  openForm(QStringLiteral("frmMp3"), this);
}

void frmfileed::SetFileEditorReady(bool ready) {
  setEnabled(ready);
  ScreenPointer::setMousePointer(ready ? ScreenPointer::kDefault : ScreenPointer::kHourglass);
}

// ---- Progress ----

void frmfileed::showProgress(int value, int max, const QString& text) {
  // A rename or delete takes a step per file (hundreds for a track in many playlists): the bar is
  // drawn and the window messages run about every 10 ms, and always at the last step.
  if (!bar_ || (value < max && !progressPacer_.due())) return;
  bar_->setMax(max);
  bar_->setValue(value);
  QString percent = QStringLiteral("0");
  try {
    percent = Format(bar_->Percent(), QStringLiteral("#0"));
  } catch (const VbError&) {
  }
  bar_->setText(text + u'(' + percent + QStringLiteral("%)"));
  DoEvents();
}

void frmfileed::showProgressText(const QString& text) {
  if (bar_) bar_->setText(text);
}

}  // namespace tarvo
