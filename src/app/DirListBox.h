#pragma once

// A folder list: the folders of the file system as a tree, one of them current (Path).

#include <QString>
#include <QTreeView>
#include <functional>

#include "platform/forms/VbControl.h"

class QFileSystemModel;

namespace tarvo {

class DirListBox : public VbControl<QTreeView> {
  Q_OBJECT

 public:
  explicit DirListBox(QWidget* parent = nullptr, const QString& name = QString());

  // The current folder, absolute, without a trailing "/" (except the root "/").
  QString Path() const { return path_; }
  // Makes `path` current and shows it. A folder that does not exist gives way to its nearest
  // existing parent folder.
  void setPath(const QString& path);
  // Reads the folders again.
  void Refresh();

  // The current folder changed (by the user or setPath).
  std::function<void()> onChange;

  // The monotonic clock, in milliseconds, that the list times its redraws and its moves by (the
  // system's unless a test gives its own).
  void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  void select(const QString& path);
  // Shows path_ once the tree may move again, at once or a little later.
  void showWhenDue();
  // Moves the tree's current item to path_.
  void showPath();
  // Shows the folders from a fresh model: the one before, with every folder it has read, goes.
  void renewModel();

  QFileSystemModel* model_ = nullptr;
  QString path_;
  int movesSinceRenewal_ = 0;
  bool notifying_ = false;        // onChange runs from the selection model's signal
  std::function<qint64()> clock_;
  qint64 lastShownMs_ = -1;       // when the tree last moved its current item; -1: never
  qint64 paintMsSinceShown_ = 0;  // the time the tree's redraws have taken since then
  bool showPending_ = false;
};

}  // namespace tarvo
