/*
 * Keeps the queue's rows in a vector and announces each change of content by a signal, sent after
 * the data is already changed. Callers count rows from 1, while the vector counts from 0. A row
 * carries a position (order of addition) and a serial, and both travel with it when rows are
 * rearranged. Moving, sorting and restoring each build a list of old indexes and hand it to
 * applyOrder, which does the rearranging.
 */
#include "console/QueueModel.h"

#include <algorithm>
#include <numeric>

#include "platform/vb/VbError.h"

namespace tarvo {

QString QueueRow::column(int c) const {
  switch (c) {
    case 0:
      return text;
    case qcComment:
      return comment;
    case qcDate:
      return date;
    case qcHi:
      return hiPos;
    case qcBpm:
      return bpm;
    case qcPath:
      return path;
    case qcReqData:
      return requestData;
    case qcMref:
      return QString::number(trackId);
    case qcGenre:
      return info;
    default:
      return QString();
  }
}

std::optional<VbColorValue> QueueRow::shownColor() const {
  // The request mark outranks the stored colour, which stays in the row and shows again once the
  // mark is gone.
  if (request) return kQueueRequestColor;
  return color;
}

QueueModel::QueueModel(QObject* parent) : QObject(parent) {}

const QueueRow& QueueModel::row(int index) const {
  if (index < 1 || index > count())
    throw VbError(vbErrSubscriptOutOfRange, QString(), QStringLiteral("Subscript out of range"));
  return rows_[size_t(index - 1)];
}

QueueRow& QueueModel::at(int index) { return const_cast<QueueRow&>(row(index)); }

int QueueModel::append(QueueRow row) {
  row.position = count() + 1;
  row.serial = ++lastSerial_;
  rows_.push_back(std::move(row));
  emit rowInserted(count());
  return count();
}

// Closes the gap in the positions: with positions 3, 1, 2, removing row 2 leaves 2, 1. The changed
// indexes are counted after the erase, so rowRemoved must go out before rowChanged.
QueueRow QueueModel::remove(int index) {
  QueueRow removed = row(index);
  rows_.erase(rows_.begin() + (index - 1));
  std::vector<int> renumbered;
  for (int i = 1; i <= count(); ++i) {
    QueueRow& r = rows_[size_t(i - 1)];
    if (r.position > removed.position) {
      --r.position;
      renumbered.push_back(i);
    }
  }
  emit rowRemoved(index);
  for (int i : renumbered) emit rowChanged(i);
  return removed;
}

void QueueModel::clear() {
  rows_.clear();
  emit cleared();
}

// Element k of the order is the old index of the row that lands at k. Each index must occur
// exactly once: rows are moved out, so a repeat would take an emptied row and an omission would
// lose one.
void QueueModel::applyOrder(const QVector<int>& order) {
  std::vector<QueueRow> next;
  next.reserve(rows_.size());
  for (int from : order) next.push_back(std::move(rows_[size_t(from - 1)]));
  rows_ = std::move(next);
  emit reordered(order);
}

void QueueModel::move(int from, int to) {
  // Called only for the range check, which raises an error before anything changes.
  row(from);
  row(to);
  if (from == to) return;
  QVector<int> order(count());
  std::iota(order.begin(), order.end(), 1);
  // With four rows, moving 1 to 3 gives 2, 3, 4 and then 2, 3, 1, 4.
  order.remove(from - 1);
  order.insert(to - 1, from);
  applyOrder(order);
}

void QueueModel::sortByColumn(int column, bool descending) {
  QVector<int> order(count());
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    // Values compare as text, so "100" sorts before "99"; equal rows keep their present order in
    // both directions.
    const int cmp = row(a).column(column).compare(row(b).column(column), Qt::CaseInsensitive);
    return descending ? cmp > 0 : cmp < 0;
  });
  applyOrder(order);
}

void QueueModel::restoreOrderOfAddition() {
  const int n = count();
  QVector<int> order;
  std::vector<bool> taken(size_t(n) + 1, false);
  for (int p = 1; p <= n; ++p)
    for (int i = 1; i <= n; ++i)
      if (!taken[size_t(i)] && row(i).position == p) {
        order.push_back(i);
        taken[size_t(i)] = true;
        break;
      }
  // Rows with a duplicate or out-of-range position follow at the end, so none is lost: positions
  // 2, 1, 2 give the order 2, 1, 3.
  for (int i = 1; i <= n; ++i)
    if (!taken[size_t(i)]) order.push_back(i);
  applyOrder(order);
}

int QueueModel::findTrack(long long trackId) const {
  for (int i = 1; i <= count(); ++i)
    if (rows_[size_t(i - 1)].trackId == trackId) return i;
  return 0;
}

int QueueModel::findSerial(uint64_t serial) const {
  if (serial == 0) return 0;
  for (int i = 1; i <= count(); ++i)
    if (rows_[size_t(i - 1)].serial == serial) return i;
  return 0;
}

int QueueModel::findPath(const QString& path) const {
  for (int i = 1; i <= count(); ++i)
    if (rows_[size_t(i - 1)].path == path) return i;
  return 0;
}

bool QueueModel::positionsValid() const {
  const int n = count();
  std::vector<bool> seen(size_t(n) + 1, false);
  for (const QueueRow& r : rows_) {
    // n distinct values within 1 to n must use each number once, so no check for gaps is needed.
    if (r.position < 1 || r.position > n || seen[size_t(r.position)]) return false;
    seen[size_t(r.position)] = true;
  }
  return true;
}

void QueueModel::setListName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  emit listNameChanged();
}

void QueueModel::setListFolder(const QString& folder) {
  if (folder == folder_) return;
  folder_ = folder;
  emit listFolderChanged();
}

void QueueModel::setGroupPlaylist(bool group) {
  if (group == group_) return;
  group_ = group;
  emit groupPlaylistChanged();
}

void QueueModel::setGroupScripts(const QStringList& scripts) {
  scripts_ = scripts;
  emit groupScriptsChanged();
}

void QueueModel::appendGroupScript(const QString& script) {
  scripts_ << script;
  emit groupScriptsChanged();
}

}  // namespace tarvo
