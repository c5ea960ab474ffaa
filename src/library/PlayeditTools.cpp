// The "&Tools" menu of the track data editor: the duration panel (shorten the stored duration or
// measure it again from the music file) and the import of another track information file. Neither
// writes a file; their results wait in the editor for "Save And Close".

#include <exception>

#include "app/ScreenPointer.h"
#include "app/cDshow.h"
#include "app/globals.h"
#include "library/EditorFields.h"
#include "library/LengthMeter.h"
#include "library/Playedit.h"
#include "library/TrackInfoFile.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

// The index (0-based line) at which an information file offered for import is refused, or -1 when
// it is accepted.
int ImportRefusalIndex(const QString& path, const QStringList& lines) {
  // section returns the whole string when there is no dot, so a file named just "tvf" needs the
  // second test to be refused. The match is case-sensitive: "A.TVF" gives 0, the same answer as
  // too few lines or a bad first line.
  if (path.section(u'.', -1) != QLatin1String("tvf") || !path.contains(u'.')) return 0;
  // Must come before the checks below, which index lines up to 10 without testing the size again.
  if (lines.size() < TrackInfoFile::kFixedLines) return 0;
  for (int k = 0; k <= 2; ++k) {
    if (lines[k].isEmpty() || lines[k].left(4).toUpper() != QLatin1String("~ALL")) return k;
  }
  if (!isReleaseDateLine(lines[3])) return 3;
  for (int k : {4, 5, 9, 10}) {
    // No tempo or chart position yet: "?" as a new file holds it.
    if ((k == 4 || k == 5) && lines[k] == QLatin1String("?")) continue;
    // A "?" passes only at indexes 4 and 5; an empty line is refused at all four, so a blank index
    // 9 returns 9.
    if (lines[k].isEmpty() || !IsNumeric(lines[k])) return k;
  }
  return -1;
}

void Playedit::Rsetd_Click() {
  try {
    // The panel works on a copy; editedDuration_ changes only when applyDuration gets a Yes.
    workingDuration_ = editedDuration_;
    Label26->setCaption(DurationText(workingDuration_));
    Slider3->setMax(workingDuration_);
    // The minimum may not exceed the maximum: a duration of 200 gives the range 10 to 200, one of
    // 7 gives 7 to 7. The slider can therefore shorten the duration but not lengthen it.
    Slider3->setMin(workingDuration_ > 10 ? 10 : workingDuration_);
    Slider3->setValue(workingDuration_);
    Picture4->show();
    Picture4->raise();
    // Set after the slider has its range and value, so that a change event raised by that setup is
    // ignored by Slider3_Change.
    panelOpen_ = true;
    SetEditorEnabled(false);
  } catch (const std::exception& e) {
    ShowEditorFailure(e);
  }
}

void Playedit::Slider3_Change() {
  if (!panelOpen_) return;
  workingDuration_ = Slider3->Value();
  Label26->setCaption(DurationText(workingDuration_));
  Label26->repaint();
}

void Playedit::Command5_Click() { applyDuration(); }

// Shared by the panel's button and the re-measure. It takes the value from workingDuration_ and
// the question's wording from the two labels, so Label26 must be kept in step with
// workingDuration_.
void Playedit::applyDuration() {
  const int answer = MsgBox(QStringLiteral("Change the Duration \r\nFrom ") + Label25->Caption() +
                                QStringLiteral("\r\nTo ") + Label26->Caption(),
                            vbYesNo + vbQuestion);
  // Any answer but Yes leaves the panel open with the working value still shown.
  if (answer != vbYes) return;
  Label25->setCaption(Label26->Caption());
  // From here editedFile() puts the new duration into the information file at the next save.
  editedDuration_ = workingDuration_;
  Picture4->hide();
  panelOpen_ = false;
  SetEditorEnabled(true);
}

// Closes the panel without touching editedDuration_; the next opening starts from that value
// again.
void Playedit::Command6_Click() {
  Picture4->hide();
  panelOpen_ = false;
  SetEditorEnabled(true);
}

QString Playedit::musicFileForRescan() const {
  // The track's own music file, whatever its extension: the table's path of the edited track,
  // else the queue row's file.
  const int id = resolveTrackId(editedTrackId_, musicPath_);
  // The queue row's file is also tried when the table has an entry but its file is not on the
  // disk. An empty result means neither was found.
  for (const QString& candidate :
       {id > 0 ? gTrackPath[static_cast<size_t>(id)] : QString(), musicPath_}) {
    if (candidate.isEmpty()) continue;
    const QString resolved = gFso.ResolvePath(candidate);
    if (gFso.FileExists(resolved)) return resolved;
  }
  return QString();
}

void Playedit::Command7_Click() {
  try {
    // Unlocks the slider that an earlier measurement disabled, even if the question below is then
    // declined.
    Slider3->setEnabled(true);
    if (MsgBox(QStringLiteral("Read the Duration from the Actual Track\r\nContinue ?"),
               vbYesNo + vbQuestion) != vbYes)
      return;
    cDshow meter;
    DoEvents();
    const QString path = musicFileForRescan();
    if (path.isEmpty()) {
      MsgBox(QStringLiteral("Could Not Access file"), vbExclamation);
      return;
    }
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    const std::optional<double> seconds = measureMusicLength(meter, path);
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    if (!seconds)
      throw VbError(vbErrPathFileAccess, QStringLiteral("Playedit:Command7_Click"),
                    QStringLiteral("The length of ") + path + QStringLiteral(" cannot be read"));
    workingDuration_ = CLng(*seconds);
    Label26->setCaption(DurationText(workingDuration_));
    // The measured value is not changed with the slider.
    Slider3->setEnabled(false);
    MsgBox(QStringLiteral("The Duration Has Been Re-Read !\r\nDon`t forget to Click 'Save And "
                          "Close'!"),
           vbInformation);
    // Asks for confirmation again; after a No the measured value stays in the open panel and
    // editedDuration_ is unchanged.
    applyDuration();
  } catch (const std::exception& e) {
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    ShowEditorFailure(e);
  }
}

void Playedit::ImpTrack_Click() { ImportInfoFile(); }

void Playedit::ImportInfoFile() {
  try {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.title = QStringLiteral("Import Track Info File");
    request.filter = QStringLiteral("Tarvo Info Files(*.tvf)|*.tvf");
    request.initialFolder = gPaths[4];
    request.mustExist = true;
    const FileDialogAnswer answer = dialogDriver().fileDialog(request);
    if (!answer.accepted || answer.files.isEmpty() || answer.files.first().isEmpty()) return;
    const QString path = answer.files.first();
    QStringList lines;
    const bool tvf = path.contains(u'.') && path.section(u'.', -1) == QLatin1String("tvf");
    // A file with another extension is not read at all; its empty list does no harm, as
    // ImportRefusalIndex refuses by extension first.
    if (tvf) lines = ReadLines(path);
    const int refused = ImportRefusalIndex(path, lines);
    if (refused >= 0) {
      // The title carries the refused index: "Bad File 3" points to the release date, the fourth
      // line of the file.
      MsgBox(QStringLiteral("The File ") + path + QStringLiteral("\r\nIs Not Of the Correct ") +
                 App::Title() + QStringLiteral(" File Format !"),
             vbOKOnly, QStringLiteral("Bad File ") + QString::number(refused));
      return;
    }
    const int choice =
        MsgBox(QStringLiteral("Do You Wish to Clear the Comments Box Prior To Importing Text From "
                              "- \r\n") +
                   path + QStringLiteral(" ?"),
               vbYesNoCancel, QStringLiteral("Info File Import"));
    // Cancel leaves before the comments box or any other control has been changed.
    if (choice == vbCancel) return;
    const bool keep = choice == vbNo;
    if (keep) Text4->setText(Text4->Text() + u'\n');
    // Stays false if ShowTrackData throws, so a half-shown import is not marked complete.
    dataComplete_ = false;
    try {
      ShowTrackData(lines, keep);
      dataComplete_ = true;
    } catch (...) {
      // Both ways out restore the controls according to the panel: while it is open they stay
      // disabled. The rethrow lets the outer handler report the failure.
      SetEditorEnabled(!panelOpen_);
      throw;
    }
    SetEditorEnabled(!panelOpen_);
  } catch (const std::exception& e) {
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    ShowEditorFailure(e);
  }
}

}  // namespace tarvo
