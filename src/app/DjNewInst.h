#pragma once

// The first installation: the user chooses the parent folder of seven of the eight data folders;
// "Continue Settup" creates them (the utility folder always in the program folder), fills a new
// library with sample reference folders and playlist categories, stores the folders in
// "Startup" "Paths" and asks the user to start the program again.

#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "app/cProgressBar.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

class DjNewInst : public Form {
  Q_OBJECT

 public:
  // Rows of the form: the seven data folders whose parent the user chooses.
  static constexpr size_t kRows = 7;

  DjNewInst();
  ~DjNewInst() override;

  // The name of data folder k (1 to 8, in gPaths order): "Tarvo2007" followed by its ending.
  static QString FolderName(int k);
  // Where the seven folders go unless the user picks another parent: the user's music folder
  // ($XDG_MUSIC_DIR, else ~/Music), created when missing; the documents folder when there is no
  // music folder.
  static QString DefaultParentFolder();
  // The sample artist folder named after a band.
  static const QString kSampleBandName;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Unload(int& cancel) override;

  void Command1_Click();           // "Continue Settup": the installation
  void Command2_Click();           // "Cancel"
  void Command3_Click(int index);  // "Change" of a row

  PictureBox* Picture1;
  Label* Label5;
  std::vector<Label*> Label6;   // folder name of each row
  std::vector<Label*> Label10;  // parent folder of each row
  std::vector<CommandButton*> Command3;
  CommandButton* Command1;
  CommandButton* Command2;
  Label* Label1;  // the folder chosen last in the picker ("" until one is chosen)

  cProgressBar* progressBar() const { return bar_.get(); }

 private:
  // False when it stopped on a path it refused (already reported); raises VbError on a failure.
  bool Install();
  void CreateSampleContent();
  // Creates the folder when it is missing.
  void MakeFolder(const QString& parent, const QString& name);

  std::unique_ptr<cProgressBar> bar_;
};

}  // namespace tarvo
