/*
 * Pins down the text form of a group script: nine comma-separated fields to an element, elements
 * joined by "#". The strict parser turns a line into elements or refuses all of it with a reason,
 * and the formatter writes elements back to a line the parser must accept. Beside it stand a
 * lenient reader, which makes table rows even of damaged elements, and a function that takes out
 * the elements a predicate picks and hands on a lost repeat. Script times and clock texts are
 * tested apart from whole lines. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>

#include "app/GroupScript.h"

namespace tarvo {
namespace {

// The word "Repeat" in place of a number sets the repeat flag and leaves the number 0. Hours are
// not taken modulo a day: 25:00:01 reads as 25 * 3600 + 1 = 90001 seconds and is written back as
// 25:00:01.
TEST(GroupScript, ReadsARecordedScript) {
  const auto parsed = parseGroupScript(
      u"1,00:00:00,57,2,0,-1,1,-1,215#2,00:00:05,57,2,0,-1,3,-1,215#Repeat,25:00:01,57,3,2,45,9,"
      u"-1,215");
  ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
  ASSERT_EQ(parsed.elements.size(), 3u);
  const GroupScriptElement& load = parsed.elements[0];
  // The values follow the order of the struct's members: repeat flag, number, seconds, track id,
  // deck, transition kind, speed, event code, position, length. Apart from the flag they stand in
  // the order of the text fields, so reordering the members would break this line.
  EXPECT_EQ(load, (GroupScriptElement{false, 1, 0, 57, 2, 0, -1, 1, -1, 215}));
  EXPECT_EQ(parsed.elements[1].seconds, 5);
  EXPECT_EQ(parsed.elements[1].code, 3);
  const GroupScriptElement& fade = parsed.elements[2];
  EXPECT_TRUE(fade.repeat);
  EXPECT_EQ(fade.number, 0);
  EXPECT_EQ(fade.seconds, 25 * 3600 + 1);
  EXPECT_EQ(fade.deck, 3);
  EXPECT_EQ(fade.kind, 2);
  EXPECT_EQ(fade.speed, 45);
  EXPECT_EQ(formatGroupScript(parsed.elements),
            "1,00:00:00,57,2,0,-1,1,-1,215#2,00:00:05,57,2,0,-1,3,-1,215#Repeat,25:00:01,57,3,2,45,"
            "9,-1,215");
}

// Later cases mostly change one field of a valid element, so the reason shows which check refused
// it. A separator opens a new element even at the end of the line, which is why a valid element
// followed by "#" fails as element 2 with one field. In 25:61:00 the minutes are at fault, as 25
// hours are allowed. The track id 2147483648 is one more than an int holds, and a NUL character
// appears as "?" in the reason.
TEST(GroupScript, RefusesDamagedLinesWithAReason) {
  const QString good = QStringLiteral("1,00:00:00,57,2,0,-1,1,-1,215");
  struct Case {
    QString line;
    const char* reason;  // a part of the reason given
  } cases[] = {
      {"", "empty"},
      {"  ", "empty"},
      {"#", "element 1: 1 fields"},
      {good + "#", "element 2: 1 fields"},
      {"1,00:00:00,57,2,0,-1,1,-1", "8 fields"},
      {good + ",7", "more than 9 fields"},
      {good + "#" + good + ",7", "element 2: more than 9 fields"},
      {"0,00:00:00,57,2,0,-1,1,-1,215", "element number"},
      {"x,00:00:00,57,2,0,-1,1,-1,215", "element number"},
      {"1,25:61:00,57,2,0,-1,1,-1,215", "time \"25:61:00\""},
      {"1,13:00:00 PM,57,2,0,-1,1,-1,215", "time"},
      {"1,10:00,57,2,0,-1,1,-1,215", "time"},
      {"1,999999999:00:00,57,2,0,-1,1,-1,215", "time"},
      {"1,00:00:00,0,2,0,-1,1,-1,215", "track id"},
      {"1,00:00:00,-5,2,0,-1,1,-1,215", "track id"},
      {"1,00:00:00,2147483648,2,0,-1,1,-1,215", "track id"},
      {"1,00:00:00,1e400,2,0,-1,1,-1,215", "track id \"1e400\""},
      {"1,00:00:00,57,7,0,-1,1,-1,215", "deck"},
      {"1,00:00:00,57,2,4,-1,1,-1,215", "transition kind"},
      {"1,00:00:00,57,2,0,51,1,-1,215", "speed"},
      {"1,00:00:00,57,2,0,-1,4,-1,215", "event code 4 is not an event code"},
      {"1,00:00:00,57,2,0,-1,23,-1,215", "event code"},
      {"1,00:00:00,57,2,0,-1,1,-2,215", "position"},
      {"1,00:00:00,57,2,0,-1,1,-1,", "length"},
      {QString("1,00:00:00,5") + QChar(0) + "7,2,0,-1,1,-1,215", "track id \"5?7\""},
  };
  for (const Case& c : cases) {
    const auto parsed = parseGroupScript(c.line);
    EXPECT_FALSE(parsed.ok()) << c.line.toStdString();
    // A refusal leaves no partial result: even when element 1 is valid and element 2 is not, the
    // caller gets no elements.
    EXPECT_TRUE(parsed.elements.empty());
    EXPECT_TRUE(parsed.error.contains(QLatin1String(c.reason)))
        << c.line.toStdString() << " -> " << parsed.error.toStdString();
  }
}

TEST(GroupScript, BoundedOnHugeInput) {
  // Ten megabytes of separators: refused by counting, without building the elements.
  const QString hashes(10'000'000, u'#');
  // Each of these elements is also one empty field, which a short line reports as "element 1: 1
  // fields". Getting the count as the reason shows that the number of elements is checked before
  // their contents.
  EXPECT_TRUE(parseGroupScript(hashes).error.contains("more than 100000 elements"));
  // A ten-megabyte field: refused with its start shown, not the whole text.
  const QString digits = "1,00:00:00," + QString(10'000'000, u'9') + ",2,0,-1,1,-1,215";
  const auto parsed = parseGroupScript(digits);
  EXPECT_FALSE(parsed.ok());
  EXPECT_LT(parsed.error.size(), 200);
}

// An AM or PM time needs an hour from 1 to 12 in at most two digits, so 0, 13 and 012 are refused,
// while 12 AM is 0 and 12:30 pm is 12 * 3600 + 30 * 60 = 45000. Without the suffix the hours may
// run on until the total no longer fits an int: 596523:14:07 is 2147482800 + 840 + 7 = 2147483647,
// and one second more is refused. Minutes and seconds need two digits below 60.
TEST(GroupScript, ReadsTimes) {
  struct Case {
    const char* text;
    // An empty optional means refused, which keeps a bad time apart from midnight, whose value is
    // 0.
    std::optional<int> seconds;
  } cases[] = {
      {"00:00:00", 0},
      {"9:05:07", 9 * 3600 + 5 * 60 + 7},
      {"24:00:05", 86405},
      {"0100:00:00", 360000},
      {" 23:59:59\t", 86399},
      {"12:00:00 AM", 0},
      {"12:30:00 pm", 45000},
      {"1:05:00 PM", 13 * 3600 + 300},
      {"11:59:59PM", 86399},
      {"596523:14:07", 2147483647},
      {"596523:14:08", std::nullopt},
      {"0:00:00 AM", std::nullopt},
      {"13:00:00 PM", std::nullopt},
      {"012:00:00 PM", std::nullopt},
      {"1:5:00", std::nullopt},
      {"1:05:60", std::nullopt},
      {"1:60:00", std::nullopt},
      {"-1:00:00", std::nullopt},
      {":00:00", std::nullopt},
      {"10:00", std::nullopt},
      {"PM", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readScriptTime(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

// Hours are padded to two digits and grow beyond that, so 360000 gives 100:00:00. A negative count
// is shown as zero and so cannot be read back, which is why the loop holds no negative value.
TEST(GroupScript, ClockTextDoesNotWrap) {
  EXPECT_EQ(clockText(0), "00:00:00");
  EXPECT_EQ(clockText(5), "00:00:05");
  EXPECT_EQ(clockText(86399), "23:59:59");
  EXPECT_EQ(clockText(86405), "24:00:05");
  EXPECT_EQ(clockText(360000), "100:00:00");
  EXPECT_EQ(clockText(-3), "00:00:00");
  for (int s : {0, 59, 3600, 86400, 2147483647}) EXPECT_EQ(readScriptTime(clockText(s)), s);
}

TEST(GroupScript, ReplayRowsKeepDamagedElements) {
  // The replay's table is lenient: rows are counted per "#", missing fields stay empty, fields
  // beyond the ninth are dropped, and an empty line is one empty row.
  const QStringList lines = {"1,00:00:00,5,2,0,-1,1,-1,9#2,00:00:03,5", "",
                             "3,00:00:09,6,3,0,-1,3,-1,9,extra,more"};
  // The first line gives two rows, the empty one gives one and the last gives one.
  EXPECT_EQ(groupScriptRowCount(lines), 4);
  const EventRows rows = groupScriptRows(lines);
  // Rows and cells are both addressed from 1, so each size is one more than the count: four rows
  // make 5 entries, nine fields make 10 cells. rows[1][3] is therefore the third field of the
  // first element, its track id.
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 10u);
  EXPECT_EQ(rows[1][3], "5");
  EXPECT_EQ(rows[2][2], "00:00:03");
  EXPECT_EQ(rows[2][4], "");
  EXPECT_EQ(rows[3], std::vector<QString>(10));
  EXPECT_EQ(rows[4][9], "9");
}

// Taking a track's elements out of a playlist's scripts (a track deleted from the library): the
// other elements keep their text and order, an emptied script goes, and a repeat element that goes
// moves to the script that ends last, with its time and track.
TEST(GroupScript, ElementsOfADeletedTrackLeaveTheScripts) {
  const QString a1 = "1,00:00:00,5,2,0,-1,1,-1,200#2,00:00:05,5,2,0,-1,3,-1,200";
  const QString b = "3,00:03:00,6,3,0,-1,1,-1,180#4,00:03:10,6,3,3,25,9,-1,180";
  // When this repeat moves, only its time and track change: deck 2 and length 200 stay, even
  // though the elements of the script in b that receives it have deck 3 and length 180.
  const QString aRepeat = "5,00:06:00,5,2,0,-1,1,-1,200#Repeat,00:09:00,5,2,0,-1,21,-1,200";
  // The blanks in the second element are deliberate: a script that loses nothing must come back
  // with its text untouched, not parsed and formatted anew.
  const QString c = "6,00:02:00,7,2,0,-1,1,-1,150# 7 ,00:02:30, 7 ,2,0,-1,13,-1,150";
  const QString mixed = "8,00:01:00,6,2,0,-1,1,-1,180#9,00:04:00,5,2,0,-1,13,-1,200";
  // The id is captured by value because the returned predicate outlives this call. The size check
  // lets elements with fewer than three fields stay instead of reading past the end of the list.
  const auto byTrack = [](const QString& id) {
    return [id](int, const QStringList& fields) {
      return fields.size() > 2 && fields[2].trimmed() == id;
    };
  };
  using Out = std::vector<std::optional<QString>>;
  const struct {
    const char* name;
    QStringList scripts;
    ScriptElementDrop drop;
    // One entry for each input script, in the same order: nullopt for a script that has gone, an
    // empty string for an empty line that stays.
    Out expected;
  } cases[] = {
      {"a track's scripts go whole, the others stay as they are",
       {a1, b, c},
       byTrack("5"),
       {std::nullopt, b, c}},
      {"only the track's elements leave a script that holds others",
       {mixed, c},
       byTrack("5"),
       {"8,00:01:00,6,2,0,-1,1,-1,180", c}},
      {"the id is read as the replay reads it, blanks aside",
       {a1, c},
       byTrack("7"),
       {a1, std::nullopt}},
      {"the repeat moves to the script ending last, with its time and track",
       {b, aRepeat, c},
       byTrack("5"),
       {b + "#Repeat,00:03:10,6,2,0,-1,21,-1,200", std::nullopt, c}},
      {"of scripts ending together, the last one takes the repeat",
       {"1,00:01:00,6,2,0,-1,1,-1,9", "2,00:01:00,7,2,0,-1,1,-1,9", aRepeat},
       byTrack("5"),
       {"1,00:01:00,6,2,0,-1,1,-1,9",
        "2,00:01:00,7,2,0,-1,1,-1,9#Repeat,00:01:00,7,2,0,-1,21,-1,200", std::nullopt}},
      {"a repeat left elsewhere is not doubled",
       {aRepeat, b + "#Repeat,00:03:10,6,3,0,-1,21,-1,180"},
       byTrack("5"),
       {std::nullopt, b + "#Repeat,00:03:10,6,3,0,-1,21,-1,180"}},
      {"whole scripts picked by their place; nothing left takes no repeat",
       {aRepeat, b},
       [](int, const QStringList&) { return true; },
       {std::nullopt, std::nullopt}},
      {"an empty line stays a line", {"", a1}, byTrack("5"), {"", std::nullopt}},
      // Found by the fuzz target: the repeat would have kept the deleted track's id.
      {"a script whose first element names no track takes no repeat",
       {QString::fromLatin1("4\\190#Repeat,1\377\3771,1,C0-2,192:030PM,81,21")},
       byTrack("1"),
       {"4\\190"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Out out = withoutScriptElements(c.scripts, c.drop);
    EXPECT_EQ(out, c.expected);
    // What is left of readable scripts reads as the replay and the group editor read scripts.
    const auto readable = [](const QString& s) { return s.isEmpty() || parseGroupScript(s).ok(); };
    // Only when all inputs are readable can the outputs be held to the strict parser; a damaged
    // script is kept as it is and would fail there. An empty line counts as readable here although
    // the parser refuses it.
    if (!std::all_of(c.scripts.begin(), c.scripts.end(), readable)) continue;
    for (const std::optional<QString>& script : out)
      if (script) {
        EXPECT_TRUE(readable(*script)) << script->toStdString();
      }
  }
}

// A mutation run over valid scripts: every byte-level change either gives a reason or elements
// that format to a line read back as the same elements.
TEST(GroupScript, MutatedScriptsAreRefusedOrRoundTrip) {
  // The fixed seed gives the same mutations on every run, so a failure can be repeated.
  QRandomGenerator random(20070);
  const QString alphabet = QStringLiteral("0123456789,#:- APMRepeat\t");
  const QString base =
      "1,00:00:00,57,2,0,-1,1,-1,215#2,00:00:05,57,2,0,-1,3,-1,215#3,00:01:10,57,2,3,25,9,-1,"
      "215#4,00:01:20,57,2,3,25,11,-1,215#Repeat,1:02:03 PM,57,3,0,-1,21,190,215";
  ASSERT_TRUE(parseGroupScript(base).ok());
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    QString line = base;
    const int edits = 1 + random.bounded(4);
    for (int e = 0; e < edits; ++e) {
      // The bound is exclusive, so the extra 1 allows a position just past the last character. An
      // insertion there appends; removal and replacement have nothing to act on and leave the line
      // alone.
      const int at = random.bounded(static_cast<int>(line.size()) + 1);
      // Every seventh round draws from a wide range of characters, mostly foreign to the format.
      // The others use the format's own characters, which keeps enough mutants close to valid to
      // be accepted.
      const QChar c = round % 7 == 0 ? QChar(random.bounded(0x20, 0x3000))
                                     : alphabet[random.bounded(static_cast<int>(alphabet.size()))];
      switch (random.bounded(3)) {
        case 0:
          line.insert(at, c);
          break;
        case 1:
          if (at < line.size()) line.remove(at, 1);
          break;
        default:
          if (at < line.size()) line[at] = c;
      }
    }
    const auto parsed = parseGroupScript(line);
    if (!parsed.ok()) {
      ASSERT_TRUE(parsed.elements.empty());
      continue;
    }
    ++accepted;
    const QString formatted = formatGroupScript(parsed.elements);
    const auto again = parseGroupScript(formatted);
    ASSERT_TRUE(again.ok()) << line.toStdString() << " -> " << again.error.toStdString();
    // Elements are compared, not texts, because one time has several spellings: 9:05:07 and
    // 09:05:07 read the same. The formatted text itself must then be stable when formatted again.
    ASSERT_EQ(again.elements, parsed.elements) << line.toStdString();
    ASSERT_EQ(formatGroupScript(again.elements), formatted);
  }
  EXPECT_GT(accepted, 100);  // the run exercised the accepting side too
}

}  // namespace
}  // namespace tarvo
