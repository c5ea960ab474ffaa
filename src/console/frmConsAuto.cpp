// Automatic play's controls on the console: the mode options and the talk-over button.
#include "console/frmCons.h"
#include "platform/forms/Twips.h"

namespace tarvo {

void frmCons::buildAutomationControls() {
  PictureBox* settings = Picture1[10];
  OptPreview = findChild<OptionButton*>(QStringLiteral("OptPreview"));
  if (!OptPreview) {
    OptPreview = new OptionButton(settings, QStringLiteral("OptPreview"));
    OptPreview->setCaption(QStringLiteral("PREVIEW"));
    setTwipsGeometry(OptPreview, 120, 1380, 1300, 255);
  }
  OptTarvo->setChecked(true);  // selected at design time
  OptTarvo->onClick = [this] { OptTarvo_Click(); };
  OptJukebox->onClick = [this] { OptJukebox_Click(); };
  OptPreview->onClick = [this] { OptPreview_Click(); };

  // The talk-over: held down it ducks, released it restores.
  if (auto* talk = findChild<CommandButton*>(QStringLiteral("Command10"))) {
    connect(talk, &QPushButton::pressed, this, [this] { Command10_MouseDown(); });
    connect(talk, &QPushButton::released, this, [this] { Command10_MouseUp(); });
  }
}

void frmCons::OptTarvo_Click() {
  if (OptTarvo->Value()) PreviewMode = false;
}

void frmCons::OptJukebox_Click() {
  if (OptJukebox->Value()) PreviewMode = false;
}

void frmCons::OptPreview_Click() { PreviewMode = OptPreview->Value(); }

}  // namespace tarvo
