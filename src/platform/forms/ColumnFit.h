#pragma once

#include <QStringList>
#include <map>
#include <vector>

class QTreeWidget;

namespace tarvo {

// Fits a list's columns to the width the list shows them in (beside its vertical scroll bar,
// which rows bring), now and whenever the list is resized or the program sets a column's width:
// - the room the columns leave free goes to the columns of `growing` (0-based; the shares are
//   weights), on top of the widths the program gave them;
// - columns that would run past the list's edge narrow until every heading ends within it: each
//   gives up width in proportion to what it has beyond the least it needs, its heading and the
//   texts of `whole` for that column; the columns of `growing` give up width only when the others
//   have none left to give. Only a list too narrow even for that scrolls sideways.
// A width set on a column from outside becomes that column's own width.
void fitColumnsToList(QTreeWidget* list, const std::vector<std::pair<int, int>>& growing = {},
                      const std::map<int, QStringList>& whole = {});

// Widens a column until each of `texts` shows whole in a cell of the list (in the list's font,
// with the cell's margins); returns the pixels it added.
int fitColumnToTexts(QTreeWidget* list, int column, const QStringList& texts);

// The dates a library list shows ("YYYY-mmm", "0000-xxx" for none), one per month word.
QStringList libraryDateSamples();

}  // namespace tarvo
