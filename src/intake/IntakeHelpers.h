#pragma once

// Small pieces the file import and the transfer window share.

#include <QEventLoop>
#include <QString>
#include <QWidget>
#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "platform/forms/VbColor.h"

namespace tarvo {

class cProgressBar;
class ComboBox;
class CommandButton;
class ListItem;

// A button of an intake window, named and placed in logical pixels.
CommandButton* makeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                          int w, int h = 26);

// The description of an error as a message box shows it (a VbError's own description).
QString errorDescription(const std::exception& e);
// The run-time error number of an error (0 for one that is no VbError).
int errorNumber(const std::exception& e);

// The date pick lists: the years from this year down to 1950, and "xxx" (no month) and the
// months; the first entry of each chosen.
void fillYearsAndMonths(ComboBox* years, ComboBox* months);

// True when data folder `index` (gPaths) exists; otherwise a message names it ("Cannot Find The
// <what> : <path>").
bool requireDataFolder(int index, const QString& what);

// The bar's percentage formatted "#0"; "0" while its maximum equals its minimum.
QString percentText(const cProgressBar& bar);

// Paints the texts of a row (every column) in a colour.
void paintRow(ListItem* row, VbColorValue color);

// A file name typed into a label edit, completed with the extension the label had: when its last
// four characters differ (case ignored) from `extension`, a name ending in "." first loses every
// ".", then `extension` is appended. "Song" -> "Song.mp3", "Mr. Song." -> "Mr Song.mp3",
// "Song.MP3" stays.
QString KeepExtensionOf(const QString& text, const QString& extension);

// Runs one long step (a file copy, which on a network share or a slow card can take a while) on a
// worker thread while the event loop keeps running here, so Stop, repaints and the other windows
// stay live; returns its result or raises its error here, as soon as the step has ended.
template <class F>
auto runAside(F&& work) -> decltype(work()) {
  using Result = decltype(work());
  std::packaged_task<Result()> task(std::forward<F>(work));
  std::future<Result> done = task.get_future();
  QEventLoop loop;
  std::thread worker([&task, &loop] {
    task();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  return done.get();
}

}  // namespace tarvo
