#include "platform/forms/ColumnFit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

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

namespace tarvo {

int fitColumnToTexts(QTreeWidget* list, int column, const QStringList& texts) {
  if (!list || column < 0 || column >= list->header()->count()) return 0;
  const QFontMetrics fm(list->font());
  const int margin =
      2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
  int need = 0;
  for (const QString& t : texts) need = std::max(need, fm.horizontalAdvance(t) + margin);
  const int now = list->header()->sectionSize(column);
  if (need <= now) return 0;
  list->header()->resizeSection(column, need);
  return need - now;
}

QStringList libraryDateSamples() {
  QStringList out{QStringLiteral("0000-xxx")};
  for (const char* m :
       {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
    out << QStringLiteral("2000-") + QLatin1String(m);
  return out;
}

}  // namespace tarvo
