#pragma once

// Saved quizzes: one folder per quiz under the "Pop Quizes" folder, holding four text files.
//
//   "Quest.Tz5"  the element texts 0..n joined by ";"
//   "Answ.Tz5"   the element answers 0..n joined by ";"
//   "Snip.Tz5"   the element records 0..n joined by ";"
//   "Qdata.Tz5"  position mode, chain quantity, snippet length, mixer name, introduction name
//                joined by "," (the same five fields as the "PopQuiz" "Settings" value)
//
// Each file is one text followed by CR LF, written as UTF-8 and atomically; entry 0 is always
// empty, so the element files begin with ";". An element text keeps its inner CR LF. Reading takes
// UTF-8 or Windows-1252 (files from older installations) and removes the one final line end.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvo {

// The snippet settings and media choices of a quiz.
struct QuizSettings {
  int positionMode = 4;   // 1 to 4
  int chainQuantity = 5;  // kChainQuantityMin..kChainQuantityMax
  int snippetLength = 5;  // kSnippetLengthMin..kSnippetLengthMax seconds
  QString mixer = QStringLiteral("None");
  QString intro = QStringLiteral("None");
};
inline constexpr int kChainQuantityMin = 1;
inline constexpr int kChainQuantityMax = 10;
inline constexpr int kSnippetLengthMin = 5;
inline constexpr int kSnippetLengthMax = 20;

// "4,5,5,None,None". A "," inside a media name is written as "_" (it would shift the fields).
QString FormatQuizSettings(const QuizSettings& settings);

// The fields of a settings text that can be taken; a field that is unset keeps the current
// value. A text without exactly five fields gives nothing at all; a mode outside 1..4 or a count
// outside its range or not a whole number leaves that field unset.
struct ParsedQuizSettings {
  std::optional<int> positionMode;
  std::optional<int> chainQuantity;
  std::optional<int> snippetLength;
  std::optional<QString> mixer;
  std::optional<QString> intro;
  // `current` with every set field taken over.
  QuizSettings appliedTo(QuizSettings current) const;
};
ParsedQuizSettings ParseQuizSettings(const QString& text);

// The three element arrays of a quiz, each with its empty entry 0, and its settings.
struct SavedQuizContent {
  QStringList texts{QString()};
  QStringList answers{QString()};
  QStringList records{QString()};
  QuizSettings settings;
  // The number of elements (entries after entry 0 of the texts).
  int elementCount() const { return static_cast<int>(texts.size()) - 1; }
};

// File names and the largest file a load reads.
inline const QString kQuestFile = QStringLiteral("Quest.Tz5");
inline const QString kAnswFile = QStringLiteral("Answ.Tz5");
inline const QString kSnipFile = QStringLiteral("Snip.Tz5");
inline const QString kQdataFile = QStringLiteral("Qdata.Tz5");
inline constexpr qint64 kSavedQuizFileLimit = 16 * 1024 * 1024;
inline constexpr int kQuizNameMaxLength = 20;
// The most elements a quiz has: the set-up adds no more, and a saved quiz with more is refused.
inline constexpr int kMaxQuizElements = 10000;

// The bytes of an element file: the entries joined by ";" (a ";" inside an entry written as ","),
// then CR LF, in UTF-8.
QByteArray EncodeElementFile(const QStringList& entries);
// The bytes of "Qdata.Tz5".
QByteArray EncodeQdataFile(const QuizSettings& settings);

// The text of one saved file as a load takes it: the bytes decoded (UTF-8, else Windows-1252) and
// the one final line end removed. Nothing for an empty, oversized or binary (NUL bytes) file.
std::optional<QString> DecodeSavedQuizFile(const QByteArray& bytes);
// All four files' texts parsed into content: n = parts of the element texts minus 1; the answers
// and records take their parts 1..n (missing parts empty, extra parts ignored); the settings are
// `current` with what "Qdata.Tz5" gives taken over.
SavedQuizContent ParseSavedQuiz(const QString& quest, const QString& answ, const QString& snip,
                                const QString& qdata, const QuizSettings& current);

// The saved quiz folders under one root folder.
class SavedQuizFolder {
 public:
  explicit SavedQuizFolder(QString root) : root_(std::move(root)) {}
  const QString& root() const { return root_; }

  // Creates the root when missing and lists the names of its subfolders in the order the file
  // system lists them. Throws VbError when the root cannot be created or read.
  QStringList ListSavedQuizzes() const;

  // The checks of a typed name before a save: "" typed, more than 20 characters (counted before
  // cleaning), then CleanName, then a cleaned name that is empty, "." or "..", or begins with ".",
  // then a name already listed or present (compared without regard to case). `name` is the
  // cleaned name (set also when refused after cleaning); `problem` the message, "" when it passes.
  struct NameCheck {
    QString name;
    QString problem;
  };
  NameCheck CheckNewName(const QString& typed, const QStringList& listed) const;

  // Writes the four files into a new folder `name` (a checked name); returns "" or the error's
  // description. A folder that exists already is refused; a failed save removes the folder it
  // created.
  QString SaveQuiz(const QString& name, const SavedQuizContent& content) const;

  // Reads and checks all four files before anything is handed back. On failure `problem` is
  // "Saved Quiz <name> Cannot Be Loaded: <file>" (or the reason the name was refused); a quiz of
  // more than kMaxQuizElements elements is refused on its "Quest.Tz5".
  struct LoadResult {
    QString problem;
    SavedQuizContent content;
    bool ok() const { return problem.isEmpty(); }
  };
  LoadResult LoadQuiz(const QString& name, const QuizSettings& current) const;

  // Deletes the folder `name` with everything in it, read-only files included; only a direct
  // child folder of the root (a link is removed as a link). Returns "" or the error's description.
  QString DeleteSavedQuiz(const QString& name) const;

  // The path of the folder of a name, or "" when the name is not a direct child's name.
  QString FolderOf(const QString& name) const;

 private:
  QString root_;
};

}  // namespace tarvo
