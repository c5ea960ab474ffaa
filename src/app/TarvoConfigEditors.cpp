// The three editors of the configuration form: the console's colour rows, the encoding preset
// editor and the PFL device chooser.

#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/CMixer.h"
#include "app/DeclairStart.h"
#include "app/EncoderPresets.h"
#include "app/FsystemControl.h"
#include "app/TarvoConfig.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kStartup = QStringLiteral("Startup");

const QStringList kBitRates =
    QStringLiteral("32,40,48,56,64,80,96,112,128,160,192,224,256").split(QLatin1Char(','));
const QStringList kSampleRates =
    QStringLiteral("16000,22050,24000,32000,44100,48000").split(QLatin1Char(','));

const QString kNoDeviceChosen = QStringLiteral("Please Select A Device From The List");

struct ColourRow {
  const char* caption;
  const char* key;
  const char* stored;  // the load default
};
constexpr ColourRow kColourRows[] = {
    {"Console Back Colour", "ConBackCol", "164,117,56"},
    {"Play Decks Back Colour", "DeckBackCol", "44,166,211"},
    {"Select Lists Back Colour", "SlistsBackCol", "66,189,166"},
    {"Sound Bites Back Colour", "SbitesBackCol", "44,166,211"},
};

// Red, green and blue of a stored colour: three whole numbers 0 to 255 joined by ",".
bool parseColour(const QString& text, std::array<int, 3>& rgb) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    rgb[size_t(i)] = parts[i].trimmed().toInt(&ok, 10);
    if (!ok || rgb[size_t(i)] < 0 || rgb[size_t(i)] > 255) return false;
  }
  return true;
}

// ---- The device list, read off the user-interface thread ----------------------------------------

// What one worker found: the device count of Create, the names in device order, and the error
// texts ("description src: source") of a failing Create or name read.
struct DeviceScanResult {
  int32_t count = 0;
  QStringList names;
  QString createError;
  QString nameError;
};

// Shared by the form and its worker. The worker fills it once and never touches the form; a form
// that stopped waiting simply drops its reference.
struct DeviceScan {
  std::mutex mutex;
  bool done = false;
  DeviceScanResult result;

  bool isDone() {
    std::lock_guard lock(mutex);
    return done;
  }
};

std::atomic<int> gDeviceWorkers{0};

QString errorText(const VbError& e) {
  return e.description() + QStringLiteral(" src: ") + e.source();
}

// Creates a mixer object on a worker thread of its own, counts and names the devices and
// releases the object there.
std::shared_ptr<DeviceScan> startDeviceScan() {
  auto scan = std::make_shared<DeviceScan>();
  ++gDeviceWorkers;
  std::thread([scan] {
    DeviceScanResult r;
    try {
      CMixer mixer;
      try {
        r.count = mixer.Create(0);
      } catch (const VbError& e) {
        r.createError = errorText(e);
        r.count = mixer.numMixerDevs();
      }
      for (int32_t i = 0; i < r.count; ++i) {
        try {
          mixer.MixerID(i);
          r.names << mixer.MixerName();
        } catch (const VbError& e) {
          r.nameError = errorText(e);
          break;
        }
      }
    } catch (const std::exception& e) {
      r.createError = QString::fromLocal8Bit(e.what());
    }
    {
      std::lock_guard lock(scan->mutex);
      scan->result = std::move(r);
      scan->done = true;
    }
    --gDeviceWorkers;
  }).detach();
  return scan;
}

}  // namespace

int TarvoConfig::deviceWorkersRunning() { return gDeviceWorkers.load(); }

// ---- Colour rows --------------------------------------------------------------------------------

void TarvoConfig::buildColourPage(QWidget* page) {
  static const char* const kLetters[] = {"R", "G", "B"};
  static const VbColorValue kGrounds[] = {vbRed, vbGreen, vbBlue};
  for (int row = 0; row < 4; ++row) {
    const int x0 = 16 + row * 186;
    Label8[size_t(row)] = new Label(page, QStringLiteral("Label8"));
    Label8[size_t(row)]->setCaption(QString::fromLatin1(kColourRows[row].caption));
    Label8[size_t(row)]->setGeometry(x0, 8, 150, 38);
    Label8[size_t(row)]->setWordWrap(true);
    Label8[size_t(row)]->setAlignment(vbCenter);
    std::array<ScrollBar*, 3> bars{};
    std::array<Label*, 3> numbers{};
    for (int k = 0; k < 3; ++k) {
      auto* letter = new Label(page, QStringLiteral("Label7"));
      letter->setCaption(QString::fromLatin1(kLetters[k]));
      letter->setAlignment(vbCenter);
      letter->setBackStyle(1);
      letter->setBackColor(kGrounds[k]);
      letter->setForeColor(vbWhite);
      letter->setGeometry(x0 + 4 + k * 32, 50, 26, 20);
      static const char* const kBarNames[] = {"VScroll1", "VScroll2", "VScroll3"};
      bars[size_t(k)] = new ScrollBar(Qt::Vertical, page, QString::fromLatin1(kBarNames[k]));
      bars[size_t(k)]->setMin(0);
      bars[size_t(k)]->setMax(255);
      bars[size_t(k)]->setSmallChange(1);
      bars[size_t(k)]->setLargeChange(16);
      bars[size_t(k)]->setGeometry(x0 + 4 + k * 32, 72, 26, 226);
      bars[size_t(k)]->onChange = bars[size_t(k)]->onScroll = [this, row] { ShowColourRow(row); };
      static const char* const kNumberNames[] = {"Labred", "Labgr", "Labbl"};
      numbers[size_t(k)] = new Label(page, QString::fromLatin1(kNumberNames[k]));
      numbers[size_t(k)]->setAlignment(vbCenter);
      numbers[size_t(k)]->setGeometry(x0 + k * 32, 302, 34, 20);
    }
    VScroll1[size_t(row)] = bars[0];
    VScroll2[size_t(row)] = bars[1];
    VScroll3[size_t(row)] = bars[2];
    Labred[size_t(row)] = numbers[0];
    Labgr[size_t(row)] = numbers[1];
    Labbl[size_t(row)] = numbers[2];
    Shape4[size_t(row)] = new Label(page, QStringLiteral("Shape4"));
    Shape4[size_t(row)]->setFrameShape(QFrame::Box);
    Shape4[size_t(row)]->setBackStyle(1);
    Shape4[size_t(row)]->setGeometry(x0 + 102, 72, 44, 250);
  }
}

void TarvoConfig::ShowColourRow(int row) {
  const size_t r = size_t(row);
  const int red = 255 - VScroll1[r]->Value();
  const int green = 255 - VScroll2[r]->Value();
  const int blue = 255 - VScroll3[r]->Value();
  Labred[r]->setCaption(QString::number(red));
  Labgr[r]->setCaption(QString::number(green));
  Labbl[r]->setCaption(QString::number(blue));
  Shape4[r]->setBackColor(vbRgb(red, green, blue));
  Shape4[r]->repaint();
}

void TarvoConfig::setColourRow(int row, int red, int green, int blue) {
  VScroll1[size_t(row)]->setValue(255 - red);
  VScroll2[size_t(row)]->setValue(255 - green);
  VScroll3[size_t(row)]->setValue(255 - blue);
  ShowColourRow(row);  // also when no bar moved
}

void TarvoConfig::loadColourRows() {
  for (int row = 0; row < 4; ++row) {
    const ColourRow& c = kColourRows[row];
    std::array<int, 3> rgb{};
    // A damaged colour gives the row its default; the other rows load as stored.
    if (!parseColour(
            GetSetting(kStartup, QString::fromLatin1(c.key), QString::fromLatin1(c.stored)), rgb))
      parseColour(QString::fromLatin1(c.stored), rgb);
    setColourRow(row, rgb[0], rgb[1], rgb[2]);
  }
}

QString TarvoConfig::colourText(int row) const {
  const size_t r = size_t(row);
  return QStringLiteral("%1,%2,%3")
      .arg(255 - VScroll1[r]->Value())
      .arg(255 - VScroll2[r]->Value())
      .arg(255 - VScroll3[r]->Value());
}

// ---- Encoding preset editor ---------------------------------------------------------------------

void TarvoConfig::buildPresetPage(QWidget* page) {
  auto label = [page](const QString& name, const QString& caption, int x, int y, int w) {
    return addLabel(page, name, caption, x, y, w, 20);
  };
  label(QStringLiteral("Label5"), QStringLiteral("Mp3 Encoding Presets"), 12, 8, 330);
  cboOption = new ListBox(page, QStringLiteral("cboOption"));
  cboOption->setGeometry(12, 30, 330, 262);
  cboOption->onDblClick = [this] { cboOption_DblClick(); };
  Command5 = addButton(page, QStringLiteral("Command5"), QStringLiteral("Select"), 12, 298, 100);
  Command5->onClick = [this] { Command5_Click(); };
  Command7 =
      addButton(page, QStringLiteral("Command7"), QStringLiteral("Manual Setting"), 120, 298, 130);
  Command7->onClick = [this] { Command7_Click(); };
  label(QStringLiteral("Label13"), QStringLiteral("Current Mp3 Encoding Setting."), 12, 334, 330);
  Label6 = label(QStringLiteral("Label6"), QStringLiteral("Default Setting"), 12, 354, 400);
  setBold(Label6);
  Label15 = label(QStringLiteral("Label15"), QStringLiteral("4"), 420, 354, 40);
  Label15->hide();

  Lbl1 = label(QStringLiteral("Lbl1"), QStringLiteral("Bitrates"), 356, 8, 80);
  List1 = new ListBox(page, QStringLiteral("List1"));
  List1->setGeometry(356, 30, 80, 226);
  Lbl2 = label(QStringLiteral("Lbl2"), QStringLiteral("Sample Rates"), 444, 8, 90);
  List2 = new ListBox(page, QStringLiteral("List2"));
  List2->setGeometry(444, 30, 90, 130);
  Lbl3 = label(QStringLiteral("Lbl3"), QStringLiteral("VBR Quality"), 542, 8, 150);
  List3 = new ListBox(page, QStringLiteral("List3"));
  List3->setGeometry(542, 30, 150, 226);
  Check2 = new CheckBox(page, QStringLiteral("Check2"));
  Check2->setCaption(QStringLiteral("Use VBR  (Recommended)"));
  Check2->setGeometry(356, 266, 270, 26);
  Check2->onClick = [this] { Check2_Click(); };
}

void TarvoConfig::FillEncodingLists() {
  cboOption->Clear();
  List1->Clear();
  List2->Clear();
  List3->Clear();
  for (int p = -1; p <= 14; ++p) cboOption->AddItem(GetPresetName(p));
  for (const QString& rate : kBitRates) List1->AddItem(rate);
  for (const QString& rate : kSampleRates) List2->AddItem(rate);
  for (int q = 0; q <= 9; ++q) List3->AddItem(GetVbrQualityName(q));
  const EncoderPresetValues v =
      parsePresets(GetSetting(kPresetsSection, kPresetsKey, kDefaultPresets));
  // A stored preset that the editor refuses to apply (a "Not In Use" row, or none) stays the
  // applied one, so that a save writes it back unchanged.
  appliedPreset_ = v.preset;
  Label15->setCaption(QString::number(v.preset));
  Label6->setCaption(GetPresetName(v.preset));
  showPresetValues(v.preset, *v.bitRate, *v.sampleRate, v.vbrQuality, v.vbrEnabled);
}

void TarvoConfig::showPresetValues(int preset, int bitRate, int sampleRate, int vbrQuality,
                                   int vbrEnabled) {
  const int row = preset + 1;
  cboOption->setListIndex(row >= 0 && row < cboOption->ListCount() ? row : -1);
  List1->setListIndex(int(kBitRates.indexOf(QString::number(bitRate))));
  List2->setListIndex(int(kSampleRates.indexOf(QString::number(sampleRate))));
  List3->setListIndex(vbrQuality >= 0 && vbrQuality <= 9 ? vbrQuality : -1);
  Check2->setValue(vbrEnabled == 1 ? vbChecked : vbUnchecked);
  ShowEncodingPreset();
}

void TarvoConfig::ShowEncodingPreset() {
  const int row = cboOption->ListIndex();
  if (row < 0 || row == 12 || row == 13) return;  // none, or "Not In Use"
  appliedPreset_ = row - 1;
  Label15->setCaption(QString::number(appliedPreset_));
  Label6->setCaption(GetPresetName(appliedPreset_));
  const bool manual = appliedPreset_ == -1;
  for (QWidget* w : std::initializer_list<QWidget*>{Lbl1, List1, Lbl2, List2, Check2, Lbl3, List3})
    w->setEnabled(manual);
  if (manual && Check2->Value() != vbChecked) {
    Lbl3->setEnabled(false);
    List3->setEnabled(false);
  }
}

QString TarvoConfig::presetText() const {
  EncoderPresetValues v;
  v.preset = appliedPreset_;
  const int bitRow = List1->ListIndex(), rateRow = List2->ListIndex();
  v.bitRate = bitRow >= 0 ? std::optional<int32_t>(kBitRates[bitRow].toInt()) : std::nullopt;
  v.sampleRate =
      rateRow >= 0 ? std::optional<int32_t>(kSampleRates[rateRow].toInt()) : std::nullopt;
  v.vbrQuality = List3->ListIndex();
  v.vbrEnabled = Check2->Value() == vbChecked ? 1 : 0;
  return formatPresets(v);
}

void TarvoConfig::Command5_Click() { ShowEncodingPreset(); }

void TarvoConfig::Command7_Click() {
  cboOption->setListIndex(0);
  ShowEncodingPreset();
}

void TarvoConfig::Check2_Click() { ShowEncodingPreset(); }

void TarvoConfig::cboOption_DblClick() { Command5_Click(); }

// ---- PFL device chooser -------------------------------------------------------------------------

void TarvoConfig::buildDevicePage(QWidget* page) {
  addLabel(page, QStringLiteral("Label2"), QStringLiteral("AVAILABLE SOUND DEVICES."), 12, 8, 400,
           20);
  LstSCards = new ListBox(page, QStringLiteral("LstSCards"));
  LstSCards->setGeometry(12, 30, 400, 260);
  LstSCards->onDblClick = [this] { LstSCards_DblClick(); };
  Command4 = addButton(page, QStringLiteral("Command4"), QStringLiteral("Select"), 12, 298, 100);
  Command4->onClick = [this] { Command4_Click(); };
  addLabel(page, QStringLiteral("Label4"), QStringLiteral("CURRENT PFL DEVICE"), 428, 30, 200, 20);
  LblCScard = addLabel(page, QStringLiteral("LblCScard"), kNoDeviceChosen, 428, 52, 200, 64);
  LblCScard->setWordWrap(true);
  setBold(LblCScard);
  LblSCId = addLabel(page, QStringLiteral("LblSCId"), QStringLiteral("Id"), 428, 120, 60, 20);
  LblSCId->hide();
}

void TarvoConfig::FillSoundDeviceList() {
  setCursor(Qt::WaitCursor);
  // The device the console takes at its start: "None" until one is chosen here.
  const QString storedName = StoredPflDeviceName();
  deviceNames_.clear();
  chosenDeviceRow_ = -1;
  chosenDeviceName_.clear();
  std::shared_ptr<DeviceScan> scan = startDeviceScan();
  // The wait turns the event loop: the form is on screen, repaints and can be cancelled; the
  // buttons that would save or reload half-loaded controls wait for the answer.
  if (!isVisible()) Show();
  awaitingDevices_ = true;
  for (QWidget* w : std::initializer_list<QWidget*>{Command1, Command3, Command8})
    w->setEnabled(false);
  const bool answered =
      waitUntil([&] { return scan->isDone() || unloadAfterLoad_; }, kDeviceWaitMs) &&
      scan->isDone();
  awaitingDevices_ = false;
  for (QWidget* w : std::initializer_list<QWidget*>{Command1, Command3, Command8})
    w->setEnabled(true);
  unsetCursor();
  if (unloadAfterLoad_) return;

  LstSCards->Clear();
  if (!answered) {
    // A late answer is dropped; the stored choice stands.
    showStoredDevice(storedName);
    setDeviceControlsEnabled(false);
    MsgBox(QStringLiteral("The Sound Devices Did Not Answer - PFL Device Not Changed"),
           vbOKOnly + vbExclamation);
    return;
  }
  DeviceScanResult result;
  {
    std::lock_guard lock(scan->mutex);
    result = scan->result;
  }
  if (result.count == 0) {
    showStoredDevice(storedName);
    setDeviceControlsEnabled(false);
    MsgBox(QStringLiteral("No Audio Mixers Detected!"), vbOKOnly + vbCritical);
    return;
  }
  if (!result.createError.isEmpty()) MsgBox(result.createError);
  deviceNames_ = result.names;
  for (const QString& name : deviceNames_) LstSCards->AddItem(name);
  if (!result.nameError.isEmpty()) {
    showStoredDevice(storedName);
    MsgBox(result.nameError);
    return;
  }
  // The stored device by its name: rows shift when a device comes or goes. No row is taken for a
  // store without a name (a fresh one): the console then plays no cue, and the page says "None"
  // rather than offering the first device as if it were the one in use.
  const int row = int(deviceNames_.indexOf(storedName));
  if (row >= 0)
    chooseDevice(row);
  else
    showStoredDevice(storedName);
  setDeviceControlsEnabled(deviceNames_.size() >= 2);
}

void TarvoConfig::chooseDevice(int row) {
  LstSCards->setListIndex(row);
  chosenDeviceRow_ = row;
  chosenDeviceName_ = deviceNames_[row];
  LblSCId->setCaption(QString::number(row));
  LblCScard->setCaption(chosenDeviceName_);
}

void TarvoConfig::showStoredDevice(const QString& storedName) {
  chosenDeviceRow_ = -1;
  chosenDeviceName_.clear();
  LblSCId->setCaption(QString());
  LblCScard->setCaption(storedName.isEmpty() ? kNoPflDevice : storedName);
}

void TarvoConfig::setDeviceControlsEnabled(bool enabled) {
  Command4->setEnabled(enabled);
  LstSCards->setEnabled(enabled);
  LblCScard->setEnabled(enabled);
}

void TarvoConfig::Command4_Click() {
  const int row = LstSCards->ListIndex();
  if (row >= 0 && row < deviceNames_.size()) chooseDevice(row);
}

void TarvoConfig::LstSCards_DblClick() { Command4_Click(); }

}  // namespace tarvo
