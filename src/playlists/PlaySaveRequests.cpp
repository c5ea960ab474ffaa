// The playlist manager's requested-tracks panel: the request counts of "Most Requested" listed
// with their counts and music files, put into the play queue (mode 1) and deleted.

#include <QApplication>
#include <QMouseEvent>
#include <unordered_set>

#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "playlists/PlaySave.h"
#include "playlists/PlaylistFolder.h"

namespace tarvo {

namespace {

const QString kSelectAll = QStringLiteral("Select All");
const QString kClearAll = QStringLiteral("Clear All");
const QString kRequestsEmpty = QStringLiteral("Requests List Is Empty !");

// Restores the form and the mouse pointer however an operation ends.
class BusyForm {
 public:
  explicit BusyForm(QWidget& form) : form_(form) {
    form_.setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyForm() {
    QApplication::restoreOverrideCursor();
    form_.setEnabled(true);
  }
  BusyForm(const BusyForm&) = delete;
  BusyForm& operator=(const BusyForm&) = delete;

 private:
  QWidget& form_;
};

}  // namespace

void PlaySave::buildRequestPanel() {
  // The panel covers the lists; the progress area under it stays visible while it compiles.
  Picture2 = new PictureBox(this, QStringLiteral("Picture2"));
  Picture2->setGeometry(12, 30, 536, 320);
  Picture2->setAutoFillBackground(true);
  Picture2->setVisible(false);

  Label6 = new Label(Picture2, QStringLiteral("Label6"));
  Label6->setCaption(QStringLiteral("Requested Tracks List"));
  Label6->setGeometry(8, 6, 300, 20);
  Label8 = new Label(Picture2, QStringLiteral("Label8"));
  Label8->setCaption(QStringLiteral("0"));
  Label8->setAlignment(vbRightJustify);
  Label8->setGeometry(448, 6, 80, 20);

  ListView1 = new ListView(Picture2, QStringLiteral("ListView1"));
  ListView1->setGeometry(8, 30, 520, 248);
  ListView1->setMultiSelect(true);
  ListView1->setFullRowSelect(true);
  ListView1->setHideSelection(false);
  auto columns = ListView1->ColumnHeaders();
  columns.Add(0, {}, QStringLiteral("Track Name"), 4200);
  columns.Add(0, {}, QStringLiteral("Requests"), 1100, lvwColumnRight);
  columns.Add(0, {}, QStringLiteral("Path"), 4200);
  columns.Add(0, {}, QStringLiteral("mref"), 900, lvwColumnRight);

  auto button = [this](const char* name, const char* caption, int x) {
    auto* b = new CommandButton(Picture2, QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    b->setGeometry(x, 286, 124, 26);
    return b;
  };
  CmdReqAdQu = button("CmdReqAdQu", "Add To Queue", 8);
  CmdReqSel = button("CmdReqSel", "Select All", 140);
  Command3 = button("Command3", "Delete", 272);
  CmdReqEx = button("CmdReqEx", "Close", 404);
  CmdReqAdQu->onClick = [this] { CmdReqAdQu_Click(); };
  CmdReqSel->onClick = [this] { CmdReqSel_Click(); };
  Command3->onClick = [this] { Command3_Click(); };
  CmdReqEx->onClick = [this] { CmdReqEx_Click(); };
  Command2->onClick = [this] { Command2_Click(); };
}

void PlaySave::mousePressEvent(QMouseEvent* event) {
  Form::mousePressEvent(event);
  // Only a press on the form itself: one that a control let through is not.
  if (Picture2->isVisibleTo(this) && !childAt(event->position().toPoint()))
    runHandler(this, "MouseDown", [this] { CmdReqEx_Click(); });
}

void PlaySave::Command2_Click() { CompileRequestList(); }

void PlaySave::CompileRequestList() {
  try {
    // The counts handed to the writer and not on the disk yet are listed as they will be.
    const QString folder = mostRequestedFolder(root_);
    if (folder.isEmpty() || !gFso.FolderExists(folder) || gFso.Files(folder).isEmpty()) {
      MsgBox(kRequestsEmpty, vbOKOnly);
      requestRows_.clear();
      ListView1->ListItems().Clear();
      Label8->setCaption(QStringLiteral("0"));
      return;
    }
    bar_->setValue(0);
    bar_->setMax(int(gFso.Files(folder).size()));
    requestRows_.clear();
    ListView1->ListItems().Clear();
    EnableManagerControls(false);
    Picture1->setVisible(true);

    const TrackNameIndex names;
    // The bar is drawn again when its whole percent changes: at most 101 redraws, whatever the
    // number of requests.
    int shownPercent = -1;
    requestRows_ = readRequestCounts(folder, names, [this, &shownPercent](int rows, int files) {
      const int percent = files > 0 ? int(int64_t(rows) * 100 / files) : 100;
      if (percent == shownPercent) return;
      shownPercent = percent;
      bar_->setValue(rows);
      bar_->setText(QStringLiteral("Compiling Request List (") +
                    Format(bar_->Percent(), QStringLiteral("#0")) + QStringLiteral("%)"));
    });
    QList<ListItem*> rows;
    rows.reserve(qsizetype(requestRows_.size()));
    for (const RequestCountRow& r : requestRows_) {
      rows << ListView1->ListItems().NewRow(
          {r.trackName, r.requests, r.path, QString::number(r.trackId)});
    }
    ListView1->ListItems().AddRows(rows);
    CmdReqSel->setCaption(kSelectAll);

    Picture1->setVisible(false);
    Label8->setCaption(QString::number(ListView1->ListItems().Count()));
    ListView1->SetFocus();
  } catch (const std::exception& e) {
    Picture1->setVisible(false);
    MsgBox(describeError(e));
  }
}

void PlaySave::CmdReqSel_Click() {
  auto rows = ListView1->ListItems();
  if (rows.Count() == 0) return;
  const bool select = CmdReqSel->Caption() == kSelectAll;
  for (int i = rows.Count(); i >= 1; --i) rows.Item(i)->setSelected(select);
  CmdReqSel->setCaption(select ? kClearAll : kSelectAll);
  ListView1->SetFocus();
}

void PlaySave::CmdReqAdQu_Click() {
  ListView1->SetFocus();
  auto rows = ListView1->ListItems();
  if (rows.Count() == 0) return;
  int selected = 0;
  try {
    BusyForm busy(*this);
    PlayQueue* queue = targetQueue();
    if (!queue) return;
    if (!queue->confirmReplaceGroupPlaylist(kRequestGroupQuestion)) return;
    // The tracks in the queue, those this add puts in included: two request counts of one track
    // (one made on Windows, one here) add it once.
    std::unordered_set<int> queued;
    for (int i = 1; i <= queue->count(); ++i) queued.insert(queue->entry(i).trackId);
    for (int i = 1; i <= rows.Count() && i <= int(requestRows_.size()); ++i) {
      if (!rows.Item(i)->Selected()) continue;
      ++selected;
      const RequestCountRow& request = requestRows_[size_t(i - 1)];
      if (queued.count(request.trackId) || !isValidTrackId(request.trackId)) continue;
      QueueEntry entry = QueueEntry::forTrack(request.trackId, ProperCase(request.trackName),
                                              QStringLiteral("Tot-Req= ") + request.requests);
      entry.path = request.path;
      if (ListItem* added = queue->appendRow(entry)) {
        queued.insert(request.trackId);
        added->EnsureVisible();
        queue->ListView2().viewport()->update();
      }
    }
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
    ListView1->SetFocus();
    return;
  }
  if (selected == 0) MsgBox(QStringLiteral("Nothing Was Selected To Add !"), vbOKOnly);
  ListView1->SetFocus();
}

void PlaySave::Command3_Click() {
  ListView1->SetFocus();
  if (MsgBox(QStringLiteral("Delete Selected Entries ?"), vbOKCancel | vbQuestion) == vbCancel)
    return;
  try {
    const QString folder = mostRequestedFolder(root_);
    if (!folder.isEmpty() && gFso.FolderExists(folder)) {
      QueuedChanges deletes;
      auto rows = ListView1->ListItems();
      for (int i = 1; i <= rows.Count() && i <= int(requestRows_.size()); ++i) {
        if (!rows.Item(i)->Selected()) continue;
        // The file the row was read from, under its own name.
        const QString path = gFso.BuildPath(folder, requestRows_[size_t(i - 1)].fileName);
        if (gFso.FileExists(path)) deletes.remove(path);
      }
      // A count still queued for one of them is made first: the delete takes its turn behind it
      // instead of waiting, and the list shows the counts as they will be.
      if (!deletes.isEmpty())
        ChangeNowOrQueue(deletes, QStringLiteral("Requests:Delete"), [](std::exception_ptr error) {
          if (error)
            NoticeAndLog(QStringLiteral("A request count could not be "
                                        "deleted.\r\n") +
                         describeError(error));
        });
    }
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
  CompileRequestList();
}

void PlaySave::CmdReqEx_Click() {
  requestRows_.clear();
  ListView1->ListItems().Clear();
  EnableManagerControls(true);
}

}  // namespace tarvo
