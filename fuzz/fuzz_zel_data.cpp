// The merge window's readers of the earlier program's files: its path file and a track's data
// file. The first input byte chooses which one the rest of the input becomes; the other is a fixed
// file that leads to one artist folder with one track. Beside crashes and undefined behaviour it
// checks that a listing always ends with the button reading "Start" and lists the track at most
// once.

#include <QApplication>
#include <QEvent>
#include <QDir>

#include "FuzzSupport.h"
#include "app/globals.h"
#include "library/ImportSpecial.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/settings/Settings.h"

using namespace tarvo;

namespace {

// Answers every message box with OK: the window reports what it cannot read.
class SilentDialogs : public DialogDriver {
 public:
  int msgBox(const MsgBoxRequest&) override { return vbOK; }
  std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
  FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
};

QString program() { return fuzz::scratchPath(QStringLiteral("zel")); }
QString tracks() { return fuzz::scratchPath(QStringLiteral("data")); }
QString details() { return fuzz::scratchPath(QStringLiteral("details")); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(*argc, *argv);
  QDir().mkpath(program());
  QDir().mkpath(tracks() + QStringLiteral("/~Artists_&_Groups/Abba"));
  QDir().mkpath(tracks() + QStringLiteral("/~CATEGORIES/Pop"));
  QDir().mkpath(details());
  QFile(tracks() + QStringLiteral("/~Artists_&_Groups/Abba/Song.mp3")).open(QIODevice::WriteOnly);
  QFile(tracks() + QStringLiteral("/~CATEGORIES/Pop/song.lnk")).open(QIODevice::WriteOnly);
  static SilentDialogs dialogs;
  setDialogDriver(&dialogs);
  SaveSetting(kZelSettingsSection, kZelSettingsKey, program());
  gMergeSource = QStringLiteral("Zel");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool fuzzPathFile = data[0] % 2 == 0;
  const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const QByteArray fixedPaths =
      "C:\\one\r\nC:\\two\r\n" + tracks().toUtf8() + "\r\n" + details().toUtf8() + "\r\n";
  const QByteArray fixedData = "5\r\n1999\r\n12\r\nnote\r\na,b,c,d,e\r\n";
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
      std::abort();
  };
  write(program() + QStringLiteral("/ZEL70_paths.txt"), fuzzPathFile ? input : fixedPaths);
  write(details() + QStringLiteral("/Abba~Song.txt"), fuzzPathFile ? fixedData : input);

  // What the event loop does between two of the user's actions.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  ImportSpecial& window = form<ImportSpecial>();
  window.ReadZelPaths();
  window.Option1->setValue(true);
  window.RunZelMerge();
  if (window.Command1->Caption() != QLatin1String("Start")) fuzz::fail("the listing did not end");
  const int rows = window.ListView1->ListItems().Count();
  if (rows > 1) fuzz::fail("a track was listed more than once");
  return 0;
}
