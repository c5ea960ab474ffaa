#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QMimeData;

namespace tarvo {

// The local files a drag carries, in the order given: file URLs only. Plain text, images carried
// as data and URLs of other kinds (a web address, a file on another machine) give none.
QStringList droppedLocalFiles(const QMimeData* data);

// Makes a widget take dropped files. Installed on the widget that receives the drag events (a
// scroll area's viewport, for instance), it accepts a drag only when it carries at least one local
// file, refuses every other drag (dragged text is never inserted), and on a drop hands the local
// files to `onDrop`. The filter is a child of the widget and ends with it.
class FileDropFilter : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const QStringList& files)>;
  FileDropFilter(QWidget* target, Handler onDrop);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Handler onDrop_;
};

}  // namespace tarvo
