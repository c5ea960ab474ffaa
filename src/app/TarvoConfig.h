#pragma once

#include <QStringList>
#include <array>

#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"

class QTabBar;
class QStackedWidget;

namespace tarvo {

// The configuration form, a tool form of the console (which stays disabled while it is open).
// The DJ edits the program's shared options on six pages: "General" (scope gain, seek step,
// pan-fade bias, warning sound, duration repair, automatic fade speed), "Colour Settings" (the
// console's four back colours), "Mp3 Settings" (the encoding preset), "PFL Device Setting" (the
// headphone output, chosen by the names the audio engine opens), "Auto Play Settings" (jukebox
// pause, preview length, fade speed and delta of new tracks) and "Restore Defaults".
//
// The form works on a copy of the options in its controls: nothing is stored before "Save And
// Close", except the warning sound, which is stored the moment it is chosen. Opening the form
// refreshes the globals gDefaultDelta, gDefaultFadeSpeed, gSpectralDisplay, gFFwFRev and
// gPrevSecs from the store; the save sets gJukeLag, and gAudioWarnings (on when "Audio Warnings"
// is ticked and the warning sound exists).
//
// The device list is read on a worker thread; the load waits for it at most kDeviceWaitMs with
// the event loop turning (the form is shown and Cancel works meanwhile) and drops a later answer.
class TarvoConfig : public Form {
  Q_OBJECT

 public:
  static constexpr int kDeviceWaitMs = 3000;

  TarvoConfig();

  void Form_Load() override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;

  void TabStrip1_Click();
  void Command1_Click();  // "Save And Close"
  void Command2_Click();  // "Cancel"
  void Command3_Click();  // "Restore Selected Defaults"
  void Command6_Click();  // "New": choose the warning sound
  void Command8_Click();  // "Undo Reset To Defaults"

  // Colour rows 0 to 3: the bars hold 255 minus each component.
  void ShowColourRow(int row);
  // The encoding preset editor.
  void FillEncodingLists();
  void ShowEncodingPreset();
  void Command5_Click();  // "Select" a preset row
  void Command7_Click();  // "Manual Setting"
  void Check2_Click();
  void cboOption_DblClick();
  // The PFL device chooser.
  void FillSoundDeviceList();
  void Command4_Click();  // "Select" a device row
  void LstSCards_DblClick();

  // The page shown, 1 to 6.
  int currentPage() const { return currentPage_; }
  // The applied encoding preset number (what the save writes as the first field).
  int appliedPreset() const { return appliedPreset_; }
  // The device rows as listed, and the chosen one (-1: no listed device chosen).
  const QStringList& deviceNames() const { return deviceNames_; }
  int chosenDeviceRow() const { return chosenDeviceRow_; }
  // Device-list workers still running (a late one finishes on its own and is ignored).
  static int deviceWorkersRunning();

  QTabBar* TabStrip1 = nullptr;
  std::array<QWidget*, 7> Picview1{};  // pages 1 to 6
  // Page "General".
  Slider* Slider3 = nullptr;
  TextBox* Text3 = nullptr;
  Slider* Slider4 = nullptr;
  TextBox* Text4 = nullptr;
  Slider* Slider6 = nullptr;
  Label* Label16 = nullptr;
  CheckBox* Check1 = nullptr;
  CommandButton* Command6 = nullptr;
  CheckBox* Check3 = nullptr;
  CheckBox* Check5 = nullptr;
  // Page "Colour Settings": rows 0 to 3.
  std::array<ScrollBar*, 4> VScroll1{}, VScroll2{}, VScroll3{};
  std::array<Label*, 4> Labred{}, Labgr{}, Labbl{};
  std::array<Label*, 4> Shape4{};
  std::array<Label*, 4> Label8{};
  // Page "Mp3 Settings".
  ListBox* cboOption = nullptr;
  CommandButton* Command5 = nullptr;
  CommandButton* Command7 = nullptr;
  Label* Label6 = nullptr;
  Label* Label15 = nullptr;
  Label* Lbl1 = nullptr;
  ListBox* List1 = nullptr;
  Label* Lbl2 = nullptr;
  ListBox* List2 = nullptr;
  Label* Lbl3 = nullptr;
  ListBox* List3 = nullptr;
  CheckBox* Check2 = nullptr;
  // Page "PFL Device Setting".
  ListBox* LstSCards = nullptr;
  CommandButton* Command4 = nullptr;
  Label* LblCScard = nullptr;
  Label* LblSCId = nullptr;
  // Page "Auto Play Settings".
  OptionButton* Option1 = nullptr;
  OptionButton* Option2 = nullptr;
  OptionButton* Option3 = nullptr;
  OptionButton* Option4 = nullptr;
  Slider* Slider5 = nullptr;
  TextBox* Text5 = nullptr;
  Slider* Slider2 = nullptr;
  TextBox* Text2 = nullptr;
  Slider* Slider1 = nullptr;
  TextBox* Text1 = nullptr;
  // Page "Restore Defaults": items 1 to 13.
  std::array<CheckBox*, 14> Check4{};
  CommandButton* Command3 = nullptr;
  // The form's buttons.
  CommandButton* Command1 = nullptr;
  CommandButton* Command2 = nullptr;
  CommandButton* Command8 = nullptr;

 private:
  // Controls laid out in pixels on a page.
  static Label* addLabel(QWidget* page, const QString& name, const QString& caption, int x, int y,
                         int w, int h = 22);
  static CommandButton* addButton(QWidget* page, const QString& name, const QString& caption, int x,
                                  int y, int w);
  static void setBold(QWidget* w);
  // The box shows the slider's value whenever it changes, also while the thumb is dragged.
  static void showValueIn(Slider* slider, TextBox* box);

  void buildGeneralPage(QWidget* page);
  void buildColourPage(QWidget* page);
  void buildPresetPage(QWidget* page);
  void buildDevicePage(QWidget* page);
  void buildAutoPlayPage(QWidget* page);
  void buildResetPage(QWidget* page);

  void LoadConfigSettings();
  void loadColourRows();
  void setColourRow(int row, int red, int green, int blue);
  QString colourText(int row) const;
  // Selects the rows of the preset string's fields and applies the preset row.
  void showPresetValues(int preset, int bitRate, int sampleRate, int vbrQuality, int vbrEnabled);
  QString presetText() const;
  void selectJukeLag(int seconds);
  int jukeLag() const;
  void showSliderValues();
  void chooseDevice(int row);
  void showStoredDevice(const QString& storedName);
  void setDeviceControlsEnabled(bool enabled);
  // Ends the load: an unload asked for while the device list was awaited runs now.
  void finishLoad();

  QStackedWidget* pages_ = nullptr;
  int currentPage_ = 1;
  int appliedPreset_ = 4;
  QStringList deviceNames_;
  int chosenDeviceRow_ = -1;
  QString chosenDeviceName_;
  // True while the load waits for the device list; an unload asked for then waits for its end.
  bool awaitingDevices_ = false;
  bool unloadAfterLoad_ = false;
};

}  // namespace tarvo
