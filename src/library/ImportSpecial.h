#pragma once

// The merge window: the start of an import of another library into this one. For the earlier
// program's database ("Zel") it finds where that program keeps its data and lists every track it
// holds with the data it has about it; it writes nothing into this library. For another library of
// this program ("Tarvo") it has only placeholders. Nothing in the program opens it yet; its unload
// enables the audio file import form again.

#include <QString>
#include <array>
#include <memory>

#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

class cProgressBar;

// The settings place of the earlier program's folder: section "App Paths", key "Zel.exe".
inline const QString kZelSettingsSection = QStringLiteral("App Paths");
inline const QString kZelSettingsKey = QStringLiteral("Zel.exe");

class ImportSpecial : public Form {
  Q_OBJECT

 public:
  ImportSpecial();
  ~ImportSpecial() override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Unload(int& cancel) override;
  void Command1_Click();  // "Start" / "Stop"

  void ReadZelPaths();
  void PrepareTarvoMerge();
  void ShowTarvoMergeStub();
  void RunZelMerge();
  void ListZelTracks();
  void ReadZelTrackData(const QString& dataFileName, ListItem* row);
  void FindZelCategories(const QString& trackBaseName);
  // Walks every subfolder below `path`, depth first, without following symbolic links, stopping
  // when gStopRequested is set; `path` ends as the last folder visited.
  void WalkSubFolders(QString& path);

  // The earlier program's folder (ending in "/"), then the path of its path file.
  const QString& ZelProgramPath() const { return zelProgramPath_; }
  // Elements 1 to 4: the earlier program's four data paths ("" where the file has none).
  const std::array<QString, 5>& ZelPaths() const { return zelPaths_; }

  ListView* ListView1;  // "File Name", "Artist", "Mth", "Yr", "Hi", "Data", "path"
  TextBox* Text1;       // comments of the track last read
  Label* Label6;        // "Comments Field"
  ListBox* List1;       // categories of the track last read
  Label* Label5;        // "Genres Found"
  CommandButton* Command1;
  PictureBox* Picture1;  // holds the option buttons
  Label* Label7;         // "If Track Exists >>"
  OptionButton* Option1;
  OptionButton* Option2;
  OptionButton* Option3;
  OptionButton* Option4;
  Label* Label1;  // the earlier program's folder
  Label* Label2;  // "Conversion / Merge Progress"
  Label* Label3;  // the folder being processed
  Label* Label4;  // "Currently Processing File"
  PictureBox* Picture3;
  cProgressBar* progressBar() const { return bar_.get(); }

 private:
  std::unique_ptr<cProgressBar> bar_;
  QString zelProgramPath_;
  std::array<QString, 5> zelPaths_;
};

}  // namespace tarvo
