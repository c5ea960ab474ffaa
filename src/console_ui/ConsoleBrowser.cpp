#include "console_ui/ConsoleBrowser.h"

#include <QPointer>
#include <QString>
#include <algorithm>
#include <vector>

#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "console_ui/Dialog.h"
#include "console_ui/InfoLaunchers.h"
#include "console_ui/LibraryBrowser.h"
#include "console_ui/TrackPopup.h"
#include "library/Playedit.h"
#include "library/TrackHolders.h"
#include "platform/forms/Twips.h"

namespace tarvo {

namespace {

const QString kBrowserName = QStringLiteral("LibraryBrowser");

// The console panel each browser control lives in (0: the form itself).
struct Placement {
  int panel;
  QWidget* control;
};

std::vector<Placement> placements(LibraryBrowser& b) {
  std::vector<Placement> p{
      {15, b.Lbn1[0]},   {15, b.Lbn1[1]},    {15, b.Lstcatname}, {15, b.Combo1[0]},
      {16, b.Lbn2[0]},   {16, b.Lbn2[1]},    {16, b.Lbn2[2]},    {16, b.Lstartname},
      {16, b.Combo1[1]}, {16, b.Command20},  {13, b.Lbn3[0]},    {13, b.Lbn3[1]},
      {13, b.Lbn3[2]},   {13, b.Lstalbname}, {13, b.Combo1[2]},  {13, b.Command25},
      {14, b.ListView1}, {14, b.Command30},  {14, b.Command31},  {14, b.Label13},
      {14, b.Label7},    {0, b.Picture2}};
  return p;
}

// The busy panel's own controls, in twips inside the panel (3255 x 1560): the three headings
// with their values beside them, and "Stop Listing" under them.
void placeBusyPanel(LibraryBrowser& b) {
  for (int i = 0; i < 3; ++i) {
    setTwipsGeometry(b.Label28[i], 120, 120 + i * 300, 900, 255);
    setTwipsGeometry(b.Label26[i], 1080, 120 + i * 300, 2040, 255);
  }
  setTwipsGeometry(b.Command33, 840, 1065, 1575, 375);
}

// Moves a browser control into its host, removing the console's stand-in of the same name.
void adopt(QWidget* host, QWidget* control) {
  const QString name = control->objectName();
  const QList<QWidget*> standIns = host->window()->findChildren<QWidget*>(name);
  for (QWidget* w : standIns)
    if (w != control) delete w;
  const bool visible = !control->isHidden();
  control->setParent(host);
  control->setVisible(visible);
}

}  // namespace

LibraryBrowser* libraryBrowserOf(const frmCons& console) {
  return console.findChild<LibraryBrowser*>(kBrowserName, Qt::FindDirectChildrenOnly);
}

LibraryBrowser& attachLibraryBrowser(frmCons& console) {
  if (LibraryBrowser* existing = libraryBrowserOf(console)) return *existing;
  auto* b = new LibraryBrowser(&console);
  b->setObjectName(kBrowserName);

  for (const Placement& p : placements(*b)) {
    QWidget* host = p.panel == 0 ? static_cast<QWidget*>(&console) : console.Picture1[p.panel];
    adopt(host, p.control);
  }
  placeBusyPanel(*b);
  // "FILTERED LIST" in a small font, so that it fits the label's width under the filter caption.
  for (Label* l : {b->Lbn2[2], b->Lbn3[2]}) {
    QFont f = l->font();
    f.setPointSizeF(7);
    l->setFont(f);
  }
  // The console's load selects the first letter of each picker that the browser filled.
  for (ComboBox* c : b->Combo1) c->setListIndex(0);
  b->Picture2->raise();  // the busy panel lies over the browser panels
  // The console's handles of the controls it shared with the browser now name the browser's.
  console.Picture2 = b->Picture2;
  console.Combo1.assign(b->Combo1.begin(), b->Combo1.end());

  // The browser's hooks into the console.
  QPointer<frmCons> cons(&console);
  b->setFadeDisplayMode = [cons](bool on) {
    if (cons) cons->SetFadeDisplayMode(on);
  };
  b->runSliderChangeHandlers = [cons] {
    if (!cons) return;
    cons->SldDelta_Change();
    cons->SldFadeSp_Change();
    cons->SldPflVol_Change();
    cons->SldJingVol_Change();
    cons->SldAfade_Change();
    cons->SldAfSpd_Change();
  };
  b->closeTrackPopup = [cons] {
    if (cons && cons->Picture9) cons->Picture9->hide();
  };
  // The console's buttons of the tracks panel that a fill disables as well; a launcher whose form
  // is not in this build stays disabled after a fill.
  const std::pair<const char*, const char*> busy[] = {{"Command9", "FrmRequest"},
                                                      {"Command34", "Dialog"}};
  for (const auto& [name, formName] : busy)
    if (auto* w = console.Picture1[14]->findChild<QWidget*>(QLatin1String(name));
        w && isRegistered(QLatin1String(formName)))
      b->busyControls.emplace_back(w);
  b->playQueue = console.Queue.get();
  attachTrackPopup(console, *b);
  attachInfoLaunchers(console, *b);

  if (console.layout.SelectionCaptionChars > 0)
    b->setSummaryWidth(console.layout.SelectionCaptionChars);
  console.applyLayout();
  return *b;
}

void LibraryBrowserLink::attach(frmCons& console) {
  attachLibraryBrowser(console);
  console.Queue->host().openEditor = openQueueEditor;
}

void openQueueEditor(bool groupEditor) {
  if (groupEditor) {
    gRequestedToolForm = QStringLiteral("Spedit");
    ShowToolForm();
    return;
  }
  auto* editor = qobject_cast<Playedit*>(toolForm(QStringLiteral("Playedit")));
  if (!editor) return;
  editor->requestLoad();
  gRequestedToolForm = QStringLiteral("Playedit");
  // The editor already shown is brought to the front instead, where its activation loads the row
  // now selected.
  if (!ShowToolForm() && editor->isVisible()) editor->Show();
}

void LibraryBrowserLink::refillCategoryList(frmCons& console) {
  if (LibraryBrowser* b = libraryBrowserOf(console)) b->SetDir();
}

void LibraryBrowserLink::tickFilteredMarks(frmCons& console) {
  if (LibraryBrowser* b = libraryBrowserOf(console)) b->TickFilteredMarks();
}

void LibraryBrowserLink::panelResized(frmCons& console, int index) {
  LibraryBrowser* b = libraryBrowserOf(console);
  if (!b) return;
  if (console.layout.SelectionCaptionChars > 0)
    b->setSummaryWidth(console.layout.SelectionCaptionChars);
  if (index == 14)
    b->ListView1->ColumnHeaders().Item(1).setWidth(
        std::max(0.0f, console.layout.ListView1TrackColumn));
}

void LibraryBrowserLink::trackIdsChanged(frmCons&, const TrackIdMap& map) {
  if (isLoaded<Dialog>()) form<Dialog>().followTrackIds(map);
}

void LibraryBrowserLink::trackRenamed(frmCons&, const TrackFileRename& rename) {
  if (isLoaded<Dialog>()) form<Dialog>().followTrackRename(rename.trackId);
}

void LibraryBrowserLink::trackDeleted(frmCons&, long long trackId, const QString& path) {
  if (isLoaded<Dialog>()) form<Dialog>().followTrackDelete(trackId, path);
}

}  // namespace tarvo
