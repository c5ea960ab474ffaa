#pragma once

// The library track list's own reactions and the track details popup: a left click on a row picks
// the row's artist in the artist list; a right-button release on a row opens the popup (Picture9)
// with the track's title, its categories and its start and end styles; a double click on one of
// its categories picks that category in the category list and runs the browser as a click on it
// would. Every mouse press on the track list or on a browser list closes the popup.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>

#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

class frmCons;
class LibraryBrowser;

class TrackPopup : public QObject {
  Q_OBJECT

 public:
  // Builds the popup's controls in the console's Picture9 and takes the track list's events.
  TrackPopup(frmCons& console, LibraryBrowser& browser);

  // ---- Controls (objectName = the name) ----
  std::array<Label*, 3> Label25{};  // title, "Starts: ...", "Ends: ..."
  ListBox* List1 = nullptr;         // the track's categories

  // ---- Handlers ----
  // A row was clicked: its artist is picked in the artist list, then the browser lists scroll to
  // their chosen items.
  void ListView1_ItemClick(ListItem* row);
  // Any mouse button pressed on the list closes the popup.
  void ListView1_MouseDown(int button);
  // The right button released on the list fills and shows the popup for the list's selected row.
  void ListView1_MouseUp(int button);
  void List1_DblClick();
  void Picture9_Resize();
  // Empties the category list and hides the popup.
  void closePopup();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  frmCons& console_;
  QPointer<LibraryBrowser> browser_;
  const QObject* list_ = nullptr;   // the track list, compared only
  QPointer<QWidget> listViewport_;  // its viewport, repainted on a focus change
};

// Attaches the popup to a console with its browser (once; a second call returns the same one).
TrackPopup& attachTrackPopup(frmCons& console, LibraryBrowser& browser);
// The popup attached to the console, nullptr when none is.
TrackPopup* trackPopupOf(const frmCons& console);

}  // namespace tarvo
