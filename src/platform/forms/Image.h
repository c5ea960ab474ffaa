#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/forms/VbControl.h"

namespace tarvo {

// Whether a control takes files dropped on it.
enum VbOLEDropMode : int { vbOLEDropNone = 0, vbOLEDropManual = 1 };

// An image control: shows a picture inside its box on a transparent background, and reports
// clicks, double-clicks and dropped files.
// - Stretch False (as a new control has it): the picture at its own size from the top left corner,
//   cut at the box's edges. Stretch True: the picture scaled into the box as large as it fits,
//   keeping its proportions, centred.
// - OLEDropMode vbOLEDropManual: a drag carrying local files is accepted and its files go to
//   onOLEDragDrop; any other drag is refused.
// A disabled image draws its picture greyed and reports nothing.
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
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  QImage picture_;
  bool stretch_ = false;
  int dropMode_ = vbOLEDropNone;
};

}  // namespace tarvo
