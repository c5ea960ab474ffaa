#pragma once

// The rows of an intake window's list: the rows themselves in a plain vector, and the ListView
// that shows them, row i of the vector in row i + 1 of the list. Which rows are chosen is the
// list's selection; everything else is read from the rows, never from the list's texts.

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/forms/ListView.h"

namespace tarvo {

template <class Row>
class ListedRows {
 public:
  // Shows one row in its list item (texts, colours).
  using Show = std::function<void(ListItem& item, const Row& row)>;

  ListedRows(ListView* view, Show show) : view_(view), show_(std::move(show)) {}

  const std::vector<Row>& rows() const { return rows_; }
  int size() const { return static_cast<int>(rows_.size()); }
  bool empty() const { return rows_.empty(); }
  Row& operator[](int index) { return rows_[static_cast<size_t>(index)]; }
  const Row& operator[](int index) const { return rows_[static_cast<size_t>(index)]; }

  // Appends a row to both, unselected.
  void add(Row row) {
    rows_.push_back(std::move(row));
    view_->ListItems().Add(QString());
    refresh(size() - 1);
  }
  // Removes row `index`; the rows after it move up one place.
  void remove(int index) {
    rows_.erase(rows_.begin() + index);
    view_->ListItems().Remove(index + 1);
  }
  void clear() {
    rows_.clear();
    view_->ListItems().Clear();
  }
  // Shows row `index` again after it changed.
  void refresh(int index) { show_(*item(index), rows_[static_cast<size_t>(index)]); }
  ListItem* item(int index) const { return view_->ListItems().Item(index + 1); }

  // The index of the first row for which `match` is true; -1 when there is none.
  template <class P>
  int indexWhere(P match) const {
    for (int i = 0; i < size(); ++i)
      if (match(rows_[static_cast<size_t>(i)])) return i;
    return -1;
  }

  bool isSelected(int index) const { return item(index)->Selected(); }
  void setSelected(int index, bool selected) { item(index)->setSelected(selected); }
  bool anySelected() const {
    for (int i = 0; i < size(); ++i)
      if (isSelected(i)) return true;
    return false;
  }
  int selectedCount() const {
    int n = 0;
    for (int i = 0; i < size(); ++i) n += isSelected(i) ? 1 : 0;
    return n;
  }
  void selectAll(bool selected) {
    for (int i = 0; i < size(); ++i) setSelected(i, selected);
  }
  // Runs `change` on every selected row, in list order, and shows each changed row again.
  template <class F>
  void changeSelected(F change) {
    for (int i = 0; i < size(); ++i) {
      if (!isSelected(i)) continue;
      change(rows_[static_cast<size_t>(i)]);
      refresh(i);
    }
  }

  // Puts rows and list in the order of `less` (stable), keeping each row's selection.
  template <class Less>
  void sort(Less less) {
    std::vector<std::pair<Row, bool>> ordered;
    ordered.reserve(rows_.size());
    for (int i = 0; i < size(); ++i)
      ordered.emplace_back(std::move(rows_[static_cast<size_t>(i)]), isSelected(i));
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
    clear();
    for (auto& [row, selected] : ordered) {
      add(std::move(row));
      if (selected) setSelected(size() - 1, true);
    }
  }

 private:
  ListView* view_;
  Show show_;
  std::vector<Row> rows_;
};

}  // namespace tarvo
