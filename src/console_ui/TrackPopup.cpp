/*
 * Runs a popup of track details inside the console's Picture9, driven by callbacks that the
 * constructor installs on the browser's ListView1 and on the popup's own controls. A right-button
 * release turns the selected row into a track id, which indexes the shared track arrays to fill
 * the labels and List1; a double click in List1 leads back to the browser's Lstcatname. The
 * browser is held by a guarded pointer, as it can go first, so the handlers that use it test that
 * pointer.
 */
#include "console_ui/TrackPopup.h"

#include <QFocusEvent>
#include <chrono>

#include "app/basHandleError.h"
#include "console/frmCons.h"
#include "console_ui/LibraryBrowser.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/Twips.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kPopupName = QStringLiteral("TrackPopup");
constexpr VbColorValue kPopupBack = vbRgb(64, 64, 64);
constexpr VbColorValue kPopupText = vbRgb(255, 192, 128);

// Serves both the track id check and the style field check; ListView1_MouseUp() catches it and
// shows it in a message box.
VbError outOfRange() {
  return VbError(vbErrSubscriptOutOfRange, QStringLiteral("TrackPopup"),
                 QStringLiteral("Subscript out of range"));
}

// "Soft" for a style of 0, "Strong" for any other number.
QString styleName(const QString& field) {
  return CDbl(field) == 0 ? QStringLiteral("Soft") : QStringLiteral("Strong");
}

}  // namespace

TrackPopup::TrackPopup(frmCons& console, LibraryBrowser& browser)
    : QObject(&console), console_(console), browser_(&browser) {
  // trackPopupOf() searches by this name; without it attachTrackPopup() would build a second popup
  // on a second call.
  setObjectName(kPopupName);
  PictureBox* frame = console.Picture9;
  frame->setBackColor(kPopupBack);
  const double labels[3][4] = {{90, 45, 2895, 240}, {90, 1260, 1320, 240}, {1665, 1260, 1275, 240}};
  for (int i = 0; i < 3; ++i) {
    Label25[size_t(i)] = new Label(frame, QStringLiteral("Label25(%1)").arg(i));
    Label* l = Label25[size_t(i)];
    l->setCaption(QStringLiteral("Genres"));
    l->setBackColor(kPopupBack);
    l->setBackStyle(1);
    l->setForeColor(kPopupText);
    setTwipsGeometry(l, labels[i][0], labels[i][1], labels[i][2], labels[i][3]);
    l->setElide(ElideMode::End);
  }
  List1 = new ListBox(frame, QStringLiteral("List1"));
  applyBackColor(List1, kPopupBack);
  applyForeColor(List1, kPopupText);
  List1->setToolTipText(QStringLiteral("Double Click To Select Genre"));
  setTwipsGeometry(List1, 90, 315, 2895, 810);
  List1->onDblClick = [this] { List1_DblClick(); };
  frame->onResize = [this] { Picture9_Resize(); };
  frame->hide();

  ListView* list = browser.ListView1;
  list_ = list;
  listViewport_ = list->viewport();
  list->installEventFilter(this);
  list->onItemClick = [this](ListItem* row) { ListView1_ItemClick(row); };
  list->onMouseDown = [this](int button, int, double, double) { ListView1_MouseDown(button); };
  list->onMouseUp = [this](int button, int, double, double) { ListView1_MouseUp(button); };
  browser.closeTrackPopup = [this] { closePopup(); };
  Picture9_Resize();
}

bool TrackPopup::eventFilter(QObject* watched, QEvent* event) {
  // The list may be on its way out (a closing console sends it focus and hide events from its
  // destructor): it is only compared here, never asked.
  if (!browser_) return false;
  if (watched == list_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // The selection is drawn in the colours of the focus.
    if (listViewport_) listViewport_->update();
  }
  // False lets the event go on to the list: the filter only watches.
  return false;
}

void TrackPopup::closePopup() {
  List1->Clear();
  console_.Picture9->hide();
}

// The press of a right click comes here before its release, so an open popup is emptied and
// hidden, then filled afresh.
void TrackPopup::ListView1_MouseDown(int) { closePopup(); }

void TrackPopup::ListView1_ItemClick(ListItem* row) {
  if (!browser_ || !row) return;
  // A local copy, because DoEvents() below may destroy the browser and, with the console, this
  // popup too; after a yield only the copy may be asked.
  QPointer<LibraryBrowser> browser = browser_;
  try {
    BrowserList* artists = browser->Lstartname;
    const QString text = row->Text();
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    // The artist of "Artist - Title": the text before the blank before the first "-" (none for a
    // text without "-" or beginning with it).
    if (artists->ListCount() > 0 && dash > 1) {
      // "Blue - Sky" has its dash at 5, so left(4) gives "BLUE".
      const QString artist = text.left(dash - 1).toUpper();
      using Clock = std::chrono::steady_clock;
      auto lastYield = Clock::now();
      for (int i = 0; browser && i < artists->ListCount(); ++i) {
        // Yields at most once per 10 ms, which keeps the window answering during a long search
        // without paying for DoEvents() at each item.
        if (Clock::now() - lastYield >= std::chrono::milliseconds(10)) {
          DoEvents();
          lastYield = Clock::now();
          if (!browser) return;
        }
        if (artists->List(i).toUpper() == artist) {
          artists->setListIndex(i);
          artists->setSelected(i, true);
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("Aut sel Art"), e);
    return;
  }
  // Reached also when no artist matched; only an error or a lost browser skips it.
  if (browser) browser->CenterSelections();
}

void TrackPopup::ListView1_MouseUp(int button) {
  if (button != vbRightButton || !browser_) return;
  ListView* list = browser_->ListView1;
  if (list->ListItems().Count() == 0) return;
  try {
    ListItem* row = list->SelectedItem();
    if (!row) return;
    const std::optional<int> id = LibraryBrowser::trackIdOf(row);
    // The id indexes the arrays below directly, so it must be proved valid first.
    if (!id || !isValidTrackId(*id)) throw outOfRange();
    const QString text = row->Text();
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    // "Blue - Sky" gives " Sky", the blank after the dash included; a text without a dash is shown
    // whole.
    Label25[0]->setCaption(dash < 0 ? text : text.mid(dash + 1));
    List1->Clear();
    // Entries that begin with "~" are left out: "~X,Rock,Pop" lists Rock and Pop.
    for (const QString& category : gTrackCategories[size_t(*id)].split(QLatin1Char(',')))
      if (!category.startsWith(QLatin1Char('~'))) List1->AddItem(category);
    const QStringList styles = gTrackStyles[size_t(*id)].split(QLatin1Char(','));
    // Both fields are read below, so a line with fewer than two is refused here; "0,2" gives
    // "Starts: Soft" and "Ends: Strong".
    if (styles.size() < 2) throw outOfRange();
    Label25[1]->setCaption(QStringLiteral("Starts: ") + styleName(styles[0]));
    Label25[2]->setCaption(QStringLiteral("Ends: ") + styleName(styles[1]));
    // Shown only once everything is filled, so an error above never brings up a half-filled popup.
    console_.Picture9->show();
    console_.Picture9->raise();
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

void TrackPopup::List1_DblClick() {
  if (!browser_) return;
  try {
    BrowserList* categories = browser_->Lstcatname;
    if (List1->ListCount() == 0 || categories->ListCount() == 0) return;
    const QString name = List1->List(List1->ListIndex());
    if (name.isEmpty()) return;
    for (int i = 0; i < categories->ListCount(); ++i) {
      const QString item = categories->List(i);
      if (item.size() == name.size() && item.compare(name, Qt::CaseInsensitive) == 0) {
        categories->setListIndex(i);
        categories->setSelected(i, true);
        // The browser's own mouse handler is called directly, so the pick has the effect of a left
        // press on that list.
        browser_->Lstcatname_MouseDown(vbLeftButton, 0, 0, 0);
        return;
      }
    }
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

// Keeps the two style labels at the bottom and gives List1 the room between. With labels 240 high
// and a frame of 1600, the labels go to 1260 and List1 gets 820; a frame below 780 gives it 0, not
// a negative height.
void TrackPopup::Picture9_Resize() {
  PictureBox* frame = console_.Picture9;
  const int h = frame->Height();
  Label25[1]->setTop(h - Label25[1]->Height() - 100);
  Label25[2]->setTop(Label25[1]->Top());
  List1->Move(List1->Left(), Label25[0]->Top() + Label25[0]->Height() + 50, List1->Width(),
              std::max(0, h - Label25[0]->Height() - Label25[1]->Height() - 300));
}

TrackPopup& attachTrackPopup(frmCons& console, LibraryBrowser& browser) {
  if (TrackPopup* existing = trackPopupOf(console)) return *existing;
  // The console is the parent and deletes the popup, so callers must not.
  return *new TrackPopup(console, browser);
}

TrackPopup* trackPopupOf(const frmCons& console) {
  return console.findChild<TrackPopup*>(kPopupName, Qt::FindDirectChildrenOnly);
}

}  // namespace tarvo
