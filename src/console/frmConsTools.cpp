// The console's tool launchers: the tool-launcher panel Picture1(8) (session list, playlists,
// session timer, utility folder, CD audio and the information bank's icon), the search button of
// the tracks panel and the launchers of the menus. Each names the form it wants to the tool-form
// manager, which shows one tool form at a time; the CD player, the About box and the backup window
// have routes of their own.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include "app/ScreenPointer.h"
#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/Image.h"
#include "platform/forms/Twips.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Forms of the launchers, by the names they are registered under.
const QString kTimerForm = QStringLiteral("FrmTimer");

// The timer button's hourglass, drawn: the fonts a fresh machine has carry no hourglass glyph.
QIcon hourglassIcon(const QColor& ink) {
  QPixmap pix(18, 18);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 1.6));
  p.drawLine(QPointF(3, 1.5), QPointF(15, 1.5));
  p.drawLine(QPointF(3, 16.5), QPointF(15, 16.5));
  QPainterPath glass;
  glass.moveTo(4.5, 2);
  glass.lineTo(13.5, 2);
  glass.lineTo(9.8, 9);
  glass.lineTo(13.5, 16);
  glass.lineTo(4.5, 16);
  glass.lineTo(8.2, 9);
  glass.closeSubpath();
  p.setPen(QPen(ink, 1.2));
  p.drawPath(glass);
  // Sand in the lower bulb and a thin stream falling into it.
  QPainterPath sand;
  sand.moveTo(6.2, 15.2);
  sand.lineTo(11.8, 15.2);
  sand.lineTo(9, 11.5);
  sand.closeSubpath();
  p.fillPath(sand, ink);
  p.drawLine(QPointF(9, 9.5), QPointF(9, 12));
  p.end();
  return QIcon(pix);
}
const QString kQuizForm = QStringLiteral("frmPopQuiz");
const QString kUtilityForm = QStringLiteral("frmUtil");
const QString kSearchForm = QStringLiteral("Dialog");
const QString kConfigForm = QStringLiteral("TarvoConfig");
const QString kMemoryForm = QStringLiteral("FrmMemStat");
const QString kPlaylistForm = QStringLiteral("PlaySave");
const QString kSessionForm = QStringLiteral("Session");
const QString kAboutForm = QStringLiteral("Aboutzel");
const QString kInfoBankForm = QStringLiteral("InfoCentre");

const QString kSessionTip = QStringLiteral("Records On The Fly Track Play Info");
const QString kSessionBusyTip =
    QStringLiteral("Can't Display Whilst Tracks Are Playing - Please Stop Decks");

// The information icon of the information launchers, drawn in the style of the desktop.
QImage infoIcon() {
  return QApplication::style()
      ->standardIcon(QStyle::SP_MessageBoxInformation)
      .pixmap(32, 32)
      .toImage();
}

}  // namespace

void frmCons::buildToolLaunchers() {
  QWidget* panel = Picture1[8];
  QFont small = font();
  small.setPointSizeF(7);
  // Three rows of two cells in the 2730 x 2730 panel: a caption over the cell's buttons.
  constexpr double kCol[2] = {60, 1395}, kCellWidth = 1275, kRow[3] = {60, 960, 1860};
  constexpr double kCaptionHeight = 225, kButtonTop = 255, kButtonHeight = 375;
  auto caption = [&](int cell, const char* text) {
    auto* l = new Label(panel, QStringLiteral("LblTools(%1)").arg(cell));
    l->setCaption(QString::fromLatin1(text));
    l->setAlignment(vbCenter);
    l->setFont(small);
    setTwipsGeometry(l, kCol[cell % 2], kRow[cell / 2], kCellWidth, kCaptionHeight);
  };
  // A button in a cell: the whole cell, or its left or right half.
  enum Part { Whole, LeftHalf, RightHalf };
  auto button = [&](CommandButton* b, int cell, Part part, const QString& text) {
    const double half = (kCellWidth - 45) / 2;
    const double left = kCol[cell % 2] + (part == RightHalf ? half + 45 : 0);
    setTwipsGeometry(b, left, kRow[cell / 2] + kButtonTop, part == Whole ? kCellWidth : half,
                     kButtonHeight);
    b->setCaption(text);
    b->setFont(small);
    return b;
  };
  caption(0, "Session List");
  caption(1, "Play Lists");
  caption(2, "Session Timer");
  caption(3, "Utility Folder");
  caption(4, "C D Audio");
  Command15 = button(new CommandButton(panel, QStringLiteral("Command15")), 0, Whole,
                     QStringLiteral("Show"));
  Command15->setToolTipText(kSessionTip);
  Command13 = button(new CommandButton(panel, QStringLiteral("Command13")), 1, LeftHalf,
                     QStringLiteral("Save"));
  Command14 = button(new CommandButton(panel, QStringLiteral("Command14")), 1, RightHalf,
                     QStringLiteral("Load"));
  Command7 = button(new CommandButton(panel, QStringLiteral("Command7")), 2, Whole, QString());
  Command7->setIcon(hourglassIcon(Command7->palette().color(QPalette::ButtonText)));
  Command7->setIconSize(QSize(18, 18));
  Command7->setToolTipText(QStringLiteral("Set Timer"));
  button(Command32, 3, Whole, QStringLiteral("Show"));
  Command8 = button(new CommandButton(panel, QStringLiteral("Command8")), 4, LeftHalf,
                    QStringLiteral("Play"));
  Command3 = button(new CommandButton(panel, QStringLiteral("Command3")), 4, RightHalf,
                    QStringLiteral("Ripper"));
  Image1 = new Image(panel, QStringLiteral("Image1"));
  setTwipsGeometry(Image1, kCol[1] + (kCellWidth - 480) / 2, kRow[2] + 75, 480, 480);
  // The information launchers of the browser panels show the same icon.
  for (const char* name : {"Image1", "Image2", "Image3", "Image4"})
    if (auto* image = findChild<Image*>(QString::fromLatin1(name))) {
      image->setPicture(infoIcon());
      image->setStretch(true);
    }
  Command34 = findChild<CommandButton*>(QStringLiteral("Command34"));

  Command7->onClick = [this] { Command7_Click(); };
  Command3->onClick = [this] { Command3_Click(); };
  Command32->onClick = [this] { Command32_Click(); };
  Command8->onClick = [this] { Command8_Click(); };
  Command13->onClick = [this] { Command13_Click(); };
  Command14->onClick = [this] { Command14_Click(); };
  Command15->onClick = [this] { Command15_Click(); };
  if (Command34) Command34->onClick = [this] { Command34_Click(); };
  Image1->onClick = [this] { requestToolForm(kInfoBankForm); };
}

void frmCons::enableLaunchers() {
  const std::pair<QWidget*, const QString*> buttons[] = {
      {Command7, &kTimerForm},    {Command3, &kRipperForm},    {Command32, &kUtilityForm},
      {Command34, &kSearchForm},  {Command13, &kPlaylistForm}, {Command14, &kPlaylistForm},
      {Command15, &kSessionForm}, {Command8, &kCdPlayerForm},  {Image1, &kInfoBankForm}};
  for (const auto& [launcher, name] : buttons)
    if (launcher) enableLauncher(launcher, *name);
  const std::pair<QAction*, const QString*> items[] = {
      {quiz, &kQuizForm}, {mnuconfig, &kConfigForm}, {mnuAbout, &kAboutForm}};
  for (const auto& [launcher, name] : items)
    if (launcher) enableLauncher(launcher, *name);
  // The memory status is a menu of its own, which the screen lock covers as well.
  if (memstat) {
    setLockableEnabled(memstat, isRegistered(kMemoryForm));
    if (!isRegistered(kMemoryForm)) memstat->setToolTip(kNotAvailableTip);
  }
}

bool frmCons::requestToolForm(const QString& name) {
  gRequestedToolForm = name;
  return ShowToolForm();
}

void frmCons::Command7_Click() { requestToolForm(kTimerForm); }

void frmCons::quiz_Click() {
  requestToolForm(kQuizForm);
  // The quiz enables the console again when it closes; a console whose quiz did not open stays
  // enabled.
  if (loadedToolForm(kQuizForm)) setEnabled(false);
}

void frmCons::Command3_Click() {
  if (gRipping) return;
  if (requestToolForm(kRipperForm)) gRipperCaller = 1;
}

void frmCons::Command32_Click() {
  if (gRipping) return;
  requestToolForm(kUtilityForm);
}

void frmCons::Command34_Click() { requestToolForm(kSearchForm); }

void frmCons::mnuconfig_Click() {
  requestToolForm(kConfigForm);
  // As the quiz: the configuration enables the console again when it closes.
  if (loadedToolForm(kConfigForm)) setEnabled(false);
}

void frmCons::memstat_Click() { requestToolForm(kMemoryForm); }

void frmCons::Command13_Click() {
  Form* active = ToolFormManager::activeForm();
  if (active && toolFormName(*active) == kPlaylistForm) {
    unload(*active);  // pressed while the playlist manager is open: it closes
    return;
  }
  if (Queue->count() < 3) {
    MsgBox(active ? QStringLiteral("A PlayList Must Contain At Least 3 Tracks !")
                  : QStringLiteral(
                        "The PlayQueue Must Contain A Minimum of 3 Tracks to Create A Playlist !"));
    return;
  }
  gPlaylistManagerMode = 2;
  requestToolForm(kPlaylistForm);
}

void frmCons::Command14_Click() {
  gPlaylistManagerMode = 1;
  requestToolForm(kPlaylistForm);
}

void frmCons::Command15_Click() {
  if (MediaPlayer2->PlayState() == MediaPlayer::mpPlaying ||
      MediaPlayer3->PlayState() == MediaPlayer::mpPlaying) {
    Command15->setToolTipText(kSessionBusyTip);
    return;
  }
  Command15->setToolTipText(kSessionTip);
  requestToolForm(kSessionForm);
}

void frmCons::Command8_Click() {
  if (ToolFormManager::instance().locked()) return;
  try {
    if (Form* active = ToolFormManager::activeForm()) {
      if (toolFormName(*active) == kSessionForm)
        active->Hide();
      else
        unload(*active);
    }
    if (gRipping) {
      MsgBox(QStringLiteral("Cannot Start Cd Player While Cd Is Ripping"));
      return;
    }
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    const QString status = services_.cdDrives->driveStatus();
    if (status != QLatin1String("Audio")) {
      ScreenPointer::setMousePointer(ScreenPointer::kDefault);
      MsgBox(QStringLiteral("Unable to Start Cd Player !"));
      services_.cdDrives->closeAllDevices();
      return;
    }
    Form* player = openForm(kCdPlayerForm);
    if (player) {
      gToolFormOpen = true;
      gActiveToolForm = player;
    }
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  } catch (const std::exception& e) {
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
    MsgBox(describeError(e));
  }
}

void frmCons::mnuAbout_Click() {
  if (!isRegistered(kAboutForm)) return;
  setEnabled(false);
  openForm(kAboutForm, this);
}

void frmCons::Mbox_Click() { services_.windows->showExitBackup(*this); }

}  // namespace tarvo
