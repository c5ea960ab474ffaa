// The file import's search: the current folder and every folder below it that is not one of the
// program's data folders nor in the system's virtual file systems, listed file by file with the
// tags read. Folders that cannot be read are named in one message at the end.

#include "app/ScreenPointer.h"
#include "intake/IntakeHelpers.h"
#include "intake/TagReaderA.h"
#include "intake/TagReaderB.h"
#include "intake/frmCDview.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"

namespace tarvo {

namespace {

QString blanksForUnderscores(QString text) {
  return text.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Fills a row from a reader that found a tag.
void fillFromTag(const TagReader& reader, ImportRow& row) {
  if (!reader.Artist().isEmpty()) row.artist = reader.Artist();
  if (!reader.Year().isEmpty()) row.date = reader.Year() + QStringLiteral("-xxx");
  if (!reader.Comment().isEmpty()) row.comment = reader.Comment();
}

}  // namespace

void frmCDview::Command11_Click() {
  if (busy_) {
    stopRequested_ = true;  // "Stop": the running search or import ends at its next test
    return;
  }
  search();
}

void frmCDview::search() {
  unreadable_.clear();
  try {
    list_->clear();
    ListView1->setSorted(false);
    Label3->setCaption(QStringLiteral("0"));
    searchFolder_ = currentFolder_;
    SetBusy(false);
    if (!searchFolder_.isEmpty() && !isLeftOutOfSearches(searchFolder_)) {
      SearchFolder();
      SearchSubfolders(searchFolder_);
    }
    DoEvents();
    stopRequested_ = false;
    SetBusy(true);
    progress_->setValue(0);
    list_->sort([](const ImportRow& a, const ImportRow& b) {
      return a.displayName.compare(b.displayName, Qt::CaseInsensitive) < 0;
    });
    showRowCount();
    ListView1->SetFocus();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    stopRequested_ = false;
    SetBusy(true);
  }
  // The folders that could not be read, told once the search has ended.
  unreadable_.tell();
}

bool frmCDview::readTags(ImportRow& row) {
  TagReaderA first;
  first.setFile(row.source);
  if (first.HasTag()) {
    fillFromTag(first, row);
    return true;
  }
  TagReaderB second;
  second.setFile(row.source);
  if (second.HasTag()) {
    fillFromTag(second, row);
    return true;
  }
  return false;
}

void frmCDview::SearchFolder() {
  try {
    Command3->setCaption(QStringLiteral("Select All"));
    selectAllNext_ = true;
    const std::vector<SourcePath> files = listFiles(searchFolder_);
    progress_->setMax(static_cast<int>(files.size()));
    progress_->setValue(0);
    const QString folderName = blanksForUnderscores(searchFolder_.name());
    int handled = 0;
    for (const SourcePath& file : files) {
      DoEvents();
      if (stopRequested_) {
        progress_->setText(QStringLiteral("Cancelling..Please wait"));
        break;
      }
      progress_->setValue(handled);
      progress_->setText(QStringLiteral("Searching ") + searchFolder_.display() +
                         QStringLiteral(" for Mp3/Wav Files ") + QStringLiteral("(") +
                         percentText(*progress_) + QStringLiteral("%)"));
      ++handled;
      const QString ext = file.extension().toUpper();
      if (ext != QLatin1String("MP3") && ext != QLatin1String("WAV")) continue;
      ImportRow row;
      row.displayName = blanksForUnderscores(file.name());
      row.fromFolder = folderName;
      row.source = file;
      readTags(row);
      list_->add(std::move(row));
      ListItem* item = ListView1->ListItems().Item(list_->size());
      item->setSelected(false);
      item->EnsureVisible();
      showRowCount();
    }
  } catch (const std::exception& e) {
    // Rows already added stay; the folder is named when the search ends, and the walk goes on.
    unreadable_.add(searchFolder_, e);
  }
}

void frmCDview::SearchSubfolders(const SourcePath& folder) {
  walkSubfolders(
      folder,
      [this](const SourcePath& sub) {
        searchFolder_ = sub;
        DoEvents();
        if (stopRequested_) {
          progress_->setText(QStringLiteral("Cancelling..Please wait"));
          return WalkStep::Stop;
        }
        setCurrentFolder(sub);
        if (isInsideDataFolder(sub)) return WalkStep::SkipBelow;
        SearchFolder();
        return WalkStep::Descend;
      },
      [this](const SourcePath& failed, const std::exception& e) { unreadable_.add(failed, e); });
}

}  // namespace tarvo
