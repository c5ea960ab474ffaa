/*
 * Converts the WAV files behind the selected rows of another window's list (gEncodeSource) to MP3,
 * row by row, in the click handler itself. Command1 starts EncodeFiles, which hands each selected
 * row to encodeRow; that runs the encoder, updates the row and the library tables and logs the
 * outcome. The encoder calls back into m_cEncoder_Progress, which draws the bar and runs the event
 * loop, so a second press of Command1 can set cancel_ while a file is being encoded. busy_ keeps
 * the window from unloading during the run. gEncodeSource and gEncodeFolder must be set before the
 * window is shown, and Form_Initialize must run before Form_Load.
 */
#include "intake/frmMp3.h"

#include <QFileInfo>
#include <exception>

#include "app/EncoderPresets.h"
#include "app/FsystemControl.h"
#include "app/ScreenPointer.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "intake/EncodedRows.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kStatus = QStringLiteral("Encoding");
const QString kSection = QStringLiteral("Mp3Startup");

// A folder path without trailing separators, for comparing the hand-over folder with the data
// folders.
QString folderKey(const QString& folder) {
  // The loop stops at one character, so "/" stays "/", while "/data/music//" becomes
  // "/data/music".
  QString f = folder;
  while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
  return f;
}

// An empty first path matches nothing, so an unset hand-over folder is not taken for a data folder
// that is unset too. The comparison is by text and respects case.
bool sameFolder(const QString& a, const QString& b) {
  return !a.isEmpty() && folderKey(a) == folderKey(b);
}

// A whole number from a text, or `fallback` when the text is not one that fits.
int32_t wholeNumber(const QString& text, int32_t fallback) {
  // Two ways lead to the fallback: text that is no number stops here, and a number too big for 32
  // bits, such as 3000000000, passes this test but makes CLng throw.
  if (!IsNumeric(text)) return fallback;
  try {
    return CLng(text);
  } catch (const VbError&) {
    return fallback;
  }
}

}  // namespace

frmMp3::frmMp3() {
  setObjectName(QStringLiteral("frmMp3"));
  setCaption(App::Title() + QStringLiteral(" Mp3 Encoder"));
  setFixedSize(560, 530);

  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setCaption(QStringLiteral("Source Folder"));
  Label1->setGeometry(10, 8, 95, 20);
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setGeometry(110, 8, 440, 20);

  // List2 shows the files to be encoded; List1, further down, takes the log.
  List2 = new ListBox(this, QStringLiteral("List2"));
  List2->setGeometry(10, 32, 540, 130);

  Label3 = new Label(this, QStringLiteral("Label3"));
  Label3->setGeometry(10, 168, 330, 104);
  Label4 = new Label(this, QStringLiteral("Label4"));
  Label4->setGeometry(350, 168, 200, 50);

  Check2 = new CheckBox(this, QStringLiteral("Check2"));
  Check2->setCaption(QStringLiteral("Delete Source Files After Encoding"));
  Check2->setGeometry(10, 276, 320, 22);

  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->setGeometry(10, 302, 540, 24);

  Label5 = new Label(this, QStringLiteral("Label5"));
  Label5->setCaption(QStringLiteral("Encoding Log"));
  Label5->setGeometry(10, 334, 200, 18);
  List1 = new ListBox(this, QStringLiteral("List1"));
  List1->setGeometry(10, 354, 540, 130);

  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Start Encoding"));
  Command1->setGeometry(330, 492, 105, 28);
  Command1->onClick = [this] { Command1_Click(); };
  Command2 = new CommandButton(this, QStringLiteral("Command2"));
  Command2->setCaption(QStringLiteral("Close"));
  Command2->setGeometry(445, 492, 105, 28);
  Command2->onClick = [this] { Command2_Click(); };

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setHandler([this] { Timer1_Timer(); });
  Timer1->setInterval(2000);
}

frmMp3::~frmMp3() = default;

// Creates the encoder and the bar, which Form_Load and the encoding use without a null test.
// Form_Unload destroys both, so the window needs this again before another load.
void frmMp3::Form_Initialize() {
  m_cEncoder = std::make_unique<cLameEncoder>();
  m_cEncoder->onProgress = [this](int64_t done, int64_t total, bool& cancel) {
    m_cEncoder_Progress(done, total, cancel);
  };
  m_cProgress = std::make_unique<cProgressBar>();
  m_cProgress->setShowText(true);
  m_cProgress->setBackColor(vbWindowBackground);
  m_cProgress->setForeColor(vbWindowText);
  m_cProgress->setBarColor(vbHighlight);
  m_cProgress->setBarForeColor(vbHighlightText);
  m_cProgress->setDrawObject(Picture1);
}

void frmMp3::Form_Load() {
  // -1 stands for "not saved". Both coordinates must differ from it, so a single missing or
  // unreadable value leaves the window where it is.
  const int32_t left = wholeNumber(GetSetting(kSection, QStringLiteral("Mp3Posx"), "-1"), -1);
  const int32_t top = wholeNumber(GetSetting(kSection, QStringLiteral("Mp3Posy"), "-1"), -1);
  if (left != -1 && top != -1) Move(left, top);

  // A preset without a bit rate or a sample rate falls back to 128 and 44100 here.
  const EncoderPresetValues p =
      parsePresets(GetSetting(kPresetsSection, kPresetsKey, kDefaultPresets));
  m_cEncoder->setEncodingPreset(p.preset);
  m_cEncoder->setBitRate(p.bitRate.value_or(128));
  m_cEncoder->setSampleRate(p.sampleRate.value_or(44100));
  m_cEncoder->setVbrQuality(p.vbrQuality);
  m_cEncoder->setVbrEnabled(p.vbrEnabled);

  Label3->setCaption(describePresets(p, QStringLiteral(" (Not Active)")));

  setCaption(App::Title() + QStringLiteral(" Mp3 Encoder"));
  Label2->setCaption(gEncodeFolder);
  cLameEncoderVersion& version = m_cEncoder->LameVersion();
  Label4->setCaption(QStringLiteral("Encoding With Lame ") + CStr(version.MajorVersion()) +
                     QStringLiteral(".") + CStr(version.MinorVersion()) + kCrLf +
                     QStringLiteral("Website ") + version.HomePage());
}

// The list is refilled at each activation, so it follows a selection changed in the source window
// meanwhile.
void frmMp3::Form_Activate() { PopL2(); }

// Entry n of List2 is the n-th selected row, counted from 0: with rows 2 and 5 selected, they
// become entries 0 and 1. EncodeFiles counts the same way to find a row's text, so both must skip
// the same rows. ProperCase touches the shown text only; the path is read from the row.
void frmMp3::PopL2() {
  try {
    List2->Clear();
    ListView* source = gEncodeSource.data();
    if (!source) return;
    const int count = source->ListItems().Count();
    for (int i = 1; i <= count; ++i) {
      ListItem* row = source->ListItems().Item(i);
      if (row->Selected()) List2->AddItem(ProperCase(row->Text()));
    }
  } catch (const VbError& e) {
    MsgBox(e.description() + QStringLiteral(" PopL2"));
  } catch (const std::exception& e) {
    MsgBox(QString::fromLocal8Bit(e.what()) + QStringLiteral(" PopL2"));
  }
}

// The same button starts and cancels. EncodeFiles returns only when the run is over, so the
// cancelling click arrives nested inside the first one, through the DoEvents of the progress
// handler, and does no more than set the flag.
void frmMp3::Command1_Click() {
  if (!busy_) {
    cancel_ = false;
    Command1->setCaption(QStringLiteral("Cancel"));
    EncodeFiles();
  } else {
    cancel_ = true;
  }
}

void frmMp3::Command2_Click() { unload(*this); }

void frmMp3::Timer1_Timer() { ZOrder(0); }

// Keeps busy_ and the controls in step. Command1 stays enabled because it is the Cancel button
// during a run; Check2 is locked so the choice to delete the sources holds for the whole run.
void frmMp3::SetIdle(bool idle) {
  busy_ = !idle;
  Command1->setCaption(idle ? QStringLiteral("Encode") : QStringLiteral("Cancel"));
  ScreenPointer::setMousePointer(idle ? ScreenPointer::kDefault : ScreenPointer::kHourglass);
  Check2->setEnabled(idle);
  List1->setEnabled(idle);
  Command2->setEnabled(idle);
}

// Tells which sub item of a source row holds the file's path, as this depends on the list the rows
// come from: 6 for data folder 8, 4 for folders 3 and 2. 0 means an unknown folder, and encodeRow
// then works with an empty path.
int frmMp3::pathSubItem() const {
  if (sameFolder(gEncodeFolder, gPaths[8])) return 6;
  if (sameFolder(gEncodeFolder, gPaths[3]) || sameFolder(gEncodeFolder, gPaths[2])) return 4;
  return 0;
}

// The dot counts only after the last slash: "/a.b/song.wav" gives "/a.b/song.mp3", and
// "/a.b/song", whose only dot is in the folder name, gives "/a.b/song.mp3" as well.
QString frmMp3::Mp3PathFor(const QString& wavPath) {
  const int slash = wavPath.lastIndexOf(QLatin1Char('/'));
  const int dot = wavPath.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > slash ? wavPath.left(dot) : wavPath;
  return stem + QStringLiteral(".mp3");
}

void frmMp3::EncodeFiles() {
  SetIdle(false);
  List1->Clear();
  List2->Refresh();
  gDmanRefreshTracks = false;
  int counter = 0;
  int converted = 0;
  int failed = 0;
  int leftAsMp3 = 0;
  try {
    const int count = gEncodeSource ? gEncodeSource->ListItems().Count() : 0;
    // The pointer is tested before each row because encodeRow runs the event loop. The number of
    // rows is taken once, before the first.
    for (int i = 1; i <= count && gEncodeSource; ++i) {
      // The flags start afresh for each row. encodeRow sets cancel_ for a missing or refused file
      // too, and left standing it would stop the next file at its first progress call. A cancel
      // thus ends the current file, and the run goes on with the next selected row.
      m_cEncoder->setEncodeCancel(false);
      done_ = 0;
      total_ = 0;
      cancel_ = false;
      ListItem* row = gEncodeSource->ListItems().Item(i);
      if (!row->Selected()) continue;
      ++counter;
      // counter already includes this row, so the first selected row is entry 0 of List2.
      switch (encodeRow(*row, counter - 1)) {
        case RowOutcome::Converted:
          ++converted;
          break;
        case RowOutcome::Failed:
          ++failed;
          break;
        case RowOutcome::LeftAsMp3:
          ++leftAsMp3;
          break;
      }
    }
    // An MP3 row is no failure: there is nothing to convert. The result counts what was
    // converted, what was not, and what was an MP3 already.
    QString result = failed > 0 ? QStringLiteral("Encoding Not Entirely Successful")
                                : QStringLiteral("Encoding Done Successfully");
    // With five rows, three converted, one canceled and one an MP3, the text ends " : 3 Track/s
    // Converted, 1 Failed, 1 Left As Mp3". With no row selected it carries no counts.
    if (counter > 0) {
      result +=
          QStringLiteral(" : ") + QString::number(converted) + QStringLiteral(" Track/s Converted");
      if (failed > 0)
        result += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" Failed");
      if (leftAsMp3 > 0)
        result +=
            QStringLiteral(", ") + QString::number(leftAsMp3) + QStringLiteral(" Left As Mp3");
    }
    m_cProgress->setText(result);
    SetIdle(true);
  } catch (const VbError& e) {
    MsgBox(QStringLiteral("An Error Occurred During Encoding: ") + kCrLf + CStr(e.number()) +
           kCrLf + e.description());
    // Must come before unload: Form_Unload refuses to close while busy_ is set.
    SetIdle(true);
    unload(*this);
  } catch (const std::exception& e) {
    MsgBox(QStringLiteral("An Error Occurred During Encoding: ") + kCrLf + CStr(0) + kCrLf +
           QString::fromLocal8Bit(e.what()));
    SetIdle(true);
    unload(*this);
  }
}

// Checks one row's file, encodes it and carries the new path into the row and the tables. A
// canceled file returns Failed, like one that could not be read; exceptions pass up to EncodeFiles
// and end the run.
frmMp3::RowOutcome frmMp3::encodeRow(ListItem& row, int entry) {
  const int subItem = pathSubItem();
  // The path as the row gives it; names are never re-cased.
  const QString path = subItem ? row.SubItems(subItem) : QString();
  // Copied before the event loop runs, since an activation during the encoding clears and refills
  // List2.
  const QString entryText = List2->List(entry);
  bool converted = false;

  if (!IsValidFilePath(path)) {
    cancel_ = true;
    List1->AddItem(entryText + QStringLiteral(" - ") + kStatus +
                   QStringLiteral(" File Can't be Found !"));
  } else if (!DjCheckFile(path)) {
    cancel_ = true;
    List1->AddItem(entryText + QStringLiteral(" - ") + kStatus +
                   QStringLiteral(" - Incorrect File Format!"));
  } else {
    baseName_ = gFso.GetBaseName(path);
    // List2 can be shorter than the selection if rows were selected after it was last filled.
    if (entry < List2->ListCount()) List2->setListIndex(entry);
    displayName_ = entryText;
    if (UCase(gFso.GetExtensionName(path)) != QStringLiteral("WAV")) {
      // An MP3 file (the only other kind the check lets through) stays as it is and is never
      // deleted, whatever Check2 says.
      List1->AddItem(displayName_ + QStringLiteral(" - Not a Wave File, Left As Mp3"));
      List1->setTopIndex(List1->ListCount() - 1);
      return RowOutcome::LeftAsMp3;
    }
    const QString mp3 = Mp3PathFor(path);
    gFso.FileSize(path);  // a WAV file that vanished since the check raises here
    // Comes after the size query, so a vanished WAV file does not cost the MP3 file already there.
    // With the old file gone, the FileExists test after Encode speaks for this run alone.
    KillFile(mp3);
    DoEvents();

    m_cEncoder->setWavFile(path);
    m_cEncoder->setMp3File(mp3);
    // Makes the first progress call of the new file draw at once instead of waiting out the
    // interval begun by the previous file.
    sinceYield_.invalidate();
    m_cEncoder->Encode();
    // The encoder tells of a file it could not convert through EncodeCancel; its message then
    // says why. A stop asked for here is logged as "Canceled".
    const bool refused = m_cEncoder->EncodeCancel();
    if (refused) cancel_ = true;

    if (cancel_) {
      const QString why = refused && !m_cEncoder->EncodeWMes().isEmpty()
                              ? m_cEncoder->EncodeWMes()
                              : QStringLiteral("Canceled");
      List1->AddItem(displayName_ + QStringLiteral(" - ") + kStatus + QStringLiteral(" - ") + why);
    } else if (!gFso.FileExists(mp3)) {
      // Encode puts the MP3 file in place only once it is whole and on the disk: without it
      // nothing was converted, and the WAV file stays.
      List1->AddItem(displayName_ + QStringLiteral(" - ") + kStatus +
                     QStringLiteral(" - Unable to open file for writing"));
    } else {
      converted = true;
      row.setText(gFso.GetFileName(mp3));
      // The row now names the MP3 file, so encoding the same selection again logs it as left as
      // MP3.
      row.setSubItems(subItem, mp3);
      const bool music = sameFolder(gEncodeFolder, gPaths[3]);
      if (music || sameFolder(gEncodeFolder, gPaths[2])) {
        row.setSubItems(3, QStringLiteral("?"));
        if (music) {
          bool ok = false;
          const long long id = row.SubItems(11).trimmed().toLongLong(&ok);
          // Both tests guard the table index: text that is no number, or an id out of range,
          // leaves the track tables untouched.
          if (ok && isValidTrackId(id)) {
            gTrackPath[static_cast<size_t>(id)] = mp3;
            // The base name, so the track information file still matches the track.
            gTrackName[static_cast<size_t>(id)] = gFso.GetBaseName(mp3);
          }
        }
        gLibraryChanged = true;
        if (gEncodeSource) gEncodeSource->Refresh();
      }
      // The window whose rows these are keeps what its row held with the file made from it.
      if (auto* rows =
              gEncodeSource ? dynamic_cast<EncodedRows*>(gEncodeSource->window()) : nullptr)
        rows->rowConverted(path, mp3);
      List1->AddItem(displayName_ + QStringLiteral(" - ") + kStatus +
                     QStringLiteral(" Successfull"));
    }
  }
  List1->setTopIndex(List1->ListCount() - 1);

  // The source goes only once its MP3 file is on the disk under its name.
  if (!cancel_ && converted && Check2->Value() == vbChecked) {
    KillFile(m_cEncoder->WavFile());
    DoEvents();
  }
  return converted ? RowOutcome::Converted : RowOutcome::Failed;
}

void frmMp3::m_cEncoder_Progress(int64_t done, int64_t total, bool& cancel) {
  // Set first so that the early returns below also give the encoder its answer.
  cancel = cancel_;
  done_ = done;
  total_ = total;
  // The bar counts in int, so larger values are capped: a total of 3000000000 becomes 2147483647,
  // and done is capped alike.
  const int max = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
  if (cancel_) {
    m_cProgress->setText(QStringLiteral("Encoding Cancelled"));
    m_cProgress->setMax(max);
    m_cProgress->setValue(max);
    return;
  }
  // The bar is redrawn and the event loop run about every 10 ms, and at the end of the file.
  if (done < total && sinceYield_.isValid() && sinceYield_.elapsed() < 10) return;
  // Restarted before the events run, so the time they take counts toward the 10 ms.
  sinceYield_.start();
  m_cProgress->setMax(max);
  m_cProgress->setValue(static_cast<int>(std::min<int64_t>(done, INT32_MAX)));
  // Clicks on Cancel get through here. A close request does too, but busy_ makes Form_Unload
  // refuse it, so the bar and the encoder still exist when this call returns.
  DoEvents();
  // A total of 0 is shown as 100 percent.
  const double percent = total > 0 ? m_cProgress->Percent() : 100.0;
  m_cProgress->setText(kStatus + QStringLiteral(" ") + displayName_ + QStringLiteral(",  (") +
                       Format(percent, QStringLiteral("#0")) + QStringLiteral("%)"));
  // A Cancel pressed while the events ran stops the file at once.
  cancel = cancel_;
}

void frmMp3::Form_Unload(int& cancel) {
  if (busy_) {
    cancel = 1;
    return;
  }
  Timer1->setEnabled(false);
  try {
    // Form_Load reads these two keys back. A failed save is shown, and the window closes all the
    // same.
    SaveSettings(kSection, {{QStringLiteral("Mp3Posx"), CStr(Left())},
                            {QStringLiteral("Mp3Posy"), CStr(Top())}});
  } catch (const VbError& e) {
    MsgBox(e.description());
  }
  // The bar lets go of Picture1 before it is destroyed.
  if (m_cProgress) m_cProgress->setDrawObject(nullptr);
  m_cProgress.reset();
  m_cEncoder.reset();
  gEncodeSource = nullptr;
  ToolFormClosed(*this);
}

}  // namespace tarvo
