#pragma once

// What the CD burner form reads of the window that opens it (the library manager): the rows of
// its file list with their selected state, and the window to bring back when the burner closes.
// Whoever opens the burner installs its host in gBurnListHost first.

#include <QList>
#include <QString>
#include <QWidget>

namespace tarvo {

// One row of the opener's file list.
struct BurnSourceRow {
  QString name;  // the file name with its extension
  QString size;  // the size in megabytes as the list shows it
  QString path;  // the file's full path
  bool selected = false;
};

class BurnListHost {
 public:
  virtual ~BurnListHost() = default;
  // Every row of the list, first to last.
  virtual QList<BurnSourceRow> burnSourceRows() const = 0;
  // The opener's window, shown again when the burner unloads (the form registry re-enables and
  // focuses it); nullptr when there is none.
  virtual QWidget* hostWindow() = 0;
};

// The host the burner reads at its set-up; nullptr when none is installed. Not owned.
inline BurnListHost* gBurnListHost = nullptr;

}  // namespace tarvo
