/*
 * Runs the quiz window: genres and elements are chosen, formatting builds the track pool, and the
 * elements then run one at a time, leaving texts, answers and records in `run` for revisiting.
 * MediaPlayer2 plays the tracks, while MediaPlayer1 plays the mixer between snippets and the
 * introductions. Playing happens in loops inside the click handlers, which keep the window alive
 * through `waits`. STOP and closing reach those loops as gStopRequested, which the outer method
 * clears once it has reacted. SetQuizControls locks the window around such work, and BusyScope
 * puts off a close until it has ended.
 */
#include "quiz/frmPopQuiz.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QPainter>
#include <QThreadPool>
#include <cmath>
#include <exception>
#include <mutex>

#include "app/StartupForms.h"
#include "app/ToolForms.h"
#include "app/WindowSettings.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/HeldButton.h"
#include "platform/forms/Twips.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"
#include "quiz/QuestionGenerator.h"
#include "quiz/QuizFolders.h"
#include "quiz/SnippetSpan.h"

namespace tarvo {

namespace {

const QString kSettingsSection = QStringLiteral("PopQuiz");
const QString kSettingsKey = QStringLiteral("Settings");
const QString kNone = QStringLiteral("None");
const QString kCrLf = QStringLiteral("\r\n");

// The fades: 26 volume steps of 100 hundredths of a decibel between -2500 and 0, one after each
// wait of at least 5 ms.
constexpr int kFadeFloor = -2500;
// Both ends of the range are set, hence 2500 / 100 + 1 = 26 steps and at least 130 ms a fade. The
// floor must stay a multiple of the step, or the fade-in would end short of 0, which is full
// volume.
constexpr int kFadeStep = 100;
constexpr int kFadeWaitMs = 5;

// A VbError carries its user text in description(); other exceptions have what() alone.
QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromStdString(e.what());
}

void showError(const std::exception& e) { MsgBox(describe(e)); }

// Thrown when the file of a snippet cannot be loaded: the element does not run.
struct SnippetLoadError : std::exception {
  // PrepareSnippet throws this so that its callers can tell a file that did not open from other
  // errors. It derives from std::exception, so a handler for it has to come before or inside the
  // general one. The message for the user is in `description`, not in what().
  explicit SnippetLoadError(QString d) : description(std::move(d)) {}
  const char* what() const noexcept override { return "snippet file"; }
  QString description;
};

bool playing(const MediaPlayer& p) { return p.PlayState() == MediaPlayer::mpPlaying; }

// Selects the first row whose text equals `text` exactly (its click follows); none: no change.
void selectFirstRow(ComboBox* combo, const QString& text) {
  // The comparison is exact, including letter case. When no row matches, the combo keeps its
  // selection, so a stored name whose file has gone leaves the earlier choice standing.
  for (int i = 0; i < combo->ListCount(); ++i)
    if (combo->List(i) == text) {
      combo->setListIndex(i);
      return;
    }
}

}  // namespace

// ---- Waits --------------------------------------------------------------------------------------

bool QuizWaits::waitAtLeast(int ms) { return tarvo::waitAtLeast(ms); }

// One pass of a playing loop. The loops end when this gives false, so they need no test of their
// own for the end of the program.
bool QuizWaits::playRound() { return tarvo::waitAtLeast(kPlayRoundMs); }

// Handles the waiting events, a click on STOP among them, without a minimum wait. False tells the
// pool build that the program is ending.
bool QuizWaits::yield() {
  DoEvents();
  return !appEnding();
}

// A count rather than a flag, because scopes nest: PlaySnippetElement holds one while PlaySnippet
// holds a second, so busy_ is 2 there and returns to 1 when the snippet ends.
frmPopQuiz::BusyScope::BusyScope(frmPopQuiz& f) : form_(f) { ++form_.busy_; }

// Only the outermost scope brings the count to 0, so a close asked for during a snippet waits
// until the whole element has been wound up.
frmPopQuiz::BusyScope::~BusyScope() {
  if (--form_.busy_ == 0 && form_.closeWhenIdle_) form_.closeWhenIdle();
}

// ---- Construction -------------------------------------------------------------------------------

frmPopQuiz::frmPopQuiz()
    : random(std::make_unique<ClockSeededRandom>()),
      waits(std::make_unique<QuizWaits>()),
      openTrack([](const QString& path) { return AudioDecoder::open(path); }) {
  // Controls are made in an order the handlers rely on: what a handler touches exists before
  // anything can set it off. Positions are in pixels, given as if there were no menu bar.
  setObjectName(QStringLiteral("frmPopQuiz"));
  setFixedSize(900, 668);

  auto panel = [this](const char* name, int x, int y, int w, int h) {
    auto* p = new PictureBox(this, QString::fromLatin1(name));
    p->setGeometry(x, y, w, h);
    return p;
  };
  auto label = [](QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                  int h = 20) {
    auto* l = new Label(parent, QString::fromLatin1(name));
    l->setCaption(caption);
    l->setGeometry(x, y, w, h);
    return l;
  };
  auto button = [](QWidget* parent, const QString& name, const QString& caption, int x, int y,
                   int w, int h = 28) {
    auto* b = new CommandButton(parent, name);
    b->setCaption(caption);
    b->setGeometry(x, y, w, h);
    return b;
  };
  auto list = [](QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* l = new ListBox(parent, QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    return l;
  };

  MediaPlayer1 = new MediaPlayer(this);
  MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
  MediaPlayer2 = new MediaPlayer(this);
  MediaPlayer2->setObjectName(QStringLiteral("MediaPlayer2"));
  // Form_Load gives the timer its interval and Form_Unload sets it back to 0.
  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setHandler([this] { Timer1_Timer(); });

  // Genres.
  Picture2 = panel("Picture2", 8, 8, 420, 196);
  label(Picture2, "Label9", QStringLiteral("Genres"), 8, 2, 170);
  label(Picture2, "Label10", QStringLiteral("Quiz Genres"), 232, 2, 170);
  List1 = list(Picture2, "List1", 8, 22, 170, 144);
  List2 = list(Picture2, "List2", 232, 22, 180, 144);
  const QString genreCaptions[4] = {QStringLiteral(">"), QStringLiteral(">>"), QStringLiteral("<<"),
                                    QStringLiteral("<")};
  for (int i = 0; i < 4; ++i) {
    Command1[i] = button(Picture2, QStringLiteral("Command1_%1").arg(i), genreCaptions[i], 186,
                         30 + 32 * i, 38);
    Command1[i]->onClick = [this, i] { Command1_Click(i); };
  }
  Label17 = label(Picture2, "Label17", QStringLiteral("Tracks Found"), 232, 170, 100);
  Label18 = label(Picture2, "Label18", QStringLiteral("0"), 336, 170, 76);

  // Element set-up.
  Picture5 = panel("Picture5", 8, 210, 420, 196);
  label(Picture5, "Label12", QStringLiteral("Quiz Elements"), 8, 2, 170);
  List3 = list(Picture5, "List3", 8, 22, 170, 80);
  List4 = list(Picture5, "List4", 232, 22, 180, 144);
  const QString elementCaptions[3] = {QStringLiteral(">"), QStringLiteral("<"),
                                      QStringLiteral("<<")};
  for (int i = 0; i < 3; ++i) {
    Command3[i] = button(Picture5, QStringLiteral("Command3_%1").arg(i), elementCaptions[i], 186,
                         30 + 32 * i, 38);
    Command3[i]->onClick = [this, i] { Command3_Click(i); };
  }
  label(Picture5, "Label16", QStringLiteral("Elements"), 232, 170, 70);
  Label14 = label(Picture5, "Label14", QStringLiteral("0"), 304, 170, 40);
  Label19 = label(Picture5, "Label19", QStringLiteral("Tracks Required"), 8, 110, 120);
  Label20 = label(Picture5, "Label20", QStringLiteral("0"), 130, 110, 48);

  // Mixers, introductions and snippet settings.
  Picture3 = panel("Picture3", 8, 412, 420, 150);
  Label7 = label(Picture3, "Label7", QStringLiteral("Snippet Mixers"), 8, 2, 200);
  Combo1 = new ComboBox(Picture3, QStringLiteral("Combo1"), vbComboDropdownList);
  Combo1->setGeometry(8, 22, 250, 26);
  Command6 = button(Picture3, QStringLiteral("Command6"), QStringLiteral("+"), 264, 22, 30, 26);
  Command12 =
      button(Picture3, QStringLiteral("Command12"), QStringLiteral("Play Mixer"), 300, 22, 112, 26);
  Label8 = label(Picture3, "Label8", QStringLiteral("Quiz Introductions"), 8, 52, 200);
  Combo2 = new ComboBox(Picture3, QStringLiteral("Combo2"), vbComboDropdownList);
  Combo2->setGeometry(8, 72, 250, 26);
  Command7 = button(Picture3, QStringLiteral("Command7"), QStringLiteral("+"), 264, 72, 30, 26);
  Label3 = label(Picture3, "Label3", QStringLiteral("Snippet Chain Qty"), 8, 112, 120);
  Label4 = label(Picture3, "Label4", QStringLiteral("5"), 130, 112, 28);
  UpDown1 = new UpDown(Picture3, QStringLiteral("UpDown1"));
  UpDown1->setGeometry(160, 108, 22, 28);
  Label5 = label(Picture3, "Label5", QStringLiteral("Length (Secs)"), 210, 112, 100);
  Label6 = label(Picture3, "Label6", QStringLiteral("5"), 312, 112, 28);
  UpDown2 = new UpDown(Picture3, QStringLiteral("UpDown2"));
  UpDown2->setGeometry(342, 108, 22, 28);
  for (UpDown* u : {UpDown1, UpDown2}) {
    u->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    u->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));  // the buddy shows it
  }
  UpDown1->setMin(kChainQuantityMin);
  UpDown1->setMax(kChainQuantityMax);
  UpDown2->setMin(kSnippetLengthMin);
  UpDown2->setMax(kSnippetLengthMax);
  // Both values are set before onChange is assigned, so building the window does not run the
  // change handlers.
  UpDown1->setValue(5);
  UpDown2->setValue(5);
  UpDown1->onChange = [this] {
    // The caption has to be set first, because Label4_Change reads the new quantity from it.
    Label4->setCaption(QString::number(UpDown1->Value()));
    Label4_Change();
  };
  UpDown2->onChange = [this] { Label6->setCaption(QString::number(UpDown2->Value())); };
  Combo1->onClick = [this] { Combo1_Click(); };
  Combo2->onClick = [this] { Combo2_Click(); };
  Command6->onClick = [this] { Command6_Click(); };
  Command7->onClick = [this] { Command7_Click(); };
  Command12->onClick = [this] { Command12_Click(); };

  // Snippet positions.
  Picture1 = panel("Picture1", 8, 568, 420, 76);
  Label1 = label(Picture1, "Label1", QStringLiteral("Get Snippets From"), 8, 2, 200);
  const QString positions[4] = {QStringLiteral("Start Of Tracks"),
                                QStringLiteral("Middle Of Tracks"), QStringLiteral("End Of Tracks"),
                                QStringLiteral("Random Positions")};
  for (int i = 0; i < 4; ++i) {
    Option1[i] = new OptionButton(Picture1, QStringLiteral("Option1_%1").arg(i));
    Option1[i]->setCaption(positions[i]);
    // Two columns and two rows: i = 3 lands at x 208, y 48. The index is one less than the
    // position mode it stands for.
    Option1[i]->setGeometry(8 + 200 * (i % 2), 24 + 24 * (i / 2), 190, 22);
    Option1[i]->onClick = [this, i] { Option1_Click(i); };
  }

  // The element shown, the strip and the run.
  Label11 = label(this, "Label11", QStringLiteral("Current Quiz Element"), 440, 8, 450);
  Label13 = label(this, "Label13", QString(), 440, 30, 450, 112);
  Label13->setWordWrap(true);
  Label13->setFrameShape(QFrame::Box);
  Label13->QLabel::setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Picture9 = panel("Picture9", 440, 148, 450, 26);
  Label22 = label(Picture9, "Label22", QString(), 0, 3, 450, 23);
  // Label22 is the marker that shows the snippet and its number; Label23 is the two-pixel cursor
  // that moveCursor slides along the strip.
  Label23 = label(Picture9, "Label23", QString(), 0, 0, 2, 26);
  Label22->setBackStyle(1);
  Label23->setBackStyle(1);

  Command4 = button(this, QStringLiteral("Command4"), QStringLiteral("Format New Quiz"), 440, 182,
                    140, 30);
  Command5 = button(this, QStringLiteral("Command5"), QStringLiteral("Welcome To Pop Quiz V1.1"),
                    586, 182, 208, 30);
  Command8 =
      button(this, QStringLiteral("Command8"), QStringLiteral("Play Intro"), 800, 182, 90, 30);
  Command10 = button(this, QStringLiteral("Command10"), QStringLiteral("STOP"), 440, 218, 450, 30);
  Command10->setStyleSheet(QStringLiteral("QPushButton { color: red; font-weight: bold; }"));
  Command10->hide();
  Command4->onClick = [this] { Command4_Click(); };
  Command5->onClick = [this] { Command5_Click(); };
  Command8->onClick = [this] { Command8_Click(); };
  Command10->onClick = [this] { Command10_Click(); };

  // Revisit list.
  Picture6 = panel("Picture6", 440, 254, 450, 150);
  Label15 = label(Picture6, "Label15", QStringLiteral("Select to Revisit A Question"), 8, 2, 280);
  List5 = list(Picture6, "List5", 8, 22, 290, 120);
  Command9 = button(Picture6, QStringLiteral("Command9"), QStringLiteral("Show Answer/s"), 306, 22,
                    136, 30);
  Command11 = button(Picture6, QStringLiteral("Command11"), QStringLiteral("Replay Snippet/s"), 306,
                     58, 136, 30);
  List5->onClick = [this] { List5_Click(); };
  Command9->onClick = [this] { Command9_Click(); };
  Command11->onClick = [this] { Command11_Click(); };

  // Answer panel.
  Picture7 = panel("Picture7", 440, 410, 450, 150);
  List7 = list(Picture7, "List7", 8, 8, 434, 96);
  Command15 = button(Picture7, QStringLiteral("Command15"), QStringLiteral("Play Whole Track"), 8,
                     112, 136, 30);
  Command16 = button(Picture7, QStringLiteral("Command16"), QStringLiteral("Play Snippet"), 150,
                     112, 116, 30);
  Command18[0] =
      button(Picture7, QStringLiteral("Command18_0"), QStringLiteral("<"), 300, 112, 40, 30);
  Command18[1] =
      button(Picture7, QStringLiteral("Command18_1"), QStringLiteral(">"), 346, 112, 40, 30);
  List7->onClick = [this] { List7_Click(); };
  Command15->onClick = [this] { Command15_Click(); };
  Command16->onClick = [this] { Command16_Click(); };
  // Held to wind: only the hand's release ends the wind, not the button disabled under it.
  for (int i = 0; i < 2; ++i)
    connectHold(
        Command18[i], [this, i] { Command18_MouseDown(i); }, [this, i] { Command18_MouseUp(i); });

  Command2 = button(this, QStringLiteral("Command2"), QStringLiteral("Exit"), 800, 610, 90, 30);
  Command2->onClick = [this] { Command2_Click(); };

  // Saved-quiz panel, over the revisit list and the answers while it is open.
  Picture8 = panel("Picture8", 440, 254, 450, 306);
  label(Picture8, "Label21", QStringLiteral("Quiz Name"), 8, 4, 100);
  Text2 = new TextBox(Picture8, QStringLiteral("Text2"));
  Text2->setGeometry(8, 24, 290, 26);
  List6 = list(Picture8, "List6", 8, 56, 290, 240);
  Command13 = button(Picture8, QStringLiteral("Command13"), QStringLiteral("Save"), 306, 24, 136);
  Command14 = button(Picture8, QStringLiteral("Command14"), QStringLiteral("Cancel"), 306, 58, 136);
  Command17 = button(Picture8, QStringLiteral("Command17"), QStringLiteral("Delete"), 306, 92, 136);
  Picture8->hide();
  List6->onClick = [this] { List6_Click(); };
  Command13->onClick = [this] { Command13_Click(); };
  Command14->onClick = [this] { Command14_Click(); };
  Command17->onClick = [this] { Command17_Click(); };

  // Menus, made last: the bar moves the controls placed so far down under it.
  QMenuBar* bar = MenuBar();
  file = bar->addMenu(QStringLiteral("&Quizes"));
  file->setObjectName(QStringLiteral("file"));
  Savequiz = file->addAction(QStringLiteral("&Save Current Quiz"));
  Savequiz->setObjectName(QStringLiteral("Savequiz"));
  Loadquiz = file->addAction(QStringLiteral("&Load A Saved Quiz"));
  Loadquiz->setObjectName(QStringLiteral("Loadquiz"));
  norm = bar->addAction(QStringLiteral("&Unify Volume levels"));
  norm->setObjectName(QStringLiteral("norm"));
  onMenuClick(Savequiz, [this] { Savequiz_Click(); });
  onMenuClick(Loadquiz, [this] { Loadquiz_Click(); });
  onMenuClick(norm, [this] { norm_Click(); });

  // The menu bar has pushed the controls down, so the window grows by the same amount to keep the
  // lowest ones in view.
  setFixedSize(900, 668 + menuBarOffset(this));

  // Nothing can be run or formatted yet: Command4 needs a genre and an element, and Command5 needs
  // a formatted quiz.
  Command5->setEnabled(false);
  Command4->setEnabled(false);
}

frmPopQuiz::~frmPopQuiz() = default;

// ---- Lifecycle and settings ---------------------------------------------------------------------

void frmPopQuiz::Form_Load() {
  // The member has the same name as the free function, so the call needs the namespace to reach
  // the function.
  QuizRootFolder = tarvo::QuizRootFolder();
  List1->Clear();
  for (size_t i = 1; i < gCategoryNames.size(); ++i)
    if (gCategoryNames[i].toUpper() != QStringLiteral("~ALL CATEGORIES"))
      List1->AddItem(gCategoryNames[i]);
  for (MediaPlayer* p : {MediaPlayer1, MediaPlayer2}) {
    p->setAutoStart(false);
    p->setVolume(0);
  }
  PlayRate = 1;
  if (List1->ListCount() > 0) List1->setListIndex(0);
  List3->Clear();
  for (int kind : {kChainElement, kSnippetElement, kQuestionElement}) {
    List3->AddItem(QuizElementKindName(kind));
    // The kind is stored with the row and copied to List4 when an element is added. RunNextElement
    // chooses by this number, not by the text shown.
    List3->setItemData(List3->NewIndex(), kind);
  }
  List3->setListIndex(0);
  setCaption(App::Title() + QStringLiteral(" Pop Quiz V1.1"));
  TracksRequired = 0;
  Label20->setCaption(QStringLiteral("0"));
  // The combos must be filled before the stored settings are applied, since a stored mixer or
  // introduction is selected by finding its row.
  FillMixerLists();

  // Defaults, then whatever the settings value gives (a bad field keeps its default).
  Option1[3]->setValue(true);
  // Set directly as well, so the mode is right whether or not setting the option runs
  // Option1_Click.
  PositionMode = kRandomPositions;
  UpDown1->setValue(5);
  UpDown2->setValue(5);
  Label4->setCaption(QString::number(UpDown1->Value()));
  Label6->setCaption(QString::number(UpDown2->Value()));
  const QString stored = GetSetting(kSettingsSection, kSettingsKey, kNone);
  const QStringList fields = stored.split(QLatin1Char(','));
  // Without a stored value the text is "None", which splits into one field, and the defaults above
  // stay.
  if (fields.size() > 1) {
    applySettings(ParseQuizSettings(stored));
    MixerPath = chosenMixerFile();
    // The introduction is found by the file system's comparison of names, even when no row of
    // the list matched the stored text exactly.
    if (fields.size() >= 5) {
      const QString intro = fields[4];
      // The stored text must be a plain name before it is joined to the introductions folder; a
      // "/" or a dot name would lead to another place.
      if (!intro.isEmpty() && !intro.contains(QLatin1Char('/')) && intro != QStringLiteral(".") &&
          intro != QStringLiteral("..")) {
        const QString path = gFso.BuildPath(QuizIntrosFolder(), intro);
        if (gFso.FileExists(path)) IntroPath = gFso.ResolvePath(path);
      }
    }
  }

  // The strip: green, a yellow marker and a black cursor at the left edge.
  Picture9->setBackColor(vbRgb(0, 255, 0));
  Label22->setBackColor(vbRgb(255, 255, 0));
  Label23->setBackColor(vbRgb(0, 0, 0));
  Label23->setGeometry(0, 0, 2, Picture9->height());
  Label22->setGeometry(0, 0, Picture9->width(), Picture9->height());
  Label22->hide();
  ResetAnswerPanel();
  // Run last, because it sets the buttons from the rows now selected and hides STOP.
  SetQuizControls(true);
  Timer1->setInterval(2000);
}

QuizSettings frmPopQuiz::currentSettings() const {
  QuizSettings s;
  s.positionMode = PositionMode;
  s.chainQuantity = UpDown1->Value();
  s.snippetLength = UpDown2->Value();
  // The names are the texts shown in the combos, so "None" is stored when no file is chosen.
  s.mixer = Combo1->Text();
  s.intro = Combo2->Text();
  return s;
}

void frmPopQuiz::applySettings(const ParsedQuizSettings& settings) {
  // Modes 1 to 4 belong to options 0 to 3. ParseQuizSettings leaves a mode outside that range
  // unset, which keeps the index within the array.
  if (settings.positionMode) Option1[*settings.positionMode - 1]->setValue(true);
  if (settings.chainQuantity) UpDown1->setValue(*settings.chainQuantity);
  if (settings.snippetLength) UpDown2->setValue(*settings.snippetLength);
  if (settings.mixer) selectFirstRow(Combo1, *settings.mixer);
  if (settings.intro) selectFirstRow(Combo2, *settings.intro);
}

void frmPopQuiz::Form_QueryUnload(int& cancel, int unloadMode) {
  // A loop still running inside a click would outlive the window: it is told to stop, and the
  // window closes as soon as it has ended.
  if (busy() && !appEnding()) {
    // Setting cancel keeps the window open for now. The loop sees the flag and ends, the last
    // BusyScope then calls closeWhenIdle, and the second unload finds the form no longer busy and
    // goes through.
    gStopRequested = true;
    closeWhenIdle_ = true;
    cancel = 1;
  }
}

void frmPopQuiz::closeWhenIdle() {
  // Cleared first, so that one request leads to one unload. The unload itself waits for the event
  // loop, because this runs from a BusyScope destructor: the method that held the scope and the
  // click that called it still have to return to a living form.
  closeWhenIdle_ = false;
  singleShotHandler(0, this, "Unload", [this] { unload(*this); });
}

void frmPopQuiz::Form_Unload(int& cancel) {
  // Settings the disk refuses are said once; the quiz closes all the same.
  SaveWindowSettings(QStringLiteral("Pop Quiz"), kSettingsSection,
                     {{kSettingsKey, FormatQuizSettings(currentSettings())}});
  // Stops the timer, so it no longer raises a window that is closing.
  Timer1->setInterval(0);
  if (gReturnToConsoleHook) gReturnToConsoleHook();
  ToolFormClosed(*this);
}

void frmPopQuiz::Option1_Click(int index) { PositionMode = index + 1; }

void frmPopQuiz::Label4_Change() {
  // Adjusts the total by the change for each chain in the set-up: going from 5 to 7 with two
  // chains adds 2 x 2 = 4. ChainQuantity still holds the old value during the loop, so it must be
  // replaced last.
  const int q = Label4->Caption().toInt();
  for (int i = 0; i < List4->ListCount(); ++i)
    if (List4->ItemData(i) == kChainElement) TracksRequired += q - ChainQuantity;
  Label20->setCaption(QString::number(TracksRequired));
  ChainQuantity = q;
}

void frmPopQuiz::Timer1_Timer() {
  // Brings the quiz window to the front at each tick, but leaves it alone while hidden.
  if (isVisible()) ZOrder(0);
}

// ---- Genres and the pool ------------------------------------------------------------------------

void frmPopQuiz::Command1_Click(int index) {
  switch (index) {
    case 0: {
      const QString genre = List1->List(List1->ListIndex());
      if (List1->ListIndex() < 0) break;
      bool held = false;
      // A genre already among the quiz genres is not added a second time.
      for (int i = 0; i < List2->ListCount(); ++i) held = held || List2->List(i) == genre;
      if (!held) List2->AddItem(genre);
      break;
    }
    case 1:
      List2->Clear();
      for (int i = 0; i < List1->ListCount(); ++i) List2->AddItem(List1->List(i));
      break;
    case 2:
      List2->Clear();
      break;
    case 3:
      if (List2->ListIndex() >= 0) List2->RemoveItem(List2->ListIndex());
      break;
  }
  // Any press here may have changed the genres, so a quiz formatted earlier can no longer be
  // started. It has to be formatted again, which needs at least one genre and one element.
  Command5->setEnabled(false);
  Command4->setEnabled(List2->ListCount() > 0 && List4->ListCount() > 0);
}

void frmPopQuiz::BuildTrackPool() {
  BusyScope busy(*this);
  try {
    // A STOP left over from earlier would otherwise end the build at the first track.
    gStopRequested = false;
    SetQuizControls(false);
    ResetAnswerPanel();
    QStringList genres;
    for (int i = 0; i < List2->ListCount(); ++i) genres << List2->List(i);
    Label18->setCaption(QStringLiteral("0"));
    TrackPool::BuildHooks hooks;
    hooks.genreStarted = [this](int row) {
      // Selecting the row and scrolling to it shows which genre is being scanned.
      List2->setListIndex(row);
      List2->setTopIndex(row);
    };
    hooks.trackAdded = [this](int count) {
      Label13->setCaption(QStringLiteral("Collecting Data...."));
      Label18->setCaption(QString::number(count));
    };
    bool ending = false;
    // Once a yield has reported the end of the program, `ending` stays true whatever later yields
    // say.
    hooks.yield = [this, &ending] { ending = !waits->yield() || ending; };
    // Asked before each track id. A STOP is used up here, so that it does not also cancel the
    // first snippet played afterwards. The hooks hold references to locals of this method and must
    // not be kept beyond the call below.
    hooks.stopRequested = [&ending] {
      if (!gStopRequested && !ending) return false;
      gStopRequested = false;
      return true;
    };
    // The result is not needed: a stopped build keeps the tracks found so far, and Command4_Click
    // compares that count with the tracks required.
    pool.BuildTrackPool(genres, hooks);
    Label18->setCaption(QString::number(pool.count()));
    SetQuizControls(true);
  } catch (const std::exception& e) {
    SetQuizControls(true);
    showError(e);
  }
}

// ---- Question -----------------------------------------------------------------------------------

void frmPopQuiz::GetQuestion() {
  try {
    SetQuizControls(false);
    // The namespace is needed, since the method hides the free function of the same name.
    const std::optional<QString> text = tarvo::GetQuestion(pool, run, *random);
    if (!text) {
      MsgBox(QStringLiteral("No Unused Tracks Left In The Pool !"));
      // Takes back the row RunNextElement added, so the same element number is offered again. It
      // comes before the controls are unlocked, because SetQuizControls looks at the selected row.
      withdrawElement();
    } else {
      Label13->setCaption(*text);
    }
    SetQuizControls(true);
  } catch (const std::exception& e) {
    SetQuizControls(true);
    HandleError(QStringLiteral("GetQuestion"), e);
  }
}

// ---- The strip ----------------------------------------------------------------------------------

void frmPopQuiz::drawStrip(double span) {
  // stripScale_ is the number of seconds the strip's width stands for. stripX divides by it, so a
  // span that is zero, negative or not finite becomes 1. Call this before placing the marker or
  // the cursor for a new span.
  stripScale_ = std::isfinite(span) && span > 0 ? span : 1;
  Picture9->Cls();
  const double w = std::max(1, Picture9->width());
  const int tickHeight = 3;  // 50 twips
  // One tick a second, but never closer than three pixels apart: a long track gets a tick every
  // so many seconds, so the drawing takes as long for any length.
  const double step = std::max(1.0, std::ceil(stripScale_ * 3 / w));
  // The first tick is one step in, with none at either edge. At a width of 450 a span of 600
  // seconds gives ceil(600 x 3 / 450) = 4, a tick every 4 seconds and 3 pixels.
  for (double s = step; s < stripScale_; s += step) {
    const double x = s * w / stripScale_;
    Picture9->Line(x, 0, x, tickHeight, vbRgb(0, 0, 0));
  }
}

int frmPopQuiz::stripX(double seconds) const {
  // With a scale of 20 and a width of 450, second 10 is at x 225. Positions before or after the
  // span land on the edges, and a value that is not finite lands at 0.
  const double x = seconds * Picture9->width() / stripScale_;
  return int(std::lround(std::clamp(std::isfinite(x) ? x : 0.0, 0.0, double(Picture9->width()))));
}

void frmPopQuiz::moveCursor(double seconds) { Label23->move(stripX(seconds), 0); }

// ---- Snippets -----------------------------------------------------------------------------------

namespace {

// How long the end of the program waits for a snippet's file still opening: a file on a hung share
// may never open, and the program must end all the same.
constexpr int kOpenWaitAtEndMs = 2000;

// The threads the snippets' files open on, one for each open under way. The pool belongs to the
// application: when that ends, the pool waits for the opens still under way (kOpenWaitAtEndMs at
// most) and goes with it; an open that has not ended by then is left to the end of the process
// rather than waited for.
QThreadPool& openingPool() {
  static QThreadPool* pool = nullptr;
  if (!pool) {
    pool = new QThreadPool;
    // A child of the application object, so its destroyed signal comes while the application is
    // being taken down.
    auto* owner = new QObject(QCoreApplication::instance());
    QObject::connect(owner, &QObject::destroyed, [] {
      if (pool->waitForDone(kOpenWaitAtEndMs)) delete pool;
      pool = nullptr;
    });
  }
  return *pool;
}

}  // namespace

// A track's file opening on the pool; shared with the open, which may outlive the wait for it
// (STOP or a close meanwhile, a chain cancelled before its next member): what it opens is then
// thrown away when it ends.
struct frmPopQuiz::TrackOpening {
  QString path;
  // Guards done, decoder and error. The path needs no lock: it is set before the open starts and
  // only read afterwards.
  std::mutex mutex;
  bool done = false;
  std::unique_ptr<AudioDecoder> decoder;
  std::exception_ptr error;
};

std::shared_ptr<frmPopQuiz::TrackOpening> frmPopQuiz::startOpening(const QString& path) {
  // Held by the pool's task and by the caller alike, so whichever finishes last frees it and
  // neither has to wait for the other.
  auto opening = std::make_shared<TrackOpening>();
  opening->path = path;
  // An open stuck on a hung share keeps its thread until the share answers: each open gets a
  // thread of its own at once, so that opens left behind never hold up the next snippet's.
  QThreadPool& pool = openingPool();
  // With 3 threads busy and a limit of 3, the limit becomes 4 and the new open starts at once
  // instead of queueing.
  if (pool.activeThreadCount() >= pool.maxThreadCount())
    pool.setMaxThreadCount(pool.activeThreadCount() + 1);
  // openTrack is copied into the task, which therefore does not touch the form; the form may be
  // gone before the open ends.
  pool.start([opening, open = openTrack] {
    // The open runs without the lock and its results go to locals first. Holding the mutex
    // meanwhile would block the window's thread in the test of `done`.
    std::unique_ptr<AudioDecoder> decoder;
    std::exception_ptr error;
    try {
      decoder = open(opening->path);
    } catch (...) {
      // An exception cannot leave the pool's thread, so it is kept here and thrown again by
      // loadSnippetTrack.
      error = std::current_exception();
    }
    const std::lock_guard lock(opening->mutex);
    opening->decoder = std::move(decoder);
    opening->error = error;
    opening->done = true;
  });
  return opening;
}

// Replaces an earlier open still under way; that one ends by itself and its decoder is dropped
// with it.
void frmPopQuiz::openAhead(const QString& path) { ahead_ = startOpening(path); }

bool frmPopQuiz::loadSnippetTrack(const QString& path) {
  // An open begun ahead is used only when it is for this very path. Otherwise a new one starts,
  // and whatever was ahead is forgotten on the next line.
  std::shared_ptr<TrackOpening> opening =
      ahead_ && ahead_->path == path ? std::move(ahead_) : startOpening(path);
  ahead_.reset();
  const auto cancelled = [this] { return gStopRequested || closeWhenIdle_ || appEnding(); };
  // STOP or a close ends the wait at once, however long the open takes.
  waitUntil(
      [&] {
        if (cancelled()) return true;
        const std::lock_guard lock(opening->mutex);
        return opening->done;
      },
      -1);
  // Asked again before the result is looked at, so a STOP wins over a file that finished opening
  // at the same moment. The stop flag stays set for the caller, which has to clear it.
  if (cancelled()) return false;
  const std::lock_guard lock(opening->mutex);
  // Throws here, on the window's thread, what the open met on its own.
  if (opening->error) std::rethrow_exception(opening->error);
  MediaPlayer2->setFileName(path, std::move(opening->decoder));
  return true;
}

// Loads the track, chooses the span, runs `beforePlay` and plays the snippet. The title comes back
// as the result, the span in SnippetStart and SnippetEnd. A file that does not open throws
// SnippetLoadError; a STOP leaves gStopRequested set, which the caller must test before it records
// anything.
QString frmPopQuiz::PrepareSnippet(int poolPosition, int playNumber,
                                   const std::function<void()>& beforePlay) {
  const PoolTrack& track = pool.at(poolPosition);
  const QString title = TrackTitle(gTrackName.at(track.trackId));
  const int length = Label6->Caption().toInt();
  try {
    // STOP or a close while the file opened: the element is cancelled before any of it sounds.
    if (!loadSnippetTrack(gTrackPath.at(track.trackId))) return title;
    MediaPlayer2->setRate(PlayRate);
  } catch (const std::exception& e) {
    throw SnippetLoadError(describe(e));
  }
  // The span depends on the file's own duration, so it cannot be chosen before the track is
  // loaded.
  const SnippetSpan span =
      ComputeSnippetSpan(PositionMode, MediaPlayer2->Duration(), length, *random);
  SnippetStart = span.start;
  SnippetEnd = span.end;
  // The last point before sound: a chain draws its next member here, so that file can open while
  // this snippet plays.
  if (beforePlay) beforePlay();
  try {
    PlaySnippet(playNumber);
  } catch (const std::exception& e) {
    // Reported here; the element goes on as if the snippet had played.
    SetQuizControls(true);
    // The controls are unlocked around the message and locked again, because the element is still
    // running.
    showError(e);
    SetQuizControls(false);
  }
  return title;
}

// Plays from SnippetStart to SnippetEnd on MediaPlayer2, which must already hold the track: fade
// in, play on, fade out, then the mixer on MediaPlayer1. A STOP is noticed but not cleared, so
// that the caller learns of it.
void frmPopQuiz::PlaySnippet(int playNumber) {
  BusyScope busy(*this);
  // The mixer file stays loaded between snippets, so it is taken back to its beginning each time.
  if (!MediaPlayer1->FileName().isEmpty()) MediaPlayer1->setCurrentPosition(0);
  MediaPlayer2->setCurrentPosition(SnippetStart);
  drawStrip(SnippetEnd - SnippetStart);
  Label22->setGeometry(0, 3, Picture9->width(), Picture9->height() - 3);
  Label22->setCaption(QStringLiteral("Playing Snippet %1").arg(playNumber));
  Label22->show();
  Label23->raise();
  // The fade-in starts from its floor: a player left at full volume (the first snippet, or one
  // after an answer playback) would otherwise sound loud for the first step.
  MediaPlayer2->setVolume(kFadeFloor);
  MediaPlayer2->Play();

  // The strip covers the snippet alone, so the cursor counts from the snippet's start.
  auto cursor = [this] { moveCursor(MediaPlayer2->CurrentPosition() - SnippetStart); };
  for (int v = kFadeFloor; v <= 0; v += kFadeStep) {
    waits->waitAtLeast(kFadeWaitMs);
    cursor();
    MediaPlayer2->setVolume(v);
  }
  // The snippet ends at its end second, or at the file's end for a track shorter than that.
  const double end = std::min<double>(SnippetEnd, MediaPlayer2->Duration());
  for (;;) {
    // A player that stopped by itself ends the loop too; its position might not reach `end`.
    if (MediaPlayer2->CurrentPosition() >= end || !playing(*MediaPlayer2)) break;
    cursor();
    if (!waits->playRound()) break;
    // Leaves the loop, not the method, so that a stopped snippet still fades out.
    if (gStopRequested) break;
  }
  // Runs however the loop ended, and the track keeps sounding meanwhile, so the fade lies after
  // the snippet's end second.
  for (int v = 0; v >= kFadeFloor; v -= kFadeStep) {
    waits->waitAtLeast(kFadeWaitMs);
    MediaPlayer2->setVolume(v);
  }
  if (!MediaPlayer1->FileName().isEmpty()) {
    MediaPlayer1->Play();
    // After a STOP this loop is not entered, and the mixer is stopped again just below.
    while (!gStopRequested && playing(*MediaPlayer1) &&
           MediaPlayer1->Duration() > MediaPlayer1->CurrentPosition()) {
      if (!waits->playRound()) break;
    }
  }
  Label22->setCaption(QString());
  MediaPlayer1->Stop();
  MediaPlayer2->Stop();
}

void frmPopQuiz::withdrawElement() {
  // Undoes the start of an element that did not run. For element 3 it removes row 2, makes 2 the
  // current element and selects row 1; RunNextElement then adds 1, so element 3 is offered once
  // more. Selecting the row runs List5_Click, which replaces the text in Label13, so a message of
  // one's own has to be set afterwards.
  const int element = run.currentElement();
  if (element - 1 >= 0 && element - 1 < List5->ListCount()) List5->RemoveItem(element - 1);
  run.setCurrentElement(element - 1);
  if (List5->ListCount() >= run.currentElement() && run.currentElement() >= 1)
    List5->setListIndex(run.currentElement() - 1);
}

void frmPopQuiz::PlaySnippetElement() {
  BusyScope busy(*this);
  try {
    SetQuizControls(false);
    // Draw does not mark the position. That happens below, once the snippet has played, so a track
    // that failed or was stopped can be drawn again.
    const std::optional<int> drawn = pool.Draw(*random);
    if (!drawn) {
      MsgBox(QStringLiteral("No Unused Tracks Left In The Pool !"));
      withdrawElement();
      SetQuizControls(true);
      return;
    }
    const int p = *drawn;
    Label13->setCaption(QStringLiteral("Playing Snippet"));
    QString title;
    try {
      title = PrepareSnippet(p, 1);
    } catch (const SnippetLoadError& e) {
      // A STOP pressed while the failing file opened has nothing left to stop and must not reach
      // the next element.
      gStopRequested = false;
      // Cleared before the withdrawal, which may put the text of the element before in its place.
      Label13->setCaption(QString());
      withdrawElement();
      SetQuizControls(true);
      MsgBox(e.description);
      return;
    }
    const int element = run.currentElement();
    // The stop flag is how PrepareSnippet and PlaySnippet report a cancel. Only an uncancelled
    // snippet uses up its track and is stored.
    if (!gStopRequested) {
      pool.markUsed(p);
      const PoolTrack& track = pool.at(p);
      run.setAnswer(element, SnippetAnswer(track.artist, title));
      run.setRecord(element, FormatSnippetRecord({track.trackId, SnippetStart, SnippetEnd, PlayRate,
                                                  kSnippetElement}));
      // The text is stored as well as shown, because List5_Click reads it from the run when the
      // row is selected again.
      run.setText(element, SnippetElementText(element, run.elementCount()));
      Label13->setCaption(run.text(element));
    } else {
      gStopRequested = false;
      withdrawElement();  // reselecting the row before shows that element
      Label13->setCaption(QStringLiteral("Play Snippet Cancelled"));
    }
    SetQuizControls(true);
  } catch (const std::exception& e) {
    SetQuizControls(true);
    showError(e);
  }
}

void frmPopQuiz::PlaySnippetChain() {
  BusyScope busy(*this);
  std::vector<int> members;
  // Common ending for a chain that cannot be finished: it drops the file opening ahead, returns
  // the members to the pool and takes back the row. `members` is captured by reference, so it
  // covers those drawn up to that moment.
  auto giveBack = [&] {
    ahead_.reset();
    pool.releaseUsed(members);
    withdrawElement();
    SetQuizControls(true);
  };
  try {
    SetQuizControls(false);
    // Both are fixed at the start, so each member of the chain works with the same quantity and
    // element number.
    const int q = ChainQuantity;
    const int element = run.currentElement();
    // The first member is drawn here; each later one is drawn by the callback of the member before
    // it.
    std::optional<int> drawn = pool.Draw(*random);
    for (int k = 1; k <= q; ++k) {
      // The pool can run out part way, since earlier elements have used some tracks. A chain is
      // whole or not at all, so the members already played go back.
      if (!drawn) {
        MsgBox(QStringLiteral("No Unused Tracks Left In The Pool !"));
        giveBack();
        return;
      }
      const int p = *drawn;
      // Used from here (a cancel gives it back with the others): the next member is drawn while
      // this one plays, and its file opens meanwhile.
      pool.markUsed(p);
      members.push_back(p);
      Label13->setCaption(QStringLiteral("Playing Snippets(%1 Of %2)").arg(k).arg(q));
      QString title;
      try {
        title = PrepareSnippet(p, k, [&] {
          // The last member has no successor to draw. For the others the current position is
          // already marked used, so the draw cannot give the same track twice.
          if (k == q) return;
          drawn = pool.Draw(*random);
          if (drawn) openAhead(gTrackPath.at(pool.at(*drawn).trackId));
        });
      } catch (const SnippetLoadError& e) {
        gStopRequested = false;
        Label13->setCaption(QString());
        giveBack();
        MsgBox(e.description);
        return;
      }
      if (gStopRequested) {
        gStopRequested = false;
        giveBack();  // reselecting the row before shows that element
        Label13->setCaption(QStringLiteral("Play Snippets Cancelled"));
        return;
      }
      const PoolTrack& track = pool.at(p);
      const QString answer = ChainMemberAnswer(k, track.artist, title);
      const QString record =
          FormatSnippetRecord({track.trackId, SnippetStart, SnippetEnd, PlayRate, kChainElement});
      // The first member sets the fields and later ones append with ":". A chain cancelled after
      // some members leaves their entries behind, and this replaces them when the element runs
      // again.
      if (k == 1) {
        run.setAnswer(element, answer);
        run.setRecord(element, record);
      } else {
        run.setAnswer(element, run.answer(element) + QStringLiteral(":") + answer);
        run.setRecord(element, run.record(element) + QStringLiteral(":") + record);
      }
    }
    // Set after the last member, so the element gets its text once the chain is complete.
    run.setText(element, ChainElementText(element, run.elementCount(), q));
    Label13->setCaption(run.text(element));
    SetQuizControls(true);
  } catch (const std::exception& e) {
    ahead_.reset();
    SetQuizControls(true);
    showError(e);
  }
}

QString frmPopQuiz::chosenFile(const ComboBox* combo, const QString& folder) const {
  // "" means that nothing usable is chosen. The "None" row normally ends that way, because no file
  // of that name is in the folder. The disk is asked at each call, so a file deleted since the
  // list was filled is noticed.
  const QString name = combo->Text();
  if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
  const QString path = gFso.BuildPath(folder, name);
  return gFso.FileExists(path) ? path : QString();
}

QString frmPopQuiz::chosenMixerFile() const { return chosenFile(Combo1, QuizMixersFolder()); }

QString frmPopQuiz::chosenIntroFile() const { return chosenFile(Combo2, QuizIntrosFolder()); }

void frmPopQuiz::Command11_Click() {
  BusyScope busy(*this);
  try {
    // Replaying needs a mixer just as the first run does, and asks again in case another one was
    // chosen.
    const QString mixer = chosenMixerFile();
    if (mixer.isEmpty()) {
      MsgBox(QStringLiteral("Snippet Mixer Not Found !"));
      return;
    }
    MixerPath = mixer;
    MediaPlayer1->setFileName(MixerPath);
    // List rows count from 0 and elements from 1. A question's record gives no snippets, so the
    // loop below would do nothing.
    const std::vector<ParsedSnippet> snippets =
        ParseElementRecord(run.record(List5->ListIndex() + 1));
    SetQuizControls(false);
    // The file of a playable snippet's record ("" for none).
    auto fileOf = [](const ParsedSnippet& s) {
      if (!s.playable || !isValidTrackId(s.record.trackId)) return QString();
      const QString path = gTrackPath[size_t(s.record.trackId)];
      return gFso.FileExists(path) ? path : QString();
    };
    for (size_t i = 0; i < snippets.size(); ++i) {
      const ParsedSnippet& s = snippets[i];
      // The number shown is the place in the record: when the second snippet is skipped, the third
      // is still announced as 3.
      const int j = int(i) + 1;
      if (!s.playable) continue;
      // PlaySnippet takes its span from these two members, here the recorded one rather than a
      // newly chosen one.
      SnippetStart = s.record.start;
      SnippetEnd = s.record.end;
      const QString path = gTrackPath.at(size_t(s.record.trackId));
      if (!gFso.FileExists(path)) continue;
      bool opened = false;
      try {
        opened = loadSnippetTrack(path);
      } catch (const std::exception&) {
        continue;  // an undecodable file is skipped like a missing one
      }
      if (!opened || gStopRequested || appEnding()) {  // STOP or a close while the file opened
        gStopRequested = false;
        break;
      }
      // The rate comes from the record, so the replay sounds like the first playing.
      MediaPlayer2->setRate(s.record.rate);
      // The next snippet's file opens while this one plays.
      for (size_t n = i + 1; n < snippets.size(); ++n) {
        // Passes over snippets that the main loop would skip for a bad record or a missing file,
        // so the open ahead is for the one that will be asked for next.
        const QString next = fileOf(snippets[n]);
        if (next.isEmpty()) continue;
        openAhead(next);
        break;
      }
      PlaySnippet(j);
      if (gStopRequested) {
        // Cleared here because PlaySnippet leaves it set; the replay ends with this snippet.
        gStopRequested = false;
        break;
      }
    }
    // After a STOP the next file may still be opening; dropping it here lets it end unheeded.
    ahead_.reset();
    SetQuizControls(true);
  } catch (const std::exception& e) {
    ahead_.reset();
    showError(e);
    SetQuizControls(true);
  }
}

void frmPopQuiz::PlayIntroduction() {
  BusyScope busy(*this);
  try {
    // The file was there when it was chosen but may have been removed since.
    if (IntroPath.isEmpty() || !gFso.FileExists(IntroPath)) {
      MsgBox(QStringLiteral("Introduction Media file Not found!"));
      Label13->setCaption(QString());
      return;
    }
    MediaPlayer1->setFileName(IntroPath);
    Label13->setCaption(QStringLiteral("Playing Introduction : ") + Combo2->Text());
    SetQuizControls(false);
    MediaPlayer1->Play();
    while (MediaPlayer1->Duration() > MediaPlayer1->CurrentPosition() && playing(*MediaPlayer1)) {
      if (!waits->playRound()) break;
      if (gStopRequested) {
        gStopRequested = false;
        // Moving to the end makes the loop's own condition false, so the normal ending below
        // follows.
        MediaPlayer1->setCurrentPosition(MediaPlayer1->Duration());
        Label13->setCaption(QStringLiteral("Play Cancelled"));
      }
    }
    MediaPlayer1->Stop();
    SetQuizControls(true);
    Label13->setCaption(QString());
  } catch (const std::exception& e) {
    SetQuizControls(true);
    showError(e);
  }
}

// ---- Set-up and runner --------------------------------------------------------------------------

void frmPopQuiz::Command3_Click(int index) {
  try {
    switch (index) {
      case 0:
        // Genres come first: without one there would be no pool to count the tracks against.
        if (List2->ListCount() == 0) {
          MsgBox(QStringLiteral("Please Select One Or More Genres!"));
          return;
        }
        Label13->setCaption(QString());
        ResetAnswerPanel();
        if (List3->ListIndex() >= 0) {
          if (List4->ListCount() >= kMaxQuizElements) {
            MsgBox(
                QStringLiteral("A Quiz Cannot Have More Than %1 Elements !").arg(kMaxQuizElements));
            return;
          }
          const int kind = List3->ItemData(List3->ListIndex());
          List4->AddItem(List3->List(List3->ListIndex()));
          List4->setItemData(List4->NewIndex(), kind);
          List4->setListIndex(List4->NewIndex());
          // A chain needs one track for each member, the other kinds one each. With a quantity of
          // 5, a chain and a question make 6.
          TracksRequired += kind == kChainElement ? ChainQuantity : 1;
        }
        break;
      case 1:
        if (List4->ListIndex() >= 0) {
          // Worked out before the row is removed, since the kind is read from it.
          TracksRequired -=
              List4->ItemData(List4->ListIndex()) == kChainElement ? ChainQuantity : 1;
          List4->RemoveItem(List4->ListIndex());
          if (List4->ListCount() > 0) List4->setListIndex(List4->ListCount() - 1);
        }
        break;
      case 2:
        List4->Clear();
        TracksRequired = 0;
        break;
    }
    Label20->setCaption(QString::number(TracksRequired));
    // The set-up may differ from the one last formatted, so the quiz cannot be started until it is
    // formatted again.
    Command5->setEnabled(false);
    Command4->setEnabled(List2->ListCount() > 0 && List4->ListCount() > 0);
    Label14->setCaption(QString::number(List4->ListCount()));
  } catch (const std::exception& e) {
    showError(e);
  }
}

void frmPopQuiz::Command4_Click() {
  try {
    // A loaded quiz is given up only with the user's consent. After a "No" nothing has been
    // changed.
    if (run.loaded()) {
      if (MsgBox(QStringLiteral("You Currently Have ") + kCrLf + Label11->Caption() +
                     QStringLiteral(" Open, Format New quiz Now ?"),
                 vbYesNo + vbInformation) == vbNo)
        return;
      run.setLoaded(false);
      Label11->setCaption(QStringLiteral("Current Quiz Element"));
    }
    // The revisit rows belong to the old run, whose entries Format is about to empty.
    List5->Clear();
    BuildTrackPool();
    Label13->setCaption(QString());
    const int elements = List4->ListCount();
    // Equality is enough, because each required track is drawn once. A count of exactly
    // TracksRequired leaves the pool empty after the last element.
    if (TracksRequired <= pool.count()) {
      Label13->setCaption(QStringLiteral("Pop Quiz Ready"));
      run.Format(elements);
      Command5->setCaption(QStringLiteral("Start Element 1 Of %1").arg(elements));
      // Set after BuildTrackPool, whose unlocking puts Command5 back to the state it had before
      // the build.
      Command5->setEnabled(true);
    } else {
      // No elements are left in the run, so nothing of the earlier quiz remains behind the
      // disabled button.
      run.Format(0);
      MsgBox(QStringLiteral("Your %1 Element Set Up Requires %2 Tracks to be Available For Use !")
                 .arg(elements)
                 .arg(TracksRequired) +
             kCrLf + App::Title() +
             QStringLiteral(" Found %1 Suitable Tracks Within The Specified Genres !")
                 .arg(pool.count()) +
             kCrLf + QStringLiteral("Please select More Genres !"));
      Command5->setEnabled(false);
    }
  } catch (const std::exception& e) {
    SetQuizControls(true);
    showError(e);
  }
}

void frmPopQuiz::RunNextElement() {
  try {
    const int element = run.currentElement();
    // Guards the row access below: current element 0 or one past the set-up has no row in List4.
    if (element < 1 || element > List4->ListCount()) return;
    List4->setListIndex(element - 1);
    const QString mixer = chosenMixerFile();
    // The mixer is required before any kind of element runs, a question included. Leaving here
    // keeps the current element, so the same one starts at the next try.
    if (mixer.isEmpty()) {
      MsgBox(QStringLiteral("Snippet Mixer Not Found !"));
      return;
    }
    MixerPath = mixer;
    MediaPlayer1->setFileName(MixerPath);
    const int kind = List4->ItemData(element - 1);
    ElementKind = kind;
    // The row is added before the element runs, and withdrawElement removes it again if need be.
    // Row element - 1 must therefore belong to this element, as the rest of the window assumes
    // when it turns a row into an element number.
    auto revisit = [this, element](const char* what) {
      List5->AddItem(QString::number(element) + QString::fromLatin1(what));
      List5->setListIndex(List5->NewIndex());
    };
    switch (kind) {
      case kChainElement:
        PlayRate = 1;
        revisit(" - Playing Snippets Chain");
        PlaySnippetChain();
        break;
      case kSnippetElement:
        PlayRate = 1;
        revisit(" - Playing Snippet");
        PlaySnippetElement();
        break;
      default:
        revisit(" - Asking Question");
        GetQuestion();
        break;
    }
    // withdrawElement lowers the current element, so a cancelled last one is not taken for the
    // end: with 3 elements, cancelling the third gives 2, the test fails, and the button offers
    // element 3 again.
    if (run.currentElement() >= run.elementCount()) {
      Command5->setCaption(QStringLiteral("Done"));
      Command5->setEnabled(false);
      Command4->setEnabled(true);
    } else {
      run.setCurrentElement(run.currentElement() + 1);
      Command5->setCaption(QStringLiteral("Start Element %1 Of %2")
                               .arg(run.currentElement())
                               .arg(run.elementCount()));
    }
  } catch (const std::exception& e) {
    SetQuizControls(true);
    showError(e);
  }
}

// Locks the window while something plays and unlocks it afterwards. STOP is shown exactly while
// the rest is locked. Unlocking sets the buttons from the lists as they are then, so changes to
// the rows have to be made first.
void frmPopQuiz::SetQuizControls(bool enable) {
  Command10->setVisible(!enable);
  if (!enable) {
    // Remembered at the first lock only. A second lock in a row would find Command5 already
    // disabled and lose the state to restore.
    if (!locked_) runUsable_ = Command5->isEnabled();
    locked_ = true;
    Command11->setEnabled(false);
    Command9->setEnabled(false);
    Command15->setEnabled(false);
    Command16->setEnabled(false);
    Command4->setEnabled(false);
    Command5->setEnabled(false);
  } else {
    const int row = List5->ListIndex();
    Command9->setEnabled(row >= 0);
    // A question has no snippets to replay. The answer buttons on Picture7 are not enabled here;
    // selecting a row of List7 does that.
    Command11->setEnabled(row >= 0 && !IsQuestionRecord(run.record(row + 1)));
    Command4->setEnabled(List4->ListCount() > 0);
    // Without a lock before it, an unlock leaves Command5 as it is.
    if (locked_) Command5->setEnabled(runUsable_);
    locked_ = false;
  }
  // Disabling a panel disables what lies on it, so List5 is covered by Picture6 and the combos by
  // Picture3.
  for (QWidget* w : std::initializer_list<QWidget*>{List7, Command2, Command8, Command12, Picture1,
                                                    Picture2, Picture3, Picture5, Picture6})
    w->setEnabled(enable);
  // The menu's own action stands for the whole menu, saving and loading included.
  for (QAction* a : {file->menuAction(), norm}) a->setEnabled(enable);
}

// Goes through Form_QueryUnload like any other close.
void frmPopQuiz::Command2_Click() { unload(*this); }

// Just a request: the click arrives while a loop waits, and that loop tests the flag on its next
// pass.
void frmPopQuiz::Command10_Click() { gStopRequested = true; }

// ---- Answers ------------------------------------------------------------------------------------

void frmPopQuiz::ResetAnswerPanel() {
  List7->Clear();
  for (QWidget* w : {static_cast<QWidget*>(Command15), static_cast<QWidget*>(Command16),
                     static_cast<QWidget*>(Command18[0]), static_cast<QWidget*>(Command18[1])})
    w->setEnabled(false);
  // One empty entry is left; answerSpan finds too few fields in it and gives nothing.
  AnswerRecord.assign(1, QString());
}

void frmPopQuiz::List5_Click() {
  try {
    // Also reached when code selects a row, so an empty list or no selection has to be expected.
    if (List5->ListCount() == 0 || List5->ListIndex() < 0) return;
    ResetAnswerPanel();
    const int element = List5->ListIndex() + 1;
    Label13->setCaption(run.text(element));
    // Stays disabled while something plays, since withdrawElement selects a row during the lock.
    // The unlock that follows sets the button for that row.
    Command11->setEnabled(!locked_ && !IsQuestionRecord(run.record(element)));
  } catch (const std::exception& e) {
    showError(e);
  }
}

void frmPopQuiz::Command9_Click() {
  try {
    if (List5->ListCount() == 0 || List5->ListIndex() < 0) return;
    ResetAnswerPanel();
    const int element = List5->ListIndex() + 1;
    Label13->setCaption(run.text(element));
    const QStringList answers = run.answer(element).split(QLatin1Char(':'));
    const QStringList records = run.record(element).split(QLatin1Char(':'));
    const std::vector<ParsedSnippet> parsed = ParseElementRecord(run.record(element));
    // One entry for each answer row, so the row index of List7 is also the index here. "0" marks a
    // row that cannot be played.
    AnswerRecord.assign(size_t(answers.size()), QStringLiteral("0"));
    for (int j = 0; j < answers.size(); ++j) {
      // Answers and records pair by their place; an answer without a playable record has none.
      const QStringList fields =
          j < records.size() ? records[j].split(QLatin1Char(',')) : QStringList();
      const bool playable = size_t(j) < parsed.size() && parsed[size_t(j)].playable;
      // A playable part has all five fields, so fields[2] exists in the other branch. From
      // "57,93,108,1,0" the entry kept is "57,93,108". A question's record gives no parsed
      // snippets, and its answer is listed without a track.
      if (fields.size() < 2 || !playable) {
        List7->AddItem(answers[j]);
        AnswerRecord[size_t(j)] = QStringLiteral("0");
      } else {
        List7->AddItem(answers[j] + QStringLiteral(" (File Id= ") + fields[0] +
                       QStringLiteral(" : Start= ") + fields[1] + QStringLiteral(" : End= ") +
                       fields[2]);
        AnswerRecord[size_t(j)] =
            fields[0] + QLatin1Char(',') + fields[1] + QLatin1Char(',') + fields[2];
      }
    }
  } catch (const std::exception& e) {
    showError(e);
  }
}

void frmPopQuiz::List7_Click() {
  if (List7->ListCount() == 0 || List7->ListIndex() < 0) return;
  const int row = List7->ListIndex();
  // Command9_Click stored "0" for rows without a playable record; for those the play and wind
  // buttons stay off.
  const bool playable =
      size_t(row) < AnswerRecord.size() && AnswerRecord[size_t(row)] != QStringLiteral("0");
  for (QWidget* w : {static_cast<QWidget*>(Command15), static_cast<QWidget*>(Command16),
                     static_cast<QWidget*>(Command18[0]), static_cast<QWidget*>(Command18[1])})
    w->setEnabled(playable);
}

void frmPopQuiz::fadeOutOnStop() {
  // Cleared at once, so the playing loop does not start a second fade on its next pass.
  gStopRequested = false;
  for (int v = 0; v >= kFadeFloor; v -= kFadeStep) {
    waits->waitAtLeast(kFadeWaitMs);
    MediaPlayer2->setVolume(v);
  }
  // Moving to the end lets the caller's loop finish through its own tests instead of a separate
  // way out.
  MediaPlayer2->setCurrentPosition(MediaPlayer2->Duration());
}

namespace {
// The track id and span of an answer row's record ("t,s,e").
struct AnswerSpan {
  int track = 0;
  int start = 0;
  int end = 0;
};
std::optional<AnswerSpan> answerSpan(const std::vector<QString>& records, int row) {
  // No selected row arrives as -1. The "0" and "" entries fail the field count just below.
  if (row < 0 || size_t(row) >= records.size()) return std::nullopt;
  const QStringList f = records[size_t(row)].split(QLatin1Char(','));
  if (f.size() < 3) return std::nullopt;
  bool ok1 = false, ok2 = false, ok3 = false;
  AnswerSpan s{f[0].toInt(&ok1), f[1].toInt(&ok2), f[2].toInt(&ok3)};
  // Checked again here, because the callers use the track number as an index and the span as a
  // width.
  if (!ok1 || !ok2 || !ok3 || !isValidTrackId(s.track) || s.start < 0 || s.end <= s.start)
    return std::nullopt;
  return s;
}
}  // namespace

// Plays the selected answer's whole track, with its snippet marked on the strip and the wind
// buttons working. The mixer sounds over it where the snippet starts and ends.
void frmPopQuiz::PlayAnswerTrack() {
  BusyScope busy(*this);
  const std::optional<AnswerSpan> span = answerSpan(AnswerRecord, List7->ListIndex());
  if (!span) return;
  // Tells the handler below whether the controls were locked, so a failure before that leaves them
  // as they were.
  bool locked = false;
  try {
    if (!MixerPath.isEmpty() && gFso.FileExists(MixerPath)) MediaPlayer1->setFileName(MixerPath);
    Picture9->Cls();
    MediaPlayer2->setFileName(gTrackPath.at(size_t(span->track)));
    // 0 is full volume on this scale, and it undoes the floor that an earlier fade-out left.
    MediaPlayer2->setVolume(0);
    const double duration = MediaPlayer2->Duration();
    // The strip now stands for the whole track; stripX needs this scale before the mark can be
    // placed.
    drawStrip(std::floor(duration));
    Label22->raise();
    // The snippet's mark, kept inside the strip whatever the record says.
    const int left = stripX(span->start);
    // At least one pixel wide, so a short snippet in a long track can still be seen. In a track of
    // 450 seconds on 450 pixels, 93 to 108 is 15 pixels wide from x 93.
    Label22->setGeometry(left, 3, std::max(1, stripX(span->end) - left), Picture9->height() - 3);
    Label22->setCaption(QString());
    Label22->show();
    Label23->raise();
    SetQuizControls(false);
    locked = true;
    MediaPlayer2->setCurrentPosition(0);
    MediaPlayer2->Play();
    // No position gives -1, so a snippet starting at second 0 is marked on the first pass too.
    int previousSecond = -1;
    for (;;) {
      double p = MediaPlayer2->CurrentPosition();
      if (p >= duration || !playing(*MediaPlayer2)) break;
      // While a button is held, each pass jumps two seconds, as long as that stays inside the
      // track.
      if (SeekBackHeld && p - 2 > 0) MediaPlayer2->setCurrentPosition(p - 2);
      if (SeekForwardHeld && duration > p + 2) MediaPlayer2->setCurrentPosition(p + 2);
      moveCursor(MediaPlayer2->CurrentPosition());
      const bool going = waits->playRound();
      // The mixer marks the snippet: once when the position enters its first second and once when
      // it enters its last, however many passes stay inside that second.
      const int second = int(MediaPlayer2->CurrentPosition());
      if (second != previousSecond && (second == span->start || second == span->end) &&
          !MediaPlayer1->FileName().isEmpty()) {
        MediaPlayer1->setCurrentPosition(0);
        MediaPlayer1->Play();
      }
      previousSecond = second;
      if (gStopRequested || !going) {
        // After the fade the position is at the end, so the next pass leaves the loop. When the
        // program is ending there is no next pass, and the break below is taken.
        fadeOutOnStop();
        if (!MediaPlayer1->FileName().isEmpty())
          MediaPlayer1->setCurrentPosition(MediaPlayer1->Duration());
        if (!going) break;
      }
    }
    MediaPlayer2->Stop();
    SetQuizControls(true);
  } catch (const std::exception& e) {
    MediaPlayer2->Stop();
    if (locked) SetQuizControls(true);
    showError(e);
  }
}

// Plays the recorded span alone, without mixer or fade-in. The strip covers just these seconds, so
// the cursor counts from the span's start.
void frmPopQuiz::PlayAnswerSnippet() {
  BusyScope busy(*this);
  const std::optional<AnswerSpan> span = answerSpan(AnswerRecord, List7->ListIndex());
  if (!span) return;
  bool locked = false;
  try {
    MediaPlayer2->setFileName(gTrackPath.at(size_t(span->track)));
    MediaPlayer2->setVolume(0);
    MediaPlayer2->setCurrentPosition(span->start);
    drawStrip(span->end - span->start);
    Label22->raise();
    Label22->setGeometry(0, 3, Picture9->width(), Picture9->height() - 3);
    Label22->show();
    Label23->raise();
    SetQuizControls(false);
    // From here a failure has to unlock the controls; before it, it must not.
    locked = true;
    MediaPlayer2->Play();
    for (;;) {
      // A track shorter than the recorded end stops by itself, which the second test catches.
      if (span->end <= MediaPlayer2->CurrentPosition() || !playing(*MediaPlayer2)) break;
      moveCursor(MediaPlayer2->CurrentPosition() - span->start);
      const bool going = waits->playRound();
      if (gStopRequested || !going) {
        fadeOutOnStop();
        if (!going) break;
      }
    }
    MediaPlayer2->Stop();
    SetQuizControls(true);
  } catch (const std::exception& e) {
    MediaPlayer2->Stop();
    if (locked) SetQuizControls(true);
    showError(e);
  }
}

void frmPopQuiz::Command18_MouseDown(int index) {
  // Only a flag is set; the loop in PlayAnswerTrack does the winding on each pass while it holds.
  if (index == 0)
    SeekBackHeld = true;
  else
    SeekForwardHeld = true;
}

void frmPopQuiz::Command18_MouseUp(int) {
  // Both flags go, whichever button was released, so no wind can be left running.
  SeekBackHeld = false;
  SeekForwardHeld = false;
}

// ---- Mixers and introductions -------------------------------------------------------------------

void frmPopQuiz::FillMixerLists() {
  Combo1->Clear();
  Combo2->Clear();
  // Row 0 is "None" in both lists, so they have a row to select even when a folder is empty or
  // cannot be read.
  Combo1->AddItem(kNone);
  Combo2->AddItem(kNone);
  QString problem;
  for (auto [combo, folder] :
       {std::pair{Combo1, QuizMixersFolder()}, std::pair{Combo2, QuizIntrosFolder()}}) {
    // Each folder has its own handler, so a folder that cannot be read does not keep the other
    // list from being filled. The first problem is kept and shown once, after both.
    try {
      for (const QString& name : gFso.Files(folder)) combo->AddItem(name);
    } catch (const std::exception& e) {
      if (problem.isEmpty()) problem = describe(e);
    }
  }
  Combo1->setListIndex(0);
  Combo2->setListIndex(0);
  // Called directly, so both paths match the selected rows even if setting the index ran no click.
  Combo1_Click();
  Combo2_Click();
  if (!problem.isEmpty()) MsgBox(problem);
}

// The path is "" when the row shown has no file, which is what the players' checks look for.
void frmPopQuiz::Combo1_Click() { MixerPath = chosenMixerFile(); }

void frmPopQuiz::Combo2_Click() { IntroPath = chosenIntroFile(); }

void frmPopQuiz::Command6_Click() {
  addMediaFile(QuizMixersFolder(), QStringLiteral("Manage Snippet Mixers"),
               QStringLiteral("Mp3(*.Mp3)|*.mp3"), Combo1, true);
}

void frmPopQuiz::Command7_Click() {
  addMediaFile(QuizIntrosFolder(), QStringLiteral("Manage Quiz Introductions"),
               QStringLiteral("Mp3 (*.mp3)|*.mp3"), Combo2, false);
}

void frmPopQuiz::addMediaFile(const QString& folder, const QString& title, const QString& filter,
                              ComboBox* combo, bool mixer) {
  // The window takes no input while the dialog and the copying run. Errors are caught inside, so
  // the line that enables it again is reached after them too.
  setEnabled(false);
  try {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.title = title;
    request.initialFolder = folder;
    request.filter = filter;
    request.mustExist = true;
    const FileDialogAnswer answer = dialogDriver().fileDialog(request);
    if (answer.accepted && !answer.files.isEmpty()) {
      const QString chosen = answer.files.front();
      bool take = true;
      if (mixer) {
        // A mixer is measured first: one that cannot be decoded stops here with its error.
        MediaPlayer1->setFileName(chosen);
        const double d = MediaPlayer1->Duration();
        MediaPlayer1->setFileName(QString());
        // Longer than 5 seconds needs a "Yes"; exactly 5 is taken without asking. Introductions
        // are not measured.
        if (d > 5)
          take =
              MsgBox(QStringLiteral("The Media File ") + chosen + QLatin1Char('\n') +
                         QStringLiteral(" Has A Play Duration of ") + QString::number(d) +
                         QStringLiteral(" Seconds") + QLatin1Char('\n') +
                         QStringLiteral(
                             "The Recommended Maximum length for Quiz Mixers is 5 Seconds !?") +
                         QLatin1Char('\n') +
                         QStringLiteral("Are You sure you Want to Use this file As a Quiz Mixer ?"),
                     vbYesNo + vbExclamation, QStringLiteral("Quiz mixer Duration!")) == vbYes;
      }
      const QString name = gFso.GetFileName(chosen);
      const QString target = gFso.BuildPath(folder, name);
      // A file of that name already in the folder is left as it is, and the lists do not change.
      if (take && !gFso.FileExists(target)) {
        gFso.CopyFile(chosen, target, false);
        // The lists are filled again before the selection, since the new file has no row until
        // then.
        FillMixerLists();
        selectFirstRow(combo, name);
      }
    }
  } catch (const std::exception& e) {
    showError(e);
  }
  setEnabled(true);
}

void frmPopQuiz::Command12_Click() {
  BusyScope busy(*this);
  try {
    if (MixerPath.isEmpty() || !gFso.FileExists(MixerPath)) {
      MsgBox(QStringLiteral("Can't find Mixer To play !"));
      return;
    }
    MediaPlayer1->setFileName(MixerPath);
    SetQuizControls(false);
    MediaPlayer1->setCurrentPosition(0);
    MediaPlayer1->Play();
    for (;;) {
      // Tested before the wait, so a mixer with no length ends at once.
      if (MediaPlayer1->CurrentPosition() >= MediaPlayer1->Duration() || !playing(*MediaPlayer1))
        break;
      if (!waits->playRound()) break;
      if (gStopRequested) {
        // The STOP is used up here and the mixer is cut off without a fade.
        gStopRequested = false;
        break;
      }
    }
    MediaPlayer1->Stop();
    SetQuizControls(true);
  } catch (const std::exception& e) {
    SetQuizControls(true);
    showError(e);
  }
}

}  // namespace tarvo
