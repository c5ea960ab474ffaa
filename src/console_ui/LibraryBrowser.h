#pragma once

// The console's library browser: the category, artist and album lists, their letter pickers and
// labels, the busy panel with "Stop Listing", and the library track list with its row count,
// "Select All" and "Add To Queue" buttons.
//
// The browser creates its controls as children of the widget it is given; the console later moves
// them into its own panels (reparenting keeps them working). It reads the track table and the
// name tables and writes only its own controls and state. What belongs to the rest of the console
// (its fade display mode, its slider readouts, the track popup, the further buttons that a fill
// disables, the play queue) is reached through the hooks below.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "console/PlayQueue.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbColor.h"

namespace tarvo {

// A browser list: a sorted, single-selection list box that keeps its text and back colours and
// runs its mouse-down handler after the press has selected the item under the pointer (any
// mouse button).
class BrowserList : public ListBox {
  Q_OBJECT

 public:
  explicit BrowserList(QWidget* parent = nullptr, const QString& name = QString());

  VbColorValue ForeColor() const { return foreColor_; }
  void setForeColor(VbColorValue c);
  VbColorValue BackColor() const { return backColor_; }
  void setBackColor(VbColorValue c);

  // The index of the selected item, -1 when none is selected.
  int selectedIndex() const;

  std::function<void(int button, int shift, double x, double y)> onMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  VbColorValue foreColor_ = vbWindowText;
  VbColorValue backColor_ = vbWindowBackground;
};

// Colours of the browser lists.
inline constexpr VbColorValue kCategoryListColor = vbRgb(255, 255, 192);  // pale yellow
inline constexpr VbColorValue kArtistListColor = vbRgb(192, 255, 192);    // pale green
inline constexpr VbColorValue kAlbumListColor = vbRgb(192, 255, 255);     // pale cyan
inline constexpr VbColorValue kAllNamesColor = vbRgb(0, 255, 0);          // every name listed
inline constexpr VbColorValue kFilteredColor = vbRgb(255, 255, 0);        // names of a choice
inline constexpr VbColorValue kTrackListColor = vbRgb(0, 255, 255);       // cyan

class LibraryBrowser : public QObject {
  Q_OBJECT

 public:
  // Creates every control as a child of `host` (which owns them) and wires their handlers.
  explicit LibraryBrowser(QWidget* host);
  ~LibraryBrowser() override;

  // ---- controls (objectName = the control's name, "Lbn2(2)" for array elements) ----
  BrowserList* Lstcatname;
  BrowserList* Lstartname;
  BrowserList* Lstalbname;
  std::array<Label*, 2> Lbn1;       // "GENRE", chosen category
  std::array<Label*, 3> Lbn2;       // "ARTISTS", chosen artist, "FILTERED LIST"
  std::array<Label*, 3> Lbn3;       // "ALBUMS", chosen album, "FILTERED LIST"
  std::array<ComboBox*, 3> Combo1;  // letter pickers of the three lists
  CommandButton* Command20;         // "All Artists"
  CommandButton* Command25;         // "All Albums"
  PictureBox* Picture2;             // busy panel
  CommandButton* Command33;         // "Stop Listing", on the busy panel
  std::array<Label*, 3> Label28;    // "Genre", "Artist", "Album", on the busy panel
  std::array<Label*, 3> Label26;    // the chosen names while busy
  Label* Label13;                   // selection summary
  ListView* ListView1;              // library track list
  Label* Label7;                    // row count of the track list
  CommandButton* Command30;         // "Select All" / "Clear All"
  CommandButton* Command31;         // "Add To Queue"

  // ---- hooks into the rest of the console ----
  // The console's fade display mode: false enters it, true leaves it.
  std::function<void(bool on)> setFadeDisplayMode;
  // Runs the change handlers of the six sliders that SetDir brings up to date.
  std::function<void()> runSliderChangeHandlers;
  // Empties the genre list of the track popup and hides the popup.
  std::function<void()> closeTrackPopup;
  // Further buttons of the console that are disabled while a fill runs ("Add As Request",
  // "Search"), beside the browser's own.
  std::vector<QPointer<QWidget>> busyControls;
  // The console's play queue, which "Add To Queue" writes into (owned by the console).
  PlayQueue* playQueue = nullptr;

  // ---- procedures ----
  void SetDir();
  void ResetBrowser();
  void Lstcatname_MouseDown(int button, int shift, double x, double y);
  void Lstartname_MouseDown(int button, int shift, double x, double y);
  void Lstalbname_MouseDown(int button, int shift, double x, double y);
  void PopArt();
  void PopAlb();
  void PopTracks();
  void EnableBrowser(bool enabled);
  void CenterSelections();
  void Command20_Click();  // "All Artists"
  void Command25_Click();  // "All Albums"
  void Command33_Click();  // "Stop Listing"
  void Combo1_Click(int index);
  void ListTrack(long long trackId);
  void Command30_Click();                       // "Select All" / "Clear All"
  void ListView1_ColumnClick(int columnIndex);  // 1-based header index
  void Command31_Click();                       // "Add To Queue"

  // The track a row of the track list shows; nullopt for a row of no track.
  static std::optional<int> trackIdOf(const ListItem* row);

  // Fills each letter picker with "A" to "Z" then "0" to "9" (once, at the console's load).
  void FillLetterPickers();
  // The console's display tick: blinks the filtered marks while their flags are set.
  void TickFilteredMarks();

  // ---- state ----
  bool artistsFiltered() const { return artistsFiltered_; }
  bool albumsFiltered() const { return albumsFiltered_; }
  bool stopListing() const { return stopListing_; }
  const std::vector<long long>& listedTracks() const { return listedIds_; }
  int visibleRows() const { return visibleRows_; }
  // The summary width kept by the panel layout; each name of the summary is cut to a third.
  int summaryWidth() const { return summaryWidth_; }
  void setSummaryWidth(int width) { summaryWidth_ = width; }

  // The least time between two yields of a fill to the message loop (10 ms by default).
  static void setYieldIntervalMs(int ms);

 private:
  enum class Level { Categories, Artists, Albums };
  void listMouseDown(Level level);
  BrowserList* list(Level level) const;
  Label* chosenLabel(Level level) const;
  void runLevelFill(Level level);

  void recomputeFilteredFlags();
  void writeSummary();
  void emptyTrackList();  // listed-track table, rows and row count
  void deselect(BrowserList* list);
  void emptyList(BrowserList* list);
  // Checks the stop-listing flag, and when the yield interval has passed first shows what the
  // fill found since the last yield and yields to the message loop. False when the fill must end
  // now: it was stopped (the busy state is left here) or the browser is gone (nothing may be
  // touched).
  bool yieldGoesOn();
  // Every fill starts counting its time to the next yield when it begins.
  void startFillClock();
  void reportError(const std::exception& e, const QString& tag);
  // A fill collects its rows and names and shows them in batches, at every yield and at its end.
  void queueRow(int trackId);
  void queueName(BrowserList* list, const QString& upperName);
  void showQueued();
  void showQueuedAfterError();
  void discardQueuedRows();
  // The texts of the columns of a track's row.
  static QStringList rowTexts(int trackId);
  // PopArt and PopAlb enter the busy state again before a row when the fill has yielded since
  // they last entered it.
  void enterBusyAgain();

  bool artistsFiltered_ = false;
  bool albumsFiltered_ = false;
  bool stopListing_ = true;
  int visibleRows_ = 0;
  int summaryWidth_ = 90;
  std::vector<long long> listedIds_;
  std::unordered_set<long long> listedSet_;
  QList<ListItem*> queuedRows_;  // rows of listed tracks, not in the list yet (owned here)
  QStringList queuedNames_;      // for queuedNamesList_
  BrowserList* queuedNamesList_ = nullptr;
  bool yieldedSinceBusy_ = false;
  std::vector<QPointer<QWidget>> wired_;  // the controls whose handlers reach the browser
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A duration in seconds as mm:ss (minutes grow to three digits when needed); the fraction of a
// second is cut off.
QString TrackTimeText(double seconds);

}  // namespace tarvo
