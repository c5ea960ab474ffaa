#pragma once

#include <QString>

#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"

namespace tarvo {

// The About box: the program's title, version, product name and legal notice, and credits for the
// libraries it is built on, over a plain gradient. The console disables itself while it is open;
// every way of closing it enables the console again and gives it the focus.
class Aboutzel : public Form {
  Q_OBJECT

 public:
  Aboutzel();

  void Form_Load() override;
  void Form_Unload(int& cancel) override;
  void Command1_Click();

  Label* lblTitle = nullptr;
  Label* lblVersion = nullptr;
  Label* lblDescription = nullptr;
  Label* lblDisclaimer = nullptr;
  Label* Label3 = nullptr;  // MP3 encoding
  Label* Label6 = nullptr;  // decoding, resampling and sound output
  Label* Label1 = nullptr;  // the window toolkit
  CommandButton* Command1 = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The version texts the credits show, read from each library at run time ("" when a library does
// not report one).
struct LibraryVersions {
  QString lame;
  QString sndfile;
  QString samplerate;
  QString sdl;
  QString pulse;
  QString qt;
};
LibraryVersions libraryVersions();

}  // namespace tarvo
