/*
 * Turns drags over a widget into lists of local paths: the filter sees the widget's events first,
 * applies the same test on enter, move and drop, and calls the handler only at the drop.
 */
#include "platform/forms/FileDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace tarvo {

QStringList droppedLocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // A file URL naming another host ("file://server/share/x") is not a local file.
    if (url.isLocalFile() && url.host().isEmpty()) files.append(url.toLocalFile());
  }
  return files;
}

FileDropFilter::FileDropFilter(QWidget* target, Handler onDrop)
    : QObject(target), onDrop_(std::move(onDrop)) {
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* e = static_cast<QDragMoveEvent*>(event);
      if (droppedLocalFiles(e->mimeData()).isEmpty()) {
        e->ignore();
      } else {
        // Set to copy even if the source proposes a move, which could make it remove its
        // originals.
        e->setDropAction(Qt::CopyAction);
        e->accept();
      }
      // Also true for a refused drag; otherwise the widget's own handler would get the event and
      // might accept it.
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      const QStringList files = droppedLocalFiles(e->mimeData());
      if (files.isEmpty()) {
        e->ignore();
        return true;
      }
      e->setDropAction(Qt::CopyAction);
      e->accept();
      // Runs inside the drop event, with at least one path in the list.
      if (onDrop_) onDrop_(files);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace tarvo
