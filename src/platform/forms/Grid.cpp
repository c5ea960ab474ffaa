/*
 * Wraps a table widget in an interface whose rows and columns count from 1, and runs the protocol
 * by which a form edits its cells. AddColumn and AddRow put an item in each new cell, so cell(),
 * which checks the address and shifts it to the table's 0-based one, can return a pointer its
 * callers use directly. Key presses and mouse gestures meet in requestEdit, which records the cell
 * in editRow_ and editColumn_ and asks the form. That record is the editing state, and it blocks
 * further requests until EndEdit, CancelEdit or a refusal clears it.
 */
#include "platform/forms/Grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/forms/EventBoundary.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Values kept beside the ones Qt draws from, so that a colour or a set of flags reads back as the
// number that was given, not as the resolved QColor or alignment.
constexpr int kItemDataRole = Qt::UserRole;
constexpr int kBackColorRole = Qt::UserRole + 1;
constexpr int kForeColorRole = Qt::UserRole + 2;
constexpr int kTextFlagsRole = Qt::UserRole + 3;

// Right wins over centre and bottom over vertical centre when both bits are set; with no bits the
// text goes to the top left. Flags 6 (2 + 4) give right and vertically centred. kGridSingleLine
// has no effect here.
Qt::Alignment alignmentOf(int flags) {
  Qt::Alignment a = (flags & kGridRight)    ? Qt::AlignRight
                    : (flags & kGridCenter) ? Qt::AlignHCenter
                                            : Qt::AlignLeft;
  a |= (flags & kGridBottom)    ? Qt::AlignBottom
       : (flags & kGridVCenter) ? Qt::AlignVCenter
                                : Qt::AlignTop;
  return a;
}

}  // namespace

Grid::Grid(QWidget* parent, const QString& name) : VbControl<QTableWidget>(parent) {
  setObjectName(name);
  setColumnCount(0);
  setRowCount(0);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  verticalHeader()->setVisible(false);
  // Measured from the font at construction: a font 16 pixels high gives rows of 22.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // Tested at each click, so a form may set or replace the handler after construction.
    if (onColumnClick)
      runHandler(this, "ColumnClick", [this, section] { onColumnClick(section + 1); });
  });
  // A header click must not select the column: the form decides what the click does.
  connect(horizontalHeader(), &QHeaderView::sectionPressed, this,
          [this](int) { clearSelection(); });
}

void Grid::AddColumn(const QString& key, const QString& header, int headerAlignment,
                     int widthPixels, const QString& format) {
  const int c = columnCount();
  insertColumn(c);
  auto* item = new QTableWidgetItem(header);
  item->setTextAlignment(alignmentOf(headerAlignment) | Qt::AlignVCenter);
  setHorizontalHeaderItem(c, item);
  if (widthPixels >= 0) setColumnWidth(c, widthPixels);
  // These three lists run parallel to the table's columns, entry c for column c + 1. They must
  // grow together with insertColumn, or keys, formats and click settings would shift to other
  // columns.
  keys_.append(key);
  formats_.append(format);
  clickToEdit_.append(false);
  // Rows that already exist need items in the new column too.
  for (int r = 0; r < rowCount(); ++r) setItem(r, c, new QTableWidgetItem);
}

// indexOf gives -1 for an unknown key, which becomes 0. Of duplicate keys the first column is
// found.
int Grid::ColumnIndex(const QString& key) const { return int(keys_.indexOf(key)) + 1; }

// Unlike the cell functions, a column outside the grid does not throw here: value() returns an
// empty string.
QString Grid::ColumnKey(int column) const { return keys_.value(column - 1); }

void Grid::Clear() {
  // Comes before the rows go, so that onEditEnded can still read the edited cell.
  if (isEditing()) CancelEdit();
  setRowCount(0);
}

void Grid::AddRow() {
  const int r = rowCount();
  insertRow(r);
  for (int c = 0; c < columnCount(); ++c) setItem(r, c, new QTableWidgetItem);
}

QTableWidgetItem* Grid::cell(int row, int column) const {
  // With 3 rows, rows 1 to 3 pass, while 0 and 4 throw.
  if (row < 1 || row > rowCount() || column < 1 || column > columnCount())
    throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("Grid"),
                  QStringLiteral("Subscript out of range"));
  return item(row - 1, column - 1);
}

QString Grid::CellText(int row, int column) const { return cell(row, column)->text(); }

void Grid::setCellText(int row, int column, const QString& text) {
  cell(row, column)->setText(text);
}

QString Grid::formatted(int column, double value) const {
  const QString format = formats_.value(column - 1);
  // Without a format the number has at most six significant digits: 1234567 reads "1.23457e+06".
  if (format.isEmpty()) return QString::number(value);
  // "#0" / "#0.00" followed by literal text.
  int i = 0;
  while (i < format.size() && (format[i] == u'#' || format[i] == u'0')) ++i;
  int decimals = 0;
  if (i < format.size() && format[i] == u'.') {
    ++i;
    while (i < format.size() && (format[i] == u'0' || format[i] == u'#')) {
      ++decimals;
      ++i;
    }
  }
  return QString::number(value, 'f', decimals) + format.mid(i);
}

void Grid::setCellValue(int row, int column, double value) {
  cell(row, column)->setText(formatted(column, value));
}

void Grid::setCellDetails(int row, int column, const QString& text, std::optional<int> textFlags,
                          std::optional<int64_t> foreColor, std::optional<QFont> font,
                          std::optional<int32_t> itemData) {
  QTableWidgetItem* it = cell(row, column);
  it->setText(text);
  if (textFlags) {
    it->setData(kTextFlagsRole, *textFlags);
    it->setTextAlignment(alignmentOf(*textFlags));
  }
  // A negative colour removes the drawn one but is itself stored, so CellForeColor still reads
  // negative.
  if (foreColor) {
    it->setData(kForeColorRole, qlonglong(*foreColor));
    if (*foreColor < 0)
      it->setData(Qt::ForegroundRole, QVariant());
    else
      it->setForeground(toQColor(VbColorValue(*foreColor), palette()));
  }
  if (font) it->setFont(*font);
  if (itemData) it->setData(kItemDataRole, *itemData);
}

int Grid::CellTextFlags(int row, int column) const {
  return cell(row, column)->data(kTextFlagsRole).toInt();
}

int32_t Grid::CellItemData(int row, int column) const {
  return cell(row, column)->data(kItemDataRole).toInt();
}

void Grid::setCellItemData(int row, int column, int32_t data) {
  cell(row, column)->setData(kItemDataRole, data);
}

int64_t Grid::CellBackColor(int row, int column) const {
  const QVariant v = cell(row, column)->data(kBackColorRole);
  // A missing entry, not a zero, means no colour: 0 is a colour value of its own.
  return v.isValid() ? v.toLongLong() : -1;
}

void Grid::setCellBackColor(int row, int column, int64_t color) {
  QTableWidgetItem* it = cell(row, column);
  if (color < 0) {
    it->setData(kBackColorRole, QVariant());
    it->setData(Qt::BackgroundRole, QVariant());
  } else {
    it->setData(kBackColorRole, qlonglong(color));
    // The colour is resolved against the palette once, here; a later palette change does not
    // repaint it differently.
    it->setBackground(toQColor(VbColorValue(color), palette()));
  }
}

int64_t Grid::CellForeColor(int row, int column) const {
  const QVariant v = cell(row, column)->data(kForeColorRole);
  return v.isValid() ? v.toLongLong() : -1;
}

bool Grid::CellSelected(int row, int column) const { return cell(row, column)->isSelected(); }

void Grid::setCellSelected(int row, int column, bool selected) {
  cell(row, column)->setSelected(selected);
}

int Grid::SelectedRow() const { return currentRow() + 1; }

int Grid::SelectedCol() const { return currentColumn() + 1; }

void Grid::setSelectedCell(int row, int column) {
  QTableWidgetItem* it = cell(row, column);
  setCurrentItem(it, QItemSelectionModel::ClearAndSelect);
  scrollToItem(it);
}

void Grid::setRedraw(bool on) {
  redraw_ = on;
  // Only the cell area stops drawing, not the headers. Calls do not nest: one call with true ends
  // any number with false.
  viewport()->setUpdatesEnabled(on);
  if (on) viewport()->update();
}

void Grid::setHighlightColors(VbColorValue focused, VbColorValue unfocused) {
  QPalette p = palette();
  p.setColor(QPalette::Active, QPalette::Highlight, toQColor(focused, p));
  p.setColor(QPalette::Inactive, QPalette::Highlight, toQColor(unfocused, p));
  // Selected text takes the ordinary text colour, so only the background marks a selection.
  p.setColor(QPalette::Active, QPalette::HighlightedText, p.color(QPalette::Text));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Text));
  setPalette(p);
}

QRect Grid::cellBoundary(int row, int column) const {
  const QRect r = visualItemRect(cell(row, column));
  // visualItemRect counts from the viewport, which begins after the frame and headers. With the
  // viewport at (1, 25), a cell at its origin gets (1, 25).
  return r.translated(viewport()->geometry().topLeft());
}

void Grid::setClickToEdit(int column, bool on) {
  // A column not yet added is silently ignored, so call this after AddColumn.
  if (column >= 1 && column <= clickToEdit_.size()) clickToEdit_[column - 1] = on;
}

void Grid::requestEdit(int row, int column, int keyAscii) {
  if (row < 1 || column < 1 || isEditing()) return;
  bool cancel = false;
  // Recorded before the handler runs, so that the handler sees isEditing() true and may already
  // call EndEdit or CancelEdit.
  editRow_ = row;
  editColumn_ = column;
  if (onRequestEdit)
    runHandler(this, "RequestEdit", [&] { onRequestEdit(row, column, keyAscii, cancel); });
  // The handler may have ended this edit and begun one elsewhere; a refusal must not clear that
  // other cell's record.
  if (cancel && editRow_ == row && editColumn_ == column) {
    editRow_ = 0;
    editColumn_ = 0;
  }
}

void Grid::EndEdit() {
  if (!isEditing()) return;
  const int r = editRow_, c = editColumn_;
  // Cleared before the handlers, which get the address from the copies. A handler that calls
  // EndEdit or CancelEdit again then returns at once instead of recursing.
  editRow_ = 0;
  editColumn_ = 0;
  if (onEditEnding) runHandler(this, "EditEnding", [&] { onEditEnding(r, c); });
  if (onEditEnded) runHandler(this, "EditEnded", [&] { onEditEnded(r, c); });
}

void Grid::CancelEdit() {
  if (!isEditing()) return;
  const int r = editRow_, c = editColumn_;
  editRow_ = 0;
  editColumn_ = 0;
  if (onEditEnded) runHandler(this, "EditEnded", [&] { onEditEnded(r, c); });
}

void Grid::keyPressEvent(QKeyEvent* e) {
  const QString text = e->text();
  // Codes below 32, such as Enter (13) and Escape (27), are left to the table, as are Ctrl and Alt
  // combinations.
  const bool printable = !text.isEmpty() && text[0].unicode() >= 32 &&
                         !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (currentRow() >= 0 && currentColumn() >= 0) {
    if (printable) {
      requestEdit(currentRow() + 1, currentColumn() + 1, text[0].unicode());
      // Not passed on, since the table would use the character for its own keyboard search and
      // move the current cell.
      return;
    }
    if (e->key() == Qt::Key_F2) {
      requestEdit(currentRow() + 1, currentColumn() + 1, 0);
      return;
    }
  }
  QTableWidget::keyPressEvent(e);
}

void Grid::mousePressEvent(QMouseEvent* e) {
  const QModelIndex at = indexAt(e->position().toPoint());
  pressRow_ = at.isValid() ? at.row() + 1 : 0;
  pressColumn_ = at.isValid() ? at.column() + 1 : 0;
  // Must be worked out before the base class handles the press, which makes the pressed cell
  // current; afterwards a first click would look like a click on the current cell. Shift and Ctrl
  // clicks change the selection and do not count.
  pressOnCurrent_ = at.isValid() && at == currentIndex() &&
                    !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
  QTableWidget::mousePressEvent(e);
}

void Grid::mouseReleaseEvent(QMouseEvent* e) {
  QTableWidget::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton || pressRow_ == 0) return;
  const QModelIndex at = indexAt(e->position().toPoint());
  // A release over another cell ends a drag, not a click.
  if (!at.isValid() || at.row() + 1 != pressRow_ || at.column() + 1 != pressColumn_) return;
  if (clickToEdit_.value(pressColumn_ - 1) || pressOnCurrent_)
    requestEdit(pressRow_, pressColumn_, 0);
}

void Grid::mouseDoubleClickEvent(QMouseEvent* e) {
  // The index counts from 0, as clickToEdit_ does, while requestEdit counts from 1.
  const QModelIndex at = indexAt(e->position().toPoint());
  // The first click of a tick column already toggled it.
  if (at.isValid() && !clickToEdit_.value(at.column()))
    requestEdit(at.row() + 1, at.column() + 1, 0);
  else
    QTableWidget::mouseDoubleClickEvent(e);
}

}  // namespace tarvo
