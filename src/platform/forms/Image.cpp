/*
 * Paints a picture in a box and turns clicks, double-clicks and file drops into handler calls. The
 * setters store state and ask for a repaint where needed; paintEvent then takes its target from
 * pictureRect, so the reported and the drawn rectangle agree. A drag is tested on entering and
 * again on dropping, both times against dropMode_ and localFiles.
 */
#include "platform/forms/Image.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QUrl>

#include "platform/forms/EventBoundary.h"

namespace tarvo {

namespace {

// The local files a drag carries; empty when it carries anything else as well.
QStringList localFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // One address that is not a local file refuses the whole drag, also the files already
    // collected.
    if (!url.isLocalFile()) return {};
    files << url.toLocalFile();
  }
  return files;
}

}  // namespace

Image::Image(QWidget* parent, const QString& name) : VbControl<QWidget>(parent) {
  setObjectName(name);
  setAttribute(Qt::WA_TranslucentBackground);
}

void Image::setPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void Image::setStretch(bool stretch) {
  if (stretch_ == stretch) return;
  stretch_ = stretch;
  update();
}

void Image::setOLEDropMode(int mode) {
  // Any mode but vbOLEDropManual counts as none, so 2 is stored as 0.
  dropMode_ = mode == vbOLEDropManual ? vbOLEDropManual : vbOLEDropNone;
  setAcceptDrops(dropMode_ == vbOLEDropManual);
}

QRect Image::pictureRect() const {
  if (picture_.isNull()) return {};
  // A 300 x 200 picture in a 100 x 100 box gives 100 x 100 at the corner.
  if (!stretch_) return QRect(QPoint(0, 0), picture_.size()).intersected(rect());
  // Small pictures are enlarged as well. A 200 x 100 picture in a 100 x 100 box becomes 100 x 50,
  // placed at (0, 25).
  QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void Image::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect target = pictureRect();
  // Unstretched, the picture is cut to the target's size first; drawn whole, it would be squeezed
  // into the target.
  QPixmap shown =
      QPixmap::fromImage(stretch_ ? picture_ : picture_.copy(QRect(QPoint(0, 0), target.size())));
  if (!isEnabled()) {
    QStyleOption option;
    option.initFrom(this);
    shown = style()->generatedIconPixmap(QIcon::Disabled, shown, &option);
  }
  p.drawPixmap(target, shown);
}

void Image::mouseReleaseEvent(QMouseEvent* e) {
  VbControl<QWidget>::mouseReleaseEvent(e);
  // A release outside the box, after the pointer was dragged off, is no click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
    runHandler(this, "Click", onClick);
}

void Image::mouseDoubleClickEvent(QMouseEvent* e) {
  VbControl<QWidget>::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton) runHandler(this, "DblClick", onDblClick);
}

void Image::dragEnterEvent(QDragEnterEvent* e) {
  if (dropMode_ == vbOLEDropManual && !localFiles(e->mimeData()).isEmpty())
    e->acceptProposedAction();
  else
    e->ignore();
}

void Image::dropEvent(QDropEvent* e) {
  const QStringList files = localFiles(e->mimeData());
  if (dropMode_ != vbOLEDropManual || files.isEmpty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  if (onOLEDragDrop) runHandler(this, "OLEDragDrop", [this, &files] { onOLEDragDrop(files); });
}

}  // namespace tarvo
