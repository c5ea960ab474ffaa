/*
 * Builds the target-level boxes and the analysis panel as child widgets at fixed positions, and
 * ties a progress bar to the panel's inner picture box.
 */
#include "datamanager/LevellingControls.h"

#include "platform/forms/VbColor.h"

namespace tarvo {

LevellingControls::LevellingControls(QWidget* host) {
  txtTargetInt = new TextBox(host, QStringLiteral("txtTargetInt"));
  txtTargetInt->setGeometry(0, 0, 36, 24);
  txtTargetInt->setToolTipText(QStringLiteral("Target level in dB (75 to 105)"));
  lblDecimal = new Label(host, QStringLiteral("lblDecimal"));
  lblDecimal->setCaption(QStringLiteral("."));
  lblDecimal->setAlignment(vbCenter);
  lblDecimal->setGeometry(36, 0, 10, 24);
  txtTargetDec = new TextBox(host, QStringLiteral("txtTargetDec"));
  txtTargetDec->setGeometry(46, 0, 22, 24);

  // The analysis panel: the file's name over the bar.
  Picture6 = new PictureBox(host, QStringLiteral("Picture6"));
  Picture6->setGeometry(0, 30, 360, 56);
  Picture6->hide();
  Label28 = new Label(Picture6, QStringLiteral("Label28"));
  Label28->setGeometry(6, 4, 348, 18);
  Picture7 = new PictureBox(Picture6, QStringLiteral("Picture7"));
  Picture7->setGeometry(6, 26, 348, 22);
  // The tool's progress text arrives here; the levelling takes the lines from it as they end.
  txtProgWatch = new TextBox(Picture6, QStringLiteral("txtProgWatch"));
  txtProgWatch->setGeometry(6, 50, 348, 4);
  txtProgWatch->setLocked(true);
  // Hidden in its own right, so showing Picture6 does not bring it up; its text can still be set
  // from code.
  txtProgWatch->hide();

  analysisBar_ = std::make_unique<cProgressBar>();
  SetUpWindowColoursBar(*analysisBar_, Picture7);
  analysisBar_->setMax(100);
}

LevellingControls::~LevellingControls() {
  // The widgets are left to their Qt parents; the bar, which is destroyed after this body, first
  // lets go of Picture7.
  if (analysisBar_) analysisBar_->setDrawObject(nullptr);
}

}  // namespace tarvo
