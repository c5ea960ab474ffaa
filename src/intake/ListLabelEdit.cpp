#include "intake/ListLabelEdit.h"

#include <QLineEdit>

#include "platform/forms/ListView.h"

namespace tarvo {

ListLabelEdit::ListLabelEdit(ListView* view) : OneLineRowDelegate(view), view_(view) {
  view->setItemDelegateForColumn(0, this);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

bool ListLabelEdit::StartLabelEdit(ListItem* row) {
  if (!row || row->treeWidget() != view_) return false;
  int cancel = 0;
  if (beforeLabelEdit) beforeLabelEdit(row, cancel);
  if (cancel) return false;
  editing_ = row;
  row->setFlags(row->flags() | Qt::ItemIsEditable);
  view_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
  view_->editItem(row, 0);
  return true;
}

QWidget* ListLabelEdit::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  QWidget* editor = OneLineRowDelegate::createEditor(parent, option, index);
  editor_ = qobject_cast<QLineEdit*>(editor);
  return editor;
}

void ListLabelEdit::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  ListItem* row = editing_;
  editing_ = nullptr;
  if (!line || !row) return;
  QString text = line->text();
  int cancel = 0;
  if (afterLabelEdit) afterLabelEdit(row, cancel, text);
  if (!cancel) model->setData(index, text, Qt::EditRole);
}

void ListLabelEdit::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  editing_ = nullptr;  // an edit left with Escape ends without a new label
  editor_ = nullptr;
  OneLineRowDelegate::destroyEditor(editor, index);
}

}  // namespace tarvo
