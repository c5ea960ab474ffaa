/*
 * Converts between snippet data and the text records of quiz elements, builds the texts shown for
 * an element, and keeps the texts, answers and records of a run. A record is either a question,
 * marked by a leading "Q", or one or more snippets joined by ":" with five comma-separated fields
 * each. Parsing treats a record as untrusted text and marks what can be played. The run's three
 * lists share one numbering that starts at 1, with an empty entry at 0.
 */
#include "quiz/QuizRecords.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "library/TrackTable.h"
#include "quiz/SavedQuiz.h"

namespace tarvo {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Gives nothing for text that is not entirely a whole number or does not fit: " 12 " gives 12,
// "12.5" and "" give nothing.
std::optional<long long> wholeNumber(const QString& text) {
  bool ok = false;
  const long long value = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}
}  // namespace

QString QuizElementKindName(int kind) {
  switch (kind) {
    case kChainElement:
      return QStringLiteral("Play Snippets Chain");
    case kSnippetElement:
      return QStringLiteral("Play Snippet");
    case kQuestionElement:
      return QStringLiteral("Ask Question");
    default:
      return QString();
  }
}

// Track 12 from 30 to 45 at rate 1.05 and kind 2 becomes "12,30,45,1.05,2". The rate is written
// with the fewest digits that read back as the same number, and QString::number uses a decimal
// point in every locale, so it never adds a comma that would break the five fields.
QString FormatSnippetRecord(const SnippetRecord& record) {
  return QString::number(record.trackId) + QLatin1Char(',') + QString::number(record.start) +
         QLatin1Char(',') + QString::number(record.end) + QLatin1Char(',') +
         QString::number(record.rate, 'g', QLocale::FloatingPointShortest) + QLatin1Char(',') +
         QString::number(record.kind);
}

// A chain of one gives the same text as a single snippet, so ParseElementRecord needs no separate
// case for it. No records give an empty text.
QString FormatChainRecord(const std::vector<SnippetRecord>& records) {
  QStringList parts;
  for (const SnippetRecord& record : records) parts << FormatSnippetRecord(record);
  return parts.join(QLatin1Char(':'));
}

// Snippet records begin with a number, so the first letter is enough to tell the two forms apart.
bool IsQuestionRecord(const QString& record) { return record.startsWith(QLatin1Char('Q')); }

namespace {

// A span the quiz takes lies inside its track, except in a track shorter than a snippet, where it
// starts at 0 and may run past the end. A track of unknown length is taken at its word.
bool withinTrack(long long id, long long start, long long end) {
  // The id is used as an index without a check, so the caller must have passed it through
  // isValidTrackId.
  const double duration = gTrackDuration[static_cast<size_t>(id)];
  if (!std::isfinite(duration) || duration <= 0) return true;
  // The length is rounded up: in a track of 200.4 an end of 201 is accepted, and 202 only when the
  // start is 0.
  return start == 0 || static_cast<double>(end) <= std::ceil(duration);
}

}  // namespace

// Gives one entry for each part, in order, so a damaged part keeps its place in the chain as a
// default entry. A question gives an empty list, while an empty record gives one default entry
// because split returns one empty part.
std::vector<ParsedSnippet> ParseElementRecord(const QString& elementRecord) {
  std::vector<ParsedSnippet> result;
  if (IsQuestionRecord(elementRecord)) return result;
  for (const QString& part : elementRecord.split(QLatin1Char(':'))) {
    ParsedSnippet snippet;
    const QStringList fields = part.split(QLatin1Char(','));
    if (fields.size() == 5) {
      const auto id = wholeNumber(fields[0]);
      const auto start = wholeNumber(fields[1]);
      const auto end = wholeNumber(fields[2]);
      bool rateOk = false;
      const double rate = fields[3].trimmed().toDouble(&rateOk);
      const auto kind = wholeNumber(fields[4]);
      if (id && start && end && kind && rateOk) {
        // Start and end are compared as long long before they are narrowed, so the casts to int
        // below cannot overflow. If the span is bad, both become 0 while the id, rate and kind are
        // kept.
        const bool inRange = *start >= 0 && *end > *start && *end <= INT32_MAX;
        snippet.record = {*id, inRange ? static_cast<int>(*start) : 0,
                          inRange ? static_cast<int>(*end) : 0, rate,
                          static_cast<int>(std::clamp<long long>(*kind, INT32_MIN, INT32_MAX))};
        // The order matters: inRange guards the subtraction, and isValidTrackId must come before
        // withinTrack, which indexes the duration table. The rate must be above 0 and at most 4.
        snippet.playable = inRange && isValidTrackId(*id) && std::isfinite(rate) && rate > 0 &&
                           rate <= 4 && *end - *start <= kSnippetLengthMax &&
                           withinTrack(*id, *start, *end);
      }
    }
    result.push_back(snippet);
  }
  return result;
}

// Looks only at the first part and its fifth field, without checking the other fields:
// "12,30,45,1,2:7,0,15,1,3" gives 2. A kind that does not fit an int gives nothing here, whereas
// ParseElementRecord clamps it.
std::optional<int> FirstSnippetKind(const QString& elementRecord) {
  if (IsQuestionRecord(elementRecord)) return std::nullopt;
  const QString first = elementRecord.section(QLatin1Char(':'), 0, 0);
  const QStringList fields = first.split(QLatin1Char(','));
  if (fields.size() < 5) return std::nullopt;
  const auto kind = wholeNumber(fields[4]);
  if (!kind || *kind < INT32_MIN || *kind > INT32_MAX) return std::nullopt;
  return static_cast<int>(*kind);
}

QString TrackTitle(const QString& trackName) {
  // "Artist - Title": the text after the first " - ", so a hyphen inside the artist's name
  // ("X-Ray - Song") does not cut the title.
  const qsizetype spaced = trackName.indexOf(QLatin1String(" - "));
  // In "X-Ray - Song" the separator is found at 5, so the title starts at 8 and is "Song".
  if (spaced >= 0) return trackName.mid(spaced + 3);
  const qsizetype dash = trackName.indexOf(QLatin1Char('-'));
  if (dash < 0) return trackName;
  return trackName.mid(dash + 2);
}

QString SnippetAnswer(const QString& artist, const QString& title) {
  return artist + QStringLiteral(", ") + title;
}

// For k = 2 the result is "(2) Artist, Title", the single-snippet answer with its place in the
// chain in front.
QString ChainMemberAnswer(int k, const QString& artist, const QString& title) {
  return QStringLiteral("(") + QString::number(k) + QStringLiteral(") ") +
         SnippetAnswer(artist, title);
}

QString QuestionElementText(int element, int elementCount, const QString& question) {
  return QStringLiteral("Question (Element ") + QString::number(element) + QStringLiteral(" Of ") +
         QString::number(elementCount) + QStringLiteral(")") + kCrLf + question;
}

QString SnippetElementText(int element, int elementCount) {
  return QStringLiteral("Play Snippet (Element ") + QString::number(element) +
         QStringLiteral(" Of ") + QString::number(elementCount) + QStringLiteral(")") + kCrLf +
         QStringLiteral("Who was the Artist And Track Just Played ?");
}

QString ChainElementText(int element, int elementCount, int chainQuantity) {
  return QStringLiteral("Play Snippet String (Element ") + QString::number(element) +
         QStringLiteral(" Of ") + QString::number(elementCount) + QStringLiteral(")") + kCrLf +
         QStringLiteral("Who Were the ") + QString::number(chainQuantity) +
         QStringLiteral(" Artists And Tracks Snippets Just Played ?");
}

// Starts a blank run at element 1. Each list gets one entry more than there are elements so that
// element n sits at index n; a negative count is treated as 0.
void QuizRun::Format(int elementCount) {
  elementCount_ = std::max(0, elementCount);
  currentElement_ = 1;
  // Filling with size 0 empties the list, so the resize after it creates only blank entries and no
  // old text survives.
  texts_.fill(QString(), 0);
  texts_.resize(elementCount_ + 1);
  answers_ = texts_;
  records_ = texts_;
}

// The number of texts decides the size of all three lists. With 3 texts, 2 answers and 5 records,
// answer 3 is empty and records 4 and 5 are dropped.
void QuizRun::Replace(const QStringList& texts, const QStringList& answers,
                      const QStringList& records) {
  const qsizetype n = texts.size();
  texts_ = QStringList{QString()} + texts;
  answers_ = QStringList{QString()} + answers.mid(0, n);
  records_ = QStringList{QString()} + records.mid(0, n);
  answers_.resize(n + 1);
  records_.resize(n + 1);
}

namespace {
// Index 0 is refused like one past the end, so reading an element that does not exist gives an
// empty text.
QString entry(const QStringList& list, int element) {
  return element >= 1 && element < list.size() ? list[element] : QString();
}
// A write outside the list is ignored and never makes it grow; only Format and Replace set the
// size.
void setEntry(QStringList& list, int element, const QString& text) {
  if (element >= 1 && element < list.size()) list[element] = text;
}
}  // namespace

QString QuizRun::text(int element) const { return entry(texts_, element); }
QString QuizRun::answer(int element) const { return entry(answers_, element); }
QString QuizRun::record(int element) const { return entry(records_, element); }
void QuizRun::setText(int element, const QString& text) { setEntry(texts_, element, text); }
void QuizRun::setAnswer(int element, const QString& answer) { setEntry(answers_, element, answer); }
void QuizRun::setRecord(int element, const QString& record) { setEntry(records_, element, record); }

}  // namespace tarvo
