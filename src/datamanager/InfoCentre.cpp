#include "datamanager/InfoCentre.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <memory>

#include "app/FsystemControl.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "datamanager/InfoForm.h"
#include "datamanager/QueuedNotes.h"
#include "datamanager/ReferenceInfoFile.h"
#include "library/EditorFields.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/FontFit.h"
#include "platform/forms/Picture.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/shell/KnownFolders.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

constexpr VbColorValue kNoteBackground = 0x404040;  // RGB 64, 64, 64
constexpr VbColorValue kSavingBackground = 0xFFFFFF;

bool isPictureExtension(const QString& path) {
  const QString ext = UCase(QFileInfo(path).suffix());
  return ext == QLatin1String("BMP") || ext == QLatin1String("GIF") || ext == QLatin1String("JPG");
}

// True when `path` is `folder` or lies inside it.
bool isWithin(const QString& path, const QString& folder) {
  return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

const QString kReading = QStringLiteral("Reading from the disk, please wait...");
const QString kHint =
    QStringLiteral("Please Double Click Or Drag And Drop To Add A Graphic For This Title.");

// The end of a title's save: one the disk refused, or that met a note another program wrote
// since the window read it, is said and its note kept for the title's next opening (unless a
// later save of the title is on its way, which holds a newer note); one that worked makes a note
// kept before old.
// `hadFile`: the disk held the file when the writer came to the save, which a refused save
// leaves as it was.
void noteWritten(const QString& path, const QString& text, bool hadFile, std::exception_ptr error) {
  if (!error) {
    ForgetUnsavedNote(path);
    return;
  }
  const bool later = IsSaveQueued(path);
  if (!later) KeepUnsavedNote(path, text);
  const QString name = QStringLiteral("The note \"") + QFileInfo(path).fileName();
  if (const std::optional<FileContent> found = FoundChangedOnDisk(error)) {
    SayNotSaved(name + (found->state == FileContent::State::Unreadable
                            ? QStringLiteral("\" was not saved: its file can no longer be read")
                            : QStringLiteral("\" was not saved: its file changed on the disk "
                                             "after this window read it")),
                error,
                QStringLiteral("The file keeps what it holds, and the music plays on. ") +
                    (later ? QStringLiteral("A later save of this note is on its way.")
                           : QStringLiteral("The note is kept: opening the title again shows it, "
                                            "to save it over what the file holds then.")));
    return;
  }
  SayNotSaved(name + QStringLiteral("\" could not be saved"), error,
              // A new note has no file to keep what it held (the error says no file was made).
              QString::fromLatin1(hadFile ? "The file keeps what it held before, and the music "
                                            "plays on. "
                                          : "The music plays on. ") +
                  (later ? QStringLiteral("A later save of this note is on its way.")
                         : QStringLiteral("The note is kept: opening the title again shows it, "
                                          "to save it once the disk takes it.")));
}

// A title's ".txt" files on the disk, with the new titles still waiting for the writer.
QStringList titlesOf(const QString& topic) {
  QStringList titles;
  // Only "txt" in lower case marks a title.
  for (const QString& name : gFso.Files(topic))
    if (QFileInfo(name).suffix() == QLatin1String("txt")) titles << name;
  const QString folder = BackgroundWriter::pathKey(topic);
  for (const QString& path : QueuedSavesUnder(topic)) {
    const QFileInfo queued(path);
    const QString name = queued.fileName();
    if (BackgroundWriter::pathKey(queued.path()).compare(folder, Qt::CaseInsensitive) != 0 ||
        queued.suffix() != QLatin1String("txt") || name.startsWith(u'.') ||
        titles.contains(name, Qt::CaseInsensitive) || !QueuedBytes(path))
      continue;
    titles << name;
  }
  std::sort(titles.begin(), titles.end(), ListingLess);
  return titles;
}

// What a list of the Info Bank lists, as a reader thread found it: the folder (for the categories
// the bank's root, which the read finds), whether it is there, and its subfolders (categories,
// topics) or titles.
struct FolderRead {
  QString folder;
  bool exists = false;
  QStringList names;
  QString error;  // a folder that could not be listed: why
};

FolderRead readFolder(int list, const QString& folder) {
  FolderRead read;
  try {
    read.folder = list == 0 ? gFso.BuildPath(App::Path(), QStringLiteral("Info Bank")) : folder;
    read.exists = gFso.FolderExists(read.folder);
    if (read.exists) read.names = list == 2 ? titlesOf(read.folder) : gFso.SubFolders(read.folder);
  } catch (const std::exception& e) {
    read.error = describe(e);
  }
  return read;
}

// The report of a change of the Info Bank the writer made: one the disk refused is said.
BackgroundWriter::Report sayIfNotMade(const QString& what, const QString& after) {
  return [what, after](std::exception_ptr error) {
    if (error) SayNotSaved(what, error, after);
  };
}

}  // namespace

InfoCentre::InfoCentre() {
  setObjectName(QStringLiteral("InfoCentre"));
  setCaption(QStringLiteral("Info Centre"));
  setFixedSize(760, 520);

  static const char* const kHeadings[] = {"Categories", "Topics", "Titles"};
  for (int k = 0; k < 3; ++k) {
    const int x = 12 + k * 168;
    Label1[size_t(k)] = new Label(this, QStringLiteral("Label1"));
    Label1[size_t(k)]->setCaption(QString::fromLatin1(kHeadings[k]));
    Label1[size_t(k)]->setGeometry(x, 8, 160, 20);
    List1[size_t(k)] = new ListBox(this, QStringLiteral("List1"));
    List1[size_t(k)]->setGeometry(x, 30, 160, 180);
    List1[size_t(k)]->onClick = [this, k] { List1_Click(k); };
    Command1[size_t(k)] = new CommandButton(this, QStringLiteral("Command1"));
    Command1[size_t(k)]->setCaption(QStringLiteral("New"));
    Command1[size_t(k)]->setGeometry(x, 214, 52, 26);
    Command1[size_t(k)]->onClick = [this, k] { Command1_Click(k); };
    Command2[size_t(k)] = new CommandButton(this, QStringLiteral("Command2"));
    Command2[size_t(k)]->setCaption(QStringLiteral("Delete"));
    Command2[size_t(k)]->setGeometry(x + 54, 214, 52, 26);
    Command2[size_t(k)]->onClick = [this, k] { Command2_Click(k); };
    Command3[size_t(k)] = new CommandButton(this, QStringLiteral("Command3"));
    Command3[size_t(k)]->setCaption(QStringLiteral("Rename"));
    Command3[size_t(k)]->setGeometry(x + 108, 214, 52, 26);
    scaleFont(Command3[size_t(k)], 0.9);  // the caption fits the button's width
    Command3[size_t(k)]->onClick = [this, k] { Command3_Click(k); };
  }

  Label4 = new Label(this, QStringLiteral("Label4"));
  Label4->setGeometry(12, 248, 496, 20);
  Text1 = new TextBox(this, QStringLiteral("Text1"), true);
  Text1->setGeometry(12, 270, 496, 200);
  Text1->setBackColor(kNoteBackground);
  Text1->setForeColor(vbWhite);
  Text1->onChange = [this] { Text1_Change(); };

  Image1 = new Image(this, QStringLiteral("Image1"));
  Image1->setGeometry(522, 30, 226, 300);
  Image1->setStretch(true);
  Image1->setOLEDropMode(vbOLEDropManual);
  Image1->onDblClick = [this] { Image1_DblClick(); };
  Image1->onOLEDragDrop = [this](const QStringList& files) { Image1_OLEDragDrop(files); };
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setCaption(kHint);
  Label2->setWordWrap(true);
  Label2->setAlignment(vbCenter);
  Label2->setGeometry(522, 336, 226, 60);
  Label3 = new Label(this, QStringLiteral("Label3"));
  Label3->setCaption(QStringLiteral("0"));
  Label3->hide();

  Command5 = new CommandButton(this, QStringLiteral("Command5"));
  Command5->setCaption(QStringLiteral("Save And Close"));
  Command5->setGeometry(12, 480, 140, 30);
  Command5->onClick = [this] { Command5_Click(); };
  Command4 = new CommandButton(this, QStringLiteral("Command4"));
  Command4->setCaption(QStringLiteral("Close"));
  Command4->setGeometry(408, 480, 100, 30);
  Command4->onClick = [this] { Command4_Click(); };

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setHandler([this] { Timer1_Timer(); });
  Timer1->setInterval(2000);
}

bool InfoCentre::Changed() const { return Label3->Caption() == QLatin1String("1"); }

QString InfoCentre::Selected(int index) const {
  const ListBox* list = List1[size_t(index)];
  return list->ListIndex() < 0 ? QString() : Trim(list->List(list->ListIndex()));
}

void InfoCentre::SetTitleOpen(bool open) {
  titleOpen_ = open;
  UpdateControls();
}

void InfoCentre::UpdateControls() {
  // A look at the disk before a change holds the lists where they are; a list being read leaves
  // the lists to click (a click asks for another), but nothing to change until it has come.
  const bool changes = !readOnly_ && !checking_ && !listing_;
  for (int k = 0; k < 3; ++k) {
    List1[size_t(k)]->setEnabled(!checking_);
    Command1[size_t(k)]->setEnabled(changes);
    Command2[size_t(k)]->setEnabled(changes);
    Command3[size_t(k)]->setEnabled(changes);
  }
  Command5->setEnabled(!readOnly_ && !checking_ && !picture_.reading());
  Text1->setLocked(readOnly_ || !titleOpen_ || checking_);
  Text1->plainTextEdit()->setPlaceholderText(reading_ || listing_ || checking_ ? kReading
                                                                               : QString());
}

void InfoCentre::SetHint(bool wanted) {
  hintWanted_ = wanted;
  ShowHint();
}

void InfoCentre::ShowHint() {
  Label2->setCaption(picture_.reading() ? kReading : kHint);
  Label2->setVisible(picture_.reading() || hintWanted_);
}

void InfoCentre::SetNoteBackground(bool saving) {
  Text1->setBackColor(saving ? kSavingBackground : kNoteBackground);
  Text1->Refresh();
}

void InfoCentre::ShowDefaultPicture() {
  Image1->setPicture(DefaultInfoPicture());
  SetHint(true);
}

void InfoCentre::Form_Load() {
  Move(
      Val(GetSetting(QStringLiteral("Startup"), QStringLiteral("InfocPosx"), QStringLiteral("0"))),
      Val(GetSetting(QStringLiteral("Startup"), QStringLiteral("InfocPosy"), QStringLiteral("0"))));
  Show();
  readOnly_ = !gDmanAccess;
  if (readOnly_) setCaption(Caption() + QStringLiteral("(Read Only)"));
  SetTitleOpen(false);
  Label4->setCaption(QStringLiteral("Tarvo 2007"));
  ShowDefaultPicture();
  FillCategoryList();
}

// ---- Lists -----------------------------------------------------------------------------------

void InfoCentre::List1_Click(int index) {
  if (filling_ || checking_ || List1[size_t(index)]->ListIndex() < 0) return;
  DropTitleRead();
  DropPictureRead();
  ShowDefaultPicture();
  if (Changed()) {
    if (MsgBox(QStringLiteral("Save Changes to \n") + CurrentPath + QStringLiteral(" ?"),
               vbYesNo + vbQuestion) == vbYes) {
      SaveTitle();
    } else {
      DiscardEdits();
      Label3->setCaption(QStringLiteral("0"));
    }
  }
  filling_ = true;
  Text1->setText(QString());
  filling_ = false;
  SetTitleOpen(false);
  Label3->setCaption(QStringLiteral("0"));
  Label4->setCaption(App::Title());
  pendingPicture_.clear();
  if (index == 0)
    FillTopicList();
  else if (index == 1)
    FillTitleList();
  else
    OpenTitle();
}

void InfoCentre::FillCategoryList() { ListFolder(0, QString()); }

void InfoCentre::FillTopicList() {
  filling_ = true;
  List1[1]->Clear();
  List1[2]->Clear();
  filling_ = false;
  CurrentPath = gFso.BuildPath(BankRoot, Selected(0));
  ListFolder(1, CurrentPath);
}

void InfoCentre::FillTitleList() {
  filling_ = true;
  List1[2]->Clear();
  filling_ = false;
  CurrentPath = gFso.BuildPath(gFso.BuildPath(BankRoot, Selected(0)), Selected(1));
  ListFolder(2, CurrentPath);
}

void InfoCentre::ListFolder(int index, const QString& folder) {
  const int serial = ++readSerial_;
  listing_ = true;
  UpdateControls();
  ReadBesideTheEventLoop<FolderRead>(
      this, [index, folder] { return readFolder(index, folder); },
      [this, index, serial](const FolderRead& read) {
        // A click that asked for another list since, or for a title, is what the DJ wants.
        if (serial != readSerial_) return;
        listing_ = false;
        UpdateControls();
        filling_ = true;
        if (read.exists) {
          if (index == 0)
            for (ListBox* list : List1) list->Clear();
          for (const QString& name : read.names) List1[size_t(index)]->AddItem(name);
        }
        if (index == 0) {
          BankRoot = read.folder;
          CurrentPath = BankRoot;
          Text1->setText(QString());
          Label3->setCaption(QStringLiteral("0"));
        }
        filling_ = false;
        if (index == 0) SetTitleOpen(false);
        if (!read.error.isEmpty())
          MsgBox(read.error);
        else if (index == 2 && !read.exists)
          MsgBox(QStringLiteral("not found"));
      });
}

void InfoCentre::OpenTitle() {
  const QString topic = gFso.BuildPath(gFso.BuildPath(BankRoot, Selected(0)), Selected(1));
  const QString title = Selected(2);
  CurrentPath = gFso.BuildPath(topic, title);
  const QString base = QFileInfo(title).completeBaseName();
  DropTitleRead();
  reading_ = true;
  const int serial = readSerial_;
  UpdateControls();
  // A save still waiting for the writer is read back as what the title holds.
  ReadBesideTheEventLoop<TitleRead>(
      this,
      [path = CurrentPath, topic, base] {
        TitleRead read;
        read.note = ReadNoteContent(path);
        if (read.note.isMissing()) return read;
        QStringList files;
        try {
          files = gFso.Files(topic);
        } catch (const std::exception&) {
          // The pictures of a folder that cannot be listed are passed over.
        }
        read.pictures = ReadNotePictures(topic, files, base);
        return read;
      },
      [this, serial, path = CurrentPath, title](const TitleRead& read) {
        if (serial != readSerial_) return;
        reading_ = false;
        UpdateControls();
        if (path == CurrentPath) FillTitle(title, read);
      });
}

void InfoCentre::DropTitleRead() {
  ++readSerial_;
  reading_ = false;
  listing_ = false;
  UpdateControls();
}

void InfoCentre::DropPictureRead() {
  if (!picture_.reading()) return;
  picture_.drop();
  ShowHint();
  UpdateControls();
}

void InfoCentre::FillTitle(const QString& title, const TitleRead& read) {
  if (read.note.isMissing()) {
    if (!Image1->HasPicture()) ShowDefaultPicture();
    return;
  }
  if (!read.note.isBytes()) {
    MsgBox(read.note.reason);
    if (!Image1->HasPicture()) ShowDefaultPicture();
    return;
  }
  title_ = read;
  filling_ = true;
  Text1->setText(InfoTextFromLines(DecodeLines(title_.note.bytes)));
  filling_ = false;
  Label4->setCaption(title);
  Label3->setCaption(QStringLiteral("0"));
  SetTitleOpen(true);
  tookKeptNote_ = false;
  // The note of a save the disk refused comes back, unsaved, to be saved again.
  if (!readOnly_) {
    if (const std::optional<QString> kept = TakeUnsavedNote(CurrentPath)) {
      Text1->setText(*kept);
      tookKeptNote_ = true;
    }
  }
  PictureBase =
      gFso.BuildPath(gFso.GetParentFolderName(CurrentPath), QFileInfo(title).completeBaseName());
  Image1->setPicture(QImage());
  if (!title_.pictures.error.isEmpty()) {
    MsgBox(title_.pictures.error);
  } else if (!title_.pictures.shown.isEmpty()) {
    Image1->setPicture(title_.pictures.picture);
    SetHint(false);
  }
  if (!Image1->HasPicture()) ShowDefaultPicture();
}

void InfoCentre::DiscardEdits() {
  if (!tookKeptNote_) return;
  tookKeptNote_ = false;
  ForgetUnsavedNote(CurrentPath);
}

// ---- New, rename, delete ---------------------------------------------------------------------

std::optional<QString> InfoCentre::CheckedName(const QString& answer, int limit,
                                               const QString& tooLong) {
  const QString name = Trim(answer);
  if (!ValidateFileName(name)) return std::nullopt;
  if (name.size() > limit) {
    MsgBox(tooLong);
    return std::nullopt;
  }
  return name;
}

template <class Result>
void InfoCentre::CheckBeside(std::function<Result()> look,
                             std::function<void(const Result&)> then) {
  checking_ = true;
  UpdateControls();
  ReadBesideTheEventLoop<Result>(
      this, std::move(look), [this, then = std::move(then)](const Result& found) {
        checking_ = false;
        UpdateControls();
        then(found);
      });
}

void InfoCentre::Command1_Click(int index) {
  if (readOnly_ || checking_ || listing_) return;
  if (Changed()) {
    if (MsgBox(QStringLiteral("Save Changes to \n") + CurrentPath + QStringLiteral(" ?"),
               vbYesNo + vbQuestion) == vbYes)
      SaveTitle();
    else
      Label3->setCaption(QStringLiteral("0"));
  }
  if (index == 0)
    NewCategory();
  else if (index == 1)
    NewTopic();
  else
    NewTitle();
}

void InfoCentre::NewCategory() {
  const std::optional<QString> typed =
      CheckedName(InputBox(QStringLiteral("Please Enter New Info Centre Category"),
                           QStringLiteral("New Category")),
                  20, QStringLiteral("Category Names Cannot be longer than 20 Characters"));
  if (!typed) return;
  const QString name = ProperCase(*typed);
  AddEntry(0, name, gFso.BuildPath(BankRoot, name),
           QStringLiteral("Info Centre Category ") + name +
               QStringLiteral(" Already Exists\nPlease Choose Another Category Name !"));
}

void InfoCentre::NewTopic() {
  const QString category = Selected(0);
  if (List1[0]->ListIndex() < 0) {
    MsgBox(QStringLiteral("Please Select or Create A Category To Contain Your New Topic !"));
    return;
  }
  const std::optional<QString> typed =
      CheckedName(InputBox(QStringLiteral("Please Enter Topic Name For Category :-\n") + category,
                           QStringLiteral("New Topic")),
                  20, QStringLiteral("Topic Names Cannot be longer than 20 Characters  "));
  if (!typed) return;
  const QString name = ProperCase(*typed);
  AddEntry(1, name, gFso.BuildPath(gFso.BuildPath(BankRoot, category), name),
           QStringLiteral("Topic Name ") + name + QStringLiteral("\nIn Category ") + category +
               QStringLiteral(" Already Exists\nPlease Choose Another Topic Name !"));
}

void InfoCentre::NewTitle() {
  const QString category = Selected(0);
  const QString topic = Selected(1);
  if (List1[1]->ListIndex() < 0) {
    MsgBox(QStringLiteral("Please Select or Create A Topic To Contain Your New Title !"));
    return;
  }
  const std::optional<QString> typed =
      CheckedName(InputBox(QStringLiteral("Please Enter Title Name For Topic :-\n") + topic,
                           QStringLiteral("New Title")),
                  30, QStringLiteral("Title Names Cannot be longer than 30 Characters"));
  if (!typed) return;
  const QString name = ProperCase(*typed + QStringLiteral(".txt"));
  AddEntry(2, name, gFso.BuildPath(gFso.BuildPath(gFso.BuildPath(BankRoot, category), topic), name),
           QStringLiteral("Title Name ") + name + QStringLiteral("\nIn ") + category +
               QLatin1Char('/') + topic +
               QStringLiteral(" Already Exists\nPlease Choose Another Title Name !"));
}

void InfoCentre::AddEntry(int index, const QString& name, const QString& path,
                          const QString& existsMessage) {
  // What is there is looked at beside the event loop; the entry is made by the writer of the
  // queued saves, which every reader sees made from then on.
  struct Look {
    bool exists = false;
    bool inTheWay = false;  // a file where a folder is to be made
    bool folderThere = false;
    QString error;
  };
  CheckBeside<Look>(
      [index, path] {
        Look look;
        try {
          look.exists = index < 2 ? gFso.FolderExists(path) : NoteFileExists(path);
          if (look.exists) return look;
          look.inTheWay = index < 2 && gFso.FileExists(path);
          look.folderThere = gFso.FolderExists(gFso.GetParentFolderName(path));
        } catch (const std::exception& e) {
          look.error = describe(e);
        }
        return look;
      },
      [this, index, name, path, existsMessage](const Look& look) {
        if (!look.error.isEmpty()) {
          MsgBox(look.error);
          setEnabled(true);
          return;
        }
        if (look.exists) {
          MsgBox(existsMessage);
          return;
        }
        const QString source = QStringLiteral("InfoCentre:AddEntry");
        try {
          // A name taken by a file, and a folder that has gone, are said now.
          if (look.inTheWay) raiseFsError(vbErrFileAlreadyExists, source, path);
          if (!look.folderThere)
            raiseFsError(vbErrPathNotFound, source, gFso.GetParentFolderName(path));
          if (index < 2) {
            QueueChanges(QueuedChanges().makeFolder(path), source,
                         sayIfNotMade(u'"' + name + QStringLiteral("\" could not be made"),
                                      QStringLiteral("The music plays on; make it again once the "
                                                     "disk takes it.")));
          } else {
            // Selecting the title lists it and reads it back before the writer has made it.
            QueueSave(path,
                      EncodeLines({QStringLiteral("New Title ") + name +
                                   QStringLiteral(" Created On: ") +
                                   Format(Now(), QStringLiteral("General Date"))}),
                      source,
                      sayIfNotMade(QStringLiteral("The new title \"") + name +
                                       QStringLiteral("\" could not be made"),
                                   QStringLiteral("The music plays on; make the title again once "
                                                  "the disk takes it.")));
          }
          CurrentPath = path;
          // Selecting it lists what it holds; a new title opens and shows its creation line.
          List1[size_t(index)]->AddItem(name);
          List1[size_t(index)]->setListIndex(List1[size_t(index)]->NewIndex());
        } catch (const std::exception& e) {
          MsgBox(describe(e));
          setEnabled(true);
        }
      });
}

void InfoCentre::Command3_Click(int index) {
  ListBox* list = List1[size_t(index)];
  if (readOnly_ || checking_ || listing_ || list->ListIndex() < 0) return;
  const int limit = index == 2 ? 30 : 20;
  const QString old = Selected(index);
  const QString typed = Trim(
      InputBox(QStringLiteral("Please Enter New Name for ") + old, QStringLiteral("Rename"), old));
  if (typed.size() > limit) {
    MsgBox(Label1[size_t(index)]->Caption() + QStringLiteral(" Cannot be longer that ") +
           QString::number(limit) + QStringLiteral(" Characters !"));
    return;
  }
  QString name = ProperCase(typed);
  if (!CheckedName(name, limit, QString())) return;
  if (MsgBox(QStringLiteral("Rename ") + old + QStringLiteral(" To ") + name + QStringLiteral(" ?"),
             vbYesNo + vbQuestion) != vbYes)
    return;

  QString path = BankRoot;
  for (int k = 0; k <= index; ++k) path = gFso.BuildPath(path, Selected(k));
  const QString parent = gFso.GetParentFolderName(path);
  if (index == 2 && !name.endsWith(QLatin1String(".txt"))) name += QStringLiteral(".txt");
  const QString target = gFso.BuildPath(parent, name);
  const QString oldBase = gFso.BuildPath(parent, QFileInfo(old).completeBaseName());
  const int row = list->ListIndex();
  // What is there is looked at beside the event loop; the rename is made by the writer of the
  // queued saves, behind a save still waiting in what is renamed (under the name it was handed in
  // with), and every reader sees the new name at once.
  struct Look {
    bool there = false;
    bool taken = false;
    QString resolved;  // the entry's own spelling on the disk
    QString picture;   // a title's picture, renamed with it
    QString error;
  };
  CheckBeside<Look>(
      [index, path, target, oldBase] {
        Look look;
        try {
          look.there = index < 2 ? gFso.FolderExists(path) : gFso.FileExists(path);
          if (!look.there) return look;
          look.taken = index < 2 ? gFso.FolderExists(target) : gFso.FileExists(target);
          if (look.taken) return look;
          look.resolved = gFso.ResolvePath(path);
          if (index == 2) look.picture = FindPicture(oldBase);
        } catch (const std::exception& e) {
          look.error = describe(e);
        }
        return look;
      },
      [this, index, old, name, path, parent, target, row](const Look& look) {
        if (!look.error.isEmpty()) {
          MsgBox(look.error);
          setEnabled(true);
          return;
        }
        if (!look.there) return;
        if (look.taken) {
          MsgBox(QStringLiteral("Cannot Rename ") + old + QStringLiteral(" To ") + name +
                 (index < 2 ? QStringLiteral("\nFolder Name Already Exists !")
                            : QStringLiteral("\nFile Name Already Exists !")));
          return;
        }
        QueuedChanges changes;
        changes.rename(look.resolved, target);
        if (index < 2) {
          // A title open below the renamed folder goes on under the folder's new name.
          for (QString* p : {&CurrentPath, &PictureBase}) {
            if (isWithin(*p, path)) *p = target + p->mid(path.size());
          }
          for (NotePictures::File& file : title_.pictures.files) {
            if (isWithin(file.path, path)) file.path = target + file.path.mid(path.size());
          }
          MoveUnsavedNotesUnder(path, target);
        } else {
          const QString newBase = gFso.BuildPath(parent, QFileInfo(name).completeBaseName());
          if (!look.picture.isEmpty()) {
            const QString to = newBase + QLatin1Char('.') + QFileInfo(look.picture).suffix();
            changes.rename(look.picture, to);
            // What the window read of the picture goes with it.
            for (NotePictures::File& file : title_.pictures.files)
              if (file.path.compare(look.picture, Qt::CaseInsensitive) == 0) file.path = to;
          }
          Label4->setCaption(name);
          CurrentPath = target;
          PictureBase = newBase;
          MoveUnsavedNotesUnder(path, CurrentPath);
        }
        QueueChanges(changes, QStringLiteral("InfoCentre:Rename"),
                     sayIfNotMade(u'"' + old + QStringLiteral("\" could not be renamed to \"") +
                                      name + u'"',
                                  QStringLiteral("It keeps its old name.")));
        filling_ = true;
        List1[size_t(index)]->setList(row, name);
        filling_ = false;
      });
}

void InfoCentre::Command2_Click(int index) {
  ListBox* list = List1[size_t(index)];
  if (readOnly_ || checking_ || listing_ || list->ListIndex() < 0) return;
  const QString name = Selected(index);
  if (MsgBox(QStringLiteral("Delete ") + name + QStringLiteral(" ?"), vbYesNo + vbQuestion) !=
      vbYes)
    return;
  QString path = BankRoot;
  for (int k = 0; k <= index; ++k) path = gFso.BuildPath(path, Selected(k));
  const QString base =
      gFso.BuildPath(gFso.GetParentFolderName(path), QFileInfo(name).completeBaseName());
  const int row = list->ListIndex();
  // What is there is looked at, and counted, beside the event loop; the delete is made by the
  // writer of the queued saves, behind a save still waiting in what is deleted, so that the save
  // never brings back what the DJ deletes, and every reader finds it gone at once.
  struct Look {
    bool there = false;
    QString resolved;  // the entry's own spelling on the disk
    QString picture;   // a title's picture, deleted with it
    qsizetype subfolders = 0;
    qsizetype files = 0;
    QString error;
  };
  CheckBeside<Look>(
      [index, path, base] {
        Look look;
        try {
          look.there = index == 2 ? gFso.FileExists(path) : gFso.FolderExists(path);
          if (!look.there) return look;
          look.resolved = gFso.ResolvePath(path);
          if (index == 2) {
            look.picture = FindPicture(base);
          } else {
            const QStringList subfolders = gFso.SubFolders(path);
            look.subfolders = subfolders.size();
            look.files = gFso.Files(path).size();
            for (const QString& sub : subfolders)
              look.files += gFso.Files(gFso.BuildPath(path, sub)).size();
          }
        } catch (const std::exception& e) {
          look.error = describe(e);
        }
        return look;
      },
      [this, index, name, path, row](const Look& look) {
        if (!look.error.isEmpty()) {
          MsgBox(look.error);
          setEnabled(true);
          return;
        }
        if (!look.there) return;
        if (index < 2 && (look.subfolders > 0 || look.files > 0) &&
            MsgBox(QStringLiteral("Deleting The Folder: ") + name +
                       QStringLiteral(" Will Also Delete:-\n") + QString::number(look.subfolders) +
                       QStringLiteral(" SubFolders And ") + QString::number(look.files) +
                       QStringLiteral(" Files\nContinue With Delete ?"),
                   vbYesNo + vbExclamation) != vbYes)
          return;
        QueuedChanges changes;
        changes.remove(look.resolved);
        if (!look.picture.isEmpty()) changes.remove(look.picture);
        QueueChanges(changes, QStringLiteral("InfoCentre:Delete"),
                     sayIfNotMade(u'"' + name + QStringLiteral("\" could not be deleted"),
                                  QStringLiteral("What could not be deleted is still there.")));
        if (index < 2) Label4->setCaption(QString());
        ForgetUnsavedNotesUnder(path);
        if (isWithin(CurrentPath, path)) DropTitleRead();
        // The open title was deleted with it: nothing is left to save into.
        if (titleOpen_ && isWithin(CurrentPath, path)) {
          DropPictureRead();
          filling_ = true;
          Text1->setText(QString());
          filling_ = false;
          SetTitleOpen(false);
          Label3->setCaption(QStringLiteral("0"));
          Label4->setCaption(QString());
          pendingPicture_.clear();
          CurrentPath = gFso.GetParentFolderName(path);
          ShowDefaultPicture();
        }
        ListBox* list = List1[size_t(index)];
        filling_ = true;
        list->RemoveItem(row);
        if (index == 0) List1[1]->Clear();
        if (index <= 1) List1[2]->Clear();
        list->setListIndex(-1);
        filling_ = false;
      });
}

// ---- Note and picture ------------------------------------------------------------------------

void InfoCentre::Text1_Change() {
  if (!filling_) Label3->setCaption(QStringLiteral("1"));
}

bool InfoCentre::SaveTitle() {
  DoEvents();
  // Only an open title is saved, and only over what the window read of it.
  if (!titleOpen_) return true;
  SetNoteBackground(true);
  bool saved = true;
  const QString source = QStringLiteral("InfoCentre:SaveTitle");
  if (!pendingPicture_.isEmpty() && !PictureBase.isEmpty()) {
    // The picture, as the window read it when the DJ chose it, is written by the writer of the
    // queued saves over what the window read there; one the disk refuses is said when the writer
    // meets it.
    const QString target =
        title_.pictures.targetFor(PictureBase, QFileInfo(pendingPicture_).suffix());
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(pendingPicture_).absoluteFilePath())
      QueuePictureSave(pendingBytes_, target, title_.pictures.readAt(target), source,
                       SayIfPictureNotSaved(QFileInfo(CurrentPath).fileName()));
  }
  try {
    // The note is written by the writer of the queued saves: the form answers at once whatever
    // the disk takes, and the title reads the new note meanwhile. The writer looks at the file
    // first: one that another program changed since this window read it is not written over.
    const auto onDisk = std::make_shared<bool>(true);
    QueueSave(
        CurrentPath, EncodeText(Text1->Text()), source,
        [path = CurrentPath, text = Text1->Text(), onDisk](std::exception_ptr error) {
          noteWritten(path, text, *onDisk, error);
        },
        [path = CurrentPath, read = title_.note, source, onDisk] {
          *onDisk = !RequireUnchangedSince(path, read, source).isMissing();
        });
    tookKeptNote_ = false;
  } catch (const std::exception& e) {
    MsgBox(describe(e));
    setEnabled(true);
    saved = false;
  }
  if (saved) {
    if (!KeepText) {
      filling_ = true;
      Text1->setText(QString());
      filling_ = false;
      Label4->setCaption(QString());
      SetTitleOpen(false);
    }
    KeepText = false;
    Label3->setCaption(QStringLiteral("0"));
  }
  SetNoteBackground(false);
  return saved;
}

void InfoCentre::ReadPicture(const QString& path, bool dropped) {
  const auto ended = [this] {
    ShowHint();
    UpdateControls();
  };
  picture_.start(this, path, dropped, ended, [this, path](const DroppedFile& read) {
    Image1->setPicture(read.picture);
    pendingPicture_ = path;
    pendingBytes_ = read.bytes;
    Label3->setCaption(QStringLiteral("1"));
    SetHint(false);
  });
  ended();
}

void InfoCentre::Image1_DblClick() {
  if (readOnly_ || !titleOpen_ || checking_) return;
  setEnabled(false);
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.title = QStringLiteral("Add / Replace A Graphic");
  request.initialFolder = MyDocumentsFolder();
  request.filter = QStringLiteral("Pictures(*.bmp;*.jpg;*.gif)|*.bmp;*.jpg;*.gif");
  const FileDialogAnswer answer = dialogDriver().fileDialog(request);
  setEnabled(true);
  if (answer.accepted && !answer.files.isEmpty() && !answer.files.first().isEmpty())
    ReadPicture(answer.files.first(), false);
}

void InfoCentre::Image1_OLEDragDrop(const QStringList& files) {
  if (readOnly_ || !titleOpen_ || checking_ || files.isEmpty()) return;
  const QString dropped = files.first();
  if (!isPictureExtension(dropped)) {
    MsgBox(QStringLiteral("Only Graphics Can Be Dropped ! "));
    return;
  }
  ReadPicture(dropped, true);
}

void InfoCentre::Timer1_Timer() {
  if (isVisible()) ZOrder(0);
}

// ---- Close -----------------------------------------------------------------------------------

void InfoCentre::Command5_Click() {
  // Greyed while a look before a change, or a picture's read, is under way.
  if (checking_ || picture_.reading()) return;
  if (Changed()) {
    KeepText = true;
    if (!SaveTitle()) return;  // the note stays on the screen, unsaved
  }
  unload(*this);
}

void InfoCentre::Command4_Click() { unload(*this); }

void InfoCentre::Form_Unload(int& cancel) {
  if (Changed()) {
    const int answer = MsgBox(
        QStringLiteral("Do you Want to Save Changes to ..\n") + Selected(2) + QStringLiteral(" ?"),
        vbYesNoCancel + vbQuestion);
    if (answer == vbCancel || (answer == vbYes && !SaveTitle())) {
      cancel = 1;
      return;
    }
    if (answer == vbNo) DiscardEdits();
  }
  Timer1->setEnabled(false);
  try {
    SaveSettings(QStringLiteral("Startup"),
                 {{QStringLiteral("InfocPosx"), QString::number(Left())},
                  {QStringLiteral("InfocPosy"), QString::number(Top())}});
  } catch (const std::exception&) {
  }
  ToolFormClosed(*this);
  if (isLoaded<frmCons>()) {
    frmCons& console = form<frmCons>();
    if (console.isVisible()) {
      console.activateWindow();
      console.setFocus();
    }
  }
}

}  // namespace tarvo
