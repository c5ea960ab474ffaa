// The image control (picture in its box, clicks, dropped files) and a form's menu bar, under
// which the form's controls keep their twips.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "platform/forms/Form.h"
#include "platform/forms/Image.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/Twips.h"

namespace tarvo {
namespace {

QImage square(int w, int h, QColor c) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(c);
  return image;
}

TEST(Image, PictureAtItsSizeOrScaledIntoTheBox) {
  Image image(nullptr, "Image1");
  image.resize(40, 20);
  EXPECT_EQ(image.pictureRect(), QRect());
  image.setPicture(square(30, 10, Qt::red));
  EXPECT_EQ(image.pictureRect(), QRect(0, 0, 30, 10));
  image.setPicture(square(60, 10, Qt::red));
  EXPECT_EQ(image.pictureRect(), QRect(0, 0, 40, 10));  // cut at the box's edge
  image.setStretch(true);
  EXPECT_EQ(image.pictureRect(), QRect(0, 7, 40, 6));  // as large as fits, centred
  // What is drawn: the picture inside its place, nothing around it.
  QImage drawn(image.size(), QImage::Format_ARGB32);
  drawn.fill(Qt::white);
  image.render(&drawn);
  EXPECT_EQ(drawn.pixelColor(20, 9), QColor(Qt::red));
  EXPECT_EQ(drawn.pixelColor(20, 2), QColor(Qt::white));
}

TEST(Image, ClicksAndDroppedFilesReachTheirHandlers) {
  Image image(nullptr, "Image1");
  image.resize(20, 20);
  int clicks = 0, doubles = 0;
  QStringList dropped;
  image.onClick = [&] { ++clicks; };
  image.onDblClick = [&] { ++doubles; };
  image.onOLEDragDrop = [&](const QStringList& files) { dropped = files; };
  QTest::mouseClick(&image, Qt::LeftButton);
  QTest::mouseDClick(&image, Qt::LeftButton);
  EXPECT_GE(clicks, 1);
  EXPECT_EQ(doubles, 1);
  // Drops: only local files, and only while it takes them. A drop reaches the widget that took
  // the drag's entry.
  auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&image, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent e(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&image, &e);
    return e.isAccepted();
  };
  EXPECT_FALSE(drop({QUrl::fromLocalFile("/music/a.mp3")}));
  image.setOLEDropMode(vbOLEDropManual);
  EXPECT_FALSE(drop({QUrl("https://example.org/a.mp3")}));
  EXPECT_TRUE(dropped.isEmpty());
  EXPECT_TRUE(drop({QUrl::fromLocalFile("/music/a.mp3"), QUrl::fromLocalFile("/music/b.wav")}));
  EXPECT_EQ(dropped, (QStringList{"/music/a.mp3", "/music/b.wav"}));
}

TEST(FormMenuBar, ControlsKeepTheirTwipsUnderTheBar) {
  Form f;
  f.resize(400, 300);
  auto* early = new CommandButton(&f, "Early");
  setTwipsGeometry(early, 150, 300, 900, 375);
  QMenuBar* bar = f.MenuBar();
  EXPECT_EQ(f.MenuBar(), bar);  // one bar
  bar->addMenu("&Quit");
  const int h = menuBarOffset(early);
  ASSERT_GT(h, 0);
  auto* late = new CommandButton(&f, "Late");
  late->Move(150, 0, 900, 375);
  for (CommandButton* b : {early, late}) {
    EXPECT_EQ(b->Left(), 150);
    EXPECT_EQ(b->Width(), 900);
  }
  EXPECT_EQ(early->Top(), 300);
  EXPECT_EQ(early->geometry().top(), h + 20);
  EXPECT_EQ(late->Top(), 0);
  EXPECT_EQ(late->geometry().top(), h);  // the bar covers no control
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 400, h));
  EXPECT_EQ(f.ScaleHeight(), pixelsToTwips(300 - h));
  EXPECT_EQ(f.ScaleWidth(), pixelsToTwips(400));
  f.show();
  f.resize(500, 300);
  EXPECT_EQ(bar->width(), 500);
  // Controls inside a control on the form are measured in that control, as before.
  auto* inner = new CommandButton(early, "Inner");
  inner->Move(15, 15, 150, 150);
  EXPECT_EQ(inner->geometry().topLeft(), QPoint(1, 1));
}

}  // namespace
}  // namespace tarvo
