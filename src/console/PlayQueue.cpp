#include "console/PlayQueue.h"

#include <QBrush>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/GroupScript.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/DeckState.h"
#include "console/TrackFileReach.h"
#include "library/EditorFields.h"
#include "library/TrackHolders.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/InputHold.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// Whole seconds of a track's length, fraction dropped; 0 for an id outside the track table.
int32_t wholeSeconds(long long trackId) {
  if (!isValidTrackId(trackId)) return 0;
  const double seconds = gTrackDuration[size_t(trackId)];
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<int32_t>(std::min(Fix(seconds), 2147483647.0));
}

// The last column of a track's row: its length as minutes and seconds ("03:45", "125:07") in the
// timings view, else its main genre, or `none` when it has none (the rows the queue adds write
// "UnDefined", the genres view "Undefined").
QString infoColumnText(size_t id, bool timings, const QString& none) {
  if (!timings) {
    const QString genre = MainGenre(gTrackCategories[id]);
    return genre.isEmpty() ? none : genre;
  }
  const double length = gTrackDuration[id];
  const long long s =
      std::isfinite(length) && length > 0 ? SaturatingCast<long long>(Round(length)) : 0;
  return QStringLiteral("%1:%2")
      .arg(s / 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void addQueueSeconds(int32_t seconds) {
  const long long total = static_cast<long long>(gQueueSeconds) + seconds;
  gQueueSeconds = static_cast<int32_t>(std::clamp(total, 0LL, 2147483647LL));
}

// A track id written in a text column: the numeric value of the text, when it is a whole number.
std::optional<long long> idFromText(const QString& text) {
  if (!IsNumeric(text)) return std::nullopt;
  const double v = CDbl(text);
  if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9.0e15) return std::nullopt;
  return static_cast<long long>(v);
}

// The queue shown by each queue list.
QHash<const QTreeWidget*, PlayQueue*>& queueLists() {
  static QHash<const QTreeWidget*, PlayQueue*> lists;
  return lists;
}

// The columns a coloured row is drawn in (besides its text).
constexpr int kColouredColumns[] = {qcComment, qcDate, qcHi, qcBpm, qcGenre};
// The columns the queue writes (column 5, "Plist Data", stays empty).
constexpr int kWrittenColumns[] = {qcComment, qcDate,    qcHi,   qcBpm,
                                   qcPath,    qcReqData, qcMref, qcGenre};

// Draws a selected row with the row's own text colour, so that the selection keeps its mark
// visible; the band behind it is the palette's highlight. Rows stay one line high like every
// list's (a request row's texts hold line breaks).
class KeepRowColourDelegate : public OneLineRowDelegate {
 public:
  using OneLineRowDelegate::OneLineRowDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    OneLineRowDelegate::initStyleOption(option, index);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      option->palette.setBrush(group, QPalette::HighlightedText,
                               option->palette.brush(group, QPalette::Text));
  }
};

}  // namespace

void applyQueueListLook(ListView& list) {
  // The selection stays shown out of focus: the row just loaded is usually the selected one.
  list.setHideSelection(false);
  QPalette p = list.palette();
  const QColor back = toQColor(kQueueBackColor), text = toQColor(kQueueTextColor),
               band = toQColor(kQueueSelectionColor);
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Base, back);
    p.setColor(group, QPalette::AlternateBase, back);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Highlight, band);
    p.setColor(group, QPalette::HighlightedText, text);
  }
  list.setPalette(p);
  list.setItemDelegate(new KeepRowColourDelegate(&list));
}

QString MainGenre(const QString& categories) {
  const QStringList parts = Split(categories, QStringLiteral(","));
  for (int i = 1; i < parts.size(); ++i)
    if (!parts[i].startsWith(u'~')) return parts[i];
  return QString();
}

QueueEntry QueueEntry::forTrack(long long trackId, const QString& text, const QString& comment) {
  if (!isValidTrackId(trackId))
    throw VbError(vbErrSubscriptOutOfRange, QString(), QStringLiteral("Subscript out of range"));
  const size_t id = size_t(trackId);
  QueueEntry e;
  e.text = text;
  e.comment = comment;
  e.date = gTrackDate[id];
  e.hiPos = gTrackHiPos[id];
  e.bpm = gTrackBpm[id];
  e.path = gTrackPath[id];
  e.trackId = trackId;
  e.mainGenre = MainGenre(gTrackCategories[id]);
  if (e.mainGenre.isEmpty()) e.mainGenre = QStringLiteral("UnDefined");
  return e;
}

// ---- Construction ----

PlayQueue::PlayQueue() : PlayQueue(Controls(), Host()) {}

PlayQueue::PlayQueue(Controls controls, Host host) : host_(std::move(host)) {
  auto own = [this](auto* given, auto make) {
    if (given) return given;
    auto* made = make();
    owned_.emplace_back(made);
    return made;
  };
  list_ =
      own(controls.ListView2, [] { return new ListView(nullptr, QStringLiteral("ListView2")); });
  scripts_ = own(controls.List3, [] { return new ListBox(nullptr, QStringLiteral("List3")); });
  name_ = own(controls.Text5, [] { return new TextBox(nullptr, QStringLiteral("Text5")); });
  panel_ =
      own(controls.Picture1_4, [] { return new PictureBox(nullptr, QStringLiteral("Picture1")); });
  lastLabel_ =
      own(controls.LblLastQue, [] { return new Label(nullptr, QStringLiteral("LblLastQue")); });
  infoButton_ = own(controls.Command11,
                    [] { return new CommandButton(nullptr, QStringLiteral("Command11")); });
  queueLists().insert(list_.data(), this);

  setupColumns();
  applyQueueListLook(*list_);
  list_->setMultiSelect(false);
  list_->setFullRowSelect(true);
  list_->setSorted(false);
  list_->onColumnClick = [this](int column) { ListView2_ColumnClick(column); };
  list_->onItemClick = [this](ListItem* item) { ListView2_ItemClick(item); };

  // The state of the console's load: an empty standard list without a name.
  model_.setListName(kEmptyQueueName);
  sortHeader_ = kQueueHeaderStart;
  nextInfo_ = QStringLiteral("Timings");
  bindControls();
  lastLabel_->setCaption(QStringLiteral("0"));
  if (count() == 0) gQueueSeconds = 0;
}

PlayQueue::~PlayQueue() {
  // Controls given by a form may outlive the queue: they call into it no more.
  if (name_) name_->onChange = nullptr;
  if (list_) {
    list_->onColumnClick = nullptr;
    list_->onItemClick = nullptr;
  }
  for (auto it = queueLists().begin(); it != queueLists().end();)
    it = it.value() == this ? queueLists().erase(it) : std::next(it);
}

// ---- The controls as views of the model ----

void PlayQueue::bindControls() {
  QObject::connect(&model_, &QueueModel::rowInserted, list_, [this](int index) {
    list_->ListItems().Add(index, QString(), model_.row(index).text);
    renderRow(index);
  });
  QObject::connect(&model_, &QueueModel::rowRemoved, list_,
                   [this](int index) { list_->ListItems().Remove(index); });
  QObject::connect(&model_, &QueueModel::rowChanged, list_,
                   [this](int index) { renderRow(index); });
  QObject::connect(&model_, &QueueModel::reordered, list_,
                   [this](const QVector<int>& order) { renderReorder(order); });
  QObject::connect(&model_, &QueueModel::cleared, list_, [this] { list_->ListItems().Clear(); });
  QObject::connect(&model_, &QueueModel::listNameChanged, name_,
                   [this] { name_->setText(model_.listName()); });
  QObject::connect(&model_, &QueueModel::listFolderChanged, list_,
                   [this] { list_->setTag(model_.listFolder()); });
  QObject::connect(&model_, &QueueModel::groupPlaylistChanged, panel_, [this] {
    panel_->setTag(model_.groupPlaylist() ? QStringLiteral("1") : QStringLiteral("0"));
  });
  QObject::connect(&model_, &QueueModel::groupScriptsChanged, scripts_, [this] {
    scripts_->Clear();
    for (const QString& line : model_.groupScripts()) scripts_->AddItem(line);
  });
  // The name box is also typed into: what the DJ types is the list's name.
  name_->onChange = [this] { model_.setListName(name_->Text()); };
  renderAll();
}

void PlayQueue::renderAll() {
  list_->ListItems().Clear();
  for (int i = 1; i <= model_.count(); ++i) {
    list_->ListItems().Add(i, QString(), model_.row(i).text);
    renderRow(i);
  }
  name_->setText(model_.listName());
  list_->setTag(model_.listFolder());
  panel_->setTag(model_.groupPlaylist() ? QStringLiteral("1") : QStringLiteral("0"));
  scripts_->Clear();
  for (const QString& line : model_.groupScripts()) scripts_->AddItem(line);
  infoButton_->setCaption(nextInfo_);
}

void PlayQueue::renderRow(int index) {
  const QueueRow& r = model_.row(index);
  ListItem* item = list_->ListItems().Item(index);
  item->setText(0, r.text);
  for (int c : kWrittenColumns) item->setSubItems(c, r.column(c));
  item->setTag(QString::number(r.position));
  const std::optional<VbColorValue> color = r.shownColor();
  const QBrush brush = color ? QBrush(toQColor(*color)) : QBrush();
  item->setForeground(0, brush);
  for (int c : kColouredColumns) item->setForeground(c, brush);
}

void PlayQueue::renderReorder(const QVector<int>& order) {
  // The row objects move with their rows, so the selection and the focused row stay on them.
  auto* current = static_cast<ListItem*>(list_->currentItem());
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  std::vector<QTreeWidgetItem*> rows;
  while (list_->topLevelItemCount() > 0) rows.push_back(list_->takeTopLevelItem(0));
  for (int from : order) list_->addTopLevelItem(rows[size_t(from - 1)]);
  list_->clearSelection();
  if (current) list_->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* item : selected) item->setSelected(true);
}

void PlayQueue::setupColumns() {
  auto headers = list_->ColumnHeaders();
  if (headers.Count() > 0) {
    // Laid out by its form: only the centred columns are made sure of.
    if (headers.Count() > qcBpm) {
      headers.Item(qcHi + 1).setAlignment(lvwColumnCenter);
      headers.Item(qcBpm + 1).setAlignment(lvwColumnCenter);
    }
    return;
  }
  struct Column {
    const char* text;
    int width;
    int alignment;
  };
  static const Column kColumns[] = {
      {"Tracks (By Position Or Contents)", 3000, lvwColumnLeft},
      {"Comment", 1250, lvwColumnLeft},
      {"Date", 900, lvwColumnLeft},
      {"Hi", 400, lvwColumnCenter},
      {"Bpm", 500, lvwColumnCenter},
      {"Plist Data", 0, lvwColumnLeft},
      {"path", 0, lvwColumnLeft},
      {"Reqdata", 0, lvwColumnLeft},
      {"Mref", 0, lvwColumnLeft},
      {"Main Genre", 1300, lvwColumnLeft},
  };
  for (const Column& c : kColumns)
    headers.Add(0, QString(), QString::fromLatin1(c.text), c.width, c.alignment);
}

// ---- State ----

int PlayQueue::count() const { return model_.count(); }

ListItem* PlayQueue::row(int index) const {
  if (index < 1 || index > count()) return nullptr;
  return list_->ListItems().Item(index);
}

ListItem* PlayQueue::selectedRow() const {
  ListItem* item = list_->SelectedItem();
  if (!item || !item->isSelected()) return nullptr;
  return item;
}

QString PlayQueue::listName() const { return model_.listName(); }
void PlayQueue::setListName(const QString& name) { model_.setListName(name); }
QString PlayQueue::listFolder() const { return model_.listFolder(); }
void PlayQueue::setListFolder(const QString& folder) { model_.setListFolder(folder); }

double PlayQueue::groupFlagValue() const { return model_.groupPlaylist() ? 1 : 0; }

void PlayQueue::setGroupFlag(bool group) { model_.setGroupPlaylist(group); }

void PlayQueue::setLastQueueIndex(int index) {
  gLastQueueIndex = index;
  lastLabel_->setCaption(QString::number(index));
}

void PlayQueue::setRequest(int index, bool request) {
  model_.update(index, [&](QueueRow& r) { r.request = request; });
}

PlayQueue* PlayQueue::queueOf(const ListItem* item) {
  if (!item) return nullptr;
  PlayQueue* queue = queueLists().value(item->treeWidget());
  if (!queue || item->Index() < 1 || item->Index() > queue->count()) return nullptr;
  return queue;
}

int PlayQueue::position(const ListItem* item) {
  const PlayQueue* queue = queueOf(item);
  return queue ? queue->entry(item->Index()).position : 0;
}

std::optional<int> PlayQueue::trackIdOf(const ListItem* item) {
  const PlayQueue* queue = queueOf(item);
  if (!queue) return std::nullopt;
  const int id = queue->entry(item->Index()).trackId;
  if (!isValidTrackId(id)) return std::nullopt;
  return id;
}

std::optional<VbColorValue> PlayQueue::rowColor(const ListItem* item) {
  const PlayQueue* queue = queueOf(item);
  if (!queue) return std::nullopt;
  return queue->entry(item->Index()).shownColor();
}

void PlayQueue::setRowColor(ListItem* item, VbColorValue color, std::initializer_list<int>) {
  PlayQueue* queue = queueOf(item);
  if (!queue) return;
  queue->model_.update(item->Index(), [&](QueueRow& r) {
    r.request = color == kQueueRequestColor;
    r.color = color;
  });
}

bool PlayQueue::isRequestRow(const ListItem* item) {
  const PlayQueue* queue = queueOf(item);
  return queue && queue->entry(item->Index()).request;
}

bool PlayQueue::positionsValid() const { return model_.positionsValid(); }

// ---- Writers ----

ListItem* PlayQueue::appendRow(const QueueEntry& entry) {
  if (entry.trackId != 0 && !isValidTrackId(entry.trackId)) return nullptr;
  QueueRow r;
  r.text = entry.text;
  r.comment = entry.comment;
  r.date = entry.date;
  r.hiPos = entry.hiPos;
  r.bpm = entry.bpm;
  r.path = entry.path;
  r.requestData = entry.requestData;
  r.trackId = static_cast<int>(entry.trackId);
  r.info = entry.mainGenre;
  r.color = entry.color;
  r.request = entry.request || entry.color == kQueueRequestColor;
  // The row remembers what it added, so that its removal takes off exactly that, even when a
  // library reload has since changed or removed the track.
  if (entry.trackId != 0) r.secondsAdded = wholeSeconds(entry.trackId);
  const int32_t seconds = r.secondsAdded;
  const int index = model_.append(std::move(r));
  addQueueSeconds(seconds);
  return row(index);
}

ListItem* PlayQueue::appendSoundBite(const QString& name, const QString& path) {
  QueueEntry e;
  e.text = name;
  e.comment = QStringLiteral("Sound Bite");
  e.date = e.hiPos = e.bpm = e.mainGenre = QStringLiteral("N/A");
  e.path = path;
  e.trackId = 0;
  e.color = kQueueSoundBiteColor;
  return appendRow(e);
}

ListItem* PlayQueue::findTrack(long long trackId) const { return row(model_.findTrack(trackId)); }

ListItem* PlayQueue::findPath(const QString& path) const { return row(model_.findPath(path)); }

void PlayQueue::removeRow(int index) {
  if (index < 1 || index > count()) return;
  addQueueSeconds(-model_.remove(index).secondsAdded);
}

namespace {
bool rowOfTrack(const QueueRow& row, long long trackId, const QString& path) {
  return (trackId != 0 && row.trackId == trackId) || (!path.isEmpty() && row.path == path);
}
}  // namespace

int PlayQueue::followTrackRename(long long trackId, const QString& oldPath, const QString& newPath,
                                 const QString& newText) {
  int changed = 0;
  for (int i = 1; i <= count(); ++i) {
    if (!rowOfTrack(entry(i), trackId, oldPath)) continue;
    model_.update(i, [&](QueueRow& row) {
      row.path = newPath;
      if (row.trackId != 0) row.text = newText;
    });
    ++changed;
  }
  return changed;
}

int PlayQueue::followTrackValues(long long trackId, const QString& path) {
  int changed = 0;
  const bool timings = nextInfo_ == QLatin1String("Genres");
  for (int i = 1; i <= count(); ++i) {
    const QueueRow& row = entry(i);
    if (row.trackId == 0 || !rowOfTrack(row, trackId, path)) continue;
    const long long live = isLiveTrack(trackId) ? trackId : row.trackId;
    if (!isLiveTrack(live)) continue;
    const size_t id = size_t(live);
    const QString info = infoColumnText(id, timings, QStringLiteral("UnDefined"));
    model_.update(i, [&](QueueRow& r) {
      r.date = gTrackDate[id];
      r.hiPos = gTrackHiPos[id];
      r.bpm = gTrackBpm[id];
      r.info = info;
    });
    ++changed;
  }
  return changed;
}

QStringList PlayQueue::scriptIdsOfTrack(long long trackId, const QString& path) const {
  QStringList ids;
  if (trackId != 0) ids << QString::number(trackId);
  for (int i = 1; i <= count(); ++i) {
    const QueueRow& row = entry(i);
    if (row.trackId != 0 && rowOfTrack(row, trackId, path) &&
        !ids.contains(QString::number(row.trackId)))
      ids << QString::number(row.trackId);
  }
  return ids;
}

int PlayQueue::removeTrackRows(long long trackId, const QString& path) {
  int removed = 0;
  // The tracks whose rows go, as the group scripts name them.
  const QStringList ids = scriptIdsOfTrack(trackId, path);
  for (int i = count(); i >= 1; --i) {
    if (!rowOfTrack(entry(i), trackId, path)) continue;
    removeRow(i);
    ++removed;
  }
  // A group playlist's replay would otherwise start, fade and stop decks for a track it can no
  // longer load: the track's elements leave the group scripts too (the replay matches the id as
  // text, trimmed, as here).
  const QStringList scripts = groupScripts();
  if (!scripts.isEmpty() && !ids.isEmpty()) {
    QStringList left;
    for (const std::optional<QString>& script :
         withoutScriptElements(scripts, [&ids](int, const QStringList& fields) {
           return fields.size() > 2 && ids.contains(fields[2].trimmed());
         })) {
      if (script) left << *script;
    }
    if (left != scripts) setGroupScripts(left);
  }
  return removed;
}

void PlayQueue::followTrackIds(const TrackIdMap& map) {
  if (map.identity()) return;
  for (int i = 1; i <= count(); ++i) {
    const long long now = map.newId(entry(i).trackId);
    if (now != entry(i).trackId) model_.update(i, [now](QueueRow& r) { r.trackId = int(now); });
  }
  const QStringList scripts = groupScripts();
  if (scripts.isEmpty()) return;
  QStringList left;
  for (const std::optional<QString>& script :
       withTrackIdsChanged(scripts, [&map](long long id) { return map.newId(id); }))
    if (script) left << *script;
  if (left != scripts) setGroupScripts(left);
}

void PlayQueue::removeAllRows() {
  model_.clear();
  gQueueSeconds = 0;
}

void PlayQueue::clearForNewList() {
  setListName(kEmptyQueueName);
  removeAllRows();
  setGroupFlag(false);
}

void PlayQueue::clearQueue() {
  clearForNewList();
  setLastQueueIndex(-1);
}

bool PlayQueue::confirmReplaceGroupPlaylist(const QString& firstLine) {
  if (count() == 0 || !holdsGroupPlaylist()) return true;
  const int answer = MsgBox(firstLine + kCrLf + QStringLiteral("Clear Group Playlist ") +
                                listName() + QStringLiteral(" ?"),
                            vbYesNo + vbInformation);
  if (answer != vbYes) return false;
  clearForNewList();
  return true;
}

void PlayQueue::repaint() { list_->viewport()->update(); }

// ---- Add To Queue ----

void PlayQueue::Command31_Click(ListView& libraryList, CommandButton* Command30) {
  try {
    if (gGroupPlayOn) return;
    if (libraryList.ListItems().Count() == 0) return;
    if (!confirmReplaceGroupPlaylist()) return;
    auto library = libraryList.ListItems();
    for (int i = 1; i <= library.Count(); ++i) {
      ListItem* source = library.Item(i);
      if (!source->isSelected()) continue;
      const QString path = source->text(4);
      const QString mref = source->text(5);
      if (!gFso.FileExists(path)) {
        source->setSelected(false);
        continue;
      }
      const auto id = idFromText(mref);
      if (ListItem* existing = id ? findTrack(*id) : nullptr) {
        list_->setSelectedItem(existing);
        existing->setSelected(true);
        existing->EnsureVisible();
        source->setSelected(false);
        continue;
      }
      // A library row whose id no longer names a track is not queued.
      if (!id || !isValidTrackId(*id)) {
        source->setSelected(false);
        continue;
      }
      QueueEntry e;
      e.text = source->text(0);
      e.comment = QStringLiteral("Play Me");
      e.date = source->text(1);
      e.hiPos = source->text(2);
      e.bpm = source->text(3);
      e.path = path;
      e.trackId = *id;
      e.mainGenre = source->text(6);
      ListItem* added = appendRow(e);
      if (added) {
        added->EnsureVisible();
        repaint();
        if (!gAutoPlayOn) {
          list_->setSelectedItem(added);
          added->setSelected(true);
        }
      }
      source->setSelected(false);
    }
    if (Command30) Command30->setCaption(QStringLiteral("Select All"));
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conaddplay"), e);
  }
}

// ---- Sort ----

void PlayQueue::ListView2_ColumnClick(int column) {
  try {
    if (holdsGroupPlaylist() || gAutoPlayOn) return;
    const int k = column;
    if (k < 1 || k > list_->ColumnHeaders().Count()) return;
    if (k > 1) {
      model_.sortByColumn(k - 1, k == 3);
    } else if (sortHeader_ == kQueueHeaderByContents) {
      model_.restoreOrderOfAddition();
      setSortHeader(kQueueHeaderByPosition);
    } else {
      model_.sortByColumn(0, false);
      setSortHeader(kQueueHeaderByContents);
    }
    repaint();
  } catch (const std::exception&) {
  }
}

void PlayQueue::setSortHeader(const QString& text) {
  sortHeader_ = text;
  list_->ColumnHeaders().Item(1).setText(text);
}

// ---- Remember, focus, timings/genres ----

void PlayQueue::ListView2_ItemClick(ListItem* item) {
  if (!item) return;
  setLastQueueIndex(item->Index());
}

void PlayQueue::ListView2_GotFocus() { repaint(); }

void PlayQueue::Command11_Click() {
  if (count() == 0) return;
  const QString mode = nextInfo_;
  FillQueueInfoColumn(mode);
  nextInfo_ =
      mode == QLatin1String("Timings") ? QStringLiteral("Genres") : QStringLiteral("Timings");
  infoButton_->setCaption(nextInfo_);
}

void PlayQueue::FillQueueInfoColumn(const QString& mode) {
  try {
    list_->ColumnHeaders().Item(qcGenre + 1).setText(mode);
    const bool timings = mode == QLatin1String("Timings");
    for (int i = 1; i <= count(); ++i) {
      // Rows that name no track of the table (sound bites, tracks a reload removed) keep
      // what they show.
      const int id = entry(i).trackId;
      if (!isValidTrackId(id)) continue;
      const QString info = infoColumnText(size_t(id), timings, QStringLiteral("Undefined"));
      model_.update(i, [&](QueueRow& r) { r.info = info; });
    }
    repaint();
  } catch (const std::exception&) {
  }
}

// ---- Edit, cut, clear, move ----

namespace {

// The file of the earlier layout (any extension but the information file's, or none) that holds
// a track's information while it waits for the one-time upgrade; empty when there is none.
QString earlierLayoutFile(const QString& folder, const QString& trackName) {
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    const QFileInfo file(it.next());
    const QString name = file.fileName();
    if (name.startsWith(u'.')) continue;
    const QString base = file.completeBaseName();
    if (base.compare(trackName, Qt::CaseInsensitive) != 0) continue;
    if (name.size() > base.size() &&
        file.suffix().compare(QLatin1String(kTrackInfoExtension), Qt::CaseInsensitive) == 0)
      continue;
    return file.filePath();
  }
  return {};
}

}  // namespace

// What the queue's Edit finds of a row's files, looked at beside the event loop.
struct QueueEditCheck {
  enum class Found {
    Editable,        // the music file and its track information file are there and read
    Jingle,          // a sound bite's row (no track id): no track information file
    InfoUnreadable,  // the track information file is missing or does not read (`message`: why)
    EarlierLayout,   // the information is in a file of the earlier layout
    OutOfReach,      // the music file's folder cannot be reached
    Gone,            // the music file is not there
    Failed,          // the look raised `error`
  };
  uint64_t number = 0;  // which Edit
  // The row as Edit found it: its serial, its file and its track id.
  uint64_t serial = 0;
  QString path;
  long long trackId = 0;
  Found found = Found::Gone;
  QString message;
  std::exception_ptr error;
};

namespace {

// Looks at the files Edit needs of the row (its music file, the track information file in
// `infoFolder`). On any thread; raises nothing.
void lookAtEditedFiles(QueueEditCheck& check, const QString& infoFolder) {
  using Found = QueueEditCheck::Found;
  try {
    const FileSystemObject fso;
    const QString& p = check.path;
    if (!p.isEmpty() && fso.FileExists(p)) {
      // A jingle (a sound bite's row, which has no track id) has no track information file.
      if (check.trackId == 0) {
        check.found = Found::Jingle;
        return;
      }
      const QString base = fso.GetBaseName(p);
      const QString info = findTrackInfoFile(infoFolder, base);
      TrackInfoReadResult read;
      if (info.isEmpty()) {
        if (!earlierLayoutFile(infoFolder, base).isEmpty()) {
          check.found = Found::EarlierLayout;
          return;
        }
        read.message = QStringLiteral("File not found: ") + trackInfoFileName(infoFolder, base);
      } else {
        read = TrackInfoFile::read(info);
      }
      if (read.status == TrackInfoStatus::Missing || read.status == TrackInfoStatus::Unreadable) {
        check.found = Found::InfoUnreadable;
        check.message = read.message;
        return;
      }
      check.found = Found::Editable;
      return;
    }
    check.found = !p.isEmpty() && trackFileReach(p).state == FileReach::OutOfReach
                      ? Found::OutOfReach
                      : Found::Gone;
  } catch (...) {
    check.found = Found::Failed;
    check.error = std::current_exception();
  }
}

}  // namespace

bool PlayQueue::CanEditQueueRow() const {
  return count() > 0 && selectedRow() != nullptr && !fadeRunning();
}

bool PlayQueue::QueueHasRequests() const {
  for (int i = count(); i >= 1; --i)
    if (entry(i).request) return true;
  return false;
}

void PlayQueue::CmdClEdit_Click() {
  try {
    if (!CanEditQueueRow()) return;
    const QueueRow& row = entry(selectedRow()->Index());
    auto check = std::make_shared<QueueEditCheck>();
    check->number = ++editChecks_;
    check->serial = row.serial;
    check->path = row.path;
    check->trackId = row.trackId;
    ++editChecksOut_;
    RunBesideTheEventLoop(
        list_.data(), [check, folder = gPaths[4]] { lookAtEditedFiles(*check, folder); },
        [this, alive = std::weak_ptr<const bool>(alive_), check] {
          if (!alive.expired()) actOnEditCheck(*check);
        });
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conc24"), e);
  }
}

void PlayQueue::actOnEditCheck(const QueueEditCheck& check) {
  // Not inside a wait of another procedure for the disk (it may be walking the queue): once the
  // wait is over.
  if (waitingForWork()) {
    afterWaits(list_.data(), [this, alive = std::weak_ptr<const bool>(alive_), check] {
      if (alive.expired()) return;
      runHandler(list_.data(), "Read", [&] { actOnEditCheck(check); });
    });
    return;
  }
  --editChecksOut_;
  // A later Edit makes this one's look old: one editor opens, or one box shows, for the last.
  if (check.number != editChecks_) return;
  try {
    // Only for the row Edit was clicked on, still selected and naming the same file, and only
    // while the queue could take the click: the DJ may have cut, moved or selected rows, locked
    // the screen or opened a form meanwhile, or a fade may have begun. What came for another row
    // is dropped.
    if (!list_ || !list_->isEnabled() || !CanEditQueueRow()) return;
    const int r = selectedRow()->Index();
    const QueueRow& row = entry(r);
    if (row.serial != check.serial || row.path != check.path || row.trackId != check.trackId)
      return;
    switch (check.found) {
      case QueueEditCheck::Found::Failed:
        std::rethrow_exception(check.error);
      case QueueEditCheck::Found::Jingle:
        MsgBox(QStringLiteral("A Jingle Has No Track Information To Edit !"), vbOKOnly);
        return;
      case QueueEditCheck::Found::EarlierLayout:
        // Its information is in a file of the earlier layout, which the library lists it from
        // until the one-time upgrade converts it: there is nothing the editor could save to yet.
        MsgBox(QStringLiteral("The Track Information File Of ") + row.text +
                   QStringLiteral(" Still Has The Layout Of An Earlier Version And Waits For "
                                  "The Upgrade, Which Is Offered At The Next Start.") +
                   kCrLf +
                   QStringLiteral("Its Track Data Can Be Edited Once The Upgrade Has "
                                  "Converted It."),
               vbOKOnly);
        return;
      case QueueEditCheck::Found::InfoUnreadable:
        // An editor opened on a file it cannot read would show the track edited before: the DJ
        // is told instead. A damaged file is the editor's to report.
        MsgBox(QStringLiteral("The Track Information File Of ") + row.text +
                   QStringLiteral(" Cannot Be Read !") + kCrLf + check.message,
               vbOKOnly);
        return;
      case QueueEditCheck::Found::Editable:
        setLastQueueIndex(r);
        if (host_.openEditor) host_.openEditor(groupFlagValue() != 0);
        return;
      case QueueEditCheck::Found::OutOfReach:
        // A file whose folder cannot be reached (its disk pulled out) is not gone: the row stays.
        MsgBox(QStringLiteral("The Requested Track ") + row.text +
                   QStringLiteral(" Cannot Be Reached: Its Folder ") +
                   QDir::toNativeSeparators(gFso.GetParentFolderName(row.path)) +
                   QStringLiteral(" Cannot Be Reached (Is Its Disk Connected ?).") + kCrLf +
                   QStringLiteral("The Track Stays In The Queue."),
               vbOKOnly);
        return;
      case QueueEditCheck::Found::Gone: {
        // The box waits for the DJ: the row is found again by its serial when it is answered.
        const uint64_t serial = row.serial;
        MsgBox(QStringLiteral("The Requested Track ") + row.text +
                   QStringLiteral(" No Longer Exists !"),
               vbOKOnly);
        if (const int now = model_.findSerial(serial)) removeRow(now);
        return;
      }
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conc24"), e);
  }
}

void PlayQueue::CmdQueCut_Click() {
  try {
    if (gAutoPlayOn) return;
    if (!CanEditQueueRow()) return;
    const int r = selectedRow()->Index();
    removeRow(r);
    if (count() > 0) {
      ListItem* next = row(std::min(r, count()));
      list_->setSelectedItem(next);
      next->setSelected(true);
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conc7"), e);
  }
}

void PlayQueue::CmdQueClear_Click() {
  try {
    if (gAutoPlayOn) return;
    if (!CanEditQueueRow()) return;
    if (QueueHasRequests()) {
      const int answer =
          MsgBox(QStringLiteral("There Is/Are Unplayed Requests in the Queue ! ") + kCrLf +
                     QStringLiteral("Do you Want The Requests Cleared Too ?"),
                 vbYesNoCancel + vbQuestion);
      if (answer == vbYes) {
        clearQueue();
      } else if (answer == vbNo) {
        for (int i = count(); i >= 1; --i)
          if (!entry(i).request) removeRow(i);
      }
      return;
    }
    if (MsgBox(QStringLiteral("Clear The Play Queue ?"), vbOKCancel + vbQuestion) == vbOK)
      clearQueue();
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conc21"), e);
  }
}

void PlayQueue::moveSelected(int offset) {
  ListItem* moved = selectedRow();
  const int r = moved->Index();
  const int target = r + offset;
  if (target < 1 || target > count()) return;
  // The whole row moves: texts, colours and position travel together.
  model_.move(r, target);
  list_->setSelectedItem(moved);
  moved->setSelected(true);
  moved->EnsureVisible();
  repaint();
}

void PlayQueue::CmdQueUp_Click() {
  try {
    if (!CanEditQueueRow()) return;
    if (selectedRow()->Index() > 1) moveSelected(-1);
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("conc8"), e);
  }
}

void PlayQueue::CmdQueDown_Click() {
  try {
    if (!CanEditQueueRow()) return;
    if (selectedRow()->Index() < count()) moveSelected(1);
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("cm1"), e);
  }
}

// ---- Marks ----

void PlayQueue::MarkQueueRow(uint64_t queueRow, int mark) {
  try {
    if (previewMode()) return;
    // The row itself, not the first row of its track: rows share a track (a track queued twice,
    // sound bites and files of no library track, all id 0), and a deck may still hold a track of
    // rows a clear took away while the refilled queue holds that track again.
    const int index = model_.findSerial(queueRow);
    if (!index) return;
    QString text;
    VbColorValue color = vbGreen;
    switch (mark) {
      case qmFaded:
        text = QStringLiteral("Faded- ");
        color = vbWhite;
        break;
      case qmNowPlaying:
        text = QStringLiteral("Now Playing ");
        color = vbMagenta;
        break;
      case qmStopped:
        text = QStringLiteral("Stopped ");
        break;
      case qmPlayed:
        text = QStringLiteral("Played- ");
        break;
      case qmPassedOver:
        text = QStringLiteral("Passed Over ");
        color = vbRed;
        break;
      default:
        return;
    }
    const QTime now = host_.timeOfDay ? host_.timeOfDay() : QTime::currentTime();
    model_.update(index, [&](QueueRow& r) {
      r.comment = text + now.toString(QStringLiteral("H:mm"));
      r.mark = mark;
      r.color = color;
      // A request passed over has not been played: it stays one.
      if (mark == qmPassedOver) return;
      r.requestData.clear();
      r.request = false;
    });
    repaint();
  } catch (const std::exception& e) {
    MsgBox(describe(e));
  }
}

bool PlayQueue::IsRecentlyPlayed(int deck) const {
  try {
    if (previewMode() || !host_.decks) return false;
    const int index = model_.findSerial(host_.decks->queueRow(deck));
    if (!index) return false;
    return entry(index).mark == qmPlayed && host_.decks->status(deck) == dsStopped;
  } catch (const std::exception& e) {
    MsgBox(describe(e));
    return false;
  }
}

}  // namespace tarvo
