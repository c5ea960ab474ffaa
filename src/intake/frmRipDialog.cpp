/*
 * Runs the queue as a chain of calls: nextTrack has RipTrack open the output file and the disc
 * reader and start a worker thread, then gives control back to the event loop. The worker posts
 * onProgress while it copies blocks and trackRead at its end; trackRead joins it, endTrack keeps
 * or deletes the file, and nextTrack goes on. From its start until that join, reader_ and writer_
 * belong to the worker. Once cancel_ is raised, endTrack clears ripping_, so nextTrack passes over
 * the remaining tracks and reaches finish.
 */
#include "intake/frmRipDialog.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "app/FsystemControl.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "intake/RipTrackMarks.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/EventBoundary.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The range stays 0 to 0 until RipSelected sets the maximum of the overall bar and RipTrack that
// of the track bar.
std::unique_ptr<cProgressBar> makeBar(PictureBox* surface) {
  auto bar = std::make_unique<cProgressBar>();
  bar->setBackColor(vbInfoBackground);
  bar->setForeColor(vbWindowText);
  bar->setBarColor(vbHighlight);
  bar->setBarForeColor(vbHighlightText);
  bar->setShowText(true);
  bar->setValue(0);
  bar->setMax(0);
  bar->setDrawObject(surface);
  return bar;
}

}  // namespace

frmRipDialog::frmRipDialog() {
  setObjectName(QStringLiteral("frmRipDialog"));
  setCaption(QStringLiteral("CD Rip Progress"));
  Move(0, 0, 6600, 4200);
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setCaption(QStringLiteral("Overall Progress"));
  Label2->Move(240, 120, 6000, 300);
  picSelected = new PictureBox(this, QStringLiteral("picSelected"));
  picSelected->Move(240, 420, 6000, 360);
  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setCaption(QStringLiteral("Current Track"));
  Label1->Move(240, 900, 6000, 300);
  picTrack = new PictureBox(this, QStringLiteral("picTrack"));
  picTrack->Move(240, 1200, 6000, 360);
  lblInfo = new Label(this, QStringLiteral("lblInfo"));
  lblInfo->Move(240, 1680, 6000, 1560);
  lblInfo->setWordWrap(true);
  lblInfo->setAlignment(vbLeftJustify);
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Minimize"));
  Command1->Move(3120, 3360, 1500, 420);
  Command1->onClick = [this] { Command1_Click(); };
  CmdCancel = new CommandButton(this, QStringLiteral("CmdCancel"));
  CmdCancel->setCaption(QStringLiteral("Cancel"));
  CmdCancel->Move(4740, 3360, 1500, 420);
  CmdCancel->onClick = [this] { CmdCancel_Click(); };
  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

frmRipDialog::~frmRipDialog() {
  // The flag goes up before the join, so the wait ends after the block in hand. Destroying a
  // std::thread that is still joinable would end the program. The bars are null if Form_Load never
  // ran.
  cancel_ = true;
  joinWorker();
  if (overall_) overall_->setDrawObject(nullptr);
  if (track_) track_->setDrawObject(nullptr);
}

void frmRipDialog::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

void frmRipDialog::Form_Load() {
  overall_ = makeBar(picSelected);
  track_ = makeBar(picTrack);
}

// Timer1_Timer minimizes the window on every tick while this flag is set, so a window the user has
// restored must clear it.
void frmRipDialog::Form_Activate() { gMinimizeRipDialog = false; }

void frmRipDialog::Form_QueryUnload(int& cancel, int unloadMode) {
  // Closing the window during the rip asks the rip to stop; the window goes when it has.
  if (ripping_ && unloadMode == vbFormControlMenu) {
    // Only a close by the user is refused here. An unload from code goes on to Form_Unload, which
    // waits for the worker.
    cancel_ = true;
    cancel = 1;
  }
}

void frmRipDialog::Form_Unload(int& cancel) {
  Timer1->setEnabled(false);
  cancel_ = true;
  joinWorker();
}

void frmRipDialog::setOutputDir(const QString& folder) {
  // RipTrack appends the file name directly, so the slash must be there: "C:/Util" becomes
  // "C:/Util/", and "C:/Util/" stays as it is.
  outputDir_ = folder.endsWith(u'/') ? folder : folder + u'/';
}

void frmRipDialog::CmdCancel_Click() {
  // During a rip the button only raises the flag; endTrack later deletes the partial file and
  // finish closes the window.
  if (ripping_)
    cancel_ = true;
  else
    unload(*this);
}

void frmRipDialog::Command1_Click() { showMinimized(); }

void frmRipDialog::Timer1_Timer() {
  if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) ZOrder(0);
  if (gMinimizeRipDialog) showMinimized();
}

// ---- The rip ------------------------------------------------------------------------------------

void frmRipDialog::RipSelected() {
  lblInfo->setCaption(QStringLiteral("Preparing to rip ") + QString::number(queue_.size()) +
                      QStringLiteral(" tracks..."));
  Show();
  // Paints the message at once, because nextTrack prepares the first track on this thread before
  // the event loop runs again.
  repaint();
  ripping_ = true;
  // Each track is worth 100 steps, so three tracks give a maximum of 300.
  overall_->setMax(100 * int(queue_.size()));
  overall_->setValue(0);
  overallBase_ = 0;
  currentIndex_ = 0;
  // If no track can be started, finish runs inside this call and RipOver is emitted before
  // RipSelected returns, so listeners must be connected beforehand.
  nextTrack();
}

void frmRipDialog::nextTrack() {
  while (currentIndex_ < int(queue_.size())) {
    // Raised before use, so it is the one-based number shown in "1 of 3"; the subscript below
    // takes 1 off again.
    ++currentIndex_;
    // After a cancel the remaining tracks are only counted off, which brings the loop to finish.
    if (!ripping_) continue;
    if (RipTrack(queue_[size_t(currentIndex_ - 1)])) return;  // the worker reads it
    // A track that could not be started still uses up its 100 steps, so the next one begins at the
    // right place on the overall bar.
    overallBase_ += 100;
  }
  finish();
}

void frmRipDialog::finish() {
  // Keeps a second call from unloading the window again or emitting RipOver twice.
  if (finished_) return;
  finished_ = true;
  ripping_ = false;
  unload(*this);
  emit RipOver();
}

// Works in two stages. A failure while the path and output file are prepared skips this track
// only, and so does a reader that will not open. An exception in the second stage, when the output
// file is already open, goes through endTrack, which closes and deletes the file and ends the
// whole rip.
bool frmRipDialog::RipTrack(const cTrack& track) {
  try {
    track_->setValue(0);
    const QString extension = writer_->DefaultExtension();
    const QString path = outputDir_ + track.FileName() + u'.' + extension;
    // An artist folder that exists in another case spelling is used as it is.
    outputPath_ = gFso.ResolvePath(path);
    // Taken from the resolved path, so that the folder created or found is the one the file is
    // opened in.
    const QString folder = QFileInfo(outputPath_).absolutePath();
    if (!QDir().mkpath(folder))
      throw VbError(vbErrPathNotFound, QStringLiteral("frmRipDialog"),
                    QStringLiteral("Path not found: ") + folder);
    // Must come before OpenFile: a file that is already there is left alone and the track is
    // skipped.
    if (gFso.FileExists(outputPath_)) {
      MsgBox(QStringLiteral("Cannot Rip ") + kCrLf + path + kCrLf +
                 QStringLiteral("...As It Already Exists, This File Cannot be Processed !") +
                 kCrLf +
                 QStringLiteral("Please Either Rename the Source or the Destination file !"),
             vbOKOnly + vbExclamation);
      return false;
    }
    if (!writer_->OpenFile(outputPath_)) {
      // A full disk or a folder that may not be written: the user learns why the track is missing.
      MsgBox(QStringLiteral("Cannot Create ") + path + kCrLf + writer_->LastError(),
             vbOKOnly + vbExclamation);
      return false;
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("RipDialog"), e);
    return false;
  }

  try {
    // The tags are set before the worker starts, since this thread must not touch the writer while
    // the worker runs.
    writer_->setArtist(track.Artist());
    writer_->setComment(track.Comment());
    writer_->setTitle(track.Title());
    writer_->setTrackNumber(track.track());
    writer_->setYear(track.Year());
    writer_->setAlbum(track.Album());
    const QString display = track.FFormat() == u"1"
                                ? track.Artist() + QStringLiteral(" - ") + track.Title()
                                : track.Title();
    // Without a table of contents the lookup counts as a missing track and raises the same error.
    const cTocEntry* entry = toc_ ? toc_->EntryForTrack(track.CDTrackNumber()) : nullptr;
    if (!entry)
      throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("frmRipDialog"),
                    QStringLiteral("The disc has no audio track %1.").arg(track.CDTrackNumber()));
    entryNumber_ = entry->TrackNumber();
    lblInfo->setCaption(
        QStringLiteral("Ripping To Utility Folder : Track ") + QString::number(entryNumber_) +
        QStringLiteral(" (") + QString::number(currentIndex_) + QStringLiteral(" of ") +
        QString::number(queue_.size()) + QStringLiteral(") As: ") + kCrLf +
        QStringLiteral(" Artist= ") + track.Artist() + kCrLf + QStringLiteral("Year= ") +
        track.Year() + kCrLf + QStringLiteral(" Track Name: ") + display + QStringLiteral(".Mp3") +
        kCrLf + QStringLiteral(" Into Album ") + track.Album());
    reader_ = std::make_unique<cTrackReader>();
    reader_->setTrack(*entry);
    if (!reader_->Open()) {
      // Nothing is read, written, counted or marked; the file the writer began goes.
      reader_->Close();
      reader_.reset();
      if (writer_->CloseFile()) KillFile(outputPath_);
      return false;
    }
    track_->setMax(100);
    track_->setValue(0);
  } catch (const std::exception& e) {
    endTrack(describeError(e));
    return false;
  }

  // The worker holds plain pointers, so reader_ and writer_ must not be reset or replaced before
  // joinWorker has returned.
  cTrackReader* reader = reader_.get();
  IWaveDataWriter* writer = writer_.get();
  // The previous worker must have been joined by now, because assigning to a joinable std::thread
  // ends the program. trackRead joins before it calls nextTrack.
  worker_ = std::thread([this, reader, writer] {
    QString error;
    try {
      while (reader->ReadNext()) {
        if (!writer->WriteData(reader->Block(), reader->BlockSize())) {
          error = writer->LastError();
          break;
        }
        const int percent = reader->Progress();
        QMetaObject::invokeMethod(
            this, [this, percent] { runHandler(this, "Progress", [&] { onProgress(percent); }); },
            Qt::QueuedConnection);
        if (cancel_) break;
      }
    } catch (const std::exception& e) {
      // An exception that left the thread function would end the program, so it travels to
      // trackRead as text.
      error = describeError(e);
    }
    // Posted last on every way out of the loop. Queued calls to one object run in the order they
    // were posted, so this track's progress is shown before trackRead ends it.
    QMetaObject::invokeMethod(
        this, [this, error] { runHandler(this, "TrackRead", [&] { trackRead(error); }); },
        Qt::QueuedConnection);
  });
  return true;
}

void frmRipDialog::onProgress(int percent) {
  track_->setValue(percent);
  track_->setText(u'(' + Format(track_->Percent(), QStringLiteral("#0")) + QStringLiteral("%)"));
  // With four tracks and the second at 60 percent, overallBase_ is 100 and the bar stands at 160
  // of 400.
  overall_->setValue(percent + overallBase_);
  overall_->setText(u'(' + Format(overall_->Percent(), QStringLiteral("#0")) +
                    QStringLiteral("%)"));
  setCaption(QStringLiteral("CD Rip Progress ") + overall_->Text());
}

void frmRipDialog::trackRead(const QString& error) {
  // Posting this call was the worker's last step, so the wait is short; afterwards reader_ and
  // writer_ may be used here again.
  joinWorker();
  endTrack(error);
  overallBase_ += 100;
  nextTrack();
}

void frmRipDialog::endTrack(const QString& failure) {
  QString error = failure;
  // Any failure counts as a cancel, so the remaining tracks are dropped as well.
  if (!error.isEmpty()) cancel_ = true;
  if (reader_) reader_->Close();
  reader_.reset();
  // A file the writer could not put in place is not there to delete (a file of that name that
  // appeared meanwhile is someone else's).
  const bool closed = writer_->CloseFile();
  // A failed close is reported only if nothing was cancelled before; a cancel by the user
  // therefore ends without an error message.
  if (!closed && !cancel_) {
    error = writer_->LastError();
    cancel_ = true;
  }
  if (!cancel_) {
    lblInfo->setCaption(QStringLiteral("Completed track ") + QString::number(entryNumber_));
    if (marks_) marks_->markRipped(entryNumber_);
    ++gUtilityFileCount;
    return;
  }
  lblInfo->setCaption(QStringLiteral("Cancelled"));
  // Applies even when the last block was already written: a cancel that arrives before this point
  // removes the finished file too.
  if (closed) KillFile(outputPath_);
  if (!error.isEmpty())
    MsgBox(QStringLiteral("An error occurred during ripping; ") + error, vbOKOnly + vbExclamation);
  ripping_ = false;
  gRipping = false;
}

}  // namespace tarvo
