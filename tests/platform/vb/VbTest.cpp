/*
 * Pins down the results and error numbers of Visual Basic style functions for conversion, text,
 * formatting and dates. The functions are called directly with fixed inputs, often from a table
 * whose loop prints the failing input; errors arrive as VbError exceptions, which errorOf() turns
 * into numbers that can be compared. Formatting is checked a second way as well, by comparing
 * Format() with the general formatter over thousands of doubles. The default QLocale is the one
 * piece of shared state a test changes, and that test puts it back.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "platform/vb/Vb.h"

namespace tarvo {
namespace {

// The number of the VbError fn raises, or -1 when it raises none.
int errorOf(const std::function<void()>& fn) {
  // Only VbError is caught; another exception type passes through, and GoogleTest reports it as a
  // failure of the test.
  try {
    fn();
  } catch (const VbError& e) {
    return e.number();
  }
  // When no error comes, the comparison in the caller shows -1 against the expected number.
  return -1;
}

TEST(VbConversions, CIntRoundsHalvesToEven) {
  // A tie goes to the even neighbour, so 1.5 and 2.5 both give 2. The range is checked after
  // rounding: 32767.4 becomes 32767 and fits, and -32768.5 lies between -32769 and -32768 and goes
  // to the even -32768.
  const struct {
    double in;
    int out;
  } cases[] = {{0.5, 0},       {1.5, 2},         {2.5, 2},         {3.5, 4},          {-0.5, 0},
               {-1.5, -2},     {-2.5, -2},       {2.4, 2},         {2.6, 3},          {-2.6, -3},
               {32767, 32767}, {-32768, -32768}, {32767.4, 32767}, {-32768.5, -32768}};
  for (const auto& c : cases) EXPECT_EQ(CInt(c.in), c.out) << c.in;
}

TEST(VbConversions, CIntRaisesOverflowAndTypeMismatch) {
  EXPECT_EQ(errorOf([] { CInt(32768.0); }), vbErrOverflow);
  EXPECT_EQ(errorOf([] { CInt(32767.5); }), vbErrOverflow);  // rounds to 32768
  EXPECT_EQ(errorOf([] { CInt(-32769.0); }), vbErrOverflow);
  // NaN is treated as a number that does not fit, so it raises Overflow and not Type mismatch.
  EXPECT_EQ(errorOf([] { CInt(std::nan("")); }), vbErrOverflow);
  // Text is read first and range-checked second: "40000" is a number too large for the type, while
  // text that is not a number as a whole, the empty text included, is a mismatch.
  EXPECT_EQ(errorOf([] { CInt("40000"); }), vbErrOverflow);
  EXPECT_EQ(errorOf([] { CInt("abc"); }), vbErrTypeMismatch);
  EXPECT_EQ(errorOf([] { CInt(""); }), vbErrTypeMismatch);
  EXPECT_EQ(errorOf([] { CInt("12abc"); }), vbErrTypeMismatch);
  EXPECT_EQ(errorOf([] { CInt(QVariant(QStringLiteral("x"))); }), vbErrTypeMismatch);
  // That this call raises is already shown above; here only the message text is of interest.
  try {
    CInt("abc");
  } catch (const VbError& e) {
    EXPECT_EQ(e.description(), QStringLiteral("Type mismatch"));
  }
}

TEST(VbConversions, TextToNumberAcceptsPointOrCommaBlanksSignExponentHex) {
  EXPECT_EQ(CInt(" 12 "), 12);
  // Text goes through the same rounding as a double: "2.5" gives 2, and "-3,5" gives -4.
  EXPECT_EQ(CInt("2.5"), 2);
  EXPECT_EQ(CInt("2,5"), 2);
  EXPECT_EQ(CInt("-3,5"), -4);
  EXPECT_EQ(CInt("+7"), 7);
  EXPECT_EQ(CInt("&H1F"), 31);
  // Four hex digits are read as a signed 16-bit number, so FFFF is -1 and not 65535.
  EXPECT_EQ(CInt("&HFFFF"), -1);
  EXPECT_DOUBLE_EQ(CDbl("1,25"), 1.25);
  EXPECT_DOUBLE_EQ(CDbl("1.25"), 1.25);
  EXPECT_DOUBLE_EQ(CDbl(".5"), 0.5);
  EXPECT_DOUBLE_EQ(CDbl("1e3"), 1000);
  EXPECT_DOUBLE_EQ(CDbl("-1.5E-2"), -0.015);
  EXPECT_DOUBLE_EQ(CDbl(QVariant(7)), 7);
  // An empty QVariant counts as 0, whereas empty text is a mismatch.
  EXPECT_DOUBLE_EQ(CDbl(QVariant()), 0);
  EXPECT_FLOAT_EQ(CSng("0,25"), 0.25f);
  EXPECT_EQ(errorOf([] { CDbl("1.2.3"); }), vbErrTypeMismatch);
  // Either sign may be the decimal mark, but a comma is not taken as a thousands separator, so a
  // text with both is refused.
  EXPECT_EQ(errorOf([] { CDbl("1,234.5"); }), vbErrTypeMismatch);
  EXPECT_EQ(errorOf([] { CDbl("."); }), vbErrTypeMismatch);
  EXPECT_EQ(errorOf([] { CDbl("1e"); }), vbErrTypeMismatch);
  EXPECT_EQ(errorOf([] { CDbl("1e400"); }), vbErrOverflow);
  // The largest float is about 3.4E+38, so 1e39 fits a double but not a Single.
  EXPECT_EQ(errorOf([] { CSng(1e39); }), vbErrOverflow);
  // Too small a number quietly becomes 0; only too large a number is an error.
  EXPECT_DOUBLE_EQ(CDbl("1e-400"), 0);
}

TEST(VbConversions, CLngLimits) {
  EXPECT_EQ(CLng(2147483647.0), 2147483647);
  EXPECT_EQ(CLng(-2147483648.0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(CLng(-2147483648.5), std::numeric_limits<int32_t>::min());  // half to even
  EXPECT_EQ(CLng(2.5), 2);
  EXPECT_EQ(CLng(40000.0), 40000);
  EXPECT_EQ(CLng("2147483647"), 2147483647);
  // The tie between 2147483647 and 2147483648 goes to the even one, which is just out of range. At
  // the lower limit the even neighbour is the limit itself, which is why -2147483648.5 passes.
  EXPECT_EQ(errorOf([] { CLng(2147483647.5); }), vbErrOverflow);
  EXPECT_EQ(errorOf([] { CLng(2147483648.0); }), vbErrOverflow);
  EXPECT_EQ(errorOf([] { CLng(-2147483649.0); }), vbErrOverflow);
  EXPECT_EQ(errorOf([] { CLng("2147483648"); }), vbErrOverflow);
  EXPECT_EQ(errorOf([] { CLng("x1"); }), vbErrTypeMismatch);
}

TEST(VbConversions, CStrWritesNumbersAsTheRunTimeDoes) {
  // Doubles are written with at most 15 significant digits, so 0.1 + 0.2, stored as slightly more
  // than 0.3, shows as 0.3. The exponent form starts at 1E+15, where 15 digits no longer reach,
  // and below 0.0001; the exponent has at least two digits. Negative zero loses its sign.
  const struct {
    double in;
    const char* out;
  } cases[] = {{0.5, "0.5"},
               {3, "3"},
               {-3, "-3"},
               {0, "0"},
               {-0.0, "0"},
               {0.1, "0.1"},
               {1.0 / 3.0, "0.333333333333333"},
               {2.0 / 3.0, "0.666666666666667"},
               {123456789012345.0, "123456789012345"},
               {1e15, "1E+15"},
               {1.5e20, "1.5E+20"},
               {0.0001, "0.0001"},
               {0.00001, "1E-05"},
               {-1.25e-7, "-1.25E-07"},
               {1e100, "1E+100"},
               {100, "100"},
               {0.1 + 0.2, "0.3"}};
  for (const auto& c : cases) EXPECT_EQ(CStr(c.in), QString::fromLatin1(c.out)) << c.out;
  EXPECT_EQ(CStr(42), QStringLiteral("42"));
  EXPECT_EQ(CStr(-7LL), QStringLiteral("-7"));
  EXPECT_EQ(CStr(true), QStringLiteral("True"));
  // A float is written with 7 significant digits. Widened to double and given 15 digits, 0.1f
  // would show as 0.100000001490116.
  EXPECT_EQ(CStr(0.1f), QStringLiteral("0.1"));
  EXPECT_EQ(CStr(12345678.0f), QStringLiteral("1.234568E+07"));
  EXPECT_EQ(CStr(QVariant(2.5)), QStringLiteral("2.5"));
  // Unlike CStr, Str keeps a leading blank where the minus sign would stand.
  EXPECT_EQ(Str(5), QStringLiteral(" 5"));
  EXPECT_EQ(Str(-5), QStringLiteral("-5"));
  EXPECT_EQ(Hex(255), QStringLiteral("FF"));
  // A negative number is shown as its 32-bit two's complement pattern.
  EXPECT_EQ(Hex(-1), QStringLiteral("FFFFFFFF"));
}

TEST(VbConversions, ValReadsTheLeadingNumber) {
  // Val takes what it can from the front and ignores the rest, so text without a number gives 0
  // and no mismatch. Blanks, tabs and line feeds are skipped even between digits: " 12 34 56"
  // gives 123456. An exponent without digits is dropped, so "1e+" is 1. A comma ends the number,
  // unlike in CDbl. &HFFFF is -1 as a 16-bit value, while the fifth digit makes &H10000 a plain
  // 65536.
  const struct {
    const char* in;
    double out;
  } cases[] = {{"12abc", 12},  {" 1 2", 12},         {"", 0},
               {"abc", 0},     {"&H1F", 31},         {"&h1f", 31},
               {"&HFFFF", -1}, {"&H10000", 65536},   {"&O17", 15},
               {"1e3", 1000},  {"1E3x", 1000},       {"1e", 1},
               {"1e+", 1},     {"2d2", 200},         {".5", 0.5},
               {"1.5.3", 1.5}, {"-12.5", -12.5},     {"- 3", -3},
               {"+4", 4},      {"1,5", 1},           {"\t7\n8", 78},
               {"--5", 0},     {" 12 34 56", 123456}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(QString::fromLatin1(c.in)), c.out) << c.in;
  // Being lenient about the text does not extend to the size: a number beyond the range of a
  // double still raises.
  EXPECT_EQ(errorOf([] { Val("1e400"); }), vbErrOverflow);
}

TEST(VbConversions, IsNumeric) {
  // The whole text has to be a number, which is stricter than Val: "12abc" and "1 2" fail here.
  // Blanks are allowed at the ends and after the sign, and a point needs a digit on at least one
  // side of it.
  const struct {
    const char* in;
    bool out;
  } cases[] = {{"5", true},    {" 5", true},     {"5 ", true},     {"-5", true},   {"+5", true},
               {"1.5", true},  {"1,5", true},    {".5", true},     {"1.", true},   {"1e3", true},
               {"&H1F", true}, {"- 5", true},    {"", false},      {" ", false},   {".", false},
               {"abc", false}, {"12abc", false}, {"1.2.3", false}, {"1 2", false}, {"--5", false},
               {"&H", false},  {"e5", false}};
  for (const auto& c : cases) EXPECT_EQ(IsNumeric(c.in), c.out) << c.in;
  EXPECT_TRUE(IsNumeric(QVariant(3)));
  EXPECT_FALSE(IsNumeric(QVariant(QStringLiteral("x"))));
}

// Numbers from files and players become integers without undefined behaviour, whatever they hold.
TEST(VbConversions, SaturatingCastDropsTheFractionAndStopsAtTheLimits) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each value is cast to both types, because the limits differ: 1e10 fits a long long unchanged
  // but stops at INT_MAX for an int. A plain C++ cast of a double out of range, or of NaN, is
  // undefined, so these rows need a defined answer: the nearest limit, or 0 for NaN.
  struct Case {
    double value;
    long long asLongLong;
    int asInt;
  } cases[] = {
      {3.9, 3, 3},
      {-3.9, -3, -3},
      {0, 0, 0},
      {nan, 0, 0},
      {1e300, LLONG_MAX, INT_MAX},
      {-1e300, LLONG_MIN, INT_MIN},
      {inf, LLONG_MAX, INT_MAX},
      {-inf, LLONG_MIN, INT_MIN},
      {9223372036854775807.0, LLONG_MAX, INT_MAX},  // 2^63, one past the largest
      {-9223372036854775808.0, LLONG_MIN, INT_MIN},
      {2147483647.5, 2147483647, INT_MAX},
      {-2147483648.9, -2147483648LL, INT_MIN},
      {1e10, 10000000000LL, INT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaturatingCast<long long>(c.value), c.asLongLong) << c.value;
    EXPECT_EQ(SaturatingCast<int>(c.value), c.asInt) << c.value;
  }
  // The limits follow the target type, and for an unsigned type the lower one is 0.
  EXPECT_EQ(SaturatingCast<int16_t>(40000.0), 32767);
  EXPECT_EQ(SaturatingCast<uint8_t>(-5.0), 0);
}

TEST(VbConversions, IntFixRound) {
  // Int goes down to the next lower whole number and Fix towards zero, so they differ only for
  // negative fractions.
  EXPECT_EQ(Int(-1.5), -2);
  EXPECT_EQ(Fix(-1.5), -1);
  EXPECT_EQ(Int(1.9), 1);
  EXPECT_EQ(Fix(1.9), 1);
  EXPECT_EQ(Round(2.5), 2);
  EXPECT_EQ(Round(3.5), 4);
  EXPECT_EQ(Round(-2.5), -2);
  // Round sends ties to the even digit, also with decimals: 1.25 gives 1.2 here, while Format with
  // "0.0" gives 1.3.
  EXPECT_DOUBLE_EQ(Round(1.25, 1), 1.2);
  EXPECT_DOUBLE_EQ(Round(1.35, 1), 1.4);
  EXPECT_DOUBLE_EQ(Round(1.2345, 2), 1.23);
  EXPECT_EQ(errorOf([] { Round(1, -1); }), vbErrInvalidProcedureCall);
}

TEST(VbStrings, LeftRightMid) {
  EXPECT_EQ(Left("abc", 2), QStringLiteral("ab"));
  EXPECT_EQ(Left("abc", 10), QStringLiteral("abc"));
  EXPECT_EQ(Right("abc", 2), QStringLiteral("bc"));
  EXPECT_EQ(Right("abc", 0), QString());
  // Positions count from 1. A start beyond the end gives empty text, and a length that reaches too
  // far is cut; only a start below 1 or a negative length is an error.
  EXPECT_EQ(Mid("abcdef", 2), QStringLiteral("bcdef"));
  EXPECT_EQ(Mid("abcdef", 2, 3), QStringLiteral("bcd"));
  EXPECT_EQ(Mid("abcdef", 6, 5), QStringLiteral("f"));
  EXPECT_EQ(Mid("abcdef", 7), QString());
  EXPECT_EQ(Mid("abcdef", 100, 2), QString());
  EXPECT_EQ(Mid("abc", 1, 0), QString());
  EXPECT_EQ(Mid("", 1), QString());
  EXPECT_EQ(errorOf([] { Mid("abc", 0); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(errorOf([] { Mid("abc", 1, -1); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(errorOf([] { Left("abc", -1); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(errorOf([] { Right("abc", -1); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(Len("abc"), 3);
  EXPECT_EQ(Len(""), 0);
}

// Both functions return positions counted from 1 in the whole text, whatever the start, and 0 for
// "not found".
TEST(VbStrings, InStrAndInStrRev) {
  EXPECT_EQ(InStr("hello", "l"), 3);
  EXPECT_EQ(InStr(4, "hello", "l"), 4);
  EXPECT_EQ(InStr(5, "hello", "l"), 0);
  EXPECT_EQ(InStr("hello", "z"), 0);
  // Comparison is by character code unless vbTextCompare is given, so case matters by default.
  EXPECT_EQ(InStr("hello", "L"), 0);
  EXPECT_EQ(InStr("hello", "L", vbTextCompare), 3);
  // Empty search text is found right at the start position, except in an empty text, where the
  // answer is 0.
  EXPECT_EQ(InStr("hello", ""), 1);
  EXPECT_EQ(InStr(3, "hello", ""), 3);
  EXPECT_EQ(InStr("", "a"), 0);
  EXPECT_EQ(InStr("", ""), 0);
  EXPECT_EQ(InStr(99, "hello", "h"), 0);
  EXPECT_EQ(errorOf([] { InStr(0, "hello", "h"); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(InStrRev("a\\b\\c.mp3", "\\"), 4);
  EXPECT_EQ(InStrRev("a\\b\\c.mp3", "\\", 3), 2);
  EXPECT_EQ(InStrRev("hello", "lo"), 4);
  // The match has to end at or before the start position: "lo" covers positions 4 and 5, so a
  // search back from 4 does not see it.
  EXPECT_EQ(InStrRev("hello", "lo", 4), 0);
  EXPECT_EQ(InStrRev("hello", "x"), 0);
  EXPECT_EQ(InStrRev("hello", "H", -1, vbTextCompare), 1);
  // A start beyond the end finds nothing, whereas -1, used above, means the end of the text.
  EXPECT_EQ(InStrRev("hello", "l", 99), 0);
  EXPECT_EQ(errorOf([] { InStrRev("hello", "l", 0); }), vbErrInvalidProcedureCall);
}

TEST(VbStrings, SplitJoinReplace) {
  // Empty text splits into no pieces at all, not into one empty piece; callers must not count on a
  // first element.
  EXPECT_TRUE(Split("").isEmpty());
  EXPECT_TRUE(Split("", ",").isEmpty());
  EXPECT_EQ(Split("a,b,,c", ","), (QStringList{"a", "b", "", "c"}));
  EXPECT_EQ(Split(",", ","), (QStringList{"", ""}));
  EXPECT_EQ(Split("a b"), (QStringList{"a", "b"}));
  EXPECT_EQ(Split("abc", ""), (QStringList{"abc"}));
  // With a limit of 2 the last piece keeps the rest, separators included.
  EXPECT_EQ(Split("a,b,c", ",", 2), (QStringList{"a", "b,c"}));
  EXPECT_TRUE(Split("a,b", ",", 0).isEmpty());
  EXPECT_EQ(Split("aXbxc", "x", -1, vbTextCompare), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(Split("a||b", "||"), (QStringList{"a", "b"}));
  EXPECT_EQ(Join({"a", "b", "c"}, ", "), QStringLiteral("a, b, c"));
  EXPECT_EQ(Join({}, ","), QString());
  EXPECT_EQ(Replace("a.b.c", ".", "--"), QStringLiteral("a--b--c"));
  // Text that was put in is not searched again; otherwise this replacement would never end.
  EXPECT_EQ(Replace("aaa", "a", "aa"), QStringLiteral("aaaaaa"));
  EXPECT_EQ(Replace("a.b.c", ".", "", 1, 1), QStringLiteral("ab.c"));
  // The result begins at the start position, so the first "a" is missing from it and not merely
  // left unreplaced.
  EXPECT_EQ(Replace("abcabc", "a", "x", 2), QStringLiteral("bcxbc"));  // starts at start
  EXPECT_EQ(Replace("ABab", "a", "x", 1, -1, vbTextCompare), QStringLiteral("xBxb"));
  EXPECT_EQ(Replace("abc", "", "x"), QStringLiteral("abc"));
}

TEST(VbStrings, CaseTrimAndCharacters) {
  EXPECT_EQ(Trim("  a b  "), QStringLiteral("a b"));
  // Only blanks are trimmed; tabs stay.
  EXPECT_EQ(Trim("\ta\t"), QStringLiteral("\ta\t"));
  EXPECT_EQ(LTrim("  a "), QStringLiteral("a "));
  EXPECT_EQ(RTrim(" a  "), QStringLiteral(" a"));
  EXPECT_EQ(Trim("   "), QString());
  EXPECT_EQ(UCase(QStringLiteral("abc é")), QStringLiteral("ABC É"));
  // Full Unicode upper-casing would turn ß into SS and give 7 characters.
  EXPECT_EQ(UCase(QStringLiteral("straße")).size(), 6);  // the length never changes
  EXPECT_EQ(LCase("ABC"), QStringLiteral("abc"));
  EXPECT_EQ(Space(3), QStringLiteral("   "));
  EXPECT_EQ(StringOf(3, QChar(u'-')), QStringLiteral("---"));
  // Only the first character of the text is repeated, which is why empty text is an error below.
  EXPECT_EQ(StringOf(2, "xy"), QStringLiteral("xx"));
  EXPECT_EQ(StringOf(2, 65), QStringLiteral("AA"));
  EXPECT_EQ(errorOf([] { Space(-1); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(errorOf([] { StringOf(2, ""); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(Chr(65), QStringLiteral("A"));
  EXPECT_EQ(Chr(13), QStringLiteral("\r"));
  // Character codes follow Windows-1252, where 150 is the en dash, U+2013 in Unicode; Asc has to
  // map it back to 150.
  EXPECT_EQ(Chr(150), QString(QChar(0x2013)));
  EXPECT_EQ(Asc(QString(QChar(0x2013))), 150);
  EXPECT_EQ(Asc("abc"), 97);
  EXPECT_EQ(Asc(QStringLiteral("é")), 233);
  EXPECT_EQ(errorOf([] { Asc(""); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(errorOf([] { Chr(-1); }), vbErrInvalidProcedureCall);
  EXPECT_EQ(StrComp("a", "b"), -1);
  EXPECT_EQ(StrComp("b", "a"), 1);
  // By character code "A" (65) comes before "a" (97).
  EXPECT_EQ(StrComp("A", "a"), -1);
  EXPECT_EQ(StrComp("A", "a", vbTextCompare), 0);
}

TEST(VbStrings, ProperCaseSeparators) {
  // The fields are QString and not const char* because one case holds a NUL character, which would
  // end a C string. A capital follows the start, a blank, tab, line feed, return, vertical tab,
  // form feed or NUL; letters after a hyphen, point, apostrophe, slash, underscore or bracket stay
  // small, and the remaining letters are lowered.
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {"hello world", "Hello World"},
      {"HELLO WORLD", "Hello World"},
      {"o'neil-smith jr.x", "O'neil-smith Jr.x"},
      {"rock-n-roll", "Rock-n-roll"},
      {"a.b.c", "A.b.c"},
      {"  two  blanks", "  Two  Blanks"},
      {"tab\tsep", "Tab\tSep"},
      {"line\nfeed\rret", "Line\nFeed\rRet"},
      {"vt\x0b"
       "ff\x0c"
       "x",
       "Vt\x0b"
       "Ff\x0c"
       "X"},
      {QString("nul") + QChar(0) + "x", QString("Nul") + QChar(0) + "X"},
      {"(live) track_two/three", "(live) Track_two/three"},
      {"01 dj mix", "01 Dj Mix"},
      {QStringLiteral("élan ÉTÉ"), QStringLiteral("Élan Été")},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ProperCase(c.in), c.out) << c.in.toStdString();
}

TEST(VbFormat, NumberPatterns) {
  // Ties round away from zero, unlike in CInt and Round: 2.5 with "0" gives 3. Rounding works on
  // the decimal form, so 1.005 gives 1.01 although the stored double lies just below it. A "#"
  // shows no padding zero, hence "" for 0 and ".50" for 0.5. Semicolons part the positive,
  // negative and zero sections; the negative section supplies its own sign, so -5 with "0;(0)" is
  // "(5)". A result that rounds to zero has no minus.
  const struct {
    double value;
    const char* pattern;
    const char* out;
  } cases[] = {
      {5, "#0", "5"},
      {0, "#0", "0"},
      {123, "#0", "123"},
      {7.5, "#0", "8"},
      {-7.5, "#0", "-8"},
      {2.5, "0", "3"},
      {0.4, "0", "0"},
      {5, "00", "05"},
      {123, "00", "123"},
      {5, "000", "005"},
      {0.5, "##0.000", "0.500"},
      {12.3456, "##0.000", "12.346"},
      {1234.5, "##0.000", "1234.500"},
      {0.5, "###.00", ".50"},
      {12.345, "###.00", "12.35"},
      {2.345, "0.00", "2.35"},
      {0.125, "0.00", "0.13"},
      {1.005, "0.00", "1.01"},
      {-0.001, "0.00", "0.00"},
      {9.999, "0.00", "10.00"},
      {0.05, "0.0", "0.1"},
      {1234567, "#,##0", "1,234,567"},
      {999, "#,##0", "999"},
      {1000, "#,##0", "1,000"},
      {0, "#,##0", "0"},
      {-1234.6, "#,##0", "-1,235"},
      {1.25, "0.0", "1.3"},
      {0.25, "0%", "25%"},
      {5, "#", "5"},
      {0, "#", ""},
      {5, "#.##", "5."},
      {1.5, "#.##", "1.5"},
      {5.5, ".00", "5.50"},
      {-5, "0;(0)", "(5)"},
      {0, "0;(0);\"zero\"", "zero"},
      {5, "0 \"s\"", "5 s"},
      {5, "\\$0", "$5"},
      {1e20, "0", "100000000000000000000"},
      {3, "General Number", "3"},
      {1234.5, "Standard", "1,234.50"},
      {1, "Fixed", "1.00"},
      {1, "Yes/No", "Yes"},
      {2.5, "", "2.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.out))
        << c.value << " " << c.pattern;
  }
  EXPECT_EQ(Format(42, "000"), QStringLiteral("042"));
  // Text that reads as a number is converted first, with a comma accepted as the decimal mark;
  // other text passes through a number pattern unchanged.
  EXPECT_EQ(Format("3,5", "0.00"), QStringLiteral("3.50"));
  EXPECT_EQ(Format(QVariant(7), "00"), QStringLiteral("07"));
  EXPECT_EQ(Format("abc", "0.00"), QStringLiteral("abc"));
  EXPECT_EQ(Format("abc", ">"), QStringLiteral("ABC"));
}

TEST(VbFormat, NumberFormatIgnoresTheLocale) {
  // A default-constructed QLocale takes on the current default, which makes it the copy to put
  // back at the end.
  const QLocale saved;
  // German writes 1.234,50, so any use of the default locale would show up as swapped marks.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(Format(1234.5, "#,##0.00"), QStringLiteral("1,234.50"));
  EXPECT_EQ(CStr(0.5), QStringLiteral("0.5"));
  EXPECT_DOUBLE_EQ(CDbl("0.5"), 0.5);
  // The default locale belongs to the whole process; left in place, it would reach the tests that
  // run later.
  QLocale::setDefault(saved);
}

// The patterns of digit placeholders alone take a shorter way than the general formatter; both
// must give the same text for every double: halves on the 15-digit form, carries into a new
// digit, values below half a decimal, negative results that round to zero, the largest doubles,
// denormals and the values that are not numbers.
TEST(VbFormat, PlainFixedPatternsGiveTheGeneralFormattersText) {
  // The last patterns ask for more places than the 15 significant digits a double is written with,
  // so the padding with zeros is compared too, on both sides of the point.
  const char* const patterns[] = {"0",
                                  "00",
                                  "000",
                                  "0.0",
                                  "0.00",
                                  "#0.0",
                                  "#0.00",
                                  "##0.000",
                                  "000.0",
                                  "0.000000",
                                  "#0",
                                  "###0.0",
                                  "0.0000000000",
                                  "0.00000000000000000000",
                                  "00000000000000000000.00"};
  const double max = std::numeric_limits<double>::max();
  const double denormal = std::numeric_limits<double>::denorm_min();
  const double hard[] = {0.0,
                         -0.0,
                         0.05,
                         0.15,
                         0.25,
                         0.35,
                         0.45,
                         0.95,
                         -0.05,
                         -0.04,
                         -0.049999999999999,
                         0.0499999999999999,
                         1.05,
                         1.15,
                         2.675,
                         1.005,
                         0.125,
                         9.95,
                         9.949999999999999,
                         99.95,
                         999.95,
                         -999.95,
                         0.5,
                         1.5,
                         2.5,
                         -2.5,
                         0.0005,
                         0.00049999999999999,
                         123456789.05,
                         1e15,
                         1e15 + 0.5,
                         999999999999999.9,
                         1e16,
                         -1e16,
                         9007199254740993.0,
                         1e20,
                         1e22,
                         1.7976931348623157e308,
                         max,
                         -max,
                         denormal,
                         -denormal,
                         std::numeric_limits<double>::min(),
                         1e-300,
                         4.35,
                         80.995,
                         -8.555,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()};
  std::vector<double> values(std::begin(hard), std::end(hard));
  // The fixed seed gives the same values in each run, so a reported difference can be reproduced.
  std::mt19937_64 random(20071215);
  for (int k = 0; k < 3000; ++k) {
    // Any bit pattern (every exponent, denormals, infinities and NaNs among them).
    const uint64_t bits = random();
    // Copying the bytes is the defined way to view an integer's bits as a double; a pointer cast
    // would break the aliasing rules.
    double any = 0;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    // Halves of the last decimal of 1 to 6 decimals, a step either side of them, and plain
    // decimals of every size.
    const int places = 1 + int(random() % 6);
    // With 2 places the scale is 100, and a drawn 12 gives (12 + 0.5) / 100 = 0.125, a tie for
    // "0.00".
    const double scale = std::pow(10.0, places);
    // The cast to a signed type has to come before the subtraction, as the generator's unsigned
    // result would wrap around. The half added afterwards also keeps the value from being zero.
    const double half = (double(int64_t(random() % 2000001) - 1000000) + 0.5) / scale;
    values.push_back(half);
    values.push_back(std::nextafter(half, 0.0));
    // Twice the value lies further from zero for either sign, so this steps outwards where the
    // line above steps inwards.
    values.push_back(std::nextafter(half, 2 * half));
    values.push_back(double(int64_t(random() % 100000000)) / std::pow(10.0, int(random() % 12)));
  }
  for (const char* pattern : patterns) {
    const QString p = QString::fromLatin1(pattern);
    int differ = 0;
    for (double value : values) {
      // The general formatter is called directly, while Format() chooses its own way for the same
      // pattern.
      const QString general = detail::formatNumberGeneral(value, p);
      const QString shown = Format(value, p);
      // All differences are counted, but only the first five of a pattern are printed; the
      // hexadecimal form shows the exact double.
      if (shown != general && ++differ <= 5)
        ADD_FAILURE() << pattern << " " << std::hexfloat << value << std::defaultfloat << " ("
                      << value << "): " << shown.toStdString() << " vs " << general.toStdString();
    }
    EXPECT_EQ(differ, 0) << pattern;
  }
  // A few of them spelt out, so that the general formatter's own answers are pinned as well.
  EXPECT_EQ(Format(0.05, "0.0"), QStringLiteral("0.1"));
  EXPECT_EQ(Format(2.675, "0.00"), QStringLiteral("2.68"));
  EXPECT_EQ(Format(-0.04, "0.0"), QStringLiteral("0.0"));
  EXPECT_EQ(Format(-0.0, "0.0"), QStringLiteral("0.0"));
  EXPECT_EQ(Format(9.95, "#0.0"), QStringLiteral("10.0"));
  EXPECT_EQ(Format(1e16, "0.0"), QStringLiteral("10000000000000000.0"));
  EXPECT_EQ(Format(denormal, "0.00"), QStringLiteral("0.00"));
  EXPECT_EQ(Format(std::numeric_limits<double>::quiet_NaN(), "0.0"), QStringLiteral("NaN"));
  EXPECT_EQ(Format(-std::numeric_limits<double>::infinity(), "0.0"), QStringLiteral("-Inf"));
  // The largest double is about 1.8E+308, which has 309 digits before the point.
  EXPECT_EQ(Format(max, "0").size(), 309);
}

TEST(VbFormat, DateAndTimePatterns) {
  const QDateTime dt(QDate(2005, 12, 7), QTime(14, 5, 9));
  // A time alone has the date of serial zero, 30 December 1899, which is what the date patterns
  // show for it.
  const QTime t(1, 2, 3);
  // "mm" means minutes next to an hour or a second and the month otherwise, whereas "nn" is always
  // minutes. An AM/PM mark switches to the 12-hour clock, so 14 becomes 02. "General Date" leaves
  // out the date when there is only a time.
  const struct {
    QString pattern;
    const char* fromDateTime;
    const char* fromTime;
  } cases[] = {
      {"hh:mm:ss", "14:05:09", "01:02:03"},
      {"HH:mm:ss", "14:05:09", "01:02:03"},
      {"hh:mm", "14:05", "01:02"},
      {"nn:ss", "05:09", "02:03"},
      {"mm:ss", "05:09", "02:03"},
      {"h:n:s", "14:5:9", "1:2:3"},
      {"hh:mm AM/PM", "02:05 PM", "01:02 AM"},
      {"h:nn a/p", "2:05 p", "1:02 a"},
      {"yyyy-mmm", "2005-Dec", "1899-Dec"},
      {"dd/mm/yyyy", "07/12/2005", "30/12/1899"},
      {"d/m/yy", "7/12/05", "30/12/99"},
      {"dddd d mmmm", "Wednesday 7 December", "Saturday 30 December"},
      {"ddd", "Wed", "Sat"},
      {"General Date", "07/12/2005 14:05:09", "01:02:03"},
      {"Short Time", "14:05", "01:02"},
      {"\"at\" hh\\h", "at 14h", "at 01h"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(dt, c.pattern), QString::fromLatin1(c.fromDateTime))
        << c.pattern.toStdString();
    EXPECT_EQ(Format(t, c.pattern), QString::fromLatin1(c.fromTime)) << c.pattern.toStdString();
  }
  EXPECT_EQ(Format(QDate(2005, 12, 7), "General Date"), QStringLiteral("07/12/2005"));
  EXPECT_EQ(Format(QDate(2005, 1, 7), "yyyy-mmm"), QStringLiteral("2005-Jan"));
  EXPECT_EQ(Format(QDate(2005, 1, 7), "mm"), QStringLiteral("01"));  // month: no hour/second
  EXPECT_EQ(Format(QVariant(dt), "hh:mm"), QStringLiteral("14:05"));
  // A number with a time pattern is a date serial: 90 seconds.
  EXPECT_EQ(Format(90.0 / 86400.0, "nn:ss"), QStringLiteral("01:30"));
  // A serial counts days from 30 December 1899, and its fraction is the part of the day: 38693 is
  // 7 December 2005 and .5 is noon.
  EXPECT_EQ(Format(38693.5, "dd/mm/yyyy hh:nn"), QStringLiteral("07/12/2005 12:00"));
  EXPECT_DOUBLE_EQ(ToDateSerial(QDateTime(QDate(2005, 12, 7), QTime(12, 0))), 38693.5);
}

TEST(VbFormat, UnsupportedPatternsFallBackWithoutFailing) {
  // A pattern with an exponent is not carried out; the number comes out as CStr would write it.
  EXPECT_EQ(Format(1500.0, "0.00E+00"), QStringLiteral("1500"));
  EXPECT_EQ(Format(std::nan(""), "0.00"), CStr(std::nan("")));
  // 1e300 days is no date, so the time pattern gives way to the plain number.
  EXPECT_EQ(Format(1e300, "hh:mm"), QStringLiteral("1E+300"));
  EXPECT_EQ(Format(QTime(), "hh:mm"), QString());
}

TEST(VbDates, ClockFunctionsAgree) {
  // Timer counts the seconds since midnight, so it stays below the 86400 of a full day.
  const double timer = Timer();
  EXPECT_GE(timer, 0);
  EXPECT_LT(timer, 86400);
  // The clock functions give whole seconds, with the milliseconds cleared.
  EXPECT_EQ(Now().time().msec(), 0);
  EXPECT_EQ(Time().msec(), 0);
  EXPECT_TRUE(Date().isValid());
}

}  // namespace
}  // namespace tarvo
