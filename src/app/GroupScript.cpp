/*
 * Turns group script text into checked elements and back, and edits scripts as text when tracks go
 * or get new ids. parseGroupScript cuts the line at "#" and hands each piece to readElement, which
 * checks the nine fields in order; the first fault ends the whole parse. The row and editing
 * functions further down do not go through that check: they split the raw text, so elements the
 * parser would refuse still pass through them. withTrackIdsChanged runs withoutScriptElements
 * first and renumbers what it returns. No state is kept between calls.
 */
#include "app/GroupScript.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tarvo {

namespace {

// Only space and tab count, so a stray line break stays in its field and the field is refused.
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView trimmed(QStringView text) {
  qsizetype b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.mid(b, e - b);
}

// ASCII digits only, because the readers get a digit's value by subtracting the code of "0".
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A decimal whole number: an optional "-" and at least one digit, nothing else; nullopt when it
// does not fit a 64-bit number well inside which every range below lies.
std::optional<long long> readWhole(QStringView text) {
  qsizetype i = 0;
  const bool negative = !text.isEmpty() && text[0] == u'-';
  if (negative) ++i;
  // Empty text and a lone "-" stop here; they would otherwise come out as 0.
  if (i >= text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    // Tested before the multiplication: value is at most 100000000000 when it grows, so the
    // largest result is 1000000000009. As hours times 3600 in readScriptTime that still fits
    // easily.
    if (value > 100000000000LL) return std::nullopt;  // far beyond every range; stops overflow
    value = value * 10 + (text[i].unicode() - u'0');
  }
  return negative ? -value : value;
}

// Exactly two digits.
std::optional<int> readTwoDigits(QStringView text) {
  if (text.size() != 2 || !isDigit(text[0]) || !isDigit(text[1])) return std::nullopt;
  return (text[0].unicode() - u'0') * 10 + (text[1].unicode() - u'0');
}

// Both bounds are allowed values. They must stay within int, since readElement narrows a value
// once it has passed them.
struct FieldRule {
  const char* name;
  long long low;
  long long high;
};

// Fields 3 to 9 (index 0 = field 3).
constexpr std::array<FieldRule, 7> kNumericFields = {{
    {"track id", 1, std::numeric_limits<int>::max()},
    {"deck", 2, 3},
    {"transition kind", 0, 3},
    {"speed", -1, 50},
    {"event code", 1, 21},
    {"position", -1, std::numeric_limits<int>::max()},
    {"length", -1, std::numeric_limits<int>::max()},
}};

QString quoted(QStringView text) {
  constexpr qsizetype kShown = 24;
  QString shown = text.left(kShown).toString();
  for (QChar& c : shown)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'?';
  if (text.size() > kShown) shown += QStringLiteral("...");
  return u'"' + shown + u'"';
}

// Reads one element; the reason for a refusal is left in `error`.
bool readElement(QStringView text, GroupScriptElement& out, QString& error) {
  std::array<QStringView, kGroupScriptFields> fields;
  int count = 0;
  qsizetype start = 0;
  // Runs one step past the last character so that the end of the text closes the last field. Empty
  // text therefore counts as one empty field.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u',') continue;
    // Tested before the store, so a tenth field is never written past the end of the array.
    if (count == kGroupScriptFields) {
      error = QStringLiteral("more than %1 fields").arg(kGroupScriptFields);
      return false;
    }
    fields[count++] = trimmed(text.mid(start, i - start));
    start = i + 1;
  }
  if (count != kGroupScriptFields) {
    error = QStringLiteral("%1 fields instead of %2").arg(count).arg(kGroupScriptFields);
    return false;
  }

  if (fields[0].compare(u"Repeat", Qt::CaseInsensitive) == 0) {
    out.repeat = true;
    out.number = 0;
  } else {
    const auto number = readWhole(fields[0]);
    if (!number || *number < 1 || *number > std::numeric_limits<int>::max()) {
      error = QStringLiteral("element number %1 is not a number from 1 or \"Repeat\"")
                  .arg(quoted(fields[0]));
      return false;
    }
    out.repeat = false;
    out.number = static_cast<int>(*number);
  }

  const auto seconds = readScriptTime(fields[1]);
  if (!seconds) {
    error = QStringLiteral("time %1 is not a time").arg(quoted(fields[1]));
    return false;
  }
  out.seconds = *seconds;

  std::array<int, 7> values{};
  for (size_t k = 0; k < kNumericFields.size(); ++k) {
    const FieldRule& rule = kNumericFields[k];
    // Index 0 of the table is field 3, which stands at fields[2].
    const QStringView field = fields[k + 2];
    const auto value = readWhole(field);
    if (!value || *value < rule.low || *value > rule.high) {
      error = QStringLiteral("%1 %2 is not a whole number from %3 to %4")
                  .arg(QLatin1String(rule.name), quoted(field))
                  .arg(rule.low)
                  .arg(rule.high);
      return false;
    }
    values[k] = static_cast<int>(*value);
  }
  // The table holds only a range, so an even code such as 4 gets this far and is refused here.
  if (!isGroupScriptEventCode(values[4])) {
    error = QStringLiteral("event code %1 is not an event code").arg(values[4]);
    return false;
  }
  out.trackId = values[0];
  out.deck = values[1];
  out.kind = values[2];
  out.speed = values[3];
  out.code = values[4];
  out.position = values[5];
  out.length = values[6];
  return true;
}

}  // namespace

bool isGroupScriptEventCode(int code) { return code >= 1 && code <= 21 && code % 2 == 1; }

std::optional<int> readScriptTime(QStringView text) {
  text = trimmed(text);
  // A 12-hour time ends in AM or PM, optionally after blanks.
  int half = -1;  // 0 AM, 1 PM
  if (text.size() >= 2) {
    const QStringView tail = text.right(2);
    if (tail.compare(u"AM", Qt::CaseInsensitive) == 0) half = 0;
    if (tail.compare(u"PM", Qt::CaseInsensitive) == 0) half = 1;
    if (half >= 0) text = trimmed(text.chopped(2));
  }
  const qsizetype second = text.lastIndexOf(u':');
  if (second < 0) return std::nullopt;
  // With the only colon at index 0, the start index is -1, which Qt counts from the end; the same
  // colon is found again and the test below refuses the text.
  const qsizetype first = text.lastIndexOf(u':', second - 1);
  if (first <= 0) return std::nullopt;
  const QStringView hourText = text.left(first);
  // readWhole would accept a minus sign, so "-1:00:00" has to be stopped here.
  for (QChar c : hourText)
    if (!isDigit(c)) return std::nullopt;
  const auto hours = readWhole(hourText);
  const auto minutes = readTwoDigits(text.mid(first + 1, second - first - 1));
  const auto secs = readTwoDigits(text.mid(second + 1));
  if (!hours || !minutes || !secs || *minutes > 59 || *secs > 59) return std::nullopt;
  long long h = *hours;
  if (half >= 0) {
    if (hourText.size() > 2 || h < 1 || h > 12) return std::nullopt;
    // 12 is hour 0 of its half, set before the PM shift: 12:05:00 AM gives 300 seconds, 12:05:00
    // PM gives 43500.
    if (h == 12) h = 0;
    if (half == 1) h += 12;
  }
  // Summed in 64 bits and compared before narrowing. The last time accepted is 596523:14:07,
  // exactly 2147483647 seconds.
  const long long total = h * 3600 + *minutes * 60 + *secs;
  if (total > kMaxScriptSeconds) return std::nullopt;
  return static_cast<int>(total);
}

// Only minutes and seconds wrap: 90061 gives "25:01:01".
QString clockText(long long seconds) {
  if (seconds < 0) seconds = 0;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

GroupScriptParse parseGroupScript(QStringView line) {
  GroupScriptParse result;
  if (trimmed(line).isEmpty()) {
    result.error = QStringLiteral("the script is empty");
    return result;
  }
  // Counted before anything is stored, so an overlong line is refused without reading an element.
  // A "#" at the end adds an empty element, which readElement then refuses.
  const qsizetype elements = line.count(u'#') + 1;
  if (elements > kMaxGroupScriptElements) {
    result.error = QStringLiteral("more than %1 elements").arg(kMaxGroupScriptElements);
    return result;
  }
  result.elements.reserve(static_cast<size_t>(elements));
  qsizetype start = 0;
  int index = 0;
  for (qsizetype i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != u'#') continue;
    ++index;
    GroupScriptElement element;
    QString why;
    if (!readElement(line.mid(start, i - start), element, why)) {
      // Elements already read are dropped, so a caller gets the whole script or nothing. The index
      // in the message is the place in the line, which may differ from the element's own number.
      result.elements.clear();
      result.error = QStringLiteral("element %1: %2").arg(index).arg(why);
      return result;
    }
    result.elements.push_back(element);
    start = i + 1;
  }
  return result;
}

// The order must match the one readElement reads. Values are written unchecked, and the number of
// a repeat element is ignored.
QString formatGroupScriptElement(const GroupScriptElement& e) {
  const QString number = e.repeat ? QStringLiteral("Repeat") : QString::number(e.number);
  return number + u',' + clockText(e.seconds) + u',' + QString::number(e.trackId) + u',' +
         QString::number(e.deck) + u',' + QString::number(e.kind) + u',' +
         QString::number(e.speed) + u',' + QString::number(e.code) + u',' +
         QString::number(e.position) + u',' + QString::number(e.length);
}

QString formatGroupScript(const std::vector<GroupScriptElement>& elements) {
  QStringList parts;
  parts.reserve(static_cast<qsizetype>(elements.size()));
  for (const GroupScriptElement& e : elements) parts << formatGroupScriptElement(e);
  return parts.join(u'#');
}

// Summed in 64 bits and capped at the int limit. "a#b" and "c" give 3, while groupScriptRows
// returns 4 rows with its unused row 0.
int groupScriptRowCount(const QStringList& lines) {
  long long n = 0;
  for (const QString& line : lines) n += line.count(u'#') + 1;
  return static_cast<int>(std::min<long long>(n, std::numeric_limits<int>::max()));
}

EventRows groupScriptRows(const QStringList& lines) {
  EventRows rows(1, std::vector<QString>(kGroupScriptFields + 1));
  rows.reserve(static_cast<size_t>(groupScriptRowCount(lines)) + 1);
  for (const QString& line : lines) {
    for (const QStringView element : QStringView(line).split(u'#')) {
      std::vector<QString> row(kGroupScriptFields + 1);
      int j = 1;
      // Fields are copied as they stand, blanks included; j starts at 1 because column 0 is
      // unused.
      for (const QStringView field : element.split(u',')) {
        if (j > kGroupScriptFields) break;
        row[static_cast<size_t>(j++)] = field.toString();
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// One pass asks drop about each element once and notes the first repeat taken out, whether a
// repeat is left and which script ends latest. The repeat is placed only after the pass, because a
// later script may still hold a repeat or a later time. Each script adds exactly one entry to out,
// so script indexes are valid there too.
std::vector<std::optional<QString>> withoutScriptElements(const QStringList& scripts,
                                                          const ScriptElementDrop& drop) {
  constexpr int kTime = 1, kTrack = 2, kCode = 6;
  std::vector<std::optional<QString>> out;
  out.reserve(static_cast<size_t>(scripts.size()));
  QStringList movedRepeat;  // the fields of the first repeat element taken out
  bool repeatLeft = false;
  int target = -1;      // the script the repeat moves to
  int latest = -1;      // its latest time in seconds (-1: none reads)
  QString targetTrack;  // its track id, as its first element gives it
  for (qsizetype s = 0; s < scripts.size(); ++s) {
    QStringList kept;
    bool changed = false;
    int last = -1;
    for (const QString& element : scripts[s].split(u'#')) {
      const QStringList fields = element.split(u',');
      // The event code marks a repeat, not the word in field 1. The size test also ensures that a
      // moved repeat has the time and track fields overwritten at the end.
      const bool repeat = fields.size() > kCode && trimmed(fields[kCode]) == u"21";
      if (drop(static_cast<int>(s), fields)) {
        changed = true;
        if (repeat && movedRepeat.isEmpty()) movedRepeat = fields;
        continue;
      }
      repeatLeft = repeatLeft || repeat;
      if (fields.size() > kTime)
        if (const std::optional<int> t = readScriptTime(fields[kTime])) last = std::max(last, *t);
      kept << element;
    }
    // split gives at least one piece even for empty text, so this means drop took everything.
    // Leaving here keeps target on scripts that still have text.
    if (kept.isEmpty()) {
      out.emplace_back(std::nullopt);
      continue;
    }
    // Only a script whose first element names its track can take the repeat over.
    const QStringList first = kept.front().split(u',');
    // With >=, scripts ending at 200, 300 and 300 seconds choose the third. It also lets a script
    // without a readable time be chosen while latest is still -1.
    if (first.size() > kTrack && last >= latest) {
      latest = last;
      target = static_cast<int>(s);
      targetTrack = first[kTrack];
    }
    out.emplace_back(changed ? kept.join(u'#') : scripts[s]);
  }
  if (!movedRepeat.isEmpty() && !repeatLeft && target >= 0) {
    // When no time was readable, the repeat keeps the one it had.
    if (latest >= 0) movedRepeat[kTime] = clockText(latest);
    movedRepeat[kTrack] = targetTrack;
    *out[static_cast<size_t>(target)] += u'#' + movedRepeat.join(u',');
  }
  return out;
}

// Ids above the int range pass here, although readElement refuses them.
std::optional<long long> scriptTrackId(QStringView field) {
  const std::optional<long long> id = readWhole(trimmed(field));
  if (!id || *id < 1) return std::nullopt;
  return id;
}

// newId is asked again for ids that stay, so it must give the same answer each time. Example: 7
// becomes 0 and 5 becomes 8; a repeat moved from track 7 first takes "5", and the second pass
// turns it into "8".
std::vector<std::optional<QString>> withTrackIdsChanged(
    const QStringList& scripts, const std::function<long long(long long)>& newId) {
  constexpr int kTrack = 2;
  // The elements of tracks that are gone leave first, so that a repeat they held moves to a
  // script left, with that script's track id as it stands before the renumbering below.
  std::vector<std::optional<QString>> out =
      withoutScriptElements(scripts, [&newId](int, const QStringList& fields) {
        const std::optional<long long> id =
            fields.size() > kTrack ? scriptTrackId(fields[kTrack]) : std::nullopt;
        return id && newId(*id) == 0;
      });
  for (std::optional<QString>& script : out) {
    if (!script) continue;
    QStringList elements = script->split(u'#');
    bool changed = false;
    for (QString& element : elements) {
      QStringList fields = element.split(u',');
      const std::optional<long long> id =
          fields.size() > kTrack ? scriptTrackId(fields[kTrack]) : std::nullopt;
      if (!id) continue;
      const long long now = newId(*id);
      // An unchanged id keeps its text, blanks included; a changed one is written without them.
      if (now == *id) continue;
      fields[kTrack] = QString::number(now);
      element = fields.join(u',');
      changed = true;
    }
    if (changed) *script = elements.join(u'#');
  }
  return out;
}

}  // namespace tarvo
