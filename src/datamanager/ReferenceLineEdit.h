#pragma once

// One add or removal of a name on a track's reference line (a category, artist or album line of
// the track table or of the track information file). The line is the kind's head followed, for
// each name, by "," and the name; at most kMaxReferenceNames names follow the head.

#include <QString>
#include <QStringList>

namespace tarvo {

inline constexpr int kMaxReferenceNames = 10;

enum class ReferenceEditMode : int { Remove = 0, Add = 1 };

struct ReferenceLineEdit {
  QString line;          // the line after the edit (the line as given when nothing changed)
  bool changed = false;  // the line changed
  bool full = false;     // an add refused: the line already holds kMaxReferenceNames names
  QStringList elements;  // the elements of the line before the edit (an empty line: the head)
};

// Edits `line` of the kind whose head is `head` ("~ALL CATEGORIES", ...):
//  - an empty line counts as the head alone;
//  - names compare without regard to letter case and to blanks around them, the way the manager
//    lists a line's names, so " Rock" is the name Rock;
//  - an add of a name the line holds, a removal of a name it lacks and, for the artist line
//    (`artists`), the removal of the last artist change nothing;
//  - an add to a line that holds kMaxReferenceNames names or more is refused (`full`);
//  - an added name goes at the end, as given; a removal drops the first element holding the name.
ReferenceLineEdit editReferenceLine(const QString& line, const QString& head, bool artists,
                                    ReferenceEditMode mode, const QString& name);

// The head of a kind given by its name in any case ("Categories", "ARTISTS", "albums"):
// "~ALL " and the kind upper-cased.
QString referenceHead(const QString& kindName);

// A line in the order of a list of its names: the line's own head (its first element when that
// is the head, in any case; otherwise `head`), then "," and each name.
QString orderedReferenceLine(const QString& line, const QString& head, const QStringList& names);

}  // namespace tarvo
