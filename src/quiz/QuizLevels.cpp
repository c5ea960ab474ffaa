/*
 * Brings the quiz's MP3 files to the target loudness in two passes. The first reads the gain
 * stored in each file into records_, and the second turns that gain plus the common change into
 * whole steps and has the outside tool apply them, analysing a file first when it has no usable
 * stored gain. Progress, messages and the hourglass go out through the hooks, and a failed file is
 * counted while the run goes on.
 */
#include "quiz/QuizLevels.h"

#include <QDir>
#include <cmath>
#include <exception>

#include "app/basCommandOutput.h"
#include "datamanager/Mp3GainTool.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/settings/Settings.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {
const QString kGainIntKey = QStringLiteral("GainInt");
const QString kGainDecKey = QStringLiteral("GainDec");

bool isMp3(const QString& name) { return UCase(name).endsWith(QLatin1String(".MP3")); }

// Sets the hourglass for the lifetime of the object; the default comes back on every way out.
class WaitCursor {
 public:
  explicit WaitCursor(const std::function<void(bool)>& set) : set_(set) {
    if (set_) set_(true);
  }
  ~WaitCursor() {
    if (set_) set_(false);
  }

 private:
  std::function<void(bool)> set_;
};
}  // namespace

double QuizGainTarget() {
  QString whole = GetSetting(Mp3GainTool::kSettingsSection, kGainIntKey, QStringLiteral("89"));
  QString tenth = GetSetting(Mp3GainTool::kSettingsSection, kGainDecKey, QStringLiteral("0"));
  // A setting that is not numeric falls back to its default, so CDbl only gets text that IsNumeric
  // accepted. For example "91" and "5" give 91 + 0.5 = 91.5, and QuizGainChange then gives 2.5.
  if (!IsNumeric(whole)) whole = QStringLiteral("89");
  if (!IsNumeric(tenth)) tenth = QStringLiteral("0");
  return Round(CDbl(whole) + CDbl(tenth) / 10.0, 1);
}

double QuizGainChange() { return Round(QuizGainTarget() - Mp3Info::kReferenceDb, 1); }

// Uses the same Mp3Info arithmetic as ApplyFileGain, so a result computed here agrees with the
// steps applied to a file.
int GainAdjustment(double rawTrackGain, double gainChange) {
  Mp3Info record;
  record.setRadiodBGain(rawTrackGain);
  record.setModifydBGain(gainChange);
  return record.RadioMp3Gain();
}

QStringList QuizMediaFiles(const QStringList& folders) {
  FileSystemObject fso;
  QStringList files;
  for (const QString& folder : folders) {
    if (!fso.FolderExists(folder)) continue;
    for (const QString& name : fso.Files(folder))
      if (isMp3(name)) files << fso.BuildPath(folder, name);
  }
  return files;
}

QString UnifySuccessText() { return QStringLiteral(" All Volumes Unified Successfully !"); }

QString UnifyErrorsText(int errorCount) {
  return QStringLiteral("Unify Volume levels Finished With ") + QString::number(errorCount) +
         QStringLiteral(" Error(s) !");
}

QuizLevelUnifier::QuizLevelUnifier(QStringList folders, double gainChange, Hooks hooks)
    : folders_(std::move(folders)), gainChange_(gainChange), hooks_(std::move(hooks)) {}

// A hook may be left empty; it is then skipped, as in message() and WaitCursor.
void QuizLevelUnifier::status(const QString& text) const {
  if (hooks_.status) hooks_.status(text);
}

void QuizLevelUnifier::message(const QString& text) const {
  if (hooks_.message) hooks_.message(text);
}

// Resets the state of an earlier run first, so the object can be used again. Every file is read
// before any is changed, which lets a tool that cannot start end the run with all files untouched.
QString QuizLevelUnifier::GainAdjustment() {
  DoEvents();
  records_.clear();
  errors_ = 0;
  notStarted_.clear();
  files_ = QuizMediaFiles(folders_);
  for (const QString& path : files_) {
    if (!ReadStoredGain(path)) {
      // Without the tool nothing can be levelled: stop before any file or attribute changes.
      records_.clear();
      status(QString());
      return notStarted_;
    }
  }
  return ApplyQuizGains();
}

bool QuizLevelUnifier::ReadStoredGain(const QString& path) {
  Mp3Info record;
  status(QStringLiteral("Reading Taggs"));
  const GainToolRun run = Mp3GainTool::ReadStoredValues(path);
  if (!run.started()) {
    notStarted_ = Mp3GainTool::NotStartedMessage(run);
    return false;
  }
  // Another exit code is not an error here: the record keeps its no-value mark and ApplyFileGain
  // analyses the file.
  if (run.exitCode == 0) {
    // A stored gain that is not exact is not taken: the file is analysed in full instead.
    const StoredGainValues stored = Mp3GainTool::ExactStoredValues(run, path);
    if (stored.dbGain) record.setRadiodBGain(*stored.dbGain);
  }
  record.setModifydBGain(gainChange_);
  // The key is the lower-case path; ApplyFileGain must build it the same way to find the record.
  records_[path.toLower()] = record;
  return true;
}

// Works on the files_ and records_ that GainAdjustment prepared and adds to errors_ without
// resetting it. A file that fails does not stop the loop.
QString QuizLevelUnifier::ApplyQuizGains() {
  FileSystemObject fso;
  for (const QString& path : files_) {
    bool ok = true;
    try {
      fso.SetReadOnly(path, false);
    } catch (const std::exception& e) {
      message(describeError(e));
      ok = false;
    }
    // The gain is tried only when the file could be made writable.
    if (ok) ok = ApplyFileGain(path);
    try {
      // Runs after a failure too, so that a file whose gain could not be set is still put back to
      // read-only. If this step fails, the file counts as an error even when its gain was applied,
      // but one file never adds more than 1 to errors_.
      fso.SetReadOnly(path, true);
    } catch (const std::exception& e) {
      message(describeError(e));
      ok = false;
    }
    if (!ok) ++errors_;
  }
  status(QString());
  // The records hold gains from before the change, so they must not serve a later run.
  records_.clear();
  return errors_ == 0 ? UnifySuccessText() : UnifyErrorsText(errors_);
}

bool QuizLevelUnifier::ApplyFileGain(const QString& path) {
  const QString key = path.toLower();
  auto it = records_.find(key);
  // A file without a record gets an empty one and so takes the way through the analysis.
  if (it == records_.end()) it = records_.emplace(key, Mp3Info()).first;
  Mp3Info& record = it->second;
  record.setModifydBGain(gainChange_);
  if (record.RadiodBGain() == Mp3Info::NO_VALUE) {
    // The flag is raised only around the analysis and is down again before ChangeGain runs.
    gTerminateOnCancel = true;
    const bool analysed = AnalyseFileGain(path, record);
    gTerminateOnCancel = false;
    if (!analysed) return false;
  }
  const int steps = record.RadioMp3Gain();
  // The file is already within half a step of the target, so the tool is not called and the file
  // counts as done.
  if (steps == 0) return true;
  const GainToolRun run = Mp3GainTool::ChangeGain(path, steps);
  if (!run.started()) {
    message(Mp3GainTool::NotStartedMessage(run));
    return false;
  }
  // The known complaints are looked for in the output before the exit code is tested, so they
  // count as failures whatever the code is.
  if (Mp3GainTool::ReportsNoTempSpace(run.output)) {
    message(QStringLiteral("Cannot Continue..No Disc Space Left"));
    return false;
  }
  if (Mp3GainTool::ReportsCannotOpen(run.output)) {
    message(QStringLiteral("Cannot Open File") + path);
    return false;
  }
  if (run.exitCode == 0) {
    status(QStringLiteral("Setting New Value") + path);
    return true;
  }
  // After a cancel no message is shown, but the false result still adds the file to the error
  // count.
  if (gGainCancel) return false;
  // An unknown failure: what the tool said is all there is to show.
  message(QStringLiteral("Cannot Set The Volume Of ") + path + QStringLiteral("\r\n") +
          run.output.trimmed());
  return false;
}

bool QuizLevelUnifier::AnalyseFileGain(const QString& path, Mp3Info& record) {
  DoEvents();
  WaitCursor hourglass(hooks_.busy);
  status(QStringLiteral("Analysing ") + path);
  try {
    const GainToolRun run = Mp3GainTool::Analyse(path, {}, true);
    if (!run.started()) {
      message(Mp3GainTool::NotStartedMessage(run));
      return false;
    }
    const QStringList fields = Mp3GainTool::AnalysisFields(run.output);
    // A full result has at least 19 fields, with the track gain in fields[8]. Fewer fields, or a
    // gain that is no number, lead to the error messages below.
    if (fields.size() >= 19) {
      if (const auto gain = Mp3GainTool::ParseNumber(fields[8])) {
        // The reset comes first so that it cannot wipe the two values set after it.
        record.ResetVals();
        record.setRadiodBGain(*gain);
        record.setModifydBGain(gainChange_);
        return true;
      }
    }
    if (gGainCancel) return false;
    // With fewer than 7 fields there is no fields[6] to read, so the path is shown. Otherwise
    // fields[6] is shown if it names the file, and the path if it does not.
    if (fields.size() < 7)
      message(QStringLiteral("Error While Analyzing: ") + path);
    else
      message(QStringLiteral("Error While Analyzing: ") +
              (fields[6].contains(path) ? fields[6] : path));
  } catch (const std::exception& e) {
    message(QStringLiteral("Error While Analyzing: ") + path + QStringLiteral("\r\n") +
            describeError(e));
  }
  return false;
}

}  // namespace tarvo
