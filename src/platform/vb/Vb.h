#pragma once

// The run-time functions the program's procedures are written against, with the semantics those
// procedures rely on (rounding, error numbers, 1-based positions, blank-only trimming).
//
// Errors are raised as tarvo::VbError with the standard numbers of VbError.h:
//   5  invalid procedure call (negative length, start below 1, ...)
//   6  overflow (a value outside the target type)
//   13 type mismatch (text that is not a number)
//
// Conversions from text accept "." or "," as the decimal separator (but not both in one text),
// leading and trailing blanks, a sign, an exponent ("1e3", "1D3") and hexadecimal ("&H1F").
// Val is the exception: it reads only "." as decimal point, exactly as the run-time does.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

#include "platform/vb/VbError.h"

namespace tarvo {

enum VbCompareMethod : int { vbBinaryCompare = 0, vbTextCompare = 1 };

// ---------------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------------

// 16-bit integer, halves rounded to even (0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -1.5 -> -2).
// Error 6 outside -32768..32767, error 13 for text that is not a number.
int CInt(double value);
int CInt(const QString& value);
int CInt(const char* value);
int CInt(const QVariant& value);

// 32-bit integer, same rules as CInt with the range -2147483648..2147483647.
int32_t CLng(double value);
int32_t CLng(const QString& value);
int32_t CLng(const char* value);
int32_t CLng(const QVariant& value);

// Double. Error 13 for text that is not a number, error 6 for a text beyond the double range.
double CDbl(double value);
double CDbl(const QString& value);
double CDbl(const char* value);
double CDbl(const QVariant& value);

// Single (float). Error 6 beyond the single range.
float CSng(double value);
float CSng(const QString& value);
float CSng(const char* value);
float CSng(const QVariant& value);

// Text form of a number as the run-time writes it: up to 15 significant digits for a double
// (7 for a single), no trailing zeros, no leading zero dropped (0.5 -> "0.5"), "." as decimal
// point whatever the locale, exponent form beyond 1E+15 and below 1E-04 ("1E+15", "1.5E-05").
// Booleans give "True" and "False".
QString CStr(double value);
QString CStr(float value);
QString CStr(const QString& value);
QString CStr(const char* value);
QString CStr(const QVariant& value);
QString CStrInteger(long long value);
template <std::integral T>
QString CStr(T value) {
  if constexpr (std::same_as<T, bool>) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
  } else {
    return CStrInteger(static_cast<long long>(value));
  }
}

// Str: like CStr, but a number that is not negative gets a leading blank.
QString Str(double value);

// Hexadecimal text of a 32-bit integer (negative numbers in two's complement: -1 -> "FFFFFFFF").
QString Hex(long long value);

// The leading number of a text. Blanks, tabs and line feeds are skipped anywhere ("1 2" -> 12),
// reading stops at the first character that cannot continue the number ("12abc" -> 12), ""
// gives 0, "1e3" gives 1000, "&H1F" gives 31 ("&HFFFF" is the 16-bit -1), "&O17" gives 15.
// Only "." is a decimal point. Error 6 for a number beyond the double range.
double Val(const QString& text);

// True when CDbl would accept the value: text with a leading/trailing blank or a sign, "." or ","
// as decimal separator, an exponent, or hexadecimal. An empty text is not numeric.
bool IsNumeric(const QString& value);
bool IsNumeric(const char* value);
bool IsNumeric(const QVariant& value);
bool IsNumeric(double value);

// Int floors (-1.5 -> -2), Fix truncates (-1.5 -> -1).
double Int(double value);
double Fix(double value);

// Round to the given number of decimals, halves to even (2.5 -> 2, 3.5 -> 4). Error 5 for
// negative decimals.
double Round(double value, int decimals = 0);

// A double as an integer of type T without undefined behaviour, for numbers that come from files,
// players or settings and become counts, positions or time texts: the fraction is dropped (round
// first where another rule is wanted), a value beyond T's range gives T's nearest limit, and NaN
// gives 0. The range is checked before anything is converted.
template <std::integral T>
T SaturatingCast(double value) {
  if (std::isnan(value)) return 0;
  // The limits as doubles: the lowest is exact, the highest rounds up to the next power of two,
  // so ">=" catches every value that does not fit.
  if (value <= static_cast<double>(std::numeric_limits<T>::min()))
    return std::numeric_limits<T>::min();
  if (value >= static_cast<double>(std::numeric_limits<T>::max()))
    return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

// ---------------------------------------------------------------------------------------------
// Strings (positions are 1-based)
// ---------------------------------------------------------------------------------------------

// Error 5 for a negative length.
QString Left(const QString& text, int length);
QString Right(const QString& text, int length);
// Error 5 for start < 1 or a negative length. A start beyond the end gives "".
QString Mid(const QString& text, int start);
QString Mid(const QString& text, int start, int length);
int Len(const QString& text);

// Position of find in text from start (1-based), 0 when not found. An empty find gives start
// (when start <= Len(text) + 1). Error 5 for start < 1.
int InStr(const QString& text, const QString& find, VbCompareMethod compare = vbBinaryCompare);
int InStr(int start, const QString& text, const QString& find,
          VbCompareMethod compare = vbBinaryCompare);
// Last position of find in text at or before start (-1: from the end), 0 when not found.
int InStrRev(const QString& text, const QString& find, int start = -1,
             VbCompareMethod compare = vbBinaryCompare);

// Replaces find by replacement. As the run-time does, the result starts at position start (the
// part before start is dropped); count -1 replaces every occurrence. An empty find returns the
// text (from start) unchanged.
QString Replace(const QString& text, const QString& find, const QString& replacement, int start = 1,
                int count = -1, VbCompareMethod compare = vbBinaryCompare);

QString UCase(const QString& text);
QString LCase(const QString& text);
// Trim only blanks (character 32); tabs and line breaks stay.
QString Trim(const QString& text);
QString LTrim(const QString& text);
QString RTrim(const QString& text);

// n blanks; n copies of a character (String(n, ch)). Error 5 for negative n; StringOf with an
// empty text is error 5 as well.
QString Space(int count);
QString StringOf(int count, QChar character);
QString StringOf(int count, const QString& character);
QString StringOf(int count, int characterCode);

// Split at every delimiter. "" gives an empty list (an array with UBound -1), an empty delimiter
// gives the whole text as one item. limit -1 means no limit; the last item keeps the rest.
QStringList Split(const QString& text, const QString& delimiter = QStringLiteral(" "),
                  int limit = -1, VbCompareMethod compare = vbBinaryCompare);
QString Join(const QStringList& items, const QString& delimiter = QStringLiteral(" "));

// The character of a code (0..65535, error 5 outside) and the code of the first character
// (error 5 for "").
QString Chr(int code);
int Asc(const QString& text);

// -1, 0 or 1.
int StrComp(const QString& a, const QString& b, VbCompareMethod compare = vbBinaryCompare);

// Every letter that stands first or follows a character with code 0, 9, 10, 11, 12, 13 or 32 is
// upper case, every other letter lower case. Hyphen, dot and apostrophe are not separators:
// "o'neil-smith jr.x" -> "O'neil-smith Jr.x". A text passed by move is changed in place.
QString ProperCase(QString text);

// ---------------------------------------------------------------------------------------------
// Dates and times
// ---------------------------------------------------------------------------------------------

QDateTime Now();
QDate Date();
QTime Time();
// Seconds since midnight (local time), with the fraction.
double Timer();

// Format. Everything is locale independent: "." decimal point, "," grouping, English month and
// day names.
//
// Numbers (an optional second ";" section for negatives and third for zero):
//   "0" "00" "000"   at least that many digits          Format(5, "000") -> "005"
//   "#0" "#"         digits as needed                   Format(0, "#") -> ""
//   "0.00" "0.0"     fixed decimals, halves away from 0 Format(2.345, "0.00") -> "2.35"
//   "##0.000"        Format(0.5, "##0.000") -> "0.500"
//   "###.00"         Format(0.5, "###.00") -> ".50"
//   "#,##0"          grouping                           Format(1234567, "#,##0") -> "1,234,567"
//   "0%"             percent (value * 100)
//   other characters are copied; "\x" and "..." are literal.
//   Named: "General Number", "Fixed", "Standard", "Percent", "Yes/No", "True/False", "On/Off".
// Dates and times (case does not matter: "HH" is "hh"):
//   d dd ddd dddd    day, 2-digit day, "Mon", "Monday"
//   m mm mmm mmmm    month, 2-digit month, "Dec", "December"; m/mm right after an hour or right
//                    before a second means minutes
//   n nn             minutes (always)
//   yy yyyy y        year, day of year
//   h hh s ss        hours (24-hour unless AM/PM is present), seconds
//   AM/PM am/pm A/P a/p
//   q w              quarter, weekday (1 = Sunday)
//   "/" and ":" are copied as they are.
//   e.g. "hh:mm:ss", "hh:mm", "nn:ss", "mm:ss", "yyyy-mmm" (2005-Dec), "dd/mm/yyyy".
//   Named: "General Date" ("dd/MM/yyyy HH:mm:ss"; a QDate gives only the date, a QTime only the
//   time), "Long Date", "Short Date" ("dd/MM/yyyy"), "Long Time" ("HH:mm:ss"), "Short Time"
//   ("HH:mm").
// A number formatted with a date pattern is read as a date serial (days since 30/12/1899, the
// fraction being the time of day). A QTime stands on 30/12/1899. An empty pattern gives CStr.
// A pattern that cannot be applied never fails: it falls back to the plain conversion.
QString Format(double value, const QString& pattern = QString());
QString Format(const QDateTime& value, const QString& pattern = QString());
QString Format(const QDate& value, const QString& pattern = QString());
QString Format(const QTime& value, const QString& pattern = QString());
// Numeric text is formatted as a number; other text is returned as it is (">" upper-cases it,
// "<" lower-cases it).
QString Format(const QString& value, const QString& pattern = QString());
QString Format(const char* value, const QString& pattern = QString());
QString Format(const QVariant& value, const QString& pattern = QString());

namespace detail {
// The number formatter every number pattern can take. Format takes a shorter way for the patterns
// of digit placeholders alone ("0", "0.0", "#0.00") that must give the same text as this one.
QString formatNumberGeneral(double value, const QString& pattern);
}  // namespace detail

// Date serials (days since 30/12/1899 00:00, time as the fraction) and back.
double ToDateSerial(const QDateTime& value);
QDateTime FromDateSerial(double serial);

}  // namespace tarvo
