#include "app/DirListBox.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <algorithm>

#include "platform/forms/EventBoundary.h"
#include "platform/fso/FileSystemObject.h"

namespace tarvo {

namespace {

// Icons and type names by kind only. The default provider reads the first bytes of every file the
// model lists to find its type; a file that never answers a read (/proc/kmsg, a pipe) then holds
// the user-interface thread for good when a folder walk shows its folder.
class KindIcons : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    return QAbstractFileIconProvider::icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
  }
};

KindIcons& kindIcons() {
  static KindIcons icons;  // stateless; lives as long as any model that uses it
  return icons;
}

// The model keeps every folder it has read, watches each for changes and sorts all of them again
// whenever a listing arrives. A folder walk that moves the list through thousands of folders would
// so make every step slower than the one before; after this many moves the list starts again
// from a fresh model that holds only the folders on the way to the one it shows.
constexpr int kMovesPerModel = 48;
// A walk moves the list far faster than anyone reads it: the tree follows at most this often
// (Path() follows every move at once), and the last move is always shown.
constexpr int kShowEveryMs = 100;
// Nor may redrawing the tree take more than about a tenth of a walk's time: on a slow or busy
// machine a redraw takes longer, and at ten moves a second the tree would be redrawn at nearly
// every step of the walk. The tree then follows less often, at least every three seconds.
constexpr int kPaintShare = 10;
constexpr int kShowAtLeastEveryMs = 3000;

}  // namespace

DirListBox::DirListBox(QWidget* parent, const QString& name) : VbControl<QTreeView>(parent) {
  setObjectName(name);
  clock_ = [] {
    static QElapsedTimer since = [] {
      QElapsedTimer t;
      t.start();
      return t;
    }();
    return since.elapsed();
  };
  header()->hide();
  path_ = QDir::rootPath();
  renewModel();
}

void DirListBox::renewModel() {
  QFileSystemModel* old = model_;
  QItemSelectionModel* oldSelection = selectionModel();
  model_ = new QFileSystemModel(this);
  model_->setIconProvider(&kindIcons());
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model_->setRootPath(QDir::rootPath());
  setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) hideColumn(c);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (!current.isValid()) return;
            const QString p = QDir::cleanPath(model_->filePath(current));
            if (p == path_) return;
            path_ = p;
            notifying_ = true;
            runHandler(this, "Change", onChange);
            notifying_ = false;
          });
  // Neither is in use any more: the view holds the new ones, and no signal of theirs is running
  // (renewal is left out while onChange runs).
  delete oldSelection;
  delete old;
  movesSinceRenewal_ = 0;
}

void DirListBox::setPath(const QString& path) {
  QString p = QDir::cleanPath(QDir(QDir::rootPath()).absoluteFilePath(ResolvePath(path)));
  while (!QFileInfo(p).isDir()) {
    const QString parent = QFileInfo(p).absolutePath();
    if (parent == p) break;
    p = parent;
  }
  select(p);
}

void DirListBox::select(const QString& path) {
  const bool changed = path != path_;
  path_ = path;
  if (changed && ++movesSinceRenewal_ > kMovesPerModel && !notifying_) renewModel();
  showWhenDue();
  if (changed && onChange) onChange();
}

void DirListBox::showWhenDue() {
  // The redraws since the last move count until the next one is due.
  const qint64 interval =
      std::clamp<qint64>(kPaintShare * paintMsSinceShown_, kShowEveryMs, kShowAtLeastEveryMs);
  const qint64 left = lastShownMs_ >= 0 ? interval - (clock_() - lastShownMs_) : 0;
  // A move that comes when the tree is due shows at once; a wake-up asked for before then looks
  // again when it comes, so the folder of the last move is always shown.
  if (left <= 0) {
    showPath();
    return;
  }
  if (showPending_) return;
  showPending_ = true;
  singleShotHandler(static_cast<int>(left), this, "Show", [this] {
    showPending_ = false;
    showWhenDue();
  });
}

bool DirListBox::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::Paint) return VbControl<QTreeView>::viewportEvent(event);
  const qint64 before = clock_();
  const bool handled = VbControl<QTreeView>::viewportEvent(event);
  paintMsSinceShown_ += clock_() - before;
  return handled;
}

void DirListBox::showPath() {
  lastShownMs_ = clock_();
  paintMsSinceShown_ = 0;
  const QModelIndex index = model_->index(path_);
  if (!index.isValid()) return;
  QSignalBlocker block(selectionModel());
  setCurrentIndex(index);
  expand(index);
  scrollTo(index);
}

void DirListBox::Refresh() {
  // The model watches the folders it has read; setting the root again re-reads it.
  model_->setRootPath(QString());
  model_->setRootPath(QDir::rootPath());
  select(path_);
}

}  // namespace tarvo
