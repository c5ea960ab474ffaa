#pragma once

// The CD burner form: burns library files onto a recordable CD as a data disc. The burn list holds
// the rows selected in the opener's file list (BurnListHost); staging copies them into the
// burner's staging folder, which the staging list shows; "Burn" writes the staging folder to the
// recorder. The set-up runs at every activation, so the burn list follows the opener's selection.
// Unloading brings the opener's window back.

#include <memory>
#include <vector>

#include "app/cProgressBar.h"
#include "intake/BurnListHost.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

class cSimpleCDBurner;

class frmCDBurner : public Form {
  Q_OBJECT

 public:
  frmCDBurner();
  ~frmCDBurner() override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;

  void CmdAdd_Click(int index);
  void Command2_Click();
  void Command4_Click();
  void Command3_Click();
  void CmdBurn_Click();
  void Command1_Click();

  ListView* ListView1;                 // the burn list: "Name", "Size", "Path"
  ListView* ListView2;                 // the staging list: "Name"
  std::vector<CommandButton*> CmdAdd;  // 0 ">", 1 ">>"
  CommandButton* Command2;             // "Delete" (burn list rows)
  CommandButton* Command4;             // "Delete" (staged files)
  CommandButton* Command3;             // "Clear Staging Area"
  CommandButton* CmdBurn;              // "Burn"
  CommandButton* Command1;             // "Cancel"
  TextBox* TxtDrive;
  Label* Label1;
  Label* Label2;
  Label* Label3;
  PictureBox* Picture1;

  cProgressBar* progressBar() const { return bar_.get(); }
  // The staging folder found at the last set-up ("" when none could be made).
  const QString& stagingFolder() const { return staging_; }
  // What the two lists show, row by row.
  const std::vector<BurnSourceRow>& burnRows() const { return burnRows_; }
  const QStringList& stagedNames() const { return staged_; }

 private:
  void SetUp();
  void LoadBurnList();
  void SetUpBurner();
  void ListStagingArea();
  // Stages burn-list row i of n (a message says why when the row stays).
  void StageRow(int i, int n);
  void RemoveBurnRow(int i);
  void AddStagedRow(const QString& name);
  void RemoveStagedRow(int i);
  void DeleteStagedRow(int i, int n);
  // True when the staging folder can be used; otherwise says so.
  bool RequireStagingFolder();
  // Shows an unexpected error and enables the form again.
  void ShowError(const std::exception& e);

  std::unique_ptr<cProgressBar> bar_;
  std::unique_ptr<cSimpleCDBurner> burner_;
  std::vector<BurnSourceRow> burnRows_;  // the burn list's rows, first to last
  QStringList staged_;                   // the staging list's names, first to last
  QString staging_;
  bool closeFlag_ = false;
};

}  // namespace tarvo
