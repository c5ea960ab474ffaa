// The group script reader: a script file's line as the playlist load hands it over (UTF-8, or
// Windows-1252 for a file that is not UTF-8). Beside crashes and undefined behaviour it checks
// that a refused line gives a reason and no elements, that an accepted line formats back to a
// line read as the same elements, that the replay's lenient table counts its rows as the
// script's "#" say, and that taking a track's elements out leaves none of them.

#include <QString>
#include <QStringList>

#include "FuzzSupport.h"
#include "app/GroupScript.h"

using namespace tarvo;

namespace {

void check(const QString& line) {
  const GroupScriptParse parsed = parseGroupScript(line);
  if (!parsed.ok()) {
    if (!parsed.elements.empty()) fuzz::fail("a refused script kept elements");
  } else {
    if (parsed.elements.empty()) fuzz::fail("an accepted script has no elements");
    const QString formatted = formatGroupScript(parsed.elements);
    const GroupScriptParse again = parseGroupScript(formatted);
    if (!again.ok()) fuzz::fail("a formatted script is refused");
    if (again.elements != parsed.elements) fuzz::fail("a formatted script reads differently");
    if (formatGroupScript(again.elements) != formatted) fuzz::fail("formatting is not stable");
    for (const GroupScriptElement& e : parsed.elements)
      if (readScriptTime(clockText(e.seconds)) != e.seconds)
        fuzz::fail("a time does not read back");
  }
  if (line.size() <= 100000) {
    const QStringList lines = line.split(u'\n');
    const EventRows rows = groupScriptRows(lines);
    if (static_cast<long long>(rows.size()) != groupScriptRowCount(lines) + 1LL)
      fuzz::fail("the replay table's rows differ from the count");
    // A deleted track's elements (id 1) leave the scripts: one result per script, none of them
    // names the track, and a script grows by at most the repeat element it takes over.
    const auto ofTrack = [](const QStringList& fields) {
      return fields.size() > 2 && fields[2].trimmed() == QStringLiteral("1");
    };
    const std::vector<std::optional<QString>> left = withoutScriptElements(
        lines, [&](int, const QStringList& fields) { return ofTrack(fields); });
    if (left.size() != static_cast<size_t>(lines.size())) fuzz::fail("a script was lost or added");
    for (size_t i = 0; i < left.size(); ++i) {
      if (!left[i]) continue;
      const QStringList elements = left[i]->split(u'#');
      for (const QString& element : elements)
        if (ofTrack(element.split(u','))) fuzz::fail("an element of the track was left");
      if (elements.size() > lines[static_cast<qsizetype>(i)].count(u'#') + 2)
        fuzz::fail("a script grew by more than the repeat");
    }
  }
  (void)readScriptTime(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const auto n = static_cast<qsizetype>(size);
  check(QString::fromUtf8(bytes, n));
  check(QString::fromLatin1(bytes, n));
  return 0;
}
