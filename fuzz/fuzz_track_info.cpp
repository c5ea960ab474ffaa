// The two readers of the track information file: the full reader every editor uses and the
// loader's reader of the 13 fixed lines, and the repair of a damaged file. Beside crashes and
// undefined behaviour it checks that both readers read the same fixed lines and judge a file alike,
// that a file they accept is written and read back unchanged, and that the repair of any file
// gives a file every reader accepts and that a second repair keeps as it is; and that the reading
// of a file of the layout before the length line gives a file every reader accepts.

#include <QDateTime>
#include <QStringList>

#include "FuzzSupport.h"
#include "library/LibraryFolders.h"
#include "library/TrackInfoFile.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"

using namespace tarvo;

namespace {

// True when every line survives UTF-8 unchanged (a UTF-16 input may hold a lone surrogate).
bool survivesUtf8(const QStringList& lines) {
  for (const QString& line : lines) {
    if (QString::fromUtf8(line.toUtf8()) != line) return false;
  }
  return true;
}

// Writes the file to the scratch file `name` and returns its path; fails with `failure` when the
// file cannot be written.
QString writeScratch(const TrackInfoFile& file, const QString& name, const char* failure) {
  const QString copy = fuzz::scratchPath(name);
  try {
    file.write(copy);
  } catch (const VbError&) {
    fuzz::fail(failure);
  }
  return copy;
}

// The repair of the file at `path`: it is accepted, written and read back as it is, and repairing
// it again changes none of its fixed lines.
void checkRepair(const QString& path) {
  QStringList damaged;
  try {
    damaged = TrackInfoFile::readLines(path);
  } catch (const VbError&) {
    // Nothing of it can be read: the repair has nothing to keep.
  }
  const TrackInfoDefaults defaults;
  const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
  const auto measure = [] { return std::optional<double>(61.5); };
  const TrackInfoFile repaired = TrackInfoFile::makeRepaired(damaged, measure, defaults, now);
  const QStringList lines = repaired.lines();
  if (!TrackInfoFile::fromLines(lines)) fuzz::fail("a repaired file is damaged");
  const QStringList fixed = lines.mid(0, TrackInfoFile::kFixedLines);
  const QStringList again = TrackInfoFile::makeRepaired(lines, measure, defaults, now).lines();
  if (again.mid(0, TrackInfoFile::kFixedLines) != fixed)
    fuzz::fail("a second repair changed the fixed lines");
  const TrackInfoReadResult back = TrackInfoFile::read(writeScratch(
      repaired, QStringLiteral("repaired.tvf"), "a repaired file could not be written"));
  if (!back.ok()) fuzz::fail("a repaired file does not read back");
  if (survivesUtf8(lines) && back.file.lines() != lines)
    fuzz::fail("a repaired file read back differs");
}

// The file of the layout before the length line, as the one-time upgrade and a load waiting for
// it read it: what it makes holds the length given, and is written and read back as it is.
void checkEarlierLayout(const QString& path) {
  QStringList earlier;
  try {
    earlier = TrackInfoFile::readLines(path);
  } catch (const VbError&) {
    return;
  }
  const std::optional<TrackInfoFile> converted = TrackInfoFile::fromEarlierLayout(earlier, 61.5);
  if (!converted) {
    if (earlier.size() >= TrackInfoFile::kFixedLines - 1)
      fuzz::fail("a file of the earlier layout with its twelve lines was refused");
    return;
  }
  if (converted->duration != 61.5) fuzz::fail("a converted file lost its length");
  if (!survivesUtf8(converted->lines())) return;
  const TrackInfoReadResult back = TrackInfoFile::read(writeScratch(
      *converted, QStringLiteral("converted.tvf"), "a converted file could not be written"));
  if (!back.ok() || back.file.lines() != converted->lines())
    fuzz::fail("a converted file read back differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = fuzz::writeInput(QStringLiteral("t.tvf"), data, size);
  static TrackInfoFolder folder(fuzz::scratchFolder());
  const TrackInfoReadResult full = TrackInfoFile::read(path);
  const TrackInfoReadResult fast = folder.readFixedLines(QStringLiteral("t"));

  if (size <= static_cast<size_t>(kMaxTrackInfoBytes)) {
    if (full.ok() != fast.ok()) fuzz::fail("the readers judge the file differently");
    if (full.ok() && full.file.lines().mid(0, TrackInfoFile::kFixedLines) != fast.file.lines())
      fuzz::fail("the readers read different fixed lines");
  }
  if (full.ok() && fast.ok() && full.file.duration != fast.file.duration)
    fuzz::fail("the readers read different lengths");

  // The loader's plain reading of the bytes gives what the general reading of them gives, or
  // leaves the file to it.
  static SharedLineTexts texts;
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype fixed = BytesOfLines(bytes, TrackInfoFile::kFixedLines);
  if (fixed >= 0) {
    const QByteArrayView part = bytes.first(fixed);
    const std::optional<TrackInfoFile> plain = TrackInfoFile::fromPlainFixedLines(part, texts);
    const std::optional<TrackInfoFile> general =
        TrackInfoFile::fromLines(DecodeLines(part, TrackInfoFile::kFixedLines));
    if (plain &&
        (!general || plain->lines() != general->lines() || plain->duration != general->duration))
      fuzz::fail("the plain reading differs from the general one");
  }
  checkRepair(path);
  checkEarlierLayout(path);
  if (!full.ok()) return 0;

  const TrackInfoFile& file = full.file;
  const TrackMixModes modes = file.mixModes();
  if (modes.mode < 0 || modes.mode > 1 || modes.fadeOutKind < 1 || modes.fadeOutKind > 3 ||
      modes.fadeInKind < 1 || modes.fadeInKind > 3)
    fuzz::fail("mix modes outside their codes");
  const TrackInfoDefaults defaults;
  const TrackMixPair positions = file.mixPositions(defaults);
  const TrackMixPair speeds = file.fadeSpeeds(defaults);
  for (const double v : {positions.fadeOut, positions.fadeIn})
    if (!(v >= kMixPositionMin && v <= kMixPositionMax)) fuzz::fail("a position outside its range");
  for (const double v : {speeds.fadeOut, speeds.fadeIn})
    if (!(v >= kFadeSpeedMin && v <= kFadeSpeedMax)) fuzz::fail("a speed outside its range");
  (void)file.styles();
  if (!isPlausibleDuration(file.duration)) fuzz::fail("an accepted file holds no length");

  if (!survivesUtf8(file.lines())) return 0;
  const QString copy =
      writeScratch(file, QStringLiteral("copy.tvf"), "an accepted file could not be written");
  const TrackInfoReadResult back = TrackInfoFile::read(copy);
  if (!back.ok() || back.file.lines() != file.lines()) fuzz::fail("written and read back differs");

  // A single-line rewrite keeps every other line.
  try {
    TrackInfoFile::rewriteDuration(copy, 61.5);
  } catch (const VbError&) {
    fuzz::fail("a rewrite of an accepted file failed");
  }
  const TrackInfoReadResult rewritten = TrackInfoFile::read(copy);
  if (!rewritten.ok() || rewritten.file.duration != 61.5 ||
      rewritten.file.lines().mid(0, 12) != file.lines().mid(0, 12) ||
      rewritten.file.comments != file.comments)
    fuzz::fail("a rewrite changed other lines");
  return 0;
}
