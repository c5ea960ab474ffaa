#include "intake/ListLabelEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <utility>

#include "platform/forms/EventBoundary.h"
#include "platform/forms/ListView.h"

namespace tarvo {

namespace {

// True when the keyboard has gone somewhere outside the editor (a widget inside it keeps it in).
bool focusLeft(QWidget* editor) {
  if (editor->isActiveWindow() && QApplication::focusWidget() == editor) return false;
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (w == editor) return false;
  return true;
}

}  // namespace

ListLabelEdit::ListLabelEdit(ListView* view) : OneLineRowDelegate(view), view_(view) {
  view->setItemDelegateForColumn(0, this);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A cleared list gives its editors back through the view's own delegate, not this one: the edit
  // is dropped here first, so that the editor's going ends nothing.
  connect(view->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { dropEdit(); });
}

bool ListLabelEdit::StartLabelEdit(ListItem* row) {
  if (!row || row->treeWidget() != view_) return false;
  if (editor_ || ending_.isValid()) return false;  // the edit under way goes on
  int cancel = 0;
  if (beforeLabelEdit) beforeLabelEdit(row, cancel);
  if (cancel) return false;
  editing_ = QPersistentModelIndex(view_->indexFromItem(row, 0));
  row->setFlags(row->flags() | Qt::ItemIsEditable);
  view_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
  view_->editItem(row, 0);
  if (editor_) return true;
  editing_ = QPersistentModelIndex();
  return false;
}

ListItem* ListLabelEdit::itemAt(const QPersistentModelIndex& row) const {
  if (!row.isValid()) return nullptr;
  return static_cast<ListItem*>(view_->itemFromIndex(row));
}

ListItem* ListLabelEdit::editingRow() const {
  return itemAt(ending_.isValid() ? ending_ : editing_);
}

QWidget* ListLabelEdit::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  QWidget* editor = OneLineRowDelegate::createEditor(parent, option, index);
  editor_ = qobject_cast<QLineEdit*>(editor);
  if (!editing_.isValid()) editing_ = QPersistentModelIndex(index);
  return editor;
}

bool ListLabelEdit::eventFilter(QObject* watched, QEvent* event) {
  // Only editors of this object come here. The base class's own endings are not used: it ends an
  // edit by Return later, from the event loop, and ends it again when the focus leaves meanwhile.
  const bool open = editor_ && watched == editor_.data() && editing_.isValid();
  switch (event->type()) {
    case QEvent::KeyPress:
      if (!open) return false;
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
          endEdit(true, false);
          return true;
        case Qt::Key_Escape:
          endEdit(false, false);
          return true;
        default:
          return false;
      }
    case QEvent::FocusOut:
      // A hidden editor is being given back by the view (its row is leaving the list): that is no
      // end of the user's.
      if (open && editor_->isVisible() && focusLeft(editor_)) {
        // When the window loses the keyboard, the list takes it back with the window.
        const bool refocus =
            static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
        endEdit(true, refocus);
      }
      return false;
    default:
      return OneLineRowDelegate::eventFilter(watched, event);
  }
}

void ListLabelEdit::endEdit(bool keepText, bool refocusView) {
  const QPointer<QLineEdit> editor = std::exchange(editor_, nullptr);
  const QPersistentModelIndex row = std::exchange(editing_, QPersistentModelIndex());
  if (!editor || !row.isValid()) return;
  const QString typed = editor->text();
  // The editor goes first: nothing the handler does (a message box, say) finds it open.
  emit closeEditor(editor, QAbstractItemDelegate::NoHint);
  if (refocusView) view_->setFocus();
  if (keepText) finishEdit(row, typed);
}

void ListLabelEdit::finishEdit(const QPersistentModelIndex& row, QString text) {
  ListItem* item = itemAt(row);
  if (!item) return;
  int cancel = 0;
  if (afterLabelEdit) {
    ending_ = row;
    const HandlerEnd end =
        runHandler(view_, "AfterLabelEdit", [&] { afterLabelEdit(item, cancel, text); });
    ending_ = QPersistentModelIndex();
    if (end != HandlerEnd::Completed) return;
  }
  // The handler may have waited: the row may have left the list meanwhile.
  if (cancel) return;
  if (ListItem* still = itemAt(row)) still->setText(0, text);
}

void ListLabelEdit::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const {
  // The view commits an open editor itself when its current row changes under it, and closes the
  // editor right after. The handler may wait (a message box), which must not happen inside the
  // view's commit: it runs once the event loop gets there.
  if (!editor || editor != editor_.data() || !editing_.isValid()) return;
  const QPersistentModelIndex row = std::exchange(editing_, QPersistentModelIndex());
  const QString typed = editor_->text();
  editor_ = nullptr;
  auto* self = const_cast<ListLabelEdit*>(this);
  QMetaObject::invokeMethod(
      self, [self, row, typed] { self->finishEdit(row, typed); }, Qt::QueuedConnection);
}

void ListLabelEdit::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  // The view gives an open editor back on its own when the editor's row leaves the list.
  if (editor == editor_.data()) dropEdit();
  editor->removeEventFilter(const_cast<ListLabelEdit*>(this));
  OneLineRowDelegate::destroyEditor(editor, index);
}

void ListLabelEdit::dropEdit() const {
  if (editor_) editor_->removeEventFilter(const_cast<ListLabelEdit*>(this));
  editor_ = nullptr;
  editing_ = QPersistentModelIndex();
}

}  // namespace tarvo
