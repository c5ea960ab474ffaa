#pragma once

#include <QString>
#include <QByteArray>
#include <array>
#include <functional>
#include <optional>

#include "datamanager/QueuedNotes.h"
#include "platform/forms/Form.h"
#include "platform/forms/Image.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

// The Info Centre: the DJ's note book, kept as a tree of folders under "Info Bank" in the program
// folder. Categories (list 0) hold topics (list 1), topics hold titles (list 2); a title is a
// text file <title>.txt with an optional picture beside it (<title>.bmp, .jpg or .gif, looked up
// in that order). Entries are created, renamed and deleted on every level; names are stored in
// proper case. A tool form of the console; while the library-manager lock is on (gDmanAccess
// False) it only reads.
//
// The note box takes typing, and a picture can be chosen, only while a title is open: a save then
// always goes to that title, and only over what the window read of it.
//
// The window never waits for the disk (which may take seconds: a disk spinning up, a network
// share): what it needs is read beside the event loop (library/EditorFields.h) and the window
// fills when it comes. A list is filled when its folder's listing comes, a title opens when its
// note and picture come, the note box saying it reads meanwhile; a click that asks for another
// list or title meanwhile is what the DJ wants, and a read it replaced fills nothing. New, Rename
// and Delete look at what is there first: the lists, the changes and the note box are greyed
// until the look comes, and the change is then handed to the writer of the queued saves, which
// every reader sees made at once. A picture chosen or dropped is read the same way, the hint
// below the picture saying it reads and Save And Close greyed until it comes.
class InfoCentre : public Form {
  Q_OBJECT

 public:
  InfoCentre();

  void Form_Load() override;
  void Form_Unload(int& cancel) override;

  void List1_Click(int index);
  void Command1_Click(int index);  // "New"
  void Command2_Click(int index);  // "Delete"
  void Command3_Click(int index);  // "Rename"
  void Command4_Click();           // "Close"
  void Command5_Click();           // "Save And Close"
  void Text1_Change();
  void Image1_DblClick();
  void Image1_OLEDragDrop(const QStringList& files);
  void Timer1_Timer();

  void FillCategoryList();
  void FillTopicList();
  void FillTitleList();
  void OpenTitle();
  void NewCategory();
  void NewTopic();
  void NewTitle();
  // Writes the open title's note (and its pending picture). False when the write failed.
  bool SaveTitle();

  QString BankRoot;
  QString CurrentPath;
  QString PictureBase;
  bool KeepText = false;
  const QString& PendingPicture() const { return pendingPicture_; }
  bool Changed() const;
  bool TitleOpen() const { return titleOpen_; }
  // A read is under way (a list, a title, a look before a change, a picture): what it brings has
  // not come yet.
  bool Reading() const { return reading_ || listing_ || checking_ || picture_.reading(); }
  bool ReadOnly() const { return readOnly_; }

  std::array<ListBox*, 3> List1{};
  std::array<Label*, 3> Label1{};
  std::array<CommandButton*, 3> Command1{};
  std::array<CommandButton*, 3> Command2{};
  std::array<CommandButton*, 3> Command3{};
  TextBox* Text1 = nullptr;
  Image* Image1 = nullptr;
  Label* Label2 = nullptr;  // the hint shown with the default picture
  Label* Label3 = nullptr;  // hidden change flag, "0" or "1"
  Label* Label4 = nullptr;  // the open title's name
  CommandButton* Command5 = nullptr;
  CommandButton* Command4 = nullptr;
  VbTimer* Timer1 = nullptr;

 private:
  QString Selected(int index) const;
  void ShowDefaultPicture();
  void SetTitleOpen(bool open);
  // What the controls take, from the reads under way, the open title and read-only mode.
  void UpdateControls();
  // The hint below the picture: the DJ is asked for a picture (none of the title's own shows), or
  // told that one is being read.
  void SetHint(bool wanted);
  void ShowHint();
  void SetNoteBackground(bool saving);
  // Lists the folder of list `index` (for the categories, the bank's root) beside the event
  // loop, and fills the list when the listing comes.
  void ListFolder(int index, const QString& folder);
  // Runs `look` beside the event loop, the lists and changes greyed meanwhile, then `then` with
  // what it found, unless the window closed first.
  template <class Result>
  void CheckBeside(std::function<Result()> look, std::function<void(const Result&)> then);
  // Reads the picture the DJ chose or dropped (`dropped`) for the open title beside the event
  // loop; it shows, and is the pending picture, when it comes.
  void ReadPicture(const QString& path, bool dropped);
  // No picture read under way comes any more (another entry was selected, or the title went).
  void DropPictureRead();
  // The typed name with its blanks trimmed, checked as every file or folder name is (characters,
  // empty, a leading ".", control characters) and against the length limit of its list; nothing
  // when refused (the reason has been shown).
  std::optional<QString> CheckedName(const QString& answer, int limit, const QString& tooLong);

  // Creates a new entry of list `index` at `path` (a folder; for a title the file with its creation
  // line) unless it exists, then lists and selects it; what is there is looked at beside the event
  // loop.
  void AddEntry(int index, const QString& name, const QString& path, const QString& existsMessage);

  // What the window read of the open title, on a reader thread: the note and its pictures.
  struct TitleRead {
    FileContent note;
    NotePictures pictures;
  };
  // Opens the title named `title` with what was read of it.
  void FillTitle(const QString& title, const TitleRead& read);
  // No title or list read under way comes any more (the lists or the open title changed).
  void DropTitleRead();
  // The DJ dropped the edits of the open title: a note a refused save kept, which the title took
  // back, goes with them.
  void DiscardEdits();
  // The files under `from` (renamed to `to`) keep what the window read of them under their new
  // names.
  void RebaseTitleRead(const QString& from, const QString& to);

  QString pendingPicture_;
  QByteArray pendingBytes_;  // what the pending picture held when it was read
  TitleRead title_;
  int readSerial_ = 0;  // the list or title read under way; an older one that comes is dropped
  bool reading_ = false;
  bool listing_ = false;
  bool checking_ = false;
  PictureRead picture_;
  bool hintWanted_ = true;
  bool tookKeptNote_ = false;  // the note shown is one a refused save kept
  bool readOnly_ = false;
  bool titleOpen_ = false;
  bool filling_ = false;
};

}  // namespace tarvo
