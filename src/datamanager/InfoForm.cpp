#include "datamanager/InfoForm.h"

#include <QFileInfo>
#include <exception>
#include <memory>

#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "datamanager/AlbInfo.h"
#include "datamanager/ArtProf.h"
#include "datamanager/GenInfo.h"
#include "datamanager/QueuedNotes.h"
#include "datamanager/ReferenceInfoFile.h"
#include "library/EditorFields.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/Settings.h"
#include "platform/shell/KnownFolders.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// The marker the library manager hands to the form it opens next; taken by that form's load.
ReferenceInfoMarker* gNextMarker = nullptr;

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

bool isPictureExtension(const QString& path) {
  const QString ext = UCase(QFileInfo(path).suffix());
  return ext == QLatin1String("BMP") || ext == QLatin1String("GIF") || ext == QLatin1String("JPG");
}

const QString kInfoFile = QStringLiteral("Info File");
const QString kNoInfo = QStringLiteral(" - ");
const QString kReading = QStringLiteral("Reading from the disk, please wait...");
const QString kHint = QStringLiteral("Please Double Click Or Drag And Drop To Add A Graphic");

// Reads the reference `name` of the kind folder, on a reader thread: the folder, the information
// file, the folder's files and (for a form with a picture) every file named after the reference
// with what it holds, and the picture shown. What the saves queued meanwhile leave is read as
// what the disk holds. A file that cannot be read is known as such: a save goes over it as it is.
ReferenceRead readReference(const QString& kindFolder, const QString& name, bool pictures) {
  ReferenceRead r;
  try {
    r.folder = ReferenceFolderPath(kindFolder, name);
    r.infoPath = ReferenceInfoFilePath(kindFolder, name);
    r.folderExists = gFso.FolderExists(r.folder);
    r.info = ReadNoteContent(r.infoPath);
  } catch (const std::exception& e) {
    // Nothing is known of the reference: it shows the reason, and a save says its folder is gone.
    r.folderExists = false;
    r.info = FileContent::unreadable(describe(e));
    return r;
  }
  if (!r.folderExists) return r;
  try {
    r.folderFiles = gFso.Files(r.folder);
  } catch (const std::exception&) {
    // A folder that cannot be listed: a delete removes the information file only.
  }
  if (pictures) r.pictures = ReadNotePictures(r.folder, r.folderFiles, name);
  return r;
}

// The end of a save of a reference's information file, on the event loop: one the disk refused
// is said and its text kept for the next opening of the reference (unless a later save of the
// file is on its way, which holds newer text); one that worked makes a text kept before old.
// `hadFile`: the disk held the file when the writer came to the save, which a refused save leaves
// as it was.
void infoFileWritten(const QString& name, const QString& path, const QString& text, bool hadFile,
                     std::exception_ptr error) {
  if (!error) {
    ForgetUnsavedNote(path);
    return;
  }
  const bool later = IsSaveQueued(path);
  if (!later) KeepUnsavedNote(path, text);
  const QString kept = later
                           ? QStringLiteral("A later save of this information is on its way.")
                           : QStringLiteral(
                                 "The text is kept: the next opening of this information shows it "
                                 "again, to save it ");
  if (const std::optional<FileContent> found = FoundChangedOnDisk(error)) {
    SayNotSaved(QStringLiteral("The information of \"") + name +
                    (found->state == FileContent::State::Unreadable
                         ? QStringLiteral("\" was not saved: its file can no longer be read")
                         : QStringLiteral("\" was not saved: its file changed on the disk after "
                                          "this window read it")),
                error,
                QStringLiteral("The file keeps what it holds, and the music plays on. ") + kept +
                    (later ? QString() : QStringLiteral("over what the file holds then.")));
    return;
  }
  SayNotSaved(
      QStringLiteral("The information of \"") + name + QStringLiteral("\" could not be saved"),
      error,
      // New information has no file to keep what it held (the error says no file was made).
      QString::fromLatin1(hadFile ? "The file keeps what it held before, and the music plays on. "
                                  : "The music plays on. ") +
          kept + (later ? QString() : QStringLiteral("once the disk takes it.")));
}

}  // namespace

QImage DefaultInfoPicture() {
  if (!isLoaded<frmCons>()) return QImage();
  ListView* queue = form<frmCons>().ListView2;
  return queue ? queue->Picture() : QImage();
}

InfoForm::InfoForm(InfoFormKind kind) : kind_(std::move(kind)) {
  setCaption(kind_.caption);
  setFixedSize(kind_.hasPicture ? 620 : 430, 430);

  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setGeometry(12, 10, 400, 22);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);

  Text1 = new TextBox(this, QStringLiteral("Text1"), true);
  Text1->setGeometry(12, 38, 406, 330);
  Text1->setOLEDropMode(vbOLEDropManual);
  Text1->onChange = [this] { Text1_Change(); };
  Text1->onOLEDragDrop = [this](const QStringList& files) { Text1_OLEDragDrop(files); };

  if (kind_.hasPicture) {
    Image1 = new Image(this, QStringLiteral("Image1"));
    Image1->setGeometry(430, 38, 178, 220);
    Image1->setStretch(true);
    Image1->setToolTipText(QStringLiteral("Double Click To Add Or Change A Graphic"));
    Image1->setOLEDropMode(vbOLEDropManual);
    Image1->onDblClick = [this] { Image1_DblClick(); };
    Image1->onOLEDragDrop = [this](const QStringList& files) { Image1_OLEDragDrop(files); };
    Label3 = new Label(this, QStringLiteral("Label3"));
    Label3->setCaption(kHint);
    Label3->setWordWrap(true);
    Label3->setAlignment(vbCenter);
    Label3->setGeometry(430, 264, 178, 48);
    Label3->hide();
  }

  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setCaption(QStringLiteral("0"));
  Label2->hide();

  Command3 = new CommandButton(this, QStringLiteral("Command3"));
  Command3->setCaption(QStringLiteral("Save And Close"));
  Command3->setGeometry(12, 384, 130, 30);
  Command3->onClick = [this] { Command3_Click(); };
  Command2 = new CommandButton(this, QStringLiteral("Command2"));
  Command2->setCaption(QStringLiteral("Delete"));
  Command2->setGeometry(150, 384, 100, 30);
  Command2->onClick = [this] { Command2_Click(); };
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Close"));
  Command1->setGeometry(318, 384, 100, 30);
  Command1->onClick = [this] { Command1_Click(); };

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setHandler([this] { Timer1_Timer(); });
  Timer1->setInterval(2000);
}

QString InfoForm::PlaceholderText() const { return Text1->plainTextEdit()->placeholderText(); }

bool InfoForm::Changed() const { return Label2->Caption() == QLatin1String("1"); }

void InfoForm::SetMarker(const QString& marker) {
  if (FromLibraryManager() && marker_) marker_->SetInfoMarker(marker);
}

void InfoForm::Fail(const std::exception& e) { MsgBox(describe(e)); }

void InfoForm::Form_Load() {
  openMode_ = gInfoRequest.left(1);
  name_ = gInfoRequest.mid(1);
  if (FromLibraryManager()) marker_ = gNextMarker;
  gNextMarker = nullptr;

  const QString keyX = FromLibraryManager() ? kind_.managerPosX : kind_.consolePosX;
  const QString keyY = FromLibraryManager() ? kind_.managerPosY : kind_.consolePosY;
  Move(Val(GetSetting(QStringLiteral("Startup"), keyX, QStringLiteral("0"))),
       Val(GetSetting(QStringLiteral("Startup"), keyY, QStringLiteral("0"))));
  Show();

  readOnly_ = !gDmanAccess;
  UpdateControls();
  if (readOnly_)
    setCaption(Caption() + QStringLiteral("(Read Only)"));
  else if (FromLibraryManager())
    setCaption(Caption() + kind_.editableSuffix);

  // A name that cannot be a reference opens nothing: a delete would reach outside the kind
  // folder.
  const QString problem = ReferenceNameProblem(name_);
  if (!problem.isEmpty()) {
    refused_ = true;
    UpdateControls();
    MsgBox(problem, vbOKOnly + vbExclamation);
    singleShotHandler(0, this, "Unload", [this] { unload(*this); });
    return;
  }
  Label1->setCaption(name_);
  LoadInfoFile();
}

void InfoForm::UpdateControls() {
  const bool edits = !reading_ && !dropReading_ && !readOnly_ && !refused_;
  Text1->setLocked(!edits);
  Command2->setEnabled(edits);
  Command3->setEnabled(edits && !picture_.reading());
}

void InfoForm::SetHint(bool wanted) {
  hintWanted_ = wanted;
  ShowHint();
}

void InfoForm::ShowHint() {
  if (!Label3) return;
  Label3->setCaption(picture_.reading() ? kReading : kHint);
  Label3->setVisible(picture_.reading() || hintWanted_);
}

void InfoForm::LoadInfoFile() {
  loading_ = false;
  reading_ = true;
  const int serial = ++readSerial_;
  UpdateControls();
  Text1->setText(QString());
  Text1->plainTextEdit()->setPlaceholderText(kReading);
  ReadBesideTheEventLoop<ReferenceRead>(
      this,
      [kindFolder = gPaths[size_t(kind_.kindFolder)], name = name_, pictures = kind_.hasPicture] {
        return readReference(kindFolder, name, pictures);
      },
      [this, serial](const ReferenceRead& read) {
        // A read begun before a later one (a save, a delete, a drop) shows an older file.
        if (serial == readSerial_) Fill(read);
      });
}

void InfoForm::Fill(const ReferenceRead& read) {
  reading_ = false;
  read_ = read;
  Text1->plainTextEdit()->setPlaceholderText(QString());
  if (read_.info.isBytes()) {
    Text1->setText(InfoTextFromLines(DecodeLines(read_.info.bytes)));
    SetMarker(kInfoFile);
  } else if (read_.info.isMissing()) {
    // The "no information" text stands in the empty box, never in the notes themselves.
    Text1->plainTextEdit()->setPlaceholderText(kind_.noInfoText.arg(name_));
  } else {
    MsgBox(read_.info.reason);
  }
  if (Image1) {
    if (!read_.pictures.error.isEmpty()) {
      MsgBox(read_.pictures.error);
    } else if (!read_.pictures.shown.isEmpty()) {
      Image1->setPicture(read_.pictures.picture);
      SetHint(false);
    }
    // A picture shown earlier in this window stays when none is found.
    if (!Image1->HasPicture()) {
      Image1->setPicture(DefaultInfoPicture());
      SetHint(true);
    }
  }
  Text1->update();
  Label2->setCaption(QStringLiteral("0"));
  textChanged_ = false;
  loading_ = true;
  UpdateControls();
  // At the opening, the text of a save the disk refused comes back, unsaved, to be saved again.
  if (!filledOnce_) {
    filledOnce_ = true;
    if (!readOnly_) {
      if (const std::optional<QString> kept = TakeUnsavedNote(read_.infoPath)) {
        Text1->setText(*kept);
        tookKeptNote_ = true;
      }
    }
  }
}

bool InfoForm::SaveInfoFile() {
  DoEvents();
  // Until the read comes the form has shown nothing of the reference: nothing goes over it.
  if (readOnly_ || refused_ || reading_) return true;
  if (Image1 && !pendingPicture_.isEmpty() && read_.folderExists) {
    // The picture goes into the reference folder under the reference's name and its own
    // extension, written by the writer of the queued saves, as the form read it, over what the
    // form read there. Without a folder it is passed over; a save the disk refuses is said when
    // the writer meets it.
    const QString target = read_.pictures.targetFor(gFso.BuildPath(read_.folder, name_),
                                                    QFileInfo(pendingPicture_).suffix());
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(pendingPicture_).absoluteFilePath())
      QueuePictureSave(pendingBytes_, target, read_.pictures.readAt(target),
                       QStringLiteral("InfoForm:SaveInfoFile"), SayIfPictureNotSaved(name_));
  }
  if (!Changed()) return true;
  if (!textChanged_) {
    Label2->setCaption(QStringLiteral("0"));
    return true;
  }

  const QStringList lines = InfoLinesFromText(Text1->Text());
  if (lines.size() > kMaxInfoLines) {
    MsgBox(QStringLiteral("The Current File Contains ") +
           QString::number(lines.size() - kMaxInfoLines) +
           QStringLiteral(" lines more than the maximum allowed for info files\r\n"
                          "Please Reduce then try again !"));
    return false;
  }
  try {
    queueInfoFile(EncodeLines(lines), Text1->Text());
  } catch (const std::exception& e) {
    Fail(e);
    return false;
  }
  // The text handed in is the one a refused save keeps now.
  tookKeptNote_ = false;
  // Every reading finds the file from now on, as the read begun below will.
  SetMarker(kInfoFile);
  Label2->setCaption(QStringLiteral("0"));
  LoadInfoFile();
  return true;
}

void InfoForm::queueInfoFile(const QByteArray& bytes, const QString& text) {
  // The file is written by the writer of the queued saves: the form answers at once whatever the
  // disk takes, and every reading of the file meanwhile reads these bytes. A folder the read
  // found gone is said now, the text kept on the screen; a failure of the disk is said when the
  // writer meets it.
  const QString source = QStringLiteral("InfoForm:SaveInfoFile");
  if (!read_.folderExists) raiseFsError(vbErrPathNotFound, source, read_.folder);
  const QString path = read_.infoPath;
  // The writer looks at the file first: one that another program changed since this form read it
  // is not written over.
  const auto onDisk = std::make_shared<bool>(true);
  QueueSave(
      path, bytes, source,
      [name = name_, path, kept = text.isNull() ? InfoTextFromLines(DecodeLines(bytes)) : text,
       onDisk](std::exception_ptr error) { infoFileWritten(name, path, kept, *onDisk, error); },
      [path, read = read_.info, source, onDisk] {
        *onDisk = !RequireUnchangedSince(path, read, source).isMissing();
      });
}

void InfoForm::Command1_Click() { unload(*this); }

void InfoForm::Command3_Click() {
  // A refused save keeps the form open with its text (the closing question follows otherwise).
  if (!SaveInfoFile()) return;
  unload(*this);
}

void InfoForm::Command2_Click() {
  if (readOnly_ || refused_ || reading_ || dropReading_) return;
  try {
    if (read_.info.isMissing()) return;
    if (MsgBox(kind_.deleteQuestion.arg(name_), vbYesNo + vbQuestion) != vbYes) return;
    // The writer of the queued saves deletes what the form read, after a save of the reference
    // still waiting for it, so that the save never brings back what the DJ deletes; every reader
    // finds the note gone at once.
    QueuedChanges deletes;
    if (kind_.deleteEveryFile) {
      for (const QString& file : std::as_const(read_.folderFiles))
        deletes.remove(gFso.BuildPath(read_.folder, file));
    }
    if (!deletes.paths().contains(read_.infoPath, Qt::CaseInsensitive))
      deletes.remove(read_.infoPath);
    QueueChanges(
        deletes, QStringLiteral("InfoForm:Delete"), [name = name_](std::exception_ptr error) {
          if (error)
            SayNotSaved(
                QStringLiteral("The note of \"") + name + QStringLiteral("\" could not be deleted"),
                error, QStringLiteral("What could not be deleted is still there."));
        });
    ForgetUnsavedNote(read_.infoPath);
    tookKeptNote_ = false;
    SetMarker(kNoInfo);
    LoadInfoFile();
  } catch (const std::exception& e) {
    Fail(e);
  }
}

void InfoForm::Text1_Change() {
  if (!loading_) return;
  Label2->setCaption(QStringLiteral("1"));
  textChanged_ = true;
}

void InfoForm::Text1_OLEDragDrop(const QStringList& files) {
  if (readOnly_ || refused_ || reading_ || dropReading_ || files.isEmpty()) return;
  const QString dropped = files.first();
  const bool itself = QFileInfo(dropped).absoluteFilePath().compare(
                          QFileInfo(read_.infoPath).absoluteFilePath(), Qt::CaseInsensitive) == 0;
  if (!itself && UCase(QFileInfo(dropped).suffix()) == QLatin1String("TXT")) {
    // The dropped file is read beside the event loop; meanwhile the notes take no edit and
    // nothing saves or deletes, and what the DJ typed stays in the box.
    dropReading_ = true;
    UpdateControls();
    ReadBesideTheEventLoop<DroppedFile>(
        this, [dropped] { return ReadDroppedFile(dropped, false); },
        [this](const DroppedFile& read) {
          dropReading_ = false;
          UpdateControls();
          TakeDroppedText(read);
        });
    return;
  }
  if (!itself) MsgBox(QStringLiteral("Only Text Files can be Dropped"));
  ReloadAfterDrop();
}

void InfoForm::TakeDroppedText(const DroppedFile& dropped) {
  try {
    if (dropped.is == DroppedFile::Is::NotAFile) {
      MsgBox(QStringLiteral("Only Text Files can be Dropped"));
    } else if (dropped.is != DroppedFile::Is::File) {
      MsgBox(dropped.error);
    } else if (read_.info.isMissing()) {
      // The dropped file's bytes become the file, as they are.
      queueInfoFile(dropped.bytes);
    } else {
      const int answer = MsgBox(QStringLiteral("File ") + name_ +
                                    QStringLiteral(" Already Exists !\r\nDo You Want To Replace "
                                                   "The File ?\r\n(Press No To Append to End Of "
                                                   "file)"),
                                vbYesNoCancel + vbQuestion);
      if (answer == vbCancel) return;
      if (answer == vbYes) {
        queueInfoFile(dropped.bytes);
      } else if (!read_.info.isBytes()) {
        MsgBox(read_.info.reason);
      } else {
        // Each appended line is followed by an empty line; the whole file is written again in
        // one step, from what the form read (which the writer checks the file still holds).
        QStringList lines = DecodeLines(read_.info.bytes);
        for (const QString& line : DecodeLines(dropped.bytes)) lines << line << QString();
        queueInfoFile(EncodeLines(lines));
      }
    }
  } catch (const std::exception& e) {
    Fail(e);
  }
  ReloadAfterDrop();
}

void InfoForm::ReloadAfterDrop() {
  // The box shows the file as it now is: a text a refused save kept is gone with the edits.
  if (tookKeptNote_) {
    ForgetUnsavedNote(read_.infoPath);
    tookKeptNote_ = false;
  }
  LoadInfoFile();
}

void InfoForm::Image1_DblClick() {
  if (readOnly_ || refused_ || reading_ || !Image1) return;
  setEnabled(false);
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.title = QStringLiteral("Add / Replace A Graphic");
  request.initialFolder = MyDocumentsFolder();
  request.filter = QStringLiteral("Pictures(*.bmp;*.jpg;*.gif)|*.bmp;*.jpg;*.gif");
  QString chosen;
  try {
    const FileDialogAnswer answer = dialogDriver().fileDialog(request);
    if (answer.accepted && !answer.files.isEmpty()) chosen = answer.files.first();
  } catch (const std::exception& e) {
    Fail(e);
  }
  setEnabled(true);
  if (!chosen.isEmpty()) ReadPicture(chosen, false);
}

void InfoForm::Image1_OLEDragDrop(const QStringList& files) {
  if (readOnly_ || refused_ || reading_ || !Image1 || files.isEmpty()) return;
  const QString dropped = files.first();
  if (!isPictureExtension(dropped)) {
    MsgBox(QStringLiteral("Only Graphics Can Be Dropped ! "));
    return;
  }
  ReadPicture(dropped, true);
}

void InfoForm::ReadPicture(const QString& path, bool dropped) {
  const auto ended = [this] {
    ShowHint();
    UpdateControls();
  };
  picture_.start(this, path, dropped, ended, [this, path, dropped](const DroppedFile& read) {
    Image1->setPicture(read.picture);
    if (dropped) SetHint(false);
    pendingPicture_ = path;
    pendingBytes_ = read.bytes;
    Label2->setCaption(QStringLiteral("1"));
  });
  ended();
}

void InfoForm::Timer1_Timer() {
  if (isVisible()) ZOrder(0);
}

void InfoForm::Form_Unload(int& cancel) {
  if (Changed() && !readOnly_ && !refused_) {
    const int answer =
        MsgBox(kind_.closingQuestion + QStringLiteral("\r\n") + name_ + QStringLiteral(" ?"),
               vbYesNoCancel + vbQuestion);
    if (answer == vbCancel) {
      cancel = 1;
      return;
    }
    // A save that cannot take the text keeps the form open with it.
    if (answer == vbYes && !SaveInfoFile()) {
      cancel = 1;
      return;
    }
    // Dropped: a text a refused save kept, which this window took back, goes with it.
    if (answer == vbNo && tookKeptNote_) ForgetUnsavedNote(read_.infoPath);
  }
  Timer1->setEnabled(false);
  try {
    const QString keyX = FromLibraryManager() ? kind_.managerPosX : kind_.consolePosX;
    const QString keyY = FromLibraryManager() ? kind_.managerPosY : kind_.consolePosY;
    SaveSettings(QStringLiteral("Startup"),
                 {{keyX, QString::number(Left())}, {keyY, QString::number(Top())}});
  } catch (const std::exception&) {
  }
  // The library manager is enabled again by the hand-back its opening arranged.
  if (!FromLibraryManager()) ToolFormClosed(*this);
}

bool InfoForm::ShowFromLibraryManager(int kindFolder, const QString& name, QWidget* opener,
                                      ReferenceInfoMarker* marker) {
  const QString problem = ReferenceNameProblem(name);
  if (!problem.isEmpty()) {
    MsgBox(problem, vbOKOnly + vbExclamation);
    return false;
  }
  InfoForm* open = nullptr;
  switch (kindFolder) {
    case 5:
      open = isLoaded<GenInfo>() ? &form<GenInfo>() : nullptr;
      break;
    case 6:
      open = isLoaded<ArtProf>() ? &form<ArtProf>() : nullptr;
      break;
    case 7:
      open = isLoaded<AlbInfo>() ? &form<AlbInfo>() : nullptr;
      break;
    default:
      return false;
  }
  // Still open from the console: it closes first (asking about unsaved notes).
  if (open && !unload(*open)) return false;

  gInfoRequest = QStringLiteral("D") + name;
  gNextMarker = marker;
  if (opener) opener->setEnabled(false);
  InfoForm* shown = nullptr;
  if (kindFolder == 5)
    shown = &form<GenInfo>();
  else if (kindFolder == 6)
    shown = &form<ArtProf>();
  else
    shown = &form<AlbInfo>();
  gNextMarker = nullptr;
  if (!shown->isFormLoaded()) {
    if (opener) opener->setEnabled(true);
    return false;
  }
  reenableOnUnload(*shown, opener);
  shown->Show();
  return true;
}

}  // namespace tarvo
