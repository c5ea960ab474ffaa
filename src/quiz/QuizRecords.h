#pragma once

// The text formats of a quiz: snippet and chain records, element texts and answers, and the
// track title. They are what the saved quiz files hold, so they are written exactly as shown.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tarvo {

// The three element kinds; the value is the row of the kind list.
enum QuizElementKind : int { kChainElement = 0, kSnippetElement = 1, kQuestionElement = 2 };

// Names of the kinds as the element lists show them ("Play Snippets Chain", "Play Snippet",
// "Ask Question"); an unknown kind gives "".
QString QuizElementKindName(int kind);

// One played snippet: the track id, the span in whole seconds of the track, the rate and the kind
// (1 the snippet of a Play Snippet element, 0 a chain member).
struct SnippetRecord {
  long long trackId = 0;
  int start = 0;
  int end = 0;
  double rate = 1;
  int kind = 1;
};

// "57,93,108,1,1": the five fields joined by ",", the rate in its shortest decimal form.
QString FormatSnippetRecord(const SnippetRecord& record);
// Chain records joined by ":".
QString FormatChainRecord(const std::vector<SnippetRecord>& records);
// The question record "Q".
inline const QString kQuestionRecord = QStringLiteral("Q");
// True when the record begins with "Q" (only this first character counts).
bool IsQuestionRecord(const QString& record);

// One snippet record of an element record, as a replay reads it. `playable` is false when the
// track id is not a whole number naming a track of the table, the span has start < 0 or
// end <= start, is longer than the longest snippet the quiz makes (kSnippetLengthMax) or lies past
// the end of a track of known length, or the rate is not a positive number up to 4: such a snippet
// is skipped.
struct ParsedSnippet {
  SnippetRecord record;
  bool playable = false;
};
// Splits an element record at ":" and each part at ","; a question record gives nothing. A part
// without five fields is not playable.
std::vector<ParsedSnippet> ParseElementRecord(const QString& elementRecord);
// The kind field of the first snippet record, when it reads as a number.
std::optional<int> FirstSnippetKind(const QString& elementRecord);

// The title of a track name: the text after the first " - " when the name has one; otherwise the
// text from two characters after its first "-"; the whole name when it has no "-".
QString TrackTitle(const QString& trackName);

// Answers: "artist, title" for a snippet; "(k) artist, title" for chain member k (the members
// joined by ":").
QString SnippetAnswer(const QString& artist, const QString& title);
QString ChainMemberAnswer(int k, const QString& artist, const QString& title);

// Element texts: a heading line, CR LF, then the prompt.
QString QuestionElementText(int element, int elementCount, const QString& question);
QString SnippetElementText(int element, int elementCount);
QString ChainElementText(int element, int elementCount, int chainQuantity);

// The run state of the formatted quiz: the number of elements, the element to run next and the
// text, answer and record of every element that has run (index 0 unused and empty).
class QuizRun {
 public:
  // Empties the three arrays for `elementCount` elements and makes element 1 the next one.
  void Format(int elementCount);
  // Replaces the three arrays (a loaded quiz); entries 1 to n, entry 0 is added empty.
  // ElementCount and CurrentElement stay as they are.
  void Replace(const QStringList& texts, const QStringList& answers, const QStringList& records);

  int elementCount() const { return elementCount_; }
  int currentElement() const { return currentElement_; }
  void setCurrentElement(int element) { currentElement_ = element; }
  // The number of entries after entry 0 (the element count, or a loaded quiz's n).
  int storedCount() const { return static_cast<int>(texts_.size()) - 1; }

  // Element i (1 to storedCount()); "" outside.
  QString text(int element) const;
  QString answer(int element) const;
  QString record(int element) const;
  // Setting an element outside 1..storedCount() does nothing.
  void setText(int element, const QString& text);
  void setAnswer(int element, const QString& answer);
  void setRecord(int element, const QString& record);

  // The arrays with entry 0, as the saved quiz files hold them.
  const QStringList& texts() const { return texts_; }
  const QStringList& answers() const { return answers_; }
  const QStringList& records() const { return records_; }

  bool loaded() const { return loaded_; }
  void setLoaded(bool loaded) { loaded_ = loaded; }

 private:
  int elementCount_ = 0;
  int currentElement_ = 0;
  QStringList texts_{QString()};
  QStringList answers_{QString()};
  QStringList records_{QString()};
  bool loaded_ = false;
};

}  // namespace tarvo
