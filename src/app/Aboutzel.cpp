/*
 * Builds the About box with placeholder captions, then fills in the real texts when the form
 * loads, from the application's properties and from the version texts that libraryVersions() asks
 * of the linked libraries. The OK button unloads the form, and the unload step gives control back
 * to the console through gReturnToConsoleHook. The background is painted in code, dark enough for
 * the white labels.
 */
#include "app/Aboutzel.h"

#include <SDL.h>
#include <lame/lame.h>
#include <pulse/version.h>
#include <samplerate.h>
#include <sndfile.h>

#include <QLinearGradient>
#include <QPainter>

#include "app/StartupForms.h"
#include "app/globals.h"
#include "platform/settings/App.h"

namespace tarvo {

// Each library is asked at run time, so the credits follow the shared library that is loaded and
// not the headers the program was built with. Section -1 takes the text after the last separator:
// "libsndfile-1.2.0" gives "1.2.0".
LibraryVersions libraryVersions() {
  LibraryVersions v;
  v.lame = QString::fromLatin1(get_lame_version());
  // "libsndfile-1.2.0": the number only.
  v.sndfile = QString::fromLatin1(sf_version_string()).section(QLatin1Char('-'), -1);
  // "libsamplerate-0.2.2 (c) ...": the number only.
  v.samplerate = QString::fromLatin1(src_get_version())
                     .section(QLatin1Char(' '), 0, 0)
                     .section(QLatin1Char('-'), -1);
  // SDL_GetVersion fills in the linked library's numbers; the SDL_VERSION macro would give those
  // of the headers.
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  v.sdl = QStringLiteral("%1.%2.%3").arg(sdl.major).arg(sdl.minor).arg(sdl.patch);
  v.pulse = QString::fromLatin1(pa_get_library_version());
  v.qt = QString::fromLatin1(qVersion());
  return v;
}

namespace {

// White text and word wrap are set here for each label, because the form paints a dark gradient
// behind them and the credit lines can be longer than one row.
Label* makeLabel(QWidget* parent, const QString& name, int x, int y, int w, int h) {
  auto* l = new Label(parent, name);
  l->setGeometry(x, y, w, h);
  l->setWordWrap(true);
  l->setForeColor(vbWhite);
  return l;
}

}  // namespace

Aboutzel::Aboutzel() {
  setObjectName(QStringLiteral("Aboutzel"));
  setFixedSize(470, 330);
  lblTitle = makeLabel(this, QStringLiteral("lblTitle"), 20, 16, 430, 36);
  QFont title = lblTitle->font();
  title.setPointSize(title.pointSize() + 8);
  title.setBold(true);
  lblTitle->setFont(title);
  // The captions set in the constructor are placeholders; Form_Load replaces them.
  lblTitle->setCaption(QStringLiteral("Application Title"));
  lblVersion = makeLabel(this, QStringLiteral("lblVersion"), 20, 56, 430, 20);
  lblVersion->setCaption(QStringLiteral("Version"));
  lblDescription = makeLabel(this, QStringLiteral("lblDescription"), 20, 80, 430, 20);
  lblDescription->setCaption(QStringLiteral("App Description"));
  Label3 = makeLabel(this, QStringLiteral("Label3"), 20, 112, 430, 36);
  Label6 = makeLabel(this, QStringLiteral("Label6"), 20, 150, 430, 52);
  Label1 = makeLabel(this, QStringLiteral("Label1"), 20, 204, 430, 20);
  lblDisclaimer = makeLabel(this, QStringLiteral("lblDisclaimer"), 20, 236, 320, 40);
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("OK"));
  Command1->setGeometry(360, 284, 90, 30);
  Command1->onClick = [this] { Command1_Click(); };
}

void Aboutzel::Form_Load() {
  setCaption(QStringLiteral("About ") + App::Title());
  lblVersion->setCaption(
      QStringLiteral("Version %1.%2.%3").arg(App::Major()).arg(App::Minor()).arg(App::Revision()));
  lblTitle->setCaption(App::Title());
  lblDescription->setCaption(App::ProductName());
  lblDisclaimer->setCaption(App::LegalCopyright());
  const LibraryVersions v = libraryVersions();
  Label3->setCaption(QStringLiteral("MP3 encoding by LAME ") + v.lame + QStringLiteral("."));
  Label6->setCaption(QStringLiteral("Sound decoding by mpg123 and libsndfile ") + v.sndfile +
                     QStringLiteral(", resampling by libsamplerate ") + v.samplerate +
                     QStringLiteral(", sound output by SDL ") + v.sdl +
                     QStringLiteral(" and the sound server client libpulse ") + v.pulse +
                     QStringLiteral("."));
  Label1->setCaption(QStringLiteral("Windows and controls by Qt ") + v.qt + QStringLiteral("."));
}

void Aboutzel::Command1_Click() { unload(*this); }

// Leaves cancel as it came, so this form does not refuse to close. The hook is tested first
// because it is empty until the start-up wiring sets it.
void Aboutzel::Form_Unload(int& cancel) {
  if (gReturnToConsoleHook) gReturnToConsoleHook();
  gStopRequested = false;
}

void Aboutzel::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  QLinearGradient g(0, 0, width(), height());
  g.setColorAt(0, QColor(24, 40, 88));
  g.setColorAt(1, QColor(110, 30, 70));
  p.fillRect(rect(), g);
}

}  // namespace tarvo
