/*
 * Builds a report from the track table and offers to show it, or opens the current day's session
 * log. Start asks for the lines per page, prepares the reports folder, has PrRep fill rows_ and
 * ListView1, then writes the file from rows_. PrRep calls DoEvents as it goes, so it disables the
 * form for the length of the fill. The progress bar it drives is made in Form_Initialize and
 * released in Form_Unload.
 */
#include "datamanager/frmPrint.h"

#include <QElapsedTimer>
#include <exception>

#include "app/ScreenPointer.h"
#include "app/TextViewer.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/DailyLog.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// A VbError carries its own description; any other exception gives its what() text, read in the
// local 8-bit encoding.
QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// How often the fill lets events through: about every 10 ms of work.
constexpr int kYieldMs = 10;

}  // namespace

frmPrint::frmPrint() {
  setObjectName(QStringLiteral("frmPrint"));
  setCaption(QStringLiteral("Reports"));
  setFixedSize(420, 250);

  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setCaption(QStringLiteral("Please Select Type Of Report..Then Click Start"));
  Label1->setGeometry(16, 12, 390, 20);
  Option1 = new OptionButton(this, QStringLiteral("Option1"));
  Option1->setCaption(QStringLiteral("Data Base Report"));
  Option1->setGeometry(24, 42, 180, 22);
  Option2 = new OptionButton(this, QStringLiteral("Option2"));
  Option2->setCaption(QStringLiteral("Song  List Report"));
  Option2->setGeometry(24, 68, 180, 22);
  Option2->setChecked(true);

  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Start"));
  Command1->setGeometry(240, 40, 160, 28);
  Command1->onClick = [this] { Command1_Click(); };
  Command3 = new CommandButton(this, QStringLiteral("Command3"));
  Command3->setCaption(QStringLiteral("View Play Log"));
  Command3->setGeometry(240, 74, 160, 28);
  // Stays disabled until Form_Load finds a log for the current day.
  Command3->setEnabled(false);
  Command3->onClick = [this] { Command3_Click(); };
  Command2 = new CommandButton(this, QStringLiteral("Command2"));
  Command2->setCaption(QStringLiteral("Exit"));
  Command2->setGeometry(240, 108, 160, 28);
  Command2->onClick = [this] { Command2_Click(); };

  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->setGeometry(16, 146, 388, 56);
  for (const char* heading : {"art", "alb", "cat", "fg"})
    ListView1->ColumnHeaders().Add(0, QString(), QString::fromLatin1(heading));

  Picture2 = new PictureBox(this, QStringLiteral("Picture2"));
  Picture2->setGeometry(16, 212, 388, 24);

  // Never shown: it only holds the path of the file last handed to the viewer or offered to it.
  Label2[0] = new Label(this, QStringLiteral("Label2"));
  Label2[0]->hide();
}

void frmPrint::Form_Initialize() {
  ProgressBar = std::make_unique<cProgressBar>();
  SetUpWindowColoursBar(*ProgressBar, Picture2);
}

void frmPrint::Form_Load() {
  Command3->setEnabled(gFso.FileExists(DailySessionLogPath(QDate::currentDate())));
}

void frmPrint::SetBusyPointer(bool busy) {
  ScreenPointer::setMousePointer(busy ? ScreenPointer::kHourglass : ScreenPointer::kDefault);
}

void frmPrint::Command1_Click() {
  LinesPerPage = LinesPerPageFromAnswer(
      dialogDriver().inputBox({QStringLiteral("Please Enter How Many Lines To Print Per Page"),
                               QStringLiteral("Reports"), QStringLiteral("55")}));
  // Option2 is checked by the constructor, so the song listing is built unless the user picks
  // Option1.
  const ReportKind kind = Option1->Value() ? ReportKind::DataBase : ReportKind::SongListing;
  const QString fileName = ReportFileName(kind);
  setCaption(QStringLiteral("Creating Your Report...Please wait."));

  const QString folder = ReportsFolder();
  const QString path = gFso.BuildPath(folder, fileName);
  auto failed = [&](const std::exception& e) {
    const auto* vb = dynamic_cast<const VbError*>(&e);
    // An exception that is no VbError counts as a path or file access error, so it brings the "in
    // Use" message rather than a bare number.
    const int number = vb ? vb->number() : vbErrPathFileAccess;
    if (number == vbErrPermissionDenied || number == vbErrPathFileAccess)
      MsgBox(App::Title() + QStringLiteral(" Was Unable To Save The File to: \n") + folder +
             QStringLiteral("\nAs The File is in Use by another Application !"));
    else
      MsgBox(QString::number(number));
    setEnabled(true);
  };
  // The folder and the read-only flag are dealt with before PrRep, so a folder that cannot be made
  // ends the click before the whole table is walked.
  try {
    if (!gFso.FolderExists(folder)) gFso.CreateFolder(folder);
    // A read-only report is replaced all the same.
    if (gFso.FileExists(path) && (gFso.GetAttributes(path) & faReadOnly))
      gFso.SetReadOnly(path, false);
  } catch (const std::exception& e) {
    failed(e);
    return;
  }

  PrRep();

  try {
    // The whole report is written at once: the old one stays whole until the new one is there.
    WriteLines(path, ReportLines(kind, rows_, LinesPerPage, int(rows_.size()), Now()));
  } catch (const std::exception& e) {
    failed(e);
    return;
  }
  setCaption(QStringLiteral("Finished"));
  DoEvents();
  Label2[0]->setCaption(path);
  if (MsgBox(QStringLiteral("The Report ") + fileName +
                 QStringLiteral(" Has Been Created in...\n") + folder +
                 QStringLiteral("\nWould You Like To View The File ?"),
             vbYesNo + vbQuestion) == vbYes)
    TextViewer::ShowFile(path, this);
}

void frmPrint::PrRep() {
  DoEvents();
  setEnabled(false);
  SetBusyPointer(true);
  ListView1->ListItems().Clear();
  rows_.clear();
  // Rows gather here and enter the list in batches, one for each time events are let through,
  // instead of one by one.
  QList<ListItem*> pending;
  auto flush = [&] {
    ListView1->ListItems().AddRows(pending);
    pending.clear();
  };
  try {
    const int n = trackCount();
    ProgressBar->setValue(0);
    ProgressBar->setMax(n);
    QElapsedTimer sinceYield;
    sinceYield.start();
    for (int id = 1; id <= n; ++id) {
      // A deleted track stays in the table as a blank entry until the next load: not a track.
      if (isLiveTrack(id)) {
        const ReportRow row = ReportRowOfTrack(id);
        // Deleted tracks add no row, so an index in rows_ is not a track id: with ids 1 to 3 and 2
        // deleted, rows_[1] is track 3.
        rows_.append(row);
        pending.append(
            ListView1->ListItems().NewRow({row.line, row.artists, row.albums, row.genres}));
      }
      // The last id always passes, whatever the time: it brings the bar to its maximum and flushes
      // the rows gathered since the last yield, which would otherwise never reach the list.
      if (sinceYield.elapsed() >= kYieldMs || id == n) {
        ProgressBar->setValue(id);
        ProgressBar->setText(QStringLiteral("Creating Report (") +
                             Format(ProgressBar->Percent(), QStringLiteral("#0")) +
                             QStringLiteral("%)"));
        flush();
        DoEvents();
        sinceYield.restart();
      }
    }
  } catch (const std::exception& e) {
    // Rows gathered before the error still go into the list.
    flush();
    HandleError(QStringLiteral("PrRep"), e);
  }
  // Reached after a caught error as well as after a full run, so the form does not stay disabled
  // under an hourglass.
  setEnabled(true);
  SetBusyPointer(false);
}

void frmPrint::Command2_Click() { unload(*this); }

void frmPrint::Command3_Click() {
  try {
    // The date and the file are checked again at the click: the button's state dates from the
    // form's loading, and since then midnight may have passed or the log may have gone.
    const QString log = DailySessionLogPath(QDate::currentDate());
    if (!gFso.FileExists(log)) {
      MsgBox(QStringLiteral("No Session List Exists !"));
      return;
    }
    Label2[0]->setCaption(log);
    TextViewer::ShowFile(log, this);
  } catch (const std::exception& e) {
    MsgBox(describe(e));
    setEnabled(true);
  }
}

void frmPrint::Form_Unload(int& cancel) {
  // The bar lets go of Picture2 before it is destroyed. It is null when Form_Initialize has not
  // run, hence the test.
  if (ProgressBar) ProgressBar->setDrawObject(nullptr);
  ProgressBar.reset();
  SetBusyPointer(false);
  // Cleared together with the pointer, so that neither a stop request nor the hourglass outlasts
  // the form.
  gStopRequested = false;
}

}  // namespace tarvo
