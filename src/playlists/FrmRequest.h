#pragma once

// The request form ("Requests"): takes one audience request for the track the request source
// hands over (the console's library track list, gRequestFromConsole True, or the track search,
// False). The DJ picks names and a message from the three request lists (female names, male
// names, messages; each kept sorted, edited with "+" and "-" and saved at once) or types them;
// "Add To Queue" puts the request into the play queue as a yellow request row (or marks the row
// that already holds the track) and counts it in the track's request count shortcut. Opened from
// the console it is the console's tool form; opened from the search, the search shows itself
// again when the form closes.

#include <QPointer>
#include <array>
#include <exception>
#include <functional>
#include <optional>

#include "console/RequestSource.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

class PlayQueue;

inline const QString kRequestForm = QStringLiteral("FrmRequest");

class FrmRequest : public Form {
  Q_OBJECT

 public:
  FrmRequest();

  void Form_Load() override;
  void Form_Unload(int& cancel) override;

  void ReadChosenTrack();
  void Command1_Click();  // "Add To Queue"
  void Command2_Click();  // "Exit"
  void Command3_Click(int index);
  void Command4_Click();
  void Text1_DblClick(int index);
  void CmdAdd_Click(int index);
  void CmdDel_Click(int index);
  void List1_GotFocus(int index);
  // Hands the save of list `index` to the writer; when there is no file to take the change, the
  // list shows `before` again (a change the disk refuses later shows what the file keeps).
  void SaveRequestList(int index, const QStringList& before);
  // Fills list `index` from its file (what a save still queued writes into it).
  void ShowRequestList(int index);
  QStringList entries(int index) const;
  // Hands the count of the chosen track's request in its request count shortcut to the writer.
  void CountRequest();
  void Timer1_Timer();

  // The track the form was opened for; nullopt when the source handed none over.
  const std::optional<RequestedTrack>& chosenTrack() const { return chosen_; }

  // The play queue requests go into; none set: the loaded console's.
  static inline std::function<PlayQueue*()> playQueue;

  Label* Label2 = nullptr;
  std::array<Label*, 3> Label1{};
  std::array<ListBox*, 3> List1{};
  std::array<CommandButton*, 3> CmdAdd{};
  std::array<CommandButton*, 3> CmdDel{};
  std::array<TextBox*, 3> Text1{};
  std::array<CommandButton*, 2> Command3{};
  CommandButton* Command4 = nullptr;
  CommandButton* Command1 = nullptr;
  CommandButton* Command2 = nullptr;
  VbTimer* Timer1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PlayQueue* targetQueue() const;
  // The end of a list's save that the disk refused, on the event loop: said and logged, and the
  // list of the form (when it is still open) shows what its file keeps.
  static void requestListNotSaved(const QPointer<FrmRequest>& self, int index,
                                  std::exception_ptr error);

  std::optional<RequestedTrack> chosen_;
};

}  // namespace tarvo
