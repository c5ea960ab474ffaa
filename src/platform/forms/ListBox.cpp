#include "platform/forms/ListBox.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "platform/forms/EventBoundary.h"
#include "platform/forms/RowDelegate.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {
constexpr int kInvalidArrayIndex = 381;
const char* const kDescriptions[] = {"Invalid procedure call or argument", "Invalid property value",
                                     "Invalid property array index"};
QString description(int error) {
  return QString::fromLatin1(error == vbErrInvalidProcedureCall   ? kDescriptions[0]
                             : error == vbErrInvalidPropertyValue ? kDescriptions[1]
                                                                  : kDescriptions[2]);
}
}  // namespace

ListBox::ListBox(QWidget* parent, const QString& name) : VbControl<QListWidget>(parent) {
  setObjectName(name);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setItemDelegate(new AccentRoomDelegate(this));
  connect(this, &QListWidget::currentRowChanged, this, [this](int) { changed(); });
  // A click on the current row can still select or toggle it.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (inputDepth_ > 0) clickPending_ = true;
  });
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem*) { runHandler(this, "DblClick", onDblClick); });
}

void ListBox::changed() {
  // The view makes a clicked row current before it selects it: the Click of a user's input waits
  // until the input has been handled whole.
  if (inputDepth_ > 0)
    clickPending_ = true;
  else
    runHandler(this, "Click", onClick);
}

template <class Handle>
void ListBox::userInput(Handle&& handle) {
  ++inputDepth_;
  handle();
  --inputDepth_;
  if (inputDepth_ == 0 && clickPending_) {
    clickPending_ = false;
    runHandler(this, "Click", onClick);
  }
}

void ListBox::mousePressEvent(QMouseEvent* e) {
  userInput([&] { QListWidget::mousePressEvent(e); });
}

void ListBox::mouseMoveEvent(QMouseEvent* e) {
  userInput([&] { QListWidget::mouseMoveEvent(e); });
}

void ListBox::mouseReleaseEvent(QMouseEvent* e) {
  userInput([&] { QListWidget::mouseReleaseEvent(e); });
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  userInput([&] { QListWidget::mouseDoubleClickEvent(e); });
}

void ListBox::keyPressEvent(QKeyEvent* e) {
  userInput([&] { QListWidget::keyPressEvent(e); });
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
  // A press on the selected row leaves the selection to the release (so that the row can be
  // dragged), which then selects the row it lands on. In a list of one selection that row is
  // the current row, unless the press's own handling moved or cleared the current row meanwhile
  // (a handler that takes the choice back, as a second click on a chosen name does): the
  // release then leaves the selection as that handling left it, and no row is selected that is
  // not the current one.
  if (multiSelect_ == 0 && event && event->type() == QEvent::MouseButtonRelease &&
      index.row() != currentRow())
    return QItemSelectionModel::NoUpdate;
  return VbControl<QListWidget>::selectionCommand(index, event);
}

void ListBox::checkIndex(int index, int error) const {
  if (index < 0 || index >= count())
    throw VbError(error, objectName().isEmpty() ? QStringLiteral("ListBox") : objectName(),
                  description(error));
}

void ListBox::AddItem(const QString& text, int index) {
  if (index > count() || index < -1)
    throw VbError(vbErrInvalidProcedureCall, QStringLiteral("ListBox:AddItem"),
                  description(vbErrInvalidProcedureCall));
  if (index == -1) {
    index = count();
    if (sorted_) {
      int lo = 0, hi = count();
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (text.compare(item(mid)->text(), Qt::CaseInsensitive) < 0)
          hi = mid;
        else
          lo = mid + 1;
      }
      index = lo;
    }
  }
  auto* row = new QListWidgetItem(text);
  row->setData(Qt::UserRole, 0);
  insertItem(index, row);
  newIndex_ = index;
}

void ListBox::AddItems(const QStringList& texts) {
  if (texts.isEmpty()) return;
  if (sorted_) {
    for (const QString& text : texts) AddItem(text);
    return;
  }
  addItems(texts);
  for (int i = count() - int(texts.size()); i < count(); ++i) item(i)->setData(Qt::UserRole, 0);
  newIndex_ = count() - 1;
}

void ListBox::RemoveItem(int index) {
  checkIndex(index, vbErrInvalidProcedureCall);
  delete takeItem(index);
  if (newIndex_ >= count()) newIndex_ = -1;
}

void ListBox::Clear() {
  clear();
  newIndex_ = -1;
}

QString ListBox::List(int index) const {
  if (index < 0 || index >= count()) return QString();
  return item(index)->text();
}

void ListBox::setList(int index, const QString& text) {
  checkIndex(index, kInvalidArrayIndex);
  item(index)->setText(text);
}

void ListBox::setListIndex(int index) {
  if (index == -1) {
    setCurrentRow(-1);
    clearSelection();
    return;
  }
  checkIndex(index, vbErrInvalidPropertyValue);
  setCurrentRow(index);
}

int ListBox::ItemData(int index) const {
  checkIndex(index, kInvalidArrayIndex);
  return item(index)->data(Qt::UserRole).toInt();
}

void ListBox::setItemData(int index, int data) {
  checkIndex(index, kInvalidArrayIndex);
  item(index)->setData(Qt::UserRole, data);
}

bool ListBox::Selected(int index) const {
  checkIndex(index, kInvalidArrayIndex);
  return item(index)->isSelected();
}

void ListBox::setSelected(int index, bool selected) {
  checkIndex(index, kInvalidArrayIndex);
  if (multiSelect_ == 0) {
    // A single-selection list selects by moving its current row.
    if (selected)
      setCurrentRow(index);
    else if (currentRow() == index)
      setListIndex(-1);
    return;
  }
  item(index)->setSelected(selected);
}

void ListBox::setMultiSelect(int mode) {
  multiSelect_ = mode == 1 || mode == 2 ? mode : 0;
  setSelectionMode(multiSelect_ == 1   ? QAbstractItemView::MultiSelection
                   : multiSelect_ == 2 ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
}

int ListBox::TopIndex() const {
  if (count() == 0) return 0;
  const QModelIndex top = indexAt(QPoint(1, 1));
  return top.isValid() ? top.row() : 0;
}

void ListBox::setTopIndex(int index) {
  checkIndex(index, vbErrInvalidPropertyValue);
  scrollToItem(item(index), QAbstractItemView::PositionAtTop);
}

void ListBox::setSorted(bool sorted) {
  sorted_ = sorted;
  if (!sorted || count() < 2) return;
  QList<QListWidgetItem*> rows;
  while (count() > 0) rows.append(takeItem(0));
  std::stable_sort(rows.begin(), rows.end(), [](QListWidgetItem* a, QListWidgetItem* b) {
    return a->text().compare(b->text(), Qt::CaseInsensitive) < 0;
  });
  for (QListWidgetItem* row : rows) addItem(row);
}

}  // namespace tarvo
