#pragma once

// A grid of cells for forms that keep per-cell state: columns with keys, header texts, header
// alignments, widths in pixels and number formats; rows numbered from 1; per cell a text (or a
// number shown through the column's format), text flags, a fore colour, a font, a background
// colour (-1 none) and a 32-bit item datum that is never drawn. Several cells can be selected at
// once; one cell is the current one.
//
// Cells are never edited by the grid itself: a typed character, F2, a double click or a click on
// the current cell raises onRequestEdit (with the character's code, 0 for the other gestures), and
// a form that lets the edit go on puts an editor of its own over cellBoundary(). EndEdit then
// raises onEditEnding (the form stores the new value) and onEditEnded; CancelEdit raises only
// onEditEnded. A column set with setClickToEdit raises onRequestEdit on any single click.

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/forms/VbColor.h"
#include "platform/forms/VbControl.h"

namespace tarvo {

// Text-drawing flags of a cell (they add up, as in the system's text-drawing call).
enum GridTextFlags : int {
  kGridLeft = 0,
  kGridCenter = 1,
  kGridRight = 2,
  kGridVCenter = 4,
  kGridBottom = 8,
  kGridSingleLine = 32,
};

class Grid : public VbControl<QTableWidget> {
  Q_OBJECT

 public:
  explicit Grid(QWidget* parent = nullptr, const QString& name = QString());

  // Appends a column. `headerAlignment` is a text flag (0 left, 1 centred, 2 right); a width of
  // -1 is the default width; `format` shows a number value of the column's cells: "#0" a whole
  // number, "#0.00" with that many decimals, anything after the digits is appended ("#0.00MB").
  void AddColumn(const QString& key, const QString& header = QString(), int headerAlignment = 0,
                 int widthPixels = -1, const QString& format = QString());
  // The column (from 1) of a key; 0 when no column has it.
  int ColumnIndex(const QString& key) const;
  QString ColumnKey(int column) const;

  // Removes every row; the columns stay.
  void Clear();
  // Appends an empty row.
  void AddRow();
  int Rows() const { return rowCount(); }
  int Columns() const { return columnCount(); }

  // Cells, addressed from (1, 1); an address outside the grid raises error 9.
  QString CellText(int row, int column) const;
  void setCellText(int row, int column, const QString& text);
  // A number shown through the column's format (its text reads back as shown).
  void setCellValue(int row, int column, double value);
  // Several properties at once; the ones not given keep what they had.
  void setCellDetails(int row, int column, const QString& text, std::optional<int> textFlags = {},
                      std::optional<int64_t> foreColor = {}, std::optional<QFont> font = {},
                      std::optional<int32_t> itemData = {});
  int CellTextFlags(int row, int column) const;
  int32_t CellItemData(int row, int column) const;
  void setCellItemData(int row, int column, int32_t data);
  // -1: none (the grid's own background).
  int64_t CellBackColor(int row, int column) const;
  void setCellBackColor(int row, int column, int64_t color);
  int64_t CellForeColor(int row, int column) const;
  bool CellSelected(int row, int column) const;
  void setCellSelected(int row, int column, bool selected);

  // The current cell; 0 when there is none.
  int SelectedRow() const;
  int SelectedCol() const;
  // Makes a cell the current one (and the only selected one).
  void setSelectedCell(int row, int column);

  // Drawing switched off while False.
  bool Redraw() const { return redraw_; }
  void setRedraw(bool on);

  // The colour of selected cells, with and without the focus.
  void setHighlightColors(VbColorValue focused, VbColorValue unfocused);

  // A cell's rectangle in pixels, relative to the grid's top left corner.
  QRect cellBoundary(int row, int column) const;

  // The column (from 1) whose single clicks raise an edit request.
  void setClickToEdit(int column, bool on);

  bool isEditing() const { return editRow_ > 0; }
  // Finishes the edit in progress: onEditEnding, then onEditEnded.
  void EndEdit();
  // Abandons it: onEditEnded only.
  void CancelEdit();

  std::function<void(int column)> onColumnClick;
  // The form sets cancel to refuse the edit.
  std::function<void(int row, int column, int keyAscii, bool& cancel)> onRequestEdit;
  std::function<void(int row, int column)> onEditEnding;
  std::function<void(int row, int column)> onEditEnded;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QTableWidgetItem* cell(int row, int column) const;
  void requestEdit(int row, int column, int keyAscii);
  QString formatted(int column, double value) const;

  QStringList keys_;
  QStringList formats_;
  QList<bool> clickToEdit_;
  bool redraw_ = true;
  int editRow_ = 0;
  int editColumn_ = 0;
  int pressRow_ = 0, pressColumn_ = 0;
  bool pressOnCurrent_ = false;
};

}  // namespace tarvo
