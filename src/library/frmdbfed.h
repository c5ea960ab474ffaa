#pragma once

// The reference editor: creates, renames or deletes one reference (a category, an artist, an album
// or a playlist category) for the library manager. A reference is a folder of its kind's data
// folder; its name also stands in the kind's name table and, for categories, artists and albums,
// in lines 1 to 3 of the track information files and the matching columns of the track table.
// The editor keeps all of them in step and sets gLibraryChanged, so that the console reloads.
//
// The library manager chooses the operation and the name (LibraryManagerLink) before it opens the
// editor, and stays disabled until the editor unloads.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "library/ReferencePass.h"
#include "library/TrackTable.h"
#include "platform/fso/ChangeJournal.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

class cProgressBar;

class frmdbfed : public Form {
  Q_OBJECT

 public:
  frmdbfed();
  ~frmdbfed() override;

  void setVisible(bool visible) override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Unload(int& cancel) override;

  void Command1_Click(int index);  // an on-screen key
  void Command3_Click();           // backspace
  void Command2_Click();           // "Apply"
  void Command4_Click();           // "Exit"

  void DisableEditing();
  void CreateReference();
  void RenameReference();
  void DeleteReference();
  // The name table, the manager's lists and the track pass: code 0 create, 1 rename, 2 delete.
  void UpdFold(int code);
  void ChTabbs(int code, const QString& newName, const QString& oldName);

  // ---- State ----
  const QString& operation() const { return operation_; }
  // The kind folder followed by "/".
  const QString& KindFolder() const { return kindFolder_; }
  std::optional<ReferenceKind> kind() const { return kind_; }
  bool CanDelete() const { return canDelete_; }
  int TrackCount() const { return trackCount_; }
  // The name being worked on (Label1).
  const QString& currentName() const { return currentName_; }
  cProgressBar* progressBar() const { return bar_.get(); }

  // ---- Controls ----
  TextBox* Text1;
  Label* Label1;            // the current name
  Label* Label2;            // the operation (hidden)
  Label* Label3;            // the prompt
  PictureBox* Picture1;     // progress bar surface, shown during the track pass
  CommandButton* Command2;  // "Apply"
  CommandButton* Command4;  // "Exit"
  CommandButton* Command3;  // backspace
  std::vector<CommandButton*> Command1;

 private:
  void refuseOpening(const QString& message);
  void properCaseText();
  QString alreadyExistsMessage(const QString& folder) const;
  void renameCompanionFiles(const QString& folder, const QString& oldName, const QString& newName);
  // Adds the track information files the pass will rewrite, with their bytes now and after, to
  // the change's plan, and keeps them for the pass (passPlan_).
  void planTrackFiles(const std::optional<QString>& newName, JournalPlan& plan);
  // The companion files of a reference in `folder` that a rename takes along: (name now, new name).
  static std::vector<std::pair<QString, QString>> companionRenames(const QString& folder,
                                                                   const QString& oldName,
                                                                   const QString& newName);

  QString operation_;
  QString kindFolder_;
  std::optional<ReferenceKind> kind_;
  bool canDelete_ = true;
  int trackCount_ = 0;
  QString currentName_;
  QString typedName_;  // the trimmed name the operation works with
  bool closing_ = false;
  std::unique_ptr<cProgressBar> bar_;
  std::optional<ReferencePassPlan> passPlan_;
};

}  // namespace tarvo
