#include "library/TrackInfoFile.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/FsystemControl.h"
#include "app/globals.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

constexpr int kErrInputPastEnd = 62;

QString source(const char* member) {
  return QStringLiteral("TrackInfoFile:") + QLatin1String(member);
}

// The whole of a file's bytes; `member` names the caller in the error.
QByteArray readRawBytes(const QString& path, const char* member) {
  // A save of the file still queued is what the file holds for the program.
  if (std::optional<QByteArray> queued = QueuedBytes(path)) return std::move(*queued);
  FileSystemObject fso;
  const QString resolved = fso.ResolvePath(path);
  if (!fso.FileExists(resolved)) {
    throw VbError(vbErrFileNotFound, source(member), QStringLiteral("File not found: ") + path);
  }
  QFile file(resolved);
  if (!file.open(QIODevice::ReadOnly)) {
    throw VbError(vbErrPermissionDenied, source(member),
                  QStringLiteral("Permission denied: ") + resolved + QStringLiteral(" (") +
                      file.errorString() + u')');
  }
  // One byte more than allowed tells a file that is too large from one that just fits.
  const QByteArray bytes =
      file.size() > kMaxTrackInfoBytes ? QByteArray() : file.read(kMaxTrackInfoBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    throw VbError(vbErrPathFileAccess, source(member),
                  QStringLiteral("Path/File access error: ") + resolved + QStringLiteral(" (") +
                      file.errorString() + u')');
  }
  if (file.size() > kMaxTrackInfoBytes || bytes.size() > kMaxTrackInfoBytes) {
    throw VbError(vbErrPathFileAccess, source(member),
                  QStringLiteral("Path/File access error: ") + resolved +
                      QStringLiteral(" is larger than a track information file can be (%1 bytes)")
                          .arg(kMaxTrackInfoBytes));
  }
  return bytes;
}

// The whole of a file's text as lines (see TrackInfoFile::readLines).
QStringList readRawLines(const QString& path, const char* member) {
  return DecodeLines(readRawBytes(path, member));
}

// Saves lines atomically, each ended by CR LF, as UTF-8 without byte-order mark.
void saveRawLines(const QString& path, const QStringList& lines) { WriteLines(path, lines); }

// A fixed line must stay one line: a line break inside it would move every later line.
QString oneLine(const QString& text) {
  QString line = text;
  for (QChar& c : line) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  return line;
}

QStringList commentLines(const QStringList& comments) {
  static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
  QStringList out;
  for (const QString& comment : comments) out << comment.split(breaks);
  return out;
}

// Line 7's parts: the mode (0 or 1), the fade-out kind and the fade-in kind (1 to 3).
constexpr int kMixCodeLow[3] = {0, 1, 1};
constexpr int kMixCodeHigh[3] = {1, 3, 3};

// The code a part of line 7 holds: nullopt for a part that is no whole number within its codes.
// The range is checked before the number becomes an integer.
std::optional<int> mixCode(const QString& part, int index) {
  const std::optional<double> value = parseTrackInfoNumber(part);
  if (!value || *value != std::trunc(*value) || *value < kMixCodeLow[index] ||
      *value > kMixCodeHigh[index])
    return std::nullopt;
  return static_cast<int>(*value);
}

// A value of line 8 or 9 within its range, or nullopt.
std::optional<double> sideValue(const QString& part, int low, int high) {
  const std::optional<double> value = parseTrackInfoNumber(part);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// Line 8 or 9 read: one value for both sides, or the fade-out value and the fade-in value; a value
// that is missing, no number or outside low..high counts as `fallback`.
TrackMixPair pairOf(const QString& line, int low, int high, int fallback) {
  const QStringList parts = line.split(u',');
  const double none = std::clamp(fallback, low, high);
  TrackMixPair pair;
  pair.fadeOut = sideValue(parts[0], low, high).value_or(none);
  pair.fadeIn = parts.size() >= 2 ? sideValue(parts[1], low, high).value_or(none) : pair.fadeOut;
  return pair;
}

double lengthOrNone(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 ||
      *seconds > TrackInfoFile::kMaxDuration)
    return TrackInfoFile::kNoDuration;
  return *seconds;
}

// ---- What a repair keeps of a damaged file ----

// True when the text holds a control character (a tab only when `tabAllowed` is false): a byte of
// some other kind of file, never written by the program into a line.
bool hasControlCharacter(const QString& text, bool tabAllowed) {
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Control && !(tabAllowed && c == u'\t')) return true;
  }
  return false;
}

// The text without its control characters.
QString withoutControlCharacters(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (!IsControlCharacter(c)) out += c;
  return out;
}

// The words of a text as a head is compared: without blanks and control characters, in capitals.
QString headKey(QStringView text) {
  QString key;
  key.reserve(text.size());
  for (const QChar c : text)
    if (!c.isSpace() && !IsControlCharacter(c)) key += c.toUpper();
  return key;
}

const char* const kListHeads[3] = {kAllCategories, kAllArtists, kAllAlbums};

// The kind (0 categories, 1 artists, 2 albums) whose head an element of a list line is, whatever
// the blanks, control characters and letter case around and between its words; -1 for none.
int headKind(QStringView element) {
  const QString key = headKey(element);
  for (int kind = 0; kind < 3; ++kind)
    if (key == headKey(QString::fromLatin1(kListHeads[kind]))) return kind;
  return -1;
}

// The first element of a list line that holds more than blanks and control characters.
QStringView firstElement(const QString& line) {
  for (const QStringView element : QStringView(line).split(u',')) {
    if (!headKey(element).isEmpty()) return element;
  }
  return {};
}

// The kind of list a line is by the head it begins with (elements of nothing but blanks and
// control characters before it allowed); -1 when it begins with no head.
int listKindOf(const QString& line) { return headKind(firstElement(line)); }

// True when a line begins with something meant as a head ("~ALL ..."), of a list or not.
bool startsWithSomeHead(const QString& line) {
  return headKey(firstElement(line)).startsWith(QLatin1String("~ALL"));
}

// The names of a list line, the list's head written before them as it should be. Every name is
// kept: a control character in one (a tab, or what an older import left in a tag's name) becomes
// "_" as it does in every name the program makes; an element of nothing but blanks and control
// characters is no name and is left out, and so is every head (of any list): a head is never a
// name.
QString listOf(const QString& line, const char* head) {
  QStringList names = line.split(u',');
  QString list = QLatin1String(head);
  for (QString& name : names) {
    if (headKey(name).isEmpty() || headKind(name) >= 0) continue;
    for (QChar& c : name)
      if (IsControlCharacter(c)) c = u'_';
    list += u',' + name;
  }
  return list;
}

// A release date of four digits and, optionally, "-" and a month of the editors' list in any case
// ("1999-JAN"), written as the file holds it ("1999-Jan", "0000-xxx").
std::optional<QString> readableReleaseDate(const QString& line) {
  static const QRegularExpression date(
      QStringLiteral("^\\d{4}(-(xxx|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec))?$"),
      QRegularExpression::CaseInsensitiveOption);
  if (!date.match(line).hasMatch()) return std::nullopt;
  if (line.size() == 4) return line;
  const QString month = line.mid(5).toLower();
  return line.left(5) + (month == QLatin1String("xxx") ? month : ProperCase(month));
}

// A number as the readers of the file and the editors take it.
std::optional<double> readableNumber(const QString& line) {
  if (!IsNumeric(line)) return std::nullopt;
  return parseTrackInfoNumber(line);
}

// A tempo or chart position: "?" (not set) or a number.
std::optional<QString> readableCount(const QString& line) {
  if (line == QLatin1String("?") || readableNumber(line)) return line;
  return std::nullopt;
}

// A start or end style: 0 or 1.
std::optional<QString> readableStyle(const QString& line) {
  const std::optional<double> value = readableNumber(line);
  if (value && (*value == 0 || *value == 1)) return line;
  return std::nullopt;
}

// Loudness data: "?" or numbers, joined by ",".
std::optional<QString> readableGain(const QString& line) {
  static const QRegularExpression gain(QStringLiteral("^[-+0-9.,? ]*[0-9?][-+0-9.,? ]*$"));
  if (gain.match(line).hasMatch()) return line;
  return std::nullopt;
}

// Line 7 with a mode of its codes: kept as it stands when each value it holds is a code, else
// written as the readers take it (kinds out of range as Dub); nullopt without a mode.
std::optional<QString> readableMixLine(const QString& line) {
  if (hasControlCharacter(line, false)) return std::nullopt;
  const QStringList parts = line.split(u',');
  if (!mixCode(parts[0], 0)) return std::nullopt;
  TrackInfoFile read;
  read.mixLine = line;
  const TrackMixModes m = read.mixModes();
  const QString codes = QStringLiteral("%1,%2,%3").arg(m.mode).arg(m.fadeOutKind).arg(m.fadeInKind);
  if (parts.size() <= 3 && completedMixLine(line) == codes) return line;
  return codes;
}

// Line 8 or 9: kept as it stands when it holds one or two values within low..high; else the values
// as the readers take them, when at least one of them is within its range.
std::optional<QString> readablePairLine(const QString& line, int low, int high, int fallback) {
  if (hasControlCharacter(line, false)) return std::nullopt;
  const QStringList parts = line.split(u',');
  int inRange = 0;
  for (qsizetype k = 0; k < parts.size() && k < 2; ++k)
    inRange += sideValue(parts[k], low, high) ? 1 : 0;
  if (inRange == 0) return std::nullopt;
  if (parts.size() <= 2 && inRange == parts.size()) return line;
  const TrackMixPair pair = pairOf(line, low, high, fallback);
  return trackInfoNumberText(pair.fadeOut) + u',' + trackInfoNumberText(pair.fadeIn);
}

// A length line 13 may hold.
std::optional<double> readableLength(const QString& line) {
  const std::optional<double> seconds = parseTrackInfoNumber(line);
  if (!seconds || !isPlausibleDuration(*seconds)) return std::nullopt;
  return seconds;
}

// ---- Where the lines of a damaged file belong ----
//
// A damaged file may have lost lines (the first one, say), gained some, or hold lines that can no
// longer be read where they stand. Its lines are matched in order to the 13 fixed lines by what
// each holds: the way that matches the most of them, where leaving a fixed line or a line of the
// file out costs more than half a match, so that lines are moved only when that reads clearly more
// of them (a line lost reads every line after it again; a line that cannot be read where it stands
// does not make its neighbours move). A file cut short leaves its last fixed lines out at no cost.
// A fixed line takes a value only when every best way gives it the same one: a value is never
// moved into a neighbour's field on a guess.

constexpr int kMatchScore = 1000;  // a line read as the value of its fixed line
// A list under its head: no other line can hold a head, so it tells where the lines stand better
// than any value. The three lists are told apart by their heads, not by the order they stand in:
// a list under its head may stand at any of the three list lines.
constexpr int kListScore = 2 * kMatchScore;
constexpr int kHeadlessScore = 10;  // a list line without its head, standing at its own line
constexpr int kSkipScore = -600;    // a fixed line left out, or a line of the file left out
// Lines looked at for the fixed lines: a file that gained more lines than this in front of them
// is no information file the repair can tell.
constexpr qsizetype kLinesLookedAt = 2 * TrackInfoFile::kFixedLines;
constexpr int kLists = 3;  // the fixed lines 1 to 3

// The value `line` gives fixed line `slot` (0-based, 3 or later), as every reader takes it;
// nullopt when it cannot be that line.
std::optional<QString> readableAs(int slot, const QString& line,
                                  const TrackInfoDefaults& defaults) {
  switch (slot) {
    case 3:
      return readableReleaseDate(line);
    case 4:
    case 5:
      return readableCount(line);
    case 6:
      return readableMixLine(line);
    case 7:
      return readablePairLine(line, kMixPositionMin, kMixPositionMax, defaults.delta);
    case 8:
      return readablePairLine(line, kFadeSpeedMin, kFadeSpeedMax, defaults.fadeSpeed);
    case 9:
    case 10:
      return readableStyle(line);
    case 11:
      return readableGain(line);
    default:
      if (const std::optional<double> seconds = readableLength(line))
        return trackInfoNumberText(*seconds);
      return std::nullopt;
  }
}

// A list line that lost its head: text that is no other list and no value of another line.
bool couldBeHeadlessList(const QString& line, const TrackInfoDefaults& defaults) {
  if (withoutControlCharacters(line).isEmpty() || startsWithSomeHead(line)) return false;
  for (int slot = kLists; slot < TrackInfoFile::kFixedLines; ++slot)
    if (readableAs(slot, line, defaults)) return false;
  return true;
}

struct FixedLineReading {
  std::optional<QString> values[TrackInfoFile::kFixedLines];  // nullopt: cannot be told
  bool keptAny = false;        // a line was read as its own value (not only as a headless list)
  qsizetype commentsFrom = 0;  // the first line after the fixed ones
};

FixedLineReading readFixedLines(const QStringList& damaged, const TrackInfoDefaults& defaults) {
  constexpr int kSlots = TrackInfoFile::kFixedLines;
  const qsizetype n = std::min(damaged.size(), kLinesLookedAt);
  // The list each line is by its head (-1: none), and the lists some line is under its head.
  std::vector<int> kind(n);
  bool headed[kLists] = {};
  for (qsizetype i = 0; i < n; ++i) {
    kind[i] = listKindOf(damaged[i]);
    if (kind[i] >= 0) headed[kind[i]] = true;
  }
  // What line i gives slot j, and the score of reading it there (0: it cannot be that line). At a
  // list line, a list under its head gives the list of its head; a line without a head gives the
  // list of its line only where no line is under that list's head.
  std::vector<std::array<std::optional<QString>, kSlots>> value(n);
  std::vector<std::array<int, kSlots>> score(n);
  for (qsizetype i = 0; i < n; ++i) {
    for (int j = 0; j < kSlots; ++j) {
      if (j >= kLists) {
        value[i][j] = readableAs(j, damaged[i], defaults);
        score[i][j] = value[i][j] ? kMatchScore : 0;
      } else if (kind[i] >= 0) {
        value[i][j] = listOf(damaged[i], kListHeads[kind[i]]);
        score[i][j] = kListScore;
      } else if (i == j && !headed[j] && couldBeHeadlessList(damaged[i], defaults)) {
        value[i][j] = listOf(damaged[i], kListHeads[j]);
        score[i][j] = kHeadlessScore;
      }
    }
  }
  // best[i][j]: the best score from line i and slot j to the end of the fixed lines; the lines
  // from where the slots end on are comments, at no cost.
  // Fixed lines left out after the last line of the file: the file was cut short.
  const auto skipScore = [n](qsizetype i) { return i == n ? 0 : kSkipScore; };
  constexpr int kNone = std::numeric_limits<int>::min() / 2;
  std::vector<std::array<int, kSlots + 1>> best(n + 1), reach(n + 1);
  for (qsizetype i = n; i >= 0; --i) {
    best[i][kSlots] = 0;
    for (int j = kSlots - 1; j >= 0; --j) {
      int b = skipScore(i) + best[i][j + 1];
      if (i < n) {
        b = std::max(b, score[i][j] + best[i + 1][j + 1]);
        b = std::max(b, kSkipScore + best[i + 1][j]);
      }
      best[i][j] = b;
    }
  }
  // reach[i][j]: the best score from the start to line i and slot j.
  for (auto& row : reach) row.fill(kNone);
  reach[0][0] = 0;
  for (qsizetype i = 0; i <= n; ++i) {
    for (int j = 0; j <= kSlots; ++j) {
      const int r = reach[i][j];
      if (r == kNone || j == kSlots) continue;
      reach[i][j + 1] = std::max(reach[i][j + 1], r + skipScore(i));
      if (i < n) {
        reach[i + 1][j + 1] = std::max(reach[i + 1][j + 1], r + score[i][j]);
        reach[i + 1][j] = std::max(reach[i + 1][j], r + kSkipScore);
      }
    }
  }
  const int total = best[0][0];
  FixedLineReading reading;
  reading.commentsFrom = n;
  for (qsizetype i = 0; i <= n; ++i) {
    if (reach[i][kSlots] == total) {
      reading.commentsFrom = i;
      break;
    }
  }
  // Line i read at slot j on a best way.
  const auto readOnABestWay = [&](qsizetype i, int j) {
    return i < n && reach[i][j] != kNone && reach[i][j] + score[i][j] + best[i + 1][j + 1] == total;
  };
  // A list under its head: the list of that head, when every such line read on a best way holds
  // the same names.
  for (int k = 0; k < kLists; ++k) {
    if (!headed[k]) continue;
    std::optional<QString> agreed;
    bool told = true;
    for (qsizetype i = 0; i < n && told; ++i) {
      if (kind[i] != k) continue;
      for (int j = 0; j < kLists; ++j) {
        if (!readOnABestWay(i, j)) continue;
        if (agreed && *agreed != *value[i][j]) told = false;
        agreed = value[i][j];
      }
    }
    if (!told || !agreed) continue;
    reading.values[k] = agreed;
    reading.keptAny = true;
  }
  // Every other fixed line (and a list without its head): the value every best way reads there.
  for (int j = 0; j < kSlots; ++j) {
    if (j < kLists && headed[j]) continue;
    std::optional<QString> agreed;
    bool told = true;
    bool seen = false;
    for (qsizetype i = 0; i <= n && told; ++i) {
      if (reach[i][j] == kNone) continue;
      // Left out on a best way: the line cannot be told.
      if (reach[i][j] + skipScore(i) + best[i][j + 1] == total) told = false;
      if (readOnABestWay(i, j)) {
        // A list line holding another list (under its head) tells nothing of its own.
        if (!value[i][j] || (j < kLists && kind[i] >= 0) || (seen && *value[i][j] != *agreed))
          told = false;
        agreed = value[i][j];
        seen = true;
      }
    }
    if (!told || !seen) continue;
    reading.values[j] = agreed;
    if (j >= kLists) reading.keptAny = true;
  }
  return reading;
}

void requireFixedLines(const QStringList& lines, const QString& path, const char* member) {
  if (lines.size() < TrackInfoFile::kFixedLines) {
    throw VbError(kErrInputPastEnd, source(member),
                  QStringLiteral("Input past end of file: %1 holds %2 of the %3 lines")
                      .arg(path)
                      .arg(lines.size())
                      .arg(TrackInfoFile::kFixedLines));
  }
}

}  // namespace

TrackInfoDefaults currentTrackInfoDefaults() {
  TrackInfoDefaults d;
  d.fade = gDefaultFade;
  d.delta = gDefaultDelta;
  d.fadeSpeed = gDefaultFadeSpeed;
  d.startStyle = gDefaultStartStyle;
  d.endStyle = gDefaultEndStyle;
  return d;
}

bool isPlausibleDuration(double seconds) {
  return seconds == TrackInfoFile::kNoDuration ||
         (seconds >= 0 && seconds <= TrackInfoFile::kMaxDuration);
}

QStringList TrackInfoFile::readLines(const QString& path) {
  return readRawLines(path, "readLines");
}

QString trackInfoNumberText(double value) {
  if (!std::isfinite(value)) return QStringLiteral("-1");
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    return QString::number(static_cast<long long>(value));
  }
  return QString::number(value, 'g', 15);
}

namespace {

// The plain forms every writer of the file produces ("215", "-1", "215.25"): read without the
// locale machinery, to the same correctly rounded value. Anything else returns nullopt and takes
// the general way.
template <class Char>
std::optional<double> parsePlainNumber(const Char* text, qsizetype n) {
  char buffer[64];
  if (n == 0 || n >= qsizetype(sizeof buffer)) return std::nullopt;
  int digitsBefore = 0;
  int digitsAfter = 0;
  bool dot = false;
  for (qsizetype k = 0; k < n; ++k) {
    const auto u = static_cast<char16_t>(text[k]);
    if (u >= u'0' && u <= u'9') {
      (dot ? digitsAfter : digitsBefore) += 1;
    } else if (u == u'.' && !dot) {
      dot = true;
    } else if (!(u == u'-' && k == 0)) {
      return std::nullopt;
    }
    buffer[k] = static_cast<char>(u);
  }
  if (digitsBefore == 0 || (dot && digitsAfter == 0)) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(buffer, buffer + n, value);
  if (error != std::errc() || end != buffer + n || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parsePlainNumber(QStringView text) {
  return parsePlainNumber(text.utf16(), text.size());
}

}  // namespace

std::optional<double> parseTrackInfoNumber(QStringView text) {
  if (std::optional<double> plain = parsePlainNumber(text)) return plain;
  QString t = text.trimmed().toString();
  if (t.isEmpty()) return std::nullopt;
  // Files written where the decimal separator is a comma hold "215,3".
  if (t.contains(u',')) {
    if (t.contains(u'.') || t.count(u',') > 1) return std::nullopt;
    t.replace(u',', u'.');
  }
  bool ok = false;
  const double value = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool isReleaseDateLine(const QString& line) {
  static const QRegularExpression date(
      QStringLiteral("^\\d{4}(-(xxx|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec))?$"));
  return date.match(line).hasMatch();
}

QString trackInfoFileName(const QString& folder, const QString& trackName) {
  QString base = folder;
  while (base.size() > 1 && base.endsWith(u'/')) base.chop(1);
  return base + u'/' + trackName + u'.' + QLatin1String(kTrackInfoExtension);
}

QString findTrackInfoFile(const QString& folder, const QString& trackName) {
  FileSystemObject fso;
  const QString resolved = fso.ResolvePath(trackInfoFileName(folder, trackName));
  return fso.FileExists(resolved) || QueuedBytes(resolved) ? resolved : QString();
}

QString completedMixLine(const QString& mixLine) {
  const QStringList parts = mixLine.split(u',');
  if (mixLine.isEmpty()) return mixLine;
  if (parts.size() == 1) return mixLine + QStringLiteral(",1,1");
  if (parts.size() == 2) return mixLine + QStringLiteral(",1");
  return mixLine;
}

QString commentsFromBox(const QString& boxText) {
  QString text = boxText;
  if (text.endsWith(QLatin1String("\r\n")))
    text.chop(2);
  else if (text.endsWith(u'\n') || text.endsWith(u'\r'))
    text.chop(1);
  return text;
}

QString TrackInfoFile::completedMixLine() const { return tarvo::completedMixLine(mixLine); }

TrackMixModes TrackInfoFile::mixModes() const {
  const QStringList parts = completedMixLine().split(u',');
  TrackMixModes m;
  int* fields[3] = {&m.mode, &m.fadeOutKind, &m.fadeInKind};
  for (int k = 0; k < 3 && k < parts.size(); ++k) {
    if (const std::optional<int> code = mixCode(parts[k], k)) *fields[k] = *code;
  }
  return m;
}

TrackMixPair TrackInfoFile::mixPositions(const TrackInfoDefaults& defaults) const {
  return pairOf(positionsLine, kMixPositionMin, kMixPositionMax, defaults.delta);
}

TrackMixPair TrackInfoFile::fadeSpeeds(const TrackInfoDefaults& defaults) const {
  return pairOf(speedsLine, kFadeSpeedMin, kFadeSpeedMax, defaults.fadeSpeed);
}

QString TrackInfoFile::styles() const {
  // The usual pairs are shared texts: a load of many thousands of tracks makes no copy of them.
  static const QString kPairs[4] = {QStringLiteral("0,0"), QStringLiteral("0,1"),
                                    QStringLiteral("1,0"), QStringLiteral("1,1")};
  if (startStyle.size() == 1 && endStyle.size() == 1) {
    const char16_t a = startStyle[0].unicode(), b = endStyle[0].unicode();
    if ((a == u'0' || a == u'1') && (b == u'0' || b == u'1'))
      return kPairs[(a - u'0') * 2 + (b - u'0')];
  }
  return startStyle + u',' + endStyle;
}

QStringList TrackInfoFile::lines() const {
  QStringList out{oneLine(categories),
                  oneLine(artists),
                  oneLine(albums),
                  oneLine(releaseDate),
                  oneLine(bpm),
                  oneLine(hiPos),
                  oneLine(mixLine),
                  oneLine(positionsLine),
                  oneLine(speedsLine),
                  oneLine(startStyle),
                  oneLine(endStyle),
                  oneLine(gain),
                  trackInfoNumberText(duration)};
  out << commentLines(comments);
  return out;
}

std::optional<TrackInfoFile> TrackInfoFile::fromLines(const QStringList& lines, QString* why) {
  if (lines.size() < kFixedLines) {
    if (why) *why = QStringLiteral("holds %1 of the %2 lines").arg(lines.size()).arg(kFixedLines);
    return std::nullopt;
  }
  const std::optional<double> seconds = parseTrackInfoNumber(lines[12]);
  if (!seconds) {
    if (why) *why = QStringLiteral("line 13 \"%1\" is not a number").arg(lines[12]);
    return std::nullopt;
  }
  if (!isPlausibleDuration(*seconds)) {
    if (why) *why = QStringLiteral("line 13 \"%1\" is no length of a track").arg(lines[12]);
    return std::nullopt;
  }
  TrackInfoFile f;
  f.categories = lines[0];
  f.artists = lines[1];
  f.albums = lines[2];
  f.releaseDate = lines[3];
  f.bpm = lines[4];
  f.hiPos = lines[5];
  f.mixLine = lines[6];
  f.positionsLine = lines[7];
  f.speedsLine = lines[8];
  f.startStyle = lines[9];
  f.endStyle = lines[10];
  f.gain = lines[11];
  f.duration = *seconds;
  f.comments = lines.mid(kFixedLines);
  return f;
}

std::optional<TrackInfoFile> TrackInfoFile::fromPlainFixedLines(QByteArrayView bytes,
                                                                SharedLineTexts& texts) {
  const char* data = bytes.data();
  const qsizetype size = bytes.size();
  unsigned char high = 0;
  for (qsizetype k = 0; k < size; ++k) high |= static_cast<unsigned char>(data[k]);
  // Beyond ASCII (a byte-order mark, UTF-8 or Windows-1252 text): the general way.
  if (high & 0x80) return std::nullopt;
  // The 13 lines, each ended by CR LF, LF or a lone CR, as every reader splits them.
  qsizetype starts[kFixedLines], lengths[kFixedLines];
  qsizetype start = 0;
  for (int line = 0; line < kFixedLines; ++line) {
    if (start >= size) return std::nullopt;
    qsizetype end = start;
    while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
    starts[line] = start;
    lengths[line] = end - start;
    start = end == size                                                    ? size
            : data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? end + 2
                                                                           : end + 1;
  }
  const std::optional<double> seconds = parsePlainNumber(data + starts[12], lengths[12]);
  if (!seconds || !isPlausibleDuration(*seconds)) return std::nullopt;
  const auto line = [&](int k) { return texts.text(QByteArrayView(data + starts[k], lengths[k])); };
  TrackInfoFile f;
  f.categories = line(0);
  f.artists = line(1);
  f.albums = line(2);
  f.releaseDate = line(3);
  f.bpm = line(4);
  f.hiPos = line(5);
  f.mixLine = line(6);
  f.positionsLine = line(7);
  f.speedsLine = line(8);
  f.startStyle = line(9);
  f.endStyle = line(10);
  f.gain = line(11);
  f.duration = *seconds;
  return f;
}

QString SharedLineTexts::text(QByteArrayView ascii) {
  const qsizetype n = ascii.size();
  if (n == 0 || n > kLongest) return QString::fromLatin1(ascii.data(), n);
  uint32_t hash = 2166136261u;
  for (const char c : ascii) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  if (slots_.empty()) slots_.resize(1024);
  size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  for (; !slots_[at].text.isNull(); at = (at + 1) & mask) {
    const Slot& s = slots_[at];
    if (s.hash == hash && s.text.size() == n && s.text == QLatin1StringView(ascii.data(), n))
      return s.text;
  }
  QString made = QString::fromLatin1(ascii.data(), n);
  if (used_ >= kMostTexts) return made;
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask = slots_.size() - 1;
    for (Slot& s : old) {
      if (s.text.isNull()) continue;
      size_t to = s.hash & mask;
      while (!slots_[to].text.isNull()) to = (to + 1) & mask;
      slots_[to] = std::move(s);
    }
    at = hash & mask;
    while (!slots_[at].text.isNull()) at = (at + 1) & mask;
  }
  slots_[at] = {hash, made};
  ++used_;
  return made;
}

TrackInfoReadResult TrackInfoFile::read(const QString& path) {
  TrackInfoReadResult result;
  QStringList lines;
  try {
    lines = readRawLines(path, "read");
  } catch (const VbError& e) {
    result.status =
        e.number() == vbErrFileNotFound ? TrackInfoStatus::Missing : TrackInfoStatus::Unreadable;
    result.message = e.description();
    return result;
  } catch (const std::exception& e) {
    result.status = TrackInfoStatus::Unreadable;
    result.message = QString::fromLocal8Bit(e.what());
    return result;
  }
  QString why;
  std::optional<TrackInfoFile> file = fromLines(lines, &why);
  if (!file) {
    result.status = TrackInfoStatus::Damaged;
    result.message = QStringLiteral("Damaged track information file: %1 %2").arg(path, why);
    return result;
  }
  result.status = TrackInfoStatus::Ok;
  result.file = std::move(*file);
  return result;
}

TrackInfoFile TrackInfoFile::load(const QString& path) {
  const QStringList lines = readRawLines(path, "load");
  requireFixedLines(lines, path, "load");
  QString why;
  std::optional<TrackInfoFile> file = fromLines(lines, &why);
  if (!file) {
    throw VbError(vbErrTypeMismatch, source("load"),
                  QStringLiteral("Type mismatch: %1 %2").arg(path, why));
  }
  return std::move(*file);
}

void TrackInfoFile::write(const QString& path) const { saveRawLines(path, lines()); }

void TrackInfoFile::queueWrite(const QString& path, BackgroundWriter::Report report) const {
  QueueSave(path, EncodeLines(lines()), source("write"), std::move(report));
}

QString TrackInfoFile::guessArtistLine(const QString& trackName) {
  const QString head = QString::fromLatin1(kAllArtists);
  const qsizetype dash = trackName.indexOf(u'-');
  // The "-" must have at least two characters before it (0-based index 2 or later).
  if (dash < 2) return head;
  const QString artist = trackName.left(dash);
  // A comma would split the guess into two list entries, neither of them the artist.
  if (artist.contains(u',')) return head;
  return Trim(head + u',' + artist);
}

std::optional<TrackInfoFile> TrackInfoFile::fromEarlierLayout(
    const QStringList& earlier, std::optional<double> measuredSeconds) {
  constexpr int kEarlierFixedLines = kFixedLines - 1;
  if (earlier.size() < kEarlierFixedLines) return std::nullopt;
  QStringList lines = earlier.mid(0, kEarlierFixedLines);
  lines[6] = tarvo::completedMixLine(lines[6]);
  const QString length = trackInfoNumberText(
      measuredSeconds && isPlausibleDuration(*measuredSeconds) ? *measuredSeconds : kNoDuration);
  lines << length;
  for (qsizetype k = kEarlierFixedLines; k < earlier.size(); ++k)
    if (earlier[k] != length) lines << earlier[k];
  return fromLines(lines);
}

TrackInfoFile TrackInfoFile::makeNew(const QString& trackName,
                                     std::optional<double> measuredSeconds,
                                     const TrackInfoDefaults& defaults, const QDateTime& now) {
  TrackInfoFile f = makeRepaired(measuredSeconds, defaults, now);
  f.artists = guessArtistLine(trackName);
  f.comments = QStringList{App::Title() + QStringLiteral(" Replaced This File On ") +
                               Format(now.date(), QStringLiteral("Short Date")),
                           QStringLiteral("Please Re-Edit !")};
  return f;
}

TrackInfoFile TrackInfoFile::makeRepaired(std::optional<double> measuredSeconds,
                                          const TrackInfoDefaults& defaults, const QDateTime& now) {
  TrackInfoFile f;  // the bare list heads, "0000-xxx" and "?" for the unset values
  // A default mode outside its codes (a hand-edited setting) is written as the default mode.
  f.mixLine = QString::number(defaults.fade == 1 ? 1 : 0);
  f.positionsLine = QString::number(defaults.delta);
  f.speedsLine = QString::number(defaults.fadeSpeed);
  f.startStyle = QString::number(defaults.startStyle);
  f.endStyle = QString::number(defaults.endStyle);
  f.gain = QStringLiteral("?");
  f.duration = lengthOrNone(measuredSeconds);
  f.comments = QStringList{QStringLiteral("File Was Repaired On ") +
                           Format(now, QStringLiteral("General Date"))};
  return f;
}

TrackInfoFile TrackInfoFile::makeRepaired(const QStringList& damaged,
                                          const std::function<std::optional<double>()>& measure,
                                          const TrackInfoDefaults& defaults, const QDateTime& now) {
  const FixedLineReading reading = readFixedLines(damaged, defaults);
  // Nothing read as a value of its own line: the file was no information file, and a line of
  // text standing where a list stands is no list either.
  const bool keep = reading.keptAny;
  std::optional<double> seconds;
  if (keep && reading.values[12]) seconds = parseTrackInfoNumber(*reading.values[12]);
  if (!seconds && measure) seconds = measure();
  TrackInfoFile f = makeRepaired(seconds, defaults, now);
  if (!keep) return f;
  QString* const fields[12] = {&f.categories, &f.artists,    &f.albums,   &f.releaseDate,
                               &f.bpm,        &f.hiPos,      &f.mixLine,  &f.positionsLine,
                               &f.speedsLine, &f.startStyle, &f.endStyle, &f.gain};
  for (int k = 0; k < 12; ++k)
    if (reading.values[k]) *fields[k] = *reading.values[k];
  for (qsizetype k = reading.commentsFrom; k < damaged.size(); ++k) {
    if (!hasControlCharacter(damaged[k], true)) f.comments << damaged[k];
  }
  return f;
}

void TrackInfoFile::rewriteDuration(const QString& path, std::optional<double> seconds) {
  QStringList lines = readRawLines(path, "rewriteDuration");
  requireFixedLines(lines, path, "rewriteDuration");
  lines[12] = trackInfoNumberText(lengthOrNone(seconds));
  saveRawLines(path, lines);
}

void TrackInfoFile::rewriteMixLines(const QString& path, const QString& mixLine,
                                    const QString& positionsLine, const QString& speedsLine) {
  QStringList lines = readRawLines(path, "rewriteMixLines");
  requireFixedLines(lines, path, "rewriteMixLines");
  lines[6] = oneLine(mixLine);
  lines[7] = oneLine(positionsLine);
  lines[8] = oneLine(speedsLine);
  saveRawLines(path, lines);
}

void TrackInfoFile::rewriteReferenceLists(const QString& path, const QString& categories,
                                          const QString& artists, const QString& albums) {
  QStringList lines = readRawLines(path, "rewriteReferenceLists");
  while (lines.size() < 3) lines << QString();
  lines[0] = oneLine(categories);
  lines[1] = oneLine(artists);
  lines[2] = oneLine(albums);
  saveRawLines(path, lines);
}

void TrackInfoFile::rewriteGain(const QString& path, const QString& gain) {
  QStringList lines = readRawLines(path, "rewriteGain");
  requireFixedLines(lines, path, "rewriteGain");
  lines[11] = oneLine(gain);
  saveRawLines(path, lines);
}

std::pair<QByteArray, QByteArray> TrackInfoFile::gainRewrite(const QString& path,
                                                             const QString& gain) {
  const QByteArray before = readRawBytes(path, "rewriteGain");
  QStringList lines = DecodeLines(before);
  requireFixedLines(lines, path, "rewriteGain");
  lines[11] = oneLine(gain);
  QByteArray after;
  for (const QString& line : lines) after += line.toUtf8() + "\r\n";
  return {before, after};
}

void TrackInfoFile::rewriteBpm(const QString& path, const QString& bpm) {
  QStringList lines = readRawLines(path, "rewriteBpm");
  requireFixedLines(lines, path, "rewriteBpm");
  lines[4] = oneLine(bpm);
  saveRawLines(path, lines);
}

bool TrackInfoFile::rewriteListLine(const QString& path, int index,
                                    const std::function<QString(const QString& line)>& edit) {
  QStringList lines = readRawLines(path, "rewriteListLine");
  const QString before = index < lines.size() ? lines[index] : QString();
  const QString after = oneLine(edit(before));
  if (after == before) return false;
  while (lines.size() <= index) lines << QString();
  lines[index] = after;
  saveRawLines(path, lines);
  return true;
}

}  // namespace tarvo
