#pragma once

// In-place editing of the row labels (the first column) of a ListView, with the two events a list
// of editable labels has: before the edit starts (the handler may cancel it) and after the user
// ends it (the handler gets the typed text and may change it or cancel the edit, which keeps the
// old label). Edits start only when the program asks for one (StartLabelEdit); a double click or
// a key press on a row does not start one, nor does a second request while an edit is under way.
//
// An edit ends once, however many of its endings arrive together (Return, Tab or Escape, the
// focus going elsewhere, the view moving its current row): the first one ends it and the others
// find nothing left to end. The editor is closed before the handler runs, so a message box the
// handler shows never waits with the editor still open under it. An edit whose row leaves the
// list meanwhile (the list is cleared or filled again, the row removed) ends without a new label.

#include <QLineEdit>
#include <QPersistentModelIndex>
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

  // Starts editing the row's label; false when the edit was cancelled, the row is not the view's
  // or another edit is under way.
  bool StartLabelEdit(ListItem* row);
  // The row being edited (also while the handler of its end runs), or nullptr.
  ListItem* editingRow() const;
  // The open editor of that row, or nullptr.
  QLineEdit* editor() const { return editor_; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

 protected:
  // The editor's endings: Return, Enter, Tab and Backtab keep the typed text, Escape drops it, and
  // the focus leaving the editor keeps it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Ends the edit under way: the editor closes, then the handler decides the label.
  void endEdit(bool keepText, bool refocusView);
  void finishEdit(const QPersistentModelIndex& row, QString text);
  // The edit goes without an end of its own: its row is leaving the list.
  void dropEdit() const;
  ListItem* itemAt(const QPersistentModelIndex& row) const;

  ListView* view_;
  mutable QPersistentModelIndex editing_;  // the row of the edit under way
  QPersistentModelIndex ending_;           // the row whose end the handler is deciding
  mutable QPointer<QLineEdit> editor_;
};

}  // namespace tarvo
