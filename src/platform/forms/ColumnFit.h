#pragma once

#include <QStringList>
#include <vector>

class QTreeWidget;

namespace tarvo {

// Gives a list's spare width to some of its columns whenever the list is resized: each column of
// `growing` (0-based) gets its width as it stands now plus its share of the room the columns leave
// free in the list (the shares are weights). A list narrower than its columns keeps them as they
// stand now and scrolls.
void growColumnsWithList(QTreeWidget* list, const std::vector<std::pair<int, int>>& growing);

// Widens a column until each of `texts` shows whole in a cell of the list (in the list's font,
// with the cell's margins); returns the pixels it added.
int fitColumnToTexts(QTreeWidget* list, int column, const QStringList& texts);

// The dates a library list shows ("YYYY-mmm", "0000-xxx" for none), one per month word.
QStringList libraryDateSamples();

}  // namespace tarvo
