#pragma once

// The outside loudness tool mp3gain: every command line the program runs it with and every parse
// of what it prints. The tool is run with an argument list (never a shell), in the program folder
// (gAppFolder), with LC_ALL=C so that it prints numbers with "." whatever the user's locale.
//
// Its output, as these readers take it (lines end with LF; CR LF is taken as well):
// - stored values, `-o -s c <path>`: a header line and one line of 11 TAB-separated fields: the
//   path, the gain in steps, the dB gain, the largest amplitude, the largest and smallest global
//   gain, and the same five for the album; "NA" in every field of a file that holds none.
// - full analysis, `-s s -o <path>`: "-s s" has the tool analyse the file afresh and write
//   nothing into it (without it the tool prints the values it stored in the file instead, and
//   with "-s r" it stores what it found, writing into the file): a header of 6 fields, the file's
//   line of 6 and an "Album" line of 6. With every line end made a TAB the fields run on: 6 the
//   path, 8 the dB gain, 9 the largest amplitude, 10 and 11 the largest and smallest global gain.
// - progress of an analysis, on the error stream: "  2% of 3841043 bytes analyzed" or
//   " 97% of 3841043 bytes analyzed", each ended by CR.
// - a file it cannot open: "Can't open <path> for modifying", exit code 1.
//
// What it stores in a file (an APE tag at the file's end) is not always exact: the track gain it
// stores is held within +-10 dB (a file 11.65 dB too quiet is stored as 9.999999), and each change
// by whole steps moves the stored value by the steps' dB, cap and all. Its undo record
// ("MP3GAIN_UNDO" "<left>,<right>,<wrap>") holds the steps that would undo every change made, so
// the stored value minus the undo steps' dB is the value it stored before the first change.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/basCommandOutput.h"

namespace tarvo {

// What one run of the tool gave.
struct GainToolRun {
  int exitCode = 0;
  QString output;
  // Why the tool could not be started; empty when it ran.
  QString startError;
  // A change of a file: why the file could not be levelled when the tool did not say so itself
  // (its copy could not be made, flushed or put in place); `output` then holds the same text and
  // `exitCode` is not 0. `noSpace`: because the disk is full.
  QString fileError;
  bool noSpace = false;
  // The change failed and its music file could not be put back under its name: the next library
  // load puts it back (the change's journal is left for it).
  bool putBackAtLoad = false;
  bool started() const { return startError.isEmpty(); }
};

// A file written together with a levelled music file, all or nothing (the track's information
// file with its new line 12): its bytes before the change and after it.
struct GainToolCompanion {
  QString path;
  QByteArray before;
  QByteArray after;
};

// The two values read from a file's stored analysis; each unset when the tool gave none.
struct StoredGainValues {
  std::optional<double> dbGain;
  std::optional<double> maxAmplitude;
  bool any() const { return dbGain || maxAmplitude; }
};

// The steps of the tool's undo record: what would undo every change it made to each channel.
struct GainUndoRecord {
  int left = 0;
  int right = 0;
};

// The values of a full analysis.
struct GainAnalysis {
  double dbGain = 0;
  double maxAmplitude = 0;
  int maxGlobalGain = 0;
  int minGlobalGain = 0;
};

class Mp3GainTool {
 public:
  // The settings section and key of the tool's path.
  static const QString kSettingsSection;  // "MpGain"
  static const QString kPathKey;          // "ToolPath"

  // The program run: the path a test put in place, else the setting "MpGain" "ToolPath" when it is
  // not empty, else "mp3gain" looked up in PATH.
  static QString Program();
  // Makes every run use `program` (a fake tool in tests); "" goes back to the setting.
  static void SetProgramOverride(const QString& program);

  // The argument lists. The path is passed as it is (never lower-cased or quoted); a path that
  // begins with "-" gets "./" in front so the tool cannot take it for an option.
  static QStringList ReadArguments(const QString& path);
  static QStringList ChangeArguments(const QString& path, int steps);
  static QStringList AnalyseArguments(const QString& path);

  // Reads the stored values (output stream only; the interface waits, events are not processed).
  static GainToolRun ReadStoredValues(const QString& path);
  // Changes the file by whole steps (both streams in the one output; events are processed while
  // it runs). The tool changes a hidden copy beside the file (LevellingCopyPath), never the file
  // itself; the changed copy is flushed to the disk and then replaces the file by one rename. So
  // whatever stops the tool or the program meanwhile (a kill, a power cut, a full disk), the file
  // is either as it was or levelled, never missing. On any failure the file is as it was and the
  // copy is gone; the tool's output names the file, never the copy.
  //
  // With a `companion` the file and the companion change together, as one change of the library
  // with its journal (library/LibraryJournal.h): the companion is written, the file moved aside
  // and the levelled copy renamed into its place, the change counting as made once the copy has
  // the file's name. A kill or a power cut at any step leaves both as they were or both changed,
  // once the next library load has settled the journal.
  static GainToolRun ChangeGain(const QString& path, int steps,
                                const std::optional<GainToolCompanion>& companion = std::nullopt);
  // Full analysis, which leaves the file as it was, byte for byte: the output stream in the
  // result, the error stream (the progress lines) to `progress` as it arrives; events are
  // processed while it runs. With `terminateOnCancel` a
  // cancel (gGainCancel) ends the tool at once instead of after the file.
  static GainToolRun Analyse(const QString& path, const CommandTextSink& progress,
                             bool terminateOnCancel = false);

  // The stored values of a read with the dB gain kept only where it is exact (StoredGainIsExact
  // with the file's undo record); an inexact one is dropped, so the file is analysed in full.
  static StoredGainValues ExactStoredValues(const GainToolRun& run, const QString& path);
  // A stored dB gain is exact when neither it nor the value stored before the first change (the
  // gain minus the undo steps' dB) lies at the tool's cap, and the record changed both channels
  // alike. No record (nullopt is a record that cannot be read) means no change was made.
  static bool StoredGainIsExact(double dbGain, const std::optional<GainUndoRecord>& undo);
  // The undo record of the file: {0, 0} when it has none, nothing when the file cannot be read or
  // its tag or record is damaged.
  static std::optional<GainUndoRecord> ReadUndoRecord(const QString& path);
  // The same from the last bytes of a file (at most kUndoTailBytes are read): the APE tag footer
  // at the very end or before a 128-byte ID3v1 tag, its items checked against the bytes there.
  static std::optional<GainUndoRecord> ParseUndoRecord(const QByteArray& fileTail);
  static constexpr qint64 kUndoTailBytes = 65536 + 160;

  // The stored values of a read: the line after the header split at TABs, taken only when it has
  // exactly 11 fields; field 2 gives the dB gain and field 3 the largest amplitude, each when it
  // is a number.
  static StoredGainValues ParseStoredValues(const QString& output);
  // The output of a full analysis as fields: every line end made a TAB, then split at TABs.
  static QStringList AnalysisFields(const QString& output);
  // The values of a full analysis: 19 fields or more, with fields 8 to 11 numbers (10 and 11
  // within 16 bits); otherwise nothing.
  static std::optional<GainAnalysis> ParseAnalysis(const QStringList& fields);
  // The percentage of one progress line (without its CR) in one of the two shapes above; nothing
  // for any other line (a three-digit percentage among them).
  static std::optional<int> ParseProgressLine(const QString& line);
  // A number as the tool prints it ("." as decimal point; "," is accepted too); nothing for any
  // other text ("NA", "", "inf").
  static std::optional<double> ParseNumber(const QString& text);

  // What the output of a change says, compared without regard to case.
  static bool ReportsNoTempSpace(const QString& output);  // "not enough temp space on disk"
  static bool ReportsCannotOpen(const QString& output);   // "can't open"
  // "... is an MPEG Layer II file, not a layer III file": the tool took what stands before the
  // file's first MP3 frame (other data, say) for a frame of another kind of MPEG sound.
  static bool ReportsNotLayerThree(const QString& output);
  // "Can't find any valid MP3 frames in file ...": nothing in the file reads as MP3 sound (an empty
  // or zeroed file, another kind of file under an MP3 name).
  static bool ReportsNoMp3Frames(const QString& output);
  // A change that stopped for lack of room: the tool's words or a full disk met by the copy.
  static bool ReportsNoSpace(const GainToolRun& run) {
    return run.noSpace || ReportsNoTempSpace(run.output);
  }

  // "Cannot run the loudness tool mp3gain: " and the reason.
  static QString NotStartedMessage(const GainToolRun& run);
};

}  // namespace tarvo
