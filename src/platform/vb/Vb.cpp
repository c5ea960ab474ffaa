/*
 * Provides Visual Basic style conversions, string functions, date serials and Format on Qt types.
 * Text becomes a number through parseNumberText, which takes a whole text or refuses it, or
 * through Val, which reads as far as it can; both end in parseAsciiDouble. Format chooses between
 * number and date by the value's type and the pattern: numbers go to a short path for plain zeros
 * or to the token-driven general formatter, dates to dateTokens and formatDateTokens. Bad
 * arguments and overflow leave as a VbError thrown by raise. State kept between calls is limited
 * to the "C" locale and a per-thread list of parsed patterns.
 */
#include "platform/vb/Vb.h"

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tarvo {
namespace {

// The text follows from the number, and a number without a case of its own gets the invalid-call
// text. `source` is the name of the function the program called, so helpers shared by several
// functions take it as a parameter and pass it on. Because the function does not return, callers
// can end a branch with it and need no value there.
[[noreturn]] void raise(int number, const char* source) {
  QString description;
  switch (number) {
    case vbErrOverflow:
      description = QStringLiteral("Overflow");
      break;
    case vbErrTypeMismatch:
      description = QStringLiteral("Type mismatch");
      break;
    default:
      description = QStringLiteral("Invalid procedure call or argument");
      break;
  }
  throw VbError(number, QString::fromLatin1(source), description);
}

// ---------------------------------------------------------------------------------------------
// Number parsing
// ---------------------------------------------------------------------------------------------

// strtod in the "C" locale, whatever locale the process runs in.
enum class ParseStatus { Ok, Overflow };
ParseStatus parseAsciiDouble(const std::string& ascii, double& out) {
  // Made on the first call and kept for the rest of the process. With the process locale, a system
  // that writes decimals with a comma would stop reading "1.5" at the point.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  // strtod_l sets errno on a range error but does not reset it on success, so an old ERANGE would
  // otherwise be taken for one of this call.
  errno = 0;
  char* end = nullptr;
  const double value = strtod_l(ascii.c_str(), &end, cLocale);
  // ERANGE is reported for underflow as well as overflow, hence the second test: "1e400" gives
  // infinity and is an overflow, "1e-400" goes on as a tiny value or 0. `out` is left untouched on
  // overflow.
  if (errno == ERANGE && std::isinf(value)) return ParseStatus::Overflow;
  // Underflow gives 0 (or a denormal), which is what the run-time gives too.
  out = value;
  return ParseStatus::Ok;
}

// Just these four characters count as blank. A no-break space, for one, makes parseNumberText
// refuse the text and makes Val stop reading.
bool isValBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
// ASCII digits alone, unlike QChar::isDigit, since the parsers cast an accepted character to char
// for strtod and a digit of another script would not survive that.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
// Gives -1 for a character that is no hexadecimal digit. readRadix uses it for octal too and
// refuses digits from 8 up by comparing with the base.
int hexValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// A hexadecimal or octal number as the run-time reads it: up to 0xFFFF it is a 16-bit integer
// (so &HFFFF is -1), above that a 32-bit one. nullopt when it is beyond 32 bits.
std::optional<double> radixValue(unsigned long long value) {
  // The casts wrap in two's complement: 0x7FFF stays 32767, 0x8000 becomes -32768, and 0x10000 is
  // past this branch and comes out as 65536. The same happens one step up, where 0xFFFFFFFF gives
  // -1.
  if (value <= 0xFFFFull) return static_cast<double>(static_cast<int16_t>(value));
  if (value <= 0xFFFFFFFFull) return static_cast<double>(static_cast<int32_t>(value));
  return std::nullopt;
}

// Reads "&H..." or "&O..." starting at pos (pointing at '&'). Returns the number of digits read
// and the value; pos is moved past the digits. skipBlanks lets blanks stand between digits.
struct RadixRead {
  // Leading zeros are counted too. 0 means that no digit followed the prefix, which
  // parseNumberText refuses and Val reads as 0.
  int digits = 0;
  bool overflow = false;
  double value = 0;
};
RadixRead readRadix(const QString& text, qsizetype& pos, bool skipBlanks) {
  RadixRead read;
  // The letter is read without a length check, so callers must have asked startsRadix first. A
  // letter other than H is taken for octal.
  const QChar kind = text.at(pos + 1).toUpper();
  const int base = kind == u'H' ? 16 : 8;
  pos += 2;
  unsigned long long value = 0;
  while (pos < text.size()) {
    const QChar c = text.at(pos);
    if (skipBlanks && isValBlank(c)) {
      ++pos;
      continue;
    }
    const int digit = hexValue(c);
    if (digit < 0 || digit >= base) break;
    // Testing before the multiplication keeps `value` at 0xFFFFFFFF or less when it is multiplied,
    // so times 16 plus 15 cannot wrap in 64 bits. A number one digit too long, such as
    // &H100000000, gets through here and is caught by radixValue below. Digits after the overflow
    // are still passed over, so pos ends behind the whole number either way.
    if (value > 0xFFFFFFFFull) {
      read.overflow = true;
    } else {
      value = value * base + digit;
    }
    ++read.digits;
    ++pos;
  }
  const auto converted = radixValue(value);
  if (!converted || read.overflow) {
    read.overflow = true;
  } else {
    read.value = *converted;
  }
  return read;
}

// Looks at the prefix alone, in either letter case. "&Hz" passes here and then gives zero digits
// in readRadix; a "&" at the very end of the text does not pass.
bool startsRadix(const QString& text, qsizetype pos) {
  if (pos + 1 >= text.size() || text.at(pos) != u'&') return false;
  const QChar kind = text.at(pos + 1).toUpper();
  return kind == u'H' || kind == u'O';
}

// The two failures are kept apart because textToDouble raises a different error for each, while
// IsNumeric treats both as a no.
enum class NumberParse { Ok, NotNumber, Overflow };

// A whole text as a number: blanks around it, a sign, digits with one "." or "," as decimal
// separator, an exponent, or hexadecimal/octal.
NumberParse parseNumberText(const QString& text, double& out) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isValBlank(text.at(begin))) ++begin;
  while (end > begin && isValBlank(text.at(end - 1))) --end;
  // Empty or blank text is no number here, so CDbl("") raises a type mismatch where Val("") gives
  // 0.
  if (begin == end) return NumberParse::NotNumber;
  const QString body = text.mid(begin, end - begin);

  qsizetype pos = 0;
  if (startsRadix(body, 0)) {
    const RadixRead read = readRadix(body, pos, false);
    // Digits must reach the end of the text, so "&H1G" is refused. This test stands before the
    // overflow test: a number that is too long and also has stray characters behind it counts as a
    // type mismatch, not an overflow.
    if (read.digits == 0 || pos != body.size()) return NumberParse::NotNumber;
    if (read.overflow) return NumberParse::Overflow;
    out = read.value;
    return NumberParse::Ok;
  }

  // Collects the number in the spelling strtod reads: a comma becomes ".", an exponent letter D
  // becomes "e", and spaces after the sign are dropped. "- 1,5D+2" turns into "-1.5e+2", which is
  // -150.
  std::string ascii;
  if (body.at(pos) == u'+' || body.at(pos) == u'-') {
    if (body.at(pos) == u'-') ascii += '-';
    ++pos;
    while (pos < body.size() && body.at(pos) == u' ') ++pos;
  }
  int mantissaDigits = 0;
  // Remembers the separator met first, so a second one of either kind ends the mantissa and the
  // text is then refused. "1,5" reads as 1.5, while "1,234.5" is not a number because its point
  // comes after a comma.
  QChar separator;
  for (; pos < body.size(); ++pos) {
    const QChar c = body.at(pos);
    if (isDigit(c)) {
      ascii += static_cast<char>(c.unicode());
      ++mantissaDigits;
    } else if ((c == u'.' || c == u',') && separator.isNull()) {
      separator = c;
      ascii += '.';
    } else {
      break;
    }
  }
  // Refuses a lone sign or a lone separator. One digit on either side is enough, so ".5" and "5."
  // both pass.
  if (mantissaDigits == 0) return NumberParse::NotNumber;
  if (pos < body.size()) {
    const QChar e = body.at(pos).toUpper();
    if (e != u'E' && e != u'D') return NumberParse::NotNumber;
    ascii += 'e';
    ++pos;
    if (pos < body.size() && (body.at(pos) == u'+' || body.at(pos) == u'-')) {
      ascii += static_cast<char>(body.at(pos).unicode());
      ++pos;
    }
    int exponentDigits = 0;
    for (; pos < body.size() && isDigit(body.at(pos)); ++pos) {
      ascii += static_cast<char>(body.at(pos).unicode());
      ++exponentDigits;
    }
    // An exponent letter must have digits behind it and nothing after them: "1E", "1E+" and "1E5x"
    // are all refused, where Val would take the leading part.
    if (exponentDigits == 0 || pos != body.size()) return NumberParse::NotNumber;
  }
  if (parseAsciiDouble(ascii, out) == ParseStatus::Overflow) return NumberParse::Overflow;
  return NumberParse::Ok;
}

// Turns the three outcomes of the parser into a value or a VbError. The overflow case does not run
// on into the next one, since raise does not return.
double textToDouble(const QString& text, const char* source) {
  double value = 0;
  switch (parseNumberText(text, value)) {
    case NumberParse::Ok:
      return value;
    case NumberParse::Overflow:
      raise(vbErrOverflow, source);
    case NumberParse::NotNumber:
      break;
  }
  raise(vbErrTypeMismatch, source);
}

// The type held decides how the number is made: True counts as -1, numbers are widened to double,
// texts are parsed and may raise, and dates and times become serials. 64-bit integers beyond 2^53
// can lose their last digits in the double. A type without a case here raises a type mismatch.
double variantToDouble(const QVariant& value, const char* source) {
  if (!value.isValid() || value.isNull()) {
    // An empty value counts as 0, but a null text is still text.
    if (value.metaType().id() != QMetaType::QString) return 0;
  }
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      return value.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    case QMetaType::QString:
      return textToDouble(value.toString(), source);
    case QMetaType::QByteArray:
      return textToDouble(QString::fromUtf8(value.toByteArray()), source);
    case QMetaType::QDateTime:
      return ToDateSerial(value.toDateTime());
    case QMetaType::QDate:
      return ToDateSerial(QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QTime:
      // A time alone is put on day 0 of the serial count, so the result is just the fraction of
      // the day: 06:00 gives 0.25.
      return ToDateSerial(QDateTime(QDate(1899, 12, 30), value.toTime()));
    default:
      raise(vbErrTypeMismatch, source);
  }
}

// std::round takes halves away from zero, so an exact half is halved, rounded and doubled again to
// land on the even neighbour: 2.5 goes 1.25, 1, 2 and 3.5 goes 1.75, 2, 4. The fraction can be
// compared with 0.5 directly because taking the whole part off a double is exact.
double roundHalfEven(double x) {
  const double frac = std::fabs(x - std::trunc(x));
  if (frac == 0.5) return 2.0 * std::round(x / 2.0);
  return std::round(x);
}

// NaN is ruled out first, because both range comparisons would be false for it and let it reach
// the cast. The range is tested after rounding: for int16_t 32767.4 becomes 32767 and fits, while
// 32767.5 becomes 32768 and overflows. T must not be wider than 32 bits, as the limits of a 64-bit
// type do not all convert exactly to double.
template <typename T>
T toInteger(double value, const char* source) {
  if (std::isnan(value)) raise(vbErrOverflow, source);
  const double rounded = roundHalfEven(value);
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max())) {
    raise(vbErrOverflow, source);
  }
  return static_cast<T>(rounded);
}

// ---------------------------------------------------------------------------------------------
// Number text
// ---------------------------------------------------------------------------------------------

// The significant digits (without trailing zeros) and the decimal exponent of the first digit.
struct Significant {
  std::string digits;
  int exponent = 0;
};
// Prints the magnitude in scientific form and takes it apart: 1234.5 at 15 digits gives
// "1.23450000000000e+03", hence digits "12345" and exponent 3. The sign is dropped, so callers add
// it. The value must be finite, as "inf" and "nan" have no exponent to find; both callers sort
// those out, and 0, beforehand.
Significant significantDigits(double value, int precision) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                    std::chars_format::scientific, precision - 1);
  const std::string text(buffer.data(), result.ptr);
  Significant s;
  const auto ePos = text.find('e');
  for (std::size_t i = 0; i < ePos; ++i) {
    if (text[i] != '.') s.digits += text[i];
  }
  s.exponent = std::stoi(text.substr(ePos + 1));
  while (s.digits.size() > 1 && s.digits.back() == '0') s.digits.pop_back();
  return s;
}

QString numberText(double value, int precision) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
  if (value == 0) return QStringLiteral("0");
  const Significant s = significantDigits(value, precision);
  std::string out = value < 0 ? "-" : "";
  const int n = static_cast<int>(s.digits.size());
  // Plain notation holds while the first digit's exponent lies between -4 and precision - 1. At 15
  // digits 0.0001 stays as it is, 0.00001 becomes "1E-05" and 1 followed by fifteen zeros becomes
  // "1E+15". The exponent is padded to two digits.
  if (s.exponent >= precision || s.exponent < -4) {
    out += s.digits[0];
    if (n > 1) {
      out += '.';
      out.append(s.digits, 1);
    }
    const int e = std::abs(s.exponent);
    out += s.exponent < 0 ? "E-" : "E+";
    if (e < 10) out += '0';
    out += std::to_string(e);
  } else if (s.exponent < 0) {
    // The zeros between the point and the first digit number one less than the exponent's size:
    // 0.012 has exponent -2 and gets one zero before "12".
    out += "0." + std::string(-s.exponent - 1, '0') + s.digits;
  } else if (n <= s.exponent + 1) {
    // All digits lie before the point, and zeros fill up the rest: 1200 has digits "12" and
    // exponent 3, so two are added. With more digits than that, as in 12.5, the next branch sets
    // the point inside them.
    out += s.digits + std::string(s.exponent + 1 - n, '0');
  } else {
    out += s.digits.substr(0, s.exponent + 1) + "." + s.digits.substr(s.exponent + 1);
  }
  return QString::fromLatin1(out);
}

// value >= 0 rounded to the given decimals, halves away from zero on its 15-digit decimal form.
// Returns the integer digits (no leading zeros, "" for 0) and exactly `decimals` fraction digits.
std::pair<std::string, std::string> fixedDigits(double value, int decimals) {
  if (value == 0 || !std::isfinite(value)) return {"", std::string(decimals, '0')};
  // Rounding works on these decimal digits, not on the binary value. 1.005 is stored slightly
  // below 1.005, yet its 15-digit form is "1005", so two decimals give 1.01.
  Significant s = significantDigits(value, 15);
  // The number of leading digits that survive. 1.005 at two decimals keeps 3 of "1005". 0.006
  // keeps 0, and its first digit then decides whether the last decimal becomes 1. A negative count
  // means the value is too small to round up at all.
  const int keep = s.exponent + 1 + decimals;
  std::string n;
  if (keep > 0) {
    n = s.digits.substr(0, std::min<std::size_t>(keep, s.digits.size()));
    if (static_cast<int>(n.size()) < keep) n += std::string(keep - n.size(), '0');
  }
  const bool roundUp =
      keep >= 0 && keep < static_cast<int>(s.digits.size()) && s.digits[keep] >= '5';
  if (roundUp) {
    // Carries leftwards through nines. 9.999 at two decimals keeps "999", which turns to "000" and
    // gets a 1 in front: "1000", that is 10.00. When no digit was kept, the 1 put in front is the
    // whole result.
    int i = static_cast<int>(n.size()) - 1;
    while (i >= 0 && n[i] == '9') n[i--] = '0';
    if (i >= 0) {
      ++n[i];
    } else {
      n.insert(n.begin(), '1');
    }
  }
  // Pads so that at least one digit stands before the decimals, which the two cuts below need:
  // 0.006 at two decimals arrives as "1" and becomes "001", hence integer "" and fraction "01".
  if (static_cast<int>(n.size()) <= decimals) n.insert(0, decimals + 1 - n.size(), '0');
  std::string integer = n.substr(0, n.size() - decimals);
  const std::string fraction = n.substr(n.size() - decimals);
  const auto firstNonZero = integer.find_first_not_of('0');
  integer = firstNonZero == std::string::npos ? "" : integer.substr(firstNonZero);
  return {integer, fraction};
}

// ---------------------------------------------------------------------------------------------
// Format: numbers
// ---------------------------------------------------------------------------------------------

// Splits a pattern at ";" outside quotes.
QStringList patternSections(const QString& pattern) {
  QStringList sections;
  QString current;
  bool quoted = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i);
    if (c == u'"') quoted = !quoted;
    // An escaped character is copied together with its backslash, so an escaped ";" does not split
    // and an escaped quote does not open a text. Backslashes and quotes stay in the section
    // because numberTokens interprets them.
    if (!quoted && c == u'\\' && i + 1 < pattern.size()) {
      current += c;
      current += pattern.at(++i);
      continue;
    }
    if (!quoted && c == u';') {
      sections << current;
      current.clear();
    } else {
      current += c;
    }
  }
  // The last section is added even when it is empty, so the list has at least one entry.
  // formatNumberGeneral relies on that when it reads the first section unchecked.
  sections << current;
  return sections;
}

struct NumToken {
  enum Kind { Zero, Hash, Point, Comma, Percent, Literal } kind;
  QString text;
};

// Tokens of one number section; nullopt for what this formatter does not handle (exponents).
std::optional<std::vector<NumToken>> numberTokens(const QString& section) {
  std::vector<NumToken> tokens;
  bool seenPoint = false;
  for (qsizetype i = 0; i < section.size(); ++i) {
    const QChar c = section.at(i);
    if (c == u'0') {
      tokens.push_back({NumToken::Zero, {}});
    } else if (c == u'#') {
      tokens.push_back({NumToken::Hash, {}});
    } else if (c == u'.' && !seenPoint) {
      seenPoint = true;
      tokens.push_back({NumToken::Point, {}});
    } else if (c == u',') {
      tokens.push_back({NumToken::Comma, {}});
    } else if (c == u'%') {
      tokens.push_back({NumToken::Percent, QStringLiteral("%")});
    } else if (c == u'\\' && i + 1 < section.size()) {
      tokens.push_back({NumToken::Literal, QString(section.at(++i))});
    } else if (c == u'"') {
      const qsizetype close = section.indexOf(u'"', i + 1);
      // A quote that is not closed runs to the end of the section. Setting i to the closing quote
      // lets the loop's own step move past it.
      const qsizetype stop = close < 0 ? section.size() : close;
      tokens.push_back({NumToken::Literal, section.mid(i + 1, stop - i - 1)});
      i = stop;
    } else if ((c == u'E' || c == u'e') && i + 1 < section.size() &&
               (section.at(i + 1) == u'+' || section.at(i + 1) == u'-')) {
      // An E counts as an exponent just when a sign follows; elsewhere it is literal text. An
      // exponent section makes formatNumberGeneral fall back to CStr.
      return std::nullopt;
    } else {
      tokens.push_back({NumToken::Literal, QString(c)});
    }
  }
  return tokens;
}

bool isPlaceholder(const NumToken& t) {
  return t.kind == NumToken::Zero || t.kind == NumToken::Hash;
}

// Works in two rounds: the tokens are first measured (placeholders, forced digits, grouping,
// percent), then the value is rounded to fit and the tokens are walked again to place its digits.
// `withSign` is false for a section meant for negative values, whose own text is to show the sign.
// A section that could not be parsed is passed on as nullopt.
std::optional<QString> formatNumberSection(double value,
                                           const std::optional<std::vector<NumToken>>& parsed,
                                           bool withSign) {
  if (!parsed) return std::nullopt;
  const std::vector<NumToken>& tokens = *parsed;

  int pointIndex = -1;
  for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
    if (tokens[i].kind == NumToken::Point) {
      pointIndex = i;
      break;
    }
  }
  const int intEnd = pointIndex < 0 ? static_cast<int>(tokens.size()) : pointIndex;
  int intPlaceholders = 0;
  int minInt = 0;
  int firstPlaceholder = -1;
  int lastPlaceholder = -1;
  bool seenZero = false;
  bool percent = false;
  for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
    if (tokens[i].kind == NumToken::Percent) percent = true;
  }
  for (int i = 0; i < intEnd; ++i) {
    if (!isPlaceholder(tokens[i])) continue;
    if (firstPlaceholder < 0) firstPlaceholder = i;
    lastPlaceholder = i;
    ++intPlaceholders;
    if (tokens[i].kind == NumToken::Zero) seenZero = true;
    // From the first "0" on, each placeholder before the point forces a digit: "#0#" has a minimum
    // of two, so 5 prints as "05".
    if (seenZero) ++minInt;
  }
  bool grouping = false;
  for (int i = firstPlaceholder + 1; firstPlaceholder >= 0 && i < lastPlaceholder; ++i) {
    // A comma switches grouping on when it lies between the first and last integer placeholder, as
    // in "#,##0". The comma token itself prints nothing; emitDigit writes the separators.
    if (tokens[i].kind == NumToken::Comma) grouping = true;
  }
  int maxDec = 0;
  int minDec = 0;
  for (int i = intEnd + 1; pointIndex >= 0 && i < static_cast<int>(tokens.size()); ++i) {
    if (!isPlaceholder(tokens[i])) continue;
    ++maxDec;
    // The position of the last "0" sets how many decimals are forced, the count of placeholders
    // how many are allowed. "0.0#" has 1 and 2, so 1.5 stays "1.5" and 1.256 becomes "1.26".
    if (tokens[i].kind == NumToken::Zero) minDec = maxDec;
  }
  if (intPlaceholders == 0 && maxDec == 0 && pointIndex < 0) {
    // Only literal text: the run-time shows the text.
    QString out;
    for (const NumToken& t : tokens) out += t.text;
    return out;
  }

  // The factor for percent is applied before rounding, so the decimals count on the percentage:
  // 0.1234 in "0.0%" gives "12.3%". Zeros beyond the forced decimals are then taken off the end.
  auto [integer, fraction] = fixedDigits(std::fabs(value) * (percent ? 100.0 : 1.0), maxDec);
  while (static_cast<int>(fraction.size()) > minDec && fraction.back() == '0') fraction.pop_back();
  // Judged on the rounded digits, so that -0.001 in "#,##0.00" prints "0.00" without a minus. It
  // has to be worked out before the padding below puts zeros into the integer part.
  const bool nonZero = !integer.empty() || fraction.find_first_not_of('0') != std::string::npos;
  if (static_cast<int>(integer.size()) < minInt) integer.insert(0, minInt - integer.size(), '0');

  QString out;
  if (withSign && value < 0 && nonZero) out += u'-';
  const int length = static_cast<int>(integer.size());
  // Separators depend on the distance from the right end: in 1234567 they follow the 1 and the 4,
  // which have six and three digits behind them.
  auto emitDigit = [&](int j) {
    out += QLatin1Char(integer[j]);
    const int fromRight = length - 1 - j;
    if (grouping && fromRight > 0 && fromRight % 3 == 0) out += u',';
  };
  int k = 0;
  for (int i = 0; i < intEnd; ++i) {
    const NumToken& t = tokens[i];
    if (isPlaceholder(t)) {
      // Digits in excess of the placeholders all come out at the first one, so text between
      // placeholders keeps its place counted from the right: 12345 in "0-00" gives "123-45".
      if (k == 0) {
        for (int j = 0; j < length - intPlaceholders; ++j) emitDigit(j);
      }
      // Lines the digits up with the last placeholders. When there are fewer digits than
      // placeholders the index is negative for the leading ones and they print nothing: 5 in
      // "#,##0" shows just "5".
      const int j = k - (intPlaceholders - length);
      if (j >= 0) emitDigit(j);
      ++k;
    } else if (t.kind != NumToken::Comma) {
      out += t.text;
    }
  }
  if (pointIndex >= 0) {
    // Without a placeholder before the point the integer digits still have to appear: 12.5 in
    // ".00" gives "12.50".
    if (intPlaceholders == 0) {
      for (int j = 0; j < length; ++j) emitDigit(j);
    }
    // The point is printed even when no decimal is left after it: 5 in "0.##" gives "5.".
    out += u'.';
    int f = 0;
    for (int i = pointIndex + 1; i < static_cast<int>(tokens.size()); ++i) {
      const NumToken& t = tokens[i];
      if (isPlaceholder(t)) {
        if (f < static_cast<int>(fraction.size())) out += QLatin1Char(fraction[f]);
        ++f;
      } else if (t.kind != NumToken::Comma) {
        out += t.text;
      }
    }
  }
  return out;
}

// A number pattern cut into its sections and each section into its tokens.
struct ParsedNumberPattern {
  QString pattern;
  QStringList sections;
  std::vector<std::optional<std::vector<NumToken>>> tokens;  // one per section
};

// The parsed form of a pattern. A program formats many numbers with the same few patterns, so the
// last patterns used on this thread are kept parsed. The reference is valid until the next call.
const ParsedNumberPattern& parsedNumberPattern(const QString& pattern) {
  // One list per thread, so no lock is needed and another thread cannot invalidate a reference
  // handed out here.
  thread_local std::vector<ParsedNumberPattern> recent;
  for (const ParsedNumberPattern& p : recent)
    if (p.pattern == pattern) return p;
  // The pattern parsed longest ago goes first, since a hit does not move its entry. Both this
  // erase and the push_back below can move the entries, which is why a returned reference must not
  // be held across another call.
  if (recent.size() >= 16) recent.erase(recent.begin());
  ParsedNumberPattern parsed;
  parsed.pattern = pattern;
  parsed.sections = patternSections(pattern);
  for (const QString& section : parsed.sections) parsed.tokens.push_back(numberTokens(section));
  recent.push_back(std::move(parsed));
  return recent.back();
}

// A pattern of digit placeholders alone: any "#", then one or more "0", then optionally "." and
// one or more "0" ("0", "00", "0.0", "#0.00"). Such a pattern shows every integer digit, at least
// as many as it has zeros before the point, and exactly as many decimals as it has after it.
struct PlainFixedPattern {
  int minInt = 0;
  int decimals = -1;  // -1: no point
};

// Beyond this many zeros on either side the general formatter takes the pattern.
constexpr int kPlainFixedMaxZeros = 20;

// Walks over the "#"s, the zeros, the point and the zeros after it; anything left over sends the
// pattern to the general formatter, as does a pattern with no zero before the point. "0." is
// turned away too, because the point needs zeros behind it. The limit on zeros also bounds the
// stack buffer in formatPlainFixed.
std::optional<PlainFixedPattern> plainFixedPattern(const QString& pattern) {
  const qsizetype n = pattern.size();
  const QChar* c = pattern.constData();
  qsizetype i = 0;
  while (i < n && c[i] == u'#') ++i;
  const qsizetype firstZero = i;
  while (i < n && c[i] == u'0') ++i;
  PlainFixedPattern plain;
  plain.minInt = int(i - firstZero);
  if (plain.minInt == 0 || plain.minInt > kPlainFixedMaxZeros) return std::nullopt;
  if (i == n) return plain;
  if (c[i] != u'.') return std::nullopt;
  const qsizetype afterPoint = ++i;
  while (i < n && c[i] == u'0') ++i;
  if (i != n || i == afterPoint || i - afterPoint > kPlainFixedMaxZeros) return std::nullopt;
  plain.decimals = int(i - afterPoint);
  return plain;
}

// A finite value in a plain fixed pattern: the same text the general formatter makes (the value
// rounded on its 15-digit decimal form, halves away from zero, a "-" only before a non-zero
// result), made in one buffer on the stack and one string.
QString formatPlainFixed(double value, PlainFixedPattern plain) {
  // A pattern without a point has -1 decimals, which counts as 0 for rounding. The original -1 is
  // looked at again at the end to decide whether a point is printed.
  const int decimals = std::max(0, plain.decimals);
  // The significant digits (15 at most, no trailing zeros) and the exponent of the first.
  char significant[24];  // 17 at most
  int count = 0;
  int exponent = 0;
  const double magnitude = std::fabs(value);
  if (magnitude != 0) {
    // The shortest digits that read back as the value are its 15-digit form when there are 15 of
    // them or fewer and the value is a normal double: the value lies within half a binary step of
    // them, and 15-digit decimals lie more than four binary steps apart, so no other is nearer.
    // Otherwise the digits are rounded to 15 places.
    char text[40];
    // Takes the scientific text apart: "1.25e-03" gives the digits 125 and exponent -3. It may run
    // twice for one value, so it starts by resetting both results.
    const auto digitsOf = [&](const char* end) {
      count = 0;
      exponent = 0;
      const char* c = text;
      for (; c < end && *c != 'e'; ++c)
        if (*c != '.') significant[count++] = *c;
      ++c;  // the "e"
      const bool negative = c < end && *c == '-';
      if (c < end && (*c == '-' || *c == '+')) ++c;
      for (; c < end; ++c) exponent = exponent * 10 + (*c - '0');
      if (negative) exponent = -exponent;
    };
    digitsOf(std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr);
    // 0.1 + 0.2 reads back from no fewer than 17 digits, ending in a 4; printed again at 15 places
    // it is 3 followed by zeros, which are then trimmed. That makes it show as 0.3 at any number
    // of decimals.
    if (count > 15 || magnitude < std::numeric_limits<double>::min())
      digitsOf(std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 14)
                   .ptr);
    while (count > 1 && significant[count - 1] == '0') --count;
  }
  // The digits kept, up to the last decimal (none when the value is below half of it), with a
  // place in front for a carry: at most 309 integer digits and the decimals.
  char buffer[1 + 309 + kPlainFixedMaxZeros + 2];
  char* digits = buffer + 1;
  // The same count as in fixedDigits: 1234.5 at two decimals has exponent 3, so 6 digits are kept,
  // the five it has and one filling zero. For 0 the exponent is 0 and every digit is a filling
  // zero.
  const int keep = exponent + 1 + decimals;
  int length = 0;
  for (; length < keep; ++length) digits[length] = length < count ? significant[length] : '0';
  if (keep >= 0 && keep < count && significant[keep] >= '5') {
    // A carry that runs out of digits uses the place left in front of the buffer: 99.95 at one
    // decimal keeps "999", which becomes "1000" and prints as "100.0". With nothing kept, as for
    // 0.006 at two decimals, the carried 1 is the sole digit.
    int i = length - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      *--digits = '1';
      ++length;
    }
  }
  // The integer digits without leading zeros, and the decimals (zeros in front when the digits
  // kept are fewer than the decimals).
  int integerLength = std::max(0, length - decimals);
  const char* integer = digits;
  while (integerLength > 0 && *integer == '0') {
    ++integer;
    --integerLength;
  }
  // Decimals that lie above the first kept digit have no digit in the buffer. For 0.006 at two
  // decimals one digit is there, so one zero goes in front of it: "01".
  const int fractionZeros = std::max(0, decimals - length);
  const char* fraction = digits + std::max(0, length - decimals);
  bool nonZero = integerLength > 0;
  for (int k = 0; k < decimals - fractionZeros && !nonZero; ++k) nonZero = fraction[k] != '0';
  const bool minus = value < 0 && nonZero;
  const int integerPadding = std::max(0, plain.minInt - integerLength);
  // The string starts uninitialised, so this length must match exactly what the writes below put
  // in. A new part in the output has to be added to both.
  QString out(
      qsizetype(minus) + integerPadding + integerLength + (plain.decimals >= 0 ? 1 + decimals : 0),
      Qt::Uninitialized);
  QChar* o = out.data();
  if (minus) *o++ = u'-';
  for (int k = 0; k < integerPadding; ++k) *o++ = u'0';
  for (int k = 0; k < integerLength; ++k) *o++ = QLatin1Char(integer[k]);
  if (plain.decimals >= 0) {
    *o++ = u'.';
    for (int k = 0; k < fractionZeros; ++k) *o++ = u'0';
    for (int k = 0; k < decimals - fractionZeros; ++k) *o++ = QLatin1Char(fraction[k]);
  }
  return out;
}

QString formatNumberGeneral(double value, const QString& pattern) {
  if (!std::isfinite(value)) return CStr(value);
  const ParsedNumberPattern& parsed = parsedNumberPattern(pattern);
  const QStringList& sections = parsed.sections;
  std::optional<QString> result;
  // With two sections, "0.00;(0.00)" shows -5 as "(5.00)": the magnitude goes to the second
  // section and gets no minus. If that section is empty the first one is used, with a minus. The
  // choice is made on the value before rounding, so a tiny negative value still takes the negative
  // section.
  if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
    result = formatNumberSection(-value, parsed.tokens[1], false);
  } else if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
    result = formatNumberSection(0, parsed.tokens[2], false);
  } else {
    result = formatNumberSection(value, parsed.tokens[0], true);
  }
  return result ? *result : CStr(value);
}

// Takes the short path for finite values in patterns like "0.00" and the general one otherwise.
// Both must give the same text, so a change to rounding or to the sign in one has to be made in
// the other as well.
QString formatNumber(double value, const QString& pattern) {
  if (std::isfinite(value))
    if (const std::optional<PlainFixedPattern> plain = plainFixedPattern(pattern))
      return formatPlainFixed(value, *plain);
  return formatNumberGeneral(value, pattern);
}

// ---------------------------------------------------------------------------------------------
// Format: dates and times
// ---------------------------------------------------------------------------------------------

const std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
// Starts with Monday because QDate::dayOfWeek() numbers Monday 1 and Sunday 7; the names are read
// at that number less one. They are English whatever the system language.
const std::array<const char*, 7> kDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                              "Friday", "Saturday", "Sunday"};

struct DateToken {
  QChar letter;  // lower case d m y h n s q w, 'a' for AM/PM, 0 for a literal
  int count = 0;
  QString text;  // literal text, or the AM/PM form as written
};

bool isDateLetter(QChar c) {
  switch (c.toLower().unicode()) {
    case u'd':
    case u'm':
    case u'y':
    case u'h':
    case u'n':
    case u's':
    case u'q':
    case u'w':
      return true;
    default:
      return false;
  }
}

std::vector<DateToken> dateTokens(const QString& pattern) {
  std::vector<DateToken> tokens;
  // Joins text to a literal token just before it, so a run of separators makes a single token.
  auto literal = [&](const QString& text) {
    if (!tokens.empty() && tokens.back().letter.isNull()) {
      tokens.back().text += text;
    } else {
      tokens.push_back({QChar(), 0, text});
    }
  };
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i);
    const QString rest = pattern.mid(i);
    // The AM/PM forms are looked for before single letters, since their M would otherwise be read
    // as a month.
    if (rest.startsWith(QStringLiteral("AM/PM"), Qt::CaseInsensitive) ||
        rest.startsWith(QStringLiteral("A/P"), Qt::CaseInsensitive)) {
      const int len = rest.at(1) == u'/' ? 3 : 5;
      tokens.push_back({QChar(u'a'), len, pattern.mid(i, len)});
      i += len - 1;
    } else if (rest.startsWith(QStringLiteral("AMPM"), Qt::CaseInsensitive)) {
      // The form without a slash is stored with one, because formatDateTokens cuts the AM and PM
      // out at fixed positions of "AM/PM".
      tokens.push_back({QChar(u'a'), 5, QStringLiteral("AM/PM")});
      i += 3;
    } else if (isDateLetter(c)) {
      int count = 1;
      while (i + count < pattern.size() && pattern.at(i + count).toLower() == c.toLower()) ++count;
      tokens.push_back({c.toLower(), count, {}});
      i += count - 1;
    } else if (c == u'\\' && i + 1 < pattern.size()) {
      literal(QString(pattern.at(++i)));
    } else if (c == u'"') {
      const qsizetype close = pattern.indexOf(u'"', i + 1);
      const qsizetype stop = close < 0 ? pattern.size() : close;
      literal(pattern.mid(i + 1, stop - i - 1));
      i = stop;
    } else {
      literal(QString(c));
    }
  }
  // "m" and "mm" right after an hour or right before a second are minutes.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // Three or more m's are month names and stay. For the rest the nearest token that is not
    // literal decides: in "hh:mm" the m's follow an hour and become n, in "mm:ss" they come before
    // a second and do too, in "dd/mm/yyyy" they stay a month.
    if (tokens[i].letter != u'm' || tokens[i].count > 2) continue;
    std::size_t p = i;
    while (p > 0 && tokens[p - 1].letter.isNull()) --p;
    const bool afterHour = p > 0 && tokens[p - 1].letter == u'h';
    std::size_t n = i + 1;
    while (n < tokens.size() && tokens[n].letter.isNull()) ++n;
    const bool beforeSecond = n < tokens.size() && tokens[n].letter == u's';
    if (afterHour || beforeSecond) tokens[i].letter = u'n';
  }
  return tokens;
}

bool isDatePattern(const QString& pattern) {
  // Quoted and escaped letters end up in literal tokens, so a pattern with nothing but such
  // letters is no date pattern.
  for (const DateToken& t : dateTokens(pattern)) {
    if (!t.letter.isNull()) return true;
  }
  return false;
}

bool hasDigitPlaceholder(const QString& pattern) {
  bool quoted = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i);
    if (c == u'"') quoted = !quoted;
    // Placeholders inside quotes or behind a backslash are text to be shown and do not make the
    // pattern a number pattern.
    if (quoted) continue;
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'0' || c == u'#') return true;
  }
  return false;
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString formatDateTokens(const QDateTime& dt, const QString& pattern) {
  if (!dt.isValid()) return QString();
  const std::vector<DateToken> tokens = dateTokens(pattern);
  // Needs a pass of its own, because AM/PM usually stands after the hour it changes.
  bool twelveHour = false;
  for (const DateToken& t : tokens) {
    if (t.letter == u'a') twelveHour = true;
  }
  const QDate d = dt.date();
  const QTime t = dt.time();
  QString out;
  for (const DateToken& token : tokens) {
    const int n = token.count;
    switch (token.letter.unicode()) {
      case 0:
        out += token.text;
        break;
      case u'd':
        if (n == 1) {
          out += QString::number(d.day());
        } else if (n == 2) {
          out += twoDigits(d.day());
        } else if (n == 3) {
          out += QString::fromLatin1(kDayNames[d.dayOfWeek() - 1]).left(3);
        } else if (n == 4) {
          out += QString::fromLatin1(kDayNames[d.dayOfWeek() - 1]);
        } else if (n == 5) {
          // Five d's mean the short date and six or more the long one, made by calling this
          // function again. Those patterns have four d's in a row at most, so the call goes no
          // deeper.
          out += formatDateTokens(dt, QStringLiteral("dd/mm/yyyy"));
        } else {
          out += formatDateTokens(dt, QStringLiteral("dddd, mmmm d, yyyy"));
        }
        break;
      case u'm':
        if (n == 1) {
          out += QString::number(d.month());
        } else if (n == 2) {
          out += twoDigits(d.month());
        } else if (n == 3) {
          out += QString::fromLatin1(kMonthNames[d.month() - 1]).left(3);
        } else {
          out += QString::fromLatin1(kMonthNames[d.month() - 1]);
        }
        break;
      case u'y':
        if (n == 1) {
          out += QString::number(d.dayOfYear());
        } else if (n == 2) {
          out += twoDigits(d.year() % 100);
        } else {
          out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        }
        break;
      case u'h': {
        int hour = t.hour();
        // Midnight and noon both show as 12, and 13 shows as 1.
        if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
        out += n == 1 ? QString::number(hour) : twoDigits(hour);
        break;
      }
      case u'n':
        out += n == 1 ? QString::number(t.minute()) : twoDigits(t.minute());
        break;
      case u's':
        out += n == 1 ? QString::number(t.second()) : twoDigits(t.second());
        break;
      case u'q':
        // Months 1 to 3 give 1, 4 to 6 give 2 and so on: May is (5 - 1) / 3 + 1 = 2.
        out += QString::number((d.month() - 1) / 3 + 1);
        break;
      case u'w':
        if (n == 1) {
          // Qt counts Monday as 1 and Sunday as 7; this turns it into Sunday 1, Monday 2, up to
          // Saturday 7.
          out += QString::number(d.dayOfWeek() % 7 + 1);
        } else {
          out += QString::number(d.weekNumber());
        }
        break;
      case u'a': {
        const bool pm = t.hour() >= 12;
        const QString& form = token.text;
        if (form.size() == 3) {  // A/P or a/p
          const QChar c = pm ? form.at(2) : form.at(0);
          out += c;
        } else {
          // The letters are cut from the form as it was written, so "am/pm" prints in lower case.
          const QString s = pm ? form.mid(3, 2) : form.left(2);
          out += s;
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

enum class DateKind { DateTime, DateOnly, TimeOnly };

// True for the names of the date formats namedDateFormat knows (`name` trimmed and lower case).
bool isNamedDateFormat(const QString& name) {
  // These names must stay the same as those in namedDateFormat: Format(double) asks here first and
  // then uses that function's result without testing it for nullopt.
  return name == u"general date" || name == u"long date" || name == u"medium date" ||
         name == u"short date" || name == u"long time" || name == u"medium time" ||
         name == u"short time";
}

// The named date formats; nullopt when pattern is not one.
std::optional<QString> namedDateFormat(const QDateTime& dt, const QString& pattern, DateKind kind) {
  const QString name = pattern.trimmed().toLower();
  if (name == u"general date") {
    // General Date alone depends on `kind`: it leaves out the part the value does not have, so a
    // plain date shows no midnight and a plain time shows no 30/12/1899.
    switch (kind) {
      case DateKind::DateOnly:
        return formatDateTokens(dt, QStringLiteral("dd/mm/yyyy"));
      case DateKind::TimeOnly:
        return formatDateTokens(dt, QStringLiteral("hh:nn:ss"));
      case DateKind::DateTime:
        return formatDateTokens(dt, QStringLiteral("dd/mm/yyyy hh:nn:ss"));
    }
  }
  if (name == u"long date") return formatDateTokens(dt, QStringLiteral("dddd, mmmm d, yyyy"));
  if (name == u"medium date") return formatDateTokens(dt, QStringLiteral("dd-mmm-yy"));
  if (name == u"short date") return formatDateTokens(dt, QStringLiteral("dd/mm/yyyy"));
  if (name == u"long time") return formatDateTokens(dt, QStringLiteral("hh:nn:ss"));
  if (name == u"medium time") return formatDateTokens(dt, QStringLiteral("hh:nn AM/PM"));
  if (name == u"short time") return formatDateTokens(dt, QStringLiteral("hh:nn"));
  return std::nullopt;
}

QString formatDate(const QDateTime& dt, const QString& pattern, DateKind kind) {
  if (!dt.isValid()) return QString();
  if (pattern.isEmpty()) return *namedDateFormat(dt, QStringLiteral("General Date"), kind);
  if (auto named = namedDateFormat(dt, pattern, kind)) return *named;
  // A date in a pattern such as "0.00" prints as its serial number. Date letters win over digit
  // placeholders here, whereas Format for a double lets the placeholders win.
  if (!isDatePattern(pattern) && hasDigitPlaceholder(pattern)) {
    return formatNumber(ToDateSerial(dt), pattern);
  }
  return formatDateTokens(dt, pattern);
}

// Day 0 of the date serials: 31 December 1899 is 1 and 1 January 1900 is 2. Times without a date
// are put on this day too.
const QDate kSerialBase(1899, 12, 30);

// Upper/lower case one code point at a time, so the length of the text never changes.
template <typename F>
QString mapCase(const QString& text, F map) {
  // One character maps to one, so "ß" stays as it is instead of becoming "SS", and positions found
  // in the original text still fit the result.
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      const char32_t mapped = map(QChar::surrogateToUcs4(c, text.at(i + 1)));
      // A pair stays a pair (a mapping out of the supplementary planes is not applied).
      const char32_t kept =
          QChar::requiresSurrogates(mapped) ? mapped : QChar::surrogateToUcs4(c, text.at(i + 1));
      out += QChar(QChar::highSurrogate(kept));
      out += QChar(QChar::lowSurrogate(kept));
      ++i;
    } else {
      const char32_t mapped = map(c.unicode());
      // A mapping that would need two units is dropped and the character kept, which holds the
      // length.
      out += QChar::requiresSurrogates(mapped) ? c : QChar(static_cast<char16_t>(mapped));
    }
  }
  return out;
}

// Windows-1252 characters 128..159, the codes Chr and Asc use for them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

Qt::CaseSensitivity sensitivity(VbCompareMethod compare) {
  return compare == vbTextCompare ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------------

int CInt(double value) { return toInteger<int16_t>(value, "CInt"); }
// Texts and variants end up in the double overload, so one rounding rule and one range hold for
// all: CInt("2.5") is 2, and CInt("40000") overflows the 16-bit range although the return type is
// wider.
int CInt(const QString& value) { return CInt(textToDouble(value, "CInt")); }
int CInt(const char* value) { return CInt(QString::fromUtf8(value)); }
int CInt(const QVariant& value) { return CInt(variantToDouble(value, "CInt")); }

int32_t CLng(double value) { return toInteger<int32_t>(value, "CLng"); }
int32_t CLng(const QString& value) { return CLng(textToDouble(value, "CLng")); }
int32_t CLng(const char* value) { return CLng(QString::fromUtf8(value)); }
int32_t CLng(const QVariant& value) { return CLng(variantToDouble(value, "CLng")); }

double CDbl(double value) { return value; }
double CDbl(const QString& value) { return textToDouble(value, "CDbl"); }
double CDbl(const char* value) { return CDbl(QString::fromUtf8(value)); }
double CDbl(const QVariant& value) { return variantToDouble(value, "CDbl"); }

float CSng(double value) {
  // A finite value too large for a float raises an error instead of silently turning into
  // infinity. Infinity and NaN themselves pass through.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    raise(vbErrOverflow, "CSng");
  }
  return static_cast<float>(value);
}
float CSng(const QString& value) { return CSng(textToDouble(value, "CSng")); }
float CSng(const char* value) { return CSng(QString::fromUtf8(value)); }
float CSng(const QVariant& value) { return CSng(variantToDouble(value, "CSng")); }

// At 15 digits the noise of binary fractions falls away, so 0.1 + 0.2 prints "0.3".
QString CStr(double value) { return numberText(value, 15); }
// Seven digits are what a float can carry: 0.1f widened to double is about 0.10000000149, which at
// 15 digits would show its tail.
QString CStr(float value) { return numberText(static_cast<double>(value), 7); }
QString CStr(const QString& value) { return value; }
QString CStr(const char* value) { return QString::fromUtf8(value); }
QString CStrInteger(long long value) { return QString::number(value); }

QString CStr(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::UnknownType:
      return QString();
    case QMetaType::Bool:
      return CStr(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
      return CStrInteger(value.toLongLong());
    // Unsigned types go a separate way, since a value above the signed 64-bit maximum would come
    // out wrong through toLongLong.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
      return QString::number(value.toULongLong());
    case QMetaType::Double:
      return CStr(value.toDouble());
    case QMetaType::Float:
      return CStr(value.toFloat());
    case QMetaType::QDateTime:
      return Format(value.toDateTime(), QStringLiteral("General Date"));
    case QMetaType::QDate:
      return Format(value.toDate(), QStringLiteral("General Date"));
    case QMetaType::QTime:
      return Format(value.toTime(), QStringLiteral("General Date"));
    default:
      return value.toString();
  }
}

QString Str(double value) {
  const QString text = CStr(value);
  // The space stands where a negative number has its minus: 1.5 gives " 1.5" and -1.5 gives
  // "-1.5".
  return value >= 0 ? QStringLiteral(" ") + text : text;
}

QString Hex(long long value) {
  // Accepts what fits in 32 bits, signed or unsigned. Negative values show their two's complement
  // pattern, so -1 and 4294967295 both give "FFFFFFFF".
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<uint32_t>::max()) {
    raise(vbErrOverflow, "Hex");
  }
  const auto bits = static_cast<uint32_t>(value);
  return QString::number(bits, 16).toUpper();
}

// Reads the longest number at the start of the text and ignores the rest: "12abc" gives 12 and
// "abc" gives 0, with no type mismatch. Blanks are skipped between digits as well, so "1 2 3" is
// 123. Unlike parseNumberText it takes "." alone as the decimal point, so "1,5" gives 1.
double Val(const QString& text) {
  qsizetype pos = 0;
  while (pos < text.size() && isValBlank(text.at(pos))) ++pos;
  if (startsRadix(text, pos)) {
    const RadixRead read = readRadix(text, pos, true);
    if (read.overflow) raise(vbErrOverflow, "Val");
    return read.value;
  }
  std::string ascii;
  // Skips blanks and returns the character at pos without passing it; the caller steps on once it
  // has accepted it. A null character signals the end of the text.
  auto next = [&]() -> QChar {
    while (pos < text.size() && isValBlank(text.at(pos))) ++pos;
    return pos < text.size() ? text.at(pos) : QChar();
  };
  QChar c = next();
  if (c == u'-' || c == u'+') {
    if (c == u'-') ascii += '-';
    ++pos;
  }
  int digits = 0;
  bool point = false;
  for (c = next(); !c.isNull(); c = next()) {
    if (isDigit(c)) {
      ascii += static_cast<char>(c.unicode());
      ++digits;
    } else if (c == u'.' && !point) {
      point = true;
      ascii += '.';
    } else {
      break;
    }
    ++pos;
  }
  if (digits == 0) return 0;
  c = next();
  if (c.toUpper() == u'E' || c.toUpper() == u'D') {
    const qsizetype mark = pos;
    // The exponent is gathered apart and joined on only when it has digits, so "12e" and "12e+"
    // both read as 12.
    std::string exponent = "e";
    ++pos;
    QChar s = next();
    if (s == u'+' || s == u'-') {
      exponent += static_cast<char>(s.unicode());
      ++pos;
    }
    int exponentDigits = 0;
    for (QChar d = next(); isDigit(d); d = next()) {
      exponent += static_cast<char>(d.unicode());
      ++exponentDigits;
      ++pos;
    }
    if (exponentDigits > 0) {
      ascii += exponent;
    } else {
      pos = mark;
    }
  }
  double value = 0;
  if (parseAsciiDouble(ascii, value) == ParseStatus::Overflow) raise(vbErrOverflow, "Val");
  // Negative zero compares equal to 0 and is replaced by plain 0, so Val("-0") carries no sign.
  return value == 0 ? 0.0 : value;
}

bool IsNumeric(const QString& value) {
  double ignored = 0;
  // A number too large for a double counts as not numeric. A yes therefore means that CDbl accepts
  // the same text, though CInt or CLng may still overflow on it.
  return parseNumberText(value, ignored) == NumberParse::Ok;
}
bool IsNumeric(const char* value) { return IsNumeric(QString::fromUtf8(value)); }
bool IsNumeric(double) { return true; }
bool IsNumeric(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::UnknownType:
      return true;  // an empty value counts as 0
    case QMetaType::QString:
      return IsNumeric(value.toString());
    case QMetaType::QByteArray:
      return IsNumeric(QString::fromUtf8(value.toByteArray()));
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
      // Dates are not numeric even though CDbl turns them into serials.
      return false;
    default:
      return value.canConvert<double>();
  }
}

// Int goes down and Fix goes towards zero, which differs for negative values: -2.5 gives -3 and
// -2.
double Int(double value) { return std::floor(value); }
double Fix(double value) { return std::trunc(value); }

double Round(double value, int decimals) {
  if (decimals < 0) raise(vbErrInvalidProcedureCall, "Round");
  // 10^22 is the largest power of ten that a double holds exactly; with more decimals than that
  // the value is returned as it is.
  if (!std::isfinite(value) || decimals > 22) return value;
  const double scale = std::pow(10.0, decimals);
  const double scaled = value * scale;
  // Scaling can overflow just for huge values, and those have no decimals to round.
  if (!std::isfinite(scaled)) return value;
  return roundHalfEven(scaled) / scale;
}

// ---------------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------------

QString Left(const QString& text, int length) {
  // QString::left returns the whole text for a negative length, so it has to be refused here. A
  // length beyond the end is fine and gives the whole text.
  if (length < 0) raise(vbErrInvalidProcedureCall, "Left");
  return text.left(length);
}

QString Right(const QString& text, int length) {
  if (length < 0) raise(vbErrInvalidProcedureCall, "Right");
  return text.right(length);
}

QString Mid(const QString& text, int start) {
  if (start < 1) raise(vbErrInvalidProcedureCall, "Mid");
  if (start > text.size()) return QString();
  return text.mid(start - 1);
}

QString Mid(const QString& text, int start, int length) {
  // QString::mid takes a length of -1 as "to the end", hence the test on length. Positions count
  // from 1, and a length that reaches past the end is cut off there.
  if (start < 1 || length < 0) raise(vbErrInvalidProcedureCall, "Mid");
  if (start > text.size()) return QString();
  return text.mid(start - 1, length);
}

int Len(const QString& text) { return static_cast<int>(text.size()); }

int InStr(const QString& text, const QString& find, VbCompareMethod compare) {
  return InStr(1, text, find, compare);
}

int InStr(int start, const QString& text, const QString& find, VbCompareMethod compare) {
  if (start < 1) raise(vbErrInvalidProcedureCall, "InStr");
  // The order of these tests decides the corner cases: an empty text gives 0 even when `find` is
  // empty too, and otherwise an empty `find` is found at `start`, which may be one past the end.
  // Adding 1 to Qt's result turns its -1 for no hit into 0.
  if (text.isEmpty()) return 0;
  if (start > text.size() + 1) return 0;
  if (find.isEmpty()) return start;
  return static_cast<int>(text.indexOf(find, start - 1, sensitivity(compare))) + 1;
}

int InStrRev(const QString& text, const QString& find, int start, VbCompareMethod compare) {
  if (start == 0 || start < -1) raise(vbErrInvalidProcedureCall, "InStrRev");
  if (text.isEmpty()) return 0;
  if (start == -1) start = static_cast<int>(text.size());
  if (start > text.size()) return 0;
  if (find.isEmpty()) return start;
  // `start` limits where a hit may end, so the latest place it can begin is `start` less its
  // length. InStrRev("abcabc", "bc", 5) searches back from index 3 and gives 2. A negative index
  // must not reach lastIndexOf, which would count it from the end.
  const qsizetype from = start - find.size();
  if (from < 0) return 0;
  return static_cast<int>(text.lastIndexOf(find, from, sensitivity(compare))) + 1;
}

QString Replace(const QString& text, const QString& find, const QString& replacement, int start,
                int count, VbCompareMethod compare) {
  if (start < 1 || count < -1) raise(vbErrInvalidProcedureCall, "Replace");
  if (start > text.size()) return QString();
  // Text before `start` is not part of the result: Replace("abcabc", "b", "x", 3) gives "caxc".
  const QString rest = text.mid(start - 1);
  if (find.isEmpty() || count == 0) return rest;
  QString out;
  qsizetype pos = 0;
  int done = 0;
  while (count == -1 || done < count) {
    const qsizetype hit = rest.indexOf(find, pos, sensitivity(compare));
    if (hit < 0) break;
    out += QStringView(rest).mid(pos, hit - pos);
    out += replacement;
    // The search goes on behind the hit in the original text, so a replacement that contains
    // `find` is not replaced again.
    pos = hit + find.size();
    ++done;
  }
  out += QStringView(rest).mid(pos);
  return out;
}

QString UCase(const QString& text) {
  return mapCase(text, [](char32_t c) { return QChar::toUpper(c); });
}

QString LCase(const QString& text) {
  return mapCase(text, [](char32_t c) { return QChar::toLower(c); });
}

// Spaces alone are removed here and in RTrim; tabs and line breaks stay, unlike with
// QString::trimmed.
QString LTrim(const QString& text) {
  qsizetype begin = 0;
  while (begin < text.size() && text.at(begin) == u' ') ++begin;
  return text.mid(begin);
}

QString RTrim(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == u' ') --end;
  return text.left(end);
}

QString Trim(const QString& text) { return LTrim(RTrim(text)); }

QString Space(int count) { return StringOf(count, QChar(u' ')); }

QString StringOf(int count, QChar character) {
  if (count < 0) raise(vbErrInvalidProcedureCall, "String");
  return QString(count, character);
}

QString StringOf(int count, const QString& character) {
  if (character.isEmpty()) raise(vbErrInvalidProcedureCall, "String");
  return StringOf(count, character.at(0));
}

// The code goes through Chr, so 128 to 159 mean the Windows-1252 characters, and a code out of
// range raises Chr's error.
QString StringOf(int count, int characterCode) { return StringOf(count, Chr(characterCode)); }

QStringList Split(const QString& text, const QString& delimiter, int limit,
                  VbCompareMethod compare) {
  if (limit < -1) raise(vbErrInvalidProcedureCall, "Split");
  // An empty text gives no items at all, not one empty item.
  if (text.isEmpty() || limit == 0) return {};
  if (delimiter.isEmpty()) return {text};
  QStringList items;
  qsizetype pos = 0;
  // Stops one short of the limit, because the rest of the text becomes the last item undivided:
  // "a,b,c" with limit 2 gives "a" and "b,c". A delimiter at the very end leaves an empty last
  // item.
  while (limit == -1 || items.size() < limit - 1) {
    const qsizetype hit = text.indexOf(delimiter, pos, sensitivity(compare));
    if (hit < 0) break;
    items << text.mid(pos, hit - pos);
    pos = hit + delimiter.size();
  }
  items << text.mid(pos);
  return items;
}

QString Join(const QStringList& items, const QString& delimiter) { return items.join(delimiter); }

QString Chr(int code) {
  if (code < 0 || code > 0xFFFF) raise(vbErrInvalidProcedureCall, "Chr");
  if (code >= 128 && code < 160) return QString(QChar(kCp1252High[code - 128]));
  return QString(QChar(static_cast<char16_t>(code)));
}

int Asc(const QString& text) {
  if (text.isEmpty()) raise(vbErrInvalidProcedureCall, "Asc");
  const char16_t c = text.at(0).unicode();
  // Undoes Chr for codes up to 255: U+20AC gives 128 again. Characters outside the table return
  // their UTF-16 code, which can be above 255.
  for (int i = 0; i < static_cast<int>(kCp1252High.size()); ++i) {
    if (kCp1252High[i] == c) return 128 + i;
  }
  return c;
}

int StrComp(const QString& a, const QString& b, VbCompareMethod compare) {
  const int r = a.compare(b, sensitivity(compare));
  // Reduces the result to its sign, since QString::compare promises no particular size.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QString ProperCase(QString text) {
  bool afterSeparator = true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isLetter()) text[i] = afterSeparator ? c.toUpper() : c.toLower();
    // The original character is tested. Just white space and the null character start a new word,
    // so "o'neil-smith" becomes "O'neil-smith".
    switch (c.unicode()) {
      case 0:
      case 9:
      case 10:
      case 11:
      case 12:
      case 13:
      case 32:
        afterSeparator = true;
        break;
      default:
        afterSeparator = false;
        break;
    }
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Dates and times
// ---------------------------------------------------------------------------------------------

QDateTime Now() {
  // Date and time come from one reading of the clock, so midnight cannot fall between them.
  // Milliseconds are dropped.
  const QDateTime now = QDateTime::currentDateTime();
  return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

QDate Date() { return QDate::currentDate(); }

QTime Time() {
  const QTime now = QTime::currentTime();
  return QTime(now.hour(), now.minute(), now.second());
}

double Timer() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

double ToDateSerial(const QDateTime& value) {
  const double days = static_cast<double>(kSerialBase.daysTo(value.date()));
  const double fraction = value.time().msecsSinceStartOfDay() / 86400000.0;
  // Before day 0 the fraction is taken off instead of added, so the part behind the point is still
  // the time of day: 29 December 1899, 06:00, is -1.25.
  return days >= 0 ? days + fraction : days - fraction;
}

QDateTime FromDateSerial(double serial) {
  // Also keeps NaN and infinity away from the integer casts below. The result is then an invalid
  // date, which Format(double) tests for.
  if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6) return QDateTime();
  double days = std::trunc(serial);
  // Times are shown to the second, rounded to the nearest one.
  auto seconds = static_cast<long long>(std::llround(std::fabs(serial - days) * 86400.0));
  // Rounding to seconds can fill up the day: 1.999999 gives 86400 seconds, which becomes midnight
  // of day 2. QTime::addSecs would wrap to 00:00 without moving the date.
  if (seconds >= 86400) {
    seconds -= 86400;
    days += serial < 0 ? -1 : 1;
  }
  return QDateTime(kSerialBase.addDays(static_cast<qint64>(days)),
                   QTime(0, 0).addSecs(static_cast<int>(seconds)));
}

QString Format(double value, const QString& pattern) {
  if (pattern.isEmpty()) return CStr(value);
  // Every named format begins with a letter; a pattern that begins with a digit placeholder
  // ("0.0", "#0.00") is a number pattern.
  const QChar first = pattern.at(0);
  if (first == u'0' || first == u'#') return formatNumber(value, pattern);
  const QString name = pattern.trimmed().toLower();
  if (name == u"general number") return CStr(value);
  if (name == u"fixed") return formatNumber(value, QStringLiteral("0.00"));
  if (name == u"standard") return formatNumber(value, QStringLiteral("#,##0.00"));
  if (name == u"percent") return formatNumber(value, QStringLiteral("0.00%"));
  if (name == u"yes/no") return value != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
  if (name == u"true/false") return value != 0 ? QStringLiteral("True") : QStringLiteral("False");
  if (name == u"on/off") return value != 0 ? QStringLiteral("On") : QStringLiteral("Off");
  // Only a date pattern makes the number a date: the conversion to a local date and time is
  // costly, and a number pattern (by far the most common) never needs it.
  const bool named = isNamedDateFormat(name);
  if (!named && (hasDigitPlaceholder(pattern) || !isDatePattern(pattern)))
    return formatNumber(value, pattern);
  const QDateTime asDate = FromDateSerial(value);
  // A number beyond the date range cannot be shown as a date.
  if (!asDate.isValid()) return CStr(value);
  if (named) {
    // The value tells which parts it has: 0.5 is a time, 2 a date and 2.5 both. 0 counts as a
    // time, midnight.
    const DateKind kind = std::trunc(value) == 0       ? DateKind::TimeOnly
                          : value == std::trunc(value) ? DateKind::DateOnly
                                                       : DateKind::DateTime;
    return *namedDateFormat(asDate, pattern, kind);
  }
  return formatDateTokens(asDate, pattern);
}

namespace detail {
QString formatNumberGeneral(double value, const QString& pattern) {
  // The qualified name reaches the function in the unnamed namespace; without it this one would
  // call itself.
  return tarvo::formatNumberGeneral(value, pattern);
}
}  // namespace detail

QString Format(const QDateTime& value, const QString& pattern) {
  return formatDate(value, pattern, DateKind::DateTime);
}

QString Format(const QDate& value, const QString& pattern) {
  return formatDate(QDateTime(value, QTime(0, 0)), pattern, DateKind::DateOnly);
}

QString Format(const QTime& value, const QString& pattern) {
  // QDateTime replaces an invalid time on a valid date with midnight, so the test has to come
  // before it is built.
  if (!value.isValid()) return QString();
  return formatDate(QDateTime(kSerialBase, value), pattern, DateKind::TimeOnly);
}

QString Format(const QString& value, const QString& pattern) {
  if (pattern.isEmpty()) return value;
  if (pattern == u">") return UCase(value);
  if (pattern == u"<") return LCase(value);
  double number = 0;
  // A text that reads as a number is formatted as one: "1234.5" in "#,##0.00" gives "1,234.50".
  // Other texts come back unchanged.
  if (parseNumberText(value, number) == NumberParse::Ok) return Format(number, pattern);
  return value;
}

QString Format(const char* value, const QString& pattern) {
  return Format(QString::fromUtf8(value), pattern);
}

QString Format(const QVariant& value, const QString& pattern) {
  switch (value.metaType().id()) {
    case QMetaType::UnknownType:
      return QString();
    case QMetaType::Bool:
      // With a pattern a boolean is formatted as -1 or 0, so "Yes/No" gives "Yes" for True.
      return pattern.isEmpty() ? CStr(value.toBool())
                               : Format(value.toBool() ? -1.0 : 0.0, pattern);
    case QMetaType::QString:
      return Format(value.toString(), pattern);
    case QMetaType::QDateTime:
      return Format(value.toDateTime(), pattern);
    case QMetaType::QDate:
      return Format(value.toDate(), pattern);
    case QMetaType::QTime:
      return Format(value.toTime(), pattern);
    case QMetaType::Float:
      // Handled apart from double so that, without a pattern, the text is made at seven digits and
      // not at fifteen.
      return pattern.isEmpty() ? CStr(value.toFloat()) : Format(value.toDouble(), pattern);
    default:
      if (value.canConvert<double>()) {
        // Without a pattern CStr gets the variant itself, so a large 64-bit integer is printed in
        // full and does not pass through a double.
        return pattern.isEmpty() ? CStr(value) : Format(value.toDouble(), pattern);
      }
      return value.toString();
  }
}

}  // namespace tarvo
