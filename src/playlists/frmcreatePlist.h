#pragma once

// The playlist generator ("Generate Play List"), opened from the playlist manager's Tools menu:
// the DJ chooses genres in an order (List1(1), from every genre in List1(0)), a duration
// (Slider1), four BPM values (UpDown2: High, Low, Start, End) and a number of cycles (Option1);
// the form draws a BPM curve from these values into Picture1, and "Generate Play List" lists every
// track of each chosen genre under a heading row in ListView1, shows the total seconds in Label4
// and warns when they fall short of the duration. The list is for display only. The rules live
// in PlaylistGenerator; the form shows them.

#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/UpDown.h"
#include "platform/forms/VbTimer.h"
#include "playlists/PlaylistGenerator.h"

namespace tarvo {

inline const QString kCreatePlistForm = QStringLiteral("frmcreatePlist");

class frmcreatePlist : public Form {
  Q_OBJECT

 public:
  frmcreatePlist();

  void Form_Load() override;
  void Form_Activate() override;

  // The arrows: 0 ">" choose, 1 "<" give back, 2 up, 3 down.
  void Command1_Click(int index);
  // A double click on a genre moves it to the other list (as ">" or "<").
  void List1_DblClick(int index);
  void Option1_Click(int index);
  void Slider1_Change();
  void UpDown2_Change(int index);
  void Command2_Click();
  void Command3_Click();
  void Timer1_Timer();

  void ResetGenerator();
  void RedrawCurve();
  void BuildBpmCurve();
  void DrawBpmCurve();
  void GeneratePlaylist();
  void ListGenreTracks(const PlaylistGenerator::Section& section);

  const PlaylistGenerator& generator() const { return rules_; }
  int requestedDuration() const { return requestedDuration_; }
  int64_t runningTotal() const { return runningTotal_; }

  Label* Label9 = nullptr;
  std::vector<ListBox*> List1;           // 0 the genres, 1 the chosen genres
  std::vector<CommandButton*> Command1;  // ">", "<", up, down
  Label* Label7 = nullptr;
  std::vector<OptionButton*> Option1;  // CYCLES "1" to "4"
  Label *Label2 = nullptr, *Label1 = nullptr;
  Slider* Slider1 = nullptr;
  PictureBox* Picture1 = nullptr;
  std::vector<UpDown*> UpDown2;  // BPM High, Low, Start, End
  std::vector<Label*> Label5;    // their captions
  std::vector<Label*> Label6;    // their values
  Label *Label3 = nullptr, *Label4 = nullptr;
  ListView* ListView1 = nullptr;
  CommandButton *Command2 = nullptr, *Command3 = nullptr;
  VbTimer* Timer1 = nullptr;

 private:
  void showBpm();

  PlaylistGenerator rules_;
  int cycleCount_ = 0;
  int requestedDuration_ = PlaylistGenerator::kDurationMin;
  int64_t runningTotal_ = 0;
  bool showingBpm_ = false;
};

}  // namespace tarvo
