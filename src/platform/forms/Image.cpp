#include "platform/forms/Image.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

#include "platform/vb/VbError.h"

namespace tarvo {

QImage LoadPicture(const QString& path) {
  if (!QFileInfo(path).isFile())
    throw VbError(vbErrFileNotFound, QStringLiteral("LoadPicture"),
                  QStringLiteral("File not found: ") + path);
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // The file's contents decide the format, not its extension (a JPEG named .bmp still shows).
  reader.setDecideFormatFromContent(true);
  QImage picture = reader.read();
  if (picture.isNull())
    throw VbError(481, QStringLiteral("LoadPicture"),
                  QStringLiteral("Invalid picture (") + reader.errorString() + QStringLiteral(")"));
  return picture;
}

Image::Image(QWidget* parent, const QString& name) : VbControl<QWidget>(parent) {
  setObjectName(name);
}

void Image::setPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void Image::setStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void Image::setOLEDropMode(int mode) {
  dropMode_ = mode == vbOLEDropManual ? vbOLEDropManual : vbOLEDropNone;
  if (dropMode_ == vbOLEDropManual && !drops_) {
    drops_ = new FileDropFilter(this, [this](const QStringList& files) {
      if (onOLEDragDrop) onOLEDragDrop(files);
    });
  } else if (dropMode_ == vbOLEDropNone && drops_) {
    delete drops_;
    drops_ = nullptr;
    setAcceptDrops(false);
  }
}

QRect Image::pictureRect() const {
  if (picture_.isNull()) return QRect();
  if (!stretch_) return QRect(QPoint(0, 0), picture_.size());
  const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void Image::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(pictureRect(), picture_);
}

void Image::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
    onClick();
}

void Image::mouseDoubleClickEvent(QMouseEvent* e) {
  QWidget::mouseDoubleClickEvent(e);
  if (onDblClick) onDblClick();
}

}  // namespace tarvo
