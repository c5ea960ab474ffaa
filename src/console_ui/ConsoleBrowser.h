#pragma once

// Puts the library browser into the console: the browser's controls go into the console's browser
// and track panels (where the console's layout places them), the busy panel onto the form, the
// console reaches the browser through the LibraryBrowserLink service (activation, display tick,
// panel layout) and the browser's hooks reach the console (fade display mode, slider readouts,
// track popup, play queue).

#include "console/ConsoleServices.h"

namespace tarvo {

class frmCons;
class LibraryBrowser;

// The console's extensions service for the library browser: attaches a browser at every load
// of a console and forwards the console's calls to the browser attached to it.
class LibraryBrowserLink : public ConsoleExtensions {
 public:
  void attach(frmCons& console) override;
  // The category list of the browser is refilled (SetDir).
  void refillCategoryList(frmCons& console) override;
  void tickFilteredMarks(frmCons& console) override;
  // The summary width (once the layout measured it) and, at each pass of the tracks panel, the
  // width of the track list's first column.
  void panelResized(frmCons& console, int index) override;
  // The track search's results follow the map.
  void trackIdsChanged(frmCons& console, const TrackIdMap& map) override;
  // The track search's rows of the track take its new name, or go.
  void trackRenamed(frmCons& console, const TrackFileRename& rename) override;
  void trackDeleted(frmCons& console, long long trackId, const QString& path) override;
};

// The queue's edit command (attached by LibraryBrowserLink): shows the group playlist editor
// "Spedit", or the track data editor "Playedit" loading the selected row, through the tool-form
// manager. An editor that is already the shown tool form comes to the front.
void openQueueEditor(bool groupEditor);

// Creates the console's browser once and connects it; a second call returns the same browser.
// The browser is owned by the console and dies with it. Exactly one control of each browser
// name exists in the console afterwards: the console's own stand-ins are replaced.
LibraryBrowser& attachLibraryBrowser(frmCons& console);

// The browser attached to the console, nullptr when none is.
LibraryBrowser* libraryBrowserOf(const frmCons& console);

}  // namespace tarvo
