#include "console/PlayQueue.h"

#include <QBrush>
#include <algorithm>
#include <cmath>

#include "app/globals.h"
#include "library/TrackInfoFile.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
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

// Where a row keeps the whole seconds it added to gQueueSeconds.
constexpr int kCountedSecondsRole = Qt::UserRole + 1;

void setSub(ListItem* item, int column, const QString& text) { item->setSubItems(column, text); }

}  // namespace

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

  setupColumns();
  list_->setMultiSelect(false);
  list_->setFullRowSelect(true);
  list_->onColumnClick = [this](int column) { ListView2_ColumnClick(column); };
  list_->onItemClick = [this](ListItem* item) { ListView2_ItemClick(item); };

  // The state of the console's load: an empty standard list without a name.
  name_->setText(kEmptyQueueName);
  panel_->setTag(QStringLiteral("0"));
  lastLabel_->setCaption(QStringLiteral("0"));
  infoButton_->setCaption(QStringLiteral("Timings"));
  if (count() == 0) gQueueSeconds = 0;
}

PlayQueue::~PlayQueue() = default;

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
      {"Tracks (By Position Or Contents)", 2700, lvwColumnLeft},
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

int PlayQueue::count() const { return list_->ListItems().Count(); }

ListItem* PlayQueue::row(int index) const {
  if (index < 1 || index > count()) return nullptr;
  return list_->ListItems().Item(index);
}

ListItem* PlayQueue::selectedRow() const {
  ListItem* item = list_->SelectedItem();
  if (!item || !item->isSelected()) return nullptr;
  return item;
}

QString PlayQueue::listName() const { return name_->Text(); }
void PlayQueue::setListName(const QString& name) { name_->setText(name); }
QString PlayQueue::listFolder() const { return list_->Tag(); }
void PlayQueue::setListFolder(const QString& folder) { list_->setTag(folder); }

double PlayQueue::groupFlagValue() const { return Val(panel_->Tag()); }

void PlayQueue::setGroupFlag(bool group) {
  panel_->setTag(group ? QStringLiteral("1") : QStringLiteral("0"));
}

int PlayQueue::position(const ListItem* item) {
  const double v = Val(item->Tag());
  if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) return 0;
  return static_cast<int>(v);
}

std::optional<int> PlayQueue::trackIdOf(const ListItem* item) {
  const auto id = idFromText(item->text(qcMref));
  if (!id || !isValidTrackId(*id)) return std::nullopt;
  return static_cast<int>(*id);
}

std::optional<VbColorValue> PlayQueue::rowColor(const ListItem* item) {
  const QBrush brush = item->foreground(0);
  if (brush.style() == Qt::NoBrush) return std::nullopt;
  return fromQColor(brush.color());
}

void PlayQueue::setRowColor(ListItem* item, VbColorValue color,
                            std::initializer_list<int> columns) {
  const QBrush brush(toQColor(color));
  item->setForeground(0, brush);
  for (int c : columns) item->setForeground(c, brush);
}

bool PlayQueue::isRequestRow(const ListItem* item) {
  const auto color = rowColor(item);
  return color && *color == kQueueRequestColor;
}

bool PlayQueue::positionsValid() const {
  const int n = count();
  std::vector<bool> seen(size_t(n) + 1, false);
  for (int i = 1; i <= n; ++i) {
    const int p = position(row(i));
    if (p < 1 || p > n || seen[size_t(p)]) return false;
    seen[size_t(p)] = true;
  }
  return true;
}

// ---- Writers ----

ListItem* PlayQueue::appendRow(const QueueEntry& entry) {
  if (entry.trackId != 0 && !isValidTrackId(entry.trackId)) return nullptr;
  ListItem* item = list_->ListItems().Add(0, QString(), entry.text);
  item->setTag(QString::number(item->Index()));
  setSub(item, qcComment, entry.comment);
  setSub(item, qcDate, entry.date);
  setSub(item, qcHi, entry.hiPos);
  setSub(item, qcBpm, entry.bpm);
  setSub(item, qcPath, entry.path);
  setSub(item, qcReqData, entry.requestData);
  setSub(item, qcMref, QString::number(entry.trackId));
  setSub(item, qcGenre, entry.mainGenre);
  if (entry.color) setRowColor(item, *entry.color, {qcComment, qcDate, qcHi, qcBpm, qcGenre});
  if (entry.trackId != 0) {
    // The row remembers what it added, so that its removal takes off exactly that, even when a
    // library reload has since changed or removed the track.
    const int32_t seconds = wholeSeconds(entry.trackId);
    item->setData(0, kCountedSecondsRole, seconds);
    addQueueSeconds(seconds);
  }
  return item;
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

ListItem* PlayQueue::findTrack(long long trackId) const {
  for (int i = 1; i <= count(); ++i) {
    ListItem* item = row(i);
    const auto id = idFromText(item->text(qcMref));
    if (id && *id == trackId) return item;
  }
  return nullptr;
}

ListItem* PlayQueue::findPath(const QString& path) const {
  for (int i = 1; i <= count(); ++i)
    if (row(i)->text(qcPath) == path) return row(i);
  return nullptr;
}

void PlayQueue::lowerQueueSeconds(const ListItem* item) {
  if (item->text(qcMref).isEmpty()) return;
  const QVariant counted = item->data(0, kCountedSecondsRole);
  if (counted.isValid())
    addQueueSeconds(-counted.toInt());
  else if (const auto id = trackIdOf(item))  // a row written past appendRow
    addQueueSeconds(-wholeSeconds(*id));
}

void PlayQueue::removeRow(int index) {
  ListItem* item = row(index);
  if (!item) return;
  lowerQueueSeconds(item);
  const int q = position(item);
  list_->ListItems().Remove(index);
  for (int i = 1; i <= count(); ++i) {
    ListItem* other = row(i);
    const int p = position(other);
    if (p > q) other->setTag(QString::number(p - 1));
  }
}

void PlayQueue::removeAllRows() {
  list_->ListItems().Clear();
  gQueueSeconds = 0;
}

void PlayQueue::clearForNewList() {
  setListName(kEmptyQueueName);
  removeAllRows();
  setGroupFlag(false);
}

void PlayQueue::clearQueue() {
  clearForNewList();
  gLastQueueIndex = -1;
  lastLabel_->setCaption(QStringLiteral("-1"));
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
      if (ListItem* existing = [&]() -> ListItem* {
            for (int r = 1; r <= count(); ++r)
              if (row(r)->text(qcMref) == mref) return row(r);
            return nullptr;
          }()) {
        list_->setSelectedItem(existing);
        existing->setSelected(true);
        existing->EnsureVisible();
        source->setSelected(false);
        continue;
      }
      // A library row whose id no longer names a track is not queued.
      const auto id = idFromText(mref);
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
    MsgBox(describe(e) + QStringLiteral(" conaddplay"));
  }
}

// ---- Sort ----

void PlayQueue::ListView2_ColumnClick(int column) {
  try {
    if (holdsGroupPlaylist() || gAutoPlayOn) return;
    const int k = column;
    if (k < 1 || k > list_->ColumnHeaders().Count()) return;
    ColumnHeader first = list_->ColumnHeaders().Item(1);
    if (k > 1) {
      list_->setSortOrder(k == 3 ? lvwDescending : lvwAscending);
      list_->setSortKey(k - 1);
      list_->setSorted(true);
    } else if (first.Text() == kQueueHeaderByContents) {
      restoreOrderOfAddition();
      first.setText(kQueueHeaderByPosition);
    } else {
      list_->setSortOrder(lvwAscending);
      list_->setSortKey(0);
      list_->setSorted(true);
      first.setText(kQueueHeaderByContents);
    }
    repaint();
    list_->setSorted(false);
  } catch (const std::exception&) {
    list_->setSorted(false);
  }
}

void PlayQueue::restoreOrderOfAddition() {
  // Every row is taken out and put back in the order of its position; rows carry their texts,
  // colours and positions with them. A row whose position matches no place (only when the
  // positions were broken) goes after the others, so that no row is lost or doubled.
  ListItem* current = list_->SelectedItem();
  const bool currentSelected = current && current->isSelected();
  std::vector<QTreeWidgetItem*> rows;
  while (list_->topLevelItemCount() > 0) rows.push_back(list_->takeTopLevelItem(0));
  const int n = int(rows.size());
  std::vector<QTreeWidgetItem*> ordered;
  for (int p = 1; p <= n; ++p) {
    auto it = std::find_if(rows.begin(), rows.end(), [p](QTreeWidgetItem* r) {
      return r && position(static_cast<ListItem*>(r)) == p;
    });
    if (it != rows.end()) {
      ordered.push_back(*it);
      *it = nullptr;
    }
  }
  for (QTreeWidgetItem* r : rows)
    if (r) ordered.push_back(r);
  for (QTreeWidgetItem* r : ordered) list_->addTopLevelItem(r);
  if (current && currentSelected) {
    list_->setSelectedItem(current);
    current->setSelected(true);
  }
}

// ---- Remember, focus, timings/genres ----

void PlayQueue::ListView2_ItemClick(ListItem* item) {
  if (!item) return;
  gLastQueueIndex = item->Index();
  lastLabel_->setCaption(QString::number(gLastQueueIndex));
}

void PlayQueue::ListView2_GotFocus() { repaint(); }

void PlayQueue::Command11_Click() {
  if (count() == 0) return;
  const QString caption = infoButton_->Caption();
  FillQueueInfoColumn(caption);
  infoButton_->setCaption(caption == QLatin1String("Timings") ? QStringLiteral("Genres")
                                                              : QStringLiteral("Timings"));
}

void PlayQueue::FillQueueInfoColumn(const QString& mode) {
  try {
    list_->ColumnHeaders().Item(qcGenre + 1).setText(mode);
    const bool timings = mode == QLatin1String("Timings");
    for (int i = 1; i <= count(); ++i) {
      ListItem* item = row(i);
      // Rows that name no track of the table (sound bites, tracks a reload removed) keep
      // what they show.
      const auto id = trackIdOf(item);
      if (!id) continue;
      if (timings) {
        const double length = gTrackDuration[size_t(*id)];
        const long long s =
            std::isfinite(length) && length > 0 ? SaturatingCast<long long>(Round(length)) : 0;
        setSub(item, qcGenre,
               QStringLiteral("%1:%2")
                   .arg(s / 60, 2, 10, QLatin1Char('0'))
                   .arg(s % 60, 2, 10, QLatin1Char('0')));
      } else {
        QString genre = MainGenre(gTrackCategories[size_t(*id)]);
        if (genre.isEmpty()) genre = QStringLiteral("Undefined");
        setSub(item, qcGenre, genre);
      }
    }
    repaint();
  } catch (const std::exception&) {
  }
}

// ---- Edit, cut, clear, move ----

bool PlayQueue::CanEditQueueRow() const {
  return count() > 0 && selectedRow() != nullptr && !fadeRunning();
}

bool PlayQueue::QueueHasRequests() const {
  for (int i = count(); i >= 1; --i)
    if (isRequestRow(row(i))) return true;
  return false;
}

void PlayQueue::CmdClEdit_Click() {
  try {
    if (!CanEditQueueRow()) return;
    ListItem* item = selectedRow();
    const int r = item->Index();
    const QString p = item->text(qcPath);
    if (!p.isEmpty() && gFso.FileExists(p)) {
      const QString info = findTrackInfoFile(gPaths[4], gFso.GetBaseName(p));
      if (info.isEmpty()) return;
      gLastQueueIndex = r;
      lastLabel_->setCaption(QString::number(r));
      if (host_.openEditor) host_.openEditor(groupFlagValue() != 0);
      return;
    }
    MsgBox(QStringLiteral("The Requested Track ") + item->Text() +
               QStringLiteral(" No Longer Exists !"),
           vbOKOnly);
    removeRow(r);
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" conc24"));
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
    MsgBox(describe(e) + QStringLiteral(" conc7"));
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
          if (!isRequestRow(row(i))) removeRow(i);
      }
      return;
    }
    if (MsgBox(QStringLiteral("Clear The Play Queue ?"), vbOKCancel + vbQuestion) == vbOK)
      clearQueue();
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" conc21"));
  }
}

void PlayQueue::moveSelected(int offset) {
  const int r = selectedRow()->Index();
  const int target = r + offset;
  if (target < 1 || target > count()) return;
  // The whole row object moves: texts, colours and position travel together.
  QTreeWidgetItem* item = list_->takeTopLevelItem(r - 1);
  list_->insertTopLevelItem(target - 1, item);
  auto* moved = static_cast<ListItem*>(item);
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
    MsgBox(describe(e) + QStringLiteral(" conc8"));
  }
}

void PlayQueue::CmdQueDown_Click() {
  try {
    if (!CanEditQueueRow()) return;
    if (selectedRow()->Index() < count()) moveSelected(1);
  } catch (const std::exception& e) {
    MsgBox(describe(e) + QStringLiteral(" cm1"));
  }
}

// ---- Marks ----

void PlayQueue::MarkQueueRow(long long trackId, int mark) {
  try {
    if (previewMode()) return;
    ListItem* item = findTrack(trackId);
    if (!item) return;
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
      default:
        return;
    }
    const QTime now = host_.timeOfDay ? host_.timeOfDay() : QTime::currentTime();
    setSub(item, qcComment, text + now.toString(QStringLiteral("H:mm")));
    setSub(item, qcReqData, QString());
    setRowColor(item, color, {qcComment, qcDate, qcHi, qcBpm, qcGenre});
    repaint();
  } catch (const std::exception& e) {
    MsgBox(describe(e));
  }
}

bool PlayQueue::IsRecentlyPlayed(int deck) const {
  try {
    if (previewMode()) return false;
    const QString caption = host_.deckTrackIdCaption ? host_.deckTrackIdCaption(deck) : QString();
    for (int i = 1; i <= count(); ++i) {
      ListItem* item = row(i);
      if (item->text(qcMref) != caption) continue;
      const int state = host_.deckState ? host_.deckState(deck) : 0;
      return item->text(qcComment).left(6) == QLatin1String("Played") && state == 3;
    }
    return false;
  } catch (const std::exception& e) {
    MsgBox(describe(e));
    return false;
  }
}

}  // namespace tarvo
