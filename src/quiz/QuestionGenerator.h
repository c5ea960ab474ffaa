#pragma once

// Questions generated from the library facts of one pool track: the fact combination of the
// track picks a list of question types, one type is drawn, and its template is filled.

#include <QString>
#include <optional>

namespace tarvo {

class QuizRandom;
class QuizRun;
class TrackPool;
struct PoolTrack;

// The combination 0 to 7 of the album, chart position and year flags.
int FactCombination(const PoolTrack& track);
// The type list of a combination ("1,2,3,4,5,6,7" for 1); "0,0" for an unknown one.
QString QuestionTypeList(int combination);
// Entry floor(r x (m - 1)) of the combination's list of m entries, so the last entry is never
// taken.
int PickQuestionType(int combination, QuizRandom& random);
// "Top 5 Hit" (1 to 5), "Top 10 Hit" (6 to 10), "Top 20 Hit" (11 to 20), else "Chart Entry" (also
// for a position that is not a whole number).
QString ChartCategory(const QString& position);

struct GeneratedQuestion {
  int type = 0;
  QString text;
  QString answer;
};

// The question of one type for a track (title from the track name, date and chart position from
// the track table, artist and album from the pool track).
GeneratedQuestion QuestionOfType(int type, int trackId, const PoolTrack& track);
// Picks a type for the combination and builds its question.
GeneratedQuestion Qany(int trackId, const PoolTrack& track, int combination, QuizRandom& random);

// Runs the current Ask Question element: draws a pool position, marks it used at once, and stores
// the element text ("Question (Element i Of n)", CR LF, the question), the answer and the record
// "Q" of element run.currentElement(). Returns the element text; nothing when every pool position
// is used (then nothing changes).
std::optional<QString> GetQuestion(TrackPool& pool, QuizRun& run, QuizRandom& random);

}  // namespace tarvo
