/*
 * Writes a quiz's texts, answers, records and settings as four files in a folder of its own, and
 * reads them back. Saving encodes each part and writes it through SaveBytesAtomic. Loading decodes
 * all four files, checks the element count and only then parses them together, because the element
 * texts fix how many entries the other two lists get. FolderOf stands in front of saving, loading
 * and deleting and turns a name that is not a direct child's into "", which each of them refuses.
 * CheckNewName is a separate step for the caller to run before SaveQuiz.
 */
#include "quiz/SavedQuiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

#include "app/FsystemControl.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Both bounds are allowed and surrounding spaces are dropped: " 7 " within 1 to 10 gives 7, while
// "5.5", "" and "11" give nothing.
std::optional<int> numberIn(const QString& text, int low, int high) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value < low || value > high) return std::nullopt;
  return value;
}

// ParseQuizSettings accepts exactly five fields, so one comma left in a name would make it drop
// the whole text.
QString mediaName(const QString& name) {
  QString safe = name;
  safe.replace(QLatin1Char(','), QLatin1Char('_'));
  // A line end inside the name would end the file's text early.
  safe.replace(QLatin1Char('\r'), QLatin1Char('_'));
  safe.replace(QLatin1Char('\n'), QLatin1Char('_'));
  return safe;
}

// CR LF is tested first, because a text ending in it also ends in LF and would otherwise keep the
// CR. At most one line end goes, so an entry that itself ends in a line break keeps its own.
QString withoutFinalLineEnd(QString text) {
  if (text.endsWith(kCrLf))
    text.chop(2);
  else if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
    text.chop(1);
  return text;
}

// Reads one saved file: nothing when it is missing, not a plain file, empty, over the cap, or
// binary.
std::optional<QString> readSavedFile(const QString& path) {
  const QFileInfo info(path);
  // Checked before reading, so that a huge file is not brought into memory.
  if (!info.isFile() || info.size() <= 0 || info.size() > kSavedQuizFileLimit) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The size was checked above; a file that grew since is refused by the decoder's own check.
  const QByteArray bytes = file.readAll();
  // readAll returns whatever it got before a failure, so the error state is what tells a partly
  // read file from a whole one.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return DecodeSavedQuizFile(bytes);
}

}  // namespace

QString FormatQuizSettings(const QuizSettings& settings) {
  return QString::number(settings.positionMode) + QLatin1Char(',') +
         QString::number(settings.chainQuantity) + QLatin1Char(',') +
         QString::number(settings.snippetLength) + QLatin1Char(',') + mediaName(settings.mixer) +
         QLatin1Char(',') + mediaName(settings.intro);
}

ParsedQuizSettings ParseQuizSettings(const QString& text) {
  ParsedQuizSettings parsed;
  const QStringList fields = text.split(QLatin1Char(','));
  // All fields stay unset here, so appliedTo then returns the current settings unchanged.
  if (fields.size() != 5) return parsed;
  // Each number is judged alone: "9,3,5,None,None" leaves the mode unset but still gives quantity
  // 3 and length 5.
  parsed.positionMode = numberIn(fields[0], 1, 4);
  parsed.chainQuantity = numberIn(fields[1], kChainQuantityMin, kChainQuantityMax);
  parsed.snippetLength = numberIn(fields[2], kSnippetLengthMin, kSnippetLengthMax);
  parsed.mixer = fields[3];
  parsed.intro = fields[4];
  return parsed;
}

// Works on its by-value copy, so the settings passed in stay as they were.
QuizSettings ParsedQuizSettings::appliedTo(QuizSettings current) const {
  if (positionMode) current.positionMode = *positionMode;
  if (chainQuantity) current.chainQuantity = *chainQuantity;
  if (snippetLength) current.snippetLength = *snippetLength;
  if (mixer) current.mixer = *mixer;
  if (intro) current.intro = *intro;
  return current;
}

QByteArray EncodeElementFile(const QStringList& entries) {
  QStringList safe;
  safe.reserve(entries.size());
  // Each entry is copied, so the caller's list keeps its ";". The entries "" and "a;b" become
  // ";a,b" and a line end.
  for (QString entry : entries) safe << entry.replace(QLatin1Char(';'), QLatin1Char(','));
  return (safe.join(QLatin1Char(';')) + kCrLf).toUtf8();
}

QByteArray EncodeQdataFile(const QuizSettings& settings) {
  return (FormatQuizSettings(settings) + kCrLf).toUtf8();
}

std::optional<QString> DecodeSavedQuizFile(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > kSavedQuizFileLimit || bytes.contains('\0'))
    return std::nullopt;
  QString text = DecodeText(bytes);
  // A file that only looks like UTF-16 (its first two bytes) can decode to halves of surrogate
  // pairs; they become U+FFFD so that the text saves and reads back the same.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A proper pair is stepped over as a whole, so that its second half is not taken for a lone
    // one.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate()) text[i] = QChar::ReplacementCharacter;
  }
  return withoutFinalLineEnd(std::move(text));
}

SavedQuizContent ParseSavedQuiz(const QString& quest, const QString& answ, const QString& snip,
                                const QString& qdata, const QuizSettings& current) {
  SavedQuizContent content;
  const QStringList texts = quest.split(QLatin1Char(';'));
  // split gives at least one part, so n is 0 for an empty text and entry 0 exists to be cleared
  // below. With ";A;B" n is 2, and answers of ";x" are filled up to "", "x", "".
  const qsizetype n = texts.size() - 1;
  const auto entries = [n](const QString& text) {
    QStringList parts = text.split(QLatin1Char(';'));
    parts[0].clear();
    parts.resize(n + 1);
    return parts;
  };
  content.texts = entries(quest);
  content.answers = entries(answ);
  content.records = entries(snip);
  content.settings = ParseQuizSettings(qdata).appliedTo(current);
  return content;
}

QString SavedQuizFolder::FolderOf(const QString& name) const {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QChar(0)))
    return QString();
  return QDir(root_).filePath(name);
}

QStringList SavedQuizFolder::ListSavedQuizzes() const {
  FileSystemObject fso;
  if (!fso.FolderExists(root_)) QDir().mkpath(root_);
  return fso.SubFolders(root_);
}

SavedQuizFolder::NameCheck SavedQuizFolder::CheckNewName(const QString& typed,
                                                         const QStringList& listed) const {
  NameCheck check;
  if (typed.isEmpty()) {
    check.problem = QStringLiteral("Please Enter A Name To Save this Quiz As !");
    return check;
  }
  if (typed.size() > kQuizNameMaxLength) {
    check.problem =
        QStringLiteral("Quiz Names can't be longer than 20 characters, Please rename !");
    return check;
  }
  check.name = CleanName(typed);
  check.problem = FileNameProblem(check.name);
  if (!check.problem.isEmpty()) return check;
  // The list is tried first, and the disk is read only when it has no match. Plain files count
  // too, since a folder cannot be made under a name they hold.
  bool taken = false;
  for (const QString& row : listed)
    taken = taken || row.compare(check.name, Qt::CaseInsensitive) == 0;
  if (!taken) {
    // A folder made since the list was filled, in any letter case.
    const QDir root(root_);
    for (const QString& entry :
         root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      taken = taken || entry.compare(check.name, Qt::CaseInsensitive) == 0;
  }
  if (taken)
    check.problem = QStringLiteral("Name: ") + check.name +
                    QStringLiteral(" Already Exists, Please Choose Another Name !");
  return check;
}

QString SavedQuizFolder::SaveQuiz(const QString& name, const SavedQuizContent& content) const {
  const QString folder = FolderOf(name);
  if (folder.isEmpty()) return QStringLiteral("Bad file name or number");
  FileSystemObject fso;
  // This block removes nothing when it fails, because the folder may belong to an older quiz. Once
  // CreateFolder has succeeded the folder is this save's own, and the next block may remove it.
  try {
    if (!fso.FolderExists(root_)) QDir().mkpath(root_);
    fso.CreateFolder(folder);
  } catch (const std::exception& e) {
    return describeError(e);
  }
  try {
    const QString source = QStringLiteral("SaveQuiz");
    SaveBytesAtomic(QDir(folder).filePath(kQuestFile), EncodeElementFile(content.texts), source);
    SaveBytesAtomic(QDir(folder).filePath(kAnswFile), EncodeElementFile(content.answers), source);
    SaveBytesAtomic(QDir(folder).filePath(kSnipFile), EncodeElementFile(content.records), source);
    SaveBytesAtomic(QDir(folder).filePath(kQdataFile), EncodeQdataFile(content.settings), source);
  } catch (const std::exception& e) {
    // A half-written quiz would load as damaged: the folder made here goes again.
    QDir(folder).removeRecursively();
    return describeError(e);
  }
  return QString();
}

SavedQuizFolder::LoadResult SavedQuizFolder::LoadQuiz(const QString& name,
                                                      const QuizSettings& current) const {
  LoadResult result;
  const QString folder = FolderOf(name);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    result.problem = QStringLiteral("Saved Quiz ") + name + QStringLiteral(" Cannot Be Loaded: ") +
                     QStringLiteral("the folder is missing");
    return result;
  }
  std::optional<QString> texts[4];
  // The settings file comes first here, so texts[0] goes in as the fourth text of ParseSavedQuiz.
  const QString files[4] = {kQdataFile, kQuestFile, kAnswFile, kSnipFile};
  for (int i = 0; i < 4; ++i) {
    texts[i] = readSavedFile(QDir(folder).filePath(files[i]));
    if (!texts[i]) {
      result.problem =
          QStringLiteral("Saved Quiz ") + name + QStringLiteral(" Cannot Be Loaded: ") + files[i];
      return result;
    }
  }
  // The number of ";" equals the element count, so the limit is tested before anything is split:
  // 10000 pass, 10001 do not.
  if (texts[1]->count(QLatin1Char(';')) > kMaxQuizElements) {
    result.problem = QStringLiteral("Saved Quiz ") + name + QStringLiteral(" Cannot Be Loaded: ") +
                     kQuestFile +
                     QStringLiteral(" holds more than %1 elements").arg(kMaxQuizElements);
    return result;
  }
  result.content = ParseSavedQuiz(*texts[1], *texts[2], *texts[3], *texts[0], current);
  return result;
}

QString SavedQuizFolder::DeleteSavedQuiz(const QString& name) const {
  const QString folder = FolderOf(name);
  if (folder.isEmpty()) return QStringLiteral("Bad file name or number");
  const QFileInfo info(folder);
  try {
    // Asked before isDir, which follows a link and would send a link to a folder on to
    // DeleteFolder.
    if (info.isSymLink()) {
      // Only the link is the quiz's; what it points at is left alone.
      if (!QFile::remove(folder)) return QStringLiteral("Permission denied");
      return QString();
    }
    if (!info.isDir()) return QStringLiteral("Path not found");
    FileSystemObject fso;
    fso.DeleteFolder(folder, true);
  } catch (const std::exception& e) {
    return describeError(e);
  }
  return QString();
}

}  // namespace tarvo
