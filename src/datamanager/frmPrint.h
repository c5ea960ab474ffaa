#pragma once

#include <QList>
#include <QString>
#include <array>
#include <memory>

#include "app/cProgressBar.h"
#include "datamanager/LibraryReport.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

// The reports form: writes the library report (the song listing or the database report) into the
// reports folder and shows it, and shows today's daily session log, both in the report viewer.
// The library manager opens it ("REPORTS") and is enabled again when it closes.
class frmPrint : public Form {
  Q_OBJECT

 public:
  frmPrint();

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Unload(int& cancel) override;
  void Command1_Click();  // "Start": builds the chosen report
  void Command2_Click();  // "Exit"
  void Command3_Click();  // "View Play Log"
  // Fills ListView1 (and the rows the report prints) from the track table.
  void PrRep();

  int LinesPerPage = 55;
  // The rows of the report being built, one per track id from 1 (what ListView1 shows).
  const QList<ReportRow>& rows() const { return rows_; }
  cProgressBar* progressBar() const { return ProgressBar.get(); }

  Label* Label1 = nullptr;
  OptionButton* Option1 = nullptr;  // "Data Base Report"
  OptionButton* Option2 = nullptr;  // "Song  List Report"
  CommandButton* Command1 = nullptr;
  CommandButton* Command2 = nullptr;
  CommandButton* Command3 = nullptr;
  ListView* ListView1 = nullptr;
  PictureBox* Picture2 = nullptr;
  // Label2(0): the file handed to the viewer.
  std::array<Label*, 1> Label2{};

 private:
  void SetBusyPointer(bool busy);

  std::unique_ptr<cProgressBar> ProgressBar;
  QList<ReportRow> rows_;
};

}  // namespace tarvo
