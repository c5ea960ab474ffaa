#pragma once

// Levelling of the quiz's mixers and introductions: every MP3 file of the two quiz media folders
// is brought to the library's loudness target with the outside gain tool (datamanager/Mp3GainTool)
// and left read-only (owner write bit cleared).

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "datamanager/Mp3Info.h"

namespace tarvo {

// The target T = GainInt + GainDec / 10 from the settings "MpGain" (defaults 89 and "0"), to one
// decimal, and the change T - 89 that every file gets on top of the tool's recommendation.
double QuizGainTarget();
double QuizGainChange();
// The whole gain steps of a file: (raw track gain + change) / step size, halves to even; 0 while
// the raw gain is the no-value mark.
int GainAdjustment(double rawTrackGain, double gainChange);

// The MP3 files (extension "MP3" in any letter case) of the folders, each folder in the order the
// file system lists it. A missing folder gives nothing.
QStringList QuizMediaFiles(const QStringList& folders);

class QuizLevelUnifier {
 public:
  struct Hooks {
    // The status text (the element text label): "Reading Taggs", "Analysing <path>", ...
    std::function<void(const QString&)> status;
    // A message box with an OK button.
    std::function<void(const QString&)> message;
    // The hourglass mouse pointer on (true) and off (false) around an analysis.
    std::function<void(bool)> busy;
  };

  QuizLevelUnifier(QStringList folders, double gainChange, Hooks hooks);

  // The whole run: the reading pass over every file, then ApplyQuizGains. Returns the closing
  // text (" All Volumes Unified Successfully !" when every file succeeded, "Unify Volume levels
  // Finished With <k> Error(s) !" otherwise, "Cannot run the loudness tool mp3gain: <reason>"
  // when the tool cannot be started: then nothing was changed and no attribute touched). The
  // closing text is not shown here.
  QString GainAdjustment();
  // Reads the values stored in one file into its record (the no-value mark when there are none).
  // False when the tool could not be started.
  bool ReadStoredGain(const QString& path);
  // The applying pass: every file made writable, ApplyFileGain, then read-only. Returns the
  // closing text.
  QString ApplyQuizGains();
  // Analyses when needed and applies the whole steps. False when the file failed.
  bool ApplyFileGain(const QString& path);
  // Full analysis into the record; false (a message shown) when it failed.
  bool AnalyseFileGain(const QString& path, Mp3Info& record);

  int errorCount() const { return errors_; }
  const QStringList& files() const { return files_; }

 private:
  void status(const QString& text) const;
  void message(const QString& text) const;

  QStringList folders_;
  QStringList files_;
  double gainChange_;
  Hooks hooks_;
  std::map<QString, Mp3Info> records_;  // by the lower-case path
  QString notStarted_;
  int errors_ = 0;
};

// The closing texts.
QString UnifySuccessText();               // " All Volumes Unified Successfully !"
QString UnifyErrorsText(int errorCount);  // "Unify Volume levels Finished With <k> Error(s) !"

}  // namespace tarvo
