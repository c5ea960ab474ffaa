#include "platform/forms/ColumnFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

namespace tarvo {

namespace {

class ColumnGrower : public QObject {
 public:
  ColumnGrower(QTreeWidget* list, std::vector<std::pair<int, int>> growing)
      : QObject(list), list_(list), growing_(std::move(growing)) {
    for (const auto& [column, share] : growing_)
      base_.push_back(list->header()->sectionSize(column));
  }

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) fit();
    return false;
  }

  void fit() {
    QHeaderView* h = list_->header();
    int used = 0;
    for (int i = 0; i < h->count(); ++i)
      if (!h->isSectionHidden(i)) used += h->sectionSize(i);
    int weights = 0;
    for (size_t k = 0; k < growing_.size(); ++k) {
      used -= h->sectionSize(growing_[k].first) - base_[k];
      weights += growing_[k].second;
    }
    // The room beside the vertical scroll bar, whether or not it shows now.
    const int room = list_->viewport()->width() -
                     (list_->verticalScrollBar()->isVisible()
                          ? 0
                          : list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    const int spare = std::max(0, room - used);
    int given = 0;
    for (size_t k = 0; k < growing_.size(); ++k) {
      const int extra = k + 1 == growing_.size()
                            ? spare - given
                            : spare * growing_[k].second / std::max(1, weights);
      given += extra;
      h->resizeSection(growing_[k].first, base_[k] + extra);
    }
  }

 private:
  QTreeWidget* list_;
  std::vector<std::pair<int, int>> growing_;
  std::vector<int> base_;
};

}  // namespace

void growColumnsWithList(QTreeWidget* list, const std::vector<std::pair<int, int>>& growing) {
  if (!list) return;
  auto* grower = new ColumnGrower(list, growing);
  list->viewport()->installEventFilter(grower);
  grower->fit();
}

}  // namespace tarvo
