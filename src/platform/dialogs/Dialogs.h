#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

class QPrinter;

namespace tarvo {

// Buttons, icons and defaults of a message box, combined by adding them.
enum VbMsgBoxStyle : int {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbAbortRetryIgnore = 2,
  vbYesNoCancel = 3,
  vbYesNo = 4,
  vbRetryCancel = 5,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64,
  vbDefaultButton1 = 0,
  vbDefaultButton2 = 256,
  vbDefaultButton3 = 512,
  vbApplicationModal = 0,
  vbSystemModal = 4096,
  vbMsgBoxHelpButton = 16384,  // a Help button that opens the help and leaves the box open
};

// The button a message box was closed with.
enum VbMsgBoxResult : int {
  vbOK = 1,
  vbCancel = 2,
  vbAbort = 3,
  vbRetry = 4,
  vbIgnore = 5,
  vbYes = 6,
  vbNo = 7
};

struct MsgBoxRequest {
  QString prompt;
  int buttons = vbOKOnly;
  QString title;  // already resolved: never empty
  // Called by the Help button (vbMsgBoxHelpButton); the box stays open.
  std::function<void()> help;
};

struct InputBoxRequest {
  QString prompt;
  QString title;  // already resolved: never empty
  QString defaultText;
  bool password = false;  // the typed text is not shown (a password field)
};

struct FileDialogRequest {
  enum class Kind { Open, Save, Folder };
  Kind kind = Kind::Open;
  QString title;
  QString initialFolder;
  QString fileName;     // proposed name
  QString filter;       // "Description|*.mp3|All|*.*" pairs
  int filterIndex = 1;  // 1-based
  bool multiSelect = false;
  bool mustExist = false;
  bool overwritePrompt = false;
  QString defaultExtension;  // without the dot; added to a typed name that has none
};

struct FileDialogAnswer {
  bool accepted = false;
  QStringList files;  // full paths; a folder for Kind::Folder
  int filterIndex = 1;
  bool readOnly = false;  // "open as read-only" was ticked (Qt's dialog has no such box)
};

struct FontChoice {
  QString name;
  double size = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  int weight = 400;
  uint32_t color = 0;  // BGR
};

// The settings a printer keeps between dialogs, with the values of the program's printer object.
struct PrinterSettings {
  QString printerName;  // "" for the default printer
  int copies = 1;
  int orientation = 1;    // 1 portrait, 2 landscape
  int paperSize = 9;      // 1 Letter, 5 Legal, 8 A3, 9 A4, 11 A5, ... (the usual paper numbers)
  int printQuality = -4;  // -1 draft, -2 low, -3 medium, -4 high, or dots per inch
  bool collate = false;
  QString outputFile;  // set when printing to a file
};

struct PrintDialogRequest {
  int printRange = 0;  // 0 all, 1 pages, 2 selection
  int fromPage = 0;
  int toPage = 0;
  int minPage = 1;
  int maxPage = 65535;
  bool disablePageNumbers = false;
  bool disableSelection = false;
  bool showPrintToFile = true;
  bool disablePrintToFile = false;
  bool printToFile = false;
  PrinterSettings printer;
};

struct PrintDialogAnswer {
  bool accepted = false;
  int printRange = 0;
  int fromPage = 0;
  int toPage = 0;
  bool printToFile = false;
  PrinterSettings printer;
};

// Margins are in the request's unit: millimetres when metric, else inches.
struct PageSetupRequest {
  bool metric = true;
  double left = 0, top = 0, right = 0, bottom = 0;
  double minLeft = 0, minTop = 0, minRight = 0, minBottom = 0;
  bool disableMargins = false;
  bool disableOrientation = false;
  bool disablePaper = false;
  bool disablePrinter = false;
  PrinterSettings printer;
};

struct PageSetupAnswer {
  bool accepted = false;
  double left = 0, top = 0, right = 0, bottom = 0;  // the request's unit
  double minLeft = 0, minTop = 0, minRight = 0, minBottom = 0;
  PrinterSettings printer;
};

// Where every message box, input box and common dialog of the program goes. Production uses the
// Qt driver; tests install a scripted driver that answers from a queue and records each prompt.
class DialogDriver {
 public:
  virtual ~DialogDriver() = default;
  virtual int msgBox(const MsgBoxRequest& request) = 0;
  // nullopt: the user cancelled.
  virtual std::optional<QString> inputBox(const InputBoxRequest& request) = 0;
  virtual FileDialogAnswer fileDialog(const FileDialogRequest& request) = 0;
  // BGR colour, or nullopt when cancelled.
  virtual std::optional<uint32_t> colorDialog(uint32_t initial) = 0;
  virtual std::optional<FontChoice> fontDialog(const FontChoice& initial) = 0;
  // The print and page-setup dialogs; a driver without them answers Cancel.
  virtual PrintDialogAnswer printDialog(const PrintDialogRequest& request) { return {}; }
  virtual PageSetupAnswer pageSetupDialog(const PageSetupRequest& request) { return {}; }
  // A message that waits for nobody (ShowNotice); a driver without it shows nothing.
  virtual void notice(const MsgBoxRequest& request) {}
};

// Puts the settings into a printer: the printer by name (the default one for ""), copies, collate,
// orientation, paper size and, when set, the output file (printing to a file).
void applyPrinterSettings(QPrinter& printer, const PrinterSettings& settings);

// The driver in use (the Qt driver unless a test installed another).
DialogDriver& dialogDriver();
// Installs a driver; nullptr restores the Qt driver. The caller keeps ownership.
void setDialogDriver(DialogDriver* driver);

// The application title every message box carries unless a title is given.
inline const QString kAppTitle = QStringLiteral("TARVO 2007");

// A message box with the program's buttons, icons and return values; an empty title means the
// application title.
int MsgBox(const QString& prompt, int buttons = vbOKOnly, const QString& title = QString());
// The same with a Help button: `help` runs each time it is pressed, and the box stays open until
// one of its other buttons closes it.
int MsgBoxWithHelp(const QString& prompt, int buttons, const QString& title,
                   std::function<void()> help);

// A message that does not wait: shown in a window of its own, with an OK button, that stays up
// until the user closes it while the program goes on. It does not take the keyboard from the
// window that has it. For what goes wrong while the music plays. Returns at once.
void ShowNotice(const QString& prompt, const QString& title = QString());

// An input box; "" when the user cancels.
QString InputBox(const QString& prompt, const QString& title = QString(),
                 const QString& defaultText = QString());
// An input box that tells Cancel (nullopt) apart from an empty OK ("").
std::optional<QString> InputBoxOrCancel(const QString& prompt, const QString& title = QString(),
                                        const QString& defaultText = QString(),
                                        bool password = false);

// The program's filter text ("MP3 files|*.mp3;*.mp2|All files|*.*") as the list of Qt name
// filters ("MP3 files (*.mp3 *.mp2)", "All files (*)"), one per description and pattern pair. A
// description without a pattern gets "*"; an empty text gives an empty list.
QStringList qtNameFilters(const QString& filter);

// The Qt driver's mapping of a message box style: the result of each button in the order they
// are shown (vbYesNoCancel gives {vbYes, vbNo, vbCancel}); an unknown button group gives {vbOK}.
QList<int> msgBoxButtonResults(int buttons);

// The answer of a message box closed without a button (Escape, its close box, or the window
// closed by the system): Cancel where the box has one, else No, else its only button (Abort for
// Abort/Retry/Ignore). Never a button that goes on to change something.
int msgBoxClosedAnswer(int buttons);

}  // namespace tarvo
