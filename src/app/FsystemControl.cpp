#include "app/FsystemControl.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "app/basHandleError.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Character codes refused in names, in the order they are tested.
const QString kRefusedCodes = QStringLiteral("34,42,44,47,58,60,62,63,92,124");
// Character codes replaced by "_" in names.
const QString kReplacedCodes = QStringLiteral("34,42,44,47,58,60,62,63,92,124,35");

// Lets pending events run, at most about every 10 ms, while a long loop works.
class Yielder {
 public:
  Yielder() { clock_.start(); }
  void operator()() {
    if (clock_.elapsed() >= 10) {
      DoEvents();
      clock_.restart();
    }
  }

 private:
  QElapsedTimer clock_;
};

void requireColumns(const EventRows& rows, size_t n) {
  for (size_t r = 1; r <= n; ++r)
    if (rows[r].size() < 10)
      throw VbError(vbErrSubscriptOutOfRange, QString(), QStringLiteral("Subscript out of range"));
}

}  // namespace

bool DjCheckFile(const QString& path) {
  try {
    if (!gFso.FileExists(path)) return false;
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("DjCheck File"), e);
    return false;
  }
  // From here on errors are not reported: a file that vanished in between is simply not usable.
  try {
    gFso.GetAttributes(path);
    // A FIFO or a device under a music file's name is no music file (an open of it would wait).
    if (!IsRegularFile(path)) return false;
    const QString ext = gFso.GetExtensionName(path).toUpper();
    return IsDeckMusicFile(path, ext == QLatin1String("WAV") ? gFso.FileSize(path) : 0);
  } catch (...) {
    return false;
  }
}

bool IsDeckMusicFile(const QString& path, qint64 bytes) {
  const QString ext = gFso.GetExtensionName(path).toUpper();
  if (ext == QLatin1String("MP3")) return true;
  return ext == QLatin1String("WAV") && bytes >= 10240;
}

bool IsExistingFile(const QString& path) {
  try {
    if (path.isEmpty()) return false;
    const QString name = gFso.GetFileName(path);
    if (name.isEmpty()) return false;
    const QString resolved = gFso.ResolvePath(path);
    if (gFso.FileExists(resolved)) return !gFso.GetFileName(resolved).startsWith(u'.');
    if (!name.contains(u'*') && !name.contains(u'?')) return false;
    QString folder = gFso.GetParentFolderName(path);
    if (folder.isEmpty()) folder = QStringLiteral(".");
    // "*" any run of characters, "?" one character, everything else literal; case ignored.
    QString regex = QRegularExpression::escape(name);
    regex.replace(QLatin1String("\\*"), QLatin1String(".*"));
    regex.replace(QLatin1String("\\?"), QLatin1String("."));
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(regex),
                                     QRegularExpression::CaseInsensitiveOption);
    for (const QString& file : gFso.Files(folder))  // names beginning with "." are not listed
      if (pattern.match(file).hasMatch()) return true;
    return false;
  } catch (...) {
    return false;
  }
}

bool IsValidFilePath(const QString& path) {
  if (!IsExistingFile(path)) return false;
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash <= 0) return false;  // no "/", or nothing before it
  try {
    if (!gFso.FolderExists(path.left(slash))) return false;
  } catch (...) {
    return false;
  }
  return path.size() > (slash + 1) + 2;
}

void KillFile(const QString& path) {
  try {
    gFso.DeleteFile(path, false);
  } catch (...) {
    // Deliberately silent: the callers only want the file gone when it can go.
  }
}

bool FDSpace(double bytesNeeded, const QString& path) {
  try {
    // The drive that holds the path, or would hold it once it is created.
    QString existing = gFso.GetAbsolutePathName(path);
    while (!gFso.FolderExists(existing) && !gFso.FileExists(existing)) {
      const QString parent = gFso.GetParentFolderName(existing);
      if (parent.isEmpty() || parent == existing)
        throw VbError(vbErrPathNotFound, QStringLiteral("FDSpace"),
                      QStringLiteral("Path not found: ") + path);
      existing = parent;
    }
    const QString drive = gFso.GetDriveName(existing);
    const qint64 free = gFso.FreeSpace(existing);
    if (bytesNeeded > static_cast<double>(free)) {
      MsgBox(QStringLiteral(" Cannot Continue...Not Enough Free Disc Space on Drive ") + drive,
             vbCritical + vbOKOnly, QStringLiteral("Free Disc Space : ") + QString::number(free));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("FDSpace"), e);
    return false;
  }
}

bool HoldsFormatCharacter(QStringView text) {
  const QList<uint> characters = text.toUcs4();
  return std::any_of(characters.cbegin(), characters.cend(),
                     [](uint c) { return IsFormatCharacter(c); });
}

QString CleanHiddenCharacters(const QString& text, QChar controlStandIn) {
  QString out;
  out.reserve(text.size());
  for (qsizetype k = 0; k < text.size(); ++k) {
    const QChar c = text[k];
    // The format characters above the first plane (tag characters, musical symbol formatting)
    // come as a pair of surrogates.
    if (c.isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
      if (!IsFormatCharacter(QChar::surrogateToUcs4(c, text[k + 1])))
        out += QStringView(text).sliced(k, 2);
      ++k;
    } else if (IsControlCharacter(c)) {
      // Control characters would end a line of a text file or make a name no file system shows.
      out += controlStandIn;
    } else if (!IsFormatCharacter(c.unicode())) {
      out += c;
    }
  }
  return out;
}

QString CleanName(const QString& name) {
  // Format characters go first, so that a blank behind one is trimmed like any outer blank.
  QString result = Trim(CleanHiddenCharacters(name, QLatin1Char('_')));
  if (result.isEmpty()) return QString();
  for (const QString& code : kReplacedCodes.split(u','))
    result.replace(QChar(code.toInt()), QLatin1Char('_'));
  // "." and ".." name a folder itself or its parent: a name of dots only becomes underscores.
  if (result.count(QLatin1Char('.')) == result.size()) result.fill(QLatin1Char('_'));
  return result;
}

namespace {

// The message ValidateName shows for a name, "" when it passes.
QString nameProblem(const QString& name) {
  const QString trimmed = Trim(name);
  for (const QString& code : kRefusedCodes.split(u',')) {
    const QChar ch(code.toInt());
    if (trimmed.contains(ch))
      return QStringLiteral("Character ( ") + ch + QStringLiteral(" ) Not Allowed in Names !");
  }
  // A name becomes a file or folder name: empty, "." and ".." would name the folder itself or
  // its parent.
  if (trimmed.isEmpty()) return QStringLiteral("Empty Names Not Allowed !");
  if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
    return QStringLiteral("Name ( ") + trimmed + QStringLiteral(" ) Not Allowed !");
  return QString();
}

// The longest name a folder entry can have, in bytes of its UTF-8 spelling.
constexpr qsizetype kMaxNameBytes = 255;

}  // namespace

bool ValidateName(const QString& name) {
  const QString problem = nameProblem(name);
  if (problem.isEmpty()) return true;
  MsgBox(problem, vbExclamation + vbOKOnly);
  return false;
}

QString FileNameProblem(const QString& name) {
  QString problem = nameProblem(name);
  if (!problem.isEmpty()) return problem;
  const QString trimmed = Trim(name);
  // The folder listings skip names that begin with ".": such a file would vanish from the program.
  if (trimmed.startsWith(u'.')) return QStringLiteral("Names Beginning With ( . ) Not Allowed !");
  if (std::any_of(trimmed.cbegin(), trimmed.cend(), IsControlCharacter))
    return QStringLiteral("Control Characters Not Allowed in Names !");
  if (HoldsFormatCharacter(trimmed))
    return QStringLiteral(
        "Invisible Format Characters ( Direction Marks, Zero-Width Characters ) Not Allowed in "
        "Names !");
  if (trimmed.toUtf8().size() > kMaxNameBytes)
    return QStringLiteral("Name Too Long ( Limit 255 Bytes ) !");
  return QString();
}

bool ValidateFileName(const QString& name) {
  const QString problem = FileNameProblem(name);
  if (problem.isEmpty()) return true;
  MsgBox(problem, vbExclamation + vbOKOnly);
  return false;
}

bool ValidateDate(const QString& dateText) {
  const bool valid = dateText.size() == 8 && IsNumeric(dateText.left(4)) &&
                     dateText.mid(4, 1) == QLatin1String("-");
  if (!valid) {
    MsgBox(QStringLiteral("Dates Must Be Entered in the form YYYY-mmm (Eg: 2005-Dec)"), vbOKOnly);
    return false;
  }
  return true;
}

int32_t Gfade(int32_t fadeSpeed, int32_t kind) {
  const int k = kind == 2 ? 55 : 111;  // 166 / 3 and 333 / 3, rounded
  return static_cast<int32_t>(std::floor(double(fadeSpeed) * 0.0034 * double(k)));
}

void Sort(EventRows& rows) {
  try {
    if (rows.size() < 2) {
      resetT(rows);
      return;
    }
    const size_t n = rows.size() - 1;
    requireColumns(rows, n);
    struct Key {
      int seconds;
      long long number;  // element number; "Repeat" after every number
      size_t row;
    };
    std::vector<Key> keys;
    keys.reserve(n);
    for (size_t r = 1; r <= n; ++r) {
      const auto t = readScriptTime(rows[r][2]);
      if (!t) throw VbError(vbErrTypeMismatch, QString(), QStringLiteral("Type mismatch"));
      const QString& field = rows[r][1];
      bool numeric = false;
      long long number = field.trimmed().toLongLong(&numeric);
      if (field.trimmed().compare(QLatin1String("Repeat"), Qt::CaseInsensitive) == 0)
        number = std::numeric_limits<long long>::max();
      else if (!numeric)
        number = -1;  // does not read: before the numbers
      keys.push_back({*t, number, r});
    }
    DoEvents();
    if (appEnding()) return;
    // By time; equal times keep their order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.seconds < b.seconds; });
    // Within a run of one time, the rows of each track take their places in element-number order.
    for (size_t begin = 0; begin < keys.size();) {
      size_t end = begin + 1;
      while (end < keys.size() && keys[end].seconds == keys[begin].seconds) ++end;
      std::vector<bool> done(end - begin, false);
      for (size_t i = begin; i < end; ++i) {
        if (done[i - begin]) continue;
        const QString& track = rows[keys[i].row][3];
        std::vector<size_t> places;
        for (size_t j = i; j < end; ++j)
          if (!done[j - begin] && rows[keys[j].row][3] == track) {
            places.push_back(j);
            done[j - begin] = true;
          }
        std::vector<Key> mine;
        for (size_t j : places) mine.push_back(keys[j]);
        std::stable_sort(mine.begin(), mine.end(),
                         [](const Key& a, const Key& b) { return a.number < b.number; });
        for (size_t k = 0; k < places.size(); ++k) keys[places[k]] = mine[k];
      }
      begin = end;
    }
    EventRows sorted(rows.size());
    sorted[0] = std::move(rows[0]);
    for (size_t k = 0; k < keys.size(); ++k) {
      sorted[k + 1] = rows[keys[k].row];
      sorted[k + 1][0] = rows[k + 1][0];  // column 0 stays with its row number, untouched
    }
    rows = std::move(sorted);
    resetT(rows);
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("Sort"), e);
  }
}

void resetT(EventRows& rows) {
  size_t k = 1;
  try {
    if (rows.size() < 2) return;  // no rows: nothing to shift
    const size_t n = rows.size() - 1;
    requireColumns(rows, n);
    // Every time is read before any is changed, so a bad row leaves the rows as they were.
    std::vector<int> seconds(n + 1, 0);
    Yielder yield;
    for (k = 1; k <= n; ++k) {
      const auto t = readScriptTime(rows[k][2]);
      if (!t) throw VbError(vbErrTypeMismatch, QString(), QStringLiteral("Type mismatch"));
      seconds[k] = *t;
      if (k == 1 && *t == 0) return;  // already starts at 00:00:00
    }
    const long long d = seconds[1];
    for (k = 1; k <= n; ++k) {
      rows[k][2] = clockText(seconds[k] - d);
      yield();
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("resetT ") + QString::number(k), e);
  }
}

QString GetVbrQualityName(int32_t quality) {
  static const char* const kNames[] = {
      "Highest",  "Studio",          "High",       "Medium-High", "Standard-Medium",
      "Standard", "Medium-Standard", "Medium-Low", "Low",         "Lowest"};
  if (quality < 0 || quality > 9) return QString();
  return QString::fromLatin1(kNames[quality]);
}

}  // namespace tarvo
