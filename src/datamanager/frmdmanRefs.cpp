// The library manager's views and lists, the references of its tracks, and its hand-offs to the
// editors and its close.

#include <QDir>
#include <QListWidgetItem>
#include <exception>

#include "app/ScreenPointer.h"
#include "app/ToolForms.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "datamanager/DmanHooks.h"
#include "datamanager/frmdman.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const char* const kKindNames[] = {"Categories", "Artists", "Albums"};

// Ignores case and gives -1 for an unknown kind. Most callers clamp that to 0 and so fall back to
// the categories; EditTrackReference refuses the edit instead.
int kindIndexOf(const QString& kind) {
  for (int i = 0; i < 3; ++i)
    if (kind.compare(QLatin1String(kKindNames[i]), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// The result is the library's own table, indexed by track id with one comma-separated line for
// each track, so writing through it changes the library at once. Indexes other than 0 and 1 give
// the albums.
std::vector<QString>& trackLines(int kindIndex) {
  return kindIndex == 0 ? gTrackCategories : kindIndex == 1 ? gTrackArtists : gTrackAlbums;
}

std::vector<QString>& nameTable(int kindIndex) {
  return kindIndex == 0 ? gCategoryNames : kindIndex == 1 ? gArtistNames : gAlbumNames;
}

// These heads stand at the front of the reference lines and name tables, so Rename and Delete must
// refuse them whichever kind is listed. The comparison is exact, including case.
bool isReservedName(const QString& name) {
  return name == QLatin1String("~ALL CATEGORIES") || name == QLatin1String("~ALL ARTISTS") ||
         name == QLatin1String("~ALL ALBUMS");
}

}  // namespace

// ---- File list model --------------------------------------------------------------------------

void frmdman::showRow(ListItem* item) {
  const ManagerRow* row = rowOf(item);
  if (!row) return;
  const QStringList cells = row->cells();
  item->setText(cells[0]);
  // Cell 0 is the item's own text; the sub-items are numbered from 1, so the cell index and the
  // sub-item index agree.
  for (int c = 1; c < cells.size(); ++c) item->setSubItems(c, cells[c]);
}

ListItem* frmdman::appendRow(const ManagerRow& row) {
  ListItem* item = ListView1->ListItems().NewRow(row.cells(), new RowItem(row));
  ListView1->ListItems().AddRows({item});
  return item;
}

// Empties the given vector by moving each record into its item, which lets the caller go on
// filling the same vector as its next batch. The items are added in one call rather than row by
// row.
void frmdman::appendRows(std::vector<ManagerRow>& rows) {
  QList<ListItem*> items;
  items.reserve(qsizetype(rows.size()));
  for (ManagerRow& row : rows) {
    // The cells must be taken before the record is moved into the item on the next line;
    // afterwards the row has nothing reliable left to show.
    QStringList cells = row.cells();
    items << ListView1->ListItems().NewRow(std::move(cells), new RowItem(std::move(row)));
  }
  rows.clear();
  ListView1->ListItems().AddRows(items);
}

void frmdman::clearRows() { ListView1->ListItems().Clear(); }

ListItem* frmdman::firstSelectedItem() const {
  ListItemCollection items = ListView1->ListItems();
  for (int i = 1; i <= items.Count(); ++i)
    if (items.Item(i)->Selected()) return items.Item(i);
  return nullptr;
}

// The count ends at stopAt, so a caller pays only for what it asks: 1 answers whether any row is
// selected, 2 whether more than one is, and INT_MAX gives the full number.
int frmdman::selectedRowCount(int stopAt) const {
  int n = 0;
  ListItemCollection items = ListView1->ListItems();
  for (int i = 1; i <= items.Count() && n < stopAt; ++i)
    if (items.Item(i)->Selected()) ++n;
  return n;
}

void frmdman::selectAllRows(bool selected) {
  if (selected)
    ListView1->selectAll();
  else
    ListView1->clearSelection();
}

ListItem* frmdman::itemOfTrack(int id) const {
  ListItemCollection items = ListView1->ListItems();
  for (int i = 1; i <= items.Count(); ++i) {
    const ManagerRow* row = rowOf(items.Item(i));
    // Track and jingle ids are separate numberings, so the id alone is not enough: a jingle with
    // the same number must not match. The result is null when the track is not listed, for
    // instance while the list is filtered.
    if (row && row->music && row->ref == id) return items.Item(i);
  }
  return nullptr;
}

void frmdman::setRowCountLabel(int count) {
  rowCount_ = count;
  Label18->setCaption(QString::number(count));
}

std::vector<ManagerListedFile> frmdman::listedFiles() const {
  std::vector<ManagerListedFile> out;
  ListItemCollection items = ListView1->ListItems();
  for (int i = 1; i <= items.Count(); ++i)
    if (const ManagerRow* row = rowOf(items.Item(i)))
      out.push_back({*row, items.Item(i)->Selected()});
  return out;
}

void frmdman::setRowSelectCaption(RowSelectCaption caption) {
  // Command14_Click decides from this member, not from the button's text, so the two must be
  // changed together here.
  rowSelectCaption_ = caption;
  Command14->setCaption(caption == RowSelectCaption::SelectAll  ? QStringLiteral("Select All")
                        : caption == RowSelectCaption::ClearAll ? QStringLiteral("Clear All")
                                                                : QStringLiteral("Clear Selected"));
}

// ---- Views and the track list -----------------------------------------------------------------

void frmdman::Command3_Click(int index) {
  try {
    // Cleared even when the click turns out to change nothing.
    Label10->setCaption(QString());
    const QString name = index == 0 ? QStringLiteral("Music Files") : QStringLiteral("Jingles");
    if (index > 1 || name == ViewName) return;
    // The members are set before the refresh because RefreshTrackList takes no arguments and reads
    // the view from them.
    ViewName = name;
    ViewFolder = index == 0 ? gPaths[3] : gPaths[2];
    const bool music = musicView();
    LstCats->setEnabled(music);
    LstArts->setEnabled(music);
    LstAlbs->setEnabled(music);
    Label20->setCaption(ViewFolder);
    updateLaunchers();
    RefreshTrackList();
  } catch (const std::exception& e) {
    reportError(e);
  }
}

// Builds rows for the given ids in batches. Ids that are out of range or no longer live give no
// row but still count as done, so the progress reaches its end. With countEntries the label shows
// the id reached; without it, the number of ids handled, which suits ids with gaps: for 4, 9 and
// 12 the label ends at 3, not 12.
void frmdman::addTableRows(const std::vector<int>& ids, bool music, const QString& progressText,
                           bool countEntries) {
  // The tables themselves, read entry by entry: the yields below may let a window change them,
  // so no reference to an entry is held across one and every index is checked against the table
  // as it is then.
  const std::vector<QString>& names = music ? gTrackName : gJingleName;
  const std::vector<QString>& paths = music ? gTrackPath : gJinglePath;
  std::vector<ManagerRow> pending;
  YieldPacer pacer;
  int done = 0;
  for (int id : ids) {
    ++done;
    if (id >= 1 && size_t(id) < names.size() && size_t(id) < paths.size() &&
        (music ? isLiveTrack(id) : isLiveJingle(id))) {
      if (std::optional<ManagerRow> row =
              makeManagerRow(id, music, names[size_t(id)], paths[size_t(id)]))
        pending.push_back(std::move(*row));
    }
    // The last id forces a batch even when the pacer is not due, so the final rows, label and
    // progress are always shown.
    if (pacer.due() || done == int(ids.size())) {
      appendRows(pending);
      setRowCountLabel(countEntries ? id : done);
      stripProgress(countEntries ? done : done - 1, progressText);
      DoEvents();
    }
  }
  appendRows(pending);
}

void frmdman::RefreshTrackList() {
  // A ticked box leaves the list and its labels as they stand, so callers can ask for a refresh
  // without checking it themselves.
  if (Check1->Value() != 0) return;
  try {
    DoEvents();
    setRowCountLabel(0);
    Label10->setCaption(QString());
    LstCats->Clear();
    LstAlbs->Clear();
    LstArts->Clear();
    // Emptying the list also ends the selection these buttons work on. They are enabled again by
    // the handlers that follow a new selection.
    Command12->setEnabled(false);
    Command15->setEnabled(false);
    Command5->setEnabled(false);
    setRowSelectCaption(RowSelectCaption::SelectAll);
    clearRows();
    Label2->setCaption(ViewName);
    setBusyLook(true);
    strip_->setMax(0);
    strip_->setValue(0);
    showStrip(true);
    const bool music = musicView();
    Command13->setCaption(music ? QStringLiteral("Add Tracks") : QStringLiteral("Add Jingles"));
    // Entry 0 of the tables is never listed, so a table of 5 entries yields ids 1 to 4. An empty
    // table gives -1 here, which the uses below raise to 0.
    const int n = int((music ? gTrackName : gJingleName).size()) - 1;
    strip_->setMax(std::max(0, n));
    std::vector<int> ids;
    ids.reserve(size_t(std::max(0, n)));
    for (int id = 1; id <= n; ++id) ids.push_back(id);
    addTableRows(ids, music, QStringLiteral("Refreshing Track List "), true);
    setBusyLook(false);
    SetFocus();
    showStrip(false);
    strip_->setText(QStringLiteral(" "));
    // The clicked row is remembered apart from the list and outlives the refresh, so its
    // references are put back into the three lists cleared above.
    ShowTrackReferences();
  } catch (const std::exception& e) {
    showStrip(false);
    reportError(e);
  }
}

void frmdman::Command22_Click() {
  // The rows of List2 carry track ids, which mean nothing among the jingles, so the filter works
  // in the music view only.
  if (!musicView() || List2->ListCount() == 0) return;
  try {
    clearRows();
    setRowCountLabel(0);
    showStrip(true);
    DoEvents();
    const int c = List2->ListCount();
    strip_->setValue(0);
    strip_->setMax(c);
    std::vector<int> ids;
    // The ids are copied out first because addTableRows lets events run, and List2 may be refilled
    // meanwhile.
    for (int i = 0; i < c; ++i) ids.push_back(List2->ItemData(i));
    addTableRows(ids, true, QStringLiteral("Filtering Track List "), false);
    showStrip(false);
  } catch (const std::exception& e) {
    showStrip(false);
    reportError(e);
  }
}

// ---- Reference names --------------------------------------------------------------------------

QString frmdman::nameMark(const QString& name) const {
  // A missing folder is marked as having no information; the listing goes on.
  try {
    const QString folder = KindFolder + u'/' + name;
    // A first information file still waiting for the writer of the queued saves counts.
    if (gFso.FolderExists(folder) &&
        (!gFso.Files(folder).isEmpty() || !QueuedSavesUnder(gFso.ResolvePath(folder)).isEmpty()))
      return QStringLiteral("Info File");
  } catch (const std::exception&) {
  }
  return QStringLiteral(" - ");
}

void frmdman::setSelectedReference(const QString& name) {
  SelectedReference = name;
  Label1->setCaption(name);
}

void frmdman::writeReferenceHeading() {
  Label16->setCaption(KindName + QStringLiteral(" - ") + SelectedReference);
}

void frmdman::ListReferenceNames() {
  try {
    DoEvents();
    setBusyLook(true);
    strip_->setMax(0);
    strip_->setValue(0);
    showStrip(true);
    Label17->setCaption(QString());
    updateLaunchers();
    // "None" stands for no choice: Rename and Delete return at once on it. It also keeps the name
    // chosen before from being applied to the new listing.
    setSelectedReference(QStringLiteral("None"));
    DoEvents();
    List1->Clear();
    List2->Clear();
    List3->Clear();
    listedNames_.clear();
    nameMarks_.clear();
    listedTrackIds_.clear();
    Label21->setCaption(KindName);
    const int kind = std::max(0, kindIndexOf(KindName));
    // A copy, unlike the references used elsewhere: the loop lets events run, and a window may
    // change the table while its names are being read.
    const std::vector<QString> names = nameTable(kind);
    const QString head = QStringLiteral("~ALL ") + KindName.toUpper();
    const int m = int(names.size()) - 1;
    strip_->setMax(std::max(0, m));
    int counted = 0;
    for (int i = 1; i <= m; ++i) {
      const QString& name = names[size_t(i)];
      // Blank entries and the kind's own head are passed over, so for "Artists" the entry "~ALL
      // ARTISTS" is not offered as a name.
      if (name.trimmed().isEmpty() || name == head) continue;
      List1->AddItem(name);
      const QString mark = nameMark(name);
      // The mark goes in at the position List1 gave the name, so one index means the same name in
      // both boxes. List1_Click relies on this.
      List3->AddItem(mark, List1->NewIndex());
      listedNames_ << name;
      nameMarks_ << mark;
      stripProgress(i, QStringLiteral("Listing ") + KindName + QStringLiteral(" References "));
      Label17->setCaption(QString::number(i));
      // Events run once for every 50 names listed; skipped entries do not count towards it.
      if (++counted >= 50) {
        DoEvents();
        counted = 0;
      }
    }
    setBusyLook(false);
    SetFocus();
    showStrip(false);
    strip_->setText(QStringLiteral(" "));
    ListReferenceTracks();
    UpdateReferenceButtons();
  } catch (const std::exception& e) {
    showStrip(false);
    reportError(e);
  }
}

void frmdman::List1_Click() {
  try {
    const int index = List1->ListIndex();
    if (index >= 0 && List1->Selected(index)) {
      if (index < List3->ListCount() && List3->ListIndex() != index) {
        // Without the block, moving the index of List3 to follow List1 could set off its own click
        // handling in turn.
        const QSignalBlocker block(List3);
        List3->setListIndex(index);
      }
      setSelectedReference(List1->List(index));
      // Paints the new name at once, before the scan of the whole track table below holds up the
      // normal repaint.
      Label1->repaint();
    }
    // Also reached when no name is selected; the tracks of the name chosen before are then listed
    // again.
    ListReferenceTracks();
    UpdateReferenceButtons();
  } catch (const std::exception& e) {
    reportError(e, QStringLiteral(" 1clk"));
  }
}

// Finds the tracks by scanning every live track's line of the current kind. Whole elements are
// compared, trimmed and in upper case, so "Rock" is found in "~ALL CATEGORIES, rock,Pop" but not
// in "~ALL CATEGORIES,Hard Rock". There is no index from name to tracks, so this must run again
// after each change of references or of the chosen name.
void frmdman::ListReferenceTracks() {
  try {
    Label2->repaint();
    List2->Clear();
    listedTrackIds_.clear();
    const int kind = std::max(0, kindIndexOf(KindName));
    const std::vector<QString>& lines = trackLines(kind);
    const QString wanted = SelectedReference.trimmed().toUpper();
    const int n = int(gTrackName.size()) - 1;
    for (int id = 1; id <= n; ++id) {
      if (!isLiveTrack(id) || size_t(id) >= lines.size()) continue;
      const QStringList elements = lines[size_t(id)].toUpper().split(u',');
      for (const QString& e : elements) {
        if (e.trimmed() == wanted) {
          List2->AddItem(ProperCase(gTrackName[size_t(id)]));
          // The id travels with the row because the text shown has had its case changed; the
          // filter and Command16_Click work from the id.
          List2->setItemData(List2->NewIndex(), id);
          listedTrackIds_.push_back(id);
          // One match is enough, so a track whose line holds the name twice is still listed once.
          break;
        }
      }
    }
    // The rows are new and none is selected, so the button has to offer selecting again.
    Command17->setCaption(QStringLiteral("Select All"));
    writeReferenceHeading();
    Command22->setEnabled(List2->ListCount() > 0);
    Label8->setCaption(QString::number(List2->ListCount()));
  } catch (const std::exception& e) {
    reportError(e, QStringLiteral(" L2up"));
  }
}

void frmdman::List2_Click() {
  // Selecting or clearing the whole box would otherwise move the file list along with each row.
  // Only a single selected name is followed.
  if (NameSelectAllRunning || List2->SelCount() != 1) return;
  const int index = List2->ListIndex();
  if (index < 0 || !List2->Selected(index)) return;
  selectAllRows(false);
  setRowSelectCaption(RowSelectCaption::SelectAll);
  const QString text = List2->List(index);
  ListItemCollection items = ListView1->ListItems();
  for (int i = 1; i <= items.Count(); ++i) {
    ListItem* item = items.Item(i);
    // List2 shows its names through ProperCase, so the case may differ from the row's own text and
    // is ignored.
    if (!item->Text().startsWith(text, Qt::CaseInsensitive)) continue;
    // The row must be remembered before ShowTrackReferences below, which reads the track from
    // there and not from the list's selection.
    if (const ManagerRow* row = rowOf(item)) setClickedRow(*row);
    item->EnsureVisible();
    ListView1->setSelectedItem(item);
    item->setSelected(true);
    ListView1->SetFocus();
    ShowTrackReferences();
    setRowSelectCaption(RowSelectCaption::ClearSelected);
    return;
  }
}

// Keeps a copy rather than a pointer to the item, so the row stays usable after the list is
// cleared or filtered.
void frmdman::setClickedRow(const ManagerRow& row) { clickedRow_ = row; }

void frmdman::ListView1_ItemClick(ListItem* item) {
  try {
    const ManagerRow* row = rowOf(item);
    if (!row) return;
    setClickedRow(*row);
    // With several rows selected there is no single track to describe, so the text, the length and
    // the reference lists keep what they showed before. The scan needs to count only to 2.
    if (selectedRowCount(2) >= 2) {
      setRowSelectCaption(RowSelectCaption::ClearSelected);
    } else {
      Label3->setCaption(row->text);
      if (musicView()) {
        const int id = resolvedId(*row);
        // A row whose entry is gone resolves to 0, and a negative duration is not shown as a time;
        // both end in "N/A".
        if (id > 0 && size_t(id) < gTrackDuration.size() && gTrackDuration[size_t(id)] >= 0) {
          // Minutes are not carried into hours: 215 gives 3 and 35, shown as 03:35, and 3725 gives
          // 62 and 5, shown as 62:05.
          const int seconds = int(gTrackDuration[size_t(id)]);
          Label26->setCaption(Format(seconds / 60, QStringLiteral("00")) + u':' +
                              Format(seconds % 60, QStringLiteral("00")));
        } else {
          Label26->setCaption(QStringLiteral("N/A"));
        }
      } else {
        Label26->setCaption(QStringLiteral("N/A"));
      }
      ShowTrackReferences();
    }
    // The file editor takes one row, so the button goes off as soon as a second one is selected.
    Command5->setEnabled(selectedRowCount(2) <= 1);
    // A click on a row ends stepping through the results of a find, and the caption is rewritten
    // to match.
    findStepping_ = false;
    setFindCaption();
    UpdateReferenceButtons();
  } catch (const std::exception& e) {
    reportError(e, QStringLiteral(" lvw1Cl"));
  }
}

void frmdman::Command14_Click() {
  try {
    ListView1->SetFocus();
    // Both "Clear All" and "Clear Selected" lead to clearing; only "Select All" selects.
    const bool selecting = rowSelectCaption_ == RowSelectCaption::SelectAll;
    setEnabled(false);
    selectAllRows(selecting);
    setEnabled(true);
    // Disabling the form takes the focus away from the list, so it has to be given back.
    ListView1->SetFocus();
    setRowSelectCaption(selecting ? RowSelectCaption::ClearAll : RowSelectCaption::SelectAll);
    Command5->setEnabled(selecting);
    UpdateReferenceButtons();
  } catch (const std::exception& e) {
    reportError(e);
  }
}

void frmdman::UpdateReferenceButtons() {
  try {
    // All five are switched off first, so each stays off unless a condition below asks for it. In
    // the jingle view none does.
    for (QWidget* w : {static_cast<QWidget*>(Command12), static_cast<QWidget*>(Command15),
                       static_cast<QWidget*>(Command22), static_cast<QWidget*>(Command16),
                       static_cast<QWidget*>(Command17)})
      w->setEnabled(false);
    const bool anyRow = selectedRowCount(1) > 0;
    if (musicView()) {
      const bool tracks = List2->ListCount() > 0;
      Command16->setEnabled(tracks);
      Command22->setEnabled(tracks);
      Command17->setEnabled(tracks);
      const bool nameChosen = List1->ListIndex() >= 0 && List1->Selected(List1->ListIndex());
      // Adding needs a chosen name and at least one selected row. Deleting also needs the name to
      // have a track, since otherwise there is nothing to remove.
      if (nameChosen && anyRow) {
        Command12->setEnabled(true);
        Command15->setEnabled(tracks);
      }
    }
  } catch (const std::exception& e) {
    reportError(e, QStringLiteral(" Tags"));
  }
}

ListBox* frmdman::trackReferenceList(int kindIndex) const {
  return kindIndex == 0 ? LstCats : kindIndex == 1 ? LstArts : LstAlbs;
}

void frmdman::fillTrackReferenceList(int kindIndex, const QStringList& names) {
  // The stored names and the box must have the same order and length: moveTrackReference uses one
  // index for both, and StoreReferenceOrder writes the order from the stored names.
  trackRefs_[size_t(kindIndex)] = names;
  ListBox* list = trackReferenceList(kindIndex);
  list->Clear();
  for (const QString& name : names) list->AddItem(name);
}

void frmdman::ShowTrackReferences() {
  try {
    Label10->setCaption(clickedRow_ ? clickedRow_->text : QString());
    // Cleared before any of the returns below, so a jingle, a missing file or no clicked row
    // leaves empty lists and not those of the track shown before.
    for (int k = 0; k < 3; ++k) fillTrackReferenceList(k, {});
    // Jingles carry no references.
    if (!clickedRow_ || !clickedRow_->music) return;
    const QString file = findTrackInfoFile(gPaths[4], rowTrackName(*clickedRow_));
    if (file.isEmpty()) return;
    const QStringList lines = ReadLines(file);
    static const char* heads[] = {"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS"};
    // The first three lines of the information file hold categories, artists and albums, in the
    // order of the kind indexes. A shorter file leaves the remaining lists empty. The head and
    // empty elements are dropped: "~ALL CATEGORIES,Rock,,Pop" lists Rock and Pop.
    for (int k = 0; k < 3 && k < lines.size(); ++k) {
      QStringList names;
      for (const QString& e : lines[k].split(u','))
        if (!e.isEmpty() && e.compare(QLatin1String(heads[k]), Qt::CaseInsensitive) != 0)
          names << e;
      fillTrackReferenceList(k, names);
    }
  } catch (const std::exception& e) {
    reportError(e, QStringLiteral(" Udt Fbox"));
  }
}

// ---- Track references -------------------------------------------------------------------------

int frmdman::resolvedId(const ManagerRow& row) const {
  // The id of a row is checked against the path it was listed with: an entry renamed or blanked
  // since then is found again by its path, or is none.
  if (!row.music) return 0;
  return resolveTrackId(row.ref, row.path);
}

// The line in the table decides the outcome: when it is full, or the edit would not alter it, the
// method returns false before anything is written. True is the callers' cue to move the row's
// shown count by one, so it must not be returned for an edit that changed nothing.
bool frmdman::EditTrackReference(const QString& trackName, const QString& kind,
                                 ReferenceEditMode mode, const QString& name, int id) {
  try {
    DoEvents();
    const int kindIndex = kindIndexOf(kind);
    if (kindIndex < 0) return false;
    const QString head = referenceHead(kind);
    std::vector<QString>& lines = trackLines(kindIndex);
    // Checked after the yield above, since running events may have changed the tables. An id that
    // fails counts as no entry, and the edit starts from an empty line.
    const bool inTable = id > 0 && isLiveTrack(id) && size_t(id) < lines.size();
    const QString line = inTable ? lines[size_t(id)] : QString();
    const ReferenceLineEdit edit = editReferenceLine(line, head, kindIndex == 1, mode, name);
    if (edit.full) {
      QString text = trackName + u'\n';
      for (const QString& e : edit.elements) text += e + u'\n';
      text += QStringLiteral("\n - Max 10 References per track Exceeded");
      MsgBox(text, vbCritical, QStringLiteral("Cannot Add More References !"));
      return false;
    }
    if (!edit.changed) return false;
    if (inTable) lines[size_t(id)] = edit.line;
    const QString file = findTrackInfoFile(gPaths[4], trackName);
    if (!file.isEmpty()) {
      // Only this line changes, edited from the file's own line.
      TrackInfoFile::rewriteListLine(file, kindIndex, [&](const QString& fileLine) {
        // The file's line can differ from the one in the table, so it may be full on its own; it
        // is then handed back unchanged.
        const ReferenceLineEdit own = editReferenceLine(fileLine, head, kindIndex == 1, mode, name);
        return own.full ? fileLine : own.line;
      });
    }
    return true;
  } catch (const std::exception& e) {
    reportError(e, QStringLiteral(" prctag"));
    return false;
  }
}

// Changes the record and its cell together, so a later redraw from the record shows the same
// number. The count is moved, not recounted, so this may be called only after an edit that really
// changed the line.
void frmdman::adjustCount(ListItem* item, int kindIndex, int delta) {
  ManagerRow* row = recordOf(item);
  if (!row) return;
  row->counts[kindIndex] += delta;
  item->setSubItems(ManagerRow::countColumn(kindIndex), QString::number(row->counts[kindIndex]));
}

void frmdman::BulkReferenceEdit(ReferenceEditMode mode) {
  try {
    const bool adding = mode == ReferenceEditMode::Add;
    const QString verb = adding ? QStringLiteral("Create ") : QStringLiteral("Delete ");
    const QString word = adding ? QStringLiteral("In") : QStringLiteral("From");
    // Taken once, so the whole run works on the name given in the question even if the choice
    // changes while events run.
    const QString name = SelectedReference;
    if (name.isEmpty()) return;
    // The full number is needed here, for the question and as the end of the progress strip.
    const int n = selectedRowCount(INT_MAX);
    if (n == 0) return;
    if (MsgBox(verb + QString::number(n) + QStringLiteral(" References ") + word +
                   QStringLiteral(" Folder ") + KindName + u'\\' + name + QStringLiteral(" ?"),
               vbYesNo | vbQuestion) != vbYes)
      return;
    showStrip(true);
    // The loop lets events run, and a disabled form keeps the user from changing the selection it
    // is working through.
    setEnabled(false);
    strip_->setValue(0);
    strip_->setMax(n);
    const int kindIndex = std::max(0, kindIndexOf(KindName));
    int done = 0;
    ListItemCollection items = ListView1->ListItems();
    for (int i = 1; i <= items.Count(); ++i) {
      ListItem* item = items.Item(i);
      if (item->Selected()) {
        if (const ManagerRow* row = rowOf(item)) {
          // A copy, because EditTrackReference lets events run and may show a message, during
          // which the list could change under a pointer into it.
          const ManagerRow copy = *row;
          if (EditTrackReference(rowTrackName(copy), KindName, mode, name, resolvedId(copy)))
            adjustCount(item, kindIndex, adding ? 1 : -1);
          // Disabled again in case something enabled the form during the edit.
          setEnabled(false);
        }
        // Each row is deselected once handled, whether or not its line changed, so the rows still
        // selected are those yet to be done.
        item->setSelected(false);
        ++done;
        stripProgress(done, verb + QStringLiteral("Track References "));
      }
      DoEvents();
    }
    showStrip(false);
    // The edits changed which tracks carry the name, so its list is built anew.
    ListReferenceTracks();
    setEnabled(true);
  } catch (const std::exception& e) {
    showStrip(false);
    reportError(e, QStringLiteral(" Bulk1"));
  }
}

void frmdman::Command12_Click() {
  if (selectedRowCount(1) == 0) return;
  gLibraryChanged = true;
  BulkReferenceEdit(ReferenceEditMode::Add);
}

void frmdman::Command15_Click() {
  if (selectedRowCount(1) == 0) return;
  gLibraryChanged = true;
  BulkReferenceEdit(ReferenceEditMode::Remove);
}

// Removes the chosen name from the tracks selected in List2. The selection in the file list plays
// no part; that list is searched only to correct the count shown.
void frmdman::Command16_Click() {
  try {
    const int count = List2->ListCount();
    showStrip(true);
    strip_->setMax(count);
    strip_->setValue(0);
    const int kindIndex = std::max(0, kindIndexOf(KindName));
    const QString name = SelectedReference;
    for (int i = 0; i < count; ++i) {
      if (List2->Selected(i)) {
        const QString text = List2->List(i);
        const int id = List2->ItemData(i);
        // The table has the name in its own spelling, which is preferred for finding the
        // information file. The text of the box serves when the entry is no longer live.
        const QString trackName = isLiveTrack(id) ? gTrackName[size_t(id)] : text;
        if (EditTrackReference(trackName, KindName, ReferenceEditMode::Remove, name, id)) {
          ListItemCollection items = ListView1->ListItems();
          for (int r = 1; r <= items.Count(); ++r) {
            if (items.Item(r)->Text().startsWith(text, Qt::CaseInsensitive)) {
              adjustCount(items.Item(r), kindIndex, -1);
              // One removed reference lowers one row's count, so the search ends at the first
              // match.
              break;
            }
          }
        }
      }
      stripProgress(i, QStringLiteral("Deleting Track Entries "));
    }
    showStrip(false);
    // Refilled only after the loop, because refilling inside it would shift the rows that i still
    // has to reach.
    ListReferenceTracks();
    ShowTrackReferences();
  } catch (const std::exception& e) {
    showStrip(false);
    reportError(e);
  }
}

void frmdman::deleteTrackReference(int kindIndex) {
  try {
    ListBox* list = trackReferenceList(kindIndex);
    const int index = list->ListIndex();
    if (list->ListCount() == 0 || index < 0 || !clickedRow_ || !clickedRow_->music) return;
    // The track and its id come from the remembered row, not from whichever row has the focus now.
    const ManagerRow row = *clickedRow_;
    const QString name = list->List(index);
    if (EditTrackReference(rowTrackName(row), QLatin1String(kKindNames[kindIndex]),
                           ReferenceEditMode::Remove, name, resolvedId(row))) {
      // The track may not be among the listed rows, for example under a filter; the reference is
      // removed all the same and only the count has no row to change.
      if (ListItem* item = itemOfTrack(row.ref)) adjustCount(item, kindIndex, -1);
    }
    // Read again from the information file rather than taking the one line out of the box.
    ShowTrackReferences();
  } catch (const std::exception& e) {
    reportError(e);
  }
}

void frmdman::Command21_Click() { deleteTrackReference(0); }
void frmdman::Command24_Click() { deleteTrackReference(1); }
void frmdman::Command23_Click() { deleteTrackReference(2); }

// Moves the selected name by step, -1 for up and +1 for down, and stores the new order at once.
// With Rock, Pop and Jazz, moving index 2 by -1 gives Rock, Jazz, Pop and leaves index 1 selected.
void frmdman::moveTrackReference(int kindIndex, int step) {
  try {
    ListBox* list = trackReferenceList(kindIndex);
    const int index = list->ListIndex();
    if (index < 0 || !list->Selected(index)) return;
    const int to = index + step;
    // The first name cannot go up nor the last one down; such a click changes nothing and stores
    // nothing.
    if (to < 0 || to > list->ListCount() - 1) return;
    QStringList& names = trackRefs_[size_t(kindIndex)];
    // Guards the swap against a box and stored names of different lengths.
    if (to >= names.size() || index >= names.size()) return;
    names.swapItemsAt(index, to);
    list->setList(index, names[index]);
    list->setList(to, names[to]);
    // The selection follows the name, so repeated clicks keep moving the same one.
    list->setListIndex(to);
    list->setSelected(to, true);
    list->Refresh();
    StoreReferenceOrder(kindIndex);
  } catch (const std::exception& e) {
    reportError(e);
  }
}

void frmdman::Command31_Click(int index) { moveTrackReference(index, -1); }
void frmdman::Command32_Click(int index) { moveTrackReference(index, +1); }

// Writes the order held in trackRefs_ for the clicked track. The table's line and the file's line
// are each rearranged from their own text, so neither is overwritten with the other. Without a
// live table entry only the file is changed.
void frmdman::StoreReferenceOrder(int kindIndex) {
  if (!clickedRow_ || !clickedRow_->music) return;
  const ManagerRow row = *clickedRow_;
  const QString head = referenceHead(QLatin1String(kKindNames[kindIndex]));
  const QStringList& names = trackRefs_[size_t(kindIndex)];
  const int id = resolvedId(row);
  std::vector<QString>& lines = trackLines(kindIndex);
  if (id > 0 && size_t(id) < lines.size())
    lines[size_t(id)] = orderedReferenceLine(lines[size_t(id)], head, names);
  const QString file = findTrackInfoFile(gPaths[4], rowTrackName(row));
  if (file.isEmpty()) return;
  TrackInfoFile::rewriteListLine(file, kindIndex, [&](const QString& fileLine) {
    return orderedReferenceLine(fileLine, head, names);
  });
}

// ---- Hand-offs and close ----------------------------------------------------------------------

void frmdman::Command10_Click() {
  // New, Rename and Delete all open the same form. It can ask for the operation through
  // LibraryManagerLink, so the value has to be set before the form opens.
  referenceOperation_ = QStringLiteral("New");
  Label4->setCaption(referenceOperation_);
  openDisabled(QStringLiteral("frmdbfed"));
}

void frmdman::Command9_Click() {
  // Both values mean that no name is chosen: "None" after a fill, empty after a change of kind.
  if (SelectedReference == QLatin1String("None") || SelectedReference.isEmpty()) return;
  if (isReservedName(SelectedReference)) {
    MsgBox(QStringLiteral("Cannot Rename ") + SelectedReference +
           QStringLiteral(" It is Required By The System !"));
    return;
  }
  referenceOperation_ = QStringLiteral("Ren");
  Label4->setCaption(referenceOperation_);
  openDisabled(QStringLiteral("frmdbfed"));
}

void frmdman::Command2_Click() {
  if (SelectedReference == QLatin1String("None") || SelectedReference.isEmpty()) return;
  if (isReservedName(SelectedReference)) {
    MsgBox(QStringLiteral("Cannot Delete ") + SelectedReference +
           QStringLiteral(" It is Required By  ") + kAppTitle);
    return;
  }
  referenceOperation_ = QStringLiteral("Del");
  Label4->setCaption(referenceOperation_);
  openDisabled(QStringLiteral("frmdbfed"));
}

void frmdman::Command5_Click() {
  try {
    ListItem* item = ListView1->SelectedItem();
    // The list's current item need not be selected, for instance after a clear; the first selected
    // row is then taken instead.
    if (!item || !item->Selected()) item = firstSelectedItem();
    const ManagerRow* row = rowOf(item);
    if (!row) return;
    // The row's text and id are put into the labels before the editor opens, so they describe this
    // row and not the one clicked last.
    Label3->setCaption(row->text);
    Label14->setCaption(QString::number(row->ref));
    openDisabled(QStringLiteral("frmfileed"));
  } catch (const std::exception& e) {
    reportError(e, QStringLiteral(" dmaned"));
  }
}

void frmdman::Cmdimport_Click() {
  releasePreview();
  openDisabled(QStringLiteral("frmCDview"));
}

void frmdman::Command4_Click() {
  if (gCdPlayerInUse || !isRegistered(QStringLiteral("frmVBCDRip"))) return;
  // Set only once the ripper is known to be free and registered, so a refused click leaves the
  // value as it was.
  gRipperCaller = 2;
  openDisabled(QStringLiteral("frmVBCDRip"));
}

// Makes up to two offers before closing, first the tracks waiting in the utility folder, then the
// volume. Accepting one starts that work and leaves this window open; declining goes on to the
// next step. Both are made in the music view only.
void frmdman::Command6_Click() {
  try {
    const bool music = musicView();
    if (music && gUtilityFileCount > 0 && isRegistered(QStringLiteral("FrmTransfer"))) {
      if (MsgBox(QStringLiteral("There Are ") + QString::number(gUtilityFileCount) +
                     QStringLiteral(" Tracks in the Utility Folder !\nMove them into the Data "
                                    "base Now ?"),
                 vbYesNo | vbQuestion) == vbYes) {
        gRipperCaller = 0;
        openDisabled(QStringLiteral("FrmTransfer"));
        return;
      }
    }
    if (music && levelling_) {
      int unlevelled = 0;
      ListItemCollection items = ListView1->ListItems();
      for (int i = 1; i <= items.Count(); ++i) {
        const ManagerRow* row = rowOf(items.Item(i));
        const int id = row ? resolvedId(*row) : 0;
        // A gain of "?" marks a track whose volume has not been unified. Only listed rows are
        // examined, so under a filter the number covers the filtered tracks alone.
        if (id > 0 && size_t(id) < gTrackGain.size() && gTrackGain[size_t(id)] == u'?')
          ++unlevelled;
      }
      if (unlevelled > 0 &&
          MsgBox(QString::number(unlevelled) +
                     QStringLiteral(" Track/s have not had Volume Unified\nUnify Now?"),
                 vbYesNo | vbQuestion) == vbYes) {
        Command8_Click();
        return;
      }
    }
    // This is a request: Form_Unload can still refuse it through its cancel argument.
    unload(*this);
  } catch (const std::exception& e) {
    reportError(e);
  }
}

}  // namespace tarvo
