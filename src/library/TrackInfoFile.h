#pragma once

// The track information file: one small text file per track in the track information folder,
// named after the track ("<track name>.tvf"), holding everything the library knows about the
// track apart from its audio. Every part of the program reads and writes it through this one
// class.
//
// Layout: 13 positional lines, then any number of comment lines.
//    1 category list  "~ALL CATEGORIES" then "," and each category
//    2 artist list    "~ALL ARTISTS" then "," and each artist
//    3 album list     "~ALL ALBUMS" then "," and each album
//    4 release date   "yyyy-Mmm" ("0000-xxx": none)
//    5 tempo          beats per minute, "?" when not set
//    6 chart position highest position, "?" when not set
//    7 mix mode       mode, fade-out kind, fade-in kind (short forms: "m" or "m,k")
//    8 mix positions  fade-out, fade-in seconds, 0 to 30 (one value: both sides)
//    9 fade speeds    fade-out, fade-in, 1 to 50 (one value: both sides)
//   10 start style    "1" strong, "0" soft
//   11 end style      "1" strong, "0" soft
//   12 loudness data  level and gain change, "?" when not analysed
//   13 duration       seconds, "-1" when no length could be measured
//
// On disk: written as UTF-8 without byte-order mark, every line ended by CR LF, numbers with "."
// as decimal point, always as an atomic whole-file save (a failed save keeps the old file). Read
// as every text file is (platform/fso/TextFile.h): CR LF, LF or a lone CR as line ends, each line
// UTF-8 or (files brought from Windows) Windows-1252, byte-order marks dropped; numbers with "."
// or ",". A value of lines 7 to 9 that is missing, no number or outside its range is read as its
// default (as the short forms are completed), not as a damage. A file larger than
// kMaxTrackInfoBytes is refused rather than read (nothing is lost: it is left as it is), so a stray
// huge file cannot stall a reader. A save of the file handed to the writer and not yet made
// (queueWrite) is read in place of the disk, and findTrackInfoFile finds its file.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/fso/BackgroundWriter.h"

namespace tarvo {

// Heads of the three reference lists; each is also the catch-all reference folder of its kind.
inline constexpr char kAllCategories[] = "~ALL CATEGORIES";
inline constexpr char kAllArtists[] = "~ALL ARTISTS";
inline constexpr char kAllAlbums[] = "~ALL ALBUMS";
// The extension of a track information file, as written.
inline constexpr char kTrackInfoExtension[] = "tvf";

// Line 7, completed: mode 0 uses the console's default transition, a non-zero mode the track's
// own settings; kinds 1 Dub, 2 Part Fade, 3 Pan Fade.
struct TrackMixModes {
  int mode = 0;
  int fadeOutKind = 1;
  int fadeInKind = 1;
};

// The range of a value of line 8 (a position in seconds) and of line 9 (a fade speed).
inline constexpr int kMixPositionMin = 0;
inline constexpr int kMixPositionMax = 30;
inline constexpr int kFadeSpeedMin = 1;
inline constexpr int kFadeSpeedMax = 50;

// Lines 8 and 9: a value for this track's fade out and one for its fade in.
struct TrackMixPair {
  double fadeOut = 0;
  double fadeIn = 0;
};

// The values a new or repaired file takes for lines 7 to 11. Callers pass the program's current
// defaults (currentTrackInfoDefaults()).
struct TrackInfoDefaults {
  int fade = 0;        // line 7 (a value other than 0 or 1 is written as 0)
  int delta = 3;       // line 8
  int fadeSpeed = 25;  // line 9
  int startStyle = 1;  // line 10
  int endStyle = 0;    // line 11
};

// The defaults from the program's globals gDefaultFade, gDefaultDelta, gDefaultFadeSpeed,
// gDefaultStartStyle and gDefaultEndStyle.
TrackInfoDefaults currentTrackInfoDefaults();

enum class TrackInfoStatus {
  Ok,
  Missing,     // no file of that name
  Unreadable,  // it exists but cannot be read
  Damaged,     // fewer than 13 lines, or line 13 is no length
};

// The most a track information file may hold; a normal one holds a few hundred bytes.
inline constexpr qsizetype kMaxTrackInfoBytes = 1 << 20;

struct TrackInfoReadResult;

// Texts of lines shared between the files that one reader reads: a line that many files hold (a
// tempo, a pair of styles, a category list) becomes one shared string rather than a copy per
// file. Holds at most kMostTexts texts of at most kLongest characters; others are made each time.
class SharedLineTexts {
 public:
  static constexpr qsizetype kLongest = 256;
  static constexpr size_t kMostTexts = 1 << 16;
  // The text of a line of ASCII bytes (as QString::fromLatin1 makes it).
  QString text(QByteArrayView ascii);

 private:
  struct Slot {
    uint32_t hash = 0;
    QString text;  // null: a free slot
  };
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

class TrackInfoFile {
 public:
  static constexpr int kFixedLines = 13;
  // Line 13 of a track whose music file could not be measured.
  static constexpr double kNoDuration = -1;
  // The longest length line 13 may hold: a day. Anything longer (or negative but -1) is damage.
  static constexpr double kMaxDuration = 86400;

  QString categories = QString::fromLatin1(kAllCategories);  // line 1
  QString artists = QString::fromLatin1(kAllArtists);        // line 2
  QString albums = QString::fromLatin1(kAllAlbums);          // line 3
  QString releaseDate = QStringLiteral("0000-xxx");          // line 4
  QString bpm = QStringLiteral("?");                         // line 5
  QString hiPos = QStringLiteral("?");                       // line 6
  QString mixLine = QStringLiteral("0");                     // line 7, as stored
  QString positionsLine = QStringLiteral("3");               // line 8, as stored
  QString speedsLine = QStringLiteral("25");                 // line 9, as stored
  QString startStyle = QStringLiteral("1");                  // line 10
  QString endStyle = QStringLiteral("0");                    // line 11
  QString gain = QStringLiteral("?");                        // line 12
  double duration = kNoDuration;                             // line 13, seconds
  QStringList comments;                                      // lines 14 and on

  // Line 7 with its short forms completed: "m" gets ",1,1", "m,k" gets ",1". A line of three or
  // more values (or an empty one) is returned unchanged.
  QString completedMixLine() const;
  // Line 7 as numbers, short forms completed. A missing value, or one outside its codes (mode 0
  // or 1, kinds 1 to 3), takes its default.
  TrackMixModes mixModes() const;
  // Lines 8 and 9 as numbers; a single value applies to both sides. A missing value, or one that is
  // no number or outside its range, takes the default of a new file (defaults.delta or
  // defaults.fadeSpeed, brought into the range).
  TrackMixPair mixPositions(const TrackInfoDefaults& defaults) const;
  TrackMixPair fadeSpeeds(const TrackInfoDefaults& defaults) const;
  // Line 10, "," and line 11, as the track table holds them.
  QString styles() const;
  // False when line 13 holds the "no length" value (any negative number).
  bool hasDuration() const { return duration >= 0; }

  // The file's lines in order: the 13 fixed lines, then the comments.
  QStringList lines() const;
  // Builds a file from its lines. Fails (Damaged) for fewer than 13 lines or a line 13 that is not
  // a number or no length (isPlausibleDuration); `why` then says which. Lines 1 to 12 are taken as
  // they stand (readers of lines 7 to 9 default what they cannot use).
  static std::optional<TrackInfoFile> fromLines(const QStringList& lines, QString* why = nullptr);
  // The same file as DecodeLines and fromLines give for the bytes of the 13 fixed lines, made
  // without a list of lines, when the bytes are plain ASCII and line 13 holds the plain form every
  // writer produces; nullopt otherwise (the caller then takes the general way).
  static std::optional<TrackInfoFile> fromPlainFixedLines(QByteArrayView fixedLines,
                                                          SharedLineTexts& texts);
  // The lines of a file as every reader of it takes them (VbError 53 missing, 70 unreadable, 75
  // larger than kMaxTrackInfoBytes). The one-time upgrade reads its old files with it too.
  static QStringList readLines(const QString& path);

  // Reads a file. Never throws: the result tells whether it was found, readable and complete.
  static TrackInfoReadResult read(const QString& path);
  // Reads a file, raising VbError when it is missing (53), unreadable (75), too short (62) or its
  // line 13 is not a number (13).
  static TrackInfoFile load(const QString& path);
  // Saves the whole file atomically. A line break inside one of the 13 fixed lines would shift
  // every line after it, so it is written as a blank; a comment holding line breaks becomes
  // several comment lines. Raises VbError when it cannot be saved; the old file is then kept.
  void write(const QString& path) const;
  // The same save handed to the writer of the queued saves (platform/fso/QueuedSave.h): returns at
  // once, and until the save has run every reader of the file reads what it writes. `report` runs
  // on the event loop once the save is over, with its error when it failed (the old file kept).
  void queueWrite(const QString& path, BackgroundWriter::Report report) const;

  // The file the one-time upgrade makes of a file of the layout before the length line was added
  // (`earlier`, as readLines gives it: 12 fixed lines, line 7 perhaps in a short form, then the
  // comments): line 7 completed, `measuredSeconds` as line 13 (nullopt or a value that is not a
  // length gives "-1"), then the comments, leaving out a comment that repeats line 13. Nullopt when
  // the file holds fewer than 12 lines.
  static std::optional<TrackInfoFile> fromEarlierLayout(const QStringList& earlier,
                                                        std::optional<double> measuredSeconds);
  // The file written for a track that has none: the artist guessed from the track name, "?" for
  // the unset values, the defaults on lines 7 to 11, the measured length (nullopt or a value that
  // is not a length gives "-1") and the two comment lines
  //   "TARVO 2007 Replaced This File On dd/MM/yyyy" and "Please Re-Edit !".
  static TrackInfoFile makeNew(const QString& trackName, std::optional<double> measuredSeconds,
                               const TrackInfoDefaults& defaults,
                               const QDateTime& now = QDateTime::currentDateTime());
  // The file written in place of a damaged one whose lines (as readLines gives them; none when it
  // cannot be read at all) are `damaged`. A line is read as the program's own writers write it and
  // every reader takes it: a list by the words of its head, whatever the blanks, control characters
  // and letter case around them and wherever among the three list lines it stands (written with
  // the head as it should be, at its own line), keeping every name, a control character in a name
  // becoming "_" as in every name the program makes (an element of nothing but blanks and control
  // characters is left out, and a head is never a name); a date of four digits and a month of the
  // editors' list in any case (written "1999-Jan"); "?" or a number for the tempo and chart
  // position; mix values as the readers take them (values out of range default); 0 or 1 for the
  // styles; loudness data of numbers and "?"; a length for line 13. The lines are matched to the 13
  // fixed lines by what they hold, so that lines after one that was lost (or one that was added)
  // still find their own: the first line lost, the artist list standing first is still the artist
  // list. A fixed line that is missing, cannot be read, or could be more than one of the lines
  // takes the value of a new file (bare list heads, no artist guess): a value never moves into
  // another field. A list line without any head is kept as its list only where it stands at its own
  // line, holds no value of another line and no line holds that list under its head. `measure`
  // gives the music file's length and is called only when no length can be told. When no fixed line
  // could be read, the file was no information file and none of its lines is kept. Otherwise come
  // the comment line "File Was Repaired On dd/MM/yyyy HH:mm:ss" and the lines after the fixed ones
  // (without those holding control characters).
  static TrackInfoFile makeRepaired(const QStringList& damaged,
                                    const std::function<std::optional<double>()>& measure,
                                    const TrackInfoDefaults& defaults,
                                    const QDateTime& now = QDateTime::currentDateTime());
  // The repaired file of a file of which nothing can be read.
  static TrackInfoFile makeRepaired(std::optional<double> measuredSeconds,
                                    const TrackInfoDefaults& defaults,
                                    const QDateTime& now = QDateTime::currentDateTime());
  // Line 2 of a new file: "~ALL ARTISTS" followed by "," and the text before the first "-" of the
  // track name when that "-" is the third character or later, the whole line trimmed of blanks.
  static QString guessArtistLine(const QString& trackName);

  // Single-line rewrites. Each reads the whole file, replaces its own lines and writes every other
  // line back as it was (comments included), atomically. The file must hold the 13 fixed lines
  // (VbError 53 when it is missing, 62 when it is shorter); the list rewrite also accepts a
  // shorter file, which keeps its own lines after the three lists.
  static void rewriteDuration(const QString& path, std::optional<double> seconds);  // line 13
  static void rewriteMixLines(const QString& path, const QString& mixLine,
                              const QString& positionsLine, const QString& speedsLine);  // 7-9
  static void rewriteReferenceLists(const QString& path, const QString& categories,
                                    const QString& artists, const QString& albums);  // 1-3
  static void rewriteGain(const QString& path, const QString& gain);                 // line 12
  static void rewriteBpm(const QString& path, const QString& bpm);                   // line 5
  // The file's bytes now and as rewriteGain would write them, for a change that writes the file
  // together with another one; raises as rewriteGain does.
  static std::pair<QByteArray, QByteArray> gainRewrite(const QString& path, const QString& gain);
  // Hands one reference line (index 0, 1 or 2: lines 1 to 3; a file too short to hold it gives an
  // empty line) to `edit` and writes the file back only when the line comes back changed, every
  // other line as it was. Returns whether it wrote. Raises VbError 53 when the file is missing.
  static bool rewriteListLine(const QString& path, int index,
                              const std::function<QString(const QString& line)>& edit);
};

struct TrackInfoReadResult {
  TrackInfoStatus status = TrackInfoStatus::Missing;
  TrackInfoFile file;  // the file's contents when status is Ok
  QString message;     // what went wrong otherwise
  // Unreadable because the system refused access (permissions), not because of what it holds:
  // the file may hold good data that must not be replaced.
  bool accessDenied = false;
  bool ok() const { return status == TrackInfoStatus::Ok; }
};

// Line 7 with its short forms completed: "m" gets ",1,1", "m,k" gets ",1"; a line of three or
// more values, or an empty line, is returned unchanged.
QString completedMixLine(const QString& mixLine);

// The comment text of an editor's comment box as it is saved: the box shows a line break after
// every comment line it was filled with, and the last of them is dropped, so that the comments keep
// their number of lines from one load and save to the next.
QString commentsFromBox(const QString& boxText);

// True for a line 4 as the program writes it: four digits, optionally "-" and a month of the
// editors' list ("xxx" for none, "Jan" to "Dec"): "1999", "2003-Mar", "0000-xxx".
bool isReleaseDateLine(const QString& line);

// Decimal text of a number as the file holds it: "." as decimal point, no trailing zeros.
QString trackInfoNumberText(double value);
// A number read from the file: "." or "," as decimal point, blanks around it allowed.
std::optional<double> parseTrackInfoNumber(QStringView text);
// True for a length line 13 may hold: -1 (none could be measured) or 0 to kMaxDuration seconds.
bool isPlausibleDuration(double seconds);

// The track information file of a track: the folder, "/", the track name and ".tvf".
QString trackInfoFileName(const QString& folder, const QString& trackName);
// The existing file of that name, whatever the case of its spelling on disk; empty when there is
// none.
QString findTrackInfoFile(const QString& folder, const QString& trackName);

}  // namespace tarvo
