/*
 * Implements a flat, multi-column list with 1-based rows and columns on top of a tree widget,
 * where each row is a top-level item holding its own texts. Rows and columns are reached through
 * small collection objects that work directly on the view's state: column keys and alignments, the
 * key-to-row map and the sort settings. Row comparison and cell alignment read that same state
 * back from the view while Qt sorts or paints. Mouse, key and header events run first through Qt's
 * handling or the handlers, in a fixed order, and changes of check marks made by code are flagged
 * so that they raise no ItemCheck.
 */
#include "platform/forms/ListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <algorithm>

#include "platform/forms/EventBoundary.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Throws and never returns, so callers can use a checked index or pointer on the next line without
// another branch.
[[noreturn]] void raiseError(int number, const char* member, const char* description) {
  throw VbError(number, QString::fromLatin1(member), QString::fromLatin1(description));
}

constexpr int kIndexOutOfBounds = 35600;
constexpr int kElementNotFound = 35601;
constexpr int kKeyNotUnique = 35602;
constexpr int kDefaultColumnTwips = 1440;

// A value that is neither right nor center falls through to left.
Qt::Alignment qtAlignment(int alignment) {
  switch (alignment) {
    case lvwColumnRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case lvwColumnCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// Runs a mouse handler of the list with the event's button, shift state and position.
void runMouseHandler(ListView* list, const char* event,
                     const std::function<void(int, int, double, double)>& handler,
                     const QMouseEvent& e) {
  // The position goes to the handler in pixels as Qt gives it, without conversion to twips.
  if (!handler) return;
  runHandler(list, event, [&] {
    handler(vbButtons(e.button()), vbShift(e.modifiers()), e.position().x(), e.position().y());
  });
}

}  // namespace

// ---- ListItem ----

ListView* ListItem::listView() const { return static_cast<ListView*>(treeWidget()); }

// Index 0 is the row's own text, so it is refused here. With three columns, 1 and 2 pass and 3
// raises. The limit is the number of added columns, not Qt's column count, which stays at 1 even
// when none was added. A row that is in no view has no columns, so any index raises.
void ListItem::checkIndex(int index) const {
  const ListView* view = listView();
  const int columns = view ? int(view->columnKeys_.size()) : 0;
  if (index < 1 || index >= columns)
    raiseError(vbErrInvalidPropertyValue, "ListItem:SubItems", "Invalid property value");
}

QString ListItem::SubItems(int index) const {
  checkIndex(index);
  return text(index);
}

void ListItem::setSubItems(int index, const QString& text) {
  checkIndex(index);
  setText(index, text);
}

// In a single-selection list the row is made current as well, because SelectedItem() looks at the
// current row before the selection. Unselecting, or selecting in a multi-selection list, changes
// only this row's selection flag.
void ListItem::setSelected(bool selected) {
  ListView* view = listView();
  if (selected && view && view->selectionMode() == QAbstractItemView::SingleSelection) {
    view->setCurrentItem(this);
    return;
  }
  QTreeWidgetItem::setSelected(selected);
}

// The state is kept in checked_ even while check boxes are off, and setCheckboxes(true) draws it
// later. The syncing flag makes the view's itemChanged handler return early, so a check set from
// code raises no ItemCheck.
void ListItem::setChecked(bool checked) {
  checked_ = checked;
  ListView* view = listView();
  if (view && view->checkboxes_) {
    view->syncingChecks_ = true;
    setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    view->syncingChecks_ = false;
  }
}

void ListItem::EnsureVisible() {
  if (treeWidget()) treeWidget()->scrollToItem(this);
}

int ListItem::Index() const {
  // Qt answers -1 for an item that is not a top-level row, which the + 1 turns into 0, the same
  // answer as for a row in no view.
  return treeWidget() ? treeWidget()->indexOfTopLevelItem(const_cast<ListItem*>(this)) + 1 : 0;
}

// Qt calls this while sorting. The column comes from the view's sortKey_, not from the column
// given to sortItems(), so resort() has to keep the two equal during a sort.
bool ListItem::operator<(const QTreeWidgetItem& other) const {
  const ListView* view = listView();
  const int column = view ? view->sortKey_ : 0;
  const QString theirs = other.type() == kItemType
                             ? static_cast<const ListItem&>(other).text(column)
                             : other.text(column);
  return text(column).compare(theirs, Qt::CaseInsensitive) < 0;
}

// Display and edit text come from texts_, not from the base item's storage. A row may hold fewer
// texts than the view has columns; the missing cells give an empty value.
QVariant ListItem::data(int column, int role) const {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return column >= 0 && column < texts_.size() ? QVariant(texts_[column]) : QVariant();
    case Qt::TextAlignmentRole: {
      // An alignment set on this cell itself wins; otherwise the column's.
      QVariant own = QTreeWidgetItem::data(column, role);
      if (own.isValid()) return own;
      const ListView* view = listView();
      // The column's alignment is looked up at drawing time and not stored in the rows, so
      // changing a column's alignment touches no row.
      if (view && column >= 0 && column < view->columnAlignments_.size())
        return int(qtAlignment(view->columnAlignments_[column]));
      return QVariant();
    }
    default:
      return QTreeWidgetItem::data(column, role);
  }
}

// The counterpart of data(): text goes to texts_, and other roles, such as the check state, go to
// the base item. Setting the same text again returns without a change signal. Writing past the end
// grows the list, leaving the cells between empty.
void ListItem::setData(int column, int role, const QVariant& value) {
  if (role != Qt::DisplayRole && role != Qt::EditRole) {
    QTreeWidgetItem::setData(column, role, value);
    return;
  }
  if (column < 0) return;
  QString text = value.toString();
  if (column >= texts_.size())
    texts_.resize(column + 1);
  else if (texts_[column] == text)
    return;
  texts_[column] = std::move(text);
  // The base setData() is bypassed for text, so the view has to be told of the change here or it
  // would keep showing the old text.
  emitDataChanged();
}

// ---- ColumnHeader ----

QString ColumnHeader::Text() const { return view_->headerItem()->text(index_ - 1); }

void ColumnHeader::setText(const QString& text) { view_->headerItem()->setText(index_ - 1, text); }

int ColumnHeader::Width() const { return pixelsToTwips(view_->columnWidth(index_ - 1)); }

void ColumnHeader::setWidth(double twips) {
  // Qt widths are whole pixels, so Width() may read back a slightly different number of twips than
  // was set. Negative widths become 0.
  view_->setColumnWidth(index_ - 1, std::max(0, twipsToPixels(twips)));
}

int ColumnHeader::Alignment() const { return view_->columnAlignments_.value(index_ - 1); }

void ColumnHeader::setAlignment(int alignment) {
  const int column = index_ - 1;
  view_->columnAlignments_[column] = alignment;
  view_->headerItem()->setTextAlignment(column, qtAlignment(alignment));
  // The rows take their alignment from the column: they only need drawing again.
  view_->viewport()->update();
}

QString ColumnHeader::Key() const { return view_->columnKeys_.value(index_ - 1); }

// ---- ColumnHeaderCollection ----

ColumnHeader ColumnHeaderCollection::Add(int index, const QString& key, const QString& text,
                                         double widthTwips, int alignment) {
  // Columns can only be added at the end: with two columns, index 0 or 3 is accepted and 1 raises.
  const int count = Count();
  if (index != 0 && index != count + 1)
    raiseError(vbErrInvalidPropertyValue, "ColumnHeaders:Add", "Invalid property value");
  // The key and alignment lists must grow before setAlignment() runs below, since it writes to an
  // existing entry for the column.
  view_->columnKeys_.append(key);
  view_->columnAlignments_.append(alignment);
  // The first column added takes over the single blank column that the view keeps while it has
  // none: count is 0, so the column count stays 1.
  view_->setColumnCount(count + 1);
  ColumnHeader header(view_, count + 1);
  header.setText(text);
  // A negative width asks for the default width.
  header.setWidth(widthTwips < 0 ? kDefaultColumnTwips : widthTwips);
  header.setAlignment(alignment);
  return header;
}

int ColumnHeaderCollection::Count() const { return int(view_->columnKeys_.size()); }

ColumnHeader ColumnHeaderCollection::Item(int index) const {
  if (index < 1 || index > Count())
    raiseError(kIndexOutOfBounds, "ColumnHeaders", "Index out of bounds");
  return ColumnHeader(view_, index);
}

void ColumnHeaderCollection::Clear() {
  view_->columnKeys_.clear();
  view_->columnAlignments_.clear();
  // Qt's tree keeps one column with a blank heading, while Count(), which reads the key list,
  // gives 0.
  view_->setColumnCount(1);
  view_->headerItem()->setText(0, QString());
}

// ---- ListItemCollection ----

ListItem* ListItemCollection::Add(int index, const QString& key, const QString& text) {
  // Index 0 means at the end, or in order when the list is sorted; an explicit index is obeyed
  // even in a sorted list. With three rows, index 2 gives position 1 and index 4 gives position 3.
  // Both checks come before the row is created, so a refused call leaves nothing behind.
  const int count = Count();
  if (index < 0 || index > count + 1)
    raiseError(kIndexOutOfBounds, "ListItems:Add", "Index out of bounds");
  if (!key.isEmpty() && view_->keys_.contains(key))
    raiseError(kKeyNotUnique, "ListItems:Add", "Key is not unique in collection");
  auto* item = new ListItem();
  item->key_ = key;
  item->setText(0, text);
  if (view_->checkboxes_) item->setCheckState(0, Qt::Unchecked);
  int position = index == 0 ? count : index - 1;
  if (index == 0 && view_->sorted_) {
    // The first row that belongs after the new one, in the view's order.
    int lo = 0, hi = count;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const auto* other = static_cast<const ListItem*>(view_->topLevelItem(mid));
      const int column = view_->sortKey_;
      // Only column 0 has text at this point, so with another sort key the new row is placed as if
      // its text there were empty. Sub-items set afterwards do not move it; the next resort()
      // does.
      const QString mine = column == 0 ? text : QString();
      // With "apple" and "Pear" present in ascending order, "banana" goes before "Pear" (hi = 1)
      // but not before "apple" (lo = 1), so it lands at position 1. A row equal to a present one
      // goes after it.
      const int cmp = mine.compare(other->text(column), Qt::CaseInsensitive);
      const bool after = view_->sortOrder_ == lvwAscending ? cmp < 0 : cmp > 0;
      if (after)
        hi = mid;
      else
        lo = mid + 1;
    }
    position = lo;
  }
  view_->syncingChecks_ = true;
  view_->insertTopLevelItem(position, item);
  view_->syncingChecks_ = false;
  if (!key.isEmpty()) view_->keys_.insert(key, item);
  return item;
}

// Prepares a row for AddRows() without inserting it; the caller holds it until then. Texts beyond
// the view's columns are dropped. They are put straight into texts_, which skips the per-cell work
// and change signals of setData().
ListItem* ListItemCollection::NewRow(QStringList texts, ListItem* made) const {
  const int columns = view_->columnCount();
  if (texts.size() > columns) texts.resize(columns);
  ListItem* item = made ? made : new ListItem();
  item->texts_ = std::move(texts);
  if (view_->checkboxes_) item->setCheckState(0, Qt::Unchecked);
  return item;
}

// Takes rows that are in no view yet and hands them to the tree, which then owns them. No keys are
// entered in the key map here.
void ListItemCollection::AddRows(const QList<ListItem*>& rows) {
  if (rows.isEmpty()) return;
  const int columns = view_->columnCount();
  // The earlier setting is put back at the end, so a caller that has already switched updates off
  // keeps them off.
  const bool updates = view_->updatesEnabled();
  view_->setUpdatesEnabled(false);
  view_->syncingChecks_ = true;
  if (!view_->sorted_) {
    view_->addTopLevelItems(QList<QTreeWidgetItem*>(rows.begin(), rows.end()));
  } else {
    // One sort of the batch, then one pass that finds, for each row, the first present row that
    // belongs after it; rows bound for one place go in together, the last place first so that the
    // places found stay right.
    const int column = std::clamp(view_->sortKey_, 0, std::max(0, columns - 1));
    // The sort key may lie past the last column, so it is limited to a real one, as resort() does.
    const bool descending = view_->sortOrder_ == lvwDescending;
    auto goesBefore = [descending](const QString& mine, const QString& other) {
      const int cmp = mine.compare(other, Qt::CaseInsensitive);
      return descending ? cmp > 0 : cmp < 0;
    };
    QList<ListItem*> batch = rows;
    // The stable sort keeps rows with equal text in the order they were given.
    std::stable_sort(batch.begin(), batch.end(), [&](const ListItem* a, const ListItem* b) {
      return goesBefore(a->text(column), b->text(column));
    });
    std::vector<int> places(size_t(batch.size()));
    // lo is not reset between rows: the batch is sorted, so no row belongs before the place found
    // for the previous one.
    int lo = 0;
    const int present = view_->topLevelItemCount();
    for (qsizetype k = 0; k < batch.size(); ++k) {
      const QString mine = batch[k]->text(column);
      int hi = present;
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (goesBefore(mine, static_cast<const ListItem*>(view_->topLevelItem(mid))->text(column)))
          hi = mid;
        else
          lo = mid + 1;
      }
      places[size_t(k)] = lo;
    }
    // With b, d, f present and a, c, C, g added, the places are 0, 1, 1, 3. g goes in at 3, then c
    // and C together at 1, then a at 0, giving a, b, c, C, d, f, g. Starting from the front would
    // shift the later places.
    for (qsizetype end = batch.size(); end > 0;) {
      qsizetype begin = end - 1;
      while (begin > 0 && places[size_t(begin - 1)] == places[size_t(end - 1)]) --begin;
      view_->insertTopLevelItems(
          places[size_t(begin)],
          QList<QTreeWidgetItem*>(batch.begin() + begin, batch.begin() + end));
      end = begin;
    }
  }
  view_->syncingChecks_ = false;
  view_->setUpdatesEnabled(updates);
}

int ListItemCollection::Count() const { return view_->topLevelItemCount(); }

ListItem* ListItemCollection::Item(int index) const {
  if (index < 1 || index > Count())
    raiseError(kIndexOutOfBounds, "ListItems", "Index out of bounds");
  return static_cast<ListItem*>(view_->topLevelItem(index - 1));
}

// An unknown key gives a null pointer from the map, which is turned into an error, so the caller
// never gets null.
ListItem* ListItemCollection::Item(const QString& key) const {
  ListItem* item = view_->keys_.value(key);
  if (!item) raiseError(kElementNotFound, "ListItems", "Element not found");
  return item;
}

void ListItemCollection::Remove(int index) {
  ListItem* item = Item(index);
  // The map holds plain pointers, so the entry must go while the row, and the key read from it,
  // still exist.
  if (!item->key_.isEmpty()) view_->keys_.remove(item->key_);
  delete view_->takeTopLevelItem(index - 1);
}

void ListItemCollection::Clear() {
  // The tree deletes its rows in clear(); emptying the map first leaves no key pointing to a
  // deleted row.
  view_->keys_.clear();
  view_->clear();
}

// ---- OneLineRowDelegate ----

QSize OneLineRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  // Line breaks become spaces so that a text of several lines is measured as one. The view uses
  // uniform row heights, so one tall row could otherwise set the height of them all.
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // The display text has its line breaks as line separators already.
  for (const QChar breakChar : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::LineSeparator)})
    opt.text.replace(breakChar, u' ');
  const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  return withAccentRoom(style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget),
                        opt);
}

// ---- ListView ----

ListView::ListView(QWidget* parent, const QString& name) : VbControl<QTreeWidget>(parent) {
  setObjectName(name);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemDelegate(new OneLineRowDelegate(this));
  setItemsExpandable(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setColumnCount(1);
  headerItem()->setText(0, QString());
  // Without this the header does not send sectionClicked, and ColumnClick would not fire.
  header()->setSectionsClickable(true);
  // The last column keeps the width it was given instead of filling the view.
  header()->setStretchLastSection(false);
  applyHideSelection();
  connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (onColumnClick)
      runHandler(this, "ColumnClick", [this, section] { onColumnClick(section + 1); });
  });
  // A press selects the row; the click comes with the release, so the row is current and
  // selected when the handlers run.
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    // The ItemClick handler may destroy the list, so Click runs only if it still exists.
    const QPointer<ListView> alive(this);
    if (onItemClick)
      runHandler(this, "ItemClick", [this, item] { onItemClick(static_cast<ListItem*>(item)); });
    if (alive) runHandler(this, "Click", onClick);
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem*, int) { runHandler(this, "DblClick", onDblClick); });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // Check states written by code arrive with the syncing flag set and stop here.
    if (syncingChecks_ || !checkboxes_ || column != 0) return;
    auto* li = static_cast<ListItem*>(item);
    const bool checked = item->checkState(0) == Qt::Checked;
    // A text change also sends itemChanged; the check state then still equals checked_, so only a
    // real toggle goes on to ItemCheck.
    if (checked == li->checked_) return;
    li->checked_ = checked;
    if (onItemCheck) runHandler(this, "ItemCheck", [this, li] { onItemCheck(li); });
  });
}

// ItemClick fires after Qt has handled the key, and only if the current row moved to another one.
// Pressing Down on the last row raises nothing.
void ListView::keyPressEvent(QKeyEvent* e) {
  QTreeWidgetItem* before = currentItem();
  QTreeWidget::keyPressEvent(e);
  QTreeWidgetItem* now = currentItem();
  if (now && now != before && onItemClick)
    runHandler(this, "ItemClick", [this, now] { onItemClick(static_cast<ListItem*>(now)); });
}

void ListView::mousePressEvent(QMouseEvent* e) {
  // MouseDown runs before Qt handles the press, so its handler still sees the previous selection.
  runMouseHandler(this, "MouseDown", onMouseDown, *e);
  QTreeWidget::mousePressEvent(e);
}

void ListView::mouseReleaseEvent(QMouseEvent* e) {
  // Qt sends itemClicked from its own release handling, so MouseUp comes before ItemClick and
  // Click.
  runMouseHandler(this, "MouseUp", onMouseUp, *e);
  QTreeWidget::mouseReleaseEvent(e);
}

ListItem* ListView::SelectedItem() const {
  QTreeWidgetItem* item = currentItem();
  // Rows can be selected while none is current, for instance through setSelected() in a
  // multi-selection list; the first selected one is then given.
  if (!item && !selectedItems().isEmpty()) item = selectedItems().first();
  return static_cast<ListItem*>(item);
}

void ListView::setSelectedItem(ListItem* item) {
  if (item)
    setCurrentItem(item);
  else
    setCurrentItem(nullptr);
}

void ListView::resort() {
  if (!sorted_) return;
  // With three columns and a sort key of 5, column 2 is used. sortKey_ is changed for the duration
  // of the sort because operator< reads it, then set back to 5 so that the key applies once such a
  // column is added.
  const int column = std::clamp(sortKey_, 0, std::max(0, columnCount() - 1));
  const int saved = sortKey_;
  sortKey_ = column;
  sortItems(column, sortOrder_ == lvwDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  sortKey_ = saved;
}

void ListView::setSorted(bool sorted) {
  sorted_ = sorted;
  resort();
}

void ListView::setSortKey(int key) {
  if (key < 0)
    raiseError(vbErrInvalidPropertyValue, "ListView:SortKey[LET]", "Invalid property value");
  sortKey_ = key;
  resort();
}

void ListView::setSortOrder(int order) {
  sortOrder_ = order == lvwDescending ? lvwDescending : lvwAscending;
  resort();
}

void ListView::setFullRowSelect(bool on) {
  fullRowSelect_ = on;
  setAllColumnsShowFocus(on);
}

// Only the colors for a window out of focus change: painting the highlight in the background color
// makes the selection invisible while the rows stay selected.
void ListView::applyHideSelection() {
  QPalette p = palette();
  const QPalette app = QApplication::palette(this);
  if (hideSelection_) {
    // Out of focus the selection is not shown.
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Inactive, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Inactive, QPalette::Text));
  } else {
    // The colors come from the application's palette because the list's own may already hold the
    // hidden ones.
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               app.color(QPalette::Inactive, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               app.color(QPalette::Inactive, QPalette::HighlightedText));
  }
  setPalette(p);
}

void ListView::setHideSelection(bool on) {
  hideSelection_ = on;
  applyHideSelection();
}

void ListView::setMultiSelect(bool on) {
  setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// Switching the boxes off removes them from the rows but leaves checked_ alone, so switching them
// on again shows the earlier checks. The syncing flag keeps ItemCheck from firing for each row.
void ListView::setCheckboxes(bool on) {
  checkboxes_ = on;
  syncingChecks_ = true;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    auto* item = static_cast<ListItem*>(topLevelItem(i));
    if (on)
      item->setCheckState(0, item->checked_ ? Qt::Checked : Qt::Unchecked);
    else
      item->setData(0, Qt::CheckStateRole, QVariant());
  }
  syncingChecks_ = false;
}

void ListView::setPicture(const QImage& picture) {
  picture_ = picture;
  QPalette pal = viewport()->palette();
  // Without a picture the background is taken from the list's own palette, since the viewport's
  // may still hold the previous picture. A picture smaller than the viewport is repeated, as a
  // pixmap brush tiles.
  pal.setBrush(QPalette::Base, picture.isNull() ? palette().brush(QPalette::Base)
                                                : QBrush(QPixmap::fromImage(picture)));
  viewport()->setPalette(pal);
  viewport()->setAutoFillBackground(true);
  viewport()->update();
}

void ListView::setGridLines(bool on) {
  gridLines_ = on;
  setStyleSheet(on ? QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                    "border-bottom: 1px solid palette(mid); }")
                   : QString());
}

}  // namespace tarvo
