#pragma once

// In-place editing of the row labels (the first column) of a ListView, with the two events a list
// of editable labels has: before the edit starts (the handler may cancel it) and after the user
// ends it (the handler gets the typed text and may change it or cancel the edit, which keeps the
// old label). Edits start only when the program asks for one (StartLabelEdit); a double click or
// a key press on a row does not start one.

#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "platform/forms/ListView.h"

namespace tarvo {

// Draws the labels as every ListView row is drawn (OneLineRowDelegate).
class ListLabelEdit : public OneLineRowDelegate {
  Q_OBJECT

 public:
  // Takes over editing of the view's first column; the view owns the object.
  explicit ListLabelEdit(ListView* view);

  // cancel: set non-zero to keep the label from being edited.
  std::function<void(ListItem* row, int& cancel)> beforeLabelEdit;
  // cancel: set non-zero to keep the old label; newText may be changed and becomes the label.
  std::function<void(ListItem* row, int& cancel, QString& newText)> afterLabelEdit;

  // Starts editing the row's label; false when the edit was cancelled or the row is not the
  // view's.
  bool StartLabelEdit(ListItem* row);
  // The row being edited, or nullptr.
  ListItem* editingRow() const { return editing_; }
  // The open editor of that row, or nullptr.
  QLineEdit* editor() const { return editor_; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

 private:
  ListView* view_;
  mutable ListItem* editing_ = nullptr;
  mutable QPointer<QLineEdit> editor_;
};

}  // namespace tarvo
