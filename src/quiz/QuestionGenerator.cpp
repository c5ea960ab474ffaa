/*
 * Turns one unused pool track into a question with its answer and stores both in the quiz run. The
 * album, chart position and year flags of the track choose a list of question types, one random
 * number picks a type from that list, and the template of the type is filled from the pool track
 * and the global track tables. GetQuestion drives this chain and is the only function here that
 * changes the pool or the run.
 */
#include "quiz/QuestionGenerator.h"

#include <algorithm>
#include <cmath>

#include "library/TrackTable.h"
#include "quiz/QuizRandom.h"
#include "quiz/QuizRecords.h"
#include "quiz/TrackPool.h"

namespace tarvo {

namespace {
// Returns a reference rather than a copy, so the fallback for an id outside the table has to be a
// static string that outlives the call.
const QString& tableText(const std::vector<QString>& table, int id) {
  static const QString empty;
  return id >= 0 && static_cast<size_t>(id) < table.size() ? table[id] : empty;
}
}  // namespace

// The tests exclude one another, so their order does not matter. The numbers are the indexes into
// kLists in QuestionTypeList, so both must change together.
int FactCombination(const PoolTrack& track) {
  const bool a = track.hasAlbum, c = track.hasChartPos, y = track.hasYear;
  if (!a && !c && !y) return 0;
  if (a && c && y) return 1;
  if (a && !c && y) return 2;
  if (a && c && !y) return 3;
  if (!a && c && y) return 4;
  if (!a && c && !y) return 5;
  if (a && !c && !y) return 6;
  return 7;  // year only
}

QString QuestionTypeList(int combination) {
  // A list with a single type names it twice because the pick leaves out the last entry: for "5,5"
  // m is 2 and the index is 0 for every r in [0, 1).
  static const char* const kLists[] = {"0,0",       "1,2,3,4,5,6,7", "5,7", "5,5",
                                       "1,3,4,5,7", "3,5",           "6,6", "7,7"};
  if (combination < 0 || combination > 7) return QStringLiteral("0,0");
  return QString::fromLatin1(kLists[combination]);
}

int PickQuestionType(int combination, QuizRandom& random) {
  const QStringList types = QuestionTypeList(combination).split(QLatin1Char(','));
  const int m = static_cast<int>(types.size());
  // With seven entries, r = 0.5 gives floor(3.0) = 3, which is type 4, and r = 0.99 gives
  // floor(5.94) = 5, which is type 6. The clamp keeps the index inside the list should a source
  // return a number outside [0, 1).
  const int index = std::clamp(static_cast<int>(std::floor(random.next() * (m - 1))), 0, m - 1);
  return types[index].toInt();
}

QString ChartCategory(const QString& position) {
  bool ok = false;
  // Blanks around the number are ignored. Zero, negative numbers and 21 upwards pass this test but
  // fall through the ranges to "Chart Entry".
  const long long value = position.trimmed().toLongLong(&ok);
  if (!ok) return QStringLiteral("Chart Entry");
  if (value >= 1 && value <= 5) return QStringLiteral("Top 5 Hit");
  if (value >= 6 && value <= 10) return QStringLiteral("Top 10 Hit");
  if (value >= 11 && value <= 20) return QStringLiteral("Top 20 Hit");
  return QStringLiteral("Chart Entry");
}

GeneratedQuestion QuestionOfType(int type, int trackId, const PoolTrack& track) {
  const QString title = TrackTitle(tableText(gTrackName, trackId));
  const QString& artist = track.artist;
  const QString& album = track.album;
  const QString& date = tableText(gTrackDate, trackId);
  const QString& position = tableText(gTrackHiPos, trackId);
  GeneratedQuestion q;
  q.type = type;
  switch (type) {
    case 1:
      q.text = QStringLiteral("In The year ") + date + QStringLiteral(", '") + artist +
               QStringLiteral("' Released a Single which Reached ") + position +
               QStringLiteral(" What was it called ?");
      q.answer = title;
      break;
    case 2:
      q.text = QStringLiteral("Which Artist/Band Released An Album called '") + album +
               QStringLiteral("' in the year ") + date + QStringLiteral(" ?");
      q.answer = artist;
      break;
    case 3:
      q.text = artist + QStringLiteral(" Had A ") + ChartCategory(position) +
               QStringLiteral(" With '") + title +
               QStringLiteral("' What was it's highest chart position ?");
      q.answer = position;
      break;
    case 4:
      q.text = QStringLiteral("Who Had a ") + ChartCategory(position) + QStringLiteral(" in ") +
               date + QStringLiteral(" With '") + title + QStringLiteral("' ?");
      q.answer = artist;
      break;
    case 5:
      q.text = QStringLiteral("'") + title + QStringLiteral("' Was A ") + ChartCategory(position) +
               QStringLiteral(" Hit for Which Artist/Band ?");
      q.answer = artist;
      break;
    case 6:
      q.text = QStringLiteral("Who released An Album Called '") + album +
               QStringLiteral("' From Where the Single '") + title +
               QStringLiteral("' Was Taken ?");
      q.answer = artist;
      break;
    case 7:
      q.text = QStringLiteral("In Which Year Did Artist/Band '") + artist +
               QStringLiteral("' Chart With '") + title + QStringLiteral("' ?");
      q.answer = date;
      break;
    default:
      // Type 0 and every number without a template end here; the stored type becomes 0 so that it
      // matches the text that was built.
      q.type = 0;
      q.text = QStringLiteral("Which Artist had a Chart Entry With ") + title +
               QStringLiteral(" ? (Question May Have Multiple Answers!)");
      q.answer = artist;
      break;
  }
  return q;
}

GeneratedQuestion Qany(int trackId, const PoolTrack& track, int combination, QuizRandom& random) {
  return QuestionOfType(PickQuestionType(combination, random), trackId, track);
}

std::optional<QString> GetQuestion(TrackPool& pool, QuizRun& run, QuizRandom& random) {
  const std::optional<int> position = pool.Draw(random);
  if (!position) return std::nullopt;
  // Draw only returns a position, so without this step the same track could be drawn again for a
  // later element.
  pool.markUsed(*position);
  const PoolTrack& track = pool.at(*position);
  const GeneratedQuestion q = Qany(track.trackId, track, FactCombination(track), random);
  const int element = run.currentElement();
  const QString text = QuestionElementText(element, run.elementCount(), q.text);
  // The three setters ignore an element outside the run's lists, while the text is returned in
  // either case.
  run.setAnswer(element, q.answer);
  run.setText(element, text);
  run.setRecord(element, kQuestionRecord);
  return text;
}

}  // namespace tarvo
