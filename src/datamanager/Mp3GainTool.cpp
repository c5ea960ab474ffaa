#include "datamanager/Mp3GainTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "datamanager/Mp3Info.h"
#include "library/LevellingLeftovers.h"
#include "library/LibraryJournal.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/FsoErrors.h"
#include "platform/fso/SaveFaults.h"
#include "platform/fso/VerifiedCopy.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QString& programOverride() {
  static QString program;
  return program;
}

// The tool's output is read in its plain form, whatever the user's locale.
const QStringList kToolEnvironment = {QStringLiteral("LC_ALL=C")};

// Polls for the tool's end every 100 ms; the poll returns as soon as the tool ends, so a short run
// does not wait out the slice.
constexpr int kWaitSliceMs = 100;

QString pathArgument(const QString& path) {
  return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

GainToolRun run(const QStringList& arguments, bool wantStdErr, const CommandTextSink& errorBox,
                bool yield) {
  GainToolRun result;
  result.exitCode = GetCommandOutput(result.output, Mp3GainTool::Program(), arguments, gAppFolder,
                                     true, wantStdErr, false, kWaitSliceMs, {}, errorBox, yield,
                                     kToolEnvironment, &result.startError);
  // A start that failed without a reason of its own still must not read as a run.
  if (result.startError.isEmpty() && (result.exitCode == kCommandNotStarted))
    result.startError = QStringLiteral("the program could not be started");
  return result;
}

}  // namespace

const QString Mp3GainTool::kSettingsSection = QStringLiteral("MpGain");
const QString Mp3GainTool::kPathKey = QStringLiteral("ToolPath");

QString Mp3GainTool::Program() {
  if (!programOverride().isEmpty()) return programOverride();
  const QString stored = GetSetting(kSettingsSection, kPathKey).trimmed();
  return stored.isEmpty() ? QStringLiteral("mp3gain") : stored;
}

void Mp3GainTool::SetProgramOverride(const QString& program) { programOverride() = program; }

QStringList Mp3GainTool::ReadArguments(const QString& path) {
  return {QStringLiteral("-o"), QStringLiteral("-s"), QStringLiteral("c"), pathArgument(path)};
}

QStringList Mp3GainTool::ChangeArguments(const QString& path, int steps) {
  return {QStringLiteral("-g"), QString::number(steps), QStringLiteral("-q"), pathArgument(path)};
}

QStringList Mp3GainTool::AnalyseArguments(const QString& path) {
  return {QStringLiteral("-s"), QStringLiteral("s"), QStringLiteral("-o"), pathArgument(path)};
}

GainToolRun Mp3GainTool::ReadStoredValues(const QString& path) {
  return run(ReadArguments(path), false, {}, false);
}

namespace {

// A change that failed in the program's own steps: said as the tool's output would be.
GainToolRun fileFailure(const QString& reason, bool noSpace) {
  GainToolRun result;
  result.exitCode = 1;
  result.fileError = reason;
  result.output = reason;
  result.noSpace = noSpace;
  return result;
}

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Flushes a file (or a folder) to the disk; 0 or the errno.
int flushPath(const QByteArray& path, int flags) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return errno;
  const int err = saveSync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// Renames a file of a levelling to a name that must be free; VbError when it cannot.
void renameFile(const QString& from, const QString& to) {
  if (const int err = RenameNoReplace(QFile::encodeName(from), QFile::encodeName(to)))
    raiseFsError(std::error_code(err, std::generic_category()), vbErrPathFileAccess,
                 QStringLiteral("Mp3GainTool:ChangeGain"), to);
}

QString folderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Puts the levelled, flushed copy in place of the file together with the companion, as one change
// with its journal: the companion written, the file moved aside, the copy renamed to the file's
// name (the change is made from there on), the file moved aside removed. The copy is the change's
// own: a change taken back (here, or by the load that settles it after a kill) removes it too.
GainToolRun putInPlaceWith(const QString& path, const QString& copy,
                           const GainToolCompanion& companion, GainToolRun levelled) {
  const QString aside = LevellingAsidePath(path);
  JournalPlan plan;
  plan.kind = kLevellingChange;
  plan.steps = {JournalStep::scratch(JournalPath(copy)),
                JournalStep::save(JournalPath(companion.path), companion.before, companion.after),
                JournalStep::rename(JournalPath(path), JournalPath(aside)),
                JournalStep::rename(JournalPath(copy), JournalPath(path)),
                JournalStep::remove(JournalPath(aside))};
  plan.commit = 3;
  std::optional<LibraryChange> change;
  try {
    change.emplace(plan);
    SaveBytesAtomic(companion.path, companion.after, QStringLiteral("Mp3GainTool:ChangeGain"));
    renameFile(path, aside);
    renameFile(copy, path);
  } catch (const std::exception& e) {
    const auto* vb = dynamic_cast<const VbError*>(&e);
    GainToolRun failed = fileFailure(vb ? vb->description() : QString::fromLocal8Bit(e.what()),
                                     vb && vb->number() == vbErrDiskFull);
    if (change) {
      const QStringList left = change->takeBack();
      if (left.isEmpty()) {
        change->finish();
      } else {
        failed.putBackAtLoad = true;
        failed.fileError += u'\n' + left.join(u'\n');
        failed.output = failed.fileError;
        // The journal's steps are taken back at the next load only where the disk is as the
        // change left it; the copy went with what was taken back now.
        return failed;
      }
    }
    ::unlink(QFile::encodeName(copy).constData());
    return failed;
  }
  // The file is levelled. Its old bytes go, and the journal once that is on the disk; where they
  // cannot, the journal is left and the next load removes them.
  const QByteArray folder8 = QFile::encodeName(folderOf(path));
  if (SyncFolder(folder8) == 0 && ::unlink(QFile::encodeName(aside).constData()) == 0 &&
      SyncFolder(folder8) == 0)
    change->finish();
  return levelled;
}

}  // namespace

GainToolRun Mp3GainTool::ChangeGain(const QString& path, int steps,
                                    const std::optional<GainToolCompanion>& companion) {
  const QString copy = LevellingCopyPath(path);
  const QByteArray path8 = QFile::encodeName(path);
  const QByteArray copy8 = QFile::encodeName(copy);
  const QByteArray work8 = QFile::encodeName(GainToolWorkPath(copy));
  const auto removeCopy = [&] {
    ::unlink(copy8.constData());
    ::unlink(work8.constData());
  };
  struct stat original {};
  if (::stat(path8.constData(), &original) != 0) {
    // Said as the tool says it, so every caller passes the file over as before.
    const int err = errno;
    return fileFailure(QStringLiteral("Can't open ") + path + QStringLiteral(" for modifying (") +
                           systemReason(err) + u')',
                       false);
  }
  try {
    CopyFileVerified(path, copy, true);
  } catch (const VbError& e) {
    removeCopy();
    return fileFailure(e.description(), e.number() == vbErrDiskFull);
  }
  GainToolRun result = run(ChangeArguments(copy, steps), true, {}, true);
  // What the tool says of the copy, it says of the file.
  result.output.replace(copy, path);
  if (!result.started() || result.exitCode != 0) {
    removeCopy();
    return result;
  }
  // The levelled file keeps the file's permissions (the tool writes its copy as a new file).
  ::chmod(copy8.constData(), original.st_mode & 07777);
  // The levelled copy on the disk before it takes the file's name; then the name on the disk.
  int err = flushPath(copy8, O_NOFOLLOW);
  if (err == 0 && companion) return putInPlaceWith(path, copy, *companion, result);
  if (err == 0 && ::rename(copy8.constData(), path8.constData()) != 0) err = errno;
  if (err != 0) {
    removeCopy();
    return fileFailure(
        QStringLiteral("Cannot put the levelled copy in place of ") + path + QStringLiteral(": ") +
            systemReason(err),
        err == ENOSPC || err == EDQUOT);
  }
  // The new name on the disk too. A folder the disk cannot flush still holds the levelled file
  // under its name: nothing is lost, and the next flush of the disk takes it.
  flushPath(QFile::encodeName(folderOf(path)), O_DIRECTORY);
  return result;
}

GainToolRun Mp3GainTool::Analyse(const QString& path, const CommandTextSink& progress,
                                 bool terminateOnCancel) {
  const bool before = gTerminateOnCancel;
  gTerminateOnCancel = terminateOnCancel;
  GainToolRun result = run(AnalyseArguments(path), false, progress, true);
  gTerminateOnCancel = before;
  return result;
}

std::optional<double> Mp3GainTool::ParseNumber(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double value = t.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

StoredGainValues Mp3GainTool::ParseStoredValues(const QString& output) {
  StoredGainValues values;
  const qsizetype lf = output.indexOf(QLatin1Char('\n'));
  if (lf < 0) return values;
  QString line = output.mid(lf + 1);
  const qsizetype end = line.indexOf(QLatin1Char('\n'));
  if (end >= 0) line.truncate(end);
  if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  const QStringList fields = line.split(QLatin1Char('\t'));
  if (fields.size() != 11) return values;
  values.dbGain = ParseNumber(fields[2]);
  values.maxAmplitude = ParseNumber(fields[3]);
  return values;
}

StoredGainValues Mp3GainTool::ExactStoredValues(const GainToolRun& run, const QString& path) {
  StoredGainValues values;
  if (run.exitCode != 0) return values;
  values = ParseStoredValues(run.output);
  if (values.dbGain && !StoredGainIsExact(*values.dbGain, ReadUndoRecord(path)))
    values.dbGain.reset();
  return values;
}

bool Mp3GainTool::StoredGainIsExact(double dbGain, const std::optional<GainUndoRecord>& undo) {
  // The tool writes its cap as 9.999999; a true value this close to it is analysed again too.
  constexpr double kCap = 9.9;
  if (!undo || undo->left != undo->right) return false;
  const double beforeChanges = dbGain - undo->left * Mp3Info::kGainStepDb;
  return std::abs(dbGain) < kCap && std::abs(beforeChanges) < kCap;
}

namespace {

quint32 littleEndian32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

std::optional<int> undoSteps(const QByteArray& text) {
  QByteArray t = text.trimmed();
  if (t.startsWith('+')) t.remove(0, 1);
  if (t.isEmpty() || t.size() > 6) return std::nullopt;
  bool ok = false;
  const int steps = t.toInt(&ok);
  if (!ok) return std::nullopt;
  return steps;
}

}  // namespace

std::optional<GainUndoRecord> Mp3GainTool::ParseUndoRecord(const QByteArray& tail) {
  constexpr qsizetype kFooter = 32;
  qsizetype footer = tail.size() - kFooter;
  if (footer < 0) return GainUndoRecord{};
  if (std::memcmp(tail.constData() + footer, "APETAGEX", 8) != 0) {
    // An ID3v1 tag after the APE tag.
    if (tail.size() < 128 + kFooter || std::memcmp(tail.constData() + tail.size() - 128, "TAG", 3))
      return GainUndoRecord{};
    footer = tail.size() - 128 - kFooter;
    if (std::memcmp(tail.constData() + footer, "APETAGEX", 8) != 0) return GainUndoRecord{};
  }
  const char* f = tail.constData() + footer;
  const quint32 size = littleEndian32(f + 12);  // the items and the footer
  const quint32 count = littleEndian32(f + 16);
  if (size < kFooter || size - kFooter > quint32(footer)) return std::nullopt;
  qsizetype at = footer - qsizetype(size - kFooter);
  const qsizetype end = footer;
  for (quint32 i = 0; i < count; ++i) {
    if (end - at < 9) return std::nullopt;
    const quint32 length = littleEndian32(tail.constData() + at);
    at += 8;
    const qsizetype nul = tail.indexOf('\0', at);
    if (nul < 0 || nul >= end) return std::nullopt;
    const QByteArray key = tail.mid(at, nul - at);
    at = nul + 1;
    if (length > quint32(end - at)) return std::nullopt;
    const QByteArray value = tail.mid(at, qsizetype(length));
    at += qsizetype(length);
    if (key.compare("MP3GAIN_UNDO", Qt::CaseInsensitive) != 0) continue;
    const QList<QByteArray> parts = value.split(',');
    if (parts.size() < 2) return std::nullopt;
    const auto left = undoSteps(parts[0]);
    const auto right = undoSteps(parts[1]);
    if (!left || !right) return std::nullopt;
    return GainUndoRecord{*left, *right};
  }
  return GainUndoRecord{};
}

std::optional<GainUndoRecord> Mp3GainTool::ReadUndoRecord(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 size = file.size();
  const qint64 from = size > kUndoTailBytes ? size - kUndoTailBytes : 0;
  if (!file.seek(from)) return std::nullopt;
  const QByteArray tail = file.read(size - from);
  if (tail.size() != size - from) return std::nullopt;
  return ParseUndoRecord(tail);
}

QStringList Mp3GainTool::AnalysisFields(const QString& output) {
  QString text = output;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\t"));
  text.replace(QLatin1Char('\n'), QLatin1Char('\t'));
  text.replace(QLatin1Char('\r'), QLatin1Char('\t'));
  return text.split(QLatin1Char('\t'));
}

std::optional<GainAnalysis> Mp3GainTool::ParseAnalysis(const QStringList& fields) {
  if (fields.size() < 19) return std::nullopt;
  const auto db = ParseNumber(fields[8]);
  const auto amp = ParseNumber(fields[9]);
  const auto maxGain = ParseNumber(fields[10]);
  const auto minGain = ParseNumber(fields[11]);
  if (!db || !amp || !maxGain || !minGain) return std::nullopt;
  const double hi = std::nearbyint(*maxGain), lo = std::nearbyint(*minGain);
  if (hi < -32768 || hi > 32767 || lo < -32768 || lo > 32767) return std::nullopt;
  return GainAnalysis{*db, *amp, int(hi), int(lo)};
}

std::optional<int> Mp3GainTool::ParseProgressLine(const QString& line) {
  const QStringList pieces = line.split(QLatin1Char(' '));
  QString digits;
  if (pieces.size() == 7 && pieces[3] == QLatin1String("of") &&
      pieces[5] == QLatin1String("bytes")) {
    digits = pieces[2].left(1);
  } else if (pieces.size() == 6 && pieces[2] == QLatin1String("of") &&
             pieces[4] == QLatin1String("bytes")) {
    digits = pieces[1].left(2);
  } else {
    return std::nullopt;
  }
  bool ok = false;
  const int percent = digits.toInt(&ok);
  if (!ok || percent < 0) return std::nullopt;
  return percent;
}

bool Mp3GainTool::ReportsNoTempSpace(const QString& output) {
  return output.contains(QLatin1String("not enough temp space on disk"), Qt::CaseInsensitive);
}

bool Mp3GainTool::ReportsCannotOpen(const QString& output) {
  return output.contains(QLatin1String("can't open"), Qt::CaseInsensitive);
}

bool Mp3GainTool::ReportsNotLayerThree(const QString& output) {
  return output.contains(QLatin1String("not a layer III file"), Qt::CaseInsensitive);
}

bool Mp3GainTool::ReportsNoMp3Frames(const QString& output) {
  return output.contains(QLatin1String("can't find any valid MP3 frames"), Qt::CaseInsensitive);
}

QString Mp3GainTool::NotStartedMessage(const GainToolRun& run) {
  return QStringLiteral("Cannot run the loudness tool mp3gain: ") + run.startError;
}

}  // namespace tarvo
