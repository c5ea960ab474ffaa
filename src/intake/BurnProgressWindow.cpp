/*
 * Builds a standalone window for a disc write, with a bar drawn onto Picture1; each showProgress
 * call then replaces the phase text and percentage, and close requests are ignored until finished_
 * is true.
 */
#include "intake/BurnProgressWindow.h"

#include <QCloseEvent>
#include <algorithm>

#include "platform/forms/VbColor.h"
#include "platform/settings/App.h"

namespace tarvo {

BurnProgressWindow::BurnProgressWindow(const QString& address) : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("BurnProgressWindow"));
  setWindowTitle(App::Title() + QStringLiteral(" Burning CD"));
  setTwipsGeometry(this, 0, 0, 6000, 2100);
  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->Move(240, 180, 5400, 300);
  Label1->setCaption(QStringLiteral("Burning to ") + address);
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->Move(240, 540, 5400, 300);
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->Move(240, 960, 5400, 360);
  bar_ = std::make_unique<cProgressBar>();
  bar_->setBackColor(vbWindowBackground);
  bar_->setForeColor(vbWindowText);
  bar_->setBarColor(vbHighlight);
  bar_->setBarForeColor(vbHighlightText);
  bar_->setShowText(true);
  bar_->setMax(100);
  bar_->setDrawObject(Picture1);
}

// Detaches the bar while Picture1 still exists: bar_ is destroyed as a member, before the QWidget
// base deletes its child widgets.
BurnProgressWindow::~BurnProgressWindow() {
  if (bar_) bar_->setDrawObject(nullptr);
}

void BurnProgressWindow::closeEvent(QCloseEvent* e) {
  // A write cannot be broken off without spoiling the disc.
  if (!finished_) e->ignore();
}

void BurnProgressWindow::showProgress(const BurnProgress& progress) {
  Label2->setCaption(progress.phase);
  // Multiplying first keeps the integer division useful: 50 of 200 sectors gives 5000 / 200 = 25,
  // not 0. The clamp holds overshoot at the bar's maximum, and without a total the bar jumps from
  // 0 to 100 on done.
  const int percent =
      progress.sectorsTotal > 0
          ? int(std::clamp<qint64>(progress.sectorsDone * 100 / progress.sectorsTotal, 0, 100))
          : (progress.done ? 100 : 0);
  bar_->setValue(percent);
  bar_->setText(QString::number(percent) + QStringLiteral(" %"));
}

}  // namespace tarvo
