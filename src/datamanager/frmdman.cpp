/*
 * Builds and runs the manager window: reference names on the left, track rows in the middle, and
 * the preview player, tempo counting, levelling and launch buttons on the right. The constructor
 * creates and wires the controls, Form_Initialize attaches the progress bars, Form_Load sets the
 * starting kind and view, and the first Form_Activate fills the lists. Handlers share state such
 * as KindName, ViewName, clickedRow_ and the find counters, so a change of kind or row has to
 * update these together. Other windows reach the lists through gLibraryManagerLink, and the
 * methods at the end keep what is shown and the records behind it in step. Form_Unload undoes the
 * global hooks and hands the screen back to the console.
 */
#include "datamanager/frmdman.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <cmath>
#include <exception>
#include <functional>
#include <initializer_list>
#include <utility>

#include "app/DmanPassword.h"
#include "app/ScreenPointer.h"
#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "datamanager/DmanHooks.h"
#include "datamanager/LoudnessLevelling.h"
#include "library/FrmMap.h"
#include "library/TrackTable.h"
#include "platform/audio/DeviceList.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/FontFit.h"
#include "platform/forms/InputHold.h"
#include "platform/forms/VbControl.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Splitting at the commas gives 36 entries, A to Z and then 0 to 9, for both jump boxes. Each
// entry must begin with the character to look for, since letterJump reads just the first one.
const QString kLetters =
    QStringLiteral("A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,0,1,2,3,4,5,6,7,8,9");
const QString kNoSoundTip = QStringLiteral("No Sound Output Device");

// A VbError hands over its description as a QString. Any other exception has just the bytes of
// what(), which are read in the local 8-bit encoding.
QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// Positions and sizes are in twips, counted from the parent's corner. The default height of 330 is
// that of a normal one-line button, so most callers give three numbers.
CommandButton* button(QWidget* parent, const char* name, const QString& caption, double left,
                      double top, double width, double height = 330) {
  auto* b = new CommandButton(parent, QString::fromLatin1(name));
  b->setCaption(caption);
  b->Move(left, top, width, height);
  return b;
}

Label* label(QWidget* parent, const char* name, double left, double top, double width,
             double height = 255) {
  auto* l = new Label(parent, QString::fromLatin1(name));
  l->Move(left, top, width, height);
  return l;
}

ListBox* listBox(QWidget* parent, const char* name, double left, double top, double width,
                 double height) {
  auto* l = new ListBox(parent, QString::fromLatin1(name));
  l->Move(left, top, width, height);
  return l;
}

}  // namespace

frmdman::frmdman() {
  setObjectName(QStringLiteral("frmdman"));
  buildControls();
}

// The levelling object was attached to this window and its controls, so it goes first, while the
// child widgets still exist; Qt deletes them later, in the base class destructor. The global link
// is cleared only when it still points here, so another window that has registered meanwhile keeps
// its link.
frmdman::~frmdman() {
  levelling_.reset();
  if (gLibraryManagerLink == this) gLibraryManagerLink = nullptr;
}

// Creates and wires the controls without reading any library data, so it can run from the
// constructor, before the progress bars exist. The handlers capture this, and those of the button
// arrays capture their index by value, because the loop variable is gone when the click comes.
void frmdman::buildControls() {
  Move(0, 0, 16200, 10200);
  QMenu* access = MenuBar()->addMenu(QStringLiteral("&Access"));
  mnuRestrict = access->addAction(QStringLiteral("&PassWord Protect"));
  mnuRestrict->setObjectName(QStringLiteral("mnuRestrict"));
  onMenuClick(mnuRestrict, [this] { mnuRestrict_Click(); });

  // ---- Reference names (left) ----
  const char* kindNames[] = {"Genre", "Artists", "Albums"};
  // The buttons start at 120, 1440 and 2760; with a width of 1260 that leaves 60 twips between
  // them. The index also picks the kind's name and folder in Command1_Click, so the order of
  // kindNames must match the one there.
  for (int i = 0; i < 3; ++i) {
    Command1[size_t(i)] =
        button(this, "Command1", QString::fromLatin1(kindNames[i]), 120 + i * 1320, 450, 1260);
    Command1[size_t(i)]->onClick = [this, i] { Command1_Click(i); };
  }
  Label21 = label(this, "Label21", 120, 840, 2400);
  Combo2 = new ComboBox(this, QStringLiteral("Combo2"));
  Combo2->Move(2880, 810, 900, 300);
  Combo2->onClick = [this] { Combo2_Click(); };
  List1 = listBox(this, "List1", 120, 1140, 2700, 3000);
  List3 = listBox(this, "List3", 2880, 1140, 1020, 3000);
  List1->onClick = [this] { List1_Click(); };
  List3->onClick = [this] { List3_Click(); };
  List3->onDblClick = [this] { List3_DblClick(); };
  // The names in List1 and their markers in List3 are two lists read as one table, so scrolling
  // either one has to move the other.
  connectHandler(List1->verticalScrollBar(), &QScrollBar::valueChanged, List1, "Scroll",
                 [this] { List1_Scroll(); });
  connectHandler(List3->verticalScrollBar(), &QScrollBar::valueChanged, List3, "Scroll",
                 [this] { List3_Scroll(); });
  Command10 = button(this, "Command10", QStringLiteral("New"), 120, 4200, 900);
  Command9 = button(this, "Command9", QStringLiteral("Rename"), 1080, 4200, 900);
  Command2 = button(this, "Command2", QStringLiteral("Delete"), 2040, 4200, 900);
  Command29 = button(this, "Command29", QStringLiteral("Show Info"), 3000, 4200, 900);
  scaleFont(Command29, 0.9);  // the caption fits the button's width
  Command10->onClick = [this] { Command10_Click(); };
  Command9->onClick = [this] { Command9_Click(); };
  Command2->onClick = [this] { Command2_Click(); };
  Command29->onClick = [this] { Command29_Click(); };
  Label16 = label(this, "Label16", 120, 4620, 3780);
  List2 = listBox(this, "List2", 120, 4920, 3780, 2400);
  List2->setMultiSelect(2);
  List2->onClick = [this] { List2_Click(); };
  Label8 = label(this, "Label8", 120, 7380, 600);
  Command17 = button(this, "Command17", QStringLiteral("Select All"), 780, 7350, 1000);
  Command16 = button(this, "Command16", QStringLiteral("Delete"), 1840, 7350, 1000);
  Command22 = button(this, "Command22", QStringLiteral("< Filter >"), 2900, 7350, 1000);
  Command17->onClick = [this] { Command17_Click(); };
  Command16->onClick = [this] { Command16_Click(); };
  Command22->onClick = [this] { Command22_Click(); };
  Label1 = label(this, "Label1", 120, 7740, 1800);
  Label4 = label(this, "Label4", 1980, 7740, 600);
  Label5 = label(this, "Label5", 120, 8040, 3780);
  Label17 = label(this, "Label17", 2640, 7740, 600);
  // These labels are never meant to be seen here; they carry values as captions, such as the
  // selected reference in Label1, the kind's folder in Label5 and the number of names in Label17.
  Label1->hide();
  Label4->hide();
  Label5->hide();
  Label17->hide();

  // ---- Track list (middle) ----
  const char* viewCaptions[] = {"Display Tracks", "Display Sound Effects/ Jingles", "Info Files"};
  const double viewLefts[] = {4080, 6140, 9300};
  const double viewWidths[] = {2000, 3100, 1200};
  for (int i = 0; i < 3; ++i) {
    Command3[size_t(i)] = button(this, "Command3", QString::fromLatin1(viewCaptions[i]),
                                 viewLefts[i], 450, viewWidths[i]);
    Command3[size_t(i)]->onClick = [this, i] { Command3_Click(i); };
  }
  Command3[2]->hide();
  Label2 = label(this, "Label2", 9300, 480, 1900);
  Label20 = label(this, "Label20", 4080, 840, 5200);
  Label20->hide();
  Combo1 = new ComboBox(this, QStringLiteral("Combo1"));
  Combo1->Move(11280, 450, 900, 300);
  Combo1->onClick = [this] { Combo1_Click(); };
  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->Move(4080, 1140, 8100, 5400);
  ListView1->setMultiSelect(true);
  ListView1->setFullRowSelect(true);
  ListView1->setHideSelection(false);
  ListView1->setToolTipText(QStringLiteral("Double Click to select single track"));
  // The order is part of the contract: sub-items are written by column number, and
  // ListView1_ColumnClick treats column 7, counted from 1, as the date. The widths add up to 7650
  // of the list's 8100, which leaves 450 for the frame and the vertical scroll bar.
  const struct {
    const char* text;
    int align;
    int width;
  } columns[] = {{"File Name", lvwColumnLeft, 2790},
                 {"Mb's", lvwColumnCenter, 600},
                 {"Vol", lvwColumnCenter, 510},
                 {"+/-", lvwColumnCenter, 480},
                 {"path", lvwColumnLeft, 0},
                 {"BPM", lvwColumnCenter, 600},
                 {"Year - Mth", lvwColumnCenter, 1110},
                 {"Hi", lvwColumnCenter, 390},
                 {"G", lvwColumnCenter, 330},
                 {"AR", lvwColumnCenter, 420},
                 {"AL", lvwColumnCenter, 420},
                 {"mref", lvwColumnLeft, 0}};
  // Every column but the file name is as wide as its heading, so that the whole row shows in the
  // list's width without sideways scrolling; the path column is kept for the rows' data only.
  for (const auto& c : columns)
    ListView1->ColumnHeaders().Add(0, QString(), QString::fromLatin1(c.text), c.width, c.align);
  ListView1->onItemClick = [this](ListItem* item) { ListView1_ItemClick(item); };
  ListView1->onColumnClick = [this](int column) { ListView1_ColumnClick(column); };
  ListView1->onDblClick = [this] { ListView1_DblClick(); };
  Command14 = button(this, "Command14", QStringLiteral("Select All"), 4080, 6600, 1300);
  Command7 = button(this, "Command7", QStringLiteral("Find"), 5440, 6600, 1300);
  Command28 = button(this, "Command28", QStringLiteral("Display  All"), 6800, 6600, 1300);
  Command5 = button(this, "Command5", QStringLiteral("Edit"), 8160, 6600, 1000);
  Command12 = button(this, "Command12", QStringLiteral("Add Multiple"), 9220, 6600, 1440);
  Command15 = button(this, "Command15", QStringLiteral("Delete Multiple"), 10720, 6600, 1460);
  Command14->onClick = [this] { Command14_Click(); };
  Command7->onClick = [this] { Command7_Click(); };
  Command28->onClick = [this] { Command28_Click(); };
  Command5->onClick = [this] { Command5_Click(); };
  Command12->onClick = [this] { Command12_Click(); };
  Command15->onClick = [this] { Command15_Click(); };
  Check1 = new CheckBox(this, QStringLiteral("Check1"));
  Check1->setCaption(QStringLiteral("Suspend File Refreshes"));
  Check1->Move(4080, 7020, 2600, 285);
  Check1->onClick = [this] { Check1_Click(); };
  Label18 = label(this, "Label18", 6800, 7020, 900);
  Label10 = label(this, "Label10", 7760, 7020, 4420);
  Label3 = label(this, "Label3", 4080, 7320, 3000);
  Label14 = label(this, "Label14", 7140, 7320, 600);
  Label26 = label(this, "Label26", 7800, 7320, 900);
  Label3->hide();
  Label14->hide();

  // Progress strip of the fills and the levelling.
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->Move(4080, 7650, 8100, 330);
  Picture1->hide();

  // ---- The clicked track's references ----
  const char* refNames[] = {"LstCats", "LstArts", "LstAlbs"};
  // The three reference blocks are built alike in one loop, so the widgets are gathered in arrays
  // first and given to their named members afterwards.
  std::array<ListBox*, 3> refLists{};
  std::array<CommandButton*, 3> refDeletes{};
  // The numbers do not run in order: the artists' button is Command24 and the albums' is
  // Command23. The assignments after the loop rely on this sequence.
  const char* deleteNames[] = {"Command21", "Command24", "Command23"};
  for (int i = 0; i < 3; ++i) {
    // The blocks start at 4080, 6800 and 9520. Within a block the list takes 2000 and the arrow
    // buttons begin at 2060 and end at 2560, which leaves 160 before the next block.
    const double left = 4080 + i * 2720;
    refLists[size_t(i)] = listBox(this, refNames[i], left, 8040, 2000, 1200);
    refDeletes[size_t(i)] =
        button(this, deleteNames[i], QStringLiteral("Delete"), left, 9300, 2000, 300);
    Command31[size_t(i)] =
        button(this, "Command31", QString(QChar(0x2191)), left + 2060, 8040, 500, 540);
    Command32[size_t(i)] =
        button(this, "Command32", QString(QChar(0x2193)), left + 2060, 8640, 500, 540);
    Command31[size_t(i)]->onClick = [this, i] { Command31_Click(i); };
    Command32[size_t(i)]->onClick = [this, i] { Command32_Click(i); };
  }
  LstCats = refLists[0];
  LstArts = refLists[1];
  LstAlbs = refLists[2];
  Command21 = refDeletes[0];
  Command24 = refDeletes[1];
  Command23 = refDeletes[2];
  Command21->onClick = [this] { Command21_Click(); };
  Command24->onClick = [this] { Command24_Click(); };
  Command23->onClick = [this] { Command23_Click(); };

  // ---- Preview player and tap tempo (right) ----
  const double right = 12360;
  MediaPlayer1 = new MediaPlayer(this);
  connectHandler(MediaPlayer1, &MediaPlayer::EndOfStream, MediaPlayer1, "EndOfStream",
                 [this] { MediaPlayer1_EndOfStream(); });
  Command18 = button(this, "Command18", QString(QChar(0x25B6)), right, 450, 600);
  Command19 = button(this, "Command19", QString(QChar(0x25A0)), right + 660, 450, 600);
  Command18->onClick = [this] { Command18_Click(); };
  Command19->onClick = [this] { Command19_Click(); };
  Picture4 = new PictureBox(this, QStringLiteral("Picture4"));
  Picture4->Move(right + 1320, 450, 2400, 330);
  Slider1 = new Slider(this, QStringLiteral("Slider1"));
  Slider1->Move(right, 840, 3720, 330);
  Slider1->setTickStyle(sldNoTicks);
  Slider1->onChange = [this] { Slider1_Change(); };
  PlayTimer = new VbTimer(this, QStringLiteral("PlayTimer"));
  // While a preview plays, the position is shown four times a second. The timer starts disabled,
  // and Command18_Click switches it on once a file is loaded.
  PlayTimer->setInterval(250);
  PlayTimer->setEnabled(false);
  PlayTimer->setHandler([this] { PlayTimer_Timer(); });

  Picture2 = new PictureBox(this, QStringLiteral("Picture2"));
  Picture2->Move(right, 1260, 3720, 1500);
  Picture2->setFocusPolicy(Qt::StrongFocus);
  Command25 = button(Picture2, "Command25", QStringLiteral("Count Bpm"), 60, 60, 1500);
  Command25->onClick = [this] { Command25_Click(); };
  Text1 = new TextBox(Picture2, QStringLiteral("Text1"));
  Text1->Move(1620, 60, 1200, 330);
  Label27 = label(Picture2, "Label27", 2880, 90, 600);
  Label27->setCaption(QStringLiteral("BPM"));
  Command26 = button(Picture2, "Command26", QStringLiteral("Save To Track"), 60, 480, 1500);
  Command26->onClick = [this] { Command26_Click(); };
  // A plain QFrame has no Move in twips, so its geometry is converted to pixels by hand to line up
  // with the neighbours placed by Move.
  auto* flash = new QFrame(Picture2);
  flash->setObjectName(QStringLiteral("Shape16"));
  flash->setGeometry(twipsToPixels(1620), twipsToPixels(480), twipsToPixels(330),
                     twipsToPixels(330));
  // Without this the frame would not paint its own Window colour and the red set below would not
  // show.
  flash->setAutoFillBackground(true);
  QPalette pal = flash->palette();
  pal.setColor(QPalette::Window, QColor(255, 0, 0));
  flash->setPalette(pal);
  flash->hide();
  Shape16 = flash;
  BeatTimer = new VbTimer(this, QStringLiteral("BeatTimer"));
  BeatTimer->setInterval(100);
  // Unlike PlayTimer this one runs from the moment the window is built, until the unload or the
  // levelling switches it off.
  BeatTimer->setEnabled(true);
  BeatTimer->setHandler([this] { BeatTimer_Timer(); });

  Picture3 = new PictureBox(this, QStringLiteral("Picture3"));
  Picture3->Move(right, 2820, 3720, 1500);
  // The tap instructions take five lines in the panel: a smaller font keeps them whole.
  Label15 = label(Picture3, "Label15", 60, 30, 3600, 1050);
  Label15->setWordWrap(true);
  scaleFont(Label15, 0.85);
  Check2 = new CheckBox(Picture3, QStringLiteral("Check2"));
  Check2->setCaption(QStringLiteral("Don't Show This Again"));
  Check2->Move(60, 1110, 2400, 285);
  Command27 = button(Picture3, "Command27", QStringLiteral("OK"), 2520, 1110, 1000, 300);
  Command27->onClick = [this] { Command27_Click(); };
  Picture3->hide();

  // ---- Loudness levelling: the button beside the target boxes, the analysis panel below ----
  Command8 = button(this, "Command8", QStringLiteral("UNIFY VOLUME"), right, 4440, 1800);
  Command8->onClick = [this] { Command8_Click(); };
  // LevellingControls creates these widgets; the members copied from it are just shorter names for
  // the same objects, so that this window can place them and switch them on and off.
  levellingControls_ = std::make_unique<LevellingControls>(this);
  txtTargetInt = levellingControls_->txtTargetInt;
  lblDecimal = levellingControls_->lblDecimal;
  txtTargetDec = levellingControls_->txtTargetDec;
  Picture6 = levellingControls_->Picture6;
  Picture7 = levellingControls_->Picture7;
  Label28 = levellingControls_->Label28;
  txtProgWatch = levellingControls_->txtProgWatch;
  // The three controls touch: 1920 + 600 is 2520, where the label starts, and 2520 + 210 is 2730,
  // where the second box starts. A change to one width has to move what follows it.
  txtTargetInt->Move(right + 1920, 4440, 600, 330);
  lblDecimal->Move(right + 2520, 4440, 210, 330);
  txtTargetDec->Move(right + 2730, 4440, 400, 330);
  Picture6->Move(right, 4860, 3720, 1020);
  Label28->Move(60, 60, 3600, 255);
  Picture7->Move(60, 390, 3600, 330);

  // ---- Hand-overs ----
  Cmdimport = button(this, "Cmdimport", QStringLiteral("FILE IMPORT"), right, 6360, 3720);
  Command4 = button(this, "Command4", QStringLiteral("ISO CD RIPPER"), right, 6750, 3720);
  Command13 = button(this, "Command13", QStringLiteral("Add Jingles"), right, 7140, 3720);
  Command11 = button(this, "Command11", QStringLiteral("BURN CD"), right, 7530, 3720);
  Command20 = button(this, "Command20", QStringLiteral("REPORTS"), right, 7920, 3720);
  Command30 =
      button(this, "Command30", QStringLiteral("Start Playlist Manager"), right, 8310, 3720);
  Command6 = button(this, "Command6", QStringLiteral("Close"), right, 9300, 3720);
  Cmdimport->onClick = [this] { Cmdimport_Click(); };
  Command4->onClick = [this] { Command4_Click(); };
  Command13->onClick = [this] { Command13_Click(); };
  Command11->onClick = [this] { Command11_Click(); };
  Command20->onClick = [this] { Command20_Click(); };
  Command30->onClick = [this] { Command30_Click(); };
  Command6->onClick = [this] { Command6_Click(); };
}

// ---- Lifecycle --------------------------------------------------------------------------------

void frmdman::Form_Initialize() {
  // The bars draw into Picture1 and Picture4, so the controls must exist by now. stripProgress and
  // the preview handlers use both bars without a null check, which makes this step a precondition
  // for them.
  strip_ = std::make_unique<cProgressBar>();
  previewBar_ = std::make_unique<cProgressBar>();
  SetUpWindowColoursBar(*strip_, Picture1);
  SetUpWindowColoursBar(*previewBar_, Picture4);
}

// Sets the starting state but leaves the lists empty: FirstActivation makes the first
// Form_Activate fill them, so the window can come up before the longer work begins.
void frmdman::Form_Load() {
  setCaption(QStringLiteral("Data Manager "));
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  // Name and folder go together: Categories belongs to gPaths[5], as in Command1_Click and
  // kindFolderIndex. Because the name is already set, a click on the first kind button changes
  // nothing until another kind has been chosen.
  KindName = QStringLiteral("Categories");
  KindFolder = gPaths[5];
  ViewName = QStringLiteral("Jingles");
  ViewFolder = gPaths[2];
  Label20->setCaption(ViewFolder);
  Label5->setCaption(KindFolder);
  Label21->setCaption(KindName);
  for (const QString& letter : kLetters.split(u',')) {
    Combo1->AddItem(letter);
    Combo2->AddItem(letter);
  }
  {
    // Choosing the first letters is no jump.
    const QSignalBlocker b1(Combo1);
    const QSignalBlocker b2(Combo2);
    Combo1->setListIndex(0);
    Combo2->setListIndex(0);
  }
  DoEvents();
  // Levelling is optional: without the hook levelling_ stays null, and updateLaunchers then
  // disables its button and boxes. An object that is already attached is kept, so a second load
  // does not attach another.
  if (gDmanLevelling && !levelling_)
    levelling_ = gDmanLevelling->attach(*this, *levellingControls_);
  if (levelling_) levelling_->LoadTarget();
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  // Setting a file name must not start the sound, because Command18_Click first reads the duration
  // and prepares the bar and the slider and calls Play last.
  MediaPlayer1->setAutoStart(false);
  flash_.stop();
  FirstActivation = true;
  LstCats->setEnabled(false);
  LstArts->setEnabled(false);
  LstAlbs->setEnabled(false);
  Command5->setEnabled(false);
  Command12->setEnabled(false);
  Command15->setEnabled(false);
  Command16->setEnabled(false);
  Command22->setEnabled(false);
  // The devices are looked up here and the answer is stored; updateLaunchers goes by the stored
  // value and does not ask the system again.
  soundOutput_ = !outputDeviceNames().isEmpty();
  updateLaunchers();
  // The link is published last, when the starting state is complete, because other windows may
  // call in through it.
  gLibraryManagerLink = this;
}

// Works out afresh which buttons can do anything. It has to run again after a change of view,
// since Command13 opens a different window for music than for jingles, and after
// SetLevellingControls has enabled the buttons wholesale.
void frmdman::updateLaunchers() {
  enableLauncher(Command30, QStringLiteral("PlaySave"));
  enableLauncher(Command20, QStringLiteral("frmPrint"));
  enableLauncher(Cmdimport, QStringLiteral("frmCDview"));
  enableLauncher(Command4, QStringLiteral("frmVBCDRip"));
  enableLauncher(Command13,
                 musicView() ? QStringLiteral("FrmTransfer") : QStringLiteral("frmJingEdit"));
  enableLauncher(Command10, QStringLiteral("frmdbfed"));
  enableLauncher(Command9, QStringLiteral("frmdbfed"));
  enableLauncher(Command2, QStringLiteral("frmdbfed"));
  Command11->setEnabled(gDmanBurnerLaunch != nullptr);
  Command11->setToolTipText(gDmanBurnerLaunch ? QString() : kNotAvailableTip);
  const bool levelling = levelling_ != nullptr;
  // The casts give the braced list one common element type; the button and the text boxes are
  // different classes, and the loop could not deduce a type from them.
  for (QWidget* w : {static_cast<QWidget*>(Command8), static_cast<QWidget*>(txtTargetInt),
                     static_cast<QWidget*>(txtTargetDec)}) {
    w->setEnabled(levelling);
    w->setToolTip(levelling ? QString() : kNotAvailableTip);
  }
  Command18->setEnabled(soundOutput_);
  Command18->setToolTipText(soundOutput_ ? QString() : kNoSoundTip);
}

void frmdman::Form_Activate() {
  try {
    // The flags are lowered only after their refresh has succeeded. If a fill throws,
    // FirstActivation stays true and the next activation tries again. Clearing gDmanRefreshTracks
    // here keeps the block below from filling the track list a second time.
    if (FirstActivation) {
      ListReferenceNames();
      RefreshTrackList();
      gDmanRefreshTracks = false;
      FirstActivation = false;
    }
    // Other windows raise this flag to ask for a refresh, which is done when the manager is active
    // again. gLibraryChanged passes the news on.
    if (gDmanRefreshTracks) {
      RefreshTrackList();
      gLibraryChanged = true;
      gDmanRefreshTracks = false;
    }
    if (gDmanRefreshReferences) {
      ListReferenceNames();
      gLibraryChanged = true;
      gDmanRefreshReferences = false;
    }
    List1->Refresh();
    List2->Refresh();
    ListView1->Refresh();
    // The three visible lists and trackRefs_ describe the same references, so they are emptied
    // together; otherwise a row number could point at a record that is no longer shown.
    LstCats->Clear();
    LstArts->Clear();
    LstAlbs->Clear();
    for (auto& refs : trackRefs_) refs.clear();
    Label10->setCaption(QString());
    ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  } catch (const std::exception& e) {
    reportError(e);
  }
}

void frmdman::Form_Unload(int& cancel) {
  // A levelling run still uses this window and its controls, so the close is refused. This comes
  // before anything is released, which leaves the window fully working after a refusal.
  if (levelling_ && levelling_->Busy) {
    cancel = 1;
    return;
  }
  releasePreview();
  // The filter sits on the application and not on this window, so it would go on receiving key
  // events after the close. keyPreview_ tells whether it is installed and is lowered along with
  // it.
  if (keyPreview_) {
    keyPreview_ = false;
    qApp->removeEventFilter(this);
  }
  PlayTimer->setEnabled(false);
  BeatTimer->setEnabled(false);
  flash_.stop();
  if (levelling_) levelling_->StoreTarget();
  if (gLibraryManagerLink == this) gLibraryManagerLink = nullptr;
  // The console is asked for only when it is already loaded, so that closing the manager does not
  // create one. An open tool window is restored first and the console activated after it, which
  // leaves the focus on the console.
  if (isLoaded<frmCons>()) {
    frmCons& console = form<frmCons>();
    console.Show();
    if (gToolFormOpen)
      if (Form* tool = ToolFormManager::activeForm()) tool->showNormal();
    console.activateWindow();
    console.SetFocus();
  }
}

// ---- Small helpers ----------------------------------------------------------------------------

bool frmdman::musicView() const { return ViewName == QLatin1String("Music Files"); }

void frmdman::setBusyLook(bool busy) {
  // Disabling the window shuts out clicks and keys for its child controls too. Each call with true
  // needs one with false; when a handler fails in between, reportError also restores the pointer
  // and the input.
  setEnabled(!busy);
  ScreenPointer::setMousePointer(busy ? ScreenPointer::kHourglass : ScreenPointer::kDefault);
}

void frmdman::showStrip(bool visible) { Picture1->setVisible(visible); }

void frmdman::stripProgress(int value, const QString& text) {
  // The value is set before Percent is read, so the text belongs to the new position. The caller
  // brings its own space: at 25 percent, "Reading " becomes "Reading (25%)".
  strip_->setValue(value);
  strip_->setText(text + QStringLiteral("(") + Format(strip_->Percent(), QStringLiteral("#0")) +
                  QStringLiteral("%)"));
}

void frmdman::reportError(const std::exception& e, const QString& tag) {
  // The pointer is restored before the box opens, because the box waits for the user and the
  // hourglass would stay over it. Input comes back afterwards, for handlers that had disabled the
  // window before they failed.
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  MsgBox(describe(e) + tag);
  setEnabled(true);
}

// Stops the preview and empties the file name, so that the player no longer holds the track. The
// steps after the try block run even when the player throws, which leaves neither the timer nor
// the flash going.
void frmdman::releasePreview() {
  try {
    if (MediaPlayer1->PlayState() != 0) MediaPlayer1->Stop();
    MediaPlayer1->setFileName(QString());
  } catch (const std::exception&) {
    // Releasing a file never fails the close.
  }
  PlayTimer->setEnabled(false);
  // The flash follows the preview's beat: with nothing playing it goes out, lit or not.
  StopBeatFlash();
  Shape16->hide();
}

// Opens another window over a disabled manager and reports whether that worked. An unknown form
// name returns before anything is changed, and a failed opening gives the input back at once.
// After a success the manager stays disabled until something such as enableAndFocus enables it.
bool frmdman::openDisabled(const QString& formName) {
  if (!isRegistered(formName)) return false;
  setEnabled(false);
  if (!openForm(formName, this)) {
    setEnabled(true);
    return false;
  }
  return true;
}

// The reverse of the choice in Command1_Click: Categories, Artists and Albums stand for gPaths
// entries 5, 6 and 7. A name that is neither Artists nor Albums counts as Categories.
int frmdman::kindFolderIndex() const {
  if (KindName == QLatin1String("Artists")) return 6;
  if (KindName == QLatin1String("Albums")) return 7;
  return 5;
}

// ---- Kind buttons, letter jumps, find ---------------------------------------------------------

void frmdman::Command1_Click(int index) {
  static const char* names[] = {"Categories", "Artists", "Albums"};
  const QString name = QString::fromLatin1(names[index]);
  // A click on the kind already shown keeps the list, its scroll position and the selection.
  if (name == KindName) return;
  KindName = name;
  // Index 2, Albums, gives gPaths[7]. The selected name and the pending operation belong to the
  // old kind, so they are cleared before the new names are listed.
  KindFolder = gPaths[5 + index];
  Label4->setCaption(QString());
  referenceOperation_.clear();
  Label5->setCaption(KindFolder);
  SelectedReference.clear();
  updateLaunchers();
  try {
    ListReferenceNames();
  } catch (const std::exception& e) {
    reportError(e);
  }
}

namespace {

// The first row whose text begins with the chosen character, falling back to lower codes down to
// "1" as long as none is found. -1 when none.
template <class TextAt>
int letterJump(const QString& letter, int count, TextAt textAt) {
  // An empty choice has no first character to read, so it must leave before at(0).
  if (letter.isEmpty()) return -1;
  // The end test stands after the search, so the starting character gets at least one pass. With
  // rows in A and D alone, the letter C tries C, then B, then A and returns the first A row. "0"
  // has code 48, below the limit of 49, so it is tried once and nothing lower follows.
  for (int code = letter.at(0).unicode();; --code) {
    const QChar c(static_cast<char16_t>(code));
    for (int i = 0; i < count; ++i)
      if (textAt(i).startsWith(c)) return i;
    if (code <= 49) return -1;
  }
}

}  // namespace

// letterJump counts from 0 and the list view's items from 1, hence the + 1 on the way in and on
// the way out. The row is scrolled into view without being selected.
void frmdman::Combo1_Click() {
  const int found = letterJump(Combo1->Text(), ListView1->ListItems().Count(), [this](int i) {
    return ListView1->ListItems().Item(i + 1)->Text();
  });
  if (found >= 0) ListView1->ListItems().Item(found + 1)->EnsureVisible();
}

void frmdman::Combo2_Click() {
  const int found =
      letterJump(Combo2->Text(), List1->ListCount(), [this](int i) { return List1->List(i); });
  // Moving the top row of List1 also sets off List1_Scroll, which brings the markers in List3
  // along.
  if (found >= 0) List1->setTopIndex(found);
}

void frmdman::setFindDisplay(bool hideSelection) {
  // While the find button has the focus the found rows must stay visibly selected.
  ListView1->setHideSelection(hideSelection);
}

void frmdman::setFindCaption() {
  Command7->setCaption(findStepping_ ? QStringLiteral("Show ") + QString::number(FindShown) +
                                           QStringLiteral(" Of ") + QString::number(FindTotal)
                                     : QStringLiteral("Find"));
}

// Works in two phases. The first press asks for a text and selects the matching rows; while
// findStepping_ is true, further presses walk upwards through that selection. With matches in rows
// 5, 9 and 12 the first press shows 12 as "Show 1 Of 3", the second goes to 9, the third to 5, and
// the fourth finds no more and returns the button to "Find".
void frmdman::Command7_Click() {
  try {
    setFindDisplay(false);
    ListItemCollection items = ListView1->ListItems();
    if (!findStepping_) {
      FindTotal = 0;
      // Stepping recognises a match by its being selected, so earlier selections have to go before
      // the search marks its own rows.
      selectAllRows(false);
      setRowSelectCaption(RowSelectCaption::SelectAll);
      const QString answer =
          InputBox(QStringLiteral("Enter Search Text"), QStringLiteral("Find Text"), LastFindText);
      if (answer.isEmpty()) return;
      // Both sides are compared in upper case, so the search ignores case. The stored text is
      // offered as the default next time and then appears in capitals.
      LastFindText = answer.toUpper();
      ListView1->SetFocus();
      // A text of blanks is searched as it stands; no file name holds it only when no row does.
      ListItem* last = nullptr;
      for (int i = 1; i <= items.Count(); ++i) {
        ListItem* item = items.Item(i);
        if (item->Text().toUpper().contains(LastFindText)) {
          item->setSelected(true);
          ++FindTotal;
          last = item;
        }
      }
      if (FindTotal > 0) {
        // The lowest match is brought into view right away, so the count starts at 1 and not at 0.
        FindShown = 1;
        findStepping_ = true;
        if (last) {
          // Stepping goes upwards from the current row: start at the lowest match.
          ListView1->setCurrentItem(last, 0, QItemSelectionModel::NoUpdate);
          last->EnsureVisible();
        }
      } else {
        MsgBox(QStringLiteral("No Matches Found"));
      }
      setFindCaption();
      return;
    }
    ListView1->SetFocus();
    // Stepping starts from the current row. Without one the error thrown here goes to the catch
    // below and is shown like any other.
    ListItem* current = ListView1->SelectedItem();
    if (!current)
      throw VbError(91, QStringLiteral("frmdman"),
                    QStringLiteral("Object variable or With block variable not set"));
    auto endStepping = [this] {
      findStepping_ = false;
      setFindCaption();
      setFindDisplay(true);
    };
    // No row lies above the first, so there is nothing left to step to.
    if (current->Index() == 1) {
      endStepping();
      return;
    }
    // The row just left loses its selection, so it is not counted as a match again; what is still
    // selected is what remains to be shown.
    current->setSelected(false);
    // The user may have selected further rows by hand, so the number is held at the total found by
    // the search.
    if (FindShown < FindTotal) ++FindShown;
    setFindCaption();
    ListItem* next = nullptr;
    for (int i = current->Index() - 1; i >= 1 && !next; --i)
      if (items.Item(i)->Selected()) next = items.Item(i);
    if (next) {
      // NoUpdate moves the current row without touching the selection. A normal change of row
      // would clear the other selected rows, and with them the matches still to come.
      ListView1->setCurrentItem(next, 0, QItemSelectionModel::NoUpdate);
      next->EnsureVisible();
      if (next->Index() >= 4) {
        // The row stays selected; the list remembers it as current.
        if (auto* row = rowOf(next)) setClickedRow(*row);
        return;
      }
      if (auto* row = rowOf(next)) setClickedRow(*row);
    }
    endStepping();
  } catch (const std::exception& e) {
    reportError(e);
  }
}

// ---- List synchronisation and small handlers --------------------------------------------------

void frmdman::List1_Scroll() {
  // The comparison ends the exchange between the two handlers: each one sets the other list, and
  // once both top rows are equal nothing more is set. List3_Scroll does the same the other way
  // round.
  if (List3->TopIndex() != List1->TopIndex()) List3->setTopIndex(List1->TopIndex());
}

void frmdman::List3_Scroll() {
  if (List1->TopIndex() != List3->TopIndex()) List1->setTopIndex(List3->TopIndex());
}

// A click on a marker selects the name in the same row. A row that is already selected is left
// alone, because setting ListIndex can itself raise a click.
void frmdman::List3_Click() {
  const int index = List3->ListIndex();
  if (index < 0 || index >= List1->ListCount() || List1->ListIndex() == index) return;
  List1->setListIndex(index);
}

void frmdman::List3_DblClick() {
  if (List3->ListIndex() >= 0) Command29_Click();
}

// Columns count from 1 but sort keys from 0, so a click on column 7, the date, sorts by key 6.
// That column runs in descending order, with the latest first; the others run in ascending order.
void frmdman::ListView1_ColumnClick(int column) {
  ListView1->setSortKey(column - 1);
  ListView1->setSortOrder(column == 7 ? lvwDescending : lvwAscending);
  ListView1->setSorted(true);
  ListView1->setSorted(false);  // rows added later go at the end again
}

void frmdman::ListView1_DblClick() {
  // The button's enabled state holds the conditions for editing, and the double click obeys the
  // same ones.
  if (Command5->isEnabled()) Command5_Click();
}

void frmdman::Command17_Click() {
  if (List2->ListCount() == 0) return;
  // The flag is raised while the rows are changed one after the other, so that code reacting to a
  // selection can tell this loop from single clicks.
  NameSelectAllRunning = true;
  // The caption is the state of this toggle: it names what the next click does, and it is switched
  // after the rows have been set. An empty list returns earlier and keeps its caption.
  const bool select = Command17->Caption() == QLatin1String("Select All");
  for (int i = 0; i < List2->ListCount(); ++i) List2->setSelected(i, select);
  Command17->setCaption(select ? QStringLiteral("Clear All") : QStringLiteral("Select All"));
  NameSelectAllRunning = false;
}

void frmdman::Check1_Click() {
  // Ticking the box has no immediate effect; clearing it refreshes the list at once to catch up on
  // what was held back.
  if (Check1->Value() == 0) RefreshTrackList();
}

void frmdman::Command28_Click() {
  // The list is filled from the library, so a library whose music folder could not be read has to
  // be loaded again before the refresh. When the folder still cannot be read, the refresh follows
  // all the same with what there is.
  if (musicView() && LastLoadMissedMusicFolder()) reloadMissedLibrary();
  RefreshTrackList();
}

void frmdman::reloadMissedLibrary() {
  const QString folder = gFso.ResolvePath(gPaths[3]);
  // The folder is tested before the loader starts, so a missing drive or a lack of rights gives a
  // message and not another fruitless load.
  const QFileInfo info(folder);
  if (!info.isDir() || !info.isReadable()) {
    MsgBox(MusicFolderUnreadMessage(folder, QStringLiteral("Permission denied")),
           vbOKOnly + vbExclamation, App::Title());
    return;
  }
  // The console's own load: the loader window shows its progress and closes when it is done. It
  // hands back to the manager: the console stays hidden until the manager closes.
  struct HandBackHere {
    // exchange takes the hook out and leaves an empty one, so the loader does not call the console
    // when it finishes. The destructor puts the hook back on any way out of the function, an
    // exception included.
    std::function<void()> saved = std::exchange(gLibraryLoaderHooks.handBackToConsole, nullptr);
    ~HandBackHere() { gLibraryLoaderHooks.handBackToConsole = std::move(saved); }
  } handBack;
  setBusyLook(true);
  // A loader that is already open is not started again; the wait below then simply covers the one
  // that is running.
  if (!isLoaded<FrmMap>()) form<FrmMap>().Show();
  waitUntil([] { return !isLoaded<FrmMap>(); }, -1);
  setBusyLook(false);
}

// ---- Preview player ---------------------------------------------------------------------------

void frmdman::Command18_Click() {
  if (!clickedRow_) return;
  try {
    const QString path = ResolvePath(clickedRow_->path);
    if (!gFso.FileExists(path)) return;
    // The file has to be set before Duration is read, since the limits of the bar and the slider
    // come from it.
    MediaPlayer1->setFileName(path);
    StopBeatFlash();
    const double duration = MediaPlayer1->Duration();
    // The bar takes the rounded length and the slider the whole seconds: 245.6 seconds gives 246
    // and 245. PlayTimer_Timer converts the position in the same two ways.
    previewBar_->setMax(int(std::lround(duration)));
    // While this flag is up Slider1_Change ignores changes. Without it, resetting the slider would
    // be taken for a move by the user and would seek in the file. The catch block lowers it too,
    // as the error may have come in between.
    settingSlider_ = true;
    Slider1->setValue(0);
    Slider1->setMax(std::max(0, int(duration)));
    // One tick per 1000 seconds of the track; none for a shorter one.
    const int ticks = int(duration / 1000);
    Slider1->setTickFrequency(ticks);
    Slider1->setTickStyle(ticks > 0 ? sldBottomRight : sldNoTicks);
    settingSlider_ = false;
    previewBar_->setValue(0);
    PlayTimer->setEnabled(true);
    MediaPlayer1->Play();
  } catch (const std::exception& e) {
    // A file that cannot be played plays nothing; the reason shows in the preview bar.
    settingSlider_ = false;
    previewBar_->setText(describe(e));
  }
}

void frmdman::Command19_Click() {
  // A player that refuses to stop is no reason for a message; the text and the timer below are
  // dealt with either way.
  try {
    MediaPlayer1->Stop();
  } catch (const std::exception&) {
  }
  previewBar_->setText(QStringLiteral("Stopped"));
  // With the timer off, no later tick overwrites "Stopped" with a position.
  PlayTimer->setEnabled(false);
}

void frmdman::PlayTimer_Timer() {
  PreviewPosition = MediaPlayer1->CurrentPosition();
  const int whole = int(std::lround(PreviewPosition));
  // The reported position can lie past the length the limits were set from, so both values are
  // held within their range before they are set.
  previewBar_->setValue(std::clamp(whole, previewBar_->Min(), previewBar_->Max()));
  previewBar_->setText(QString::number(PreviewPosition, 'g', 15));
  settingSlider_ = true;
  Slider1->setValue(std::clamp(int(PreviewPosition), Slider1->Min(), Slider1->Max()));
  settingSlider_ = false;
}

void frmdman::Slider1_Change() {
  // Changes made by the program itself and moves without a loaded file seek nothing. A real move
  // seeks to a whole second, because the slider counts in seconds.
  if (settingSlider_ || MediaPlayer1->FileName().isEmpty()) return;
  try {
    MediaPlayer1->setCurrentPosition(Slider1->Value());
  } catch (const std::exception&) {
  }
}

void frmdman::MediaPlayer1_EndOfStream() { PlayTimer->setEnabled(false); }

// ---- Password menu ----------------------------------------------------------------------------

bool frmdman::askPassword(const QString& prompt, const QString& title, QString& answer) {
  const std::optional<QString> typed = InputBoxOrCancel(prompt, title, QString(), true);
  answer = typed.value_or(QString());
  return typed.has_value();
}

void frmdman::mnuRestrict_Click() {
  const QString title = QStringLiteral("Data Base Access");
  const QString prompt =
      App::Title() + QStringLiteral(" Restrict Access To This Data Manager\n") +
      QStringLiteral("Enter A PassWord Here to Deny Access\n") +
      QStringLiteral(
          "(Be Sure To Enter Something Memorable, as YOU will be locked out TOO ! )\n\n") +
      QStringLiteral("Leave Empty To Allow Unrestricted Access !\n") +
      QStringLiteral(
          "Note: Setting a password here also limits access rights to Play List "
          "Manager and some other Interfaces !\n") +
      QStringLiteral("(The Setting will Take Effect Only After A Program Restart)");
  QString answer;
  askPassword(prompt, title, answer);
  if (answer.isEmpty()) {
    SaveSetting(QStringLiteral("Startup"), QStringLiteral("DmanAccess"), QStringLiteral("True"));
    return;
  }
  QString again;
  // Cancelling the repeat leaves the stored settings as they were. An empty repeat counts as typed
  // and fails the comparison that follows.
  if (!askPassword(QStringLiteral("Enter The PassWord Again"), title, again)) return;
  if (again != answer) {
    MsgBox(QStringLiteral("PassWords Do Not Match !"), vbOKOnly, title);
    return;
  }
  try {
    // The password and the access it limits are one change: both or neither.
    SaveSettings(QStringLiteral("Startup"),
                 {{QStringLiteral("DmanPassWord"), HashDmanPassword(answer)},
                  {QStringLiteral("DmanAccess"), QStringLiteral("False")}});
  } catch (const std::exception& e) {
    reportError(e);
  }
}

// ---- Hand-overs -------------------------------------------------------------------------------

void frmdman::Command29_Click() {
  try {
    // The row comes from the marker list and the name from List1 at the same index, which works
    // because both lists hold their rows in the same order. The test against List1 guards the
    // lookup.
    const int index = List3->ListIndex();
    if (index < 0 || index >= List1->ListCount()) return;
    InfoForm::ShowFromLibraryManager(kindFolderIndex(), List1->List(index), this, this);
  } catch (const std::exception& e) {
    reportError(e);
  }
}

void frmdman::Command30_Click() {
  // Mode 0 needs the music view and at least three selected rows; two rows, or any number of
  // jingles, give -1. The value is set before the window opens, so it is there when that window
  // loads.
  gPlaylistManagerMode = (musicView() && selectedRowCount(3) >= 3) ? 0 : -1;
  openDisabled(QStringLiteral("PlaySave"));
}

void frmdman::Command11_Click() {
  try {
    if (ListView1->ListItems().Count() == 0) {
      MsgBox(QStringLiteral("Nothing To Burn !"));
      return;
    }
    if (selectedRowCount(1) == 0) {
      MsgBox(QStringLiteral("Please Select Some files to Burn !"));
      return;
    }
    if (!gDmanBurnerLaunch) return;
    // The manager is hidden, not disabled, while the burner is open. If opening it throws, the
    // catch block shows the window again before it reports, so the user is not left without one.
    hide();
    gDmanBurnerLaunch->openBurner(*this);
  } catch (const std::exception& e) {
    show();
    reportError(e);
  }
}

void frmdman::Command13_Click() {
  // The preview lets go of its file before the other window starts working. The choice of form
  // below must match the one in updateLaunchers, or the button's state would describe a different
  // window.
  releasePreview();
  openDisabled(musicView() ? QStringLiteral("FrmTransfer") : QStringLiteral("frmJingEdit"));
}

void frmdman::Command20_Click() { openDisabled(QStringLiteral("frmPrint")); }

void frmdman::Command8_Click() {
  if (levelling_) levelling_->Command8_Click();
}

// The marker is written to the visible list and to nameMarks_, the stored copy for the same row.
void frmdman::SetInfoMarker(const QString& marker) {
  const int index = List3->ListIndex();
  if (index < 0 || index >= List3->ListCount()) return;
  List3->setList(index, marker);
  if (index < nameMarks_.size()) nameMarks_[index] = marker;
}

// ---- Levelling host ---------------------------------------------------------------------------

void frmdman::SetLevellingControls(bool enable) {
  // Switches the window between its locked and its normal state around a levelling run. The listed
  // controls are treated alike, and the exceptions are corrected afterwards, so the order of the
  // steps matters.
  for (QWidget* w : std::initializer_list<QWidget*>{
           Command4,  Command5,  Command6,  Command7,  Command9,  Command10, Command11,
           Command12, Command13, Command14, Command15, Command16, Command17, Command18,
           Command19, Command20, Command21, Command22, Command23, Command24, Command25,
           Command26, Command30, Command2,  Cmdimport, List1,     ListView1, List2,
           LstCats,   LstArts,   LstAlbs,   Check1,    Command28})
    w->setEnabled(enable);
  for (CommandButton* b : Command1) b->setEnabled(enable);
  Command3[0]->setEnabled(enable);
  Command3[1]->setEnabled(enable);
  mnuRestrict->setEnabled(enable);
  PlayTimer->setEnabled(enable);
  BeatTimer->setEnabled(enable);
  Command8->setEnabled(true);
  // These four depend on a selection, so they stay off in both directions, even though the loop
  // above has just enabled them when the run ends.
  for (QWidget* w : std::initializer_list<QWidget*>{Command12, Command15, Command22, Command5})
    w->setEnabled(false);
  // Buttons whose window or device this program lacks stay disabled.
  if (enable) updateLaunchers();
}

// Turns the caption text used by the levelling into this window's own enum. Any text other than
// the two known ones counts as ClearSelected.
void frmdman::SetSelectCaption(const QString& caption) {
  if (caption == QLatin1String("Clear All"))
    setRowSelectCaption(RowSelectCaption::ClearAll);
  else if (caption == QLatin1String("Select All"))
    setRowSelectCaption(RowSelectCaption::SelectAll);
  else
    setRowSelectCaption(RowSelectCaption::ClearSelected);
}

QString frmdman::RowPath(const ListItem& row) const {
  const ManagerRow* r = rowOf(&row);
  return r ? r->path : QString();
}

QString frmdman::RowGainChange(const ListItem& row) const {
  const ManagerRow* r = rowOf(&row);
  return r ? r->change : QStringLiteral("?");
}

int frmdman::RowTrackId(const ListItem& row) const {
  const ManagerRow* r = rowOf(&row);
  // A jingle's ref is not a track id, so such a row gives 0, just like a row that carries no
  // record.
  return r && r->music ? r->ref : 0;
}

void frmdman::SetRowGain(ListItem& row, const QString& vol, const QString& change) {
  // The record and the visible cells change together, because RowGainChange reads the record and
  // not the cell. A row without a record is left as it is.
  ManagerRow* record = recordOf(&row);
  if (!record) return;
  record->vol = vol;
  record->change = change;
  row.setSubItems(kColVol, vol);
  row.setSubItems(kColChange, change);
}

// ---- Keys -------------------------------------------------------------------------------------

bool frmdman::eventFilter(QObject* watched, QEvent* event) {
  // A key a wait holds back taps nothing.
  if (keyPreview_ && event->type() == QEvent::KeyPress && !inputHoldTakes(watched, event)) {
    // The filter sees key events of the whole application, so the tests that follow keep just
    // those meant for this window or a control inside it. That way a tap counts whichever control
    // has the focus.
    auto* key = static_cast<QKeyEvent*>(event);
    // Only while the window takes input: a disabled one keeps the keyboard while it works.
    if (QWidget* w = qobject_cast<QWidget*>(watched);
        w && takesInput(w) && (w == this || isAncestorOf(w))) {
      // A key held down sends repeats, which would count as extra taps; only the first press
      // reaches Form_KeyDown.
      if (!key->isAutoRepeat()) {
        const int code = key->key() == Qt::Key_Space ? 32 : key->key();
        const int shift = vbShift(key->modifiers());
        runHandler(this, "KeyDown", [&] { Form_KeyDown(code, shift); });
      }
      // Returning true swallows Space, its repeats included. Other keys return false and still
      // reach their control after the handler has seen them.
      return key->key() == Qt::Key_Space;  // a tap presses no button
    }
  }
  return Form::eventFilter(watched, event);
}

// ---- LibraryManagerLink -----------------------------------------------------------------------

ListItem* frmdman::itemAt(int index) const {
  // File rows are numbered from 1. Anything outside the list gives null, including the 0 that
  // selectedFileRow returns for no selection.
  ListItemCollection items = ListView1->ListItems();
  if (index < 1 || index > items.Count()) return nullptr;
  return items.Item(index);
}

const ManagerRow* frmdman::rowOf(const ListItem* item) const {
  // A null item casts to null, so the result of itemAt can be passed in unchecked. An item that is
  // not a RowItem has no record and gives null as well.
  const auto* made = dynamic_cast<const RowItem*>(item);
  return made ? &made->row : nullptr;
}

ManagerRow* frmdman::recordOf(ListItem* item) {
  auto* made = dynamic_cast<RowItem*>(item);
  return made ? &made->row : nullptr;
}

// The current row wins when it is selected too. The current row can be unselected, though, and
// then the first selected one is taken; 0 means that no row is selected.
int frmdman::selectedFileRow() const {
  ListItem* focused = ListView1->SelectedItem();
  if (focused && focused->Selected()) return focused->Index();
  ListItem* first = firstSelectedItem();
  return first ? first->Index() : 0;
}

std::optional<ManagerFileRow> frmdman::fileRow(int index) const {
  const ManagerRow* row = rowOf(itemAt(index));
  if (!row) return std::nullopt;
  return ManagerFileRow{row->text, row->path,  row->bpm,
                        row->date, row->hiPos, QString::number(row->ref)};
}

void frmdman::updateFileRow(int index, const ManagerFileRow& file) {
  ListItem* item = itemAt(index);
  ManagerRow* record = recordOf(item);
  if (!record) return;
  ManagerRow& row = *record;
  row.text = file.text;
  row.path = file.path;
  // Tempo, date and position are taken over for music rows alone; a jingle keeps its old values
  // whatever the caller sends.
  if (row.music) {
    row.bpm = file.bpm;
    row.date = file.date;
    row.hiPos = file.hiPos;
  }
  row.ref = file.ref.toInt();
  // When the size cannot be read, the row keeps its former one.
  if (std::optional<qint64> size = fileSizeOf(row.path)) row.bytes = *size;
  showRow(item);
  // clickedRow_ is a copy of a row's record, not a pointer to it. Without this update
  // Command18_Click would go on using the old path after a rename. Both ref and music are
  // compared, because a jingle and a track may carry the same number.
  if (clickedRow_ && clickedRow_->ref == row.ref && clickedRow_->music == row.music)
    clickedRow_ = row;
}

void frmdman::addFileRow(const ManagerFileRow& file) {
  std::optional<ManagerRow> row =
      makeManagerRow(file.ref.toInt(), musicView(), QString(), file.path);
  // If no record can be made from the file, the row is still added, with just the values the
  // caller passed.
  if (!row) {
    row = ManagerRow{};
    row->path = file.path;
    row->music = musicView();
    row->ref = file.ref.toInt();
  }
  row->text = file.text;
  if (row->music) {
    // An empty value from the caller does not wipe out what makeManagerRow has already filled in.
    if (!file.bpm.isEmpty()) row->bpm = file.bpm;
    if (!file.date.isEmpty()) row->date = file.date;
    if (!file.hiPos.isEmpty()) row->hiPos = file.hiPos;
  }
  appendRow(*row);
}

void frmdman::removeFileRow(int index) {
  ListItem* item = itemAt(index);
  if (!item) return;
  // The rows below move up by one, so a caller who removes several must work from the highest
  // index down. The count label is set separately, through setFileRowCount.
  ListView1->ListItems().Remove(index);
}

void frmdman::setFileRowCount(int count) { setRowCountLabel(count); }

void frmdman::refreshFileList() { ListView1->Refresh(); }

// Reference rows count from 0 and give -1 for none, unlike the file rows, which count from 1 and
// give 0.
int frmdman::selectedReferenceRow() const {
  const int index = List1->ListIndex();
  return index >= 0 && List1->Selected(index) ? index : -1;
}

// A reference lives in four lists under one index: the two visible ones and the stored names and
// marks. Adding to all four at the end keeps the indexes equal; a new name starts with the marker
// " - ".
void frmdman::addReferenceRow(const QString& name) {
  List1->AddItem(name);
  List3->AddItem(QStringLiteral(" - "));
  listedNames_ << name;
  nameMarks_ << QStringLiteral(" - ");
}

// The name is replaced where it stands, so the row keeps its index and its marker even if the new
// name would sort elsewhere.
void frmdman::renameReferenceRow(int row, const QString& name) {
  if (row < 0 || row >= List1->ListCount()) return;
  List1->setList(row, name);
  if (row < listedNames_.size()) listedNames_[row] = name;
  setSelectedReference(name);
  writeReferenceHeading();
}

void frmdman::removeReferenceRow(int row) {
  if (row < 0 || row >= List1->ListCount()) return;
  // The row leaves all four parallel lists, or the later names would get their neighbours'
  // markers. The tracks shown for the removed name go too, with listedTrackIds_ cleared along with
  // List2, whose rows it describes.
  List1->RemoveItem(row);
  if (row < List3->ListCount()) List3->RemoveItem(row);
  if (row < listedNames_.size()) listedNames_.removeAt(row);
  if (row < nameMarks_.size()) nameMarks_.removeAt(row);
  Label16->setCaption(QString());
  List2->Clear();
  listedTrackIds_.clear();
  Label8->setCaption(QStringLiteral("0"));
  SelectedReference = QStringLiteral("None");
  Label1->setCaption(SelectedReference);
}

void frmdman::refreshReferenceLists() {
  List1->Refresh();
  List3->Refresh();
  Label17->setCaption(QString::number(List1->ListCount()));
}

// The way back from openDisabled and from the hidden state during burning. The window is enabled
// and shown first, because a disabled or hidden one cannot take the focus.
void frmdman::enableAndFocus() {
  setEnabled(true);
  show();
  activateWindow();
  SetFocus();
}

}  // namespace tarvo
