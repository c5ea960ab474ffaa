#pragma once

// The group playlist editor ("Grp Playlist <queue name>"): every element of the group playlist in
// the play queue in one list in time order (ListView1), an edit panel (Picture1) that moves an
// element in time (every later element moves with it), changes the speed and kind of a fade or
// the position of a position change, and "Repeat Play List" (Check1). "Save Changes" writes the
// scripts back into the play queue and into the playlist's script files; "Exit" leaves without
// saving. The console opens it from the queue's edit button while the queue holds a group
// playlist, as its tool form "Spedit".
//
// The content is a GroupScriptEditor; the controls show it and nothing is read back from them.

#include <array>
#include <functional>

#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/UpDown.h"
#include "platform/forms/VbTimer.h"
#include "playlists/GroupScriptEditor.h"

namespace tarvo {

class PlayQueue;

inline const QString kGroupEditorForm = QStringLiteral("Spedit");
inline const QString kCantEditFirst = QStringLiteral("Can't Edit First item");
inline const QString kManualFadeQuestion = QStringLiteral(
    "Manually Setting Fade Values May \r\nResult in Upredictable playlist execution !\r\n\r\n"
    "Continue ?");
// Save Changes when the queue no longer holds the playlist the editor read.
inline const QString kGroupQueueChanged = QStringLiteral(
    "The Play Queue Has Changed Since The Editor Was Opened !\r\nNothing Was Saved.");
// The first line of the message naming the scripts a save could not store.
inline const QString kGroupScriptsNotSaved = QStringLiteral("Could Not Save These Scripts :");

class Spedit : public Form {
  Q_OBJECT

 public:
  Spedit();

  void Form_Load() override;
  void Form_Unload(int& cancel) override;

  void LoadGroupScripts();
  void RefreshEditPanel();
  void EnableEditorControls(bool enable);
  void Command4_Click();  // Edit
  void Command5_Click();  // Apply
  void Command6_Click();  // Cancel
  void Command3_Click();  // Man
  void Command2_Click();  // Save Changes
  void Command1_Click();  // Exit
  void Option1_Click(int index);
  void UpDown1_Click(int index, bool up);
  void Timer1_Timer();

  const GroupScriptEditor& editor() const { return editor_; }
  // The playlist folder and the scripts read at load.
  QString playlistFolder() const { return folder_; }

  // The play queue the editor reads and saves into; none set: the loaded console's.
  static inline std::function<PlayQueue*()> playQueue;

  ListView* ListView1 = nullptr;
  CheckBox* Check1 = nullptr;
  CommandButton *Command1 = nullptr, *Command2 = nullptr, *Command4 = nullptr;
  Label* Label10 = nullptr;
  VbTimer* Timer1 = nullptr;

  // The edit panel.
  PictureBox* Picture1 = nullptr;
  std::array<Label*, 14> Label1{};
  Label *LblTm2 = nullptr, *LblDif = nullptr, *Label11 = nullptr;
  Label *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
        *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr;
  std::array<OptionButton*, 3> Option1{};
  std::array<UpDown*, 4> UpDown1{};
  CommandButton *Command3 = nullptr, *Command5 = nullptr, *Command6 = nullptr;

 private:
  PlayQueue* targetQueue() const;
  void fillList();
  int selectedRow() const;
  void showPanel();

  GroupScriptEditor editor_;
  QString folder_;
  QStringList loadedScripts_;
  bool rendering_ = false;
};

}  // namespace tarvo
