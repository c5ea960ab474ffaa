/*
 * Builds the configuration form, fills its controls from the stored settings and writes them back
 * as one batch once the user confirms. The constructor has to create the pages before any load,
 * because the load takes ranges from the sliders and reaches the controls through member pointers.
 * Values travel from the store through globals or directly into the controls, and on saving from
 * the controls to the store. Restoring defaults changes controls that still need a save, and the
 * undo button loads the store again. A close requested while the load waits for the device list is
 * refused, remembered and repeated by finishLoad.
 */
#include "app/TarvoConfig.h"

#include <QStackedWidget>
#include <QTabBar>
#include <algorithm>
#include <exception>

#include "app/DeclairStart.h"
#include "app/EncoderPresets.h"
#include "app/StartupForms.h"
#include "app/ToolForms.h"
#include "app/cCommonDialog.h"
#include "app/cDshow.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kStartup = QStringLiteral("Startup");

// The longest warning sound the console loops at the end of a track, in seconds.
constexpr double kMaxWarningSeconds = 0.75;

// A stored number for a slider: its load default when it is not a number, held to the slider's
// range otherwise.
int storedInRange(const QString& key, int defaultValue, const Slider* slider) {
  // The bounds come from the control, so the slider must already exist with its range set. For
  // Slider2, which runs from 1 to 50, a stored 80 becomes 50 and a stored 0 becomes 1.
  return std::clamp<int>(GetSettingLong(kStartup, key, defaultValue), slider->Min(), slider->Max());
}

// Shows an error as the form's routines do: its description in a message box.
void showError(const std::exception& e) {
  // The pointer form of dynamic_cast yields null for other exception types instead of throwing;
  // their what() text is narrow and is decoded with the local 8-bit encoding.
  if (const auto* vb = dynamic_cast<const VbError*>(&e))
    MsgBox(vb->description());
  else
    MsgBox(QString::fromLocal8Bit(e.what()));
}

Slider* makeSlider(QWidget* page, const QString& name, int min, int max, int y) {
  auto* s = new Slider(page, name);
  s->setMin(min);
  s->setMax(max);
  s->setSmallChange(1);
  s->setLargeChange(5);
  s->setGeometry(250, y, 260, 30);
  return s;
}

TextBox* makeValueBox(QWidget* page, const QString& name, int y) {
  auto* t = new TextBox(page, name);
  // Locked, because the box only echoes the slider; nothing reads a typed number back from it.
  t->setLocked(true);
  t->setGeometry(520, y + 3, 50, 24);
  return t;
}

}  // namespace

Label* TarvoConfig::addLabel(QWidget* page, const QString& name, const QString& caption, int x,
                             int y, int w, int h) {
  auto* l = new Label(page, name);
  l->setCaption(caption);
  l->setGeometry(x, y, w, h);
  return l;
}

CommandButton* TarvoConfig::addButton(QWidget* page, const QString& name, const QString& caption,
                                      int x, int y, int w) {
  auto* b = new CommandButton(page, name);
  b->setCaption(caption);
  b->setGeometry(x, y, w, 30);
  return b;
}

void TarvoConfig::setBold(QWidget* w) {
  // Changes a copy of the widget's current font, so its family and size are kept.
  QFont bold = w->font();
  bold.setBold(true);
  w->setFont(bold);
}

void TarvoConfig::showValueIn(Slider* slider, TextBox* box) {
  // One closure serves both events. It holds plain pointers, so slider and box must live as long
  // as the handlers. It does not fill the box at once; showSliderValues does that during the load.
  slider->onChange =
      slider->onScroll = [slider, box] { box->setText(QString::number(slider->Value())); };
}

TarvoConfig::TarvoConfig() {
  setObjectName(QStringLiteral("TarvoConfig"));
  setCaption(QStringLiteral("Configuration"));
  setFixedSize(780, 476);

  TabStrip1 = new QTabBar(this);
  TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
  TabStrip1->setExpanding(false);
  TabStrip1->setGeometry(8, 8, 764, 28);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("Pages"));
  pages_->setFrameShape(QFrame::StyledPanel);
  pages_->setGeometry(8, 36, 764, 388);
  static const char* const kTabs[] = {"General",
                                      "Colour Settings",
                                      "Mp3 Settings",
                                      "PFL Device Setting",
                                      "Auto Play Settings",
                                      "Restore Defaults"};
  // Picview1 counts from 1 and leaves slot 0 empty, while the tab bar and the stack count from 0:
  // tab 0 shows Picview1[1], tab 5 shows Picview1[6]. Tabs and pages are added in step so that the
  // two indexes stay equal.
  for (int n = 1; n <= 6; ++n) {
    TabStrip1->addTab(QString::fromLatin1(kTabs[n - 1]));
    Picview1[size_t(n)] = new QWidget;
    Picview1[size_t(n)]->setObjectName(QStringLiteral("Picview1"));
    pages_->addWidget(Picview1[size_t(n)]);
  }
  buildGeneralPage(Picview1[1]);
  buildColourPage(Picview1[2]);
  buildPresetPage(Picview1[3]);
  buildDevicePage(Picview1[4]);
  buildAutoPlayPage(Picview1[5]);
  buildResetPage(Picview1[6]);
  // Connected after the tabs are added, because Qt emits currentChanged when the first tab goes
  // into an empty bar, and that signal should not reach the handler during construction.
  connectHandler(TabStrip1, &QTabBar::currentChanged, TabStrip1, "Click",
                 [this] { TabStrip1_Click(); });

  Command8 = addButton(this, QStringLiteral("Command8"), QStringLiteral("Undo Reset To Defaults"),
                       8, 436, 190);
  Command8->onClick = [this] { Command8_Click(); };
  // Stays hidden until Command3_Click has reset something that can be undone.
  Command8->hide();
  Command1 =
      addButton(this, QStringLiteral("Command1"), QStringLiteral("Save And Close"), 512, 436, 124);
  Command1->onClick = [this] { Command1_Click(); };
  Command2 = addButton(this, QStringLiteral("Command2"), QStringLiteral("Cancel"), 648, 436, 124);
  Command2->onClick = [this] { Command2_Click(); };
}

void TarvoConfig::buildGeneralPage(QWidget* page) {
  addLabel(page, QStringLiteral("Label3"), QStringLiteral("Spectral Display Resolution"), 16, 20,
           226);
  Slider3 = makeSlider(page, QStringLiteral("Slider3"), 1, 5, 16);
  Text3 = makeValueBox(page, QStringLiteral("Text3"), 16);
  addLabel(page, QStringLiteral("Label10"), QStringLiteral("FastForward/Rev Increment"), 16, 64,
           226);
  Slider4 = makeSlider(page, QStringLiteral("Slider4"), 2, 10, 60);
  Text4 = makeValueBox(page, QStringLiteral("Text4"), 60);
  addLabel(page, QStringLiteral("Label9"), QStringLiteral("Pan Fade Bias"), 16, 108, 226);
  Slider6 = makeSlider(page, QStringLiteral("Slider6"), 10, 20, 104);
  Label16 = addLabel(page, QStringLiteral("Label16"), QString(), 524, 108, 46);

  Check1 = new CheckBox(page, QStringLiteral("Check1"));
  Check1->setCaption(QStringLiteral("Audio Warnings"));
  Check1->setGeometry(16, 160, 220, 26);
  Command6 = addButton(page, QStringLiteral("Command6"), QStringLiteral("New"), 250, 158, 90);
  Command6->onClick = [this] { Command6_Click(); };

  Check3 = new CheckBox(page, QStringLiteral("Check3"));
  Check3->setCaption(QStringLiteral("Fix All Errors"));
  Check3->setGeometry(16, 210, 220, 26);
  addLabel(page, QStringLiteral("Label14"), QStringLiteral("Auto-Fix Track Duration Errors"), 250,
           212, 370);

  Check5 = new CheckBox(page, QStringLiteral("Check5"));
  Check5->setCaption(QStringLiteral("Automatically Set"));
  Check5->setGeometry(16, 260, 220, 26);
  Label* l18 = addLabel(
      page, QStringLiteral("Label18"),
      QStringLiteral("Automatically Set Fade Speed According To Auto Play Fade In Settings. "), 250,
      256, 370, 44);
  l18->setWordWrap(true);

  showValueIn(Slider3, Text3);
  showValueIn(Slider4, Text4);
  // The pan-fade value is shown in a Label, which showValueIn cannot take, so the same pair of
  // handlers is written out here.
  Slider6->onChange =
      Slider6->onScroll = [this] { Label16->setCaption(QString::number(Slider6->Value())); };
}

void TarvoConfig::buildAutoPlayPage(QWidget* page) {
  addLabel(page, QStringLiteral("Label12"), QStringLiteral("Jukebox Mode Change Delay"), 16, 16,
           300);
  // The four options get a parent of their own, because auto-exclusive buttons under one parent
  // form a single group.
  auto* group = new QWidget(page);
  group->setObjectName(QStringLiteral("Picture1"));
  group->setGeometry(16, 40, 600, 32);
  static const char* const kOptions[] = {"1 Sec", "2 Secs", "3 Secs", "4 Secs"};
  // Holds the addresses of the member pointers, so the loop fills Option1 to Option4 themselves
  // and not copies of them.
  std::array<OptionButton**, 4> options = {&Option1, &Option2, &Option3, &Option4};
  for (int i = 0; i < 4; ++i) {
    *options[size_t(i)] = new OptionButton(group, QStringLiteral("Option%1").arg(i + 1));
    (*options[size_t(i)])->setCaption(QString::fromLatin1(kOptions[i]));
    (*options[size_t(i)])->setGeometry(i * 120, 4, 110, 24);
  }

  addLabel(page, QStringLiteral("Label11"), QStringLiteral("Preview Mode Seconds"), 16, 108, 226);
  Slider5 = makeSlider(page, QStringLiteral("Slider5"), 10, 20, 104);
  Text5 = makeValueBox(page, QStringLiteral("Text5"), 104);
  // The console's fade speeds run from 1 to 50; the default 25 must fit.
  addLabel(page, QStringLiteral("Label1"), QStringLiteral("Default Fade Speed"), 16, 152, 226);
  Slider2 = makeSlider(page, QStringLiteral("Slider2"), 1, 50, 148);
  Slider2->setTickFrequency(5);
  Text2 = makeValueBox(page, QStringLiteral("Text2"), 148);
  addLabel(page, QStringLiteral("Label1"), QStringLiteral("Default Delta Value"), 16, 196, 226);
  Slider1 = makeSlider(page, QStringLiteral("Slider1"), 0, 10, 192);
  Text1 = makeValueBox(page, QStringLiteral("Text1"), 192);

  showValueIn(Slider1, Text1);
  showValueIn(Slider2, Text2);
  showValueIn(Slider5, Text5);
}

void TarvoConfig::buildResetPage(QWidget* page) {
  Label* l17 = addLabel(
      page, QStringLiteral("Label17"),
      QStringLiteral("Reset The Following To Tarvo 2007 Initial Startup Defaults"), 16, 12, 600);
  setBold(l17);
  // The order is tied to the item numbers tested in Command3_Click: the first caption is item 1
  // and the last is item 13. Moving a caption without its number would make a tick reset a
  // different setting.
  static const char* const kItems[] = {"Auto Play Fade Speed",
                                       "Auto Play Delta Value",
                                       "Audio Warnings",
                                       "Spectral Display Resolution ",
                                       "Mp3 Encoding Presets",
                                       "Console Back Colour",
                                       "Decks Back Colour",
                                       "Selection Lists Back Colour",
                                       "Sound Bites Deck Back Colour",
                                       "Fast Forward/Reverse Incr",
                                       "Auto Play Preview Seconds",
                                       "Pan Fade Bias",
                                       "Fix Duration Errors"};
  for (int i = 1; i <= 13; ++i) {
    auto* c = new CheckBox(page, QStringLiteral("Check4"));
    c->setCaption(QString::fromLatin1(kItems[i - 1]));
    const int column = (i - 1) / 7, line = (i - 1) % 7;
    c->setGeometry(24 + column * 300, 44 + line * 32, 280, 26);
    Check4[size_t(i)] = c;
  }
  Command3 = addButton(page, QStringLiteral("Command3"),
                       QStringLiteral("Restore Selected Defaults"), 24, 280, 220);
  Command3->onClick = [this] { Command3_Click(); };
}

// ---- Load ---------------------------------------------------------------------------------------

void TarvoConfig::Form_Load() {
  // Set before the tab index changes, so that a signal from the tab bar finds page 1 already
  // current and TabStrip1_Click returns early. The stack is therefore switched here directly.
  currentPage_ = 1;
  TabStrip1->setCurrentIndex(0);
  pages_->setCurrentIndex(0);
  LoadConfigSettings();
  finishLoad();
}

void TarvoConfig::finishLoad() {
  if (!unloadAfterLoad_) return;
  // Cleared before the unload is queued, so one refused close leads to one queued unload and a
  // later reload does not repeat it.
  unloadAfterLoad_ = false;
  // After the load has returned, so that whoever is showing the form has done so.
  singleShotHandler(0, this, "Load", [this] { unload(*this); });
}

void TarvoConfig::LoadConfigSettings() {
  // Every step stands alone: a damaged value takes its default and the load goes on.
  auto step = [](auto&& f) {
    // A failing step keeps whatever it had already assigned and skips the rest of itself, so
    // settings grouped in one step depend on the ones read before them.
    try {
      f();
    } catch (const std::exception& e) {
      showError(e);
    }
  };
  // The sliders are used only for their ranges here. They receive these globals in a later step,
  // after the other two globals have been read as well.
  step([&] {
    gDefaultDelta = storedInRange(QStringLiteral("DefaultDelta"), 3, Slider1);
    gDefaultFadeSpeed = storedInRange(QStringLiteral("DefaultFadeSpeed"), 25, Slider2);
    gSpectralDisplay = storedInRange(QStringLiteral("SpectralDisplay"), 5, Slider3);
  });
  step([&] {
    const int fix = GetSettingInt(kStartup, QStringLiteral("FixTrackDurErrors"), 1);
    // Any stored number except 0 ticks the box, and a missing one counts as 1.
    Check3->setValue(fix == 0 ? vbUnchecked : vbChecked);
  });
  // The box shows the stored choice; the warnings themselves change only when the form saves, so
  // opening and cancelling never arms a warning sound the console switched off.
  bool warnings = true;
  step([&] { warnings = GetSettingBool(kStartup, QStringLiteral("AudioWarnings"), true); });
  step([&] {
    gFFwFRev = storedInRange(QStringLiteral("FFwFRev"), 5, Slider4);
    gPrevSecs = storedInRange(QStringLiteral("PrevSecs"), 15, Slider5);
  });
  // No global is refreshed for this setting; the stored value goes straight into the slider.
  step([&] { Slider6->setValue(storedInRange(QStringLiteral("PanFadeBias"), 15, Slider6)); });
  step([&] {
    Check5->setValue(GetSettingBool(kStartup, QStringLiteral("AfadeSet"), true) ? vbChecked
                                                                                : vbUnchecked);
  });
  step([&] { loadColourRows(); });
  step([&] { selectJukeLag(GetSettingInt(kStartup, QStringLiteral("JukeLag"), 2)); });
  step([&] {
    Slider1->setValue(gDefaultDelta);
    Slider2->setValue(gDefaultFadeSpeed);
    Slider3->setValue(gSpectralDisplay);
    Slider4->setValue(gFFwFRev);
    Slider5->setValue(gPrevSecs);
    // Called explicitly so that the boxes and Label16 are right even where assigning a slider its
    // present value raises no change event.
    showSliderValues();
  });
  // If reading the setting failed, the variable still holds true and the box is ticked.
  step([&] { Check1->setValue(warnings ? vbChecked : vbUnchecked); });
  step([&] {
    Command6->setToolTip(GetSetting(kStartup, QStringLiteral("AudioWarningFilePath"),
                                    App::Path() + QStringLiteral("/ello.Mp3")));
  });
  // Comes after the sliders, options and colours are filled, because the wait for devices keeps
  // the event loop turning and the form can be seen and used meanwhile.
  step([&] { FillSoundDeviceList(); });
  step([&] { FillEncodingLists(); });
  // The controls now match the store again, so there is no reset left to undo.
  Command8->hide();
}

void TarvoConfig::showSliderValues() {
  Text1->setText(QString::number(Slider1->Value()));
  Text2->setText(QString::number(Slider2->Value()));
  Text3->setText(QString::number(Slider3->Value()));
  Text4->setText(QString::number(Slider4->Value()));
  Text5->setText(QString::number(Slider5->Value()));
  Label16->setCaption(QString::number(Slider6->Value()));
}

void TarvoConfig::selectJukeLag(int seconds) {
  const std::array<OptionButton*, 4> options = {Option1, Option2, Option3, Option4};
  if (seconds >= 1 && seconds <= 4) {
    // Seconds count from 1 and the array from 0, so a stored 2 selects options[1], which is
    // Option2.
    options[size_t(seconds - 1)]->setValue(true);
    return;
  }
  // No option: the buttons of one group only let go of each other when none is exclusive.
  for (OptionButton* o : options) o->setAutoExclusive(false);
  for (OptionButton* o : options) o->setValue(false);
  // Exclusivity returns only after the buttons are cleared; from then on, a click on one option
  // releases the others again.
  for (OptionButton* o : options) o->setAutoExclusive(true);
}

// Inverse of selectJukeLag: Option3 gives 3, and no selection gives 0. A saved 0 lies outside 1 to
// 4, so the next load shows no option selected.
int TarvoConfig::jukeLag() const {
  const std::array<OptionButton*, 4> options = {Option1, Option2, Option3, Option4};
  for (int i = 0; i < 4; ++i)
    if (options[size_t(i)]->Value()) return i + 1;
  return 0;
}

// ---- Pages --------------------------------------------------------------------------------------

void TarvoConfig::TabStrip1_Click() {
  // currentIndex is -1 for a bar with no current tab, which becomes 0 here and is rejected below.
  // The third tab has index 2 and becomes page 3.
  const int selected = TabStrip1->currentIndex() + 1;
  if (selected == currentPage_ || selected < 1) return;
  pages_->setCurrentIndex(selected - 1);
  currentPage_ = selected;
}

// ---- Save, cancel, reset ------------------------------------------------------------------------

void TarvoConfig::Command1_Click() {
  // Any answer but Yes returns before a value is collected, and the form stays open with its
  // edits.
  if (MsgBox(QStringLiteral("Are You Sure You Want To Alter Configuration Settings ?"),
             vbYesNo + vbExclamation) != vbYes)
    return;
  try {
    // Every setting the form changes goes to the file in one write, with one flush, handed to the
    // settings' writer: the form closes at once, also on a slow disk, and a write the disk
    // refuses is said when it fails (the settings file keeps what it held).
    QList<SettingValue> values;
    // Appends to the list by reference and stores nothing yet. The encoder preset is appended
    // directly further down because it has a section and key of its own.
    auto save = [&values](const QString& key, const QString& value) {
      values.append({kStartup, key, value});
    };
    auto number = [](int n) { return QString::number(n); };
    save(QStringLiteral("DefaultDelta"), number(Slider1->Value()));
    save(QStringLiteral("DefaultFadeSpeed"), number(Slider2->Value()));
    save(QStringLiteral("AudioWarnings"), number(Check1->Value()));
    // Only a device of the list: a device that did not answer, or a stored name that is not
    // listed now, keeps the stored choice.
    if (chosenDeviceRow_ >= 0 && chosenDeviceRow_ < deviceNames_.size()) {
      // Row and name are written together or not at all, so the store does not get a new row
      // beside an old name.
      save(QStringLiteral("PFLDevice"), number(chosenDeviceRow_));
      save(QStringLiteral("PFLDeviceName"), chosenDeviceName_);
    }
    save(QStringLiteral("SpectralDisplay"), number(Slider3->Value()));
    const int lag = jukeLag();
    save(QStringLiteral("JukeLag"), number(lag));
    values.append({kPresetsSection, kPresetsKey, presetText()});
    static const char* const kColourKeys[] = {"ConBackCol", "DeckBackCol", "SlistsBackCol",
                                              "SbitesBackCol"};
    // The key order must follow the colour rows, which the reset uses too: row 0 is the console, 1
    // the decks, 2 the selection lists and 3 the sound bites deck.
    for (int row = 0; row < 4; ++row) save(QString::fromLatin1(kColourKeys[row]), colourText(row));
    save(QStringLiteral("FFwFRev"), number(Slider4->Value()));
    save(QStringLiteral("PrevSecs"), number(Slider5->Value()));
    save(QStringLiteral("FixTrackDurErrors"), number(Check3->Value()));
    save(QStringLiteral("PanFadeBias"), number(Slider6->Value()));
    save(QStringLiteral("AfadeSet"), number(Check5->Value() == vbChecked ? 1 : 0));
    // Comes before the globals are assigned: if it throws, gJukeLag and gAudioWarnings keep their
    // values and the form does not close.
    SaveSettings(values);
    gJukeLag = lag;
    // Warnings are on only with a warning sound there to play.
    gAudioWarnings = Check1->Value() == vbChecked && gFso.FileExists(gAudioWarningFile);
  } catch (const std::exception& e) {
    // Not handed over: the form stays open with the DJ's values.
    showError(e);
    return;
  }
  // Reached only when no exception was caught, so a failed hand-over cannot discard the edits.
  unload(*this);
}

void TarvoConfig::Command2_Click() { unload(*this); }

void TarvoConfig::Command3_Click() {
  if (MsgBox(QStringLiteral("Are You Sure You Wish To Reset Selected Values To Defaults ?"),
             vbYesNo) != vbYes)
    return;
  gDefaultFade = 0;
  gDefaultFadeSpeed = 25;
  gDefaultDelta = 3;
  // Takes the 1-based item number as it stands, since slot 0 of Check4 is unused.
  auto ticked = [this](int item) { return Check4[size_t(item)]->Value() == vbChecked; };
  if (ticked(1)) Slider2->setValue(25);
  if (ticked(2)) Slider1->setValue(3);
  if (ticked(3)) Check1->setValue(vbChecked);
  if (ticked(4)) Slider3->setValue(5);
  if (ticked(5)) {
    // The defaults are taken from a default-constructed preset instead of being repeated here. Bit
    // rate and sample rate are dereferenced, so that default must have both set.
    const EncoderPresetValues d;
    showPresetValues(d.preset, *d.bitRate, *d.sampleRate, d.vbrQuality, d.vbrEnabled);
  }
  // The arguments are row, red, green and blue. The row is the item number minus 6, so item 9
  // resets row 3.
  if (ticked(6)) setColourRow(0, 102, 88, 98);
  if (ticked(7)) setColourRow(1, 44, 166, 211);
  if (ticked(8)) setColourRow(2, 66, 189, 166);
  if (ticked(9)) setColourRow(3, 44, 166, 211);
  if (ticked(10)) Slider4->setValue(5);
  if (ticked(11)) Slider5->setValue(15);
  if (ticked(12)) Slider6->setValue(15);
  if (ticked(13)) Check3->setValue(vbChecked);
  MsgBox(
      QStringLiteral("The Selected Values Have Been Reset\n"
                     "Please Examine The Reset Values, Then Click Save And Close !"));
  // Offered only now, because the controls may differ from the store until the user saves or
  // reloads.
  Command8->show();
}

void TarvoConfig::Command8_Click() {
  // Rereads every setting, so unsaved edits made outside the reset are dropped too.
  LoadConfigSettings();
  // The reload can wait for the device list as the first load does, so a close refused meanwhile
  // has to be carried out here as well.
  finishLoad();
}

// ---- Warning sound ------------------------------------------------------------------------------

void TarvoConfig::Command6_Click() {
  // The form takes no input while the file dialog and the measuring run. Errors are caught below,
  // so control still reaches the line that enables it again.
  setEnabled(false);
  try {
    // Refreshed from the store first, so the dialog opens in the saved file's folder, and a
    // cancelled or refused choice leaves the stored path in the global.
    gAudioWarningFile = GetSetting(kStartup, QStringLiteral("AudioWarningFilePath"),
                                   App::Path() + QStringLiteral("/ello.Mp3"));
    cCommonDialog dialog;
    // Goes into the dialog as a bare file name and comes back as the chosen file.
    QString file = gFso.GetFileName(gAudioWarningFile);
    QString title;
    bool readOnly = false;
    // The pattern matches ".mp3" in any letter case.
    QString filter = QStringLiteral("Mp3 Audio (*.mp3)|*.[mM][pP]3");
    int filterIndex = 1;
    int flags = 0;
    if (dialog.CdGetOpenFileName(file, title, true, false, readOnly, true, filter, filterIndex,
                                 gFso.GetParentFolderName(gAudioWarningFile),
                                 QStringLiteral("Change Audio Warning Loop"), QString(), 0,
                                 flags) &&
        !file.isEmpty()) {
      // A negative length stands for "not measured". A missing file, an exception from the meter
      // and a length of 0 or less all lead to the same refusal.
      double seconds = -1;
      if (gFso.FileExists(file)) {
        // Has its own handler so that a file the meter cannot read gives the refusal message below
        // instead of the raw error text.
        try {
          cDshow meter;
          meter.setGraphFile(file);
          seconds = meter.GraphExactDuration();
        } catch (const std::exception&) {
          seconds = -1;
        }
      }
      // Tested before the upper limit, because -1 would otherwise pass as short enough. A length
      // of exactly 0.75 is accepted and 0.76 is refused.
      if (seconds <= 0) {
        MsgBox(QStringLiteral("The file ") + file +
               QStringLiteral(" Cannot Be Used As A Warning Sound"));
      } else if (seconds > kMaxWarningSeconds) {
        MsgBox(QStringLiteral("The file ") + file +
               QStringLiteral(" Duration Is too long for Warning loop\n"
                              "Length Can Be No More Than 0.75 Seconds !"));
      } else {
        // Stored before the global changes, so if the store throws, the global and the tooltip
        // keep the previous path.
        SaveSetting(kStartup, QStringLiteral("AudioWarningFilePath"), file);
        gAudioWarningFile = file;
      }
    }
  } catch (const std::exception& e) {
    showError(e);
  }
  // Runs after every outcome and shows the path now in the global, whether it is the new file or
  // the earlier one.
  Command6->setToolTip(gAudioWarningFile);
  setEnabled(true);
}

// ---- Unload -------------------------------------------------------------------------------------

void TarvoConfig::Form_QueryUnload(int& cancel, int unloadMode) {
  // While the load waits for the device list the form cannot go away under it: the unload runs
  // as soon as the load has ended.
  if (awaitingDevices_ && !appEnding()) {
    // Both lines are needed: cancel refuses this close, and the flag lets finishLoad repeat it.
    // When the application is ending the close is not refused.
    unloadAfterLoad_ = true;
    cancel = 1;
  }
}

void TarvoConfig::Form_Unload(int& cancel) {
  // The hook is optional; without it the console is not called and the form is still reported
  // closed through ToolFormClosed.
  if (gReturnToConsoleHook) gReturnToConsoleHook();
  ToolFormClosed(*this);
}

}  // namespace tarvo
