#include "playlists/FrmRequest.h"

#include <QEvent>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <exception>

#include "app/ToolForms.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/MouseHook.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "playlists/Requests.h"

namespace tarvo {

namespace {

const QString kCrLfText = QStringLiteral("\r\n");

}  // namespace

FrmRequest::FrmRequest() {
  setObjectName(kRequestForm);
  setCaption(QStringLiteral("Requests"));
  setFixedSize(600, 384);

  auto button = [](QWidget* parent, const QString& name, const QString& caption, int x, int y,
                   int w, int h = 24) {
    auto* b = new CommandButton(parent, name);
    b->setCaption(caption);
    b->setGeometry(x, y, w, h);
    return b;
  };
  auto indexed = [](const char* name, int i) {
    return QString::fromLatin1(name) + u'(' + QString::number(i) + u')';
  };

  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setGeometry(12, 8, 576, 24);
  Label2->setAlignment(vbCenter);
  QFont heading = Label2->font();
  heading.setBold(true);
  heading.setPointSizeF(heading.pointSizeF() * 1.2);
  Label2->setFont(heading);

  // Two name lists side by side, the message list beside them; "+" and "-" above each.
  const std::array<const char*, 3> captions = {"Females", "Males", "Messages"};
  const std::array<int, 3> left = {12, 176, 340};
  const std::array<int, 3> width = {156, 156, 248};
  for (int i = 0; i < 3; ++i) {
    Label1[i] = new Label(this, indexed("Label1", i));
    Label1[i]->setCaption(QString::fromLatin1(captions[i]));
    Label1[i]->setGeometry(left[i], 42, width[i] - 64, 20);
    CmdAdd[i] =
        button(this, indexed("CmdAdd", i), QStringLiteral("+"), left[i] + width[i] - 60, 38, 28);
    CmdDel[i] =
        button(this, indexed("CmdDel", i), QStringLiteral("-"), left[i] + width[i] - 28, 38, 28);
    List1[i] = new ListBox(this, indexed("List1", i));
    List1[i]->setGeometry(left[i], 66, width[i], 170);
    List1[i]->setSorted(true);
    List1[i]->installEventFilter(this);
    CmdAdd[i]->onClick = [this, i] { CmdAdd_Click(i); };
    CmdDel[i]->onClick = [this, i] { CmdDel_Click(i); };
  }

  // The name boxes under the name lists with their buttons at their left; the message box under
  // the message list with its button between. The first box is the one the request text files
  // under "Request From:", the second under "To:".
  const std::array<const char*, 2> nameButtons = {"From >", "To >"};
  for (int i = 0; i < 2; ++i) {
    Command3[i] = button(this, indexed("Command3", i), QString::fromLatin1(nameButtons[i]), 12,
                         248 + i * 32, 64);
    Command3[i]->onClick = [this, i] { Command3_Click(i); };
    Text1[i] = new TextBox(this, indexed("Text1", i));
    Text1[i]->setGeometry(80, 248 + i * 32, 244, 24);
    (new MouseHook(Text1[i], Text1[i]->lineEdit()))->onDblClick = [this, i] { Text1_DblClick(i); };
  }
  Command4 = button(this, QStringLiteral("Command4"), QStringLiteral(">"), 340, 248, 28);
  Command4->onClick = [this] { Command4_Click(); };
  Text1[2] = new TextBox(this, QStringLiteral("Text1(2)"), true);
  Text1[2]->setGeometry(372, 248, 216, 80);
  Text1[2]->plainTextEdit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  (new MouseHook(Text1[2], Text1[2]->plainTextEdit()->viewport()))->onDblClick = [this] {
    Text1_DblClick(2);
  };

  Command1 =
      button(this, QStringLiteral("Command1"), QStringLiteral("Add To Queue"), 340, 344, 120, 28);
  Command2 = button(this, QStringLiteral("Command2"), QStringLiteral("Exit"), 468, 344, 120, 28);
  Command1->onClick = [this] { Command1_Click(); };
  Command2->onClick = [this] { Command2_Click(); };

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

void FrmRequest::Form_Load() {
  ReadChosenTrack();
  for (int list : {rlMales, rlFemales, rlMessages}) ShowRequestList(list);
  Label2->setCaption(chosen_ ? chosen_->text : QString());
  Text1[2]->setText(QString());
  Command1->setEnabled(chosen_.has_value());
}

void FrmRequest::ShowRequestList(int index) {
  List1[index]->Clear();
  try {
    for (const QString& entry : readRequestList(index)) List1[index]->AddItem(entry);
  } catch (const std::exception&) {
    // An unreadable list stays empty; the other lists still load.
  }
}

void FrmRequest::requestListNotSaved(const QPointer<FrmRequest>& self, int index,
                                     std::exception_ptr error) {
  const QString told = QStringLiteral("The request list ") + requestListFileName(index) +
                       QStringLiteral(" could not be saved.\r\n") + describeError(error) +
                       QStringLiteral("\r\n\r\nIt keeps the entries it held before.");
  NoticeAndLog(told);
  if (self && self->isFormLoaded()) self->ShowRequestList(index);
}

void FrmRequest::Form_Unload(int&) {
  Timer1->setEnabled(false);
  if (!gRequestFromConsole) {
    if (RequestSource* source = requestSource()) source->requestFormClosed();
  }
  ToolFormClosed(*this);
}

void FrmRequest::ReadChosenTrack() {
  chosen_.reset();
  if (RequestSource* source = requestSource()) chosen_ = source->requestedTrack();
  if (chosen_ && !isValidTrackId(chosen_->trackId)) chosen_.reset();
}

PlayQueue* FrmRequest::targetQueue() const {
  if (playQueue) return playQueue();
  if (isLoaded<frmCons>()) return form<frmCons>().Queue.get();
  return nullptr;
}

// ---- Taking the request ----

void FrmRequest::Command1_Click() {
  try {
    if (gGroupPlayOn || !chosen_) return;
    PlayQueue* queue = targetQueue();
    if (!queue) return;
    if (!queue->confirmReplaceGroupPlaylist(kRequestGroupQuestion)) return;
    // A request needs all three boxes (blanks count as content): the first empty one is named,
    // and the form stays open with what the DJ has typed.
    static const char* const kFields[] = {"From", "To", "Message"};
    for (size_t i = 0; i < Text1.size(); ++i) {
      if (!Text1[i]->Text().isEmpty()) continue;
      MsgBox(QStringLiteral("Please Fill In The ") + QString::fromLatin1(kFields[i]) +
                 QStringLiteral(" Field !"),
             vbOKOnly);
      Text1[i]->SetFocus();
      return;
    }
    // The message box's lines end in CR LF in the request text, as every line of it does.
    QString message = Text1[2]->Text();
    message.replace(kCrLfText, QStringLiteral("\n")).replace(u'\n', kCrLfText);
    const QString block = requestBlock(Text1[0]->Text(), Text1[1]->Text(), message);
    const RequestRowResult result = putRequestInQueue(*queue, *chosen_, block);
    if (result.change == RequestRowChange::Added) {
      if (ListItem* row = queue->row(result.row)) {
        queue->ListView2().setSelectedItem(row);
        row->setSelected(true);
        row->EnsureVisible();
      }
    }
    queue->ListView2().viewport()->update();
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
    return;
  }
  CountRequest();
  unload(*this);
}

namespace {

// A count the disk refused, on the event loop: said and logged.
void requestNotCounted(const QString& trackText, std::exception_ptr error) {
  const QString told = QStringLiteral("The request of \"") + trackText +
                       QStringLiteral("\" could not be counted in Most Requested.\r\n") +
                       describeError(error);
  NoticeAndLog(told);
}

}  // namespace

void FrmRequest::CountRequest() {
  if (!chosen_) return;
  try {
    const QString root = gPaths[1].isEmpty() ? QString() : gFso.ResolvePath(gPaths[1]);
    const QString text = chosen_->text;
    const QString music = gTrackPath[size_t(chosen_->trackId)];
    // The count is read and written by the writer of the queued saves, after the counts handed
    // in before: the form closes at once whatever the disk takes, and the requested-tracks list
    // shows the count meanwhile. A count the disk refuses is said when the writer meets it.
    QueueChanges(requestCountChanges(root, text, music), QStringLiteral("CountRequest"),
                 [text](std::exception_ptr error) {
                   if (error) requestNotCounted(text, error);
                 });
    DoEvents();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("ReqUp"), e);
  }
}

void FrmRequest::Command2_Click() { unload(*this); }

// ---- The boxes ----

void FrmRequest::Command3_Click(int index) { Text1_DblClick(index); }

void FrmRequest::Command4_Click() { Text1_DblClick(2); }

void FrmRequest::Text1_DblClick(int index) {
  if (index < 0 || index > 2) return;
  TextBox* box = Text1[index];
  if (index < 2) {
    for (int list : {rlFemales, rlMales}) {
      if (List1[list]->SelCount() == 0) continue;
      const QString name = List1[list]->List(List1[list]->ListIndex());
      box->setText(box->Text().isEmpty() ? name : box->Text() + u'/' + name);
      return;
    }
    return;
  }
  if (List1[rlMessages]->SelCount() == 0) return;
  const QString message = List1[rlMessages]->List(List1[rlMessages]->ListIndex());
  box->setText(box->Text().isEmpty() ? message : box->Text() + kCrLfText + message);
}

// ---- The request lists ----

void FrmRequest::CmdAdd_Click(int index) {
  if (index < 0 || index > 2) return;
  const QString caption = Label1[index]->Caption();
  const QString answer = InputBox(QStringLiteral("Please Enter New ") + caption.chopped(1),
                                  QStringLiteral("Update ") + caption);
  if (answer.trimmed().isEmpty()) return;
  ListBox* list = List1[index];
  for (int i = 0; i < list->ListCount(); ++i) {
    if (list->List(i).compare(answer, Qt::CaseInsensitive) == 0) return;
  }
  const QStringList before = entries(index);
  list->AddItem(ProperCase(answer));
  SaveRequestList(index, before);
}

void FrmRequest::CmdDel_Click(int index) {
  if (index < 0 || index > 2) return;
  ListBox* list = List1[index];
  if (list->SelCount() == 0 || list->ListIndex() < 0) return;
  const QStringList before = entries(index);
  list->RemoveItem(list->ListIndex());
  SaveRequestList(index, before);
}

void FrmRequest::List1_GotFocus(int index) {
  for (int i = 0; i < 3; ++i) {
    if (i != index) List1[i]->setListIndex(-1);
  }
}

QStringList FrmRequest::entries(int index) const {
  QStringList texts;
  for (int i = 0; i < List1[index]->ListCount(); ++i) texts << List1[index]->List(i);
  return texts;
}

void FrmRequest::SaveRequestList(int index, const QStringList& before) {
  // A list its file does not take (a full disk, say, or a file that is missing) keeps the
  // entries the file keeps, so that it never shows a name the next start would not have.
  const auto takeBack = [this, index, &before] {
    List1[index]->Clear();
    for (const QString& entry : before) List1[index]->AddItem(entry);
  };
  try {
    List1[index]->update();
    DoEvents();
    // The file is written by the writer of the queued saves: the form answers at once. A change
    // the disk refuses is said when the writer meets it, and the list then shows what its file
    // keeps.
    const bool handed =
        writeRequestList(index, entries(index),
                         [self = QPointer<FrmRequest>(this), index](std::exception_ptr error) {
                           if (error) requestListNotSaved(self, index, error);
                         });
    if (!handed) {
      takeBack();
      MsgBox(QStringLiteral("can't access file"), vbOKOnly);
    }
  } catch (const std::exception& e) {
    takeBack();
    MsgBox(describeError(e));
  }
}

void FrmRequest::Timer1_Timer() { ZOrder(0); }

bool FrmRequest::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    for (int i = 0; i < 3; ++i) {
      if (watched == List1[i]) runHandler(List1[i], "GotFocus", [this, i] { List1_GotFocus(i); });
    }
  }
  return Form::eventFilter(watched, event);
}

}  // namespace tarvo
