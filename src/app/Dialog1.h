#pragma once

// The folder picker of the first installation: chooses the parent folder of one row of
// DjNewInst. Its opener disables itself, shows it and then sets Label1 (the row) and Label4 (the
// folder to start in); OK writes the chosen folder into gPaths and into the opener.

#include "app/DirListBox.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

class Dialog1 : public Form {
  Q_OBJECT

 public:
  Dialog1();

  void Form_Activate() override;
  void Form_Unload(int& cancel) override;

  // Moves the folder list to Label4 and shows the free space there (what activation does).
  void ShowStartFolder();
  void Dir1_Change();
  void OKButton_Click();
  void CancelButton_Click();

  DirListBox* Dir1;
  Label* Label1;  // hand-over: the row index as text
  Label* Label2;  // free space of the folder's drive in MB
  Label* Label3;  // "Free MBytes"
  Label* Label4;  // hand-over: the folder to start in
  CommandButton* OKButton;
  CommandButton* CancelButton;
};

}  // namespace tarvo
