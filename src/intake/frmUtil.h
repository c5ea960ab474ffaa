#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "intake/ListedRows.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class MediaPlayer;

// One staged file of the utility folder as the player lists it.
struct UtilRow {
  QString displayName;  // the staged name's title field and extension, or the whole name
  QString artist;       // the artist folder's name, trimmed
  QString path;         // the file's full path
};

// The console's tool form "Utility Folder": lists the staged files waiting in the utility folder
// (gPaths[8]) and plays any one of them as a sample on the default output device, with a volume
// slider. It remembers its window position and its volume. It reads the folder and changes no
// file. The console's "Show" button hands it to the tool-form manager; closing it frees the tool
// form slot and gives the console the focus.
class frmUtil : public Form {
  Q_OBJECT

 public:
  // The slider's range: 0 is full volume, kSliderMax is -50 dB.
  static constexpr int kSliderMax = 5000;

  frmUtil();
  ~frmUtil() override;

  void Form_Load() override;
  void Form_Unload(int& cancel) override;

  void FillList();
  void ApplyVolume();
  void ListView1_ItemClick(ListItem* item);
  void Command1_Click();  // stop
  void Command2_Click();  // play the selected row
  void Command3_Click();  // "Exit"
  void Timer1_Timer();

  // The slider value stored under "UtilMediaVol": a whole number held to 0..kSliderMax; a text
  // that is no number gives 0.
  static int SliderValueOf(const QString& stored);

  const std::vector<UtilRow>& rows() const { return list_->rows(); }

  ListView* ListView1;
  CommandButton* Command1;
  CommandButton* Command2;
  CommandButton* Command3;
  Slider* Slider1;
  Label* Label1;
  Label* Label2;
  MediaPlayer* MediaPlayer1;
  VbTimer* Timer1;

 private:
  static void showRow(ListItem& item, const UtilRow& row);
  void placeWindow();
  void stopPlayer();

  std::unique_ptr<ListedRows<UtilRow>> list_;
};

}  // namespace tarvo
