// The track data editor's import of a track information file the DJ picks: the layout check and
// the showing of every line in the editor. Beside crashes and undefined behaviour it checks that
// the check names a line the file has (or 0), that showing a file either fills the editor or
// raises the program's own error, and that a shown file's duration is its line 13 rounded.

#include <QApplication>
#include <QEvent>
#include <QStringList>

#include "FuzzSupport.h"
#include "library/Playedit.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

using namespace tarvo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = fuzz::writeInput(QStringLiteral("other.tvf"), data, size);
  QStringList lines;
  try {
    lines = ReadLines(path);
  } catch (const VbError&) {
    return 0;
  }
  const int refused = ImportRefusalIndex(path, lines);
  if (refused < -1 || refused > 10) fuzz::fail("refused at a line the check does not test");
  if (refused > 0 && refused >= lines.size()) fuzz::fail("refused at a line the file lacks");

  // What the event loop does between two of the user's actions.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  static Playedit& editor = form<Playedit>();
  const bool keepComments = size % 2 == 1;
  try {
    editor.ShowTrackData(lines, keepComments);
  } catch (const VbError&) {
    return 0;  // a line the editor cannot use: reported to the DJ, nothing written
  }
  if (lines.size() < 13) fuzz::fail("a short file was shown");
  if (editor.EditedDuration() != CLng(lines[12])) fuzz::fail("the duration is not line 13");
  if (editor.WorkingDuration() != editor.EditedDuration()) fuzz::fail("the panel's value differs");
  for (int side = 0; side < 2; ++side) {
    if (editor.Slider1[side]->Value() < 0 || editor.Slider1[side]->Value() > 30)
      fuzz::fail("a position outside its slider");
  }
  return 0;
}
