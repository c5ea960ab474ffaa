#include "datamanager/LoudnessLevelling.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <exception>

#include "app/Help.h"
#include "app/ScreenPointer.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

const QString kUnify = QStringLiteral("UNIFY VOLUME");
const QString kCancel = QStringLiteral("CANCEL");
const QString kNoValue = QStringLiteral("?");
const QString kGainIntKey = QStringLiteral("GainInt");
const QString kGainDecKey = QStringLiteral("GainDec");
// The help page on the levelling target.
constexpr int kLevellingHelpContext = 9100;

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

bool isMp3Path(const QString& path) { return UCase(path).endsWith(QLatin1String("MP3")); }

// What a change that failed did to the track: nothing, its music file is as it was; or, where
// the file could not be put back under its name, the next library load puts it back.
QString NotLevelledLine(const QString& path, const GainToolRun& run) {
  return QStringLiteral("\"") + QFileInfo(path).completeBaseName() +
         (run.putBackAtLoad
              ? QStringLiteral("\" Was Not Levelled: Its Music File Is Put Back At The Next "
                               "Library Load.")
              : QStringLiteral("\" Was Not Levelled: Its Music File Is As It Was."));
}

// What is wrong with a file the tool took for another kind of MPEG sound, and what to do, in the
// DJ's words; the tool's own words go to the error log. Such a file plays (the program plays its
// MP3 frames), but the tool would read, or change, what stands before them.
QString NotMp3SoundReason(const QString& path, const QString& toolOutput) {
  LogError(QStringLiteral("Loudness levelling: ") + path +
           QStringLiteral(" was not levelled; the levelling tool says: ") + toolOutput.trimmed());
  return QStringLiteral(
      "The File Does Not Begin With MP3 Sound ( Other Data Stands Before Its First Frame ), So The "
      "Levelling Tool Takes It For Another Kind Of File. The Track Plays As It Is, Unlevelled; To "
      "Level It, Replace It With A Clean Copy ( Delete The Track, Then Import The Copy ).");
}

// What is wrong with a file whose full analysis gave no values, and what to do, in the DJ's
// words, after the name the box gives the file; the tool's own words (its output and its error
// stream) go to the error log.
QString AnalysisFailedText(const QString& path, const QString& named, const QString& toolWords) {
  const QString name = u'"' + QFileInfo(path).completeBaseName() + QStringLiteral("\" : ");
  if (Mp3GainTool::ReportsNotLayerThree(toolWords))
    return name + NotMp3SoundReason(path, toolWords);
  LogError(QStringLiteral("Loudness levelling: ") + path +
           QStringLiteral(" was not analysed; the levelling tool says: ") + toolWords);
  if (Mp3GainTool::ReportsNoMp3Frames(toolWords))
    return name +
           QStringLiteral(
               "The Levelling Tool Finds No MP3 Sound In The File ( Not One MP3 Frame ): It Is "
               "Empty, Damaged Or Not An MP3 File, So It Cannot Be Levelled. Replace It With A "
               "Good Copy ( Delete The Track, Then Import The Copy ).");
  return named + QStringLiteral(
                     " RadSf\nThe Levelling Tool Could Not Read The File, Which Is Left As It Was "
                     "( The Error Log Holds What The Tool Said ). If The Track Does Not Play Well "
                     "Either, Replace It With A Good Copy ( Delete The Track, Then Import The "
                     "Copy ); Otherwise Try The Analysis Again Later.");
}

// The message of a change that failed: what the tool or the disk said; when the tool ended
// without a word, that it was killed.
QString NotLevelledText(const QString& path, const GainToolRun& run) {
  const QString reason = Mp3GainTool::ReportsNotLayerThree(run.output)
                             ? NotMp3SoundReason(path, run.output)
                             : run.output.trimmed();
  return (reason.isEmpty() ? QStringLiteral("The Loudness Tool Ended Without Finishing.")
                           : reason) +
         u'\n' + NotLevelledLine(path, run);
}

// "Vol" and "+/-" of a file's values: its level at the target offset and the change to the
// target, "?" for both while it has no values.
std::pair<QString, QString> gainCells(const Mp3Info& info) {
  if (info.RadiodBGain() == Mp3Info::NO_VALUE) return {kNoValue, kNoValue};
  return {Format(info.ModifydBGain() + Mp3Info::kReferenceDb - info.RadiodBGain(),
                 QStringLiteral("0.0")),
          Format(info.RadioMp3Gain() * 1.505, QStringLiteral("0.0"))};
}

QString percentText(const cProgressBar& bar) {
  return QStringLiteral("(") + Format(bar.Percent(), QStringLiteral("#0")) + QStringLiteral("%)");
}

// Sets a flag for the length of a scope and puts its value back afterwards.
class FlagScope {
 public:
  FlagScope(bool& flag, bool value) : flag_(flag), before_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = before_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool before_;
};

}  // namespace

LoudnessLevelling::LoudnessLevelling(LevellingHost& host, LevellingControls& controls)
    : host_(host), controls_(controls) {
  controls_.txtTargetInt->onChange = [this] { txtTargetInt_Change(); };
  controls_.txtTargetDec->onChange = [this] { txtTargetDec_Change(); };
  controls_.txtTargetInt->onKeyPress = [this](int& k) { txtTargetInt_KeyPress(k); };
  controls_.txtTargetDec->onKeyPress = [this](int& k) { txtTargetDec_KeyPress(k); };
  controls_.txtTargetInt->onGotFocus = [this] { txtTargetInt_GotFocus(); };
  controls_.txtTargetDec->onGotFocus = [this] { txtTargetDec_GotFocus(); };
  controls_.txtTargetInt->onLostFocus = [this] { txtTargetInt_LostFocus(); };
  controls_.txtTargetDec->onLostFocus = [this] { txtTargetDec_LostFocus(); };
}

LoudnessLevelling::~LoudnessLevelling() {
  SetBusyPointer(false);
  for (TextBox* box : {controls_.txtTargetInt, controls_.txtTargetDec}) {
    box->onChange = nullptr;
    box->onKeyPress = nullptr;
    box->onGotFocus = nullptr;
    box->onLostFocus = nullptr;
  }
}

// ---- Target level ----------------------------------------------------------------------------

void LoudnessLevelling::LoadTarget() {
  {
    FlagScope quiet(SuppressTargetEvents, true);
    GainTable.clear();
    controls_.lblDecimal->setCaption(QStringLiteral("."));
    QString whole = GetSetting(Mp3GainTool::kSettingsSection, kGainIntKey, QStringLiteral("89"));
    QString tenth = GetSetting(Mp3GainTool::kSettingsSection, kGainDecKey, QStringLiteral("0"));
    // A damaged setting gives the default rather than a target that cannot be read.
    if (!IsNumeric(whole)) whole = QStringLiteral("89");
    if (!IsNumeric(tenth)) tenth = QStringLiteral("0");
    controls_.txtTargetInt->setText(whole);
    controls_.txtTargetDec->setText(tenth);
  }
  CheckTargetLevel(true, false);
}

void LoudnessLevelling::StoreTarget() {
  try {
    SaveSettings(Mp3GainTool::kSettingsSection, {{kGainIntKey, controls_.txtTargetInt->Text()},
                                                 {kGainDecKey, controls_.txtTargetDec->Text()}});
  } catch (const std::exception& e) {
    MsgBox(describe(e));
  }
}

void LoudnessLevelling::CheckTargetLevel(bool applyFloor, bool askAboveRecommended) {
  TextBox& wholeBox = *controls_.txtTargetInt;
  TextBox& tenthBox = *controls_.txtTargetDec;
  if (!IsNumeric(wholeBox.Text()) || !IsNumeric(tenthBox.Text())) return;
  // The boxes are written below; their own change handlers must not check them again meanwhile.
  FlagScope quiet(SuppressTargetEvents, true);
  try {
    double whole = Int(CDbl(wholeBox.Text()));
    wholeBox.setText(CStr(whole));
    tenthBox.setText(CStr(Int(CDbl(tenthBox.Text()))));

    // The target these boxes give, as the question's answer is remembered by.
    const auto targetText = [&] {
      const QString tenth = tenthBox.Text();
      const QChar first = tenth.isEmpty() ? QChar(u'0') : tenth[0];
      return CStr(std::min(whole, 105.0)) + QLatin1Char('.') +
             QString::number(first.isDigit() ? first.digitValue() : 0);
    };
    if (whole <= 89) {
      confirmedTarget_.clear();
    } else if (!askAboveRecommended) {
      // A stored target was confirmed when it was set.
      confirmedTarget_ = targetText();
    } else if (targetText() != confirmedTarget_) {
      // Asked once per change: leaving the box (or the question's own box taking the focus) does
      // not ask again about the target just answered.
      const int answer = MsgBoxWithHelp(
          QStringLiteral("The Recommended Maximum Db Setting is: 89\nLarger Settings "
                         "May Introduce Clipping Of Audio ( An Unpleasant  Scratchy "
                         "Noise )\nContinue With Change ?"),
          vbYesNo + vbInformation, QString(), [] { ShowHelp(kLevellingHelpContext); });
      if (answer == vbNo) {
        wholeBox.setText(
            GetSetting(Mp3GainTool::kSettingsSection, kGainIntKey, QStringLiteral("89")));
        tenthBox.setText(
            GetSetting(Mp3GainTool::kSettingsSection, kGainDecKey, QStringLiteral("0")));
        // The target goes back with the boxes: what was typed before the question is not kept.
        ApplyStoredTarget();
        return;
      }
      confirmedTarget_ = targetText();
    }
    if (whole > 105) whole = 105;
    if (whole < 75 && applyFloor) whole = 75;
    wholeBox.setText(CStr(whole));

    if (tenthBox.Text().size() > 1) {
      tenthBox.setText(tenthBox.Text().left(1));
      tenthBox.setSelStart(0);
      tenthBox.setSelLength(1);
    }
    // A sign left alone in the decimal box counts as 0.
    const QString tenth = tenthBox.Text();
    const int digit = tenth.size() == 1 && tenth[0].isDigit() ? tenth[0].digitValue() : 0;
    if (QString::number(digit) != tenth) tenthBox.setText(QString::number(digit));

    TargetOffsetDb = Round(whole + digit / 10.0, 1) - Mp3Info::kReferenceDb;
    GainAdjust(TargetOffsetDb);
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("CheckTargetLevel"), e);
  }
}

void LoudnessLevelling::ApplyStoredTarget() {
  TextBox& wholeBox = *controls_.txtTargetInt;
  TextBox& tenthBox = *controls_.txtTargetDec;
  if (!IsNumeric(wholeBox.Text())) wholeBox.setText(QStringLiteral("89"));
  if (!IsNumeric(tenthBox.Text())) tenthBox.setText(QStringLiteral("0"));
  const double whole = std::clamp(Int(CDbl(wholeBox.Text())), 75.0, 105.0);
  const double tenth = std::clamp(Int(CDbl(tenthBox.Text())), 0.0, 9.0);
  wholeBox.setText(CStr(whole));
  tenthBox.setText(CStr(tenth));
  // The stored target was confirmed when it was set.
  if (whole > 89)
    confirmedTarget_ = CStr(whole) + QLatin1Char('.') + CStr(tenth);
  else
    confirmedTarget_.clear();
  TargetOffsetDb = Round(whole + tenth / 10.0, 1) - Mp3Info::kReferenceDb;
  GainAdjust(TargetOffsetDb);
}

void LoudnessLevelling::GainAdjust(double dB) {
  ListView& list = host_.TrackList();
  const int rows = list.ListItems().Count();
  for (int i = 1; i <= rows; ++i) {
    ListItem& row = *list.ListItems().Item(i);
    if (!row.Selected()) continue;
    // A row not analysed in this run has nothing to show against the new target: it keeps its
    // cells.
    const auto it = GainTable.find(host_.RowPath(row));
    if (it == GainTable.end()) continue;
    it->second.setModifydBGain(dB);
    DispJunk(row, it->second);
  }
}

void LoudnessLevelling::txtTargetInt_Change() {
  if (SuppressTargetEvents) return;
  FlagScope quiet(SuppressTargetEvents, true);
  CheckTargetLevel(false);  // no floor while the DJ types: "7" may become "75"
}

void LoudnessLevelling::txtTargetDec_Change() {
  if (SuppressTargetEvents) return;
  FlagScope quiet(SuppressTargetEvents, true);
  CheckTargetLevel(true);
}

void LoudnessLevelling::txtTargetInt_KeyPress(int& keyAscii) {
  const QString separator = controls_.lblDecimal->Caption().left(1);
  if ((!separator.isEmpty() && keyAscii == separator[0].unicode()) || keyAscii == '.' ||
      keyAscii == ',') {
    controls_.txtTargetDec->SetFocus();
    keyAscii = 0;
  }
}

void LoudnessLevelling::txtTargetDec_KeyPress(int& keyAscii) {
  // One digit only: a key replaces the digit that is there.
  if (controls_.txtTargetDec->Text().size() == 1) {
    FlagScope quiet(SuppressTargetEvents, true);
    controls_.txtTargetDec->setText(QString());
  }
}

void LoudnessLevelling::txtTargetInt_GotFocus() {
  controls_.txtTargetInt->setSelStart(0);
  controls_.txtTargetInt->setSelLength(int(controls_.txtTargetInt->Text().size()));
}

void LoudnessLevelling::txtTargetDec_GotFocus() {
  controls_.txtTargetDec->setSelStart(0);
  controls_.txtTargetDec->setSelLength(int(controls_.txtTargetDec->Text().size()));
}

void LoudnessLevelling::txtTargetInt_LostFocus() {
  // A check under way lost the focus to its own question: that check decides.
  if (SuppressTargetEvents) return;
  if (!IsNumeric(controls_.txtTargetInt->Text()))
    controls_.txtTargetInt->setText(QStringLiteral("89"));
  else
    CheckTargetLevel(true);
}

void LoudnessLevelling::txtTargetDec_LostFocus() {
  if (SuppressTargetEvents) return;
  TextBox& box = *controls_.txtTargetDec;
  if (!IsNumeric(box.Text()))
    box.setText(QStringLiteral("0"));
  else
    box.setText(CStr(Int(CDbl(box.Text()))));
}

// ---- The run ---------------------------------------------------------------------------------

bool LoudnessLevelling::Stopped() const { return gGainCancel || toolFailed_; }

void LoudnessLevelling::ToolFailed(const GainToolRun& run) {
  if (!toolFailed_) MsgBox(Mp3GainTool::NotStartedMessage(run), vbOKOnly + vbCritical);
  toolFailed_ = true;
}

void LoudnessLevelling::SetBusyPointer(bool busy) {
  ScreenPointer::setMousePointer(busy ? ScreenPointer::kHourglass : ScreenPointer::kDefault);
}

void LoudnessLevelling::Command8_Click() {
  if (Busy) {
    gGainCancel = true;
    host_.SetUnifyCaption(kUnify);
    return;
  }
  host_.ReleasePreview();
  DoEvents();
  host_.TrackList().update();
  UnifyVolume();
}

void LoudnessLevelling::SetLevellingControls(bool enable) {
  try {
    controls_.txtTargetInt->setEnabled(enable);
    controls_.txtTargetDec->setEnabled(enable);
    host_.SetLevellingControls(enable);
    host_.SetUnifyCaption(enable ? kUnify : kCancel);
    Busy = !enable;
    host_.SetSelectCaption(QStringLiteral("Select All"));
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("Enab"), e);
  }
}

void LoudnessLevelling::UnifyVolume() {
  cProgressBar& strip = host_.ProgressStrip();
  ProgressLineGuard = false;
  GainTable.clear();
  gGainCancel = false;
  toolFailed_ = false;
  host_.SetUnifyCaption(kCancel);
  try {
    // A level typed without leaving its box still gets its floor before anything is changed.
    CheckTargetLevel(true, false);
    ListView& list = host_.TrackList();
    const int rows = list.ListItems().Count();
    strip.setMax(rows);
    strip.setValue(0);
    host_.ShowProgressStrip(true);
    SetLevellingControls(false);

    for (int i = 1; i <= rows; ++i) {
      ListItem& row = *list.ListItems().Item(i);
      // Every row not levelled to the target yet takes part, "?" rows included.
      if (host_.RowGainChange(row) != QLatin1String("0.0")) row.setSelected(true);
      if (row.Selected() && !isMp3Path(host_.RowPath(row))) row.setSelected(false);
      if (!row.Selected()) continue;
      row.EnsureVisible();
      host_.SetSelectCaption(QStringLiteral("Clear All"));
      DoEvents();
      if (Stopped()) {
        strip.setText(QStringLiteral("Operation Cancelled ! "));
        break;
      }
      strip.setValue(i);
      strip.setText(QStringLiteral("Reading Gain Levels ") + percentText(strip));
      AddSingleFile(host_.RowPath(row), row);
      DoEvents();
      if (Stopped()) {
        strip.setText(QStringLiteral("Operation Cancelled ! "));
        break;
      }
    }
    DoEvents();
    if (Stopped())
      GainTable.clear();
    else
      ApplyGainChanges();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("Addgain"), e);
    host_.EnableForm();
  }
  strip.setValue(0);
  host_.ShowProgressStrip(false);
  SetLevellingControls(true);
  host_.SetUnifyCaption(kUnify);
  strip.setText(QString());
  SetBusyPointer(false);
}

void LoudnessLevelling::AddSingleFile(const QString& path, ListItem& row) {
  DoEvents();
  if (gGainCancel) return;
  SetBusyPointer(true);
  try {
    // A missing file (or one whose attributes cannot be read) is passed over without a word.
    int attributes = 0;
    try {
      attributes = gFso.GetAttributes(path);
    } catch (const VbError&) {
      SetBusyPointer(false);
      return;
    }
    if (attributes & faReadOnly) {
      // The tool writes the file: it must not be read-only. One try; a file that stays read-only
      // is skipped rather than waited for.
      try {
        gFso.SetReadOnly(path, false);
      } catch (const VbError&) {
      }
      DoEvents();
      if (gFso.GetAttributes(path) & faReadOnly) {
        host_.SetRowGain(row, kNoValue, kNoValue);
        host_.ProgressStrip().setText(QStringLiteral("Read-Only File Skipped ") + path);
        SetBusyPointer(false);
        return;
      }
    }

    const GainToolRun run = Mp3GainTool::ReadStoredValues(path);
    if (!run.started()) {
      // Nothing is touched: no cell, no line 12, no file.
      ToolFailed(run);
      SetBusyPointer(false);
      return;
    }
    Mp3Info info;
    bool any = false;
    if (run.exitCode == 0) {
      // A stored gain that is not exact is not taken: the file is analysed in full instead.
      const StoredGainValues values = Mp3GainTool::ExactStoredValues(run, path);
      if (values.dbGain) info.setRadiodBGain(*values.dbGain);
      if (values.maxAmplitude) info.setCurrMaxAmp(*values.maxAmplitude);
      any = values.any();
    }
    info.setModifydBGain(TargetOffsetDb);
    Mp3Info& stored = GainTable.insert_or_assign(path, info).first->second;
    if (any) {
      DispJunk(row, stored);
    } else {
      host_.SetRowGain(row, kNoValue, kNoValue);
      SaveGainLine(row, kNoValue, kNoValue);
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("RaSing"), e);
    host_.EnableForm();
  }
  SetBusyPointer(false);
}

void LoudnessLevelling::ApplyGainChanges() {
  DoEvents();
  if (gGainCancel) return;
  cProgressBar& strip = host_.ProgressStrip();
  host_.SetUnifyDefault(true);
  try {
    strip.setMax(int(GainTable.size()));
    if (host_.IsMusicView() && !GainTable.empty()) gLibraryChanged = true;
    ListView& list = host_.TrackList();
    const int rows = list.ListItems().Count();
    int count = 0;
    for (int i = 1; i <= rows; ++i) {
      ListItem& row = *list.ListItems().Item(i);
      const QString path = host_.RowPath(row);
      if (row.Selected() && !isMp3Path(path)) row.setSelected(false);
      if (!row.Selected()) continue;
      row.EnsureVisible();
      DoEvents();
      if (Stopped()) break;

      const auto it = GainTable.find(path);
      if (it == GainTable.end()) {
        // Its file was missing when the values were read: passed over like a file the tool
        // cannot open.
        strip.setText(QStringLiteral("Cannot Open File ") + path);
        row.setSelected(false);
        continue;
      }
      Mp3Info& info = it->second;
      ++count;
      strip.setValue(count);
      strip.setText(QStringLiteral("Saving Gain Level ") + percentText(strip));

      if (info.RadiodBGain() == Mp3Info::NO_VALUE) {
        ReanalyseFile(row, info);
        DoEvents();
        if (Stopped()) break;
      }

      const int steps = info.RadioMp3Gain();
      if (steps != 0) {
        // Line 12 of the track's information file is written with the levelled file, as one
        // change: after a kill the two still agree.
        Mp3Info levelled = info;
        levelled.AlterDb(-steps * Mp3Info::kGainStepDb);
        const auto [vol, change] = gainCells(levelled);
        const std::optional<GainToolCompanion> line = GainLineChange(row, vol, change);
        const GainToolRun run = Mp3GainTool::ChangeGain(path, steps, line);
        if (!run.started()) {
          ToolFailed(run);
          break;
        }
        if (Mp3GainTool::ReportsNoSpace(run)) {
          MsgBox(QStringLiteral("Cannot Continue..No Disc Space Left\n") +
                 NotLevelledLine(path, run));
          host_.EnableForm();
          break;
        }
        if (Mp3GainTool::ReportsCannotOpen(run.output)) {
          strip.setText(QStringLiteral("Cannot Open File ") + path);
        } else if (run.exitCode != 0) {
          DoEvents();
          if (gGainCancel && !run.putBackAtLoad) continue;
          MsgBox(NotLevelledText(path, run));
          host_.EnableForm();
          break;
        } else if (line) {
          info = levelled;
          ShowGainLine(row, vol, change);
        } else {
          info = levelled;
          DispJunk(row, info);
        }
      }
      row.setSelected(false);
      DoEvents();
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("rGain"), e);
    host_.EnableForm();
  }
  strip.setValue(0);
  host_.SetUnifyDefault(false);
}

void LoudnessLevelling::ReanalyseFile(ListItem& row, Mp3Info& info) {
  DoEvents();
  SetBusyPointer(true);
  cProgressBar& strip = host_.ProgressStrip();
  const QString text = row.Text();
  const QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
  controls_.Label28->setCaption(name);
  controls_.Picture6->show();
  strip.setText(QStringLiteral("Please Wait ....Processing ") + name);

  const QString path = host_.RowPath(row);
  progressText_.clear();
  controls_.txtProgWatch->setText(QString());
  // The tool's error stream, for what a failure says (without its progress lines); the progress
  // lines are taken from it as it comes.
  QString toolErrors;
  const GainToolRun run = Mp3GainTool::Analyse(path, [this, &toolErrors](const QString& piece) {
    toolErrors += piece;
    ReceiveProgress(piece);
  });
  if (!run.started()) {
    ToolFailed(run);
    controls_.Picture6->hide();
    SetBusyPointer(false);
    return;
  }
  controls_.AnalysisBar().setValue(0);

  const QStringList fields = Mp3GainTool::AnalysisFields(run.output);
  if (const auto analysis = Mp3GainTool::ParseAnalysis(fields)) {
    info.ResetVals();
    info.setCurrMaxAmp(analysis->maxAmplitude);
    info.setRadiodBGain(analysis->dbGain);
    info.setCurrMaxGain(int16_t(analysis->maxGlobalGain));
    info.setCurrMinGain(int16_t(analysis->minGlobalGain));
    info.setModifydBGain(TargetOffsetDb);
    DispJunk(row, info);
    controls_.Picture6->hide();
  } else {
    DoEvents();
    if (gGainCancel) {
      strip.setText(QStringLiteral("Canceling !"));
      controls_.Picture6->hide();
    } else {
      const bool named =
          fields.size() >= 7 && fields[6].contains(path, Qt::CaseInsensitive) && !path.isEmpty();
      // What is wrong with the file and what to do, in the DJ's words (the tool's words go to
      // the error log); a failure the words cannot tell apart names the file as the tool or the
      // row names it, with the routine's tag.
      QStringList said{run.output.trimmed()};
      for (const QString& line : toolErrors.split(QRegularExpression(QStringLiteral("[\r\n]"))))
        if (!line.trimmed().isEmpty() && !Mp3GainTool::ParseProgressLine(line) &&
            !line.contains(QLatin1String("bytes analyzed")))
          said << line.trimmed();
      const QString toolWords = said.join(u'\n').trimmed();
      MsgBox(QStringLiteral("Error While Analyzing: ") +
             AnalysisFailedText(path, named ? fields[6] : text, toolWords));
      host_.EnableForm();
    }
  }
  SetBusyPointer(false);
}

void LoudnessLevelling::ReceiveProgress(const QString& text) {
  progressText_ += text;
  {
    FlagScope guard(ProgressLineGuard, true);
    controls_.txtProgWatch->setText(progressText_);
  }
  txtProgWatch_Change();
}

void LoudnessLevelling::txtProgWatch_Change() {
  if (ProgressLineGuard) return;
  qsizetype cr;
  while ((cr = progressText_.indexOf(QLatin1Char('\r'))) >= 0) {
    const QString line = progressText_.left(cr);
    if (const auto percent = Mp3GainTool::ParseProgressLine(line)) {
      try {
        controls_.AnalysisBar().setValue(*percent);
        controls_.AnalysisBar().setText(line);
      } catch (const std::exception&) {
      }
    }
    FlagScope guard(ProgressLineGuard, true);
    progressText_.remove(0, cr + 1);
    controls_.txtProgWatch->setText(progressText_);
  }
}

void LoudnessLevelling::DispJunk(ListItem& row, Mp3Info& info) {
  DoEvents();
  if (gGainCancel) return;
  try {
    const auto [vol, change] = gainCells(info);
    showGainCells(row, vol, change);
    SaveGainLine(row, vol, change);
    row.EnsureVisible();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("AJunk"), e);
    host_.EnableForm();
  }
}

QString LoudnessLevelling::GainLineFile(ListItem& row) const {
  // A jingle's id is no track id, and its name may equal a track's: jingles keep no line 12.
  if (host_.IsJingleView()) return QString();
  return findTrackInfoFile(gPaths[4], QFileInfo(host_.RowPath(row)).completeBaseName());
}

void LoudnessLevelling::SetTrackGain(ListItem& row, const QString& line) {
  const QString path = host_.RowPath(row);
  const int id = host_.RowTrackId(row);
  if (isValidTrackId(id) && size_t(id) < gTrackPath.size() && gTrackPath[size_t(id)] == path)
    gTrackGain[size_t(id)] = line;
}

void LoudnessLevelling::SaveGainLine(ListItem& row, const QString& vol, const QString& change) {
  try {
    const QString file = GainLineFile(row);
    if (file.isEmpty()) return;
    const QString line = vol + QLatin1Char(',') + change;
    TrackInfoFile::rewriteGain(file, line);
    SetTrackGain(row, line);
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("Iflsav"), e);
    host_.EnableForm();
  }
}

std::optional<GainToolCompanion> LoudnessLevelling::GainLineChange(ListItem& row,
                                                                   const QString& vol,
                                                                   const QString& change) {
  try {
    const QString file = GainLineFile(row);
    if (file.isEmpty()) return std::nullopt;
    auto [before, after] = TrackInfoFile::gainRewrite(file, vol + QLatin1Char(',') + change);
    return GainToolCompanion{file, std::move(before), std::move(after)};
  } catch (const std::exception&) {
    // A file that cannot be read: the change is made alone, and SaveGainLine then says why the
    // line cannot be written.
    return std::nullopt;
  }
}

void LoudnessLevelling::ShowGainLine(ListItem& row, const QString& vol, const QString& change) {
  showGainCells(row, vol, change);
  SetTrackGain(row, vol + QLatin1Char(',') + change);
  row.EnsureVisible();
}

void LoudnessLevelling::showGainCells(ListItem& row, const QString& vol, const QString& change) {
  const QBrush black(Qt::black);
  for (int c = 0; c < row.columnCount(); ++c) row.setForeground(c, black);
  host_.SetRowGain(row, vol, change);
}

std::unique_ptr<LoudnessLevelling> GainToolLevelling::attach(LevellingHost& host,
                                                             LevellingControls& controls) {
  return std::make_unique<LoudnessLevelling>(host, controls);
}

}  // namespace tarvo
