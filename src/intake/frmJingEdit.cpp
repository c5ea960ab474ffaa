#include "intake/frmJingEdit.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QHash>

#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "intake/IntakeHelpers.h"
#include "intake/PlayableCheck.h"
#include "intake/StagedName.h"
#include "library/LibraryManagerLink.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/DurableBatch.h"
#include "platform/fso/VerifiedCopy.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A folder path as text without trailing separators (the root stays "/").
QString folderText(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

// A WAV file under 10240 bytes: too short for the sound-bite list (DjCheckFile refuses it).
bool isTooSmallWav(const SourcePath& file) {
  struct stat st {};
  return ::stat(file.native().constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 10240 &&
         file.extension().toUpper() == QLatin1String("WAV");
}

}  // namespace

QString frmJingEdit::JingleFileName(const QString& sourceName) {
  // As the file import cleans a display name: the name cleaned whole, its extension cut off and
  // the rest trimmed.
  const qsizetype dot = sourceName.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot < 0 ? QString() : CleanName(sourceName.mid(dot + 1));
  QString title = CleanName(sourceName);
  const qsizetype titleDot = title.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0 && titleDot >= 0) title = Trim(title.left(titleDot));
  // A title beginning with "." would make a hidden file the jingle list never shows, and one with
  // no text left (only format characters before the extension) still needs a name.
  title = fitNameComponent(title);
  if (title.isEmpty()) title = QStringLiteral("Untitled");
  return fitFileName(extension.isEmpty() ? title : title + u'.' + extension);
}

struct frmJingEdit::ImportCounts {
  int imported = 0;
  int existing = 0;
  int tooSmall = 0;
  QStringList unplayable;  // "<path> (<why>)" of the files that are no sound the engine plays
  QStringList missing;     // sources gone since the search
  QString unconfirmed;     // why the disk did not confirm the copies ("" when it did)
  QStringList sameName;    // "<path> (as <name>)": their cleaned name is another file's jingle
};

frmJingEdit::frmJingEdit() {
  setObjectName(QStringLiteral("frmJingEdit"));
  setCaption(QStringLiteral("Jingles / Sound Effects Add"));
  setFixedSize(860, 560);

  Combo1 = new ComboBox(this, QStringLiteral("Combo1"), vbComboDropdownList);
  Combo1->setGeometry(10, 10, 250, 24);
  Combo1->onClick = [this] { Combo1_Click(); };
  Command1 = makeButton(this, "Command1", QStringLiteral("Refresh"), 10, 40, 250, 28);
  Command1->onClick = [this] { Command1_Click(); };
  Dir1 = new DirListBox(this, QStringLiteral("Dir1"));
  Dir1->setGeometry(10, 74, 250, 380);
  Dir1->setToolTipText(QStringLiteral("Double Click An Item To Expand"));
  Dir1->onChange = [this] {
    if (followDir1_) currentFolder_ = SourcePath::fromDisplay(Dir1->Path());
  };
  Command6 = makeButton(this, "Command6", QStringLiteral("Search"), 10, 462, 250, 32);
  Command6->onClick = [this] { Command6_Click(); };

  Lstjing = new ListView(this, QStringLiteral("Lstjing"));
  Lstjing->setGeometry(270, 10, 580, 444);
  Lstjing->setMultiSelect(true);
  Lstjing->setFullRowSelect(true);
  Lstjing->setHideSelection(false);
  Lstjing->setCheckboxes(true);
  const struct {
    const char* heading;
    int twips;
  } columns[] = {{"File Name", 3600}, {"Size", 1100}, {"path", 4200}};
  for (const auto& c : columns)
    Lstjing->ColumnHeaders().Add(0, QString(), QString::fromLatin1(c.heading), c.twips);
  list_ = std::make_unique<ListedRows<JingleRow>>(Lstjing, &frmJingEdit::showRow);
  // The check mark tells which rows were imported; a click cannot change it.
  Lstjing->onItemCheck = [this](ListItem* item) {
    if (!item) return;
    const int index = item->Index() - 1;
    if (index >= 0 && index < list_->size() && item->Checked() != (*list_)[index].imported)
      item->setChecked((*list_)[index].imported);
  };

  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setCaption(QStringLiteral("File Count"));
  Label2->setGeometry(270, 462, 80, 20);
  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setCaption(QStringLiteral("0"));
  Label1->setGeometry(350, 462, 80, 20);
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->setGeometry(440, 460, 410, 24);
  Picture1->setVisible(false);

  Command2 = makeButton(this, "Command2", QStringLiteral("Select All"), 270, 500, 120, 32);
  Command2->onClick = [this] { Command2_Click(); };
  Command3 = makeButton(this, "Command3", QStringLiteral("IMPORT"), 400, 500, 140, 32);
  Command3->onClick = [this] { Command3_Click(); };
  Command5 = makeButton(this, "Command5", QStringLiteral("Delete"), 550, 500, 120, 32);
  Command5->onClick = [this] { Command5_Click(); };
  Command4 = makeButton(this, "Command4", QStringLiteral("Close"), 750, 500, 100, 32);
  Command4->onClick = [this] { Command4_Click(); };
  for (CommandButton* b : {Command2, Command3, Command5}) b->setEnabled(false);

  driveSource_ = [] { return listDrives(); };
}

frmJingEdit::~frmJingEdit() = default;

void frmJingEdit::Form_Initialize() {
  progress_ = std::make_unique<cProgressBar>();
  SetUpWindowColoursBar(*progress_, nullptr);  // drawn into Picture1 from the load on
  progress_->setValue(0);
  progress_->setMax(0);
}

void frmJingEdit::Form_Load() {
  progress_->setDrawObject(Picture1);
  ListDrives();
}

void frmJingEdit::Form_Activate() {
  if (!gDmanRefreshTracks || busy_ || searchFolder_.isEmpty()) return;
  unreadable_.clear();
  try {
    EnableControls(false);
    SearchFiles(true);
    gStopRequested = false;
    EnableControls(true);
    sortRows();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    gStopRequested = false;
    EnableControls(true);
  }
  unreadable_.tell();
}

void frmJingEdit::Form_QueryUnload(int& cancel, int) {
  if (busy_) cancel = 1;
}

void frmJingEdit::Form_Unload(int& cancel) {
  if (busy_) {
    cancel = 1;
    return;
  }
  // A search after the import clears the refresh request; the library manager must still show
  // the jingles copied in.
  if (importedAny_) gDmanRefreshTracks = true;
  if (progress_) progress_->setDrawObject(nullptr);
  if (gLibraryManagerLink) gLibraryManagerLink->enableAndFocus();
  ToolFormClosed(*this);
}

// ---- Rows ---------------------------------------------------------------------------------------

void frmJingEdit::showRow(ListItem& item, const JingleRow& row) {
  item.setText(row.fileName);
  item.setSubItems(1,
                   Format(static_cast<double>(row.bytes) / 1048576.0, QStringLiteral("#0.0000")));
  item.setSubItems(2, row.source.display());
  item.setChecked(row.imported);
}

void frmJingEdit::showRowCount() { Label1->setCaption(QString::number(list_->size())); }

void frmJingEdit::sortRows() {
  list_->sort([](const JingleRow& a, const JingleRow& b) {
    return a.fileName.compare(b.fileName, Qt::CaseInsensitive) < 0;
  });
  showRowCount();
}

bool frmJingEdit::isListed(const SourcePath& file) const { return rowOf(file) >= 0; }

int frmJingEdit::rowOf(const SourcePath& file) const {
  return list_->indexWhere([&file](const JingleRow& row) { return row.source == file; });
}

void frmJingEdit::setCurrentFolder(const SourcePath& folder) {
  followDir1_ = false;
  Dir1->setPath(folder.display());
  followDir1_ = true;
  currentFolder_ = SourcePath::fromDisplay(Dir1->Path());
  if (currentFolder_.isEmpty()) currentFolder_ = folder;
}

// ---- The window ---------------------------------------------------------------------------------

QString frmJingEdit::DriveCaption(const DriveEntry& drive) {
  return (drive.kind == DriveKind::Removable ? QStringLiteral("Removable ( ")
                                             : QStringLiteral("Fixed ( ")) +
         drive.path + QStringLiteral(" )");
}

void frmJingEdit::ListDrives() {
  try {
    fillingDrives_ = true;
    Combo1->Clear();
    drives_.clear();
    EnableControls(false);
    for (DriveEntry& drive : driveSource_()) {
      if (drive.kind == DriveKind::Skipped) continue;
      Combo1->AddItem(DriveCaption(drive));
      drives_.push_back(std::move(drive));
    }
    if (!drives_.empty()) {
      Combo1->setListIndex(0);
      setCurrentFolder(SourcePath::fromDisplay(drives_.front().path));
    }
    fillingDrives_ = false;
  } catch (const std::exception& e) {
    fillingDrives_ = false;
    MsgBox(errorDescription(e));
  }
  EnableControls(true);
}

void frmJingEdit::Combo1_Click() {
  if (fillingDrives_) return;
  try {
    const int index = Combo1->ListIndex();
    if (index < 0 || index >= static_cast<int>(drives_.size())) return;
    const QString path = drives_[static_cast<size_t>(index)].path;
    if (!QFileInfo(path).isDir())
      throw VbError(71, QStringLiteral("Combo1"), QStringLiteral("Disk not ready: ") + path);
    setCurrentFolder(SourcePath::fromDisplay(path));
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    EnableControls(true);
  }
}

void frmJingEdit::EnableControls(bool enabled) {
  busy_ = !enabled;
  Command6->setCaption(enabled ? QStringLiteral("Search") : QStringLiteral("STOP"));
  Picture1->setVisible(!enabled);
  for (QWidget* w :
       {static_cast<QWidget*>(Lstjing), static_cast<QWidget*>(Combo1), static_cast<QWidget*>(Dir1),
        static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command4)})
    w->setEnabled(enabled);
  const bool rowsToWorkOn = enabled && !list_->empty();
  Command2->setEnabled(rowsToWorkOn);
  Command5->setEnabled(rowsToWorkOn);
  // Files are never imported from the jingles folder into itself.
  Command3->setEnabled(rowsToWorkOn &&
                       folderText(currentFolder_.display()) != folderText(gPaths[2]));
}

void frmJingEdit::Command2_Click() {
  if (list_->empty()) return;
  list_->selectAll(selectAllNext_);
  selectAllNext_ = !selectAllNext_;
  Command2->setCaption(selectAllNext_ ? QStringLiteral("Select All") : QStringLiteral("Clear"));
  Lstjing->SetFocus();
}

void frmJingEdit::Command4_Click() { unload(*this); }

void frmJingEdit::Command5_Click() {
  try {
    std::vector<SourcePath> chosen;
    for (int i = 0; i < list_->size(); ++i)
      if (list_->isSelected(i)) chosen.push_back((*list_)[i].source);
    if (chosen.empty()) return;
    // Every Delete asks, naming how many files and where: an answer covers the files it named,
    // and a Cancel is never taken for consent to a later Delete.
    const int answer =
        MsgBox(permanentDeleteQuestion(QStringLiteral("Continue Only if you know that deletion "
                                                      "will not effect such programs !"),
                                       chosen),
               vbOKCancel + vbExclamation);
    if (answer != vbOK) return;
    // An activation while a box waits adds the files new in the searched folder and sorts the
    // rows again: the rows are looked up after each question, never kept from before it.
    UndeletedFiles undeleted = deleteChosenFiles(
        chosen, [this](const SourcePath& file) { return rowOf(file); },
        [this](const SourcePath& file, int row) {
          if (!isSystemPath(file)) return true;
          return MsgBox((*list_)[row].fileName + QStringLiteral(" Is A System Media File !") +
                            kCrLf + QStringLiteral("Are You Sure You Want To Delete this File ?"),
                        vbYesNo + vbExclamation) == vbYes;
        },
        [this](int row) { list_->remove(row); });
    showRowCount();
    undeleted.tell();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
  }
  showRowCount();
  EnableControls(true);
}

// ---- Search -------------------------------------------------------------------------------------

void frmJingEdit::Command6_Click() {
  if (busy_) {
    gStopRequested = true;  // "STOP": the running search or import ends at its next test
    return;
  }
  Search();
}

void frmJingEdit::Search() {
  unreadable_.clear();
  try {
    list_->clear();
    Lstjing->setSorted(false);
    Label1->setCaption(QStringLiteral("0"));
    searchFolder_ = currentFolder_;
    selectAllNext_ = true;
    Command2->setCaption(QStringLiteral("Select All"));
    EnableControls(false);
    if (!searchFolder_.isEmpty() && !isLeftOutOfSearches(searchFolder_)) {
      // A folder whose files cannot be listed cannot give its subfolders either.
      if (SearchFiles()) SearchSubfolders(searchFolder_);
    }
    gStopRequested = false;
    EnableControls(true);
    sortRows();
    Lstjing->SetFocus();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    gStopRequested = false;
    EnableControls(true);
  }
  // The folders that could not be read, told once the search has ended.
  unreadable_.tell();
}

bool frmJingEdit::SearchFiles(bool onlyNew) {
  bool readable = true;
  try {
    const std::vector<SourcePath> files = listFiles(searchFolder_);
    progress_->setValue(0);
    progress_->setMax(static_cast<int>(files.size()));
    int count = 0;
    for (const SourcePath& file : files) {
      DoEvents();
      if (gStopRequested) break;
      progress_->setValue(count);
      progress_->setText(QStringLiteral("Searching ") + searchFolder_.name() +
                         QStringLiteral(" (") + percentText(*progress_) + QStringLiteral(" %)"));
      ++count;
      const QString ext = file.extension().toUpper();
      if (ext != QLatin1String("MP3") && ext != QLatin1String("WAV")) continue;
      if (onlyNew && isListed(file)) continue;
      list_->add(JingleRow{file.name(), std::max<qint64>(0, sourceFileSize(file)), file, false});
      list_->item(list_->size() - 1)->EnsureVisible();
      showRowCount();
    }
  } catch (const std::exception& e) {
    // A folder whose files cannot be listed is named when the search ends; it goes on beside it.
    readable = false;
    unreadable_.add(searchFolder_, e);
  }
  gDmanRefreshTracks = false;
  return readable;
}

void frmJingEdit::SearchSubfolders(const SourcePath& folder) {
  DoEvents();
  if (gStopRequested) return;
  walkSubfolders(
      folder,
      [this](const SourcePath& sub) {
        searchFolder_ = sub;
        DoEvents();
        if (gStopRequested) return WalkStep::Stop;
        setCurrentFolder(sub);
        if (isInsideDataFolder(sub)) return WalkStep::SkipBelow;
        const bool readable = SearchFiles();
        if (gStopRequested) return WalkStep::Stop;
        return readable ? WalkStep::Descend : WalkStep::SkipBelow;
      },
      [this](const SourcePath& failed, const std::exception& e) { unreadable_.add(failed, e); });
}

// ---- Import -------------------------------------------------------------------------------------

void frmJingEdit::AddJingle(const QString& path) {
  gJingleName.push_back(gFso.GetBaseName(path));
  gJinglePath.push_back(path);
}

void frmJingEdit::ImportSelected() {
  if (list_->empty()) return;
  if (!requireDataFolder(2, QStringLiteral("Jingles Folder"))) return;
  const QString jingles = gFso.ResolvePath(gPaths[2]);
  ImportCounts c;
  // The source name behind each jingle this import wrote, by its name in the jingles folder
  // (case ignored, as the folder's lookups ignore it).
  QHash<QString, QString> writtenFrom;
  EnableControls(false);
  progress_->setValue(0);
  progress_->setMax(list_->selectedCount());
  int handled = 0;
  // Every copy joins one batch, flushed to the disk once when the import ends, instead of one
  // flush for each jingle (the sources stay where they are).
  DurableBatch copies;
  const auto confirmCopies = [&copies, &c] {
    try {
      copies.commit();
    } catch (const std::exception& e) {
      c.unconfirmed = errorDescription(e);
    }
  };
  try {
    // Nothing enters the jingles folder that the engine cannot play: the chosen files are
    // measured ahead while they are copied, and one without a length stays where it is.
    std::vector<SourcePath> chosen;
    for (int i = 0; i < list_->size(); ++i)
      if (list_->isSelected(i)) chosen.push_back((*list_)[i].source);
    PlayableCheck playable(chosen, c.unplayable);
    for (int i = 0; i < list_->size(); ++i) {
      DoEvents();
      if (gStopRequested) {
        gStopRequested = false;
        break;
      }
      if (!list_->isSelected(i)) continue;
      ++handled;
      JingleRow& row = (*list_)[i];
      if (sourceFileSize(row.source) < 0) {
        c.missing.append(row.source.display());
        continue;
      }
      const QString shown = row.source.display();
      if (!isUsableMusicFile(row.source)) {
        if (isTooSmallWav(row.source))
          ++c.tooSmall;
        else
          playable.refuse(shown, QStringLiteral("it is not a file"));
        continue;
      }
      // The jingle's name is the source's cleaned as the file import cleans names: no format
      // character hides in it, and nothing in it is refused as a name. The jingles folder's
      // lookup ignores case: "Horn.mp3" is there when "HORN.MP3" is.
      const QString sourceName = row.source.name();
      const QString name = JingleFileName(sourceName);
      const QString key = name.toCaseFolded();
      const QString destination = gFso.BuildPath(jingles, name);
      if (gFso.FileExists(destination)) {
        // Two different names that became one by the cleaning are different files: the later
        // one is named in the report instead of being taken for the jingle that is there.
        const auto from = writtenFrom.constFind(key);
        const bool sameSource =
            name == sourceName &&
            (from == writtenFrom.cend() || from->compare(sourceName, Qt::CaseInsensitive) == 0);
        if (sameSource)
          ++c.existing;
        else
          c.sameName.append(shown + QStringLiteral(" (as ") + name + u')');
        continue;
      }
      if (!playable.beforeCopy(row.source, shown)) continue;
      if (!FDSpace(static_cast<double>(sourceFileSize(row.source)), jingles)) {
        MsgBox(QStringLiteral("Insufficient Disc space !"));
        break;
      }
      progress_->setValue(handled);
      progress_->setText(QStringLiteral("Importing ") + row.fileName);
      QString written;
      try {
        const QByteArray from = row.source.native();
        written = runAside([&from, &destination, &copies] {
          const DurableBatch joined(copies);
          return CopyFileVerified(from, destination);
        });
      } catch (const VbError& e) {
        if (e.number() == vbErrFileAlreadyExists) {
          ++c.existing;  // appeared (in some spelling) while the copy ran
          continue;
        }
        if (e.number() == vbErrFileNotFound) {
          c.missing.append(row.source.display());
          continue;
        }
        throw;
      }
      if (!playable.afterCopy(row.source, written, shown)) continue;
      writtenFrom.insert(key, sourceName);
      row.imported = true;
      list_->refresh(i);
      AddJingle(written);
      ++c.imported;
      importedAny_ = true;
    }
  } catch (const std::exception& e) {
    confirmCopies();
    MsgBox(c.unconfirmed.isEmpty() ? errorDescription(e)
                                   : errorDescription(e) + kCrLf + unconfirmedText(c));
    if (c.imported > 0) gDmanRefreshTracks = true;
    gStopRequested = false;
    EnableControls(true);
    return;
  }
  confirmCopies();
  EnableControls(true);
  MsgBox(importReport(c), vbOKOnly);
  if (c.imported > 0) gDmanRefreshTracks = true;
}

QString frmJingEdit::importReport(const ImportCounts& c) const {
  QString report =
      QString::number(c.imported) + QStringLiteral(" Files Were Imported Successfully !");
  if (c.existing > 0)
    report += kCrLf + QString::number(c.existing) +
              QStringLiteral(" File/s Already Existed And were not Imported!");
  if (c.tooSmall > 0)
    report += kCrLf + QString::number(c.tooSmall) +
              QStringLiteral(" File/s Were Too Small(less than 10kbytes )And were Not Imported!");
  if (!c.unplayable.isEmpty()) {
    report += kCrLf + QString::number(c.unplayable.size()) +
              QStringLiteral(" File/s Cannot Be Played And were Not Imported :");
    for (const QString& line : c.unplayable) report += kCrLf + line;
  }
  if (!c.sameName.isEmpty()) {
    report +=
        kCrLf + QString::number(c.sameName.size()) +
        QStringLiteral(" File/s Would Take The Name Of Another Jingle And were Not Imported :");
    for (const QString& line : c.sameName) report += kCrLf + line;
  }
  if (!c.missing.isEmpty()) {
    report += kCrLf + QString::number(c.missing.size()) +
              QStringLiteral(" File/s Could Not Be Found And were Not Imported :");
    for (const QString& path : c.missing) report += kCrLf + path;
  }
  if (!c.unconfirmed.isEmpty()) report += kCrLf + unconfirmedText(c);
  return report;
}

QString frmJingEdit::unconfirmedText(const ImportCounts& c) {
  return QStringLiteral(
             "The Disk Did Not Confirm That The Imported Files Are Written; Their Sources Are "
             "Where They Were : ") +
         c.unconfirmed;
}

}  // namespace tarvo
