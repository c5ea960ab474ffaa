#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/forms/VbControl.h"

namespace tarvo {

// A list box: 0-based rows, each with its text and a number (ItemData).
class ListBox : public VbControl<QListWidget> {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr, const QString& name = QString());

  // Adds a row at `index` (-1: at the end, or in order when Sorted). Raises error 5 for an index
  // past ListCount.
  void AddItem(const QString& text, int index = -1);
  // Adds the rows at the end (in order when Sorted) in one insertion, as AddItem one by one would
  // leave them; NewIndex is the last row added.
  void AddItems(const QStringList& texts);
  // Raises error 5 for an index outside 0..ListCount-1.
  void RemoveItem(int index);
  void Clear();
  // The row's text; "" outside 0..ListCount-1.
  QString List(int index) const;
  // Raises error 381 outside 0..ListCount-1.
  void setList(int index, const QString& text);
  int ListCount() const { return count(); }
  // The current row, -1 when none.
  int ListIndex() const { return currentRow(); }
  // -1 clears the current row; other values outside 0..ListCount-1 raise error 380.
  void setListIndex(int index);
  // The row added last (-1 when none).
  int NewIndex() const { return newIndex_; }
  // Raise error 381 outside 0..ListCount-1.
  int ItemData(int index) const;
  void setItemData(int index, int data);
  bool Selected(int index) const;
  void setSelected(int index, bool selected);
  int SelCount() const { return int(selectedItems().size()); }
  // 0 none (one row), 1 simple (click toggles), 2 extended (Shift and Ctrl).
  int MultiSelect() const { return multiSelect_; }
  void setMultiSelect(int mode);
  int TopIndex() const;
  void setTopIndex(int index);
  // Rows added with AddItem without an index go in order, compared case-insensitively.
  bool Sorted() const { return sorted_; }
  void setSorted(bool sorted);

  // Click fires when the current row changes from code, and after a mouse click or key that
  // changed the current row or the selection, once the list has both: the clicked row is current
  // and selected (toggled in a list with MultiSelect 1, as Shift and Ctrl say with 2).
  std::function<void()> onClick;
  std::function<void()> onDblClick;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

 private:
  // Runs the list's own handling of one input event; a Click it caused fires after it.
  template <class Handle>
  void userInput(Handle&& handle);
  void changed();
  int inputDepth_ = 0;
  bool clickPending_ = false;
  void checkIndex(int index, int error) const;
  int multiSelect_ = 0;
  bool sorted_ = false;
  int newIndex_ = -1;
};

}  // namespace tarvo
