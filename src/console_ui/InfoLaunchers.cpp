/*
 * Wires three images and a button of the console to the tool forms for the item or track selected
 * in the library browser. A click first leaves the form's name, and for an information form the
 * selected item too, in globals, and then calls ShowToolForm, so those assignments must stay ahead
 * of that call. For a request, no track is passed along: the object registers itself as the
 * request source, and requestedTrack reads the selection when it is called.
 */
#include "console_ui/InfoLaunchers.h"

#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/frmCons.h"
#include "console_ui/LibraryBrowser.h"
#include "library/TrackTable.h"
#include "platform/forms/Image.h"

namespace tarvo {

namespace {

const QString kLaunchersName = QStringLiteral("InfoLaunchers");
const QString kGenreForm = QStringLiteral("GenInfo");
const QString kArtistForm = QStringLiteral("ArtProf");
const QString kAlbumForm = QStringLiteral("AlbInfo");
const QString kRequestForm = QStringLiteral("FrmRequest");
const QString kRequestTip = QStringLiteral("Opens The Request Dialog !");

// Opens the information form for the current item of a browser list, when an item is selected.
void openInformation(ListBox* list, const QString& formName) {
  if (!list || list->SelCount() == 0) return;
  gRequestedToolForm = formName;
  // The item's text goes after a "C", so an item "Rock" is requested as "CRock".
  gInfoRequest = QStringLiteral("C") + list->List(list->ListIndex());
  ShowToolForm();
}

}  // namespace

// As a QObject child of the console, it is deleted along with it. An image or button that isn't
// found is skipped and the others still get wired.
InfoLaunchers::InfoLaunchers(frmCons& console, LibraryBrowser& browser)
    : QObject(&console), console_(console), browser_(&browser) {
  setObjectName(kLaunchersName);
  struct Launcher {
    const char* image;
    const QString& form;
    void (InfoLaunchers::*click)();
  };
  for (const Launcher& l : {Launcher{"Image2", kGenreForm, &InfoLaunchers::Image2_Click},
                            Launcher{"Image3", kArtistForm, &InfoLaunchers::Image3_Click},
                            Launcher{"Image4", kAlbumForm, &InfoLaunchers::Image4_Click}}) {
    if (auto* image = console.findChild<Image*>(QString::fromLatin1(l.image))) {
      // The member pointer is copied into the lambda because the launcher table is gone once the
      // loop ends.
      image->onClick = [this, click = l.click] { (this->*click)(); };
      enableLauncher(image, l.form);
    }
  }
  command9_ = console.findChild<CommandButton*>(QStringLiteral("Command9"));
  if (command9_) {
    command9_->onClick = [this] { Command9_Click(); };
    enableLauncher(command9_, kRequestForm);
  }
}

// Command9_Click hands out this object's address, so it is withdrawn before the object goes.
InfoLaunchers::~InfoLaunchers() { clearRequestSource(this); }

void InfoLaunchers::Image2_Click() {
  if (browser_) openInformation(browser_->Lstcatname, kGenreForm);
}

void InfoLaunchers::Image3_Click() {
  if (browser_) openInformation(browser_->Lstartname, kArtistForm);
}

void InfoLaunchers::Image4_Click() {
  if (browser_) openInformation(browser_->Lstalbname, kAlbumForm);
}

void InfoLaunchers::Command9_Click() {
  if (!browser_ || !command9_) return;
  const int selected = int(browser_->ListView1->selectedItems().size());
  if (selected == 0) return;
  if (selected > 1) {
    // This tip stays until a click with exactly one row selected; a click with none returns
    // earlier and leaves it.
    command9_->setToolTipText(QStringLiteral("Single Tracks Only !"));
    return;
  }
  command9_->setToolTipText(kRequestTip);
  gRequestFromConsole = true;
  setRequestSource(this);
  gRequestedToolForm = kRequestForm;
  ShowToolForm();
}

std::optional<RequestedTrack> InfoLaunchers::requestedTrack() const {
  if (!browser_) return std::nullopt;
  const QList<QTreeWidgetItem*> selected = browser_->ListView1->selectedItems();
  // The selection may have changed since the click, so it is checked again.
  if (selected.size() != 1) return std::nullopt;
  const auto* row = static_cast<const ListItem*>(selected.front());
  const std::optional<int> id = LibraryBrowser::trackIdOf(row);
  if (!id || !isValidTrackId(*id)) return std::nullopt;
  return RequestedTrack{*id, row->Text()};
}

// A second call for the same console returns the first object and ignores the browser passed.
InfoLaunchers& attachInfoLaunchers(frmCons& console, LibraryBrowser& browser) {
  if (auto* existing =
          console.findChild<InfoLaunchers*>(kLaunchersName, Qt::FindDirectChildrenOnly))
    return *existing;
  return *new InfoLaunchers(console, browser);
}

}  // namespace tarvo
