#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <functional>
#include <utility>

#include "platform/forms/RowDelegate.h"
#include "platform/forms/VbControl.h"

namespace tarvo {

class ListView;

enum ListViewConstants : int {
  lvwAscending = 0,
  lvwDescending = 1,
  lvwColumnLeft = 0,
  lvwColumnRight = 1,
  lvwColumnCenter = 2,
};

// One row of a report-mode ListView. Its Text is column 1; SubItems(i) is column i + 1.
// The row keeps the texts of its columns as plain strings and takes each column's alignment from
// the view's column header, so that a row costs its texts and little more; the view's model asks
// the row for both. Every other kind of data (colours, check state) is kept as any tree item keeps
// it.
class ListItem : public QTreeWidgetItem {
 public:
  // The item type of every row of a ListView.
  static constexpr int kItemType = QTreeWidgetItem::UserType + 1;

  ListItem() : QTreeWidgetItem(kItemType) {}

  using QTreeWidgetItem::setText;

  QString Text() const { return text(0); }
  void setText(const QString& text) { setText(0, text); }
  // The text of a column (an empty text past the last one set), read straight from the row.
  QString text(int column) const { return texts_.value(column); }
  // The columns this row holds data for: its texts and any other data set on a column.
  int columnCount() const { return std::max(int(texts_.size()), QTreeWidgetItem::columnCount()); }
  // SubItems 1 .. column count - 1; another index raises error 380.
  QString SubItems(int index) const;
  void setSubItems(int index, const QString& text);
  const QString& Key() const { return key_; }
  const QString& Tag() const { return tag_; }
  void setTag(const QString& tag) { tag_ = tag; }
  bool Selected() const { return isSelected(); }
  void setSelected(bool selected);
  bool Checked() const { return checked_; }
  void setChecked(bool checked);
  void EnsureVisible();
  // Position in the list, from 1.
  int Index() const;
  ListView* listView() const;

  bool operator<(const QTreeWidgetItem& other) const override;
  QVariant data(int column, int role) const override;
  void setData(int column, int role, const QVariant& value) override;

 private:
  friend class ListView;
  friend class ListItemCollection;
  void checkIndex(int index) const;
  QStringList texts_;
  QString key_;
  QString tag_;
  bool checked_ = false;
};

// A column header, addressed by its 1-based position.
class ColumnHeader {
 public:
  ColumnHeader(ListView* view, int index) : view_(view), index_(index) {}
  int Index() const { return index_; }
  QString Text() const;
  void setText(const QString& text);
  // Width in twips.
  int Width() const;
  void setWidth(double twips);
  int Alignment() const;
  void setAlignment(int alignment);
  QString Key() const;

 private:
  ListView* view_;
  int index_;
};

class ColumnHeaderCollection {
 public:
  explicit ColumnHeaderCollection(ListView* view) : view_(view) {}
  // Appends a column (index 0 or Count + 1; another index raises error 380). A negative width
  // gives the standard 1440 twips.
  ColumnHeader Add(int index = 0, const QString& key = QString(), const QString& text = QString(),
                   double widthTwips = -1, int alignment = lvwColumnLeft);
  int Count() const;
  // 1-based; raises error 35600 outside 1..Count.
  ColumnHeader Item(int index) const;
  ColumnHeader operator()(int index) const { return Item(index); }
  void Clear();

 private:
  ListView* view_;
};

class ListItemCollection {
 public:
  explicit ListItemCollection(ListView* view) : view_(view) {}
  // Adds a row with its text; index 0 appends (or places it in order in a sorted view), 1..Count+1
  // inserts there. A key already in use raises error 35602; a bad index error 35600.
  ListItem* Add(int index = 0, const QString& key = QString(), const QString& text = QString());
  ListItem* Add(const QString& text) { return Add(0, QString(), text); }
  // Many rows in one step, without a redraw in between (far faster than Add row by row):
  // NewRow makes a row with the texts of its columns (Text, then SubItems(1), SubItems(2), ...)
  // that is not in the list yet and belongs to the caller; AddRows then puts such rows in the
  // list, which takes them over. They go at the end or, in a sorted view, each where the sort puts
  // it, after the rows that compare equal; rows of a batch that compare equal keep their order.
  // A caller that keeps its own record with each row passes a row it made (of a class derived
  // from ListItem, not in any list yet), which NewRow fills and returns.
  ListItem* NewRow(QStringList texts, ListItem* made = nullptr) const;
  void AddRows(const QList<ListItem*>& rows);
  int Count() const;
  // 1-based; raises error 35600 outside 1..Count.
  ListItem* Item(int index) const;
  ListItem* operator()(int index) const { return Item(index); }
  // By key; raises error 35601 when no row has it.
  ListItem* Item(const QString& key) const;
  void Remove(int index);
  void Clear();

 private:
  ListView* view_;
};

// A ListView in report view: columns with headers and one row per ListItem.
// The item delegate of every ListView: a row is one line high whatever line breaks its texts hold
// (the view gives all rows the height of the first, so one multi-line text would stretch them
// all), with the room its font's accented capitals need above the line. A list that draws its
// rows its own way derives its delegate from this one.
class OneLineRowDelegate : public AccentRoomDelegate {
 public:
  using AccentRoomDelegate::AccentRoomDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ListView : public VbControl<QTreeWidget> {
  Q_OBJECT

 public:
  explicit ListView(QWidget* parent = nullptr, const QString& name = QString());

  ColumnHeaderCollection ColumnHeaders() { return ColumnHeaderCollection(this); }
  ListItemCollection ListItems() { return ListItemCollection(this); }

  // The focused row (the last one clicked or set), or nullptr.
  ListItem* SelectedItem() const;
  void setSelectedItem(ListItem* item);

  bool Sorted() const { return sorted_; }
  void setSorted(bool sorted);
  // 0: sort on the Text; i: on SubItems(i).
  int SortKey() const { return sortKey_; }
  void setSortKey(int key);
  int SortOrder() const { return sortOrder_; }
  void setSortOrder(int order);

  bool FullRowSelect() const { return fullRowSelect_; }
  void setFullRowSelect(bool on);
  bool HideSelection() const { return hideSelection_; }
  void setHideSelection(bool on);
  bool MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }
  void setMultiSelect(bool on);
  bool Checkboxes() const { return checkboxes_; }
  void setCheckboxes(bool on);
  bool GridLines() const { return gridLines_; }
  void setGridLines(bool on);
  // The background picture, tiled behind the rows from the top left corner; a null image gives the
  // plain background again.
  const QImage& Picture() const { return picture_; }
  void setPicture(const QImage& picture);

  // Handlers. ItemClick fires for a row clicked with the mouse (after the click has made it
  // current and selected, then Click) and for a row a key made current (after it is selected).
  std::function<void(ListItem*)> onItemClick;
  std::function<void(ListItem*)> onItemCheck;
  std::function<void(int column)> onColumnClick;  // 1-based column
  std::function<void()> onClick;
  std::function<void()> onDblClick;
  // A mouse button pressed or released on the rows (button, shift, position in pixels), before the
  // list acts on it. As for every control, only while the list takes input: a disabled list (or
  // one in a disabled panel) raises none.
  std::function<void(int button, int shift, double x, double y)> onMouseDown;
  std::function<void(int button, int shift, double x, double y)> onMouseUp;

 private:
  friend class ListItem;
  friend class ColumnHeader;
  friend class ColumnHeaderCollection;
  friend class ListItemCollection;
  void resort();
  void applyHideSelection();
  QHash<QString, ListItem*> keys_;
  QStringList columnKeys_;
  QList<int> columnAlignments_;
  bool sorted_ = false;
  int sortKey_ = 0;
  int sortOrder_ = lvwAscending;
  bool fullRowSelect_ = false;
  bool hideSelection_ = true;
  bool checkboxes_ = false;
  bool gridLines_ = false;
  bool syncingChecks_ = false;
  QImage picture_;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

}  // namespace tarvo
