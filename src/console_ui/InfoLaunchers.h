#pragma once

// The information and request launchers of the browser panels: the icons of the category, artist
// and album panels open the genre, artist and album information forms for the list's current item
// (gInfoRequest = "C" and the name as the list shows it), and "Add As Request" (Command9) opens
// the request form for the one selected row of the library track list, which it hands over as the
// request source (gRequestFromConsole True). Each asks the console's tool-form manager; a launcher
// whose form is not in this build is disabled.

#include <QObject>
#include <QPointer>
#include <optional>

#include "console/RequestSource.h"

namespace tarvo {

class frmCons;
class LibraryBrowser;
class CommandButton;
class Image;

class InfoLaunchers : public QObject, public RequestSource {
  Q_OBJECT

 public:
  InfoLaunchers(frmCons& console, LibraryBrowser& browser);
  ~InfoLaunchers() override;

  void Image2_Click();  // genre information
  void Image3_Click();  // artist information
  void Image4_Click();  // album information
  void Command9_Click();

  // The selected row of the library track list, when it is the only one.
  std::optional<RequestedTrack> requestedTrack() const override;

 private:
  frmCons& console_;
  QPointer<LibraryBrowser> browser_;
  QPointer<CommandButton> command9_;
};

// Attaches the launchers to a console with its browser (once).
InfoLaunchers& attachInfoLaunchers(frmCons& console, LibraryBrowser& browser);

}  // namespace tarvo
