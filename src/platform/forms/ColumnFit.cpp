/*
 * Keeps a tree list's columns fitted to its viewport. A fitter owned by the list remembers two
 * widths per column, its own and the one last given, and computes each fit afresh from the own
 * widths, so earlier growing or narrowing does not add up. A viewport resize fits at once; an
 * outside change of a column's width fits on a later turn of the event loop. Separate helpers
 * widen one column to given texts and supply sample dates to measure.
 */
#include "platform/forms/ColumnFit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdint>

namespace tarvo {

namespace {

class ColumnFitter : public QObject {
 public:
  ColumnFitter(QTreeWidget* list, std::vector<std::pair<int, int>> growing,
               std::map<int, QStringList> whole)
      : QObject(list), list_(list), growing_(std::move(growing)), whole_(std::move(whole)) {
    // A width set from outside is taken at the next fit, which follows at once.
    connect(list->header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
      // Passed over are the fitter's own resizing, a change that a queued fit will pick up anyway,
      // and a size equal to what the last fit gave.
      if (fitting_ || pending_ || (size_t(column) < shown_.size() && shown_[column] == size))
        return;
      pending_ = true;
      QTimer::singleShot(0, this, [this] { fit(); });
    });
  }

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) fit();
    return false;
  }

  void fit() {
    pending_ = false;
    QHeaderView* h = list_->header();
    const int n = h->count();
    base_.resize(size_t(n), 0);
    // No real width is -1, so the first fit takes each column's current width as its own.
    shown_.resize(size_t(n), -1);
    std::vector<int> width(size_t(n), 0), least(size_t(n), 0);
    int used = 0;
    for (int i = 0; i < n; ++i) {
      // A size other than the last one given was set from outside: given 120 and found at 90, the
      // column now has 90 of its own.
      if (h->sectionSize(i) != shown_[size_t(i)]) base_[size_t(i)] = h->sectionSize(i);
      if (h->isSectionHidden(i) || base_[size_t(i)] == 0) continue;  // hidden data
      width[size_t(i)] = base_[size_t(i)];
      // Capped at the column's own width, so the slack below is never negative and a column set
      // narrower than its heading is not widened for it.
      least[size_t(i)] = std::min(width[size_t(i)], leastWidth(i));
      used += width[size_t(i)];
    }
    // The room beside the vertical scroll bar, whether or not it shows now.
    const int room = list_->viewport()->width() -
                     (list_->verticalScrollBar()->isVisible()
                          ? 0
                          : list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (used <= room) {
      int weights = 0;
      for (const auto& [column, share] : growing_) weights += share;
      const int spare = room - used;
      int given = 0;
      for (size_t k = 0; k < growing_.size(); ++k) {
        // The last growing column takes what the integer divisions leave over: a spare of 100 with
        // shares 1 and 2 gives 33 and 67.
        const int extra = k + 1 == growing_.size()
                              ? spare - given
                              : spare * growing_[k].second / std::max(1, weights);
        given += extra;
        if (growing_[k].first < n) width[size_t(growing_[k].first)] += extra;
      }
    } else {
      // The columns that take the spare room (the titles, as a rule) give up width last.
      int over = used - room;
      for (const bool growingColumns : {false, true}) {
        int slack = 0;
        for (int i = 0; i < n; ++i)
          if (isGrowing(i) == growingColumns) slack += width[size_t(i)] - least[size_t(i)];
        const int cut = std::min(over, slack);
        int taken = 0, slackSeen = 0;
        for (int i = 0; i < n; ++i) {
          if (isGrowing(i) != growingColumns) continue;
          // Cut in proportion to each column's slack; the running sums keep the total exact.
          slackSeen += width[size_t(i)] - least[size_t(i)];
          // With 10 to cut and three slacks of 5, the running targets are 3, 6 and 10, so the
          // columns lose 3, 3 and 4; rounding each alone would cut only 9.
          const int upTo = slack > 0 ? int(int64_t(cut) * slackSeen / slack) : 0;
          width[size_t(i)] -= upTo - taken;
          taken = upTo;
        }
        over -= cut;
      }
    }
    // resizeSection signals at once, and this flag keeps the slot from queuing another fit.
    fitting_ = true;
    for (int i = 0; i < n; ++i) {
      if (h->isSectionHidden(i) || base_[size_t(i)] == 0) {
        shown_[size_t(i)] = h->sectionSize(i);
        continue;
      }
      h->resizeSection(i, width[size_t(i)]);
      // Read back rather than assumed, so a size the header settles on by itself is not mistaken
      // for an outside change at the next fit.
      shown_[size_t(i)] = h->sectionSize(i);
    }
    fitting_ = false;
  }

 private:
  bool isGrowing(int column) const {
    return std::any_of(growing_.begin(), growing_.end(),
                       [column](const auto& g) { return g.first == column; });
  }

  // The heading with the header's margins, and the texts the column shows whole with a cell's.
  int leastWidth(int column) const {
    QHeaderView* h = list_->header();
    const int headerPad = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    int need =
        QFontMetrics(h->font()).horizontalAdvance(list_->headerItem()->text(column)) + headerPad;
    if (const auto it = whole_.find(column); it != whole_.end()) {
      const QFontMetrics fm(list_->font());
      const int cellPad =
          2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
      for (const QString& t : it->second) need = std::max(need, fm.horizontalAdvance(t) + cellPad);
    }
    return need;
  }

  QTreeWidget* list_;
  std::vector<std::pair<int, int>> growing_;
  std::map<int, QStringList> whole_;
  std::vector<int> base_;   // the width each column has of its own
  std::vector<int> shown_;  // the width the last fit gave it
  bool fitting_ = false;
  bool pending_ = false;
};

}  // namespace

void fitColumnsToList(QTreeWidget* list, const std::vector<std::pair<int, int>>& growing,
                      const std::map<int, QStringList>& whole) {
  if (!list) return;
  auto* fitter = new ColumnFitter(list, growing, whole);
  list->viewport()->installEventFilter(fitter);
  fitter->fit();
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
  // The column is never narrowed: 95 needed over 80 now adds 15, while 70 needed adds 0.
  if (need <= now) return 0;
  list->header()->resizeSection(column, need);
  return need - now;
}

// Each month is listed because the widest month word depends on the font.
QStringList libraryDateSamples() {
  QStringList out{QStringLiteral("0000-xxx")};
  for (const char* m :
       {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
    out << QStringLiteral("2000-") + QLatin1String(m);
  return out;
}

}  // namespace tarvo
