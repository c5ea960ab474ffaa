// The file import's naming tools: they change the rows of the list (display name, artist, date),
// never a file, and never the letter case of a name.

#include "app/FsystemControl.h"
#include "intake/IntakeHelpers.h"
#include "intake/ListLabelEdit.h"
#include "intake/frmCDview.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

void frmCDview::Command10_Click() {
  ListView1->SetFocus();
  if (ListItem* row = ListView1->SelectedItem()) labelEdit_->StartLabelEdit(row);
}

void frmCDview::ListView1_BeforeLabelEdit(int& cancel) {
  if (busy_) {
    cancel = 1;
    return;
  }
  if (ListItem* row = ListView1->SelectedItem()) {
    const int index = row->Index() - 1;
    // Item indexes start at 1 and the rows of list_ at 0, hence the subtraction above. The last
    // four characters are kept for KeepExtension to use once the edit ends: "Song.mp3" leaves
    // ".mp3".
    rememberedExtension_ = (*list_)[index].displayName.right(4);
  }
}

QString frmCDview::KeepExtension(const QString& text) const {
  return KeepExtensionOf(text, rememberedExtension_);
}

void frmCDview::ListView1_AfterLabelEdit(int& cancel, QString& newString) {
  try {
    // The row under edit comes first; the selection is only the fallback when the edit names none.
    ListItem* row = labelEdit_->editingRow() ? labelEdit_->editingRow() : ListView1->SelectedItem();
    if (!row) {
      cancel = 1;
      return;
    }
    // The remembered extension is dealt with before the check, so that the check judges the whole
    // name the row will get. A refusal cancels the edit and leaves the row as it was.
    const QString name = KeepExtension(Trim(newString));
    if (!ValidateFileName(name)) {
      cancel = 1;
      return;
    }
    newString = name;
    (*list_)[row->Index() - 1].displayName = name;
  } catch (const std::exception& e) {
    cancel = 1;
    MsgBox(errorDescription(e));
    // The search passes false to SetBusy when it begins and true when it ends, so true here asks
    // for the idle state. The call is skipped while busy_ is set, so a running job keeps its
    // state.
    if (!busy_) SetBusy(true);
  }
}

void frmCDview::ListView1_ColumnClick(int column) {
  if (busy_) return;
  switch (column) {
    case 1:
      Command10_Click();
      return;
    case 2:
      FillArtistColumn();
      return;
    case 3:
      FillDateColumn();
      return;
    default:
      UpdateImportButton();
  }
}

void frmCDview::FillArtistColumn() {
  const auto answer = InputBoxOrCancel(QStringLiteral("Insert Into Selected Rows in Column ") +
                                           ListView1->ColumnHeaders().Item(2).Text(),
                                       QString(), Trim(Combo2->Text()));
  if (answer) {
    const QString artist = Trim(*answer);
    // An empty answer (OK on an emptied box) empties the column; Cancel changes nothing.
    if (artist.isEmpty() || ValidateFileName(artist))
      list_->changeSelected([&artist](ImportRow& row) { row.artist = artist; });
  }
  UpdateImportButton();
}

void frmCDview::FillDateColumn() {
  const auto answer = InputBoxOrCancel(
      QStringLiteral("Insert Into Selected Rows In Column ") +
          ListView1->ColumnHeaders().Item(3).Text(),
      QString(), Trim(Combo3->Text()) + QStringLiteral("-") + Trim(Combo4->Text()));
  if (answer) {
    const QString date = Trim(*answer);
    // Both checks speak for themselves; an empty date is the date check's to refuse.
    const bool dateOk = ValidateDate(date);
    // Worked out before the test below, not inside it, so that a refused date does not keep the
    // name check from running.
    const bool nameOk = date.isEmpty() || ValidateName(date);
    if (dateOk && nameOk) list_->changeSelected([&date](ImportRow& row) { row.date = date; });
  }
  UpdateImportButton();
}

void frmCDview::ExtractArtist() {
  try {
    list_->changeSelected([this](ImportRow& row) {
      // With the separator "-", "Band - Title.mp3" is cut at position 5 and the trimmed artist is
      // "Band".
      const qsizetype at = row.displayName.indexOf(separator_, 0, Qt::CaseInsensitive);
      // An empty separator would be found at position 0 and give an empty artist, so it changes no
      // row; a name without the separator is left alone too.
      if (separator_.isEmpty() || at < 0) return;
      const QString artist = Trim(row.displayName.left(at));
      if (row.artist.isEmpty() || row.artist == artist) {
        row.artist = artist;
      } else {
        const QString question = row.displayName + kCrLf +
                                 QStringLiteral("Replace Existing Artist >") + kCrLf + row.artist +
                                 kCrLf + QStringLiteral("With New Artist >") + kCrLf + artist +
                                 QStringLiteral(" ?");
        // The question comes up for each selected row whose artist differs; any answer but Yes
        // keeps the old artist.
        if (MsgBox(question, vbYesNo + vbQuestion) == vbYes) row.artist = artist;
      }
    });
    ListView1->SetFocus();
    UpdateImportButton();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    if (!busy_) SetBusy(true);
  }
}

void frmCDview::RenameAsArtistTitle() {
  try {
    list_->changeSelected([this](ImportRow& row) {
      if (Trim(row.artist).isEmpty()) return;
      row.artist = Trim(row.artist);
      row.displayName = Trim(row.displayName);
      // The prefix test keeps a second run from adding the artist twice: "Title.mp3" becomes "Band
      // - Title.mp3" and then stays. It heeds letter case, so a name starting with "band" still
      // gets the prefix.
      if (!row.displayName.startsWith(row.artist, Qt::CaseSensitive))
        row.displayName =
            row.artist + QStringLiteral(" ") + separator_ + QStringLiteral(" ") + row.displayName;
    });
    ListView1->SetFocus();
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    if (!busy_) SetBusy(true);
  }
}

void frmCDview::ArtistFromFolder() {
  try {
    // Replaces an existing artist without asking, unlike ExtractArtist.
    list_->changeSelected([](ImportRow& row) { row.artist = Trim(row.fromFolder); });
  } catch (const std::exception& e) {
    MsgBox(errorDescription(e));
    if (!busy_) SetBusy(true);
  }
}

void frmCDview::ChangeSeparator() {
  const auto answer =
      InputBoxOrCancel(QStringLiteral("Please Enter New Separator"),
                       QStringLiteral("Change The Extraction Separator"), separator_);
  if (!answer) return;
  // RenameAsArtistTitle puts its own blank on either side, so the separator is kept trimmed.
  const QString separator = Trim(*answer);
  if (separator == separator_ || separator.isEmpty() || !ValidateName(separator)) return;
  if (MsgBox(QStringLiteral("Use New Seperator= ") + separator, vbYesNo + vbQuestion) == vbYes)
    separator_ = separator;
}

}  // namespace tarvo
