#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/forms/FileDrop.h"
#include "platform/forms/VbControl.h"

namespace tarvo {

// Reads a picture file (BMP, JPEG, GIF, PNG and whatever else the installed image plug-ins read),
// turned upright as its orientation tag says. Raises VbError 53 when the file is missing and 481
// ("Invalid picture", with the reader's reason) when it cannot be decoded.
QImage LoadPicture(const QString& path);

// An image control: shows a picture inside its box with a transparent background, and reports
// clicks, double-clicks and dropped files.
// - Stretch False (as a new control has it): the picture at its own size from the top left corner,
//   cut at the box's edges. Stretch True: the picture scaled into the box as large as it fits,
//   keeping its proportions, centred.
// - OLEDropMode vbOLEDropManual: a drag carrying local files is accepted and its files go to
//   onOLEDragDrop; any other drag is refused.
class Image : public VbControl<QWidget> {
  Q_OBJECT

 public:
  explicit Image(QWidget* parent = nullptr, const QString& name = QString());

  const QImage& Picture() const { return picture_; }
  // A null image empties the control.
  void setPicture(const QImage& picture);
  bool HasPicture() const { return !picture_.isNull(); }

  bool Stretch() const { return stretch_; }
  void setStretch(bool stretch);

  int OLEDropMode() const { return dropMode_; }
  void setOLEDropMode(int mode);

  // Where the picture is drawn inside the box, in pixels (empty without a picture).
  QRect pictureRect() const;

  std::function<void()> onClick;
  std::function<void()> onDblClick;
  std::function<void(const QStringList& files)> onOLEDragDrop;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QImage picture_;
  bool stretch_ = false;
  int dropMode_ = vbOLEDropNone;
  FileDropFilter* drops_ = nullptr;
};

}  // namespace tarvo
